#include "ugc/ugc_startup.h"

#include <cstdlib>
#include <cstring>

#include "basictk/bind/vyk_bind.h"
#include "ugc/ugc22_code.h"
#include "ugc/ugc_buf.h"
#include "ugc/ugc_hooks.h"
#include "ugc/ugc_lzw.h"
#include "ugc/ugc_open.h"

namespace {

// ZOM_UGC22_PATH ("base", "narrow", "wide" or "auto") chooses the readers
// of runs of numbers, so that each can be run and compared on a processor
// that would pick another. Unset, unknown or more than the processor runs:
// auto, the last two said on the debug channel.
void choose_number_readers() {
  const char* name = std::getenv("ZOM_UGC22_PATH");
  if (!name || !*name) return;
  static const struct {
    const char* name;
    int path;
  } kPaths[] = {{"auto", UGC22_PATH_AUTO},
                {"base", UGC22_PATH_BASE},
                {"narrow", UGC22_PATH_NARROW},
                {"wide", UGC22_PATH_WIDE}};
  for (const auto& p : kPaths)
    if (std::strcmp(name, p.name) == 0) {
      if (!ugc22_set_path(p.path)) {
        ugc22_set_path(UGC22_PATH_AUTO);
        ugc_debug(nullptr, "ZOM_UGC22_PATH: this processor cannot run", name);
      }
      return;
    }
  ugc22_set_path(UGC22_PATH_AUTO);
  ugc_debug(nullptr, "ZOM_UGC22_PATH: unknown path", name);
}

}  // namespace

void ugc_startup() {
  lzw_bind_names();
  vyk_bind_as("ugc_probe_hfz_type", &ugc_probe_hfz_type);
  ugc_hooks_install();
  choose_number_readers();
}
