#include "wait.h"

#include "waiter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

namespace {

class EventWaiter final : public Waiter {
public:
    void waitUntil(const std::function<bool()>& ended) override
    {
        // Not QEventLoop::exec: QCoreApplication::exit ends every running loop,
        // and the request must be waited for to its end all the same.
        while (!ended())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }

    void notify() override
    {
        // Posting is safe from any thread and wakes the GUI thread's dispatcher.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    }
};

} // namespace

Waiter& eventWaiter()
{
    static EventWaiter waiter;
    return waiter;
}
