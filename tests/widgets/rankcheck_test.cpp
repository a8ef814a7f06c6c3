/*
 * Checks a rank run from the press of an engine's button to the final cells. Rows come from a
 * track list reply through the window's own refresh, FakeEngines answers the searches, and each
 * measured rank ends up in column 2 and in a report to FakeService. Keeping the two servers apart
 * lets a test tell what was searched from what was reported. Replies are queued before the click,
 * since the run is over when click() returns. Some tests hold one reply back with a ReplyGate and
 * act on the window meanwhile, to see how an overtaken run stops.
 */
#include "application.h"
#include "boxrecorder.h"
#include "fakeservice.h"
#include "main.h"
#include "serverwait.h"
#include "testmain.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>

namespace {

// Differs from 0, the value that stands for nobody logged in.
constexpr std::int32_t kUid = 7;
// The service gets the link list first of all.
constexpr std::size_t kStartUpRequests = 1;
// Matched against the start of a request, which keeps link and track list requests out of the
// reports.
constexpr char kReportStart[] = "GET /app/rankscout/i.php?a=addrankhis&";

// A result page of count entries; the entry at foundAt (from 1) displays the
// address of example.com, the others addresses of their own.
std::string googlePage(int count, int foundAt = 0)
{
    // Entries count from 1, so the default foundAt of 0 matches none and gives a page without the
    // site. googlePage(100, 37) makes entry 37 the match.
    std::string page = "<html><body>\n";
    for (int i = 1; i <= count; ++i) {
        const std::string address = i == foundAt ? "www.example.com/a" : "www.site" + std::to_string(i) + ".com/";
        page += "<h3>r" + std::to_string(i) + "</h3><font color=\"green\">" + address + " - 9k</font><br>\n";
    }
    return page + "</body></html>\n";
}

// The same scheme as googlePage in the other engine's markup, where a date follows the address.
std::string baiduPage(int count, int foundAt = 0)
{
    std::string page;
    for (int i = 1; i <= count; ++i) {
        const std::string address = i == foundAt ? "www.example.com/" : "site" + std::to_string(i) + ".cn/";
        page += "<td><font color=#008000>" + address + " 2026-12-01</font></td>\n";
    }
    return page;
}

// The target of each request's request line.
QStringList targets(const FakeServer& server, std::string_view start = "GET ")
{
    // Position 4 skips "GET ", and the length is the position of " HTTP/1.0" less those 4. In "GET
    // /a HTTP/1.0" the blank stands at 6, so 6 - 4 = 2 characters remain: "/a". Any start passed
    // in therefore has to begin with "GET " itself.
    QStringList found;
    for (const std::string& request : server.requests())
        if (request.starts_with(start))
            found << QString::fromStdString(request.substr(4, request.find(" HTTP/1.0\r\n") - 4));
    return found;
}

// The values of each rank report the service received: "track&count&engine".
QStringList reports(const FakeServer& service)
{
    // Drops what precedes param1 and then the three names, so "param1=11&param2=37&param3=google"
    // becomes "11&37&google".
    QStringList found;
    for (const QString& target : targets(service, kReportStart)) {
        QString values = target.mid(target.indexOf(QLatin1String("param1=")));
        found << values.remove(QLatin1String("param1="))
                     .remove(QLatin1String("param2="))
                     .remove(QLatin1String("param3="));
    }
    return found;
}

// One string per row in list order, empty where the row shows no rank.
QStringList rankCells()
{
    QTreeWidget* list = MainForm->controls().lvTracks;
    QStringList cells;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        cells << list->topLevelItem(i)->text(2);
    return cells;
}

// Tells which track list reply the present rows come from, for tests that refresh in the middle of
// a run.
QStringList keywords()
{
    QTreeWidget* list = MainForm->controls().lvTracks;
    QStringList found;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        found << list->topLevelItem(i)->text(0);
    return found;
}

// Looked up at each call, because every test has a new window.
QPushButton* googleButton()
{
    return MainForm->controls().btnRefreshGoogleRanks;
}

QPushButton* baiduButton()
{
    return MainForm->controls().btnRefreshBaiduRanks;
}

} // namespace

// Each test starts with an empty track list and a request count of kStartUpRequests, and fills the
// list itself through list().
class RankCheckTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Both servers must stand before the window is created, as its creation already sends the
        // link request.
        service = std::make_unique<FakeService>();
        engines = std::make_unique<FakeEngines>();
        // Nobody is logged in at start-up: the service is asked for the links
        // alone.
        application()->createForm(MainForm);
        QCOMPARE(service->requests().size(), kStartUpRequests);
        // Set after the window is created; set earlier, start-up would find a user logged in.
        loginUid = kUid;
    }

    // The window goes first, while the servers it talks to still exist. loginUid is a global and
    // would otherwise carry over into the next test's start-up.
    void cleanup()
    {
        application()->destroyForms();
        engines.reset();
        service.reset();
        loginUid = 0;
    }

    // Each row gives the engine's replies in order, then what must follow: the cell's text, the
    // searches sent and the one report.
    void aRowGetsItsRankAndReportsIt_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("website");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QString>("rank");
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<QString>("report");

        const QString first = QStringLiteral("/search?hl=zh-CN&num=100&q=kw1&start=0");
        const QString second = QStringLiteral("/search?hl=zh-CN&num=100&q=kw1&start=100");
        const QStringList both{first, second};
        // Wraps each body in a complete reply. Latin-1 maps each byte to one character and back,
        // so the bytes survive the trip through QString.
        const auto pages = [](std::initializer_list<std::string> bodies) {
            QStringList replies;
            for (const std::string& body : bodies)
                replies << QString::fromLatin1(FakeServer::ok(body));
            return replies;
        };
        const QString site = QStringLiteral("example.com");

        // A match on the first page ends the search, so the second page is not asked for.
        QTest::newRow("37th on the first page")
            << "google"
            << "kw1" << site << pages({googlePage(100, 37)}) << "37" << QStringList{first} << "11&37&google";
        // The first page's entries count in full: 100 + 5 = 105.
        QTest::newRow("5th on the second page")
            << "google"
            << "kw1" << site << pages({googlePage(100), googlePage(100, 5)}) << "105" << both << "11&105&google";
        // Without a match the report carries the number of entries seen, 100 + 100 = 200, while
        // the cell shows a text instead.
        QTest::newRow("in neither of 100 and 100")
            << "google"
            << "kw1" << site << pages({googlePage(100), googlePage(100)}) << "200名外" << both << "11&200&google";
        // With fewer than 200 entries and no match, the cell shows the number seen, 98 + 97 = 195,
        // and the report carries the same.
        QTest::newRow("in neither of 98 and 97")
            << "google"
            << "kw1" << site << pages({googlePage(98), googlePage(97)}) << "195" << both << "11&195&google";
        // A count of 0 gives the cell the same text as a count of 200, but the report says 0.
        QTest::newRow("no entries") << "google"
                                    << "kw1" << site << pages({"", "<html>none</html>"}) << "200名外" << both
                                    << "11&0&google";
        // A match in the very last place, 100 + 100 = 200, gives the same cell and report as no
        // match at all.
        QTest::newRow("100th of the second page")
            << "google"
            << "kw1" << site << pages({googlePage(100), googlePage(100, 100)}) << "200名外" << both << "11&200&google";
        // An empty website matches no entry, so both pages are read and 3 + 2 = 5 entries counted.
        QTest::newRow("empty website") << "google"
                                       << "kw1" << QString() << pages({googlePage(3), googlePage(2)}) << "5" << both
                                       << "11&5&google";
        // The comparison minds letter case: entry 4 shows example.com and is passed over, so the
        // count runs to 9 + 1 = 10.
        QTest::newRow("website in other letter case")
            << "google"
            << "kw1" << QStringLiteral("Example.com") << pages({googlePage(9, 4), googlePage(1)}) << "10" << both
            << "11&10&google";
        QTest::newRow("baidu") << "baidu"
                               << "kw1" << site << pages({baiduPage(100, 2)}) << "2"
                               << QStringList{QStringLiteral("/s?rn=100&q1=kw1&pn=0")} << "11&2&baidu";
        // The offset of the second page is pn=100, and its first entry ranks 100 + 1 = 101.
        QTest::newRow("baidu second page")
            << "baidu"
            << "kw1" << site << pages({baiduPage(100), baiduPage(100, 1)}) << "101"
            << QStringList{QStringLiteral("/s?rn=100&q1=kw1&pn=0"), QStringLiteral("/s?rn=100&q1=kw1&pn=100")}
            << "11&101&baidu";
        // Code page 936 bytes of "中文": D6 D0 CE C4.
        QTest::newRow("keyword encoded") << "google" << QStringLiteral("a&b=c d中文") << site
                                         << pages({googlePage(1, 1)}) << "1"
                                         << QStringList{QStringLiteral(
                                                "/search?hl=zh-CN&num=100&q=a%26b%3Dc%20d%D6%D0%CE%C4&start=0")}
                                         << "11&1&google";
        // The body ends before its declared length: what arrived counts.
        QTest::newRow("page ends early") << "google"
                                         << "kw1" << site
                                         << QStringList{QString::fromLatin1(
                                                "HTTP/1.0 200 OK\r\nContent-Length: 99999\r\n\r\n" + googlePage(3, 3))}
                                         << "3" << QStringList{first} << "11&3&google";
    }

    void aRowGetsItsRankAndReportsIt()
    {
        QFETCH(QString, engine);
        QFETCH(QString, keyword);
        QFETCH(QString, website);
        QFETCH(QStringList, pages);
        QFETCH(QString, rank);
        QFETCH(QStringList, targets);
        QFETCH(QString, report);
        list("1|11|placeholder|" + keyword.toStdString());
        // The run takes the website from the cell. Writing it there gets each value to the run as
        // given, the empty one included.
        MainForm->controls().lvTracks->topLevelItem(0)->setText(1, website);
        for (const QString& page : pages)
            engines->enqueue(page.toLatin1().toStdString());
        BoxRecorder recorder;

        (engine == "google" ? googleButton() : baiduButton())->click();

        // click() returns when the whole run is over, so the results can be checked at once.
        QCOMPARE(rankCells(), QStringList{rank});
        // The qualified name reaches the helper function, which the fetched variable of the same
        // name hides.
        QCOMPARE(::targets(*engines), targets);
        QCOMPARE(reports(*service), QStringList{report});
        QCOMPARE(recorder.texts(), QStringList());
        QVERIFY(googleButton()->isEnabled());
        QVERIFY(baiduButton()->isEnabled());
    }

    void aPageOfTheEngineIsAskedOfItsHost()
    {
        list("1|11|example.com|kw1");
        engines->enqueue(FakeServer::ok(googlePage(1, 1)));
        googleButton()->click();
        QCOMPARE(engines->requests().size(), size_t(1));
        // The line breaks on both sides make the whole header line match, not just part of a host
        // name.
        QVERIFY(engines->requests()[0].find("\r\nHost: " + engines->host() + "\r\n") != std::string::npos);
    }

    void anEmptyListSendsNothing()
    {
        list("0");
        BoxRecorder recorder;
        googleButton()->click();
        QCOMPARE(recorder.boxes.size(), size_t(1));
        QCOMPARE(recorder.boxes[0].icon, messages::Icon::Information);
        QCOMPARE(recorder.boxes[0].text, QStringLiteral("请先添加关键词以及对应的网址"));
        QVERIFY(engines->requests().empty());
        // The one request beyond start-up is the track list asked for by list(); no report follows
        // it.
        QCOMPARE(service->requests().size(), kStartUpRequests + 1);
        QVERIFY(googleButton()->isEnabled());
    }

    // Only the pressed button is disabled; an error ends the run at its row.
    void aFailedPageEndsTheRunAtItsRow()
    {
        // Five rows but three pages: the third reply fails, so rows 4 and 5 show whether the run
        // goes on past an error.
        list("5|1|example.com|k1|2|example.com|k2|3|example.com|k3|4|example.com|k4|5|example.com|k5");
        ReplyGate gate;
        engines->enqueue(gate.hold(FakeServer::ok(googlePage(5, 2))));
        engines->enqueue(FakeServer::ok(googlePage(5, 1)));
        engines->enqueue(FakeServer::reply(500, "Internal Server Error", googlePage(5, 1)));
        BoxRecorder recorder;
        bool ran = false;
        // The flags start at the opposite of what is expected, so they pass only if the callback
        // has set them.
        bool googleEnabled = true;
        bool othersEnabled = false;
        // Set up before the click, which does not return until the run ends.
        whenRequested(*engines, 1, gate, ran, [&] {
            googleEnabled = googleButton()->isEnabled();
            othersEnabled = baiduButton()->isEnabled() && MainForm->controls().btnAddTrack->isEnabled()
                && MainForm->controls().lvTracks->isEnabled();
        });

        googleButton()->click();

        QVERIFY(ran);
        QVERIFY(!googleEnabled);
        QVERIFY(othersEnabled);
        // The waiting text is put in before the page is asked for, and it stays in the row whose
        // page failed. Rows 4 and 5 are untouched.
        QCOMPARE(rankCells(), (QStringList{"2", "1", "获取中...", "", ""}));
        QCOMPARE(reports(*service), (QStringList{"1&2&google", "2&1&google"}));
        QCOMPARE(engines->requests().size(), size_t(3));
        QCOMPARE(recorder.texts(), QStringList{"Internal Server Error."});
        QVERIFY(googleButton()->isEnabled());
        // What arrived of the failed page, nothing, is the last page's text.
        QCOMPARE(MainForm->resultPageBuffer().text(), std::string());
    }

    // The rank goes into its cell before the report is sent, so row 1 keeps its 3 although the
    // report fails.
    void aFailedReportEndsTheRunAfterItsRank()
    {
        list("2|1|example.com|k1|2|example.com|k2");
        engines->enqueue(FakeServer::ok(baiduPage(5, 3)));
        service->enqueue(FakeServer::reply(503, "Service Unavailable", ""));
        BoxRecorder recorder;
        baiduButton()->click();
        QCOMPARE(rankCells(), (QStringList{"3", ""}));
        // The second row's page is not asked for once the first row's report has failed.
        QCOMPARE(engines->requests().size(), size_t(1));
        QCOMPARE(targets(*service, kReportStart).size(), 1);
        QCOMPARE(recorder.texts(), QStringList{"Service Unavailable."});
        QVERIFY(baiduButton()->isEnabled());
    }

    void aPageBeyondTheMemoEndsTheRun()
    {
        list("1|1|example.com|k1");
        // One character more than the memo takes. The error comes before a rank is found, so the
        // cell keeps the waiting text and nothing is reported.
        engines->enqueue(FakeServer::ok(std::string(Memo::kCapacity + 1, 'x')));
        BoxRecorder recorder;
        googleButton()->click();
        QCOMPARE(rankCells(), QStringList{"获取中..."});
        QVERIFY(reports(*service).isEmpty());
        QCOMPARE(recorder.texts(), QStringList{"Text exceeds memo capacity."});
    }

    // The memo keeps the last page as it was prepared: CR LF breaks, no blockquotes.
    void theMemoHoldsTheLastPreparedPage()
    {
        list("1|1|example.com|k1");
        engines->enqueue(FakeServer::ok(googlePage(1)));
        engines->enqueue(FakeServer::ok("a\n<blockquote>" + googlePage(1, 1) + "</blockquote>b\n" + googlePage(1, 1)));
        googleButton()->click();
        // One entry on the first page and the match in first place on the second: 1 + 1 = 2.
        QCOMPARE(rankCells(), QStringList{"2"});
        // The blockquote is gone together with what it held, and each LF has become CR LF, which
        // leaves these six characters at the start.
        QCOMPARE(MainForm->resultPageBuffer().text().substr(0, 6), std::string("a\r\nb\r\n"));
    }

    void aRunOfTheOtherEngineEmptiesEveryRankFirst()
    {
        list("2|1|example.com|k1|2|example.com|k2");
        engines->enqueue(FakeServer::ok(googlePage(1, 1)));
        engines->enqueue(FakeServer::ok(googlePage(2, 2)));
        googleButton()->click();
        QCOMPARE(rankCells(), (QStringList{"1", "2"}));

        ReplyGate gate;
        engines->enqueue(gate.hold(FakeServer::ok(baiduPage(3, 3))));
        engines->enqueue(FakeServer::ok(baiduPage(4, 4)));
        QStringList cellsWhileWaiting;
        bool ran = false;
        // The first run finds each site on its first page and so makes two requests; the third is
        // the other engine's first.
        whenRequested(*engines, 3, gate, ran, [&] { cellsWhileWaiting = rankCells(); });
        baiduButton()->click();

        QVERIFY(ran);
        // Row 2 has lost its earlier 2 while row 1 still waits, so the ranks are emptied before
        // the first page and not row by row.
        QCOMPARE(cellsWhileWaiting, (QStringList{"获取中...", ""}));
        QCOMPARE(rankCells(), (QStringList{"3", "4"}));
        QCOMPARE(reports(*service), (QStringList{"1&1&google", "2&2&google", "1&3&baidu", "2&4&baidu"}));
    }

    // A refresh while a page waits is refused, httpCliRefresh being busy; it has
    // emptied the list all the same, and the run stops without a word.
    void aRefreshWhileAPageWaitsStopsTheRun()
    {
        list("2|11|example.com|k1|12|example.com|k2");
        ReplyGate gate;
        engines->enqueue(gate.hold(FakeServer::ok(googlePage(3, 3))));
        BoxRecorder recorder;
        bool ran = false;
        // btn1 is not visible to the user, but click() works on a hidden button as long as it is
        // enabled.
        whenRequested(*engines, 1, gate, ran, [] { MainForm->controls().btn1->click(); });

        googleButton()->click();

        QVERIFY(ran);
        // The one box comes from the refused refresh; the stopped run adds none.
        QCOMPARE(recorder.texts(), QStringList{"HTTP component is busy."});
        QVERIFY(keywords().isEmpty());
        QVERIFY(reports(*service).isEmpty());
        // The held page still arrives, but the run doesn't go on to the second row.
        QCOMPARE(engines->requests().size(), size_t(1));
        QVERIFY(googleButton()->isEnabled());
    }

    // The rows rebuilt while the report waits are not the run's: it reports the
    // row it measured and stops there.
    void aRefreshWhileAReportWaitsStopsTheRun()
    {
        list("2|11|example.com|k1|12|example.com|k2");
        engines->enqueue(FakeServer::ok(googlePage(9, 4)));
        ReplyGate gate;
        // The order in the queue matters: the held reply answers the report, and the next one
        // answers the refresh made meanwhile.
        service->enqueue(gate.hold(FakeServer::ok("")));
        service->enqueue(FakeServer::ok("2|21|example.com|kA|22|example.com|kB"));
        BoxRecorder recorder;
        bool ran = false;
        // Start-up sends one request and list() a second, so the report is the third the service
        // receives.
        whenRequested(*service, kStartUpRequests + 2, gate, ran, [] { MainForm->controls().btn1->click(); });

        googleButton()->click();

        QVERIFY(ran);
        QCOMPARE(keywords(), (QStringList{"kA", "kB"}));
        // The rank of 4 belonged to a row that is gone, and it is not written into the new ones.
        QCOMPARE(rankCells(), (QStringList{"", ""}));
        // The report names track 11, which was measured, and not 21, which now stands in its
        // place.
        QCOMPARE(reports(*service), QStringList{"11&4&google"});
        QCOMPARE(engines->requests().size(), size_t(1));
        QCOMPARE(recorder.texts(), QStringList());
        QVERIFY(googleButton()->isEnabled());
    }

    // The other engine's run takes the rows over: it finds httpCliRefresh busy
    // and ends with that error, and the waiting run stops without a word.
    void theOtherEngineWhileAPageWaitsStopsTheRun()
    {
        list("2|11|example.com|k1|12|example.com|k2");
        ReplyGate gate;
        engines->enqueue(gate.hold(FakeServer::ok(googlePage(3, 3))));
        BoxRecorder recorder;
        bool ran = false;
        // This click runs inside the first one: the second run starts and ends while the first
        // still waits for its page.
        whenRequested(*engines, 1, gate, ran, [] { baiduButton()->click(); });

        googleButton()->click();

        QVERIFY(ran);
        QCOMPARE(recorder.texts(), QStringList{"HTTP component is busy."});
        // The second run has emptied the ranks and marked its first row before it meets the busy
        // component, so that mark remains.
        QCOMPARE(rankCells(), (QStringList{"获取中...", ""}));
        QVERIFY(reports(*service).isEmpty());
        QCOMPARE(engines->requests().size(), size_t(1));
        QVERIFY(googleButton()->isEnabled());
        QVERIFY(baiduButton()->isEnabled());
    }

    // The other engine's run measures the first row, and its report finds
    // httpcli1 busy with the waiting run's report, which goes through alone.
    void theOtherEngineWhileAReportWaitsStopsTheRun()
    {
        list("2|11|example.com|k1|12|example.com|k2");
        engines->enqueue(FakeServer::ok(googlePage(9, 4)));
        // Answers the second run, which can fetch its page because the first run is waiting on the
        // service and not on an engine.
        engines->enqueue(FakeServer::ok(baiduPage(9, 2)));
        ReplyGate gate;
        service->enqueue(gate.hold(FakeServer::ok("")));
        BoxRecorder recorder;
        bool ran = false;
        whenRequested(*service, kStartUpRequests + 2, gate, ran, [] { baiduButton()->click(); });

        googleButton()->click();

        QVERIFY(ran);
        QCOMPARE(recorder.texts(), QStringList{"HTTP component is busy."});
        // The second run's 2 has replaced the first run's 4, though the report that went through
        // carries the 4.
        QCOMPARE(rankCells(), (QStringList{"2", ""}));
        QCOMPARE(reports(*service), QStringList{"11&4&google"});
        // Each run asked for the first row alone; neither reached k2.
        QCOMPARE(targets(*engines), (QStringList{"/search?hl=zh-CN&num=100&q=k1&start=0", "/s?rn=100&q1=k1&pn=0"}));
        QVERIFY(googleButton()->isEnabled());
        QVERIFY(baiduButton()->isEnabled());
    }

    // A row that its list reply left without a rank cell ends the run before
    // anything is sent.
    void anUnfinishedRowIsAListIndexError()
    {
        // The recorder must come before list() here, since the reply itself already raises an
        // error box.
        BoxRecorder recorder;
        // The "x" stands where the second row's track number belongs, which breaks off the filling
        // of the list in the middle of that row.
        list("2|11|example.com|k1|x|example.com|k2");
        QCOMPARE(recorder.texts(), QStringList{"'x' is not a valid integer value."});
        googleButton()->click();
        QCOMPARE(recorder.texts(), (QStringList{"'x' is not a valid integer value.", "List index out of bounds (1)"}));
        // Even the complete first row is not searched for.
        QVERIFY(engines->requests().empty());
        QVERIFY(googleButton()->isEnabled());
    }

private:
    // Lists the rows of a track list reply through the window's own refresh.
    void list(const std::string& body)
    {
        // The reply is queued first, because the click asks for it at once. The body is the number
        // of rows and then track, website and keyword for each:
        // "2|11|example.com|k1|12|example.com|k2" lists two rows.
        service->enqueue(FakeServer::ok(body));
        MainForm->controls().btn1->click();
    }

    std::unique_ptr<FakeService> service;
    std::unique_ptr<FakeEngines> engines;
};

RANKSCOUT_TEST_MAIN(RankCheckTest)

#include "rankcheck_test.moc"
