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
