#pragma once

#include "stringlist.h"

#include <string_view>

// A list reply of the service (the track list, the link list): its body, as it
// arrived, read into items.
//
// The body is UTF-8. One that holds a malformed or truncated sequence, or a
// character beyond U+FFFF (four bytes), gives no items at all. Otherwise it is
// converted to code page 936, a character the code page lacks becoming "?", and
// the text ends at its first NUL. It splits into items at "|", CR and LF,
// stepping over whole characters, so the second byte of a double-byte character
// never splits. A ' or " opens a run that only the same character closes; inside
// it nothing splits and the other quote is ordinary. The quotes stay in the
// item, which goes on after the run up to the next separator; a run never closed
// takes the rest of the text. Nothing is trimmed, and empty items are dropped.
//
// The items are appended to items, in order.
void readReplyList(std::string_view body, StringList& items);
