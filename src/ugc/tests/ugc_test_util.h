// Helpers of the data-file tests (and of the layers above that read data
// files): temporary folders, paths and file bytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "basictk/baselib/wchar16.h"
#include "basictk/bind/vyk_bind.h"
#include "testsupport/scratch_dir.h"
#include "ugc/ugc_startup.h"

namespace ugctest {

// A folder of this name in the test process's scratch folder, made when
// missing; removed with the scratch folder when the process ends.
inline std::string make_run_dir(const std::string& prefix) {
  return testsupport::process_scratch_dir().subdir(prefix);
}

inline std::string temp_dir() {
  static std::string dir = make_run_dir("ugcrun");
  return dir;
}

inline std::string path_of(const std::string& name) { return temp_dir() + "/" + name; }

inline std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

inline std::string read_all(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

inline void write_all(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline std::string first_line(const std::string& s) { return s.substr(0, s.find('\n')); }

// A host's stream over bytes that hands out at most `piece` bytes a read,
// as a download does.
struct PieceStream {
  std::string bytes;
  size_t pos = 0;
  size_t piece = 1;
};

inline int piece_read(void* s, void* buffer, int count, int* got) {
  auto* m = static_cast<PieceStream*>(s);
  size_t n = std::min({static_cast<size_t>(count), m->piece, m->bytes.size() - std::min(m->pos, m->bytes.size())});
  std::memcpy(buffer, m->bytes.data() + m->pos, n);
  m->pos += n;
  *got = static_cast<int>(n);
  return 0;
}

inline int piece_seek(void* s, int64_t position, int origin) {
  auto* m = static_cast<PieceStream*>(s);
  const int64_t base = origin == 2 ? static_cast<int64_t>(m->bytes.size()) : origin == 1 ? static_cast<int64_t>(m->pos) : 0;
  if (base + position < 0) return -1;
  m->pos = static_cast<size_t>(base + position);
  return 0;
}

inline int piece_getpos(void* s, int64_t* position) {
  *position = static_cast<int64_t>(static_cast<PieceStream*>(s)->pos);
  return 0;
}

// The host's stream functions are the piece stream's while it lives.
class PieceStreamBinding {
 public:
  PieceStreamBinding() {
    for (int i = 0; i < 3; ++i) vyk_rebind(kNames[i], ours(i), &before_[i]);
    ugc_startup();
  }
  ~PieceStreamBinding() {
    for (int i = 0; i < 3; ++i) vyk_rebind(kNames[i], before_[i], nullptr);
    ugc_startup();
  }
  PieceStreamBinding(const PieceStreamBinding&) = delete;
  PieceStreamBinding& operator=(const PieceStreamBinding&) = delete;

 private:
  static constexpr const char* kNames[3] = {"readFileStream", "seekFileStream", "getposFileStream"};
  static VykFunc ours(int i) {
    return i == 0 ? reinterpret_cast<VykFunc>(&piece_read)
                  : i == 1 ? reinterpret_cast<VykFunc>(&piece_seek) : reinterpret_cast<VykFunc>(&piece_getpos);
  }
  VykFunc before_[3] = {};
};

}  // namespace ugctest
