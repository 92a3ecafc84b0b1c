// The library's start: the modules' registrations, then the core's start-up.
#include "tvr/tvrtoolkit/startup/tvr_library.h"

#include <mutex>

#include "basictk/life/zom_life.h"

#include "tvr/tvrtoolkit/activity/tvr_graph.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/device/tvr_soft.h"
#include "tvr/tvrtoolkit/frames/tvr_gpudraw.h"
#include "tvr/tvrtoolkit/print/tvr_export.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/frames/tvr_visitprims.h"
#include "tvr/tvrtoolkit/print/tvr_picfile.h"
#include "tvr/tvrtoolkit/print/tvr_printer.h"
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"
#include "tvr/tvrtoolkit/text/tvr_text_startup.h"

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
    itvrTextRegister();
    itvrStartupSetEntry(TVR_STEP_IMAGE_MGR, image_mgr_start, image_mgr_stop);
    itvrPrimSetKindInstaller(TVR_PRIM_INSTALL_VISIT, itvrPrimVisitInstall);
    itvrGpuDrawInstall();
    itvrExportInstall();
    tvri_set_softshade_fns_filler(tvri_softshade_graph_fns);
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

constinit const ZomLayer kTvrModulesLayer = {"graphics", &kTvrTextLayer, kModulesRows, 1};
