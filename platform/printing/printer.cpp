#include "platform/printing/printer.h"

#include "platform/core/errors.h"

namespace zp {

void MemoryPrinter::send(std::string_view bytes) {
    if (failuresToThrow > 0) {
        --failuresToThrow;
        throw RuntimeError(failureNumber, "printer not ready");
    }
    output.append(bytes);
}

void MemoryPrinter::finish() {
    if (finishFailuresToThrow > 0) {
        --finishFailuresToThrow;
        throw RuntimeError(failureNumber, "printer not ready");
    }
    ++jobs;
    jobStart_ = output.size();
}

void MemoryPrinter::discard() { output.resize(jobStart_); }

}  // namespace zp
