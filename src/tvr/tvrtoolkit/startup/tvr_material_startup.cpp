// Start-up entries and type rows of the materials: appearances, LW shaders,
// textures, texture references, placements and surface properties.
#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/appearance/tvr_lwshader.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"
#include "tvr/tvrtoolkit/appearance/tvr_texture.h"

void itvrMaterialRegisterForms();  // tvr_material_forms.cpp

namespace {
// Placements have no registration slot of their own; they come with the
// textures they lay out.
void register_textures(TvrSession* session) {
  itvrTextureRegisterType(session);
  itvrTexplaceRegisterType(session);
}
}  // namespace

void itvrRegisterMaterials() {
  itvrMaterialRegisterForms();
  itvrStartupSetEntry(TVR_STEP_APPEARANCE_MGR, itvrAppearanceMgrInit, itvrAppearanceMgrTerminate);
  itvrStartupSetEntry(TVR_STEP_SURFPROP_MGR, itvrSurfpropMgrInit, itvrSurfpropMgrTerminate);
  itvrTypeTableSetRegistration(TVR_REG_APPEARANCE, itvrAppearanceInitType);
  itvrTypeTableSetRegistration(TVR_REG_SURFPROP, itvrSurfpropRegisterType);
  itvrTypeTableSetRegistration(TVR_REG_TEXREF, itvrTexrefRegisterType);
  itvrTypeTableSetRegistration(TVR_REG_SHADER, itvrLwShaderInitTypes);
  itvrTypeTableSetRegistration(TVR_REG_TEXTURE, register_textures);
}
