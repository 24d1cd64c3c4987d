/*
 * Checks the change journal: how differences between two versions of a record or text file become
 * lines, and how those lines stay in step with the data. An Entry collects changes, writes their
 * lines and a mark file before the data is touched, and drops the mark once told that the change
 * landed. Otherwise the data file is compared with the expected bytes, when the Entry is destroyed
 * or, after a kill, by markInterruptedChanges, and a change that is not there gets a second,
 * interrupted line. The later tests fail or kill a change between those steps.
 */
#include "library/journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "library/encoding.h"
#include "library/record_save.h"
#include "platform/core/errors.h"
#include "platform/files/commit_notes.h"
#include "platform/files/rewrite.h"
#include "tests/support/program_fixture.h"

namespace zp {
namespace {

namespace fs = std::filesystem;
using namespace zp::testing;

// A small layout with every kind of field the journal writes out.
const Field kName{"name", 1, 6, Encoding::text};
// Positions count from 1: the labels lie at 7, 9 and 11, two bytes each, and the count follows at
// 13.
const Field kLabel{"label", 7, 2, Encoding::text};
const Field kCount{"count", 13, 2, Encoding::integer};
const Field kPassword{"password", 15, 4, Encoding::text};
const Field kSpare{"spare", 19, 2, Encoding::raw};
// The last list names the fields whose contents must stay out of the journal. The fields fill all
// 20 bytes without a gap.
const Layout kLayout{"TestRecord", 20,
                     {kName, kLabel.nth(1, 2), kLabel.nth(2, 2), kLabel.nth(3, 2), kCount, kPassword, kSpare},
                     {},
                     {kPassword.name}};

// Cuts or fills the text to the record length, with zero bytes and not blanks: recordOf("U") has a
// name of U and five zeros.
Bytes recordOf(const std::string& text) {
    Bytes bytes(text.begin(), text.end());
    bytes.resize(20, 0);
    return bytes;
}

std::vector<std::string> journalLines(const fs::path& directory) {
    std::vector<std::string> lines;
    std::string text = fs::exists(journal::journalPath(directory)) ? fileText(journal::journalPath(directory)) : "";
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The line from "file" on: the who and when before it change with the run.
std::string afterWho(const std::string& line) { return line.substr(line.find("\"file\"")); }

std::vector<fs::path> marksIn(const fs::path& directory) {
    std::vector<fs::path> marks;
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().filename().string().rfind(".zp-journal-", 0) == 0) marks.push_back(entry.path());
    return marks;
}

// Sets an environment variable for one scope, or removes it when the value is null, and puts the
// former state back at the end, so a test does not depend on the shell that runs it or disturb the
// next one.
class Variable {
public:
    Variable(const char* name, const char* value) : name_(name) {
        // Copied, because setenv may change the text that getenv pointed to. An unset variable
        // leaves old_ without a value, which is not the same as one set to an empty string.
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~Variable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(JournalChanges, EachChangedFieldIsOneChangeInTheDumpsForms) {
    struct Case {
        const char* what;
        std::string before, after;
        std::vector<std::string> expected;  // field[index] old -> new
    };
    // The length is given because the text holds a zero byte, where a plain literal would end.
    // Offset 12, counted from 0, is the low byte of the count, so 05 00 reads as 5, and putting 07
    // there makes it 7.
    const std::string base("SMITH AABBCC\x05\x00PASS\x01\x02", 20);
    auto with = [&](std::size_t at, const std::string& text) {
        std::string changed = base;
        changed.replace(at, text.size(), text);
        return changed;
    };
    const std::vector<Case> cases = {
        {"nothing changed", base, base, {}},
        {"a text field", base, with(0, "JONES "), {"name \"SMITH \" -> \"JONES \""}},
        {"one element of a field that repeats", base, with(8, "XX"), {"label[1] \"BB\" -> \"XX\""}},
        {"a number", base, with(12, std::string("\x07", 1)), {"count 5 -> 7"}},
        {"a secret is never written", base, with(14, "WORD"), {"password \"(changed)\" -> \"(changed)\""}},
        {"raw bytes as hex", base, with(18, "\xff"), {"spare \"0102\" -> \"ff02\""}},
        {"two fields", base, with(0, "JONES ").replace(6, 2, "ZZ"),
         {"name \"SMITH \" -> \"JONES \"", "label[0] \"AA\" -> \"ZZ\""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const journal::Change& change :
             journal::recordChanges("ZPDTEST.001", "record", 3, kLayout, recordOf(c.before), recordOf(c.after))) {
            EXPECT_EQ(change.file, "ZPDTEST.001");
            EXPECT_EQ(change.numberKey, "record");
            EXPECT_EQ(change.number, 3);
            // The index counts from 0 although nth counts from 1: the bytes at offset 8 are the
            // second label and appear as label[1].
            got.push_back(change.field + (change.index ? "[" + std::to_string(*change.index) + "]" : "") + " " +
                          change.oldValue + " -> " + change.newValue);
        }
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(JournalChanges, LinesOfATextFileChangedAddedAndRemoved) {
    const auto changes = journal::lineChanges("QUEFRI.001", {"PAYHRS  P 001", "WTDSUMM D 001", "OLD"},
                                              {"PAYHRS  P 001", "DAYSUMM D 001"});
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].number, 2);
    EXPECT_EQ(changes[0].oldValue, "\"WTDSUMM D 001\"");
    EXPECT_EQ(changes[0].newValue, "\"DAYSUMM D 001\"");
    EXPECT_EQ(changes[1].number, 3);
    EXPECT_EQ(changes[1].newValue, "null");
}

TEST(JournalChanges, AFileRecordByRecordANewRecordFromWhatAReaderSees) {
    Bytes before = recordOf("SMITH ");
    Bytes after = before;
    after[0] = 'J';  // record 1: name changed
    const Bytes second = recordOf("ADAMS ");
    after.insert(after.end(), second.begin(), second.end());  // record 2 added
    after.insert(after.end(), {1, 2, 3});                     // part of a record 3 no layout describes
    // The new file is 43 bytes: two whole records and three bytes. Record 2 has no old version and
    // is compared with zero bytes, so only its name differs. Record 3 has no layout and is
    // journaled as one run of bytes, filled up with zeros to 20 on both sides.
    const auto changes = journal::fileChanges(
        "ZPDTEST.001", 20, [](long r) { return r < 3 ? &kLayout : nullptr; }, before, after);
    std::vector<std::string> got;
    for (const auto& c : changes) got.push_back(std::to_string(c.number) + " " + c.field + " " + c.oldValue + " " + c.newValue);
    EXPECT_EQ(got, (std::vector<std::string>{
                       "1 name \"SMITH \" \"JMITH \"",
                       "2 name \"\\u0000\\u0000\\u0000\\u0000\\u0000\\u0000\" \"ADAMS \"",
                       "3 bytes \"0000000000000000000000000000000000000000\" \"0102030000000000000000000000000000000000\""}));
}

TEST(JournalOperator, TheGatewaysNameThenSudosThenTheLogin) {
    {
        Variable op("ZP_OPERATOR", "ana"), sudo("SUDO_USER", "ben");
        EXPECT_EQ(journal::operatorName(), "ana");
    }
    {
        Variable op("ZP_OPERATOR", nullptr), sudo("SUDO_USER", "ben");
        EXPECT_EQ(journal::operatorName(), "ben");
    }
    {
        // An empty ZP_OPERATOR counts as not set. The login name depends on the machine, so the
        // test can only ask that there is one.
        Variable op("ZP_OPERATOR", ""), sudo("SUDO_USER", nullptr);
        EXPECT_FALSE(journal::operatorName().empty());
    }
}

TEST(JournalEntry, OneLinePerChangeWithWhoWhereAndWhenAppendedBeforeTheChange) {
    TemporaryDirectory dir;
    Variable op("ZP_OPERATOR", "ana \"the\" operator");
    journal::Entry entry(dir.path(), "ZP0005");
    entry.add(journal::recordChanges("ZPD010", "record", 1, kLayout, recordOf("U     "), recordOf("I     ")));
    entry.write();
    const auto lines = journalLines(dir.path());
    ASSERT_EQ(lines.size(), 1u);
    // {"time":"2027-01-02T10:25:51+01:00", then who, where and which program.
    const std::string time = lines[0].substr(0, 38);
    // The positions follow from fixed widths: the opening is 9 characters, the T stands 10 further
    // on at 19, the sign of the time zone at 28, and the 25 characters of the time end just before
    // 34.
    EXPECT_EQ(time.substr(0, 9), "{\"time\":\"") << lines[0];
    EXPECT_EQ(time[19], 'T') << lines[0];
    EXPECT_TRUE(time[28] == '+' || time[28] == '-') << lines[0];
    EXPECT_EQ(time.substr(34, 4), "\",\"o") << lines[0];
    EXPECT_NE(lines[0].find(R"(,"operator":"ana \"the\" operator","host":")"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(R"(","program":"ZP0005","file")"), std::string::npos) << lines[0];
    EXPECT_EQ(afterWho(lines[0]), R"("file":"ZPD010","record":1,"field":"name","old":"U     ","new":"I     "})");
    // The mark stays until the change has landed.
    EXPECT_EQ(marksIn(dir.path()).size(), 1u);
    entry.landed();
    EXPECT_TRUE(marksIn(dir.path()).empty());
    struct stat info {};
    ASSERT_EQ(::stat(journal::journalPath(dir.path()).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(JournalEntry, AnEntryWithoutChangesWritesNothing) {
    TemporaryDirectory dir;
    {
        journal::Entry entry(dir.path(), "ZP0005");
        entry.add(journal::recordChanges("ZPD010", "record", 1, kLayout, recordOf("U"), recordOf("U")));
        entry.write();
        entry.landed();
    }
    EXPECT_FALSE(fs::exists(journal::journalPath(dir.path())));
    EXPECT_TRUE(marksIn(dir.path()).empty());
}

TEST(JournalEntry, AChangeThatFailedIsMarkedInterruptedUnlessTheFilesHoldIt) {
    TemporaryDirectory dir;
    const fs::path data = dir.path() / "ZPDTEST.001";
    putFile(data, recordOf("OLD"));
    for (bool landedAnyway : {false, true}) {
        {
            // The block ends the life of the Entry without landed() having been called, so its
            // destructor has to settle the matter by comparing the data file with the bytes
            // expected at offset 0.
            journal::Entry entry(dir.path(), "ZP0050");
            entry.add(journal::recordChanges("ZPDTEST.001", "record", 1, kLayout, recordOf("OLD"), recordOf("NEW")));
            entry.expectBytes(data, 0, recordOf("NEW"));
            entry.write();
            // The write of the data fails, or succeeded but its caller never said so.
            if (landedAnyway) putFile(data, recordOf("NEW"));
        }
        const auto lines = journalLines(dir.path());
        ASSERT_EQ(lines.size(), landedAnyway ? 1u : 2u);
        if (!landedAnyway) {
            // The second line repeats the first with the interrupted flag put in before the
            // closing brace, so the two can be matched by their text.
            EXPECT_EQ(afterWho(lines[1]),
                      afterWho(lines[0]).substr(0, afterWho(lines[0]).size() - 1) + ",\"interrupted\":true}");
        }
        EXPECT_TRUE(marksIn(dir.path()).empty());
        fs::remove(journal::journalPath(dir.path()));
        putFile(data, recordOf("OLD"));
    }
}

TEST(JournalEntry, AJournalThatCannotBeWrittenStopsTheChangeAndLeavesNoMark) {
    TemporaryDirectory dir;
    for (const char* what : {"a link", "a directory"}) {
        fs::remove_all(journal::journalPath(dir.path()));
        if (std::string(what) == "a link")
            fs::create_symlink(dir.path() / "elsewhere", journal::journalPath(dir.path()));
        else
            fs::create_directory(journal::journalPath(dir.path()));
        {
            journal::Entry entry(dir.path(), "ZP0005");
            entry.add(journal::recordChanges("ZPD010", "record", 1, kLayout, recordOf("U"), recordOf("I")));
            EXPECT_THROW(entry.write(), RuntimeError) << what;
        }
        EXPECT_TRUE(marksIn(dir.path()).empty()) << what;
        // The link points to a file that does not exist; had the write followed it, that file
        // would now be there.
        EXPECT_FALSE(fs::exists(dir.path() / "elsewhere")) << what;
    }
}

TEST(JournalEntry, TheNextStartMarksAKilledChangeThatDidNotLandAndPassesOverOneThatDid) {
    TemporaryDirectory dir;
    const fs::path data = dir.path() / "ZPDTEST.001";
    for (bool dataWritten : {false, true}) {
        putFile(data, recordOf("OLD"));
        fs::remove(journal::journalPath(dir.path()));
        const int status = inChildProcess([&] {
            journal::Entry entry(dir.path(), "ZP0050");
            entry.add(journal::recordChanges("ZPDTEST.001", "record", 1, kLayout, recordOf("OLD"), recordOf("NEW")));
            entry.expectFile(data, recordOf("NEW"));
            entry.write();
            if (dataWritten) writeFileAtomically(data, recordOf("NEW"));  // replaced whole, as every rewrite is
            ::_exit(kCrashed);  // killed before it could say the change landed
            // Never reached; it gives the lambda its int result. _exit skips the destructors, so
            // the Entry cannot settle its mark and the next start finds it, as after a real kill.
            return 0;
        });
        ASSERT_EQ(status, kCrashed);
        ASSERT_EQ(marksIn(dir.path()).size(), 1u);
        journal::markInterruptedChanges(dir.path());
        EXPECT_TRUE(marksIn(dir.path()).empty());
        const auto lines = journalLines(dir.path());
        ASSERT_EQ(lines.size(), dataWritten ? 1u : 2u) << dataWritten;
        if (!dataWritten) {
            EXPECT_NE(lines[1].find("\"interrupted\":true}"), std::string::npos);
        }
    }
}

TEST(JournalEntry, AMarkOfARunningProgramOrOfAnotherUserIsLeftAlone) {
    TemporaryDirectory dir;
    // This process is still running: its mark is not for the next start.
    const fs::path running = dir.path() / (".zp-journal-" + writerTag());
    putFile(running, Bytes{'x'});
    journal::markInterruptedChanges(dir.path());
    EXPECT_TRUE(fs::exists(running));
    if (::geteuid() != 0) GTEST_SKIP() << "another user's mark needs root to plant";
    fs::remove(running);
    // nobody's mark of a program that is gone, claiming a change that did not land.
    const std::string tag = writerTag();
    // Cuts the last two parts off the tag, searching from the right so that dashes in the host
    // name do no harm: box-a-123-4 gives box-a.
    const std::string host = tag.substr(0, tag.rfind('-', tag.rfind('-') - 1));
    const fs::path planted = dir.path() / (".zp-journal-" + host + "-999999-1");
    const std::string text = "ZP JOURNAL MARK 1\nL {\"file\":\"ZPD010\"}\nE F 1 00 ZPD010\nEND\n";
    putFile(planted, Bytes(text.begin(), text.end()));
    ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
    journal::markInterruptedChanges(dir.path());
    EXPECT_TRUE(fs::exists(planted));
    EXPECT_FALSE(fs::exists(journal::journalPath(dir.path())));
}

}  // namespace
}  // namespace zp

namespace zp {
namespace {

using namespace zp::testing;
namespace fs = std::filesystem;

// A save killed at each of its disk steps: after the next start the
// journal and the file agree. A change that landed is journaled; a change
// journaled either landed or is marked interrupted.
TEST(JournalEntry, ASaveKilledAtEveryDiskStepLeavesTheJournalAndTheFileAgreeing) {
    const Layout& layout = kLayout;
    // Has no upper limit: the number of disk steps is not known here, so the loop goes on until a
    // save finishes before its step comes.
    for (int step = 1;; ++step) {
        SCOPED_TRACE(step);
        ProgramFixture f;
        const fs::path path = f.directory.path() / "ZPDTEST.001";
        putFile(path, recordOf("OLD   "));
        const int status = crashAtStep(step, [&] {
            RecordFile file(path, layout.recordLength);
            saveChanges(f.ctx, file, 1, layout, recordOf("OLD   "), recordOf("NEW   "));
        });
        ASSERT_NE(status, 101);
        journal::markInterruptedChanges(f.directory.path());
        const bool landed = fileBytes(path) == recordOf("NEW   ");
        const std::vector<std::string> lines = journalLines(f.directory.path());
        const bool journaled = !lines.empty() && lines.front().find("\"new\":\"NEW   \"") != std::string::npos;
        const bool marked = lines.size() == 2 && lines.back().find("\"interrupted\":true") != std::string::npos;
        if (landed) {
            EXPECT_TRUE(journaled && lines.size() == 1) << "landed but journaled as: " << lines.size() << " lines";
        } else {
            // A kill before the journal was written leaves no line; a later one that kept the data
            // from landing leaves two, the change and its interrupted copy.
            EXPECT_TRUE(lines.empty() || (journaled && marked)) << "not landed, journal of " << lines.size() << " lines";
        }
        EXPECT_TRUE(marksIn(f.directory.path()).empty());
        if (status == 0) break;  // the save ran to its end before this step
    }
}

}  // namespace
}  // namespace zp
