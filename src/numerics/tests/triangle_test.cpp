// Triangle measures, point projections and display record sets.
#include "numerics/triangle.h"

#include <gtest/gtest.h>

#include <cmath>

#include "coretools/chunk_array.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"

TEST(Triangle, Measures) {
  const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, x2[3] = {2, 0, 0};
  double area = 0, n[3];
  EXPECT_EQ(triangle_area(o, x, y, &area), 0);
  EXPECT_DOUBLE_EQ(area, 0.5);
  EXPECT_EQ(triangle_area(o, x, y, nullptr), 0);
  // The result equals half the cross product of (first - middle) and (last - middle), here (1, 0,
  // 0) x (0, 1, 0) / 2 = (0, 0, 0.5), so its length is the triangle's area.
  triangle_half_normal(x, o, y, n);
  EXPECT_EQ(n[0], 0);
  EXPECT_EQ(n[1], 0);
  EXPECT_DOUBLE_EQ(n[2], 0.5);
  triangle_half_normal(y, o, x, n);  // the other order turns the normal round
  EXPECT_DOUBLE_EQ(n[2], -0.5);
  EXPECT_EQ(triangle_is_degenerate(o, x, x2), 1);
  EXPECT_EQ(triangle_is_degenerate(o, x, y), 0);
}

TEST(Triangle, Projections) {
  const double up[3] = {0, 0, 5}, origin[3] = {0, 0, 0}, p[3] = {1, 1, 3};
  // Nine rotation values come first, then the translation. Each row of three is dotted with the
  // point, the transpose of a row-vector product.
  const double lower[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -3};  // translation (0, 0, -3)
  // A quarter turn about z (x to y) with translation (1, 2, 3).
  const double turn[12] = {0, -1, 0, 1, 0, 0, 0, 0, 1, 1, 2, 3};
  // One signature for all three functions lets a table drive them; a null matrix leaves the point
  // as it is. With turn, (1, 1, 3) becomes x = -1 + 1 = 0, y = 1 + 2 = 3, z = 3 + 3 = 6. The flat
  // case keeps x and y; the elevation case gives atan2(3, 0) and, over the horizontal distance 3,
  // atan2(6, 3).
  struct Case {
    const char *name;
    int (*fn)(const double *, const double *, double *);
    const double *m, *p;
    double u, v;
  } cases[] = {
      {"elevation straight up", point_to_azimuth_elevation, nullptr, up, 0, M_PI / 2},
      {"elevation of the origin", point_to_azimuth_elevation, nullptr, origin, 0, 0},
      {"height with a translation", point_to_azimuth_height, lower, p, M_PI / 4, 0},
      {"height straight up", point_to_azimuth_height, nullptr, up, 0, 5},
      {"flat with a turn", transform_point_flat, turn, p, 0, 3},
      {"elevation with a turn", point_to_azimuth_elevation, turn, p,
       std::atan2(3, 0), std::atan2(6, 3)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Filled with 9 so that the zero expected in out[2] proves the function wrote it.
    double out[3] = {9, 9, 9};
    EXPECT_EQ(c.fn(c.m, c.p, out), 0);
    EXPECT_NEAR(out[0], c.u, 1e-12);
    EXPECT_NEAR(out[1], c.v, 1e-12);
    EXPECT_EQ(out[2], 0);
  }
}

TEST(Triangle, DisplayRecordSets) {
  display_set set;
  display_set_init(&set, 4, 9);
  EXPECT_EQ(set.b, 9);
  EXPECT_EQ(set.a, 4);
  EXPECT_EQ(set.state, 1);
  EXPECT_EQ(set.records, nullptr);
  EXPECT_EQ(set.count, 0);
  display_set_init(nullptr, 1, 2);
  display_set_free(&set);  // no record list: nothing
  display_set_free(nullptr);

  // Two records, one with paired items and every optional array, one with
  // items that are arrays themselves: releasing the set gives back every
  // block taken for them. The first round warms up what the memory manager
  // keeps for itself.
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    int64_t blocks_before = 0;
    mem_get_stats(&blocks_before, nullptr, nullptr, nullptr);
    set.records = har_alloc(sizeof(display_record), 4);
    display_record *r = static_cast<display_record *>(har_extend_one(&set.records));
    // This flag goes with items stored as display_item_entry structs; the second record does not
    // set it and stores bare xar pointers.
    r->flags = DISPLAY_RECORD_PAIRED_ITEMS;
    r->chunked_a = har_alloc(8, 16);
    har_append(&r->chunked_a, 3, nullptr);
    r->block = getmem(32);
    for (int i = 0; i < 3; i++) {
      display_item_entry e = {getmem(16), nullptr};
      // The first pass creates each array and later passes append to it, which relies on the
      // pointers of a freshly extended record starting out null.
      xar_alloc_or_append(&r->items, 1, sizeof(display_item_entry), 4, &e);
      void *a = xar_alloc(2, 8, 2), *b = xar_alloc(1, 4, 2), *blk = getmem(8);
      xar_alloc_or_append(&r->arrays_a, 1, sizeof(void *), 4, &a);
      xar_alloc_or_append(&r->arrays_b, 1, sizeof(void *), 4, &b);
      xar_alloc_or_append(&r->block_array, 1, sizeof(void *), 4, &blk);
    }
    r->array_c = xar_alloc(5, 8, 4);

    r = static_cast<display_record *>(har_extend_one(&set.records));
    for (int i = 0; i < 2; i++) {
      void *item = xar_alloc(3, 8, 2), *a = xar_alloc(1, 8, 2);
      xar_alloc_or_append(&r->items, 1, sizeof(void *), 4, &item);
      xar_alloc_or_append(&r->arrays_a, 1, sizeof(void *), 4, &a);
    }
    display_set_free(&set);
    EXPECT_EQ(set.records, nullptr);
    int64_t blocks_after = 0;
    mem_get_stats(&blocks_after, nullptr, nullptr, nullptr);
    if (round == 1) { EXPECT_EQ(blocks_after, blocks_before); }
  }

  display_record empty = {};
  EXPECT_EQ(display_record_free(&empty), 0);
  EXPECT_EQ(display_record_free(nullptr), 0);

  int row0[3] = {0, 0, 0}, row1[3] = {0, 0, 0}, row2[3] = {0, 0, 0};
  int *counts[3] = {row0, row1, row2};
  // The smaller index picks the row, so (2, 0) and (0, 2) both count in row0[2] and row2[0] stays
  // 0; an equal pair counts once on the diagonal.
  pair_count_increment(counts, 2, 0);
  pair_count_increment(counts, 0, 2);
  pair_count_increment(counts, 1, 1);
  EXPECT_EQ(row0[2], 2);
  EXPECT_EQ(row1[1], 1);
  EXPECT_EQ(row2[0], 0);
}
