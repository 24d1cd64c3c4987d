// The key decoder on any bytes a terminal may send. Besides not crashing:
// every key is one character other than 0, or 0 and a scan code; nothing is
// held after expire(); no more keys come out than bytes went in; and with
// the standard sequences the keys do not depend on how the bytes were split
// into reads.
//
// The first byte chooses the set-up: bit 0 a keyboard of one byte a
// character, bit 1 a terminal sequence of its own taken from the input.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/terminal/key_decoder.h"

namespace {

using zp::Key;
using zp::KeyDecoder;
using zp::fuzz::require;

// Latin-1: each upper byte stands for the character of the same number.
std::array<char32_t, 128> latin1UpperHalf() {
    std::array<char32_t, 128> half{};
    for (std::size_t i = 0; i < half.size(); ++i) half[i] = static_cast<char32_t>(0x80 + i);
    return half;
}

void requireWellFormed(const Key& key) {
    const bool character = key.size() == 1 && key[0] != '\0';
    const bool scanCode = key.size() == 2 && key[0] == '\0';
    require(character || scanCode, "a key is one character other than 0, or 0 and a scan code");
}

struct Setup {
    bool singleByte = false;
    std::string ownSequence;  // empty: none
};

KeyDecoder decoderFor(const Setup& setup) {
    KeyDecoder decoder;
    static const std::array<char32_t, 128> latin1 = latin1UpperHalf();
    if (setup.singleByte) decoder.useSingleByteCharset(latin1);
    if (!setup.ownSequence.empty()) decoder.addSequence(setup.ownSequence, zp::pc_keys::F7);
    return decoder;
}

// Every key the decoder gives for the bytes, fed in reads of `chunk` bytes
// (the whole at once for 0), then the wait for more running out.
std::vector<Key> decode(const Setup& setup, std::string_view bytes, std::size_t chunk) {
    KeyDecoder decoder = decoderFor(setup);
    std::vector<Key> keys;
    const auto take = [&] {
        while (auto key = decoder.next()) {
            requireWellFormed(*key);
            keys.push_back(*key);
        }
    };
    const std::size_t step = chunk == 0 ? bytes.size() : chunk;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        decoder.feed(bytes.substr(at, step));
        take();
    }
    decoder.expire();
    take();
    require(!decoder.pending(), "nothing is held after expire()");
    require(keys.size() <= bytes.size(), "no more keys than bytes");
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Setup setup;
    setup.singleByte = (data[0] & 1) != 0;
    std::string_view bytes = zp::fuzz::textOf(data + 1, size - 1);
    if ((data[0] & 2) != 0 && !bytes.empty()) {
        // The terminal's own sequence: Esc and up to 7 bytes of the input.
        const std::size_t length = std::min<std::size_t>(static_cast<std::uint8_t>(bytes[0]) % 8, bytes.size() - 1);
        setup.ownSequence = "\x1b" + std::string(bytes.substr(1, length));
        bytes.remove_prefix(1 + length);
    }

    const std::vector<Key> whole = decode(setup, bytes, 0);
    const std::vector<Key> byByte = decode(setup, bytes, 1);
    // A sequence of the terminal's own may begin another one, so only the
    // standard set promises keys independent of the reads.
    if (setup.ownSequence.empty()) {
        require(whole == byByte, "the same keys whether the bytes come at once or one by one");
        require(decode(setup, bytes, 3) == whole, "the same keys in reads of three bytes");
    }
    return 0;
}
