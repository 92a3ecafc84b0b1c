// Calls the core runtime makes of the layers above it, in one place.
//
// Each is reached through the named-function registry under the name below;
// the file access layer binds its own when it starts (hfz_core_hooks.h), the
// configuration services theirs in ossvc_config_install. Until a name is
// bound the caller answers the stated not-available result.
//
//   "wksp_is_product_name"   the workspace product's name: no reference
//                            names the product.
//   "std_dirs_init"          the standard directory slots: VYK_NOT_AVAILABLE.
//   "init_standard_dirs"     the start-up, home and current directory slots:
//                            VYK_NOT_AVAILABLE.
//   "init_system_directory", "system_dir_env_name"   the system name and its
//                            directory variable: none.
//   "vyk_perform_search_no_ver"   message files along slot orders: not found.
//   "lang_text_switch_get/_set"   the text-language switch: off.
//   "hfz_defer_locations"    the location table's deferred mode: inactive.
#pragma once

#include "basictk/bind/vyk_bind.h"

enum { VYK_NOT_AVAILABLE = -9 };  // the toolkit's "not implemented" status

#define VYK_PENDING_PRODUCT_NAME "wksp_is_product_name"
#define VYK_PENDING_STD_DIRS "std_dirs_init"
#define VYK_PENDING_FA_STD_DIRS "init_standard_dirs"
#define VYK_PENDING_SYSTEM_DIR "init_system_directory"
#define VYK_PENDING_SYSTEM_DIR_ENV "system_dir_env_name"
#define VYK_PENDING_SEARCH_NO_VER "vyk_perform_search_no_ver"
#define VYK_PENDING_LANG_TEXT_GET "lang_text_switch_get"
#define VYK_PENDING_LANG_TEXT_SET "lang_text_switch_set"
#define VYK_PENDING_DEFER_LOCATIONS "hfz_defer_locations"

// Calls the function bound under name as F when one is; otherwise answers
// missing. F is the bound function's own type.
template <class F, class R, class... A>
R vyk_call_bound_or(const char* name, R missing, A... args) {
  if (!vyk_is_bound(name)) return missing;
  return vyk_call_as<F>(name)(args...);
}
