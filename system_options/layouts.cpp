#include "system_options/layouts.h"

#include <algorithm>

namespace zp::systemOptions {

bool isSecretField(const Field& field) {
    return field.name == modemSetupRecord::communicationsPassword.name;
}

std::vector<ShownField> modemSetupForDisplay(std::span<const std::uint8_t> record) {
    std::vector<std::uint8_t> bytes(modemSetupRecord::recordLength, 0);
    std::copy_n(record.begin(), std::min(record.size(), bytes.size()), bytes.begin());
    const ConstRecordView view(bytes);

    std::vector<ShownField> shown;
    for (const Field& field : modemSetupRecord::layout.fields) {
        if (isSecretField(field)) {
            shown.push_back({field.name, kPasswordMask});
        } else if (field.encoding == Encoding::raw) {
            static constexpr char kHex[] = "0123456789abcdef";
            std::string hex;
            for (std::uint8_t byte : view.raw(field)) {
                hex += kHex[byte >> 4];
                hex += kHex[byte & 0x0F];
            }
            shown.push_back({field.name, hex});
        } else {
            shown.push_back({field.name, view.text(field)});
        }
    }
    return shown;
}

}  // namespace zp::systemOptions
