// The appearance layer's start-up entries and type rows.
#include "tvr/tvrtoolkit/appearance/tvr_appearance_startup.h"


#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/appearance/tvr_lwshader.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"
#include "tvr/tvrtoolkit/appearance/tvr_texture.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

// Fills the toolkit's start-up and type tables with the appearance code's routines. The layer's
// single row runs itvrAppearanceRegister, which hands over an init and terminate pair for each
// manager and one registration routine for each type slot. The texture slot takes one routine but
// serves two types, so itvrTextureRegisterTypes joins them, textures first and placements second.
void itvrTextureRegisterTypes(TvrSession* session) {
  itvrTextureRegisterType(session);
  itvrTexplaceRegisterType(session);
}

void itvrAppearanceRegister() {
  itvrColorrefRegister();
  itvrStartupSetEntry(TVR_STEP_APPEARANCE_MGR, itvrAppearanceMgrInit, itvrAppearanceMgrTerminate);
  itvrStartupSetEntry(TVR_STEP_SURFPROP_MGR, itvrSurfpropMgrInit, itvrSurfpropMgrTerminate);
  // The picture layer above puts its own over it, which installs its routines too.
  itvrStartupSetEntry(TVR_STEP_IMAGE_MGR, itvrImageMgrInit, itvrImageMgrTerminate);
  itvrTypeTableSetRegistration(TVR_REG_APPEARANCE, itvrAppearanceInitType);
  itvrTypeTableSetRegistration(TVR_REG_SURFPROP, itvrSurfpropRegisterType);
  itvrTypeTableSetRegistration(TVR_REG_TEXREF, itvrTexrefRegisterType);
  itvrTypeTableSetRegistration(TVR_REG_SHADER, itvrLwShaderInitTypes);
  itvrTypeTableSetRegistration(TVR_REG_TEXTURE, itvrTextureRegisterTypes);
}

namespace {
// The last field names the row this one follows, "graphics core", whose tables receive the
// entries.
constexpr ZomRow kAppearanceRows[] = {
    {"graphics appearance", zom_registers<itvrAppearanceRegister>, nullptr, ZOM_THREAD_HOST, {"graphics core"}}};
}  // namespace

// The closing 1 is the number of rows in kAppearanceRows and has to grow with that array.
constinit const ZomLayer kTvrAppearanceLayer = {"graphics appearance", &kTvrCoreLayer, kAppearanceRows, 1};
