/*
 * Builds the complete HTTP/1.0 request text, header order included, for comparison with what a
 * server received. Target and body go in unescaped, so callers pass them already percent-encoded,
 * and Content-Length counts the bytes of that encoded body.
 */
#pragma once

#include <string>
#include <string_view>

// The exact bytes of a request as the HTTP component sends it with its default
// settings.
inline constexpr char kDefaultAccept[] = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";
inline constexpr char kDefaultAgent[] = "User-Agent: Mozilla/3.0 (compatible)\r\n";

inline std::string getRequest(const std::string& host, std::string_view target)
{
    return "GET " + std::string(target) + " HTTP/1.0\r\n" + kDefaultAccept + kDefaultAgent + "Host: " + host
        + "\r\n\r\n";
}

inline std::string postRequest(const std::string& host, std::string_view target, std::string_view body)
{
    return "POST " + std::string(target) + " HTTP/1.0\r\n" + kDefaultAccept
        + "Content-Type: application/x-www-form-urlencoded\r\n" + kDefaultAgent + "Host: " + host
        + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}
