/*
 * Hashes and checks passwords with libsodium, initialising the library before each use. A fresh
 * salt makes every hash differ, so stored hashes can be compared only through passwordMatches.
 */
#include "password.h"

#include <stdexcept>

#include <sodium.h>

namespace standin {

namespace {

void initialiseSodium()
{
    // Safe to call from every thread and more than once.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be initialised");
}

} // namespace

std::string hashPassword(std::string_view password)
{
    initialiseSodium();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("no memory to hash a password");
    // The hash is NUL-terminated within the buffer, so the conversion stops at its end.
    return hash;
}

bool passwordMatches(const std::string& hash, std::string_view password)
{
    initialiseSodium();
    // A malformed hash also gives false.
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

} // namespace standin
