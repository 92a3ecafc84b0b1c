// Texts a page or the Java side hands the viewer: the server property
// lists (names and values, split at the first newline) and Java's
// modified UTF-8.
#include <memory>
#include <string>

#include "basictk/baselib/ds_stringpair.h"
#include "viewer/viewer.h"
#include "viewer/viewer_encoder.h"
#include "viewer/viewer_server.h"
#include "zom_fuzz.h"

namespace {

void seeds(ZomSeeds& out) {
  out.add("pairs", std::string("a;b;c\n1;2"));
  out.add("trailing", std::string("a;\n1;"));
  out.add("server", std::string("serverURL;connectionAddr\nhttp://u:p@h/x;0"));
  out.add("empty", std::string("\n1"));
  out.add("long", std::string(300, 'n') + "\n" + std::string(300, 'v'));
  out.add("utf8", std::string("caf\xC3\xA9 \xE2\x82\xAC \xC0\x80 \xED\xA0\xBD\xED\xB8\x80"));
  out.add("cut", std::string("\xE2\x82"));
  out.add("bad", std::string("\xF0\x9F\x98\x80\xFF"));
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Larger inputs are skipped before any state is touched.
  if (size > 8192) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  // The calls below take C strings, so the text ends at its first NUL. Without one, find gives
  // npos and substr keeps everything.
  text = text.substr(0, text.find('\0'));
  const size_t nl = text.find('\n');
  // Only the first newline splits: "a;b;c\n1;2" gives names "a;b;c" and values "1;2", and later
  // newlines stay in the values. With no newline, all of the text is names and values is empty.
  const std::string names = text.substr(0, nl), values = nl == std::string::npos ? "" : text.substr(nl + 1);
  // A function-local static, so the layer starts once, at the first input that gets this far.
  static const bool started = zom_life_start(kViewerLayer, "types");
  (void)started;
  ViewerDef::Viewer_setServerInfo(names.c_str(), values.c_str());
  (void)viewerServerName();
  // The properties outlive this call, so they are emptied to keep one input's pairs out of the
  // next run.
  viewerServerProperties().reset();
  zomEncoder e;
  // The returned text is owned here and deleted on return.
  std::unique_ptr<xstring> decoded(e.decodeJavaText(text.c_str()));
  (void)decoded->wideText();
  std::unique_ptr<xstring> encoded(e.encodeText(text.c_str()));
  (void)encoded->narrowText();
  return 0;
}
