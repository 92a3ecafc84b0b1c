// Server names, times and sizes as the server drives read them: a document
// name split into generic and instance and combined back, its file name
// checked for listing, a folder text normalised, a full name claimed under
// the root, a time in milliseconds and a size parsed.
// Input: a name, a zero byte, a number text.
#include <string>

#include "unidriver/unisrc/uni_csloc.h"
#include "unidriver/unisrc/uni_paths.h"
#include "zom_fuzz.h"

namespace {

void seeds(ZomSeeds& out) {
  const char* kPairs[][2] = {
      {"bolt<m6>.prt", "1797681659000"}, {"sample.prt.3", "5368709120"}, {"//Public1\\\\Folder1-1//", "-1500"},
      {"ozvws://$ZEQ0/Default_WS/a.prt", "9223372036854775808"}, {"a<b<c>>d.asm", "12.5"}, {"..", ""},
      {"x<>.drw", "0"}, {"<m6>", "1e3"},
  };
  int i = 0;
  for (const auto& p : kPairs) out.add("name" + std::to_string(i++), std::string(p[0]) + '\0' + p[1]);
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string in(reinterpret_cast<const char*>(data), size);
  const size_t zero = in.find('\0');
  const std::string name = in.substr(0, zero);
  std::string number = zero == std::string::npos ? std::string() : in.substr(zero + 1);
  number = number.c_str();
  std::string generic, instance, local;
  if (unipath::genericAndInstance(name, generic, instance)) unipath::combineNames(generic, instance.c_str());
  unipath::combineNames(name, number.c_str());
  unipath::withExtensionOf(number, name);
  unipath::isListableName(name);
  unipath::removeVersionSuffix(name);
  unipath::join(unipath::directoryPart(name), number);
  CSUniLocation::normalise(name.c_str());
  // The answers are not checked: only that each call ends safely.
  (void)unipath::localNameUnder(name, "ozvws://$ZEQ0/Default_WS", local);
  unipath::locationText("ozvws:", "$ZEQ0/Default_WS", "ozvws://$ZEQ0/Default_WS", name);
  int64_t v = 0;
  (void)unipath::millisecondsToSeconds(number.c_str(), v);
  (void)unipath::parseSize(number.c_str(), v);
  return 0;
}
