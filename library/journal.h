#pragma once
// The change journal: every change that reaches a data file appends to
// ZPDAUDIT in the data directory, one JSON line per changed field, in the
// field names and value forms of `zpctl dump`:
//
//   {"time":"2027-01-02T10:25:51+01:00","operator":"ana","host":"backoffice1",
//    "program":"ZP0005","file":"ZPD010","record":1,"field":"dateFormat","old":"U","new":"I"}
//
// A line of the store directory names its "slot", a line of a report queue
// its "line" (with the old and new text), a reset or another whole-table
// action is one line with its "action". A secret is never written: its old
// and new values are "(changed)".
//
// The lines of one change are appended in one write, under a lock of the
// journal, and synced before the data change is made; beside them a mark
// (".zp-journal-HOST-PID-N") says what the files must hold once the change
// has landed. The mark goes when it has. A change that does not land (a
// failure, a kill) is marked by the lines again, each with
// "interrupted":true: at once by the program that saw the failure, or by the
// next start (markInterruptedChanges) for a program that was killed. So the
// journal never claims less than happened, and says what did not land.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/context.h"
#include "library/encoding.h"
#include "platform/files/bytes.h"

namespace zp::journal {

inline constexpr std::string_view kFileName = "ZPDAUDIT";
// Every program and zpctl append to it; none lays it out.
inline constexpr DataFile file{kFileName, FileHome::dataDirectory, false, "every program of the suite"};
// What a secret's old and new values read as.
inline constexpr std::string_view kSecretValue = "(changed)";

// One line's change: a field of a record, a line of a text file, or a whole
// action on a file.
struct Change {
    std::string file;             // the file's name in its directory: "ZPD010", "ZPDHOUR.001"
    std::string numberKey;        // "record", "slot", "line"; empty for an action on the whole file
    long number = 0;
    std::string field;            // the dump's field name; empty for a line of text or an action
    std::optional<int> index;     // the element of a field that repeats, from 0 as in the dump's array
    std::string oldValue;         // JSON values
    std::string newValue;
    std::string action;           // "ring-out reset", "copy-store", ...
    std::vector<std::string> extra;  // more "key":value pairs of an action, as JSON text
};

// A change of a whole file: one line with its action, and any more "key":value
// pairs of it (JSON text).
Change actionOn(std::string file, std::string action, std::vector<std::string> extra = {});

// Who makes the change: ZP_OPERATOR when set, else SUDO_USER, else the login
// name of the user running the program.
std::string operatorName();

// The changes between two images of a record laid out by `layout`: every
// field whose bytes differ, a field that repeats element by element, a
// secret as kSecretValue.
std::vector<Change> recordChanges(const std::string& file, const std::string& numberKey, long number,
                                  const Layout& layout, std::span<const std::uint8_t> before,
                                  std::span<const std::uint8_t> after);

// The changes between two versions of a file of equal records, record by
// record, each laid out by `layoutOf(r)` (none: its bytes, as one raw
// field "bytes"). A record one version does not hold reads as a new record
// of its layout, as the programs read it.
std::vector<Change> fileChanges(const std::string& file, int recordLength,
                                const std::function<const Layout*(long)>& layoutOf,
                                std::span<const std::uint8_t> before, std::span<const std::uint8_t> after);

// The changes between two versions of a text file's lines: each line whose
// text differs, or that one version has and the other not (its old or new
// text then null).
std::vector<Change> lineChanges(const std::string& file, const std::vector<std::string>& before,
                                const std::vector<std::string>& after);

// One change of the data: its lines, journaled before the change is made,
// and what the files must hold once it has landed. Typical use:
//
//   journal::Entry entry(dataDirectory, ctx.programName);
//   entry.add(journal::recordChanges(...));
//   entry.expectBytes(path, offset, newRecord);
//   entry.write();          // throws RuntimeError when the journal cannot be written
//   file.write(...);        // the data change itself
//   entry.landed();
//
// An entry with no lines writes nothing at all. An entry written but never
// told it landed (the data change failed) marks its lines interrupted when
// it ends, unless the files already hold what was expected.
class Entry {
public:
    Entry(std::filesystem::path dataDirectory, std::string program);
    // A change of a program of the suite: its data directory and its name.
    explicit Entry(const ProgramContext& ctx);
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    void add(Change change);
    void add(std::vector<Change> changes);
    // Bytes a file holds from `offset` once the change has landed.
    void expectBytes(const std::filesystem::path& file, std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // The whole of a file once the change has landed.
    void expectFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);
    // A file of equal records rewritten whole: its changes (fileChanges) and
    // its new contents expected.
    void addRewrite(const std::filesystem::path& file, int recordLength,
                    const std::function<const Layout*(long)>& layoutOf, std::span<const std::uint8_t> before,
                    std::span<const std::uint8_t> after);
    // A text file rewritten whole: its changed lines, its new bytes expected.
    void addTextRewrite(const std::filesystem::path& file, const std::vector<std::string>& before,
                        const std::vector<std::string>& after, std::span<const std::uint8_t> afterBytes);

    bool empty() const { return lines_.empty(); }
    // Appends the lines and leaves the mark. A journal that cannot be
    // written is a RuntimeError, and nothing is left behind.
    void write();
    // The data change is made: the mark goes.
    void landed();

private:
    std::filesystem::path dataDirectory_;
    std::string program_;
    std::vector<std::string> lines_;
    std::vector<std::string> expectations_;
    std::filesystem::path mark_;
    bool written_ = false;
    bool landed_ = false;
};

// What the marks of changes whose program is gone say: a change whose files
// do not hold what it expected has its lines appended again with
// "interrupted":true; the mark goes either way. Only marks of this machine's
// processes that this user (or the directory's owner) made are looked at.
// Every start of a program, and every zpctl command that changes data, runs
// it first. Failures are passed over (a reader may not write there).
void markInterruptedChanges(const std::filesystem::path& dataDirectory);

// The journal of the data directory.
std::filesystem::path journalPath(const std::filesystem::path& dataDirectory);
// The data directory of a running program (dataPath resolved); while its
// data path leads nowhere, the directory the suite runs in.
std::filesystem::path dataDirectoryOf(const ProgramContext& ctx);

}  // namespace zp::journal
