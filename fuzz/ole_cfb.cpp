// Compound-file bytes as a drawing carries them: reading must end in a tree
// or a refusal, and a tree read must write again.
#include <cstdint>
#include <string>

#include "platform/ole/ole_cfb.h"
#include "zom_fuzz.h"

namespace {

CfbEntry stream(const char16_t* name, size_t size, char fill) {
  CfbEntry e;
  e.name = name;
  e.type = CfbEntry::kStream;
  e.data.assign(size, fill);
  return e;
}

void seeds(ZomSeeds& out) {
  CfbEntry root;
  root.type = CfbEntry::kRoot;
  std::string bytes;
  cfb_write(root, &bytes);
  out.add("empty", bytes);
  root.clsid = com_guid("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
  root.children.push_back(stream(u"Contents", 100, 'a'));
  root.children.push_back(stream(u"\u0001Ole", 20, 'b'));
  cfb_write(root, &bytes);
  out.add("small", bytes);
  CfbEntry sub;
  sub.name = u"Sub";
  sub.children.push_back(stream(u"Large", 5000, 'c'));
  sub.children.push_back(stream(u"Tiny", 1, 'd'));
  root.children.push_back(sub);
  cfb_write(root, &bytes);
  out.add("nested", bytes);
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CfbEntry tree;
  if (cfb_read(data, size, &tree, nullptr)) {
    std::string again;
    cfb_write(tree, &again);
  }
  return 0;
}
