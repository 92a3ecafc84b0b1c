// Text-body reader: one record of the fuzz dictionary through the walker.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "ugc_fuzz_dict.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_startup.h"
#include "ugc/ugc_text.h"
#include "ugc_seeds.h"

namespace {

// The input is written to a file, opened as text, and its first level line is consumed before the
// walker reads one record. The record is then written again as text and freed, whatever the reads
// returned. The two seeds hold the same sample in different body modes and number encodings.
void seeds(ZomSeeds& out) {
  ugc_startup();
  ugc_seed_body(out, "body_numbered.ugc", 1, 1);
  ugc_seed_body(out, "body_named.ugc", 0, 0);
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = (ugc_startup(), true);
  (void)started;
  static const std::string path = "/tmp/ugc_fuzz_body_" + std::to_string(getpid()) + ".ugc";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::u16string w(path.begin(), path.end());
  ugc_set_error(0);
  ugc_file* r = ugc_open_input(w.c_str(), 7, nullptr, nullptr, nullptr, nullptr);
  if (!r) return 0;
  const char* first = nullptr;
  // Zeroed, so that a failed level line leaves an empty record that can still be written and
  // freed.
  FuzzRec rec{};
  if (ugc_read_level_line(r, 0, &first) == 0) ugc_readstruct(r, 1, fuzz_rec_dd(), &rec);
  ugc_close(r);
  fuzz_rec_write_again(&rec, path + ".again", false);
  fuzz_rec_free(&rec);
  return 0;
}
