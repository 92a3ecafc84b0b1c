/*
 * Passes XML cursor operations to functions the host binds in the hook table, and keeps the small
 * registry of dictionaries that may appear in XML bodies. Each wrapper looks its hook up at call
 * time, so a host may bind late. On top of the wrappers sit the line reader, the array-length
 * parser and the array visit, which sends each node's text back through a callback into the
 * caller's structure. A dictionary has to be registered before an outermost XML body using it
 * passes the registry check.
 */
#include "ugc/ugc_xml.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basictk/report/dbg_err.h"
#include "coretools/ct_status.h"
#include "ugc/ugc_buf.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_hooks.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_text.h"

namespace {

struct XmlRow {
  const char* name;
  // Nonzero lets the dictionary be read as well as written; the registry check looks at it only
  // when reading.
  int readable;
  // Null until registration fills it, so null marks a free row.
  DD_TABLE* dd;
};
// Row 0 is never matched: every search below starts at 1.
XmlRow g_rows[] = {
    {"test_entry", 0, nullptr},
    {"VykXMLInfo", 0, nullptr},
    {"BomXMLConfig", 0, nullptr},
    {"XmlServersInfo", 1, nullptr},
};

}  // namespace

int xmldoc_pop_active_node(ugc_file* f) {
  const auto fn = ugc_hooks().xml_pop_active_node;
  return fn ? fn(f) : UGC_XML_NOT_AVAILABLE;
}

int xmldoc_add_ent_and_value(ugc_file* f, const char* name, const char* value, int flags,
                             DD_TABLE* entry) {
  const auto fn = ugc_hooks().xml_add_ent_and_value;
  // An entry with this flag bit gets 8 added to the caller's flags, the same bit
  // xmldoc_add_entry_value passes outright because it has no entry.
  if (entry && (entry->flags & 0x8000000)) flags |= 8;
  return fn ? fn(f, name, value, flags, entry) : UGC_XML_NOT_AVAILABLE;
}

int xmldoc_move_to_next_node(ugc_file* f, int flag) {
  const auto fn = ugc_hooks().xml_move_to_next_node;
  return fn ? fn(f, flag) : UGC_XML_NOT_AVAILABLE;
}

int xmldoc_get_cur_element_name(ugc_file* f, char* name) {
  const auto fn = ugc_hooks().xml_get_cur_element_name;
  return fn ? fn(f, name) : UGC_XML_NOT_AVAILABLE;
}

int xmldoc_get_cur_element_value(ugc_file* f, char* value) {
  const auto fn = ugc_hooks().xml_get_cur_element_value;
  return fn ? fn(f, value) : UGC_XML_NOT_AVAILABLE;
}

// "[2][5]" gives {2, 5, 0, 0}. The result says only that a "[" was present: "[x]" also returns 1,
// with all extents 0.
int ugc_parse_arrlen_attr(const char* text, int32_t extents[4]) {
  for (int i = 0; i < 4; ++i) extents[i] = 0;
  if (!text || !std::strchr(text, '[')) return 0;
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    p = std::strchr(p, '[');
    if (!p) break;
    char* end = nullptr;
    long v = std::strtol(p + 1, &end, 10);
    // No digits, a missing "]", a negative or a too large number ends the parse; extents already
    // stored stay, so "[2][x]" leaves {2, 0, 0, 0}.
    if (end == p + 1 || *end != ']' || v < 0 || v > INT32_MAX) break;
    extents[i] = static_cast<int32_t>(v);
    p = end + 1;
  }
  return 1;
}

int xmldoc_get_active_arrlen_attr(ugc_file* f, int32_t extents[4]) {
  const auto fn = ugc_hooks().xml_get_active_arrlen_attr;
  for (int i = 0; i < 4; ++i) extents[i] = 0;
  if (!fn) return 0;
  // Starts empty, so a hook that writes nothing reads as no attribute and the result is 0.
  char text[256] = "";
  fn(f, text);
  text[255] = 0;
  return ugc_parse_arrlen_attr(text, extents);
}

int xmldoc_add_entry_value(ugc_file* f, const char* text) {
  return xmldoc_add_ent_and_value(f, "entry", text, 8, nullptr);
}

int xmldoc_read_next_value(ugc_file* f, char* buffer, int flag) {
  int rc = xmldoc_move_to_next_node(f, flag);
  // The buffer is left untouched when the move fails; the returned code is the move's alone.
  if (rc == 0) xmldoc_get_cur_element_value(f, buffer);
  return rc;
}

int visit_array_nodes_callback(const char* text, int index, DD_TABLE* entry, void* structure) {
  // Answers 0 here too, so the host cannot tell a skipped element from a stored one.
  if (!entry || !structure || index < 0) return 0;
  void* at = ugc_get_elem_addr(entry, structure, index, nullptr, nullptr, 0);
  if (at) ugc_parse_value(text, entry->flags, at, 1);
  return 0;
}

int xmldoc_visit_array_nodes(ugc_file* f, DD_TABLE* entry, const int32_t extents[4], void* structure) {
  // Extents {2, 5, 0, 0} expect 10 visits. Null extents or a first extent of 0 leave the product
  // at 1, a single element.
  int64_t want = 1;
  for (int i = 0; i < 4 && extents && extents[i] > 0; ++i) want *= extents[i];
  const auto fn = ugc_hooks().xml_visit_array_nodes;
  const int visited = fn ? fn(f, visit_array_nodes_callback, entry, structure) : 0;
  if (visited != want) {
    ugc_debug(f, entry && entry->name ? entry->name : "", " array element - does not match ");
    ugc_set_error(UGC_E_DAMAGED);
  }
  return visited;
}

int ugc_is_xml_file(const ugc_file* f) { return f && f->body_mode == 4; }

int ugc_xml_next_line(ugc_file* f, int first, std::string* line) {
  const UgcHooks& h = ugc_hooks();
  // All three hooks are checked before the cursor moves, so a partly bound host does not lose its
  // position.
  if (!h.xml_move_to_next_node || !h.xml_get_cur_element_name || !h.xml_get_cur_element_value) {
    // An earlier error status is kept rather than overwritten.
    if (!ugc_get_error()) ugc_set_error(UGC_XML_NOT_AVAILABLE);
    return UGC_XML_NOT_AVAILABLE;
  }
  if (h.xml_move_to_next_node(f, first) != 0) return UGC_XML_NOT_AVAILABLE;
  char name[UGC_XML_TEXT_MAX] = "";
  char value[UGC_XML_TEXT_MAX] = "";
  h.xml_get_cur_element_name(f, name);
  h.xml_get_cur_element_value(f, value);
  name[UGC_XML_TEXT_MAX - 1] = 0;
  value[UGC_XML_TEXT_MAX - 1] = 0;
  // The space is added even when the value is empty, so element "a" without a value gives "a ".
  line->assign(name);
  line->append(" ");
  line->append(value);
  return 0;
}

int xml_ddt_register_entry(const char* name, DD_TABLE* dd) {
  if (!name) return E_NOT_FOUND;
  for (int i = 1; i < 4; ++i) {
    if (std::strcmp(g_rows[i].name, name) != 0) continue;
    // Refused even when the same dictionary is passed again; the first registration stands.
    if (g_rows[i].dd) {
      // A second registration is a programming error; refused, never fatal here.
      dbg_err_info("xml_ddt_register_entry", "Attempt to register same entry twice");
      return QOR_E_ABORT;
    }
    g_rows[i].dd = dd;
    return 0;
  }
  return E_NOT_FOUND;
}

int check_if_xml_ddt_entry_registered(ugc_file* f, DD_TABLE* dd, int nested, int reading) {
  // Only the outermost dictionary of an XML body is checked; nested ones and other body forms
  // pass.
  if (!ugc_is_xml_file(f) || nested) return 1;
  for (int i = 1; i < 4; ++i)
    if (g_rows[i].dd && g_rows[i].dd == dd && (!reading || g_rows[i].readable)) return 1;
  dbg_err_crash("check_if_xml_ddt_entry_registered",
                "Call xml_ddt_register_entry to register table.");
  // Reached only if dbg_err_crash returns; the caller then sees the table as not allowed.
  return 0;
}

// Finds a row by its fixed name whether or not a dictionary is registered in it.
int xml_ddt_find_by_name(const char* name, int* row) {
  if (row) *row = -1;
  if (!name) return 0;
  for (int i = 1; i < 4; ++i) {
    if (std::strcmp(g_rows[i].name, name) != 0) continue;
    if (row) *row = i;
    return 1;
  }
  return 0;
}

int xml_ddt_find_by_table(const DD_TABLE* dd, int* row) {
  if (row) *row = -1;
  // Without this test a null dd would match the first unregistered row, whose dd is null too.
  if (!dd) return 0;
  for (int i = 1; i < 4; ++i) {
    if (g_rows[i].dd != dd) continue;
    if (row) *row = i;
    return 1;
  }
  return 0;
}
