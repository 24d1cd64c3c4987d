#include "outside/stand_ins.h"
#include "library/startup.h"

int main(int argc, char** argv) {
    return zp::programMain(argc, argv, zp::outside::kEditorIdentity,
        "zp0ed is a stand-in for the suite's file editor: it names the file the\n"
        "polling parameters program handed it, waits for a key and returns to the\n"
        "main menu.",
        &zp::outside::editor);
}
