#pragma once
// The steps of the file layer that change the disk (a write, a sync, a
// rename, a removal), each of which a crash test may make fail.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

namespace zp {

// For crash tests: every step of this layer that changes the disk asks the
// hook first. A hook returns 0 to let the step go on, or an errno value to
// make it fail as the system would (ENOSPC for a full disk); it may also end
// the process there, as a crash would. No hook is set outside tests.
enum class DiskStep { write, sync, rename, remove };
using DiskStepHook = std::function<int(DiskStep, const std::filesystem::path&)>;
void setDiskStepHook(DiskStepHook hook);

// The errno the hook makes this step fail with; 0 to go on.
int injectedFailure(DiskStep step, const std::filesystem::path& path);

// Writes every byte through the descriptor, retrying interrupted calls.
void writeAll(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& path);
// Pushes the file's data to the disk.
void syncOrThrow(int fd, const std::filesystem::path& path);
// Pushes the directory's entries (a rename, a new file) to the disk. Some
// file systems cannot sync a directory; that is not a failure of the write.
void syncDirectory(const std::filesystem::path& directory);
// Renames `from` over `to`.
void renameOrThrow(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace zp
