#include "platform/printer.h"

#include "platform/errors.h"

namespace zp {

void MemoryPrinter::send(std::string_view bytes) {
    if (failuresToThrow > 0) {
        --failuresToThrow;
        throw RuntimeError(failureNumber, "printer not ready");
    }
    output.append(bytes);
}

}  // namespace zp
