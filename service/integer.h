#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Reads a whole text as a 32-bit signed integer, or nothing when the text is not
// one. The text ends at its first NUL, if any: what follows is never read.
// Blanks (code 32) at the start are skipped and an optional "+" or "-" follows.
// Then come either decimal digits up to the end, whose number must fit the
// 32-bit signed range, or a hexadecimal number after "$", "x", "X", "0x" or "0X"
// (either letter case) whose value fits in 32 bits: it is the bit pattern of the
// result, negated after a "-". Anything else, a blank after the digits included,
// is no integer.
//
// This is the program's one integer reader; each caller decides what a refusal
// means.
std::optional<std::int32_t> readInteger(std::string_view text);

// readInteger for a text that must be an integer: any other text raises
// EConvertError "'text' is not a valid integer value", the text up to its first
// NUL.
std::int32_t toInteger(std::string_view text);
