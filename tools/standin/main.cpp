#include "arguments.h"
#include "service.h"
#include "store.h"

#include <httplib.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

namespace {

using namespace standin;

constexpr const char* kListenAddress = "127.0.0.1";
constexpr std::size_t kMaxBodySize = 64 * 1024;
constexpr std::string_view kProgram = "rankscout-standin";

// The lines on standard output, each written whole and flushed, whichever
// thread writes it.
class Output {
public:
    void line(const std::string& text)
    {
        const std::lock_guard lock(mutex_);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

private:
    std::mutex mutex_;
};

int fail(const std::string& message)
{
    std::cerr << kProgram << ": " << message << '\n';
    return 1;
}

std::string orDash(const std::string& text)
{
    return text.empty() ? "-" : text;
}

// The body of a reply the HTTP layer made itself, such as a 413 or the 400 of a
// request line it could not read.
std::string layerReason(int status)
{
    switch (status) {
    case 400:
        return "malformed request";
    case 413:
        return "request body larger than " + std::to_string(kMaxBodySize / 1024) + " KiB";
    case 414:
        return "request target too long";
    default:
        return "HTTP status " + std::to_string(status);
    }
}

void answer(const Service& service, const httplib::Request& request, httplib::Response& response)
{
    const std::string contentType = request.get_header_value("Content-Type");
    const Reply reply = service.respond({request.method, request.target, contentType, request.body});
    response.status = reply.status;
    if (!reply.allow.empty())
        response.set_header("Allow", reply.allow);
    response.set_content(reply.body, reply.contentType);
}

void configure(httplib::Server& server, const Service& service, Output& output)
{
    const auto handler = [&service](const httplib::Request& request, httplib::Response& response) {
        answer(service, request, response);
    };
    // Every method the HTTP layer knows reaches the service, which tells 404 from 405.
    constexpr const char* kAnyPath = ".*";
    server.Get(kAnyPath, handler);
    server.Post(kAnyPath, handler);
    server.Put(kAnyPath, handler);
    server.Patch(kAnyPath, handler);
    server.Delete(kAnyPath, handler);
    server.Options(kAnyPath, handler);

    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr failure) {
        std::string reason = "unknown error";
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            reason = e.what();
        } catch (...) {
        }
        std::cerr << kProgram << ": " << reason << '\n';
        response.status = 500;
        response.set_content("internal error", std::string(kPlainText));
    });
    // Both overloads take a lambda: the one named here may decline a reply.
    const httplib::Server::HandlerWithResponse fillLayerReply
        = [](const httplib::Request&, httplib::Response& response) {
              if (!response.body.empty())
                  return httplib::Server::HandlerResponse::Unhandled;
              response.set_content(layerReason(response.status), std::string(kPlainText));
              return httplib::Server::HandlerResponse::Handled;
          };
    server.set_error_handler(fillLayerReply);
    // One request a connection: every reply says Connection: close.
    server.set_keep_alive_max_count(1);
    server.set_payload_max_length(kMaxBodySize);
    server.set_logger([&output](const httplib::Request& request, const httplib::Response& response) {
        output.line(orDash(request.method) + ' ' + orDash(request.target) + ' ' + std::to_string(response.status));
    });
}

// Binds 127.0.0.1:port, any free port for 0: the port bound, or nothing.
std::optional<int> bindLoopback(httplib::Server& server, std::uint16_t port)
{
    // The layer's default adds SO_REUSEPORT, which would let a second stand-in
    // bind the port this one holds; SO_REUSEADDR alone lets a restart rebind it.
    server.set_socket_options([](socket_t socket) {
        const int on = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    if (port == 0) {
        const int bound = server.bind_to_any_port(kListenAddress);
        return bound > 0 ? std::optional(bound) : std::nullopt;
    }
    return server.bind_to_port(kListenAddress, port) ? std::optional<int>(port) : std::nullopt;
}

// Serves until one of stopSignals arrives, which every thread has blocked;
// announce runs once the server accepts connections. False when the server
// ended on its own.
bool serveUntilStopped(httplib::Server& server, const sigset_t& stopSignals, const std::function<void()>& announce)
{
    // The server asks for its thread pool once it runs, before it accepts the
    // first connection: the moment to announce it, and from which stop() works.
    std::promise<void> serving;
    std::once_flag servingOnce;
    const auto markServing = [&] { std::call_once(servingOnce, [&] { serving.set_value(); }); };
    server.new_task_queue = [&] {
        announce();
        markServing();
        return new httplib::ThreadPool(CPPHTTPLIB_THREAD_POOL_COUNT);
    };

    const pthread_t waiting = pthread_self();
    bool served = false;
    std::thread listener([&] {
        served = server.listen_after_bind();
        markServing();
        // Wakes the wait below when the server ended on its own.
        pthread_kill(waiting, SIGTERM);
    });
    int received = 0;
    sigwait(&stopSignals, &received);
    serving.get_future().wait();
    server.stop();
    listener.join();
    return served;
}

} // namespace

int main(int argc, char** argv)
{
    Arguments arguments;
    try {
        const std::vector<std::string_view> given(argv + 1, argv + argc);
        arguments = parseArguments(given);
    } catch (const std::invalid_argument& e) {
        return fail(std::string(e.what()) + "\n" + std::string(kUsage));
    }

    // Blocked before any thread starts, so every thread inherits the mask and
    // only the sigwait below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::optional<Store> store;
    try {
        store.emplace(arguments.database);
    } catch (const std::exception& e) {
        return fail("cannot use the database " + arguments.database + ": " + e.what());
    }

    httplib::Server server;
    const std::optional<int> port = bindLoopback(server, arguments.port);
    if (!port)
        return fail(std::string("cannot listen on ") + kListenAddress + ":" + std::to_string(arguments.port)
            + " (is the port in use?)");
    const std::string host = std::string(kListenAddress) + ":" + std::to_string(*port);

    const Service service(*store, host);
    Output output;
    configure(server, service, output);
    if (!serveUntilStopped(server, stopSignals, [&] { output.line("listening on " + host); }))
        return fail("the server stopped accepting connections");
    return 0;
}
