// The draw layer's start-up: what it installs into the layers below.
#include "tvr/tvrtoolkit/draw/tvr_draw_startup.h"


#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/activity/tvr_activity_startup.h"
#include "tvr/tvrtoolkit/draw/tvr_pipe.h"
#include "tvr/tvrtoolkit/draw/tvr_primdisp.h"
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"

// Registers the display installer for primitive kinds with the scene layer's data and has the
// pipeline install its stages and clippers. The start-up table reaches this through one
// host-thread row, which the layer record places over the activity layer.
void itvrDrawRegister() {
  itvrPrimSetKindInstaller(TVR_PRIM_INSTALL_DISPLAY, itvrPrimDisplayInstall);
  itvrPipeInstallStages();
  itvrPipeInstallClippers();
}

namespace {
constexpr ZomRow kDrawRows[] = {
    {"graphics draw", zom_registers<itvrDrawRegister>, nullptr, ZOM_THREAD_HOST, {"graphics activity"}}};
}  // namespace

constinit const ZomLayer kTvrDrawLayer = {"graphics draw", &kTvrActivityLayer, kDrawRows, 1};
