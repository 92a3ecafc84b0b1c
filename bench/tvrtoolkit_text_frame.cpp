// Frames of 2,000 outline characters (DejaVu Sans) drawn through the text
// code on an activity that only counts, with the glyph caches freed at each
// frame end, against FreeType rendering the same characters directly in the
// same run. Bitmap mode: text 8 pixels high from the glyph bitmap cache;
// polygon mode: text 20 pixels high from cached triangles.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ossvc/config_services.h"
#include "ossvc/slots.h"
#include "pair.h"
#include "tvr/tvrtoolkit/text/tvr_font.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/startup/tvr_library.h"
#include "tvr/tvrtoolkit/text/tvr_text.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

const char kDir[] = "/usr/share/fonts/truetype/dejavu";
const char kFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kChars = 2000;
constexpr int kLine = 50;

long g_drawn = 0;
TvrStatus count_bitmaps(TvrPad*, int32_t n, const double*, const TvrGlyphBitmap*) {
  g_drawn += n;
  return TVR_OK;
}
TvrStatus count_triangle(TvrPad*, int16_t, int16_t, uint32_t, const TvrPipeVertex*,
                         const TvrPipeVertex*, const TvrPipeVertex*) {
  ++g_drawn;
  return TVR_OK;
}

std::u16string line_text() {
  const std::string s = "The quick brown fox jumps over the lazy dog 012345";
  return std::u16string(s.begin(), s.end());
}

TvrFont* start() {
  static TvrFont* font = [] {
    ossvc_config_install();
    std::u16string d(kDir, kDir + sizeof kDir - 1);
    vyk_search_component_set(u"VYK_FONT_DIR", d.c_str(), SLOT_KIND_DIR, nullptr);
    tvrSetSessionFlag(TVR_FLAG_NO_WORKER, 1);
    zom_life_start(kTvrLibraryLayer);
    TvrFont* f = nullptr;
    TvrFontCreate(u"DejaVuSans.ttf", u"dejavu", &f);
    return f;
  }();
  return font;
}

struct Peer {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  Peer() {
    FT_Init_FreeType(&lib);
    FT_New_Face(lib, kFile, 0, &face);
  }
  ~Peer() {
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
  // The same characters at the same pixel size, rendered each frame.
  void frame(const std::u16string& text, double pixels, FT_Render_Mode mode) {
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels * face->units_per_EM / 1480.0 + 0.5));
    for (int i = 0; i < kChars / kLine; ++i)
      for (char16_t c : text) {
        FT_Load_Char(face, c, FT_LOAD_TARGET_MONO | FT_LOAD_NO_HINTING);
        FT_Render_Glyph(face->glyph, mode);
        benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
      }
  }
};

void run(benchmark::State& state, double height) {
  TvrFont* font = start();
  if (!font) {
    state.SkipWithError("DejaVu Sans not found");
    return;
  }
  // An activity over a window with one identity space frame, in a draw
  // state, so that filled characters pass through the strip pipeline.
  auto window = std::make_unique<TvrWindow>();
  TvrSpaceRecord record{};
  TvrPad pad{};
  window->current_frame = &window->frames[0];
  window->current = &pad;
  window->frames[0].record = &record;
  tvrM4x3Identity(&window->frames[0].modelling);
  window->frames[0].classes_visible = 1;  // as a reset frame starts
  window->frames[0].clip_state_in_use = TVR_CLIP_STATE_WITHIN;  // a segment within every plane
  pad.window = window.get();
  pad.context = itvrGetContext();
  itvrGenericInitActivityFunctions(&pad);
  pad.current_block = &pad.blocks[TVR_PAD_DRAW_BLOCK];
  itvrRenderStateInitDevice(pad.current_block);
  pad.current_block->stale_bits = 0;
  pad.current_block->pass_kind = 1;
  pad.ops.draw_bitmaps = count_bitmaps;
  pad.ops.draw_triangle = count_triangle;
  TvrTextAttrs a{font, height, 0, 70, 0, 0, 1, 0, 0, 0, 1.0, 0};
  const std::u16string text = line_text();
  Peer peer;
  benchpair::Pair pair(benchpair::Side::Peer);
  for (auto _ : state) {
    pair.run(
        [&] {
          for (int i = 0; i < kChars / kLine; ++i) {
            double pos[3] = {0, i * height * 1.5, 0};
            itvrStrokeTextWith(&pad, 1.0, &a, text.c_str(), pos, nullptr, nullptr);
          }
          itvrFontCacheFree(itvrGetContext());
        },
        [&] { peer.frame(text, height, height <= 8 ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL); },
        kChars);
  }
  pair.report(state);
  state.counters["drawn"] = static_cast<double>(g_drawn);
}

void BM_TextFrameBitmaps(benchmark::State& state) { run(state, 8.0); }
void BM_TextFramePolygons(benchmark::State& state) { run(state, 20.0); }
BENCHMARK(BM_TextFrameBitmaps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextFramePolygons)->Unit(benchmark::kMillisecond);

}  // namespace
