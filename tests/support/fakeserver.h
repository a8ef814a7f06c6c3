#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An HTTP peer on 127.0.0.1 for tests: it records every request byte for byte
// and answers each connection, in the order they come, with the next scripted
// reply. Each connection is served on a thread of its own, so a reply that waits
// holds up no other connection.
class FakeServer {
public:
    struct Reply {
        // Sent as it stands; then the server closes the connection.
        std::string raw = {};
        // Runs on the connection's thread once the request has arrived, before
        // anything is sent: a gate, a delay.
        std::function<void()> before = {};
        // After raw nothing more is sent, and the connection stays open until
        // the server stops: a silent peer.
        bool holdOpen = false;
        // When not 0, raw goes out in pieces of this many bytes, each sent on
        // its own after a short pause: a peer that trickles.
        std::size_t pieceSize = 0;
        // raw goes out once the request header has arrived, and the connection
        // is closed with the body unread, which resets it: a peer that refuses a
        // body. Only the header is recorded.
        bool beforeBody = false;
    };

    // What a connection gets once the script has run out.
    static constexpr std::string_view kDefaultReply = "HTTP/1.0 200 OK\r\n\r\n";

    FakeServer();
    // Closes every connection, silent ones included, and joins every thread.
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "127.0.0.1:port"
    std::string host() const;
    // "http://127.0.0.1:port" followed by target.
    std::string url(std::string_view target) const;

    void enqueue(Reply reply);
    void enqueue(std::string raw);

    // The requests received so far, each as its bytes: the header up to its
    // blank line and as many body bytes as its Content-Length gives.
    std::vector<std::string> requests() const;
    // Waits until count requests have arrived, at most bound.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

    // A status line, a Content-Length header and the body.
    static std::string reply(int status, std::string_view reason, std::string_view body);
    // A reply of status 200 with body.
    static std::string ok(std::string_view body) { return reply(200, "OK", body); }

private:
    void acceptLoop();
    void serve(int connection, Reply reply);

    // Set while the listener is opened, so declared before it.
    std::uint16_t port_ = 0;
    int listener_ = -1;
    std::thread acceptor_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::deque<Reply> script_;
    std::vector<std::string> requests_;
    std::vector<int> connections_;
    std::vector<std::thread> servers_;
};

// Holds back scripted replies until the test opens it.
class ReplyGate {
public:
    // A reply that goes out once the gate is open.
    FakeServer::Reply hold(std::string raw);
    // Opens the gate; opening it again does nothing.
    void open();

    // Opens the gate when it goes, so a check that fails early never leaves a
    // request waiting for its time-out.
    struct Opener {
        ReplyGate& gate;
        ~Opener() { gate.open(); }
    };

private:
    std::promise<void> opening_;
    std::shared_future<void> opened_ = opening_.get_future().share();
    bool isOpen_ = false;
};

// A port on 127.0.0.1 through which no request gets while this lives.
class DeadPort {
public:
    enum class Kind {
        // Bound, so nothing else takes it, and nobody listens: every connection
        // is refused at once.
        Refusing,
        // Its listener never accepts and its queue is full: a connection request
        // goes unanswered, the connect time-out's case.
        Unanswered,
    };
    enum class Family { Ipv4, Ipv6 };

    // On a free port of 127.0.0.1, or of ::1 for Ipv6, or on port when it is not
    // 0; throws when the port cannot be had (or the machine has no IPv6 loopback).
    explicit DeadPort(Kind kind, Family family = Family::Ipv4, std::uint16_t port = 0);
    ~DeadPort();
    DeadPort(const DeadPort&) = delete;
    DeadPort& operator=(const DeadPort&) = delete;

    // "127.0.0.1" or "::1"
    std::string ip() const;
    std::uint16_t port() const { return port_; }
    // "127.0.0.1:port" or "[::1]:port"
    std::string host() const;

private:
    Family family_;
    // Set while the socket is bound, so declared before it.
    std::uint16_t port_;
    int socket_ = -1;
    std::vector<int> queued_;
};
