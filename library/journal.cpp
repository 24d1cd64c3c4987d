#include "library/journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

#include "library/field_json.h"
#include "platform/core/environment.h"
#include "platform/core/errors.h"
#include "platform/files/checked_open.h"
#include "platform/files/commit_notes.h"
#include "platform/files/disk_steps.h"
#include "platform/files/whole_file.h"

namespace zp::journal {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMarkPrefix = ".zp-journal-";
constexpr std::string_view kMarkHeader = "ZP JOURNAL MARK 1";
constexpr std::string_view kMarkEnd = "END";
// A mark holds a change's lines and expectations: a copy-store of every table
// to 97 stores is the largest.
constexpr std::size_t kLongestMark = 64 * 1024 * 1024;
// How long a change waits for another program's append to the journal.
constexpr int kLockSeconds = 10;

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Now as 2027-01-02T10:25:51+01:00, in the machine's own time zone.
std::string localTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[40];
    std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string text(stamp, length);
    // strftime gives the offset as +0100.
    if (text.size() >= 5 && (text[text.size() - 5] == '+' || text[text.size() - 5] == '-'))
        text.insert(text.size() - 2, ":");
    return text;
}

std::string machineName() {
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0 || buffer[0] == '\0') return "localhost";
    return buffer;
}

// The JSON line of one change, its who and when first.
std::string lineOf(const Change& change, const std::string& time, const std::string& who, const std::string& host,
                   const std::string& program) {
    std::string line = "{\"time\":" + jsonString(time) + ",\"operator\":" + jsonString(who) +
                       ",\"host\":" + jsonString(host) + ",\"program\":" + jsonString(program) +
                       ",\"file\":" + jsonString(change.file);
    if (!change.numberKey.empty()) line += "," + jsonString(change.numberKey) + ":" + std::to_string(change.number);
    if (!change.action.empty()) {
        line += ",\"action\":" + jsonString(change.action);
        for (const std::string& pair : change.extra) line += "," + pair;
        return line + "}";
    }
    if (!change.field.empty()) line += ",\"field\":" + jsonString(change.field);
    if (change.index) line += ",\"index\":" + std::to_string(*change.index);
    return line + ",\"old\":" + change.oldValue + ",\"new\":" + change.newValue + "}";
}

// The journal opened by name for one append, as every data file is: only a
// regular file, never through a link, created readable by the group only.
int openJournal(const fs::path& path) {
    const int fd = openDataFile(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0640, "cannot write the journal");
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size == 0 && (info.st_mode & 0777) != 0640) ::fchmod(fd, 0640);
    return fd;
}

// Appends the text in one write, under an exclusive lock of the whole
// journal, and syncs it.
void appendLocked(const fs::path& path, std::string_view text) {
    FileDescriptor fd(openJournal(path));
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    for (int waited = 0;; ++waited) {
#ifdef F_OFD_SETLK
        if (::fcntl(fd.get(), F_OFD_SETLK, &whole) == 0) break;
        if (errno == EINVAL && ::fcntl(fd.get(), F_SETLK, &whole) == 0) break;
#else
        if (::fcntl(fd.get(), F_SETLK, &whole) == 0) break;
#endif
        if (errno == EINTR) continue;
        if ((errno != EACCES && errno != EAGAIN) || waited >= kLockSeconds * 50)
            throwOsError(errno == EACCES || errno == EAGAIN ? EBUSY : errno, "cannot lock the journal", path);
        ::usleep(20000);
    }
    writeAll(fd.get(), bytesOf(text), path);
    syncOrThrow(fd.get(), path);
    if (fd.close() != 0) throwOsError(errno, "cannot write the journal", path);
}

// The same line, marked as not landed.
std::string interruptedLine(const std::string& line) {
    return line.substr(0, line.size() - 1) + ",\"interrupted\":true}";
}

std::vector<std::uint8_t> unhex(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    if (text.size() % 2 != 0) return bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]), low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) return {};
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

// A file's sample for its expectation: all of it up to 256 kB, else its
// first and last 128 kB and its length; a rewrite of this layer replaces the
// whole file, so its new inode tells the rest.
constexpr std::size_t kSampleHalf = 128 * 1024;

std::string sampleHash(std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail, std::uint64_t length) {
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    crypto_hash_sha256_update(&state, head.data(), head.size());
    crypto_hash_sha256_update(&state, tail.data(), tail.size());
    const std::string counted = std::to_string(length);
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(counted.data()), counted.size());
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return hex(std::span<const std::uint8_t>(digest, sizeof digest));
}

std::string sampleHashOf(std::span<const std::uint8_t> bytes) {
    if (bytes.size() <= 2 * kSampleHalf) return sampleHash(bytes, {}, bytes.size());
    return sampleHash(bytes.first(kSampleHalf), bytes.last(kSampleHalf), bytes.size());
}

// `length` bytes of the file from `offset`; fewer where it ends.
Bytes bytesAt(int fd, std::uint64_t offset, std::size_t length) {
    Bytes bytes(length);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

// Whether one expectation of a mark holds: "B OFFSET HEX NAME" (bytes at
// an offset) or "F LENGTH SAMPLE/DEV:INO NAME" (the whole file: its length,
// the hash of its sample, and the file it replaces, 0:0 for none), NAME in
// the data directory or absolute.
bool holds(const fs::path& dataDirectory, const std::string& expectation) {
    const std::size_t first = expectation.find(' ');
    const std::size_t second = expectation.find(' ', first + 1);
    const std::size_t third = expectation.find(' ', second + 1);
    if (first != 1 || second == std::string::npos || third == std::string::npos) return false;
    const char kind = expectation[0];
    const std::string number = expectation.substr(first + 1, second - first - 1);
    const std::string value = expectation.substr(second + 1, third - second - 1);
    const fs::path name = expectation.substr(third + 1);
    const fs::path path = name.is_absolute() ? name : dataDirectory / name;
    std::optional<FileDescriptor> fd;
    try {
        fd.emplace(openDataFile(path, O_RDONLY, 0, "cannot read"));
    } catch (const RuntimeError&) {
        return false;
    }
    struct stat info {};
    if (::fstat(fd->get(), &info) != 0) return false;
    const auto length = static_cast<std::uint64_t>(info.st_size);
    const std::uint64_t count = std::strtoull(number.c_str(), nullptr, 10);
    if (kind == 'F') {
        const std::size_t slash = value.find('/');
        if (length != count || slash == std::string::npos) return false;
        const std::string replaced = value.substr(slash + 1);
        if (replaced != "0:0" && replaced == std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino))
            return false;  // still the file the change was to replace
        const std::string sample =
            length <= 2 * kSampleHalf
                ? sampleHash(bytesAt(fd->get(), 0, length), {}, length)
                : sampleHash(bytesAt(fd->get(), 0, kSampleHalf), bytesAt(fd->get(), length - kSampleHalf, kSampleHalf),
                             length);
        return sample == value.substr(0, slash);
    }
    if (kind != 'B') return false;
    const std::vector<std::uint8_t> expected = unhex(value);
    return count <= length && length - count >= expected.size() && bytesAt(fd->get(), count, expected.size()) == expected;
}

struct Mark {
    std::vector<std::string> lines;
    std::vector<std::string> expectations;
};

std::optional<Mark> readMark(const fs::path& path) {
    const std::optional<std::vector<std::string>> rows = wholeNoteLines(path, kMarkHeader, kMarkEnd, kLongestMark);
    if (!rows) return std::nullopt;
    Mark mark;
    for (const std::string& row : *rows) {
        if (row.rfind("L ", 0) == 0)
            mark.lines.push_back(row.substr(2));
        else if (row.rfind("E ", 0) == 0)
            mark.expectations.push_back(row.substr(2));
        else
            return std::nullopt;
    }
    return mark;
}

// Appends the mark's lines again as interrupted, unless every expectation holds.
void settle(const fs::path& dataDirectory, const Mark& mark) {
    const bool landed = std::all_of(mark.expectations.begin(), mark.expectations.end(),
                                    [&](const std::string& e) { return holds(dataDirectory, e); });
    if (landed || mark.lines.empty()) return;
    // Killed before its lines were appended: the journal never claimed it.
    std::optional<Bytes> journal;
    try {
        journal = readRegularFileIfPresent(journalPath(dataDirectory));
    } catch (const RuntimeError&) {
        return;  // not a journal that lines could have reached
    }
    const std::string_view held = journal ? std::string_view(reinterpret_cast<const char*>(journal->data()), journal->size())
                                          : std::string_view();
    if (held.find(mark.lines.front() + "\n") == std::string_view::npos) return;
    std::string text;
    for (const std::string& line : mark.lines) text += interruptedLine(line) + "\n";
    appendLocked(journalPath(dataDirectory), text);
}

}  // namespace

fs::path journalPath(const fs::path& dataDirectory) { return dataDirectory / std::string(kFileName); }

fs::path dataDirectoryOf(const ProgramContext& ctx) {
    const fs::path directory = directoryOf(ctx.fileOf(file));
    // A data path that leads nowhere is put right in the drive file of the
    // directory the suite runs in: that change is journaled there.
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return ".";
    return directory;
}

std::string operatorName() {
    for (const char* variable : {"ZP_OPERATOR", "SUDO_USER"}) {
        const std::optional<std::string> value = environmentVariable(variable);
        if (value && !value->empty()) return *value;
    }
    if (const passwd* user = ::getpwuid(::getuid())) return user->pw_name;
    return "uid " + std::to_string(::getuid());
}

Change actionOn(std::string file, std::string action, std::vector<std::string> extra) {
    Change change;
    change.file = std::move(file);
    change.action = std::move(action);
    change.extra = std::move(extra);
    return change;
}

std::vector<Change> recordChanges(const std::string& file, const std::string& numberKey, long number,
                                  const Layout& layout, std::span<const std::uint8_t> before,
                                  std::span<const std::uint8_t> after) {
    std::vector<Change> changes;
    // A field that repeats is one array of the dump: its elements by index.
    std::vector<std::pair<std::string_view, int>> seen;
    for (const Field& field : layout.fields) {
        auto counted = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == field.name; });
        const int index = counted == seen.end() ? 0 : counted->second;
        if (counted == seen.end())
            seen.emplace_back(field.name, 1);
        else
            ++counted->second;
        const auto end = static_cast<std::size_t>(field.first - 1 + field.width);
        if (end > before.size() || end > after.size()) continue;
        const auto was = before.subspan(static_cast<std::size_t>(field.first - 1), static_cast<std::size_t>(field.width));
        const auto now = after.subspan(static_cast<std::size_t>(field.first - 1), static_cast<std::size_t>(field.width));
        if (std::equal(was.begin(), was.end(), now.begin(), now.end())) continue;
        Change change{file, numberKey, number, std::string(field.name), {}, {}, {}, {}, {}};
        const bool repeats = std::count_if(layout.fields.begin(), layout.fields.end(),
                                           [&](const Field& f) { return f.name == field.name; }) > 1;
        if (repeats) change.index = index;
        if (layout.isSecret(field)) {
            change.oldValue = change.newValue = jsonString(kSecretValue);
        } else {
            change.oldValue = fieldValue(field, before);
            change.newValue = fieldValue(field, after);
        }
        changes.push_back(std::move(change));
    }
    return changes;
}

std::vector<Change> fileChanges(const std::string& file, int recordLength,
                                const std::function<const Layout*(long)>& layoutOf,
                                std::span<const std::uint8_t> before, std::span<const std::uint8_t> after) {
    std::vector<Change> changes;
    const auto length = static_cast<std::size_t>(recordLength);
    const std::size_t records = (std::max(before.size(), after.size()) + length - 1) / length;
    for (std::size_t r = 0; r < records; ++r) {
        const long number = static_cast<long>(r + 1);
        const Layout* layout = layoutOf(number);
        const Layout bytesOnly{"bytes", recordLength, {Field{"bytes", 1, recordLength, Encoding::raw}}};
        const Layout& used = layout ? *layout : bytesOnly;
        // Each version's record as a reader sees it: missing bytes those of a new record.
        const auto imageOf = [&](std::span<const std::uint8_t> bytes) {
            Bytes record = used.newRecord();
            record.resize(length, 0);
            const std::size_t start = r * length;
            if (start < bytes.size())
                std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(start), std::min(length, bytes.size() - start),
                            record.begin());
            return record;
        };
        const Bytes was = imageOf(before), now = imageOf(after);
        if (was == now) continue;
        std::vector<Change> record = recordChanges(file, "record", number, used, was, now);
        changes.insert(changes.end(), std::make_move_iterator(record.begin()), std::make_move_iterator(record.end()));
    }
    return changes;
}

std::vector<Change> lineChanges(const std::string& file, const std::vector<std::string>& before,
                                const std::vector<std::string>& after) {
    std::vector<Change> changes;
    const std::size_t count = std::max(before.size(), after.size());
    for (std::size_t i = 0; i < count; ++i) {
        const bool had = i < before.size(), has = i < after.size();
        if (had && has && before[i] == after[i]) continue;
        Change change{file, "line", static_cast<long>(i + 1), {}, {}, {}, {}, {}, {}};
        change.oldValue = had ? jsonText(bytesOf(before[i])) : "null";
        change.newValue = has ? jsonText(bytesOf(after[i])) : "null";
        changes.push_back(std::move(change));
    }
    return changes;
}

Entry::Entry(fs::path dataDirectory, std::string program)
    : dataDirectory_(std::move(dataDirectory)), program_(std::move(program)) {}

Entry::Entry(const ProgramContext& ctx) : Entry(dataDirectoryOf(ctx), ctx.programName) {}

namespace {

// Whether this process left a commit note in a directory of the files: a
// rewrite of several files that failed between its renames, which the next
// open of the directory finishes once this process is gone.
bool commitNotePending(const std::vector<std::string>& expectations, const fs::path& dataDirectory) {
    const std::string tag = writerTag();
    const std::string mine = ".zp-commit-" + tag.substr(0, tag.rfind('-') + 1);
    std::vector<fs::path> directories{dataDirectory};
    for (const std::string& expectation : expectations) {
        const std::size_t name = expectation.find(' ', expectation.find(' ', 2) + 1);
        const fs::path file = expectation.substr(name + 1);
        if (file.is_absolute()) directories.push_back(directoryOf(file));
    }
    for (const fs::path& directory : directories) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(directory, error))
            if (entry.path().filename().string().rfind(mine, 0) == 0) return true;
    }
    return false;
}

}  // namespace

Entry::~Entry() {
    if (!written_ || landed_) return;
    // Half renamed: the next start finishes the renames, then settles the mark.
    if (commitNotePending(expectations_, dataDirectory_)) return;
    // The data change failed on its way: the files say whether it landed.
    try {
        if (std::optional<Mark> mark = readMark(mark_)) settle(dataDirectory_, *mark);
    } catch (...) {
        return;  // the mark stays for the next start
    }
    ::unlink(mark_.c_str());
}

void Entry::add(Change change) {
    static const std::string host = machineName();
    lines_.push_back(lineOf(change, localTimeNow(), operatorName(), host, program_));
}

void Entry::add(std::vector<Change> changes) {
    for (Change& change : changes) add(std::move(change));
}

namespace {

std::string nameFor(const fs::path& dataDirectory, const fs::path& file) {
    if (file.parent_path() == dataDirectory) return file.filename().string();
    std::error_code error;
    const fs::path absolute = fs::absolute(file, error);
    return error ? file.string() : absolute.lexically_normal().string();
}

}  // namespace

void Entry::expectBytes(const fs::path& file, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    expectations_.push_back("B " + std::to_string(offset) + " " + hex(bytes) + " " + nameFor(dataDirectory_, file));
}

void Entry::expectFile(const fs::path& file, std::span<const std::uint8_t> bytes) {
    if (sodium_init() < 0) throw RuntimeError(errnum::internalError, "the hash library cannot start");
    struct stat replaced {};
    const std::string before = ::stat(file.c_str(), &replaced) == 0
                                   ? std::to_string(replaced.st_dev) + ":" + std::to_string(replaced.st_ino)
                                   : std::string("0:0");
    expectations_.push_back("F " + std::to_string(bytes.size()) + " " + sampleHashOf(bytes) + "/" + before + " " +
                            nameFor(dataDirectory_, file));
}

void Entry::addRewrite(const fs::path& file, int recordLength, const std::function<const Layout*(long)>& layoutOf,
                       std::span<const std::uint8_t> before, std::span<const std::uint8_t> after) {
    std::vector<Change> changes = fileChanges(file.filename().string(), recordLength, layoutOf, before, after);
    if (changes.empty()) return;
    add(std::move(changes));
    expectFile(file, after);
}

void Entry::addTextRewrite(const fs::path& file, const std::vector<std::string>& before,
                           const std::vector<std::string>& after, std::span<const std::uint8_t> afterBytes) {
    std::vector<Change> changes = lineChanges(file.filename().string(), before, after);
    if (changes.empty()) return;
    add(std::move(changes));
    expectFile(file, afterBytes);
}

void Entry::write() {
    if (lines_.empty() || written_) return;
    if (sodium_init() < 0) throw RuntimeError(errnum::internalError, "the hash library cannot start");
    // The mark first: a program killed between the two leaves a mark whose
    // lines are not in the journal, which the next start only removes;
    // never lines without a mark.
    mark_ = dataDirectory_ / (std::string(kMarkPrefix) + writerTag());
    {
        std::string mark = std::string(kMarkHeader) + "\n";
        for (const std::string& line : lines_) mark += "L " + line + "\n";
        for (const std::string& expectation : expectations_) mark += "E " + expectation + "\n";
        mark += std::string(kMarkEnd) + "\n";
        FileDescriptor fd(openOrThrow(mark_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600, "cannot write the journal"));
        try {
            writeAll(fd.get(), bytesOf(mark), mark_);
            syncOrThrow(fd.get(), mark_);
            if (fd.close() != 0) throwOsError(errno, "cannot write the journal", mark_);
        } catch (...) {
            ::unlink(mark_.c_str());
            throw;
        }
    }
    // The lines are in the mark now: they go into the text one by one, so
    // that a change of many fields never holds them twice.
    std::size_t length = 0;
    for (const std::string& line : lines_) length += line.size() + 1;
    std::string text;
    text.reserve(length);
    for (std::string& line : lines_) {
        text += line;
        text += '\n';
        std::string().swap(line);
    }
    std::vector<std::string>().swap(lines_);
    // Once the append has begun, the lines may be in the journal: from then
    // on the mark stays until the change is settled.
    written_ = true;
    appendLocked(journalPath(dataDirectory_), text);
}

void Entry::landed() {
    if (!written_ || landed_) return;
    landed_ = true;
    if (injectedFailure(DiskStep::remove, mark_) == 0) ::unlink(mark_.c_str());
}

void markInterruptedChanges(const fs::path& dataDirectory) {
    std::vector<std::string> marks;
    DIR* dir = ::opendir(dataDirectory.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.substr(0, kMarkPrefix.size()) == kMarkPrefix) marks.emplace_back(name);
    }
    ::closedir(dir);
    if (marks.empty()) return;
    // A rewrite of several files that a killed change left half done is
    // finished first: only then do the files say whether the change landed.
    finishInterruptedRewrites(dataDirectory);
    struct stat directory {};
    if (::stat(dataDirectory.c_str(), &directory) != 0) return;
    for (const std::string& name : marks) {
        if (!writerIsGone(std::string_view(name).substr(kMarkPrefix.size()))) continue;
        const fs::path path = dataDirectory / name;
        struct stat info {};
        // A mark someone else planted is never acted on.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            (info.st_uid != ::geteuid() && info.st_uid != directory.st_uid))
            continue;
        if (sodium_init() < 0) return;
        try {
            if (std::optional<Mark> mark = readMark(path)) settle(dataDirectory, *mark);
            ::unlink(path.c_str());
        } catch (const RuntimeError&) {
        }
    }
}

}  // namespace zp::journal
