// Base containers.
#include "basictk/baselib/ds.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Reads the elements back as int, so the array must have been made with that element size.
std::vector<int> ints(const dsArray& a) {
  std::vector<int> v;
  for (int i = 0; i < a.count(); ++i) v.push_back(*static_cast<int*>(a.at(i)));
  return v;
}

TEST(DsArray, CapacityNeverBelow64AndFollowsTheCount) {
  dsArray small(10, sizeof(int));
  EXPECT_EQ(small.capacity(), 64);
  dsArray a(sizeof(int));
  // The 65th append finds 64 slots full and doubles them.
  for (int i = 0; i < 65; ++i) a.append(&i);
  EXPECT_EQ(a.capacity(), 128);
  // Back to 64 elements, which fit the minimum again, so the storage halves at once.
  a.removeAt(0, 1);
  EXPECT_EQ(a.capacity(), 64);
  EXPECT_EQ(a.count(), 64);
  EXPECT_EQ(*static_cast<int*>(a.at(0)), 1);
  const int many[200] = {};
  a.insertAt(10, many, 200);
  // 64 + 200 = 264 elements, and doubling from 64 first reaches that at 512.
  EXPECT_EQ(a.capacity(), 512);
  a.reset();
  EXPECT_EQ(a.count(), 0);
  EXPECT_EQ(a.capacity(), 64);
}

TEST(DsArray, InsertRemoveSetAndCopy) {
  dsArray a(sizeof(int));
  const int v[] = {1, 2, 3, 4};
  a.insertAt(0, v, 4);
  const int mid[] = {9, 8};
  a.insertAt(2, mid, 2);
  EXPECT_EQ(ints(a), (std::vector<int>{1, 2, 9, 8, 3, 4}));
  // Drops 2, 9 and 8, the three elements from index 1 on.
  a.removeAt(1, 3);
  EXPECT_EQ(ints(a), (std::vector<int>{1, 3, 4}));
  int seven = 7;
  a.setAt(2, &seven);
  dsArray b(a);
  dsArray c(sizeof(int));
  c = a;
  // Assigning through a reference to itself reaches the early return of operator=; c must keep its
  // elements.
  dsArray& same = c;
  c = same;
  // Changing a after the copies shows that b and c hold blocks of their own.
  seven = 0;
  a.setAt(0, &seven);
  EXPECT_EQ(ints(b), (std::vector<int>{1, 3, 7}));
  EXPECT_EQ(ints(c), (std::vector<int>{1, 3, 7}));
  EXPECT_EQ(b.capacity(), a.capacity());
}

// Elements that count their copies and destructions.
struct Tracked {
  // Each element carries a pointer to the shared counter, so copies and destructions are counted
  // wherever the element lies.
  int value;
  int* live;
};

class TrackedArray : public dsObjArray {
 public:
  TrackedArray() : dsObjArray(sizeof(Tracked)) {}
  TrackedArray(const TrackedArray& o) : dsObjArray(sizeof(Tracked)) { copyElementsFrom(o); }
  void copyElement(void* d, const void* s) override {
    *static_cast<Tracked*>(d) = *static_cast<const Tracked*>(s);
    // Counted after the assignment, because the destination's live pointer isn't set until then.
    ++*static_cast<Tracked*>(d)->live;
  }
  void destroyElement(void* e) override { --*static_cast<Tracked*>(e)->live; }
  int value(int i) const { return static_cast<Tracked*>(at(i))->value; }
};

TEST(DsObjArray, EveryElementIsCopiedAndDestroyedOnce) {
  int live = 0;
  {
    TrackedArray a;
    for (int i = 0; i < 100; ++i) {
      // A local Tracked is not counted itself; only copies made through copyElement raise live.
      Tracked t{i, &live};
      a.appendGrow(&t);
    }
    EXPECT_EQ(live, 100);  // growth moved elements by copy then destroy
    Tracked two[2] = {{-1, &live}, {-2, &live}};
    a.insertAt(50, two, 2);
    EXPECT_EQ(live, 102);
    EXPECT_EQ(a.value(50), -1);
    // The element that was at 50 has moved up by the two inserted ones.
    EXPECT_EQ(a.value(52), 50);
    a.removeAt(0, 40);
    // 102 - 40 = 62. That fits in 64 slots, so the removal also moves the survivors to a smaller
    // block, and the count shows that this move lost or doubled none.
    EXPECT_EQ(live, 62);
    EXPECT_EQ(a.capacity(), 64);
    EXPECT_EQ(a.value(0), 40);
    Tracked x{1000, &live};
    a.setAt(0, &x);
    // One element destroyed and one copied, so the total is unchanged.
    EXPECT_EQ(live, 62);
    TrackedArray copy(a);
    // The copy constructor copies all 62 elements, doubling the total.
    EXPECT_EQ(live, 124);
    EXPECT_EQ(copy.value(0), 1000);
    copy.reset();  // destroys through the clear hook
    EXPECT_EQ(live, 62);
    // Must come before the scope ends, since no destructor here destroys elements. It leaves the
    // array's count as it was, so it may run only once.
    a.destroyAll();
    EXPECT_EQ(live, 0);
  }
  EXPECT_EQ(live, 0);  // the destructor only frees
}

// The sign of the difference gives the order. It is narrowed to 32 bits, so this suits only keys
// that lie close together, like the small ones used here.
int32_t compareInts(const void* key, const void* element) {
  return static_cast<int32_t>(*static_cast<const intptr_t*>(key) -
                              static_cast<intptr_t>(static_cast<const dsPair*>(element)->key));
}

TEST(DsDataMap, BisectionGivesFoundOrInsertionIndex) {
  dsDataMap m(&compareInts);
  intptr_t k = 5;
  int index = -1;
  // An empty map answers index 0 without calling the compare routine.
  EXPECT_FALSE(m.search(&k, &index));
  EXPECT_EQ(index, 0);
  for (intptr_t key : {10, 20, 30, 40, 50}) {
    // Inserting at the index that search returned is what keeps the map sorted; insertAt itself
    // does not check the order.
    ASSERT_FALSE(m.search(&key, &index));
    dsPair p{static_cast<uintptr_t>(key), static_cast<uintptr_t>(key * 2)};
    m.insertAt(index, &p, 1);
  }
  struct Case { intptr_t key; bool found; int index; };
  // The misses cover each end and the middle: 5 goes before everything, 25 between 20 and 30, and
  // 99 at index 5, one past the last element.
  const Case kCases[] = {{5, false, 0}, {10, true, 0}, {25, false, 2}, {30, true, 2},
                         {50, true, 4}, {45, false, 4}, {99, false, 5}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(m.search(&c.key, &index), c.found);
    EXPECT_EQ(index, c.index);
  }
  k = 30;
  EXPECT_TRUE(m.RemoveInline(&k));
  k = 31;
  EXPECT_FALSE(m.RemoveInline(&k));
  EXPECT_EQ(m.count(), 4);
  // With 30 gone, 40 moves down from index 3 to 2 and brings its value along.
  EXPECT_EQ(m.pairAt(2)->key, 40u);
  EXPECT_EQ(m.pairAt(2)->value, 80u);
}

TEST(DsDataMap, KeepsOrderUnderRandomInserts) {
  dsDataMap m(&compareInts);
  std::map<intptr_t, int> reference;
  // A fixed start value makes the sequence the same in each run; the unsigned arithmetic wraps by
  // definition.
  unsigned seed = 12345;
  for (int n = 0; n < 500; ++n) {
    seed = seed * 1103515245u + 12345u;
    // 500 draws from 300 possible keys must repeat some, so the found branch is exercised too.
    intptr_t key = (seed >> 8) % 300;
    int index;
    if (!m.search(&key, &index)) {
      dsPair p{static_cast<uintptr_t>(key), 0};
      m.insertAt(index, &p, 1);
    }
    reference[key] = 0;
  }
  ASSERT_EQ(m.count(), static_cast<int>(reference.size()));
  int i = 0;
  // std::map iterates in ascending key order, so walking both together checks the order as well as
  // the contents.
  for (const auto& kv : reference) EXPECT_EQ(m.pairAt(i++)->key, static_cast<uintptr_t>(kv.first));
}

TEST(DsIter, RemovingTheCurrentElementKeepsThePlace) {
  dsArray a(sizeof(int));
  for (int i = 0; i < 6; ++i) a.append(&i);
  std::vector<int> visited;
  dsIter it(&a);
  for (it.reset(); !it.atEnd(); it.next()) {
    int v = *static_cast<int*>(it.current());
    visited.push_back(v);
    // Removing 0 moves 1 into position 0, and the next() that follows stays there. Hence all six
    // values are visited although three are removed.
    if (v % 2 == 0) it.removeCurrent();
  }
  EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(ints(a), (std::vector<int>{1, 3, 5}));
  // An iterator over no collection is at its end from the start, and next() does nothing;
  // current() must not be called on it.
  dsIter none(nullptr);
  EXPECT_TRUE(none.atEnd());
  none.next();
  EXPECT_EQ(none.none(), nullptr);
}

TEST(DsTemplates, CollectionIteratorAndFailingDefaults) {
  dsDataCollection<void*> c;
  int a, b;
  *c.push() = &a;
  *c.push() = &b;
  // 22 elements take the storage from 8 through 16 to 32, so the first two pointers must survive
  // two reallocations.
  for (int i = 0; i < 20; ++i) *c.push() = nullptr;
  EXPECT_EQ(c.count(), 22);
  EXPECT_TRUE(c.validIndex(21));
  EXPECT_FALSE(c.validIndex(22));
  dsZeroObjectIter<void*> it(&c);
  EXPECT_EQ(*it.Current(), &a);
  it.MoveToNext();
  // The copy takes over the position, so it stands on the second element too. The caller owns it.
  dsIterBase<void*>* copy = it.Reproduce();
  EXPECT_EQ(*copy->Current(), &b);
  int n = 0;
  for (copy->Reset(); !copy->AtEnd(); copy->MoveToNext()) ++n;
  EXPECT_EQ(n, 22);
  delete copy;

  // In this style each death test re-executes the test binary instead of continuing in a plain
  // fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The collection doesn't override Add or Find, so the base defaults run and must end the process
  // with code 1; the empty pattern accepts any error output.
  EXPECT_EXIT(c.Add(nullptr), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(c.Find(nullptr), testing::ExitedWithCode(1), "");
  // Overrides just the pure virtuals, leaving Reproduce and MoveToNext at their failing defaults.
  struct Bare : dsIterBase<int> {
    void Reset() override {}
    bool AtEnd() const override { return true; }
  } bare;
  EXPECT_EXIT(bare.Reproduce(), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(bare.MoveToNext(), testing::ExitedWithCode(1), "");
}

}  // namespace
