// The model display's table of host functions.
#include "display/display_hooks.h"

#include <mutex>

#include "basictk/bind/vyk_bind.h"

const DisplayHostHooks& display_host_hooks() {
  static std::once_flag once;
  static DisplayHostHooks hooks;  // written once under the flag, read-only after
  std::call_once(once, [] {
    hooks.repl_cur_model_name =
        vyk_find_bound_as<decltype(hooks.repl_cur_model_name)>("repl_cur_model_name_from_pobj");
    hooks.extract_p_meta = vyk_find_bound_as<decltype(hooks.extract_p_meta)>("tvrvyk_extract_p_meta");
    hooks.repl_model_name =
        vyk_find_bound_as<decltype(hooks.repl_model_name)>("pmeta_repl_model_name");
  });
  return hooks;
}
