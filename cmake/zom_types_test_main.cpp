// The main of a server-type module's tests: the table through the module's
// own types row (ZOM_TYPES_LAYER names its layer), the tests, the stops.
#include "basictk/life/testmain/zom_test_main.h"

extern const ZomLayer ZOM_TYPES_LAYER;

int main(int argc, char** argv) { return zom_test_main(argc, argv, ZOM_TYPES_LAYER, nullptr); }
