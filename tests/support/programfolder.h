#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// Runs the program from an empty folder of its own while it lives, so the only
// user file the program finds is one the test wrote.
class ProgramFolder {
public:
    ProgramFolder();
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    bool isValid() const { return folder_.isValid(); }
    QString path() const { return folder_.path(); }

    // The user file beside the program.
    QString userFile() const;
    bool writeUserFile(const QByteArray& content) const;
    // The file's bytes, or nothing when there is no such file.
    std::optional<QByteArray> userFileContent() const;

private:
    QTemporaryDir folder_;
    QString savedExeName_;
};
