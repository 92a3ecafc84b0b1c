// Start-up entries and type rows of documents, views and what they own,
// lights, images, highlight items and selection.
#include "tvr/tvrtoolkit/startup/tvr_library.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/appearance/tvr_light.h"
#include "tvr/tvrtoolkit/print/tvr_picfile.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/scene/tvr_select.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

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

// Property containers name lights by number; they sit above the lights.
void register_lights(TvrSession* session) {
  itvrLightInitTypes(session);
  itvrPCSetLightNumberHook(itvrLightNumber);
}

}  // namespace

void itvrRegisterDocuments() {
  itvrStartupSetEntry(TVR_STEP_DOCUMENT_MGR, itvrDocumentMgrInit, itvrDocumentMgrTerminate);
  itvrStartupSetEntry(TVR_STEP_LIGHT_MGR, itvrLightMgrInit, itvrLightMgrTerminate);
  itvrStartupSetEntry(TVR_STEP_IMAGE_MGR, image_mgr_start, image_mgr_stop);
  itvrTypeTableSetRegistration(TVR_REG_DOCUMENT, itvrDocumentRegisterType);
  itvrTypeTableSetRegistration(TVR_REG_VIEWREF, itvrViewrefRegisterType);
  itvrTypeTableSetRegistration(TVR_REG_VIEW, itvrViewRegisterType);
  itvrTypeTableSetRegistration(TVR_REG_LIGHT, register_lights);
  itvrTypeTableSetRegistration(TVR_REG_SELECTEDITEM, itvrSelectedItemRegisterType);
}
