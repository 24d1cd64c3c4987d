#include "store_control/store_control.h"
#include "library/startup.h"

int main(int argc, char** argv) {
    return zp::programMain(argc, argv, {"ZP0050", "4.0:001"},
        "zp0050 is the store control program of the suite: each store's control\n"
        "record with its dayparts, the communications parameters of a store and of\n"
        "its time clock, and the daily lists of reports the suite runs by itself.",
        &zp::storeControl::run);
}
