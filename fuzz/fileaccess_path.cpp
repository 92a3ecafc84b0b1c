// File names and paths: path texts parsed into file-access objects and
// written back, and wildcard patterns matched against names. Input: a
// pattern, a zero byte, a name or path.
#include <string>

#include "coretools/wildcard.h"
#include "fileaccess/hfz.h"
#include "zom_fuzz.h"

namespace {

void seeds(ZomSeeds& out) {
  // The pattern "a*a*a*a*a*b" needs a final b that its name lacks, so a backtracking matcher has
  // to try many splits before it fails.
  const char* kPairs[][2] = {
      {"*.c", "dir/file.c"},       {"a*b*c", "aXbYc"},        {"[!a-c]x", "dx"},
      {"*.{c,h}", "x.h"},          {"a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaa"},
      {"\\*", "*"},                {"?x", ".x"},              {"", "/usr/local/../lib/./x.txt"},
      {"[ab", "//host/share/a"},   {"*", "~/rel/path;3"},     {"{x,y", "C:\\dos\\path.txt"},
  };
  int i = 0;
  // The zero is added as a char to a std::string, which keeps it; the first pair becomes "*.c",
  // zero, "dir/file.c".
  for (const auto& p : kPairs)
    out.add("path" + std::to_string(i++), std::string(p[0]) + '\0' + p[1]);
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) return 0;
  std::string in(reinterpret_cast<const char*>(data), size);
  size_t zero = in.find('\0');
  // Without a zero byte, find gives npos and substr takes the whole input as the pattern, leaving
  // the name empty.
  std::string pattern = in.substr(0, zero);
  std::string name = zero == std::string::npos ? std::string() : in.substr(zero + 1);
  // Drops anything after a second zero byte: "a", zero, "b", zero, "c" leaves the name "b".
  name = name.c_str();
  for (int dot : {0, 1}) vyk_glob_match(pattern.c_str(), name.c_str(), dot);
  // Argument order differs between the matchers: this one, the star form and
  // wstr_glob_match_simple take the name first, the others the pattern.
  str_glob_match_simple(name.c_str(), pattern.c_str());
  str_glob_match_star(name.c_str(), pattern.c_str());
  // Widens byte by byte without decoding; where char is signed, 0xE9 becomes 0xFFE9.
  std::u16string wp(pattern.begin(), pattern.end()), wn(name.begin(), name.end());
  vyk_glob_match_w(wp.c_str(), wn.c_str(), 1);
  wstr_match_star(wp.c_str(), wn.c_str(), WILDCARD_IGNORE_CASE);
  wstr_glob_match_simple(wn.c_str(), wp.c_str());

  VykFile* f = nullptr;
  // Once allocated, the object is freed below whether or not the path parses.
  if (hfz_alloc_vyk_file(&f) == 0) {
    if (hfz_parse_path(f, -1, name.c_str()) == 0) {
      char buffer[HFZ_PATH_MAX];
      hfz_get_path(f, buffer);
      hfz_compose_path(f, buffer, 1);
      hfz_get_neutral_name(f, buffer);
    }
    hfz_free_vyk_file(&f);
  }
  VykFile* g = hfz_new_from_path(name.c_str());
  if (g) hfz_free_vyk_file(&g);
  return 0;
}
