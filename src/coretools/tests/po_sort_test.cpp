/*
 * Checks the sorting of items that are only partly ordered, including what happens when the
 * relations form a cycle. Most tests describe the relations in a Relations table; Sort passes it
 * through the library as the user pointer, the Relation callback answers from it, and the outcome
 * comes back as a plain Result. Cycles are resolved by cutting their weakest edge, and the sort
 * fails when a cycle has only edges of strength 4. The remaining tests cover the comparison that
 * ranks two edges, the simpler in-place sort by a compare function and the text dump of the nodes.
 */
#include "coretools/po_sort.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "coretools/ct_status.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "core_misc_reports.h"

namespace {

// A relation table: strength of a-before-b for ordered pairs.
struct Relations {
  // Key {a, b} means a comes before b, and the value is the strength. A missing pair counts as 0,
  // no relation; both directions may be present with different strengths.
  std::map<std::pair<int, int>, int> before;
  int propagate_pair = -1;
};

// The library asks once for a pair and needs both directions in the answer, so the two strengths
// are packed into one code.
int Relation(void*, int i, int j, void* user) {
  auto* r = static_cast<Relations*>(user);
  auto get = [&](int a, int b) {
    auto it = r->before.find({a, b});
    return it == r->before.end() ? 0 : it->second;
  };
  return po_relation_code(get(i, j), get(j, i));
}

// Holds copies in standard containers, so the library's arrays are already released when an
// expectation fails.
struct Result {
  int status;
  std::vector<int> order;
  std::vector<std::vector<int>> cycles;
};

// Each item holds its own index, so reading an item through the returned pointers gives the order
// as indexes. The pointers lead into the local items and must be read before this function
// returns.
Result Sort(int count, Relations& rel, PoPriority priority = nullptr) {
  std::vector<int> items(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) items[static_cast<size_t>(i)] = i;
  int** cycles = nullptr;
  void** out = nullptr;
  Result r;
  r.status = get_partial_order_with_circles(items.data(), count, sizeof(int), Relation, priority,
                                            nullptr, &rel, nullptr, &cycles, &out);
  // A failed sort leaves this null and the order empty, which the failing cases below expect.
  if (out) {
    for (int i = 0; i < count; ++i) r.order.push_back(*static_cast<int*>(out[i]));
    rlsmem(out);
  }
  // The array of cycles stays null when none was recorded, and the count must not be taken then.
  int n = cycles ? XAR_COUNT(&cycles) : 0;
  for (int c = 0; c < n; ++c) {
    int* cyc = cycles[c];
    r.cycles.emplace_back(cyc, cyc + XAR_COUNT(&cyc));
    // Each cycle is an array of its own and has to go before the outer array that points to it.
    XAR_FREE(&cycles[c]);
  }
  if (cycles) XAR_FREE(&cycles);
  return r;
}

TEST(PartialOrder, OrdersCutsCyclesAndRecordsThem) {
  struct Case {
    const char* name;
    int count;
    std::vector<std::pair<std::pair<int, int>, int>> before;
    int status;
    std::vector<int> order;
    // A recorded cycle is closed: its first index is repeated at the end, as in 0, 1, 2, 0.
    std::vector<std::vector<int>> cycles;
  };
  // In the strong cycle the edges are 1-2 and 2-0 with 3, and 0-1 with 2. The last is the weakest
  // and is cut, leaving 1, 2, 0, while the record still starts at index 0. In the final case item
  // 0 waits for 3, so 1, 2 and 3 are placed first.
  const Case kCases[] = {
      {"no relation keeps the index order", 4, {}, E_NO_ERROR, {0, 1, 2, 3}, {}},
      {"simple chain reversed", 3, {{{2, 1}, 2}, {{1, 0}, 2}}, E_NO_ERROR, {2, 1, 0}, {}},
      {"weakest edge of a cycle is cut, cycle with a weak edge not recorded", 3,
       {{{0, 1}, 2}, {{1, 2}, 2}, {{2, 0}, 1}}, E_NO_ERROR, {0, 1, 2}, {}},
      {"strong cycle is recorded from its smallest index", 3,
       {{{1, 2}, 3}, {{2, 0}, 3}, {{0, 1}, 2}}, E_NO_ERROR, {1, 2, 0}, {{0, 1, 2, 0}}},
      {"equal two-way edges: the edge from the larger index is cut", 2,
       {{{0, 1}, 2}, {{1, 0}, 2}}, E_NO_ERROR, {0, 1}, {{0, 1, 0}}},
      {"two-way with a weaker back edge is not recorded", 2,
       {{{0, 1}, 1}, {{1, 0}, 3}}, E_NO_ERROR, {1, 0}, {}},
      {"unbreakable both ways fails", 2, {{{0, 1}, 4}, {{1, 0}, 4}}, E_CIRCULAR_REFERENCE, {},
       {{0, 1, 0}}},
      {"unbreakable three-cycle fails", 3, {{{0, 1}, 4}, {{1, 2}, 4}, {{2, 0}, 4}},
       E_CIRCULAR_REFERENCE, {}, {{0, 1, 2, 0}}},
      {"a cycle with one breakable edge succeeds", 3, {{{0, 1}, 4}, {{1, 2}, 4}, {{2, 0}, 3}},
       E_NO_ERROR, {0, 1, 2}, {{0, 1, 2, 0}}},
      {"ready items behind the scan go first", 4, {{{3, 0}, 1}}, E_NO_ERROR, {1, 2, 3, 0}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Relations rel;
    for (const auto& b : c.before) rel.before[b.first] = b.second;
    Result r;
    {
      ReportCapture quiet;
      r = Sort(c.count, rel);
    }
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.order, c.order);
    EXPECT_EQ(r.cycles, c.cycles);
  }
}

TEST(PartialOrder, ReportsUnbreakablePairsAndUnresolvedCircles) {
  Relations rel;
  // Strength 4 in both directions leaves no edge that may be cut, so all three messages are
  // expected.
  rel.before[{0, 1}] = 4;
  rel.before[{1, 0}] = 4;
  ReportCapture cap;
  Result r = Sort(2, rel);
  std::string out = cap.Take();
  EXPECT_EQ(r.status, E_CIRCULAR_REFERENCE);
  EXPECT_NE(out.find("unbreakable loop found -- between 0 and 1"), std::string::npos);
  EXPECT_NE(out.find("unable to cut loop -- only unbreakable edges found"), std::string::npos);
  EXPECT_NE(out.find("unable to resolve all circles"), std::string::npos);
}

TEST(PartialOrder, EveryDependencyIsHonouredOnALargerAcyclicSet) {
  // i must precede j whenever j is a multiple of i (i > 1).
  const int n = 30;
  Relations rel;
  // Starting at twice i keeps an item from preceding itself. Edges lead from smaller to larger
  // numbers only, so no cycle can arise.
  for (int i = 2; i < n; ++i)
    for (int j = 2 * i; j < n; j += i) rel.before[{i, j}] = 2;
  ReportCapture quiet;
  Result r = Sort(n, rel);
  // Must be an ASSERT, since the order is indexed below and is empty after a failure.
  ASSERT_EQ(r.status, E_NO_ERROR);
  std::vector<int> pos(n);
  // Inverts the order: pos[item] becomes the place of that item, so each relation is a simple
  // comparison of two places.
  for (int k = 0; k < n; ++k) pos[static_cast<size_t>(r.order[static_cast<size_t>(k)])] = k;
  for (const auto& b : rel.before) EXPECT_LT(pos[b.first.first], pos[b.first.second]);
}

// A negative result puts i first, so the larger index wins.
int ByDescendingIndex(void*, int i, int j, void*) { return j - i; }

TEST(PartialOrder, PriorityCompareChoosesAmongReadyItems) {
  Relations rel;
  rel.before[{0, 3}] = 2;  // 0 before 3, otherwise largest index first
  ReportCapture quiet;
  Result r = Sort(4, rel, ByDescendingIndex);
  EXPECT_EQ(r.status, E_NO_ERROR);
  // Item 3 would be first by priority but has to wait for 0. Among the ready items the priority
  // gives 2, 1, 0, and then 3 is free.
  EXPECT_EQ(r.order, (std::vector<int>{2, 1, 0, 3}));
  // Empty and single sets.
  void** out = reinterpret_cast<void**>(1);
  int item = 5;
  // The output starts as a non-null value, so the null check shows that the call itself cleared
  // it.
  EXPECT_EQ(get_partial_order_with_circles(&item, 0, sizeof(int), Relation, nullptr, nullptr,
                                           &rel, nullptr, nullptr, &out),
            E_NO_ERROR);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(get_partial_order_with_circles(&item, 1, sizeof(int), Relation, nullptr, nullptr,
                                           &rel, nullptr, nullptr, &out),
            E_NO_ERROR);
  ASSERT_NE(out, nullptr);
  // The result points at the caller's item and holds no copy, so the items must outlive the order.
  EXPECT_EQ(out[0], &item);
  rlsmem(out);
}

TEST(EdgeRanking, KindsThenCallerThenIndexes) {
  struct Case {
    // Two edges, a1 to b1 of kind k1 and a2 to b2 of kind k2. An expected 1 means the second edge
    // is the one to cut, -1 the first, and 0 that they rank equal.
    int a1, b1, k1, a2, b2, k2, expected;
  };
  const Case kCases[] = {
      {0, 1, 2, 1, 0, 1, 1},   // edge 2 weaker: cut it
      {0, 1, 1, 1, 0, 2, -1},  // edge 1 weaker
      {0, 1, 2, 1, 0, 2, 1},   // equal: the larger source is cut
      {3, 1, 2, 1, 0, 2, -1},
      {1, 2, 2, 1, 3, 2, 1},   // same source: the larger target
      {1, 2, 2, 1, 2, 2, 0},
      {0, 1, 2 | PO_PROPAGATE, 1, 0, 2, 1},  // the flag is not a strength
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.a1 << c.b1 << c.k1 << c.a2 << c.b2 << c.k2);
    EXPECT_EQ(sortpartl_edge_compare(nullptr, c.a1, c.b1, c.k1, c.a2, c.b2, c.k2, nullptr,
                                     nullptr),
              c.expected);
  }
  auto prefer_first_cut = [](void*, int, int, int, int, void*) { return -1; };
  EXPECT_EQ(sortpartl_edge_compare(nullptr, 0, 1, 2, 1, 0, 2, prefer_first_cut, nullptr), 1);
}

int ByValue(const void* a, const void* b, void*) {
  int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
  // Only values of the same parity are ordered.
  if ((x - y) % 2 != 0) return 0;
  // Zero for values of different parity means no relation, not equality, so the relation is only a
  // partial one.
  return x < y ? -1 : (x > y ? 1 : 0);
}

int Cyclic(const void* a, const void* b, void*) {
  int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
  // Each of the three values has a predecessor, so no element is ever free to be placed.
  return ((x + 1) % 3 == y) ? -1 : 1;  // 0 < 1 < 2 < 0
}

TEST(PartialSortElems, OrdersOrGivesUpOnACycle) {
  int v[] = {5, 4, 3, 2, 1};
  EXPECT_EQ(partial_sort_elems(v, 5, sizeof(int), ByValue, nullptr), 0);
  // Passes place each element as soon as it is free, in index order.
  EXPECT_EQ(std::vector<int>(v, v + 5), (std::vector<int>{2, 1, 4, 3, 5}));
  int c[] = {0, 1, 2};
  // A return of 1 reports the cycle, and the elements keep their places.
  EXPECT_EQ(partial_sort_elems(c, 3, sizeof(int), Cyclic, nullptr), 1);
  EXPECT_EQ(std::vector<int>(c, c + 3), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(partial_sort_elems(c, 1, sizeof(int), Cyclic, nullptr), 0);
}

}  // namespace

namespace {

TEST(PartialOrderDump, NodesWithTheirEdgeKinds) {
  PoItem items[2] = {};
  // Each edge is a node index and a kind. The expected dump shows kinds 1, 2 and 4 as the letters
  // S, H and U before the index, and kind 3 as the bare index.
  PoEdge e[] = {{1, 1}, {1, 2}, {0, 4}, {1, 3}};
  xar_alloc_or_append(&items[0].edges, 4, sizeof(PoEdge), 1, e);
  items[0].depth = -1;
  items[1].depth = 2;
  items[1].unplaced_parents = 4;
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  sortpartl_print_nodes(items, 2, f);
  rewind(f);
  char buf[512] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  // Node 1 has no edge array, and its edge line is still printed, with nothing but the indent.
  EXPECT_EQ(std::string(buf, n),
            "Node 0      : depth -1, n_u_p 0\n"
            "              S1 H1 U0 1 \n"
            "Node 1      : depth 2, n_u_p 4\n"
            "              \n");
  // Only the first node was given an edge array to release.
  XAR_FREE(&items[0].edges);
}

}  // namespace
