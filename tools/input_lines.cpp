/*
 * Finds lines in one fixed buffer and hands each out as a view into it. When the bytes held have
 * no further line feed, the unfinished line moves to the front and the next block is read behind
 * it, overwriting what earlier views showed.
 */
#include "tools/input_lines.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace zp::tools {

namespace {

constexpr std::size_t kBlock = 256 << 10;

}  // namespace

InputLines::TooLong::TooLong(long line, std::size_t longest)
    : std::runtime_error("line " + std::to_string(line) + " is longer than " + std::to_string(longest) + " bytes"),
      line(line) {}

// A refill happens only with at most `longest` bytes kept, so a full block is free behind them and
// `sgetn` is never asked for zero bytes, which would look like the end of the input.
InputLines::InputLines(std::istream& in, std::size_t longest)
    : in_(in.rdbuf()), longest_(longest), buffer_(new char[longest + kBlock + 1]), size_(longest + kBlock + 1) {}

std::optional<std::string_view> InputLines::next() {
    ++number_;
    std::size_t searched = begin_;
    for (;;) {
        if (const void* found = std::memchr(buffer_.get() + searched, '\n', end_ - searched)) {
            const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.get());
            if (at - begin_ > longest_) throw TooLong(number_, longest_);
            const std::string_view line(buffer_.get() + begin_, at - begin_);
            begin_ = at + 1;
            return line;
        }
        if (end_ - begin_ > longest_) throw TooLong(number_, longest_);
        if (ended_ || in_ == nullptr) {
            ended_ = true;
            if (begin_ == end_) {
                // The end is no line: the count goes back, so `number` stays at the last line
                // however often `next` is called here.
                --number_;
                return std::nullopt;
            }
            const std::string_view line(buffer_.get() + begin_, end_ - begin_);
            begin_ = end_;
            return line;
        }
        // The line so far to the front, and the next block behind it.
        searched = end_ - begin_;
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        const std::streamsize got =
            in_->sgetn(buffer_.get() + end_, static_cast<std::streamsize>(std::min(size_ - end_, kBlock)));
        if (got <= 0) ended_ = true;
        else end_ += static_cast<std::size_t>(got);
    }
}

}  // namespace zp::tools
