#include "outside/stand_ins.h"
#include "library/startup.h"

int main(int argc, char** argv) {
    return zp::programMain(argc, argv, zp::outside::kCrossReferenceIdentity,
        "zp0sfcn is a stand-in for the suite's terminal cross reference program:\n"
        "it shows the function code and the program to return to that it was\n"
        "handed, waits for a key and returns there (to the main menu when none is\n"
        "named).",
        &zp::outside::terminalCrossReference);
}
