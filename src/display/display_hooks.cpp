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
  });
  return hooks;
}
