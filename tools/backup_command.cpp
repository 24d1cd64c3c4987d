// zpctl backup, restore and verify: an installation's files in one
// compressed tar, with a manifest of each file's name, length and SHA-256
// and of the journal's length at that moment.
//
// A backup is one state of the installation, never a file torn by a save:
// it first finishes what interrupted rewrites left, then takes a read lock
// of every file in name order (waiting behind saves in progress, which hold
// write locks, up to a time limit), reads each through its locked
// descriptor, and takes them again when a file was replaced whole
// meanwhile. The archive is written beside its name and renamed into place.

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "library/field_json.h"
#include "library/journal.h"
#include "platform/core/environment.h"
#include "platform/core/errors.h"
#include "platform/files/checked_open.h"
#include "platform/files/commit_notes.h"
#include "platform/files/disk_steps.h"
#include "platform/files/whole_file.h"
#include "tools/commands.h"
#include "tools/installation.h"

namespace zp::tools {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Implements three commands over one archive format. Backup turns the member list into a Snapshot
// held wholly in memory, derives the manifest from those same bytes and passes both to
// ArchiveWriter, so the manifest cannot describe other contents than the archive holds. Verify and
// restore share the way back: readArchive loads the members, manifestIn checks the manifest's
// shape, and problemsOf compares the two; they must run in that order, as each relies on the one
// before. Helpers report trouble by throwing, and each command turns the exception into a message
// and exit status 1, while wrong arguments give 2.
constexpr const char* kManifestName = "zp-backup-manifest.json";
// manifestIn accepts only this exact text, so changing it makes existing archives unreadable to
// verify and restore.
constexpr const char* kFormat = "zp backup 1";
// How long a backup waits for the saves in progress before it gives up.
constexpr auto kDefaultLockPatience = std::chrono::seconds(30);
// How often the files are taken again when one keeps being replaced.
constexpr int kAttempts = 5;
// Progress is told for installations of more files than this.
constexpr std::size_t kProgressEvery = 100;

// The commands call sodium_init before they get here. An empty file has a digest like any other,
// so it needs no special case.
std::string sha256Of(const Bytes& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    return hex(std::span<const std::uint8_t>(digest, sizeof digest));
}

// For refusals whose text is meant for the user as it stands: the commands print what() after
// their own name and return 1.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A file of the installation, by its name inside it ("ZPD000", "data/ZPD010").
struct Member {
    std::string name;
    fs::path path;
};

// The files a backup holds: every regular file of the installation's own
// directory and of its data directory, but hidden ones (a rewrite's
// temporary files, commit notes, journal marks). The programs are links
// and stay out: a restore links the programs of the zpctl that runs it.
std::vector<Member> membersOf(const fs::path& installation, const fs::path& data) {
    std::vector<Member> members;
    const auto add = [&](const fs::path& directory, const std::string& prefix) {
        std::error_code error;
        // If the directory cannot be opened, the iterator equals the end and the loop body never
        // runs; the error is then thrown below rather than taken for an empty directory.
        for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
            const std::string name = entry.path().filename().string();
            std::error_code statError;
            // is_regular_file follows links, so a link to a program would pass without the second
            // test. With the error code given, a file that vanishes during the listing tests as
            // not regular and is skipped.
            if (name.empty() || name[0] == '.' || !entry.is_regular_file(statError) || entry.is_symlink(statError))
                continue;
            members.push_back(Member{prefix + name, entry.path()});
        }
        if (error) throw Failure("cannot list " + directory.string() + ": " + error.message());
    };
    add(installation, "");
    const fs::path relative = fs::relative(data, installation);
    // When the data directory is the installation itself, relative is "." and a second pass would
    // list every file twice. Otherwise the prefix, such as "data/", makes the name a restore uses
    // to rebuild the tree.
    if (relative != "." && !relative.empty()) add(data, relative.generic_string() + "/");
    // The journal last: a save appends to it while it holds its own file's
    // lock, so a backup waiting for that file must not hold the journal.
    const auto isJournal = [](const Member& m) { return m.path.filename() == journal::kFileName; };
    // false sorts before true, so the pair puts the other files first by name and the journal
    // after them, whatever its own name or directory.
    std::sort(members.begin(), members.end(), [&](const Member& a, const Member& b) {
        return std::make_pair(isJournal(a), a.name) < std::make_pair(isJournal(b), b.name);
    });
    return members;
}

// A file opened and read-locked for the moment of the backup.
struct Held {
    // fd passes to the FileDescriptor member here; the number is kept nowhere else for longer than
    // the current step.
    Held(Member member, int fd) : member(std::move(member)), fd(fd) {}
    Member member;
    FileDescriptor fd;
    struct stat info {};
};

// Returns true once the lock is held, and false when the deadline passes or fcntl fails for
// another reason than a conflicting lock. The lock is tried before the clock is looked at, so even
// a wait of 0 seconds makes one attempt for each file.
bool readLock(int fd, std::chrono::steady_clock::time_point deadline) {
    // The zeroed fields matter: start 0 with length 0 covers the file to its end however far it
    // grows, and a lock of the open file description requires l_pid to be 0.
    struct flock whole {};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    for (;;) {
#ifdef F_OFD_SETLK
        if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return true;
        // EINVAL here means a kernel without locks of the open file description, so the
        // process-wide kind is tried. If that fails too, errno is from this second call, and the
        // tests below judge that one.
        if (errno == EINVAL && ::fcntl(fd, F_SETLK, &whole) == 0) return true;
#else
        if (::fcntl(fd, F_SETLK, &whole) == 0) return true;
#endif
        if (errno == EINTR) continue;
        // Both values mean that another holder has a conflicting lock, as POSIX allows either;
        // only then is waiting of use.
        if (errno != EACCES && errno != EAGAIN) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Polling rather than a blocking lock request is what lets the deadline be kept.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The bytes of all files stay in memory until the archive is written, so the locks need not be
// held while it is compressed.
struct Snapshot {
    std::vector<std::pair<Member, Bytes>> files;
    std::uint64_t journalLength = 0;
};

// One state of every file: all locked, then all read, then checked still
// at their names.
std::optional<Snapshot> takeSnapshot(const std::vector<Member>& members, std::chrono::milliseconds patience,
                                     std::ostream& err) {
    // One deadline covers all the files of this attempt, not each file: with 30 seconds, 20 spent
    // on the first leave 10 for the rest.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // A deque grows without moving its elements, so the open descriptors stay where they were
    // made. The locks must last until the function returns, so nothing is taken out of it earlier.
    std::deque<Held> held;
    for (const Member& member : members) {
        int fd = -1;
        try {
            // O_NOFOLLOW because the name was listed as a regular file; a link put there since
            // must not lead the backup elsewhere.
            fd = openDataFile(member.path, O_RDONLY | O_NOFOLLOW, 0, "cannot back up");
        } catch (const RuntimeError& error) {
            // Gone since it was listed: the next attempt lists again.
            if (error.number == errnum::fileNotFound) return std::nullopt;
            throw Failure(error.what());
        }
        // Stored before the lock is tried, so the descriptor has an owner when the throw below
        // leaves the function.
        Held& file = held.emplace_back(member, fd);
        if (!readLock(fd, deadline))
            throw Failure(member.name + " is still being saved by another program after " +
                          std::to_string(patience.count() / 1000) +
                          " s; try again when the saves are done (--wait SECONDS waits longer)");
        ::fstat(fd, &file.info);
        // With 250 files this reports at 100 and 200; with 100 or fewer it stays quiet.
        if (members.size() > kProgressEvery && held.size() % kProgressEvery == 0)
            err << "zpctl backup: " << held.size() << " of " << members.size() << " files locked\n";
    }
    Snapshot snapshot;
    // Reading starts only when every lock is held. Reading each file right after locking it would
    // let a later file change in between, and the archive would mix two states.
    for (Held& file : held) {
        Bytes bytes = readAll(file.fd.get(), file.member.path);
        struct stat named {};
        // A rewrite that renames a new file into place leaves this lock on the old inode, which no
        // longer has the name. Inode and device together identify a file, so a difference in
        // either means the bytes just read are outdated and the whole snapshot is dropped.
        if (::lstat(file.member.path.c_str(), &named) != 0 || named.st_ino != file.info.st_ino ||
            named.st_dev != file.info.st_dev)
            return std::nullopt;  // replaced whole meanwhile
        // Taken from the bytes read and not from the earlier fstat, so it agrees with what is
        // archived. It stays 0 when the installation has no journal.
        if (file.member.path.filename() == journal::kFileName) snapshot.journalLength = bytes.size();
        snapshot.files.emplace_back(file.member, std::move(bytes));
    }
    return snapshot;
}

std::string localStamp(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[64];
    // strftime returns the number of characters written, or 0 when the text does not fit in 64
    // bytes, which gives an empty string.
    return std::string(text, std::strftime(text, sizeof text, format, &local));
}

// Lengths and digests come from the snapshot's bytes, never from the files again, which may have
// changed since the locks ended.
json manifestOf(const Snapshot& snapshot) {
    json files = json::array();
    for (const auto& [member, bytes] : snapshot.files)
        files.push_back({{"name", member.name}, {"length", bytes.size()}, {"sha256", sha256Of(bytes)}});
    return {{"format", kFormat},
            {"created", [] {
                 std::string stamp = localStamp("%Y-%m-%dT%H:%M:%S%z");  // +0100, as +01:00
                 // "+0100" at the end becomes "+01:00" by a colon before the last two digits. The
                 // size test keeps the subtraction from wrapping round on an empty stamp.
                 if (stamp.size() > 5) stamp.insert(stamp.size() - 2, ":");
                 return stamp;
             }()},
            {"journal", std::string(journal::kFileName)},
            {"journalLength", snapshot.journalLength},
            {"files", files}};
}

// Writes one gzip-compressed tar. Call close when all members are added: the last buffered bytes
// go out there, and only there can a failure be reported, since the destructor merely frees the
// archive.
class ArchiveWriter {
public:
    explicit ArchiveWriter(const fs::path& path) : archive_(archive_write_new()) {
        if (archive_ == nullptr) throw Failure("cannot start an archive");
        archive_write_add_filter_gzip(archive_);
        archive_write_set_format_pax_restricted(archive_);
        if (archive_write_open_filename(archive_, path.c_str()) != ARCHIVE_OK) fail(path.string());
    }
    ~ArchiveWriter() {
        if (archive_ != nullptr) archive_write_free(archive_);
    }
    // Not copyable, because two objects would free the same archive handle.
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    void add(const std::string& name, const Bytes& bytes, mode_t mode, std::time_t modified) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        // The size stands in the tar header ahead of the contents, so it must be known before the
        // data is written.
        archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
        archive_entry_set_filetype(entry, AE_IFREG);
        // The mask keeps the permission bits alone; callers pass a whole st_mode, file type
        // included.
        archive_entry_set_perm(entry, mode & 0777);
        archive_entry_set_mtime(entry, modified, 0);
        const int status = archive_write_header(archive_, entry);
        // Freed before the status is looked at, so a failed header does not leak the entry.
        archive_entry_free(entry);
        if (status != ARCHIVE_OK) fail(name);
        if (!bytes.empty() && archive_write_data(archive_, bytes.data(), bytes.size()) < 0) fail(name);
    }
    void close() {
        if (archive_write_close(archive_) != ARCHIVE_OK) fail("the archive");
    }

private:
    [[noreturn]] void fail(const std::string& what) {
        // libarchive may have no message to give, and a null pointer must not be added to a
        // string.
        throw Failure("cannot write " + what + ": " + (archive_error_string(archive_) ? archive_error_string(archive_) : "?"));
    }
    archive* archive_;
};

// Every member of an archive: its bytes and permissions; only regular
// files with names inside the archive are taken.
struct ArchivedFile {
    Bytes bytes;
    mode_t mode = 0644;
};

// Loads the whole archive into memory, keyed by member name. One unacceptable entry refuses the
// archive altogether, so callers never see part of one. When a name occurs twice, the later entry
// replaces the earlier.
std::map<std::string, ArchivedFile> readArchive(const fs::path& path) {
    archive* in = archive_read_new();
    archive_read_support_filter_all(in);
    archive_read_support_format_tar(in);
    // Frees the reader on every way out, the throws below included.
    struct Closer {
        archive* a;
        ~Closer() { archive_read_free(a); }
    } closer{in};
    if (archive_read_open_filename(in, path.c_str(), 65536) != ARCHIVE_OK)
        throw Failure("cannot read " + path.string() + ": " + archive_error_string(in));
    std::map<std::string, ArchivedFile> members;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(in, &entry);
        if (status == ARCHIVE_EOF) break;
        if (status != ARCHIVE_OK) throw Failure("cannot read " + path.string() + ": " + archive_error_string(in));
        const std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
        const fs::path relative(name);
        // The test for ".." goes by path component: "data/../../x" is refused, while a file named
        // "..x" is accepted. An entry without a name counts as outside.
        const bool inside = !name.empty() && !relative.is_absolute() &&
                            std::none_of(relative.begin(), relative.end(), [](const fs::path& p) { return p == ".."; });
        if (archive_entry_filetype(entry) == AE_IFDIR && inside) continue;  // a directory comes with its files
        if (archive_entry_filetype(entry) != AE_IFREG || !inside)
            throw Failure(path.string() + " holds " + (inside ? "something other than a file: " : "a name outside it: ") +
                          name + "; it is not a backup of an installation");
        Bytes bytes;
        const la_int64_t size = archive_entry_size(entry);
        if (size > 0) bytes.reserve(static_cast<std::size_t>(size));
        char buffer[65536];
        // archive_read_data gives 0 at the end of the entry and a negative number on failure, so
        // the loop ends on 0 alone and the failure is caught inside.
        for (la_ssize_t got; (got = archive_read_data(in, buffer, sizeof buffer)) != 0;) {
            if (got < 0) throw Failure("cannot read " + name + " in " + path.string() + ": " + archive_error_string(in));
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        // Execute bits are dropped: 0755 becomes 0644, while 0600 stays 0600.
        members[name] = ArchivedFile{std::move(bytes), static_cast<mode_t>(archive_entry_perm(entry) & 0666)};
    }
    return members;
}

// What the manifest says of the members; empty when all agrees.
std::vector<std::string> problemsOf(const std::map<std::string, ArchivedFile>& members, const json& manifest) {
    std::vector<std::string> problems;
    std::set<std::string> named;
    for (const json& file : manifest.at("files")) {
        const std::string name = file.at("name").get<std::string>();
        named.insert(name);
        const auto found = members.find(name);
        if (found == members.end()) {
            // The branches go from cheap to costly and stop at the first that applies, so one
            // manifest entry gives at most one problem, and a file of the wrong length is never
            // hashed.
            problems.push_back(name + " is missing");
        } else if (found->second.bytes.size() != file.at("length").get<std::uint64_t>()) {
            problems.push_back(name + " has " + std::to_string(found->second.bytes.size()) + " bytes, the manifest says " +
                               std::to_string(file.at("length").get<std::uint64_t>()));
        } else if (sha256Of(found->second.bytes) != file.at("sha256").get<std::string>()) {
            problems.push_back(name + " does not have the SHA-256 of the manifest");
        }
    }
    for (const auto& [name, file] : members)
        if (name != kManifestName && !named.count(name)) problems.push_back(name + " is not in the manifest");
    return problems;
}

json manifestIn(const std::map<std::string, ArchivedFile>& members, const fs::path& archive) {
    const auto found = members.find(kManifestName);
    if (found == members.end()) throw Failure(archive.string() + " holds no manifest; it is not a backup of an installation");
    // With the last argument false, broken JSON gives a discarded value instead of an exception.
    // That value is not an object, so the check below reports it in plain words.
    json manifest = json::parse(found->second.bytes.begin(), found->second.bytes.end(), nullptr, false);
    if (!manifest.is_object() || manifest.value("format", "") != kFormat || !manifest.contains("files") ||
        !manifest.at("files").is_array())
        throw Failure("the manifest of " + archive.string() + " is not one this zpctl reads");
    // Done once here so that the later loops can read the three fields without checks. A length
    // must be an unsigned integer: -1 or 2.5 is refused before it could be converted to a wrong
    // size.
    for (const json& file : manifest.at("files"))
        if (!file.is_object() || !file.contains("name") || !file.at("name").is_string() || !file.contains("length") ||
            !file.at("length").is_number_unsigned() || !file.contains("sha256") || !file.at("sha256").is_string())
            throw Failure("the manifest of " + archive.string() + " names a file without its name, length or SHA-256");
    return manifest;
}

void writeFileExclusively(const fs::path& path, const Bytes& bytes, mode_t mode) {
    // O_EXCL makes an existing file an error, so a name that the manifest lists twice stops the
    // restore instead of overwriting the first copy.
    FileDescriptor fd(openOrThrow(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode & 0777, "cannot restore"));
    writeAll(fd.get(), bytes, path);
    // Synced before the directory gets its final name, so a crash after the rename should not
    // leave named but empty files.
    syncOrThrow(fd.get(), path);
    // Closing can be the first moment a file system reports a failed write, so its result counts
    // too.
    if (fd.close() != 0) throwOsError(errno, "cannot restore", path);
}

// Returns the status it was given, so a caller can print and leave in one statement.
int say(std::ostream& err, const std::string& command, const std::string& message, int status) {
    err << "zpctl " << command << ": " << message << "\n";
    return status;
}

}  // namespace

int backupCommand(const Args& args, std::ostream& out, std::ostream& err) {
    constexpr const char* usage = "usage: zpctl backup [-C DIR] [-o FILE.tar.gz] [--wait SECONDS]\n";
    if (asksForHelp(args)) {
        out << usage
            << "\nThe installation in DIR (default: the current directory) as one compressed tar:\n"
               "its drive file, every data file, queue and text file, and the change journal,\n"
               "with a manifest of each file's length and SHA-256. The archive holds one state\n"
               "of the installation: saves in progress are waited for (up to SECONDS, 30 by\n"
               "default), and no file is torn by a save. FILE is zp-backup-DATE-TIME.tar.gz\n"
               "unless given; an existing FILE is never replaced.\n";
        return 0;
    }
    fs::path installation = ".";
    std::optional<fs::path> output;
    std::chrono::milliseconds patience = kDefaultLockPatience;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An option without a value after it fails the second test and ends up as an unknown
        // argument, as in "backup -C".
        if ((args[i] == "-C" || args[i] == "-o" || args[i] == "--wait") && i + 1 < args.size()) {
            const std::string& value = args[++i];
            // i already stands on the value here, so the option's name is one place back.
            if (args[i - 1] == "-C") installation = value;
            else if (args[i - 1] == "-o") output = value;
            else if (value.empty() || value.size() > 6 ||
                     !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return say(err, "backup", "--wait takes a number of seconds", 2);
            else patience = std::chrono::seconds(std::stol(value));
        } else {
            return say(err, "backup", "unknown argument " + args[i] + "\n" + usage, 2);
        }
    }
    // Made after the arguments are read, so -o wins. The stamp goes down to the second, as in
    // zp-backup-20300102-030405.tar.gz.
    if (!output) output = "zp-backup-" + localStamp("%Y%m%d-%H%M%S") + ".tar.gz";
    // sodium_init returns 1 when the library was already started, so only a negative result is a
    // failure.
    if (sodium_init() < 0) return say(err, "backup", "the hash library cannot start", 1);
    try {
        const fs::path data = dataDirectoryOf(installation);
        const fs::path relative = fs::relative(data, installation);
        // Members of such a directory would get names beginning with "..", which readArchive
        // refuses, so the archive could never be restored.
        if (relative.empty() || *relative.begin() == "..")
            throw Failure("the data directory " + data.string() + " lies outside the installation " +
                          installation.string() + "; back it up with it");
        // Asked early to spare the locking and reading when the name is taken. symlink_status
        // makes a dangling link count as taken too.
        if (fs::exists(fs::symlink_status(*output)))
            throw Failure(output->string() + " is already there; a backup never replaces a file");
        // Must come before the files are listed: membersOf leaves out hidden files, so what a
        // leftover note or temporary file still had to bring about would be lost from the backup.
        finishInterruptedRewrites(installation);
        finishInterruptedRewrites(data);
        journal::markInterruptedChanges(data);
        std::optional<Snapshot> snapshot;
        // Each attempt lists the files anew and starts a fresh waiting time. Only a snapshot that
        // came back empty is tried again; a lock that timed out throws and ends the command at
        // once.
        for (int attempt = 0; attempt < kAttempts && !snapshot; ++attempt)
            snapshot = takeSnapshot(membersOf(installation, data), patience, err);
        if (!snapshot) throw Failure("files kept being replaced while they were read; try again");
        const json manifest = manifestOf(*snapshot);
        const fs::path temporary = temporaryPathFor(*output);
        try {
            ArchiveWriter archive(temporary);
            const std::string text = manifest.dump(1) + "\n";
            // Written as the first member, ahead of the files it describes.
            archive.add(kManifestName, Bytes(text.begin(), text.end()), 0644, std::time(nullptr));
            for (const auto& [member, bytes] : snapshot->files) {
                struct stat info {};
                ::stat(member.path.c_str(), &info);
                archive.add(member.name, bytes, info.st_mode, info.st_mtime);
            }
            // Closed before the link below, so the final name never stands for an archive whose
            // last bytes are still to be written.
            archive.close();
            // link fails when the name exists, where rename would silently replace it. This keeps
            // the promise never to replace a file even if one appeared after the early check.
            if (::link(temporary.c_str(), output->c_str()) != 0)
                throw Failure("cannot write " + output->string() + ": " + std::strerror(errno));
            ::unlink(temporary.c_str());
        } catch (...) {
            ::unlink(temporary.c_str());
            // Passed on to the outer handler, which prints the message; this one only clears the
            // temporary file away.
            throw;
        }
        out << "zpctl backup: " << snapshot->files.size() << " files of " << installation.string() << " in "
            << output->string() << " (journal " << snapshot->journalLength << " bytes)\n";
        return 0;
    } catch (const std::exception& error) {
        return say(err, "backup", error.what(), 1);
    }
}

int verifyCommand(const Args& args, std::ostream& out, std::ostream& err) {
    constexpr const char* usage = "usage: zpctl verify ARCHIVE\n";
    if (asksForHelp(args)) {
        out << usage << "\nChecks every file of a backup against the length and SHA-256 its manifest gives.\n";
        return 0;
    }
    if (args.size() != 1) return say(err, "verify", std::string("one archive, please\n") + usage, 2);
    if (sodium_init() < 0) return say(err, "verify", "the hash library cannot start", 1);
    try {
        const std::map<std::string, ArchivedFile> members = readArchive(args[0]);
        const json manifest = manifestIn(members, args[0]);
        const std::vector<std::string> problems = problemsOf(members, manifest);
        // All the problems are printed before the command fails, so one run shows the full extent
        // of the damage.
        for (const std::string& problem : problems) err << "zpctl verify: " << problem << "\n";
        if (!problems.empty()) return 1;
        out << "zpctl verify: " << manifest.at("files").size() << " files as the manifest of " << args[0]
            << " says (made " << manifest.value("created", "?") << ")\n";
        return 0;
    } catch (const std::exception& error) {
        return say(err, "verify", error.what(), 1);
    }
}

int restoreCommand(const Args& args, std::ostream& out, std::ostream& err) {
    constexpr const char* usage = "usage: zpctl restore ARCHIVE NEWDIR\n";
    if (asksForHelp(args)) {
        out << usage
            << "\nA new installation in NEWDIR from a backup, its programs those of this zpctl.\n"
               "NEWDIR must not exist or be empty; the archive is checked against its manifest\n"
               "first, and the installation is made beside NEWDIR and renamed into place.\n";
        return 0;
    }
    if (args.size() != 2) return say(err, "restore", std::string("an archive and a new directory, please\n") + usage, 2);
    if (sodium_init() < 0) return say(err, "restore", "the hash library cannot start", 1);
    const fs::path target = fs::path(args[1]).lexically_normal();
    // Declared outside the try so that the handler can remove it. While it is empty, nothing has
    // been created and there is nothing to clear away.
    fs::path building;
    try {
        std::error_code error;
        // symlink_status does not follow links, so a link is refused as a target even if it points
        // to an empty directory.
        if (fs::exists(fs::symlink_status(target)) &&
            (!fs::is_directory(fs::symlink_status(target)) || !fs::is_empty(target, error)))
            throw Failure(target.string() + " is not an empty directory; a restore makes a new installation");
        const std::map<std::string, ArchivedFile> members = readArchive(args[0]);
        const json manifest = manifestIn(members, args[0]);
        const std::vector<std::string> problems = problemsOf(members, manifest);
        // Thrown before the first directory is made, so a damaged archive leaves no trace on disk.
        // Only the first problem is told here; verify lists them all.
        if (!problems.empty()) throw Failure(args[0] + " does not agree with its manifest: " + problems.front());
        const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
        // For the target /srv/new this is /srv/.new.zp-restore- and the writer's tag. Being in the
        // same parent keeps the final rename within one file system.
        building = parent / ("." + target.filename().string() + ".zp-restore-" + writerTag());
        fs::create_directory(building);
        for (const json& file : manifest.at("files")) {
            const std::string name = file.at("name").get<std::string>();
            const fs::path path = building / name;
            fs::create_directories(path.parent_path());
            // at cannot miss, because problemsOf has found every manifest name among the members.
            // For the same reason each name has passed readArchive's test for names outside the
            // archive.
            const ArchivedFile& archived = members.at(name);
            writeFileExclusively(path, archived.bytes, archived.mode);
        }
        // Its programs are those of this zpctl, as `init --refresh-programs` gives.
        std::ostringstream quiet;
        if (initCommand({"--refresh-programs", building.string()}, quiet, err) != 0)
            throw Failure("cannot link the programs into the restored installation");
        // remove deletes a directory only when it is empty, so files put there since the first
        // check make it throw instead of being lost.
        if (fs::exists(target)) fs::remove(target);
        // The new installation appears under its name in one step, complete with its programs;
        // until then only the hidden directory exists.
        fs::rename(building, target);
        out << "zpctl restore: " << manifest.at("files").size() << " files of " << args[0] << " in " << target.string()
            << "; start the suite with: cd " << target.string() << " && ./zp0copyr\n";
        return 0;
    } catch (const std::exception& error) {
        if (!building.empty()) {
            std::error_code ignored;
            // A failure to clean up is ignored so that the message printed is the one about the
            // restore itself.
            fs::remove_all(building, ignored);
        }
        return say(err, "restore", error.what(), 1);
    }
}

}  // namespace zp::tools
