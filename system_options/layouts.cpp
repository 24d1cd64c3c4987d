#include "system_options/layouts.h"

#include <algorithm>

namespace zp::systemOptions {

const Layout& printerCodeRecordLayout() {
    using namespace printerCodeField;
    static const Layout layout{"ZPD111", kPrinterCodeRecordLength,
                               {compressedOn, compressedOff, reserved1, secondGroup, reserved2}};
    return layout;
}

const Layout& modemSetupRecordLayout() {
    using namespace modemSetupField;
    static const Layout layout{"ZPDCOMM.CMD", kModemSetupRecordLength,
                               {modemPort, modemSpeed, communicationsPassword, waitTime, reserved}};
    return layout;
}

bool isSecretField(const Field& field) {
    return field.name == modemSetupField::communicationsPassword.name;
}

std::vector<ShownField> modemSetupForDisplay(std::span<const std::uint8_t> record) {
    std::vector<std::uint8_t> bytes(kModemSetupRecordLength, 0);
    std::copy_n(record.begin(), std::min<std::size_t>(record.size(), bytes.size()), bytes.begin());
    const ConstRecordView view(bytes);

    std::vector<ShownField> shown;
    for (const Field& field : modemSetupRecordLayout().fields) {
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
