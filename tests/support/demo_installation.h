#pragma once
// A demo installation made by zpctl init --demo in a directory of its own,
// for the tests of the zpctl commands that work on one.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/support/program_fixture.h"
#include "tools/commands.h"

namespace zp::testing {

class DemoInstallationTest : public ::testing::Test {
protected:
    DemoInstallationTest() {
        std::ostringstream out, err;
        EXPECT_EQ(tools::initCommand({"--demo", "--programs-from", root.path().string(), suite().string()}, out, err),
                  0)
            << err.str();
    }
    std::filesystem::path suite() const { return root.path() / "suite"; }
    std::filesystem::path data(const std::string& name) const { return suite() / "data" / name; }

    TemporaryDirectory root;
};

}  // namespace zp::testing
