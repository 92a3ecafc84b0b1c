// The activity layer's start-up entries and type rows.
#include "tvr/tvrtoolkit/activity/tvr_activity_startup.h"

#include <cstddef>

#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/activity/tvr_events.h"
#include "tvr/tvrtoolkit/activity/tvr_gtype.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/activity/tvr_trail.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_window_int.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/scene/tvr_hilite.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/scene/tvr_scene_startup.h"

// Screen and memory windows share the struct TvrWindow and differ only in type and variant (1 and
// 4). The child list, properties and highlights are registered once for the common TVR_T_WINDOW by
// byte offset, so both types must keep that one layout.
void itvrWindowRegisterTypes(TvrSession* session) {
  itvrTypeRowSet(session, TVR_T_SCREEN_WINDOW, "TVR_T_SCREEN_WINDOW", sizeof(TvrWindow), 1);
  itvrTypeRowSetVariant(session, TVR_T_SCREEN_WINDOW, TVR_T_WINDOW, 1);
  itvrTypeRowSet(session, TVR_T_MEM_WINDOW, "TVR_T_MEM_WINDOW", sizeof(TvrWindow), 1);
  itvrTypeRowSetVariant(session, TVR_T_MEM_WINDOW, TVR_T_WINDOW, 4);
  itvrChildListRegister(TVR_T_WINDOW, TVR_T_ANY, offsetof(TvrWindow, gpus));
  itvrPCRegisterType(TVR_T_WINDOW, offsetof(TvrWindow, properties));
  itvrHiliteRegisterList(TVR_T_WINDOW, offsetof(TvrWindow, hilites));
}

namespace {
// The status is passed on unchanged, so a failed driver check becomes the result of the library's
// start.
TvrStatus start_graphics_type(TvrLibraryContext* context) {
  return tvri_choose_graphics_type(context->start_name, context->start_arg);
}
TvrStatus stop_graphics_type(TvrLibraryContext*) { return tvri_terminate_graphics_toolkit(); }
// The layer below knows windows only as void pointers. The cast checks nothing, so the caller must
// hand over a TvrWindow.
TvrStatus delete_window(void* window) { return itvrWindowDelete(static_cast<TvrWindow*>(window)); }
}  // namespace

// This only installs functions; the type is chosen later, when the start-up step runs. The tests
// call it before every start, so it has to bear being repeated.
void itvrActivityRegister() {
  itvrStartupSetEntry(TVR_STEP_GRAPHICS_TYPE, start_graphics_type, stop_graphics_type);
  itvrTypeTableSetRegistration(TVR_REG_WINDOW, itvrWindowRegisterTypes);
  itvrTypeTableSetRegistration(TVR_REG_PAD, itvrPadRegisterType);
  itvrDocumentMgrSetWindowDelete(delete_window);
  itvrScreenSetWindowPixelSizeHook(itvrWindowGetPixelSizeChecked);
  itvrImageSetTextureReleaseHook(itvrWindowsReleaseTextures);
  itvrEventsInstall();
  itvrTrailPublishReader();
}

namespace {
constexpr ZomRow kActivityRows[] = {
    {"graphics activity", zom_registers<itvrActivityRegister>, nullptr, ZOM_THREAD_HOST, {"graphics scene"}}};
}  // namespace

// constinit guarantees that the layer is filled in before any dynamic initialisation, so other
// static tables may point to it. The final 1 must match the number of rows in kActivityRows.
constinit const ZomLayer kTvrActivityLayer = {"graphics activity", &kTvrSceneLayer, kActivityRows, 1};
