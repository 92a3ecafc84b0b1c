// Data-file container reader: header, line-end check, table of contents
// (both forms), user data and raw portions of one input file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "fileaccess/hfz.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_startup.h"
#include "ugc/ugc_tag.h"
#include "ugc/ugc_toc.h"
#include "ugc_seeds.h"

namespace {

// The input is written to a per-process file and opened as two file types in turn, reading
// portions through the table of contents when there is one. If the bytes hold a banner line after
// the first line, a second copy with one more line before that banner is made, and the older table
// is shifted from the original into the copy. Seeds cover plain and compressed portions, an older
// release with many portions, user data and a compressed body.
void seeds(ZomSeeds& out) {
  ugc_startup();
  ugc_seed_container(out, "container_plain.ugc", 0);
  ugc_seed_container(out, "container_z.ugc", 1);
  ugc_seed_container(out, "container_old_toc.ugc", 1, 1000, 130);
  ugc_seed_user_data(out, "container_user_data.ugc");
  ugc_seed_compressed_body(out, "container_z_after_toc.ugc");
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = (ugc_startup(), true);
  (void)started;
  static const std::string path = "/tmp/ugc_fuzz_container_" + std::to_string(getpid()) + ".ugc";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::u16string w(path.begin(), path.end());
  for (int type : {4, 29}) {
    ugc_file* r = ugc_open_input(w.c_str(), type, nullptr, nullptr, nullptr, nullptr);
    // A type that will not open is skipped, so the other one still gets its turn.
    if (!r) continue;
    ugc_has_user_data(r);
    if (r->toc) {
      // Only the first 8 entries are read, which bounds the work when a table claims many.
      for (size_t i = 0; i < r->toc->entries.size() && i < 8; ++i) {
        std::u16string tag(r->toc->entries[i].tag);
        char piece[4096];
        // Each portion is read in phases: start, continue until nothing more comes, then finish. A
        // negative start skips the entry with no finish call.
        if (ugc_read_binary_tagstruct_low(r, tag.c_str(), nullptr, 0, UGC_PHASE_START) < 0) continue;
        while (ugc_read_binary_tagstruct_low(r, tag.c_str(), piece, sizeof piece, UGC_PHASE_CONTINUE) > 0) {
        }
        ugc_read_binary_tagstruct_low(r, tag.c_str(), nullptr, 0, UGC_PHASE_FINISH);
      }
    }
    ugc_close(r);
  }
  // The older table shifted into a copy whose table starts 7 bytes later.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // The search includes the newline before the banner, so a banner at byte 0 does not match.
  size_t banner = bytes.find("\n#Vyk/");
  if (banner != std::string::npos) {
    // The 7 bytes go between the newline and the banner: "a\n#Vyk/" becomes "a\n#12345\n#Vyk/".
    bytes.insert(banner + 1, "#12345\n");
    static const std::string copy = path + ".shift";
    FILE* c = std::fopen(copy.c_str(), "wb");
    if (!c) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), c);
    std::fclose(c);
    ugc_file* from = ugc_open_input(w.c_str(), 4, nullptr, nullptr, nullptr, nullptr);
    VykFile* v = hfz_new_from_path(copy.c_str());
    ugc_file* to = v ? ugc_hfz_open_edit(v, 4, 0) : nullptr;
    hfz_free_vyk_file(&v);
    // Needs both files open; each is closed below on its own, since either open may fail alone.
    if (from && to) ugc_shift_old_toc(from, to);
    if (from) ugc_close(from);
    if (to) ugc_close(to);
  }
  return 0;
}
