#pragma once
// The lines of a stream, read in large blocks and handed out one at a time
// without copying: a tool that reads millions of lines holds one block, not
// the input.

#include <cstddef>
#include <istream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace zp::tools {

class InputLines {
public:
    // A line longer than `longest` bytes: the input is no such lines.
    struct TooLong : std::runtime_error {
        TooLong(long line, std::size_t longest);
        long line;
    };

    InputLines(std::istream& in, std::size_t longest);

    // The next line without its line feed, valid until the next call;
    // nothing at the end of the input. A last line without a line feed
    // counts.
    std::optional<std::string_view> next();
    // The number of the line `next` gave last, from 1.
    long number() const { return number_; }

private:
    std::streambuf* in_;
    std::size_t longest_;
    // Not filled in advance: only the part lines have come into is memory
    // the process holds.
    std::unique_ptr<char[]> buffer_;
    std::size_t size_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
    long number_ = 0;
};

}  // namespace zp::tools
