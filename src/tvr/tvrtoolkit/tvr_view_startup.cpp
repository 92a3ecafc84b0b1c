// Start-up entries and type rows of documents, views and what they own,
// lights, images, highlight items and selection.
#include "tvr/tvrtoolkit/tvr_document.h"
#include "tvr/tvrtoolkit/tvr_image.h"
#include "tvr/tvrtoolkit/tvr_light.h"
#include "tvr/tvrtoolkit/tvr_select.h"
#include "tvr/tvrtoolkit/tvr_startup.h"

void itvrRegisterDocuments() {
  itvrStartupSetEntry(TVR_STEP_DOCUMENT_MGR, itvrDocumentMgrInit, itvrDocumentMgrTerminate);
  itvrStartupSetEntry(TVR_STEP_LIGHT_MGR, itvrLightMgrInit, itvrLightMgrTerminate);
  itvrStartupSetEntry(TVR_STEP_IMAGE_MGR, itvrImageMgrInit, itvrImageMgrTerminate);
  itvrTypeTableSetRegistration(TVR_REG_DOCUMENT, itvrDocumentRegisterType);
  itvrTypeTableSetRegistration(TVR_REG_VIEWREF, itvrViewrefRegisterType);
  itvrTypeTableSetRegistration(TVR_REG_VIEW, itvrViewRegisterType);
  itvrTypeTableSetRegistration(TVR_REG_LIGHT, itvrLightInitTypes);
  itvrTypeTableSetRegistration(TVR_REG_SELECTEDITEM, itvrSelectedItemRegisterType);
}
