// The materials' save hooks over the appearance layer's type rows:
// appearances, textures, texture references and surface properties.
#include "tvr/tvrtoolkit/startup/tvr_library.h"
#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/appearance/tvr_appearance_startup.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/scene/tvr_material_forms.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/appearance/tvr_texture.h"


namespace {
void register_textures(TvrSession* session) {
  itvrTextureRegisterTypes(session);
  session->type_table[TVR_T_TEXTURE].save_handler = itvrTextureSave;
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

// The appearance layer's own rows first; the save hooks go over them.
void itvrRegisterMaterials() {
  itvrAppearanceRegister();
  itvrMaterialRegisterForms();
  itvrTypeTableSetRegistration(TVR_REG_APPEARANCE, register_appearance);
  itvrTypeTableSetRegistration(TVR_REG_SURFPROP, register_surfprop);
  itvrTypeTableSetRegistration(TVR_REG_TEXREF, register_texref);
  itvrTypeTableSetRegistration(TVR_REG_TEXTURE, register_textures);
}
