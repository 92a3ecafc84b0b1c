// Attached-data kinds and bit arrays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coretools/udata.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"

namespace {

// Log of the callbacks in call order; the test clears it before each step it examines.
std::vector<std::string> g_calls;

void release_a(void* v) { g_calls.push_back("release a " + std::to_string(reinterpret_cast<intptr_t>(v))); }
// Adds 100 so a copied value is recognisable: 1 becomes 101.
void copy_a(void* v, void** out) {
  g_calls.push_back("copy a");
  *out = reinterpret_cast<void*>(reinterpret_cast<intptr_t>(v) + 100);
}
void copy_b(void* v, void** out) {
  g_calls.push_back("copy b");
  *out = v;
}
// Replaces the value with the context, which shows that the caller's context arrives here.
void relink_b(void*, void** out, void* context) {
  g_calls.push_back("relink b");
  *out = context;
}

TEST(Udata, KindsSlotsCopyAndFree) {
  // The routines are given as release, copy and relink; any of them may be null.
  int first = udata_register_kind(release_a, copy_a, nullptr);
  int second = udata_register_kind(nullptr, copy_b, relink_b);
  EXPECT_EQ(second, first + 1);
  int none = udata_register_kind(nullptr, nullptr, nullptr);

  UdataPair* list = nullptr;
  // With a last argument of 0 the slot is only looked up: a missing kind gives null and the list
  // is not created. With 1 the slot is added.
  EXPECT_EQ(udata_slot(&list, first, 0), nullptr);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(udata_find(list, first), -1);
  // Pairs stay in the order the kinds were first attached.
  *udata_slot(&list, second, 1) = reinterpret_cast<void*>(2);
  *udata_slot(&list, first, 1) = reinterpret_cast<void*>(1);
  *udata_slot(&list, none, 1) = reinterpret_cast<void*>(3);
  EXPECT_EQ(udata_find(list, second), 0);
  EXPECT_EQ(udata_find(list, first), 1);
  EXPECT_EQ(*udata_slot(&list, first, 0), reinterpret_cast<void*>(1));

  UdataPair* copy = reinterpret_cast<UdataPair*>(0x1);  // an earlier list is not released
  int context = 0;
  g_calls.clear();
  udata_copy_all(&list, &copy, &context);
  // Copies run in list order, where the second kind was attached first. Relinking starts after all
  // copies are made, so a relink routine can count on a complete list.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"copy b", "copy a", "relink b"}));
  EXPECT_EQ(*udata_slot(&copy, first, 0), reinterpret_cast<void*>(101));
  EXPECT_EQ(*udata_slot(&copy, second, 0), &context);
  EXPECT_EQ(udata_slot(&copy, none, 0), nullptr);  // no copy routine: not carried

  g_calls.clear();
  udata_remove_kind(&list, first);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"release a 1"}));
  EXPECT_EQ(udata_find(list, first), -1);
  udata_free_all(&list);
  EXPECT_EQ(list, nullptr);
  g_calls.clear();
  udata_free_all(&copy);
  // The second kind has no release routine, so the log holds just the first kind's copied value.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"release a 101"}));
  udata_copy_all(nullptr, &copy, nullptr);
  EXPECT_EQ(copy, nullptr);
}

TEST(BitArray, SetClearTestAndBounds) {
  uint32_t words[2] = {0, 0};
  // Bit 33 is bit 1 of word 1, hence the value 2. Set and clear both return the bit's former
  // state.
  EXPECT_EQ(bit_array_set_bit(words, 2, 33), 0);
  EXPECT_EQ(words[1], 2u);
  EXPECT_EQ(bit_array_set_bit(words, 2, 33), 1);
  EXPECT_EQ(bit_array_test_bit(words, 2, 33), 1);
  EXPECT_EQ(bit_array_test_bit(words, 2, 32), 0);
  EXPECT_EQ(bit_array_clear_bit(words, 2, 33), 1);
  EXPECT_EQ(bit_array_clear_bit(words, 2, 33), 0);
  EXPECT_EQ(words[1], 0u);
  int w = -1;
  uint32_t m = 0;
  // Bit 31 is the top bit of word 0; an index within the words returns 1.
  EXPECT_EQ(bit_array_index(31, 2, &w, &m), 1);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(m, 0x80000000u);
  dbg_err_set_reports(1);
  dbg_err_set_stop_mode(0);  // report and continue
  int old = dbg_code_set(1);
  testing::internal::CaptureStdout();
  // Two words hold bits 0 to 63, so 64 is the first index out of range.
  EXPECT_EQ(bit_array_set_bit(words, 2, 64), 0);
  EXPECT_EQ(bit_array_test_bit(words, 2, -1), 0);
  std::string out = testing::internal::GetCapturedStdout();
  dbg_code_set(old);
  dbg_err_set_reports(0);
  EXPECT_NE(out.find("bit_array_clear_bit:  Bad call"), std::string::npos);
  // The rejected calls changed no word.
  EXPECT_EQ(words[0] | words[1], 0u);
}

}  // namespace
