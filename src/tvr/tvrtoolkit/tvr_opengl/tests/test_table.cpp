// This binary's start-up table: the layers the driver draws for (the device
// layer and those below it), with the library's row on top.
#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/device/tvr_device_startup.h"

extern const ZomLayer kTvrTestTable;  // tvr_test_util.h
constinit const ZomLayer kTvrTestTable = {"graphics tests", &kTvrDeviceLayer, &kTvrLibraryRow, 1};

int main(int argc, char** argv) { return tvrTestMain(argc, argv); }
