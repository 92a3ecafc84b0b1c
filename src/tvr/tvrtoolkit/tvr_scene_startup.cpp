// The scene graph's start-up entries and type rows.
#include "tvr/tvrtoolkit/tvr_model.h"
#include "tvr/tvrtoolkit/tvr_startup.h"

// Puts paired create and tear-down functions into two start-up steps and one registration function
// into each of three type-table slots; none of them is called directly here.
void itvrRegisterSceneGraph() {
  itvrStartupSetEntry(TVR_STEP_MODEL_MGR, itvrModelMgrInit, tvrMMgrTerminate);
  itvrStartupSetEntry(TVR_STEP_PLACEHOLDER, itvrPlaceholderCreate, itvrPlaceholderDelete);
  itvrTypeTableSetRegistration(TVR_REG_MODEL, itvrModelRegisterType);
  itvrTypeTableSetRegistration(TVR_REG_MDLREF, itvrMdlrefRegisterType);
  itvrTypeTableSetRegistration(TVR_REG_MDLSCHEME, itvrMdlschemeRegisterType);
}
