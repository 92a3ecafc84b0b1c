// The text layer's start-up: its fonts and what it installs into the layers
// below.
#include "tvr/tvrtoolkit/text/tvr_text_startup.h"


#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/draw/tvr_draw_startup.h"
#include "tvr/tvrtoolkit/scene/tvr_prim_int.h"
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"
#include "tvr/tvrtoolkit/text/tvr_font.h"
#include "tvr/tvrtoolkit/text/tvr_primdisp_text.h"
#include "tvr/tvrtoolkit/text/tvr_primdump.h"
#include "tvr/tvrtoolkit/text/tvr_text.h"

// The scene and window code gets these functions as hooks and installers, so it can reach text
// handling without depending on this layer.
void itvrTextRegister() {
  itvrPrimSetTextExtentHook(itvrTextOutlineExtent);
  itvrPrimSetKindInstaller(TVR_PRIM_INSTALL_DUMP, itvrPrimRegisterDumpHandlers);
  itvrPrimSetKindInstaller(TVR_PRIM_INSTALL_TEXT_DISPLAY, itvrPrimTextDisplayInstall);
  itvrWindowSetFrameEndHook(itvrFontCacheFree);
  itvrFontRegister();
}

namespace {
// The row names "graphics draw" as what it depends on. The count of 1 in kTvrTextLayer has to
// follow the number of rows here.
constexpr ZomRow kTextRows[] = {
    {"graphics text", zom_registers<itvrTextRegister>, nullptr, ZOM_THREAD_HOST, {"graphics draw"}}};
}  // namespace

constinit const ZomLayer kTvrTextLayer = {"graphics text", &kTvrDrawLayer, kTextRows, 1};
