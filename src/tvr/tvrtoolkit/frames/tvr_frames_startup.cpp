// The frames layer's start-up: what it installs into the layers below.
#include "tvr/tvrtoolkit/frames/tvr_frames_startup.h"


#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/device/tvr_device_startup.h"
#include "tvr/tvrtoolkit/frames/tvr_gpudraw.h"
#include "tvr/tvrtoolkit/frames/tvr_visitprims.h"
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"

// Plugs the visit handlers of the primitive kinds and the GPU drawing into hooks of lower layers;
// the one table row names "graphics draw" and "graphics device" as prerequisites, so that the
// layers being hooked start first.
void itvrFramesRegister() {
  itvrPrimSetKindInstaller(TVR_PRIM_INSTALL_VISIT, itvrPrimVisitInstall);
  itvrGpuDrawInstall();
}

namespace {
constexpr ZomRow kFramesRows[] = {
    {"graphics frames", zom_registers<itvrFramesRegister>, nullptr, ZOM_THREAD_HOST, {"graphics draw", "graphics device"}}};
}  // namespace

constinit const ZomLayer kTvrFramesLayer = {"graphics frames", &kTvrDeviceLayer, kFramesRows, 1};
