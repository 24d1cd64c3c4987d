#pragma once
// One line of JSON as `zpctl load` reads a record: read once, left to right,
// into values that point into the line. A line comes from anyone's editor or
// script, so the reader trusts nothing in it: lists and objects nest at most
// kMaxDepth deep (the reader's own depth is bounded by that, whatever the
// line holds), a number too large for a double is refused rather than made
// infinite, and text must be UTF-8. Each refusal says where on the line.
//
// Only what a record line can use is kept: the members of the object the
// line is, and the elements of a list that is a member's value. Anything
// nested deeper is read to the end (so that the line is known to be JSON)
// and kept only as its kind and its text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zp::tools {

enum class JsonKind : std::uint8_t { null, boolean, number, string, list, object };

struct JsonValue {
    JsonKind kind = JsonKind::null;
    bool truth = false;         // a boolean
    bool whole = false;         // a number written without fraction or exponent that fits `integer`
    std::int64_t integer = 0;   // a whole number
    double number = 0;          // every number (a whole one too)
    std::string_view written;   // the value as the line spells it
    std::string_view text;      // a string's characters, escapes resolved, as UTF-8
    std::uint32_t first = 0;    // a list: where its elements start in JsonLine::elements
    std::uint32_t count = 0;    // a list: how many
};

struct JsonMember {
    std::string_view name;  // escapes resolved
    JsonValue value;
};

struct JsonRefusal {
    enum class Why { notJson, tooDeep, numberTooLarge };
    Why why;
    std::size_t column;  // from 1, in bytes
    std::string what;    // notJson: what is wrong there; numberTooLarge: the number as written
};

class JsonLine {
public:
    static constexpr int kMaxDepth = 32;

    // Reads `line` (without its line end). The values read stay valid while
    // the line's text does, until the next read. Nothing when the line is
    // one JSON value; otherwise why not.
    std::optional<JsonRefusal> read(std::string_view line);

    const JsonValue& value() const { return top_; }
    // The object's members in the order written (a name given twice is kept
    // twice: whether that is allowed is the reader's caller's to say).
    std::span<const JsonMember> members() const { return members_; }
    std::span<const JsonValue> elements(const JsonValue& list) const {
        return std::span<const JsonValue>(elements_).subspan(list.first, list.count);
    }

private:
    std::string_view line_;
    std::size_t at_ = 0;
    // The text of strings with escapes; never longer than the line, so that
    // it is sized once and what points into it stays put.
    std::string unescaped_;
    std::size_t unescapedUsed_ = 0;
    JsonValue top_;
    std::vector<JsonMember> members_;
    std::vector<JsonValue> elements_;
    std::optional<JsonRefusal> refusal_;

    bool fail(JsonRefusal::Why why, std::string what);
    bool notJson(std::string what) { return fail(JsonRefusal::Why::notJson, std::move(what)); }
    void skipBlanks();
    // `depth` is that of the value read; members of the line's object are
    // kept at depth 1, list elements at depth 2.
    bool readValue(JsonValue& value, int depth);
    bool readObject(JsonValue& value, int depth);
    bool readList(JsonValue& value, int depth);
    bool readString(std::string_view& text);
    bool readNumber(JsonValue& value);
    bool readWord(std::string_view word);
    bool readEscape(std::size_t& out);
    bool checkUtf8();
};

}  // namespace zp::tools
