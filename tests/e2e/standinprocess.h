#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>

// The stand-in service of tools/standin running as a process of its own while
// this lives, on 127.0.0.1 with a fresh database in a folder of its own.
class StandInProcess {
public:
    static constexpr int kStartWait = 10000;
    static constexpr int kStopWait = 5000;
    static constexpr int kRequestWait = 10000;

    struct Reply {
        int status = 0;
        QByteArray body;
        // Empty when the exchange came to its end.
        QString error;
    };

    // Starts the stand-in on port, 0 for any free one, and waits until it
    // listens; isListening() then tells whether it does, error() why not.
    explicit StandInProcess(std::uint16_t port = 0);
    ~StandInProcess();
    StandInProcess(const StandInProcess&) = delete;
    StandInProcess& operator=(const StandInProcess&) = delete;

    bool isListening() const { return !host_.isEmpty(); }
    QString error() const { return error_; }
    // "127.0.0.1:port".
    QString host() const { return host_; }

    // Every request served so far, in order: "METHOD target status".
    QStringList requests();

    // One request of the test's own, a form body when it has one, answered or
    // given up within kRequestWait.
    Reply exchange(const QString& method, const QString& target, const QByteArray& body = {}) const;

private:
    void readLog();

    QTemporaryDir dataFolder_;
    QProcess process_;
    QString host_;
    QString error_;
    QByteArray pending_;
    QStringList requests_;
};
