#include "outside/stand_ins.h"
#include "library/startup.h"

int main(int argc, char** argv) {
    return zp::programMain(argc, argv, zp::outside::kMainMenuIdentity,
        "zp0000 is the main menu of the suite (a small stand-in for the suite's own):\n"
        "it lists the functions of the programs zp0005, zp0055, zp0050 and zp0150,\n"
        "lets the operator choose the current store, and starts the program of the\n"
        "function chosen. \"Quit to the shell\" (or F1) ends the suite.",
        &zp::outside::mainMenu);
}
