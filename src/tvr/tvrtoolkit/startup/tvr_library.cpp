// The library's start: the modules' registrations, then the core's start-up.
#include "tvr/tvrtoolkit/startup/tvr_library.h"

#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/print/tvr_print_startup.h"

void itvrStartupRegisterBuiltins() {
  // The topmost layer's registrations make every layer's below it, lowest
  // first.
  itvrStartupSetModuleRegistrations(itvrPrintRegister);
  itvrStartupRunRegistrations();
}

TvrStatus TvrLibraryInitialize(const char* name, int32_t arg) {
  itvrStartupRegisterBuiltins();
  return itvrLibraryStart(name, arg);
}

namespace {
constexpr ZomRow kModulesRows[] = {
    {"graphics modules", zom_registers<itvrStartupRegisterBuiltins>, nullptr, ZOM_THREAD_HOST}};
}  // namespace

constinit const ZomLayer kTvrModulesLayer = {"graphics", &kTvrPrintLayer, kModulesRows, 1};
