#include "boxrecorder.h"
#include "codepage.h"
#include "fakeservice.h"
#include "login.h"
#include "main.h"
#include "modal.h"
#include "programsession.h"
#include "serverwait.h"
#include "testmain.h"
#include "windowactions.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

// The trailing blanks belong to the texts and are compared exactly. A label showing a user has
// none, as in "当前用户：张三", so the two states cannot be mistaken for each other.
const QString kStoredUserInfo = QStringLiteral("当前用户： ");
const QString kStoredLogin = QStringLiteral("你还没登录，点此登录  ");
const QString kNoSuchUser = QStringLiteral("该用户不存在");
// A POST is recorded as its request line, a blank and then its body, so the tests append "
// param1=...&param2=..." to this.
constexpr char kLoginLine[] = "POST /app/rankscout/i.php?a=login";

// The user file holds names in code page 936, so expected file bytes go through here. The login
// request carries the same name as percent-encoded UTF-8 instead.
QByteArray cp(const char* utf8)
{
    return QByteArray::fromStdString(cp936::fromUtf8(utf8));
}

// A GET is recorded without a body, so this is the whole expected entry: getwords(5) ends in
// "param1=5".
QString getwords(std::int32_t uid)
{
    return QStringLiteral("GET /app/rankscout/i.php?a=getwords&param1=%1").arg(uid);
}

// Sets the texts directly instead of sending keys, so blanks and Chinese characters arrive
// unchanged and whatever a box held before is replaced.
void type(TLoginForm& dialog, const QString& userName, const QString& password)
{
    dialog.controls().edtUsername->setText(userName);
    dialog.controls().edtPassword->setText(password);
}

// Clicks the main window's login label and runs act in the login dialog that
// opens; see dialogStaysOpen.
bool loginDialogStaysOpen(const std::function<void(TLoginForm&)>& act)
{
    // MainForm is looked up when the click happens, so startMainWindow must have run by then. A
    // QCOMPARE that fails inside act returns from act alone; the failure is recorded, but the
    // calling test goes on.
    return dialogStaysOpen<TLoginForm>([] { QTest::mouseClick(MainForm->controls().lblLogin, Qt::LeftButton); }, act);
}

// The click returns only after the login has been dealt with, message box included. Anything that
// is to happen while the request waits must therefore be arranged before this call.
void clickLogin(TLoginForm& dialog)
{
    QTest::mouseClick(dialog.controls().btnOK, Qt::LeftButton);
}

} // namespace

class LoginTest : public QObject {
    Q_OBJECT

private slots:
    // A failed check here makes Qt Test skip the test function, so no test runs without its
    // folder.
    void init()
    {
        program = std::make_unique<ProgramSession>();
        QVERIFY(program->folder.isValid());
    }

    // Ends the old session before init builds the next one. The assignment in init alone would
    // construct the new session while the old one still existed.
    void cleanup() { program.reset(); }

    void cancelSendsNoLoginAndTheFileIsReadBack_data()
    {
        QTest::addColumn<QByteArray>("userFile");
        QTest::addColumn<QStringList>("requests");
        // An empty userFile stands for having no file at all. Nobody is logged in then, so closing
        // the dialog asks for no track list.
        QTest::newRow("nobody logged in") << QByteArray() << QStringList();
        // Each closing lists user 1's tracks again.
        QTest::newRow("user 1 logged in")
            << QByteArray("[user]\r\nuid=1\r\nusername=u\r\nuidkey=48271\r\n") << QStringList{getwords(1), getwords(1)};
    }

    // Each opening is a fresh dialog over the main window with both boxes empty,
    // and the main window takes no input while it is up.
    void cancelSendsNoLoginAndTheFileIsReadBack()
    {
        QFETCH(QByteArray, userFile);
        QFETCH(QStringList, requests);
        if (!userFile.isEmpty())
            QVERIFY(program->folder.writeUserFile(userFile));
        // The user file has to be written before this, since start-up is what reads the login from
        // it.
        program->startMainWindow();
        BoxRecorder recorder;

        // The second round shows that the texts typed in the first do not come back. The lambda
        // presses no button, so the dialog must still be open when it ends.
        for (int opening = 0; opening < 2; ++opening) {
            QVERIFY(loginDialogStaysOpen([](TLoginForm& dialog) {
                QCOMPARE(dialog.parentWidget(), MainForm);
                QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
                QCOMPARE(dialog.controls().edtUsername->text(), QString());
                QCOMPARE(dialog.controls().edtPassword->text(), QString());
                type(dialog, QStringLiteral("u"), QStringLiteral("p"));
            }));
        }

        // No login line is among the expected entries. For user 1 the two closings give two
        // getwords entries; the start-up requests are not counted here.
        QCOMPARE(program->laterRequests(), requests);
        QVERIFY(recorder.boxes.empty());
        // A missing file reads as empty bytes here, which matches the row that wrote none.
        QCOMPARE(program->folder.userFileContent().value_or(QByteArray()), userFile);
    }

    void theReplyDecides_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("staysOpen");
        // The user id the user file then holds; none: no file was written.
        QTest::addColumn<std::optional<int>>("stored");
        auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };
        const std::optional<int> none;

        row("none") << QByteArray("none") << QStringList{kNoSuchUser} << true << none;
        row("None") << QByteArray("None") << QStringList{"'None' is not a valid integer value."} << true << none;
        row("none and a line break") << QByteArray("none\n") << QStringList{"'none\n' is not a valid integer value."}
                                     << true << none;
        row("empty") << QByteArray() << QStringList{"'' is not a valid integer value."} << true << none;
        row("42") << QByteArray("42") << QStringList() << false << std::optional(42);
        row("blank before 42") << QByteArray(" 42") << QStringList() << false << std::optional(42);
        row("blank after 42") << QByteArray("42 ") << QStringList{"'42 ' is not a valid integer value."} << true
                              << none;
        row("42 and a line break") << QByteArray("42\n") << QStringList{"'42\n' is not a valid integer value."} << true
                                   << none;
        row("hexadecimal") << QByteArray("$2A") << QStringList() << false << std::optional(42);
        // A NUL ends the reply's text.
        row("42, a NUL and more") << QByteArray("42\0xyz", 6) << QStringList() << false << std::optional(42);
        row("a NUL before 42") << QByteArray("x\00042", 4) << QStringList{"'x' is not a valid integer value."} << true
                               << none;
        // Stored like any other id; afterwards nobody counts as logged in.
        row("0") << QByteArray("0") << QStringList() << false << std::optional(0);
        row("-7") << QByteArray("-7") << QStringList() << false << std::optional(-7);
    }

    // Both texts go untrimmed; the name is stored as typed, and the user file
    // then decides who is logged in and whose tracks are listed.
    void theReplyDecides()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, boxes);
        QFETCH(bool, staysOpen);
        QFETCH(std::optional<int>, stored);
        program->startMainWindow();
        // Queued after start-up, because the main window's own request for links would otherwise
        // take this reply. The track list queued next is used only if the stored id is above 0.
        program->server.enqueue(FakeServer::ok(reply.toStdString()));
        program->server.enqueue(FakeServer::ok("1|11|site1|kw1"));
        BoxRecorder recorder;

        const bool open = loginDialogStaysOpen([](TLoginForm& dialog) {
            type(dialog, QStringLiteral("  张三 "), QStringLiteral(" 密 码"));
            clickLogin(dialog);
        });

        QCOMPARE(open, staysOpen);
        QCOMPARE(recorder.texts(), boxes);
        // The body shows the blanks kept as %20 and the characters as UTF-8: 张 becomes %E5%BC%A0.
        // Trimming either box would change this text.
        const QString login
            = QString::fromLatin1(kLoginLine) + " param1=%20%20%E5%BC%A0%E4%B8%89%20&param2=%20%E5%AF%86%20%E7%A0%81";
        // Two conditions in one: the reply was accepted, and its id is above 0. The id 0 passes
        // the first and fails the second, so its file is written but no list is requested.
        const bool listed = stored && *stored > 0;
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(program->laterRequests(), (listed ? QStringList{login, getwords(*stored)} : QStringList{login}));
        // A refused login and a stored id of 0 both leave 0 here; the user file checked below
        // tells them apart.
        QCOMPARE(loginUid, stored.value_or(0));
        const Ui::TMainForm& window = MainForm->controls();
        if (!stored) {
            QVERIFY(!program->folder.userFileContent());
        } else {
            const QByteArray uid = QByteArray::number(*stored);
            // The check value is the id times 48271, so 42 gives 2027382 and -7 gives -337897. The
            // ids in these rows are small enough for the product to fit an int.
            const QByteArray check = QByteArray::number(*stored * 48271);
            QCOMPARE(*program->folder.userFileContent(),
                "[user]\r\nuid=" + uid + "\r\nusername=" + cp("  张三 ") + "\r\nuidkey=" + check + "\r\n");
        }
        // The file keeps the name's blanks; reading it back drops those at its ends.
        QCOMPARE(window.lblUserInfo->text(), listed ? QStringLiteral("当前用户：张三") : kStoredUserInfo);
        QCOMPARE(window.lblLogin->text(), listed ? QStringLiteral("切换帐号") : kStoredLogin);
        QCOMPARE(window.lvTracks->topLevelItemCount(), listed ? 1 : 0);
    }

    void aFailedRequestShowsItsOwnError_data()
    {
        QTest::addColumn<bool>("serviceUp");
        QTest::addColumn<QString>("error");
        // Error 111 is the number Linux gives a refused connection, so this text is tied to that
        // platform.
        QTest::newRow("no connection") << false << QStringLiteral("Connection refused (Error #111)");
        QTest::newRow("server error") << true << QStringLiteral("Internal Server Error.");
    }

    // Nothing is stored, and the dialog stays open for another attempt.
    void aFailedRequestShowsItsOwnError()
    {
        QFETCH(bool, serviceUp);
        QFETCH(QString, error);
        program->startMainWindow();
        // The body is a valid user id on purpose: if the status were ignored, 42 would be logged
        // in and stored.
        program->server.enqueue(FakeServer::reply(500, "Internal Server Error", "42"));
        std::optional<UnreachableService> unreachable;
        // Made after start-up, whose requests still need the server, and kept in an optional so
        // that it lasts until the test ends. In that row the queued reply is not used.
        if (!serviceUp)
            unreachable.emplace();
        BoxRecorder recorder;

        QVERIFY(loginDialogStaysOpen([](TLoginForm& dialog) {
            type(dialog, QStringLiteral("u"), QStringLiteral("p"));
            clickLogin(dialog);
            // Checked after the click has returned, so these are the texts left for another
            // attempt.
            QCOMPARE(dialog.controls().edtUsername->text(), QStringLiteral("u"));
            QCOMPARE(dialog.controls().edtPassword->text(), QStringLiteral("p"));
        }));

        QCOMPARE(recorder.texts(), QStringList{error});
        QCOMPARE(loginUid, 0);
        QVERIFY(!program->folder.userFileContent());
        // With the service unreachable the login does not arrive at the server at all; otherwise
        // it is the single request, as no list follows a failure.
        QCOMPARE(program->laterRequests().size(), serviceUp ? 1 : 0);
    }

    void enterInEitherBoxLogsIn_data()
    {
        // Holds the object name by which the test finds the line edit, so renaming a box in the
        // form means changing it here too.
        QTest::addColumn<QString>("box");
        QTest::newRow("user name") << QStringLiteral("edtUsername");
        QTest::newRow("password") << QStringLiteral("edtPassword");
    }

    void enterInEitherBoxLogsIn()
    {
        QFETCH(QString, box);
        program->startMainWindow();
        program->server.enqueue(FakeServer::ok("5"));
        BoxRecorder recorder;

        QVERIFY(!loginDialogStaysOpen([&box](TLoginForm& dialog) {
            type(dialog, QStringLiteral("u"), QStringLiteral("p"));
            // No button is clicked: Return in the box has to start the login. The dialog closing
            // and the login line below show that it did.
            QTest::keyClick(dialog.findChild<QLineEdit*>(box), Qt::Key_Return);
        }));

        QCOMPARE(program->laterRequests(),
            (QStringList{QString::fromLatin1(kLoginLine) + " param1=u&param2=p", getwords(5)}));
        QCOMPARE(loginUid, 5);
    }

    // The second login finds httpcli1 busy and shows that error; the first goes
    // on and logs in with the name the box holds when its reply has come.
    void aSecondLoginWhileTheFirstWaitsIsRefused()
    {
        // Start-up has to be over first, because startUpRequests() below is used to tell the login
        // request from those before it.
        program->startMainWindow();
        ReplyGate gate;
        // The held reply keeps the first login waiting, which gives the callback below a moment to
        // act in.
        program->server.enqueue(gate.hold(FakeServer::ok("42")));
        BoxRecorder recorder;
        bool ran = false;

        QVERIFY(!loginDialogStaysOpen([&](TLoginForm& dialog) {
            type(dialog, QStringLiteral("first"), QStringLiteral("p"));
            // Registered before the click, since the click does not return until the reply is in.
            // The count of start-up requests plus one is reached when the login request arrives.
            whenRequested(program->server, program->startUpRequests() + 1, gate, ran, [&] {
                clickLogin(dialog);
                // Comes after the request has left, so the server sees "first" while the stored
                // name becomes "edited".
                dialog.controls().edtUsername->setText(QStringLiteral("edited"));
            });
            clickLogin(dialog);
        }));

        // Shows that the callback did run, so the results below come from a second click made
        // during the wait.
        QVERIFY(ran);
        QCOMPARE(recorder.texts(), QStringList{"HTTP component is busy."});
        QCOMPARE(program->laterRequests(),
            (QStringList{QString::fromLatin1(kLoginLine) + " param1=first&param2=p", getwords(42)}));
        QCOMPARE(loginUid, 42);
        QCOMPARE(loginUserName, std::string("edited"));
    }

    void aCloseWhileTheLoginWaitsComesAfterTheReply_data()
    {
        QTest::addColumn<bool>("byCloseBox");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("uid");
        QTest::newRow("cancel, then 42") << false << QByteArray("42") << 42;
        // An uid of 0 marks the refused row, which also expects the message box.
        QTest::newRow("close box, then none") << true << QByteArray("none") << 0;
    }

    // The request is not cut short: the dialog stays up until its reply has
    // been dealt with, the refusal's message included.
    void aCloseWhileTheLoginWaitsComesAfterTheReply()
    {
        QFETCH(bool, byCloseBox);
        QFETCH(QByteArray, reply);
        QFETCH(int, uid);
        program->startMainWindow();
        ReplyGate gate;
        program->server.enqueue(gate.hold(FakeServer::ok(reply.toStdString())));
        BoxRecorder recorder;
        bool ran = false;
        bool openAfterClose = false;
        bool openWhileBoxUp = false;

        QVERIFY(!loginDialogStaysOpen([&](TLoginForm& dialog) {
            // Runs while a message box is showing. For the reply 42 no box appears, so the flag
            // keeps its initial false, as the last check expects.
            recorder.whileUp = [&](const messages::Box&) { openWhileBoxUp = dialog.isVisible(); };
            whenRequested(program->server, program->startUpRequests() + 1, gate, ran, [&] {
                if (byCloseBox)
                    closeByCloseBox(dialog);
                else
                    QTest::mouseClick(dialog.controls().btn1, Qt::LeftButton);
                // Read straight after the close was asked for, with the reply still held, so it
                // shows that closing was put off and not carried out at once.
                openAfterClose = dialog.isVisible();
            });
            type(dialog, QStringLiteral("u"), QStringLiteral("p"));
            clickLogin(dialog);
        }));

        QVERIFY(ran);
        QVERIFY(openAfterClose);
        // With "none" a dialog otherwise stays open, as theReplyDecides shows. Here it has closed
        // because the earlier request to close takes effect after the message.
        QCOMPARE(loginUid, uid);
        QCOMPARE(recorder.texts(), uid > 0 ? QStringList() : QStringList{kNoSuchUser});
        QCOMPARE(openWhileBoxUp, uid == 0);
    }

    // The error ends the click before the dialog would close; when it closes,
    // the file says nobody, whatever the failed store had set.
    void aLoginThatCannotBeStoredDoesNotCount()
    {
        program->startMainWindow();
        // Even for root: no file can take the place of a folder.
        QVERIFY(QDir(program->folder.path()).mkdir(QStringLiteral("user.ini")));
        program->server.enqueue(FakeServer::ok("42"));
        BoxRecorder recorder;

        QVERIFY(loginDialogStaysOpen([](TLoginForm& dialog) {
            type(dialog, QStringLiteral("u"), QStringLiteral("p"));
            clickLogin(dialog);
        }));

        QCOMPARE(recorder.texts(), QStringList{"Unable to write to " + program->folder.userFile() + "."});
        // setLoginOKState leaves the new id in loginUid even when storing fails. The 0 comes from
        // reading the file again as the dialog closes.
        QCOMPARE(loginUid, 0);
        QCOMPARE(program->laterRequests().size(), 1);
        QCOMPARE(MainForm->controls().lblUserInfo->text(), kStoredUserInfo);
    }

    void aNewLoginReplacesTheLoggedInUser_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<int>("uid");
        QTest::addColumn<QString>("userInfo");
        QTest::addColumn<QStringList>("keywords");
        QTest::addColumn<QStringList>("boxes");
        // The list reply's last field is the keyword shown in the first column, so
        // "1|12|site2|kw2" gives "kw2".
        QTest::newRow("user 43") << QByteArray("43") << QByteArray("1|12|site2|kw2") << 43
                                 << QStringLiteral("当前用户：李四") << QStringList{"kw2"} << QStringList();
        // Nobody is logged in now, and nothing set the labels back or emptied
        // the list: no list request follows.
        QTest::newRow("user 0") << QByteArray("0") << QByteArray() << 0 << QStringLiteral("当前用户：老王")
                                << QStringList{"kw1"} << QStringList();
        // The login stands although its list cannot be read: the dialog closes and the new name
        // shows, but the old tracks are gone.
        QTest::newRow("user 43, list fails")
            << QByteArray("43") << QByteArray("x") << 43 << QStringLiteral("当前用户：李四") << QStringList()
            << QStringList{"'x' is not a valid integer value."};
    }

    void aNewLoginReplacesTheLoggedInUser()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, list);
        QFETCH(int, uid);
        QFETCH(QString, userInfo);
        QFETCH(QStringList, keywords);
        QFETCH(QStringList, boxes);
        QVERIFY(program->folder.writeUserFile("[user]\r\nuid=1\r\nusername=" + cp("老王") + "\r\nuidkey=48271\r\n"));
        // A stored login makes two requests at start-up, links first and then tracks, so two
        // replies must be waiting before the window starts. The replies for the new login go in
        // only afterwards.
        program->server.enqueue(noLinks());
        program->server.enqueue(FakeServer::ok("1|11|site1|kw1"));
        program->startMainWindow();
        program->server.enqueue(FakeServer::ok(reply.toStdString()));
        program->server.enqueue(FakeServer::ok(list.toStdString()));
        BoxRecorder recorder;

        QVERIFY(!loginDialogStaysOpen([](TLoginForm& dialog) {
            type(dialog, QStringLiteral("李四"), QStringLiteral("p"));
            clickLogin(dialog);
        }));

        QCOMPARE(loginUid, uid);
        QCOMPARE(MainForm->controls().lblUserInfo->text(), userInfo);
        QStringList listed;
        for (int i = 0; i < MainForm->controls().lvTracks->topLevelItemCount(); ++i)
            listed << MainForm->controls().lvTracks->topLevelItem(i)->text(0);
        QCOMPARE(listed, keywords);
        QCOMPARE(recorder.texts(), boxes);
        // The login alone, or the login and one list request if the new id is above 0.
        QCOMPARE(program->laterRequests().size(), uid > 0 ? 2 : 1);
    }

private:
    std::unique_ptr<ProgramSession> program;
};

// The moc include after this line is needed because a class with Q_OBJECT is defined in a source
// file and not in a header.
RANKSCOUT_TEST_MAIN(LoginTest)

#include "login_test.moc"
