// Writes the Java test's models into a folder: the sample part (a cube of
// 20), the sample assembly (three of them, 30 apart along x) and "nest", an
// assembly holding the sample assembly, so that the sample's parts are
// named while the background worker loads it.
//   viewer_jni_sample <out-dir>
#include <cstdio>
#include <string>
#include <vector>

#include "meshpart.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: viewer_jni_sample <out-dir>\n");
    return 2;
  }
  const std::string dir = argv[1];
  meshpart::PartOptions o;
  o.colors = {{{0.8, 0.2, 0.2}, "red"}};
  std::string error;
  std::vector<meshpart::Placement> row;
  for (int i = 0; i < 3; ++i) row.push_back({"sample", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {30.0 * i, 0, 0}}});
  const std::vector<meshpart::Placement> nest = {{"sample", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}, true}};
  if (meshpart::write_part(dir, "sample", meshpart::cube(20), o, &error).empty() ||
      meshpart::write_assembly(dir, "sample", row, o, &error).empty() ||
      meshpart::write_assembly(dir, "nest", nest, o, &error).empty()) {
    std::fprintf(stderr, "viewer_jni_sample: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
