/*
 * Hashes and checks passwords with Argon2id, and makes and digests random login tokens, all
 * through libsodium. The functions that hash, verify or draw random bytes go through
 * initialiseCrypto first, so a caller needs no set-up step. A stored hash describes itself:
 * hashPassword leaves salt and costs in the string, and passwordMatches has them read back from
 * there.
 */
#include "web/password_hash.h"

#include <sodium.h>

#include <array>
#include <mutex>
#include <stdexcept>

namespace zp::web {

namespace {

constexpr std::size_t kShortestPassword = 8;
constexpr std::size_t kLongestPassword = 1024;

std::string hex(const unsigned char* bytes, std::size_t length) {
    // sodium_bin2hex also writes a closing zero, so 32 bytes need a buffer of 65, and pop_back
    // leaves the 64 digits.
    std::string out(length * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, length);
    out.pop_back();
    return out;
}

}  // namespace

void initialiseCrypto() {
    static std::once_flag once;
    static bool ready = false;
    // sodium_init returns 1 when the library was already set up, so only a negative result is a
    // failure. The failure is remembered: call_once does not run the lambda again, and later calls
    // throw too.
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

std::string whyPasswordRefused(std::string_view password) {
    if (password.empty()) return "the password is empty";
    if (password.size() < kShortestPassword)
        return "a password needs at least " + std::to_string(kShortestPassword) + " characters";
    if (password.size() > kLongestPassword)
        return "a password may have at most " + std::to_string(kLongestPassword) + " characters";
    // The explicit length 3 keeps the NUL in the set; taken as a C string, the literal would end
    // before it.
    if (password.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos)
        return "a password may not hold a line break";
    return {};
}

std::string hashPassword(std::string_view password) {
    initialiseCrypto();
    std::array<char, crypto_pwhash_STRBYTES> encoded{};
    if (crypto_pwhash_str_alg(encoded.data(), password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("not enough memory to hash the password");
    return std::string(encoded.data());
}

bool passwordMatches(std::string_view hash, std::string_view password) {
    initialiseCrypto();
    // The size limit leaves at least one zero behind the copied hash, which
    // crypto_pwhash_str_verify needs because it takes a C string.
    if (hash.size() >= crypto_pwhash_STRBYTES || !hash.starts_with(crypto_pwhash_argon2id_STRPREFIX)) return false;
    std::array<char, crypto_pwhash_STRBYTES> encoded{};
    hash.copy(encoded.data(), hash.size());
    return crypto_pwhash_str_verify(encoded.data(), password.data(), password.size()) == 0;
}

void checkAgainstNobody(std::string_view password) {
    // A hash made once per process, of a password no one can type.
    static const std::string nobody = hashPassword(randomToken());
    passwordMatches(nobody, password);
}

std::string randomToken() {
    initialiseCrypto();
    std::array<unsigned char, 32> bits{};
    randombytes_buf(bits.data(), bits.size());
    std::string token = hex(bits.data(), bits.size());
    // A plain memset of an array about to go out of scope may be optimised away; sodium_memzero is
    // not.
    sodium_memzero(bits.data(), bits.size());
    return token;
}

std::string tokenDigest(std::string_view token) {
    initialiseCrypto();
    std::array<unsigned char, crypto_generichash_BYTES> digest{};
    // No key and no salt go in, so the same token gives the same digest each time and a digest can
    // be compared with a kept one.
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    return hex(digest.data(), digest.size());
}

bool equalInConstantTime(std::string_view a, std::string_view b) {
    // sodium_memcmp reads the same number of bytes from both sides, so unequal lengths have to be
    // turned away first.
    if (a.size() != b.size()) return false;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace zp::web
