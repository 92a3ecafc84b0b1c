// The data-file layer's table of functions bound by name.
#include "ugc/ugc_hooks.h"

#include "basictk/bind/vyk_bind.h"

namespace {
UgcHooks g_hooks;  // written at start-up only, read-only after
}  // namespace

const UgcHooks& ugc_hooks() { return g_hooks; }

void ugc_hooks_install() {
  UgcHooks h{};
  h.create_stream_in_memory = vyk_find_bound_as<decltype(h.create_stream_in_memory)>("CreateStreamInMemory");
  h.read_stream = vyk_find_bound_as<decltype(h.read_stream)>("readFileStream");
  h.write_stream = vyk_find_bound_as<decltype(h.write_stream)>("writeFileStream");
  h.seek_stream = vyk_find_bound_as<decltype(h.seek_stream)>("seekFileStream");
  h.getpos_stream = vyk_find_bound_as<decltype(h.getpos_stream)>("getposFileStream");
  h.delete_stream = vyk_find_bound_as<decltype(h.delete_stream)>("deleteFileStream");
  h.rem_fcopy = vyk_find_bound_as<decltype(h.rem_fcopy)>("rem_fcopy");
  h.copy_remote_file = vyk_find_bound_as<decltype(h.copy_remote_file)>("vykrem_copy_update_file");
  h.correctfile_main = vyk_find_bound_as<decltype(h.correctfile_main)>("correctfile_main");
  h.set_uobjid = vyk_find_bound_as<decltype(h.set_uobjid)>("ugc_set_uobjid");
  h.load_user_data = vyk_find_bound_as<decltype(h.load_user_data)>("load_user_data");
  h.making_instance = vyk_find_bound_as<decltype(h.making_instance)>("making_instance");
  h.get_dl_data = vyk_find_bound_as<decltype(h.get_dl_data)>("get_ugc_dl_data");
  h.xml_pop_active_node = vyk_find_bound_as<decltype(h.xml_pop_active_node)>("xmldoc_pop_active_node");
  h.xml_add_ent_and_value = vyk_find_bound_as<decltype(h.xml_add_ent_and_value)>("xmldoc_add_ent_and_value");
  h.xml_move_to_next_node = vyk_find_bound_as<decltype(h.xml_move_to_next_node)>("xmldoc_move_to_next_node");
  h.xml_get_cur_element_name =
      vyk_find_bound_as<decltype(h.xml_get_cur_element_name)>("xmldoc_get_cur_element_name");
  h.xml_get_cur_element_value =
      vyk_find_bound_as<decltype(h.xml_get_cur_element_value)>("xmldoc_get_cur_element_value");
  h.xml_get_active_arrlen_attr =
      vyk_find_bound_as<decltype(h.xml_get_active_arrlen_attr)>("xmldoc_get_active_arrlen_attr");
  h.xml_visit_array_nodes = vyk_find_bound_as<decltype(h.xml_visit_array_nodes)>("xmldoc_visit_array_nodes");
  g_hooks = h;
}
