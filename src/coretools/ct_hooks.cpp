// The core runtime's table of functions of the layers above.
#include "coretools/ct_hooks.h"

#include "basictk/bind/vyk_pending.h"

namespace {
CoreHooks g_hooks;  // written by start-ups only, read-only after
}  // namespace

const CoreHooks& core_hooks() { return g_hooks; }

void ct_hooks_install() {
  CoreHooks h{};
  h.init_system_directory =
      vyk_find_bound_as<decltype(h.init_system_directory)>(VYK_PENDING_SYSTEM_DIR);
  h.system_dir_env_name =
      vyk_find_bound_as<decltype(h.system_dir_env_name)>(VYK_PENDING_SYSTEM_DIR_ENV);
  h.init_standard_dirs = vyk_find_bound_as<decltype(h.init_standard_dirs)>(VYK_PENDING_FA_STD_DIRS);
  h.std_dirs_init = vyk_find_bound_as<decltype(h.std_dirs_init)>(VYK_PENDING_STD_DIRS);
  h.search_no_ver = vyk_find_bound_as<decltype(h.search_no_ver)>(VYK_PENDING_SEARCH_NO_VER);
  h.lang_text_switch_get =
      vyk_find_bound_as<decltype(h.lang_text_switch_get)>(VYK_PENDING_LANG_TEXT_GET);
  h.lang_text_switch_set =
      vyk_find_bound_as<decltype(h.lang_text_switch_set)>(VYK_PENDING_LANG_TEXT_SET);
  h.defer_locations = vyk_find_bound_as<decltype(h.defer_locations)>(VYK_PENDING_DEFER_LOCATIONS);
  h.is_product_name = vyk_find_bound_as<decltype(h.is_product_name)>(VYK_PENDING_PRODUCT_NAME);
  h.trail_comment = vyk_find_bound_as<decltype(h.trail_comment)>("trl_comment_ws");
  h.stop_action = vyk_find_bound_as<decltype(h.stop_action)>("stop_action");
  h.put_in_trail = vyk_find_bound_as<decltype(h.put_in_trail)>("msg_put_in_trl");
  h.ui_beep = vyk_find_bound_as<decltype(h.ui_beep)>("ui_beep");
  g_hooks = h;
}
