// The benchmark's driver of the ZPD050 compaction: saves record 1 of the file
// as it stands and compacts the file, as a program of the suite does on a
// store control save (in ascending order, whole records only, the new file
// synced and renamed into place).
//
//   zpbench-compaction FILE
//
// Built by bench/run.sh against the optimised build's libraries.

#include <cstdio>
#include <exception>

#include "store_files/store_files.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    try {
        zp::storeFiles::StoreControlFile file{std::filesystem::path(argv[1])};
        const zp::Bytes first = file.read(1);
        file.saveAndCompact(1, first, false);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
        return 1;
    }
    return 0;
}
