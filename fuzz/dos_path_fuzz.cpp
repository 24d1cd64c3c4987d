// DOS name translation on any name, in a small tree of directories whose
// names differ in case, with C: mapped to the tree and every other drive
// unmapped. Checked:
// - an empty name or one with a zero byte is error 52, an unmapped drive
//   error 76, and nothing else is refused;
// - the path has the name's components in its order, each spelled the same
//   apart from case, under the drive's directory, "/" or the current
//   directory (the tree);
// - a name that exists as spelled is kept as spelled.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/core/errors.h"
#include "platform/files/dos_path.h"

namespace {

namespace fs = std::filesystem;
using zp::fuzz::require;

// The tree: the current directory during the run and the directory of C:.
struct Tree {
    zp::fuzz::ScratchDirectory root;
    Tree() {
        for (const char* directory : {"DATA", "Data2", "data2/x", "MiXeD/Sub", "dup", "DUP/In"})
            fs::create_directories(root.path() / directory);
        for (const char* file : {"DATA/ZPD010", "DATA/zpdmisc.001", "MiXeD/Sub/FILE.TXT", "ZPD000"})
            std::ofstream(root.path() / file) << "x";
        require(::chdir(root.path().c_str()) == 0, "the tree becomes the current directory");
    }
};

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string> componentsOf(std::string_view name) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : name) {
        if (isSeparator(c)) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Tree tree;
    static const zp::PathResolver resolver([](const std::string& variable) -> std::optional<std::string> {
        if (variable == "ZP_DRIVE_C") return tree.root.path().string();
        return std::nullopt;
    });

    const std::string_view name = zp::fuzz::textOf(data, size);
    const bool badName = name.empty() || name.find('\0') != std::string_view::npos;
    const bool hasDrive = !badName && name.size() >= 2 && name[1] == ':' &&
                          ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    const bool mappedDrive = hasDrive && (name[0] == 'C' || name[0] == 'c');

    fs::path resolved;
    try {
        resolved = resolver.resolve(name);
    } catch (const zp::RuntimeError& error) {
        if (badName) {
            require(error.number == zp::errnum::badFileName, "an empty name or a zero byte is error 52");
        } else {
            require(hasDrive && !mappedDrive && error.number == zp::errnum::pathNotFound,
                    "only an unmapped drive is error 76", std::string(name));
        }
        return 0;
    }
    require(!badName, "an empty name or a zero byte is refused");
    require(!hasDrive || mappedDrive, "an unmapped drive is refused");

    fs::path expected;
    std::string_view rest = name;
    if (hasDrive) {
        expected = tree.root.path();
        rest.remove_prefix(2);
    } else if (isSeparator(name.front())) {
        expected = "/";
    }
    for (const std::string& part : componentsOf(rest)) expected /= part;
    if (expected.empty()) expected = ".";

    require(zp::equalIgnoringCase(resolved.string(), expected.string()),
            "the path is the name's own components apart from case", resolved.string() + " for " + expected.string());
    std::error_code error;
    if (fs::exists(expected, error)) {
        require(resolved == expected, "a name that exists as spelled is kept", resolved.string());
    }
    return 0;
}
