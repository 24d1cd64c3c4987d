#pragma once
// Passwords of the gateway's users, kept only as Argon2id hashes (libsodium's
// encoded form, which carries its own salt and costs), and the random
// tokens of logins.

#include <string>
#include <string_view>

namespace zp::web {

// Prepares libsodium; a std::runtime_error when it cannot (no randomness).
// Every function below calls it.
void initialiseCrypto();

// Why a new password is refused, in a sentence; empty when it is fine. A
// password is 8 to 1024 characters with no line break or NUL in it.
std::string whyPasswordRefused(std::string_view password);

// The Argon2id hash of the password with a fresh salt, at libsodium's
// interactive costs (64 MiB, 2 passes).
std::string hashPassword(std::string_view password);

// Whether the password is the one `hash` was made from. A hash that is no
// Argon2id hash matches nothing.
bool passwordMatches(std::string_view hash, std::string_view password);

// Spends the time and memory of one check against no user, so that an
// unknown name is answered as slowly as a wrong password.
void checkAgainstNobody(std::string_view password);

// 256 random bits, as 64 hexadecimal digits.
std::string randomToken();

// A one-way digest of a token (hexadecimal), so that what the server keeps
// cannot be replayed as a cookie.
std::string tokenDigest(std::string_view token);

// Equality that takes the same time wherever the texts differ.
bool equalInConstantTime(std::string_view a, std::string_view b);

}  // namespace zp::web
