// The browser streams' row of the start-up table.
#include "session/browser/browser_startup.h"

#include "basictk/life/zom_life.h"
#include "session/browser/browser_stream.h"

namespace {
constexpr ZomRow kTransportRows[] = {{"transport", zom_registers<browser_install_transport>, browser_end_transport,
                                      ZOM_THREAD_HOST | ZOM_THREAD_URLMON_BINDING, {"threads"}}};
}  // namespace

constinit const ZomLayer kBrowserTransportLayer = {"transport", &kZomBaseLayer, kTransportRows, 1};
