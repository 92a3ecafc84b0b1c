// Directory name listing: order of versioned names, filters, the arena.
#include <cstring>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "coretools/wstr.h"
#include "fileaccess/tests/hfz_std_test_util.h"
#include "fileaccess/vyk_dirent.h"
#include "basictk/baselib/wchar16.h"

namespace {

// Folds the comparator's result to -1, 0 or 1, because comp_d_name can pass on whatever wstr_cmp
// returns and only its sign matters. strcpy checks no bounds, so a and b have to fit the name
// field.
int order_of(const char* a, const char* b) {
  vyk_dirent x{}, y{};
  x.length = static_cast<uint16_t>(std::strlen(a));
  std::strcpy(x.name, a);
  y.length = static_cast<uint16_t>(std::strlen(b));
  std::strcpy(y.name, b);
  int r = comp_d_name(&x, &y);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Copies the names into strings because the entry array and the entries are shared by every
// listing: the next vyk_dirent_list call reuses both. A failed listing returns -1, so the loop
// runs zero times and the result is empty; count is what tells failure from an empty directory.
std::vector<std::string> list_names(const std::string& dir, VykDirentFilter filter = nullptr,
                                    void* argument = nullptr, int* count = nullptr) {
  vyk_dirent** entries = nullptr;
  std::u16string w = wchar16_from_narrow(dir.c_str());
  int n = vyk_dirent_list(w.c_str(), &entries, filter, comp_d_name, argument, nullptr);
  if (count) *count = n;
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.emplace_back(entries[i]->name, entries[i]->length);
  return out;
}

// A filter keeps a name by returning non-zero. It sees the bare name including its version, so
// "a.prt" and "a.prt.10" both pass.
int keep_prt(const wchar16*, const wchar16* name, void*, void*) {
  return wchar16_to_narrow(name).find(".prt") != std::string::npos;
}

}  // namespace

TEST(CompDName, VersionsInNumericOrder) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // "a.prt.2" splits into base "a.prt" and version 2, so it sorts before version 10 although "1"
  // precedes "2" as text. "x.1" and "x.01" both give base "x" and version 1, hence equal.
  const Case kCases[] = {
      {"a.prt.2", "a.prt.10", -1},  // numeric, not textual
      {"a.prt", "a.prt.1", -1},     // unversioned is version 0 of the same base
      {"a.prt.1", "a.prt", 1},
      {"a.prt.0", "a.prt", 1},      // both version 0: whole texts compared
      {"a.prt.3", "a.prt.3", 0},
      {"a.prt.9", "b.prt.1", -1},   // base names first
      {"B", "a", -1},               // 16-bit values: upper case before lower
      {"x.1", "x.01", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(order_of(c.a, c.b), c.order);
  }
}

TEST(DirentList, SortsFiltersAndSkipsLongNames) {
  TempDir dir;
  for (const char* n : {"a.prt.10", "a.prt.2", "a.prt", "b.asm", "c.prt.1"}) write_file(dir / n, "");
  // The listing drops a name longer than VYK_DIRENT_NAME_MAX instead of cutting it: the 74 x's
  // must vanish while the 73 y's stay.
  write_file(dir / std::string(74, 'x'), "");
  write_file(dir / std::string(73, 'y'), "");
  std::vector<std::string> all = list_names(dir.path());
  std::vector<std::string> want = {"a.prt", "a.prt.2", "a.prt.10", "b.asm", "c.prt.1",
                                   std::string(73, 'y')};
  // The listing may or may not show "." and ".."; the names must be these.
  std::vector<std::string> got;
  for (const std::string& n : all)
    if (n != "." && n != "..") got.push_back(n);
  EXPECT_EQ(got, want);

  // Only provides a non-null argument to hand through; keep_prt ignores it.
  int marker = 0;
  EXPECT_EQ(list_names(dir.path(), keep_prt, &marker),
            (std::vector<std::string>{"a.prt", "a.prt.2", "a.prt.10", "c.prt.1"}));
}

TEST(DirentList, EmptyMissingAndNullOutput) {
  TempDir dir;
  // Starts at a value the listing never returns, so the 0 below proves that count was written.
  int n = -5;
  std::vector<std::string> names = list_names(dir.path(), keep_prt, nullptr, &n);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(names.empty());
  list_names(dir / "missing", nullptr, nullptr, &n);
  EXPECT_EQ(n, -1);
  std::u16string w = wchar16_from_narrow(dir.path().c_str());
  // A null output is refused before the directory is opened, so even an existing path gives -1.
  EXPECT_EQ(vyk_dirent_list(w.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}

TEST(DirentArena, BlockSizesGrowthAndOverflow) {
  EXPECT_EQ(vyk_dirent_block_size(0), 5000);
  EXPECT_EQ(vyk_dirent_block_size(1), 10001);
  EXPECT_EQ(vyk_dirent_block_size(2), 15000);

  vyk_dirent_release_all();
  std::string name(VYK_DIRENT_NAME_MAX, 'n');
  // Entries stay readable across block changes.
  std::vector<vyk_dirent*> made;
  // A 73-character name moves the cursor by 73 + 4, rounded up to 78 bytes. Block 0 then takes at
  // most 64 such entries and block 1 at most 128, so 200 entries must reach a third block.
  for (int i = 0; i < 200; ++i) made.push_back(vyk_dirent_new(name.c_str()));
  EXPECT_GE(vyk_dirent_block_count(), 3);
  for (vyk_dirent* e : made) {
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->length, VYK_DIRENT_NAME_MAX);
    ASSERT_EQ(std::string(e->name), name);
  }
  wchar16 w[VYK_DIRENT_NAME_MAX + 1];
  EXPECT_EQ(wstr_len(vyk_dirent_name_w(w, made.back())), VYK_DIRENT_NAME_MAX);

  testing::internal::CaptureStdout();
  vyk_dirent* last = nullptr;
  int calls = 0;
  // Ends at the first null, which is the overflow; the call limit only stops the loop if that
  // never comes.
  do {
    last = vyk_dirent_new(name.c_str());
  } while (last != nullptr && ++calls < 100000);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(last, nullptr);
  EXPECT_NE(printed.find("allocate_vyk_dirent:Directory too large !"), std::string::npos);
  EXPECT_EQ(vyk_dirent_block_count(), 1);  // block 0 kept, the rest released
  // After an overflow the arena starts again at the beginning of block 0, so this entry overwrites
  // what was there. The pointers in made must not be read from here on.
  EXPECT_NE(vyk_dirent_new("again"), nullptr);
  vyk_dirent_release_all();
}

TEST(DirentList, InsertAndAddPlaceEntries) {
  TempDir dir;
  write_file(dir / "m.prt", "");
  vyk_dirent** entries = nullptr;
  // The temporary wide string lives until the end of the full expression, so the pointer from
  // c_str() stays valid during the call.
  int n = vyk_dirent_list(wchar16_from_narrow(dir.path().c_str()).c_str(), &entries, keep_prt, nullptr,
                          nullptr, nullptr);
  ASSERT_EQ(n, 1);
  vyk_dirent* front = vyk_dirent_new_w(u"front");
  vyk_dirent* back = vyk_dirent_new("back");
  // The second argument is a flag, not an index: 0 puts the entry first, non-zero puts it last.
  // Each call rewrites entries, since growing the array may move it.
  vyk_dirent_list_add(&entries, 0, &front);
  vyk_dirent_list_add(&entries, 1, &back);
  ASSERT_EQ(vyk_dirent_list_count(), 3);
  EXPECT_STREQ(entries[0]->name, "front");
  EXPECT_STREQ(entries[1]->name, "m.prt");
  EXPECT_STREQ(entries[2]->name, "back");
}
