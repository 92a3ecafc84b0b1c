// Primitive attribute arrays: the per-item form, strip attributes and the
// packed record form convert into one another without loss.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/scene/tvr_primattr.h"

namespace {

// Fills per-item attribute arrays with random values, turns them into strip attributes, packs
// those into a record and reads the record back in both forms, comparing each with what went in. A
// table of slots gives the element size and count behind each attribute bit, so one loop fills or
// compares everything but the coordinates. Further tests pin how ignored normals are delivered,
// how a shared back side is stored and how many edges a strip has. Strip attributes and per-item
// arrays have separate free calls, and the per-item one needs the item count.
struct ItemSlot {
  uint32_t bit;
  int comps;     // doubles per vertex; 0: 32-bit words
  bool edges;    // 2n - 3 per item
};
// Positions are handled apart (packed or interleaved).
const ItemSlot kItemSlots[] = {
    {TVR_ATT_FRONT_UV, 2, false},   {TVR_ATT_BACK_UV, 2, false},
    {TVR_ATT_FRONT_COLORS, 0, false}, {TVR_ATT_BACK_COLORS, 0, false},
    {TVR_ATT_EDGE_TYPES, 0, true},  {TVR_ATT_EDGE_VALUES2, 0, true},
};

// Gives the address of the struct member, not its value, so make can assign the array and
// expect_same can read it. A bit without a case lands on edge_values2, so pass only bits listed in
// kItemSlots.
void*** field(TvrPrimAttrArray* a, uint32_t bit) {
  switch (bit) {
    case TVR_ATT_FRONT_UV: return reinterpret_cast<void***>(&a->front_uv);
    case TVR_ATT_BACK_UV: return reinterpret_cast<void***>(&a->back_uv);
    case TVR_ATT_FRONT_COLORS: return reinterpret_cast<void***>(&a->front_colors);
    case TVR_ATT_BACK_COLORS: return reinterpret_cast<void***>(&a->back_colors);
    case TVR_ATT_EDGE_TYPES: return reinterpret_cast<void***>(&a->edge_types);
    default: return reinterpret_cast<void***>(&a->edge_values2);
  }
}

// A strip of 4 vertices has 2 * 4 - 3 = 5 edges and one of 2 has 1. Below 2 the formula turns
// negative, so edge slots need counts of at least 2, which the round trip's random counts keep to.
int64_t per_item(const ItemSlot& s, int32_t n) { return s.edges ? 2 * n - 3 : n; }

// A per-item array with values exact in single precision.
void make(TvrPrimAttrArray* a, uint32_t dir, uint32_t flags, const std::vector<int32_t>& counts,
          std::mt19937& rng) {
  // Members whose bit is missing from flags stay null, since the loop below skips them.
  memset(a, 0, sizeof *a);
  a->directives = dir;
  a->flags = flags;
  const int n = static_cast<int>(counts.size());
  // The draw runs from 0 to 2000, so values go from -125 to 125 in steps of 0.125. A float holds
  // such eighths exactly, which is why the checks after the trip through the record can ask for
  // equality instead of a tolerance.
  auto value = [&rng] { return static_cast<double>(static_cast<int>(rng() % 2001) - 1000) / 8; };
  const bool packed = flags & TVR_ATT_POSITIONS;
  // All arrays come from getmem because the test later hands the source to itvrPrimAttrArrayFree.
  auto** pos = static_cast<double**>(getmem(n * sizeof(double*)));
  for (int i = 0; i < n; ++i) {
    // Three doubles per vertex when packed, six when interleaved; without the positions bit the
    // interleaved form is assumed.
    int c = packed ? 3 : 6;
    pos[i] = static_cast<double*>(getmem(counts[i] * c * 8));
    for (int k = 0; k < counts[i] * c; ++k) pos[i][k] = value();
  }
  (packed ? a->positions : a->interleaved) = pos;
  for (const ItemSlot& s : kItemSlots) {
    if (!(flags & s.bit)) continue;
    auto** items = static_cast<void**>(getmem(n * sizeof(void*)));
    for (int i = 0; i < n; ++i) {
      int64_t m = per_item(s, counts[i]);
      if (s.comps) {
        auto* d = static_cast<double*>(getmem(static_cast<int>(m * s.comps * 8)));
        for (int64_t k = 0; k < m * s.comps; ++k) d[k] = value();
        items[i] = d;
      } else {
        auto* w = static_cast<uint32_t*>(getmem(static_cast<int>(m * 4)));
        // Words take any 32-bit pattern, as they are later compared byte for byte and not as
        // numbers.
        for (int64_t k = 0; k < m; ++k) w[k] = static_cast<uint32_t>(rng());
        items[i] = w;
      }
    }
    *field(a, s.bit) = items;
  }
  a->front_surface_color = static_cast<uint32_t>(rng());
  a->back_surface_color = static_cast<uint32_t>(rng());
}

// a's arrays as b would deliver them (b from a record: back twins read the
// front under directive 0x10000).
void expect_same(TvrPrimAttrArray* a, TvrPrimAttrArray* b, const std::vector<int32_t>& counts) {
  const bool shared = a->directives & TVR_DIR_BACK_AS_FRONT;
  const bool packed = a->flags & TVR_ATT_POSITIONS;
  for (size_t i = 0; i < counts.size(); ++i) {
    const double* pa = (packed ? a->positions : a->interleaved)[i];
    const double* pb = (packed ? b->positions : b->interleaved)[i];
    // A failed ASSERT leaves only this function; the calling test goes on to its free calls.
    for (int k = 0; k < counts[i] * (packed ? 3 : 6); ++k) ASSERT_EQ(pa[k], pb[k]) << i << " " << k;
  }
  for (const ItemSlot& s : kItemSlots) {
    if (!(a->flags & s.bit)) continue;
    uint32_t from = s.bit;
    // make gives the back arrays random values of their own even when sharing is on, so the
    // source's back array is not what comes out of the record. The front array is the right one to
    // compare with.
    if (shared && s.bit == TVR_ATT_BACK_UV) from = TVR_ATT_FRONT_UV;
    if (shared && s.bit == TVR_ATT_BACK_COLORS) from = TVR_ATT_FRONT_COLORS;
    void** ia = *field(a, from);
    void** ib = *field(b, s.bit);
    ASSERT_NE(ib, nullptr) << s.bit;
    for (size_t i = 0; i < counts.size(); ++i) {
      int64_t m = per_item(s, counts[i]);
      // Two coordinates take 16 bytes per vertex, so an item of 3 vertices compares 48 bytes; edge
      // words for 4 vertices compare 5 * 4 = 20.
      ASSERT_EQ(memcmp(ia[i], ib[i], static_cast<size_t>(m * (s.comps ? 8 * s.comps : 4))), 0)
          << s.bit << " item " << i;
    }
  }
  if (a->flags & TVR_ATT_FRONT_SURFACE_COLOR) {
    EXPECT_EQ(b->front_surface_color, a->front_surface_color);
  }
  if (a->flags & TVR_ATT_BACK_SURFACE_COLOR) {
    EXPECT_EQ(b->back_surface_color, shared ? a->front_surface_color : a->back_surface_color);
  }
}

struct Case {
  const char* name;
  uint32_t directives;
  uint32_t flags;
};

TEST(AttrArrays, PackUnpackAndPerItemRoundTrips) {
  // A case holds either 0x1 or 0x2, because make and expect_same handle exactly one coordinate
  // array. Directive 0x10000 makes the back side read the front.
  const Case kCases[] = {
      {"positions", 0, 0x1},
      {"interleaved only", 0x1000C, 0x2},
      {"positions, colours, surface colour", 0, 0x1 | 0x20 | 0x200},
      {"shared back uv", 0x1000C, 0x2 | 0x8 | 0x10},
      {"every attribute", 0xC, 0x2 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400},
      {"shared back colours and surface", 0x10000, 0x1 | 0x20 | 0x40 | 0x200 | 0x400 | 0x100},
  };
  // The fixed seed repeats the same data on each run. One generator serves all cases, so inserting
  // a case changes the data of those after it.
  std::mt19937 rng(36);
  for (const Case& c : kCases) {
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(testing::Message() << c.name << " round " << round);
      std::vector<int32_t> counts(1 + rng() % 5);
      int32_t vertices = 0;
      // Sets the count and adds it to the total in one expression. Counts run from 2 to 10, which
      // keeps 2n - 3 positive.
      for (auto& n : counts) vertices += n = 2 + static_cast<int32_t>(rng() % 9);
      const int32_t strips = static_cast<int32_t>(counts.size());
      TvrPrimAttrArray source;
      make(&source, c.directives, c.flags, counts, rng);

      TvrStripAttributes sa;
      ASSERT_EQ(itvrStripAttributesFromAttrArray(&source, strips, counts.data(), &sa), TVR_OK);
      int32_t table = 0, data = 0, entries = 0;
      // The sizes must be known before packing, since the caller provides the record and its
      // offset table.
      ASSERT_EQ(itvrStripAttributesSize(&sa, vertices, strips, counts.data(), &table, &data,
                                        &entries),
                TVR_OK);
      EXPECT_EQ(table, 4 * entries);
      // A record of its own: 8 bytes of head, the table, the data area.
      std::vector<char> record(8 + table + data, '\x55');
      auto* offsets = reinterpret_cast<uint32_t*>(record.data() + 8);
      itvrStripAttributesPack(&sa, record.data(), offsets, record.data() + 8 + table, vertices,
                              strips, counts.data());
      // The record was filled with 0x55, so a table entry left unwritten would read 0x55555555,
      // far above the record size, and fail here.
      for (int k = 0; k < entries; ++k) EXPECT_LE(offsets[k], record.size());

      TvrStripAttributes back;
      ASSERT_EQ(itvrStripAttributesFromRecord(record.data(), offsets, c.directives, c.flags,
                                              strips, counts.data(), &back),
                TVR_OK);
      // Strip coordinates are single precision and lie in one run over all strips: 3 floats or 12
      // bytes per vertex when packed, 6 floats or 24 bytes when interleaved.
      const bool packed = c.flags & 1;
      EXPECT_EQ(memcmp(packed ? sa.positions : sa.interleaved,
                       packed ? back.positions : back.interleaved,
                       static_cast<size_t>(vertices) * (packed ? 12 : 24)),
                0);

      TvrPrimAttrArray items;
      ASSERT_EQ(itvrPrimAttrArrayFromRecord(record.data(), offsets, c.directives, c.flags, strips,
                                            counts.data(), &items),
                TVR_OK);
      EXPECT_EQ(items.flags, c.flags);
      expect_same(&source, &items, counts);

      itvrPrimAttrArrayFree(&items, strips);
      itvrStripAttributesFree(&back);
      itvrStripAttributesFree(&sa);
      // Freeing also leaves both coordinate pointers null, whichever of them the case had filled.
      EXPECT_EQ(sa.positions, nullptr);
      EXPECT_EQ(sa.interleaved, nullptr);
      itvrPrimAttrArrayFree(&source, strips);
    }
  }
}

TEST(AttrArrays, IgnoredNormalsAreDeliveredAsUsed) {
  const int32_t counts[2] = {3, 4};
  float interleaved[7 * 6];
  for (int i = 0; i < 7 * 6; ++i) interleaved[i] = static_cast<float>(i) / 4;
  TvrStripAttributes sa{};
  sa.flags = TVR_ATT_NORMALS_IGNORED;
  sa.interleaved = interleaved;
  // Laid out by hand: 8 bytes of head, 8 for the table and 7 vertices of 24 bytes, 184 in all.
  char record[8 + 8 + 7 * 24];
  auto* offsets = reinterpret_cast<uint32_t*>(record + 8);
  itvrStripAttributesPack(&sa, record, offsets, record + 16, 7, 2, counts);
  TvrPrimAttrArray items;
  ASSERT_EQ(itvrPrimAttrArrayFromRecord(record, offsets, 0, TVR_ATT_NORMALS_IGNORED, 2, counts,
                                        &items),
            TVR_OK);
  EXPECT_EQ(items.flags, static_cast<uint32_t>(TVR_ATT_NORMALS));
  ASSERT_NE(items.interleaved, nullptr);
  // The second item starts after the first one's 3 vertices, at float 3 * 6 = 18, whose value is
  // 4.5.
  EXPECT_EQ(items.interleaved[1][0], interleaved[18]);
  itvrPrimAttrArrayFree(&items, 2);
}

TEST(AttrArrays, SharedBackSideStoresOneArrayAndTwoEqualOffsets) {
  const int32_t counts[1] = {4};
  double uv[8] = {0, 0, 0, 1, 1, 0, 1, 1};
  double pos[24] = {};
  double* uv_items[1] = {uv};
  double* pos_items[1] = {pos};
  TvrPrimAttrArray a{};
  a.directives = 0x10000;
  a.flags = 0x1 | 0x8 | 0x10;
  a.positions = pos_items;
  // back_uv stays null although its bit is set; under the sharing directive the front array stands
  // for both.
  a.front_uv = uv_items;
  TvrStripAttributes sa;
  ASSERT_EQ(itvrStripAttributesFromAttrArray(&a, 1, counts, &sa), TVR_OK);
  EXPECT_EQ(sa.back_uv, nullptr);
  int32_t table = 0, data = 0, entries = 0;
  ASSERT_EQ(itvrStripAttributesSize(&sa, 4, 1, counts, &table, &data, &entries), TVR_OK);
  // Positions, front and back coordinates each keep a table entry, even though two of them share
  // their data.
  EXPECT_EQ(entries, 3);
  EXPECT_EQ(data, 48 + 32);  // positions and one set of coordinates
  std::vector<char> record(8 + table + data);
  auto* offsets = reinterpret_cast<uint32_t*>(record.data() + 8);
  itvrStripAttributesPack(&sa, record.data(), offsets, record.data() + 8 + table, 4, 1, counts);
  EXPECT_EQ(offsets[1], offsets[2]);
  // Positions come first and take 4 * 3 * 4 = 48 bytes; the shared coordinates follow directly.
  EXPECT_EQ(offsets[1], offsets[0] + 48);
  itvrStripAttributesFree(&sa);
}

TEST(AttrArrays, EdgesOfAStrip) {
  const struct {
    // For 1 and 0 vertices 2n - 3 would be -1 and -3; the count must stop at 0 instead.
    int64_t n, edges;
  } kCases[] = {{3, 3}, {4, 5}, {2, 1}, {1, 0}, {0, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(itvrStripEdgeCount(c.n), c.edges);
  }
}

}  // namespace
