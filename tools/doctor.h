#pragma once
// zpctl doctor: the health check of an installation. Each finding names what
// it is about, what is wrong and what to do.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zp::tools {

struct DoctorFinding {
    std::string subject;  // "data/ZPD050", "the printer", a directory
    std::string text;     // what is wrong; what to do
    bool fault = true;    // false for what needs nothing done (a save in progress)
};

// What a command said: its exit status and its output (standard output and
// error together); not run when the program is not there.
struct CommandAnswer {
    bool ran = false;
    int status = 0;
    std::string output;
};

struct DoctorSetup {
    std::filesystem::path installation;
    // The mount table to read: /proc/self/mountinfo, or a file of the same form.
    std::filesystem::path mountTable = "/proc/self/mountinfo";
    // The environment the suite would run in (ZP_PRINTER, TMPDIR, ZP_COMMON, ...).
    std::function<std::optional<std::string>(const std::string&)> environment;
    // Runs a command (lpstat) with its arguments, no shell between.
    std::function<CommandAnswer(const std::vector<std::string>&)> run;
};

// Every finding about the installation, in the order of the checks: the
// installation itself, the mounts, who may write where, the common block's
// directory, interrupted rewrites and temporary files, the data files, the
// drive paths, the printer and the journal.
std::vector<DoctorFinding> examineInstallation(const DoctorSetup& setup);

// The process environment and a command runner with a time limit.
DoctorSetup doctorSetupOfThisProcess(const std::filesystem::path& installation);

}  // namespace zp::tools
