// App data entries (add, share, copy, detach, destroy) and callback objects.
#include <gtest/gtest.h>

#include <string>

#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/core/tvr_callback.h"

namespace {

// Two callback objects serve merely as carriers for app data, so that entries can be shared and
// copied from one object to another. The base fixture supplies the running library they are
// created in.
class AppdataTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    ASSERT_EQ(TvrObjectCreate(&a_, TVR_T_CALLBACK), TVR_OK);
    ASSERT_EQ(TvrObjectCreate(&b_, TVR_T_CALLBACK), TVR_OK);
    // The counter is static and outlives a test, so it must be reset here or destroy calls from an
    // earlier test would be counted again.
    destroyed_ = 0;
  }
  void TearDown() override {
    // The objects have to be freed before the base TearDown ends the library they belong to.
    EXPECT_EQ(TvrObjectFree(&a_), TVR_OK);
    EXPECT_EQ(TvrObjectFree(&b_), TVR_OK);
    LibraryTest::TearDown();
  }
  // Static because the destroy function is passed as a plain function pointer, which has no
  // fixture instance to count in.
  static void count_destroy(void*) { ++destroyed_; }
  void* a_ = nullptr;
  void* b_ = nullptr;
  static int destroyed_;
};
int AppdataTest::destroyed_;

TEST_F(AppdataTest, AddTwiceAndKeyReuse) {
  EXPECT_EQ(TvrObjectSetAppdataBool(a_, u"TVR_LOADED_BY_PREVIEW", 1), TVR_OK);
  // An object holds one entry per key, so a second add fails even with the same value. The same
  // key on b_ is a separate entry and is accepted.
  EXPECT_EQ(TvrObjectSetAppdataBool(a_, u"TVR_LOADED_BY_PREVIEW", 1), TVR_FAILED);
  EXPECT_EQ(TvrObjectSetAppdataBool(b_, u"TVR_LOADED_BY_PREVIEW", 0), TVR_OK);
  int16_t key = -1;
  EXPECT_EQ(itvrAppdataKeyFind(u"TVR_LOADED_BY_PREVIEW", &key), TVR_OK);
  // Adding an entry registers its key on the way, and the first key of a fresh library gets number
  // 0.
  EXPECT_EQ(key, 0);
  // Key names are matched with regard to case.
  EXPECT_EQ(itvrAppdataKeyFind(u"tvr_loaded_by_preview", &key), TVR_NOT_FOUND);
  EXPECT_EQ(TvrObjectSetAppdataBool(nullptr, u"x", 1), TVR_FAILED);
  EXPECT_EQ(TvrObjectSetAppdataPointer(nullptr, u"x", this), TVR_FAILED);
}

TEST_F(AppdataTest, GettersReadTheAskedWidth) {
  ASSERT_EQ(TvrObjectSetAppdataDword(a_, u"dw", 0x12345678), TVR_OK);
  int16_t low = 0;
  EXPECT_EQ(TvrObjectGetAppdataBool(a_, u"dw", &low), TVR_OK);
  // The narrow getter accepts the wider entry and returns its low 16 bits: 0x12345678 reads as
  // 0x5678.
  EXPECT_EQ(low, 0x5678);
  void* p = nullptr;
  EXPECT_EQ(TvrObjectGetAppdataPointer(a_, u"dw", &p), TVR_FAILED);  // no pointer entry
  ASSERT_EQ(TvrObjectSetAppdataPointer(a_, u"ptr", this), TVR_OK);
  EXPECT_EQ(TvrObjectGetAppdataPointer(a_, u"ptr", &p), TVR_OK);
  EXPECT_EQ(p, this);
  // The calls ending in Value change an entry that exists and do not create one.
  EXPECT_EQ(TvrObjectSetAppdataDoubleValue(a_, u"missing", 1.0), TVR_FAILED);
  EXPECT_EQ(TvrObjectSetAppdataDwordValue(a_, u"dw", 9), TVR_OK);
  int32_t v = 0;
  EXPECT_EQ(TvrObjectGetAppdataDword(a_, u"dw", &v), TVR_OK);
  EXPECT_EQ(v, 9);
  // The key is registered by now, but b_ has no entry under it, so the lookup still fails.
  EXPECT_EQ(TvrObjectGetAppdataDword(b_, u"dw", &v), TVR_FAILED);
  EXPECT_EQ(TvrObjectGetAppdataDword(a_, u"dw", nullptr), TVR_NULL_OUTPUT);
}

TEST_F(AppdataTest, ShareDetachAndDestroyOnce) {
  ASSERT_EQ(TvrObjectSetAppdataPointer(a_, u"shared", this), TVR_OK);
  ASSERT_EQ(TvrObjectSetAppdataDestroyFunc(a_, u"shared", count_destroy), TVR_OK);
  ASSERT_EQ(itvrObjectShareAppdata(b_, a_, u"shared"), TVR_OK);
  EXPECT_EQ(itvrObjectShareAppdata(b_, a_, u"shared"), TVR_FAILED);  // b has it now
  // Two objects are associated with the entry at this point. Deleting it from a_ only detaches a_,
  // so the destroy function must not run yet.
  EXPECT_EQ(TvrObjectDeleteAppdata(a_, u"shared"), TVR_OK);
  EXPECT_EQ(destroyed_, 0);
  TvrAppdata* value = nullptr;
  int16_t key = 0;
  ASSERT_EQ(itvrAppdataKeyFind(u"shared", &key), TVR_OK);
  ASSERT_EQ(itvrObjectFindAppdata(b_, key, &value), TVR_OK);
  // One association is left, and it keeps the entry and its pointer alive for b_.
  EXPECT_EQ(value->num_associations, 1);
  void* p = nullptr;
  EXPECT_EQ(TvrObjectGetAppdataPointer(b_, u"shared", &p), TVR_OK);
  EXPECT_EQ(p, this);
  // Removing the last association destroys the entry, which runs the destroy function exactly
  // once.
  EXPECT_EQ(TvrObjectDeleteAppdata(b_, u"shared"), TVR_OK);
  EXPECT_EQ(destroyed_, 1);
  // Registered key, no entry: 0; unregistered: 1001.
  EXPECT_EQ(TvrObjectDeleteAppdata(b_, u"shared"), TVR_OK);
  EXPECT_EQ(TvrObjectDeleteAppdata(b_, u"never"), TVR_FAILED);
}

TEST_F(AppdataTest, CopyAndReleaseWithObjectDeletion) {
  ASSERT_EQ(TvrObjectSetAppdataDouble(a_, u"d", 2.5), TVR_OK);
  ASSERT_EQ(TvrObjectSetAppdataPointer(a_, u"p", this), TVR_OK);
  ASSERT_EQ(TvrObjectSetAppdataDestroyFunc(a_, u"p", count_destroy), TVR_OK);
  // Mode 2 gives b_ entries of its own, while mode 1, used further down, shares those of the
  // source.
  ASSERT_EQ(itvrObjectCopyAppdata(b_, a_, 2), TVR_OK);
  double d = 0;
  EXPECT_EQ(TvrObjectGetAppdataDouble(b_, u"d", &d), TVR_OK);
  EXPECT_EQ(d, 2.5);
  // Starts non-null so that the null found below can only have been written by the getter.
  void* p = this;
  EXPECT_EQ(TvrObjectGetAppdataPointer(b_, u"p", &p), TVR_OK);
  EXPECT_EQ(p, nullptr);  // no copy function: the copy holds no pointer
  // Changing the copy and then reading a_ shows that the two doubles are separate: b_ holds 4.0
  // while a_ keeps 2.5.
  EXPECT_EQ(TvrObjectSetAppdataDoubleValue(b_, u"d", 4.0), TVR_OK);
  EXPECT_EQ(TvrObjectGetAppdataDouble(a_, u"d", &d), TVR_OK);
  EXPECT_EQ(d, 2.5);
  // Sharing everything, then deleting the object releases its share only.
  void* c = nullptr;
  ASSERT_EQ(TvrObjectCreate(&c, TVR_T_CALLBACK), TVR_OK);
  ASSERT_EQ(itvrObjectCopyAppdata(c, a_, 1), TVR_OK);
  EXPECT_EQ(itvrObjectDelete(&c), TVR_OK);
  EXPECT_EQ(destroyed_, 0);
  EXPECT_EQ(TvrObjectReleaseAppdata(a_), TVR_OK);
  EXPECT_EQ(destroyed_, 1);  // a's own entry was the last association
  EXPECT_EQ(TvrObjectReleaseAppdata(b_), TVR_OK);
  EXPECT_EQ(destroyed_, 1);  // b's copy holds no pointer to destroy
  // With c deleted and both objects released, no entry of these two types may remain, shared or
  // copied.
  EXPECT_EQ(itvrInstanceCount(TVR_T_APPDATA_UNKNOWN), 0);
  EXPECT_EQ(itvrInstanceCount(TVR_T_APPDATA_DOUBLE), 0);
}

TEST_F(AppdataTest, KeyNamesAndNumbers) {
  int16_t k1 = -1, k2 = -1;
  EXPECT_EQ(TvrAppdataKeyCreate(u"first", &k1), TVR_OK);
  EXPECT_EQ(TvrAppdataKeyCreate(u"second", &k2), TVR_OK);
  EXPECT_EQ(TvrAppdataKeyCreate(u"second", &k2), TVR_FAILED);
  EXPECT_EQ(TvrAppdataKeyCreate(u"", &k2), TVR_FAILED);
  // The two failed calls were also given k2 as output. The difference of one holds only because
  // they left it untouched.
  EXPECT_EQ(k2, k1 + 1);
  const wchar16* n1 = nullptr;
  const wchar16* n2 = nullptr;
  EXPECT_EQ(itvrAppdataKeyGetName(k1, &n1), TVR_OK);
  EXPECT_EQ(itvrAppdataKeyGetName(k2, &n2), TVR_OK);
  // The second lookup overwrites the first, so n1 now reads "second" too. A caller that needs a
  // name for longer must copy it before asking for another.
  EXPECT_EQ(n1, n2);  // one buffer per thread
  EXPECT_EQ(std::u16string(n2), u"second");
  EXPECT_EQ(itvrAppdataKeyGetName(999, &n1), TVR_NOT_FOUND);
}

// Uses no library fixture because it has to start and terminate the library itself, twice within
// one test.
TEST(Appdata, KeyNumbersStartAgainAfterRestart) {
  TempCwd cwd;
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(itvrLibraryStart("zomtest", 0), TVR_OK);
    int16_t k = -1;
    EXPECT_EQ(TvrAppdataKeyCreate(u"again", &k), TVR_OK);
    // Were the counter to survive the shutdown, the second round would get 1 here.
    EXPECT_EQ(k, 0);
    ASSERT_EQ(TvrLibraryTerminate(), TVR_OK);
  }
}

TEST_F(LibraryTest, AppdataKeysStopAtTheLastNumber) {
  // Moves the counter to the last number directly instead of registering tens of thousands of
  // keys.
  itvrGetContext()->next_key_number = TVR_APPDATA_MAX_KEYS - 1;
  int16_t k = 0;
  EXPECT_EQ(TvrAppdataKeyCreate(u"last", &k), TVR_OK);
  EXPECT_EQ(k, 32767);
  // The next number would be 32768, which does not fit the int16_t that carries keys.
  EXPECT_EQ(TvrAppdataKeyCreate(u"past", &k), TVR_FAILED);
}

// The tests only store this function and compare its address.
int dummy_fn(void*, void*, void*) { return 0; }

TEST_F(LibraryTest, CallbackFieldsByKind) {
  TvrCallback* cb = nullptr;
  EXPECT_EQ(TvrCallbackCreate(&cb, 3), TVR_UNKNOWN_KIND);
  EXPECT_EQ(cb, nullptr);
  EXPECT_EQ(TvrCallbackCreate(nullptr, 0), TVR_NULL_OUTPUT);
  // Taken as a baseline, so that the checks on creation and deletion hold whatever the manager
  // already lists.
  int32_t listed = itvrGetContext()->callback_mgr.callbacks.count;
  ASSERT_EQ(TvrCallbackCreate(&cb, TVR_CB_WINDOW_EVENT), TVR_OK);
  EXPECT_EQ(itvrGetContext()->callback_mgr.callbacks.count, listed + 1);
  int32_t v = -1;
  EXPECT_EQ(TvrCallbackGetPriority(cb, &v), TVR_OK);
  EXPECT_EQ(v, 50);
  EXPECT_EQ(TvrCallbackGetEventMask(cb, &v), TVR_OK);
  EXPECT_EQ(v, 0);
  // Filled with a character first, so that the empty name read back proves that the getter wrote
  // the terminator.
  wchar16 name[32] = {u'x'};
  EXPECT_EQ(TvrCallbackGetName(cb, name), TVR_OK);
  EXPECT_EQ(name[0], 0);
  int32_t changes = cb->hdr.change_count;
  // A device function does not suit a window event callback. The call is refused and the field
  // stays null, yet the change is counted, because counting comes before the check of the kind.
  EXPECT_EQ(TvrCallbackSetDeviceFunction(cb, dummy_fn, this), TVR_WRONG_TYPE);
  EXPECT_EQ(cb->device_fn, nullptr);
  EXPECT_EQ(cb->hdr.change_count, changes + 1);
  EXPECT_EQ(TvrCallbackSetEventFunction(cb, dummy_fn, this), TVR_OK);
  TvrCallbackFn fn = nullptr;
  void* data = nullptr;
  EXPECT_EQ(TvrCallbackGetEventFunction(cb, &fn, &data), TVR_OK);
  EXPECT_EQ(fn, dummy_fn);
  EXPECT_EQ(data, this);
  EXPECT_EQ(TvrCallbackSetFlags(cb, 0xFF, 1), TVR_OK);
  // With 0 as the last argument the new value replaces the old flags: 0xFF becomes 0x0F. Clearing
  // the given bits would have left 0xF0, and adding them 0xFF.
  EXPECT_EQ(TvrCallbackSetFlags(cb, 0x0F, 0), TVR_OK);
  EXPECT_EQ(TvrCallbackGetFlags(cb, &v), TVR_OK);
  EXPECT_EQ(v, 0x0F);
  // 21 characters is the longest name accepted, so the pair tests both sides of the limit.
  std::u16string n21(21, u'a'), n22(22, u'a');
  EXPECT_EQ(TvrCallbackSetName(cb, n21.c_str()), TVR_OK);
  EXPECT_EQ(TvrCallbackGetName(cb, name), TVR_OK);
  EXPECT_EQ(std::u16string(name), n21);
  EXPECT_EQ(TvrCallbackSetName(cb, n22.c_str()), TVR_NAME_TOO_LONG);
  EXPECT_EQ(TvrCallbackGetName(cb, name), TVR_OK);
  // A name that is too long is not merely refused: the earlier name of 21 characters is gone as
  // well.
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(TvrCallbackGetName(cb, nullptr), TVR_INVALID);
  EXPECT_EQ(TvrCallbackDelete(nullptr), TVR_INVALID);
  EXPECT_EQ(TvrCallbackDelete(cb), TVR_OK);
  EXPECT_EQ(itvrGetContext()->callback_mgr.callbacks.count, listed);
}

TEST_F(LibraryTest, TimeCallbacksCarryNoMaskAndShutdownFreesTheRest) {
  TvrCallback* cb = nullptr;
  ASSERT_EQ(TvrCallbackCreate(&cb, TVR_CB_TIME), TVR_OK);
  int32_t v = 0;
  // Event mask and priority do not apply to the time kind, so both calls report the wrong type
  // instead of a default value.
  EXPECT_EQ(TvrCallbackGetEventMask(cb, &v), TVR_WRONG_TYPE);
  EXPECT_EQ(TvrCallbackSetPriority(cb, 200), TVR_WRONG_TYPE);
  EXPECT_EQ(TvrCallbackSetTimerFunction(cb, dummy_fn, nullptr), TVR_OK);
  // Left for shutdown to free (the fixture's terminate; ASan checks it).
}

}  // namespace
