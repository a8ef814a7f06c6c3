#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The HTTP/1.0 wire form as pure functions over bytes: addresses, the request
// text, the reply header.
namespace httpwire {

// The one scheme the client speaks; addresses are this followed by "host[:port]".
inline constexpr std::string_view kScheme = "http://";

// Every byte that keep() refuses becomes "%" and two capital hex digits.
std::string percentEncode(std::string_view bytes, bool (*keep)(unsigned char));

// An http address taken apart.
struct Address {
    // As the address gives it, "host" or "host:port": the Host header.
    std::string authority;
    // The name or IP literal to connect to, without brackets.
    std::string host;
    std::uint16_t port = 80;
    // The path with its query, "/" at least: the request line's target.
    std::string target;
};

// Why an address was refused.
enum class AddressFault {
    None,
    // Not "http://": another scheme, or none.
    Scheme,
    // No host, or one holding a blank, a control character or a stray bracket.
    Host,
    // A port that is no number from 1 to 65535.
    Port,
    // A user name, and maybe a password, before "@".
    UserInfo,
};

// "http://authority[/path][?query][#fragment]", the scheme in any letter case.
// Nothing for another scheme or a malformed authority; fault, when given, then
// says why (None when the address is taken).
std::optional<Address> parseAddress(std::string_view url, AddressFault* fault = nullptr);

// The address a Location header leads to from base: absolute, scheme-relative
// ("//host/path"), absolute path, query only or relative to base's folder.
// Refused as parseAddress refuses.
std::optional<Address> resolveLocation(const Address& base, std::string_view location, AddressFault* fault = nullptr);

struct RequestHeaders {
    std::string_view accept;
    std::string_view userAgent;
    // Sent with a POST only.
    std::string_view contentType;
};

// The request as it goes on the wire. A POST carries body; a GET has none.
std::string requestText(bool post, const Address& address, const RequestHeaders& headers, std::string_view body);

struct StatusLine {
    int status = 0;
    std::string reason;
};

// "HTTP/n.n ddd[ reason]", without its line end; nothing for anything else.
std::optional<StatusLine> parseStatusLine(std::string_view line);

struct ReplyHeader {
    int status = 0;
    std::string reason;
    std::optional<std::string> location;
    // Present when the reply declares its body's size with a valid number.
    std::optional<std::uint64_t> contentLength;
    // Bytes of the header, its closing blank line included; the body follows.
    std::size_t size = 0;
};

enum class HeaderState { Incomplete, Malformed, Complete };

struct HeaderParse {
    HeaderState state = HeaderState::Incomplete;
    ReplyHeader header;
};

// Reads the status line and the header lines from the bytes received so far.
// Lines end in CR LF or a bare LF; a header line without a colon is skipped.
// Incomplete until the blank line has arrived; Malformed when the status line is
// not "HTTP/n.n ddd[ reason]".
HeaderParse parseReplyHeader(std::string_view received);

} // namespace httpwire
