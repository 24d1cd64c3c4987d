#pragma once
// Where printer output goes, as the setting ZP_PRINTER says:
//   unset or empty  the default CUPS queue, sent raw with lp
//   file:PATH       appended to the file PATH (made when missing)
//   pdf:PATH        each job a PDF file PATH; "%d" in its name numbers them
//   /PATH           the device PATH (it must be there)
//   NAME            the CUPS queue NAME, sent raw with lp
// Raw, so that the printer control codes reach the printer unchanged. Each
// job may take ZP_PRINT_TIMEOUT seconds (print_time_limit.h). A setting that
// cannot work gives a printer that is never ready and says why.

#include <memory>
#include <optional>
#include <string>

#include "platform/core/environment.h"
#include "platform/printing/print_time_limit.h"
#include "platform/printing/printer.h"

namespace zp {

inline constexpr const char* kPrinterVariable = "ZP_PRINTER";

std::unique_ptr<Printer> printerForSetting(const std::optional<std::string>& setting,
                                           const std::optional<std::string>& timeLimit =
                                               environmentVariable(kPrintTimeLimitVariable));

}  // namespace zp
