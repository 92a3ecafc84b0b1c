// The host connection a page's "connectionAddr" text names: only a
// connection the host made known is ever answered, whatever the text.
#include <cstdlib>
#include <string>

#include "session/server/ykv_zeqapi.h"
#include "zom_fuzz.h"

namespace {

class Known : public ykvHostConnection {
 public:
  bool locations(const char*, const char*, PdmDriver*&, PdmDriver*&) override { return false; }
  bool locationText(const char*, std::string&) override { return false; }
};

Known& known() {
  static Known* k = new Known;
  static const std::string address = ykvHostConnectionAdd(k);
  (void)address;
  return *k;
}

void seeds(ZomSeeds& out) {
  const std::string address = ykvHostConnectionAdd(&known());
  out.add("known", address);
  out.add("prefixed", "0x" + address);
  out.add("junk", address + "zz");
  out.add("long", std::string(40, 'f'));
  out.add("empty", "");
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ykvHostConnection* found = ykvHostConnectionFind(text.c_str());
  if (found != nullptr && found != &known()) std::abort();
  return 0;
}
