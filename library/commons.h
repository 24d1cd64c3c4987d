#pragma once
// The common block: the ordered slots of shared values that every program of
// the suite receives and hands on. Programs agree on a slot by its place; in
// the fixed layout each slot takes 4 bytes, so a slot is named by its byte
// offset. A slot holds text of any length or a single-precision number. Every
// slot a program does not write reaches the next program unchanged.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/terminal/screen.h"

namespace zp {

inline constexpr int kCommonBlockBytes = 2226;
inline constexpr int kCommonSlotCount = (kCommonBlockBytes + 3) / 4;  // offsets 0, 4, ... 2224

enum class SlotType { text, number };

namespace slot {
inline constexpr int programVersion = 4;
inline constexpr int screenState = 8;
inline constexpr int exitKey = 12;
inline constexpr int helpKey = 16;
inline constexpr int functionCode = 24;
inline constexpr int dataPath = 32;
inline constexpr int programPath = 40;
inline constexpr int normalFg = 48;
inline constexpr int normalBg = 52;
inline constexpr int highlightFg = 56;
inline constexpr int highlightBg = 60;
inline constexpr int windowFg = 64;
inline constexpr int windowBg = 68;
inline constexpr int frameFg = 72;
inline constexpr int frameBg = 76;
inline constexpr int storeNumber = 80;
inline constexpr int storeTitle = 84;
inline constexpr int titleSwitch = 100;
inline constexpr int storeSortMode = 108;
inline constexpr int printerCodes = 116;
inline constexpr int storeAccessList = 120;
inline constexpr int startupStatus = 128;
inline constexpr int optionLetters = 160;
inline constexpr int setupText = 168;
inline constexpr int entryErrorFlag = 192;
inline constexpr int returnProgram = 196;
inline constexpr int editFileName = 1796;
}  // namespace slot

struct NamedSlot {
    int offset;
    SlotType type;
    std::string_view name;
};

// Every slot this system reads or writes, in block order.
const std::vector<NamedSlot>& namedSlots();
const NamedSlot* findNamedSlot(std::string_view name);
const NamedSlot* findNamedSlot(int offset);

class CommonBlock {
public:
    using Value = std::variant<std::string, float>;

    // A block whose named slots have their types and empty values; unnamed
    // slots start as empty text, except offset 88, which the suite keeps as
    // a number.
    CommonBlock();

    // Offsets must be multiples of 4 below kCommonBlockBytes (std::out_of_range
    // otherwise). A named slot keeps its type: giving it a value of the other
    // type is a std::invalid_argument. An unnamed slot takes either type.
    const Value& slotValue(int offset) const;
    void setSlotValue(int offset, Value value);

    // Typed access; reading a slot of the other type gives "" or 0.
    std::string text(int offset) const;
    float number(int offset) const;
    // A number slot as a whole number (cut towards zero), for the slots that
    // hold small whole numbers such as colours; 0 when it is not finite or
    // beyond an int.
    int wholeNumber(int offset) const;
    void setText(int offset, std::string value);
    void setNumber(int offset, float value);

    // The file the block travels in: a mark, a version, then every slot.
    // Reading refuses a missing, truncated or foreign file with a
    // std::runtime_error that says which. The block tells every program of a
    // run what to do, so both refuse (RuntimeError 70) a block in a directory
    // that other users may write to (group or others may write, sticky or
    // not, as /tmp; or owned by another user than this one or root), where
    // they could put a block of their own in its place. A link in the
    // block's place is not written through (75).
    static CommonBlock readFile(const std::filesystem::path& path);
    void writeFile(const std::filesystem::path& path) const;  // beside it, then renamed

    friend bool operator==(const CommonBlock&, const CommonBlock&) = default;

private:
    std::vector<Value> slots_;
};

// The environment variable that names the file the block travels in, and
// the one naming the private directory the suite's start-up made for it
// (removed with the block when the run ends).
inline constexpr const char* kCommonBlockVariable = "ZP_COMMON";
inline constexpr const char* kCommonDirectoryVariable = "ZP_COMMON_TEMP";

// The block the suite starts a run with: its usual colours (normal 7 on 1,
// highlight 15 on 4), F1 as the exit key and F2 as the help key,
// screenState and functionCode 0, no store yet ("XXX"), every store number
// 01-98 in storeAccessList, and the two path prefixes given.
CommonBlock suiteDefaults(const std::string& dataPath, const std::string& programPath);

}  // namespace zp
