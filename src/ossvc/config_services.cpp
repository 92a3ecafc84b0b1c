// Registry bindings and hooks of the configuration services.
#include "ossvc/config_services.h"

#include "coretools/ct_hooks.h"
#include "fileaccess/hfz_core_hooks.h"
#include "basictk/bind/vyk_bind.h"
#include "ossvc/codetab.h"
#include "ossvc/search.h"
#include "ossvc/slots.h"

void ossvc_config_install() {
  hfz_install_core_hooks();
  vyk_search_components_init();  // installs the slot hooks
  vyk_bind_as("std_dirs_init", &std_dirs_init);
  vyk_bind_as("vyk_perform_search_no_ver", &vyk_perform_search_no_ver);
  vyk_bind_as("lang_text_switch_get", &lang_text_switch_get);
  vyk_bind_as("lang_text_switch_set", &lang_text_switch_set);
  vyk_bind_as("lang_menus_switch_get", &lang_menus_switch_get);  // menu files
  vyk_bind_as("lang_help_switch_get", &lang_help_switch_get);
  ct_hooks_install();  // the core's table takes the bindings above
}
