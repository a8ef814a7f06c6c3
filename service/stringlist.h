#pragma once

#include "errors.h"

#include <string>
#include <utility>
#include <vector>

// A plain list of texts: items stay in the order added, duplicates included.
// Reading beyond its end raises EStringListError.
class StringList {
public:
    void add(std::string item) { items_.push_back(std::move(item)); }
    void clear() { items_.clear(); }
    int count() const { return static_cast<int>(items_.size()); }

    // Raises EStringListError "List index out of bounds (N)" for an index outside the list.
    const std::string& operator[](int index) const;

private:
    std::vector<std::string> items_;
};

// The error of an index outside a list of texts: "List index out of bounds (N)".
EStringListError listIndexError(int index);
