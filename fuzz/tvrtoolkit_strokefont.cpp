// Stroke font file reader: the bytes of a ".fnt" file into a font's
// codeset, then every character of the codeset stroked, boxed and laid out.
#include <cstdint>
#include <string>

#include "fontwrite.h"
#include "tvr/tvrtoolkit/text/tvr_font.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/startup/tvr_library.h"
#include "tvr/tvrtoolkit/text/tvr_text.h"
#include "zom_fuzz.h"

namespace {

// The library starts once, on the first input, and a failed start turns every later input into a
// no-op. Each input gets its own font, which is freed whether or not the parse succeeds. After a
// good parse, each codeset with strokes has its text table updated before its characters are
// drawn, and one text extent is then taken over the whole font.
bool start() {
  // The layers' rows register; the library starts on them, going on
  // without a graphics toolkit.
  if (!zom_life_start(kTvrLibraryLayer, "graphics print")) return false;
  tvrSetSessionFlag(TVR_FLAG_NO_WORKER, 1);
  return itvrLibraryStart("zomfuzz", 0) <= TVR_TOOLKIT_FAILED;
}

void seeds(ZomSeeds& out) {
  fontwrite::StrokeFont f = fontwrite::sample_stroke_font();
  out.add("versioned", fontwrite::write_stroke_font(f));
  // The same font is changed step by step, so the later seeds also lack the version line.
  f.version_line = false;
  out.add("plain", fontwrite::write_stroke_font(f));
  f.polygons = 1;
  f.ics = 0;
  f.fixed_width = 1;
  f.codeset = 4;
  out.add("polygons", fontwrite::write_stroke_font(f));
  std::string cut = fontwrite::write_stroke_font(f);
  // Half of the last font's bytes, so the reader meets an end of data in mid-file.
  out.add("cut", cut.substr(0, cut.size() / 2));
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  static const bool started = start();
  if (!started) return 0;
  TvrFont* f = nullptr;
  if (itvrFontAlloc(u"fuzz.ndx", u"fuzz", &f) != TVR_OK) return 0;
  if (itvrFontParseStroke(f, u"fuzz.fnt", data, static_cast<int64_t>(size)) == TVR_OK) {
    f->source_type = TVR_FONT_STROKE;
    for (int k = 0; k < TVR_FONT_CODESETS; ++k) {
      const TvrFontCodeset& c = f->codesets[k];
      if (!c.stroke) continue;
      // The last argument alternates with the codeset index, so even and odd codesets take
      // different settings.
      _itvrTexttableUpdate(f, 1.0, 0.5, 0.2, 1.5, k & 1);
      TvrTextPolylineList lines{}, polys{};
      // At most 4096 codes per codeset, to bound the time a wide range can take: bounds 32 to
      // 65535 stop after 4127. The 64-bit counter cannot wrap at the top of the 16-bit range.
      for (int64_t code = c.bound[0]; code <= c.bound[1] && code - c.bound[0] < 4096; ++code) {
        double origin[3] = {0, 0, 0}, box[6];
        itvrStrokeChar(f, static_cast<uint16_t>(code), k, origin, nullptr, 0, nullptr, &lines, &polys);
        // The same character again, now asking for its box and no polylines.
        itvrStrokeChar(f, static_cast<uint16_t>(code), k, origin, box, 0, nullptr, nullptr, nullptr);
      }
      itvrTextPolylineListFree(&lines);
      itvrTextPolylineListFree(&polys);
    }
    std::u16string text;
    // Codes 32 to 95: space, punctuation, digits and capitals.
    for (int i = 0; i < 64; ++i) text.push_back(static_cast<char16_t>(32 + i));
    double corners[12];
    TvrFontGetTextExtent(text.c_str(), f, 2.0, 0.1, 0.3, 1.0, 1, corners);
  }
  itvrFontFree(f);
  if (tvrGetStatus() > TVR_GATE_CHANGE) __builtin_trap();
  // The status outlives the call, so it is cleared here to keep this input's error out of the next
  // input's check.
  tvrSetStatus(TVR_OK, nullptr);
  return 0;
}
