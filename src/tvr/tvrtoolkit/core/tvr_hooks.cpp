// The graphics core's table of host functions.
#include "tvr/tvrtoolkit/core/tvr_hooks.h"

#include <mutex>

#include "basictk/bind/vyk_bind.h"

namespace {
TvrHostHooks g_hooks;  // written once under the once flag, read-only after
}  // namespace

const TvrHostHooks& tvrHostHooks() { return g_hooks; }

void itvrHostHooksInstall() {
  static std::once_flag once;
  // Threads that arrive during the first call wait here until the table is filled.
  std::call_once(once, [] {
    TvrHostHooks h{};
    h.set_no_interactive_load = vyk_find_bound_as<int (*)(int)>("set_no_interactive_load");
    typedef int (*UseNewColorCodeFn)();
    auto use_new = vyk_find_bound_as<UseNewColorCodeFn>("get_use_new_color_code");
    // The colour hook is looked up only if the switch is bound and answers non-zero; otherwise its
    // slot stays null from the initialiser.
    if (use_new && use_new())
      h.get_obj_color_n_place =
          vyk_find_bound_as<decltype(h.get_obj_color_n_place)>("GetObjColorNPlace");
    h.image_load_bif = vyk_find_bound_as<decltype(h.image_load_bif)>("itvrui_image_load_bif");
    h.image_save_bif = vyk_find_bound_as<decltype(h.image_save_bif)>("itvrui_image_save_bif");
    // Copied in one step after all lookups are done.
    g_hooks = h;
  });
}
