#pragma once
// The printer: text lines ended by CR LF, control bytes and form feeds.
// A printer that is not ready throws RuntimeError 24, 25 or 27.

#include <string>
#include <string_view>

namespace zp {

class Printer {
public:
    virtual ~Printer() = default;
    virtual void send(std::string_view bytes) = 0;
    // Ends the current job (the spooler may print it now).
    virtual void finish() = 0;
};

// Collects what was printed, for tests; can be made to fail.
class MemoryPrinter final : public Printer {
public:
    void send(std::string_view bytes) override;
    void finish() override { ++jobs; }
    std::string output;
    int jobs = 0;
    int failuresToThrow = 0;  // that many sends throw failureNumber first
    int failureNumber = 27;
};

}  // namespace zp
