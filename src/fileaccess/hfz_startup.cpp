// The file access layer's row of the start-up table.
#include "fileaccess/hfz_startup.h"

#include "basictk/life/zom_life.h"
#include "fileaccess/hfz_uni.h"

namespace {

// A later start finds the type registered (the registry refuses it again):
// the row runs either way.
bool startLocation() {
  unifs_register_location();
  return true;
}

constexpr ZomRow kLocationRows[] = {{"file location", startLocation, nullptr, ZOM_THREAD_HOST}};

}  // namespace

constinit const ZomLayer kHfzLocationLayer = {"file location", &kZomBaseLayer, kLocationRows, 1};
