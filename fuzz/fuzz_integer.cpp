#include "invariant.h"

#include "errors.h"
#include "integer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::string hexadecimalText(std::int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "$%X", static_cast<unsigned>(value));
    return text;
}

} // namespace

// Any text as an integer. Besides faults: toInteger gives what readInteger
// gives or raises EConvertError, and a value read back from its decimal and its
// hexadecimal text is the same value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> value = readInteger(text);
    std::optional<std::int32_t> converted;
    try {
        converted = toInteger(text);
    } catch (const EConvertError&) {
        // The refusal: converted stays empty.
    }
    require(converted == value, "toInteger gives readInteger's value, or raises when there is none");
    if (value) {
        require(readInteger(std::to_string(*value)) == value, "the decimal text reads back");
        require(readInteger(hexadecimalText(*value)) == value, "the hexadecimal text reads back");
    }
    return 0;
}
