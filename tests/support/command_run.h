#pragma once
// What a zpctl command said and how it ended, run in the test's own process.

#include <sstream>
#include <string>

#include "tools/commands.h"

namespace zp::testing {

struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

// Runs a command of the form command(args, out, err).
template <typename Command>
CommandRun runCommand(Command command, const tools::Args& args) {
    std::ostringstream out, err;
    const int status = command(args, out, err);
    return {status, out.str(), err.str()};
}

}  // namespace zp::testing
