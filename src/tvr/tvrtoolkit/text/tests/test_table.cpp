// This binary's start-up table: the text layer over the draw, activity,
// scene and appearance layers and the core, with the library's row on top.
#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/text/tvr_text_startup.h"

extern const ZomLayer kTvrTestTable;  // tvr_test_util.h
constinit const ZomLayer kTvrTestTable = {"graphics tests", &kTvrTextLayer, &kTvrLibraryRow, 1};

int main(int argc, char** argv) { return tvrTestMain(argc, argv); }
