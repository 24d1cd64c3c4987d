// The benchmark's driver of the ZPD050 compaction.
//
//   zpbench-compaction FILE
//       saves record 1 of the file as it stands and compacts the file, as the
//       store control screen's F1 does (under the whole file's lock, the
//       records of key 0 dropped, the rest in ascending order, the new file
//       synced and renamed into place);
//   zpbench-compaction --measure [--rounds N] [--dir DIR] [--driver PROGRAM] [COUNT...]
//       for files of COUNT records (default 10^4, 10^5 and 10^6), in DIR
//       (default $TMPDIR or /tmp), runs in N interleaved rounds (default 5)
//       this program on a copy of the file and `sort -s --parallel=1` of it
//       followed by `sync` of the sorted file, checks that the compaction
//       gives sort's lines without those of key "000", and prints for each
//       the median time and peak memory with their spread, and the median
//       of each round's ratio to sort. --driver measures another build's
//       driver (given FILE) in place of this program.
//
// The records are also lines: a store key ("001" ... "098", and "000" for
// one record in ten, which the compaction drops), 252 letters and digits
// from few distinct ones in their first places, so that many records share
// their first bytes, and a line feed as the 256th byte, which takes no part
// in the order.
//
// Built by bench/run.sh against the optimised build's libraries, or by hand:
//   c++ -std=c++20 -O2 -I. bench/compaction.cpp build/run/store_files/libzp_store_files.a \
//       build/run/library/libzp_library.a build/run/platform/*/libzp_platform_*.a -lncursesw

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/commons.h"
#include "library/context.h"
#include "platform/core/clock.h"
#include "platform/files/dos_path.h"
#include "platform/printing/printer.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/speaker.h"
#include "store_files/store_files.h"

namespace {

namespace fs = std::filesystem;

int compactOnce(const fs::path& path) {
    zp::CommonBlock block;
    zp::Screen screen;
    zp::ScriptedKeyboard keyboard;
    zp::SilentSpeaker speaker;
    zp::SystemClock clock;
    zp::MemoryPrinter printer;
    zp::PathResolver paths;
    zp::ProgramContext ctx{block, screen, keyboard, speaker, clock, printer, paths, "ZPBENCH"};
    zp::storeFiles::StoreControlFile file{path};
    const zp::Bytes first = file.read(1);
    file.saveAndCompact(ctx, {first, first}, {}, false);
    return 0;
}

// ---- --measure

struct Run {
    double milliseconds = 0;
    long peakKilobytes = 0;
};

// Runs the command to its end: its time and its peak memory. The command is
// started by a fresh run of this program (--spawn), so that its peak does
// not count the memory this measuring process once held: a child starts
// with its parent's peak.
Run runCommand(const std::string& self, const std::vector<std::string>& argv) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> spawn{self, "--spawn"};
    spawn.insert(spawn.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (const std::string& arg : spawn) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    char text[128] = {};
    std::size_t got = 0;
    for (ssize_t n; got + 1 < sizeof text && (n = ::read(pipeEnds[0], text + got, sizeof text - 1 - got)) > 0;)
        got += static_cast<std::size_t>(n);
    ::close(pipeEnds[0]);
    int status = 0;
    Run run;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text, "%lf %ld", &run.milliseconds, &run.peakKilobytes) != 2)
        throw std::runtime_error(argv[0] + " failed");
    return run;
}

// --spawn: runs the command and prints its time in milliseconds and its
// peak memory in kilobytes.
int spawn(char** argv) {
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        ::setenv("LC_ALL", "C", 1);
        ::execvp(argv[0], argv);
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    const auto ended = std::chrono::steady_clock::now();
    std::printf("%f %ld\n", std::chrono::duration<double, std::milli>(ended - started).count(), usage.ru_maxrss);
    return 0;
}

void writeInput(const fs::path& path, long count) {
    std::mt19937 random(50);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789";
    std::string records;
    records.reserve(static_cast<std::size_t>(count) * 256);
    for (long i = 0; i < count; ++i) {
        const unsigned store = random() % 10 == 0 ? 0 : 1 + random() % 98;
        char key[4];
        std::snprintf(key, sizeof key, "0%02u", store);
        records += key;
        for (int b = 0; b < 6; ++b) records += alphabet[random() % 4];
        for (int b = 9; b < 255; ++b) records += alphabet[random() % alphabet.size()];
        records += '\n';
    }
    std::ofstream(path, std::ios::binary).write(records.data(), static_cast<std::streamsize>(records.size()));
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sort's lines without those of key "000".
std::string withoutDropped(const std::string& sorted) {
    std::string kept;
    kept.reserve(sorted.size());
    for (std::size_t at = 0; at < sorted.size(); at += 256)
        if (sorted.compare(at, 3, "000") != 0) kept.append(sorted, at, 256);
    return kept;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string spread(const std::vector<double>& values, const char* format) {
    char text[96];
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::snprintf(text, sizeof text, format, median(values), *low, *high);
    return text;
}

int measure(const std::string& self, const std::string& driver, int rounds, const fs::path& directory, std::vector<long> counts) {
    if (counts.empty()) counts = {10'000, 100'000, 1'000'000};
    const fs::path work = directory / ("zpbench-compaction-" + std::to_string(::getpid()));
    fs::create_directories(work);
    std::printf("ZPD050 compaction beside `sort -s --parallel=1` + `sync`, %d rounds, in %s\n", rounds,
                directory.c_str());
    std::printf("%-9s  %-30s  %-30s  %-24s  %-24s  %s\n", "records", "compaction ms (min-max)", "sort+sync ms (min-max)",
                "compaction peak MB", "sort peak MB", "time ratio (min-max)");
    int failures = 0;
    for (const long count : counts) {
        const fs::path input = work / "input";
        const fs::path target = work / "ZPD050";
        const fs::path sorted = work / "sorted";
        const fs::path sortInput = work / "sort-input";
        writeInput(input, count);
        std::vector<double> ours, theirs, ourMemory, theirMemory, ratios;
        bool same = true;
        for (int round = 0; round < rounds; ++round) {
            // Each reads a fresh copy of its own, on the disk before the
            // clock starts: a sync then does not write out what the copy left.
            fs::copy_file(input, target, fs::copy_options::overwrite_existing);
            fs::copy_file(input, sortInput, fs::copy_options::overwrite_existing);
            fs::remove(sorted);
            ::sync();
            // The sort first in odd rounds, so that neither always finds the
            // input warmer in the cache.
            Run compaction, sort, sync;
            const auto ourRun = [&] { compaction = runCommand(self, {driver, target.string()}); };
            const auto theirRun = [&] {
                sort = runCommand(self, {"sort", "-s", "--parallel=1", "-o", sorted.string(), sortInput.string()});
                sync = runCommand(self, {"sync", sorted.string()});
            };
            if (round % 2) {
                theirRun();
                ourRun();
            } else {
                ourRun();
                theirRun();
            }
            ours.push_back(compaction.milliseconds);
            theirs.push_back(sort.milliseconds + sync.milliseconds);
            ratios.push_back(compaction.milliseconds / (sort.milliseconds + sync.milliseconds));
            ourMemory.push_back(static_cast<double>(compaction.peakKilobytes) / 1024);
            theirMemory.push_back(static_cast<double>(std::max(sort.peakKilobytes, sync.peakKilobytes)) / 1024);
            if (round == 0) same = fileText(target) == withoutDropped(fileText(sorted));
        }
        std::printf("%-9ld  %-30s  %-30s  %-24s  %-24s  %s%s\n", count, spread(ours, "%.1f (%.1f-%.1f)").c_str(),
                    spread(theirs, "%.1f (%.1f-%.1f)").c_str(), spread(ourMemory, "%.1f (%.1f-%.1f)").c_str(),
                    spread(theirMemory, "%.1f (%.1f-%.1f)").c_str(), spread(ratios, "%.2f (%.2f-%.2f)").c_str(),
                    same ? "" : "  OUTPUT DIFFERS FROM SORT'S");
        if (!same) ++failures;
    }
    fs::remove_all(work);
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc >= 3 && std::string(argv[1]) == "--spawn") return spawn(argv + 2);
        if (argc >= 2 && std::string(argv[1]) == "--measure") {
            int rounds = 5;
            const char* tmp = std::getenv("TMPDIR");
            fs::path directory = tmp && *tmp ? tmp : "/tmp";
            std::string driver = fs::canonical("/proc/self/exe").string();
            std::vector<long> counts;
            for (int i = 2; i < argc; ++i) {
                const std::string arg = argv[i];
                if (arg == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
                else if (arg == "--dir" && i + 1 < argc) directory = argv[++i];
                else if (arg == "--driver" && i + 1 < argc) driver = argv[++i];
                else counts.push_back(std::atol(arg.c_str()));
            }
            return measure(fs::canonical("/proc/self/exe").string(), driver, rounds, directory, counts);
        }
        if (argc != 2) {
            std::fprintf(stderr, "usage: %s FILE | --measure [--rounds N] [--dir DIR] [--driver PROGRAM] [COUNT...]\n",
                         argv[0]);
            return 2;
        }
        return compactOnce(argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[argc - 1], error.what());
        return 1;
    }
}
