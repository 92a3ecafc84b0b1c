// The scene graph's start-up entries and type rows.
#include "tvr/tvrtoolkit/scene/tvr_bgq.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"
#include "tvr/tvrtoolkit/scene/tvr_primvisit.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/scene/tvr_symbol.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/scene/tvr_prim_int.h"
#include "tvr/tvrtoolkit/startup/tvr_library.h"
#include "tvr/tvrtoolkit/text/tvr_text.h"

// Hands the scene graph's functions to the start-up table as start and stop pairs, and to the type
// table as one registration function for each slot. It passes function addresses and starts none
// of these managers itself. The background queue and the documents add their own entries through
// the two register calls near the end.
void itvrRegisterSceneGraph() {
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
  // Also brings in the light and image managers and the type rows of view references, views,
  // lights and selected items.
  itvrRegisterDocuments();
  // The primitives reach the text module's extent routine through this function pointer, so it has
  // to be set before text extents are asked for.
  itvrPrimSetTextExtentHook(itvrTextOutlineExtent);
}
