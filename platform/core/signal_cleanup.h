#pragma once
// Files that must not outlive a run ended by a signal (a lost connection, a
// kill): the private directory of a run's common block and what is in it.
// A signal handler may only make async-signal-safe calls, so the names are
// kept ready in fixed buffers and removed with unlink and rmdir alone.

#include <filesystem>
#include <vector>

namespace zp {

// From now on a terminating signal removes `files`, then `directory` (when
// empty by then). Replaces what was asked before. Names too long for the
// buffers are left out.
void removeOnTerminatingSignal(const std::vector<std::filesystem::path>& files, const std::filesystem::path& directory);

// Nothing is removed any more.
void keepOnTerminatingSignal();

// Called by the handlers of the terminating signals. Async-signal-safe; does
// its work once.
void removeInEmergency();

}  // namespace zp
