#include "tools/json_line.h"

#include <charconv>
#include <cstdio>
#include <system_error>
#include <utility>

namespace zp::tools {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string shown(char c) {
    const auto byte = static_cast<unsigned char>(c);
    char text[16];
    if (byte > 0x20 && byte < 0x7F)
        std::snprintf(text, sizeof text, "'%c'", c);
    else
        std::snprintf(text, sizeof text, "byte 0x%02X", byte);
    return text;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// How many bytes the UTF-8 character starting at `text` takes; 0 when the
// bytes there are not one (overlong forms and surrogates included).
std::size_t utf8Length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const auto follows = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
        return byte(i) >= low && byte(i) <= high;
    };
    const unsigned lead = byte(0);
    if (lead >= 0xC2 && lead <= 0xDF) return follows(1) ? 2 : 0;
    if (lead == 0xE0) return follows(1, 0xA0) && follows(2) ? 3 : 0;
    if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) return follows(1) && follows(2) ? 3 : 0;
    if (lead == 0xED) return follows(1, 0x80, 0x9F) && follows(2) ? 3 : 0;
    if (lead == 0xF0) return follows(1, 0x90) && follows(2) && follows(3) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3) return follows(1) && follows(2) && follows(3) ? 4 : 0;
    if (lead == 0xF4) return follows(1, 0x80, 0x8F) && follows(2) && follows(3) ? 4 : 0;
    return 0;
}

std::size_t putUtf8(char* out, char32_t code) {
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | code >> 6);
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | code >> 12);
        out[1] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | code >> 18);
    out[1] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

// Whether a number the double cannot hold is too large (rather than too
// small, which is zero): where its first digit that is not 0 stands.
bool isTooLarge(std::string_view number) {
    std::size_t at = number.size() > 0 && number[0] == '-' ? 1 : 0;
    long exponent = 0;
    const std::size_t mark = number.find_first_of("eE");
    if (mark != std::string_view::npos) {
        std::size_t e = mark + 1;
        const bool negative = e < number.size() && number[e] == '-';
        if (e < number.size() && (number[e] == '-' || number[e] == '+')) ++e;
        for (; e < number.size(); ++e) exponent = std::min(exponent * 10 + (number[e] - '0'), 1000000L);
        if (negative) exponent = -exponent;
    }
    const std::string_view mantissa = number.substr(at, mark == std::string_view::npos ? number.npos : mark - at);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    for (std::size_t i = 0; i < mantissa.size(); ++i) {
        if (mantissa[i] == '.' || mantissa[i] == '0') continue;
        const long place = i < point ? static_cast<long>(point - i) - 1 : -static_cast<long>(i - point);
        return place + exponent > 0;
    }
    return false;
}

}  // namespace

bool JsonLine::fail(JsonRefusal::Why why, std::string what) {
    if (!refusal_) refusal_ = JsonRefusal{why, at_ + 1, std::move(what)};
    return false;
}

std::optional<JsonRefusal> JsonLine::read(std::string_view line) {
    line_ = line;
    at_ = 0;
    if (unescaped_.size() < line.size()) unescaped_.resize(line.size());
    unescapedUsed_ = 0;
    top_ = JsonValue{};
    members_.clear();
    elements_.clear();
    refusal_.reset();
    if (readValue(top_, 1)) {
        skipBlanks();
        if (at_ < line_.size()) notJson(shown(line_[at_]) + " after the value's end");
    }
    return refusal_;
}

void JsonLine::skipBlanks() {
    while (at_ < line_.size()) {
        const char c = line_[at_];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return;
        ++at_;
    }
}

bool JsonLine::readValue(JsonValue& value, int depth) {
    if (depth > kMaxDepth) return fail(JsonRefusal::Why::tooDeep, {});
    skipBlanks();
    if (at_ >= line_.size()) return notJson("the line ends where a value should be");
    const std::size_t start = at_;
    bool ok = false;
    switch (line_[at_]) {
        case '{': ok = readObject(value, depth); break;
        case '[': ok = readList(value, depth); break;
        case '"':
            value.kind = JsonKind::string;
            ok = readString(value.text);
            break;
        case 't':
            value.kind = JsonKind::boolean;
            value.truth = true;
            ok = readWord("true");
            break;
        case 'f':
            value.kind = JsonKind::boolean;
            ok = readWord("false");
            break;
        case 'n': ok = readWord("null"); break;
        default:
            if (line_[at_] == '-' || isDigit(line_[at_])) {
                ok = readNumber(value);
            } else {
                ok = notJson("no value starts with " + shown(line_[at_]));
            }
    }
    value.written = line_.substr(start, at_ - start);
    return ok;
}

bool JsonLine::readObject(JsonValue& value, int depth) {
    value.kind = JsonKind::object;
    ++at_;
    skipBlanks();
    if (at_ < line_.size() && line_[at_] == '}') {
        ++at_;
        return true;
    }
    for (;;) {
        skipBlanks();
        if (at_ >= line_.size() || line_[at_] != '"') return notJson("a name in quotes should be here");
        JsonMember member;
        if (!readString(member.name)) return false;
        skipBlanks();
        if (at_ >= line_.size() || line_[at_] != ':') return notJson("':' should follow the name");
        ++at_;
        if (!readValue(member.value, depth + 1)) return false;
        // Only the line's own object keeps its members.
        if (depth == 1) members_.push_back(member);
        skipBlanks();
        if (at_ < line_.size() && line_[at_] == ',') {
            ++at_;
            continue;
        }
        if (at_ < line_.size() && line_[at_] == '}') {
            ++at_;
            return true;
        }
        return notJson("',' or '}' should be here");
    }
}

bool JsonLine::readList(JsonValue& value, int depth) {
    value.kind = JsonKind::list;
    // Only a list that is a member of the line's object keeps its elements.
    const bool keep = depth == 2;
    value.first = static_cast<std::uint32_t>(elements_.size());
    ++at_;
    skipBlanks();
    if (at_ < line_.size() && line_[at_] == ']') {
        ++at_;
        return true;
    }
    for (;;) {
        JsonValue element;
        if (!readValue(element, depth + 1)) return false;
        if (keep) {
            elements_.push_back(element);
            ++value.count;
        }
        skipBlanks();
        if (at_ < line_.size() && line_[at_] == ',') {
            ++at_;
            continue;
        }
        if (at_ < line_.size() && line_[at_] == ']') {
            ++at_;
            return true;
        }
        return notJson("',' or ']' should be here");
    }
}

bool JsonLine::checkUtf8() {
    const std::size_t length = utf8Length(line_.substr(at_));
    if (length == 0) return notJson("a text holds bytes that are not UTF-8");
    at_ += length;
    return true;
}

bool JsonLine::readString(std::string_view& text) {
    ++at_;
    const std::size_t start = at_;
    // Most texts have no escape: they are the line's own bytes.
    while (at_ < line_.size()) {
        const auto c = static_cast<unsigned char>(line_[at_]);
        if (c == '"') {
            text = line_.substr(start, at_ - start);
            ++at_;
            return true;
        }
        if (c == '\\') break;
        if (c < 0x20) return notJson("a text holds " + shown(static_cast<char>(c)) + "; write it as an escape (\\u00..)");
        if (c >= 0x80) {
            if (!checkUtf8()) return false;
        } else {
            ++at_;
        }
    }
    if (at_ >= line_.size()) return notJson("the line ends inside a text");

    char* const out = unescaped_.data();
    const std::size_t begin = unescapedUsed_;
    std::size_t used = begin;
    line_.substr(start, at_ - start).copy(out + used, at_ - start);
    used += at_ - start;
    while (at_ < line_.size()) {
        const auto c = static_cast<unsigned char>(line_[at_]);
        if (c == '"') {
            text = std::string_view(out + begin, used - begin);
            unescapedUsed_ = used;
            ++at_;
            return true;
        }
        if (c == '\\') {
            if (!readEscape(used)) return false;
            continue;
        }
        if (c < 0x20) return notJson("a text holds " + shown(static_cast<char>(c)) + "; write it as an escape (\\u00..)");
        const std::size_t from = at_;
        if (c >= 0x80) {
            if (!checkUtf8()) return false;
        } else {
            ++at_;
        }
        line_.substr(from, at_ - from).copy(out + used, at_ - from);
        used += at_ - from;
    }
    return notJson("the line ends inside a text");
}

// An escape at `at_`, its character put at `out` in the unescaped text.
bool JsonLine::readEscape(std::size_t& out) {
    char* const text = unescaped_.data();
    const auto hex4 = [&](std::size_t from) -> long {
        if (from + 4 > line_.size()) return -1;
        long code = 0;
        for (std::size_t i = from; i < from + 4; ++i) {
            const int digit = hexValue(line_[i]);
            if (digit < 0) return -1;
            code = code << 4 | digit;
        }
        return code;
    };
    if (at_ + 1 >= line_.size()) return notJson("the line ends inside a text");
    const char kind = line_[at_ + 1];
    static constexpr std::string_view kSimple = "\"\\/bfnrt";
    static constexpr std::string_view kMeans = "\"\\/\b\f\n\r\t";
    if (const std::size_t which = kSimple.find(kind); which != std::string_view::npos) {
        text[out++] = kMeans[which];
        at_ += 2;
        return true;
    }
    if (kind != 'u') return notJson(std::string{'\\', kind} + " is no escape");
    long code = hex4(at_ + 2);
    if (code < 0) return notJson("\\u takes four hex digits");
    at_ += 6;
    if (code >= 0xDC00 && code <= 0xDFFF) return notJson("a second half of a UTF-16 pair stands alone");
    if (code >= 0xD800 && code <= 0xDBFF) {
        const long low = at_ + 1 < line_.size() && line_[at_] == '\\' && line_[at_ + 1] == 'u' ? hex4(at_ + 2) : -1;
        if (low < 0xDC00 || low > 0xDFFF) return notJson("a first half of a UTF-16 pair stands alone");
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        at_ += 6;
    }
    out += putUtf8(text + out, static_cast<char32_t>(code));
    return true;
}

bool JsonLine::readWord(std::string_view word) {
    if (line_.substr(at_, word.size()) != word) return notJson("no value starts with " + shown(line_[at_]));
    at_ += word.size();
    return true;
}

bool JsonLine::readNumber(JsonValue& value) {
    value.kind = JsonKind::number;
    const std::size_t start = at_;
    const auto digits = [&] {
        const std::size_t from = at_;
        while (at_ < line_.size() && isDigit(line_[at_])) ++at_;
        return at_ > from;
    };
    if (line_[at_] == '-') ++at_;
    if (at_ < line_.size() && line_[at_] == '0') {
        ++at_;
    } else if (!digits()) {
        return notJson("a number needs a digit after its '-'");
    }
    bool whole = true;
    if (at_ < line_.size() && line_[at_] == '.') {
        ++at_;
        whole = false;
        if (!digits()) return notJson("a number needs a digit after its '.'");
    }
    if (at_ < line_.size() && (line_[at_] == 'e' || line_[at_] == 'E')) {
        ++at_;
        whole = false;
        if (at_ < line_.size() && (line_[at_] == '+' || line_[at_] == '-')) ++at_;
        if (!digits()) return notJson("a number needs a digit in its exponent");
    }
    const std::string_view number = line_.substr(start, at_ - start);
    const char* const first = number.data();
    const char* const last = number.data() + number.size();
    if (whole) {
        const auto [end, error] = std::from_chars(first, last, value.integer);
        if (error == std::errc() && end == last) {
            value.whole = true;
            value.number = static_cast<double>(value.integer);
            return true;
        }
    }
    const auto [end, error] = std::from_chars(first, last, value.number);
    if (error == std::errc::result_out_of_range) {
        if (isTooLarge(number)) {
            at_ = start;
            return fail(JsonRefusal::Why::numberTooLarge, std::string(number));
        }
        value.number = number[0] == '-' ? -0.0 : 0.0;
    } else if (error != std::errc() || end != last) {
        return notJson("a number that cannot be read");
    }
    return true;
}

}  // namespace zp::tools
