#pragma once

#include "endpoints.h"
#include "fakeserver.h"

#include <string>

// A fake server that the program takes for the web service while it lives: the
// main window sends every action to it.
class FakeService : public FakeServer {
public:
    FakeService() { endpoints().service = host(); }
    ~FakeService() { endpoints().service = builtInEndpoints().service; }
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;
};

// The reply to the start-up link-list request of a test that has no use for
// links: no items.
inline std::string noLinks()
{
    return FakeServer::ok("");
}

// While it lives, the program sends every action to a port that refuses each
// connection at once; afterwards to the host it had before.
class UnreachableService {
public:
    UnreachableService() : previous_(endpoints().service) { endpoints().service = port_.host(); }
    ~UnreachableService() { endpoints().service = previous_; }
    UnreachableService(const UnreachableService&) = delete;
    UnreachableService& operator=(const UnreachableService&) = delete;

private:
    DeadPort port_{DeadPort::Kind::Refusing};
    std::string previous_;
};

// A fake server that the program takes for both search engines while it lives:
// every result page is asked of it.
class FakeEngines : public FakeServer {
public:
    FakeEngines()
    {
        endpoints().google = host();
        endpoints().baidu = host();
    }
    ~FakeEngines()
    {
        const Endpoints builtIn = builtInEndpoints();
        endpoints().google = builtIn.google;
        endpoints().baidu = builtIn.baidu;
    }
    FakeEngines(const FakeEngines&) = delete;
    FakeEngines& operator=(const FakeEngines&) = delete;
};
