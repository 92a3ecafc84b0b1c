// Start-up entries and type rows of the materials: appearances, LW shaders,
// textures, texture references, placements and surface properties.
#include "tvr/tvrtoolkit/startup/tvr_library.h"
#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/appearance/tvr_lwshader.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/scene/tvr_material_forms.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"
#include "tvr/tvrtoolkit/appearance/tvr_texture.h"


namespace {
// Placements have no registration slot of their own; they come with the
// textures they lay out.
void register_textures(TvrSession* session) {
  itvrTextureRegisterType(session);
  session->type_table[TVR_T_TEXTURE].save_handler = itvrTextureSave;
  itvrTexplaceRegisterType(session);
}

// The save hooks live with the stored forms, a module above the materials.
void register_appearance(TvrSession* session) {
  itvrAppearanceInitType(session);
  session->type_table[TVR_T_APPEARANCE].save_handler = itvrAppearanceSaveHook;
}

void register_surfprop(TvrSession* session) {
  itvrSurfpropRegisterType(session);
  session->type_table[TVR_T_SURFPROP].save_handler = itvrSurfpropSave;
}

void register_texref(TvrSession* session) {
  itvrTexrefRegisterType(session);
  session->type_table[TVR_T_TEXREF].save_handler = itvrTexrefSave;
}
}  // namespace

void itvrRegisterMaterials() {
  itvrMaterialRegisterForms();
  itvrStartupSetEntry(TVR_STEP_APPEARANCE_MGR, itvrAppearanceMgrInit, itvrAppearanceMgrTerminate);
  itvrStartupSetEntry(TVR_STEP_SURFPROP_MGR, itvrSurfpropMgrInit, itvrSurfpropMgrTerminate);
  itvrTypeTableSetRegistration(TVR_REG_APPEARANCE, register_appearance);
  itvrTypeTableSetRegistration(TVR_REG_SURFPROP, register_surfprop);
  itvrTypeTableSetRegistration(TVR_REG_TEXREF, register_texref);
  itvrTypeTableSetRegistration(TVR_REG_SHADER, itvrLwShaderInitTypes);
  itvrTypeTableSetRegistration(TVR_REG_TEXTURE, register_textures);
}
