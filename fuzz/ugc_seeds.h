// Seed writers for the data-file fuzz targets: our own writers make every
// seed, into the seed folder.
#pragma once

#include <cstdio>
#include <string>

#include "ugc/ugc_buf.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_lzw.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_startup.h"
#include "ugc/ugc_tag.h"
#include "ugc/ugc_walk.h"
#include "ugc_fuzz_dict.h"
#include "zom_fuzz.h"

inline void ugc_seed_fail(const std::string& what) {
  std::fprintf(stderr, "seeds: cannot write %s\n", what.c_str());
  std::exit(1);
}

// A container with a raw or compressed portion of numbers and a small one;
// `more` further small portions chain the table into further blocks.
inline void ugc_seed_container(ZomSeeds& out, const std::string& name, int compress,
                               int release = 1268, int more = 0) {
  std::string path = out.dir() + "/" + name;
  std::u16string w(path.begin(), path.end());
  ugc_file* f = ugc_open_output(w.c_str(), 4, release, nullptr, nullptr, nullptr);
  if (!f) ugc_seed_fail(path);
  std::string text;
  for (int i = 0; i < 400; ++i) text += std::to_string(i) + " 1.5 2.25 -3\n";
  ugc_write_binary_tag_low(f, u"Points", text.data(), static_cast<int64_t>(text.size()), 0, compress);
  ugc_write_binary_tag_low(f, u"Small", "abc", 3, 0, 0);
  for (int i = 0; i < more; ++i) {
    std::string t = "M" + std::to_string(i);
    std::u16string tag(t.begin(), t.end());
    ugc_write_binary_tag_low(f, tag.c_str(), t.data(), static_cast<int64_t>(t.size()), 0, 0);
  }
  if (ugc_close_write(f) != 0) ugc_seed_fail(path);
}

// A file of release 1000 whose body is one compress stream after its empty
// older-form table.
inline void ugc_seed_compressed_body(ZomSeeds& out, const std::string& name) {
  std::string path = out.dir() + "/" + name;
  std::u16string w(path.begin(), path.end());
  int old = ugc_set_compression_setting(1);
  ugc_file* f = ugc_open_output(w.c_str(), 4, 1000, nullptr, nullptr, nullptr);
  ugc_set_compression_setting(old);
  if (!f) ugc_seed_fail(path);
  std::string body;
  for (int i = 0; i < 3000; ++i) body += "1 " + std::to_string(i % 13) + "\n";
  ugc_put_text(f, body.c_str());
  f->struct_written = 1;
  if (ugc_close_write(f) != 0) ugc_seed_fail(path);
}

// A seed of release 959 with a user-data section after its end marker.
inline void ugc_seed_user_data(ZomSeeds& out, const std::string& name) {
  ugc_seed_container(out, name, 0, 959, 130);
  std::string path = out.dir() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) ugc_seed_fail(path);
  std::fputs("#UGC_USER_DATA\nhost words\n#END_OF_USER_DATA\n", f);
  std::fclose(f);
}

// A text body holding the fuzz dictionary's sample record.
inline void ugc_seed_body(ZomSeeds& out, const std::string& name, int body_mode,
                          int real_encoding) {
  std::string path = out.dir() + "/" + name;
  ugc_set_next_body_mode(body_mode);
  ugc_set_next_real_encoding(real_encoding);
  std::u16string w(path.begin(), path.end());
  ugc_file* f = ugc_open_output(w.c_str(), 7, 1268, nullptr, nullptr, nullptr);
  if (!f) ugc_seed_fail(path);
  FuzzRec rec{};
  fuzz_rec_sample(&rec);
  int rc = ugc_writestruct(f, 0, fuzz_rec_dd(), &rec, 0);
  fuzz_rec_free(&rec);
  if (ugc_close_write(f) != 0 || rc != 0) ugc_seed_fail(path);
}

// A compress stream of n bytes of numbers; the first byte is the piece
// size the lzw target feeds the decoder with.
inline void ugc_seed_lzw(ZomSeeds& out, const std::string& name, int kind, size_t n,
                         unsigned char step) {
  std::string data;
  while (data.size() < n) data += "3 0.125 0.25 0.5 7\n";
  data.resize(n);
  int64_t zn = 0;
  unsigned char* z = lzw_compress_all(reinterpret_cast<const unsigned char*>(data.data()),
                                      static_cast<int64_t>(n), kind, &zn);
  if (!z) ugc_seed_fail(name);
  std::string bytes(1, static_cast<char>(step));
  bytes.append(reinterpret_cast<const char*>(z), static_cast<size_t>(zn));
  lzw_mem_free(&z);
  out.add(name, bytes);
}
