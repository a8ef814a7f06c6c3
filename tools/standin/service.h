#pragma once

#include "reply.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace standin {

class Store;

// A request as it arrived: the target as received, neither path nor query decoded.
struct Request {
    std::string_view method;
    std::string_view target;
    std::string_view contentType;
    std::string_view body;
};

// Seconds since 1970, UTC.
using Clock = std::function<std::int64_t()>;
std::int64_t systemTime();

// What the stand-in answers: the service's actions and pages and the engines'
// result pages, on host ("127.0.0.1:port"), which the links and pages name.
class Service {
public:
    Service(Store& store, std::string host, Clock clock = systemTime);

    // A refused request gets its status and a short plain-text reason; SQLite's
    // errors and the like leave as exceptions.
    Reply respond(const Request& request) const;

private:
    Reply route(const Request& request) const;

    Store& store_;
    std::string host_;
    Clock clock_;
};

} // namespace standin
