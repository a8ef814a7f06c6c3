#pragma once

#include <string_view>

// What a track may hold, both texts as UTF-8.
namespace standin {

// The keyword goes into the track list reply, which the client splits at "|"
// and line breaks and reads quotes in, and from which it reads no character
// beyond U+FFFF; control characters have no place in it or in a page. Empty
// or malformed text is refused too.
bool acceptableKeyword(std::string_view text);

// The website also goes into the result entries, where the client looks for
// its bytes as they are: "<", ">" and "&" would have to be escaped there, and a
// blank ends a Google entry's address.
bool acceptableWebsite(std::string_view text);

} // namespace standin
