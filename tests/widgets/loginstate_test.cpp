#include "codepage.h"
#include "errors.h"
#include "main.h"
#include "programsession.h"
#include "testmain.h"
#include "text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Ends in a blank, unlike the label of a logged-in user whose name is empty, which is "当前用户："
// alone.
const QString kStoredUserInfo = QStringLiteral("当前用户： ");
const QString kStoredLogin = QStringLiteral("你还没登录，点此登录  ");
const QString kSwitchAccount = QStringLiteral("切换帐号");

// Code page 936 text, as the program holds it, from the UTF-8 of this source.
QByteArray cp(const char* utf8)
{
    return QByteArray::fromStdString(cp936::fromUtf8(utf8));
}

// Extending a file beyond this many bytes fails while it lives; the signal that
// the system sends with the failure is ignored meanwhile.
class FileSizeLimit {
public:
    // The limit holds for the whole process, so keep the object's scope to the write under test.
    // Lowering just the soft limit leaves the hard one in place, which lets the destructor raise
    // it again without privileges.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Has to come before the limit is set: the default action of SIGXFSZ ends the process,
        // while an ignored signal lets the write return an error.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes first and the handler second, so the limit is not in force while the
        // default action is back.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // A copy would restore the limit and the handler a second time, perhaps while the first object
    // still needs them.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace

class LoginStateTest : public QObject {
    Q_OBJECT

private slots:
    // Each test runs the program from a folder of its own.
    void init()
    {
        // A restored login fetches its track list; the service lists nothing.
        program = std::make_unique<ProgramSession>();
        QVERIFY(program->folder.isValid());
        userFile = program->folder.userFile();
    }

    void cleanup()
    {
        // The form goes before the session whose folder and server it uses.
        form.reset();
        program.reset();
    }

    void startUpRestoresTheLogin_data()
    {
        // An optional keeps "no file" apart from an empty one; the test then skips the write and
        // expects that none was created.
        QTest::addColumn<std::optional<QByteArray>>("content");
        QTest::addColumn<int>("uid");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("userInfo");
        QTest::addColumn<QString>("login");

        const QByteArray zhang = cp("张三");
        const QByteArray named = "username=" + zhang + "\r\n";
        const QString zhangInfo = QStringLiteral("当前用户：张三");
        auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };
        auto file = [](const QByteArray& bytes) { return std::optional<QByteArray>(bytes); };

        row("no file") << std::optional<QByteArray>() << 0 << QByteArray() << kStoredUserInfo << kStoredLogin;
        // The key is the uid times 48271, wrapped to 32 bits: 100000 * 48271 = 4827100000, less
        // 4294967296 gives 532132704.
        row("matching") << file("[user]\r\nuid=100000\r\n" + named + "uidkey=532132704\r\n") << 100000 << zhang
                        << zhangInfo << kSwitchAccount;
        // One more than the matching key. The uid is dropped to 0, but the name read from the file
        // stays in loginUserName.
        row("wrong uidkey") << file("[user]\r\nuid=100000\r\n" + named + "uidkey=532132705\r\n") << 0 << zhang
                            << kStoredUserInfo << kStoredLogin;
        row("no uidkey") << file("[user]\r\nuid=100000\r\n" + named) << 0 << zhang << kStoredUserInfo << kStoredLogin;
        // A missing key is accepted for this uid, though not for 100000 above. The wrapped product
        // here is 2147483647, not 0, so the check value is more than the product alone.
        row("no uidkey, check value 0") << file("[user]\r\nuid=1622613393\r\n" + named) << 1622613393 << zhang
                                        << zhangInfo << kSwitchAccount;
        row("no username") << file("[user]\r\nuid=1\r\nuidkey=48271\r\n") << 1 << QByteArray()
                           << QStringLiteral("当前用户：") << kSwitchAccount;
        // The key of 0 fits a uid read as 0, so it is the uid itself that keeps anybody from being
        // logged in.
        row("uid letters") << file("[user]\r\nuid=abc\r\nuidkey=0\r\n") << 0 << QByteArray() << kStoredUserInfo
                           << kStoredLogin;
        // The key would match uid 1, so the expected 0 shows that "1.0" is not read as 1.
        row("uid decimal point") << file("[user]\r\nuid=1.0\r\nuidkey=48271\r\n") << 0 << QByteArray()
                                 << kStoredUserInfo << kStoredLogin;
        // Blanks around a value are the file's own; quotes keep a trailing blank.
        row("uid trailing blank") << std::optional<QByteArray>("[user]\r\nuid=\"1 \"\r\nuidkey=48271\r\n") << 0
                                  << QByteArray() << kStoredUserInfo << kStoredLogin;
        row("uid empty") << file("[user]\r\nuid=\r\nuidkey=0\r\n") << 0 << QByteArray() << kStoredUserInfo
                         << kStoredLogin;
        // 0x186A0 is 100000, and the decimal key still matches, so the two values may be written
        // in different notations.
        row("uid hexadecimal 0x") << file("[user]\r\nuid=0x186A0\r\n" + named + "uidkey=532132704\r\n") << 100000
                                  << zhang << zhangInfo << kSwitchAccount;
        // Both values are hexadecimal, with digits in either case: $1fb7B360 is 532132704.
        row("uid hexadecimal $") << file("[user]\r\nuid=$186a0\r\n" + named + "uidkey=$1fb7B360\r\n") << 100000 << zhang
                                 << zhangInfo << kSwitchAccount;
        row("uid 0") << file("[user]\r\nuid=0\r\n" + named + "uidkey=0\r\n") << 0 << zhang << kStoredUserInfo
                     << kStoredLogin;
        // The key matches, so loginUid becomes -1, yet the labels and the requests treat the user
        // as not logged in.
        row("uid negative") << file("[user]\r\nuid=-1\r\n" + named + "uidkey=-48271\r\n") << -1 << zhang
                            << kStoredUserInfo << kStoredLogin;
        // 44489 * 48271 = 2147528519 is just above the largest 32-bit signed value, so it wraps to
        // -2147438777.
        row("negative check value") << file("[user]\r\nuid=44489\r\n" + named + "uidkey=-2147438777\r\n") << 44489
                                    << zhang << zhangInfo << kSwitchAccount;
        // The uid under [misc] is ignored, and section and key names match in any case.
        row("other sections and case") << file("[misc]\r\nuid=5\r\n[USER]\r\nUID=1\r\nUidKey=48271\r\n") << 1
                                       << QByteArray() << QStringLiteral("当前用户：") << kSwitchAccount;
    }

    // The restore at start-up, as the file holds it; the file stays as it was.
    void startUpRestoresTheLogin()
    {
        QFETCH(std::optional<QByteArray>, content);
        QFETCH(int, uid);
        QFETCH(QByteArray, name);
        QFETCH(QString, userInfo);
        QFETCH(QString, login);
        if (content)
            write(*content);

        // The constructor does the whole restore, so the file must be written before this line.
        form = std::make_unique<TMainForm>();
        QCOMPARE(loginUid, uid);
        QCOMPARE(QByteArray::fromStdString(loginUserName), name);
        QCOMPARE(form->controls().lblUserInfo->text(), userInfo);
        QCOMPARE(form->controls().lblLogin->text(), login);
        // The links come first; only a user found fetches a track list, and
        // only that user's.
        const std::vector<std::string> requests = program->server.requests();
        // The comparison returns from the test if it fails, which keeps the indexing below within
        // the vector.
        QCOMPARE(requests.size(), size_t(uid > 0 ? 2 : 1));
        QVERIFY(requests[0].starts_with("GET /app/rankscout/i.php?a=getlinks "));
        // The closing blank ends the parameter, so an expected 1 does not match a request for 10.
        if (uid > 0)
            QVERIFY(requests[1].starts_with("GET /app/rankscout/i.php?a=getwords&param1=" + std::to_string(uid) + " "));
        if (content)
            QCOMPARE(read(), *content);
        else
            QVERIFY(!QFile::exists(userFile));
    }

    void aRestoredNameShowsWhole()
    {
        write("[user]\r\nuid=1\r\nusername=" + cp("一个很长的用户名字 <b>&amp;</b>") + "\r\nuidkey=48271\r\n");
        form = std::make_unique<TMainForm>();
        // Showing the form makes Qt lay it out, so the width compared below is the one in use.
        form->show();
        QLabel* label = form->controls().lblUserInfo;
        QCOMPARE(label->text(), QStringLiteral("当前用户：一个很长的用户名字 <b>&amp;</b>"));
        // The text alone would be equal in rich text too; the format is what makes the tags and
        // "&amp;" appear as typed.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(label->width() >= label->sizeHint().width());
    }

    void aLoginIsStoredAndRestoredAtTheNextStart_data()
    {
        QTest::addColumn<int>("uid");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("restoredUid");
        QTest::addColumn<QByteArray>("restoredName");

        const QByteArray zhang = cp("张三");
        QTest::newRow("user") << 100000 << zhang
                              << "[user]\r\nuid=100000\r\nusername=" + zhang + "\r\nuidkey=532132704\r\n"
                              << 100000 << zhang;
        QTest::newRow("empty name") << 7 << QByteArray()
                                    << QByteArray("[user]\r\nuid=7\r\nusername=\r\nuidkey=337897\r\n") << 7
                                    << QByteArray();
        QTest::newRow("product wraps") << 44489 << zhang
                                       << "[user]\r\nuid=44489\r\nusername=" + zhang + "\r\nuidkey=-2147438777\r\n"
                                       << 44489 << zhang;
        QTest::newRow("uid 0") << 0 << zhang << "[user]\r\nuid=0\r\nusername=" + zhang + "\r\nuidkey=0\r\n"
                               << 0 << zhang;
        QTest::newRow("uid negative") << -5 << zhang
                                      << "[user]\r\nuid=-5\r\nusername=" + zhang + "\r\nuidkey=-241355\r\n"
                                      << -5 << zhang;
        // Longer than the reader takes: the file gets all 3000 bytes, and the restore returns the
        // first 2047.
        const QByteArray longName(3000, 'n');
        QTest::newRow("3000-byte name") << 1 << longName
                                        << "[user]\r\nuid=1\r\nusername=" + longName + "\r\nuidkey=48271\r\n"
                                        << 1 << longName.left(2047);
        // The name would add a section and a second uid if written raw. It is stored in quotes
        // with \r and \n as escapes, and comes back unchanged.
        QTest::newRow("line break in name")
            << 1 << QByteArray("a\r\n[user]\r\nuid=9")
            << QByteArray("[user]\r\nuid=1\r\nusername=\"a\\r\\n[user]\\r\\nuid=9\"\r\nuidkey=48271\r\n") << 1
            << QByteArray("a\r\n[user]\r\nuid=9");
    }

    void aLoginIsStoredAndRestoredAtTheNextStart()
    {
        QFETCH(int, uid);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, stored);
        QFETCH(int, restoredUid);
        QFETCH(QByteArray, restoredName);

        form = std::make_unique<TMainForm>();
        // Sets the globals and the file but not the labels, which is why they are still compared
        // with the texts for nobody.
        form->setLoginOKState(uid, name.toStdString());
        QCOMPARE(loginUid, uid);
        QCOMPARE(QByteArray::fromStdString(loginUserName), name);
        QCOMPARE(read(), stored);
        // Only the next restore shows the login.
        QCOMPARE(form->controls().lblUserInfo->text(), kStoredUserInfo);
        QCOMPARE(form->controls().lblLogin->text(), kStoredLogin);

        // The new form is complete before the assignment destroys the old one, so the two exist
        // together for a moment.
        form = std::make_unique<TMainForm>();
        QCOMPARE(loginUid, restoredUid);
        QCOMPARE(QByteArray::fromStdString(loginUserName), restoredName);
        QCOMPARE(form->controls().lblLogin->text(), restoredUid > 0 ? kSwitchAccount : kStoredLogin);
    }

    void aSecondLoginReplacesOnlyTheThreeKeys()
    {
        // Comments, blank lines, the spacing around "=", a foreign key and a second uid in another
        // section are there to show that the store edits values in place and does not rewrite the
        // file.
        const QByteArray before = "; written by hand\r\n"
                                  "[window]\r\n"
                                  "left = 10\r\n"
                                  "\r\n"
                                  "[user]\r\n"
                                  "uid=100000\r\n"
                                  "; the name as typed\r\n"
                                  "username="
            + cp("张三")
            + "\r\n"
              "uidkey=532132704\r\n"
              "theme=dark\r\n"
              "\r\n"
              "[more]\r\n"
              "uid=1\r\n";
        write(before);
        form = std::make_unique<TMainForm>();
        form->setLoginOKState(7, cp("李四").toStdString());
        QByteArray after = before;
        // The full old value is in the pattern, so "uid=1" under [more] is not touched. The new
        // key is 7 * 48271 = 337897.
        after.replace("uid=100000", "uid=7").replace("username=" + cp("张三"), "username=" + cp("李四"));
        after.replace("uidkey=532132704", "uidkey=337897");
        QCOMPARE(read(), after);

        form = std::make_unique<TMainForm>();
        QCOMPARE(loginUid, 7);
        QCOMPARE(form->controls().lblUserInfo->text(), QStringLiteral("当前用户：李四"));
    }

    void anUnwritableFileFailsNamingItsPath_data()
    {
        QTest::addColumn<bool>("pipe");
        // Even for root: no file can take the place of a folder.
        QTest::newRow("folder") << false;
        // Opened, it would hold the start-up until something wrote into it.
        QTest::newRow("named pipe") << true;
    }

    void anUnwritableFileFailsNamingItsPath()
    {
        QFETCH(bool, pipe);
        if (pipe)
            QCOMPARE(::mkfifo(QFile::encodeName(userFile).constData(), 0600), 0);
        else
            QVERIFY(QDir(program->folder.path()).mkdir(QStringLiteral("user.ini")));
        form = std::make_unique<TMainForm>();
        QCOMPARE(loginUid, 0);
        QCOMPARE(form->controls().lblLogin->text(), kStoredLogin);
        try {
            form->setLoginOKState(7, "li");
            QFAIL("no error");
        } catch (const EIniFileException& error) {
            QCOMPARE(toQString(error.message()), "Unable to write to " + userFile);
        }
        QCOMPARE(loginUid, 7);
        QCOMPARE(loginUserName, std::string("li"));
        QCOMPARE(QFileInfo(userFile).isDir(), !pipe);
        QCOMPARE(QDir(program->folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("user.ini")});
    }

    // A write refused halfway: the keys written before it keep their new values,
    // the rest of the file is as it was, and the next restore reads what is left.
    void aRefusedWriteKeepsTheKeysWrittenBeforeIt()
    {
        const QByteArray before = "[user]\r\nuid=100000\r\nusername=old\r\nuidkey=532132704\r\n";
        write(before);
        form = std::make_unique<TMainForm>();
        QByteArray afterUid = before;
        // One digit more than before, so the file grows from 52 to 53 bytes.
        afterUid.replace("uid=100000", "uid=1234567");
        {
            // The limit equals the size after the uid is written, so that write just fits.
            // Replacing "old" by "newname" needs 4 more bytes and is refused. The block ends the
            // limit before the file is checked.
            const FileSizeLimit limit(static_cast<rlim_t>(afterUid.size()));
            QVERIFY_THROWS_EXCEPTION(EIniFileException, form->setLoginOKState(1234567, "newname"));
        }
        QCOMPARE(read(), afterUid);
        // The failed store leaves no temporary file behind in the folder.
        QCOMPARE(QDir(program->folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("user.ini")});

        form = std::make_unique<TMainForm>();
        // The new uid now stands beside the old uidkey, which does not match it, so nobody is
        // logged in, while the old name is still read.
        QCOMPARE(loginUid, 0);
        QCOMPARE(loginUserName, std::string("old"));
    }

private:
    // A failed QVERIFY here returns from this helper alone; the test is marked as failed but runs
    // on.
    void write(const QByteArray& content) const { QVERIFY(program->folder.writeUserFile(content)); }

    // A missing file and an empty one look the same here, so tests that care use QFile::exists.
    QByteArray read() const { return program->folder.userFileContent().value_or(QByteArray()); }

    // Declared before form, so that the form is destroyed first here as well as in cleanup.
    std::unique_ptr<ProgramSession> program;
    QString userFile;
    std::unique_ptr<TMainForm> form;
};

RANKSCOUT_TEST_MAIN(LoginStateTest)
#include "loginstate_test.moc"
