// The universal files' row of the start-up table.
#include "basictk/unifiles/uni_startup.h"

#include "basictk/life/zom_life.h"
#include "basictk/unifiles/unidrive.h"
#include "basictk/unifiles/unihttp.h"

namespace {

// The drive objects are made once per process; a later start registers the
// same ones again.
bool startDrives() {
  uni_register_http_drive();
  uni_register_redirect_drive();
  return true;
}

constexpr ZomRow kDrivesRows[] = {
    {"drives", startDrives, nullptr, ZOM_THREAD_HOST | ZOM_THREAD_HTTP_BINDING, {"threads"}}};

}  // namespace

constinit const ZomLayer kUniDrivesLayer = {"drives", &kZomBaseLayer, kDrivesRows, 1};
