#include "boxrecorder.h"
#include "browserrecorder.h"
#include "endpoints.h"
#include "fakeservice.h"
#include "linklabel.h"
#include "main.h"
#include "programsession.h"
#include "requestlog.h"
#include "serverwait.h"
#include "testmain.h"
#include "windowactions.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>
#include <string>

namespace {

const QString kStoredCaption = QStringLiteral("SEO论坛");
const QString kGetlinks = QStringLiteral("GET /app/rankscout/i.php?a=getlinks");
const QString kSelectFirst = QStringLiteral("请先选中一个关键词，再查看排名历史");
const QByteArray kUserFile = "[user]\r\nuid=7\r\nusername=u\r\nuidkey=337897\r\n";

// Caption "论坛k" and address "http://link{k}.test/" of each pair k, joined by
// separator.
std::string links(int pairs, const std::string& separator = "|")
{
    std::string body;
    for (int k = 0; k < pairs; ++k) {
        if (k > 0)
            body += separator;
        body += "论坛" + std::to_string(k) + separator + "http://link" + std::to_string(k) + ".test/";
    }
    return body;
}

QString address(int pair)
{
    return QStringLiteral("http://link%1.test/").arg(pair);
}

QString caption(int pair)
{
    return QStringLiteral("论坛%1").arg(pair);
}

// The main window, also while it is being created and MainForm does not name
// it yet.
TMainForm* mainWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TMainForm*>(window))
            return form;
    return nullptr;
}

LinkLabel* linkPane()
{
    return mainWindow()->statusLinkPane();
}

void click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
}

// What the link pane shows after each tick, and what a click then opens: one
// "caption -> address" each, "caption -> " when the click opens nothing.
QStringList rotate(BrowserRecorder& browser, int ticks)
{
    QStringList seen;
    for (int n = 0; n < ticks; ++n) {
        tickLinkTimer(*mainWindow());
        browser.opened.clear();
        click(linkPane());
        seen << linkPane()->text() + QStringLiteral(" -> ") + browser.opened.join(QLatin1Char(','));
    }
    return seen;
}

} // namespace

class PagesTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        program = std::make_unique<ProgramSession>();
        QVERIFY(program->folder.isValid());
    }

    void cleanup() { program.reset(); }

    // Until the first tick the stored caption shows and a click opens pair 0;
    // each tick moves on one pair first, so pair 0's caption shows fifth. A
    // click never moves the rotation on, and a tick opens nothing.
    void theLinksRotateFromTheSecondPair()
    {
        program->server.enqueue(FakeServer::ok(links(5)));
        BoxRecorder recorder;
        BrowserRecorder browser;
        program->startMainWindow();
        QCOMPARE(requestLog(program->server), QStringList{kGetlinks});

        QCOMPARE(linkPane()->text(), kStoredCaption);
        click(linkPane());
        click(linkPane());
        QCOMPARE(browser.opened, (QStringList{address(0), address(0)}));
        browser.opened.clear();
        tickLinkTimer(*mainWindow());
        QCOMPARE(browser.opened, QStringList());

        QCOMPARE(linkPane()->text(), caption(1));
        QStringList expected;
        for (int pair : {2, 3, 4, 0, 1})
            expected << caption(pair) + " -> " + address(pair);
        QCOMPARE(rotate(browser, 5), expected);
        QCOMPARE(linkIndex, 1);
        QVERIFY(recorder.boxes.empty());
        QCOMPARE(program->server.requests().size(), size_t(1));
    }

    // How the reply's fields become pairs: "caption -> address" after each of
    // ticks 1 to 5.
    void theReplyDecidesThePairs_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("rotation");

        QStringList fivePairs;
        for (int pair : {1, 2, 3, 4, 0})
            fivePairs << caption(pair) + " -> " + address(pair);

        QTest::newRow("line breaks") << QByteArray::fromStdString(links(5, "\r\n")) << fivePairs;
        // The eleventh and twelfth items are never reached.
        QTest::newRow("twelve items") << QByteArray::fromStdString(links(6)) << fivePairs;
        // Pair 1's caption drops out: from there on captions stand where
        // addresses are read, and a caption opens nothing.
        QTest::newRow("empty field") << QByteArray(
            "论坛0|http://link0.test/||http://link1.test/|论坛2|http://link2.test/|论坛3|"
            "http://link3.test/|论坛4|http://link4.test/")
                                     << QStringList{"http://link1.test/ -> ", "http://link2.test/ -> ",
                                            "http://link3.test/ -> ", "http://link4.test/ -> ",
                                            caption(0) + " -> " + address(0)};
        // The apostrophe opens a run to the end of the reply: three items.
        // Where no caption is left, the pane keeps the one it shows.
        QTest::newRow("apostrophe in a caption")
            << QByteArray("论坛0|http://link0.test/|Tom's|http://link1.test/|论坛2|http://link2.test/")
            << QStringList{"Tom's|http://link1.test/|论坛2|http://link2.test/ -> ",
                   "Tom's|http://link1.test/|论坛2|http://link2.test/ -> ",
                   "Tom's|http://link1.test/|论坛2|http://link2.test/ -> ",
                   "Tom's|http://link1.test/|论坛2|http://link2.test/ -> ", caption(0) + " -> " + address(0)};
        QTest::newRow("blanks kept") << QByteArray("a|http://link0.test/| 论坛 1 |http://link1.test/")
                                     << QStringList{" 论坛 1  -> " + address(1), " 论坛 1  -> ", " 论坛 1  -> ",
                                            " 论坛 1  -> ", "a -> " + address(0)};
        // Only web addresses open; the rest open nothing and show nothing.
        QTest::newRow("other schemes") << QByteArray(
            "a|http://link0.test/|b|ftp://link1.test/|c|example.com/home/|d|javascript:alert(1)|e|"
            "https://link4.test/x?y=1")
                                       << QStringList{"b -> ", "c -> ", "d -> ", "e -> https://link4.test/x?y=1",
                                              "a -> " + address(0)};
        QTest::newRow("no items") << QByteArray("") << QStringList(5, kStoredCaption + " -> ");
        QTest::newRow("not UTF-8") << QByteArray("a|http://link0.test/|b\xFF|http://link1.test/")
                                   << QStringList(5, kStoredCaption + " -> ");
    }

    void theReplyDecidesThePairs()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, rotation);
        program->server.enqueue(FakeServer::ok(body.toStdString()));
        BoxRecorder recorder;
        BrowserRecorder browser;
        program->startMainWindow();

        QCOMPARE(rotate(browser, 5), rotation);
        QVERIFY(recorder.boxes.empty());
    }

    // A failed link list is the start's one error: the restored user's tracks
    // are not asked for, and the rotation finds nothing, without a word.
    void aFailedLinkListEndsTheStart_data()
    {
        QTest::addColumn<bool>("serviceUp");
        QTest::addColumn<QString>("error");
        QTest::newRow("status 500") << true << QStringLiteral("Internal Server Error.");
        QTest::newRow("unreachable") << false << QStringLiteral("Connection refused (Error #111)");
    }

    void aFailedLinkListEndsTheStart()
    {
        QFETCH(bool, serviceUp);
        QFETCH(QString, error);
        QVERIFY(program->folder.writeUserFile(kUserFile));
        program->server.enqueue(FakeServer::reply(500, "Internal Server Error", links(5)));
        std::optional<UnreachableService> unreachable;
        if (!serviceUp)
            unreachable.emplace();
        BoxRecorder recorder;
        BrowserRecorder browser;
        program->startMainWindow();

        QCOMPARE(recorder.texts(), QStringList{error});
        QCOMPARE(program->server.requests().size(), size_t(serviceUp ? 1 : 0));
        QCOMPARE(loginUid, 7);
        QCOMPARE(MainForm->controls().lblUserInfo->text(), QStringLiteral("当前用户：u"));
        QCOMPARE(MainForm->controls().lvTracks->topLevelItemCount(), 0);
        QCOMPARE(linkList->count(), 0);
        QCOMPARE(linkPane()->text(), kStoredCaption);
        QCOMPARE(rotate(browser, 6), QStringList(6, kStoredCaption + " -> "));
        QCOMPARE(recorder.texts(), QStringList{error});
    }

    // The timer runs while the start waits for the links: a tick then finds
    // none, and the rotation goes on from there once they have come.
    void aTickWhileTheLinksWaitFindsNone()
    {
        ReplyGate gate;
        program->server.enqueue(gate.hold(FakeServer::ok(links(5))));
        BoxRecorder recorder;
        bool ran = false;
        QString captionWhileWaiting;
        whenRequested(program->server, 1, gate, ran, [&] {
            tickLinkTimer(*mainWindow());
            captionWhileWaiting = linkPane()->text();
        });

        program->startMainWindow();

        QVERIFY(ran);
        QCOMPARE(captionWhileWaiting, kStoredCaption);
        QCOMPARE(linkIndex, 1);
        QCOMPARE(linkPane()->text(), kStoredCaption);
        tickLinkTimer(*mainWindow());
        QCOMPARE(linkPane()->text(), caption(2));
        QVERIFY(recorder.boxes.empty());
    }

    // The maker's home page, whatever the links are or where they stand.
    void theSecondPaneOpensTheMakersHomePage()
    {
        const std::string builtIn = endpoints().maker;
        endpoints().maker = "maker.test:8080";
        BoxRecorder recorder;
        BrowserRecorder browser;
        program->startMainWindow();
        const QString caption = MainForm->makerPane()->text();

        click(MainForm->makerPane());
        tickLinkTimer(*mainWindow());
        click(MainForm->makerPane());

        endpoints().maker = builtIn;
        QCOMPARE(browser.opened, (QStringList{"http://maker.test:8080/", "http://maker.test:8080/"}));
        QCOMPARE(MainForm->makerPane()->text(), caption);
        QCOMPARE(linkIndex, 1);
        QVERIFY(recorder.boxes.empty());
    }

    // The selected track's history page names the track alone, as signed
    // decimal; without a selection nothing opens.
    void theHistoryButtonOpensTheSelectedTracksPage()
    {
        QVERIFY(program->folder.writeUserFile(kUserFile));
        program->server.enqueue(noLinks());
        program->server.enqueue(FakeServer::ok("2|42|site1|kw1|-7|site2|kw2"));
        BoxRecorder recorder;
        BrowserRecorder browser;
        program->startMainWindow();
        QPushButton* button = MainForm->controls().btnShowTrackHis;

        click(button);
        QCOMPARE(recorder.texts(), QStringList{kSelectFirst});
        QCOMPARE(browser.opened, QStringList());

        for (int position : {0, 1}) {
            selectRow(position);
            click(button);
        }
        const std::string page = "/app/rankscout/his.php?trackid=";
        QCOMPARE(browser.opened,
            (QStringList{QString::fromStdString(program->server.url(page + "42")),
                QString::fromStdString(program->server.url(page + "-7"))}));
        QCOMPARE(recorder.texts(), QStringList{kSelectFirst});
        QVERIFY(program->laterRequests().isEmpty());
    }

private:
    std::unique_ptr<ProgramSession> program;
};

RANKSCOUT_TEST_MAIN(PagesTest)

#include "pages_test.moc"
