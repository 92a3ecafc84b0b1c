// Display-data reader: a part or assembly file's colour and model tables
// read into the model display-data table. Seeds from the mesh-to-part
// writer (text and binary bodies, strips with sizes, edges and areas,
// clumps, an assembly).
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "display/dl.h"
#include "display/mdd.h"
#include "meshpart.h"
#include "part_seeds.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_startup.h"
#include "display/dl_read.h"
#include "zom_fuzz.h"

namespace {

void seeds(ZomSeeds& out) {
  ugc_startup();
  std::string error;
  const meshpart::PartOptions text = seed_text_options();
  // Not const like text, because levels is changed before use.
  meshpart::PartOptions binary = seed_binary_options();
  binary.levels = 2;
  meshpart::PartOptions clumps = text;
  clumps.clumps = true;
  clumps.separate = true;
  // Each writer returns something empty on failure, and && stops at the first one, so error holds
  // that writer's message. The order matters: the assembly "three" names cube_text twice, so that
  // part is written before it. Its two placements share the same axes and differ only in the last
  // triple, the second being moved by 5 in the first coordinate.
  bool ok = !meshpart::write_part(out.dir(), "cube_text", meshpart::cube(2), text, &error).empty() &&
            !meshpart::write_part(out.dir(), "sphere_binary", meshpart::sphere(1, 3, 6), binary, &error).empty() &&
            !meshpart::write_part(out.dir(), "tri_clumps", meshpart::cube(1), clumps, &error).empty() &&
            !meshpart::write_assembly(out.dir(), "three", {{"cube_text", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}},
                                                          {"cube_text", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 0, 0}}}},
                                      text, &error)
                 .empty();
  // Ends the process, so a failed writer cannot pass for a smaller seed set.
  if (!ok) {
    std::fprintf(stderr, "seeds: %s\n", error.c_str());
    std::exit(1);
  }
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The comma operator runs the install, then the startup, once per process and before the first
  // stream is made.
  static bool started = (tvri_dl_read_install(), ugc_startup(), true);
  (void)started;
  // The process ID keeps fuzzers running side by side from overwriting each other's file; within
  // one process the file is reused, and "wb" empties it first so no tail of a longer input
  // remains.
  static const std::string path = "/tmp/display_fuzz_" + std::to_string(getpid()) + ".prt";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::u16string w(path.begin(), path.end());
  tvr_stream* s = tvri_tvr_stream_create(w.c_str());
  // Opening needs a successful resolve and reading needs a successful open; the close and free
  // below run whichever step fails.
  if (tvri_tvr_stream_resolve(s, nullptr, nullptr, nullptr) == 0 && tvri_tvr_stream_open(s) == 0)
    tvri_mdd_read_file(s);
  tvri_tvr_stream_close(s);
  tvri_tvr_stream_free(&s);
  // The table and the error code outlive the call, so both are reset to keep one input from
  // affecting the next.
  tvri_mdd_clear();
  ugc_set_error(0);
  return 0;
}
