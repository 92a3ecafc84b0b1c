// The library's start: the modules' registrations, then the core's start-up.
#include "tvr/tvrtoolkit/startup/tvr_library.h"

#include <mutex>

#include "basictk/life/zom_life.h"

#include "tvr/tvrtoolkit/appearance/tvr_appearance_startup.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/print/tvr_printer.h"
#include "tvr/tvrtoolkit/text/tvr_font.h"

namespace {

void register_modules() {
  static std::once_flag once;
  std::call_once(once, [] {
    itvrRegisterSceneGraph();
    itvrRegisterWindows();
    itvrRegisterResources();
    itvrRegisterMaterials();
    itvrRegisterPrinting();
    itvrFontRegister();
  });
}

}  // namespace

void itvrStartupRegisterBuiltins() {
  itvrStartupSetModuleRegistrations(register_modules);
  itvrStartupRunRegistrations();
}

TvrStatus TvrLibraryInitialize(const char* name, int32_t arg) {
  itvrStartupRegisterBuiltins();
  return itvrLibraryStart(name, arg);
}

namespace {
bool startModules() {
  itvrStartupRegisterBuiltins();
  return true;
}
constexpr ZomRow kModulesRows[] = {{"graphics modules", startModules, nullptr, ZOM_THREAD_HOST}};
}  // namespace

constinit const ZomLayer kTvrModulesLayer = {"graphics", &kTvrAppearanceLayer, kModulesRows, 1};
