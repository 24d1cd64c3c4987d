#pragma once
// Keys as the PC gives them: one character, or character 0 followed by the
// scan code for function and cursor keys. A waiting program blocks in the
// operating system between keys; nothing here spins.

#include <chrono>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zp {

using Key = std::string;

namespace keys {
inline Key scan(int code) { return Key{'\0', static_cast<char>(code)}; }
inline const Key F1 = scan(59);
inline const Key F2 = scan(60);
inline const Key Up = scan(72);
inline const Key PgUp = scan(73);
inline const Key Left = scan(75);
inline const Key Right = scan(77);
inline const Key Down = scan(80);
inline const Key PgDn = scan(81);
inline const Key Home = scan(71);
inline const Key End = scan(79);
inline const Key Enter = "\r";
inline const Key Backspace = "\b";
inline const Key Esc = "\x1b";
inline const Key Tab = "\t";
}  // namespace keys

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Blocks until a key arrives.
    virtual Key waitKey() = 0;
    // Waits at most `timeout`; an empty key when none came.
    virtual Key waitKey(std::chrono::milliseconds timeout) = 0;
};

// Thrown by the scripted keyboard when a test did not give enough keys.
struct KeysExhausted : std::logic_error {
    KeysExhausted() : std::logic_error("scripted keyboard: the program asked for a key after the script ran out") {}
};

// Keys for tests. A timed wait with the script empty returns "no key" a
// limited number of times, then fails like an untimed one, so a loop that
// waits for a key without end is caught.
class ScriptedKeyboard final : public Keyboard {
public:
    ScriptedKeyboard() = default;
    explicit ScriptedKeyboard(std::vector<Key> keys) : keys_(keys.begin(), keys.end()) {}

    ScriptedKeyboard& then(const Key& key) { keys_.push_back(key); return *this; }
    // Each character of text as its own key.
    ScriptedKeyboard& type(std::string_view text);

    Key waitKey() override;
    Key waitKey(std::chrono::milliseconds timeout) override;

    // Called before each key is handed out (with the key); lets a test look at
    // the screen at that moment.
    std::function<void(const Key&)> beforeKey;
    // How many timed waits with nothing in the script answer "no key".
    int idleAnswers = 8;

    std::size_t remaining() const { return keys_.size(); }

private:
    std::deque<Key> keys_;
};

}  // namespace zp
