/*
 * Runs a helper executable as a child process and talks to it over two channels: its standard
 * output, read line by line, and HTTP. The constructor takes the first output line as the
 * announcement of the address; later lines become the request log that requests() returns. A
 * non-empty host_ is the sign of a successful start, so each early return of the constructor
 * leaves it empty and sets error_. exchange() builds its URLs from host_ and therefore needs that
 * start to have succeeded.
 */
#include "standinprocess.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace {

constexpr char kListening[] = "listening on ";

} // namespace

StandInProcess::StandInProcess(std::uint16_t port)
{
    if (!dataFolder_.isValid()) {
        error_ = QStringLiteral("no folder for the stand-in's database");
        return;
    }
    // Standard error goes to the test's own and so never mixes with the lines parsed from standard
    // output.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(RANKSCOUT_STANDIN_PATH),
        {QStringLiteral("--db"), dataFolder_.filePath(QStringLiteral("standin.db")), QStringLiteral("--port"),
            QString::number(port)});
    if (!process_.waitForStarted(kStartWait)) {
        error_ = process_.errorString();
        return;
    }
    // One deadline bounds the whole loop, since output may arrive in parts that hold no complete
    // line yet.
    const QDeadlineTimer deadline(kStartWait);
    while (!process_.canReadLine()) {
        if (process_.state() != QProcess::Running || deadline.hasExpired()) {
            error_ = QStringLiteral("the stand-in did not start listening (see its errors above)");
            return;
        }
        process_.waitForReadyRead(int(deadline.remainingTime()));
    }
    const QByteArray first = process_.readLine().trimmed();
    if (!first.startsWith(kListening)) {
        error_ = QStringLiteral("the stand-in said: ") + QString::fromUtf8(first);
        return;
    }
    host_ = QString::fromLatin1(first.mid(qsizetype(sizeof kListening) - 1));
}

StandInProcess::~StandInProcess()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // The process should be gone before dataFolder_ is destroyed, which removes the folder its
    // database is in.
    process_.terminate();
    if (!process_.waitForFinished(kStopWait)) {
        process_.kill();
        process_.waitForFinished(kStopWait);
    }
}

QStringList StandInProcess::requests()
{
    readLog();
    return requests_;
}

void StandInProcess::readLog()
{
    // The stand-in logs a request once it has answered it, so every request
    // the program waited for is logged by now; only the pipe may lag behind.
    process_.waitForReadyRead(0);
    pending_ += process_.readAll();
    qsizetype end = 0;
    // A last line that still lacks its newline stays in pending_ until a later call brings the
    // rest.
    while ((end = pending_.indexOf('\n')) >= 0) {
        requests_ << QString::fromUtf8(pending_.left(end));
        pending_.remove(0, end + 1);
    }
}

StandInProcess::Reply StandInProcess::exchange(
    const QString& method, const QString& target, const QByteArray& body) const
{
    QNetworkAccessManager manager;
    // The stand-in is this machine's: no proxy of the environment stands between.
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("http://") + host_ + target));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, method.toLatin1(), body));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // abort() also emits finished, so the timer ends the loop below when no answer comes.
    QTimer::singleShot(kRequestWait, reply.get(), &QNetworkReply::abort);
    if (!reply->isFinished())
        loop.exec();
    Reply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    // Qt reports an error for statuses such as 404 too; a status means that the server answered,
    // so error stays empty then.
    if (reply->error() != QNetworkReply::NoError && result.status == 0)
        result.error = reply->errorString();
    return result;
}
