// This binary's start-up table: the core alone, with the library's row on top.
#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

extern const ZomLayer kTvrTestTable;  // tvr_test_util.h
constinit const ZomLayer kTvrTestTable = {"graphics tests", &kZomBaseLayer, &kTvrLibraryRow, 1};
