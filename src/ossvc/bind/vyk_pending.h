// Calls of layers that are not built yet, in one place.
//
// Each is reached through the named-function registry under the name below.
// Until the layer that owns it binds the name, the caller answers the stated
// not-available result; nothing stands in for the missing layer.
//
//   "wksp_is_product_name"   OS and configuration services (product name):
//                            no reference names the product.
//   "os_std_dirs_init"       OS and configuration services (standard
//   "fa_init_standard_dirs"  directories and search orders): VYK_NOT_AVAILABLE.
//
// The file-access layer's current directory, home directory and versions
// are minimal forms in fileaccess/hfz_seam.cpp until the whole-file layer
// replaces them (see hfz_seam.h).
#pragma once

#include "ossvc/bind/vyk_bind.h"

enum { VYK_NOT_AVAILABLE = -9 };  // the toolkit's "not implemented" status

#define VYK_PENDING_PRODUCT_NAME "wksp_is_product_name"
#define VYK_PENDING_STD_DIRS "os_std_dirs_init"
#define VYK_PENDING_FA_STD_DIRS "fa_init_standard_dirs"

// Calls the function bound under name as F when one is; otherwise answers
// missing. F is the bound function's own type.
template <class F, class R, class... A>
R vyk_call_bound_or(const char* name, R missing, A... args) {
  if (!vyk_is_bound(name)) return missing;
  return vyk_call_as<F>(name)(args...);
}
