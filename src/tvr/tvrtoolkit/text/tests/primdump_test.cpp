// Dumps of primitive records as text, and the objects their persistence
// handlers add.
#include <gtest/gtest.h>

#include <string>

#include "tvr/tvrtoolkit/scene/tests/prim_test_util.h"
#include "tvr/tvrtoolkit/text/tvr_font.h"
#include "tvr/tvrtoolkit/scene/tvr_linestyle.h"
#include "tvr/tvrtoolkit/scene/tvr_persist.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"

namespace {

// The dump goes to standard output, so the text is captured there and returned for comparison. The
// status check is an EXPECT because gtest's ASSERT macros need a function returning void, and
// because the capture must be ended even when the dump fails.
std::string dump(void* record) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(itvrObjectDumpDefault(record, 1), TVR_OK);
  return testing::internal::GetCapturedStdout();
}

TEST_F(PrimTest, RecordDumpsAsText) {
  // The low byte is blue: 0xff / 255 prints as 1.000000. The top byte, 0x7f, does not show in the
  // text.
  TvrPrimWord blue{TVR_T_PRIM_ECOLOR, 0x7f0000ffu};
  // Here the low byte 0x05 gives 5 / 255 = 0.019608 for blue, and the two 0xff bytes give 1.000000
  // for red and green.
  TvrPrimWord missing{TVR_T_PRIM_TEXT_COLOR, 0x80ffff05u};
  TvrPrimLine line{TVR_T_PRIM_LINE, {1, 2, 3}, {4, 5, 6}};
  TvrPrimSize width{TVR_T_PRIM_LINEWIDTH, 0.5f, 60};
  // Only the type is set. The dump must still return TVR_OK while printing nothing, not even the
  // heading line.
  TvrPrimMultiPoint points{};
  points.obj_type = TVR_T_PRIM_MULTI_POINT;
  static TvrFont mono{};
  mono.p_logical_name = const_cast<wchar16*>(u"mono");
  // The record holds just the font's address, so the name in the expected text has to be read
  // through that pointer.
  TvrPrimObjectRef font{TVR_T_PRIM_TEXT_FONT, &mono};
  struct Case {
    const char* name;
    void* record;
    const char* text;
  };
  const Case kCases[] = {
      {"pure blue", &blue,
       "  ---------- TVR_T_PRIM_ECOLOR ----------\n  r:0.000000, g:0.000000, b:1.000000 \n\n"},
      {"a colour reference that is gone decodes the word", &missing,
       "  ---------- TVR_T_PRIM_TEXT_COLOR ----------\n"
       "  r:1.000000, g:1.000000, b:0.019608 \n\n"},
      {"a line", &line,
       "  ---------- TVR_T_PRIM_LINE ----------\n"
       "  pts: (1.000000, 2.000000, 3.000000) - (4.000000, 5.000000, 6.000000)\n\n"},
      {"a line width", &width,
       "  ---------- TVR_T_PRIM_LINEWIDTH ----------\n  width:0.500000\n  space:60\n\n"},
      {"a multi-point says nothing", &points, ""},
      {"a font by its name", &font,
       "  ---------- TVR_T_PRIM_TEXT_FONT ----------\n  font name: mono\n\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dump(c.record), c.text);
  }
}

}  // namespace

namespace {

TEST_F(PrimTest, GroupsJoinSegmentsOfCloseValues) {
  const double kPoint[3] = {0, 0, 0};
  TvrSegment* second = nullptr;
  ASSERT_EQ(TvrGPUCreateSegment(gpu_, 2, &second), TVR_OK);
  // Both segments need primitive data before they can join a group, since adding a segment without
  // data for the value fails.
  for (TvrSegment* s : {segment_, second}) {
    TvrPrimdataGroup* g = open(s);
    ASSERT_EQ(TvrRDCreateMultiPoint(g, 1, kPoint), TVR_OK);
    close(g);
  }
  TvrPersistMgr* mgr = nullptr;
  ASSERT_EQ(TvrPersistmgrCreate(nullptr, &mgr), TVR_OK);
  TvrPersistGroup* group = nullptr;
  EXPECT_EQ(itvrPersistmgrFindGroup(mgr, 16.0, nullptr, &group), TVR_NOT_FOUND);
  EXPECT_EQ(itvrPersistmgrFindGroup(mgr, 16.0, nullptr, nullptr), TVR_INVALID);
  ASSERT_EQ(itvrPersistmgrAddToGroup(mgr, 16.0, segment_), TVR_OK);
  ASSERT_EQ(itvrPersistmgrAddToGroup(mgr, 16.03, second), TVR_OK);
  // A value the segment has no data for adds nothing.
  EXPECT_EQ(itvrPersistmgrAddToGroup(mgr, 2.0, second), TVR_FAILED);
  struct Case {
    double lod;
    TvrStatus rc;
    int32_t pairs;
  };
  // The group begun at 16.0 also took the segment added at 16.03, so either value finds the same
  // two pairs. 16.05 is already too far away, and 2.0 shows that the failed add left no group
  // behind.
  const Case kCases[] = {{16.0, TVR_OK, 2}, {16.03, TVR_OK, 2}, {16.05, TVR_NOT_FOUND, 0},
                         {2.0, TVR_NOT_FOUND, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.lod);
    int32_t at = -1;
    EXPECT_EQ(itvrPersistmgrFindGroup(mgr, c.lod, &at, &group), c.rc);
    // After a failed lookup, group may still point to the result of an earlier case, so its pairs
    // are not examined.
    if (c.rc != TVR_OK) continue;
    EXPECT_EQ(at, 0);
    ASSERT_EQ(group->count, c.pairs);
    EXPECT_EQ(group->pairs[0].segment, segment_);
    EXPECT_EQ(group->pairs[1].segment, second);
    EXPECT_EQ(group->pairs[0].primdata, block(segment_));
  }
  EXPECT_EQ(TvrPersistmgrDelete(mgr), TVR_OK);
}

}  // namespace

namespace {

TEST_F(PrimTest, SavingASegmentAddsTheObjectsItsRecordsNameAndJoinsItsGroup) {
  TvrLinestyle* dash = nullptr;
  ASSERT_EQ(TvrLinestyleFind(kTvrDashLinestyleName, &dash), TVR_OK);
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
  TvrPrimdataGroup* g = open();
  ASSERT_EQ(TvrRDSetLinestyle(g, dash, 70), TVR_OK);
  ASSERT_EQ(TvrRDCreateLine(g, a, b), TVR_OK);
  close(g);
  TvrPersistMgr* mgr = nullptr;
  ASSERT_EQ(TvrPersistmgrCreate(nullptr, &mgr), TVR_OK);
  ASSERT_EQ(TvrPersistmgrStartTable(mgr), TVR_OK);
  uint32_t table = 0, position = 0;
  // Looking before the save proves that the later hit comes from adding the segment, which is
  // never told about the line style directly.
  EXPECT_NE(itvrPersistmgrFindObject(mgr, dash, &table, &position), TVR_OK);
  ASSERT_EQ(itvrPersistmgrAddObject(mgr, segment_), TVR_OK);
  EXPECT_EQ(itvrPersistmgrFindObject(mgr, dash, &table, &position), TVR_OK);
  TvrPersistGroup* group = nullptr;
  ASSERT_EQ(itvrPersistmgrFindGroup(mgr, kKey, nullptr, &group), TVR_OK);
  ASSERT_EQ(group->count, 1);
  EXPECT_EQ(group->pairs[0].segment, segment_);
  // The segment was given no data for 3.0, so there is no entry to save.
  EXPECT_EQ(itvrPrimdataSaveEntry(mgr, segment_, 3.0), TVR_FAILED);
  EXPECT_EQ(TvrPersistmgrDelete(mgr), TVR_OK);
}

}  // namespace
