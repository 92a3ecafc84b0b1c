/*
 * Tests names of the form "ws||bolt.prt.3", the table of workspace entries and a lookup of the
 * product name through the binding layer. The cases share process-wide state and depend on their
 * order: the mode can be set only once, so the first case has to see it unset before the second
 * turns it on. The second case also removes the entries it adds. Building names needs no mode, so
 * those checks do not rely on it.
 */
#include "fileaccess/wksp.h"

#include <gtest/gtest.h>

#include <string>

#include "fileaccess/hfz_core_hooks.h"
#include "basictk/bind/vyk_bind.h"

namespace {

// Turns a null pointer into visible text, so a missing result fails the comparison instead of
// crashing and cannot pass for an empty string.
std::u16string S(const wchar16* w) { return w ? std::u16string(w) : u"(null)"; }

// The mode is set once per process: the unset case runs first.
TEST(Workspace, AWhileTheModeIsUnset) {
  EXPECT_EQ(wksp_is_qualified_name(u"ws||bolt.prt"), 0);
  EXPECT_EQ(wksp_entry_count(), 0);
  // Keeps anything the call prints out of the test log; the captured text is not checked.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(S(get_workspace_name()), u"");
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  wchar16 out[128];
  wchar16 *q = nullptr, *n = nullptr;
  // Without the mode, parsing answers 11 even for a well-formed name.
  EXPECT_EQ(wksp_parse_obj_name(u"ws||bolt.prt", &q, &n, nullptr, nullptr), 11);
  EXPECT_EQ(wksp_make_obj_name(u"ws", u"bolt(1)", u"prt", 3, out), 0);  // building needs no mode
  EXPECT_EQ(S(out), u"ws||bolt1.prt.3");
}

TEST(Workspace, BWithTheModeOn) {
  // The call with 0 does not use up the single setting: the call with 1 that follows still turns
  // qualified names on.
  EXPECT_EQ(wksp_set_mode(0), -1);
  EXPECT_EQ(wksp_set_mode(1), 0);  // set once
  EXPECT_EQ(wksp_mode_is_one(), 0);
  EXPECT_EQ(wksp_is_active(), 1);
  EXPECT_EQ(wksp_is_qualified_name(u"ws||bolt.prt"), 1);
  EXPECT_EQ(wksp_is_qualified_name(u"ws|bolt.prt"), 0);

  // Entries are ordered by the second word, smallest first, and equal values keep the order in
  // which they were added. Adding 5, 2, 5 therefore gives two, first5, second5.
  int data[WKSP_DATA_WORDS] = {1, 5};
  ASSERT_EQ(wksp_add_entry(u"first5", data), 0);
  data[1] = 2;
  ASSERT_EQ(wksp_add_entry(u"two", data), 0);
  data[1] = 5;
  ASSERT_EQ(wksp_add_entry(u"second5", data), 0);
  // The name alone makes a duplicate: data[1] is 5 here, while the stored entry has 2.
  EXPECT_EQ(wksp_add_entry(u"two", data), -5);
  data[0] = 0;
  EXPECT_EQ(wksp_add_entry(u"bad", data), -2);
  data[0] = 1;
  data[1] = -1;
  EXPECT_EQ(wksp_add_entry(u"bad", data), -2);
  EXPECT_EQ(wksp_entry_count(), 3);
  EXPECT_EQ(wksp_find_index(u"two"), 0);
  EXPECT_EQ(wksp_find_index(u"first5"), 1);
  EXPECT_EQ(wksp_find_index(u"second5"), 2);
  // The current workspace name is that of the entry at index 0.
  EXPECT_EQ(S(get_workspace_name()), u"two");
  // Clears the mark first, so the 1 read below can only come from the removal.
  wksp_set_changed(0);
  EXPECT_EQ(wksp_remove_entry(u"two"), 0);
  EXPECT_EQ(wksp_entries_changed(), 1);
  EXPECT_EQ(wksp_remove_entry(u"two"), -4);
  wksp_remove_entry(u"first5");
  wksp_remove_entry(u"second5");
  EXPECT_EQ(wksp_find_entry(u"second5"), nullptr);
  EXPECT_EQ(wksp_entry_count(), 0);

  wchar16 *q = nullptr, *n = nullptr, *e = nullptr, *v = nullptr;
  // The qualifier keeps its "||" here, while wksp_split_obj_name below gives the workspace without
  // it.
  ASSERT_EQ(wksp_parse_obj_name(u"ws||bolt.prt.3", &q, &n, &e, &v), 0);
  EXPECT_EQ(S(q), u"ws||");
  EXPECT_EQ(S(n), u"bolt");
  EXPECT_EQ(S(e), u"prt");
  EXPECT_EQ(S(v), u"3");
  wchar16 *ws = nullptr, *ne = nullptr;
  ASSERT_EQ(wksp_split_obj_name(u"ws||bolt.prt", &ws, &ne), 0);
  EXPECT_EQ(S(ws), u"ws");
  EXPECT_EQ(S(ne), u"bolt.prt");
  // 4 + 120 + 4 makes 128 characters; the name is well formed and is refused with 11 for its
  // length alone.
  std::u16string too_long = u"ws||" + std::u16string(120, 'x') + u".prt";
  EXPECT_EQ(wksp_parse_obj_name(too_long.c_str(), &q, &n, &e, &v), 11);
}

TEST(Workspace, BuildingNames) {
  struct Case {
    const wchar16* workspace;
    const wchar16* name;
    const wchar16* extension;
    int version;
    int status;
    const wchar16* want;
  };
  // Parentheses are dropped but their content stays, and a workspace already ending in "||" does
  // not get a second one. Without a name the extension is ignored; with neither workspace nor name
  // the status is 11 and the output is not compared.
  const Case kCases[] = {
      {u"ws", u"bolt(1)", u"prt", 3, 0, u"ws||bolt1.prt.3"},
      {u"ws||", nullptr, nullptr, 0, 0, u"ws||"},
      {u"ws", nullptr, u"prt", 0, 0, u"ws||"},
      {u"ws||", u"nut", u"asm", 0, 0, u"ws||nut.asm"},
      {nullptr, u"(a)b", u"prt", 0, 0, u"ab.prt"},
      {nullptr, nullptr, u"prt", 0, 11, u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.want, c.want + std::char_traits<char16_t>::length(c.want)));
    wchar16 out[128] = {0};
    EXPECT_EQ(wksp_make_obj_name(c.workspace, c.name, c.extension, c.version, out), c.status);
    if (c.status == 0) { EXPECT_EQ(S(out), c.want); }
  }
  // "ws||" + 110 + ".prt" is 118 characters, refused although out has room for 128.
  std::u16string big(110, 'x');
  wchar16 out[128];
  EXPECT_EQ(wksp_make_obj_name(u"ws", big.c_str(), u"prt", 0, out), 11);
  // The version is added only while the result stays short.
  std::u16string near(100, 'y');
  // The name alone is 104 characters and ".12345" would make it 110. The version is left out and
  // the status is still 0, so a caller cannot tell from the status that it is missing.
  ASSERT_EQ(wksp_make_obj_name(u"ws", near.c_str(), u"", 12345, out), 0);
  EXPECT_EQ(S(out), u"ws||" + near);

  wchar16 text[] = u"ws||";
  EXPECT_EQ(wksp_strip_qualifier(text), 1);
  EXPECT_EQ(S(text), u"ws");
  wchar16 single[] = u"ws|";
  EXPECT_EQ(wksp_strip_qualifier(single), 0);
  EXPECT_EQ(S(single), u"ws|");
}

TEST(Workspace, ProductNameReachesTheCoreByName) {
  // Comes before the calls by name. The typedef has to match the bound function exactly, because a
  // lookup by string cannot check the signature.
  hfz_install_core_hooks();
  typedef int (*Test)(const wchar16*);
  EXPECT_EQ(vyk_call_as<Test>("wksp_is_product_name")(u"Corvamesh"), 1);
  EXPECT_EQ(vyk_call_as<Test>("wksp_is_product_name")(u"corvamesh"), 0);
  EXPECT_EQ(S(wksp_product_name()), u"Corvamesh");
}

}  // namespace
