// Writes seed inputs for the data-file readers into a folder:
//   ugc_seed_writer <dir>
// container_*.ugc (headers, tables of contents, raw and compressed portions),
// body_*.ugc (text bodies of the fuzz dictionary), lzw_*.Z (compress streams).
#include <cstdio>
#include <string>

#include "fuzz/ugc_fuzz_dict.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_lzw.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_startup.h"
#include "ugc/ugc_tag.h"
#include "ugc/ugc_walk.h"

namespace {

// Each byte becomes one UTF-16 unit without any decoding, so a path converts correctly only while
// it is plain ASCII.
std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The compress argument reaches only the "Points" portion. "Small" is always written with 0 there,
// so both containers hold at least one portion written that way.
bool write_container(const std::string& path, int compress) {
  std::u16string w = wide(path);
  ugc_file* f = ugc_open_output(w.c_str(), 4, 1268, nullptr, nullptr, nullptr);
  if (!f) return false;
  std::string text;
  // Gives 400 short lines, 6290 bytes in all, whose repeated tail leaves a compressor something to
  // work on.
  for (int i = 0; i < 400; ++i) text += std::to_string(i) + " 1.5 2.25 -3\n";
  ugc_write_binary_tag_low(f, u"Points", text.data(), static_cast<int64_t>(text.size()), 0, compress);
  ugc_write_binary_tag_low(f, u"Small", "abc", 3, 0, 0);
  return ugc_close_write(f) == 0;
}

bool write_body(const std::string& path, int body_mode, int real_encoding) {
  // The setters take no file handle, so both values travel through library state and are set ahead
  // of the open.
  ugc_set_next_body_mode(body_mode);
  ugc_set_next_real_encoding(real_encoding);
  std::u16string w = wide(path);
  ugc_file* f = ugc_open_output(w.c_str(), 7, 1268, nullptr, nullptr, nullptr);
  if (!f) return false;
  FuzzRec rec{};
  fuzz_rec_sample(&rec);
  int rc = ugc_writestruct(f, 0, fuzz_rec_dd(), &rec, 0);
  fuzz_rec_free(&rec);
  // The close stands first in the condition so that it runs even when writing the record failed;
  // either failure gives false.
  return ugc_close_write(f) == 0 && rc == 0;
}

bool write_lzw(const std::string& path, int kind, size_t n) {
  std::string data;
  while (data.size() < n) data += "3 0.125 0.25 0.5 7\n";
  // Whole 19-byte lines overshoot the size, so the last is cut: for 5000 bytes, 264 lines make
  // 5016 and the text ends in "3 0".
  data.resize(n);
  int64_t zn = 0;
  unsigned char* z = lzw_compress_all(reinterpret_cast<const unsigned char*>(data.data()),
                                      static_cast<int64_t>(n), kind, &zn);
  if (!z) return false;
  FILE* out = std::fopen(path.c_str(), "wb");
  bool ok = out && std::fwrite(z, 1, static_cast<size_t>(zn), out) == static_cast<size_t>(zn);
  if (out) std::fclose(out);
  lzw_mem_free(&z);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <dir>\n", argv[0]);
    return 2;
  }
  ugc_startup();
  std::string dir = argv[1];
  // The && chain stops at the first seed that fails, leaving the later ones unwritten and the exit
  // code 1.
  bool ok = write_container(dir + "/container_plain.ugc", 0) &&
            write_container(dir + "/container_z.ugc", 1) &&
            write_body(dir + "/body_numbered.ugc", 1, 1) &&
            write_body(dir + "/body_named.ugc", 0, 0) && write_lzw(dir + "/lzw_small.Z", 0, 5000) &&
            write_lzw(dir + "/lzw_block.Z", 2, 200000);
  return ok ? 0 : 1;
}
