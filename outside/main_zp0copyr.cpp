#include "outside/suite_start.h"

int main() { return zp::outside::startSuite(); }
