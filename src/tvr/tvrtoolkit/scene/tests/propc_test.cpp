// Property containers, propagation, object dumps and change stamps.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"

namespace {

// A record with a container, of the highlight-item base type; the type's
// own registration is put back afterwards.
struct Holder {
  // The header comes first, so a Holder pointer also serves as the object pointer the library
  // calls take. The container can sit further in, because its offset is registered for the type.
  TvrHostedHeader h;
  int32_t other;
  TvrPropContainer pc;
};

class PropTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // The old offset has to be read before the next line replaces it, or TearDown would have
    // nothing to put back.
    saved_ = itvrPCTypeOffset(TVR_T_HILITE_ITEM);
    ASSERT_EQ(itvrPCRegisterType(TVR_T_HILITE_ITEM, offsetof(Holder, pc)), TVR_OK);
    obj_ = static_cast<Holder*>(getmem(sizeof(Holder)));
    // The record does not come from TvrObjectCreate, so its header and container are prepared by
    // hand before any property call sees them.
    itvrObjectInitHeader(obj_, TVR_T_HILITE_ITEM);
    itvrPairClear(&obj_->pc);
  }
  void TearDown() override {
    // Undoes SetUp by hand: the entries go first, while the record that holds them still exists,
    // then the instance count, then the memory. The registration is restored before the library
    // stops.
    itvrPairFree(&obj_->pc);
    itvrObjectUncountInstance(obj_);
    rlsmem(obj_);
    itvrPCRegisterType(TVR_T_HILITE_ITEM, saved_);
    LibraryTest::TearDown();
  }
  Holder* obj_ = nullptr;
  size_t saved_ = 0;
};

TEST_F(PropTest, EntriesByKindAndKey) {
  EXPECT_EQ(TvrPCSetRenderStyle(obj_, 3, 0, 1), TVR_OK);
  EXPECT_EQ(TvrPCSetRenderStyle(obj_, 5, 1, 2), TVR_OK);
  // A second set of the same kind overwrites the entry instead of adding one, and the value, use
  // and push read below are those of the second call.
  EXPECT_EQ(obj_->pc.count, 1);
  int32_t v = 0, use = 0, push = 0;
  EXPECT_EQ(TvrPCGetRenderStyle(obj_, &v, &use, &push), TVR_OK);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(use, 1);
  EXPECT_EQ(push, 2);
  // Asking for nothing at all is an error, while the indexed reads below may leave out use and
  // push as long as the value is wanted.
  EXPECT_EQ(TvrPCGetRenderStyle(obj_, nullptr, nullptr, nullptr), TVR_NULL_OUTPUT);
  EXPECT_EQ(TvrPCClearRenderStyle(obj_), TVR_OK);
  EXPECT_EQ(TvrPCClearRenderStyle(obj_), TVR_NOT_FOUND);
  EXPECT_EQ(TvrPCSetIndexedValue(obj_, 3, 1, 0, 1), TVR_OK);
  EXPECT_EQ(TvrPCSetIndexedValue(obj_, 5, 1, 0, 1), TVR_OK);
  // Indexed values are keyed by index as well as kind, so 3 and 5 make two entries, and clearing 3
  // leaves 5 in place.
  EXPECT_EQ(obj_->pc.count, 2);
  EXPECT_EQ(TvrPCClearIndexedValue(obj_, 3), TVR_OK);
  int16_t flag = 0;
  EXPECT_EQ(TvrPCGetIndexedValue(obj_, 5, &flag, nullptr, nullptr), TVR_OK);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(TvrPCGetIndexedValue(obj_, 3, &flag, nullptr, nullptr), TVR_NOT_FOUND);
}

TEST_F(PropTest, ValueChecks) {
  double d = 0;
  EXPECT_EQ(TvrPCSetReal(obj_, -0.00001, 0, 1), TVR_OK);
  EXPECT_EQ(TvrPCSetReal(obj_, 99999.99999999999, 0, 1), TVR_OK);
  // The upper limit itself is refused, and the refused call leaves the value set before it.
  EXPECT_EQ(TvrPCSetReal(obj_, 100000.0, 0, 1), TVR_INVALID);
  EXPECT_EQ(TvrPCGetReal(obj_, &d, nullptr, nullptr), TVR_OK);
  // As a float, 99999.99999999999 rounds to 100000, a value the setter would refuse. The range
  // check therefore works on the double, before it is narrowed.
  EXPECT_NEAR(d, 100000.0, 0.01);  // single precision
  EXPECT_EQ(TvrPCSetFaceValue(obj_, 7, 0x4000000, 0, 1), TVR_FAILED);
  EXPECT_EQ(TvrPCSetFaceValue(obj_, 7, 0x6000000, 0, 1), TVR_OK);
  EXPECT_EQ(TvrPCSetFaceValue2(obj_, 8, 0x6000000, 0, 1), TVR_OK);
  int32_t v = 0;
  EXPECT_EQ(TvrPCGetFaceValue2(obj_, 0x6000000, &v, nullptr, nullptr), TVR_OK);
  EXPECT_EQ(v, 8);
  // Entry 0 is the real set above; the two face setters add entries of different kinds, so equal
  // face bits do not collide.
  EXPECT_EQ(obj_->pc.entries[1].prop_type, 11);
  EXPECT_EQ(obj_->pc.entries[2].prop_type, 12);
  // One call removes both face kinds, which leaves only the real.
  EXPECT_EQ(TvrPCClearFaceValues(obj_), TVR_OK);
  EXPECT_EQ(obj_->pc.count, 1);
  // Not a light / not a colour reference; a null surface property is the
  // standard one.
  void* other = nullptr;
  ASSERT_EQ(TvrObjectCreate(&other, TVR_T_CALLBACK), TVR_OK);
  EXPECT_EQ(TvrPCSetLightFlag(obj_, other, 1, 0, 1), TVR_WRONG_TYPE);
  EXPECT_EQ(TvrPCSetColorref(obj_, other, 0, 1), TVR_WRONG_TYPE);
  EXPECT_EQ(TvrPCSetSurfprop(obj_, 0, nullptr, 0, 1), TVR_OK);
  TvrSurfprop* standard = nullptr;
  itvrGetStandardSurfprop(&standard);
  void* set = nullptr;
  EXPECT_EQ(TvrPCGetSurfprop(obj_, 0, &set, nullptr, nullptr), TVR_OK);
  // Checked apart from the comparison below, which would also hold if both pointers were null.
  EXPECT_NE(set, nullptr);
  EXPECT_EQ(set, standard);
  EXPECT_EQ(TvrPCClearSurfprop(obj_, 0), TVR_OK);
  EXPECT_EQ(obj_->pc.count, 1);
  // An object without a container.
  EXPECT_EQ(TvrPCSetRenderStyle(other, 1, 0, 1), TVR_WRONG_TYPE);
  // A set refused because of the pending status must not count as a change to the object.
  int32_t changes = obj_->h.hdr.change_count;
  tvrSetStatus(2001, nullptr);
  EXPECT_EQ(TvrPCSetRenderStyle(obj_, 1, 0, 1), TVR_FAILED);
  EXPECT_EQ(obj_->h.hdr.change_count, changes);
  // Cleared before the object is freed and the fixture stops, so that these calls do not run under
  // the error status.
  tvrSetStatus(TVR_OK, nullptr);
  EXPECT_EQ(TvrObjectFree(&other), TVR_OK);
}

TEST(Propagation, UseAndPushRules) {
  struct Case {
    const char* name;
    TvrPropEntry outer;
    TvrPropEntry inner;
    int32_t value;  // attribute value after both
  };
  auto flag = [](int32_t v, int use, int push) {
    TvrPropEntry e{};
    e.local_value.integer = v;
    e.prop_type = TVR_PROP_INDEXED_FLAG;
    // Index 4 is bit 4 of the attribute value, so a flag that is on reads 0x10 in the cases below.
    e.mask_index = 4;
    e.use = uint8_t(use);
    e.push = uint8_t(push);
    return e;
  };
  auto style = [](int32_t v, int use, int push) {
    TvrPropEntry e{};
    e.local_value.integer = v;
    e.prop_type = TVR_PROP_RENDER_STYLE;
    e.use = uint8_t(use);
    e.push = uint8_t(push);
    return e;
  };
  // After push 1 the outer value stands unless the inner entry has use 1. After push 2 it stands
  // even then. After push 0 or 3 the result is the inner value, even with use 0.
  const Case kCases[] = {
      {"flag locked by outer", flag(1, 0, 2), flag(0, 1, 1), 0x10},
      {"flag set, inner use 0", flag(1, 0, 1), flag(0, 0, 1), 0x10},
      {"flag set, inner use 1", flag(1, 0, 1), flag(0, 1, 1), 0},
      {"flag unset again", flag(1, 0, 0), flag(0, 0, 1), 0},
      {"value set, inner use 0", style(3, 0, 1), style(7, 0, 1), 3},
      {"value set, inner use 1", style(3, 0, 1), style(7, 1, 1), 7},
      {"value locked", style(3, 0, 2), style(7, 1, 1), 3},
      {"value kept unset", style(3, 0, 3), style(7, 0, 1), 7},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrRenderAttrs attrs{};
    // The cases are const, while a container points to entries it may write, hence the copies.
    TvrPropEntry outer = c.outer, inner = c.inner;
    TvrPropContainer po{1, &outer}, pi{1, &inner};
    // The order matters: what the outer container leaves in attrs decides how the inner one is
    // taken.
    EXPECT_EQ(itvrPCPropagate(&po, &attrs), TVR_OK);
    EXPECT_EQ(itvrPCPropagate(&pi, &attrs), TVR_OK);
    EXPECT_EQ(attrs.kind[c.outer.prop_type].value, c.value);
  }
}

TEST(Propagation, OddEntriesAreSkippedBelowTheGate) {
  TvrPropEntry odd{};
  // Neither entry can be applied, as 40 is no known kind and, for the second, no bit of a 32-bit
  // value. The call still returns TVR_OK, and the status must stay below 2000.
  odd.prop_type = 40;
  TvrPropEntry wide{};
  wide.prop_type = TVR_PROP_INDEXED_FLAG;
  wide.mask_index = 40;
  TvrPropEntry entries[] = {odd, wide};
  TvrPropContainer pc{2, entries};
  TvrRenderAttrs attrs{};
  EXPECT_EQ(itvrPCPropagate(&pc, &attrs), TVR_OK);
  EXPECT_LT(tvrGetStatus(), 2000);
  tvrSetStatus(TVR_NOT_INITIALIZED, nullptr);
}

int g_dumped = 0;
int dump_counter(void* object, TvrDumpRecord* record) {
  ++g_dumped;
  itvrDumpObjectHeader(record, object);
  return 0;
}

TEST_F(LibraryTest, DumpLevelsAndIndent) {
  void* obj = nullptr;
  ASSERT_EQ(TvrObjectCreate(&obj, TVR_T_CALLBACK), TVR_OK);
  TvrDumpHandler old = tvrTypeRow(TVR_T_CALLBACK)->dump_handler;
  // The type row is shared by all objects of the type, so the old handler is kept and put back
  // before the test ends.
  tvrTypeRow(TVR_T_CALLBACK)->dump_handler = dump_counter;
  testing::internal::CaptureStdout();
  EXPECT_EQ(itvrObjectDumpDefault(obj, 1), TVR_OK);
  EXPECT_EQ(itvrObjectDumpDefault(obj, 0), TVR_OK);
  std::string out = testing::internal::GetCapturedStdout();
  // Two dumps but one handler call: level 0 neither calls the handler nor prints, and the expected
  // text below holds a single block, indented by two blanks.
  EXPECT_EQ(g_dumped, 1);
  EXPECT_EQ(out, "  ---------- TVR_T_CALLBACK ----------\n  ref count: 0\n");
  tvrTypeRow(TVR_T_CALLBACK)->dump_handler = old;
  EXPECT_EQ(TvrObjectFree(&obj), TVR_OK);
}

TEST(Revisions, AdvanceAndStamps) {
  TvrRevision* r = itvrRevisionGet(1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(itvrRevisionGet(3), nullptr);
  r->value.store(-1);
  itvrRevisionMarkChanged(r);
  itvrRevisionAdvance(r);
  // Adding one to -1 would give 0, yet 1 is expected: the counter passes over 0, the value an
  // unstamped object has in this test. Advancing also takes back the changed mark.
  EXPECT_EQ(itvrGetRevision(r), 1);
  EXPECT_FALSE(itvrRevisionIsChanged(r));
  TvrObjectHeader shared{};
  // With more than one reference the object gets the current revision as its stamp and the
  // revision is marked changed. With a single reference, below, the stamp stays 0.
  shared.ref_count = 2;
  int32_t stamp = 0;
  itvrObjectStampRevision(&shared, &stamp);
  EXPECT_TRUE(itvrRevisionIsChanged(r));
  EXPECT_EQ(stamp, 1);
  TvrObjectHeader single{};
  single.ref_count = 1;
  int32_t other = 0;
  itvrObjectStampRevision(&single, &other);
  EXPECT_EQ(other, 0);
  itvrRevisionReset(r);
  EXPECT_EQ(itvrStampSharedObjects(), TVR_OK);  // nothing marked: nothing to do
}

}  // namespace
