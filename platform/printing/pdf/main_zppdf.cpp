// zppdf: the PDF renderer of the suite's printing. It reads one printer job
// on its standard input and writes it as a PDF document on its standard
// output, its pages laid out as a line printer prints them.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/printing/pdf/pdf_renderer.h"
#include "platform/printing/print_layout.h"

#ifndef ZP_BUILD_FLAVOUR
#define ZP_BUILD_FLAVOUR "build of unknown flavour"
#endif

namespace {

// More than any report of the suite; a larger input is a mistake.
constexpr std::size_t kLargestJob = 64u << 20;

constexpr std::string_view kUsage =
    "usage: zppdf [--compressed-on HEX] [--compressed-off HEX] < JOB > FILE.pdf\n";

constexpr std::string_view kHelp =
    "\n"
    "zppdf renders one printer job as a PDF document: the bytes a program of the\n"
    "suite sends to a line printer come in on standard input, and the PDF goes\n"
    "out on standard output. Pages are US Letter, 60 lines of 6 to the inch;\n"
    "a line is 8 inches, 80 characters in normal print and 132 in compressed\n"
    "print. A form feed starts a new page; CR, LF, tab and backspace move as on\n"
    "a printer; ESC and the byte after it, and the other control bytes, print\n"
    "nothing; every other byte is its code page 437 glyph, in the monospace font\n"
    "DejaVu Sans Mono (Debian package fonts-dejavu-core).\n"
    "\n"
    "  --compressed-on HEX   the printer code that switches compressed print on,\n"
    "                        in hexadecimal (default 0f, SI); empty for none\n"
    "  --compressed-off HEX  the code that switches it off (default 12, DC2)\n"
    "  --help                this text\n"
    "  --version             the version and the build\n"
    "\n"
    "The suite runs it for ZP_PRINTER=pdf:PATH with the codes of its system\n"
    "options; a CUPS backend can run it to make a PDF queue for other programs.\n";

// Turns pairs of hexadecimal digits into bytes, so "1b45" gives the two bytes 0x1b and 0x45. An
// empty text gives an empty string, a valid code that differs from std::nullopt, the answer for an
// odd number of digits or a character that is no digit.
std::optional<std::string> bytesOfHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int value = 0;
        for (const char c : hex.substr(i, 2)) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return std::nullopt;
            // The high digit comes first: for "1b" the value goes from 1 to 1 * 16 + 11 = 27.
            value = value * 16 + digit;
        }
        bytes += static_cast<char>(value);
    }
    return bytes;
}

// Exit status 2 stands for a wrong call; a job that cannot be read or rendered ends with 1.
int wrongUsage(const std::string& problem) {
    std::cerr << "zppdf: " << problem << "\n" << kUsage;
    return 2;
}

// write may take just a part of the bytes, so the rest is offered again until nothing is left. A
// result of 0 counts as a failure, since trying again might never end.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // These codes hold unless an option replaces them; an option given twice leaves its last
    // value.
    zp::PitchCodes codes{"\x0f", "\x12"};
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::cout << kUsage << kHelp;
            return 0;
        }
        if (argument == "--version") {
            std::cout << "zppdf (" ZP_BUILD_FLAVOUR ")\n";
            return 0;
        }
        if (argument == "--compressed-on" || argument == "--compressed-off") {
            if (i + 1 >= argc) return wrongUsage(std::string(argument) + " needs a code in hexadecimal");
            // The step of `i` consumes the value, so the loop does not read it as the next
            // argument, and the message below can quote it as argv[i].
            const std::optional<std::string> code = bytesOfHex(argv[++i]);
            if (!code) return wrongUsage(std::string(argument) + ": not hexadecimal bytes: " + argv[i]);
            (argument == "--compressed-on" ? codes.compressedOn : codes.compressedOff) = *code;
            continue;
        }
        return wrongUsage("unknown argument " + std::string(argument));
    }
    // Tested after the arguments, so that --help and --version still answer on a terminal.
    if (::isatty(STDOUT_FILENO)) return wrongUsage("the PDF goes to standard output: send it to a file");

    std::string job;
    char buffer[65536];
    for (;;) {
        // A pipe hands the job over in pieces of any size up to the buffer's; 0 marks its end, and
        // an interrupted read is simply repeated.
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            std::cerr << "zppdf: cannot read the job: " << std::strerror(errno) << "\n";
            return 1;
        }
        if (got == 0) break;
        // Measured before the piece is appended, so `job` never grows past the limit; a job of
        // exactly 64 MB is still taken.
        if (job.size() + static_cast<std::size_t>(got) > kLargestJob) {
            std::cerr << "zppdf: the job is larger than " << (kLargestJob >> 20) << " MB\n";
            return 1;
        }
        job.append(buffer, static_cast<std::size_t>(got));
    }
    try {
        // The font is looked for before anything is written, so a missing font leaves standard
        // output empty. A failure later in the drawing can leave part of a document there, and
        // exit status 1 tells the caller not to use it.
        const std::filesystem::path font = zp::monospaceFontFile();
        zp::renderPdf(zp::layOutPages(job, codes), font,
                      [](std::string_view piece) { return writeAll(STDOUT_FILENO, piece); });
    } catch (const std::exception& error) {
        // PdfPrinter shows the first line of this text to its user after taking off the "zppdf: "
        // prefix, so the cause belongs on that line.
        std::cerr << "zppdf: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
