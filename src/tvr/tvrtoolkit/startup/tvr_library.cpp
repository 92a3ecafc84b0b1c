// The library's start: the modules' registrations, then the core's start-up.
#include "tvr/tvrtoolkit/startup/tvr_library.h"

#include <mutex>

#include "basictk/life/zom_life.h"

#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/frames/tvr_frames_startup.h"
#include "tvr/tvrtoolkit/print/tvr_export.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/print/tvr_picfile.h"
#include "tvr/tvrtoolkit/print/tvr_printer.h"

namespace {

// The picture layer's image routines are installed with the image manager.
TvrStatus image_mgr_start(TvrLibraryContext* context) {
  TvrStatus rc = itvrImageMgrInit(context);
  if (rc == TVR_OK) itvrPictureInstallOps();
  return rc;
}

TvrStatus image_mgr_stop(TvrLibraryContext* context) {
  TvrStatus rc = itvrImageMgrTerminate(context);
  itvrImageSetOps(nullptr);
  return rc;
}

void register_modules() {
  static std::once_flag once;
  std::call_once(once, [] {
    itvrFramesRegister();
    itvrStartupSetEntry(TVR_STEP_IMAGE_MGR, image_mgr_start, image_mgr_stop);
    itvrExportInstall();
    itvrRegisterPrinting();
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

constinit const ZomLayer kTvrModulesLayer = {"graphics", &kTvrFramesLayer, kModulesRows, 1};
