#pragma once
// The mounts of this machine as /proc/self/mountinfo lists them, and what a
// mount means for the suite's record locks: whether a lock taken here keeps
// another station's save out, or is granted and protects nothing beyond
// this machine.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zp::tools {

struct Mount {
    std::filesystem::path mountPoint;
    std::string type;          // "ext4", "nfs4", "cifs", "fuse.sshfs"
    std::string source;        // "/dev/sda1", "server:/export", "//server/share"
    std::vector<std::string> options;  // the mount's own and its file system's, as listed
};

// The mounts of a mountinfo text, in its order; lines it cannot read are
// passed over.
std::vector<Mount> parseMountInfo(const std::string& text);

// The mount a path lies on: the one whose mount point is the longest leading
// part of it, the last listed of equal ones (mounted over the others).
std::optional<Mount> mountOf(const std::vector<Mount>& mounts, const std::filesystem::path& path);

// What is wrong with a mount for a data directory, each with what to do;
// nothing for a mount whose locks reach every station.
std::vector<std::string> mountFaults(const Mount& mount);

}  // namespace zp::tools
