#include "httpwire.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace httpwire {

namespace {

char lower(char c)
{
    // Folds ASCII letters only, so the result does not depend on the locale.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool isControlOrBlank(char c)
{
    // Where char is signed, bytes from 0x80 up would be negative and pass for blanks without this
    // cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
}

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

template <class Number>
std::optional<Number> parseNumber(std::string_view text)
{
    Number value{};
    // Checked first because from_chars would accept a minus sign for signed types. A value too
    // large for Number fails below and also gives nothing.
    if (!allDigits(text))
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "host", "host:port", "[v6]" or "[v6]:port".
std::optional<Address> parseAuthority(std::string_view authority, AddressFault& fault)
{
    // A user name before "@" is nothing an address of this program carries.
    if (authority.find('@') != std::string_view::npos) {
        fault = AddressFault::UserInfo;
        return std::nullopt;
    }
    fault = AddressFault::Host;
    Address address;
    address.authority = std::string(authority);
    std::string_view host = authority;
    std::optional<std::string_view> port;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(1, close - 1);
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return std::nullopt;
            port = rest.substr(1);
        }
    } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    // A control character must never reach the Host header.
    if (host.empty() || host.find_first_of("/?#") != std::string_view::npos
        || std::any_of(host.begin(), host.end(), [](char c) { return isControlOrBlank(c); }))
        return std::nullopt;
    if (port) {
        const auto number = parseNumber<unsigned>(*port);
        if (!number || *number == 0 || *number > 65535) {
            fault = AddressFault::Port;
            return std::nullopt;
        }
        address.port = std::uint16_t(*number);
    }
    address.host = std::string(host);
    fault = AddressFault::None;
    return address;
}

// Percent-encodes what may not stand in a request line as it is: blanks,
// control characters and bytes beyond ASCII, as a peer's Location may hold them.
std::string safeTarget(std::string_view target)
{
    // "%" is kept, so escapes already present are not encoded twice: "/a b%20c" becomes
    // "/a%20b%20c".
    return percentEncode(target, [](unsigned char byte) { return !isControlOrBlank(char(byte)) && byte < 0x80; });
}

// The path with its "." and ".." segments worked out, as RFC 3986 section 5.2.4
// does it; the query after the path stays as it is.
std::string withoutDotSegments(std::string_view target)
{
    // Without a "?" find returns npos, which the minimum turns into the whole length and so an
    // empty query.
    const std::size_t queryStart = std::min(target.find('?'), target.size());
    std::string_view input = target.substr(0, queryStart);
    std::string output;
    // On empty output this erases nothing, so a ".." above the root is simply dropped.
    const auto dropLastSegment = [&output] { output.erase(std::min(output.rfind('/'), output.size())); };
    // Each round shortens the input. For "/a/b/../c" the output grows to "/a/b", then "/../c" cuts
    // it back to "/a" and leaves "/c", which gives "/a/c".
    while (!input.empty()) {
        if (input.starts_with("../"))
            input.remove_prefix(3);
        else if (input.starts_with("./"))
            input.remove_prefix(2);
        else if (input.starts_with("/./"))
            input.remove_prefix(2);
        else if (input == "/.")
            input = "/";
        else if (input.starts_with("/../")) {
            // Removes three of the four characters, because the last slash begins the next
            // segment.
            input.remove_prefix(3);
            dropLastSegment();
        } else if (input == "/..") {
            input = "/";
            dropLastSegment();
        } else if (input == "." || input == "..")
            input = {};
        else {
            // The search starts at 1 so that a leading slash stays with its segment.
            const std::size_t segmentEnd = std::min(input.find('/', 1), input.size());
            output.append(input.substr(0, segmentEnd));
            input.remove_prefix(segmentEnd);
        }
    }
    if (!output.starts_with('/'))
        output.insert(0, "/");
    return output + std::string(target.substr(queryStart));
}

// A scheme is a letter followed by letters, digits, "+", "-" and ".", up to a colon.
bool hasScheme(std::string_view reference)
{
    // A slash before the colon rules a scheme out, so "a/b:c" counts as a relative path.
    const std::size_t colon = reference.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(reference[0])))
        return false;
    return std::all_of(reference.begin(), reference.begin() + colon,
        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; });
}

std::string_view withoutFragment(std::string_view text)
{
    return text.substr(0, std::min(text.find('#'), text.size()));
}

} // namespace

std::string percentEncode(std::string_view bytes, bool (*keep)(unsigned char))
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // The byte is passed unsigned, so keep can compare it with values from 0x80 up.
        if (keep(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            // High half first: 0xB0 becomes "%B0".
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

std::optional<Address> parseAddress(std::string_view url, AddressFault* fault)
{
    AddressFault unused{};
    AddressFault& found = fault ? *fault : unused;
    found = AddressFault::Scheme;
    if (!startsWithIgnoringCase(url, kScheme))
        return std::nullopt;
    std::string_view rest = withoutFragment(url.substr(kScheme.size()));
    const std::size_t targetStart = std::min(rest.find_first_of("/?"), rest.size());
    auto address = parseAuthority(rest.substr(0, targetStart), found);
    if (!address)
        return std::nullopt;
    const std::string_view target = rest.substr(targetStart);
    address->target = safeTarget(target.starts_with('/') ? target : "/" + std::string(target));
    return address;
}

std::optional<Address> resolveLocation(const Address& base, std::string_view location, AddressFault* fault)
{
    location = trimmed(location);
    if (location.starts_with("//"))
        return parseAddress(std::string(kScheme) + std::string(location.substr(2)), fault);
    if (hasScheme(location))
        return parseAddress(location, fault);
    if (fault)
        *fault = AddressFault::None;

    Address next = base;
    location = withoutFragment(location);
    const std::string_view basePath = std::string_view(base.target).substr(0, base.target.find('?'));
    std::string merged;
    if (location.starts_with('/'))
        merged = location;
    else if (location.starts_with('?'))
        merged = std::string(basePath) + std::string(location);
    else if (location.empty())
        merged = base.target;
    else
        merged = std::string(basePath.substr(0, basePath.rfind('/') + 1)) + std::string(location);
    next.target = safeTarget(withoutDotSegments(merged));
    return next;
}

std::string requestText(bool post, const Address& address, const RequestHeaders& headers, std::string_view body)
{
    std::string text;
    text.reserve(256 + (post ? body.size() : 0));
    // The client reads the reply body until the peer closes the connection, which is how an
    // HTTP/1.0 reply may mark its end.
    text.append(post ? "POST " : "GET ").append(address.target).append(" HTTP/1.0\r\n");
    text.append("Accept: ").append(headers.accept).append("\r\n");
    if (post)
        text.append("Content-Type: ").append(headers.contentType).append("\r\n");
    text.append("User-Agent: ").append(headers.userAgent).append("\r\n");
    text.append("Host: ").append(address.authority).append("\r\n");
    // The connection stays open for the reply, so this byte count is what tells the peer where the
    // body ends.
    if (post)
        text.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
    text.append("\r\n");
    if (post)
        text.append(body);
    return text;
}

std::optional<StatusLine> parseStatusLine(std::string_view line)
{
    // "HTTP/1.0 200 OK": the version, a blank, three digits, then the reason
    // phrase after one more blank.
    const bool version = line.size() >= 12 && line.starts_with("HTTP/") && allDigits(line.substr(5, 1))
        && line[6] == '.' && allDigits(line.substr(7, 1)) && line[8] == ' ';
    const auto status = version ? parseNumber<int>(line.substr(9, 3)) : std::nullopt;
    if (!status || (line.size() > 12 && line[12] != ' '))
        return std::nullopt;
    return StatusLine{*status, std::string(line.size() > 13 ? line.substr(13) : std::string_view())};
}

HeaderParse parseReplyHeader(std::string_view received)
{
    HeaderParse parse;
    std::size_t position = 0;
    bool statusLine = true;
    while (true) {
        const std::size_t lineEnd = received.find('\n', position);
        if (lineEnd == std::string_view::npos)
            return parse;
        std::string_view line = received.substr(position, lineEnd - position);
        position = lineEnd + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);

        if (statusLine) {
            statusLine = false;
            std::optional<StatusLine> status = parseStatusLine(line);
            if (!status) {
                parse.state = HeaderState::Malformed;
                return parse;
            }
            parse.header.status = status->status;
            parse.header.reason = std::move(status->reason);
            continue;
        }

        if (line.empty()) {
            parse.state = HeaderState::Complete;
            parse.header.size = position;
            return parse;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = trimmed(line.substr(0, colon));
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (equalsIgnoringCase(name, "Location"))
            parse.header.location = std::string(value);
        else if (equalsIgnoringCase(name, "Content-Length"))
            parse.header.contentLength = parseNumber<std::uint64_t>(value);
    }
}

} // namespace httpwire
