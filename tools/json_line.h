#pragma once
// One line of JSON as `zpctl load` reads a record, read once, left to right,
// by the JSON library's event reader into values of the line. A line comes
// from anyone's editor or script, so nothing in it is trusted: lists and
// objects nest at most kMaxDepth deep (the reader keeps no stack of its
// own, whatever the line holds), a number too large for a double is refused
// rather than made infinite, and text must be UTF-8. A refusal says where
// on the line, where the reader can tell.
//
// Only what a record line can use is kept: the members of the object the
// line is, and the elements of a list that is a member's value. Anything
// nested deeper is read to the end (so that the line is known to be JSON)
// and kept only as its kind.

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
    std::string_view written;   // a number as the line spells it (none for a whole one: see `integer`)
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
    std::size_t column;  // from 1, in bytes; 0 for too deep, which the reader does not place
    std::string what;    // notJson: what is wrong there; numberTooLarge: the number as written
};

// A value as a message shows it: a text in quotes, a number as written,
// a list or an object by what it is.
std::string shownValue(const JsonValue& value);

class JsonLine {
public:
    static constexpr int kMaxDepth = 32;

    JsonLine();
    ~JsonLine();
    JsonLine(const JsonLine&) = delete;
    JsonLine& operator=(const JsonLine&) = delete;

    // Reads `line` (without its line end). The values read stay valid until
    // the next read. Nothing when the line is one JSON value; otherwise why
    // not.
    std::optional<JsonRefusal> read(std::string_view line);

    const JsonValue& value() const { return top_; }
    // The object's members in the order written (a name given twice is kept
    // twice: whether that is allowed is for the caller to say).
    std::span<const JsonMember> members() const { return members_; }
    std::span<const JsonValue> elements(const JsonValue& list) const {
        return std::span<const JsonValue>(elements_).subspan(list.first, list.count);
    }

private:
    class Events;
    friend class Events;

    // The text of the line's strings and names. Never longer than the line,
    // so that it is sized once per line and what points into it stays put.
    std::string text_;
    std::size_t textUsed_ = 0;
    JsonValue top_;
    std::vector<JsonMember> members_;
    std::vector<JsonValue> elements_;
};

}  // namespace zp::tools
