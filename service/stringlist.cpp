#include "stringlist.h"

#include "errors.h"

const std::string& StringList::operator[](int index) const
{
    if (index < 0 || index >= count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[static_cast<std::size_t>(index)];
}
