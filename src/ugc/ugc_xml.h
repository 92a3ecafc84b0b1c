// The XML document cursor of files whose body form is 4. The document is
// the host's: each cursor operation is reached by name in the registry and
// answers 4 (not available) while no host binds it.
#pragma once

#include <cstdint>

struct ugc_file;
struct DD_TABLE;

enum { UGC_XML_NOT_AVAILABLE = 4 };

int xmldoc_pop_active_node(ugc_file* file);
int xmldoc_add_ent_and_value(ugc_file* file, const char* name, const char* value, int flags,
                             DD_TABLE* entry);
int xmldoc_move_to_next_node(ugc_file* file, int flag);
int xmldoc_get_cur_element_name(ugc_file* file, char* name);
int xmldoc_get_cur_element_value(ugc_file* file, char* value);
// Extents from the array-length attribute ("[2][5]"); nonzero when present.
int xmldoc_get_active_arrlen_attr(ugc_file* file, int32_t extents[4]);
int ugc_parse_arrlen_attr(const char* text, int32_t extents[4]);
int xmldoc_add_entry_value(ugc_file* file, const char* text);
int xmldoc_read_next_value(ugc_file* file, char* buffer, int flag);
int ugc_is_xml_file(const ugc_file* file);

// Dictionaries allowed in XML bodies: "VykXMLInfo", "BomXMLConfig" (write
// only) and "XmlServersInfo". Registering twice is refused (26).
int xml_ddt_register_entry(const char* name, DD_TABLE* dd);
int check_if_xml_ddt_entry_registered(ugc_file* file, DD_TABLE* dd, int nested, int reading);
