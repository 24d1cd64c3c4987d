#pragma once
// What the change journal of a directory must say after a change that
// landed or did not: every change that landed journaled once, every change
// journaled that did not land marked interrupted; and no mark left once the
// next start has settled them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "library/journal.h"
#include "tests/support/program_fixture.h"

namespace zp::testing {

// The lines of the directory's journal, none when there is none.
inline std::vector<std::string> journalLinesIn(const std::filesystem::path& directory) {
    std::vector<std::string> lines;
    const std::filesystem::path path = journal::journalPath(directory);
    if (!std::filesystem::exists(path)) return lines;
    const std::string text = fileText(path);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Runs the next start's settling, then checks the journal against whether
// the change landed: its lines after the first `before` (those of earlier
// changes).
inline ::testing::AssertionResult journalAgrees(const std::filesystem::path& directory, bool landed,
                                                std::size_t before = 0) {
    journal::markInterruptedChanges(directory);
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().filename().string().rfind(".zp-journal-", 0) == 0)
            return ::testing::AssertionFailure() << "a mark was left: " << entry.path().filename();
    std::size_t changes = 0, interrupted = 0;
    const std::vector<std::string> lines = journalLinesIn(directory);
    for (std::size_t i = before; i < lines.size(); ++i)
        (lines[i].find(",\"interrupted\":true}") != std::string::npos ? interrupted : changes) += 1;
    if (landed && (changes == 0 || interrupted != 0))
        return ::testing::AssertionFailure() << "landed, but the journal holds " << changes << " changes and "
                                             << interrupted << " marked interrupted";
    if (!landed && interrupted != changes)
        return ::testing::AssertionFailure() << "did not land, but the journal holds " << changes << " changes and "
                                             << interrupted << " marked interrupted";
    return ::testing::AssertionSuccess();
}

// The names of a directory's files, sorted, the journal and its marks left out.
inline std::vector<std::string> namesBesideTheJournal(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name != journal::kFileName && name.rfind(".zp-journal-", 0) != 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace zp::testing
