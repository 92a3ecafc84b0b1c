// Shared by the fuzz targets: seed corpora written by the target itself.
//
// A target lists its seeds in a function and names it once:
//
//   void seeds(ZomSeeds& out) { out.add("name", bytes); ... }
//   ZOM_FUZZ_SEEDS(seeds)
//
// Run as `<target> -zom_seeds=DIR` it writes them to DIR and ends; any
// other run is libFuzzer's own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

class ZomSeeds {
 public:
  explicit ZomSeeds(std::string dir) : dir_(std::move(dir)) {}
  void add(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
      std::fprintf(stderr, "seeds: cannot write %s\n", path.c_str());
      std::exit(1);
    }
    std::fclose(f);
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

inline int zom_fuzz_write_seeds(int* argc, char*** argv, void (*writer)(ZomSeeds&)) {
  static const char kFlag[] = "-zom_seeds=";
  for (int i = 1; i < *argc; ++i) {
    const char* a = (*argv)[i];
    if (std::strncmp(a, kFlag, sizeof kFlag - 1) != 0) continue;
    std::string dir = a + sizeof kFlag - 1;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    ZomSeeds out(dir);
    writer(out);
    std::exit(0);
  }
  return 0;
}

#define ZOM_FUZZ_SEEDS(writer)                                     \
  extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {   \
    return zom_fuzz_write_seeds(argc, argv, writer);               \
  }

// Bytes of the input as a 16-bit text (pairs, little-endian), terminated.
inline std::u16string zom_fuzz_text16(const uint8_t* data, size_t size) {
  std::u16string t;
  for (size_t i = 0; i + 1 < size; i += 2) t += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  return t;
}

inline std::string zom_fuzz_bytes16(const std::u16string& t) {
  std::string b;
  for (char16_t c : t) {
    b += static_cast<char>(c & 0xFF);
    b += static_cast<char>(c >> 8);
  }
  return b;
}
