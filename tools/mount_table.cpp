/*
 * Reads mountinfo text into Mount records, picks the one a path lies on, and words what makes that
 * mount unfit for shared data. The steps chain: parseMountInfo gives the list, mountOf chooses
 * from it, mountFaults judges the choice. The order of the list matters, because mountOf settles
 * ties by it. Paths are compared by their components alone and nothing here looks at the disk, so
 * a symlink or ".." in a path is not followed.
 */
#include "tools/mount_table.h"

#include <algorithm>
#include <sstream>

namespace zp::tools {

namespace fs = std::filesystem;

namespace {

// mountinfo writes a blank, tab, newline and backslash as \040, \011, \012, \134.
std::string unescaped(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The length test keeps the three digits inside the field. A backslash without three octal
        // digits behind it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::all_of(field.begin() + static_cast<long>(i) + 1, field.begin() + static_cast<long>(i) + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            // For \134 this is 1 * 64 + 3 * 8 + 4 = 92, a backslash. The index then passes all
            // four characters, so the backslash just made cannot start another escape.
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Empty parts are dropped: "a,,b" gives "a" and "b", and two blanks in a row do not shift the
// numbering of the fields.
std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, by))
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// Compares whole options, so "ro" is not found in "errors=remount-ro".
bool has(const Mount& mount, const std::string& option) {
    return std::find(mount.options.begin(), mount.options.end(), option) != mount.options.end();
}

// The first option that starts with "key=" wins; a bare "key" without a value counts as absent.
std::optional<std::string> valueOf(const Mount& mount, const std::string& key) {
    for (const std::string& option : mount.options)
        if (option.rfind(key + "=", 0) == 0) return option.substr(key.size() + 1);
    return std::nullopt;
}

// How many leading components of `path` the mount point covers; none when
// it is not a leading part.
std::optional<std::size_t> coverage(const fs::path& mountPoint, const fs::path& path) {
    std::size_t count = 0;
    auto at = path.begin();
    // Whole components are compared, so /data covers /data/zp but not /database. The root counts
    // as one: "/" gives 1 and "/srv/zp" gives 3.
    for (const fs::path& part : mountPoint) {
        // A trailing slash yields an empty last component, which must not count against the path.
        if (part.empty()) continue;
        if (at == path.end() || *at != part) return std::nullopt;
        ++at;
        ++count;
    }
    return count;
}

}  // namespace

std::vector<Mount> parseMountInfo(const std::string& text) {
    std::vector<Mount> mounts;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS
        std::vector<std::string> fields = split(line, ' ');
        // The number of optional fields varies from line to line, so type and source can only be
        // found from the lone dash.
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        // Guards the indexing below: fields 0 to 5 must come before the dash, and the type and
        // source after it. The super options may be absent.
        if (fields.size() < 6 || dash == fields.end() || dash - fields.begin() < 6 || fields.end() - dash < 3) continue;
        Mount mount;
        mount.mountPoint = unescaped(fields[4]);
        mount.options = split(fields[5], ',');
        mount.type = unescaped(*(dash + 1));
        mount.source = unescaped(*(dash + 2));
        // Split first and unescaped afterwards, so a comma written as \054 stays within its
        // option.
        if (fields.end() - dash >= 4)
            for (const std::string& option : split(*(dash + 3), ',')) mount.options.push_back(unescaped(option));
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

std::optional<Mount> mountOf(const std::vector<Mount>& mounts, const fs::path& path) {
    std::optional<Mount> best;
    std::size_t bestCoverage = 0;
    for (const Mount& mount : mounts) {
        const std::optional<std::size_t> covered = coverage(mount.mountPoint, path);
        // With "/" (1) and "/srv" (2), the path /srv/zp gets "/srv". Equal coverage replaces the
        // earlier find, as a later mount hides the one below it. A relative path has no root
        // component and so matches no absolute mount point.
        if (covered && (!best || *covered >= bestCoverage)) {
            best = mount;
            bestCoverage = *covered;
        }
    }
    return best;
}

std::vector<std::string> mountFaults(const Mount& mount) {
    std::vector<std::string> faults;
    const std::string& type = mount.type;
    if (has(mount, "ro"))
        faults.push_back("mounted read-only: nothing can be saved; remount it read-write");
    if (type == "cifs" || type == "smb3") {
        // nobrl is tested first because the kind of lock does not matter when none is sent. The
        // cache test below stands apart, so one mount can give both findings.
        if (has(mount, "nobrl"))
            faults.push_back("an SMB mount with nobrl: locks are not sent to the server, so the saves of two stations "
                             "are not kept apart; remount without nobrl");
        else if (!has(mount, "posix") && !has(mount, "unix"))
            faults.push_back("an SMB mount without POSIX extensions: locks become Windows locks, which can make another "
                             "station's read fail instead of wait; mount with the posix option (SMB 3.1.1, POSIX "
                             "extensions on at the server)");
        if (valueOf(mount, "cache") == "loose")
            faults.push_back("an SMB mount with cache=loose: several stations can lose or mix each other's changes; "
                             "remount with cache=strict");
    } else if (type == "nfs" || type == "nfs4") {
        if (has(mount, "nolock"))
            faults.push_back("an NFS mount with nolock: locks stay on this machine and do not keep other stations out; "
                             "remount without nolock (with the lock manager, rpc-statd, running)");
        // nolock is listed with local_lock=all: one finding says it.
        const std::optional<std::string> local = valueOf(mount, "local_lock");
        // local_lock=flock gives no finding, since it leaves record locks going to the server.
        if (!has(mount, "nolock") && (local == "posix" || local == "all"))
            faults.push_back("an NFS mount with local_lock=" + *local +
                             ": record locks stay on this machine and do not keep other stations out; remount with "
                             "local_lock=none");
    } else if (type == "fuse" || type.rfind("fuse.", 0) == 0) {
        // "fuse.sshfs" is shown as "FUSE (sshfs)": the five characters of "fuse." are cut off.
        const std::string kind = type == "fuse" ? "FUSE" : "FUSE (" + type.substr(5) + ")";
        faults.push_back("a " + kind + " mount: its locks are kept by this machine alone, so the saves of other "
                         "stations are not kept apart; share the directory by NFS or SMB with locks, or use it "
                         "from this machine only");
    } else if (type == "tmpfs" || type == "ramfs") {
        faults.push_back("a file system in memory (" + type +
                         "): everything in it is lost when the machine restarts; put the installation on a disk");
    }
    return faults;
}

}  // namespace zp::tools
