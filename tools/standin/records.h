#pragma once

#include <cstdint>
#include <string>

namespace standin {

// A website and keyword a user tracks, both UTF-8.
struct Track {
    std::int32_t id = 0;
    std::string website;
    std::string keyword;

    friend bool operator==(const Track&, const Track&) = default;
};

// One rank report of a track: the result entries the client counted on one
// engine ("google" or "baidu"), and when, in seconds since 1970 UTC.
struct Report {
    std::string engine;
    std::int32_t count = 0;
    std::int64_t time = 0;

    friend bool operator==(const Report&, const Report&) = default;
};

} // namespace standin
