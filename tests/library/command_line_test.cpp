// The command line of every executable, run as an operator runs it: --help
// and --version answer on the standard output, wrong usage on the standard
// error with status 2, and zp0copyr outside an installation says how to make
// one.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "library/command_line.h"
#include "tests/support/program_fixture.h"

namespace zp {
namespace {

namespace fs = std::filesystem;

using testing::fileText;
using testing::putFile;

// Starts built programs as child processes and checks their exit status and both output streams.
// runExecutable forks, points the child's streams at files in a directory of its own, waits, and
// returns what it saw as an Outcome; the fixture's run adds the working directory that the runs of
// one test share. The table kExecutables drives the checks of --help, --version and wrong usage
// that hold for the whole suite, and further tests take up the commands of zpctl and the start of
// zp0copyr. Several tests finish by looking at the shared directory, which shows whether a run
// left something behind.
struct Outcome {
    // Stays -1 when the child could not be started or waited for, so it matches none of the
    // statuses 0, 1 and 2 that the tests expect.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs bin/NAME with `args` in `directory`, with no terminal (standard input
// from /dev/null) and no common block.
Outcome runExecutable(const std::string& name, const std::vector<std::string>& args, const fs::path& directory) {
    // Kept apart from the working directory, so that the capture files do not spoil the checks
    // that the programs left that directory empty.
    const testing::TemporaryDirectory capture;
    const fs::path outFile = capture.path() / "out";
    const fs::path errFile = capture.path() / "err";
    const std::string program = std::string(ZP_BIN_DIR) + "/" + name;
    // Owns the strings that argv points into, so it must stay unchanged from the filling of argv
    // until execv. The first word is the program's path, as argv[0].
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());

    const pid_t child = ::fork();
    // The child leaves through _exit, never by returning: a return would run the rest of the test
    // a second time, and a plain exit would flush the stream buffers copied from the parent.
    // Status 126 means that the setup failed, 127 that execv did; no test expects either.
    if (child == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The capture files are already open when the directory changes, so their paths are
        // resolved where the test itself runs.
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(directory.c_str()) != 0)
            ::_exit(126);
        ::unsetenv("ZP_COMMON");
        ::unsetenv("ZP_COMMON_TEMP");
        ::unsetenv("ZP_TTY_STATE");
        // execv takes writable char pointers ended by a null pointer, which is why the words are
        // walked by non-const reference.
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    Outcome run;
    int wait = 0;
    // An early return here carries the default Outcome: status -1 and two empty texts.
    if (child < 0 || ::waitpid(child, &wait, 0) != child) return run;
    // A child ended by a signal is reported as a shell does it: signal 11 gives 128 + 11 = 139,
    // which cannot be taken for a usage error.
    run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
    // The files are read after the wait, when the child has ended and written all it will write.
    run.out = fileText(outFile);
    run.err = fileText(errFile);
    return run;
}

// Searching backwards from position 0 can match at position 0 alone, so a long text is not scanned
// to its end.
bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Executable {
    const char* name;
    bool startedBySuite;  // its help says how the suite starts it
};

// A row added here is covered by both tests that loop over the table, with no other change unless
// its version line has a form of its own, as that of zpscreentest has.
const Executable kExecutables[] = {
    {"zp0005", true},  {"zp0055", true}, {"zp0050", true},    {"zp0150", true},  {"zp0000", true},
    {"zp0ed", true},   {"zp0sfcn", true}, {"zp0pw", true},    {"zp0copyr", false},
    {"zpctl", false},  {"zpscreentest", false},
};

// Each test gets a fresh fixture and so a fresh directory, but all runs within one test share it:
// a file left by one run is seen by the next and by the check at the end.
class CommandLineTest : public ::testing::Test {
protected:
    Outcome run(const std::string& name, const std::vector<std::string>& args) {
        return runExecutable(name, args, directory.path());
    }
    testing::TemporaryDirectory directory;
};

TEST_F(CommandLineTest, HelpAndVersionAnswerOnTheStandardOutput) {
    for (const Executable& executable : kExecutables) {
        SCOPED_TRACE(executable.name);
        const std::string name = executable.name;

        const Outcome help = run(name, {"--help"});
        EXPECT_EQ(help.status, 0);
        // The usage names the bare program, although argv[0] held its whole path.
        EXPECT_TRUE(startsWith(help.out, "usage: " + name)) << help.out;
        EXPECT_EQ(help.err, "");
        if (executable.startedBySuite) {
            EXPECT_TRUE(contains(help.out, "ZP_COMMON")) << help.out;
            EXPECT_TRUE(contains(help.out, "./zp0copyr")) << help.out;
        }

        // One line naming the program, the build it comes from and the
        // commit of its sources (the test probe names its build only).
        const Outcome version = run(name, {"--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_TRUE(startsWith(version.out, name + " ")) << version.out;
        // ZP_BUILD_FLAVOUR has to be a string literal, since it is joined to its neighbours at
        // compile time. With flavour "X" and commit "abc" the line must end in "(X, commit abc)"
        // and a newline.
        const std::string build = name == "zpscreentest"
                                      ? "(" ZP_BUILD_FLAVOUR ")\n"
                                      : "(" ZP_BUILD_FLAVOUR ", commit " + std::string(sourceCommit()) + ")\n";
        EXPECT_TRUE(version.out.ends_with(build)) << version.out;
        // The first newline must also be the last character, which allows exactly one line. For an
        // empty text both sides come to npos and agree, so it is the check of the line's start
        // that catches a program printing nothing.
        EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << version.out;
        EXPECT_EQ(version.err, "");
    }
}

TEST_F(CommandLineTest, WrongUsageGoesToTheStandardErrorWithStatus2) {
    // The last two rows show that --help and --version are answered only when they stand alone;
    // with a further word they are wrong usage like the rest.
    const std::vector<std::vector<std::string>> wrong = {
        {"--no-such-option"}, {"extra"}, {"--help", "extra"}, {"--version", "--help"}};
    for (const Executable& executable : kExecutables) {
        for (const std::vector<std::string>& args : wrong) {
            SCOPED_TRACE(std::string(executable.name) + " " + args[0]);
            const Outcome bad = run(executable.name, args);
            EXPECT_EQ(bad.status, 2);
            EXPECT_EQ(bad.out, "");
            // The error may open with a message after the program's name or directly with the
            // usage; the check below wants the usage somewhere in either case.
            EXPECT_TRUE(startsWith(bad.err, std::string(executable.name) + ":") ||
                        startsWith(bad.err, "usage: "))
                << bad.err;
            EXPECT_TRUE(contains(bad.err, "usage: " + std::string(executable.name))) << bad.err;
        }
    }
    // Nothing was made where they ran.
    EXPECT_TRUE(fs::is_empty(directory.path()));
}

TEST_F(CommandLineTest, ZpctlCommandsAnswerHelp) {
    // Each row pairs the words given to zpctl with the start of the help expected. Help for "block
    // show" is that of block as a whole, and "help init" answers as "init --help" does.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"help"}, "usage: zpctl COMMAND"},
        {{"init", "--help"}, "usage: zpctl init"},
        {{"init", "--demo", "--help"}, "usage: zpctl init"},
        {{"block", "--help"}, "usage: zpctl block"},
        {{"block", "show", "--help"}, "usage: zpctl block"},
        {{"dump", "--help"}, "usage: zpctl dump"},
        {{"help", "init"}, "usage: zpctl init"},
    };
    for (const auto& [args, usage] : cases) {
        SCOPED_TRACE(args[0] + " " + args.back());
        const Outcome help = run("zpctl", args);
        EXPECT_EQ(help.status, 0);
        EXPECT_TRUE(startsWith(help.out, usage)) << help.out;
        EXPECT_EQ(help.err, "");
    }
    // --help does the command's work nowhere: no installation was made.
    EXPECT_TRUE(fs::is_empty(directory.path()));

    // No command at all, an unknown one, help on an unknown one, an unknown option and a command
    // lacking its operand all count as wrong usage.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"nosuchcommand"}, {"help", "nosuchcommand"}, {"init", "--bogus", "x"}, {"dump"}}) {
        // The first row is empty, so args[0] may not be touched for it.
        SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
        const Outcome bad = run("zpctl", args);
        EXPECT_EQ(bad.status, 2);
        EXPECT_EQ(bad.out, "");
        EXPECT_TRUE(contains(bad.err, "usage: zpctl")) << bad.err;
    }
}

// Every command of zpctl answers --version as zpctl does, wherever it stands
// among the command's words, and does nothing else; its --help says so.
TEST_F(CommandLineTest, EveryZpctlCommandAnswersVersion) {
    // This output is the reference for every row below, hence the ASSERT: without it the
    // comparisons would mean nothing.
    const Outcome zpctl = run("zpctl", {"--version"});
    ASSERT_EQ(zpctl.status, 0);
    EXPECT_TRUE(contains(zpctl.out, ", commit " + std::string(sourceCommit()) + ")")) << zpctl.out;
    // The working directory is empty, so the row with ZPDPCT also shows that the version is
    // answered without the named file being there.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"dump", "--version"}, {"dump", "ZPDPCT", "--version"}, {"load", "--version"}, {"block", "show", "--version"},
             {"init", "--version"}, {"copy-store", "--version"}, {"store", "--version"}, {"store", "add", "--version"},
             {"picture", "--version"}}) {
        SCOPED_TRACE(args[0] + " " + args.back());
        const Outcome version = run("zpctl", args);
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, zpctl.out);
        EXPECT_EQ(version.err, "");

        const Outcome help = run("zpctl", {args[0], "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_TRUE(startsWith(help.out, "usage: zpctl " + args[0])) << help.out;
        // The newline, indent and trailing space match an entry in the list of options, not a
        // mention of --version in running text.
        EXPECT_TRUE(contains(help.out, "\n  --version ")) << help.out;
    }
    EXPECT_TRUE(fs::is_empty(directory.path()));
    // Order matters: "dump --version" is answered, but "--version dump" is refused, because after
    // a leading --version no further word is taken.
    const Outcome extra = run("zpctl", {"--version", "dump"});
    EXPECT_EQ(extra.status, 2);
    EXPECT_TRUE(contains(extra.err, "usage: zpctl")) << extra.err;
}

TEST_F(CommandLineTest, SuiteStartOutsideAnInstallationSaysHowToMakeOne) {
    putFile(directory.path() / "zpd0000", Bytes{'x'});  // a near name is no drive file
    const Outcome outside = run("zp0copyr", {});
    // Status 1, not 2: the command was worded correctly and only the place was wrong.
    EXPECT_EQ(outside.status, 1);
    EXPECT_EQ(outside.out, "");
    EXPECT_TRUE(startsWith(outside.err, "zp0copyr: this directory is not an installation of the suite (no ZPD000)"))
        << outside.err;
    EXPECT_TRUE(contains(outside.err, "zpctl init --demo DIR")) << outside.err;
    // Nothing was written there, and no terminal was asked for (none is here).
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(directory.path()), fs::directory_iterator()),
              std::vector<fs::path>{directory.path() / "zpd0000"});
}

}  // namespace
}  // namespace zp
