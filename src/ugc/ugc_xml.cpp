#include "ugc/ugc_xml.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basictk/report/dbg_err.h"
#include "basictk/bind/vyk_bind.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_file.h"

namespace {

struct XmlRow {
  const char* name;
  int readable;
  DD_TABLE* dd;
};
XmlRow g_rows[] = {
    {"test_entry", 0, nullptr},
    {"VykXMLInfo", 0, nullptr},
    {"BomXMLConfig", 0, nullptr},
    {"XmlServersInfo", 1, nullptr},
};

typedef int (*F1)(ugc_file*);
typedef int (*FAdd)(ugc_file*, const char*, const char*, int, DD_TABLE*);
typedef int (*FI)(ugc_file*, int);
typedef int (*FS)(ugc_file*, char*);

template <class Fn>
Fn bound(const char* name) {
  return vyk_is_bound(name) ? vyk_call_as<Fn>(name) : nullptr;
}

}  // namespace

int xmldoc_pop_active_node(ugc_file* f) {
  static F1 fn = bound<F1>("xmldoc_pop_active_node");
  return fn ? fn(f) : UGC_XML_NOT_AVAILABLE;
}

int xmldoc_add_ent_and_value(ugc_file* f, const char* name, const char* value, int flags,
                             DD_TABLE* entry) {
  static FAdd fn = bound<FAdd>("xmldoc_add_ent_and_value");
  if (entry && (entry->flags & 0x8000000)) flags |= 8;
  return fn ? fn(f, name, value, flags, entry) : UGC_XML_NOT_AVAILABLE;
}

int xmldoc_move_to_next_node(ugc_file* f, int flag) {
  static FI fn = bound<FI>("xmldoc_move_to_next_node");
  return fn ? fn(f, flag) : UGC_XML_NOT_AVAILABLE;
}

int xmldoc_get_cur_element_name(ugc_file* f, char* name) {
  static FS fn = bound<FS>("xmldoc_get_cur_element_name");
  return fn ? fn(f, name) : UGC_XML_NOT_AVAILABLE;
}

int xmldoc_get_cur_element_value(ugc_file* f, char* value) {
  static FS fn = bound<FS>("xmldoc_get_cur_element_value");
  return fn ? fn(f, value) : UGC_XML_NOT_AVAILABLE;
}

int ugc_parse_arrlen_attr(const char* text, int32_t extents[4]) {
  for (int i = 0; i < 4; ++i) extents[i] = 0;
  if (!text || !std::strchr(text, '[')) return 0;
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    p = std::strchr(p, '[');
    if (!p) break;
    char* end = nullptr;
    long v = std::strtol(p + 1, &end, 10);
    if (end == p + 1 || *end != ']' || v < 0 || v > INT32_MAX) break;
    extents[i] = static_cast<int32_t>(v);
    p = end + 1;
  }
  return 1;
}

int xmldoc_get_active_arrlen_attr(ugc_file* f, int32_t extents[4]) {
  static FS fn = bound<FS>("xmldoc_get_active_arrlen_attr");
  for (int i = 0; i < 4; ++i) extents[i] = 0;
  if (!fn) return 0;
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
  if (rc == 0) xmldoc_get_cur_element_value(f, buffer);
  return rc;
}

int ugc_is_xml_file(const ugc_file* f) { return f && f->body_mode == 4; }

int xml_ddt_register_entry(const char* name, DD_TABLE* dd) {
  if (!name) return 4;
  for (int i = 1; i < 4; ++i) {
    if (std::strcmp(g_rows[i].name, name) != 0) continue;
    if (g_rows[i].dd) {
      // A second registration is a programming error; refused, never fatal here.
      dbg_err_info("xml_ddt_register_entry", "Attempt to register same entry twice");
      return 26;
    }
    g_rows[i].dd = dd;
    return 0;
  }
  return 4;
}

int check_if_xml_ddt_entry_registered(ugc_file* f, DD_TABLE* dd, int nested, int reading) {
  if (!ugc_is_xml_file(f) || nested) return 1;
  for (int i = 1; i < 4; ++i)
    if (g_rows[i].dd && g_rows[i].dd == dd && (!reading || g_rows[i].readable)) return 1;
  dbg_err_crash("check_if_xml_ddt_entry_registered",
                "Call xml_ddt_register_entry to register table.");
  return 0;
}
