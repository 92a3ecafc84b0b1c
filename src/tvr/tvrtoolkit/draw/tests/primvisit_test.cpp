// Walking and editing recorded primitives through the primitive visitor:
// identifiers carried over records, the end of the walk, the accessors'
// round trips and refusals, and a record that grows inside its block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/scene/tests/prim_test_util.h"
#include "tvr/tvrtoolkit/scene/tvr_primvisit.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

namespace {

const double kOrigin[3] = {0, 0, 0};
const double kUnitX[3] = {1, 0, 0};
const double kUnitY[3] = {0, 1, 0};

class VisitorTest : public PrimTest {
 protected:
  // Walks the block that the fixture's segment holds at the time of the call, so the group has to
  // be closed first. The caller deletes the visitor. EXPECT is used because an ASSERT cannot
  // return from a function that has a result.
  TvrPrimVisitor* visitor() {
    TvrPrimVisitor* v = nullptr;
    EXPECT_EQ(itvrPrimVisitorCreate(itvrGetContext(), segment_, block(), &v), TVR_OK);
    return v;
  }
  // The first record of a kind of the block.
  void* first(int32_t kind) {
    for (void* r : records())
      if (*static_cast<int32_t*>(r) == kind) return r;
    return nullptr;
  }
  // The next record of a kind, through the visitor.
  void* find(TvrPrimVisitor* v, int32_t kind) {
    void* r = nullptr;
    if (TvrPrimVisitorFirst(v, &r, nullptr) != TVR_OK) return nullptr;
    while (r && *static_cast<int32_t*>(r) != kind)
      if (TvrPrimVisitorNext(v, &r, nullptr) != TVR_OK) return nullptr;
    return r;
  }
};

TEST_F(VisitorTest, EmptyBlockHasNoCurrentRecord) {
  close(open());
  TvrPrimVisitor* v = visitor();
  // Any pointer that is not null will do: it shows that the output is cleared even though the call
  // reports that nothing was found.
  void* r = &r;
  int32_t id = 0;
  EXPECT_EQ(TvrPrimVisitorFirst(v, &r, &id), TVR_NOT_FOUND);
  EXPECT_EQ(r, nullptr);
  r = &r;
  EXPECT_EQ(TvrPrimVisitorNext(v, &r, &id), TVR_NOT_FOUND);
  EXPECT_EQ(r, nullptr);
  // The missing output is reported ahead of the empty block, which would otherwise give the
  // not-found status.
  EXPECT_EQ(TvrPrimVisitorNext(v, nullptr, &id), TVR_NULL_OUTPUT);
  EXPECT_EQ(TvrPrimVisitorDelete(v), TVR_OK);
}

TEST_F(VisitorTest, IdentifiersAreCarriedOverTheRecordsThatFollow) {
  TvrPrimdataGroup* g = open();
  ASSERT_EQ(TvrRDSetColor(g, 1, 0, 0), TVR_OK);
  ASSERT_EQ(TvrRDCreateMultiPoint(g, 1, kOrigin), TVR_OK);
  ASSERT_EQ(TvrRDSetPrimId(g, 7), TVR_OK);
  ASSERT_EQ(TvrRDSetColor(g, 0, 1, 0), TVR_OK);
  ASSERT_EQ(TvrRDCreateMultiPoint(g, 1, kUnitX), TVR_OK);
  ASSERT_EQ(TvrRDSetPrimId(g, 9), TVR_OK);
  ASSERT_EQ(TvrRDSetColor(g, 0, 0, 1), TVR_OK);
  ASSERT_EQ(TvrRDCreateMultiPoint(g, 1, kUnitY), TVR_OK);
  close(g);
  // Pairs of kind and identifier. Records ahead of the first id record report -1, and an id record
  // already reports its own new value, not the one before it.
  const std::vector<std::pair<int32_t, int32_t>> want = {
      {TVR_T_PRIM_ECOLOR, -1}, {TVR_T_PRIM_MULTI_POINT, -1}, {TVR_T_PRIM_ID, 7},
      {TVR_T_PRIM_ECOLOR, 7},  {TVR_T_PRIM_MULTI_POINT, 7},  {TVR_T_PRIM_ID, 9},
      {TVR_T_PRIM_ECOLOR, 9},  {TVR_T_PRIM_MULTI_POINT, 9}};
  ASSERT_EQ(kinds(), (std::vector<int32_t>{want[0].first, want[1].first, want[2].first,
                                           want[3].first, want[4].first, want[5].first,
                                           want[6].first, want[7].first}));

  TvrPrimVisitor* v = visitor();
  std::vector<std::pair<int32_t, int32_t>> got;
  void* r = nullptr;
  int32_t id = 0;
  for (TvrStatus rc = TvrPrimVisitorFirst(v, &r, &id); rc == TVR_OK;
       rc = TvrPrimVisitorNext(v, &r, &id))
    got.push_back({*static_cast<int32_t*>(r), id});
  EXPECT_EQ(got, want);
  EXPECT_EQ(r, nullptr);
  // The last record stays current after the end.
  ASSERT_EQ(TvrPrimVisitorFirst(v, &r, &id), TVR_OK);
  // TvrPrimVisitorFirst gives the current record and does not rewind: after a finished walk that
  // is the last of the eight, with index 7.
  EXPECT_EQ(r, records().back());
  EXPECT_EQ(id, 9);
  EXPECT_EQ(v->index, 7);
  ASSERT_EQ(TvrPrimVisitorDelete(v), TVR_OK);

  // NextWithId from the start: the records under id 7, then none.
  v = visitor();
  std::vector<int32_t> under7;
  while (TvrPrimVisitorNextWithId(v, 7, &r) == TVR_OK) under7.push_back(*static_cast<int32_t*>(r));
  EXPECT_EQ(under7, (std::vector<int32_t>{TVR_T_PRIM_ID, TVR_T_PRIM_ECOLOR, TVR_T_PRIM_MULTI_POINT}));
  // The search skipped records 0 and 1, gave 2, 3 and 4 and then failed without moving on. The
  // failed search for id 3 leaves the index at 4 too, so the one for id 9 still finds record 5.
  EXPECT_EQ(v->index, 4);
  EXPECT_EQ(TvrPrimVisitorNextWithId(v, 3, &r), TVR_NOT_FOUND);
  EXPECT_EQ(v->index, 4);
  EXPECT_EQ(TvrPrimVisitorNextWithId(v, 9, &r), TVR_OK);
  EXPECT_EQ(*static_cast<int32_t*>(r), TVR_T_PRIM_ID);
  EXPECT_EQ(TvrPrimVisitorDelete(v), TVR_OK);
}

TEST_F(VisitorTest, HandleChecks) {
  close(open());
  EXPECT_EQ(TvrPrimVisitorFirst(nullptr, nullptr, nullptr), TVR_FAILED);
  // A segment passed as a visitor is recognised by its type and reported differently from null.
  EXPECT_EQ(TvrPrimVisitorFirst(reinterpret_cast<TvrPrimVisitor*>(segment_), nullptr, nullptr),
            TVR_WRONG_TYPE);
  EXPECT_EQ(TvrPrimVisitorDelete(reinterpret_cast<TvrPrimVisitor*>(segment_)), TVR_WRONG_TYPE);
  TvrPrimVisitor* v = visitor();
  // Deleting a visitor counts as one change of its segment, even when nothing was edited through
  // it.
  const int32_t before = tvrHeader(segment_)->change_count;
  EXPECT_EQ(TvrPrimVisitorDelete(v), TVR_OK);
  EXPECT_EQ(tvrHeader(segment_)->change_count, before + 1);
}

TEST_F(VisitorTest, AccessorsRoundTripAndRefuse) {
  TvrPrimdataGroup* g = open();
  ASSERT_EQ(TvrRDSetColor(g, 0, 0, 0.25), TVR_OK);
  ASSERT_EQ(TvrRDSetLineWidth(g, 2.0, 60), TVR_OK);
  ASSERT_EQ(TvrRDSetPointSize(g, 3.0, 70), TVR_OK);
  ASSERT_EQ(TvrRDSetTextHeight(g, 4.0), TVR_OK);
  ASSERT_EQ(TvrRDSetTextThickness(g, 0.5, 50), TVR_OK);
  ASSERT_EQ(TvrRDSetTextMirrored(g, 1), TVR_OK);
  ASSERT_EQ(TvrRDSetClassMask(g, 0x30), TVR_OK);
  // Two lines of two points each. Small whole numbers pass through float storage unchanged, so the
  // doubles read back can be compared exactly.
  const double pts[12] = {0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  ASSERT_EQ(TvrRDCreateMultiline(g, 2, pts), TVR_OK);
  // The text makes the height, thickness and mirroring set above due; without it they would not be
  // in the block for first() to find.
  ASSERT_EQ(TvrRDCreateText(g, u"ab", kOrigin), TVR_OK);
  close(g);
  TvrPrimVisitor* v = visitor();

  // Colours: components to a word and back.
  void* color = first(TVR_T_PRIM_ECOLOR);
  ASSERT_NE(color, nullptr);
  double r, gr, b, a;
  ASSERT_EQ(TvrPrimEcolorSetRGB(color, v, 1.0, 0.5, 0.0), TVR_OK);
  EXPECT_EQ(static_cast<TvrPrimWord*>(color)->value, 0x7f000000u | 255u << 16 | 128u << 8);
  ASSERT_EQ(TvrPrimEcolorGetRGBA(color, &r, &gr, &b, &a), TVR_OK);
  EXPECT_DOUBLE_EQ(a, 1.0);
  EXPECT_DOUBLE_EQ(r, 1.0);
  // 0.5 was stored as the byte 128, so it reads back as 128/255, about 0.502, and not as 0.5.
  EXPECT_NEAR(gr, 128.0 / 255, 1e-12);
  EXPECT_DOUBLE_EQ(b, 0.0);
  EXPECT_EQ(TvrPrimEcolorGetRGBA(color, &r, &gr, nullptr, &a), TVR_NULL_OUTPUT);
  EXPECT_EQ(TvrPrimTextColorGetRGBA(color, &r, &gr, &b, &a), TVR_WRONG_TYPE);
  // A colour-reference index that names nothing reads as all zeros.
  ASSERT_EQ(TvrPrimEcolorSetWord(color, v, 0xfffffff0u), TVR_OK);
  ASSERT_EQ(TvrPrimEcolorGetRGBA(color, &r, &gr, &b, &a), TVR_OK);
  EXPECT_EQ(r + gr + b + a, 0.0);

  // Sizes: a setter refusing its space leaves the record as it was.
  void* width = first(TVR_T_PRIM_LINEWIDTH);
  double w = 0;
  int32_t space = 0;
  EXPECT_EQ(TvrPrimLineWidthSet(width, v, 5.0, 40), TVR_INVALID);
  ASSERT_EQ(TvrPrimLineWidthGet(width, &w, &space), TVR_OK);
  // Still the recorded 2.0 in space 60: the refused call must not have stored the 5.0 before it
  // looked at the space.
  EXPECT_EQ(w, 2.0);
  EXPECT_EQ(space, 60);
  ASSERT_EQ(TvrPrimLineWidthSet(width, v, 5.0, 50), TVR_OK);
  ASSERT_EQ(TvrPrimLineWidthGet(width, &w, &space), TVR_OK);
  EXPECT_EQ(w, 5.0);
  EXPECT_EQ(space, 50);
  EXPECT_EQ(TvrPrimPointSizeGet(width, &w, &space), TVR_WRONG_TYPE);
  ASSERT_EQ(TvrPrimPointSizeGet(first(TVR_T_PRIM_POINT_SIZE), &w, &space), TVR_OK);
  EXPECT_EQ(w, 3.0);
  EXPECT_EQ(space, 70);

  // Text attributes.
  void* height = first(TVR_T_PRIM_TEXT_HEIGHT);
  ASSERT_EQ(TvrPrimTextHeightSet(height, v, 8.0), TVR_OK);
  ASSERT_EQ(TvrPrimTextHeightGet(height, &w), TVR_OK);
  EXPECT_EQ(w, 8.0);
  void* thick = first(TVR_T_PRIM_TEXT_THICKNESS);
  EXPECT_EQ(TvrPrimTextThicknessSet(thick, v, 1.0, 55), TVR_INVALID);
  ASSERT_EQ(TvrPrimTextThicknessGet(thick, &w, &space), TVR_OK);
  EXPECT_EQ(w, 0.5);
  EXPECT_EQ(space, 50);
  int16_t on = 0;
  ASSERT_EQ(TvrPrimTextMirroredGet(first(TVR_T_PRIM_TEXT_MIRRORED), &on), TVR_OK);
  EXPECT_EQ(on, 1);
  uint32_t mask = 0;
  void* classmask = first(TVR_T_PRIM_CLASS_MASK);
  ASSERT_EQ(TvrPrimClassMaskGet(classmask, &mask), TVR_OK);
  EXPECT_EQ(mask, 0x30u);

  // Batched lines as doubles.
  int32_t n = 0;
  double* lines = nullptr;
  double center[3], radius = 0;
  void* ml = first(TVR_T_PRIM_MULTI_LINE);
  ASSERT_EQ(TvrPrimMultiLineGetLines(ml, &n, &lines, center, &radius), TVR_OK);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(std::vector<double>(lines, lines + 12), std::vector<double>(pts, pts + 12));
  // The lines are handed out in an array of their own, which the caller releases.
  rlsmem(lines);
  EXPECT_EQ(TvrPrimMultiLineGetLines(ml, &n, nullptr, nullptr, nullptr), TVR_NULL_OUTPUT);

  // The never-stored kinds are internal errors.
  EXPECT_EQ(TvrPrimColorGetData(color, nullptr), TVR_FAILED);
  EXPECT_EQ(TvrPrimColorrefSetData(color, nullptr), TVR_FAILED);
  EXPECT_EQ(TvrPrimVisitorDelete(v), TVR_OK);
}

// A text too long for its record makes the block grow in the middle. The arc ahead of it, the line
// behind it and the cache the arc owns must all survive that.
TEST_F(VisitorTest, LongerTextGrowsTheRecordAndKeepsTheCaches) {
  TvrPrimdataGroup* g = open();
  ASSERT_EQ(TvrRDCreateArc(g, nullptr, 1.0, 0.0, 1.0), TVR_OK);
  ASSERT_EQ(TvrRDCreateText(g, u"ab", kOrigin), TVR_OK);
  ASSERT_EQ(TvrRDCreateLine(g, kOrigin, kUnitX), TVR_OK);
  close(g);
  // A cache the arc owns: growing the text moves it with the block.
  auto* arc = static_cast<TvrPrimArc*>(records()[0]);
  ASSERT_EQ(arc->obj_type, TVR_T_PRIM_ARC);
  // Six floats for n = 1, two points of three. It comes from getmem because it becomes the arc's
  // own and is not released here.
  float* cache = static_cast<float*>(getmem(6 * sizeof(float)));
  arc->cache.points = cache;
  arc->cache.n = 1;

  TvrPrimVisitor* v = visitor();
  void* text = find(v, TVR_T_PRIM_TEXT);
  const int32_t old_size = static_cast<TvrPrimText*>(text)->size;
  const double at[3] = {1, 2, 3};
  // A buffer size below the text is refused.
  EXPECT_EQ(TvrPrimTextSet(text, v, u"abcd", 4, nullptr), TVR_INVALID);
  // A shorter text keeps the size.
  ASSERT_EQ(TvrPrimTextSet(text, v, u"a", 0, nullptr), TVR_OK);
  // The shorter text is written into the room that is there, so the records behind it need not
  // move.
  EXPECT_EQ(static_cast<TvrPrimText*>(text)->size, old_size);
  const std::u16string longer(40, u'x');
  ASSERT_EQ(TvrPrimTextSet(text, v, longer.c_str(), 0, at), TVR_OK);
  // Growing may have moved the record, so the old pointer is not used again. The visitor still
  // stands on the text and gives its present address.
  ASSERT_EQ(TvrPrimVisitorFirst(v, &text, nullptr), TVR_OK);
  auto* t = static_cast<TvrPrimText*>(text);
  EXPECT_GT(t->size, old_size);
  // 40 characters of two bytes plus the two-byte terminator.
  EXPECT_EQ(t->text_buf_size, 82);
  EXPECT_EQ(t->text_string, reinterpret_cast<wchar16*>(t + 1));
  wchar16* copy = nullptr;
  double start[3];
  ASSERT_EQ(TvrPrimTextGet(text, &copy, start), TVR_OK);
  EXPECT_EQ(std::u16string(copy), longer);
  EXPECT_EQ(std::vector<double>(start, start + 3), std::vector<double>(at, at + 3));
  rlsmem(copy);
  EXPECT_EQ(TvrPrimVisitorDelete(v), TVR_OK);

  const std::vector<int32_t> want = {TVR_T_PRIM_ARC, TVR_T_PRIM_TEXT, TVR_T_PRIM_LINE};
  EXPECT_EQ(kinds(), want);
  // The very same pointer: the cache goes along with the moved arc and is neither duplicated nor
  // released.
  EXPECT_EQ(static_cast<TvrPrimArc*>(records()[0])->cache.points, cache);
  double outline[6];
  ASSERT_EQ(TvrSegmentGetOutline(segment_, outline), TVR_OK);
  // The line runs from x = 0 to x = 1, so the outline taken after the edit has to reach at least
  // that far both ways.
  EXPECT_LE(outline[0], 0.0);
  EXPECT_GE(outline[3], 1.0);
}

}  // namespace
