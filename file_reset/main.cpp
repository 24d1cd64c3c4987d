#include "file_reset/file_reset.h"
#include "library/startup.h"

int main(int argc, char** argv) {
    return zp::programMain(argc, argv, {"ZP0150", "4.1:007"},
        "zp0150 is the file reset program of the suite: it resets a store's\n"
        "ring-out financial history, stamping its days from the period calendar,\n"
        "and its projection history.",
        &zp::fileReset::run);
}
