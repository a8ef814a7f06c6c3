#include "invariant.h"

#include "httpwire.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using httpwire::Address;
using httpwire::AddressFault;
using httpwire::HeaderState;

namespace {

// The base of a Location when the input's own address is refused.
constexpr std::string_view kBaseAddress = "http://a.test:81/dir/page?x=1";

bool isControlOrBlank(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
}

bool isNonAscii(char c)
{
    return static_cast<unsigned char>(c) >= 0x80;
}

// What an address promises the request text: nothing in the Host header or the
// request line can split them, and written out it reads back as itself.
void checkAddress(const Address& address)
{
    require(address.port != 0 && address.target.starts_with('/'), "a port and an absolute target");
    require(std::ranges::none_of(address.authority, isControlOrBlank), "no control character in the Host header");
    require(std::ranges::none_of(address.target, [](char c) { return isControlOrBlank(c) || isNonAscii(c); }),
        "the target is percent-encoded");
    const std::optional<Address> again
        = httpwire::parseAddress(std::string(httpwire::kScheme) + address.authority + address.target);
    require(again && again->authority == address.authority && again->host == address.host && again->port == address.port
            && again->target == address.target,
        "a written address reads back as itself");
}

void checkLocation(const Address& base, std::string_view location)
{
    AddressFault fault = AddressFault::Scheme;
    const std::optional<Address> next = httpwire::resolveLocation(base, location, &fault);
    require(next.has_value() == (fault == AddressFault::None), "a refused location says why, a taken one does not");
    if (next)
        checkAddress(*next);
}

} // namespace

// The bytes up to the first NUL are an address, and a Location from the base
// address; the bytes after it (all of them without a NUL) are a reply received.
// Besides faults: every address satisfies checkAddress, a refused one has a
// reason and a taken one none, and a complete header ends with its blank line,
// which is the last byte it needs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view address = input.substr(0, nul);
    const std::string_view received = nul == std::string_view::npos ? input : input.substr(nul + 1);

    AddressFault fault = AddressFault::None;
    std::optional<Address> base = httpwire::parseAddress(address, &fault);
    require(base.has_value() == (fault == AddressFault::None), "a refused address says why, a taken one does not");
    if (base)
        checkAddress(*base);
    else
        base = httpwire::parseAddress(kBaseAddress);
    checkLocation(*base, address);

    const httpwire::HeaderParse parse = httpwire::parseReplyHeader(received);
    if (parse.state != HeaderState::Complete)
        return 0;
    const std::size_t headerSize = parse.header.size;
    require(headerSize > 0 && headerSize <= received.size() && received[headerSize - 1] == '\n',
        "the header ends with a line end inside what was received");
    require(parse.header.status >= 0 && parse.header.status <= 999, "a status of three digits");
    require(httpwire::parseReplyHeader(received.substr(0, headerSize - 1)).state == HeaderState::Incomplete,
        "the header is incomplete before its last byte");
    if (parse.header.location)
        checkLocation(*base, *parse.header.location);
    return 0;
}
