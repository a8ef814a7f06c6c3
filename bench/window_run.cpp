// The main window during a rank run over 30 MiB result pages: three rows, two
// pages each, none of them showing the website, their lines broken by LF alone
// so the memo converts every break. The goals: the GUI thread never stalls for
// more than 50 ms, and after the run the process holds no more than its
// start-up memory plus twice the page size. The run takes a fresh process of
// its own, `rank_bench --window-run`, so the start-up figure is the window's
// alone and the other benchmarks' pages do not count; it prints its figures on
// one line, which the benchmark reports as counters.
#include "application.h"
#include "endpoints.h"
#include "main.h"
#include "messages.h"
#include "program.h"
#include "rankcheck.h"
#include "resultpages.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

extern char** environ;

namespace {

constexpr std::string_view kWindowRun = "--window-run";
constexpr std::size_t kPageSize = 30 * resultpages::kMiB;
constexpr char kTracks[] = "3|1|example.com|k1|2|example.com|k2|3|example.com|k3";
constexpr int kTracksListed = 3;

std::string ok(std::string_view body)
{
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

void sendAll(int connection, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return;
        bytes.remove_prefix(std::size_t(sent));
    }
}

// Answers every connection on listener, one after the other, until killed: the
// track list for the service's track-list action, a result page for either
// engine's page, an empty body for any other action.
[[noreturn]] void serve(int listener)
{
    const std::string tracks = ok(kTracks);
    // A Google page of 100 entries, none showing the website but those quoted
    // in its blockquotes, lines broken by LF alone.
    const std::string page
        = ok(resultpages::resultPage({engineNamed("google"), "\n"}, resultpages::Placement::absent, kPageSize));
    const std::string empty = ok("");
    for (;;) {
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t received = ::recv(connection, buffer, sizeof buffer, 0);
            if (received <= 0)
                break;
            head.append(buffer, std::size_t(received));
        }
        const std::string_view target = std::string_view(head).substr(0, head.find("\r\n"));
        if (target.find("a=getwords") != std::string_view::npos)
            sendAll(connection, tracks);
        else if (target.find(" /search?") != std::string_view::npos || target.find(" /s?") != std::string_view::npos)
            sendAll(connection, page);
        else
            sendAll(connection, empty);
        ::close(connection);
    }
}

[[noreturn]] void fail(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// The service and both engines on 127.0.0.1, served by a process of its own
// that makes the result page itself, so the window's process never holds it.
class PageServer {
public:
    PageServer()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0)
            fail("socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length))
            fail("listen");
        port_ = ntohs(address.sin_port);
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            // Goes with the window's process, however that ends.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            serve(listener);
        }
        ::close(listener);
        if (pid_ < 0)
            fail("fork");
    }
    ~PageServer()
    {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

// A figure of /proc/self/status in MiB: "VmRSS", "VmHWM".
double statusMiB(std::string_view key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(key) && line[key.size()] == ':')
            return std::stod(line.substr(key.size() + 1)) / 1024.0;
    throw std::runtime_error("no " + std::string(key) + " in /proc/self/status");
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The window's run in this process; prints its figures.
void measureWindowRun(int& argc, char** argv)
{
    const PageServer server;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStringList boxes;
    messages::setPresenter([&boxes](const messages::Box& box) { boxes << box.text; });
    TApplication application(argc, argv);
    application.setTitle(programTitle());
    // The program runs from an empty folder, so no user file beside the
    // benchmark is read or written.
    const QTemporaryDir programFolder;
    if (!programFolder.isValid())
        throw std::runtime_error("no program folder");
    application.setExeName(programFolder.filePath(QStringLiteral("rankscout")));
    endpoints().service = endpoints().google = endpoints().baidu = server.host();

    application.createForm(MainForm);
    MainForm->show();
    loginUid = 7;
    MainForm->controls().btn1->click();
    QTreeWidget* tracks = MainForm->controls().lvTracks;
    if (tracks->topLevelItemCount() != kTracksListed)
        throw std::runtime_error("the tracks were not listed");
    settle();
    ::malloc_trim(0);
    const double startup = statusMiB("VmRSS");
    // From here VmHWM is the run's peak.
    if (std::ofstream clearRefs("/proc/self/clear_refs"); !(clearRefs << "5" << std::flush))
        throw std::runtime_error("cannot reset the resident high-water mark");

    // The longest the GUI thread went without dispatching a timer due every
    // millisecond, up to the end of the run.
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    const auto tick = [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    };
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, tick);
    clock.start();
    probe.start();
    // Returns once the run has ended.
    MainForm->controls().btnRefreshGoogleRanks->click();
    tick();
    probe.stop();

    if (!boxes.isEmpty())
        throw std::runtime_error("box shown: " + boxes.join(QStringLiteral(" | ")).toStdString());
    for (int i = 0; i < tracks->topLevelItemCount(); ++i)
        if (const QString rank = tracks->topLevelItem(i)->text(2); rank != QStringLiteral("200名外"))
            throw std::runtime_error("row " + std::to_string(i) + " ranked \"" + rank.toStdString() + "\"");
    settle();
    std::printf("stall_ms=%.1f startup_MiB=%.1f peak_MiB=%.1f after_MiB=%.1f page_MiB=%zu\n", double(longest) / 1e6,
        startup, statusMiB("VmHWM"), statusMiB("VmRSS"), kPageSize / resultpages::kMiB);
}

// Runs `rank_bench --window-run` and gives back what it printed; throws when it
// did not end with 0.
std::string windowRunOutput()
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        fail("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char program[] = "/proc/self/exe";
    char name[] = "rank_bench";
    std::string flag(kWindowRun);
    char* const arguments[] = {name, flag.data(), nullptr};
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, program, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string output;
    if (spawned == 0) {
        char buffer[4096];
        for (ssize_t received; (received = ::read(out[0], buffer, sizeof buffer)) != 0;)
            if (received > 0)
                output.append(buffer, std::size_t(received));
            else if (errno != EINTR)
                break;
    }
    ::close(out[0]);
    if (spawned != 0)
        throw std::system_error(spawned, std::generic_category(), "posix_spawn");
    int status = 0;
    ::waitpid(child, &status, 0);
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    if (WIFSIGNALED(status))
        throw std::runtime_error("the window run was killed by signal " + std::to_string(WTERMSIG(status)));
    if (WEXITSTATUS(status) != 0)
        throw std::runtime_error(
            output.empty() ? "the window run exited with " + std::to_string(WEXITSTATUS(status)) : output);
    return output;
}

void windowRun(benchmark::State& state)
{
    std::map<std::string, double> figures;
    for (auto _ : state) {
        try {
            std::istringstream line(windowRunOutput());
            for (std::string pair; line >> pair;)
                if (const std::size_t equals = pair.find('='); equals != std::string::npos)
                    figures[pair.substr(0, equals)] = std::stod(pair.substr(equals + 1));
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
    }
    for (const char* key : {"stall_ms", "startup_MiB", "peak_MiB", "after_MiB", "page_MiB"})
        if (!figures.contains(key)) {
            state.SkipWithError((std::string("no ") + key + " among the figures").c_str());
            return;
        }
    for (const char* key : {"stall_ms", "startup_MiB", "peak_MiB", "after_MiB"})
        state.counters[key] = figures[key];
    state.counters["after_over_startup_pages"] = (figures["after_MiB"] - figures["startup_MiB"]) / figures["page_MiB"];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && argv[1] == kWindowRun) {
        try {
            measureWindowRun(argc, argv);
            return 0;
        } catch (const std::exception& error) {
            std::printf("%s\n", error.what());
            return 1;
        }
    }
    benchmark::RegisterBenchmark("windowRun/30MiB", windowRun)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
