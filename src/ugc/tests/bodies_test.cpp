#include <gtest/gtest.h>

#include <cstdlib>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "basictk/baselib/thr.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "fileaccess/tests/hfz_test_util.h"
#include "basictk/bind/vyk_bind.h"
#include "ugc/ugc_buf.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_dl_block.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_keys.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_startup.h"
#include "ugc/ugc_tag.h"
#include "ugc/ugc_text.h"
#include "ugc/ugc_toc.h"
#include "ugc/ugc_walk.h"
#include "ugc/ugc_xml.h"
#include "fileaccess/dbmsop.h"
#include "ugc_test_util.h"

using namespace ugctest;

namespace {

struct Point {
  double xyz[3];
  int32_t colour;
};

struct Node {
  int32_t id;
  Node* next;
};

struct Mesh {
  int32_t kind;
  double scale;
  float weight;
  char name[24];
  wchar16* label;
  int16_t nidx;
  int32_t* idx;
  int32_t fixed[4];
  Point* points;  // expandable array
  Node* list;
  uint8_t flags;
  char* note;
};

DD_TABLE g_point_members[] = {
    {.name = "xyz", .flags = DD_DOUBLE | DD_FIXED, .default_text = "0.0", .dims = {3},
     .offset = offsetof(Point, xyz)},
    {.name = "colour", .flags = DD_INT, .default_text = "-1", .offset = offsetof(Point, colour)},
};
DD_TABLE g_node_members[2];
DD_TABLE g_mesh_members[] = {
    {.name = "kind", .flags = DD_INT, .default_text = "0", .offset = offsetof(Mesh, kind)},
    {.name = "scale", .flags = DD_DOUBLE, .default_text = "1.0", .offset = offsetof(Mesh, scale)},
    {.name = "weight", .flags = DD_FLOAT, .default_text = "0.0", .offset = offsetof(Mesh, weight)},
    {.name = "name", .flags = DD_STRING | DD_FIXED, .default_text = "", .dims = {24},
     .offset = offsetof(Mesh, name)},
    {.name = "label", .flags = DD_WSTRING | DD_POINTER, .default_text = "NULL",
     .offset = offsetof(Mesh, label)},
    {.name = "nidx", .flags = DD_SHORT, .default_text = "0", .offset = offsetof(Mesh, nidx)},
    {.name = "idx", .flags = DD_INT | DD_COUNTED_PTR, .length_field = "nidx",
     .offset = offsetof(Mesh, idx)},
    {.name = "fixed", .flags = DD_INT | DD_FIXED, .default_text = "0", .dims = {4},
     .offset = offsetof(Mesh, fixed)},
    {.name = "points", .flags = DD_RECORD | DD_XAR, .dims = {8}, .size = sizeof(Point),
     .members = g_point_members, .member_count = 2, .offset = offsetof(Mesh, points)},
    {.name = "list", .flags = DD_RECORD | DD_POINTER, .default_text = "NULL", .size = sizeof(Node),
     .members = g_node_members, .member_count = 2, .offset = offsetof(Mesh, list)},
    {.name = "flags", .flags = DD_BYTE, .default_text = "0", .offset = offsetof(Mesh, flags)},
    {.name = "note", .flags = DD_STRING | DD_POINTER, .default_text = "NULL",
     .offset = offsetof(Mesh, note)},
};
DD_TABLE g_mesh = {.name = "Mesh", .flags = DD_RECORD, .size = sizeof(Mesh),
                   .members = g_mesh_members, .member_count = 12};

void init_dictionaries() {
  g_node_members[0] = {.name = "id", .flags = DD_INT, .default_text = "0", .offset = offsetof(Node, id)};
  g_node_members[1] = {.name = "next", .flags = DD_RECORD | DD_POINTER | DD_LINKED,
                       .default_text = "NULL", .size = sizeof(Node), .members = g_node_members,
                       .member_count = 2, .offset = offsetof(Node, next)};
}

void fill(Mesh* m) {
  std::memset(m, 0, sizeof *m);
  m->kind = -42;
  m->scale = 0.1;
  m->weight = 2.5f;
  std::strcpy(m->name, "with, comma * star");
  m->label = static_cast<wchar16*>(getmem(16));
  std::memcpy(m->label, u"Gr\u00fc\u00dfe", 12);
  m->nidx = 5;
  m->idx = static_cast<int32_t*>(getmem(5 * 4));
  const int32_t idx[5] = {1, 1, 1, 2, 3};
  std::memcpy(m->idx, idx, sizeof idx);
  const int32_t fx[4] = {7, 7, 7, 7};
  std::memcpy(m->fixed, fx, sizeof fx);
  m->points = static_cast<Point*>(xar_alloc(0, sizeof(Point), 8));
  for (int i = 0; i < 3; ++i) {
    Point p{{i * 1.0 / 3, -2.0, 123.456}, i};
    XAR_APPEND(&m->points, 1, &p);
  }
  Node* prev = nullptr;
  for (int i = 3; i >= 1; --i) {
    Node* n = static_cast<Node*>(getmem(sizeof(Node)));
    n->id = i;
    n->next = prev;
    prev = n;
  }
  m->list = prev;
  m->flags = 200;
  m->note = static_cast<char*>(getmem(8));
  std::strcpy(m->note, "");
}

std::string write_mesh(const std::string& name, int body_mode, int real_encoding, Mesh* m) {
  ugc_set_next_body_mode(body_mode);
  ugc_set_next_real_encoding(real_encoding);
  std::u16string p = wide(path_of(name));
  ugc_file* f = ugc_open_output(p.c_str(), 7, 1268, nullptr, nullptr, nullptr);
  EXPECT_NE(f, nullptr);
  if (!f) return "";
  EXPECT_EQ(ugc_writestruct(f, 0, &g_mesh, m, 0), 0);
  EXPECT_EQ(ugc_close_write(f), 0);
  return read_all(path_of(name));
}

// Reads the file's first record, described by dd, into out.
int read_record(const std::string& name, DD_TABLE* dd, void* out) {
  std::u16string p = wide(path_of(name));
  ugc_file* f = ugc_open_input(p.c_str(), 7, nullptr, nullptr, nullptr, nullptr);
  if (!f) return -1;
  const char* first = nullptr;
  int rc = ugc_read_level_line(f, 0, &first);
  if (rc == 0) rc = ugc_readstruct(f, 1, dd, out);
  ugc_close(f);
  return rc;
}

int read_mesh(const std::string& name, Mesh* out) { return read_record(name, &g_mesh, out); }

class Bodies : public ::testing::Test {
 protected:
  void SetUp() override {
    ugc_startup();
    init_dictionaries();
    ugc_set_error(0);
  }
};

TEST_F(Bodies, RoundTripsInEveryTextForm) {
  const struct Case {
    const char* name;
    int body_mode;
    int real_encoding;
  } kCases[] = {{"numbered_hex.ugc", 1, 1}, {"named_hex.ugc", 0, 1}, {"named_dec.ugc", 0, 0},
                {"numbered_dec.ugc", 1, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Mesh m;
    fill(&m);
    std::string text = write_mesh(c.name, c.body_mode, c.real_encoding, &m);
    Mesh back{};
    ASSERT_EQ(read_mesh(c.name, &back), 0) << text;
    EXPECT_EQ(ugc_diff_structs(&g_mesh, &m, &back, 1, 0), 0) << text;
    EXPECT_EQ(back.nidx, 5);  // restored from the array, not written
    EXPECT_EQ(std::u16string(back.label), u"Gr\u00fc\u00dfe");
    EXPECT_STREQ(back.name, "with, comma * star");
    ASSERT_NE(back.list, nullptr);
    ASSERT_NE(back.list->next, nullptr);
    ASSERT_NE(back.list->next->next, nullptr);
    EXPECT_EQ(back.list->next->next->id, 3);
    EXPECT_EQ(back.list->next->next->next, nullptr);
    ASSERT_NE(back.note, nullptr);
    EXPECT_STREQ(back.note, "");
    if (c.real_encoding) { EXPECT_EQ(back.scale, m.scale); }  // exact
    if (c.body_mode == 1) {
      EXPECT_NE(text.find("$3*1,2,3\n"), std::string::npos) << text;
      EXPECT_NE(text.find("$4*7\n"), std::string::npos);
    }
    if (c.real_encoding && c.body_mode == 0) {
      EXPECT_NE(text.find("scale 3FB999999999999A\n"), std::string::npos) << text;
    }
    if (!c.real_encoding && c.body_mode == 0) { EXPECT_NE(text.find("scale 0.1\n"), std::string::npos) << text; }
    ugc_free_struct(&g_mesh, &m, 0);
    ugc_free_struct(&g_mesh, &back, 0);
  }
}

TEST_F(Bodies, ExactRealsMatchTheirLiteralForms) {
  const struct Case {
    double v;
    const char* text;
  } kCases[] = {{1.0, "3FF"}, {-2.0, "C"}, {0.5, "3FE"}, {1.0 / 3, "3FD5R"},
                {123.456, "405EDD2F1A9FBE7R"}, {0.1, "3FB999999999999A"}, {-1e-31, "0"},
                {1e31, "46293E5939A08CEA"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    char buf[32];
    ugc_format_hex_double(c.v, buf);
    EXPECT_STREQ(buf, c.text);
    double back = 0;
    ASSERT_EQ(ugc_parse_hex_double(buf, &back), 1);
    if (std::fabs(c.v) > 1e-30 && std::fabs(c.v) < 1e30) { EXPECT_EQ(back, c.v); }  // exact
  }
  double d;
  ASSERT_EQ(ugc_parse_hex_double("3FB9R", &d), 1);
  EXPECT_EQ(d, 0.09999999999999999);
  EXPECT_EQ(ugc_parse_hex_double("0.5", &d), 0);  // decimal text: not hexadecimal
  char buf[32];
  ugc_format_hex_float(1.0f, buf);
  EXPECT_STREQ(buf, "3F8");
  ugc_format_hex_float(0.1f, buf);
  EXPECT_STREQ(buf, "3DCCCCCD");  // the short form "3DCR" would read back lower
  float fl = 0;
  ASSERT_EQ(ugc_parse_hex_float("3DCR", &fl), 1);
  EXPECT_LT(fl, 0.1f);
  // NaN keeps its bit pattern instead of turning into a number.
  ugc_format_hex_double(std::numeric_limits<double>::quiet_NaN(), buf);
  ASSERT_EQ(ugc_parse_hex_double(buf, &d), 1);
  EXPECT_TRUE(std::isnan(d));
  ugc_set_real_encoding(1);
  double half = 0;
  EXPECT_EQ(ugc_parse_value("0.5", DD_DOUBLE, &half, 0), 1);
  EXPECT_EQ(half, 0.5);
}

// Hexadecimal reals by their digits: missing digits are zeros, "R" repeats
// the last digit, a blank or line end ends them, digits past the width are
// not read.
TEST_F(Bodies, HexadecimalRealDigits) {
  const struct Case {
    const char* text;
    uint64_t bits;
  } kCases[] = {
      {"3FF", 0x3FF0000000000000u},        {"3FB9R", 0x3FB9999999999999u},
      {"", 0},                             {"R", 0},
      {"4 5", 0x4000000000000000u},        {"7\n", 0x7000000000000000u},
      {"abc", 0xABC0000000000000u},        {"0123456789ABCDEF", 0x0123456789ABCDEFu},
      {"FFFFFFFFFFFFFFFF12", ~uint64_t{0}}, {"1R2", 0x1111111111111111u},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    double d = 0;
    ASSERT_EQ(ugc_parse_hex_double(c.text, &d), 1);
    uint64_t bits = 0;
    std::memcpy(&bits, &d, 8);
    EXPECT_EQ(bits, c.bits);
  }
  float f = 0;
  ASSERT_EQ(ugc_parse_hex_float("3F8", &f), 1);
  EXPECT_EQ(f, 1.0f);
  // A "." anywhere makes the text decimal, also after the digits end.
  double d = 0;
  for (const char* decimal : {"0.5", "-0.5", "3FF 1.5", "3FF0000000000000.", "R."})
    EXPECT_EQ(ugc_parse_hex_double(decimal, &d), 0) << decimal;
}

// Integer texts read as strtoll reads them, signed or long; a text with
// a tail behind the number is none (damage, as a flipped byte makes it).
TEST_F(Bodies, IntegerTextsReadAsTheCLibraryReadsThem) {
  const char* const kTexts[] = {"0", "7", "-7", "-0", "123456789012345678", "-123456789012345678",
                                "2147483647", "-2147483648", "  -42", "+5", "12abc", "-",
                                "-x", "99999999999999999999"};
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    char* end = nullptr;
    const long long want = std::strtoll(text, &end, 10);
    const bool parsed = end != text && *end == 0;
    // A value its field cannot hold is refused (damage), never cut to it.
    const bool fits = want >= INT32_MIN && want <= UINT32_MAX;
    int32_t got = 12345;
    EXPECT_EQ(ugc_parse_value(text, DD_INT, &got, 0), parsed && fits ? 1 : 0);
    if (parsed && fits) { EXPECT_EQ(got, static_cast<int32_t>(want)); }
  }
  ugc_set_error(0);
}

TEST_F(Bodies, DamagedBodiesEndInStatus99) {
  Mesh m;
  fill(&m);
  std::string text = write_mesh("cut_src.ugc", 1, 1, &m);
  ugc_free_struct(&g_mesh, &m, 0);
  size_t body = text.find("\n0 ");
  ASSERT_NE(body, std::string::npos);
  for (size_t cut = body + 1; cut < text.size(); cut += 3) {
    write_all(path_of("cut_body.ugc"), text.substr(0, cut));
    ugc_set_error(0);
    Mesh back{};
    int rc = read_mesh("cut_body.ugc", &back);
    if (cut + 12 < text.size()) { EXPECT_NE(rc, 0) << cut; }
    ugc_free_struct(&g_mesh, &back, 0);
  }
  // Shapes beyond the room of arrays in place are clamped, huge ones refused.
  std::string big = text;
  size_t at = big.find("[4]");
  ASSERT_NE(at, std::string::npos);
  big.replace(at, 3, "[400000000]");
  write_all(path_of("shape.ugc"), big);
  ugc_set_error(0);
  Mesh back{};
  read_mesh("shape.ugc", &back);
  EXPECT_EQ(back.fixed[3], 7);
  ugc_free_struct(&g_mesh, &back, 0);
  // An expandable array given two extents holds no more than the first.
  std::string two = text;
  at = two.find("[3]", two.find("@points"));
  ASSERT_NE(at, std::string::npos);
  two.replace(at, 3, "[2][3]");
  write_all(path_of("shape.ugc"), two);
  ugc_set_error(0);
  back = Mesh{};
  read_mesh("shape.ugc", &back);
  ASSERT_NE(back.points, nullptr);
  EXPECT_LE(XAR_COUNT(&back.points), 2);
  ugc_free_struct(&g_mesh, &back, 0);
}

// "NULL" means no value and a line ends the value, so texts that are
// "NULL", hold line breaks or start with the escape mark must come back
// exactly, while ordinary texts keep their plain form.
TEST_F(Bodies, AwkwardStringsReadBackExactly) {
  const struct Case {
    const char* note;  // null: no text
    const char* name;
    const char* plain;  // the line the value must appear in, when plain
  } kCases[] = {
      {"NULL", "NULL", nullptr},
      {nullptr, "", "note NULL\n"},
      {"", "x", "note \n"},
      {"two\nlines\r", "a\nb", nullptr},
      {"\\lead", "\\", nullptr},
      {"C:\\dir\\file", "tab\there", "note C:\\dir\\file\n"},
  };
  for (int mode : {0, 1}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.note ? c.note : "(null)") + " mode " + std::to_string(mode));
      Mesh m;
      fill(&m);
      rlsmem(m.note);
      m.note = nullptr;
      if (c.note) {
        m.note = static_cast<char*>(getmem(std::strlen(c.note) + 1));
        std::strcpy(m.note, c.note);
      }
      std::strcpy(m.name, c.name);
      std::string text = write_mesh("awkward.ugc", mode, 1, &m);
      if (c.plain && mode == 0) { EXPECT_NE(text.find(c.plain), std::string::npos) << text; }
      Mesh back{};
      ASSERT_EQ(read_mesh("awkward.ugc", &back), 0) << text;
      if (c.note) {
        ASSERT_NE(back.note, nullptr) << text;
        EXPECT_STREQ(back.note, c.note);
      } else {
        EXPECT_EQ(back.note, nullptr);
      }
      EXPECT_STREQ(back.name, c.name) << text;
      EXPECT_EQ(back.kind, -42);  // no line was broken up
      ugc_free_struct(&g_mesh, &m, 0);
      ugc_free_struct(&g_mesh, &back, 0);
    }
  }
}

int g_prepares = 0;
void count_prepare(DD_TABLE*, ugc_file*) { ++g_prepares; }

// Each level-0 record of a numbered file is a new generation, so a
// once-per-generation prepare hook runs for each of them.
TEST_F(Bodies, NumberedRecordsEachStartAGeneration) {
  DD_TABLE point = {.name = "Point", .flags = DD_RECORD | DD_PREPARE_ONCE, .size = sizeof(Point),
                    .members = g_point_members, .member_count = 2, .prepare = count_prepare};
  Point p{{1, 2, 3}, 4};
  for (int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    g_prepares = 0;
    ugc_set_next_body_mode(mode);
    std::u16string path = wide(path_of("generations.ugc"));
    ugc_file* f = ugc_open_output(path.c_str(), 7, 1268, nullptr, nullptr, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ugc_writestruct(f, 0, &point, &p, 0), 0);
    EXPECT_EQ(ugc_writestruct(f, 0, &point, &p, 0), 0);
    EXPECT_EQ(ugc_close_write(f), 0);
    if (mode == 1)
      EXPECT_EQ(g_prepares, 2);
    else
      EXPECT_LE(g_prepares, 1);  // one generation for the whole named file
  }
}

TEST_F(Bodies, CopyIsDeepAndCompareFindsDifferences) {
  Mesh m;
  fill(&m);
  Mesh c{};
  ASSERT_EQ(ugc_copystruct(&m, nullptr, &g_mesh, &c), 0);
  EXPECT_NE(c.idx, m.idx);
  EXPECT_NE(c.label, m.label);
  EXPECT_NE(c.list, m.list);
  EXPECT_EQ(ugc_diff_structs(&g_mesh, &m, &c, 1, 0), 0);
  c.points[1].xyz[0] += 1e-3;
  EXPECT_NE(ugc_diff_structs(&g_mesh, &m, &c, 1, 0), 0);
  c.points[1].xyz[0] = m.points[1].xyz[0] * (1 + 1e-16);
  EXPECT_EQ(ugc_diff_structs(&g_mesh, &m, &c, 1, 0), 0);
  Point p{};
  XAR_APPEND(&c.points, 1, &p);
  EXPECT_EQ(ugc_diff_structs(&g_mesh, &m, &c, 1, 0), -1);
  EXPECT_EQ(ugc_copystruct(&m, nullptr, &g_mesh, nullptr), 92);
  ugc_free_struct(&g_mesh, &m, 0);
  ugc_free_struct(&g_mesh, &c, 0);
}

TEST_F(Bodies, StructurePortionsAndTheKeyTable) {
  Mesh m;
  fill(&m);
  std::u16string p = wide(path_of("portions.ugc"));
  ugc_file* f = ugc_open_output(p.c_str(), 4, 1268, nullptr, nullptr, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ugc_write_tagstruct(f, u"MeshText", &g_mesh, &m, 0), 0);
  EXPECT_EQ(ugc_write_tagstruct(f, u"MeshZ", &g_mesh, &m, UGC_TAG_COMPRESS), 0);
  EXPECT_EQ(ugc_write_tagstruct(f, u"MeshSecret", &g_mesh, &m, UGC_TAG_ENCIPHER), 0);
  ASSERT_EQ(ugc_close_write(f), 0);
  std::string bytes = read_all(path_of("portions.ugc"));
  EXPECT_NE(bytes.find("#FeatRefData\n"), std::string::npos);
  ugc_file* r = ugc_open_input(p.c_str(), 4, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->keys, nullptr);  // loaded at open
  for (const char16_t* tag : {u"MeshText", u"MeshZ", u"MeshSecret"}) {
    SCOPED_TRACE(std::string(tag, tag + std::char_traits<char16_t>::length(tag)));
    Mesh back{};
    ugc_set_error(0);
    EXPECT_EQ(ugc_read_tagstruct(r, &g_mesh, tag, &back), 0);
    EXPECT_EQ(ugc_diff_structs(&g_mesh, &m, &back, 1, 0), 0);
    ugc_free_struct(&g_mesh, &back, 0);
  }
  Mesh none{};
  EXPECT_EQ(ugc_read_tagstruct(r, &g_mesh, u"Missing", &none), 4);
  // The listing leaves out the key table and the free and link entries.
  int n = 0, listed = 0;
  const UgcTocEntry* entries = nullptr;
  ASSERT_EQ(ugc_get_toc_entries(r, &n, &entries), 0);
  EXPECT_GE(n, 4);
  wchar16* tags = ugc_list_tags(entries, n, &listed);
  ASSERT_EQ(listed, 3);
  EXPECT_EQ(std::u16string(tags), u"MeshText");
  EXPECT_EQ(std::u16string(tags + 2 * (UGC_TAG_MAX + 1)), u"MeshSecret");
  rlsmem(tags);
  const UgcTocEntry* text = ugc_find_toc_entry(r, u"MeshText");
  ASSERT_NE(text, nullptr);
  int64_t cut = r->body_base + text->position + text->length / 2;
  ugc_close(r);
  ugc_free_struct(&g_mesh, &m, 0);

  // A file cut inside a portion: the failed read names the truncation.
  write_all(path_of("portions_cut.ugc"), bytes.substr(0, static_cast<size_t>(cut)));
  std::u16string pc = wide(path_of("portions_cut.ugc"));
  r = ugc_open_input(pc.c_str(), 4, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(r, nullptr);
  Mesh back{};
  {
    ReportCapture capture;
    EXPECT_NE(ugc_read_tagstruct(r, &g_mesh, u"MeshText", &back), 0);
    EXPECT_TRUE(capture.saw("for tag MeshText")) << capture.text();
    EXPECT_TRUE(capture.saw("truncated at " + std::to_string(cut))) << capture.text();
  }
  ugc_free_struct(&g_mesh, &back, 0);
  ugc_close(r);
}

TEST_F(Bodies, ReleaseWithoutProtectedPortionsWritesNoKeyTable) {
  std::u16string p = wide(path_of("nokeys.ugc"));
  ugc_file* f = ugc_open_output(p.c_str(), 4, 1268, nullptr, nullptr, nullptr);
  ASSERT_NE(f, nullptr);
  ugc_write_binary_tag_low(f, u"Raw", "abc", 3, 0, 0);
  ASSERT_EQ(ugc_close_write(f), 0);
  EXPECT_EQ(read_all(path_of("nokeys.ugc")).find("FeatRefData"), std::string::npos);
}

// A file without keys asks the host, once as it closes, whether an instance
// of its part is being made.
struct MakingInstance {
  int calls = 0;
  int release = 0;  // of the file asked about
} g_making;
int making_instance(ugc_file* f) {
  g_making.calls++;
  g_making.release = f ? f->release : 0;
  return 1;
}

TEST_F(Bodies, AFileWithoutKeysAsksWhetherAnInstanceIsBeingMade) {
  vyk_bind_as("making_instance", &making_instance);
  ugc_startup();
  g_making = MakingInstance{};
  std::u16string p = wide(path_of("instance.ugc"));
  ugc_file* f = ugc_open_output(p.c_str(), 4, 1268, nullptr, nullptr, nullptr);
  ASSERT_NE(f, nullptr);
  ugc_write_binary_tag_low(f, u"Raw", "abc", 3, 0, 0);
  ASSERT_EQ(ugc_close_write(f), 0);
  EXPECT_EQ(g_making.calls, 1);
  EXPECT_EQ(g_making.release, 1268);
  EXPECT_EQ(read_all(path_of("instance.ugc")).find("FeatRefData"), std::string::npos);
}

}  // namespace

namespace {

// Bodies written by hand from the line forms, not by our writer, so that a
// fault shared by writer and reader cannot hide.
TEST_F(Bodies, HandWrittenBodiesRead) {
  const struct Case {
    const char* name;
    const char* body;
  } kCases[] = {
      {"named", "0 Mesh \n1 kind 5\n1 bogus 3\n1 scale 2.5\n1 name hello, world\n1 idx [3]\n"
                "2 idx 4,2*9\n1 fixed [4]\n2 fixed 1,2,\n2 3,4\n1 points [2]\n2 points \n"
                "3 xyz [3]\n4 xyz 1.,2.,3.\n3 colour 7\n2 points \n3 colour 8\n1 list ->\n"
                "2 id 11\n1 next ->\n2 id 12\n1 next NULL\n#END_OF_UGC\n"},
      {"numbered", "@Mesh 1 0\n0 1 \n@kind 2 1\n1 2 5\n@scale 3 2\n1 3 4004\n@name 4 3\n"
                   "1 4 hello, world\n@idx 5 1\n1 5 [3]\n$4,2*9\n@fixed 6 1\n1 6 [4]\n$1,2,\n$3,4\n"
                   "@points 7 0\n1 7 [2]\n2 7 \n@xyz 8 2\n3 8 [3]\n$3FF,4,4008\n@colour 9 1\n"
                   "3 9 7\n2 7 \n3 9 8\n@list 10 0\n1 10 ->\n@id 11 1\n2 11 11\n@next 12 0\n"
                   "1 12 ->\n2 11 12\n1 12 NULL\n#END_OF_UGC\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    bool numbered = std::strcmp(c.name, "numbered") == 0;
    std::string file = std::string("#UGC:2 NEUTRAL 1268 540 0 ") + (numbered ? "1 1" : "0 0") +
                       " 0 0 0 00000000 \\\n#-END_OF_UGC_HEADER\n#Vyk/hand\n" + c.body;
    write_all(path_of("hand.ugc"), file);
    Mesh back{};
    ugc_set_error(0);
    ASSERT_EQ(read_mesh("hand.ugc", &back), 0);
    EXPECT_EQ(back.kind, 5);
    EXPECT_EQ(back.scale, 2.5);
    EXPECT_STREQ(back.name, "hello, world");
    ASSERT_EQ(back.nidx, 3);
    EXPECT_EQ(back.idx[0], 4);
    EXPECT_EQ(back.idx[2], 9);
    EXPECT_EQ(back.fixed[3], 4);
    ASSERT_NE(back.points, nullptr);
    ASSERT_EQ(XAR_COUNT(&back.points), 2);
    EXPECT_EQ(back.points[0].xyz[2], 3.0);
    EXPECT_EQ(back.points[1].colour, 8);
    EXPECT_EQ(back.points[1].xyz[0], 0.0);  // its default
    ASSERT_NE(back.list, nullptr);
    ASSERT_NE(back.list->next, nullptr);
    EXPECT_EQ(back.list->next->id, 12);
    EXPECT_EQ(back.list->next->next, nullptr);
    ugc_free_struct(&g_mesh, &back, 0);
  }
  // Array items: runs, NULL (the element keeps its default), a count of 0,
  // a continued line, hexadecimal and decimal texts, and an item longer than
  // the reader keeps (read as its first 259 characters).
  const std::string zeros(300, '0');
  const struct Items {
    std::string text;
    std::vector<int32_t> want;
  } kItems[] = {
      {"3*7,2,NULL", {7, 7, 7, 2, 0}},
      {"0*5,1*4,2*-3,9", {5, 4, -3, -3, 9}},
      {"1,2,\n2 3,4*8", {1, 2, 3, 8, 8}},
      {"-0,+6,1*0,8,8", {0, 6, 0, 8, 8}},
      {"1," + zeros + "5,4,3,2", {1, 0, 4, 3, 2}},
      {zeros.substr(0, 258) + "7,1,1,1,1", {7, 1, 1, 1, 1}},
  };
  for (const Items& c : kItems) {
    SCOPED_TRACE(c.text);
    std::string file = "#UGC:2 NEUTRAL 1268 540 0 0 0 0 0 0 00000000 \\\n#-END_OF_UGC_HEADER\n"
                       "#Vyk/hand\n0 Mesh \n1 idx [5]\n2 idx " + c.text + "\n#END_OF_UGC\n";
    write_all(path_of("hand.ugc"), file);
    Mesh back{};
    ugc_set_error(0);
    ASSERT_EQ(read_mesh("hand.ugc", &back), 0);
    ASSERT_EQ(back.nidx, 5);
    EXPECT_EQ(std::vector<int32_t>(back.idx, back.idx + 5), c.want);
    ugc_free_struct(&g_mesh, &back, 0);
  }
  // An item that is no number, or a count that is none, is damage.
  for (const char* bad : {"0x10,1,1,1,1", "1*,1,1,1,1", "1,2,3,4\xb5", "x*1,1", "2*1,\xb2,1,1"}) {
    SCOPED_TRACE(bad);
    std::string file = "#UGC:2 NEUTRAL 1268 540 0 0 0 0 0 0 00000000 \\\n#-END_OF_UGC_HEADER\n"
                       "#Vyk/hand\n0 Mesh \n1 idx [5]\n2 idx " + std::string(bad) + "\n#END_OF_UGC\n";
    write_all(path_of("hand.ugc"), file);
    Mesh back{};
    ugc_set_error(0);
    EXPECT_EQ(read_mesh("hand.ugc", &back), 99);
    ugc_free_struct(&g_mesh, &back, 0);
  }
  // Without the end marker the records read so far stay and the status is 99.
  std::string cut = "#UGC:2 NEUTRAL 1268 540 0 0 0 0 0 0 00000000 \\\n#-END_OF_UGC_HEADER\n"
                    "#Vyk/hand\n0 Mesh \n1 kind 5\n";
  write_all(path_of("hand.ugc"), cut);
  Mesh back{};
  ugc_set_error(0);
  EXPECT_EQ(read_mesh("hand.ugc", &back), 99);
  EXPECT_EQ(back.kind, 5);
  ugc_free_struct(&g_mesh, &back, 0);
}

}  // namespace

namespace {

// Counts that size memory: an array larger than a short file can describe,
// even with runs, is damage before anything is allocated; a count that does
// not fit its field is damage, never cut to it. A run is still read.
TEST_F(Bodies, CountsThatSizeMemoryAreChecked) {
  const std::string head = "#UGC:2 NEUTRAL 1268 540 0 0 0 0 0 0 00000000 \\\n#-END_OF_UGC_HEADER\n#Vyk/hand\n0 Mesh \n";
  const struct Case {
    const char* what;
    std::string body;
    int want;
  } kCases[] = {
      {"records for 2 GB", "1 points [60000000]\n2 points \n3 colour 7\n", 99},
      {"values for 4 GB", "1 idx [1000000000]\n2 idx 1000000000*0\n", 99},
      {"a count past its 16-bit field", "1 idx [40000]\n2 idx 40000*0\n", 99},
      {"a scalar past its 16-bit field", "1 nidx 1000000\n", 99},
      {"a run the file may hold", "1 idx [20000]\n2 idx 20000*3\n", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    write_all(path_of("counts.ugc"), head + c.body + "#END_OF_UGC\n");
    Mesh back{};
    ugc_set_error(0);
    EXPECT_EQ(read_mesh("counts.ugc", &back), c.want);
    if (c.want == 0) {
      ASSERT_EQ(back.nidx, 20000);
      EXPECT_EQ(back.idx[19999], 3);
    }
    ugc_free_struct(&g_mesh, &back, 0);
  }
}

TEST_F(Bodies, BinaryPortionsReadTheSameWithReadAhead) {
  Mesh m;
  fill(&m);
  // Enough points for many buffer fills.
  for (int i = 0; i < 60000; ++i) {
    Point p{{i * 0.25, -i / 7.0, (i % 97) * 1.5}, i % 13};
    XAR_APPEND(&m.points, 1, &p);
  }
  std::u16string p = wide(path_of("binary_ra.ugc"));
  ugc_file* f = ugc_open_output(p.c_str(), 4, 1268, nullptr, nullptr, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ugc_write_tagstruct(f, u"MeshBin", &g_mesh, &m, UGC_TAG_BINARY | UGC_TAG_NO_COMPRESS), 0);
  EXPECT_EQ(ugc_write_tagstruct(f, u"MeshBinZ", &g_mesh, &m, UGC_TAG_BINARY | UGC_TAG_COMPRESS), 0);
  EXPECT_EQ(ugc_write_tagstruct(f, u"MeshTextZ", &g_mesh, &m, UGC_TAG_COMPRESS), 0);
  ASSERT_EQ(ugc_close_write(f), 0);
  for (int mode : {0, 1, 2}) {
    int old = ugc_set_thread_mode(mode);
    ugc_file* r = ugc_open_input(p.c_str(), 4, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    for (const char16_t* tag : {u"MeshBin", u"MeshBinZ", u"MeshTextZ"}) {
      SCOPED_TRACE(std::to_string(mode) + " " + std::string(tag, tag + std::char_traits<char16_t>::length(tag)));
      Mesh back{};
      ugc_set_error(0);
      EXPECT_EQ(ugc_read_tagstruct(r, &g_mesh, tag, &back), 0);
      EXPECT_EQ(ugc_diff_structs(&g_mesh, &m, &back, 1, 0), 0);
      ugc_free_struct(&g_mesh, &back, 0);
    }
    ugc_close(r);
    ugc_set_thread_mode(old);
  }
  ugc_free_struct(&g_mesh, &m, 0);
}

}  // namespace

namespace {

// Old text bodies give an expandable array's count on a line of its own,
// or (the oldest) not at all: the elements present are then read.
TEST_F(Bodies, OldFilesCountTheirExpandableArraysAsTheyCan) {
  const struct Case {
    const char* name;
    int release;
    const char* head;  // lines before the array's elements
    size_t count;
  } kCases[] = {
      {"count on a line of its own", 19, "1 ugc_xar_len 2\n1 points \n", 2},
      {"the same in release 25", 25, "1 ugc_xar_len 2,0\n1 points \n", 2},
      {"a count of one", 19, "1 ugc_xar_len 1\n1 points \n", 1},
      {"a NULL count: none", 19, "1 ugc_xar_len NULL\n1 points \n", 0},
      {"no count in the oldest files", 9, "1 points \n", 2},
      {"no count later: none", 15, "1 points \n", 0},
      {"a NULL array", 9, "1 points NULL\n", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string file = "#UGC:2 NEUTRAL " + std::to_string(c.release) +
                             " 540 0 0 0 0 0 0 00000000 \\\n#-END_OF_UGC_HEADER\n#Vyk/hand\n"
                             "0 Mesh \n1 kind 5\n" + c.head +
                             "2 points \n3 colour 7\n2 points \n3 colour 8\n1 flags 3\n#END_OF_UGC\n";
    write_all(path_of("old.ugc"), file);
    Mesh back{};
    ugc_set_error(0);
    ASSERT_EQ(read_mesh("old.ugc", &back), 0);
    EXPECT_EQ(back.kind, 5);
    EXPECT_EQ(back.flags, 3) << "the members after the array are read";
    const size_t n = back.points ? static_cast<size_t>(XAR_COUNT(&back.points)) : 0;
    ASSERT_EQ(n, c.count);
    if (n > 0) {
      EXPECT_EQ(back.points[0].colour, 7);
    }
    if (n > 1) {
      EXPECT_EQ(back.points[1].colour, 8);
    }
    ugc_free_struct(&g_mesh, &back, 0);
  }
}

// A row of a numbered body opens at width 3 ("$"); every piece adds its
// length and a comma; a piece that would reach 78 goes on a new line.
TEST_F(Bodies, ArrayRowsWrapAtTheirWidthAndReadBack) {
  Mesh m;
  fill(&m);
  rlsmem(m.idx);
  m.nidx = 40;
  m.idx = static_cast<int32_t*>(getmem(40 * 4));
  std::string row = "$";
  for (int i = 0; i < 40; ++i) {
    m.idx[i] = 10 + i;
    row += std::to_string(10 + i) + (i == 23 ? ",\n$" : i == 39 ? "\n" : ",");
  }
  const std::string text = write_mesh("wrap.ugc", 1, 1, &m);
  EXPECT_NE(text.find(row), std::string::npos) << text;
  Mesh back{};
  ASSERT_EQ(read_mesh("wrap.ugc", &back), 0);
  ASSERT_EQ(back.nidx, 40);
  EXPECT_EQ(std::vector<int32_t>(back.idx, back.idx + 40), std::vector<int32_t>(m.idx, m.idx + 40));
  ugc_free_struct(&g_mesh, &m, 0);
  ugc_free_struct(&g_mesh, &back, 0);
}

TEST_F(Bodies, LinesNameTheirFieldByNumberOrByWord) {
  Mesh m;
  fill(&m);
  write_mesh("names_numbered.ugc", 1, 1, &m);
  write_mesh("names_named.ugc", 0, 1, &m);
  ugc_free_struct(&g_mesh, &m, 0);
  for (const char* name : {"names_numbered.ugc", "names_named.ugc"}) {
    SCOPED_TRACE(name);
    std::u16string p = wide(path_of(name));
    ugc_file* f = ugc_open_input(p.c_str(), 7, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(f, nullptr);
    const char* first = nullptr;
    ASSERT_EQ(ugc_read_level_line(f, 0, &first), 0);
    Mesh back{};
    ASSERT_EQ(ugc_readstruct_toplevel(f, 1, &g_mesh, &back), 0);
    EXPECT_EQ(back.kind, -42);
    ugc_free_struct(&g_mesh, &back, 0);
    if (f->body_mode == 1) {
      // The numbers the file declared: "Mesh" first, then its members in order.
      EXPECT_EQ(ugc_line_has_name(f, "2 -42", "kind"), 1);
      EXPECT_EQ(ugc_line_has_name(f, "3 3FB999999999999A", "kind"), 0);
      EXPECT_EQ(ugc_line_has_name(f, "3 3FB999999999999A", "scale"), 1);
      EXPECT_EQ(ugc_line_has_name(f, "9999 1", "kind"), 0) << "never declared";
      EXPECT_EQ(ugc_line_has_name(f, "kind -42", "kind"), 0) << "names are numbers here";
    } else {
      EXPECT_EQ(ugc_line_has_name(f, "kind -42", "kind"), 1);
      EXPECT_EQ(ugc_line_has_name(f, "kind", "kind"), 1);
      EXPECT_EQ(ugc_line_has_name(f, "kinds -42", "kind"), 0);
      EXPECT_EQ(ugc_line_has_name(f, "kin -42", "kind"), 0);
    }
    ugc_close(f);
  }
  char out[32] = "kept";
  EXPECT_EQ(ugc_copy_after_space(out, "nospace"), 0);
  EXPECT_STREQ(out, "kept");
  EXPECT_EQ(ugc_copy_after_space(out, "kind -42 more"), 1);
  EXPECT_STREQ(out, "-42 more");
  EXPECT_EQ(ugc_copy_after_space(out, "kind "), 1);
  EXPECT_STREQ(out, "");
}

// Records of display-list memory are carved one after another from the
// blocks of the list being read, which the display layer hands over by name;
// a pending size takes the place of the next record's own, rounded so that
// every record stays aligned.
struct Leaf {
  int32_t id;
  int32_t more;
};
struct Pair {
  Leaf* a;
  Leaf* b;
};
DD_TABLE g_leaf_members[] = {
    {.name = "id", .flags = DD_INT, .default_text = "0", .offset = offsetof(Leaf, id)},
    {.name = "more", .flags = DD_INT, .default_text = "0", .offset = offsetof(Leaf, more)},
};
DD_TABLE g_pair_members[] = {
    {.name = "a", .flags = DD_RECORD | DD_POINTER | DD_DL_POOL, .default_text = "NULL",
     .size = sizeof(Leaf), .members = g_leaf_members, .member_count = 2, .offset = offsetof(Pair, a)},
    {.name = "b", .flags = DD_RECORD | DD_POINTER | DD_DL_POOL, .default_text = "NULL",
     .size = sizeof(Leaf), .members = g_leaf_members, .member_count = 2, .offset = offsetof(Pair, b)},
};
DD_TABLE g_pair = {.name = "Pair", .flags = DD_RECORD, .size = sizeof(Pair),
                   .members = g_pair_members, .member_count = 2};

struct Carved {  // one block of a list, as the block carver keeps it
  char* memory;
  int64_t used;
};
struct ListBlocks {
  Carved* blocks = nullptr;
  std::vector<std::string> asked;  // the entries that asked for memory
} g_list;
void* list_blocks(DD_TABLE* entry, int* block_size, int* reserve) {
  g_list.asked.push_back(entry && entry->name ? entry->name : "");
  *block_size = 256;
  *reserve = 12;
  return &g_list.blocks;
}
void free_list_blocks() {
  for (int i = 0, n = g_list.blocks ? XAR_COUNT(&g_list.blocks) : 0; i < n; ++i) rlsmem(g_list.blocks[i].memory);
  if (g_list.blocks) XAR_FREE(&g_list.blocks);
  g_list = ListBlocks{};
}

// Reads the pair file into out and checks what both records hold.
::testing::AssertionResult read_pair(Pair* out) {
  write_all(path_of("pair.ugc"),
            "#UGC:2 NEUTRAL 100 540 0 0 0 0 0 0 00000000 \\\n#-END_OF_UGC_HEADER\n#Vyk/hand\n"
            "0 Pair \n1 a ->\n2 id 5\n1 b ->\n2 id 6\n2 more 9\n#END_OF_UGC\n");
  if (read_record("pair.ugc", &g_pair, out) != 0) return ::testing::AssertionFailure() << "not read";
  if (!out->a || !out->b) return ::testing::AssertionFailure() << "a record is missing";
  if (out->a->id != 5 || out->b->id != 6 || out->b->more != 9)
    return ::testing::AssertionFailure() << "read " << out->a->id << " " << out->b->id << " " << out->b->more;
  return ::testing::AssertionSuccess();
}

TEST_F(Bodies, DisplayListRecordsAreCarvedFromTheListsBlocks) {
  // No list being read: the records come from the heap.
  Pair pair{};
  ASSERT_TRUE(read_pair(&pair));
  rlsmem(pair.a);
  rlsmem(pair.b);

  vyk_bind_as("get_ugc_dl_data", &list_blocks);
  ugc_startup();
  const struct Case {
    const char* name;
    int pending;    // size set for the first record, 0 none
    ptrdiff_t gap;  // from the first record to the second
  } kCases[] = {
      {"the record's own size", 0, static_cast<ptrdiff_t>(sizeof(Leaf))},
      {"a pending size", 40, 40},
      {"an odd pending size", 41, 48},
      {"sizes keep the records aligned", 42, 48},
      {"never less than the record fills", 4, static_cast<ptrdiff_t>(sizeof(Leaf))},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    g_list = ListBlocks{};
    if (c.pending) ugc_set_next_dl_block_size(c.pending);
    pair = Pair{};
    ASSERT_TRUE(read_pair(&pair));
    EXPECT_EQ(g_list.asked, (std::vector<std::string>{"a", "b"}));
    ASSERT_NE(g_list.blocks, nullptr);
    ASSERT_EQ(XAR_COUNT(&g_list.blocks), 1);
    EXPECT_EQ(reinterpret_cast<char*>(pair.a), g_list.blocks[0].memory);
    EXPECT_EQ(reinterpret_cast<char*>(pair.b) - reinterpret_cast<char*>(pair.a), c.gap);
    EXPECT_EQ(g_list.blocks[0].used, c.gap + static_cast<ptrdiff_t>(sizeof(Leaf)));
    free_list_blocks();
  }
}


// The pieces of the copy and the compare that callers use on their own.
TEST_F(Bodies, FieldArrayAndShapeHelpers) {
  // One value by its member's kind.
  {
    double d = 2.5, dd = 0;
    EXPECT_EQ(ugc_copy_field(&d, &g_mesh_members[1], &dd), 1);
    EXPECT_EQ(dd, 2.5);
    char name[24] = "in place", back[24];
    std::memset(back, 'x', sizeof back);
    EXPECT_EQ(ugc_copy_field(name, &g_mesh_members[3], back), 1);
    EXPECT_STREQ(back, "in place");
    const char* text = "pointed";
    char* copy = nullptr;
    EXPECT_EQ(ugc_copy_field(&text, &g_mesh_members[11], &copy), 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, "pointed");
    rlsmem(copy);
    const char* none = nullptr;
    copy = reinterpret_cast<char*>(1);
    EXPECT_EQ(ugc_copy_field(&none, &g_mesh_members[11], &copy), 1);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(ugc_copy_field(nullptr, &g_mesh_members[1], &dd), 0) << "a null source";
    Point p{}, q{};
    EXPECT_EQ(ugc_copy_field(&p, &g_mesh_members[8], &q), 0) << "a record has no value";
  }
  // An array through a pointer, made deep; an array in place came with the record.
  Mesh m;
  fill(&m);
  Mesh c = m;
  c.idx = nullptr;
  c.points = nullptr;
  EXPECT_EQ(ugc_copy_array(&m, &g_mesh, &g_mesh_members[6], &c), 1);
  ASSERT_NE(c.idx, nullptr);
  EXPECT_NE(c.idx, m.idx);
  EXPECT_EQ(c.idx[3], 2);
  EXPECT_EQ(ugc_copy_array(&m, &g_mesh, &g_mesh_members[8], &c), 1);
  ASSERT_NE(c.points, nullptr);
  EXPECT_EQ(XAR_COUNT(&c.points), 3);
  EXPECT_EQ(ugc_copy_array(&m, &g_mesh, &g_mesh_members[7], &c), 1);
  // A nested copy is a copy; the compare at a level finds what differs.
  Node* list = nullptr;
  EXPECT_EQ(ugc_copystruct_nested(m.list, &m, &g_mesh_members[9], &list), 0);
  ASSERT_NE(list, nullptr);
  EXPECT_NE(list, m.list);
  EXPECT_EQ(ugc_diff(&g_mesh_members[9], m.list, list, &m, &c, 1, 1, 0), 0);
  list->next->id = 9;
  EXPECT_NE(ugc_diff(&g_mesh_members[9], m.list, list, &m, &c, 1, 1, 0), 0);
  ugc_free_struct(&g_mesh_members[9], list, 1);
  rlsmem(c.idx);
  XAR_FREE(&c.points);
  ugc_free_struct(&g_mesh, &m, 0);

  // Further extents from the member, products up to the first zero.
  const struct Shape {
    int32_t dims[4];
    int copied;
    int32_t extents[4];
    int64_t product;
  } kShapes[] = {
      {{8, 0, 0, 0}, 0, {5, 0, 0, 0}, 5},
      {{8, 3, 0, 0}, 1, {5, 3, 0, 0}, 15},
      {{8, 3, 2, 4}, 3, {5, 3, 2, 4}, 120},
      {{8, 3, 0, 4}, 1, {5, 3, 0, 0}, 15},
  };
  for (const Shape& sh : kShapes) {
    DD_TABLE e{.name = "e", .flags = DD_INT | DD_XAR};
    std::memcpy(e.dims, sh.dims, sizeof e.dims);
    int32_t ext[4] = {5, 0, 0, 0};
    EXPECT_EQ(ugc_member_dims(&e, ext), sh.copied);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ext[k], sh.extents[k]) << k;
    EXPECT_EQ(ugc_dims_product(ext), sh.product);
  }
}

// ---- XML bodies through a host's document ----

// The host's document: elements with a name, a value and an array-length
// attribute. Writing adds to the active element; a record's or an array's
// element stays active until popped. Reading: a first move enters the
// current element (the document at first), a later one goes to the next
// element beside it, a pop leaves the element entered last.
struct XmlNode {
  std::string name, value, arrlen;
  std::vector<std::unique_ptr<XmlNode>> kids;
};
struct XmlDoc {
  XmlNode root;
  bool reading = false;
  std::vector<XmlNode*> active;  // writing
  struct Pos {
    XmlNode* in;
    size_t at;
  };
  std::vector<Pos> entered;  // reading
  XmlNode* current() {
    if (entered.empty()) return nullptr;
    const Pos& p = entered.back();
    return p.at < p.in->kids.size() ? p.in->kids[p.at].get() : nullptr;
  }
};
XmlDoc* g_doc = nullptr;

int doc_add(ugc_file*, const char* name, const char* value, int, DD_TABLE* entry) {
  XmlNode* parent = g_doc->active.empty() ? &g_doc->root : g_doc->active.back();
  auto n = std::make_unique<XmlNode>();
  n->name = name ? name : "";
  const bool shape = entry && (entry->flags & DD_ANY_ARRAY) && value && value[0] == '[';
  (shape ? n->arrlen : n->value) = value ? value : "";
  XmlNode* raw = n.get();
  parent->kids.push_back(std::move(n));
  if (shape || (entry && dd_kind(entry) == DD_RECORD)) g_doc->active.push_back(raw);
  return 0;
}
int doc_pop(ugc_file*) {
  if (!g_doc->reading && !g_doc->active.empty()) g_doc->active.pop_back();
  if (g_doc->reading && !g_doc->entered.empty()) g_doc->entered.pop_back();
  return 0;
}
int doc_move(ugc_file*, int first) {
  if (first) {
    static XmlNode empty;
    XmlNode* into = g_doc->entered.empty() ? &g_doc->root : g_doc->current();
    g_doc->entered.push_back({into ? into : &empty, 0});
    return g_doc->current() ? 0 : 4;
  }
  if (g_doc->entered.empty() || !g_doc->current()) return 4;
  ++g_doc->entered.back().at;
  return g_doc->current() ? 0 : 4;
}
int doc_name(ugc_file*, char* out) {
  std::snprintf(out, UGC_XML_TEXT_MAX, "%s", g_doc->current() ? g_doc->current()->name.c_str() : "");
  return 0;
}
int doc_value(ugc_file*, char* out) {
  std::snprintf(out, UGC_XML_TEXT_MAX, "%s", g_doc->current() ? g_doc->current()->value.c_str() : "");
  return 0;
}
int doc_arrlen(ugc_file*, char* out) {
  std::snprintf(out, 256, "%s", g_doc->current() ? g_doc->current()->arrlen.c_str() : "");
  return 0;
}
int doc_visit(ugc_file*, int (*visit)(const char*, int, DD_TABLE*, void*), DD_TABLE* entry,
              void* structure) {
  XmlNode* n = g_doc->current();
  if (!n) return 0;
  int i = 0;
  for (const auto& k : n->kids) visit(k->value.c_str(), i++, entry, structure);
  return i;
}

struct CursorName {
  const char* name;
  VykFunc fn;
};
const CursorName kCursor[] = {
    {"xmldoc_add_ent_and_value", reinterpret_cast<VykFunc>(&doc_add)},
    {"xmldoc_pop_active_node", reinterpret_cast<VykFunc>(&doc_pop)},
    {"xmldoc_move_to_next_node", reinterpret_cast<VykFunc>(&doc_move)},
    {"xmldoc_get_cur_element_name", reinterpret_cast<VykFunc>(&doc_name)},
    {"xmldoc_get_cur_element_value", reinterpret_cast<VykFunc>(&doc_value)},
    {"xmldoc_get_active_arrlen_attr", reinterpret_cast<VykFunc>(&doc_arrlen)},
    {"xmldoc_visit_array_nodes", reinterpret_cast<VykFunc>(&doc_visit)},
};

// Binds (or unbinds) the host's cursor; the data-file layer takes the table
// at start-up.
void bind_cursor(bool on) {
  for (const CursorName& c : kCursor) vyk_rebind(c.name, on ? c.fn : nullptr, nullptr);
  ugc_startup();
}

// The mesh is the one dictionary registered for XML bodies here.
void register_mesh_for_xml() {
  int row = 0;
  if (!xml_ddt_find_by_table(&g_mesh, &row)) {
    ASSERT_EQ(xml_ddt_register_entry("XmlServersInfo", &g_mesh), 0);
  }
}

ugc_file* open_xml_output(const std::string& name) {
  ugc_set_next_body_mode(4);
  std::u16string p = wide(path_of(name));
  return ugc_open_output(p.c_str(), 7, 1268, nullptr, nullptr, nullptr);
}

TEST_F(Bodies, XmlBodyRoundTripsThroughTheHostsDocument) {
  register_mesh_for_xml();
  XmlDoc doc;
  g_doc = &doc;
  bind_cursor(true);
  Mesh m;
  fill(&m);
  ugc_file* out = open_xml_output("xml_mesh.ugc");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(ugc_writestruct(out, 0, &g_mesh, &m, 0), 0);
  EXPECT_EQ(ugc_close_write(out), 0);
  // Every element the walk entered was left again.
  EXPECT_TRUE(doc.active.empty());
  ASSERT_EQ(doc.root.kids.size(), 1u);
  const XmlNode& mesh = *doc.root.kids[0];
  EXPECT_EQ(mesh.name, "Mesh");
  // Packed arrays are "entry" elements under the array's own element, whose
  // shape is its attribute; records of a list stand side by side.
  std::vector<std::string> names;
  for (const auto& k : mesh.kids) names.push_back(k->name);
  EXPECT_EQ(names, (std::vector<std::string>{"kind", "scale", "weight", "name", "label", "idx",
                                             "fixed", "points", "list", "next", "next", "next",
                                             "flags", "note"}));
  const XmlNode& idx = *mesh.kids[5];
  EXPECT_EQ(idx.arrlen, "[5]");
  ASSERT_EQ(idx.kids.size(), 5u);
  EXPECT_EQ(idx.kids[3]->name, "entry");
  EXPECT_EQ(idx.kids[3]->value, "2");
  EXPECT_EQ(mesh.kids[7]->arrlen, "[3]");
  EXPECT_EQ(mesh.kids[7]->kids.size(), 3u);
  // The list's records follow one another, the last link "NULL".
  ASSERT_EQ(mesh.kids[8]->kids.size(), 1u);
  EXPECT_EQ(mesh.kids[9]->kids[0]->value, "2");
  EXPECT_EQ(mesh.kids[11]->value, "NULL");

  doc.reading = true;
  Mesh back;
  std::memset(&back, 0, sizeof back);
  EXPECT_EQ(read_mesh("xml_mesh.ugc", &back), 0);
  EXPECT_EQ(ugc_diff_structs(&g_mesh, &m, &back, 1, 0), 0);
  ASSERT_NE(back.list, nullptr);
  ASSERT_NE(back.list->next, nullptr);
  ASSERT_NE(back.list->next->next, nullptr);
  EXPECT_EQ(back.list->next->next->id, 3);
  EXPECT_EQ(back.list->next->next->next, nullptr);
  EXPECT_EQ(doc.entered.size(), 1u) << "the reader left each element it entered";

  // An array whose element count differs from its shape is a damaged body.
  doc.root.kids[0]->kids[5]->kids.pop_back();
  doc.entered.clear();
  Mesh cut;
  std::memset(&cut, 0, sizeof cut);
  EXPECT_EQ(read_mesh("xml_mesh.ugc", &cut), UGC_E_DAMAGED);
  ugc_free_struct(&g_mesh, &cut, 0);

  ugc_free_struct(&g_mesh, &m, 0);
  ugc_free_struct(&g_mesh, &back, 0);
  bind_cursor(false);
  g_doc = nullptr;
  ugc_set_error(0);
}

// Without a host the same file is opened, but its records are neither
// written nor read; a dictionary not registered for XML stops the walk at
// the top-level record whatever the host.
TEST_F(Bodies, XmlBodyWithoutHostOrRegistrationEndsInAStatus) {
  register_mesh_for_xml();
  bind_cursor(false);
  Mesh m;
  fill(&m);
  const struct Case {
    const char* name;
    DD_TABLE* dd;
    bool host;
    int read;  // the read's status
  } kCases[] = {
      {"registered, no host", &g_mesh, false, UGC_XML_NOT_AVAILABLE},
      {"not registered, no host", &g_point_members[0], false, UGC_XML_NOT_AVAILABLE},
      {"not registered, a host", &g_point_members[0], true, UGC_READ_FAULT},
  };
  DD_TABLE point = {.name = "Point", .flags = DD_RECORD, .size = sizeof(Point),
                    .members = g_point_members, .member_count = 2};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DD_TABLE* dd = c.dd == &g_mesh ? &g_mesh : &point;
    XmlDoc doc;
    g_doc = &doc;
    bind_cursor(c.host);
    ugc_set_error(0);
    ugc_file* out = open_xml_output("xml_refused.ugc");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(ugc_writestruct(out, 0, dd, dd == &g_mesh ? static_cast<void*>(&m) : &m.points[0], 0), -1);
    ugc_close(out);
    EXPECT_TRUE(doc.root.kids.empty());
    // The file itself, with no record in it.
    ugc_set_error(0);
    out = open_xml_output("xml_refused.ugc");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(ugc_close_write(out), 0);
    doc.root.kids.push_back(std::make_unique<XmlNode>());
    doc.root.kids[0]->name = dd->name;
    doc.reading = true;
    ugc_set_error(0);
    std::vector<unsigned char> back(static_cast<size_t>(dd->size), 0);
    EXPECT_EQ(read_record("xml_refused.ugc", dd, back.data()), c.read);
    ugc_free_struct(dd, back.data(), 0);
  }
  bind_cursor(false);
  g_doc = nullptr;
  ugc_free_struct(&g_mesh, &m, 0);
  ugc_set_error(0);
}

// ---- Top-level reads, level ids and the read guard ----

TEST_F(Bodies, TopLevelReadFillsTheRecordARetrievalPrepared) {
  Mesh m;
  fill(&m);
  DD_TABLE list = g_mesh_members[9];  // the node list, a pointer record
  write_mesh("toplevel.ugc", 0, 0, &m);
  Node prepared{};
  for (bool with_retrieval : {false, true}) {
    SCOPED_TRACE(with_retrieval ? "a retrieval under way" : "none");
    DbmsOpRetrCurrent cur{nullptr, nullptr, &prepared};
    dbmsop_retr_set_current(with_retrieval ? &cur : nullptr);
    std::u16string p = wide(path_of("toplevel.ugc"));
    ugc_file* f = ugc_open_input(p.c_str(), 7, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(f, nullptr);
    const char* text = nullptr;
    // Up to the list's line, then the list read as a top-level record.
    ASSERT_EQ(ugc_read_level_line(f, 0, &text), 0);
    while (ugc_read_level_line(f, 1, &text) == 0 && std::strncmp(text, "list", 4) != 0) {
    }
    ASSERT_NE(text, nullptr);
    Node* got = nullptr;
    EXPECT_EQ(ugc_readstruct_toplevel(f, 2, &list, &got), 0);
    ugc_close(f);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->id, 1);
    EXPECT_EQ(got == &prepared, with_retrieval);
    if (got != &prepared) ugc_free_struct(&list, got, 1);
    else ugc_free_struct(&list, got, 0);
  }
  dbmsop_retr_set_current(nullptr);
  ugc_free_struct(&g_mesh, &m, 0);
}

TEST_F(Bodies, LevelIdsFollowTheMembersOfAFlaggedRecord) {
  Mesh m;
  fill(&m);
  write_mesh("levid.ugc", 0, 0, &m);
  DD_TABLE flagged = g_mesh;
  flagged.flags |= DD_TOC_LEVID;
  std::u16string p = wide(path_of("levid.ugc"));
  ugc_file* f = ugc_open_input(p.c_str(), 7, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(f, nullptr);
  // This file type keeps no table; the read sets the level ids of one.
  if (!f->toc) ugc_init_toc_struct(f);
  ASSERT_NE(f->toc, nullptr);
  UgcToc* toc = f->toc;
  if (toc->blocks.empty()) toc->blocks.push_back(UgcTocBlock{});
  const char* first = nullptr;
  ASSERT_EQ(ugc_read_level_line(f, 0, &first), 0);
  Mesh back;
  std::memset(&back, 0, sizeof back);
  EXPECT_EQ(ugc_readstruct(f, 1, &flagged, &back), 0);
  // The last member line was "note", member 11.
  EXPECT_STREQ(toc->blocks.back().levid, "2 12 ");
  ugc_close(f);
  ugc_free_struct(&g_mesh, &back, 0);
  ugc_free_struct(&g_mesh, &m, 0);
}

int g_faults_left = 0;
int faulting_after_read(void*, DD_TABLE*, ugc_file*, int) {
  return g_faults_left-- > 0 ? UGC_READ_FAULT : 0;
}

// Writes the mesh into a binary body behind one text line, as the
// tagged portions do, and reads it back as the first record.
void write_mesh_binary(const std::string& name, Mesh* m) {
  std::u16string p = wide(path_of(name));
  ugc_file* f = ugc_open_output(p.c_str(), 7, 1268, nullptr, nullptr, nullptr);
  ASSERT_NE(f, nullptr);
  ugc_put_text(f, "0 binary\n");
  f->flags |= UGC_F_BINARY;
  EXPECT_EQ(ugc_writestruct(f, 0, &g_mesh, m, 0), 0);
  f->flags &= ~UGC_F_BINARY;
  ugc_put_text(f, "\n");
  EXPECT_EQ(ugc_close_write(f), 0);
}
int read_binary_record(const std::string& name, DD_TABLE* dd, void* out) {
  std::u16string p = wide(path_of(name));
  ugc_file* f = ugc_open_input(p.c_str(), 7, nullptr, nullptr, nullptr, nullptr);
  if (!f) return -1;
  f->flags |= UGC_F_BINARY;
  int rc = ugc_readstruct(f, 1, dd, out);
  f->flags &= ~UGC_F_BINARY;
  ugc_close(f);
  return rc;
}

// A hook that meets data it cannot accept ends that read with 26, in both
// body encodings; the next read of the file works.
TEST_F(Bodies, AFaultEndsTheReadAndTheNextReadWorks) {
  Mesh m;
  fill(&m);
  DD_TABLE faulting = g_mesh;
  faulting.after_read = faulting_after_read;
  for (int binary : {0, 1}) {
    SCOPED_TRACE(binary ? "binary body" : "text body");
    const std::string name = binary ? "fault_bin.ugc" : "fault_text.ugc";
    if (binary)
      write_mesh_binary(name, &m);
    else
      write_mesh(name, 0, 0, &m);
    auto read = [&](Mesh* back) {
      std::memset(back, 0, sizeof *back);
      ugc_set_error(0);
      return binary ? read_binary_record(name, &faulting, back) : read_record(name, &faulting, back);
    };
    Mesh back;
    g_faults_left = 1;
    EXPECT_EQ(read(&back), UGC_READ_FAULT);
    ugc_free_struct(&g_mesh, &back, 0);
    EXPECT_EQ(read(&back), 0);
    EXPECT_EQ(ugc_diff_structs(&g_mesh, &m, &back, 1, 0), 0);
    ugc_free_struct(&g_mesh, &back, 0);
  }
  // Outside a read the handler has no read to end, but the status is set.
  EXPECT_EQ(ugc_readstruct_crash_wrapper("test", "bad data"), 1);
  EXPECT_EQ(ugc_get_error(), UGC_READ_FAULT);
  EXPECT_EQ(ugc_readstruct_signal_setup(), 0);
  ugc_set_error(0);
  ugc_free_struct(&g_mesh, &m, 0);
}

}  // namespace
