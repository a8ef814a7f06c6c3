#include "invariant.h"

#include "codepage.h"
#include "replylist.h"
#include "stringlist.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// A list reply's body as the service sends it. Besides faults: a body that is
// not UTF-8 up to U+FFFF gives no items, and no item is empty or holds a NUL.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    StringList items;
    readReplyList(body, items);
    require(cp936::isBmpUtf8(body) || items.count() == 0, "a malformed body gives no items");
    for (int i = 0; i < items.count(); ++i)
        require(!items[i].empty() && items[i].find('\0') == std::string_view::npos, "items are non-empty, NUL-free");
    return 0;
}
