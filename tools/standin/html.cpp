/*
 * Builds HTML pages from text. htmlDocument escapes nothing, so plain text has to pass through
 * htmlEscape before it goes into a title or body.
 */
#include "html.h"

#include <ctime>

namespace standin {

std::string htmlEscape(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // Working byte by byte is enough: neither UTF-8 nor code page 936 uses these five values
        // inside a multi-byte character.
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string utcTimeText(std::int64_t time)
{
    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm parts{};
    // Stays empty if gmtime_r fails because the year does not fit, so such a time gives an empty
    // string.
    char text[32] = "";
    if (gmtime_r(&seconds, &parts))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

std::string htmlDocument(std::string_view title, std::string_view body, std::string_view charset)
{
    std::string page = "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"";
    page.append(charset)
        .append("\">\n<title>")
        .append(title)
        .append("</title>\n</head>\n<body>\n")
        .append(body)
        .append("</body>\n</html>\n");
    return page;
}

} // namespace standin
