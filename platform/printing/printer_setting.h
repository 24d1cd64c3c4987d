#pragma once
// Where printer output goes, as the setting ZP_PRINTER says:
//   unset or empty  the default CUPS queue, sent raw with lp
//   file:PATH       appended to the file PATH (made when missing)
//   /PATH           the device PATH (it must be there)
//   NAME            the CUPS queue NAME, sent raw with lp
// Raw, so that the printer control codes reach the printer unchanged.

#include <memory>
#include <optional>
#include <string>

#include "platform/printing/printer.h"

namespace zp {

inline constexpr const char* kPrinterVariable = "ZP_PRINTER";

std::unique_ptr<Printer> printerForSetting(const std::optional<std::string>& setting);

}  // namespace zp
