#pragma once
// Run-time failures. Every failure after start-up reaches the program's one
// error handler as a RuntimeError carrying a stable error number (the old
// BASIC numbers) and the location number of the step that failed.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace zp {

namespace errnum {
inline constexpr int illegalFunctionCall = 5;
inline constexpr int overflow = 6;
inline constexpr int deviceTimeout = 24;     // printer not ready
inline constexpr int deviceFault = 25;       // printer not ready
inline constexpr int outOfPaper = 27;        // printer not ready
inline constexpr int internalError = 51;
inline constexpr int badFileName = 52;
inline constexpr int fileNotFound = 53;
inline constexpr int deviceIO = 57;
inline constexpr int diskFull = 61;
inline constexpr int badRecordNumber = 63;
inline constexpr int permissionDenied = 70;
inline constexpr int pathFileAccess = 75;
inline constexpr int pathNotFound = 76;
}  // namespace errnum

inline bool isPrinterNotReady(int number) {
    return number == errnum::deviceTimeout || number == errnum::deviceFault || number == errnum::outOfPaper;
}

// The error number of an errno value.
int errorNumberOf(int osError);

struct RuntimeError : std::runtime_error {
    RuntimeError(int number, const std::string& detail, int location = 0)
        : std::runtime_error(detail), number(number), location(location) {}
    // A failure of one file, which the error screen names.
    RuntimeError(int number, const std::string& detail, std::filesystem::path file, int location = 0)
        : std::runtime_error(detail), number(number), location(location), file(std::move(file)) {}
    int number;
    int location;  // 0: not known where it was raised; the handler uses the program's current location
    std::filesystem::path file;  // empty: not a failure of one file
};

}  // namespace zp
