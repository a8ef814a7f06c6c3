#include "boxrecorder.h"
#include "fakeservice.h"
#include "main.h"
#include "modal.h"
#include "programsession.h"
#include "serverwait.h"
#include "testmain.h"
#include "track.h"
#include "windowactions.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

// Must agree with the uid in kUserFile, with param1 in kGetwords and with the uid=7 that opens the
// expected POST bodies.
constexpr std::int32_t kUid = 7;
const QByteArray kUserFile = "[user]\r\nuid=7\r\nusername=u\r\nuidkey=337897\r\n";
// The tracks listed at start-up.
constexpr char kStartList[] = "2|11|site1|kw1|12|site2|kw2";
// Keyword first, as rows() joins them, while the reply gives the website first: "11|site1|kw1"
// becomes "kw1 site1". The 2 at the head of the reply is the number of tracks.
const QStringList kStartRows{"kw1 site1", "kw2 site2"};
// The tracks a later list request finds.
constexpr char kLaterList[] = "1|13|site3|kw3";
const QStringList kLaterRows{"kw3 site3"};

const QString kLoginFirst = QStringLiteral("请先登录，才能添加关键词");
const QString kNotAdded = QStringLiteral("关键词跟踪添加失败，可能因为该关键词已经添加过");
const QString kSelectFirst = QStringLiteral("请先选中一个关键词，再删除");
const QString kNotDeleted = QStringLiteral("关键词删除失败");
const QString kDeleted = QStringLiteral("关键词删除成功");
const QString kServerError = QStringLiteral("Internal Server Error.");
const QString kUnavailable = QStringLiteral("Service Unavailable.");
const QString kRefused = QStringLiteral("Connection refused (Error #111)");

// The list request in the form laterRequests() gives it: method, space, target. A GET has no body
// part, unlike the two POST helpers below.
const QString kGetwords = QStringLiteral("GET /app/rankscout/i.php?a=getwords&param1=7");

// The body is appended as it stands, so callers pass it already percent-encoded.
QString addTack(const QString& body)
{
    return QStringLiteral("POST /app/rankscout/i.php?a=addTack ") + body;
}

QString delTrack(const QString& body)
{
    return QStringLiteral("POST /app/rankscout/i.php?a=delTrack ") + body;
}

QTreeWidget* trackListView()
{
    return MainForm->controls().lvTracks;
}

// Each row as "keyword website".
QStringList rows()
{
    QStringList found;
    for (int i = 0; i < trackListView()->topLevelItemCount(); ++i) {
        // Column 0 holds the keyword and column 1 the website. Column 2, the rank, is left out, so
        // a comparison of rows does not see it.
        const QTreeWidgetItem* row = trackListView()->topLevelItem(i);
        found << row->text(0) + QLatin1Char(' ') + row->text(1);
    }
    return found;
}

// The tests read requests, boxes and rows straight after this returns, so they count on the click
// handler having run to its end by then.
void clickDelete()
{
    QTest::mouseClick(MainForm->controls().btnDelTrack, Qt::LeftButton);
}

// setText replaces the whole text and sends no key events, so filling the boxes cannot itself
// trigger an add.
void type(TTrackForm& dialog, const QString& website, const QString& keyword)
{
    dialog.controls().edtWebsite->setText(website);
    dialog.controls().edtKeyword->setText(keyword);
}

// Website first, then keyword, the same order as the typed pair in theAddReplyDecides.
QStringList textsOf(const TTrackForm& dialog)
{
    return {dialog.controls().edtWebsite->text(), dialog.controls().edtKeyword->text()};
}

void clickAdd(TTrackForm& dialog)
{
    QTest::mouseClick(dialog.controls().btnOk, Qt::LeftButton);
}

// Clicks the main window's add button and runs act in the dialog that opens;
// see dialogStaysOpen.
bool trackDialogStaysOpen(const std::function<void(TTrackForm&)>& act)
{
    return dialogStaysOpen<TTrackForm>(
        [] { QTest::mouseClick(MainForm->controls().btnAddTrack, Qt::LeftButton); }, act);
}

} // namespace

class TrackTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        program = std::make_unique<ProgramSession>();
        // A failed check in init makes Qt Test skip the test function, so no test runs without a
        // folder for the user file.
        QVERIFY(program->folder.isValid());
    }

    void cleanup() { program.reset(); }

    void addingNeedsALogin_data()
    {
        QTest::addColumn<int>("uid");
        QTest::newRow("nobody") << 0;
        // A check for nonzero alone would let -7 through; this row pins that the id must be
        // positive.
        QTest::newRow("negative id") << -7;
    }

    void addingNeedsALogin()
    {
        QFETCH(int, uid);
        program->startMainWindow();
        loginUid = uid;
        BoxRecorder recorder;
        WhenModal dialog([](QWidget* window) { window->close(); });

        QTest::mouseClick(MainForm->controls().btnAddTrack, Qt::LeftButton);
        // What the click left to the event loop has run once a call queued after
        // it has: a dialog it opened, at once or from the loop, has come up by then.
        bool eventsRun = false;
        QMetaObject::invokeMethod(
            qApp, [&eventsRun] { eventsRun = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(eventsRun);

        QVERIFY(!dialog.ran());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(recorder.texts(), QStringList{kLoginFirst});
        QVERIFY(program->laterRequests().isEmpty());
    }

    // Whatever was typed in one opening, the next starts from the stored texts.
    void eachOpeningStartsFromTheStoredTexts()
    {
        startLoggedIn();
        // The first round leaves "typed.com" and "typed" in the boxes; the second must find the
        // stored pair again, which shows that nothing typed is carried over.
        for (int opening = 0; opening < 2; ++opening) {
            QVERIFY(trackDialogStaysOpen([](TTrackForm& dialog) {
                QCOMPARE(dialog.parentWidget(), MainForm);
                QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
                QCOMPARE(textsOf(dialog), (QStringList{"example.com", QStringLiteral("网址导航")}));
                type(dialog, QStringLiteral("typed.com"), QStringLiteral("typed"));
            }));
        }
        // Opening the dialog, typing and leaving it send nothing; only an add does.
        QCOMPARE(program->laterRequests(), QStringList());
    }

    void theAddReplyDecides_data()
    {
        // An empty optional means the dialog's own texts are left alone. That differs from a pair
        // of empty strings, which clears both boxes and is sent as "website=&keyword=".
        QTest::addColumn<std::optional<QStringList>>("typed");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("listed");
        const std::optional<QStringList> stored;
        // The keyword is sent as percent-encoded UTF-8: four characters of three bytes each give
        // the twelve escapes.
        const QString storedBody
            = QStringLiteral("uid=7&website=example.com&keyword=%E7%BD%91%E5%9D%80%E5%AF%BC%E8%88%AA");
        // The return type is spelled out because plain auto would drop the reference, and
        // QTestData cannot be copied; the values must stream into the row that Qt Test keeps.
        auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };

        row("stored texts, accepted") << stored << QByteArray("ok") << storedBody << true;
        row("fail") << stored << QByteArray("fail") << storedBody << false;
        row("Fail") << stored << QByteArray("Fail") << storedBody << true;
        row("fail and a line break") << stored << QByteArray("fail\n") << storedBody << true;
        // An empty body is not "fail", so it counts as accepted and the list is fetched.
        row("empty reply") << stored << QByteArray() << storedBody << true;
        row("empty boxes") << std::optional(QStringList{"", ""}) << QByteArray("ok")
                           << QStringLiteral("uid=7&website=&keyword=") << true;
        // Blanks at the ends are not trimmed, and a space is sent as %20, not as a plus sign.
        row("blanks kept") << std::optional(QStringList{" a.com ", " k w "}) << QByteArray("ok")
                           << QStringLiteral("uid=7&website=%20a.com%20&keyword=%20k%20w%20") << true;
    }

    // Only "fail" byte for byte is a refusal; the dialog stays open with its
    // texts either way.
    void theAddReplyDecides()
    {
        QFETCH(std::optional<QStringList>, typed);
        QFETCH(QByteArray, reply);
        QFETCH(QString, body);
        QFETCH(bool, listed);
        startLoggedIn();
        // The first reply answers the add, the second the list request that follows. When the add
        // is refused no list request is made, and the second reply stays in the queue.
        program->server.enqueue(FakeServer::ok(reply.toStdString()));
        program->server.enqueue(FakeServer::ok(kLaterList));
        BoxRecorder recorder;
        QStringList textsAfter;

        QVERIFY(trackDialogStaysOpen([&](TTrackForm& dialog) {
            if (typed)
                type(dialog, typed->at(0), typed->at(1));
            const QStringList before = textsOf(dialog);
            clickAdd(dialog);
            QCOMPARE(textsOf(dialog), before);
        }));

        QCOMPARE(
            program->laterRequests(), (listed ? QStringList{addTack(body), kGetwords} : QStringList{addTack(body)}));
        QCOMPARE(recorder.texts(), listed ? QStringList() : QStringList{kNotAdded});
        // After a refusal the start-up rows remain, since nothing was fetched to replace them.
        QCOMPARE(rows(), listed ? kLaterRows : kStartRows);
    }

    // Enter in either box adds; the same pair goes again.
    void aSecondEnterSendsTheSamePairAgain()
    {
        startLoggedIn();
        BoxRecorder recorder;

        QVERIFY(trackDialogStaysOpen([](TTrackForm& dialog) {
            type(dialog, QStringLiteral("a.com"), QStringLiteral("kw"));
            // Each Enter runs its add and its list request before the next key is sent, which is
            // why the expected order is add, list, add, list and not two adds in a row.
            QTest::keyClick(dialog.controls().edtWebsite, Qt::Key_Return);
            QTest::keyClick(dialog.controls().edtKeyword, Qt::Key_Return);
        }));

        const QString add = addTack(QStringLiteral("uid=7&website=a.com&keyword=kw"));
        QCOMPARE(program->laterRequests(), (QStringList{add, kGetwords, add, kGetwords}));
        QVERIFY(recorder.boxes.empty());
    }

    void aFailedAddOrListShowsOneError_data()
    {
        // Both reply columns hold whole HTTP responses, status line included, so that a row can
        // choose the status. In theAddReplyDecides the reply column is only the body of a 200.
        QTest::addColumn<QByteArray>("addReply");
        QTest::addColumn<QByteArray>("listReply");
        QTest::addColumn<bool>("serviceUp");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("rowsAfter");
        const QByteArray serverError = QByteArray::fromStdString(FakeServer::reply(500, "Internal Server Error", ""));
        const QByteArray unavailable = QByteArray::fromStdString(FakeServer::reply(503, "Service Unavailable", ""));
        const QByteArray later = QByteArray::fromStdString(FakeServer::ok(kLaterList));
        const QByteArray accepted = QByteArray::fromStdString(FakeServer::ok("ok"));

        // The add gets a 500, yet the list is still requested and served, so the box shows the
        // add's error over the new rows.
        QTest::newRow("add fails, list served") << serverError << later << true << kServerError << kLaterRows;
        // The list's error takes the place of the add's.
        QTest::newRow("add and list fail") << serverError << unavailable << true << kUnavailable << QStringList();
        // A failed list request leaves the view empty; the start-up rows do not come back.
        QTest::newRow("add accepted, list fails") << accepted << unavailable << true << kUnavailable << QStringList();
        QTest::newRow("service unreachable") << QByteArray() << QByteArray() << false << kRefused << QStringList();
    }

    // The list is fetched again before the error box shows.
    void aFailedAddOrListShowsOneError()
    {
        QFETCH(QByteArray, addReply);
        QFETCH(QByteArray, listReply);
        QFETCH(bool, serviceUp);
        QFETCH(QString, error);
        QFETCH(QStringList, rowsAfter);
        startLoggedIn();
        program->server.enqueue(addReply.toStdString());
        program->server.enqueue(listReply.toStdString());
        // Made only after startLoggedIn, whose start-up requests must still be served, and kept
        // until the test function ends so that it covers the add and the list request. The empty
        // replies queued above are then not used.
        std::optional<UnreachableService> unreachable;
        if (!serviceUp)
            unreachable.emplace();
        BoxRecorder recorder;
        QStringList rowsWhileBoxUp;
        // Takes the rows at the moment the box is up. If the box came before the refresh, this
        // would catch kStartRows, and comparing only the final rows would not show it.
        recorder.whileUp = [&](const messages::Box&) { rowsWhileBoxUp = rows(); };

        QVERIFY(trackDialogStaysOpen([](TTrackForm& dialog) { clickAdd(dialog); }));

        QCOMPARE(recorder.texts(), QStringList{error});
        QCOMPARE(rowsWhileBoxUp, rowsAfter);
        QCOMPARE(rows(), rowsAfter);
        QCOMPARE(program->laterRequests().size(), serviceUp ? 2 : 0);
    }

    void aCloseWhileTheAddWaitsComesAfterTheRefresh_data()
    {
        QTest::addColumn<bool>("byCloseBox");
        QTest::newRow("close button") << false;
        QTest::newRow("close box") << true;
    }

    // Both replies are held back, so the dialog can be looked at during each wait: once right
    // after the close was asked for, and once while the list request is pending. It must be
    // visible both times and closed only at the end.
    void aCloseWhileTheAddWaitsComesAfterTheRefresh()
    {
        QFETCH(bool, byCloseBox);
        startLoggedIn();
        ReplyGate addGate;
        ReplyGate listGate;
        program->server.enqueue(addGate.hold(FakeServer::ok("ok")));
        program->server.enqueue(listGate.hold(FakeServer::ok(kLaterList)));
        bool addWaited = false;
        bool listWaited = false;
        bool openAfterClose = false;
        bool openWhileListWaits = false;

        QVERIFY(!trackDialogStaysOpen([&](TTrackForm& dialog) {
            // The count covers all requests the server has had, so start-up plus 1 is the add and
            // plus 2 is the list request. Both steps are set up before clickAdd, which does not
            // return until the two waits are over.
            whenRequested(program->server, program->startUpRequests() + 1, addGate, addWaited, [&] {
                if (byCloseBox)
                    closeByCloseBox(dialog);
                else
                    QTest::mouseClick(dialog.controls().btn1, Qt::LeftButton);
                openAfterClose = dialog.isVisible();
            });
            whenRequested(program->server, program->startUpRequests() + 2, listGate, listWaited,
                [&] { openWhileListWaits = dialog.isVisible(); });
            clickAdd(dialog);
        }));

        QVERIFY(addWaited);
        QVERIFY(listWaited);
        QVERIFY(openAfterClose);
        QVERIFY(openWhileListWaits);
        // The close does not cancel the refresh: the held list still reaches the main window.
        QCOMPARE(rows(), kLaterRows);
    }

    // The second click finds httpcli1 busy; its empty reply still lists the
    // tracks before the busy error shows. The first add goes on to its end.
    void aSecondAddWhileTheFirstWaitsIsRefused()
    {
        startLoggedIn();
        ReplyGate gate;
        program->server.enqueue(gate.hold(FakeServer::ok("ok")));
        // This list goes to the refused second click, and the next one to the first add once its
        // held reply arrives. The two differ so that the final rows tell which refresh came last.
        program->server.enqueue(FakeServer::ok(kLaterList));
        program->server.enqueue(FakeServer::ok(kStartList));
        BoxRecorder recorder;
        QStringList requestsWhileBoxUp;
        recorder.whileUp = [&](const messages::Box&) { requestsWhileBoxUp = program->laterRequests(); };
        bool ran = false;

        QVERIFY(trackDialogStaysOpen([&](TTrackForm& dialog) {
            // This click runs inside the wait of the click below, so the two handlers are nested
            // and the inner one ends first.
            whenRequested(program->server, program->startUpRequests() + 1, gate, ran, [&] { clickAdd(dialog); });
            clickAdd(dialog);
        }));

        QVERIFY(ran);
        QCOMPARE(recorder.texts(), QStringList{"HTTP component is busy."});
        const QString add
            = addTack(QStringLiteral("uid=7&website=example.com&keyword=%E7%BD%91%E5%9D%80%E5%AF%BC%E8%88%AA"));
        // With the box up the server has seen one add and one list request. The refused add never
        // reached it, and the first add's own list request is still to come.
        QCOMPARE(requestsWhileBoxUp, (QStringList{add, kGetwords}));
        QCOMPARE(program->laterRequests(), (QStringList{add, kGetwords, kGetwords}));
        // kStartList was queued last, so these rows show that the first add did its refresh after
        // the refused one; otherwise kLaterRows would be left.
        QCOMPARE(rows(), kStartRows);
    }

    void deletingNeedsASelectedRow_data()
    {
        QTest::addColumn<QByteArray>("list");
        // A count of 0 with no fields after it gives a list without rows.
        QTest::newRow("empty list") << QByteArray("0");
        QTest::newRow("nothing selected") << QByteArray(kStartList);
    }

    void deletingNeedsASelectedRow()
    {
        QFETCH(QByteArray, list);
        startLoggedIn(list.toStdString());
        BoxRecorder recorder;

        // No row is selected first, so the second data row also shows that a freshly filled list
        // starts with no selection.
        clickDelete();

        QCOMPARE(recorder.texts(), QStringList{kSelectFirst});
        QCOMPARE(program->laterRequests(), QStringList());
    }

    void theDeleteReplyDecides_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("listReply");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("rowsAfter");
        const QByteArray later = QByteArray::fromStdString(FakeServer::ok(kLaterList));
        auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };

        // The list reply is queued here too but stays unused, because a refused delete does not
        // fetch the list.
        row("fail") << QByteArray("fail") << later << QStringList{kNotDeleted} << kStartRows;
        row("ok") << QByteArray("ok") << later << QStringList{kDeleted} << kLaterRows;
        row("Fail") << QByteArray("Fail") << later << QStringList{kDeleted} << kLaterRows;
        row("fail and a line break") << QByteArray("fail\n") << later << QStringList{kDeleted} << kLaterRows;
        row("empty reply") << QByteArray() << later << QStringList{kDeleted} << kLaterRows;
        // The delete counts as done, so its message comes first and the list's error follows in a
        // second box; the failed fetch leaves no rows.
        row("list fails after the delete")
            << QByteArray("ok") << QByteArray::fromStdString(FakeServer::reply(503, "Service Unavailable", ""))
            << QStringList{kDeleted, kUnavailable} << QStringList();
    }

    // No question is asked; the list is fetched again only after a success,
    // and only once its message is closed.
    void theDeleteReplyDecides()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, listReply);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, rowsAfter);
        startLoggedIn();
        program->server.enqueue(FakeServer::ok(reply.toStdString()));
        program->server.enqueue(listReply.toStdString());
        BoxRecorder recorder;
        QStringList rowsWhileFirstBoxUp;
        // -1 stands for no box so far. It limits the sampling to the first box, as the last data
        // row shows two, and it makes the comparison with 1 fail if no box shows at all.
        int requestsWhileFirstBoxUp = -1;
        recorder.whileUp = [&](const messages::Box&) {
            if (requestsWhileFirstBoxUp < 0) {
                requestsWhileFirstBoxUp = int(program->laterRequests().size());
                rowsWhileFirstBoxUp = rows();
            }
        };
        // Positions count from 0, so this is the kw2 and site2 row that the expected body names.
        // It has to follow start-up, which fills the list.
        selectRow(1);

        clickDelete();

        QCOMPARE(recorder.texts(), boxes);
        QCOMPARE(requestsWhileFirstBoxUp, 1);
        // While the success message is up the old rows are still there and only the delete has
        // been sent; the list request waits for the box to close.
        QCOMPARE(rowsWhileFirstBoxUp, kStartRows);
        const QString del = delTrack(QStringLiteral("uid=7&website=site2&keyword=kw2"));
        QCOMPARE(program->laterRequests(), (reply == "fail" ? QStringList{del} : QStringList{del, kGetwords}));
        QCOMPARE(rows(), rowsAfter);
    }

    void theSelectedRowNamesTheTrack_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("rank");
        QTest::addColumn<QString>("body");
        const QString first = QStringLiteral("uid=7&website=site1&keyword=kw1");
        QTest::newRow("first of two alike") << 0 << QString() << first;
        // Rows 0 and 1 have ids 11 and 12 but the same website and keyword, so deleting either
        // sends the same body.
        QTest::newRow("second of two alike") << 1 << QString() << first;
        QTest::newRow("a row with a rank")
            << 2 << QStringLiteral("12") << QStringLiteral("uid=7&website=site2&keyword=%E5%85%B3%E9%94%AE");
    }

    // The keyword and website name the track; its id and rank play no part.
    void theSelectedRowNamesTheTrack()
    {
        QFETCH(int, position);
        QFETCH(QString, rank);
        QFETCH(QString, body);
        startLoggedIn("3|11|site1|kw1|12|site1|kw1|13|site2|关键");
        // The list reply carries no rank, so it is put straight into column 2 of the view. The
        // refresh after the delete rebuilds the rows, so it must be set before the click.
        trackListView()->topLevelItem(position)->setText(2, rank);
        program->server.enqueue(FakeServer::ok("ok"));
        program->server.enqueue(FakeServer::ok(kLaterList));
        BoxRecorder recorder;
        selectRow(position);

        clickDelete();

        QCOMPARE(program->laterRequests(), (QStringList{delTrack(body), kGetwords}));
        QCOMPARE(recorder.texts(), QStringList{kDeleted});
    }

    void aFailedDeleteShowsOnlyItsError_data()
    {
        QTest::addColumn<bool>("serviceUp");
        QTest::addColumn<QString>("error");
        QTest::newRow("server error") << true << kServerError;
        QTest::newRow("service unreachable") << false << kRefused;
    }

    void aFailedDeleteShowsOnlyItsError()
    {
        QFETCH(bool, serviceUp);
        QFETCH(QString, error);
        startLoggedIn();
        // What a failed request brought is not read, "fail" included.
        program->server.enqueue(FakeServer::reply(500, "Internal Server Error", "fail"));
        std::optional<UnreachableService> unreachable;
        if (!serviceUp)
            unreachable.emplace();
        BoxRecorder recorder;
        selectRow(0);

        clickDelete();

        // Exactly one box: had the body "fail" been read, kNotDeleted would show up here.
        QCOMPARE(recorder.texts(), QStringList{error});
        // A failed delete is not followed by a list request, unlike a failed add, so one request
        // is seen and the old rows stay.
        QCOMPARE(program->laterRequests().size(), serviceUp ? 1 : 0);
        QCOMPARE(rows(), kStartRows);
    }

private:
    // Starts the main window with user 7 logged in and list as the tracks'
    // reply; the requests from then on are program->laterRequests().
    void startLoggedIn(const std::string& list = kStartList)
    {
        // The file must be in place before the window starts, since start-up takes the user from
        // it. The two replies follow the order of the start-up requests: links first, then the
        // tracks.
        QVERIFY(program->folder.writeUserFile(kUserFile));
        program->server.enqueue(noLinks());
        program->server.enqueue(FakeServer::ok(list));
        program->startMainWindow();
        // Shows that the user file was accepted. A failed check returns from this helper only; the
        // calling test is marked as failed but runs on.
        QCOMPARE(loginUid, kUid);
    }

    // Made in init and destroyed in cleanup, so each run of a test, data rows included, owns one
    // session with its own folder and server.
    std::unique_ptr<ProgramSession> program;
};

RANKSCOUT_TEST_MAIN(TrackTest)

#include "track_test.moc"
