#include "basictk/life/testmain/zom_test_main.h"

int main(int argc, char** argv) { return zom_test_main(argc, argv, kZomBaseLayer, nullptr); }
