#include "polling/polling.h"
#include "library/startup.h"

int main(int argc, char** argv) {
    return zp::programMain(argc, argv, {"ZP0055", "4.1:015"},
        "zp0055 is the polling parameters program of the suite: the setup tables of\n"
        "a store's point-of-sale system (lookup arrays, polling tables and commands,\n"
        "the inventory to PLU cross reference, the hourly transaction type,\n"
        "adjectives, the hourly activity table and job codes), chosen by the file\n"
        "type typed at its start.",
        &zp::polling::run);
}
