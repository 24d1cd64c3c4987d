#include "platform/terminal/keyboard.h"

namespace zp {

ScriptedKeyboard& ScriptedKeyboard::type(std::string_view text) {
    for (char ch : text) keys_.push_back(Key(1, ch));
    return *this;
}

Key ScriptedKeyboard::waitKey() {
    if (keys_.empty()) throw KeysExhausted{};
    Key key = keys_.front();
    keys_.pop_front();
    if (beforeKey) beforeKey(key);
    return key;
}

Key ScriptedKeyboard::waitKey(std::chrono::milliseconds) {
    if (keys_.empty()) {
        if (idleAnswers-- > 0) return Key{};
        throw KeysExhausted{};
    }
    return waitKey();
}

}  // namespace zp
