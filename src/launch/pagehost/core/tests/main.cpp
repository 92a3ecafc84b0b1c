// The page host's tests run the viewer's table through its descriptors: the
// tests read and write the server protocol's records themselves, while the
// programs they start run the whole table.
#include "basictk/life/testmain/zom_test_main.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) { return zom_test_main(argc, argv, kViewerLayer, "types"); }
