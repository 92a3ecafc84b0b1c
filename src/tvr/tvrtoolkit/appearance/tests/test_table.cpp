// This binary's start-up table: the appearance layer over the core, with the
// library's row on top.
#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/appearance/tvr_appearance_startup.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

extern const ZomLayer kTvrTestTable;  // tvr_test_util.h
constinit const ZomLayer kTvrTestTable = {"graphics tests", &kTvrAppearanceLayer, &kTvrLibraryRow, 1};

int main(int argc, char** argv) { return tvrTestMain(argc, argv); }
