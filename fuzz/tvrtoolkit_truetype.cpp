// Outline font reader: the bytes of a ".ttf" file as a font's memory file
// (as the loader and the saved-font reader hand it over), then its label,
// capital height, outlines, triangles and glyph bitmaps.
#include <cstdint>
#include <cstring>
#include <string>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "fontwrite.h"
#include "tvr/tvrtoolkit/text/tvr_font.h"
#include "tvr/tvrtoolkit/text/tvr_outline_font.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/startup/tvr_library.h"
#include "tvr/tvrtoolkit/text/tvr_text.h"
#include "zom_fuzz.h"

namespace {

bool start() {
  // The layers' rows register; the library starts on them, going on
  // without a graphics toolkit.
  if (!zom_life_start(kTvrLibraryLayer, "graphics print")) return false;
  tvrSetSessionFlag(TVR_FLAG_NO_WORKER, 1);
  return itvrLibraryStart("zomfuzz", 0) <= TVR_TOOLKIT_FAILED;
}

void seeds(ZomSeeds& out) {
  fontwrite::TrueTypeFont f = fontwrite::sample_truetype();
  out.add("sample", fontwrite::write_truetype(f));
  f.units_per_em = 2048;
  f.glyphs.push_back({'A', 1200, {{{0, 0}, {600, 1400}, {1200, 0}}, {{300, 300}, {900, 300}, {600, 900, false}}}});
  f.glyphs.push_back({' ', 500, {}});
  out.add("with_a", fontwrite::write_truetype(f));
  f.truncate_at = 200;
  out.add("truncated", fontwrite::write_truetype(f));
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 20)) return 0;
  static const bool started = start();
  if (!started) return 0;
  TvrFont* f = nullptr;
  if (itvrFontAlloc(u"fuzz.ttf", u"fuzz", &f) != TVR_OK) return 0;
  f->source_type = TVR_FONT_OUTLINE;
  f->p_ttf_file_name = static_cast<wchar16*>(getmem(10 * sizeof(wchar16)));
  memcpy(f->p_ttf_file_name, u"fuzz.ttf", 9 * sizeof(wchar16));
  f->memory_files[0] = static_cast<uint8_t*>(getmem(static_cast<int>(size)));
  memcpy(f->memory_files[0], data, size);
  f->memory_file_size[0] = static_cast<int32_t>(size);
  if (itvrFontLoadTables(f) == TVR_OK) {
    TvrTextRequest r{u"ABCg a\x01xy\x02", f, {0, 0, 0}, 1.0, 0.2, 0.1, 1.0, 0};
    for (int mode = 1; mode <= 3; ++mode) {
      int32_t count = 0;
      TvrTextPolyline* recs = nullptr;
      if (TvrFontTextToPolylines(&r, mode, &count, &recs) == TVR_OK) TvrTextPolylineSetFree(&recs, count);
    }
    double corners[12];
    TvrFontGetTextExtent(r.text, f, 1.0, 0, 0, 1, 0, corners);
    int32_t words[4];
    TvrGlyphBitmap* b = nullptr;
    itvrTtfGetCacheBitmap(nullptr, 'g', f, words, 9.0, &b);
  }
  itvrFontFree(f);
  if (tvrGetStatus() > TVR_GATE_CHANGE) __builtin_trap();
  tvrSetStatus(TVR_OK, nullptr);
  return 0;
}
