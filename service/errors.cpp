/*
 * Keeps an exception's message and decides whether error box text still needs a full stop:
 * "Failed" gains one, "Failed!" does not.
 */
#include "errors.h"

#include "codepage.h"

#include <utility>

Exception::Exception(std::string message) : message_(std::move(message)) {}

std::string errorBoxText(std::string_view message)
{
    std::string text(message);
    const std::string_view last = cp936::lastCharacter(message);
    if (!last.empty() && (last.size() > 1 || static_cast<unsigned char>(last.front()) > '.'))
        text += '.';
    return text;
}
