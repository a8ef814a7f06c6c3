#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace standin {

// "&", "<", ">", '"' and "'" as character references; every other byte as it is.
std::string htmlEscape(std::string_view text);

// "YYYY-MM-DD HH:MM:SS" of seconds since 1970, UTC.
std::string utcTimeText(std::int64_t time);

// A whole HTML page declaring charset: title and body are markup, put in as
// they are.
std::string htmlDocument(std::string_view title, std::string_view body, std::string_view charset = "utf-8");

} // namespace standin
