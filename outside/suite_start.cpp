#include "outside/suite_start.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "library/directories.h"
#include "library/encoding.h"
#include "library/screen_snapshot.h"
#include "library/text.h"
#include "platform/core/environment.h"
#include "platform/core/errors.h"
#include "platform/files/record_file.h"
#include "platform/files/whole_file.h"
#include "platform/program_start/program_start.h"
#include "platform/terminal/terminal.h"
#include "store_files/layouts.h"
#include "store_files/store_files.h"
#include "system_options/layouts.h"

namespace zp::outside {

namespace fs = std::filesystem;

namespace {

std::string prefixOr(std::string prefix, const char* fallback) {
    prefix = trimRight(prefix);
    return prefix.empty() ? fallback : prefix;
}

// Record 1 of the printer code file, read only: bytes a cut file does not
// hold read as zeros, as the printer code editor reads them. None when
// there is no file (it is not made).
std::optional<Bytes> printerCodeRecord(const PathResolver& paths) {
    namespace pc = systemOptions::printerCodeRecord;
    const fs::path path = locateDataFile(paths, {}, pc::file);
    // Only the record is read, however long the file is.
    try {
        if (isMissing(path)) return std::nullopt;
        return RecordFile(path, pc::recordLength, OpenMode::readOnly).read(1);
    } catch (const RuntimeError&) {
        return std::nullopt;
    }
}

}  // namespace

CommonBlock freshSuiteBlock(const PathResolver& paths) {
    const Bytes drives = storeFiles::readDriveSpecRecord(locateDataFile(paths, {}, driveSpecRecord::file));
    const ConstRecordView record(drives);
    CommonBlock block = suiteDefaults(prefixOr(record.text(driveSpecRecord::dataPath), kDefaultDataPath),
                                      prefixOr(record.text(driveSpecRecord::programPath), kDefaultProgramPath));
    // A fresh run prints with the stored printer codes.
    if (const std::optional<Bytes> codes = printerCodeRecord(paths))
        block.setText(slot::printerCodes, systemOptions::printerCodeRecord::commonBlockCodes(*codes));
    const std::string dataPath = block.text(slot::dataPath);
    if (!prefixNamesDirectory(paths, dataPath)) {
        block.setText(slot::startupStatus, "INVALID ZPD050");
        return block;
    }
    const std::vector<storeFiles::StoreListing> stores =
        storeFiles::readStoreDirectory(locateDataFile(paths, dataPath, storeDirectoryEntry::file), block.text(slot::storeAccessList));
    if (!stores.empty()) {
        const std::string storeNumber = "0" + stores.front().number;
        block.setText(slot::storeNumber, storeNumber);
        block.setText(slot::storeTitle, storeNumber + " " + trimRight(stores.front().name));
    }
    return block;
}

namespace {

// A directory of this run's own for the block, readable by nobody else.
// Its name carries the process id, which every program of the run keeps
// (each one replaces the process of the one before).
constexpr std::string_view kPrivatePrefix = "zp-common-";

// Where the run's private directory goes: TMPDIR when the user names one;
// otherwise a directory in memory, the user's runtime directory or
// /dev/shm, so that a hand-over never waits on a disk; otherwise the
// system's temporary directory.
fs::path temporaryBase() {
    if (std::optional<std::string> chosen = environmentVariable("TMPDIR"); chosen && !chosen->empty()) return *chosen;
    const auto usable = [](const fs::path& directory) {
        struct stat info {};
        return ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
               ::access(directory.c_str(), W_OK | X_OK) == 0;
    };
    if (std::optional<std::string> runtime = environmentVariable("XDG_RUNTIME_DIR");
        runtime && !runtime->empty() && usable(*runtime))
        return *runtime;
    if (usable("/dev/shm")) return "/dev/shm";
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    return error ? fs::path("/tmp") : base;
}

std::optional<fs::path> makePrivateDirectory(const fs::path& base) {
    std::string pattern = (base / (std::string(kPrivatePrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    return fs::path(pattern);
}

}  // namespace

void removeAbandonedBlockDirectories(const fs::path& base) try {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(base, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kPrivatePrefix, 0) != 0) continue;
        const std::string rest = name.substr(kPrivatePrefix.size());
        const std::size_t dash = rest.find('-');
        if (dash == std::string::npos || dash == 0 || rest.size() - dash != 7) continue;
        if (rest.find_first_not_of("0123456789") != dash) continue;
        const long pid = std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
        if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
        const fs::path block = entry.path() / "ZPCOMMON";
        bool onlyTheBlock = true;
        for (const fs::directory_entry& inside : fs::directory_iterator(entry.path(), error))
            onlyTheBlock = onlyTheBlock && (inside.path() == block || inside.path() == screenSnapshotPath(block));
        if (error || !onlyTheBlock) continue;
        fs::remove(block, error);
        fs::remove(screenSnapshotPath(block), error);
        fs::remove(entry.path(), error);  // only when nothing else is in it
    }
} catch (const fs::filesystem_error&) {
    // Tidying up is no reason to keep the suite from starting.
}

bool isInstallation(const PathResolver& paths) { return fileExists(locateDataFile(paths, {}, driveSpecRecord::file)); }

int startSuite() {
    constexpr const char* name = "zp0copyr";
    // Started afresh after a system reset, the terminal is still the way the
    // program before left it: a failure gives it back before it says why.
    const auto fail = [](const std::string& why) {
        Terminal::giveBack();
        std::cerr << name << ": " << printableMessage(why) << "\n";
        return 1;
    };
    try {
        PathResolver paths;
        if (!isInstallation(paths)) {
            return fail(
                "this directory is not an installation of the suite (no " + std::string(driveSpecRecord::file.name) +
                "); make one with `zpctl init --demo DIR` and run zp0copyr in it");
        }
        CommonBlock block = freshSuiteBlock(paths);

        std::optional<std::string> blockName = environmentVariable(kCommonBlockVariable);
        std::optional<fs::path> madeDirectory;
        if (!blockName || blockName->empty()) {
            const fs::path base = temporaryBase();
            removeAbandonedBlockDirectories(base);
            std::optional<fs::path> directory = makePrivateDirectory(base);
            if (!directory) return fail("cannot make a directory for the common block");
            madeDirectory = directory;
            blockName = (*directory / "ZPCOMMON").string();
            setEnvironmentVariable(kCommonBlockVariable, *blockName);
            setEnvironmentVariable(kCommonDirectoryVariable, directory->string());
        }
        const fs::path blockPath = *blockName;
        block.writeFile(blockPath);
        // A run starts from a blank screen, not from the last picture of an earlier run.
        std::error_code ignored;
        fs::remove(screenSnapshotPath(blockPath), ignored);

        const std::string menu = block.text(slot::programPath) + "ZP0000";
        std::optional<fs::path> program = findProgram(menu, paths, ownProgramDirectory());
        std::string failure = "the main menu \"" + menu + "\" was not found";
        if (program) {
            // The program path comes from the drive file and may lead into a
            // directory that others write to: only a program no other user
            // may change is started, the very file that was looked at.
            const ProgramTrust trust = checkTrusted(*program);
            failure = trust.whyNot.empty() ? replaceProcess(trust.program, menu)
                                           : "the main menu \"" + menu + "\" is not started: " + trust.whyNot;
        }
        // Nobody will use the block now; a directory made for it goes with it.
        if (madeDirectory) {
            fs::remove(blockPath, ignored);
            fs::remove(*madeDirectory, ignored);
        }
        return fail(failure);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}

}  // namespace zp::outside
