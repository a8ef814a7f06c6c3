/*
 * Points the application's executable name into a temporary folder and puts the old name back at
 * the end.
 */
#include "programfolder.h"

#include "application.h"

#include <QFile>

ProgramFolder::ProgramFolder() : savedExeName_(application()->exeName())
{
    application()->setExeName(folder_.filePath(QStringLiteral("rankscout")));
}

ProgramFolder::~ProgramFolder()
{
    application()->setExeName(savedExeName_);
}

QString ProgramFolder::userFile() const
{
    return folder_.filePath(QStringLiteral("user.ini"));
}

bool ProgramFolder::writeUserFile(const QByteArray& content) const
{
    QFile file(userFile());
    // A short write or a failed flush counts as failure too, so true means the whole content left
    // the buffer.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush();
}

std::optional<QByteArray> ProgramFolder::userFileContent() const
{
    QFile file(userFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}
