// The graphics library's table: its own row over the layers' rows.
#include "tvr/tvrtoolkit/startup/tvr_library.h"

#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/print/tvr_print_startup.h"

constinit const ZomLayer kTvrLibraryLayer = {"graphics library", &kTvrPrintLayer, &kTvrLibraryRow, 1};
