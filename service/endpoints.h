#pragma once

#include <string>

// The hosts the program talks to, each "host" or "host:port". The program keeps
// the hosts it was built with; tests point them at servers of their own.
struct Endpoints {
    std::string service;
    std::string google;
    std::string baidu;
    std::string maker;
};

// The hosts in use, the built-in ones until changed.
Endpoints& endpoints();

// The hosts this build was configured with.
Endpoints builtInEndpoints();
