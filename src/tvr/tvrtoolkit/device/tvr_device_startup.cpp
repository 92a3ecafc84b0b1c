// The device layer's start-up: what it installs into the windows below.
#include "tvr/tvrtoolkit/device/tvr_device_startup.h"


#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/activity/tvr_graph.h"
#include "tvr/tvrtoolkit/device/tvr_soft.h"
#include "tvr/tvrtoolkit/text/tvr_text_startup.h"

void itvrDeviceRegister() {
  tvri_set_softshade_fns_filler(tvri_softshade_graph_fns);
}

namespace {
constexpr ZomRow kDeviceRows[] = {
    {"graphics device", zom_registers<itvrDeviceRegister>, nullptr, ZOM_THREAD_HOST, {"graphics activity"}}};
}  // namespace

constinit const ZomLayer kTvrDeviceLayer = {"graphics device", &kTvrTextLayer, kDeviceRows, 1};
