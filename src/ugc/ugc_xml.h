// The XML document cursor of files whose body form is 4. The document is
// the host's: each cursor operation is the function bound under its name
// (the data-file layer's hook table, ugc_hooks.h) and answers 4 (not
// available) while no host binds it.
#pragma once

#include <cstdint>
#include <string>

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
// The reader's next line of an XML body: moves the cursor (first: into the
// current element, else to the next element beside it) and gives the
// element as a line, "name value". 0 with the line; 4 when there is no such
// element; 4 with the UGC error status 4 when no host binds the cursor (the
// element cannot be read). The host writes names and values of at most
// UGC_XML_TEXT_MAX bytes with their terminator.
enum { UGC_XML_TEXT_MAX = 4096 };
int ugc_xml_next_line(ugc_file* file, int first, std::string* line);

// Stores the text as the value of element index of the entry's field in
// structure (by the entry's kind). 0.
int visit_array_nodes_callback(const char* text, int index, DD_TABLE* entry, void* structure);
typedef int (*UgcXmlVisitFn)(const char* text, int index, DD_TABLE* entry, void* structure);
// The host visits the current element's array nodes with the callback
// above: the number visited, which must be the product of the extents (up
// to four, ending at the first not above 0); otherwise the reader's report
// " array element - does not match " is made and the UGC error status
// becomes 99. 0 visited while no host binds the visit.
int xmldoc_visit_array_nodes(ugc_file* file, DD_TABLE* entry, const int32_t extents[4], void* structure);

// Dictionaries allowed in XML bodies: "VykXMLInfo", "BomXMLConfig" (write
// only) and "XmlServersInfo". Registering twice is refused (26).
int xml_ddt_register_entry(const char* name, DD_TABLE* dd);
int check_if_xml_ddt_entry_registered(ugc_file* file, DD_TABLE* dd, int nested, int reading);
// The registry rows (1 to 3) by name and by registered dictionary: 1 with
// the row in *row, else 0 and -1.
int xml_ddt_find_by_name(const char* name, int* row);
int xml_ddt_find_by_table(const DD_TABLE* dd, int* row);
