// zpctl dump: the records of a data file as JSON lines, one record a line,
// field by field as its layout names them. The file is known by its name.
// Text is shown with JSON escapes (code page 437 characters as the Unicode
// characters they show), numbers decoded from their binary forms, bytes no
// field interprets as hex. The communications password is never shown.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "file_reset/layouts.h"
#include "library/encoding.h"
#include "platform/core/errors.h"
#include "platform/files/bytes.h"
#include "platform/files/checked_open.h"
#include "platform/files/commit_notes.h"
#include "polling/layouts.h"
#include "store_files/layouts.h"
#include "system_options/layouts.h"
#include "tools/commands.h"
#include "tools/known_files.h"

namespace zp::tools {

namespace fs = std::filesystem;

namespace {

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// One record as a JSON object: fields in layout order, a field that repeats
// as one array in the place of its first occurrence, and bytes no field
// covers as hex under their byte range.
std::string recordLine(const std::string& numberKey, long number, std::span<const std::uint8_t> stored,
                       const DumpRule& rule) {
    const Layout& layout = *rule.layout;
    const Bytes shown = shownBytes(stored, rule);
    const std::span<const std::uint8_t> record(shown);
    std::string line = "{" + inQuotes(numberKey) + ":" + std::to_string(number) + ",\"layout\":" + inQuotes(layout.name);
    if (record.size() < static_cast<std::size_t>(layout.recordLength)) {
        return line + ",\"partial\":true,\"length\":" + std::to_string(record.size()) + ",\"bytes\":" +
               inQuotes(hex(record)) + "}";
    }
    std::vector<std::string_view> written;
    std::vector<bool> covered(static_cast<std::size_t>(layout.recordLength), false);
    for (const Field& field : layout.fields) {
        for (int i = field.first; i < field.first + field.width; ++i) covered[static_cast<std::size_t>(i - 1)] = true;
        if (std::find(written.begin(), written.end(), field.name) != written.end()) continue;
        written.push_back(field.name);
        std::vector<std::string> values;
        for (const Field& same : layout.fields) {
            if (same.name == field.name) values.push_back(fieldValue(same, record));
        }
        line += "," + inQuotes(field.name) + ":";
        if (values.size() == 1) {
            line += values.front();
        } else {
            line += "[";
            for (std::size_t i = 0; i < values.size(); ++i) line += (i ? "," : "") + values[i];
            line += "]";
        }
    }
    for (int i = 1; i <= layout.recordLength;) {
        if (covered[static_cast<std::size_t>(i - 1)]) {
            ++i;
            continue;
        }
        int last = i;
        while (last < layout.recordLength && !covered[static_cast<std::size_t>(last)]) ++last;
        line += ",\"bytes" + std::to_string(i) + "_" + std::to_string(last) + "\":" +
                inQuotes(hex(record.subspan(static_cast<std::size_t>(i - 1), static_cast<std::size_t>(last - i + 1))));
        i = last + 1;
    }
    return line + "}";
}

// Bytes of a record that no layout describes.
std::string rawLine(const std::string& numberKey, long number, std::span<const std::uint8_t> bytes) {
    return "{" + inQuotes(numberKey) + ":" + std::to_string(number) + ",\"bytes\":" + inQuotes(hex(bytes)) + "}";
}

// The next `length` bytes of the stream, fewer at its end; throws when the
// stream cannot be read.
Bytes nextBytes(std::istream& in, std::size_t length) {
    Bytes bytes(length);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
    if (in.bad()) throw std::runtime_error("cannot read");
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// A file of equal records, read one record at a time; records `perRecord`
// gives no layout for are shown as bytes.
template <typename RuleOf>
void dumpRecords(std::istream& in, int recordLength, RuleOf&& perRecord, std::ostream& out) {
    const auto length = static_cast<std::size_t>(recordLength);
    for (long number = 1;; ++number) {
        const Bytes record = nextBytes(in, length);
        if (record.empty()) return;
        const std::optional<DumpRule> rule = perRecord(number);
        out << (rule ? recordLine("record", number, record, *rule) : rawLine("record", number, record)) << "\n";
        if (record.size() < length) return;
    }
}

// ZPD010: the SystemRecord, then the store directory slots from slot 9.
void dumpStoreControlFile(std::istream& in, std::ostream& out) {
    const auto slotLength = static_cast<std::size_t>(storeDirectoryEntry::recordLength);
    const std::size_t directoryStart = (storeDirectoryEntry::firstSlot - 1) * slotLength;
    const Bytes record = nextBytes(in, systemRecord::recordLength);
    if (record.empty()) return;
    out << recordLine("record", 1, record, {&systemRecord::layout, {}}) << "\n";
    const Bytes behind = nextBytes(in, directoryStart - systemRecord::recordLength);
    if (!behind.empty()) out << "{\"bytes257_264\":" << inQuotes(hex(behind)) << "}\n";
    for (long slot = storeDirectoryEntry::firstSlot;; ++slot) {
        const Bytes entry = nextBytes(in, slotLength);
        if (entry.empty()) return;
        out << recordLine("slot", slot, entry, {&storeDirectoryEntry::layout, {}}) << "\n";
    }
}

}  // namespace

namespace {

// A stream over a file descriptor, read a block at a time, so that a file
// is never held whole.
class DescriptorBuffer final : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : fd_(fd) {}

protected:
    int_type underflow() override {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw std::runtime_error("cannot read");
            if (got == 0) return traits_type::eof();
            setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
            return traits_type::to_int_type(buffer_[0]);
        }
    }

private:
    int fd_;
    std::array<char, 65536> buffer_{};
};

// Says on the error stream what was left alone in the file's directory:
// leftovers of rewrites that are not to be trusted.
void tellLeftAlone(const std::vector<Leftover>& leftAlone, const fs::path& directory, std::ostream& err) {
    for (const Leftover& left : leftAlone) {
        if (left.fate != Leftover::Fate::refuse) continue;
        err << "zpctl dump: left alone in " << directory.string() << ": " << left.name << " " << left.why << "\n";
    }
}

// The records of the file at `path`, known by `name`, through the checked
// open: only a regular file, never waited on. A rewrite of its directory
// that a crash left unfinished is finished first; where the directory
// cannot be written, the file is shown as the finished rewrite would leave
// it, and nothing is changed.
int dumpDataFile(const fs::path& path, const std::string& name, int pollingFileType, std::ostream& out,
                 std::ostream& err) {
    const fs::path directory = directoryOf(path);
    tellLeftAlone(finishInterruptedRewrites(directory), directory, err);
    fs::path shown = path;
    if (const std::optional<fs::path> replacement = unfinishedReplacementOf(path)) {
        err << "zpctl dump: " << path.string() << " is shown as the rewrite a crash left unfinished makes it ("
            << replacement->filename().string() << "); " << directory.string() << " cannot be written to finish it\n";
        shown = *replacement;
    }
    struct stat info {};
    if (::stat(shown.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            err << "zpctl dump: no file " << path.string() << "\n";
        } else {
            err << "zpctl dump: cannot read " << path.string() << ": " << std::strerror(errno) << "\n";
        }
        return 1;
    }
    if (!S_ISREG(info.st_mode)) {
        err << "zpctl dump: " << path.string() << " is " << kindOfFile(info.st_mode) << ", not a data file; nothing is read\n";
        return 1;
    }
    try {
        FileDescriptor fd(openDataFile(shown, O_RDONLY, 0, "cannot open"));
        DescriptorBuffer buffer(fd.get());
        std::istream in(&buffer);
        dumpFileRecords(name, in, out, pollingFileType);
    } catch (const RuntimeError& error) {
        err << "zpctl dump: " << error.what() << "\n";
        return 1;
    } catch (const std::exception&) {
        err << "zpctl dump: cannot read " << path.string() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

constexpr const char* kUsage =
    "usage: zpctl dump [--type N] [--layout NAME] FILE\n"
    "       zpctl dump --list-layouts\n";

namespace {

void listLayouts(std::ostream& out) {
    out << "FILE          OPTION    RECORDS\n";
    for (const LayoutListing& listing : layoutListings()) {
        std::string line = listing.file;
        line.resize(std::max<std::size_t>(line.size() + 1, 14), ' ');
        line += listing.option;
        line.resize(std::max<std::size_t>(line.size() + 1, 24), ' ');
        out << line << listing.records << "\n";
    }
}

}  // namespace

int dumpCommand(const Args& args, std::ostream& out, std::ostream& err) {
    if (asksForHelp(args)) {
        out << kUsage
            << "\n"
               "Prints the records of one of the suite's data files as JSON lines, one\n"
               "record a line, each field by name. The layout follows from the file's\n"
               "name (ZPD010, ZPD050, ZPDRING.001, ZPDHOUR.001, ZPD500.001, ZPDPAY.001, ...);\n"
               "passwords are never shown.\n"
               "\n"
               "A polling parameter file (ZPD055.001) carries no mark of its file type:\n"
               "--type N (1-4) names the layout to read it with.\n"
               "\n"
               "  --layout NAME   read FILE with the layout of the file NAME (ZPDPCT,\n"
               "                  ZPDMISC.NNN, or its records' layout: CommParamRecord),\n"
               "                  whatever FILE is called: a copy, ZPDPCT.orig\n"
               "  --list-layouts  the layouts there are, by file\n";
        return 0;
    }
    int pollingFileType = 0;
    std::optional<std::string> layout;
    std::vector<std::string> files;
    bool list = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--type" && i + 1 < args.size()) {
            const std::string& type = args[++i];
            if (type.size() != 1 || type[0] < '1' || type[0] > '4') {
                err << "zpctl dump: --type takes a file type 1-4\n";
                return 2;
            }
            pollingFileType = type[0] - '0';
        } else if (args[i] == "--layout" && i + 1 < args.size()) {
            layout = args[++i];
        } else if (args[i] == "--list-layouts") {
            list = true;
        } else if (!args[i].empty() && args[i][0] == '-') {
            err << "zpctl dump: unknown option " << args[i] << "\n" << kUsage;
            return 2;
        } else {
            files.push_back(args[i]);
        }
    }
    if (list) {
        if (!files.empty() || layout || pollingFileType != 0) {
            err << kUsage;
            return 2;
        }
        listLayouts(out);
        return 0;
    }
    if (files.size() != 1) {
        err << kUsage;
        return 2;
    }
    const fs::path path = files.front();
    std::string name = path.filename().string();
    if (layout) {
        const std::optional<std::string> named = fileNamedByLayout(*layout);
        if (!named) {
            err << "zpctl dump: no layout \"" << *layout << "\" (zpctl dump --list-layouts lists them)\n";
            return 2;
        }
        name = *named;
    }
    const bool pollingParameters = isNamed(name, polling::parameterFile);
    if (pollingParameters != (pollingFileType != 0)) {
        err << (pollingParameters ? "zpctl dump: a polling parameter file needs --type N (1-4)\n"
                                  : "zpctl dump: --type is for a polling parameter file only\n");
        return 2;
    }
    const bool storeControlFile = isNamed(name, systemRecord::file);
    const std::optional<KnownFile> known =
        pollingParameters ? pollingFile(pollingFileType) : storeControlFile ? std::nullopt : knownFile(name);
    if (!storeControlFile && !known) {
        err << "zpctl dump: no record layout is known for " << name
            << " (--layout NAME reads it as another file; zpctl dump --list-layouts lists them)\n";
        return 2;
    }
    return dumpDataFile(path, name, pollingFileType, out, err);
}

bool dumpFileRecords(const std::string& fileName, std::istream& in, std::ostream& out, int pollingFileType) {
    if (isNamed(fileName, systemRecord::file)) {
        dumpStoreControlFile(in, out);
        return true;
    }
    const std::optional<KnownFile> known =
        isNamed(fileName, polling::parameterFile) ? pollingFile(pollingFileType) : knownFile(fileName);
    if (!known) return false;
    dumpRecords(in, known->recordLength, known->rule, out);
    return true;
}

bool dumpFileRecords(const std::string& fileName, const std::vector<std::uint8_t>& file, std::ostream& out,
                     int pollingFileType) {
    std::istringstream in(std::string(file.begin(), file.end()));
    return dumpFileRecords(fileName, in, out, pollingFileType);
}

}  // namespace zp::tools
