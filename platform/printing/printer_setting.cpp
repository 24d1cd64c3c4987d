#include "platform/printing/printer_setting.h"

#include "platform/printing/device_printer.h"
#include "platform/printing/spool_printer.h"

namespace zp {

std::unique_ptr<Printer> printerForSetting(const std::optional<std::string>& setting) {
    if (!setting || setting->empty()) return std::make_unique<SpoolPrinter>();
    const std::string& value = *setting;
    constexpr std::string_view kFilePrefix = "file:";
    if (value.rfind(kFilePrefix, 0) == 0)
        return std::make_unique<DevicePrinter>(value.substr(kFilePrefix.size()), DevicePrinter::Kind::appendedFile);
    if (value.front() == '/') return std::make_unique<DevicePrinter>(value, DevicePrinter::Kind::device);
    return std::make_unique<SpoolPrinter>(SpoolPrinter::queueCommand(value));
}

}  // namespace zp
