#include "library/context.h"

#include <stdexcept>

namespace zp {

std::filesystem::path locateDataFile(const PathResolver& paths, std::string_view dataPath, const DataFile& file,
                                     std::string_view storeKey) {
    if (file.perStore == storeKey.empty()) {
        throw std::logic_error(std::string(file.name) + (file.perStore ? " needs a store" : " belongs to no store"));
    }
    std::string name = file.home == FileHome::dataDirectory ? std::string(dataPath) : std::string();
    name += file.name;
    name += storeKey;
    return paths.resolve(name);
}

std::filesystem::path ProgramContext::fileOf(const DataFile& file) const {
    return fileOf(file, file.perStore ? block.text(slot::storeNumber) : std::string());
}

std::filesystem::path ProgramContext::fileOf(const DataFile& file, std::string_view storeKey) const {
    return locateDataFile(paths, block.text(slot::dataPath), file, storeKey);
}

}  // namespace zp
