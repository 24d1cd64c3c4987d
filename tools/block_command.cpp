// zpctl block: make, show and change common block files.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "library/commons.h"
#include "library/screen_snapshot.h"
#include "platform/core/cp437.h"
#include "tools/commands.h"
#include "tools/known_files.h"

namespace zp::tools {

namespace fs = std::filesystem;

namespace {

// Printed alone to the output stream as the head of the help text, and to the error stream after
// the message of a UsageError.
constexpr const char* kUsage =
    "usage: zpctl block new FILE [--force] [--data-path PREFIX] [--program-path PREFIX]\n"
    "       zpctl block show FILE\n"
    "       zpctl block set FILE name=value... @OFFSET=value... (@OFFSET=text:... / @OFFSET=number:...)\n"
    "       zpctl block screen FILE\n"
    "Text values take \\xNN for any byte and \\\\ for a backslash; other backslashes stand as they are.\n";

// Marks a mistake in the words typed, as opposed to a failure while doing the work. blockCommand
// answers it with the usage text and status 2; other standard exceptions get their message alone
// and status 1.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Text as `show` prints it: in quotes, printable ASCII as it stands, a
// backslash and a quote escaped, every other byte as \xNN.
std::string escapedText(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        // A plain char may be signed: without the cast, byte 0x80 would be negative and print as
        // \xFFFFFF80 instead of \x80.
        auto byte = static_cast<unsigned char>(ch);
        if (ch == '\\' || ch == '"') {
            out += '\\';
            out += ch;
        } else if (byte >= 0x20 && byte < 0x7f) {
            out += ch;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    return out + "\"";
}

// The reverse of escapedText's escapes, without the quotes. A backslash not
// starting an escape stands for itself, so DOS paths need no doubling.
std::string unescapedText(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both hex digits must be there, so the four characters \x41 become the one byte A, while
        // \x4 at the end of the text or \xZZ falls through and is kept as typed.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hexDigit(text[i + 2]) >= 0 &&
            hexDigit(text[i + 3]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3]));
            // The loop's own ++i passes the backslash; these three pass the x and the digits.
            i += 3;
        } else if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
            out += text[i + 1];
            i += 1;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The shortest decimal form that reads back as the same single.
std::string numberText(float value) {
    char text[64];
    // Tries one significant digit more each time until the text reads back equal: 0.25 fails as
    // 0.2 and stops at 0.25. Nine digits are enough for any finite single, so the loop needs no
    // failure case. %g may choose an exponent, so 100 prints as 1e+02, which parsedNumber accepts.
    // A NaN equals nothing and leaves with the text of the last pass.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    return text;
}

// Reads the whole of `text` as a finite single; `what` is the target as typed and only opens the
// error message.
float parsedNumber(const std::string& what, const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    float value = std::strtof(start, &end);
    // An empty text needs its own test, since strtof then stops at the start, which is also the
    // end. The end test refuses trailing characters as in 12x, and isfinite refuses inf, nan and
    // values too large for a single, such as 1e50.
    if (text.empty() || end != start + text.size() || !std::isfinite(value))
        throw UsageError(what + ": \"" + text + "\" is not a number");
    return value;
}

// The dash keeps the name column filled for a slot known only by its offset.
std::string slotName(int offset) {
    const NamedSlot* named = findNamedSlot(offset);
    return named ? std::string(named->name) : std::string("-");
}

// A value holds either a string or a float, so whatever is not text is read as a number. Text
// comes out quoted, which lets the reader tell "5" from 5.
std::string valueText(const CommonBlock::Value& value) {
    if (const std::string* text = std::get_if<std::string>(&value)) return escapedText(*text);
    return numberText(std::get<float>(value));
}

// Decides only whether showBlock may leave out an unnamed slot: empty text and zero both count as
// empty.
bool isEmpty(const CommonBlock::Value& value) {
    if (const std::string* text = std::get_if<std::string>(&value)) return text->empty();
    return std::get<float>(value) == 0.0f;
}

void printSlot(std::ostream& out, int offset, const CommonBlock::Value& value) {
    char head[40];
    // The widths match the heading in showBlock: five digits and two spaces put the name in column
    // 8, and sixteen more and a space put the value in column 25. snprintf cuts a very long name
    // rather than run past `head`.
    std::snprintf(head, sizeof head, "%5d  %-16s ", offset, slotName(offset).c_str());
    out << head << valueText(value) << "\n";
}

int offsetOf(const std::string& text) {
    char* end = nullptr;
    long offset = std::strtol(text.c_str(), &end, 10);
    // The empty test catches a bare "@", which strtol would otherwise turn into offset 0. A number
    // too large for a long comes back as the largest or smallest long, so the range test refuses
    // it too, and the cast to int below loses nothing.
    if (text.empty() || *end != '\0' || offset < 0 || offset >= kCommonBlockBytes || offset % 4 != 0)
        throw UsageError("\"@" + text + "\" is not a slot: offsets are multiples of 4 from 0 to " +
                         std::to_string(kCommonBlockBytes - 2));
    return static_cast<int>(offset);
}

// One name=value or @OFFSET=value, applied to the block.
void assign(CommonBlock& block, const std::string& assignment) {
    // Splits at the first equals sign, so the value may hold others: name=a=b gives the value a=b.
    // An empty value is let through here: it clears a text slot, but parsedNumber refuses it for a
    // number.
    std::size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0)
        throw UsageError("\"" + assignment + "\" is not name=value or @OFFSET=value");
    const std::string target = assignment.substr(0, equals);
    std::string value = assignment.substr(equals + 1);

    int offset = 0;
    if (target.front() == '@') {
        offset = offsetOf(target.substr(1));
    } else {
        const NamedSlot* named = findNamedSlot(target);
        if (named == nullptr) throw UsageError("no slot is named \"" + target + "\"");
        offset = named->offset;
    }

    // Without a prefix, the slot keeps the type it has now, so @OFFSET=5 stores the text 5 in a
    // slot that holds text and the number 5 in one that holds a number.
    SlotType type = std::holds_alternative<float>(block.slotValue(offset)) ? SlotType::number : SlotType::text;
    std::optional<SlotType> chosen;
    // Only one prefix is taken off, so text that itself begins with one can be given by doubling:
    // text:number:5 stores the text number:5.
    if (value.rfind("text:", 0) == 0) {
        chosen = SlotType::text;
        value.erase(0, 5);
    } else if (value.rfind("number:", 0) == 0) {
        chosen = SlotType::number;
        value.erase(0, 7);
    }
    if (chosen) {
        // Looked up by offset, so a named slot keeps its declared type even when it is addressed
        // as @OFFSET. Only unnamed slots can change type.
        const NamedSlot* named = findNamedSlot(offset);
        if (named != nullptr && named->type != *chosen)
            throw UsageError(std::string(named->name) + " holds " + (named->type == SlotType::text ? "text" : "a number"));
        type = *chosen;
    }

    if (type == SlotType::number)
        block.setSlotValue(offset, parsedNumber(target, value));
    else
        block.setSlotValue(offset, unescapedText(value));
}

int newBlock(const Args& args, std::ostream& out) {
    std::optional<std::string> file;
    bool force = false;
    std::string dataPath = "data\\";
    std::string programPath = ".\\";
    // Starts at 1 because args[0] is the word new itself.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--force") {
            force = true;
        } else if ((args[i] == "--data-path" || args[i] == "--program-path") && i + 1 < args.size()) {
            (args[i] == "--data-path" ? dataPath : programPath) = args[i + 1];
            // Steps over the prefix just taken, so that it is not read as FILE. An option typed
            // last without its prefix fails the size test above and ends as an unexpected word, as
            // does a second FILE.
            ++i;
        } else if (!file && !args[i].empty() && args[i].front() != '-') {
            file = args[i];
        } else {
            throw UsageError("unexpected \"" + args[i] + "\"");
        }
    }
    if (!file) throw UsageError("which FILE?");
    // A plain runtime_error, since the words were well formed: the user sees the message without
    // the usage text, and the status is 1.
    if (fs::exists(*file) && !force) throw std::runtime_error(*file + " already exists (--force replaces it)");
    suiteDefaults(dataPath, programPath).writeFile(*file);
    out << "wrote " << *file << "\n";
    return 0;
}

int showBlock(const std::string& file, std::ostream& out) {
    CommonBlock block = CommonBlock::readFile(file);
    out << "offset name             value\n";
    for (int offset = 0; offset < kCommonBlockBytes; offset += 4) {
        const CommonBlock::Value& value = block.slotValue(offset);
        // Named slots are listed even when empty, so their names can be found for set; unnamed
        // ones appear only when they hold something.
        if (findNamedSlot(offset) != nullptr || !isEmpty(value)) printSlot(out, offset, value);
    }
    return 0;
}

// Changes a copy of the block in memory and writes it once at the end, so a bad third assignment
// also drops the first two.
int setSlots(const std::string& file, const Args& assignments, std::ostream& out) {
    if (assignments.empty()) throw UsageError("nothing to set");
    CommonBlock block = CommonBlock::readFile(file);
    // Every assignment is checked before the file is touched.
    for (const std::string& assignment : assignments) assign(block, assignment);
    block.writeFile(file);
    for (const std::string& assignment : assignments) {
        std::string target = assignment.substr(0, assignment.find('='));
        // Safe to dereference, and to split without checking: assign has already thrown for an
        // unknown name, a bad offset or a missing equals sign. The values printed are the final
        // ones, so a slot assigned twice is listed twice with its last value.
        int offset = target.front() == '@' ? offsetOf(target.substr(1)) : findNamedSlot(target)->offset;
        printSlot(out, offset, block.slotValue(offset));
    }
    return 0;
}

int showScreen(const std::string& file, std::ostream& out) {
    // Only the snapshot whose path is derived from the block's name is read here, not the block
    // itself.
    std::optional<Screen> screen = readScreenSnapshot(screenSnapshotPath(file));
    if (!screen) throw std::runtime_error("no screen was handed over with " + file);
    for (int row = 1; row <= kScreenRows; ++row) {
        std::string line;
        for (int col = 1; col <= kScreenCols; ++col) line += cp437::utf8(screen->cell(row, col).ch);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << "\n";
    }
    out << "cursor " << screen->cursorRow() << "," << screen->cursorCol()
        << (screen->cursorVisible() ? " shown" : " hidden") << "\n";
    return 0;
}

}  // namespace

int blockCommand(const Args& args, std::ostream& out, std::ostream& err) {
    // Comes before any other check, so --help or -h anywhere among the words wins, even after a
    // subcommand that would write a file.
    if (asksForHelp(args)) {
        out << kUsage
            << "\n"
               "A common block is the file the suite's programs hand one another (named by\n"
               "ZP_COMMON while the suite runs). new writes one with the suite's defaults,\n"
               "show lists its slots, set changes slots by name or offset, and screen prints\n"
               "the screen that was handed over with it.\n";
        return 0;
    }
    try {
        if (args.empty()) throw UsageError("which subcommand?");
        const std::string& subcommand = args[0];
        // Handed on before the FILE check below because newBlock reads its own options and reports
        // a missing FILE itself.
        if (subcommand == "new") return newBlock(args, out);
        if (args.size() < 2) throw UsageError("which FILE?");
        if (subcommand == "show" && args.size() == 2) return showBlock(args[1], out);
        // The size check above guarantees two words, so begin() + 2 is at most end(); with nothing
        // after FILE the list is empty and setSlots refuses it.
        if (subcommand == "set") return setSlots(args[1], Args(args.begin() + 2, args.end()), out);
        if (subcommand == "screen" && args.size() == 2) return showScreen(args[1], out);
        throw UsageError("unknown subcommand or arguments: \"" + subcommand + "\"");
    } catch (const UsageError& error) {
        err << "zpctl block: " << error.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception& error) {
        // This handler must stay after the one for UsageError, which is also a std::exception and
        // would otherwise lose its usage text and status 2.
        err << "zpctl block: " << error.what() << "\n";
        return 1;
    }
}

}  // namespace zp::tools
