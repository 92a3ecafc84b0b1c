// The browser trail's readers: element paths (frame names, key prefix,
// value, rank) and index lists, as replay reads them from trail lines.
// Seeds are lines the recorder writes.
#include <string>
#include <vector>

#include "session/browser/browser_trail.h"
#include "zom_fuzz.h"

namespace {

void seeds(ZomSeeds& out) {
  out.add("id", "ID:t1");
  out.add("frames", "left.inner.Name:dup[1]");
  out.add("bracket", "Name:x[b[0]");
  out.add("type", "Type:checkbox[1]");
  out.add("tag", "Tag:P[12]");
  out.add("dummy", "left.Dummy:NoId");
  out.add("indexes", "=2,0,17");
  out.add("value", "ID:t1.value=it's ') x");
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

// The input is a path; after a '=' the rest is also read as an index list.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::u16string text(data, data + size);  // bytes as characters
  BrowserTrailPath path;
  browser_trail_parse_path(text, &path);
  const size_t eq = text.find(u'=');
  std::vector<int32_t> indexes;
  if (eq != std::u16string::npos) browser_trail_parse_indexes(std::u16string_view(text).substr(eq + 1), &indexes);
  return 0;
}
