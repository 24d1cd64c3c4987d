#pragma once
// The bytes of a record or a file, as the file layer reads and writes them.
#include <cstdint>
#include <vector>

namespace zp {

using Bytes = std::vector<std::uint8_t>;

}  // namespace zp
