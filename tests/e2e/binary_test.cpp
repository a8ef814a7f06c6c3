#include "fakeserver.h"
#include "inifile.h"
#include "standinprocess.h"
#include "userfile.h"
#include "xclose.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr char kServiceHost[] = RANKSCOUT_SERVICE_HOST;
constexpr char kProgramFile[] = RANKSCOUT_PROGRAM_FILE;

// The names of this machine that a stand-in on 127.0.0.1 answers at.
constexpr const char* kLocalHostPrefixes[] = {"127.0.0.1:", "localhost:"};
constexpr char kServicePath[] = "/app/rankscout/i.php";
// A target the program never asks for: once it is logged, so is every request
// the program sent before it ended.
constexpr char kMarkerTarget[] = "/binary_test/after-exit";

constexpr char kUserName[] = "binarytest";
constexpr char kPassword[] = "secret-1";
constexpr char kMail[] = "binarytest@example.com";

constexpr auto kStartTimeout = 10s;
constexpr auto kRequestTimeout = 10s;
constexpr auto kWindowTimeout = 20s;
constexpr auto kExitTimeout = 20s;
constexpr auto kStopTimeout = 5s;
constexpr auto kProbeTimeout = 2s;
// The program's own connect time-out. A program that spent it on an address
// that never answers would send nothing before it has passed.
constexpr auto kProgramConnectTimeout = 30s;

// The exit code of a program that could not be given a private /etc/hosts.
constexpr int kNoPrivateHosts = 97;

QString mainWindowTitle()
{
    return QStringLiteral("岚石鹿关键词跟踪助手 - V1.1     (免费软件)");
}

// The name or address of a service host "name:<port>".
QString hostName(QLatin1StringView host)
{
    return host.sliced(0, host.lastIndexOf(QLatin1Char(':')));
}

// The port of a service host on this machine, or nothing for a host elsewhere.
std::optional<quint16> localServicePort(QLatin1StringView host)
{
    for (const char* prefix : kLocalHostPrefixes) {
        if (!host.startsWith(QLatin1StringView(prefix)))
            continue;
        bool ok = false;
        const uint port = host.sliced(qstrlen(prefix)).toUInt(&ok);
        if (!ok || port == 0 || port > 0xffff)
            return std::nullopt;
        return static_cast<quint16>(port);
    }
    return std::nullopt;
}

// The stand-in's log line for one request.
QString requestLine(const QString& method, const QString& target, int status)
{
    return QStringLiteral("%1 %2 %3").arg(method, target).arg(status);
}

QString actionTarget(const QString& action)
{
    return QLatin1StringView(kServicePath) + QStringLiteral("?a=") + action;
}

QString withoutLineBreak(QByteArray line)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// The next line process writes on its standard output, without the line break;
// nothing when the process ends or the deadline passes first.
std::optional<QString> readLine(QProcess& process, QDeadlineTimer deadline)
{
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return std::nullopt;
    }
    return withoutLineBreak(process.readLine());
}

bool isRunning(const QProcess& process)
{
    return process.state() != QProcess::NotRunning;
}

int milliseconds(std::chrono::milliseconds duration)
{
    return static_cast<int>(duration.count());
}

// Ends process, politely first.
void stop(QProcess* process)
{
    if (!process || !isRunning(*process))
        return;
    process->terminate();
    if (!process->waitForFinished(milliseconds(kStopTimeout))) {
        process->kill();
        process->waitForFinished(milliseconds(kStopTimeout));
    }
}

struct Stopper {
    void operator()(QProcess* process) const
    {
        stop(process);
        delete process;
    }
};
using Process = std::unique_ptr<QProcess, Stopper>;

// Whether something on this machine takes connections on port. Asked with a
// connection, not a trial bind: the stand-in's connections closed a moment ago
// would keep a plain bind off the port for a minute.
bool takesConnections(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(milliseconds(kProbeTimeout));
}

// A form body of percent-encoded UTF-8 fields, param1 first.
QByteArray formBody(const QStringList& values)
{
    QUrlQuery form;
    for (qsizetype i = 0; i < values.size(); ++i)
        form.addQueryItem(QStringLiteral("param%1").arg(i + 1), values[i]);
    return form.toString(QUrl::FullyEncoded).toLatin1();
}

// Sanitizer options with option added at their end.
QString withOption(const QString& options, const QString& option)
{
    return options.isEmpty() ? option : options + QLatin1Char(':') + option;
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush();
}

// The whole file, or nothing when there is none.
std::optional<QByteArray> fileContent(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Reports on the system libraries the X platform plugin loads, which no fix in
// the program could silence: AddressSanitizer's strict string checks take
// libxkbcommon-x11's reads of atom names, which end in no NUL, for overflows, and
// libdbus keeps a buffer to the end that LeakSanitizer reports.
struct SanitizerSuppressions {
    const char* variable;
    const char* fileName;
    const char* content;
};
constexpr SanitizerSuppressions kSanitizerSuppressions[] = {
    {"ASAN_OPTIONS", "asan.supp", "interceptor_via_lib:libxkbcommon-x11.so\n"},
    {"LSAN_OPTIONS", "lsan.supp", "leak:libdbus-1.so\n"},
};

} // namespace

// The built program, started as a user starts it, against the stand-in service
// on the port built into it, on an X server where it is closed as from a close
// box.
class BinaryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const std::optional<quint16> port = localServicePort(QLatin1StringView(kServiceHost));
        if (!port)
            QSKIP(qPrintable(QStringLiteral("built for the service at %1, not for a stand-in on 127.0.0.1")
                                 .arg(QLatin1StringView(kServiceHost))));
        servicePort = *port;
        startXServer();
    }

    void cleanupTestCase()
    {
        x.reset();
        xServer.reset();
    }

    void init()
    {
        QVERIFY(programFolder.emplace().isValid());
        QVERIFY(testFolder.emplace().isValid());
        programFile = programFolder->filePath(QStringLiteral("rankscout"));
        QVERIFY2(QFile::copy(QString::fromLocal8Bit(kProgramFile), programFile),
            qPrintable(QStringLiteral("cannot copy %1 to %2").arg(QString::fromLocal8Bit(kProgramFile), programFile)));
        startStandin();
    }

    void cleanup()
    {
        program.reset();
        standin.reset();
        testFolder.reset();
        programFolder.reset();
    }

    void startsAgainstTheServiceAndEndsWhenClosed_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("a stored login") << true;
        QTest::newRow("nobody logged in") << false;
    }

    void startsAgainstTheServiceAndEndsWhenClosed()
    {
        QFETCH(bool, loggedIn);
        QStringList startUp{requestLine(QStringLiteral("GET"), actionTarget(QStringLiteral("getlinks")), 200)};
        if (loggedIn) {
            std::int32_t uid = 0;
            registerUser(uid);
            if (QTest::currentTestFailed())
                return;
            writeUserFile(uid);
            startUp << requestLine(
                QStringLiteral("GET"), actionTarget(QStringLiteral("getwords&param1=%1").arg(uid)), 200);
        }
        const std::optional<QByteArray> userFileBefore = fileContent(userFile());

        const qsizetype programStart = standin->requests().size();
        startProgram();
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(standin->requests().mid(programStart), startUp, milliseconds(kRequestTimeout));

        closeMainWindow();
        if (QTest::currentTestFailed())
            return;

        // Once the stand-in has logged a request of the test's own sent after the
        // program ended, it has logged every request the program sent.
        const QString marker = QLatin1StringView(kMarkerTarget);
        const StandInProcess::Reply markerReply = standin->exchange(QStringLiteral("GET"), marker);
        QVERIFY2(markerReply.error.isEmpty(), qPrintable(markerReply.error));
        QTRY_VERIFY_WITH_TIMEOUT(
            standin->requests().size() > programStart + startUp.size(), milliseconds(kRequestTimeout));
        const QStringList everyRequest
            = startUp + QStringList{requestLine(QStringLiteral("GET"), marker, markerReply.status)};
        QCOMPARE(standin->requests().mid(programStart), everyRequest);

        // Closing the program leaves the login as it found it.
        QCOMPARE(QFile::exists(userFile()), userFileBefore.has_value());
        if (userFileBefore)
            QCOMPARE(fileContent(userFile()).value_or(QByteArray()), *userFileBefore);
    }

    // The service's name leads first to an address where nothing ever answers,
    // as an IPv6 path that drops every packet does, then to the stand-in: the
    // program reaches the stand-in long before its connect time-out has passed.
    void reachesTheServiceBehindAnAddressThatNeverAnswers()
    {
        const QString name = hostName(QLatin1StringView(kServiceHost));
        if (!QHostAddress(name).isNull())
            QSKIP(qPrintable(
                QStringLiteral("built for the address %1, which no name lookup can lead elsewhere").arg(name)));
        std::optional<DeadPort> unanswered;
        try {
            unanswered.emplace(DeadPort::Kind::Unanswered, DeadPort::Family::Ipv6, servicePort);
        } catch (const std::runtime_error& e) {
            QSKIP(e.what());
        }
        const QString hosts = testFolder->filePath(QStringLiteral("hosts"));
        QVERIFY(writeFile(hosts, QStringLiteral("::1 %1\n127.0.0.1 %1\n").arg(name).toUtf8()));

        const QStringList startUp{requestLine(QStringLiteral("GET"), actionTarget(QStringLiteral("getlinks")), 200)};
        const qsizetype programStart = standin->requests().size();
        QElapsedTimer sinceStart;
        sinceStart.start();
        startProgram(hosts);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(
            standin->requests().size() > programStart || !isRunning(*program), milliseconds(kProgramConnectTimeout));
        if (!isRunning(*program) && program->exitCode() == kNoPrivateHosts)
            QSKIP("cannot give the program a private /etc/hosts: that takes root, or a user namespace");
        const auto reached = std::chrono::milliseconds(sinceStart.elapsed());
        QCOMPARE(standin->requests().mid(programStart), startUp);
        qInfo("the first start-up request reached the stand-in %lld ms after the program started",
            static_cast<long long>(reached.count()));
        QVERIFY2(reached < kProgramConnectTimeout / 3,
            qPrintable(QStringLiteral("the first request took %1 ms").arg(reached.count())));

        closeMainWindow();
    }

private:
    // Closes the program's main window as its close box does, and checks that the
    // program then ends as it should.
    void closeMainWindow()
    {
        XClose::Window window = XClose::kNoWindow;
        const auto mappedOrEnded = [&] {
            window = x->findMappedWindow(mainWindowTitle());
            return window != XClose::kNoWindow || !isRunning(*program);
        };
        QTRY_VERIFY_WITH_TIMEOUT(mappedOrEnded(), milliseconds(kWindowTimeout));
        QVERIFY2(window != XClose::kNoWindow,
            qPrintable(QStringLiteral("the program ended before its main window was on screen: %1").arg(howEnded())));
        QVERIFY2(x->takesDeleteWindow(window), "the main window does not ask for WM_DELETE_WINDOW");
        QVERIFY2(x->sendDeleteWindow(window), "the connection to the X server failed");

        QVERIFY2(program->waitForFinished(milliseconds(kExitTimeout)),
            "the program is still running after its main window was closed");
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
    }

    void startXServer()
    {
        xServer.reset(new QProcess);
        xServer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The server picks a free display and writes its number on the pipe of its
        // standard output once it takes connections.
        xServer->start(QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24")});
        QVERIFY2(xServer->waitForStarted(),
            qPrintable(QStringLiteral("cannot start Xvfb (Debian package xvfb): %1").arg(xServer->errorString())));
        const std::optional<QString> number = readLine(*xServer, QDeadlineTimer(kStartTimeout));
        QVERIFY2(number, "Xvfb gave no display number");
        bool ok = false;
        number->toUInt(&ok);
        QVERIFY2(ok, qPrintable(QStringLiteral("Xvfb gave %1 for a display number").arg(*number)));
        display = QLatin1Char(':') + *number;
        x = std::make_unique<XClose>(display.toLatin1());
        QVERIFY2(x->isConnected(), qPrintable(QStringLiteral("cannot connect to the X server at %1").arg(display)));
    }

    void startStandin()
    {
        QVERIFY2(!takesConnections(servicePort),
            qPrintable(
                QStringLiteral("port %1 is in use: is `make run` or another stand-in running?").arg(servicePort)));

        standin = std::make_unique<StandInProcess>(servicePort);
        QVERIFY2(standin->isListening(), qPrintable(standin->error()));
        QCOMPARE(standin->host(), QStringLiteral("127.0.0.1:%1").arg(servicePort));
    }

    // Registers the test's user and logs in as the program's login window does.
    void registerUser(std::int32_t& uid)
    {
        const QString addUser = actionTarget(QStringLiteral("adduser"));
        const StandInProcess::Reply added = standin->exchange(QStringLiteral("POST"), addUser,
            formBody({QLatin1StringView(kUserName), QLatin1StringView(kPassword), QLatin1StringView(kMail)}));
        QVERIFY2(added.error.isEmpty(), qPrintable(added.error));
        QCOMPARE(added.status, 200);
        QCOMPARE(added.body, QByteArrayLiteral("ok"));

        const QString login = actionTarget(QStringLiteral("login"));
        const StandInProcess::Reply loggedIn = standin->exchange(
            QStringLiteral("POST"), login, formBody({QLatin1StringView(kUserName), QLatin1StringView(kPassword)}));
        QVERIFY2(loggedIn.error.isEmpty(), qPrintable(loggedIn.error));
        QCOMPARE(loggedIn.status, 200);
        bool ok = false;
        uid = loggedIn.body.toInt(&ok);
        QVERIFY2(ok && uid > 0, qPrintable(QStringLiteral("login answered %1").arg(QString::fromUtf8(loggedIn.body))));

        // The two requests are logged once answered.
        const QStringList expected{
            requestLine(QStringLiteral("POST"), addUser, 200), requestLine(QStringLiteral("POST"), login, 200)};
        QTRY_COMPARE_WITH_TIMEOUT(standin->requests(), expected, milliseconds(kRequestTimeout));
    }

    QString userFile() const { return programFolder->filePath(QLatin1StringView(userfile::kFileName)); }

    // The user file as the program writes it after a login.
    void writeUserFile(std::int32_t uid) const
    {
        IniFile file(QFile::encodeName(userFile()).toStdString());
        file.writeInteger(userfile::kSection, userfile::kUid, uid);
        file.writeString(userfile::kSection, userfile::kUserName, kUserName);
        file.writeInteger(userfile::kSection, userfile::kUidKey, userfile::checkValue(uid));
    }

    // Starts the program; with hosts, it sees that file as its /etc/hosts.
    void startProgram(const QString& hosts = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display);
        // Only the sanitizer build's test environment sets ASAN_OPTIONS.
        if (environment.contains(QStringLiteral("ASAN_OPTIONS"))) {
            for (const SanitizerSuppressions& suppressions : kSanitizerSuppressions) {
                const QString file = testFolder->filePath(QLatin1StringView(suppressions.fileName));
                QVERIFY(writeFile(file, suppressions.content));
                const QString variable = QLatin1StringView(suppressions.variable);
                environment.insert(
                    variable, withOption(environment.value(variable), QStringLiteral("suppressions=") + file));
            }
        }
        program.reset(new QProcess);
        program->setProcessEnvironment(environment);
        if (!hosts.isEmpty()) {
            // In a mount namespace of its own, so the rest of the machine keeps its file.
            program->setChildProcessModifier([file = QFile::encodeName(hosts)] {
                if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                    || ::mount(file.constData(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
                    ::_exit(kNoPrivateHosts);
            });
        }
        // Straight through to the test's output: a pipe nobody reads would stall the program.
        program->setProcessChannelMode(QProcess::ForwardedChannels);
        program->start(programFile, {});
        QVERIFY2(program->waitForStarted(),
            qPrintable(QStringLiteral("cannot start %1: %2").arg(programFile, program->errorString())));
    }

    // How the program ended, for a failure's message.
    QString howEnded() const
    {
        if (program->exitStatus() == QProcess::CrashExit)
            return QStringLiteral("crashed");
        return QStringLiteral("exit code %1").arg(program->exitCode());
    }

    quint16 servicePort = 0;
    QString display;
    Process xServer;
    std::unique_ptr<XClose> x;
    std::optional<QTemporaryDir> programFolder;
    // Whatever the test writes outside the program's folder.
    std::optional<QTemporaryDir> testFolder;
    QString programFile;
    std::unique_ptr<StandInProcess> standin;
    Process program;
};

QTEST_GUILESS_MAIN(BinaryTest)
#include "binary_test.moc"
