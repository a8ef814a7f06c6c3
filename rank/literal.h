#pragma once

#include <cstddef>
#include <string_view>

// Whether letters match in the other case too: ASCII letters only, as a PCRE2
// pattern matches bytes without UTF.
enum class LetterCase { exact, either };

// Where literal first occurs in text at or after from, or npos. An empty
// literal occurs at from.
std::size_t findLiteral(std::string_view text, std::string_view literal, std::size_t from, LetterCase letters);
