#pragma once
// The data files zpctl knows, each with the layouts of its records, and the
// JSON form of a record's fields that `dump` prints and `load` reads back.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/encoding.h"
#include "library/field_json.h"
#include "platform/files/bytes.h"

namespace zp::tools {

// How one record of a file is read: its layout, and a secret field that is
// never shown.
struct DumpRule {
    const Layout* layout;
    // A secret field: whatever it holds is shown as the password mask.
    std::optional<Field> masked;
};

// A file of equal records; `rule` gives the layout of record r, none for a
// record no layout describes (shown and read back as bytes).
struct KnownFile {
    int recordLength;
    std::function<std::optional<DumpRule>(long)> rule;
    // The longest such file a reader takes whole; 0: the file layer's bound.
    std::uint64_t largest = 0;
};

// Whether a file's name is that of a declared file: the same name, or for a
// per-store file its name followed by a store, without regard to case.
bool isNamed(const std::string& fileName, const DataFile& file);
// The layout of a file by its name. The store control file ZPD010 is none:
// it is a SystemRecord and then the store directory (storeControlFile).
std::optional<KnownFile> knownFile(const std::string& fileName);
// ZPD055.: the records of a file type, by number; none for a type that
// reads and writes no record.
std::optional<KnownFile> pollingFile(int fileType);
bool isStoreControlFile(const std::string& fileName);

// A layout of files, as `dump --list-layouts` lists it.
struct LayoutListing {
    std::string file;     // "ZPDPCT", "ZPDMISC.NNN"
    std::string option;   // "--type 2" for a polling parameter file's type
    std::string records;  // the layouts of its records, in their order
};
std::vector<LayoutListing> layoutListings();
// The name of a file laid out as `layoutName` says, for reading one whose
// own name says nothing (a copy, ZPDPCT.orig): a file's name as the suite
// names it ("ZPDPCT", "zpdmisc.", "ZPDMISC.004", "ZPDMISC.NNN"), or the
// layout of its records when no other file has it ("CommParamRecord").
// Nothing for a name no layout has.
std::optional<std::string> fileNamedByLayout(std::string_view layoutName);

// The record as it may be shown: a secret field's bytes, as far as the record
// holds them, replaced by the mask.
Bytes shownBytes(std::span<const std::uint8_t> record, const DumpRule& rule);


}  // namespace zp::tools
