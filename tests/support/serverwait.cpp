/*
 * Polls a server's request count from an event-loop timer until the count or the deadline is
 * reached.
 */
#include "serverwait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

void whenRequested(
    const FakeServer& server, std::size_t count, ReplyGate& gate, bool& ran, std::function<void()> action)
{
    auto* poll = new QTimer(QCoreApplication::instance());
    const QDeadlineTimer deadline(10'000);
    // server, gate and ran are captured by reference and must outlive the poll; count, deadline
    // and action are copied.
    QObject::connect(poll, &QTimer::timeout, poll, [=, &server, &gate, &ran] {
        const bool arrived = server.requests().size() >= count;
        if (!arrived && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        const ReplyGate::Opener opener{gate};
        if (arrived) {
            ran = true;
            action();
        }
    });
    poll->start(1);
}
