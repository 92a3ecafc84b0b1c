// Pages as the web-browser control reads them: the bounded HTML reader,
// and the script of every "on..." attribute as the page's handlers run it.
// Seeds are viewer pages of the launcher's own writer and pages shaped like
// the control's fixtures (frames, forms, handlers).
#include <string>

#include "platform/webbrowser/html_reader.h"
#include "platform/webbrowser/webbrowser_int.h"
#include "page_seeds.h"
#include "zom_fuzz.h"

namespace {

void seeds(ZomSeeds& out) {
  out.add("viewer_page", seed_viewer_page("webbrowser", "/models/gear.prt", 600, 570));
  out.add("viewer_page_escaped", seed_viewer_page("webbrowser", "/m/a&b<c>\"d'e%41.asm", 600, 570));
  out.add("frames", "<html><head><title>Top</title></head><frameset cols='50%,50%'>"
                    "<frame name=left src=left.html><frame name=right src=sub/right.html>"
                    "</frameset></html>");
  out.add("form", "<form id=f action=done.html><input type=text name=dup value=a>"
                  "<input type=radio id=r1 name=r checked><select name=s><option>x"
                  "<option value=why selected>y</select><textarea name=t>a &amp; b</textarea>"
                  "<input type=submit id=go></form>");
  out.add("handlers", "<a id=stop href=x onclick=\"note('stop'); return false\">s</a>"
                      "<span ondblclick=\"external.qor('1getTask?x', 2, true, null)\">d</span>"
                      "<a href=\"javascript:note('a%20b')\" onclick='note(\"\\u0041\\'\")'>j</a>");
  out.add("raw", "<script>if (a</b) x='</scriptx>';</script><!-- c --><?p?><!DOCTYPE x>&#x1F600;&bogus");
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  HtmlTree tree = html_read(bytes);
  if (!tree.root || tree.elements.empty() || tree.elements.front() != tree.root.get() ||
      tree.elements.size() > kHtmlMaxElements)
    abort();
  // A page of no control and no frames runs the handlers' script: every
  // call fails (nothing is registered), but all of it is read.
  webbrowser::Page* page = webbrowser::Page::make(nullptr, u"about:blank", "");
  for (size_t i = 0; i < tree.elements.size(); ++i) {
    const HtmlNode* n = tree.elements[i];
    if (n->source_index != static_cast<int32_t>(i) || n->attributes.size() > kHtmlMaxAttributes) abort();
    size_t depth = 0;
    for (const HtmlNode* p = n; p->parent; p = p->parent) ++depth;
    if (depth > kHtmlMaxDepth) abort();
    for (auto& a : n->attributes)
      if (a.name.size() > 2 && a.name[0] == 'o' && a.name[1] == 'n')
        webbrowser::run_script(page->top(), a.value, nullptr);
  }
  page->release();
  tree.root->inner_text();
  return 0;
}
