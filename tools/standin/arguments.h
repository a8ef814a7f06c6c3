#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace standin {

inline constexpr std::uint16_t kDefaultPort = 8642;
inline constexpr std::string_view kUsage = "usage: rankscout-standin --db PATH [--port N]";

struct Arguments {
    std::string database;
    // 0 for any free port.
    std::uint16_t port = kDefaultPort;
};

// The arguments after the program's name: "--db PATH" once, "--port N" at most
// once, in either order. Anything else raises std::invalid_argument saying what.
Arguments parseArguments(std::span<const std::string_view> arguments);

} // namespace standin
