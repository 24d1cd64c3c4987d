/*
 * Reads one line of JSON into flat tables without building a tree. `read` empties the tables and
 * runs the library's event parser, whose events `Events` turns into the top value, the members of
 * a top object and the elements of lists directly under those members. Anything nested deeper is
 * still checked as JSON but not stored. Texts are copied into one buffer that the values point
 * into, so the values hold only until the next `read`. A refused line comes back as a
 * `JsonRefusal`.
 */
#include "tools/json_line.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace zp::tools {

namespace {

using Json = nlohmann::json;

// A library message as a part of the tool's own: without the library's
// prefix and place (the tool gives the column), bytes that are no
// printable ASCII spelled out, and not too long.
std::string plainWords(const std::string& message) {
    std::string words = message;
    if (const std::size_t column = words.find(", column "); column != std::string::npos)
        if (const std::size_t colon = words.find(": ", column); colon != std::string::npos) words.erase(0, colon + 2);
    if (words.rfind("syntax error while parsing ", 0) == 0)
        if (const std::size_t dash = words.find(" - "); dash != std::string::npos) words.erase(0, dash + 3);
    std::string shown;
    for (const char c : words) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        }
    }
    // 117 bytes and three dots make exactly 120, the longest text let through uncut.
    if (shown.size() > 120) shown = shown.substr(0, 117) + "...";
    return shown;
}

}  // namespace

// The reader's events, put into the line's values as they come: depth 1 is
// the line's own value, 2 a member's value, 3 a list element's.
class JsonLine::Events final : public nlohmann::json_sax<Json> {
public:
    explicit Events(JsonLine& line) : line_(line) {}
    std::optional<JsonRefusal> refusal;

    bool null() override { return scalar(JsonValue{}); }
    bool boolean(bool truth) override {
        JsonValue value;
        value.kind = JsonKind::boolean;
        value.truth = truth;
        return scalar(value);
    }
    // The parser sends only integers with a minus sign here; they fit 64 bits, so no written form
    // is kept and `shownValue` spells them from `integer`.
    bool number_integer(number_integer_t number) override {
        JsonValue value;
        value.kind = JsonKind::number;
        value.whole = true;
        value.integer = number;
        value.number = static_cast<double>(number);
        return scalar(value);
    }
    bool number_unsigned(number_unsigned_t number) override {
        JsonValue value;
        value.kind = JsonKind::number;
        // 9223372036854775807 is the last value that fits `integer`. One more is still a number,
        // but not `whole`: `integer` becomes 0 and the exact digits remain only in `written`.
        value.whole = number <= static_cast<number_unsigned_t>(INT64_MAX);
        value.integer = value.whole ? static_cast<std::int64_t>(number) : 0;
        value.number = static_cast<double>(number);
        value.written = keep(std::to_string(number));
        return scalar(value);
    }
    // Integers too large for 64 bits also arrive here, as do `1.0` and `1e2`; `written` keeps the
    // spelling that the double may lose.
    bool number_float(number_float_t number, const string_t& written) override {
        JsonValue value;
        value.kind = JsonKind::number;
        value.number = number;
        value.written = keep(written);
        return scalar(value);
    }
    bool string(string_t& text) override {
        JsonValue value;
        value.kind = JsonKind::string;
        value.text = keep(text);
        return scalar(value);
    }
    bool binary(binary_t&) override { return scalar(JsonValue{}); }
    bool key(string_t& name) override {
        // Names inside nested objects are dropped, as their values are never stored.
        if (depth_ == 1) name_ = keep(name);
        return true;
    }
    bool start_object(std::size_t) override { return open(JsonKind::object); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(JsonKind::list); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) override {
        // 406 is the library's error for a number beyond a double's range. In `[1e999]` the reader
        // stands at 6 and the token has 5 bytes, so 6 + 1 - 5 gives 2, the column where the number
        // starts.
        if (error.id == 406) {
            // The place is where the reader stands: behind the number.
            refusal = JsonRefusal{JsonRefusal::Why::numberTooLarge, position + 1 - std::min(position, token.size()), token};
        } else {
            refusal = JsonRefusal{JsonRefusal::Why::notJson, position, plainWords(error.what())};
        }
        return false;
    }

private:
    // A copy of `text` among the line's texts, for as long as the line's values live.
    std::string_view keep(const std::string& text) {
        // The buffer must not grow while a line is being read: moving it would leave the views
        // already handed out pointing at freed memory. `read` sizes it beforehand, and a text that
        // would not fit throws instead.
        std::string& kept = line_.text_;
        // Each text is at most as long as the line's bytes that spell it.
        if (line_.textUsed_ + text.size() > kept.size()) throw std::logic_error("a JSON line's texts outgrow the line");
        text.copy(kept.data() + line_.textUsed_, text.size());
        const std::string_view view(kept.data() + line_.textUsed_, text.size());
        line_.textUsed_ += text.size();
        return view;
    }

    bool scalar(const JsonValue& value) {
        place(value);
        return true;
    }
    // A value at the depth the events have reached.
    void place(const JsonValue& value) {
        if (depth_ == 0) {
            line_.top_ = value;
        } else if (depth_ == 1 && topIsObject_) {
            // The member's name came with the `key` event just before. When the line's top value
            // is a list, its elements match no branch and are dropped.
            line_.members_.push_back({name_, value});
        } else if (depth_ == 2 && inMemberList_) {
            line_.elements_.push_back(value);
            ++line_.members_.back().value.count;
        }
    }
    bool open(JsonKind kind) {
        if (depth_ >= kMaxDepth) {
            refusal = JsonRefusal{JsonRefusal::Why::tooDeep, 0, {}};
            return false;
        }
        JsonValue value;
        value.kind = kind;
        if (depth_ == 0) topIsObject_ = kind == JsonKind::object;
        // An index rather than a pointer, since `elements_` may move as it grows. For
        // `{"a":[1,2],"b":[3]}`, `a` gets first 0 and count 2, `b` first 2 and count 1.
        value.first = static_cast<std::uint32_t>(line_.elements_.size());
        // Placed before the depth goes up, so a list or object is stored as a value of what
        // encloses it, not as its own content.
        place(value);
        if (depth_ == 1 && topIsObject_ && kind == JsonKind::list) inMemberList_ = true;
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        // Only the return to depth 1 ends a member's list; closing a list nested in it returns to
        // depth 2, and the elements that follow still count.
        if (depth_ == 1) inMemberList_ = false;
        return true;
    }

    JsonLine& line_;
    int depth_ = 0;
    bool topIsObject_ = false;
    bool inMemberList_ = false;
    std::string_view name_;
};

std::string shownValue(const JsonValue& value) {
    switch (value.kind) {
        case JsonKind::null: return "null";
        case JsonKind::boolean: return value.truth ? "true" : "false";
        case JsonKind::number: return value.written.empty() ? std::to_string(value.integer) : std::string(value.written);
        case JsonKind::string: return "\"" + plainWords(std::string(value.text)) + "\"";
        case JsonKind::list: return "a list";
        case JsonKind::object: break;
    }
    return "an object";
}

JsonLine::JsonLine() = default;
JsonLine::~JsonLine() = default;

std::optional<JsonRefusal> JsonLine::read(std::string_view line) {
    // Strings and names are never longer than the line that spells them.
    if (text_.size() < line.size()) text_.resize(line.size());
    textUsed_ = 0;
    top_ = JsonValue{};
    members_.clear();
    elements_.clear();
    Events events(*this);
    // The parser takes the whole line as one value, so `{} {}` is refused for what follows the
    // first. After a refusal the tables may hold the values read up to that point; only an empty
    // result means they are complete.
    const bool whole = Json::sax_parse(line.begin(), line.end(), &events);
    if (whole) return std::nullopt;
    if (events.refusal) return events.refusal;
    return JsonRefusal{JsonRefusal::Why::notJson, line.size(), "not one JSON value"};
}

}  // namespace zp::tools
