/*
 * Drives the main form against a fake HTTP server and compares the request it sends, the rows it
 * lists and the message boxes it shows. Each test gets a fresh ProgramSession. Creating MainForm
 * sends the start-up request, so the track request is the second one and is read at index 1. A
 * reply has to be queued before the click or form creation that consumes it, and a BoxRecorder has
 * to exist before the action whose boxes it collects.
 */
#include "application.h"
#include "boxrecorder.h"
#include "fakeservice.h"
#include "main.h"
#include "programsession.h"
#include "testmain.h"

#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <string>

namespace {

// Differs from the ids 1 and -5 used further down, so a match proves that the value set in
// loginUid was sent.
constexpr std::int32_t kUid = 7;

// A row as "caption|sub-item|sub-item #track id": "kw1|site1| #11" is a whole
// track row with its empty rank cell.
QString describe(const QTreeWidgetItem* row)
{
    QStringList texts;
    // The item's own column count is used, not the tree's, so a half-filled row shows how far
    // filling got: "kw1|site1 #0" has two cells, "kw1|site1| #11" has three with the last one
    // empty.
    for (int column = 0; column < row->columnCount(); ++column)
        texts << row->text(column);
    return texts.join(QLatin1Char('|')) + QStringLiteral(" #") + QString::number(trackId(row));
}

// Reads the live widget on each call, so it also serves for snapshots while a request is still
// waiting.
QStringList rows()
{
    QTreeWidget* list = MainForm->controls().lvTracks;
    QStringList described;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        described << describe(list->topLevelItem(i));
    return described;
}

// The line is built up to its line break, so a starts_with check covers the whole id: a request
// for id 11 does not pass as one for id 1.
std::string getwordsRequestLine(std::int32_t uid)
{
    return "GET /app/rankscout/i.php?a=getwords&param1=" + std::to_string(uid) + " HTTP/1.0\r\n";
}

} // namespace

class TrackListTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Qt Test calls init before each test function and again before each data row, so no row
        // sees the form or the requests of the one before.
        program = std::make_unique<ProgramSession>();
        QVERIFY(program->folder.isValid());
    }

    // Destroys the session before the next init. The assignment there would otherwise build the
    // new session while the old one still existed.
    void cleanup() { program.reset(); }

    void aRefreshListsTheReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("boxes");

        const auto ok = [](const char* body) { return QByteArray::fromStdString(FakeServer::reply(200, "OK", body)); };
        const QStringList twoRows{"kw1|site1| #11", "kw2|site2| #12"};
        // Item 0 is the count and record n, from 0, has its keyword at item 3n + 3. The second
        // record's keyword is therefore item 6, the index the error names.
        const QStringList indexError{"List index out of bounds (6)"};

        QTest::newRow("two records") << ok("2|11|site1|kw1|12|site2|kw2") << twoRows << QStringList();
        // Line breaks separate items just as "|" does, and the one at the end adds no further
        // item.
        QTest::newRow("line breaks") << ok("2\r\n11\r\nsite1\r\nkw1\r\n12\r\nsite2\r\nkw2\r\n") << twoRows
                                     << QStringList();
        QTest::newRow("count 0") << ok("0") << QStringList() << QStringList();
        // A count below zero lists nothing and raises no box, even though a complete record
        // follows it.
        QTest::newRow("negative count") << ok("-3|11|site1|kw1") << QStringList() << QStringList();
        QTest::newRow("empty body") << ok("") << QStringList() << QStringList();
        // The byte FF cannot occur in UTF-8. One bad byte voids the whole reply, valid items
        // included, without a box.
        QTest::newRow("not UTF-8") << ok("1|11|site1|kw\xFF") << QStringList() << QStringList();
        QTest::newRow("extra items") << ok("1|11|site1|kw1|extra") << QStringList{"kw1|site1| #11"} << QStringList();
        // Six items fill indexes 0 to 5, so reading the keyword at 6 fails. The second row has
        // been added by then and stays behind blank, with track id 0.
        QTest::newRow("keyword missing") << ok("2|11|site1|kw1|12|site2") << QStringList{"kw1|site1| #11", " #0"}
                                         << indexError;
        QTest::newRow("count no integer")
            << ok("x|11|site1|kw1") << QStringList() << QStringList{"'x' is not a valid integer value."};
        // Keyword and website are set before the id is converted, so the row keeps these two cells
        // but gets no rank cell and no id.
        QTest::newRow("track id no integer") << ok("1|abc|site1|kw1") << QStringList{"kw1|site1 #0"}
                                             << QStringList{"'abc' is not a valid integer value."};
        QTest::newRow("count with leading blank") << ok(" 2|11|site1|kw1|12|site2|kw2") << twoRows << QStringList();
        // Blanks count differently by side: the leading one above is accepted, this trailing one
        // makes the count invalid.
        QTest::newRow("count with trailing blank")
            << ok("2 |11|site1|kw1|12|site2|kw2") << QStringList() << QStringList{"'2 ' is not a valid integer value."};
        // Both "$" and "0x" introduce hexadecimal: $1 is 1 record and 0x0B is track 11.
        QTest::newRow("hexadecimal ids") << ok("$1|0x0B|site1|kw1") << QStringList{"kw1|site1| #11"} << QStringList();
        // The empty website drops out, and every later item moves forward.
        QTest::newRow("empty website") << ok("2|11||kw1|12|site2|kw2") << QStringList{"12|kw1| #11", " #0"}
                                       << indexError;
        // The apostrophe opens a run to the end of the text.
        QTest::newRow("apostrophe") << ok("2|11|site1|it's|12|site2|kw2")
                                    << QStringList{"it's|12|site2|kw2|site1| #11", " #0"} << indexError;
        // A "|" between double quotes does not split the item, and the quotes themselves stay in
        // the caption.
        QTest::newRow("quoted keyword") << ok("1|11|site1|\"kw|1\"") << QStringList{"\"kw|1\"|site1| #11"}
                                        << QStringList();
        QTest::newRow("blanks kept") << ok("1|11| site1 | kw 1 ") << QStringList{" kw 1 | site1 | #11"}
                                     << QStringList();
        QTest::newRow("Chinese") << ok("1|11|网址.cn|关键词") << QStringList{"关键词|网址.cn| #11"} << QStringList();
        // The three bytes E2 82 A9 are one character, so a single "?" replaces them.
        QTest::newRow("character the code page lacks")
            << ok("1|11|site1|a\xE2\x82\xA9z") << QStringList{"a?z|site1| #11"} << QStringList();
        // A failed request yields no body, and its own error is shown.
        QTest::newRow("status 500") << QByteArray::fromStdString(
            FakeServer::reply(500, "Internal Server Error", "1|11|site1|kw1"))
                                    << QStringList() << QStringList{"Internal Server Error."};
    }

    void aRefreshListsTheReply()
    {
        QFETCH(QByteArray, reply);
        // This local hides the free function of the same name, which is why the comparison below
        // calls ::rows().
        QFETCH(QStringList, rows);
        QFETCH(QStringList, boxes);
        // Nobody is logged in at start-up: only the links are asked for.
        application()->createForm(MainForm);
        QCOMPARE(program->server.requests().size(), size_t(1));
        // Queued only after the form exists, because the start-up request would otherwise take
        // this reply as its list of links.
        program->server.enqueue(reply.toStdString());
        BoxRecorder recorder;

        // Set after start-up, so that the click and not the form's creation asks for the tracks.
        loginUid = kUid;
        MainForm->controls().btn1->click();

        QCOMPARE(program->server.requests().size(), size_t(2));
        QVERIFY(program->server.requests()[1].starts_with(getwordsRequestLine(kUid)));
        QCOMPARE(::rows(), rows);
        QCOMPARE(recorder.texts(), boxes);
        QVERIFY(MainForm->controls().lvTracks->selectedItems().isEmpty());
    }

    // Whoever is logged in or not, the request carries what loginUid holds.
    void aRefreshSendsTheCurrentUserId()
    {
        application()->createForm(MainForm);
        BoxRecorder recorder;
        // A negative id goes out with its sign, and neither a message box nor a login check stops
        // the request.
        loginUid = -5;
        MainForm->refreshMyKeywords();
        QCOMPARE(program->server.requests().size(), size_t(2));
        QVERIFY(program->server.requests()[1].starts_with(getwordsRequestLine(-5)));
        QVERIFY(recorder.boxes.empty());
    }

    void theServiceUnreachableShowsTheRequestsError()
    {
        application()->createForm(MainForm);
        program->server.enqueue(FakeServer::reply(200, "OK", "1|11|site1|kw1"));
        // This refresh fills the list while the server still answers. The empty list at the end
        // then shows that a failed refresh clears old rows.
        MainForm->controls().btn1->click();
        QCOMPARE(rows().size(), 1);
        const UnreachableService unreachable;
        BoxRecorder recorder;

        MainForm->controls().btn1->click();

        QVERIFY(rows().isEmpty());
        QCOMPARE(recorder.texts(), QStringList{"Connection refused (Error #111)"});
    }

    void startUpListsTheTracksOfTheRestoredUser_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("tracks") << QByteArray("1|11|site1|kw1") << QStringList{"kw1|site1| #11"} << QStringList();
        // The error reaches the box, and the window is there all the same.
        QTest::newRow("error") << QByteArray("x") << QStringList() << QStringList{"'x' is not a valid integer value."};
    }

    void startUpListsTheTracksOfTheRestoredUser()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, boxes);
        // uid 1 with its check value.
        QVERIFY(program->folder.writeUserFile("[user]\r\nuid=1\r\nusername=u\r\nuidkey=48271\r\n"));
        // Replies are used in the order queued, and start-up asks for the links before the tracks.
        program->server.enqueue(noLinks());
        program->server.enqueue(FakeServer::reply(200, "OK", body.toStdString()));
        // Has to exist before the form, since the error box of the second data row comes up while
        // the form is being created.
        BoxRecorder recorder;

        application()->createForm(MainForm);

        QVERIFY(MainForm);
        QCOMPARE(program->server.requests().size(), size_t(2));
        // The test never sets loginUid, so the id 1 in this request comes from the user file.
        QVERIFY(program->server.requests()[1].starts_with(getwordsRequestLine(1)));
        QCOMPARE(::rows(), rows);
        QCOMPARE(recorder.texts(), boxes);
    }

    // A refresh empties the list at once; one that finds httpCliRefresh busy is
    // refused, and the refresh in flight fills the list when its reply comes.
    void aRefreshWhileAnotherWaitsIsRefused()
    {
        application()->createForm(MainForm);
        loginUid = kUid;
        program->server.enqueue(FakeServer::reply(200, "OK", "1|10|old|kw0"));
        MainForm->controls().btn1->click();
        QTreeWidget* list = MainForm->controls().lvTracks;
        // A rank text and a selection mark the old row. The final checks for an empty rank cell
        // and no selection then show that neither survives the refresh.
        list->topLevelItem(0)->setText(2, QStringLiteral("3"));
        list->topLevelItem(0)->setSelected(true);

        ReplyGate gate;
        program->server.enqueue(gate.hold(FakeServer::reply(200, "OK", "2|11|site1|kw1|12|site2|kw2")));
        BoxRecorder recorder;
        QStringList rowsWhileWaiting;
        QStringList rowsAfterRefusal;
        // The timer fires from the event loop that runs while the click below waits for its held
        // reply, so this code executes inside that click.
        QTimer::singleShot(0, MainForm, [&] {
            // Declared first, so it goes out of scope after both snapshots are taken, and also
            // when QVERIFY returns early.
            const ReplyGate::Opener opener{gate};
            // Start-up and the first refresh made two requests. The third one arriving proves that
            // the outer refresh is in flight before the second click.
            QVERIFY(program->server.waitForRequests(3));
            rowsWhileWaiting = rows();
            MainForm->controls().btn1->click();
            rowsAfterRefusal = rows();
        });
        MainForm->controls().btn1->click();

        QCOMPARE(rowsWhileWaiting, QStringList());
        QCOMPARE(rowsAfterRefusal, QStringList());
        QCOMPARE(recorder.texts(), QStringList{"HTTP component is busy."});
        // Still three: the refused click sent nothing to the server.
        QCOMPARE(program->server.requests().size(), size_t(3));
        QCOMPARE(rows(), (QStringList{"kw1|site1| #11", "kw2|site2| #12"}));
        QVERIFY(list->selectedItems().isEmpty());
    }

private:
    std::unique_ptr<ProgramSession> program;
};

RANKSCOUT_TEST_MAIN(TrackListTest)

#include "tracklist_test.moc"
