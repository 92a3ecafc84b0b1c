// The registry's stored values file, as a damaged store may hold it: every
// call on the key must end in a status.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/registry/registry.h"
#include "zom_fuzz.h"

namespace {

// Overwrites the values file of a real key with the input, then enumerates, queries, deletes and
// sets values through the registry calls. make_store has the registry create the key, so the
// file's location is found and not assumed. The seeds are files the registry wrote itself, whole
// or cut short. Each input replaces the file before the key is opened.
const char kKey[] = "Software\\Fuzz";

// A fresh store below /tmp with the key made; the path of its values file.
std::string make_store(const std::string& tag) {
  std::string root = "/tmp/zom_fuzz_registry_" + tag + "_" + std::to_string(getpid());
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  // Must come before the first registry call, so that the key is made in this folder.
  setenv("ZOM_REGISTRY_DIR", root.c_str(), 1);
  ZregKey k = 0;
  if (zreg_create_key(ZREG_CURRENT_USER, kKey, 0, &k, nullptr) != ZREG_OK ||
      zreg_set_value(k, "probe", ZREG_SZ, "", 1) != ZREG_OK) {
    std::fprintf(stderr, "registry store unusable at %s\n", root.c_str());
    std::exit(1);
  }
  zreg_close_key(k);
  // The search relies on the probe value written above, which gives the key something to store.
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.path().filename() == "#values") return e.path().string();
  std::fprintf(stderr, "no values file below %s\n", root.c_str());
  std::exit(1);
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void seeds(ZomSeeds& out) {
  std::string values = make_store("seeds");
  ZregKey k = 0;
  zreg_open_key(ZREG_CURRENT_USER, kKey, &k);
  uint32_t dw = 0x01020304;
  const char bin[] = {'a', '\0', '\n', 'b', ' '};
  zreg_set_value(k, "Text", ZREG_SZ, "hello", 6);
  out.add("one", slurp(values));
  zreg_set_value(k, "Count", ZREG_DWORD, &dw, 4);
  zreg_set_value(k, "Raw", ZREG_BINARY, bin, sizeof bin);
  // A null name addresses the key's default value; the size 7 counts the terminator after six
  // characters.
  zreg_set_value(k, nullptr, ZREG_EXPAND_SZ, "%path%", 7);
  zreg_set_value(k, "Odd Name\\with space", 77, "", 0);
  zreg_delete_value(k, "probe");
  std::string all = slurp(values);
  out.add("several", all);
  out.add("cut", all.substr(0, all.size() / 2));
  out.add("no_newline", all.substr(0, all.size() - 1));
  zreg_close_key(k);
  // Four parents up from the values file must be the store's root: this counts on one folder each
  // for the user hive, Software and Fuzz, so a deeper kKey needs more steps.
  std::filesystem::remove_all(std::filesystem::path(values).parent_path().parent_path()
                                  .parent_path().parent_path());
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string values = make_store("run");
  FILE* f = std::fopen(values.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  ZregKey k = 0;
  if (zreg_open_key(ZREG_CURRENT_USER, kKey, &k) != ZREG_OK) return 0;
  char name[ZREG_MAX_NAME + 1];
  static char buf[ZREG_MAX_VALUE];
  for (uint32_t i = 0; i < 64; ++i) {
    uint32_t type = 0;
    // The size is capacity on entry and length on return, so it is reset on each pass.
    size_t n = sizeof buf;
    int rc = zreg_enum_value(k, i, name, sizeof name, &type, buf, &n);
    if (rc == ZREG_E_NO_MORE) break;
    if (rc != ZREG_OK) continue;
    // Offers only four bytes, so that longer values, such as the six of "hello", meet a buffer too
    // small for them.
    n = 4;
    zreg_query_value(k, name, &type, buf, &n);
    if (i == 0) zreg_delete_value(k, name);
  }
  // Setting a value after the walk makes the store write on top of whatever it took from the
  // input.
  zreg_set_value(k, "added", ZREG_DWORD, "\1\2\3\4", 4);
  size_t n = sizeof buf;
  zreg_query_value(k, nullptr, nullptr, buf, &n);
  zreg_close_key(k);
  return 0;
}
