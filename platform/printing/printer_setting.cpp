/*
 * Picks the printer for a setting by testing its forms in a fixed order: the time limit, the empty
 * setting, the two prefixes, a leading slash, and a queue name for whatever is left. A setting
 * found unusable here still gives a printer object, whose finish throws the cause, so the caller
 * handles it like a printer that is not ready.
 */
#include "platform/printing/printer_setting.h"

#include "platform/printing/device_printer.h"
#include "platform/printing/pdf_printer.h"
#include "platform/printing/spool_printer.h"

namespace zp {

namespace {

// A setting that cannot work: every job is refused with its cause, so that
// the operator reads it on the printer screen.
class RefusingPrinter final : public Printer {
public:
    RefusingPrinter(std::string destination, std::string cause)
        : destination_(std::move(destination)), cause_(std::move(cause)) {}
    std::string destination() const override { return destination_; }
    // Bytes are dropped without an error, so the refusal shows only at finish, which throws even
    // when nothing was sent.
    void send(std::string_view) override {}
    Delivery finish() override { throw PrinterNotReady(errnum::deviceFault, cause_, cause_); }
    void discard() override {}

private:
    std::string destination_;
    std::string cause_;
};

}  // namespace

std::unique_ptr<Printer> printerForSetting(const std::optional<std::string>& setting,
                                           const std::optional<std::string>& timeLimit) {
    const std::string value = setting.value_or("");
    const std::optional<std::chrono::milliseconds> limit = printTimeLimit(timeLimit);
    // An unset time limit yields the default, so timeLimit holds a value whenever this branch
    // reads it.
    if (!limit)
        return std::make_unique<RefusingPrinter>(
            value.empty() ? "the default queue" : value,
            std::string(kPrintTimeLimitVariable) + " is not a number of seconds from 0.001 to 3600: " + *timeLimit);
    if (value.empty()) return std::make_unique<SpoolPrinter>(SpoolPrinter::cupsSetup("", *limit));
    constexpr std::string_view kFilePrefix = "file:";
    constexpr std::string_view kPdfPrefix = "pdf:";
    // Searching backwards from position 0 can match only at the start: "file:/tmp/out" leaves
    // "/tmp/out".
    if (value.rfind(kFilePrefix, 0) == 0) {
        const std::string path = value.substr(kFilePrefix.size());
        if (path.empty()) return std::make_unique<RefusingPrinter>(value, std::string(kPrinterVariable) + "=file: names no file");
        return std::make_unique<DevicePrinter>(path, DevicePrinter::Kind::appendedFile, *limit);
    }
    if (value.rfind(kPdfPrefix, 0) == 0) {
        const std::string path = value.substr(kPdfPrefix.size());
        if (path.empty()) return std::make_unique<RefusingPrinter>(value, std::string(kPrinterVariable) + "=pdf: names no file");
        return std::make_unique<PdfPrinter>(path, PdfPrinter::rendererBesideProgram(), *limit);
    }
    // The empty setting has returned above, so there is a first character to read.
    if (value.front() == '/') return std::make_unique<DevicePrinter>(value, DevicePrinter::Kind::device, *limit);
    return std::make_unique<SpoolPrinter>(SpoolPrinter::cupsSetup(value, *limit));
}

}  // namespace zp
