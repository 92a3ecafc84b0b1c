// Binary-body reader: records of the fuzz dictionary through the binary
// walker, behind the one text line the input open consumes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "ugc/ugc_buf.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_startup.h"
#include "ugc/ugc_walk.h"
#include "ugc_fuzz_dict.h"
#include "ugc_seeds.h"

namespace {

// Seeds are one or two sample records written by the binary walker, and each input is read back
// the same way, up to two records. Writer and reader both switch UGC_F_BINARY on only around the
// records, so the opening text line and the closing steps run in text mode. Whatever was read is
// written out again and then freed.
void seed_binary(ZomSeeds& out, const std::string& name, int records) {
  std::string path = out.dir() + "/" + name;
  std::u16string w(path.begin(), path.end());
  ugc_file* f = ugc_open_output(w.c_str(), 7, 1268, nullptr, nullptr, nullptr);
  if (!f) ugc_seed_fail(path);
  ugc_put_text(f, "0 binary\n");
  f->flags |= UGC_F_BINARY;
  FuzzRec rec{};
  fuzz_rec_sample(&rec);
  int rc = 0;
  // Stops at the first failed record; rc is checked only after the sample is freed and the file
  // closed.
  for (int i = 0; i < records && rc == 0; ++i) rc = ugc_writestruct(f, 0, fuzz_rec_dd(), &rec, 0);
  fuzz_rec_free(&rec);
  f->flags &= ~UGC_F_BINARY;
  ugc_put_text(f, "\n");
  if (ugc_close_write(f) != 0 || rc != 0) ugc_seed_fail(path);
}

void seeds(ZomSeeds& out) {
  ugc_startup();
  seed_binary(out, "binary_one.ugc", 1);
  seed_binary(out, "binary_two.ugc", 2);
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = (ugc_startup(), true);
  (void)started;
  static const std::string path = "/tmp/ugc_fuzz_binary_" + std::to_string(getpid()) + ".ugc";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::u16string w(path.begin(), path.end());
  // The error state is global, so an error from the previous input is cleared before the open.
  ugc_set_error(0);
  ugc_file* r = ugc_open_input(w.c_str(), 7, nullptr, nullptr, nullptr, nullptr);
  if (!r) return 0;
  r->flags |= UGC_F_BINARY;
  // Zeroed, because both records are written again and freed below even when the read stops at the
  // first one.
  FuzzRec recs[2] = {};
  for (FuzzRec& rec : recs)
    if (ugc_readstruct(r, 1, fuzz_rec_dd(), &rec) != 0) break;
  r->flags &= ~UGC_F_BINARY;
  ugc_close(r);
  for (FuzzRec& rec : recs) {
    fuzz_rec_write_again(&rec, path + ".again", true);
    fuzz_rec_free(&rec);
  }
  return 0;
}
