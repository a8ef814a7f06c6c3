#include "application.h"
#include "boxrecorder.h"
#include "fakeservice.h"
#include "guard.h"
#include "main.h"
#include "messages.h"
#include "testmain.h"
#include "windowactions.h"

#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

class RequestsTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        loginUid = 0;
        server = std::make_unique<FakeService>();
    }

    void cleanup()
    {
        application()->destroyForms();
        server.reset();
    }

    void eventsAndOtherHandlersRunWhileARequestWaits()
    {
        ReplyGate gate;
        server->enqueue(noLinks());
        server->enqueue(gate.hold(FakeServer::reply(200, "OK", "links")));
        server->enqueue(FakeServer::reply(200, "OK", "words"));
        application()->createForm(MainForm);
        BoxRecorder recorder;

        QStringList order;
        // A tick that comes while the request waits: another handler, which runs
        // to its end before the waiting one resumes.
        QTimer::singleShot(0, MainForm, [&] {
            const ReplyGate::Opener opener{gate};
            QVERIFY(server->waitForRequests(2));
            // httpCliRefresh is free while httpcli1 waits.
            runGuarded([&] {
                MainForm->callService(Action::getwords, {5},
                    [&](const std::string& reply) { order << QString::fromStdString("other handler: " + reply); });
            });
            gate.open();
            // httpcli1 refuses, whether or not its reply has come by now.
            runGuarded([&] { MainForm->callService(Action::getlinks, {}, [](const std::string&) {}); });
            order << "other handler ends";
        });
        runGuarded([&] {
            MainForm->callService(Action::getlinks, {},
                [&](const std::string& reply) { order << QString::fromStdString("waiting handler: " + reply); });
        });

        QCOMPARE(order, (QStringList{"other handler: words", "other handler ends", "waiting handler: links"}));
        // The refusal's reply step ran on its own empty stream, then its error
        // reached the error box.
        QCOMPARE(recorder.boxes.size(), size_t(1));
        QCOMPARE(recorder.boxes[0].text, QStringLiteral("HTTP component is busy."));
        QCOMPARE(server->requests().size(), size_t(3));
    }

    void closingTheMainWindowWhileARequestWaitsLetsTheHandlerEnd()
    {
        ReplyGate gate;
        server->enqueue(noLinks());
        server->enqueue(gate.hold(FakeServer::reply(200, "OK", "first")));
        server->enqueue(FakeServer::reply(200, "OK", "second"));
        application()->createForm(MainForm);
        BoxRecorder recorder;

        std::string first;
        std::string second;
        bool visibleAfterClose = false;
        bool visibleAtTheEnd = false;
        bool handlerEnded = false;
        QTimer::singleShot(0, MainForm, [&] {
            // The user closes the window with its close box while the first
            // request waits.
            QTimer::singleShot(0, MainForm, [&] {
                const ReplyGate::Opener opener{gate};
                closeByCloseBox(*MainForm);
                visibleAfterClose = MainForm->isVisible();
            });
            runGuarded([&] {
                MainForm->callService(Action::getlinks, {}, [&](const std::string& reply) { first = reply; });
                // The handler goes on with its remaining requests.
                MainForm->callService(Action::getwords, {5}, [&](const std::string& reply) { second = reply; });
            });
            // A box asked for after the close returns at once.
            messages::showMessage(QStringLiteral("关键词删除成功"));
            messages::showError("Not Found");
            visibleAtTheEnd = MainForm->isVisible();
            handlerEnded = true;
        });

        QCOMPARE(application()->run(), 0);
        QVERIFY(handlerEnded);
        QCOMPARE(first, std::string("first"));
        QCOMPARE(second, std::string("second"));
        QVERIFY(visibleAfterClose);
        QVERIFY(visibleAtTheEnd);
        QVERIFY(recorder.boxes.empty());
        QVERIFY(!application()->terminating());
    }

    void closingWithNothingWaitingEndsTheRun()
    {
        application()->createForm(MainForm);
        QTimer::singleShot(0, MainForm, [] { MainForm->close(); });
        QCOMPARE(application()->run(), 0);
        // Boxes come up again once the run is over.
        BoxRecorder recorder;
        messages::showMessage(QStringLiteral("请先登录，才能添加关键词"));
        QCOMPARE(recorder.boxes.size(), size_t(1));
    }

private:
    std::unique_ptr<FakeService> server;
};

RANKSCOUT_TEST_MAIN(RequestsTest)

#include "requests_test.moc"
