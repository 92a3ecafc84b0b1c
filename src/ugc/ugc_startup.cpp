#include "ugc/ugc_startup.h"

#include "basictk/bind/vyk_bind.h"
#include "ugc/ugc_hooks.h"
#include "ugc/ugc_lzw.h"
#include "ugc/ugc_open.h"

void ugc_startup() {
  lzw_bind_names();
  vyk_bind_as("ugc_probe_hfz_type", &ugc_probe_hfz_type);
  ugc_hooks_install();
}
