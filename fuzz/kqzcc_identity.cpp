// The workspace's connection ID as the connector reads it from the server:
// key="value" words with escapes. What reads is written again and must read
// back the same. Seeds come from our own writer.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kqzcc/kqzccsrc/kqzcc_connector.h"
#include "zom_fuzz.h"

namespace {

void seeds(ZomSeeds& out) {
  xptr<stringdict> d(stringdict::create());
  d->set("host", xstring("build-7"));
  d->set("user", xstring("a user"));
  d->set("ldir", xstring("/home/a user/.cache/\"q\"\\x"));
  d->set("working", xstring("on"));
  out.add("identity", kqzcc_format_attributes(d.get()).narrowText());
  out.add("empty", "");
  out.add("spaced", " host=\"h\"\t user=\"u\"\n");
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (input.find('\0') != std::string::npos) return 0;
  xptr<stringdict> read(stringdict::create());
  if (!kqzcc_parse_attributes(xstring(input.c_str()), read.get())) return 0;
  xptr<stringdict> again(stringdict::create());
  const xstring written = kqzcc_format_attributes(read.get());
  if (!kqzcc_parse_attributes(written, again.get())) std::abort();
  if (!kqzcc_format_attributes(again.get()).equalsNarrow(written.narrowText())) std::abort();
  return 0;
}
