#include "library/commons.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "library/travel_file.h"
#include "platform/core/errors.h"
#include "platform/files/bytes.h"
#include "platform/files/rewrite.h"

namespace zp {

namespace fs = std::filesystem;

const std::vector<NamedSlot>& namedSlots() {
    static const std::vector<NamedSlot> table{
        {slot::programVersion, SlotType::text, "programVersion"},
        {slot::screenState, SlotType::number, "screenState"},
        {slot::exitKey, SlotType::text, "exitKey"},
        {slot::helpKey, SlotType::text, "helpKey"},
        {slot::functionCode, SlotType::number, "functionCode"},
        {slot::dataPath, SlotType::text, "dataPath"},
        {slot::programPath, SlotType::text, "programPath"},
        {slot::normalFg, SlotType::number, "normalFg"},
        {slot::normalBg, SlotType::number, "normalBg"},
        {slot::highlightFg, SlotType::number, "highlightFg"},
        {slot::highlightBg, SlotType::number, "highlightBg"},
        {slot::windowFg, SlotType::number, "windowFg"},
        {slot::windowBg, SlotType::number, "windowBg"},
        {slot::frameFg, SlotType::number, "frameFg"},
        {slot::frameBg, SlotType::number, "frameBg"},
        {slot::storeNumber, SlotType::text, "storeNumber"},
        {slot::storeTitle, SlotType::text, "storeTitle"},
        {slot::titleSwitch, SlotType::text, "titleSwitch"},
        {slot::storeSortMode, SlotType::text, "storeSortMode"},
        {slot::printerCodes, SlotType::text, "printerCodes"},
        {slot::storeAccessList, SlotType::text, "storeAccessList"},
        {slot::startupStatus, SlotType::text, "startupStatus"},
        {slot::optionLetters, SlotType::text, "optionLetters"},
        {slot::setupText, SlotType::text, "setupText"},
        {slot::entryErrorFlag, SlotType::number, "entryErrorFlag"},
        {slot::returnProgram, SlotType::text, "returnProgram"},
        {slot::editFileName, SlotType::text, "editFileName"},
    };
    return table;
}

const NamedSlot* findNamedSlot(std::string_view name) {
    for (const NamedSlot& named : namedSlots())
        if (named.name == name) return &named;
    return nullptr;
}

const NamedSlot* findNamedSlot(int offset) {
    for (const NamedSlot& named : namedSlots())
        if (named.offset == offset) return &named;
    return nullptr;
}

namespace {

// The one unnamed slot whose type the suite fixes: a number nobody here uses.
constexpr int kUnnamedNumberSlot = 88;

SlotType defaultTypeOf(int offset) {
    if (const NamedSlot* named = findNamedSlot(offset)) return named->type;
    return offset == kUnnamedNumberSlot ? SlotType::number : SlotType::text;
}

SlotType typeOf(const CommonBlock::Value& value) {
    return std::holds_alternative<float>(value) ? SlotType::number : SlotType::text;
}

std::size_t indexOf(int offset) {
    if (offset < 0 || offset >= kCommonBlockBytes || offset % 4 != 0)
        throw std::out_of_range("no common block slot at offset " + std::to_string(offset));
    return static_cast<std::size_t>(offset / 4);
}

std::string slotLabel(int offset) {
    const NamedSlot* named = findNamedSlot(offset);
    return "slot " + std::to_string(offset) + (named ? " (" + std::string(named->name) + ")" : "");
}

}  // namespace

CommonBlock::CommonBlock() {
    slots_.reserve(kCommonSlotCount);
    for (int i = 0; i < kCommonSlotCount; ++i) {
        if (defaultTypeOf(i * 4) == SlotType::number)
            slots_.emplace_back(0.0f);
        else
            slots_.emplace_back(std::string());
    }
}

const CommonBlock::Value& CommonBlock::slotValue(int offset) const { return slots_[indexOf(offset)]; }

void CommonBlock::setSlotValue(int offset, Value value) {
    std::size_t index = indexOf(offset);
    const NamedSlot* named = findNamedSlot(offset);
    if (named != nullptr && named->type != typeOf(value))
        throw std::invalid_argument(slotLabel(offset) + " holds " +
                                    (named->type == SlotType::text ? "text" : "a number"));
    slots_[index] = std::move(value);
}

std::string CommonBlock::text(int offset) const {
    const Value& value = slotValue(offset);
    if (const std::string* text = std::get_if<std::string>(&value)) return *text;
    return {};
}

float CommonBlock::number(int offset) const {
    const Value& value = slotValue(offset);
    if (const float* number = std::get_if<float>(&value)) return *number;
    return 0.0f;
}

int CommonBlock::wholeNumber(int offset) const {
    const float value = number(offset);
    // Below 2^31 the float cut towards zero fits an int; NaN fails the test too.
    if (!(std::fabs(value) < 2147483648.0f)) return 0;
    return static_cast<int>(value);
}

void CommonBlock::setText(int offset, std::string value) { setSlotValue(offset, std::move(value)); }

void CommonBlock::setNumber(int offset, float value) { setSlotValue(offset, value); }

// ---------------------------------------------------------------------------
// The file the block travels in:
//
//   "ZPCOMMON"                 8 bytes
//   version                    4 bytes, little-endian (1)
//   slot count                 4 bytes, little-endian (557)
//   per slot, in block order:  'T', length (4 bytes LE), the bytes of the text
//                              'N', the number as IEEE single, little-endian
//
// and nothing after the last slot.

namespace {

constexpr std::string_view kBlockMark = "ZPCOMMON";
constexpr std::uint32_t kBlockVersion = 1;
constexpr std::uint8_t kTextTag = 'T';
constexpr std::uint8_t kNumberTag = 'N';

std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatOf(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void requireDirectoryOfThisUser(const fs::path& blockPath) {
    const fs::path directory = blockPath.parent_path().empty() ? fs::path(".") : blockPath.parent_path();
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0) return;  // the open that follows says what is wrong
    const bool othersMayWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersMayWrite || (info.st_uid != ::geteuid() && info.st_uid != 0))
        throw RuntimeError(errnum::permissionDenied,
                           "common block file " + blockPath.string() + " lies in a directory that other users " +
                               "may write to (" + directory.string() + "); name one only you may write to in " +
                               kCommonBlockVariable + ", or leave it unset");
}

}  // namespace

CommonBlock CommonBlock::readFile(const fs::path& path) {
    constexpr std::string_view what = "common block file";
    requireDirectoryOfThisUser(path);
    Bytes bytes = readWholeFile(path, what);
    TravelFileReader reader(bytes, path, what);
    reader.expectMark(kBlockMark);
    std::uint32_t version = reader.word();
    if (version != kBlockVersion)
        reader.fail("has format version " + std::to_string(version) + "; this program reads version " +
                    std::to_string(kBlockVersion));
    std::uint32_t count = reader.word();
    if (count != static_cast<std::uint32_t>(kCommonSlotCount))
        reader.fail("holds " + std::to_string(count) + " slots; the block has " + std::to_string(kCommonSlotCount));

    CommonBlock block;
    for (int i = 0; i < kCommonSlotCount; ++i) {
        int offset = i * 4;
        std::uint8_t tag = reader.byte();
        Value value;
        if (tag == kTextTag) {
            value = reader.text(reader.word());
        } else if (tag == kNumberTag) {
            value = floatOf(reader.word());
        } else {
            reader.fail("has an unknown type mark in " + slotLabel(offset));
        }
        const NamedSlot* named = findNamedSlot(offset);
        if (named != nullptr && named->type != typeOf(value))
            reader.fail("holds " + std::string(tag == kTextTag ? "text" : "a number") + " in " + slotLabel(offset));
        block.slots_[static_cast<std::size_t>(i)] = std::move(value);
    }
    reader.expectEnd();
    return block;
}

void CommonBlock::writeFile(const fs::path& path) const {
    Bytes out(kBlockMark.begin(), kBlockMark.end());
    putWord(out, kBlockVersion);
    putWord(out, static_cast<std::uint32_t>(slots_.size()));
    for (const Value& value : slots_) {
        if (const std::string* text = std::get_if<std::string>(&value)) {
            if (text->size() > UINT32_MAX) throw std::length_error("common block text slot too long");
            out.push_back(kTextTag);
            putWord(out, static_cast<std::uint32_t>(text->size()));
            out.insert(out.end(), text->begin(), text->end());
        } else {
            out.push_back(kNumberTag);
            putWord(out, bitsOf(std::get<float>(value)));
        }
    }
    requireDirectoryOfThisUser(path);
    // Lives for the run only: the rename keeps it whole, the disk is not waited for.
    writeFileAtomically(path, out, DiskSync::skip);
}

// ---------------------------------------------------------------------------

CommonBlock suiteDefaults(const std::string& dataPath, const std::string& programPath) {
    CommonBlock block;
    block.setNumber(slot::screenState, 0);
    block.setText(slot::exitKey, std::string{'\0', static_cast<char>(59)});  // F1
    block.setText(slot::helpKey, std::string{'\0', static_cast<char>(60)});  // F2
    block.setNumber(slot::functionCode, 0);
    block.setText(slot::dataPath, dataPath);
    block.setText(slot::programPath, programPath);
    block.setNumber(slot::normalFg, 7);
    block.setNumber(slot::normalBg, 1);
    block.setNumber(slot::highlightFg, 15);
    block.setNumber(slot::highlightBg, 4);
    block.setNumber(slot::windowFg, 15);
    block.setNumber(slot::windowBg, 1);
    block.setNumber(slot::frameFg, 0);
    block.setNumber(slot::frameBg, 0);
    block.setText(slot::storeNumber, "XXX");
    block.setText(slot::storeTitle, "No store selected");
    std::string access;
    for (int store = 1; store <= 98; ++store) {
        access += static_cast<char>('0' + store / 10);
        access += static_cast<char>('0' + store % 10);
    }
    block.setText(slot::storeAccessList, access);
    block.setText(slot::startupStatus, "");
    // Character 5 is the date format letter of the system setup.
    block.setText(slot::optionLetters, "NNNNU");
    return block;
}

}  // namespace zp
