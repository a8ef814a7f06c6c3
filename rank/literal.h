#pragma once

#include <cstddef>
#include <string_view>

// Where literal first occurs in text at or after from, byte for byte, or npos.
// An empty literal occurs at from.
std::size_t findLiteral(std::string_view text, std::string_view literal, std::size_t from);
