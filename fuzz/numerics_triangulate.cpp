// Triangulation of contour sets: contours of points read from the input.
// Input: bytes read as little-endian 16-bit integers; the first word holds
// the number of contours (low bits) and each contour starts with its point
// count and a reverse flag, then x and y pairs in sixteenths.
#include <cstring>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/xar.h"
#include "numerics/triangulate.h"
#include "zom_fuzz.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t left;
  bool word(int* out) {
    if (left < 2) return false;
    *out = static_cast<int16_t>(p[0] | (p[1] << 8));
    p += 2;
    left -= 2;
    return true;
  }
};

std::string encode(const std::vector<std::vector<std::pair<int, int>>>& contours) {
  std::string b;
  auto put = [&b](int v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
  };
  put(static_cast<int>(contours.size()));
  for (const auto& c : contours) {
    put(static_cast<int>(c.size()));
    put(0);
    for (auto [x, y] : c) {
      put(x * 16);
      put(y * 16);
    }
  }
  return b;
}

void seeds(ZomSeeds& out) {
  out.add("square", encode({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}));
  out.add("holed", encode({{{0, 0}, {20, 0}, {20, 20}, {0, 20}}, {{5, 5}, {5, 15}, {15, 15}, {15, 5}}}));
  out.add("star", encode({{{0, 10}, {3, 3}, {10, 0}, {3, -3}, {0, -10}, {-3, -3}, {-10, 0}, {-3, 3}}}));
  out.add("crossing", encode({{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}));
  out.add("repeated", encode({{{0, 0}, {0, 0}, {5, 0}, {5, 0}, {5, 5}}}));
  out.add("collinear", encode({{{0, 0}, {1, 0}, {2, 0}, {3, 0}}}));
  out.add("two", encode({{{0, 0}, {4, 0}, {2, 3}}, {{10, 0}, {14, 0}, {12, 3}}}));
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  Reader r{data, size};
  int contours = 0;
  if (!r.word(&contours)) return 0;
  contours &= 15;
  contour_set* set = nullptr;
  contour_set_create(&set);
  for (int c = 0; c < contours; ++c) {
    int count = 0, reverse = 0;
    if (!r.word(&count) || !r.word(&reverse)) break;
    count &= 255;
    std::vector<double> points;
    for (int i = 0; i < count; ++i) {
      int x = 0, y = 0;
      if (!r.word(&x) || !r.word(&y)) break;
      points.push_back(x / 16.0);
      points.push_back(y / 16.0);
      points.push_back(0.0);
    }
    contour_set_add_contour(set, reverse & 1, static_cast<int>(points.size() / 3), points.data());
  }
  int count = 0;
  contour_triangle* triangles = nullptr;
  contour_set_triangles(set, &count, &triangles);
  if (triangles) XAR_FREE(&triangles);
  double area = 0;
  contour_set_area(set, &area);
  contour_set_free(set);
  return 0;
}
