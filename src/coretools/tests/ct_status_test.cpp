// Status names, float packing, integer-array utilities and the core's
// callback list.
#include "coretools/ct_status.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "coretools/chunk_array.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"

namespace {

// Builds an expandable array from a list of values. Appending takes the address of the array
// pointer because growth may move the array. The caller releases the result with int_xar_free.
int* make_ints(std::initializer_list<int> values, int step = 5) {
  int* a = static_cast<int*>(xar_alloc(0, sizeof(int), step));
  for (int v : values) XAR_APPEND(&a, 1, &v);
  return a;
}

// Copies the array into a vector so that it can be compared as a whole. A null array counts as
// empty, because XAR_COUNT must not be reached with one.
std::vector<int> values_of(const int* a) {
  if (!a) return {};
  return std::vector<int>(a, a + XAR_COUNT(&a));
}

// Scans a range wider than the valid codes, so that a name appearing outside -2 to 367 is noticed
// too; 2048 stands alone far above the rest. When a code is added or dropped, the set of gaps and
// the total below must change together.
TEST(CtStatus, EveryNameIsDistinctAndInRange) {
  const std::set<int> unused = {164, 166, 167, 168, 169, 191, 192, 193, 194, 195, 196, 197, 198, 199,
                                300, 304, 306, 307, 308, 309, 313, 315, 316, 317, 318, 319, 323,
                                325, 326, 327, 328, 329, 330, 331, 332, 333, 340, 341, 344, 346,
                                347, 350, 356, 357, 358, 359, 360, 361, 362, 363, 364, 365};
  std::set<std::string> names;
  int named = 0;
  for (int code = -5; code <= 2100; ++code) {
    std::string name = error_macro_name(code);
    bool expect_named = (code >= -2 && code <= 367 && !unused.count(code)) || code == 2048;
    ASSERT_EQ(name != "Unknown error macro.", expect_named) << code;
    if (!expect_named) continue;
    ++named;
    // The insertion fails if the name is already in the set, which is how two codes sharing a name
    // are caught.
    EXPECT_TRUE(names.insert(name).second) << name;
  }
  // -2 to 367 are 370 codes; less the 52 gaps that leaves 318, and 2048 makes 319.
  EXPECT_EQ(named, 319);
}

TEST(CtStatus, NamesMatchTheirValues) {
  struct Case {
    int code;
    const char* name;
  };
  const Case kCases[] = {
      {E_BAD_IDX_FLAG, "E_BAD_IDX_FLAG"}, {E_NOT_EXIST, "E_NOT_EXIST"}, {E_NO_ERROR, "E_NO_ERROR"},
      {E_NOT_FOUND, "E_NOT_FOUND"},       {E_CANT_OPEN, "E_CANT_OPEN"}, {QOR_E_ABORT, "QOR_E_ABORT"},
      {E_NO_SPACE, "E_NO_SPACE"},         {E_INVALID_INPUT, "E_INVALID_INPUT"},
      {E_ERROR, "E_ERROR"},               {E_EXIST, "E_EXIST"},         {E_BAD_SYMBOL, "E_BAD_SYMBOL"},
      {QOR_E_AMBIGUOUS_RESULT, "QOR_E_AMBIGUOUS_RESULT"},
      {QOR_E_MAILCAP_DELETED_BY_USER_ERROR, "QOR_E_MAILCAP_DELETED_BY_USER_ERROR"},
      {W_BAD_PARAM, "W_BAD_PARAM"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(error_macro_name(c.code), c.name);
  }
  EXPECT_EQ(E_NOT_FOUND, 4);
  EXPECT_EQ(QOR_E_ABORT, 26);
  EXPECT_EQ(W_BAD_PARAM, 2048);
  // 164 is a gap inside the range, and 368 is the first code past its end.
  EXPECT_STREQ(error_macro_name(164), "Unknown error macro.");
  EXPECT_STREQ(error_macro_name(368), "Unknown error macro.");
}

// The last argument selects the byte order: 0 puts the lowest byte first, 1 the highest. 1.0 is
// 0x3F800000 as a four-byte float. The values used are exact in that format, so comparing the
// doubles for equality is sound.
TEST(CtStatus, FloatPacking) {
  unsigned char b[4];
  float4_pack(1.0, b, 0);
  EXPECT_EQ(std::vector<int>(b, b + 4), (std::vector<int>{0x00, 0x00, 0x80, 0x3F}));
  double back = 0;
  float4_unpack(b, &back, 0);
  EXPECT_EQ(back, 1.0);
  float4_pack(1.0, b, 1);
  EXPECT_EQ(std::vector<int>(b, b + 4), (std::vector<int>{0x3F, 0x80, 0x00, 0x00}));
  float4_unpack(b, &back, 1);
  EXPECT_EQ(back, 1.0);
  float4_pack(-2.5, b, 1);
  float4_unpack(b, &back, 1);
  EXPECT_EQ(back, -2.5);
}

TEST(CtStatus, PlainIntegerArrays) {
  const int a[] = {3, 1, 4, 1}, b[] = {3, 1, 5, 1};
  EXPECT_EQ(int_array_equal(a, b, 2), 1);
  // The arrays differ at index 2 only (4 against 5), so a length of 2 compares equal and a length
  // of 3 does not.
  EXPECT_EQ(int_array_equal(a, b, 3), 0);
  EXPECT_EQ(int_array_find(a, 4, 1), 1);
  EXPECT_EQ(int_array_find(a, 4, 9), -1);
  EXPECT_EQ(int_array_has(a, 4, 4), 1);
  EXPECT_EQ(int_array_has(a, 4, 2), 0);
}

TEST(CtStatus, SortUnique) {
  struct Case {
    const char* name;
    std::initializer_list<int> in;
    std::vector<int> out;
  };
  // Negative values are dropped, the rest is sorted and repeats are removed: 3, -1, 3, 0, -5
  // becomes 0, 3. Zero is kept, and an array of negatives alone ends up with no values.
  const Case kCases[] = {
      {"negatives and duplicates", {3, -1, 3, 0, -5}, {0, 3}},
      {"one negative", {-2}, {}},
      {"already unique", {1, 2}, {1, 2}},
      {"all equal", {7, 7, 7}, {7}},
      {"zero kept", {0, 0, -1}, {0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int* a = make_ints(c.in);
    int_xar_sort_unique(&a);
    EXPECT_EQ(values_of(a), c.out);
    int_xar_free(&a);
    EXPECT_EQ(a, nullptr);
  }
  int* same = make_ints({1, 2});
  int* before = same;
  int_xar_sort_unique(&same);
  EXPECT_EQ(same, before);  // nothing dropped: the same array object
  int_xar_free(&same);
  int* none = nullptr;
  int_xar_sort_unique(&none);
  EXPECT_EQ(none, nullptr);
}

TEST(CtStatus, IntegerExpandableArrays) {
  int* a = make_ints({5, 6, 7});
  EXPECT_EQ(int_xar_find(a, 6), 1);
  // Unlike int_xar_find, this takes the value first and counts from 1, so that 0 can mean absent.
  // The value 5 at index 0 gives 1.
  EXPECT_EQ(int_xar_position(5, a), 1);
  EXPECT_EQ(int_xar_position(9, a), 0);
  EXPECT_EQ(int_xar_position(5, nullptr), 0);
  EXPECT_EQ(int_xar_has_value(&a, 7), 1);
  int* other = make_ints({7, 8, 8, 9});
  // Only 8 and 9 are new, and the repeated 8 is added once. The returned 4 is thus neither the
  // number of values added, 2, nor the new count, 5.
  EXPECT_EQ(int_xar_union(&a, other), 4);
  EXPECT_EQ(values_of(a), (std::vector<int>{5, 6, 7, 8, 9}));
  int* drop = make_ints({6, 9, 42});
  // Counts the values really removed: 42 isn't in the array and adds nothing to the result.
  EXPECT_EQ(int_xar_remove_all(&a, drop), 2);
  EXPECT_EQ(values_of(a), (std::vector<int>{5, 7, 8}));
  EXPECT_EQ(int_xar_remove_value(7, &a), E_NO_ERROR);
  EXPECT_EQ(int_xar_remove_value(7, &a), E_NOT_FOUND);
  EXPECT_EQ(int_xar_remove_value(1, nullptr), E_NOT_FOUND);
  // The first addition creates the array from a null pointer; the second finds the 3 already
  // there.
  int* fresh = nullptr;
  int_xar_add_unique(3, &fresh);
  int_xar_add_unique(3, &fresh);
  int_xar_add_unique(4, &fresh);
  EXPECT_EQ(values_of(fresh), (std::vector<int>{3, 4}));

  // The list holds copies of the two array pointers, {5, 8} and {3, 4}. Freeing the list later
  // doesn't free those arrays, so they are released one by one at the end.
  int** list = static_cast<int**>(xar_alloc(0, sizeof(int*), 2));
  XAR_APPEND(&list, 1, &a);
  XAR_APPEND(&list, 1, &fresh);
  int which = -1;
  EXPECT_EQ(int_xar_list_find(list, 4, &which), 1);
  EXPECT_EQ(which, 1);
  EXPECT_EQ(int_xar_list_find(list, 99, &which), -1);
  int* probe = make_ints({3, 4});
  EXPECT_EQ(int_xar_list_find_equal(list, probe), 1);
  int* probe2 = make_ints({4, 3});
  // Equality includes the order of the values, so 4, 3 doesn't match 3, 4.
  EXPECT_EQ(int_xar_list_find_equal(list, probe2), -1);
  XAR_FREE(&list);
  for (int** p : {&a, &other, &drop, &fresh, &probe, &probe2}) int_xar_free(p);
}

TEST(CtStatus, CheckedAccessReports) {
  int* a = make_ints({1, 2});
  EXPECT_EQ(check_xar_access(&a, 1), 0);
  // Reports are switched on only around the two bad accesses. With a count of 2 the valid indexes
  // are 0 and 1, and a bad one returns an error code without ending the process.
  dbg_err_set_reports(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(check_xar_access(&a, 2), QOR_E_ABORT);
  EXPECT_EQ(check_xar_access(&a, -1), QOR_E_ABORT);
  std::string out = testing::internal::GetCapturedStdout();
  dbg_err_set_reports(0);
  EXPECT_NE(out.find("continuing from serious error"), std::string::npos);
  int_xar_free(&a);
}

std::vector<int> g_destroyed;
// The pointers carry small integers and are never dereferenced; recording them shows which
// elements were destroyed and in what order.
void destroy_int(void* p) { g_destroyed.push_back(static_cast<int>(reinterpret_cast<intptr_t>(p))); }

TEST(CtStatus, PointerArrays) {
  // The four elements must start as null, because the two that aren't assigned are expected to
  // count as not set.
  void** a = static_cast<void**>(xar_alloc(4, sizeof(void*), 2));
  a[1] = reinterpret_cast<void*>(11);
  a[3] = reinterpret_cast<void*>(13);
  EXPECT_EQ(ptr_xar_count_set(a), 2);
  EXPECT_EQ(ptr_xar_first_set(a), 1);
  // Sets the elements to null but keeps the array's length, which is still 4 below.
  ptr_xar_clear(a);
  EXPECT_EQ(ptr_xar_count_set(a), 0);
  EXPECT_EQ(ptr_xar_first_set(a), -1);
  EXPECT_EQ(XAR_COUNT(&a), 4);

  void** outer = static_cast<void**>(xar_alloc(3, sizeof(void*), 2));
  a[0] = reinterpret_cast<void*>(1);
  a[2] = reinterpret_cast<void*>(2);
  outer[0] = a;
  void** b = static_cast<void**>(xar_alloc(1, sizeof(void*), 2));
  b[0] = reinterpret_cast<void*>(3);
  outer[2] = b;
  g_destroyed.clear();
  // Goes through the outer array and then each inner one by index, skipping null entries at both
  // levels, such as outer[1] and a[1].
  ptr_xar_destroy_all(&outer, destroy_int);
  EXPECT_EQ(g_destroyed, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(outer, nullptr);
}

TEST(CtStatus, ChunkedArrayHelpers) {
  void* h = har_alloc(sizeof(int), 1000);
  // As many ints as fit in XAR_MAX_BYTES. Ten more than that, with the marked element at max + 5,
  // make the removal work beyond what a single block can hold.
  const int max = XAR_MAX_BYTES / static_cast<int>(sizeof(int));
  har_append(&h, max + 10, nullptr);
  int* last = static_cast<int*>(har_locate(&h, max + 5, nullptr, nullptr));
  *last = 77;
  harray_remove_value(&h, 77);
  EXPECT_EQ(har_count(&h), max + 9);
  harray_remove_value(&h, 12345);  // absent: nothing happens
  EXPECT_EQ(har_count(&h), max + 9);
  har_free(&h);

  void* p = har_alloc(sizeof(void*), 10);
  for (intptr_t v : {0, 5, 0, 6}) {
    void* e = reinterpret_cast<void*>(v);
    har_append(&p, 1, &e);
  }
  g_destroyed.clear();
  // The two null entries are not passed to the destroy function. The array is emptied but its
  // handle stays valid, so it is still freed afterwards.
  harray_destroy_all(&p, destroy_int);
  EXPECT_EQ(g_destroyed, (std::vector<int>{5, 6}));
  EXPECT_EQ(har_count(&p), 0);
  har_free(&p);
}

std::vector<std::string> g_calls;
// Records the run's argument and both stored values. A nonzero result tells the list to drop the
// entry, which here happens for a second value of 99.
int record_call(intptr_t argument, intptr_t a1, intptr_t a2) {
  g_calls.push_back(std::to_string(argument) + ":" + std::to_string(a1) + ":" + std::to_string(a2));
  return a2 == 99;  // asks to be dropped
}

TEST(CtStatus, CoreCallbackList) {
  // -1 matches anything in each of the three fields, so this empties the list of entries other
  // code may have left.
  core_callbacks_remove(reinterpret_cast<core_callback_fn>(static_cast<intptr_t>(-1)), -1, -1);
  core_callbacks_add(record_call, 1, 2);
  core_callbacks_add(record_call, 1, 2);  // equal triples are kept once
  core_callbacks_add(record_call, 3, 99);
  core_callbacks_add(record_call, 4, 5);
  core_callback_triple* found = nullptr;
  EXPECT_EQ(core_callbacks_collect(&found, record_call, -1, -1), 3);
  // Collecting appends to the array without clearing it: the 3 entries found first plus the one
  // whose first value is 1 make 4.
  EXPECT_EQ(core_callbacks_collect(&found, record_call, 1, -1), 4);
  XAR_FREE(&found);
  g_calls.clear();
  core_callbacks_run(7);
  // The newest entry runs first. The one with 99 is still called in this run and is gone from the
  // next.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"7:4:5", "7:3:99", "7:1:2"}));
  g_calls.clear();
  core_callbacks_run(8);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"8:4:5", "8:1:2"}));
  core_callbacks_remove(record_call, -1, 5);
  g_calls.clear();
  core_callbacks_run(9);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"9:1:2"}));
  core_callbacks_remove(record_call, -1, -1);
}

}  // namespace
