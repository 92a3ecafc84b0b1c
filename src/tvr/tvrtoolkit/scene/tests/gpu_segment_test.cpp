// GPUs, segments and primitive-data blocks: ids, entries and their keys,
// recording and discarding, outlines and placements, copies, deletion.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cstring>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/scene/tvr_symbol.h"

namespace {

// Two test kinds: a fixed 32-byte box record (min and max corner as floats)
// and a variable record whose pointer names its own trailing floats.
constexpr int32_t kBoxKind = 31;
constexpr int32_t kTailKind = 37;

// The type, 24 bytes of corners and the padding make up 32 bytes, the size registered for this
// kind.
struct BoxRecord {
  int32_t obj_type;
  float corner[6];
  int32_t pad;
};
static_assert(sizeof(BoxRecord) == 32);

// The pointer leads into the record itself, so a plain byte copy would leave it aimed at the old
// place. That makes this kind a probe for moved and copied blocks.
struct TailRecord {
  int32_t obj_type;
  int32_t size;
  float* tail;  // points 16 bytes on, into the record
  float values[4];
};

// Widens the floats to doubles for the box adder and grows the box held in the context, so several
// records add up to one outline.
int box_outline(void* record, TvrOutlineContext* acc) {
  auto* r = static_cast<BoxRecord*>(record);
  double d[6];
  for (int i = 0; i < 6; ++i) d[i] = r->corner[i];
  itvrBoxAddTransformedDBox(acc->box, nullptr, d);
  return 0;
}
// Works from the record's present address alone, without the old one, so running it twice does no
// harm.
int tail_relocate(void* record, int16_t) {
  auto* r = static_cast<TailRecord*>(record);
  r->tail = r->values;
  return 0;
}
// A global, because the release handler is given just the record and has nowhere else to count.
int g_released = 0;
int tail_release(void*) {
  ++g_released;
  return 0;
}

// Registers both record kinds before any GPU exists, then creates a model and takes its scheme as
// the container for GPUs. It has no teardown of its own, so whatever a test does not delete is
// left to the base fixture.
class GpuTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    TvrTypeInfo* box = tvrTypeRow(kBoxKind);
    box->instance_size = sizeof(BoxRecord);
    box->outline_handler = box_outline;
    TvrTypeInfo* tail = tvrTypeRow(kTailKind);
    // Zero goes with a size given at each append: the tail recorder passes its record size, while
    // the box recorder passes 0 and relies on the registered one.
    tail->instance_size = 0;
    tail->relocate_handler = tail_relocate;
    tail->free_handler = tail_release;
    tail->outline_handler = nullptr;
    ASSERT_EQ(TvrModelCreate(u"gpu_model", &model_), TVR_OK);
    ASSERT_EQ(TvrModelFindMdlscheme(model_, nullptr, &scheme_), TVR_OK);
    // Reset for each test, as the counter outlives the fixture object.
    g_released = 0;
  }
  TvrModel* model_ = nullptr;
  TvrMdlscheme* scheme_ = nullptr;
};

struct Box {
  float c[6];
};
// The user pointer must be a Box. Just the corners are filled in here; the id and the two unsigned
// arguments are ignored.
int record_box(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void* user) {
  void* rec = nullptr;
  if (itvrPrimdataAppend(g, kBoxKind, 0, &rec) != TVR_OK) return TVR_FAILED;
  memcpy(static_cast<BoxRecord*>(rec)->corner, static_cast<Box*>(user)->c, sizeof(float) * 6);
  return 0;
}
// Appends as many records as the int behind the user pointer says. Each tail is aimed at the
// record's own values straight away, which is the condition the later walk checks after blocks
// have moved.
int record_tails(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void* user) {
  int n = *static_cast<int*>(user);
  for (int i = 0; i < n; ++i) {
    void* rec = nullptr;
    if (itvrPrimdataAppend(g, kTailKind, sizeof(TailRecord), &rec) != TVR_OK) return TVR_FAILED;
    auto* t = static_cast<TailRecord*>(rec);
    t->tail = t->values;
    t->values[0] = static_cast<float>(i);
  }
  return 0;
}
// Fails after it has already appended a box, so a caller that did not undo the partial recording
// would show one record too many. The odd number makes it plain that the recorder's own code is
// passed on.
int fail_after_box(TvrPrimdataGroup* g, int32_t id, uint32_t lo, uint32_t hi, void* user) {
  record_box(g, id, lo, hi, user);
  return 4242;
}

// Gives 0 alike for a missing entry, an entry without data and a block without records.
uint32_t records_of(TvrSegment* s, double key) {
  void* data = nullptr;
  if (itvrSegmentGetPrimdataByKey(s, key, &data) != TVR_OK || !data) return 0;
  return tvrPrimdataCount(static_cast<TvrPrimdataHeader*>(data));
}

TEST_F(GpuTest, DuplicateIdsAndBits) {
  for (int verify : {0, 1}) {
    SCOPED_TRACE(verify);
    tvrSetDebugOption(TVR_DBG_VERIFY_ALL, verify);
    TvrGPU* a = nullptr;
    TvrGPU* b = nullptr;
    // The ids are 7 in the first round and 17 in the second, so the second round's first GPU does
    // not clash with those left from the first.
    ASSERT_EQ(TvrGCCreateGPU(scheme_, 1, 0, 7 + verify * 10, &a), TVR_OK);
    // Duplicate ids are refused only while verification is on; without it the second GPU really is
    // created.
    EXPECT_EQ(TvrGCCreateGPU(scheme_, 1, 0, 7 + verify * 10, &b), verify ? TVR_INVALID : TVR_OK);
    TvrSegment* s = nullptr;
    ASSERT_EQ(TvrGPUCreateSegment(a, 3, &s), TVR_OK);
    EXPECT_EQ(TvrGPUCreateSegment(a, 3, nullptr), verify ? TVR_EXISTS : TVR_OK);
    if (verify) {
      char msg[200];
      tvrGetStatusMessage(msg, sizeof msg);
      // The call returned TVR_EXISTS, but the recorded status is a different one, so the two have
      // to be checked separately.
      EXPECT_EQ(tvrGetStatus(), TVR_NOT_STARTED);
      EXPECT_STREQ(msg, "TvrGPUCreateSegment, segment with same id already exists");
      // Cleared by hand, so that the expected error is not taken for a later one.
      tvrSetStatus(TVR_OK, nullptr);
    }
  }
  tvrSetDebugOption(TVR_DBG_VERIFY_ALL, 0);
  int32_t n = 0;
  EXPECT_EQ(TvrGCGetGPUList(scheme_, &n, nullptr), TVR_OK);
  // Two GPUs with id 7 from the unverified round and one with id 17 from the verified round.
  EXPECT_EQ(n, 3);
  TvrArray arr = nullptr;
  EXPECT_EQ(TvrGCGetGPUs(scheme_, 5, &n, &arr), TVR_NOT_FOUND);
  EXPECT_EQ(arr, nullptr);
  TvrGPU* g = nullptr;
  ASSERT_EQ(TvrGCFindGPU(scheme_, 7, &g), TVR_OK);
  int16_t bit = 0;
  EXPECT_EQ(TvrGPUSetBit(g, 3, 1), TVR_OK);
  // The test gives back the masked bit and not 0 or 1: bit 3 reads as 8.
  EXPECT_EQ(TvrGPUTestBit(g, 3, &bit), TVR_OK);
  EXPECT_EQ(bit, 8);
  // A GPU with a host cannot join another container.
  EXPECT_EQ(TvrGCAddGPU(scheme_, g), TVR_INVALID);
  TvrGPU* lone = nullptr;
  // Created outside any container, which is why computing its outline is a state error. Once added
  // and removed again it has no host, and the test deletes it itself.
  ASSERT_EQ(TvrGPUCreate(0, 1, 9, &lone), TVR_OK);
  EXPECT_EQ(itvrGPUComputeOutline(lone, 0), TVR_STATE);
  EXPECT_EQ(TvrGCAddGPU(model_, lone), TVR_INVALID);  // a model holds no GPUs
  EXPECT_EQ(TvrGCAddGPU(scheme_, lone), TVR_OK);
  EXPECT_EQ(TvrGCRemoveGPU(scheme_, lone), TVR_OK);
  EXPECT_EQ(TvrGPUDelete(lone), TVR_OK);
}

TEST_F(GpuTest, EntriesByKey) {
  TvrGPU* g = nullptr;
  ASSERT_EQ(TvrGCCreateGPU(scheme_, 1, 0, 0, &g), TVR_OK);
  TvrSegment* s = nullptr;
  ASSERT_EQ(TvrGPUCreateSegment(g, 1, &s), TVR_OK);
  Box box{{0, 0, 0, 1, 1, 1}};
  struct Case {
    double key;
    int32_t entries;
  };
  // Nearby keys share an entry: 16.04 falls in with 16.0, while 16.05 opens a second one, so the
  // tolerance ends between 0.04 and 0.05.
  const Case kCases[] = {{16.0, 1}, {16.04, 1}, {16.05, 2}, {8.0, 3}, {20.0, 4}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    ASSERT_EQ(TvrSegmentRecordPrimdata(s, c.key, record_box, &box), TVR_OK);
    int32_t n = 0;
    ASSERT_EQ(TvrSegmentGetLods(s, &n, nullptr), TVR_OK);
    EXPECT_EQ(n, c.entries);
  }
  int32_t n = 0;
  double* keys = nullptr;
  ASSERT_EQ(TvrSegmentGetLods(s, &n, &keys), TVR_OK);
  ASSERT_EQ(n, 4);
  // The keys come sorted from high to low, whatever the order of recording. The shared entry still
  // carries 16.0, so recording at 16.04 did not shift its key.
  EXPECT_NEAR(keys[0], 20.0, 1e-6);
  EXPECT_NEAR(keys[1], 16.05, 1e-6);
  EXPECT_NEAR(keys[2], 16.0, 1e-6);
  EXPECT_NEAR(keys[3], 8.0, 1e-6);
  // The list is allocated for the caller, who has to release it.
  rlsmem(keys);
  // A null recording function keeps the entry, without data.
  EXPECT_EQ(TvrSegmentRecordPrimdata(s, 16.0, nullptr, nullptr), TVR_OK);
  // A non-null start value proves that the getter itself wrote the null.
  void* data = reinterpret_cast<void*>(1);
  EXPECT_EQ(itvrSegmentGetPrimdataByKey(s, 16.0, &data), TVR_OK);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(TvrSegmentDeletePrimdata(s, 16.0), TVR_OK);
  // The neighbour at 16.05 still exists, and must not be taken for the deleted entry.
  EXPECT_EQ(TvrSegmentDeletePrimdata(s, 16.0), TVR_NOT_FOUND);
  EXPECT_EQ(itvrCheckMemSegments(g->mpool), TVR_OK);
  EXPECT_EQ(itvrMemMgrViolations(g->mpool), 0);
}

TEST_F(GpuTest, FailedAndDiscardedRecordingsKeepTheEntry) {
  TvrGPU* g = nullptr;
  ASSERT_EQ(TvrGCCreateGPU(scheme_, 1, 0, 0, &g), TVR_OK);
  TvrSegment* s = nullptr;
  ASSERT_EQ(TvrGPUCreateSegment(g, 1, &s), TVR_OK);
  Box box{{0, 0, 0, 1, 1, 1}};
  ASSERT_EQ(TvrSegmentRecordPrimdata(s, 16.0, record_box, &box), TVR_OK);
  // A recorder's error comes back unchanged; the old data stays.
  EXPECT_EQ(TvrSegmentRecordPrimdata(s, 16.0, fail_after_box, &box), 4242);
  EXPECT_EQ(records_of(s, 16.0), 1u);
  // Appending starts from the one record already there, so a count of 2 would mean that the failed
  // box had stayed.
  EXPECT_EQ(TvrSegmentAppendPrimdata(s, 16.0, fail_after_box, &box), 4242);
  EXPECT_EQ(records_of(s, 16.0), 1u);
  // A group continuing the entry's block and discarded cuts it back.
  TvrPrimdataGroup* grp = nullptr;
  ASSERT_EQ(TvrSegmentContinuePrimdata(s, 16.0, &grp), TVR_OK);
  ASSERT_EQ(record_box(grp, 1, 0, 0, &box), 0);
  ASSERT_EQ(record_box(grp, 1, 0, 0, &box), 0);
  // The argument 1 discards the group. The block had grown from one record to three and is cut
  // back to one, and the discard is reported as TVR_NOT_FOUND.
  EXPECT_EQ(TvrPrimdataGroupUpdate(grp, 1), TVR_NOT_FOUND);
  EXPECT_EQ(records_of(s, 16.0), 1u);
  ASSERT_EQ(TvrSegmentContinuePrimdata(s, 16.0, &grp), TVR_OK);
  ASSERT_EQ(record_box(grp, 1, 0, 0, &box), 0);
  // With 0 the group is kept, so its single new record joins the old one.
  EXPECT_EQ(TvrPrimdataGroupUpdate(grp, 0), TVR_OK);
  EXPECT_EQ(records_of(s, 16.0), 2u);
  // Deleting the entry under an open group: 1000 recorded, 1011.
  ASSERT_EQ(TvrSegmentGetPrimdata(s, 8.0, &grp), TVR_OK);
  ASSERT_EQ(TvrSegmentDeletePrimdata(s, 8.0), TVR_OK);
  EXPECT_EQ(TvrPrimdataGroupUpdate(grp, 0), TVR_NOT_FOUND);
  // The return value and the recorded status differ here as well.
  EXPECT_EQ(tvrGetStatus(), TVR_FAILED_WITH_MESSAGE);
  tvrSetStatus(TVR_OK, nullptr);
  EXPECT_EQ(itvrMemMgrViolations(g->mpool), 0);
}

TEST_F(GpuTest, BlocksMoveAndRecordsFollow) {
  TvrGPU* g = nullptr;
  ASSERT_EQ(TvrGCCreateGPU(scheme_, 1, 0, 0, &g), TVR_OK);
  std::vector<TvrSegment*> segs;
  int n = 300;
  // Six segments with 300 records each share one GPU, so their blocks compete for the same pool
  // when they grow.
  for (int i = 0; i < 6; ++i) {
    TvrSegment* s = nullptr;
    ASSERT_EQ(TvrGPUCreateSegment(g, i, &s), TVR_OK);
    ASSERT_EQ(TvrSegmentRecordPrimdata(s, 16.0, record_tails, &n), TVR_OK);
    segs.push_back(s);
  }
  // Interleaved growth moves blocks; every inner pointer must follow.
  for (TvrSegment* s : segs) ASSERT_EQ(TvrSegmentAppendPrimdata(s, 16.0, record_tails, &n), TVR_OK);
  // Leaves a gap between live blocks before the memory is compacted.
  EXPECT_EQ(TvrSegmentDeletePrimdata(segs[2], 16.0), TVR_OK);
  EXPECT_EQ(TvrGPUCompactMemory(g), TVR_OK);
  for (TvrSegment* s : segs) {
    void* data = nullptr;
    // The deleted entry's segment is still in the list and is passed over here.
    if (itvrSegmentGetPrimdataByKey(s, 16.0, &data) != TVR_OK) continue;
    // The callback cannot capture anything, so its counters travel through the user pointer.
    struct Check {
      int bad = 0;
      int count = 0;
    } check;
    itvrPrimdataForEach(
        data,
        [](void* rec, void* c) {
          auto* t = static_cast<TailRecord*>(rec);
          auto* k = static_cast<Check*>(c);
          // Adds 1 for each record whose pointer does not lead to its own values.
          k->bad += t->tail != t->values;
          k->count++;
          return 0;
        },
        &check);
    EXPECT_EQ(check.bad, 0);
    EXPECT_EQ(check.count, 2 * n);
  }
  // One entry of 600 records was deleted. A higher count would mean that moving or compacting
  // blocks had released live records.
  EXPECT_EQ(g_released, n * 2);  // the deleted entry's records were released
  EXPECT_EQ(itvrMemMgrViolations(g->mpool), 0);
  // Copies have their own blocks.
  TvrGPU* copy = nullptr;
  ASSERT_EQ(TvrGPUCopy(g, &copy, 5, 0, scheme_), TVR_OK);
  // All six segments are copied, including the one whose entry was deleted.
  ASSERT_EQ(copy->num_segs, 6);
  void* a = nullptr;
  void* b = nullptr;
  ASSERT_EQ(itvrSegmentGetPrimdataByKey(segs[0], 16.0, &a), TVR_OK);
  ASSERT_EQ(itvrSegmentGetPrimdataByKey(copy->pp_segs[0], 16.0, &b), TVR_OK);
  EXPECT_NE(a, b);
  EXPECT_EQ(records_of(copy->pp_segs[0], 16.0), static_cast<uint32_t>(2 * n));
  // The first record starts 8 bytes into the block. Its pointer must lead into the copy, since one
  // still aimed at the source would break once the source is gone.
  EXPECT_EQ(static_cast<TailRecord*>(static_cast<void*>(static_cast<char*>(b) + 8))->tail,
            static_cast<TailRecord*>(static_cast<void*>(static_cast<char*>(b) + 8))->values);
}

// An independent reference for a placed box. After a rotation any corner may be extreme, so all
// eight are transformed. The bits of c choose them: 5 is binary 101 and takes maximum x, minimum y
// and maximum z. The box starts empty, so the first corner sets both ends.
Eigen::AlignedBox3d placed(const Eigen::Matrix<double, 4, 3>& m, const Eigen::AlignedBox3d& box) {
  Eigen::AlignedBox3d out;
  for (int c = 0; c < 8; ++c) {
    Eigen::RowVector4d p(c & 1 ? box.max().x() : box.min().x(),
                         c & 2 ? box.max().y() : box.min().y(),
                         c & 4 ? box.max().z() : box.min().z(), 1.0);
    out.extend(Eigen::Vector3d((p * m).transpose()));
  }
  return out;
}

TEST_F(GpuTest, OutlinesAndPlacements) {
  TvrGPU* g = nullptr;
  ASSERT_EQ(TvrGCCreateGPU(scheme_, 1, 0, 0, &g), TVR_OK);
  TvrSegment* s = nullptr;
  ASSERT_EQ(TvrGPUCreateSegment(g, 1, &s), TVR_OK);
  double empty[6];
  EXPECT_EQ(TvrGCGetBox(scheme_, empty), TVR_NOT_FOUND);
  // The output is filled with the empty box even though the call reports that nothing was found.
  EXPECT_EQ(empty[0], kTvrEmptyBoxMin);
  const double add[6] = {1, 2, 3, 4, 6, 5};
  EXPECT_EQ(TvrSegmentAddToOutline(s, add), TVR_OK);
  EXPECT_EQ(TvrSegmentAddToOutline(s, nullptr), TVR_FAILED);
  double out[6];
  ASSERT_EQ(TvrSegmentGetOutline(s, out), TVR_OK);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(out[i], add[i], 1e-5);

  // Rotation of 90 degrees about z, scale 2, translation (10, 0, -1).
  const double place[12] = {0, 2, 0, -2, 0, 0, 0, 0, 2, 10, 0, -1};
  Eigen::Matrix<double, 4, 3> m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) m(r, c) = place[r * 3 + c];
  Box box{{-1, -1, 0, 1, 3, 2}};
  ASSERT_EQ(TvrSegmentRecordPrimdata(s, 16.0, record_box, &box), TVR_OK);
  // The outline added by hand reaches 6 in y and the record only 3, so dropping the former is what
  // makes the figures below come out.
  ASSERT_EQ(itvrGPUComputeOutline(g, 1), TVR_OK);  // from the data only
  ASSERT_EQ(TvrGPUSetTransform(g, place), TVR_OK);
  // The placement gives x' = 10 - 2y, y' = 2x and z' = 2z - 1, so the box becomes 4 to 12, -2 to 2
  // and -1 to 3.
  Eigen::AlignedBox3d expect = placed(m, Eigen::AlignedBox3d(Eigen::Vector3d(-1, -1, 0),
                                                             Eigen::Vector3d(1, 3, 2)));
  ASSERT_EQ(TvrGPUGetOutline(g, out), TVR_OK);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(out[i], expect.min()[i], 1e-4);
    EXPECT_NEAR(out[i + 3], expect.max()[i], 1e-4);
  }
  double box6[6];
  // This GPU is the scheme's only one, so both boxes must agree.
  ASSERT_EQ(TvrGCGetBox(scheme_, box6), TVR_OK);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(box6[i], out[i], 1e-4);
  EXPECT_EQ(scheme_->outline.outline_aspects & 1u, 1u);
  EXPECT_NEAR(scheme_->outline.xyz_min_max[0], out[0], 1e-4);
  // Back to no placement: the outline returns.
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  ASSERT_EQ(TvrGPUSetTransform(g, identity), TVR_OK);
  double t[12];
  // An identity is not kept as a placement: the getter answers as if none had ever been set.
  EXPECT_EQ(TvrGPUGetTransform(g, t), TVR_NOT_FOUND);
  ASSERT_EQ(TvrGPUGetOutline(g, out), TVR_OK);
  EXPECT_NEAR(out[0], -1, 1e-4);
  EXPECT_NEAR(out[4], 3, 1e-4);
  // A segment placement moves the segment outline.
  const double shift[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0};
  ASSERT_EQ(TvrSegmentSetTransform(s, shift), TVR_OK);
  ASSERT_EQ(TvrGPUGetOutline(g, out), TVR_OK);
  // The lowest x was -1 and the shift adds 5. The GPU's outline follows without a separate compute
  // call.
  EXPECT_NEAR(out[0], 4, 1e-4);
}

TEST_F(GpuTest, DeleteArrayAndWholeGpus) {
  TvrGPU* g = nullptr;
  ASSERT_EQ(TvrGCCreateGPU(scheme_, 1, 0, 0, &g), TVR_OK);
  TvrSegment* s[3];
  Box box{{0, 0, 0, 1, 1, 1}};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(TvrGPUCreateSegment(g, i, &s[i]), TVR_OK);
    ASSERT_EQ(TvrSegmentRecordPrimdata(s[i], 16.0, record_box, &box), TVR_OK);
  }
  // As many entries as the GPU has, but one repeated: each goes once.
  TvrSegment* twice[3] = {s[0], s[0], s[1]};
  EXPECT_EQ(TvrSegmentDeleteArray(3, twice), TVR_OK);
  ASSERT_EQ(g->num_segs, 1);
  // The survivor has moved down to index 0, so an index into the segment array does not stay valid
  // across deletions.
  EXPECT_EQ(g->pp_segs[0], s[2]);
  TvrSegment* last[1] = {s[2]};
  EXPECT_EQ(TvrSegmentDeleteArray(1, last), TVR_OK);
  EXPECT_EQ(g->num_segs, 0);
  // Bit 0 is clear again once the last segment has gone, as there is nothing left to outline.
  EXPECT_EQ(g->outline.outline_aspects & 1u, 0u);
  // Segments of two GPUs: nothing deleted.
  TvrGPU* h = nullptr;
  ASSERT_EQ(TvrGCCreateGPU(scheme_, 0, 1, 1, &h), TVR_OK);
  TvrSegment* a = nullptr;
  TvrSegment* b = nullptr;
  ASSERT_EQ(TvrGPUCreateSegment(g, 1, &a), TVR_OK);
  ASSERT_EQ(TvrGPUCreateSegment(h, 1, &b), TVR_OK);
  TvrSegment* mixed[2] = {a, b};
  EXPECT_EQ(TvrSegmentDeleteArray(2, mixed), TVR_FAILED);
  // The refusal comes before any deletion, so even the segment that does belong to g is kept.
  EXPECT_EQ(g->num_segs, 1);
  EXPECT_EQ(TvrSegmentSetColorref(a, g), TVR_INVALID);
  EXPECT_EQ(itvrSegmentSetSurfprop(a, 0, g), TVR_WRONG_TYPE);
  // The scheme's deletion takes its GPUs and their segments along.
  EXPECT_EQ(TvrModelDelete(model_), TVR_OK);
  EXPECT_EQ(itvrInstanceCount(TVR_T_SEGMENT), 0);
  EXPECT_EQ(itvrInstanceCount(TVR_T_GPU), 0);
}

// Fits the box recorder to the symbol callback, which has no pair of unsigned arguments.
int symbol_box(TvrPrimdataGroup* g, int32_t id, void* user) {
  return record_box(g, id, 0, 0, user);
}
int symbol_fails(TvrPrimdataGroup*, int32_t, void*) { return 4321; }

TEST_F(GpuTest, SymbolsByIdWithAndWithoutChecks) {
  Box box{{0, 0, 0, 2, 2, 2}};
  TvrSegment* first = nullptr;
  TvrSegment* second = nullptr;
  ASSERT_EQ(TvrSymbolCreate(5, symbol_box, &box, &first), TVR_OK);
  // Without verification a second symbol may share the id, and the search then returns the one
  // created first.
  ASSERT_EQ(TvrSymbolCreate(5, symbol_box, &box, &second), TVR_OK);
  TvrSegment* found = nullptr;
  EXPECT_EQ(TvrSymbolFind(5, &found), TVR_OK);
  EXPECT_EQ(found, first);
  EXPECT_EQ(records_of(first, 16.0), 1u);
  double out[6];
  ASSERT_EQ(TvrSegmentGetOutline(first, out), TVR_OK);
  EXPECT_NEAR(out[3], 2, 1e-5);
  tvrSetDebugOption(TVR_DBG_VERIFY_ALL, 1);
  TvrSegment* third = nullptr;
  EXPECT_EQ(TvrSymbolCreate(5, symbol_box, &box, &third), TVR_DUPLICATE_ID);
  tvrSetDebugOption(TVR_DBG_VERIFY_ALL, 0);
  EXPECT_EQ(TvrSymbolCreate(6, symbol_fails, nullptr, &third), 4321);
  // A symbol whose recorder fails is not left behind in the library.
  EXPECT_EQ(TvrSymbolFind(6, &found), TVR_NOT_FOUND);
  EXPECT_EQ(TvrSymbolCreate(-1, symbol_box, &box, &third), TVR_INVALID);
  int32_t n = 0;
  EXPECT_EQ(TvrSymbolLibGetList(&n, nullptr), TVR_OK);
  // None of the three refused creations added a symbol.
  EXPECT_EQ(n, 2);
  EXPECT_EQ(TvrSymbolDelete(first), TVR_OK);
  EXPECT_EQ(TvrSymbolFind(5, &found), TVR_OK);
  // Deleting the first symbol uncovers the second one under the same id.
  EXPECT_EQ(found, second);
  EXPECT_EQ(TvrSymbolLibGetList(&n, nullptr), TVR_OK);
  EXPECT_EQ(n, 1);  // the other goes at shutdown
}

}  // namespace
