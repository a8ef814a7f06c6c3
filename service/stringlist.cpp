/*
 * Reads a list item after checking the signed index, since the cast would turn -1 into a huge one.
 */
#include "stringlist.h"

const std::string& StringList::operator[](int index) const
{
    if (index < 0 || index >= count())
        throw listIndexError(index);
    return items_[static_cast<std::size_t>(index)];
}

EStringListError listIndexError(int index)
{
    return EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}
