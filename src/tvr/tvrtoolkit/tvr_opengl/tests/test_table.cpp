// This binary's start-up table: the graphics modules' registrations, with
// the library's row on top.
#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/startup/tvr_library.h"

extern const ZomLayer kTvrTestTable;  // tvr_test_util.h
constinit const ZomLayer kTvrTestTable = {"graphics tests", &kTvrModulesLayer, &kTvrLibraryRow, 1};
