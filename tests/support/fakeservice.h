#pragma once

#include "endpoints.h"
#include "fakeserver.h"

// A fake server that the program takes for the web service while it lives: the
// main window sends every action to it.
class FakeService : public FakeServer {
public:
    FakeService() { endpoints().service = host(); }
    ~FakeService() { endpoints().service = builtInEndpoints().service; }
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;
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
