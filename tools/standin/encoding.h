#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace standin {

// The code points of well-formed UTF-8: no stray or missing continuation bytes,
// no overlong forms, no surrogates, nothing above U+10FFFF. Nothing otherwise.
std::optional<std::u32string> decodeUtf8(std::string_view text);

inline bool isUtf8(std::string_view text)
{
    return decodeUtf8(text).has_value();
}

// Code page 936 to UTF-8 and back, as glibc's iconv converts them. Nothing when
// a byte or pair is no character of the source, or the target lacks one.
std::optional<std::string> cp936ToUtf8(std::string_view bytes);
std::optional<std::string> utf8ToCp936(std::string_view text);

} // namespace standin
