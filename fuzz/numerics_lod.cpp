// The level-of-detail builder on triangles read from the input.
// Input: a flags byte (sampling, manifold, the level), then triangles as
// nine little-endian 16-bit coordinates each, in sixteenths.
#include <string>
#include <vector>

#include "numerics/lod.h"
#include "zom_fuzz.h"

namespace {

// Turns bytes into a one-part triangle list and builds a level of detail from it, with the first
// byte choosing the switches and the target. The encoder is the inverse of the reading loop, so
// both must keep the same scale, byte order and flag bits. The cube seeds take neither switch,
// then each one alone.
std::string encode(int flags, const std::vector<double>& coords) {
  std::string b(1, static_cast<char>(flags));
  for (double v : coords) {
    // The cast truncates, so only multiples of a sixteenth survive exactly: 0.5 becomes 8, stored
    // as 08 00, and 104 becomes 1664, stored as 80 06.
    int w = static_cast<int>(v * 16);
    b += static_cast<char>(w & 0xFF);
    b += static_cast<char>((w >> 8) & 0xFF);
  }
  return b;
}

void seeds(ZomSeeds& out) {
  const std::vector<double> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0.5};
  const std::vector<double> flat = {0, 0, 0, 0, 0, 3, 0, 104, 0};
  std::vector<double> cube;
  const double c[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                          {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                            {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  for (const auto& f : faces)
    for (int v : f)
      for (int a = 0; a < 3; ++a) cube.push_back(c[v][a] * 4);
  out.add("triangle", encode(0x02, tri));
  out.add("flat-sampled", encode(0x01 | 0x20, flat));
  out.add("cube", encode(0x30, cube));
  out.add("cube-manifold", encode(0x02 | 0x40, cube));
  out.add("cube-sampled", encode(0x01 | 0x50, cube));
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Room for the flags byte and at most 64 triangles of 18 bytes.
  if (size < 1 || size > 1 + 64 * 18) return 0;
  const int flags = data[0];
  std::vector<double> points;
  for (size_t i = 1; i + 1 < size; i += 2)
    points.push_back(static_cast<int16_t>(data[i] | (data[i + 1] << 8)) / 16.0);
  // The division drops coordinates that do not fill a triangle: 20 values give 2 triangles.
  const int n = static_cast<int>(points.size() / 9);
  if (n == 0) return 0;
  lod_part_list* list = nullptr;
  lod_part_list_create(&list);
  lod_part* part = nullptr;
  lod_part_create(&part);
  lod_part_add_triangles(part, n, points.data());
  lod_part_add_transform(part, nullptr);
  lod_part_list_add(list, part);
  lod_part_list_set_sampling(list, flags & 1);
  lod_part_list_set_manifold(list, (flags >> 1) & 1);
  lod_output* out = nullptr;
  lod_output_create(&out);
  // Bits 4 to 6 give a level from 1 to 8; flags of 0x50 hold 5 there, so level 6.
  lod_build(list, nullptr, 0, 0, 0, lod_target_triangle_count(n, 1 + ((flags >> 4) & 7)), nullptr, out);
  lod_output_free(&out);
  lod_part_list_free(&list);
  return 0;
}
