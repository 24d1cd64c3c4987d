// The record readers of zpctl dump on any bytes, as each of the files it
// knows (the first byte picks the name). Checked:
// - every line is one JSON object of printable ASCII, numbered on from the
//   first record or slot without a gap;
// - whatever the password bytes of ZPDCOMM.CMD hold, the dump is the same;
// - a name with no known layout prints nothing;
// - the dump loaded back over the file (zpctl load) leaves every byte as it was.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/core/errors.h"
#include "platform/files/dos_path.h"
#include "platform/files/rewrite.h"
#include "platform/files/whole_file.h"
#include "system_options/layouts.h"
#include "tools/commands.h"

namespace {

using zp::fuzz::require;

// The names dump knows, some in other cases, and one it does not.
constexpr std::string_view kNames[] = {
    "ZPD010",      "ZPD050",    "ZPDMISC.001", "ZPD006", "ZPD000", "ZPDRING2.001", "ZPDRING.001",
    "ZPDAYSTK.001", "ZPDPAY.001", "ZPDINVT.001", "RPTDIR", "ZPD111", "ZPDCOMM.CMD",  "zpd010",
    "zpdring.002", "ZpdComm.Cmd", "ZPD999",
    "ZPDCREF.004", "ZPD056.004", "ZPDHACT.004", "ZPDJCODE.004", "ZPDPCT",
};

// A JSON value as RFC 8259 spells it, read from `at`; false when it is none.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    bool wholeObject() {
        if (peek() != '{') return false;
        return value() && at_ == text_.size();
    }

private:
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    bool eat(char c) {
        if (peek() != c) return false;
        ++at_;
        return true;
    }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    bool digits() {
        if (!isDigit(peek())) return false;
        while (isDigit(peek())) ++at_;
        return true;
    }

    bool value() {
        if (++depth_ > 8) return false;
        bool ok = false;
        switch (peek()) {
            case '{': ok = members('{', '}', true); break;
            case '[': ok = members('[', ']', false); break;
            case '"': ok = string(); break;
            case 't': ok = word("true"); break;
            default: ok = number(); break;
        }
        --depth_;
        return ok;
    }
    bool members(char open, char close, bool named) {
        eat(open);
        if (eat(close)) return true;
        do {
            if (named && !(string() && eat(':'))) return false;
            if (!value()) return false;
        } while (eat(','));
        return eat(close);
    }
    bool word(std::string_view w) {
        if (text_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }
    bool string() {
        if (!eat('"')) return false;
        while (at_ < text_.size() && text_[at_] != '"') {
            const auto c = static_cast<unsigned char>(text_[at_++]);
            if (c < 0x20) return false;
            if (c != '\\') continue;
            const char escape = peek();
            ++at_;
            if (escape == 'u') {
                for (int i = 0; i < 4; ++i, ++at_) {
                    const char h = peek();
                    if (!isDigit(h) && !(h >= 'a' && h <= 'f') && !(h >= 'A' && h <= 'F')) return false;
                }
            } else if (std::string_view("\"\\/bfnrt").find(escape) == std::string_view::npos) {
                return false;
            }
        }
        return eat('"');
    }
    bool number() {
        eat('-');
        if (eat('0')) {
            if (isDigit(peek())) return false;
        } else if (!digits()) {
            return false;
        }
        if (eat('.') && !digits()) return false;
        if (eat('e') || eat('E')) {
            if (!eat('+')) eat('-');
            if (!digits()) return false;
        }
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    int depth_ = 0;
};

std::string dumped(std::string_view name, const std::vector<std::uint8_t>& file, bool& known) {
    std::ostringstream out;
    known = zp::tools::dumpFileRecords(std::string(name), file, out);
    return out.str();
}

// Every line a JSON object; "record" and "slot" numbers go on by one.
void requireWellFormedLines(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    long lastRecord = 0;
    long lastSlot = 0;
    while (std::getline(lines, line)) {
        for (char c : line) require(c >= 0x20 && c < 0x7F, "a dump line is printable ASCII", line);
        require(JsonReader(line).wholeObject(), "a dump line is one JSON object", line);
        const auto numbered = [&](std::string_view key, long& last) {
            if (line.rfind(key, 0) != 0) return;
            const long number = std::stol(line.substr(key.size()));
            require(last == 0 || number == last + 1, "records are numbered without a gap", line);
            last = number;
        };
        numbered("{\"record\":", lastRecord);
        numbered("{\"slot\":", lastSlot);
    }
    require(text.empty() || text.back() == '\n', "every line of the dump ends");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view name = kNames[data[0] % std::size(kNames)];
    std::vector<std::uint8_t> file(data + 1, data + size);

    bool known = false;
    const std::string text = dumped(name, file, known);
    if (!known) {
        require(text.empty(), "a name with no known layout prints nothing");
        return 0;
    }
    requireWellFormedLines(text);

    // Loaded back over the file, the dump changes nothing.
    static const zp::fuzz::ScratchDirectory scratch;
    const std::filesystem::path path = scratch.path() / std::string(name);
    zp::writeFileAtomically(path, file, zp::DiskSync::skip);
    std::istringstream lines(text);
    std::ostringstream out, err;
    require(zp::tools::loadCommand({path.string()}, lines, out, err) == 0, "a dump loads back", err.str());
    require(zp::readRegularFile(path) == file, "a dump loaded back leaves the file as it was");

    if (zp::equalIgnoringCase(name, "ZPDCOMM.CMD")) {
        namespace modem = zp::systemOptions::modemSetupRecord;
        const auto& password = modem::communicationsPassword;
        for (std::size_t start = 0; start < file.size(); start += modem::recordLength) {
            for (int i = 0; i < password.width; ++i) {
                const std::size_t at = start + static_cast<std::size_t>(password.first - 1 + i);
                if (at < file.size()) file[at] = static_cast<std::uint8_t>(file[at] ^ 0x5A);
            }
        }
        bool stillKnown = false;
        require(dumped(name, file, stillKnown) == text, "the password bytes never change the dump");
    }
    return 0;
}
