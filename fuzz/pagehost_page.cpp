// Viewer pages as the page host reads them: the first OBJECT element, its
// class, size and PARAMs. Seeds are pages of the launcher's own writer and
// small variants of them.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "launch/pagehost/page.h"
#include "page_seeds.h"
#include "zom_fuzz.h"

namespace {

void seeds(ZomSeeds& out) {
  out.add("writer", seed_viewer_page("pagehost", "/models/gear.prt", 600, 570));
  out.add("writer_escaped", seed_viewer_page("pagehost", "/m/a&b<c>\"d'e%41.asm", 1600, 1600));
  out.add("bare", "<object classid=clsid:7c3a91f0-5b2e-4d68-9e41-2f6b8a0c5d17 width=10 "
                  "height=20><param name=zomname value=a.prt></object>");
  out.add("entities", "<OBJECT WIDTH='6&#48;' HEIGHT=5 CLASSID='CLSID:{7C3A91F0-5B2E-4D68-"
                      "9E41-2F6B8A0C5D17}'><PARAM NAME=x VALUE='&lt;&#x41;&nbsp;&'></OBJECT>");
  out.add("skipped", "<!-- <object> --><script><object></script><comment><object></comment>"
                     "<object classid=clsid:7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17 width=2 "
                     "height=3><object><param name=a value=b></object></object>");
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PagehostPage page;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (pagehost_parse_page(text, &page) == PAGEHOST_PAGE_OK) {
    if (page.width < 1 || page.width > kPageMaxSide || page.height < 1 ||
        page.height > kPageMaxSide || page.clsid.size() != 36 ||
        page.params.size() > kPageMaxParams)
      abort();
    page.param("zomname");
  }
  pagehost_decode_entities(text);
  return 0;
}
