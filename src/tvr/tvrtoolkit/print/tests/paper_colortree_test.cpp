// Paper sizes, print settings and colour reduction.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "basictk/ctmemmgr/xar.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/appearance/tvr_colortree.h"
#include "tvr/tvrtoolkit/print/tvr_paper.h"

namespace {

// Sizes go in as inches and come back in the units of the row found. A4 landscape matches row 10,
// in millimetres. A4 portrait has no row of its own and lands on row 12, while 8.5 x 11 and 7 x 9
// land on row 11 and keep their own size. A near miss snaps to the row: 44.005 x 33.995 returns as
// 44 x 34. Zero by zero is accepted, not refused.
TEST(Paper, FindBySize) {
  struct Case {
    const char* name;
    double w, h;
    // The expected row, its units, and then the expected size in those units.
    int32_t index, units;
    double ow, oh;
  } const kCases[] = {
      {"letter exchanged", 8.5, 11, 11, TVR_PAPER_INCHES, 8.5, 11},
      {"A4 portrait", 210 * kTvrMmToInch, 297 * kTvrMmToInch, 12, TVR_PAPER_MM, 210, 297},
      {"A4 landscape", 297 * kTvrMmToInch, 210 * kTvrMmToInch, 10, TVR_PAPER_MM, 297, 210},
      {"zero", 0, 0, 11, TVR_PAPER_INCHES, 0, 0},
      {"E", 44.005, 33.995, 1, TVR_PAPER_INCHES, 44, 34},
      {"odd", 7, 9, 11, TVR_PAPER_INCHES, 7, 9},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // All outputs start at -1, which no case expects, so an output left unwritten fails.
    int32_t index = -1, units = -1;
    double w = -1, h = -1;
    ASSERT_EQ(TvrPaperFindBySize(c.w, c.h, &index, &units, &w, &h), TVR_OK);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(units, c.units);
    EXPECT_NEAR(w, c.ow, 1e-6);
    EXPECT_NEAR(h, c.oh, 1e-6);
  }
  int32_t i, u;
  double w;
  // One null output among four is enough for refusal.
  EXPECT_EQ(TvrPaperFindBySize(1, 1, &i, &u, &w, nullptr), TVR_NULL_OUTPUT);
}

TEST(Paper, RowsNamesAndIndexChecks) {
  int32_t units;
  double w, h;
  ASSERT_EQ(TvrPaperGetRow(6, &units, &w, &h), TVR_OK);
  EXPECT_EQ(units, TVR_PAPER_MM);
  // Compared exactly: the row holds whole millimetres and is handed out without conversion.
  EXPECT_EQ(w, 1189);
  EXPECT_EQ(h, 841);
  // The calls take no buffer length, so the caller must bring room for the longest text.
  wchar16 text[40];
  ASSERT_EQ(TvrPaperGetDescription(5, text), TVR_OK);
  EXPECT_EQ(std::u16string(text), u"11 x 8.5 in.");
  int32_t index = -1;
  // The unusual capitals show that letter case does not matter in the search.
  ASSERT_EQ(TvrPaperFindByName(u"variable IN MM", &index), TVR_OK);
  EXPECT_EQ(index, 12);
  EXPECT_EQ(TvrPaperFindByName(u"Letter", &index), TVR_NOT_FOUND);
  // Valid rows run from 0 to 12, so -1 and 13 are the nearest misses on either side.
  for (int32_t bad : {-1, 13, 1000}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(TvrPaperGetRow(bad, &units, &w, &h), TVR_INVALID);
    EXPECT_EQ(TvrPaperGetName(bad, text), TVR_INVALID);
    EXPECT_EQ(TvrPaperGetDescription(bad, text), TVR_INVALID);
  }
  EXPECT_EQ(TvrPaperGetName(0, nullptr), TVR_NULL_OUTPUT);
}

// Adds nothing to LibraryTest; it lets the settings tests run with the library started.
class PrintSettings : public LibraryTest {};

// Form 2 and flag 0 are the values after start-up. Forms 1 and 2 are accepted and 3 is not; the
// flag takes 1 and refuses 2.
TEST_F(PrintSettings, EpsFormAndStripClearing) {
  int32_t form = 0;
  ASSERT_EQ(TvrPrintGetEpsImageForm(&form), TVR_OK);
  EXPECT_EQ(form, 2);
  EXPECT_EQ(TvrPrintSetEpsImageForm(3), TVR_INVALID);
  EXPECT_EQ(TvrPrintSetEpsImageForm(1), TVR_OK);
  // Written through the public setter and read through the internal getter, so both must work on
  // the same stored value.
  ASSERT_EQ(itvrPrintGetEpsImageForm(&form), TVR_OK);
  EXPECT_EQ(form, 1);
  int16_t flag = -1;
  ASSERT_EQ(TvrPrintGetClearEpsStrips(&flag), TVR_OK);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(TvrPrintSetClearEpsStrips(2), TVR_INVALID);
  EXPECT_EQ(TvrPrintSetClearEpsStrips(1), TVR_OK);
  // A null output answers TVR_INVALID here, not the TVR_NULL_OUTPUT of the paper calls.
  EXPECT_EQ(TvrPrintGetEpsImageForm(nullptr), TVR_INVALID);
  // With an error status pending, even a valid form is refused. The status is cleared again below
  // so that it does not outlast the test.
  tvrSetStatus(2001, nullptr);
  EXPECT_EQ(TvrPrintSetEpsImageForm(2), TVR_FAILED);
  tvrSetStatus(TVR_OK, nullptr);
}

// A plain TEST with no fixture, so nothing here starts the library and both getters must fail.
TEST(PrintSettingsStopped, RefuseWithoutLibrary) {
  int32_t form;
  EXPECT_EQ(TvrPrintGetEpsImageForm(&form), TVR_FAILED);
  EXPECT_EQ(itvrPrintGetEpsImageForm(&form), TVR_FAILED);
}

// For each case, colours are added, cells are handed out from a free list, and each sampled colour
// must then lead to a valid map entry. The case with 257 colours goes over the limit by just one.
TEST(ColorTree, ReducesToMaximumWithValidCells) {
  struct Case {
    const char* name;
    int depth, maximum, colours;
  } const kCases[] = {
      {"257 colours at depth 8", 8, 256, 257},
      {"512 colours", 8, 256, 512},
      {"dense cube", 8, 256, 32768},
      {"small map, shallow tree", 3, 16, 4096},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    clrTree* t = clrTreeCreate(c.depth, c.maximum);
    for (int i = 0; i < c.colours; i++) {
      // Spread over the cube: a permutation of the index bits.
      uint32_t v = static_cast<uint32_t>(i) * 2654435761u;
      // The shifts bind tighter than the mask, so the top three bytes of v become red, green and
      // blue and the lowest byte is unused. The arguments -1 and 0 add the colour without a cell
      // and unlocked.
      clrTreeAddRgb3i(t, v >> 24 & 0xFF, v >> 16 & 0xFF, v >> 8 & 0xFF, -1, 0);
    }
    // The limit must already hold here, before any update.
    EXPECT_LE(clrTreeUnlockedCount(t), c.maximum);
    clrFreeList* fl = clrFreeListCreate(c.maximum);
    // The list has to be filled before the update, which takes one cell from it for each leaf: n
    // leaves leave maximum - n cells.
    for (int i = 0; i < c.maximum; i++) clrFreeListAppend(fl, i);
    clrTreeUpdate(t, nullptr, fl);
    uint32_t* map = clrTreeColorMap(t);
    ASSERT_NE(map, nullptr);
    int n = XAR_COUNT(&map);
    EXPECT_LE(n, c.maximum);
    EXPECT_EQ(clrFreeListCount(fl), c.maximum - n);
    // Cells follow traversal order, so every lookup indexes the map.
    for (int i = 0; i < c.colours; i += 7) {
      // Repeats the formula of the first loop, so each colour looked up is one that was added,
      // even if its leaf has since been merged with others.
      uint32_t v = static_cast<uint32_t>(i) * 2654435761u;
      int32_t cell = clrTreeLookup(t, v >> 24 & 0xFF, v >> 16 & 0xFF, v >> 8 & 0xFF);
      ASSERT_GE(cell, 0);
      ASSERT_LT(cell, n);
      EXPECT_EQ(map[cell] & kClrColorFlag, kClrColorFlag);
    }
    XAR_FREE(&map);
    clrFreeListFree(&fl);
    clrTreeFree(&t);
    // Freeing also clears the caller's pointer.
    EXPECT_EQ(t, nullptr);
  }
}

TEST(ColorTree, LeavesLookupAndCellsInTraversalOrder) {
  clrTree* t = clrTreeCreate(12, 10000);  // treated as 8 and 4000
  EXPECT_EQ(clrTreeLookup(t, 1, 2, 3), -1);
  // Adding returns 1 for a new leaf and 0 when the colour is already there.
  EXPECT_EQ(clrTreeAddRgb3i(t, 10, 20, 30, -1, 0), 1);
  EXPECT_EQ(clrTreeAddRgb3i(t, 10, 20, 30, -1, 0), 0);
  clrFreeList* fl = clrFreeListCreate(256);
  for (int i = 0; i < 256; i++) clrFreeListAppend(fl, i);
  clrTreeUpdate(t, nullptr, fl);
  EXPECT_EQ(clrTreeLookup(t, 250, 0, 255), 0);  // one leaf answers every colour
  for (int i = 1; i < 10; i++) clrTreeAddRgb3i(t, i * 25, 255 - i * 25, i * 7, -1, 0);
  EXPECT_EQ(clrTreeUnlockedCount(t), 10);
  // A full list is needed because fl has already given up cell 0; from this one the ten leaves
  // take cells 0 to 9.
  clrFreeList* fresh = clrFreeListCreate(256);
  for (int i = 0; i < 256; i++) clrFreeListAppend(fresh, i);
  clrTreeUpdate(t, nullptr, fresh);
  clrEntry* e = clrTreeEntries(t);
  uint32_t* map = clrTreeColorMap(t);
  ASSERT_EQ(XAR_COUNT(&e), 10);
  for (int i = 0; i < 10; i++) {
    EXPECT_EQ(e[i].hw_index, i);
    // A map word holds the flag, then red, green and blue from high to low. Each channel is
    // widened before its shift.
    EXPECT_EQ(map[i], kClrColorFlag | uint32_t(e[i].red) << 16 | uint32_t(e[i].green) << 8 |
                          uint32_t(e[i].blue));
    EXPECT_EQ(clrTreeLookup(t, e[i].red, e[i].green, e[i].blue), i);
  }
  XAR_FREE(&e);
  XAR_FREE(&map);
  // A newer tree keeps the old cells of colours that stay close.
  clrTree* next = clrTreeCreate(8, 256);
  // One step away in each channel from (25, 230, 7), the colour added for i = 1.
  clrTreeAddRgb3i(next, 26, 229, 8, -1, 0);  // near the leaf of i = 1
  clrFreeList* rest = clrFreeListCreate(256);
  for (int i = 10; i < 256; i++) clrFreeListAppend(rest, i);
  clrTreeUpdate(next, t, rest);
  EXPECT_EQ(clrTreeLookup(next, 26, 229, 8), clrTreeLookup(t, 25, 230, 7));
  // The list held 256 - 10 = 246 cells. The new tree keeps one of the ten old cells, so the other
  // nine go back to the list, making 255.
  EXPECT_EQ(clrFreeListCount(rest), 246 + 9);
  clrTreeFree(&next);
  clrFreeListFree(&rest);
  clrFreeListFree(&fresh);
  clrFreeListFree(&fl);
  clrTreeFree(&t);
}

TEST(ColorTree, LockedLeavesSurviveAndDelete) {
  clrTree* t = clrTreeCreate(8, 4);
  // Added with cell 7 and locked. The limit of 4 applies to the unlocked leaves, so the 64 colours
  // that follow must not push this one out.
  clrTreeAddRgb3i(t, 255, 0, 0, 7, 1);
  for (int i = 0; i < 64; i++) clrTreeAddRgb3i(t, i * 4, 255 - i * 4, i, -1, 0);
  EXPECT_LE(clrTreeUnlockedCount(t), 4);
  EXPECT_EQ(clrTreeLookup(t, 255, 0, 0), 7);
  EXPECT_EQ(clrTreeDelete(t, 7), 1);
  EXPECT_EQ(clrTreeDelete(t, 7), 0);
  // Unlocked leaves were added with cell -1, yet -1 must not delete any of them.
  EXPECT_EQ(clrTreeDelete(t, -1), 0);
  EXPECT_EQ(clrTreeTotalCount(t), clrTreeUnlockedCount(t));
  // Returns the former maximum, and the tree is cut down to the new one at once.
  EXPECT_EQ(clrTreeChangeSize(t, 2), 4);
  EXPECT_LE(clrTreeUnlockedCount(t), 2);
  clrTreeFree(&t);
}

TEST(ColorTree, FreeList) {
  clrFreeList* l = clrFreeListCreate(4);
  // An empty list answers -1, which is no valid cell.
  EXPECT_EQ(clrFreeListRemove(l), -1);
  clrFreeListAppend(l, 2);
  clrFreeListAppend(l, 3);
  // Prepending returns the new count. The list now reads 0, 2, 3 and is taken from the front.
  EXPECT_EQ(clrFreeListPrepend(l, 0), 3);
  EXPECT_TRUE(clrFreeListContains(l, 3));
  EXPECT_FALSE(clrFreeListContains(l, 1));
  clrFreeList* copy = clrFreeListCreate(4);
  clrFreeListCopy(copy, l);
  EXPECT_EQ(clrFreeListRemove(copy), 0);
  EXPECT_EQ(clrFreeListRemove(copy), 2);
  EXPECT_EQ(clrFreeListRemove(copy), 3);
  EXPECT_EQ(clrFreeListCount(copy), 0);
  // Emptying the copy must leave the source at three cells.
  EXPECT_EQ(clrFreeListCount(l), 3);
  clrFreeListFree(&copy);
  clrFreeListFree(&l);
}

TEST(ColorTree, PairsOwnTheirBlocks) {
  clrPair* p = clrPairCreate();
  EXPECT_EQ(clrPairValue(p, 0), -1);
  EXPECT_EQ(clrPairBlock(p, 1), nullptr);
  // The call takes no length, so the buffer has the full block size; the rest of the array is
  // zero-filled.
  char block[CLR_PAIR_BLOCK_SIZE] = "first";
  clrPairReplaceBlock(p, 1, block);
  // Replacing returns the former value, which is -1 for a slot not yet set.
  EXPECT_EQ(clrPairReplaceValue(p, 0, 7), -1);
  EXPECT_EQ(clrPairReplaceValue(p, 2, 7), -1);
  clrPair* q = clrPairCopy(p);
  // Changes the caller's buffer after the copy was made. Neither pair may see it until the block
  // is replaced again.
  block[0] = 'F';
  clrPairReplaceBlock(p, 1, block);  // the old block is freed, the copy keeps its own
  EXPECT_STREQ(static_cast<const char*>(clrPairBlock(q, 1)), "first");
  EXPECT_STREQ(static_cast<const char*>(clrPairBlock(p, 1)), "First");
  EXPECT_EQ(clrPairValue(q, 0), 7);
  clrPairFree(&p);
  clrPairFree(&q);
  EXPECT_EQ(p, nullptr);
}

}  // namespace
