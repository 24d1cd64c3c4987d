/*
 * Reads, checks and rewrites the users file, which holds one NAME:HASH line for each user. The
 * file is opened first and then examined through its descriptor, so the checks of type, owner and
 * mode apply to the very file that is read. Readers take no lock, since a change replaces the file
 * by a rename; writers take turns through a lock on the directory. One bad line makes parseUsers
 * throw, so a damaged file is neither used in part nor rewritten.
 */
#include "web/web_users.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/files/checked_open.h"
#include "platform/files/rewrite.h"

namespace zp::web {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLongestName = 32;
constexpr std::size_t kLargestFile = 1 << 20;

std::runtime_error failure(const fs::path& path, const std::string& why) {
    return std::runtime_error(path.string() + ": " + why);
}

std::runtime_error osFailure(const fs::path& path, const std::string& what) {
    return failure(path, what + ": " + std::strerror(errno));
}

// The file is the secret of its owner alone.
void checkPrivate(const fs::path& path, const struct stat& info) {
    if (!S_ISREG(info.st_mode)) throw failure(path, "is not a regular file");
    // The effective user counts: a process running as root refuses a file that belongs to an
    // ordinary user.
    if (info.st_uid != ::geteuid()) throw failure(path, "belongs to another user");
    // The mask picks the bits of group and others: 0640 leaves 040 and is refused, 0600 leaves 0
    // and passes.
    if ((info.st_mode & 077) != 0)
        throw failure(path, "may be read or written by others (it must be mode 0600: chmod 600 it)");
}

std::string readWhole(int fd, const fs::path& path) {
    std::string text;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal that arrives before any data interrupts the read; that is no failure, so it is
        // tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw osFailure(path, "cannot be read");
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // Checked after each piece, so the text exceeds the limit by at most one buffer before
        // reading stops, however large the file is.
        if (text.size() > kLargestFile) throw failure(path, "is too large for a users file");
    }
    return text;
}

}  // namespace

// Neither a colon nor a line break gets through, which keeps NAME:HASH lines unambiguous. A name
// such as a.b passes, while .a and -a fail on their first character.
bool validUserName(std::string_view name) {
    if (name.empty() || name.size() > kLongestName) return false;
    const auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    if (!alnum(name.front())) return false;
    return std::all_of(name.begin(), name.end(), [&](char c) { return alnum(c) || c == '.' || c == '_' || c == '-'; });
}

std::vector<WebUser> parseUsers(std::string_view text) {
    std::vector<WebUser> users;
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // The last line may lack its line break: for "a:b" end is 3, and removing end + 1 = 4
        // characters from a text of 3 would be undefined.
        text.remove_prefix(std::min(end + 1, text.size()));
        // Blank lines are skipped but already counted, so an error names the line an editor shows.
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        const std::size_t colon = line.find(':');
        const auto bad = [&](const std::string& why) {
            return std::runtime_error("line " + std::to_string(lineNumber) + " of the users file " + why);
        };
        // The first colon divides the line, so a hash may hold further ones; an empty hash is
        // refused.
        if (colon == std::string_view::npos || !validUserName(line.substr(0, colon)) || colon + 1 == line.size())
            throw bad("is not NAME:HASH");
        WebUser user{std::string(line.substr(0, colon)), std::string(line.substr(colon + 1))};
        // Names are compared exactly, so Ann and ann are two users.
        if (std::any_of(users.begin(), users.end(), [&](const WebUser& u) { return u.name == user.name; }))
            throw bad("names " + user.name + " again");
        users.push_back(std::move(user));
    }
    return users;
}

std::string formatUsers(const std::vector<WebUser>& users) {
    std::string text;
    // Nothing is checked here: a name that validUserName refuses would make the next parseUsers
    // reject the whole file.
    for (const WebUser& user : users) text += user.name + ":" + user.hash + "\n";
    return text;
}

fs::path usersFileOf(const fs::path& installation) { return installation / kUsersFileName; }

std::vector<WebUser> readUsersFile(const fs::path& path) {
    // O_NOFOLLOW makes the open fail with ELOOP on a symbolic link. O_NONBLOCK keeps it from
    // waiting for a writer when the path is a FIFO, which checkPrivate then refuses.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        // A missing file means that there are no users yet.
        if (errno == ENOENT) return {};
        if (errno == ELOOP) throw failure(path, "is a symbolic link; the users file must be a file of its own");
        throw osFailure(path, "cannot be opened");
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) throw osFailure(path, "cannot be examined");
    checkPrivate(path, info);
    return parseUsers(readWhole(file.get(), path));
}

std::optional<WebUser> findUser(const fs::path& path, std::string_view name) {
    for (WebUser& user : readUsersFile(path))
        if (user.name == name) return std::move(user);
    return std::nullopt;
}

void changeUsersFile(const fs::path& path, const std::function<void(std::vector<WebUser>&)>& change) {
    // The directory is locked, not the file: the file is replaced by a rename,
    // and a lock on the old one would not hold back a change of the new one.
    const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
    FileDescriptor lock(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (lock.get() < 0) throw osFailure(directory, "cannot be opened");
    // Reading, changing and writing all happen under this lock. Otherwise two changes could start
    // from the same list, and the later write would lose the earlier one. A wait broken by a
    // signal is taken up again.
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) throw osFailure(directory, "cannot be locked");
    }
    // A missing file is made private before anything goes into it, so that
    // the rewrite, which keeps a file's permissions, keeps these.
    FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (file.get() < 0) {
        if (errno == ELOOP) throw failure(path, "is a symbolic link; the users file must be a file of its own");
        throw osFailure(path, "cannot be opened");
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) throw osFailure(path, "cannot be examined");
    checkPrivate(path, info);
    std::vector<WebUser> users = parseUsers(readWhole(file.get(), path));
    // When change throws, nothing is written and the old users stay. A file created just above
    // remains empty, which reads as no users.
    change(users);
    const std::string text = formatUsers(users);
    writeFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace zp::web
