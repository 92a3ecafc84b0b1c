// Line-end probes and the repair copy of a data file: the header probe, the
// compress-stream test after the banner line and the CR LF repair copy of
// one input file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fileaccess/hfz.h"
#include "fileaccess/hfz_file.h"
#include "fileaccess/hfz_io.h"
#include "ugc/ugc_repair.h"
#include "ugc_seeds.h"

namespace {

// The input goes to a per-process file that is used twice: first through an open handle for the
// two probes, then by path for the repair, after that handle is closed. The repair runs even when
// the open failed. Both files are removed at the end, so no input leaves output for the next.
std::string read_file(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) ugc_seed_fail(path);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

void seeds(ZomSeeds& out) {
  ugc_startup();
  ugc_seed_container(out, "repair_plain.ugc", 0);
  ugc_seed_container(out, "repair_z.ugc", 1);
  std::string dossed;
  // Puts a CR before every LF of the plain seed, which must already be on disk: "a\nb" becomes
  // "a\r\nb". Bytes inside portions are changed as well.
  for (char c : read_file(out.dir() + "/repair_plain.ugc")) {
    if (c == '\n') dossed += '\r';
    dossed += c;
  }
  out.add("repair_dossed.ugc", dossed);
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = (ugc_startup(), true);
  (void)started;
  static const std::string path = "/tmp/ugc_fuzz_repair_" + std::to_string(getpid()) + ".ugc";
  static const std::string target = "/tmp/ugc_fuzz_repair_" + std::to_string(getpid()) + ".out";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  VykFile* v = hfz_new_from_path(path.c_str());
  if (v && hfz_open(v, 0, "rb") == 0) {
    int status = 0;
    char release[UGC_PROBE_RELEASE_ROOM];
    probe_ugc_header_dos(v, &status, release);
    int64_t position = 0;
    lzw_probe_magic(v, &position);
  }
  // Runs on both paths, whether the open succeeded or not.
  hfz_close_and_free(&v);
  int status = 0;
  ugc_undos_path(path.c_str(), target.c_str(), &status, nullptr);
  VykFile* t = hfz_new_from_path(target.c_str());
  // The repair may have made no file; the handle is needed only to delete one.
  if (t) hfz_delete_file(t, 3);
  hfz_free_vyk_file(&t);
  unlink(path.c_str());
  return 0;
}
