// Expandable arrays: layout, growth rule, operations and misuse.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/clump.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"

namespace {

// A null array gives an empty vector. XAR_COUNT wants the address of the array pointer, and the
// address of the parameter serves because counting doesn't move the array.
std::vector<int> ints(const int* a) {
  return a ? std::vector<int>(a, a + XAR_COUNT(&a)) : std::vector<int>{};
}

// Builds an array by single appends from an empty one. Each append gets &a because growth may move
// the block and update the pointer; the caller frees the result.
int* make(std::initializer_list<int> values, int step = 4) {
  auto* a = static_cast<int*>(xar_alloc(0, sizeof(int), step));
  for (int v : values) XAR_APPEND(&a, 1, &v);
  return a;
}

TEST(Xar, CreationLayout) {
  struct Case {
    const char* name;
    int count, elsize, step;
    int block_bytes, capacity, stored_step;
  };
  // A block is 8 bytes of header, the elements rounded up to 8 bytes, and 8 bytes of trailer. Ten
  // ints take 8 + 40 + 8 = 56. An empty int array has room for one element, which rounds up to 8
  // bytes: 24 in all and capacity 2.
  const Case kCases[] = {
      {"empty four-byte step 1 gets step 2 and room for one", 0, 4, 1, 24, 2, 2},
      {"ten four-byte", 10, 4, 10, 56, 10, 10},
      {"large elements keep step 1", 0, 200, 1, 216, 1, 1},
      {"step capped", 3, 8, 10000, 40, 3, 8191},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    void* a = xar_alloc(c.count, c.elsize, c.step);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(xar_block_bytes(a), c.block_bytes);
    int elsize, step, count, max, cap, over;
    XAR_PARAMS(&a, &elsize, &step, &count, &max);
    EXPECT_EQ(elsize, c.elsize);
    EXPECT_EQ(step, c.stored_step);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(max, XAR_MAX_BYTES / c.elsize);
    ASSERT_EQ(debug_xar_hdr_memusage(&a, nullptr, nullptr, &cap, &over), 1);
    EXPECT_EQ(cap, c.capacity);
    // Zone -1 marks an array outside any area that has not moved yet; each move lowers it by one.
    EXPECT_EQ(xar_zone(a), -1);
    auto* bytes = static_cast<unsigned char*>(a);
    // The whole capacity must be zero, including slack past the count, since later extends hand
    // that space out as zeroed elements.
    for (int i = 0; i < cap * c.elsize; ++i) ASSERT_EQ(bytes[i], 0);
    // Header and trailer marks in memory order.
    EXPECT_EQ(bytes[-2], 'X');
    EXPECT_EQ(bytes[-1], 'H');
    // The array pointer stands 8 bytes into the block, so the trailer, the last 8 bytes, starts at
    // block_bytes - 16. For a 24-byte block that is bytes[8], right after the two ints.
    EXPECT_EQ(bytes[c.block_bytes - 16], 'X');
    EXPECT_EQ(bytes[c.block_bytes - 15], 'T');
    XAR_FREE(&a);
    EXPECT_EQ(a, nullptr);
  }
  // A step of 0 is refused with null, while a negative count ends the program, as the death test
  // further down shows.
  EXPECT_EQ(xar_alloc(0, 4, 0), nullptr);
  EXPECT_EQ(xar_max_elems(1), 2047984);
}

TEST(Xar, GrowthFollowsRelocationCount) {
  auto* a = static_cast<int*>(xar_alloc(10, sizeof(int), 10));
  for (int i = 0; i < 10; ++i) a[i] = i;
  struct Step {
    int extend_to, block_bytes, capacity, zone;
  };
  // Each move raises the factor: 1, then 1.3 (step 13), then 1.6 (16), 2 (20).
  const Step kSteps[] = {{11, 96, 20, -2}, {21, 152, 34, -3}, {35, 216, 50, -4},
                         {51, 296, 70, -5}};
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.extend_to);
    // Each target is one more than the capacity left by the step before (20 then 21, 34 then 35,
    // 50 then 51), so each extend makes exactly one move. In the second step the capacity becomes
    // 20 + 13 = 33 ints or 132 bytes, rounded to 136, which holds 34.
    XAR_EXTEND(&a, s.extend_to - XAR_COUNT(&a));
    EXPECT_EQ(xar_block_bytes(a), s.block_bytes);
    int cap;
    debug_xar_hdr_memusage(&a, nullptr, nullptr, &cap, nullptr);
    EXPECT_EQ(cap, s.capacity);
    EXPECT_EQ(xar_zone(a), s.zone);
    EXPECT_EQ(XAR_COUNT(&a), s.extend_to);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(a[i], i);
    // Slack must still be zero after the move, not just in a new block.
    for (int i = 10; i < cap; ++i) ASSERT_EQ(a[i], 0) << i;
  }
  // Within capacity nothing moves.
  int* before = a;
  // Adds 19 to the count of 51 and so fills the capacity of 70 exactly.
  XAR_EXTEND(&a, 70 - XAR_COUNT(&a));
  EXPECT_EQ(a, before);
  XAR_FREE(&a);
}

// Appends one at a time (the inline path while there is room) move the
// array exactly where the growth rule says, across many steps, and keep
// every element; the model is the rule written out.
TEST(Xar, AppendsMoveWhereTheGrowthRuleSays) {
  struct Case {
    int elsize, step, appends;
  };
  // Steps differ from case to case and one comes back (16 bytes, step 8):
  // growth keeps the steps it worked out per thread and must tell them apart.
  const Case kCases[] = {{4, 8, 1000}, {12, 3, 300}, {1, 1, 600},
                         {8, 5, 400},  {24, 2, 200}, {16, 8, 300}};
  // r is the number of the move, starting at 1, so entry 0 is never used. From the fifth move on
  // the factor grows by 15 percent each time: move 5 gives 2.0 * 1.15 = 2.3.
  auto factor = [](int r) {
    const double f[] = {0, 1.0, 1.3, 1.6, 2.0};
    return r <= 4 ? f[r] : 2.0 * std::pow(1.15, r - 4);
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.elsize << " bytes, step " << c.step);
    auto* a = static_cast<unsigned char*>(xar_alloc(0, c.elsize, c.step));
    // Sizes are counted in units of 8 bytes: one element rounded up, plus one unit each for header
    // and trailer. A 12-byte element needs 2 + 2 = 4 units, and the 16 bytes between the marks
    // hold one element.
    int units = (c.elsize + 7) / 8 + 2;
    int cap = (units * 8 - 16) / c.elsize;
    int moves = 0;
    const int stored_step = c.step == 1 && c.elsize < 128 ? 2 : c.step;  // an empty array's step 1 is 2
    std::vector<unsigned char> element(static_cast<size_t>(c.elsize));
    for (int i = 0; i < c.appends; ++i) {
      for (int b = 0; b < c.elsize; ++b) element[b] = static_cast<unsigned char>(i * 7 + b);
      if (i + 1 > cap) {
        ++moves;
        // The 0.1 keeps a product that lands just under a whole number from being cut to the one
        // below. For step 8 the second move gives 8 * 1.3 + 0.1 = 10.5, so 10.
        int step = static_cast<int>(stored_step * factor(moves) + 0.1);
        cap += step < 1 ? 1 : step;
        // Rounds the bytes up to whole units and adds two for the marks. One-byte elements at
        // capacity 8 with step 2 want 10 bytes: 9 / 8 + 3 = 4 units or 32 bytes.
        units = (c.elsize * cap - 1) / 8 + 3;
        // Rounding may leave space for more than was asked, and the next move starts from that
        // larger capacity: in the one-byte case 10 becomes 16.
        cap = (units * 8 - 16) / c.elsize;
      }
      auto* first = static_cast<unsigned char*>(XAR_APPEND(&a, 1, element.data()));
      // The append returns the address of the new element in the block as it is after any move, so
      // it is compared with the updated a.
      ASSERT_EQ(first, a + int64_t{i} * c.elsize) << i;
      ASSERT_EQ(XAR_COUNT(&a), i + 1);
      ASSERT_EQ(xar_zone(a), -1 - moves) << i;
      ASSERT_EQ(xar_block_bytes(a), units * 8) << i;
    }
    // Contents are compared once at the end, when the early elements have been through each of the
    // moves.
    for (int i = 0; i < c.appends; ++i)
      for (int b = 0; b < c.elsize; ++b)
        ASSERT_EQ(a[int64_t{i} * c.elsize + b], static_cast<unsigned char>(i * 7 + b)) << i;
    for (int64_t k = int64_t{c.appends} * c.elsize; k < int64_t{cap} * c.elsize; ++k) ASSERT_EQ(a[k], 0);
    XAR_FREE(&a);
  }
}

TEST(Xar, IgnoredSwitchesGiveTheFlatRule) {
  // The setters return the old value, which is put back at the end so that tests run later in the
  // process see the usual growth rule.
  int old_ext = xar_set_ext_ignore(1);
  int old_reloc = xar_set_reloc_ignore(1);
  auto* a = static_cast<int*>(xar_alloc(0, sizeof(int), 50));
  int step;
  XAR_PARAMS(&a, nullptr, &step, nullptr, nullptr);
  // The requested 50 is dropped for 1, and the usual raise from 1 to 2 for small empty arrays
  // doesn't happen either.
  EXPECT_EQ(step, 1);
  for (int i = 0; i < 5; ++i) XAR_EXTEND(&a, 1);
  int cap;
  debug_xar_hdr_memusage(&a, nullptr, nullptr, &cap, nullptr);
  EXPECT_LE(cap, 6);  // step 1 with factor 1: no slack beyond the 8-byte rounding
  XAR_FREE(&a);
  xar_set_ext_ignore(old_ext);
  xar_set_reloc_ignore(old_reloc);
}

TEST(Xar, ShrinkKeepsCapacityAndZeroes) {
  int* a = make({1, 2, 3});
  int* at = a;
  // Shrinking to nothing leaves no last element, so the answer is null, but the block stays
  // allocated and a stays valid.
  EXPECT_EQ(XAR_SHRINK(&a, 3), nullptr);
  EXPECT_EQ(XAR_COUNT(&a), 0);
  EXPECT_EQ(XAR_LAST(&a), nullptr);
  // The extend takes back the same block, yet the old 1, 2, 3 must not reappear: elements gained
  // by an extend read as zero.
  auto* fresh = static_cast<int*>(XAR_EXTEND(&a, 3));
  EXPECT_EQ(a, at);
  EXPECT_EQ(ints(a), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(fresh, a);
  EXPECT_EQ(XAR_EXTEND(&a, 0), nullptr);
  XAR_RESIZE(&a, 1);
  EXPECT_EQ(XAR_LAST(&a), a);
  int* none = nullptr;
  // Resizing a null array to 0 is accepted; asking for more than 0 ends the program, since a null
  // array carries no element size.
  EXPECT_EQ(XAR_RESIZE(&none, 0), 0);
  EXPECT_EQ(XAR_COUNT(&none), 0);
  // That many ints is far over the limit. The checked form returns an error code and leaves the
  // array usable, where the plain calls end the program.
  EXPECT_EQ(xar_resize_checked(&a, XAR_MAX_BYTES), E_NO_SPACE);
  XAR_FREE(&a);
}

TEST(Xar, AppendFromItsOwnElementsSurvivesTheMove) {
  int old = mem_set_force_realloc(1);  // every growth moves the block
  int* a = make({7, 8}, 1);
  for (int round = 0; round < 6; ++round) {
    int expect = a[0];
    // The source lies in the block that growth is about to move, so the append has to find the
    // element again in its new place instead of reading through the old pointer.
    int* added = static_cast<int*>(XAR_APPEND(&a, 1, &a[0]));
    EXPECT_EQ(*added, expect);
  }
  EXPECT_EQ(ints(a), (std::vector<int>{7, 8, 7, 7, 7, 7, 7, 7}));
  int v = 5;
  // Appends three copies of one element, 8, at indexes 8 to 10; the source is again inside the
  // array. The 5 then lands at index 11.
  xar_fill_append(&a, 3, &a[1]);
  xar_fill_append(&a, 1, &v);
  EXPECT_EQ(ints(a).back(), 5);
  EXPECT_EQ(a[8], 8);
  XAR_FREE(&a);
  mem_set_force_realloc(old);
}

// The inline append (untyped, or typed by its source) against the full
// path on twin arrays: the same element, count, growth, report and bytes,
// whichever path an input takes (room or growth; a source outside, inside
// or in the slack after the count; null; widths that are not one element).
// A typed one-element append hands growth only the array and the source's
// offset, so its inside and null sources are cases of their own.
TEST(Xar, InlineAppendMatchesTheFullPath) {
  // The typed kinds pass an int pointer, the others a void pointer. The inside kinds point at
  // element 0, and kSlack at the first free place after the count, which is where the new element
  // goes.
  enum Source { kTyped, kUntyped, kNull, kInside, kSlack, kTypedInside, kTypedNull };
  struct Case {
    const char* name;
    int elsize, step, prefill, n;
    Source source;
    bool grows;  // the append moves the array
  };
  // Prefill is chosen to meet the capacity. An empty int array holds 2; with step 4 the third
  // element moves it to 2 + 4 = 6, so a prefill of 6 is full and the seventh append moves. With
  // step 8 the capacity is 10 by then, so a prefill of 3 leaves room.
  const Case kCases[] = {
      {"room, typed", 4, 8, 3, 1, kTyped, false},
      {"full, typed", 4, 4, 6, 1, kTyped, true},
      {"room, untyped", 4, 8, 3, 1, kUntyped, false},
      {"room, 8-byte elements, untyped", 8, 8, 2, 1, kUntyped, false},
      {"room, odd size, untyped", 12, 8, 2, 1, kUntyped, false},
      {"room, two typed ints", 4, 8, 3, 2, kTyped, false},
      {"room, 8-byte elements, typed int", 8, 8, 2, 1, kTyped, false},
      {"room, null", 4, 8, 3, 2, kNull, false},
      {"full, null", 4, 2, 2, 1, kNull, true},
      {"room, inside", 4, 8, 3, 1, kInside, false},
      {"full, inside", 4, 4, 6, 1, kInside, true},
      {"room, slack after the count", 4, 8, 3, 1, kSlack, false},
      {"empty", 4, 8, 0, 1, kTyped, false},
      {"n 0", 4, 8, 3, 0, kTyped, false},
      {"room, typed inside", 4, 8, 3, 1, kTypedInside, false},
      {"full, typed inside", 4, 4, 6, 1, kTypedInside, true},
      {"full, 8-byte elements, typed inside", 8, 2, 3, 1, kTypedInside, true},
      {"room, typed null", 4, 8, 3, 1, kTypedNull, false},
      {"full, typed null", 4, 2, 2, 1, kTypedNull, true},
      {"full, 2-byte elements, typed int", 2, 2, 4, 1, kTyped, true},
      {"full, 8-byte elements, typed int", 8, 2, 3, 1, kTyped, true},
  };
  struct Result {
    // Stored as an offset because the twin arrays live at different addresses.
    int64_t offset;  // of the answer from the array's start, -1 for null
    int count, zone, block;
    bool moved;
    std::vector<unsigned char> bytes;  // the whole element space
    std::string out;
  };
  // Builds a fresh array, makes one append by the chosen path and records what can be seen of the
  // outcome. Both runs start from the same contents, so any difference comes from the path.
  auto run = [](const Case& c, bool full) {
    auto* a = static_cast<unsigned char*>(xar_alloc(0, c.elsize, c.step));
    for (int i = 0; i < c.prefill; ++i) {
      auto* e = static_cast<unsigned char*>(XAR_EXTEND(&a, 1));
      // Bytes are never zero and differ between elements (1 to 4 for the first int, 17 to 20 for
      // the second), so a wrong source or an uncopied element shows against zeroed slack.
      for (int b = 0; b < c.elsize; ++b) e[b] = static_cast<unsigned char>(16 * i + b + 1);
    }
    // Sixteen bytes cover the largest append in the table that reads them, one element of 12
    // bytes.
    const int source_ints[4] = {0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10};
    const void* source = source_ints;
    if (c.source == kNull || c.source == kTypedNull) source = nullptr;
    if (c.source == kInside || c.source == kTypedInside) source = a;
    if (c.source == kSlack) source = a + int64_t{c.prefill} * c.elsize;
    const int zone_before = xar_zone(a);
    testing::internal::CaptureStdout();
    void* answer;
    // The calls are written out one by one because the form XAR_APPEND takes depends on the
    // source's type and on a count known at compile time; passing the source through one common
    // variable would lose both.
    if (full)
      answer = xar_append_slow(&a, c.n, source);
    else if (c.source == kTyped && c.n == 1)
      answer = XAR_APPEND(&a, 1, source_ints);  // the one-element form, n known here
    else if (c.source == kTypedInside)
      answer = XAR_APPEND(&a, 1, reinterpret_cast<const int*>(a));
    else if (c.source == kTypedNull)
      answer = XAR_APPEND(&a, 1, static_cast<const int*>(nullptr));
    else if (c.source == kTyped)
      answer = XAR_APPEND(&a, c.n, source_ints);
    else
      answer = XAR_APPEND(&a, c.n, source);
    Result r;
    r.out = testing::internal::GetCapturedStdout();
    r.offset = answer ? static_cast<unsigned char*>(answer) - a : -1;
    r.count = XAR_COUNT(&a);
    r.zone = xar_zone(a);
    // A move is read from the zone, which drops by one each time, so there is no need to keep the
    // old address.
    r.moved = r.zone != zone_before;
    r.block = xar_block_bytes(a);
    // Takes the block without the 16 bytes of header and trailer, so slack past the count is
    // compared too.
    r.bytes.assign(a, a + r.block - 16);
    XAR_FREE(&a);
    return r;
  };
  // The report of a source inside the array shows only with a debug code.
  dbg_err_set_reports(1);
  dbg_err_set_stop_mode(0);
  const int old_code = dbg_code_set(5);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Result in = run(c, false);
    Result full = run(c, true);
    EXPECT_EQ(in.offset, full.offset);
    EXPECT_EQ(in.count, full.count);
    EXPECT_EQ(in.zone, full.zone);
    // Compared with the table and not with the other run: if both paths failed to move, their
    // results would agree and the case would no longer test growth.
    EXPECT_EQ(in.moved, c.grows);
    EXPECT_EQ(in.block, full.block);
    EXPECT_EQ(in.bytes, full.bytes);
    EXPECT_EQ(in.out, full.out);
    // A source among the counted elements is reported; one in the slack is not.
    EXPECT_EQ(!in.out.empty(), c.source == kInside || c.source == kTypedInside);
  }
  dbg_code_set(old_code);
  dbg_err_set_reports(0);
}

TEST(Xar, InsertRemoveReplicateMove) {
  // The operation gets the address of the array pointer because inserting may move the block.
  struct Case {
    const char* name;
    std::vector<int> start;
    void (*op)(int**);
    std::vector<int> expect;
  };
  // Indexes refer to the result for moves: moving 0 to 2 in {1, 2, 3, 4} puts the 1 at index 2.
  // Inserting the array's own first two elements at 1 must use their values from before the gap
  // opened, giving {1, 1, 2, 2, 3}. Refused calls leave the elements alone.
  const Case kCases[] = {
      {"replicate first to end", {1, 2, 3}, [](int** a) { XAR_REPLICATE(a, 0, 3); }, {1, 2, 3, 1}},
      {"replicate last to front", {1, 2, 3}, [](int** a) { XAR_REPLICATE(a, 2, 0); }, {3, 1, 2, 3}},
      {"move 0 to 2", {1, 2, 3, 4}, [](int** a) { xar_move_elem(a, 0, 2); }, {2, 3, 1, 4}},
      {"move 3 to 1", {1, 2, 3, 4}, [](int** a) { xar_move_elem(a, 3, 1); }, {1, 4, 2, 3}},
      {"move out of range", {1, 2}, [](int** a) { EXPECT_EQ(xar_move_elem(a, 0, 2), 92); }, {1, 2}},
      {"insert in the middle",
       {1, 4},
       [](int** a) {
         int src[] = {2, 3};
         xar_insert(a, 1, 2, src);
       },
       {1, 2, 3, 4}},
      {"insert zeros at end", {1}, [](int** a) { xar_insert(a, 1, 2, nullptr); }, {1, 0, 0}},
      {"insert own elements", {1, 2, 3}, [](int** a) { xar_insert(a, 1, 2, *a); }, {1, 1, 2, 2, 3}},
      {"remove two", {1, 2, 3, 4}, [](int** a) { xar_remove(a, 1, 2); }, {1, 4}},
      {"reverse", {1, 2, 3, 4, 5}, [](int** a) { xar_reverse(*a); }, {5, 4, 3, 2, 1}},
      {"swap", {1, 2, 3}, [](int** a) { xar_swap(*a, 0, 2); }, {3, 2, 1}},
      {"swap out of range does nothing", {1, 2}, [](int** a) { xar_swap(*a, 0, 5); }, {1, 2}},
      {"delete copies out",
       {1, 2, 3, 4},
       [](int** a) {
         int out[2];
         EXPECT_EQ(xar_delete(a, 1, 2, out), out);
         EXPECT_EQ(out[0], 2);
         EXPECT_EQ(out[1], 3);
       },
       {1, 4}},
      {"delete beyond count refused",
       {1, 2},
       [](int** a) { EXPECT_EQ(xar_delete(a, 1, 5, nullptr), nullptr); },
       {1, 2}},
      {"sort",
       {3, 1, 2},
       [](int** a) {
         xar_sort(a, [](const void* x, const void* y) {
           return *static_cast<const int*>(x) - *static_cast<const int*>(y);
         });
       },
       {1, 2, 3}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Step 1 keeps the spare room small, so inserts are likely to need growth as well as shifting.
    auto* a = static_cast<int*>(xar_alloc(0, sizeof(int), 1));
    for (int v : c.start) XAR_APPEND(&a, 1, &v);
    c.op(&a);
    EXPECT_EQ(ints(a), c.expect);
    EXPECT_EQ(xar_check_bad(&a), 0);
    XAR_FREE(&a);
  }
}

TEST(Xar, ConvenienceCreation) {
  int* a = nullptr;
  // A null pointer gets a new array of three zeros; the same call on an existing array just
  // resizes it. The element left after the cut to 1 is the leading 0 in the lists below.
  xar_alloc_or_resize(&a, 3, sizeof(int), 2);
  EXPECT_EQ(XAR_COUNT(&a), 3);
  xar_alloc_or_resize(&a, 1, sizeof(int), 2);
  EXPECT_EQ(XAR_COUNT(&a), 1);
  int* b = nullptr;
  int src[] = {4, 5};
  xar_alloc_or_append(&b, 2, sizeof(int), 2, src);
  EXPECT_EQ(ints(b), (std::vector<int>{4, 5}));
  xar_concat(&a, b);
  EXPECT_EQ(ints(a), (std::vector<int>{0, 4, 5}));
  xar_inject(&a, b, 1);
  EXPECT_EQ(ints(a), (std::vector<int>{0, 4, 5, 4, 5}));
  int* c = nullptr;
  // Concatenating onto null must make a separate copy. If c were b itself, freeing both below
  // would release one block twice.
  xar_concat(&c, b);
  EXPECT_NE(c, b);
  EXPECT_EQ(ints(c), ints(b));
  int* d = static_cast<int*>(xar_copy(&a, nullptr));
  EXPECT_EQ(ints(d), ints(a));
  int* e = nullptr;
  xar_from_buffer(src, 2, sizeof(int), 1, &e);
  EXPECT_EQ(ints(e), (std::vector<int>{4, 5}));
  short* f = nullptr;
  // The count stays 2 while the element size changes. Reading 4 from the first two bytes of an int
  // assumes little-endian storage.
  xar_clone(&e, sizeof(short), 1, &f);
  EXPECT_EQ(XAR_COUNT(&f), 2);
  EXPECT_EQ(f[0], 4);  // the first two bytes of each element's place
  // The list holds the addresses of the pointers, not the arrays, since XAR_FREE also sets the
  // pointer to null.
  for (void* h : std::initializer_list<void*>{&a, &b, &c, &d, &e, &f}) XAR_FREE(h);
}

TEST(Xar, AreaArraysBelongToTheirArea) {
  int area = mem_area_create(0);
  auto* a = static_cast<double*>(XAR_ALLOC(area, 0, sizeof(double), 4));
  EXPECT_EQ(xar_zone(a), area);
  // A hundred appends to an array with step 4 force several moves, which an ordinary array would
  // show in its zone.
  for (int i = 0; i < 100; ++i) {
    double v = i;
    XAR_APPEND(&a, 1, &v);
  }
  EXPECT_EQ(xar_zone(a), area);  // area arrays do not count moves
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a[i], i);
  // The block starts 8 bytes before the first element, at the header, and that is the address this
  // call takes.
  EXPECT_EQ(xar_frame_info(reinterpret_cast<char*>(a) - 8, nullptr, nullptr, nullptr), 1);
  double* keep = a;
  // For an area array this clears the pointer but leaves the memory to the area, which is why keep
  // can still be read until mem_area_free.
  XAR_FREE(&a);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(keep[99], 99);  // still there until the area goes
  mem_area_free(area);
  EXPECT_EQ(mem_area_in_use(area), 0);
}

TEST(XarDeath, MisuseEndsTheProgram) {
  struct Case {
    const char* name;
    void (*op)();
    const char* line;
  };
  // The size case asks for 2047985 bytes, one more than xar_max_elems(1) allows. Appends report
  // under the name XAR_EXTEND, so their rows expect that text.
  const Case kCases[] = {
      {"negative count", [] { xar_alloc(-1, 4, 1); }, "XAR_ALLOC:  invalid request"},
      {"too big", [] { xar_alloc(2047985, 1, 1); }, "XAR_ALLOC:  too big array"},
      {"extend null",
       [] {
         int* a = nullptr;
         XAR_EXTEND(&a, 1);
       },
       "XAR_EXTEND:  invalid array"},
      {"damaged mark",
       [] {
         // Overwrites the H of the header mark, the byte just before the first element; counting
         // is enough to notice it.
         auto* a = static_cast<char*>(xar_alloc(2, 4, 1));
         a[-1] = 0;
         XAR_COUNT(&a);
       },
       "XAR_COUNT:  invalid array"},
      {"append with a damaged trailer",
       [] {
         // The array starts with room for two, so the second append needs no growth: the trailer
         // must be checked on the inline path as well.
         auto* a = static_cast<char*>(xar_alloc(0, 4, 4));
         int v = 1;
         XAR_APPEND(&a, 1, &v);
         a[xar_block_bytes(a) - 16] = 0;
         XAR_APPEND(&a, 1, &v);
       },
       "XAR_EXTEND:  invalid array"},
      {"append to a null array",
       [] {
         int* a = nullptr;
         int v = 1;
         XAR_APPEND(&a, 1, &v);
       },
       "XAR_EXTEND:  invalid array"},
      {"append through a null holder",
       [] {
         int v = 1;
         XAR_APPEND(nullptr, 1, &v);
       },
       "XAR_EXTEND:  invalid array"},
      {"append to another element size with a damaged trailer",
       [] {
         // An int source doesn't match the 8-byte elements, and this mismatch must not lead round
         // the trailer check.
         auto* a = static_cast<char*>(xar_alloc(1, 8, 4));
         a[xar_block_bytes(a) - 16] = 0;
         int v = 1;
         XAR_APPEND(&a, 1, &v);
       },
       "XAR_EXTEND:  invalid array"},
      {"free through a null holder", [] { XAR_FREE(nullptr); }, "XAR_FREE:  invalid array"},
      {"free a damaged array",
       [] {
         auto* a = static_cast<char*>(xar_alloc(2, 4, 1));
         a[-1] = 0;
         XAR_FREE(&a);
       },
       "XAR_FREE:  invalid array"},
      {"append with room and a damaged header",
       [] {
         // Also an append with room left, this time with the header mark damaged after a good
         // first append.
         auto* a = static_cast<int*>(xar_alloc(0, 4, 8));
         int v = 1;
         XAR_APPEND(&a, 1, &v);
         reinterpret_cast<unsigned char*>(a)[-1] = 0;
         XAR_APPEND(&a, 1, &v);
       },
       "XAR_EXTEND:  invalid array"},
      {"shrink below zero",
       [] {
         // Taking 2 from a count of 1 would leave -1.
         void* a = xar_alloc(1, 4, 1);
         XAR_SHRINK(&a, 2);
       },
       "XAR_SHRINK:  invalid request"},
      {"replicate out of range",
       [] {
         // With one element the only valid source index is 0.
         void* a = xar_alloc(1, 4, 1);
         XAR_REPLICATE(&a, 1, 0);
       },
       "XAR_REPLICATE:  invalid request"},
      {"resize null up",
       [] {
         void* a = nullptr;
         XAR_RESIZE(&a, 2);
       },
       "XAR_RESIZE:  invalid array"},
      {"insert past end",
       [] {
         // Inserting at the count itself is allowed, as the table of operations shows; 3 is past
         // the count of 1.
         void* a = xar_alloc(1, 4, 1);
         xar_insert(&a, 3, 1, nullptr);
       },
       "arr_insert wrong call."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Runs in a child process, since the call is expected to exit with code 2. The death test
    // matches text on standard error, so dup2 first sends standard output there. If the operation
    // returns, exit(0) gives the wrong code and the case fails.
    EXPECT_EXIT(
        {
          dup2(2, 1);
          c.op();
          exit(0);
        },
        testing::ExitedWithCode(2), c.line);
  }
}

TEST(Xar, InconsistentSizeIsReportedAndResized) {
  int* a = make({1, 2});
  dbg_err_set_reports(1);
  testing::internal::CaptureStdout();
  // The array was made with 4-byte elements and the call says 8. The mismatch is reported, but the
  // program goes on and the count still becomes 5.
  xar_alloc_or_resize(&a, 5, 8, 1);
  std::string out = testing::internal::GetCapturedStdout();
  dbg_err_set_reports(0);
  EXPECT_NE(out.find("continuing from serious error"), std::string::npos);
  EXPECT_EQ(XAR_COUNT(&a), 5);
  XAR_FREE(&a);
}

TEST(Xar, ArraysFromClumpsKeepTheirMark) {
  int row = clump_register_std("xar test 24", 24);
  ASSERT_GE(row, 0);
  void* a = xar_alloc(0, 4, 1);  // a 24-byte block: served by the row
  // Clump rows know blocks by their start, which is 8 bytes before the array pointer.
  EXPECT_EQ(clump_row_of(static_cast<char*>(a) - 8), row);
  // Twenty ints no longer fit in a 24-byte block, so growth has to leave the row; the new block
  // belongs to no row and the lookup gives -1.
  for (int i = 0; i < 20; ++i) XAR_EXTEND(&a, 1);
  EXPECT_EQ(clump_row_of(static_cast<char*>(a) - 8), -1);  // moved to the chain
  EXPECT_EQ(XAR_COUNT(&a), 20);
  XAR_FREE(&a);
  clump_unregister(row);
}

}  // namespace

namespace {

// DEBUG_XAR is read once per process: the check runs in a fresh process.
TEST(XarDebugDeath, EmptyArraysGetNoRoom) {
  // The threadsafe style starts the test program again for the child. A plain fork would inherit a
  // setting the parent may already have read.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Must be set before EXPECT_EXIT so that the new process inherits it.
  setenv("DEBUG_XAR", "", 1);
  // 16 bytes are header and trailer with no space between them, where an empty int array otherwise
  // takes 24. The first extend therefore has to move the block, which the zone of -2 shows.
  EXPECT_EXIT(
      {
        void* a = xar_alloc(0, 4, 1);
        fprintf(stderr, "bytes=%d", xar_block_bytes(a));
        XAR_EXTEND(&a, 1);
        fprintf(stderr, " zone=%d", xar_zone(a));
        exit(0);
      },
      testing::ExitedWithCode(0), "bytes=16 zone=-2");
  unsetenv("DEBUG_XAR");
}

TEST(XarDeath, EnvironmentSwitchesAtStartUp) {
  // The variables are set before mem_init so that they are in place when it runs, and in a child
  // process so that other tests keep their settings. The requested step of 9 comes back as 1, and
  // relocmem to the same size still moves the block. The flag is static because a lambda without
  // captures can still reach it.
  EXPECT_EXIT(
      {
        setenv("IGNORE_XAR_EXT", "TRUE", 1);
        setenv("FORCE_MEM_REALLOCATION", "TRUE", 1);
        setenv("CLUMP_SIZE", "4096", 1);
        setenv("AUTO_CLUMPS_ON", "yes", 1);  // only "TRUE" switches on
        static int called = 0;
        mem_init([] { called = 1; });
        void* a = xar_alloc(0, 4, 9);
        int step;
        XAR_PARAMS(&a, nullptr, &step, nullptr, nullptr);
        void* p = getmem(64);
        void* q = relocmem(p, 64);
        int row = clump_register_std("env", 8);
        fprintf(stderr, "called=%d step=%d moved=%d clump=%d auto=%d per=%d", called, step,
                p != q, clump_size(), clump_row_of(getmem(24)) >= 0,
                clump_row_objects_per_clump(row));
        exit(0);
      },
      testing::ExitedWithCode(0), "called=1 step=1 moved=1 clump=4096 auto=0 per=126");
}

}  // namespace
