#pragma once
// The printer as PDF files: each finished job becomes one PDF file, its
// pages laid out as a line printer would print them (print_layout.h), in
// the pitch the compressed print codes choose. The drawing is done by the
// renderer zppdf, which lies beside the programs, so that no program of the
// suite carries a graphics library for it.
//
// The file name may hold "%d": the first number from 1 that names no file
// yet takes its place ("%%" is a "%"), so that reports do not overwrite each
// other. An existing file is never overwritten and nothing is written
// through a link: the PDF is written beside its name and then linked into
// place only where no file (and no link) is; without "%d" a name that is
// taken is a printer-not-ready error, so the operator can move the old file
// and retry.
//
// Failures are printer-not-ready errors like those of the other printers:
// 24 when the renderer takes longer than the time limit, 25 for the rest (a
// missing directory, a name taken, no renderer, no font), 27 for a full disk.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/printing/print_time_limit.h"
#include "platform/printing/printer.h"

namespace zp {

inline constexpr const char* kPdfRendererName = "zppdf";

class PdfPrinter final : public Printer {
public:
    PdfPrinter(std::string pattern, std::filesystem::path renderer,
               std::chrono::milliseconds limit = kDefaultPrintTimeLimit)
        : pattern_(std::move(pattern)), renderer_(std::move(renderer)), limit_(limit) {}

    std::string destination() const override { return pattern_; }
    void send(std::string_view bytes) override { job_.append(bytes); }
    Delivery finish() override;
    void discard() override { job_.clear(); }

    // The file name of number n: "%d" replaced by n, "%%" by "%".
    static std::string fileForNumber(std::string_view pattern, int n);
    // Whether the name holds "%d" (not "%%d").
    static bool numbered(std::string_view pattern);
    // The renderer beside this program's executable.
    static std::filesystem::path rendererBesideProgram();

private:
    [[noreturn]] void fail(int number, const std::string& cause) const;

    std::string pattern_;
    std::filesystem::path renderer_;
    std::chrono::milliseconds limit_;
    std::string job_;
};

}  // namespace zp
