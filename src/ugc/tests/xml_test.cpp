// The XML document cursor as the data-file layer calls it: the host's
// functions through the hook table, the array visit that stores element
// values, and the dictionary registry's searches.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "basictk/bind/vyk_bind.h"
#include "ugc/tests/ugc_test_util.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_startup.h"
#include "ugc/ugc_text.h"
#include "ugc/ugc_walk.h"
#include "ugc/ugc_xml.h"

namespace {

struct Grid {
  int32_t cells[10];
  double spare;
};
DD_TABLE g_cells = {.name = "cells", .flags = DD_INT | DD_FIXED, .dims = {10},
                    .offset = offsetof(Grid, cells)};
DD_TABLE g_grid_members[] = {g_cells};
DD_TABLE g_grid = {.name = "Grid", .flags = DD_RECORD, .size = sizeof(Grid),
                   .members = g_grid_members, .member_count = 1};

// The host's document: the current element's array nodes.
std::vector<std::string> g_nodes;
int host_visit(ugc_file*, int (*visit)(const char*, int, DD_TABLE*, void*), DD_TABLE* entry,
               void* structure) {
  int i = 0;
  for (const std::string& text : g_nodes) visit(text.c_str(), i++, entry, structure);
  return i;
}
int host_arrlen(ugc_file*, char* text) {
  std::snprintf(text, 256, "[2][5]");
  return 0;
}

// No host binds the cursor: a file written with an XML body stops at its
// first record; the file opens, but its body is the host's document: its
// first record cannot be read.
TEST(XmlCursor, WithoutAHostXmlBodiesEndInAStatus) {
  ugc_startup();
  const std::string path = ugctest::path_of("xmlbody.drw");
  const std::u16string w = ugctest::wide(path);
  ugc_set_next_body_mode(4);
  ugc_file* out = ugc_open_output(w.c_str(), 4, 1268, nullptr, nullptr, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->body_mode, 4);
  Grid g{{1, 2, 3}, 0};
  EXPECT_NE(ugc_writestruct(out, 0, &g_grid, &g, 0), 0);
  ugc_close_write(out);
  std::string bytes = ugctest::read_all(path + ".1");
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(ugctest::first_line(bytes).rfind("#UGC:2 DRAWING 1268 ", 0), 0u);
  ugc_set_error(0);
  ugc_file* in = ugc_open_input(w.c_str(), 4, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(in, nullptr);
  const char* first = nullptr;
  EXPECT_EQ(ugc_read_level_line(in, 0, &first), UGC_XML_NOT_AVAILABLE);
  EXPECT_EQ(ugc_get_error(), UGC_XML_NOT_AVAILABLE);
  ugc_close(in);
  ugc_set_error(0);
}

TEST(XmlCursor, WithoutAHostEveryCallIsNotAvailable) {
  ugc_startup();
  char text[64] = "";
  EXPECT_EQ(xmldoc_pop_active_node(nullptr), UGC_XML_NOT_AVAILABLE);
  EXPECT_EQ(xmldoc_move_to_next_node(nullptr, 0), UGC_XML_NOT_AVAILABLE);
  EXPECT_EQ(xmldoc_get_cur_element_name(nullptr, text), UGC_XML_NOT_AVAILABLE);
  EXPECT_EQ(xmldoc_read_next_value(nullptr, text, 0), UGC_XML_NOT_AVAILABLE);
  EXPECT_EQ(xmldoc_add_entry_value(nullptr, "x"), UGC_XML_NOT_AVAILABLE);
}

TEST(XmlCursor, ArrayNodesFillTheElementsTheExtentsCount) {
  vyk_rebind("xmldoc_visit_array_nodes", reinterpret_cast<VykFunc>(&host_visit), nullptr);
  vyk_rebind("xmldoc_get_active_arrlen_attr", reinterpret_cast<VykFunc>(&host_arrlen), nullptr);
  ugc_startup();
  int32_t ext[4];
  ASSERT_NE(xmldoc_get_active_arrlen_attr(nullptr, ext), 0);
  EXPECT_EQ(ext[0], 2);
  EXPECT_EQ(ext[1], 5);
  EXPECT_EQ(ext[2], 0);
  g_nodes = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "-10"};
  Grid g{};
  ugc_set_error(0);
  EXPECT_EQ(xmldoc_visit_array_nodes(nullptr, &g_cells, ext, &g), 10);
  EXPECT_EQ(ugc_get_error(), 0);
  EXPECT_EQ(g.cells[0], 1);
  EXPECT_EQ(g.cells[9], -10);
  // A count the extents do not give is the reader's damaged body.
  g_nodes.pop_back();
  EXPECT_EQ(xmldoc_visit_array_nodes(nullptr, &g_cells, ext, &g), 9);
  EXPECT_EQ(ugc_get_error(), UGC_E_DAMAGED);
  ugc_set_error(0);
  // The callback alone: an element by index, nothing outside the record.
  EXPECT_EQ(visit_array_nodes_callback("77", 4, &g_cells, &g), 0);
  EXPECT_EQ(g.cells[4], 77);
  EXPECT_EQ(visit_array_nodes_callback("5", -1, &g_cells, &g), 0);
  EXPECT_EQ(visit_array_nodes_callback("5", 0, &g_cells, nullptr), 0);
}

TEST(XmlCursor, RegistryRowsAreFoundByNameAndByTable) {
  int row = 0;
  EXPECT_EQ(xml_ddt_find_by_name("XmlServersInfo", &row), 1);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(xml_ddt_find_by_name("test_entry", &row), 0) << "row 0 never matches";
  EXPECT_EQ(row, -1);
  EXPECT_EQ(xml_ddt_find_by_name(nullptr, &row), 0);
  EXPECT_EQ(xml_ddt_find_by_table(&g_grid, &row), 0);
  ASSERT_EQ(xml_ddt_register_entry("BomXMLConfig", &g_grid), 0);
  EXPECT_EQ(xml_ddt_find_by_table(&g_grid, &row), 1);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(xml_ddt_register_entry("NoSuchRow", &g_grid), 4);
}

}  // namespace
