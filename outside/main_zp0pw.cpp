#include "outside/stand_ins.h"
#include "library/startup.h"

int main(int argc, char** argv) {
    return zp::programMain(argc, argv, zp::outside::kNoStoresIdentity,
        "zp0pw is a stand-in for the program the suite starts when no store may be\n"
        "worked with: it says \"No valid stores in system....\"; Q quits to the\n"
        "shell, any other key returns to the main menu.",
        &zp::outside::noValidStores);
}
