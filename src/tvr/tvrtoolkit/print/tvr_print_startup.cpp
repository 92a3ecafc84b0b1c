// The print layer's start-up entries and what it installs into the layers
// below.
#include "tvr/tvrtoolkit/print/tvr_print_startup.h"


#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/frames/tvr_frames_startup.h"
#include "tvr/tvrtoolkit/print/tvr_export.h"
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

}  // namespace

void itvrPrintRegister() {
  // Over the appearance layer's own entry for the image manager.
  itvrStartupSetEntry(TVR_STEP_IMAGE_MGR, image_mgr_start, image_mgr_stop);
  itvrExportInstall();
  itvrRegisterPrinting();
}

namespace {
constexpr ZomRow kPrintRows[] = {
    {"graphics print", zom_registers<itvrPrintRegister>, nullptr, ZOM_THREAD_HOST,
     {"graphics appearance", "graphics frames"}}};
}  // namespace

constinit const ZomLayer kTvrPrintLayer = {"graphics print", &kTvrFramesLayer, kPrintRows, 1};
