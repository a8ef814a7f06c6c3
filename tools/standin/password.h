#pragma once

#include <string>
#include <string_view>

namespace standin {

// A salted Argon2 hash of the password in libsodium's string form, at its
// interactive limits; the password itself is kept nowhere.
std::string hashPassword(std::string_view password);

// Whether the password is the one hash was made from.
bool passwordMatches(const std::string& hash, std::string_view password);

} // namespace standin
