#include "library/startup.h"
#include "platform/program_start/program_start.h"
#include "system_options/system_options.h"

int main(int argc, char** argv) {
    // The modem setup holds the communications password.
    zp::forbidCoreDumps();
    return zp::programMain(argc, argv, {"ZP0005", "5.1:002"},
        "zp0005 is the system options program of the suite: the printer codes, the\n"
        "system setup letters, the modem setup, the disk drive specifications (with\n"
        "a system reset after a change), the hourly figures table and the employee\n"
        "availability screen and report. The main menu hands it the number of the\n"
        "function to perform.",
        &zp::systemOptions::run);
}
