/*
 * Checks the lookup tables and small helpers under the data file code: settings, subtypes, the
 * header line parser and writer, dictionary entries and portion keys. Most tests call a function
 * with literal input and compare its status or text, while the header test also parses what it has
 * written. The dictionary tests share the tables g_rec and g_members, and the lookups there depend
 * on the order of the calls. Memory handed out by the tested functions is released by the test
 * that asked for it.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_header.h"
#include "ugc/ugc_keys.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_subtype.h"

namespace {

TEST(Settings, CompatibilityNumbersAndOneShotSettings) {
  EXPECT_EQ(get_long_term_comp_num_in(39), 260);
  EXPECT_EQ(get_long_term_comp_num_in(1), 540);
  EXPECT_EQ(get_long_term_comp_num_out(4), 540);
  EXPECT_EQ(get_long_term_comp_num_in(29), 0);  // a pseudo type: not named
  EXPECT_EQ(get_long_term_comp_num_in(-1), 0);
  EXPECT_EQ(ugc_current_release(), 1268);
  // A body mode set here serves one take: the first answers the 0 just set and the second is back
  // at the default 1.
  ugc_set_next_body_mode(0);
  EXPECT_EQ(ugc_take_next_body_mode(), 0);
  EXPECT_EQ(ugc_take_next_body_mode(), 1);
  std::string long_text(300, 'b');
  ugc_set_banner(long_text.c_str());
  EXPECT_EQ(std::strlen(ugc_get_banner()), 255u);
  // The banner outlives this test, so a short text replaces the 255 letters before other tests
  // run.
  ugc_set_banner("Vyk/zom data file");
}

TEST(Settings, ValueItems) {
  ugc_value_item item{};
  item.kind = 4;
  item.value = 8;
  item.length = 100;  // more than the block holds: the copy stays inside it
  char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  item.data = bytes;
  int kind = 0, length = 0;
  void* data = nullptr;
  EXPECT_EQ(ugc_value_copy(&item, &kind, &length, &data), 0);
  EXPECT_EQ(length, 8);
  EXPECT_EQ(std::memcmp(data, bytes, 8), 0);
  // The copy belongs to the caller, which releases it here.
  rlsmem(data);
  // A missing length pointer and, below, a missing item are both answered with status 100.
  EXPECT_EQ(ugc_value_get(&item, &kind, nullptr, &data, 1), 100);
  EXPECT_EQ(ugc_value_get(nullptr, &kind, &length, &data, 1), 100);
}

TEST(Subtypes, NamesLabelsAndLists) {
  EXPECT_EQ(ugc_subtype_from_name("SKEL_MODEL"), 18);
  // Names match by exact case, and an unknown or empty name gives -1. Zero would not do as the
  // failure answer if it can be read as a subtype, so callers must test for a negative number.
  EXPECT_EQ(ugc_subtype_from_name("skel_model"), -1);
  EXPECT_EQ(ugc_subtype_from_name(""), -1);
  EXPECT_STREQ(ugc_subtype_name(22), "");
  EXPECT_EQ(ugc_subtype_label(1, 22)[0], 0);
  EXPECT_TRUE(ugc_subtype_allowed(37, 6));
  EXPECT_FALSE(ugc_subtype_allowed(2, 6));
  int* list = nullptr;
  // The answer is the number of entries, and the list comes back as an expandable array that the
  // caller frees with XAR_FREE. An unknown type such as 99 answers 0 and sets the list to null.
  EXPECT_EQ(ugc_subtypes_of_type(37, &list), 10);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list[1], 17);
  XAR_FREE(&list);
  EXPECT_EQ(ugc_subtypes_of_type(99, &list), 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(ugc_default_subtype(10030), 18);
}

TEST(Header, TypeTableLookups) {
  EXPECT_EQ(ugc_type_from_name("SECTION_CUT"), 3);  // prefix rule
  EXPECT_EQ(ugc_type_obj_type(3), 16);               // first of the three rows
  EXPECT_EQ(ugc_type_from_name("NOSUCH"), 0);
  EXPECT_STREQ(ugc_type_name(50), "INST_PART");
  EXPECT_EQ(ugc_file_type_of_name("MARKUP"), 116);
  EXPECT_TRUE(ugc_is_header_magic("#*PROJECT"));
  EXPECT_FALSE(ugc_is_header_magic("#UGC:2"));
  const struct Case {
    uint64_t bytes;
    const char* text;
  } kSizes[] = {{1023, "1023 bytes"},
                {1024, "1 Kbytes"},
                {1048576, "1 Mbytes"},
                {2147483648ull, "2 Gbytes"}};
  // The unit changes exactly at the power of two: 1023 is still bytes, 1024 is 1 Kbytes, 1024 *
  // 1024 = 1048576 is 1 Mbytes, and 2147483648 is twice 2^30, hence 2 Gbytes.
  for (const Case& c : kSizes) EXPECT_STREQ(ugc_format_size(c.bytes), c.text);
}

TEST(Header, ParsesLinesAndContinuations) {
  const struct Case {
    const char* line;
    int converted;
    int version;
    int64_t toc_pos;
  } kCases[] = {
      {"#UGC:2 PART 1268 540 0 1 1 0 0 0 0000abcd \\", 11, 2, 0xabcd},
      {"#UGC:2 PART 959 540 0 1 1 0 0 0 \\", 10, 2, -1},
      {"#UGC:1 PART 1268 540 0 1 1 0000002f @0    0    ", 8, 1, 0x2f},
      {"#UGC PART 100 A 1 2 3 4 5", 7, 0, -1},
      {"#UGC PART", 2, 0, -1},
      {"#UGC:2 PART 1268 999999999999999 0", 3, 2, -1},  // an over-long number stops the scan
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    // The fields start at zero for each line, so a toc_pos of -1 must have been set by the parser
    // to say that no position was found. The position is read as hexadecimal: 0000002f gives 47.
    UgcHeaderFields h{};
    EXPECT_EQ(ugc_hdr_parse_line(c.line, &h), c.converted);
    EXPECT_EQ(h.version, c.version);
    EXPECT_EQ(h.toc_pos, c.toc_pos);
  }
  UgcMeta meta{};
  UgcHeaderFields h{};
  const char* text =
      "#UGC:2 PART 1268 540 0 1 1 0 0 0 00000000 \\\n"
      "#- UOBJ_ID 1 77 3                                                   \\\n"
      "#- REVS 3,abcdef                                                    \\\n"
      "#-END_OF_UGC_HEADER\n";
  // The answer still counts only the fields of the first line, 11 of them; the continuation lines
  // fill h and meta without adding to it. The key word 77 is the second number of UOBJ_ID, and the
  // count 3 before the comma takes "abc" out of "abcdef".
  EXPECT_EQ(ugc_hdr_parse(text, &h, &meta), 11);
  EXPECT_EQ(h.key_word, 77);
  EXPECT_EQ(std::u16string(meta.revs), u"abc");
  // A counted text longer than the field is cut to the field.
  std::string big = "#UGC:2 PART 1268 540 0 1 1 0 0 0 00000000 \\\n#- RELL 255," +
                    std::string(250, 'r') + "\\\n";
  // Building the string stops at the first zero, so a size of 64 also shows that the cut text was
  // terminated.
  EXPECT_EQ(ugc_hdr_parse(big.c_str(), &h, &meta), 11);
  EXPECT_EQ(std::u16string(meta.rell).size(), 64u);
}

TEST(Header, WritesVersionTwoWithContinuationLines) {
  UgcMeta meta{};
  meta.present = (1u << 7) | (1u << 2);
  meta.uobj[0] = 1;
  meta.uobj[1] = 42;
  meta.uobj[2] = 3;
  std::u16string host = u"server";
  // The copy brings no terminating zero; the zeros that meta was initialised with end the host
  // name.
  std::copy(host.begin(), host.end(), meta.host);
  int numbers[4] = {540, 0, 1, 1};
  int len = 0;
  char* text = make_file_header_lines("#UGC", 2, "PART", 1268, numbers, 0x1234, &meta, nullptr, &len);
  ASSERT_NE(text, nullptr);
  std::string t(text);
  rlsmem(text);
  EXPECT_EQ(t.substr(0, t.find('\n')), "#UGC:2 PART 1268 540 0 1 1 0 0 0 00001234 \\");
  EXPECT_NE(t.find("\n#- HOST server"), std::string::npos);
  EXPECT_NE(t.find("#- UOBJ_ID 1 42 3"), std::string::npos);
  // The marker is 19 characters long and must be the very end of the text, with no line break
  // behind it.
  EXPECT_EQ(t.substr(t.size() - 19), "#-END_OF_UGC_HEADER");
  size_t a = t.find('\n') + 1;
  EXPECT_EQ(t.find('\n', a) - a, 70u);  // 69 characters and a backslash
  UgcHeaderFields h{};
  ugc_hdr_parse(t.c_str(), &h, nullptr);
  EXPECT_EQ(h.key_word, 42);
  // 0x100000000 needs nine hexadecimal digits, one more than the field has, so the writer refuses
  // with null instead of cutting the position.
  EXPECT_EQ(make_file_header_lines("#UGC", 2, "PART", 1268, numbers, 0x100000000ll, nullptr,
                                   nullptr, &len),
            nullptr);  // an origin past 4 GiB does not fit eight digits
}

struct Rec {
  int32_t n;
  double d[3][4];
  int16_t count;
  int32_t* values;
  char name[16];
  int32_t after;
};

// The "bad" row shares the offset of "values" but names "d", a double array, as its length field;
// it exists for the failing length query. Tests refer to these rows by index, so a new row belongs
// at the end, with member_count raised to match.
DD_TABLE g_members[] = {
    {.name = "n", .flags = DD_INT, .default_text = "7", .offset = offsetof(Rec, n)},
    {.name = "d", .flags = DD_DOUBLE | DD_FIXED, .default_text = "1.5", .dims = {3, 4},
     .offset = offsetof(Rec, d)},
    {.name = "count", .flags = DD_SHORT, .default_text = "0", .offset = offsetof(Rec, count)},
    {.name = "values", .flags = DD_INT | DD_COUNTED_PTR, .length_field = "count",
     .offset = offsetof(Rec, values)},
    {.name = "name", .flags = DD_STRING | DD_FIXED, .default_text = "none", .dims = {16},
     .offset = offsetof(Rec, name)},
    {.name = "bad", .flags = DD_INT | DD_COUNTED_PTR, .length_field = "d",
     .offset = offsetof(Rec, values)},
};
DD_TABLE g_rec = {.name = "Rec", .flags = DD_RECORD, .size = sizeof(Rec), .members = g_members,
                  .member_count = 6};

TEST(Dictionary, LookupsResumeAfterTheLastHit) {
  EXPECT_EQ(ugc_find_entry(&g_rec, "n"), &g_members[0]);
  EXPECT_EQ(ugc_find_entry(&g_rec, "n"), &g_members[0]);
  EXPECT_EQ(ugc_find_entry(&g_rec, "zzz"), nullptr);
  EXPECT_EQ(ugc_find_entry(&g_rec, "name"), &g_members[4]);
  // The last hit was row 4 and "d" is row 1, so the search has to go on from the top after the
  // last row.
  EXPECT_EQ(ugc_find_entry(&g_rec, "d"), &g_members[1]);  // wraps around
}

TEST(Dictionary, LengthsAddressesAndDefaults) {
  Rec r{};
  int32_t ext[4];
  ugc_get_effective_length(&g_rec, &g_members[1], &r, ext);
  EXPECT_EQ(ext[0], 3);
  EXPECT_EQ(ext[1], 4);
  EXPECT_EQ(ext[2], 0);
  r.count = 5;
  EXPECT_EQ(ugc_get_virtual_length(&g_rec, &g_members[3], &r), 5);
  EXPECT_EQ(ugc_get_virtual_length(&g_rec, &g_members[5], &r), -1);  // length field of kind double
  EXPECT_EQ(ugc_upd_arrl_dd(&g_rec, &g_members[3], &r, 9), 0);
  EXPECT_EQ(r.count, 9);
  // Index -1 asks for the member's own slot, here the address of the pointer, not of what it
  // points to.
  EXPECT_EQ(ugc_get_elem_addr(&g_members[3], &r, -1, nullptr, nullptr, 0), &r.values);
  // Subscripts {2, 1} in extents {3, 4} give the flat index 2 * 4 + 1 = 9, the tenth double of d.
  const int32_t sub[2] = {2, 1};
  EXPECT_EQ(ugc_get_elem_addr(&g_members[1], &r, 0, ext, sub, 1), &r.d[2][1]);
  EXPECT_EQ(ugc_alloc_array(&g_members[3], -1, &r), nullptr);
  EXPECT_EQ(r.values, nullptr);
  ASSERT_NE(ugc_alloc_array(&g_members[3], 4, &r), nullptr);
  rlsmem(r.values);
  ugc_set_defaults(&g_rec, &r, nullptr);
  EXPECT_EQ(r.n, 7);
  // A single default text fills the whole array, so the last element is the one checked.
  EXPECT_EQ(r.d[2][3], 1.5);
  EXPECT_STREQ(r.name, "none");
}

TEST(Dictionary, ReplaceKeepsTheOffset) {
  DD_TABLE rows[] = {{.name = "slot", .flags = DD_INT, .offset = 24}};
  DD_TABLE table = {.name = "T", .members = rows, .member_count = 1};
  DD_TABLE templ = {.name = "templ", .flags = DD_DOUBLE, .offset = 0};
  // The name, kind and other properties come from the template, but the offset 24 stays, since it
  // says where the member lives in the record. The empty new name leaves the template's name in
  // place.
  DD_TABLE* r = ugc_replace_entry(&table, "slot", &templ, "");
  ASSERT_EQ(r, &rows[0]);
  EXPECT_STREQ(r->name, "templ");
  EXPECT_EQ(r->offset, 24);
  EXPECT_EQ(dd_kind(r), DD_DOUBLE);
  EXPECT_EQ(ugc_replace_entry(&table, "missing", &templ, nullptr), nullptr);
}

TEST(Keys, TableOperations) {
  ugc_file* f = ugc_alloc_record(0);
  const uint32_t k1[4] = {1, 2, 3, 4}, k2[4] = {5, 6, 7, 8};
  EXPECT_EQ(ugc_put_portion_key(f, u"Beta", k1), 0);
  EXPECT_EQ(ugc_put_portion_key(f, u"alpha", k1), 0);
  // Answer 101 reports that an existing key was replaced, and the first word read back below is 5
  // from k2, not 1 from k1.
  EXPECT_EQ(ugc_put_portion_key(f, u"BETA", k2), 101);  // same name without case
  uint32_t got[4];
  ASSERT_EQ(ugc_get_portion_key(f, u"beta", got), 1);
  EXPECT_EQ(got[0], 5u);
  // "alpha" was put after "Beta" yet stands first, so the table is kept in name order without
  // regard to case.
  EXPECT_EQ(std::u16string(f->keys->members[0].tag), u"alpha");
  // This tag has 35 characters and is refused with 92.
  EXPECT_EQ(ugc_put_portion_key(f, u"a1234567890123456789012345678901234", k1), 92);
  EXPECT_EQ(ugc_get_portion_key(f, u"gamma", got), 0);
  ugc_close(f);
}

}  // namespace
