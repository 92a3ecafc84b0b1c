// Chunked arrays: the split into full chunks, growth, removal, search,
// sorting and merging across chunk boundaries.
#include "coretools/chunk_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"

namespace {

constexpr int kIntMax = XAR_MAX_BYTES / 4;  // 511,996

// A chunked array of ints, freed at the end of the test.
struct IntHar {
  void* h = har_alloc(sizeof(int), 5000);
  ~IntHar() { har_free(&h); }
  void fill(int n) {
    std::vector<int> v(static_cast<size_t>(n));
    std::iota(v.begin(), v.end(), 0);
    har_append(&h, n, v.data());
  }
  int at(int i) const { return *static_cast<int*>(har_locate(&h, i, nullptr, nullptr)); }
  int chunk_count(int c) const {
    void** outer = static_cast<void**>(h);
    return XAR_COUNT(&outer[c]);
  }
  int chunks() const { return XAR_COUNT(&h); }
};

int int_cmp(const void* a, const void* b) {
  int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
  return (x > y) - (x < y);
}

TEST(ChunkArray, StepIsCappedAndChunksFill) {
  EXPECT_EQ(har_chunk_step(8, 100000), 24576);
  EXPECT_EQ(har_chunk_step(8, 100), 100);
  void* h = har_alloc(8, 100000);
  EXPECT_EQ(har_chunk_max(&h), 255998);
  har_append(&h, 255998 + 1, nullptr);
  EXPECT_EQ(XAR_COUNT(&h), 2);
  har_free(&h);
  EXPECT_EQ(h, nullptr);
}

TEST(ChunkArray, SplitOfSixHundredThousand) {
  IntHar a;
  a.fill(600000);
  EXPECT_EQ(har_count(&a.h), 600000);
  ASSERT_EQ(a.chunks(), 2);
  EXPECT_EQ(a.chunk_count(0), kIntMax);
  EXPECT_EQ(a.chunk_count(1), 88004);
  int chunk = 9, offset = 9;
  EXPECT_EQ(har_locate(&a.h, 600000, &chunk, &offset), nullptr);
  EXPECT_EQ(chunk, -1);
  EXPECT_EQ(offset, -1);
  EXPECT_EQ(har_locate(&a.h, -1, nullptr, nullptr), nullptr);
  ASSERT_NE(har_locate(&a.h, kIntMax, &chunk, &offset), nullptr);
  EXPECT_EQ(chunk, 1);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(a.at(kIntMax), kIntMax);
  EXPECT_EQ(*static_cast<int*>(har_last(&a.h)), 599999);
  int* fresh = static_cast<int*>(har_extend_one(&a.h));
  EXPECT_EQ(*fresh, 0);
  EXPECT_EQ(har_count(&a.h), 600001);
}

TEST(ChunkArray, ShrinkReleasesChunks) {
  IntHar a;
  a.fill(600000);
  har_shrink(&a.h, 88004);
  EXPECT_EQ(a.chunks(), 1);
  EXPECT_EQ(har_count(&a.h), kIntMax);
  har_resize(&a.h, kIntMax + 3);
  EXPECT_EQ(a.chunks(), 2);
  EXPECT_EQ(a.at(kIntMax + 2), 0);
  har_shrink(&a.h, har_count(&a.h));
  EXPECT_EQ(a.chunks(), 1);
  EXPECT_EQ(har_count(&a.h), 0);
  EXPECT_EQ(har_last(&a.h), nullptr);
}

TEST(ChunkArray, InsertAcrossChunks) {
  IntHar a;
  a.fill(kIntMax + 2);
  int v = -7;
  int* at = static_cast<int*>(har_insert(&a.h, 5, &v));
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(*at, -7);
  EXPECT_EQ(har_count(&a.h), kIntMax + 3);
  EXPECT_EQ(a.at(4), 4);
  EXPECT_EQ(a.at(6), 5);
  EXPECT_EQ(a.at(kIntMax), kIntMax - 1);  // the first chunk's last moved on
  EXPECT_EQ(a.at(kIntMax + 2), kIntMax + 1);
  v = -8;
  ASSERT_NE(har_insert(&a.h, har_count(&a.h), &v), nullptr);
  EXPECT_EQ(a.at(kIntMax + 3), -8);
}

TEST(ChunkArray, InsertOutOfRangeIsRefused) {
  IntHar a;
  a.fill(3);
  int v = 1;
  dbg_err_set_reports(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(har_insert(&a.h, 4, &v), nullptr);
  EXPECT_EQ(har_insert(&a.h, -1, &v), nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  dbg_err_set_reports(0);
  EXPECT_NE(out.find("continuing from serious error"), std::string::npos);
  EXPECT_EQ(har_count(&a.h), 3);
}

TEST(ChunkArray, RemoveAcrossChunks) {
  struct Case {
    const char* name;
    int total, index, n;
  };
  const Case kCases[] = {
      {"inside the first chunk", kIntMax + 100, 10, 5},
      {"over the boundary", kIntMax + 100, kIntMax - 3, 10},
      {"whole second chunk", kIntMax + 100, kIntMax, 100},
      {"one chunk only", 50, 10, 20},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    IntHar a;
    a.fill(c.total);
    har_remove(&a.h, c.index, c.n);
    ASSERT_EQ(har_count(&a.h), c.total - c.n);
    for (int i : {0, c.index - 1, c.index, c.total - c.n - 1}) {
      if (i < 0 || i >= c.total - c.n) continue;
      EXPECT_EQ(a.at(i), i < c.index ? i : i + c.n) << i;
    }
  }
}

TEST(ChunkArray, CopyConcatExtract) {
  IntHar a;
  a.fill(kIntMax + 10);
  void* copy = nullptr;
  ASSERT_NE(har_copy(&a.h, &copy), nullptr);
  EXPECT_EQ(har_count(&copy), kIntMax + 10);
  EXPECT_EQ(har_copy(nullptr, nullptr), nullptr);
  har_concat(&copy, &a.h);
  EXPECT_EQ(har_count(&copy), 2 * (kIntMax + 10));
  EXPECT_EQ(*static_cast<int*>(har_locate(&copy, kIntMax + 10, nullptr, nullptr)), 0);
  har_free(&copy);
  void* none = nullptr;
  har_concat(&none, &a.h);
  EXPECT_EQ(har_count(&none), kIntMax + 10);
  har_free(&none);

  int* part = static_cast<int*>(har_extract(&a.h, kIntMax - 2, 5, 0));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(XAR_COUNT(&part), 5);
  EXPECT_EQ(part[0], kIntMax - 2);
  EXPECT_EQ(part[4], kIntMax + 2);
  XAR_FREE(&part);
  EXPECT_EQ(har_extract(&a.h, 0, 0, 0), nullptr);
  EXPECT_EQ(har_extract(&a.h, -1, 3, 0), nullptr);
  EXPECT_EQ(har_extract(&a.h, 0, kIntMax + 1, 0), nullptr);
}

TEST(ChunkArray, SearchAndSortAcrossChunks) {
  IntHar a;
  const int n = kIntMax + 1000;
  std::vector<int> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[i] = 2 * i;
  std::mt19937 rng(5);
  std::vector<int> shuffled = v;
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  har_append(&a.h, n, shuffled.data());
  har_sort_elems(&a.h, int_cmp, sizeof(int));
  for (int i : {0, 1, kIntMax - 1, kIntMax, n - 1}) EXPECT_EQ(a.at(i), v[i]) << i;

  struct Case {
    int key, found, index;
  };
  const Case kCases[] = {{0, 1, 0}, {2 * kIntMax, 1, kIntMax}, {2 * kIntMax + 2, 1, kIntMax + 1},
                         {7, 0, 4},  {2 * kIntMax - 1, 0, kIntMax}, {-5, 0, 0}, {2 * n, 0, n}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    int index = -1, chunk = -1, offset = -1;
    EXPECT_EQ(har_bsearch(int_cmp, &c.key, &a.h, sizeof(int), &index, &chunk, &offset), c.found);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(har_bsearch_index(int_cmp, &c.key, &a.h, sizeof(int), nullptr, nullptr),
              c.found ? c.index : -1);
  }
}

int ptr_int_cmp(const void* a, const void* b) { return int_cmp(a, b); }

TEST(ChunkArray, PointerSortAcrossChunks) {
  const int max = XAR_MAX_BYTES / static_cast<int>(sizeof(void*));
  std::vector<int> values(static_cast<size_t>(max + 50));
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int>((i * 7919) % values.size());
  void* h = har_alloc(sizeof(void*), 1000);
  for (int& v : values) {
    void* p = &v;
    har_append(&h, 1, &p);
  }
  har_ptr_sort_mt(&h, ptr_int_cmp);
  int previous = -1;
  for (int i = 0; i < har_count(&h); i += 997) {
    int v = **static_cast<int**>(har_locate(&h, i, nullptr, nullptr));
    EXPECT_GT(v, previous);
    previous = v;
  }
  har_free(&h);
}

int merge_cmp(const void* a, const void* b, void*) { return int_cmp(a, b); }

TEST(ChunkArray, MergeKeepsEqualsOnce) {
  IntHar a, b;
  for (int v : {1, 3, 5}) har_append(&a.h, 1, &v);
  for (int v : {1, 4}) har_append(&b.h, 1, &v);
  void* out = nullptr;
  void* codes = nullptr;
  ASSERT_EQ(merge_sorted_harrays(&a.h, &b.h, merge_cmp, nullptr, &out, &codes), 4);
  std::vector<const int*> got;
  for (int i = 0; i < 4; ++i) got.push_back(*static_cast<int**>(har_locate(&out, i, nullptr, nullptr)));
  EXPECT_EQ(got[0], har_locate(&a.h, 0, nullptr, nullptr));  // A's 1
  EXPECT_EQ(got[1], har_locate(&a.h, 1, nullptr, nullptr));
  EXPECT_EQ(got[2], har_locate(&b.h, 1, nullptr, nullptr));  // B's 4
  EXPECT_EQ(got[3], har_locate(&a.h, 2, nullptr, nullptr));
  std::vector<int> c;
  for (int i = 0; i < 4; ++i) c.push_back(*static_cast<int*>(har_locate(&codes, i, nullptr, nullptr)));
  EXPECT_EQ(c, (std::vector<int>{0, -1, 1, -1}));
  har_free(&out);
  har_free(&codes);

  void* merged = har_merge_copy(&a.h, &b.h, merge_cmp, nullptr);
  std::vector<int> m;
  for (int i = 0; i < har_count(&merged); ++i) m.push_back(*static_cast<int*>(har_locate(&merged, i, nullptr, nullptr)));
  EXPECT_EQ(m, (std::vector<int>{1, 3, 4, 5}));
  har_free(&merged);
  void* only_a = nullptr;
  EXPECT_EQ(merge_sorted_harrays(&a.h, nullptr, merge_cmp, nullptr, &only_a, nullptr), 3);
  har_free(&only_a);
}

void* dup_int(const void* p) {
  int* c = static_cast<int*>(getmem(sizeof(int)));
  *c = *static_cast<const int*>(p);
  return c;
}

TEST(ChunkArray, OwnedPointers) {
  void* h = har_alloc(sizeof(void*), 10);
  for (int v : {1, 2, 3}) {
    void* p = dup_int(&v);
    har_append(&h, 1, &p);
  }
  void* copy = har_ptr_deep_copy(&h, dup_int);
  int* first = *static_cast<int**>(har_locate(&copy, 0, nullptr, nullptr));
  EXPECT_EQ(*first, 1);
  EXPECT_NE(first, *static_cast<int**>(har_locate(&h, 0, nullptr, nullptr)));
  har_ptr_free_all(&copy);
  har_ptr_free_all(&h);
  EXPECT_EQ(h, nullptr);
}

}  // namespace
