// Arrays of pointers, strings and structures.
#include "coretools/ptr_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"

namespace {

// Shared by the tests that count callback runs; each sets it to 0 right before the call it
// measures.
int g_calls = 0;
void count_call(void*) { ++g_calls; }

// A getmem block holding one int.
void* block(int v) {
  // Comes from getmem because these blocks are given back through rlsmem or by the array routines.
  int* p = static_cast<int*>(getmem(sizeof(int)));
  *p = v;
  return p;
}

// Builds a growable pointer array with one block per value. A 0 in the list becomes a null
// element, not a block holding 0.
void** make_ptrs(std::initializer_list<int> values) {
  void** a = static_cast<void**>(xar_alloc(0, sizeof(void*), 4));
  for (int v : values) {
    void* p = v ? block(v) : nullptr;
    XAR_APPEND(&a, 1, &p);
  }
  return a;
}

// Switches the keep-pointers setting for one scope. The setter returns the former value, and the
// destructor puts it back even if an ASSERT leaves the test early.
class KeepPointers {
 public:
  explicit KeepPointers(int on) : previous_(mem_keep_pointers_set(on)) {}
  ~KeepPointers() { mem_keep_pointers_set(previous_); }

 private:
  int previous_;
};

TEST(PtrArray, FreeAllSkipsNulls) {
  void** a = make_ptrs({1, 0, 3});
  xar_ptr_free_all(&a);
  EXPECT_EQ(a, nullptr);
}

TEST(PtrArray, ClearEmptiesUnlessPointersKept) {
  {
    void** a = make_ptrs({1, 2, 0});
    xar_ptr_clear(&a);
    // Clearing drops the elements but keeps the array itself, which still has to be freed.
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(XAR_COUNT(&a), 0);
    XAR_FREE(&a);
  }
  // Stays in force to the end of the test. With pointers kept, the same clear leaves both elements
  // counted.
  KeepPointers keep(1);
  void** a = make_ptrs({1, 2});
  xar_ptr_clear(&a);
  EXPECT_EQ(XAR_COUNT(&a), 2);
  XAR_FREE(&a);
}

TEST(PtrArray, ApplySeesCopies) {
  void** a = make_ptrs({5, 0, 6});
  // The array is empty after xar_apply, so the block's address has to be saved now to release it
  // later.
  void* first = a[0];
  g_calls = 0;
  xar_apply(&a, [](void* element) {
    ++g_calls;
    *static_cast<void**>(element) = nullptr;  // clears the copy only
  });
  // The null element is passed over: three elements, two calls.
  EXPECT_EQ(g_calls, 2);
  EXPECT_EQ(XAR_COUNT(&a), 0);
  rlsmem(first);
  XAR_FREE(&a);
}

// Multiplying by ten tells a block made by this routine from one copied byte for byte.
void* dup_block(const void* p) { return block(*static_cast<const int*>(p) * 10); }

TEST(PtrArray, CopiesAndMaps) {
  void** a = make_ptrs({1, 0, 2});
  // Gives 10, null, 20: the null element is carried over without reaching dup_block, which would
  // dereference it.
  void** deep = static_cast<void**>(xar_ptr_deep_copy(&a, dup_block));
  EXPECT_EQ(*static_cast<int*>(deep[0]), 10);
  EXPECT_EQ(deep[1], nullptr);
  void** blocks = static_cast<void**>(xar_ptr_copy_blocks(&a, sizeof(int)));
  EXPECT_NE(blocks[2], a[2]);
  // Still 2, not 20, since this copy duplicates the bytes and calls no routine.
  EXPECT_EQ(*static_cast<int*>(blocks[2]), 2);
  void* values[] = {a[0], a[2]};
  // The two mapped values go behind the three existing ones: 10, null, 20, 10, 20.
  xar_ptr_append_mapped(&deep, 2, values, [](void* p) { return dup_block(p); });
  EXPECT_EQ(XAR_COUNT(&deep), 5);
  EXPECT_EQ(*static_cast<int*>(deep[4]), 20);
  // Here the routine does have to cope with null, because a's null element is mapped like the
  // others; blocks then ends in 10, null, 20.
  xar_ptr_concat_mapped(&blocks, a, [](void* p) { return p ? dup_block(p) : nullptr; });
  EXPECT_EQ(XAR_COUNT(&blocks), 6);
  EXPECT_EQ(*static_cast<int*>(blocks[5]), 20);
  // Takes out two elements from index 0, leaving 20, 10, 20.
  xar_ptr_remove(&deep, 0, 2);
  EXPECT_EQ(XAR_COUNT(&deep), 3);
  EXPECT_EQ(*static_cast<int*>(deep[0]), 20);
  for (void*** p : {&a, &deep, &blocks}) xar_ptr_free_all(p);
  // The loop above left a null, and copying a null array gives null.
  EXPECT_EQ(xar_ptr_deep_copy(&a, dup_block), nullptr);
}

TEST(PtrArray, ArraysOfArrays) {
  void** outer = static_cast<void**>(xar_alloc(2, sizeof(void*), 10));
  int* inner = static_cast<int*>(xar_alloc(3, sizeof(int), 1));
  inner[2] = 9;
  outer[0] = inner;
  // Copies the inner arrays too: a new address with the same contents. The slot that was not set
  // comes out null.
  void** copy = static_cast<void**>(xar_of_xar_copy(&outer));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy[0], outer[0]);
  EXPECT_EQ(static_cast<int*>(copy[0])[2], 9);
  EXPECT_EQ(copy[1], nullptr);
  // Clearing empties the outer array but leaves it allocated; xar_of_xar_free below removes it as
  // well and nulls the pointer.
  xar_of_xar_clear(&copy);
  EXPECT_EQ(XAR_COUNT(&copy), 0);
  XAR_FREE(&copy);
  xar_of_xar_free(&outer);
  EXPECT_EQ(outer, nullptr);
  EXPECT_EQ(xar_of_xar_copy(&outer), nullptr);

  xar_block_pair* pairs = static_cast<xar_block_pair*>(xar_alloc(2, sizeof(xar_block_pair), 2));
  pairs[0] = {block(1), 42};
  xar_pairs_free(&pairs);
  EXPECT_EQ(pairs, nullptr);
}

TEST(PtrArray, AllocOrResizeAndRelease) {
  void** a = nullptr;
  // Growing from null calls the first routine for each new slot, so all three hold a block of 7.
  xar_ptr_alloc_or_resize(&a, 3, 2, [](void*) { return block(7); }, nullptr);
  EXPECT_EQ(XAR_COUNT(&a), 3);
  EXPECT_EQ(*static_cast<int*>(a[2]), 7);
  g_calls = 0;
  xar_ptr_alloc_or_resize(&a, 1, 2, nullptr, count_call);
  EXPECT_EQ(XAR_COUNT(&a), 1);
  EXPECT_EQ(g_calls, 3);  // two released, one kept
  g_calls = 0;
  // Runs the routine for the one remaining element. The array itself is left for xar_ptr_free.
  xar_ptr_free_offsprings(&a, count_call);
  EXPECT_EQ(g_calls, 1);
  xar_ptr_free(&a, count_call);
  EXPECT_EQ(a, nullptr);
  void** b = make_ptrs({1, 2});
  xar_ptr_release(&b);
  EXPECT_EQ(b, nullptr);
  xar_blocks_free(&b);  // null does nothing
}

// Turns a string array into a comparable list; a null array gives an empty one and null elements
// show as "<null>".
std::vector<std::string> narrow_values(char** a) {
  std::vector<std::string> v;
  for (int i = 0; a && i < XAR_COUNT(&a); ++i) v.emplace_back(a[i] ? a[i] : "<null>");
  return v;
}

TEST(PtrArray, StringArrays) {
  const char* strings[] = {"one", "two", "three"};
  char** a = nullptr;
  str_xar_set(strings, 3, &a);
  EXPECT_EQ(narrow_values(a), (std::vector<std::string>{"one", "two", "three"}));
  // The texts are duplicated, so the array owns its strings and can free them.
  EXPECT_NE(a[0], strings[0]);
  resize_string_xarray(&a, 1);
  EXPECT_EQ(narrow_values(a), (std::vector<std::string>{"one"}));
  // Growing again fills with null; the "two" dropped by the shrink does not come back.
  resize_string_xarray(&a, 2);
  EXPECT_EQ(narrow_values(a), (std::vector<std::string>{"one", "<null>"}));
  const wchar16* wide[] = {u"x", nullptr, u"z"};
  // Appends behind the existing entries, and a null wide string becomes a null narrow one.
  wstr_to_str_append(wide, 3, &a);
  EXPECT_EQ(narrow_values(a), (std::vector<std::string>{"one", "<null>", "x", "<null>", "z"}));
  xar_ptr_free_all(&a);

  wchar16** w = nullptr;
  wstr_xar_set(wide, 3, &w);
  EXPECT_EQ(w[1], nullptr);
  EXPECT_EQ(std::u16string(w[2]), u"z");
  str_to_wstr_append(strings, 1, &w);
  EXPECT_EQ(std::u16string(w[3]), u"one");
  wchar16** range = nullptr;
  // The last two arguments are the first and last index, both included: 2 to 3 takes "z" and
  // "one".
  wstr_xar_copy_range(&w, &range, 2, 2, 3);
  ASSERT_EQ(XAR_COUNT(&range), 2);
  EXPECT_EQ(std::u16string(range[0]), u"z");
  wchar16** all = nullptr;
  wstr_xar_copy(&w, &all, 1);
  EXPECT_EQ(XAR_COUNT(&all), 4);
  wchar16** empty = reinterpret_cast<wchar16**>(1);
  // First index 3 lies behind last index 2, so the range is empty and the result is set to null,
  // replacing the non-null start value.
  wstr_xar_copy_range(&w, &empty, 1, 3, 2);
  EXPECT_EQ(empty, nullptr);
  for (wchar16*** p : {&w, &range, &all}) xar_ptr_free_all(p);

  dbg_err_set_reports(1);
  testing::internal::CaptureStdout();
  // A null array address and a negative size are reported, and the program goes on. Reports are
  // switched on just for these calls.
  resize_string_xarray(nullptr, 1);
  resize_string_xarray(&a, -1);
  std::string out = testing::internal::GetCapturedStdout();
  dbg_err_set_reports(0);
  EXPECT_NE(out.find("continuing from serious error"), std::string::npos);
}

// An element that owns a block, so copying and deleting it need routines that treat the pointer
// properly.
struct Rec {
  int id;
  int* owned;
};

TEST(PtrArray, StructureArrays) {
  // STR_MAX_RECORD itself is still accepted; one byte more gives null.
  std::vector<char> big(STR_MAX_RECORD, 'r');
  void* copy = str_alloc_or_copy(big.data(), STR_MAX_RECORD, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::memcmp(copy, big.data(), big.size()), 0);
  rlsmem(copy);
  std::vector<char> too_big(STR_MAX_RECORD + 1, 'r');
  EXPECT_EQ(str_alloc_or_copy(too_big.data(), STR_MAX_RECORD + 1, nullptr), nullptr);
  EXPECT_EQ(str_alloc_or_copy(big.data(), 4, big.data()), nullptr);

  Rec recs[3] = {{1, nullptr}, {2, nullptr}, {3, nullptr}};
  Rec* a = nullptr;
  EXPECT_EQ(array_to_xar_str_copy(nullptr, 0, sizeof(Rec), 1, &a, nullptr), 0);
  EXPECT_EQ(a, nullptr);
  // Gives each copy a block of its own, holding the id times 100, so element 2 with id 3 reads
  // 300.
  auto deep = [](const void* s, void* d) {
    const Rec* from = static_cast<const Rec*>(s);
    Rec* to = static_cast<Rec*>(d);
    to->id = from->id;
    to->owned = static_cast<int*>(block(from->id * 100));
  };
  EXPECT_EQ(array_to_xar_str_copy(recs, 3, sizeof(Rec), 2, &a, deep), 3);
  EXPECT_EQ(*a[2].owned, 300);
  Rec* b = nullptr;
  EXPECT_EQ(xar_str_copy(&a, &b, 2, deep), 3);
  // Separate blocks in a and b are what allow both arrays to be released below without freeing a
  // block twice.
  EXPECT_NE(b[0].owned, a[0].owned);
  auto release = [](void* e) { rlsmem(static_cast<Rec*>(e)->owned); };
  // Releases the owned blocks of elements 0 and 1 and moves the third, id 3, to the front.
  xar_str_delete(&a, 0, 2, release);
  EXPECT_EQ(XAR_COUNT(&a), 1);
  EXPECT_EQ(a[0].id, 3);
  xar_str_free(&a, release);
  EXPECT_EQ(a, nullptr);
  xar_str_free(&b, release);
  EXPECT_EQ(array_to_xar_str_copy(recs, -1, sizeof(Rec), 1, &b, nullptr), -1);
  EXPECT_EQ(xar_str_copy(&b, &b, 1, nullptr), 0);  // both null: nothing to copy
}

}  // namespace
