// The scene layer's start-up entries and type rows.
#include "tvr/tvrtoolkit/scene/tvr_scene_startup.h"


#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/appearance/tvr_appearance_startup.h"
#include "tvr/tvrtoolkit/appearance/tvr_light.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/appearance/tvr_texture.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/scene/tvr_bgq.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_linestyle.h"
#include "tvr/tvrtoolkit/scene/tvr_material_forms.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_persist.h"
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"
#include "tvr/tvrtoolkit/scene/tvr_primvisit.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/scene/tvr_select.h"
#include "tvr/tvrtoolkit/scene/tvr_symbol.h"

namespace {

// Only function pointers are handed over here: the type registrations go into the type table and
// the init/terminate pairs into the start-up steps. The handlers named here run later, so nothing
// in this function may rely on a manager or a type row existing yet.
void register_scene_graph() {
  itvrStartupSetEntry(TVR_STEP_MODEL_MGR, itvrModelMgrInit, tvrMMgrTerminate);
  itvrStartupSetEntry(TVR_STEP_PLACEHOLDER, itvrPlaceholderCreate, itvrPlaceholderDelete);
  itvrTypeTableSetRegistration(TVR_REG_PRIM, itvrPrimRegisterTypes);
  itvrTypeTableSetRegistration(TVR_REG_PRIM_VISITOR, itvrPrimVisitorRegisterType);
  itvrTypeTableSetRegistration(TVR_REG_MODEL, itvrModelRegisterType);
  itvrTypeTableSetRegistration(TVR_REG_MDLREF, itvrMdlrefRegisterType);
  itvrTypeTableSetRegistration(TVR_REG_MDLSCHEME, itvrMdlschemeRegisterType);
  itvrStartupSetEntry(TVR_STEP_SYMBOL_LIB, itvrSymbolLibInit, itvrSymbolLibTerminate);
  itvrStartupSetEntry(TVR_STEP_SCENE_MGR, itvrSceneMgrInit, itvrSceneMgrTerminate);
  itvrTypeTableSetRegistration(TVR_REG_NODE, itvrNodeRegisterType);
  itvrTypeTableSetRegistration(TVR_REG_SCENE, itvrSceneRegisterType);
  itvrTypeTableSetRegistration(TVR_REG_GPU, itvrGPURegisterType);
  itvrTypeTableSetRegistration(TVR_REG_SEGMENT, itvrSegmentRegisterType);
  itvrRegisterBackgroundQueue();
}

// ---- Documents, views and what they own, lights, highlight items, selection ----

// Property containers name lights by number; they sit above the lights.
void register_lights(TvrSession* session) {
  itvrLightInitTypes(session);
  // The hook is set when the light row is registered, not when the tables are filled, so the
  // number function is installed together with the light types it works on.
  itvrPCSetLightNumberHook(itvrLightNumber);
}

void register_documents() {
  itvrStartupSetEntry(TVR_STEP_DOCUMENT_MGR, itvrDocumentMgrInit, itvrDocumentMgrTerminate);
  itvrStartupSetEntry(TVR_STEP_LIGHT_MGR, itvrLightMgrInit, itvrLightMgrTerminate);
  itvrTypeTableSetRegistration(TVR_REG_DOCUMENT, itvrDocumentRegisterType);
  itvrTypeTableSetRegistration(TVR_REG_VIEWREF, itvrViewrefRegisterType);
  itvrTypeTableSetRegistration(TVR_REG_VIEW, itvrViewRegisterType);
  // The wrapper stands here instead of itvrLightInitTypes. Registering that function directly
  // would leave the property containers without their light number hook.
  itvrTypeTableSetRegistration(TVR_REG_LIGHT, register_lights);
  itvrTypeTableSetRegistration(TVR_REG_SELECTEDITEM, itvrSelectedItemRegisterType);
}

// ---- The materials' save hooks over the appearance layer's type rows ----
// The save hooks live with the stored forms, in this layer.

void register_textures(TvrSession* session) {
  itvrTextureRegisterTypes(session);
  // The handler is written after the registering call, so whatever that call puts in the row
  // cannot replace it. The three wrappers below keep the same order.
  session->type_table[TVR_T_TEXTURE].save_handler = itvrTextureSave;
}

// Calls the appearance type's own registration and then adds the save hook, so the row keeps its
// other handlers and gains only this one.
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

// Puts the wrappers above into the registration slots. Each wrapper must still call the plain
// registration itself, as the slot holds the wrapper and not that function.
void register_materials() {
  itvrMaterialRegisterForms();
  itvrTypeTableSetRegistration(TVR_REG_APPEARANCE, register_appearance);
  itvrTypeTableSetRegistration(TVR_REG_SURFPROP, register_surfprop);
  itvrTypeTableSetRegistration(TVR_REG_TEXREF, register_texref);
  itvrTypeTableSetRegistration(TVR_REG_TEXTURE, register_textures);
}

}  // namespace

// Must run after the appearance layer's registration. If that layer filled its slots later, its
// plain functions would take the place of the wrappers and the save hooks would be lost.
void itvrSceneRegister() {
  register_scene_graph();
  register_documents();
  itvrPersistRegister();
  itvrLinestyleRegister();
  register_materials();
}

namespace {
// The last field names the row this one depends on, which expresses the order that
// itvrSceneRegister needs.
constexpr ZomRow kSceneRows[] = {
    {"graphics scene", zom_registers<itvrSceneRegister>, nullptr, ZOM_THREAD_HOST, {"graphics appearance"}}};
}  // namespace

// constinit makes the layer a compile-time constant, so other static initialisers can read it in
// whatever order they run. The header's extern declaration gives this const object external
// linkage. The final 1 is the number of rows in kSceneRows and must grow with it.
constinit const ZomLayer kTvrSceneLayer = {"graphics scene", &kTvrAppearanceLayer, kSceneRows, 1};
