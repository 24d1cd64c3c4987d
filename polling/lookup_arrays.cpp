// Key U of the financial array menu: the TYPE 1 lookup array of records 1-3
// (74 lines of five numbers on two pages, with the store's ring
// descriptions), and the TYPE 2 and TYPE 3 lookup arrays of record 1 (30
// lines tied to financial field numbers). Every byte an editor does not edit
// is written back as read.

#include "polling/lookup_arrays.h"

#include <cmath>
#include <vector>

#include "library/errhand.h"
#include "library/form.h"
#include "library/record_save.h"
#include "library/text.h"
#include "platform/files/whole_file.h"
#include "polling/layouts.h"
#include "polling/table_kit.h"
#include "store_files/layouts.h"

namespace zp::polling {

namespace {

constexpr char kCtrlZ = '\x1a';
const std::string kDoubleBar(1, static_cast<char>(186));

constexpr std::array<std::string_view, 30> kLabels{
    "GROSS",   "TAXABLE",  "TAX",       "NET SLS",  "TRANS #", "AVG SL",   "PAID IN",  "CHNG FND",
    "O/R",     "O/R #",    "WASTE",     "",         "PROMO",   "PROMO #",  "CREW MLS", "MGR MEALS",
    "DISC A",  "DISC A #", "DISC B",    "DISC B #", "PD T & E", "PD BLDG", "PD FOOD",  "PD OFC",
    "DEPOSIT", "LAB HOURS", "LAB $",    "DRV THRU", "PROJ VOL", "FOOD CST"};

}  // namespace

void readRingDescriptions(std::string_view text, RingDescriptions& descriptions) {
    if (const std::size_t end = text.find(kCtrlZ); end != std::string_view::npos) text = text.substr(0, end);
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() < 4) continue;
        const std::optional<long> number = wholeNumber(line.substr(3, 3));
        if (!number || *number < 1 || *number > 74) continue;
        descriptions[static_cast<std::size_t>(*number - 1)] = std::string(line.size() > 6 ? line.substr(6) : "");
    }
}

std::string financialLabel(long number, int fileType) {
    if (number >= 1 && number <= 30) return std::string(kLabels[static_cast<std::size_t>(number - 1)]);
    if (fileType == 3 && number >= 35 && number <= 74) return "Misc " + std::to_string(number);
    return "";
}

long type2FieldNumber(int codeByte) { return codeByte > 100 ? -(codeByte - 100) : codeByte; }

std::optional<long> acceptedFieldNumber(std::string_view entry, int fileType) {
    const std::optional<long> n = wholeNumber(entry);
    if (!n) return std::nullopt;
    const long magnitude = std::labs(*n);
    if (fileType == 2) {
        if (magnitude > 75 || (magnitude > 30 && magnitude < 35)) return std::nullopt;
    } else if (*n < 0 || *n > 74 || (*n > 31 && *n < 35)) {
        return std::nullopt;
    }
    return n;
}

namespace {

// ---- TYPE 1

namespace l1 = lookupRecord1;
constexpr int kLines1 = 74;
constexpr std::array<const Field*, 5> kLineFields{&l1::typeValue, &l1::value1, &l1::value2, &l1::value3, &l1::value4};

int recordOf(int line) { return (line - 1) / l1::lines + 1; }
int slotOf(int line) { return (line - 1) % l1::lines + 1; }
const Layout& layoutOf(int record) { return record == 3 ? lookupTailRecord1::layout : l1::layout; }

class LookupArray1 {
public:
    explicit LookupArray1(ProgramState& state) : state_(state), ctx_(state.ctx) {}

    void run() {
        atLocation(ctx_, at::readLookupArray, [&] {
            for (int r = 1; r <= 3; ++r) asRead_[r - 1] = readRecordOrNew(*state_.file, layoutOf(r), r);
        });
        const std::optional<Bytes> text = readRegularFileIfPresent(ctx_.fileOf(ringDescriptions::file));
        if (text) readRingDescriptions(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()),
                                       state_.ringDescriptions);
        for (int line = 1; line <= kLines1; ++line) {
            const ConstRecordView view(asRead_[recordOf(line) - 1]);
            for (std::size_t cell = 0; cell < 5; ++cell)
                values_[line - 1][cell] = static_cast<float>(view.number(kLineFields[cell]->nth(slotOf(line), slotStride)));
        }
        draw();
        for (;;) {
            const int p = state_.lookupPage;
            const int rows = p == 0 ? 19 : 18;
            const LineChoice choice = askLineNumber(
                ctx_, 22, 1,
                p == 0 ? "Enter line number to change F1 to exit or [N] for next page  : "
                       : "Enter line number to change F1 to exit or [P] for previous page  : ",
                2);
            if (choice.how == LineChoice::How::exitKey) return;
            if (choice.how == LineChoice::How::back) continue;
            if ((p == 1 && choice.entry == "P") || (p == 0 && choice.entry == "N")) {
                state_.lookupPage = 1 - p;
                draw();
                continue;
            }
            const long line = choice.number;
            if (line < 1) continue;
            if (line > 38 * p + 2 * rows) {
                errbeep(ctx_, choice.entry);
                continue;
            }
            const long index = line > 38 * p + rows ? line - 38 * p - rows : line - 38 * p;
            if (index < 1) {
                errbeep(ctx_, choice.entry);
                continue;
            }
            editLine(static_cast<int>(line));
        }
    }

private:
    struct Place {
        int row;
        int offset;
    };
    Place placeOf(int line) const {
        const int p = state_.lookupPage;
        const int rows = p == 0 ? 19 : 18;
        if (line > 38 * p + rows) return {2 + line - 38 * p - rows, 40};
        return {2 + line - 38 * p, 0};
    }

    std::string lineText(int line) const {
        if (line < 1 || line > kLines1) return std::string(39, ' ');
        std::string text = " " + formatUsing("##", line) + " " +
                           fitText(state_.ringDescriptions[static_cast<std::size_t>(line - 1)], 9);
        for (const float value : values_[line - 1]) text += " " + shownNumber("####", value, 4);
        return text + " ";
    }

    void draw() {
        const int p = state_.lookupPage;
        const int rows = p == 0 ? 19 : 18;
        ctx_.normalColors();
        ctx_.screen.clear();
        ctx_.screen.printAt(1, 1, centreTitleShort("Update Lookup Array (TYPE 1) -  STORE # " +
                                                   ctx_.block.text(slot::storeTitle)));
        const std::string heading = " LN DESCR     TYPE    1    2    3    4 ";
        ctx_.screen.printAt(2, 1, heading + " " + heading);
        for (int i = 1; i <= rows; ++i)
            ctx_.screen.printAt(2 + i, 1, lineText(38 * p + i) + kDoubleBar + lineText(38 * p + rows + i));
    }

    // The five cells. A completed line writes its record; back to the
    // prompt, and the exit key in any cell, keep the changes in memory.
    void editLine(int line) {
        const Place place = placeOf(line);
        std::vector<FormField> cells;
        for (std::size_t k = 0; k < 5; ++k) {
            float& value = values_[line - 1][k];
            cells.push_back(FormField{
                .row = place.row,
                .column = 15 + 5 * static_cast<int>(k) + place.offset,
                .width = 4,
                .shown = [&value] { return shownNumber("####", value, 4); },
                .store = [&value, k](const std::string& entry) -> StoreResult {
                    const double v = numericValue(entry);
                    // The file keeps the value as a 2-byte integer.
                    if (!std::isfinite(v) || std::round(v) < -32768 || std::round(v) > 32767) return Refusal{};
                    if (k == 0 && v < 0) return Refusal{};
                    value = static_cast<float>(v);
                    return std::nullopt;
                }});
        }
        cells[0].back = kLeaveForm;
        cells[1].back = line < 25 ? 0 : kLeaveForm;
        const FormEnd end = editForm(ctx_, cells);
        if (end.how != FormEnd::How::pastLastField) return;
        write(recordOf(line));
    }

    void write(int r) {
        Bytes edited = asRead_[r - 1];
        RecordView view(edited);
        for (int slot = 1; slot <= l1::lines; ++slot) {
            const int line = l1::lines * (r - 1) + slot;
            if (line > kLines1) break;
            for (std::size_t cell = 0; cell < 5; ++cell)
                view.setNumber(kLineFields[cell]->nth(slot, slotStride), values_[line - 1][cell]);
        }
        atLocation(ctx_, at::writeLookupArray, [&] {
            asRead_[r - 1] = saveChanges(ctx_, *state_.file, r, layoutOf(r), asRead_[r - 1], edited);
        });
    }

    ProgramState& state_;
    ProgramContext& ctx_;
    std::array<Bytes, 3> asRead_;
    std::array<std::array<float, 5>, kLines1> values_{};
};

// ---- TYPE 2 and TYPE 3

constexpr int kLines23 = 30;

class LookupArray23 {
public:
    explicit LookupArray23(ProgramState& state) : state_(state), ctx_(state.ctx), type_(state.fileType) {}

    void run() {
        show();
        for (;;) {
            const LineChoice choice = askLineNumber(ctx_, 20, 1, "Enter line number to change or F1 to exit : ", 2);
            if (choice.how == LineChoice::How::exitKey) return;
            if (choice.how == LineChoice::How::back) continue;
            if (type_ == 3 && choice.entry == "IN") {
                for (int line = 1; line <= kLines23; ++line) {
                    RecordView view(record_);
                    view.setNumber(lookupRecord3::fieldNumber.nth(line, slotStride), 0);
                    view.setText(lookupRecord3::totalBlock.nth(line, slotStride), "    ");
                    view.setText(lookupRecord3::type.nth(line, slotStride), " ");
                }
                write();
                show();
                continue;
            }
            if (choice.number > kLines23) {
                errbeep(ctx_, choice.entry);
                continue;
            }
            editLines(static_cast<int>(choice.number));
            write();
        }
    }

private:
    const Layout& layout() const { return type_ == 2 ? lookupRecord2::layout : lookupRecord3::layout; }
    const Field& fieldNumberOf(int line) const {
        static const std::array<Field, kLines23> two = fieldsOf(lookupRecord2::fieldNumber);
        static const std::array<Field, kLines23> three = fieldsOf(lookupRecord3::fieldNumber);
        return (type_ == 2 ? two : three)[static_cast<std::size_t>(line - 1)];
    }
    static std::array<Field, kLines23> fieldsOf(const Field& field) {
        std::array<Field, kLines23> fields{};
        for (int line = 1; line <= kLines23; ++line) fields[static_cast<std::size_t>(line - 1)] = field.nth(line, slotStride);
        return fields;
    }

    long fieldNumber(int line) const {
        const int byte = static_cast<int>(ConstRecordView(record_).number(fieldNumberOf(line)));
        return type_ == 2 ? type2FieldNumber(byte) : byte;
    }

    static int rowOf(int line) { return 3 + (line <= 15 ? line : line - 15); }
    static int offsetOf(int line) { return line <= 15 ? 0 : 40; }

    std::string shownFieldNumber(int line) const {
        const long n = fieldNumber(line);
        return shownNumber("###", static_cast<double>(n), 3) + "  " + fitText(financialLabel(std::labs(n), type_), 10);
    }

    std::string lineText(int line) {
        const ConstRecordView view(record_);
        if (type_ == 3 && view.number(fieldNumberOf(line)) == 32) RecordView(record_).setNumber(fieldNumberOf(line), 0);
        std::string text = " " + formatUsing("##", line) + "  " + shownFieldNumber(line) + "  ";
        if (type_ == 2) {
            text += fitText(view.text(lookupRecord2::type.nth(line, slotStride)), 1) + "    " +
                    fitText(view.text(lookupRecord2::descriptor.nth(line, slotStride)), 9) + "   ";
        } else {
            text += "  " + shownNumber("###", numericValue(view.text(lookupRecord3::totalBlock.nth(line, slotStride))), 3) +
                    "       " + fitText(view.text(lookupRecord3::type.nth(line, slotStride)), 1) + "    ";
        }
        return text;
    }

    void show() {
        atLocation(ctx_, at::readLookupArray, [&] { asRead_ = readRecordOrNew(*state_.file, layout(), 1); });
        record_ = asRead_;
        ctx_.normalColors();
        ctx_.screen.clear();
        ctx_.screen.printAt(1, 1, centreTitleShort(std::string(type_ == 2 ? "UPDATE LOOKUP ARRAY (TYPE 2) -  STORE # "
                                                                          : "UPDATE LOOKUP ARRAY (TYPE 3) -  STORE # ") +
                                                   ctx_.block.text(slot::storeTitle)));
        const std::string heading =
            type_ == 2 ? " LN FLD # FIELD DESC TYPE  DESCRIPTOR  " : " LN FLD # FIELD DESC TOTAL BLK # TYPE  ";
        const std::string underline =
            type_ == 2 ? " == ===== ========== ====  ==========  " : " == ===== ========== ================  ";
        ctx_.screen.printAt(2, 1, heading + " " + heading);
        ctx_.screen.printAt(3, 1, underline + " " + underline);
        for (int i = 1; i <= 15; ++i) ctx_.screen.printAt(3 + i, 1, lineText(i) + kDoubleBar + lineText(i + 15));
    }

    std::vector<FormField> cellsOf(int line) {
        const int row = rowOf(line);
        const int c = offsetOf(line);
        FormField number{.row = row,
                         .column = 6 + c,
                         .width = 3,
                         .shown = [this, line] { return shownFieldNumber(line); },
                         .store = [this, line](const std::string& entry) -> StoreResult {
                             if (entry.empty()) {
                                 // TYPE 3 reads Enter alone as 0, which it takes: the
                                 // stored number stays whatever it is. TYPE 2 checks
                                 // the stored number and names it when it refuses it.
                                 const long n = fieldNumber(line);
                                 if (type_ == 3 || acceptedFieldNumber(decimalForm(n), type_)) return std::nullopt;
                                 return Refusal{.errorMessage = "", .shownEntry = decimalForm(n)};
                             }
                             const std::optional<long> n = acceptedFieldNumber(entry, type_);
                             if (!n) return Refusal{};
                             RecordView(record_).setNumber(fieldNumberOf(line), *n < 0 ? 100 - *n : *n);
                             return std::nullopt;
                         },
                         .storesEmptyEntry = true,
                         .back = kLeaveForm};
        std::vector<FormField> cells{number};
        if (type_ == 2) {
            cells.push_back(textCell(record_, lookupRecord2::type.nth(line, slotStride), row, 23 + c));
            cells.push_back(textCell(record_, lookupRecord2::descriptor.nth(line, slotStride), row, 28 + c));
        } else {
            const Field block = lookupRecord3::totalBlock.nth(line, slotStride);
            FormField total{.row = row,
                            .column = 25 + c,
                            .width = 3,
                            .shown = [this, block] {
                                return shownNumber("###", numericValue(ConstRecordView(record_).text(block)), 3);
                            },
                            .store = [this, block](const std::string& entry) -> StoreResult {
                                RecordView(record_).setText(block, entry);
                                return std::nullopt;
                            }};
            cells.push_back(total);
            cells.push_back(textCell(record_, lookupRecord3::type.nth(line, slotStride), row, 35 + c));
        }
        return cells;
    }

    // From line L on, cell after cell and line after line, until the exit
    // key, back before line 1 or past line 30.
    void editLines(int line) {
        std::size_t first = 0;
        while (line >= 1 && line <= kLines23) {
            const std::vector<FormField> cells = cellsOf(line);
            const FormEnd end = editForm(ctx_, cells, {.firstField = first});
            if (end.how == FormEnd::How::exitKey) {
                showFieldValue(ctx_, cells[end.field]);
                return;
            }
            if (end.how == FormEnd::How::back) {
                --line;
                first = cells.size() - 1;
            } else {
                ++line;
                first = 0;
            }
        }
    }

    void write() {
        atLocation(ctx_, at::writeLookupArray,
                   [&] { asRead_ = saveChanges(ctx_, *state_.file, 1, layout(), asRead_, record_); });
        record_ = asRead_;
    }

    ProgramState& state_;
    ProgramContext& ctx_;
    int type_;
    Bytes asRead_;
    Bytes record_;
};

}  // namespace

void lookupArray1(ProgramState& state) { LookupArray1(state).run(); }
void lookupArray23(ProgramState& state) { LookupArray23(state).run(); }

}  // namespace zp::polling
