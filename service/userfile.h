#pragma once

#include <cstdint>

// The user file keeps the login across runs: in the program's folder, one
// section with the user id, the user name and the id's check value.
namespace userfile {

inline constexpr char kFileName[] = "user.ini";
inline constexpr char kSection[] = "user";
inline constexpr char kUid[] = "uid";
inline constexpr char kUserName[] = "username";
inline constexpr char kUidKey[] = "uidkey";

// The check value stored beside a user id: the id times a multiplier, keeping the
// low 32 bits as a signed number, then the remainder of that by a modulus,
// truncated toward zero (so it may be negative). Both constants are build
// settings (see the README).
std::int32_t checkValue(std::int32_t uid);

} // namespace userfile
