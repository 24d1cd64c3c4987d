/*
 * Keeps all jobs in one string with a mark where the current one starts: finishing moves the mark
 * to the end, and discarding cuts the string back to it.
 */
#include "platform/printing/printer.h"

namespace zp {

void MemoryPrinter::send(std::string_view bytes) {
    if (failuresToThrow > 0) {
        --failuresToThrow;
        throw PrinterNotReady(failureNumber, failureCause, "printer not ready");
    }
    output.append(bytes);
}

Delivery MemoryPrinter::finish() {
    if (onFinish) onFinish();
    if (finishFailuresToThrow > 0) {
        --finishFailuresToThrow;
        throw PrinterNotReady(failureNumber, failureCause, "printer not ready");
    }
    const std::string_view job = std::string_view(output).substr(jobStart_);
    const Delivery delivery{name, pagesIn(job, pitchCodes()), queueStopped && !job.empty()};
    // An empty job counts here too, with 0 pages in its delivery.
    ++jobs;
    jobStart_ = output.size();
    return delivery;
}

void MemoryPrinter::discard() { output.resize(jobStart_); }

}  // namespace zp
