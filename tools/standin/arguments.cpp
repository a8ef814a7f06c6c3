/*
 * Reads the command line as option and value pairs and stops at the first fault with an exception
 * whose text is fit to show the user. Whether an option was given is tracked apart from its value,
 * because the default port alone could not tell.
 */
#include "arguments.h"

#include <charconv>
#include <limits>
#include <optional>
#include <stdexcept>

namespace standin {

namespace {

constexpr std::string_view kDatabaseOption = "--db";
constexpr std::string_view kPortOption = "--port";

std::optional<std::uint16_t> parsePort(std::string_view text)
{
    // Wider than the result, so that 65536 is caught by the range check instead of wrapping to 0
    // in the cast. An unsigned target also makes from_chars refuse a "-".
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()
        || value > std::numeric_limits<std::uint16_t>::max())
        return std::nullopt;
    return std::uint16_t(value);
}

} // namespace

Arguments parseArguments(std::span<const std::string_view> arguments)
{
    Arguments parsed;
    bool database = false;
    bool port = false;
    // The word after an option is always its value, even if it looks like an option: "--db --port"
    // names a database "--port".
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        const std::string_view option = arguments[i];
        if (option != kDatabaseOption && option != kPortOption)
            throw std::invalid_argument("unknown argument " + std::string(option));
        if (i + 1 == arguments.size())
            throw std::invalid_argument(std::string(option) + " needs a value");
        bool& given = option == kDatabaseOption ? database : port;
        if (given)
            throw std::invalid_argument(std::string(option) + " given twice");
        given = true;
        const std::string_view value = arguments[i + 1];
        if (option == kDatabaseOption) {
            if (value.empty())
                throw std::invalid_argument("--db needs a file name");
            parsed.database = value;
        } else {
            const std::optional<std::uint16_t> number = parsePort(value);
            if (!number)
                throw std::invalid_argument("--port needs a decimal port from 0 to 65535, not " + std::string(value));
            parsed.port = *number;
        }
    }
    // Checked after the loop because the options come in either order; an empty command line also
    // ends here.
    if (!database)
        throw std::invalid_argument("--db PATH missing");
    return parsed;
}

} // namespace standin
