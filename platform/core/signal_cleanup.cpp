/*
 * Keeps one process-wide set of names, copied ahead of time, for a signal handler to delete.
 * Ordinary code fills and arms it; removeInEmergency disarms it, then unlinks the files before the
 * directory, since rmdir needs it empty.
 */
#include "platform/core/signal_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace zp {

namespace {

constexpr std::size_t kMaxFiles = 4;
constexpr std::size_t kMaxName = 4096;

struct Removal {
    volatile sig_atomic_t armed = 0;
    char files[kMaxFiles][kMaxName] = {};
    std::size_t fileCount = 0;
    char directory[kMaxName] = {};
};
Removal removal;

bool copyName(char (&into)[kMaxName], const std::filesystem::path& name) {
    const std::string& text = name.native();
    // The longest name kept is 4095 bytes, which leaves room for the closing zero.
    if (text.empty() || text.size() >= kMaxName) return false;
    std::memcpy(into, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

void removeOnTerminatingSignal(const std::vector<std::filesystem::path>& files, const std::filesystem::path& directory) {
    // Disarmed while the names change, so that a signal meanwhile does not act on a half-copied
    // one.
    removal.armed = 0;
    removal.fileCount = 0;
    for (const std::filesystem::path& file : files) {
        if (removal.fileCount < kMaxFiles && copyName(removal.files[removal.fileCount], file)) ++removal.fileCount;
    }
    if (!copyName(removal.directory, directory)) removal.directory[0] = '\0';
    removal.armed = 1;
}

void keepOnTerminatingSignal() { removal.armed = 0; }

void removeInEmergency() {
    if (!removal.armed) return;
    removal.armed = 0;
    for (std::size_t i = 0; i < removal.fileCount; ++i) ::unlink(removal.files[i]);
    if (removal.directory[0] != '\0') ::rmdir(removal.directory);
}

}  // namespace zp
