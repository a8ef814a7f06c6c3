/*
 * Drives the registration dialog with mouse clicks and checks the message boxes, the bodies sent
 * and whether the dialog is still open. Each run gets its own program session, main window and
 * login dialog from init(). registrationStaysOpen clicks the login dialog's link, runs the test's
 * steps in the dialog that opens and reports whether it stayed open, while BoxRecorder collects
 * the messages. Replies are queued on the session's server before the click that needs them.
 */
#include "account.h"
#include "application.h"
#include "boxrecorder.h"
#include "browserrecorder.h"
#include "fakeservice.h"
#include "login.h"
#include "main.h"
#include "modal.h"
#include "programsession.h"
#include "serverwait.h"
#include "testmain.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

const QString kMismatch = QStringLiteral("两次输入的密码不一致，请重新输入");
const QString kBadMail = QStringLiteral("电子邮件输入格式不正确，请重新输入");
const QString kBadUserName = QStringLiteral("用户名输入格式不正确，请重新输入");
const QString kNoPassword = QStringLiteral("密码不能为空，请重新输入");
const QString kRegistered = QStringLiteral("帐号注册成功，请使用此帐号登录");
const QString kNotRegistered = QStringLiteral("注册失败，可能是因为该用户名或者邮箱已经存在");
constexpr char kAddUserStart[] = "POST /app/rankscout/i.php?a=adduser HTTP/1.0\r\n";

// The four entries, top to bottom.
struct Entries {
    QString userName;
    QString password;
    QString password2;
    QString mail;
};

// Sets the texts directly, replacing what the boxes hold, so tabs and full-width blanks arrive
// without passing through key handling.
void type(TNewAccountForm& dialog, const Entries& entries)
{
    const Ui::TNewAccountForm& boxes = dialog.controls();
    boxes.edtUsername->setText(entries.userName);
    boxes.edtPassword->setText(entries.password);
    boxes.edtPassword2->setText(entries.password2);
    boxes.edtMail->setText(entries.mail);
}

// Gives the texts in the order of the fields of Entries. text() returns a password as entered, not
// the characters shown for it.
QStringList entriesOf(const TNewAccountForm& dialog)
{
    const Ui::TNewAccountForm& boxes = dialog.controls();
    return {boxes.edtUsername->text(), boxes.edtPassword->text(), boxes.edtPassword2->text(), boxes.edtMail->text()};
}

// The bodies of the registrations the service received.
QStringList registrations(const FakeServer& server)
{
    QStringList bodies;
    // The service also gets requests the program makes at start-up; comparing the whole request
    // line leaves those out. The body starts 4 bytes after the position of the first "\r\n\r\n",
    // the length of that separator.
    for (const std::string& request : server.requests())
        if (request.starts_with(kAddUserStart))
            bodies << QString::fromStdString(request.substr(request.find("\r\n\r\n") + 4));
    return bodies;
}

void clickRegister(TNewAccountForm& dialog)
{
    QTest::mouseClick(dialog.controls().btnOK, Qt::LeftButton);
}

} // namespace

// Lets Entries travel in a test data column. The macro specializes a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Entries)

class AccountTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again for each data row, so no row sees
    // the requests or windows of another. The main window comes before the login dialog, which is
    // built on MainForm.
    void init()
    {
        program = std::make_unique<ProgramSession>();
        QVERIFY(program->folder.isValid());
        program->createMainWindow();
        login = std::make_unique<TLoginForm>(MainForm);
        login->show();
        QVERIFY(QTest::qWaitForWindowExposed(login.get()));
    }

    // The login dialog was built on MainForm, so it goes before the session it depends on.
    void cleanup()
    {
        login.reset();
        program.reset();
    }

    // Some rows hold several faulty entries at once to fix which check wins: a password mismatch
    // comes before everything else, and a mail address without @ comes before an empty user name.
    // A row that fails shows one message only, for the first check it fails.
    void theEntriesAreCheckedInOrderThenSentAsTyped_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QStringList>("boxes");
        // The body of the registration; empty: nothing was sent.
        QTest::addColumn<QString>("sent");
        // The return type has to be spelled out: by default the lambda would return a copy, and
        // QTestData cannot be copied.
        auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };

        row("passwords differ in case") << Entries{"u", "Pass", "pass", "a@b"} << QStringList{kMismatch} << "";
        row("passwords differ by a trailing blank")
            << Entries{"u", "pass", "pass ", "a@b"} << QStringList{kMismatch} << "";
        row("mismatch before every other check") << Entries{"", "a", "b", ""} << QStringList{kMismatch} << "";
        row("no @ with an empty user name") << Entries{"", "p", "p", "ab"} << QStringList{kBadMail} << "";
        // Its code 936 form holds the byte of "@" as its second byte.
        row("no @ but a character ending in its byte")
            << Entries{"u", "p", "p", QStringLiteral("丂")} << QStringList{kBadMail} << "";
        row("user name of blanks and tabs") << Entries{" \t ", "p", "p", "a@b"} << QStringList{kBadUserName} << "";
        row("both passwords empty") << Entries{"u", "", "", "a@b"} << QStringList{kNoPassword} << "";
        row("password of blanks") << Entries{"u", "  ", "  ", "a@b"} << QStringList{kNoPassword} << "";
        // The address check asks for no more than an @, so this one passes and is sent as %40.
        row("@ alone") << Entries{"u", "p", "p", "@"} << QStringList{kRegistered}
                       << QStringLiteral("param1=u&param2=p&param3=%40");
        // Blanks count only in deciding whether an entry is empty; what is sent keeps them, so "
        // p\t" becomes %20p%09.
        row("blanks kept") << Entries{" u ", " p\t", " p\t", " a@b "} << QStringList{kRegistered}
                           << QStringLiteral("param1=%20u%20&param2=%20p%09&param3=%20a%40b%20");
        // U+3000 counts as text, unlike the blanks and tabs above, so this name passes. Each one
        // goes out as its UTF-8 bytes E3 80 80.
        row("user name of full-width blanks") << Entries{QStringLiteral("　　"), "p", "p",
            "a@b"} << QStringList{kRegistered} << QStringLiteral("param1=%E3%80%80%E3%80%80&param2=p&param3=a%40b");
    }

    void theEntriesAreCheckedInOrderThenSentAsTyped()
    {
        QFETCH(Entries, entries);
        QFETCH(QStringList, boxes);
        QFETCH(QString, sent);
        // Queued for every row; a row stopped by a check sends nothing and leaves it unused.
        program->server.enqueue(FakeServer::ok("ok"));
        BoxRecorder recorder;
        QStringList entriesAfter;

        const bool open = registrationStaysOpen([&](TNewAccountForm& dialog) {
            type(dialog, entries);
            clickRegister(dialog);
            // The dialog is handed only to this function, so its texts are copied out for the
            // comparison below.
            entriesAfter = entriesOf(dialog);
        });

        QCOMPARE(recorder.texts(), boxes);
        // An empty sent stands for no registration at all, not for one with an empty body.
        QCOMPARE(registrations(program->server), sent.isEmpty() ? QStringList() : QStringList{sent});
        // A registration that went out is answered with "ok", which closes the dialog; a refused
        // entry leaves it open.
        QCOMPARE(open, sent.isEmpty());
        QCOMPARE(entriesAfter, (QStringList{entries.userName, entries.password, entries.password2, entries.mail}));
    }

    // Only the exact text "ok" registers. Capitals, a leading blank and a trailing line break each
    // count as failure, as does an empty reply.
    void theReplyDecides_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("staysOpen");
        QTest::newRow("ok") << QByteArray("ok") << kRegistered << false;
        QTest::newRow("OK") << QByteArray("OK") << kNotRegistered << true;
        QTest::newRow("blank before ok") << QByteArray(" ok") << kNotRegistered << true;
        QTest::newRow("ok and a line break") << QByteArray("ok\n") << kNotRegistered << true;
        QTest::newRow("empty") << QByteArray() << kNotRegistered << true;
    }

    // Registering logs nobody in, and the login dialog is as it was.
    void theReplyDecides()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        QFETCH(bool, staysOpen);
        // Differs from the "u" registered below, so a user name carried over into the login dialog
        // would show.
        login->controls().edtUsername->setText(QStringLiteral("typed"));
        program->server.enqueue(FakeServer::ok(reply.toStdString()));
        BoxRecorder recorder;

        QCOMPARE(registrationStaysOpen([](TNewAccountForm& dialog) {
            type(dialog, {"u", "p", "p", "a@b"});
            clickRegister(dialog);
        }),
            staysOpen);

        QCOMPARE(recorder.texts(), QStringList{message});
        QVERIFY(login->isVisible());
        QCOMPARE(login->controls().edtUsername->text(), QStringLiteral("typed"));
        QCOMPARE(login->controls().edtPassword->text(), QString());
        QCOMPARE(loginUid, 0);
        QVERIFY(!program->folder.userFileContent());
    }

    // The failure message comes first, then the request's error; the entries
    // stay, and a later click tries again.
    void anUnreachableServiceShowsTheFailureThenTheError()
    {
        BoxRecorder recorder;
        QStringList entriesAfter;

        QVERIFY(!registrationStaysOpen([&](TNewAccountForm& dialog) {
            type(dialog, {"u", "p", "p", "a@b"});
            {
                // Lasts for this block only, so the second click below reaches the session's
                // server again. This works because clickRegister returns only after the
                // registration has ended.
                const UnreachableService unreachable;
                clickRegister(dialog);
            }
            entriesAfter = entriesOf(dialog);
            program->server.enqueue(FakeServer::ok("ok"));
            clickRegister(dialog);
        }));

        // Two clicks give three boxes: the failed one shows its message and then the error, the
        // repeated one shows success.
        QCOMPARE(recorder.texts(), (QStringList{kNotRegistered, "Connection refused (Error #111)", kRegistered}));
        QCOMPARE(entriesAfter, (QStringList{"u", "p", "p", "a@b"}));
        // Only the second click reached the server, and it sent the same entries without their
        // being typed again.
        QCOMPARE(registrations(program->server), QStringList{"param1=u&param2=p&param3=a%40b"});
    }

    // A click while the first registration waits finds httpcli1 busy; a close
    // asked for meanwhile comes after the first reply's message.
    void clicksWhileTheRegistrationWaits()
    {
        // Holds the reply back, so that the clicks given to whenRequested fall while the first
        // registration is still waiting.
        ReplyGate gate;
        program->server.enqueue(gate.hold(FakeServer::ok("ok")));
        BoxRecorder recorder;
        bool ran = false;
        bool openAfterClose = false;
        QStringList openWhileBoxUp;

        QVERIFY(!registrationStaysOpen([&](TNewAccountForm& dialog) {
            // Notes each box that comes up while the dialog is still visible. The list matching
            // all the boxes shows that the requested close waited for the last of them.
            recorder.whileUp = [&](const messages::Box& box) {
                if (dialog.isVisible())
                    openWhileBoxUp << box.text;
            };
            // The start-up requests come first, so one more than their number is the registration.
            // This has to be set up before the click below, which does not return until the
            // registration is over.
            whenRequested(program->server, program->startUpRequests() + 1, gate, ran, [&] {
                clickRegister(dialog);
                QTest::mouseClick(dialog.controls().btn1, Qt::LeftButton);
                // Read straight after the click on btn1: the close is put off, not carried out.
                openAfterClose = dialog.isVisible();
            });
            type(dialog, {"u", "p", "p", "a@b"});
            clickRegister(dialog);
        }));

        QVERIFY(ran);
        QVERIFY(openAfterClose);
        // The second click fails while the first still waits, so its two boxes come before the
        // success of the first.
        const QStringList boxes{kNotRegistered, "HTTP component is busy.", kRegistered};
        QCOMPARE(recorder.texts(), boxes);
        QCOMPARE(openWhileBoxUp, boxes);
        // The click that found the component busy sent nothing.
        QCOMPARE(registrations(program->server).size(), 1);
    }

    // The link names the service's host and opens its home page; the dialog and
    // its entries stay.
    void theSiteLinkOpensTheHomePage()
    {
        BrowserRecorder browser;
        BoxRecorder recorder;
        QString caption;
        QStringList entriesAfter;

        QVERIFY(registrationStaysOpen([&](TNewAccountForm& dialog) {
            type(dialog, {"u", "p", "p", "a@b"});
            caption = dialog.controls().Label2->text();
            QTest::mouseClick(dialog.controls().Label2, Qt::LeftButton);
            entriesAfter = entriesOf(dialog);
        }));

        QCOMPARE(caption, QString::fromStdString(program->server.host()));
        QCOMPARE(browser.opened, QStringList{QString::fromStdString(program->server.url("/home/"))});
        QCOMPARE(entriesAfter, (QStringList{"u", "p", "p", "a@b"}));
        QVERIFY(recorder.boxes.empty());
        // The page is left to the browser; the program itself requests nothing more.
        QVERIFY(program->laterRequests().isEmpty());
    }

    // A fresh dialog each time, centred on the screen over the login dialog.
    void eachOpeningStartsEmpty()
    {
        // Puts the login dialog in a corner, so that a dialog centred on its parent instead of on
        // the screen would be noticed.
        login->move(0, 0);
        program->server.enqueue(FakeServer::ok("fail"));
        BoxRecorder recorder;
        // Leaves the first dialog with filled boxes after a failed registration, so anything kept
        // for the next opening would show up there.
        QVERIFY(registrationStaysOpen([](TNewAccountForm& dialog) {
            type(dialog, {"u", "p", "p", "a@b"});
            clickRegister(dialog);
        }));

        // A check that fails inside this function returns from it alone, but still marks the test
        // as failed.
        QVERIFY(registrationStaysOpen([this](TNewAccountForm& dialog) {
            QCOMPARE(dialog.parentWidget(), login.get());
            QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
            const QRect screen = dialog.screen()->availableGeometry();
            // Within the window frame's margins, which are known only once it is shown.
            const QPoint offCentre = dialog.frameGeometry().center() - screen.center();
            // manhattanLength() adds both distances: an offset of 3 and -4 gives 7 and passes, one
            // of 5 and 4 gives 9 and fails.
            QVERIFY2(offCentre.manhattanLength() <= 8,
                qPrintable(QStringLiteral("%1, %2").arg(offCentre.x()).arg(offCentre.y())));
            QCOMPARE(entriesOf(dialog), (QStringList{"", "", "", ""}));
        }));
        QCOMPARE(recorder.texts(), QStringList{kNotRegistered});
    }

private:
    // Clicks the login dialog's link and runs act in the registration dialog
    // that opens; see dialogStaysOpen.
    bool registrationStaysOpen(const std::function<void(TNewAccountForm&)>& act)
    {
        return dialogStaysOpen<TNewAccountForm>(
            [this] { QTest::mouseClick(login->controls().Label2, Qt::LeftButton); }, act);
    }

    std::unique_ptr<ProgramSession> program;
    std::unique_ptr<TLoginForm> login;
};

RANKSCOUT_TEST_MAIN(AccountTest)

#include "account_test.moc"
