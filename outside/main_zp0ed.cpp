#include "outside/stand_ins.h"

int main() { return zp::runProgram(zp::outside::kEditorIdentity, &zp::outside::editor); }
