// Sorting, searching, merging and integer sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "basictk/ctmemmgr/ct_sort.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"

namespace {

// seq holds the original position. The compare ignores it, so it reveals whether equal keys kept
// their order.
struct Rec {
  int key;
  int seq;
};

// Serves both kinds of sort: the pointer sort passes the stored pointers themselves, not their
// addresses as qsort would, so a and b point at records in either case.
int rec_compare(const void* a, const void* b) {
  return int_compare(static_cast<const Rec*>(a)->key, static_cast<const Rec*>(b)->key);
}

// The array starts empty with room to grow in steps of 4. Appending takes the address of the
// handle, because growth may move the block. The caller frees the result with XAR_FREE.
int* xar_of(std::initializer_list<int> values) {
  auto* a = static_cast<int*>(xar_alloc(0, sizeof(int), 4));
  for (int v : values) XAR_APPEND(&a, 1, &v);
  return a;
}
// A null handle stands for an empty array.
std::vector<int> vec(const int* a) {
  return a ? std::vector<int>(a, a + XAR_COUNT(&a)) : std::vector<int>{};
}

TEST(Sort, PointerAndElementSortsAgreeWithStdSort) {
  // A fixed seed gives the same data on each run.
  std::mt19937 rng(99);
  // The sizes include empty and single-element input and lie close around nine, where the method
  // of sorting changes.
  for (int n : {0, 1, 2, 9, 10, 11, 13, 100, 1000}) {
    SCOPED_TRACE(n);
    std::vector<Rec> recs(static_cast<size_t>(n));
    // There are just 50 possible keys, so 100 or more records must contain equal ones.
    for (int i = 0; i < n; ++i) recs[i] = {static_cast<int>(rng() % 50), i};
    std::vector<Rec> expect = recs;
    // A stable sort has exactly one right result, so seq can be compared for the stable variant;
    // for the other two only the keys are determined.
    std::stable_sort(expect.begin(), expect.end(),
                     [](const Rec& a, const Rec& b) { return a.key < b.key; });
    // Sorting pointers leaves recs itself in its original order, so the copies made from it
    // further down still start unsorted.
    std::vector<void*> ptrs;
    for (Rec& r : recs) ptrs.push_back(&r);
    sort_ptr_array(n, rec_compare, ptrs.data());
    for (int i = 0; i < n; ++i) ASSERT_EQ(static_cast<Rec*>(ptrs[i])->key, expect[i].key);

    std::vector<Rec> elems = recs;
    sort_elem_array(n, rec_compare, elems.data(), sizeof(Rec));
    for (int i = 0; i < n; ++i) ASSERT_EQ(elems[i].key, expect[i].key);

    std::vector<Rec> stable = recs;
    sort_elem_array_stable(n, rec_compare, stable.data(), sizeof(Rec));
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(stable[i].key, expect[i].key);
      ASSERT_EQ(stable[i].seq, expect[i].seq);  // equal keys keep their order
    }
  }
}

// Up to nine elements go by insertion sort, which keeps equal elements in order.
TEST(Sort, SmallRangesAreStable) {
  std::vector<Rec> recs = {{2, 0}, {1, 1}, {2, 2}, {1, 3}, {0, 4}, {2, 5}, {1, 6}, {0, 7}, {2, 8}};
  std::vector<void*> ptrs;
  for (Rec& r : recs) ptrs.push_back(&r);
  sort_ptr_array(9, rec_compare, ptrs.data());
  std::vector<int> seq;
  for (void* p : ptrs) seq.push_back(static_cast<Rec*>(p)->seq);
  // Read as groups: key 0 has records 4 and 7, key 1 has 1, 3 and 6, key 2 has 0, 2, 5 and 8, each
  // group in rising order.
  EXPECT_EQ(seq, (std::vector<int>{4, 7, 1, 3, 6, 0, 2, 5, 8}));
}

TEST(Sort, UserDataAndRanges) {
  std::vector<int> values = {5, 3, 9, 1, 7, 2, 8, 6, 4, 0, 11, 10};
  std::vector<void*> ptrs;
  for (int& v : values) ptrs.push_back(&v);
  // Reaches the compare through the user pointer; multiplying by -1 reverses the order, so place i
  // holds 11 - i.
  int descending = -1;
  sort_ptr_array_ud(
      12,
      [](const void* a, const void* b, void* user) {
        return *static_cast<int*>(user) * int_ptr_compare(a, b);
      },
      ptrs.data(), &descending);
  EXPECT_EQ(*static_cast<int*>(ptrs[0]), 11);
  EXPECT_EQ(*static_cast<int*>(ptrs[11]), 0);
  // Both bounds are inclusive: places 2 to 5 hold 9, 8, 7, 6 and become 6, 7, 8, 9, while the rest
  // stays put.
  sort_ptr_range(2, 5, int_ptr_compare, ptrs.data());
  EXPECT_EQ(*static_cast<int*>(ptrs[2]), 6);
  EXPECT_EQ(*static_cast<int*>(ptrs[5]), 9);
}

TEST(Sort, WithIndexIntPtrsAndStableInts) {
  std::vector<int> values = {30, 10, 20, 10};
  auto** ptrs = static_cast<void**>(xar_alloc(0, sizeof(void*), 4));
  for (int& v : values) {
    void* p = &v;
    XAR_APPEND(&ptrs, 1, &p);
  }
  int* index = nullptr;
  // Takes the handles by address and creates the index array from null. An index entry gives the
  // original place of the element now there: 30 ends at place 3 and came from place 0, 20 ends at
  // place 2 and came from place 2.
  sort_ptr_array_with_index(4, int_ptr_compare, &ptrs, &index);
  EXPECT_EQ(*static_cast<int*>(ptrs[0]), 10);
  EXPECT_EQ(*static_cast<int*>(ptrs[3]), 30);
  EXPECT_EQ(index[3], 0);
  EXPECT_EQ(index[2], 2);
  EXPECT_EQ(XAR_COUNT(&index), 4);
  int** sorted = nullptr;
  // The result holds pointers into values, so values must outlive it.
  sort_int_ptrs(4, int_compare, values.data(), &sorted);
  EXPECT_EQ(*sorted[0], 10);
  EXPECT_EQ(*sorted[3], 30);
  int ints[] = {3, -1, 2, -1};
  // This compare receives the integers themselves, not pointers to them. Taking the difference is
  // fine for such small numbers but could overflow for values far apart.
  sort_int_array_stable(4, [](int a, int b) { return b - a; }, ints);
  EXPECT_EQ(std::vector<int>(ints, ints + 4), (std::vector<int>{3, 2, -1, -1}));
  XAR_FREE(&ptrs);
  XAR_FREE(&index);
  XAR_FREE(&sorted);
}

TEST(Sort, RealsPointsAndShellSorts) {
  std::vector<double> reals = {3.5, -1, 2, 0.25, 2};
  // The count is in single doubles, and the five values end up in rising order.
  sort_pair_array(5, reals.data());
  EXPECT_TRUE(std::is_sorted(reals.begin(), reals.end()));
  // Points within the tolerance compare equal coordinate by coordinate.
  std::vector<double> pts = {1, 5, 0, 1.0001, 2, 0, 0, 9, 9};
  // Three doubles make a point. With a null pointer list the coordinates themselves are moved: (0,
  // 9, 9) comes first, then 1 and 1.0001 count as equal in x, so y decides and 2 goes before 5.
  sort_points_tol(3, pts.data(), nullptr, 0.001);
  EXPECT_EQ(pts[0], 0);
  EXPECT_EQ(pts[4], 2);  // (1.0001, 2) before (1, 5): x is within tolerance
  double* pp[3];
  // With a pointer list the order is delivered there instead. Tolerance 0 separates 1 from 1.0001,
  // so the point with x = 1 now comes second.
  sort_points_tol(3, pts.data(), pp, 0.0);
  EXPECT_EQ(pp[0][0], 0);
  EXPECT_EQ(pp[1][0], 1);

  std::mt19937 rng(5);
  std::vector<int> ints(300);
  // The cast comes before the subtraction; in unsigned arithmetic the values below zero would
  // wrap. The range is -100 to 99, so 300 values must include duplicates.
  for (int& v : ints) v = static_cast<int>(rng() % 200) - 100;
  std::vector<int> expect = ints;
  std::sort(expect.begin(), expect.end());
  std::vector<int> shell = ints;
  int_array_shellsort(shell.data(), 300);
  EXPECT_EQ(shell, expect);
  std::vector<int> ins = ints;
  // The arguments are first and last index, both inclusive, not a start and a count.
  int_array_insertion_sort(0, 299, ins.data());
  EXPECT_EQ(ins, expect);
  // Read as signed, the largest value would be -1 and come first; it must come last.
  unsigned us[] = {3u, 0xFFFFFFFFu, 1u};
  uint_array_shellsort(us, 3);
  EXPECT_EQ(us[2], 0xFFFFFFFFu);
}

TEST(Sort, OrderArrayAndRotate) {
  char elems[] = {'a', 'b', 'c', 'd', 'e'};
  // Entry i names the element that belongs at place i, here d, a, e, b, c. After the elements have
  // moved, the pointers are rewritten so that entry i points at place i.
  void* q[5] = {elems + 3, elems + 0, elems + 4, elems + 1, elems + 2};
  ORDER_ARRAY(5, elems, q, 1);
  EXPECT_EQ(std::string(elems, 5), "daebc");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(q[i], elems + i);
  ORDER_ARRAY(5, elems, q, 1);  // already in order: nothing moves
  EXPECT_EQ(std::string(elems, 5), "daebc");
  // A pointer outside the array stops the reordering without losing data.
  char more[] = {'x', 'y', 'z'};
  char outside = '!';
  void* bad[3] = {more + 1, &outside, more + 0};
  testing::internal::CaptureStdout();
  ORDER_ARRAY(3, more, bad, 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "ORDER_ARRAY:  invalid data\n");
  // The order after bad data is not fixed; sorting the copy checks just that each letter is still
  // there once.
  std::string kept(more, 3);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, "xyz");
  // Duplicate pointers cannot make it loop.
  char dup[] = {'p', 'q'};
  void* twice[2] = {dup + 1, dup + 1};
  // The test here is that the call returns at all; the capture keeps any message out of the test
  // output.
  testing::internal::CaptureStdout();
  ORDER_ARRAY(2, dup, twice, 1);
  testing::internal::GetCapturedStdout();

  int r[] = {1, 2, 3, 4};
  // Arguments are element size, shift and count. The shift goes to the left, so the first element
  // moves to the end.
  EXPECT_EQ(array_rotate(r, sizeof(int), 1, 4), 1);
  EXPECT_EQ(std::vector<int>(r, r + 4), (std::vector<int>{2, 3, 4, 1}));
  // A shift equal to the count is refused with 0, whereas a shift of 0 is accepted.
  EXPECT_EQ(array_rotate(r, sizeof(int), 4, 4), 0);
  EXPECT_EQ(array_rotate(r, sizeof(int), 0, 4), 1);
  std::vector<double> big(200);
  for (int i = 0; i < 200; ++i) big[i] = i;
  array_rotate(big.data(), sizeof(double), 120, 200);  // scratch beyond the stack buffer
  // Element 120 moves to the front and the first 120 elements follow the other 80, which puts 119
  // last.
  EXPECT_EQ(big[0], 120);
  EXPECT_EQ(big[199], 119);
}

TEST(Search, BinarySearchesAndInsertionPoints) {
  std::vector<int> values = {10, 20, 30, 40};
  std::vector<void*> ptrs;
  for (int& v : values) ptrs.push_back(&v);
  struct Case {
    int key, found, insertion;
  };
  // The insertion point is where the key is or would have to go: 25 belongs before 30, at place 2,
  // and 99 after the end, at place 4.
  const Case kCases[] = {{5, 0, 0}, {10, 1, 0}, {25, 0, 2}, {40, 1, 3}, {99, 0, 4}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    // No valid place is -7, so a search that does not set the output is noticed. It is reset
    // before the second search for the same reason.
    int at = -7;
    EXPECT_EQ(bsearch_ptr_array(4, int_ptr_compare, &c.key, ptrs.data(), &at), c.found);
    EXPECT_EQ(at, c.insertion);
    at = -7;
    EXPECT_EQ(bsearch_elem_array(4, int_ptr_compare, sizeof(int), &c.key, values.data(), &at),
              c.found);
    EXPECT_EQ(at, c.insertion);
    // These two searches return the place itself, or -1 when the key is missing.
    EXPECT_EQ(bsearch_index(4, int_ptr_compare, &c.key, ptrs.data()), c.found ? c.insertion : -1);
    EXPECT_EQ(int_array_find_sorted(values.data(), 4, c.key), c.found ? c.insertion : -1);
  }
  int at = 9;
  // With a count of 0 the array may be null, and the insertion point is still set, to 0.
  EXPECT_EQ(bsearch_ptr_array(0, int_ptr_compare, &values[0], nullptr, &at), 0);
  EXPECT_EQ(at, 0);
  std::vector<int> dups = {1, 2, 2, 2, 3};
  int two = 2;
  // Places 1 to 3 all hold 2; the first of them is wanted, not just any match.
  EXPECT_EQ(bsearch_elem_first(5, int_ptr_compare, &two, dups.data(), sizeof(int)), 1);
  const int* order[] = {&dups[0], &dups[4]};
  // The list of pointers is what gets searched, but the result is the position in the underlying
  // array: the match is the second pointer and the answer is 4.
  EXPECT_EQ(bsearch_indirect(
                2, [](const void* u, int v) { return *static_cast<const int*>(u) - v; },
                &dups[4], dups.data(), order),
            4);
  // Here the value comes before the count, the reverse of int_array_find_sorted. Both are ints, so
  // swapping them would compile.
  EXPECT_EQ(int_array_index(dups.data(), 3, 5), 4);
  EXPECT_EQ(int_array_contains(dups.data(), 7, 5), 0);
}

TEST(Search, RealsWithTolerance) {
  const double v[] = {1, 2, 3};
  struct Case {
    double x;
    int index;
  };
  // The result is the last index whose value is not above x: 2.5 gives 1, anything below the first
  // value gives -1, and 3.5 stays at the last index, 2.
  const Case kCases[] = {{2.5, 1}, {0.5, -1}, {3.5, 2}, {1, 0}, {3, 2}};
  for (const Case& c : kCases) EXPECT_EQ(real_interval_index(3, v, c.x), c.index) << c.x;
  int at = -1;
  // A tolerance argument of 0 still accepts a difference of 1e-10, so it does not ask for exact
  // equality.
  EXPECT_EQ(real_bsearch_tol(3, v, 2.0000000001, 0, &at), 1);
  EXPECT_EQ(at, 1);
  EXPECT_EQ(real_bsearch_tol(3, v, 2.1, 0.01, &at), 0);
  EXPECT_EQ(at, 2);
  EXPECT_EQ(real_compare_tol(1, 1.05, 0.1), 0);
  EXPECT_EQ(real_compare_1e9(1, 1.05), -1);
  // The result is a difference of signed bytes: FF counts as -1, and -1 - 1 = -2. Bytes from 80 up
  // therefore sort before ASCII.
  EXPECT_EQ(bytes_compare("ab\xff", "ab\x01", 3), -2);
  EXPECT_EQ(bytes_compare("abc", "abc", 3), 0);
  EXPECT_EQ(uint_compare(0xFFFFFFFFu, 1u), 1);
}

TEST(Merge, SortedArraysCollapseEqualElements) {
  int* a = xar_of({1, 2, 2});
  int* b = xar_of({2, 3});
  int* out = nullptr;
  // Equal elements are paired one to one: the 2 from b joins one 2 of a, and the other 2 of a
  // stays, which gives four elements.
  EXPECT_EQ(merge_sorted_xarrays(a, b, int_ptr_compare, &out), 4);
  EXPECT_EQ(vec(out), (std::vector<int>{1, 2, 2, 3}));
  void** ptrs = nullptr;
  int* cmps = nullptr;
  auto cmp = [](const void* x, const void* y, void*) { return int_ptr_compare(x, y); };
  // The pointers refer to elements of a and b, so both must stay alive while the list is used. In
  // cmps, -1 marks an element only in a, 0 a pair and 1 an element only in b.
  EXPECT_EQ(merge_sorted_ptrs(a, b, cmp, nullptr, &ptrs, &cmps), 4);
  EXPECT_EQ(ptrs[1], &a[1]);  // A's copy of an equal pair
  EXPECT_EQ(vec(cmps), (std::vector<int>{-1, 0, -1, 1}));
  int* copy = static_cast<int*>(merge_sorted_copy(a, nullptr, cmp, nullptr));
  EXPECT_EQ(vec(copy), vec(a));
  // A null input counts as empty. The output still holds the earlier result, which is replaced,
  // not extended.
  EXPECT_EQ(merge_sorted_xarrays(nullptr, b, int_ptr_compare, &out), 2);
  EXPECT_EQ(vec(out), vec(b));

  int* set = nullptr;
  // The array is created from null by the first insertion, and the second 5 is dropped.
  for (int v : {5, 1, 5, 3}) xar_insert_sorted_unique(&set, &v, sizeof(int), int_ptr_compare);
  EXPECT_EQ(vec(set), (std::vector<int>{1, 3, 5}));

  auto* reals = static_cast<double*>(xar_alloc(0, sizeof(double), 4));
  for (double d : {1.0, 2.0, 3.0}) XAR_APPEND(&reals, 1, &d);
  const double add[] = {0.5, 1.001, 1.5, 1.7, 4.0};
  // 1.001 lies within 0.01 of the existing 1 and is dropped in its favour, so 3 + 4 = 7 values
  // remain.
  EXPECT_EQ(real_xar_merge_tol(&reals, add, 5, 0.01), 7);
  std::vector<double> got(reals, reals + XAR_COUNT(&reals));
  EXPECT_EQ(got, (std::vector<double>{0.5, 1, 1.5, 1.7, 2, 3, 4}));
  for (void* h : std::initializer_list<void*>{&a, &b, &out, &ptrs, &cmps, &copy, &set, &reals})
    XAR_FREE(h);
}

// Equal elements collapse pairwise: the multiset union.
TEST(Merge, RandomAgainstSetUnion) {
  std::mt19937 rng(21);
  for (int round = 0; round < 50; ++round) {
    // Lengths run from 0 to 29, so empty inputs can occur; the 20 possible values make repeats
    // likely.
    std::vector<int> va(rng() % 30), vb(rng() % 30);
    for (int& v : va) v = static_cast<int>(rng() % 20);
    for (int& v : vb) v = static_cast<int>(rng() % 20);
    std::sort(va.begin(), va.end());
    std::sort(vb.begin(), vb.end());
    int* a = static_cast<int*>(xar_alloc(0, sizeof(int), 3));
    int* b = static_cast<int*>(xar_alloc(0, sizeof(int), 5));
    for (int v : va) XAR_APPEND(&a, 1, &v);
    for (int v : vb) XAR_APPEND(&b, 1, &v);
    std::vector<int> expect;
    // For repeated values std::set_union keeps the larger of the two counts, which is the same
    // rule: two in one input and three in the other give three.
    std::set_union(va.begin(), va.end(), vb.begin(), vb.end(), std::back_inserter(expect));
    int* out = nullptr;
    ASSERT_EQ(merge_sorted_xarrays(a, b, int_ptr_compare, &out), static_cast<int>(expect.size()));
    EXPECT_EQ(vec(out), expect);
    int step = 0;
    XAR_PARAMS(&out, nullptr, &step, nullptr, nullptr);
    EXPECT_EQ(step, 5);  // the larger of the two steps
    int* copy = static_cast<int*>(merge_sorted_copy(
        a, b, [](const void* x, const void* y, void*) { return int_ptr_compare(x, y); }, nullptr));
    EXPECT_EQ(vec(copy), expect);
    for (void* h : std::initializer_list<void*>{&a, &b, &out, &copy}) XAR_FREE(h);
  }
}

TEST(IntSet, Operations) {
  int* s = nullptr;
  for (int v : {5, 1, 9, 5}) int_xar_insert_sorted(&s, v);
  EXPECT_EQ(vec(s), (std::vector<int>{1, 5, 9}));
  int at = -1;
  // With 0 as the option a value already present is inserted again, and the place it went to is
  // returned.
  EXPECT_EQ(int_xar_insert_sorted_opt(&s, 5, 0, &at), 1);
  EXPECT_EQ(vec(s), (std::vector<int>{1, 5, 5, 9}));
  // Removes a single copy: one 5 stays, as 9 is still at place 2 further down.
  EXPECT_EQ(int_xar_remove_sorted(&s, 5), 1);
  EXPECT_EQ(int_xar_remove_sorted(&s, 4), 0);
  EXPECT_EQ(int_xar_find_sorted(&s, 9), 1);
  // Gives the place of the value, 2, whereas int_xar_find_sorted above reports just 1 for found.
  EXPECT_EQ(int_xar_contains(9, s), 2);
  EXPECT_EQ(int_xar_has(4, s), 0);
  int* t = xar_of({1, 5, 7, 9});
  EXPECT_EQ(int_xar_subset(s, t), 1);
  EXPECT_EQ(int_xar_subset(t, s), 0);
  EXPECT_EQ(int_xar_compare(s, s), 0);
  EXPECT_EQ(int_xar_compare(s, t), 1);
  int* inter = nullptr;
  int_xar_intersect(s, t, &inter);
  EXPECT_EQ(vec(inter), (std::vector<int>{1, 5, 9}));
  EXPECT_EQ(int_xar_intersects(s, t), 1);
  int_xar_subtract_sorted(&t, s);
  EXPECT_EQ(vec(t), (std::vector<int>{7}));
  int* pre = xar_of({1, 5});
  EXPECT_EQ(int_array_is_prefix(pre, s), 1);
  // An array is not a prefix of itself; the other one has to be longer.
  EXPECT_EQ(int_array_is_prefix(s, s), 0);
  // Overwrites the existing elements and keeps the count.
  int_xar_fill(pre, 3);
  EXPECT_EQ(vec(pre), (std::vector<int>{3, 3}));
  int* d = xar_of({3, -1, 3, 2, -1});
  // Negative values are thrown out along with repeats: of five elements, 2 and 3 remain, and the
  // new count is returned.
  EXPECT_EQ(int_xar_sort_dedupe(&d), 2);
  EXPECT_EQ(vec(d), (std::vector<int>{2, 3}));
  int* u = xar_of({4, 2, 4, 1, 2});
  int_xar_uniq(&u);
  EXPECT_EQ(vec(u), (std::vector<int>{1, 2, 4}));
  for (void* h : std::initializer_list<void*>{&s, &t, &inter, &pre, &d, &u}) XAR_FREE(h);
}

TEST(PtrArray, CompactDedupeSortUnique) {
  int x = 1, y = 2, z = 3;
  auto** p = static_cast<void**>(xar_alloc(0, sizeof(void*), 4));
  for (void* v : {static_cast<void*>(&z), static_cast<void*>(nullptr), static_cast<void*>(&x),
                  static_cast<void*>(&z), static_cast<void*>(&y), static_cast<void*>(&x)})
    XAR_APPEND(&p, 1, &v);
  // Drops the one null among six entries. This has to come before the sort, since the compare
  // reads through the pointers.
  EXPECT_EQ(xar_ptr_compact(&p), 5);
  xar_ptr_sort_unique(&p, int_ptr_compare);
  ASSERT_EQ(XAR_COUNT(&p), 3);
  EXPECT_EQ(p[0], &x);
  EXPECT_EQ(p[2], &z);
  XAR_FREE(&p);
}

TEST(FuncTab, FindIndexedAndCopy) {
  // Static, so the lambdas can change it without capturing anything; a capture would stop them
  // converting to plain function pointers.
  static int hits = 0;
  auto f1 = [] { hits += 1; };
  auto f2 = [] { hits += 2; };
  // The entry with a null function ends the list, so a search for a missing number stops there.
  const FuncTabEntry list[] = {{7, f1}, {3, f2}, {0, nullptr}};
  CtFunc found = functab_find(list, 3);
  ASSERT_EQ(found, static_cast<CtFunc>(f2));
  found();
  EXPECT_EQ(hits, 2);
  EXPECT_EQ(functab_find(list, 4), nullptr);
  EXPECT_EQ(functab_find(nullptr, 3), nullptr);
  // In this form the number equals the position and -1 ends the table. Asking for 5 has to meet
  // that end before it reaches place 5.
  const FuncTabEntry indexed[] = {{0, f1}, {1, f2}, {-1, nullptr}};
  EXPECT_EQ(get_func_from_functab(indexed, 1), static_cast<CtFunc>(f2));
  EXPECT_EQ(get_func_from_functab(indexed, 5), nullptr);  // never read past the end
  FuncTabEntry* copy = functab_to_xar(list);
  // The closing entry is copied and counted as well, so the copy can be searched like the
  // original.
  EXPECT_EQ(XAR_COUNT(&copy), 3);
  EXPECT_EQ(copy[2].func, nullptr);
  XAR_FREE(&copy);
}

// The stable sort keeps its compare per thread.
TEST(Sort, StableSortsInTwoThreads) {
  // The two threads sort the same numbers in opposite directions at the same time; a compare
  // shared between them would make one thread use the other's order.
  auto run = [](int sign, std::vector<int>* out) {
    for (int round = 0; round < 200; ++round) {
      std::vector<int> v = {4, 1, 3, 2, 5, 0, 9, 7, 8, 6, 11, 10};
      if (sign > 0)
        sort_int_array_stable(12, [](int a, int b) { return a - b; }, v.data());
      else
        sort_int_array_stable(12, [](int a, int b) { return b - a; }, v.data());
      *out = v;
      // The result is stored before this check, so a bad round leaves its wrong order in out. The
      // thread then stops, and the assertions stay in the main thread.
      if (!std::is_sorted(v.begin(), v.end(), [&](int a, int b) { return sign * (a - b) < 0; }))
        return;
    }
  };
  std::vector<int> up, down;
  std::thread t1(run, 1, &up), t2(run, -1, &down);
  // Both threads must be joined before up and down are read, since the threads write to them in
  // every round.
  t1.join();
  t2.join();
  EXPECT_TRUE(std::is_sorted(up.begin(), up.end()));
  EXPECT_TRUE(std::is_sorted(down.rbegin(), down.rend()));
}

}  // namespace
