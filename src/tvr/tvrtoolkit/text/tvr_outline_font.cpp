// Outline fonts: one scaler over FreeType, the outline character cache, the
// glyph bitmap cache, metrics, extents and the font label.
#include "tvr/tvrtoolkit/text/tvr_outline_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "coretools/codeset.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "numerics/triangulate.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/text/tvr_font_int.h"
#include "tvr/tvrtoolkit/activity/tvr_gtype.h"
#include "tvr/tvrtoolkit/scene/tvr_linepattern.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/text/tvr_text.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

using namespace tvrfont;

// Owns the pixel blocks of a font's glyph bitmaps. The records just point into them, so bits are
// not released with a record but together, in itvrFontGlyphCacheFree.
struct TvrGlyphArea {
  std::vector<uint8_t*> blocks;
};

namespace {

int64_t round_away(double v) { return static_cast<int64_t>(v < 0 ? v - 0.5 : v + 0.5); }

// ---- The scaler state (guarded by the font lock) ----
struct Scaler {
  bool started = false;
  FT_Library lib = nullptr;
  // The face of the remembered font data.
  FT_Face face = nullptr;
  // The face is recognised by the address of its data, not by the contents. A block must therefore
  // be reported to itvrTtfForgetData before it is released.
  const uint8_t* face_data = nullptr;
  // The remembered selection.
  const uint8_t* data = nullptr;
  double point_size = -1;
  int32_t words[4] = {0, 0, 0, 0};
  int32_t type = 0;
  int16_t symset_flag = 0;
  int32_t units = 0;
  double top = 0, descent = 0;
  int32_t cap_height = 0;
  // The last outline (type 1 or 2), kept until the next character.
  std::vector<TvrScalerContour> contours;
  // The contours refer to this array by first and count, so both vectors are cleared and filled
  // together.
  std::vector<TvrScalerPoint> points;
};
// There is one face, one selection and one outline for the whole process. What a caller reads from
// here holds just until the next load, so the font lock has to stay held from the selection to the
// last use.
Scaler g;

constexpr int32_t kBitmapCapHeight = -10000000;
constexpr int kType2Divisor = 3;   // conics become cubics exactly in thirds
constexpr int kType1Divisor = 64;  // 26.6 pixels at 400 dpi
constexpr int kDpi = 400;

// Clears what _itvrTtfLoad compares, which forces a full selection next time. The open face is
// kept, so the same data need not be parsed again.
void forget_selection() {
  g.data = nullptr;
  g.point_size = -1;
  g.type = 0;
}

// FreeType does not copy the data given to FT_New_Memory_Face, so the face has to go before its
// data does. The selection goes too, since it describes this face.
void drop_face() {
  if (g.face) FT_Done_Face(g.face);
  g.face = nullptr;
  g.face_data = nullptr;
  forget_selection();
}

// Memory files from data files reach FreeType with their real size.
FT_Error open_face(const uint8_t* data, int32_t size) {
  // The same address counts as the same font and size is not looked at again. Otherwise the old
  // face is dropped before the arguments are tested, so a failure leaves no face rather than the
  // wrong one.
  if (g.face && g.face_data == data) return 0;
  drop_face();
  if (!g.lib || !data || size <= 0) return FT_Err_Invalid_Argument;
  FT_Face f = nullptr;
  FT_Error e = FT_New_Memory_Face(g.lib, data, size, 0, &f);
  if (e) return e;
  g.face = f;
  g.face_data = data;
  return 0;
}

// The one place where the selection types, symbol sets and transform words
// meet FreeType:
//   symbol set 22867: the Unicode character map; 65532: any other map the
//     font has (a symbol font), whose characters are asked by Unicode value;
//   type 1: the size z points at 400 dpi, outlines in 26.6 pixels;
//   type 2: design units (FT_LOAD_NO_SCALE), coordinates x 3 so that a
//     conic's cubic control points stay integers;
//   type 3: the words (w0, w1, w2, w3) = 4 v (m00, m10, m01, m11) of the
//     device-orientation outline matrix become the FreeType matrix
//     (w0, w2; -w1, -w3) / 1200 on an em of 300 pixels, so the reference
//     words (1200, 0, 0, 1200) give an em of 300 rows.
FT_Error select_charmap(int symset) {
  // Fails when the font has no Unicode map; _itvrTtfLoad then asks again with the other symbol
  // set.
  if (symset == TVR_SYMSET_UNICODE) return FT_Select_Charmap(g.face, FT_ENCODING_UNICODE);
  for (int i = 0; i < g.face->num_charmaps; ++i)
    if (g.face->charmaps[i]->encoding != FT_ENCODING_UNICODE)
      return FT_Set_Charmap(g.face, g.face->charmaps[i]);
  return FT_Err_Invalid_CharMap_Handle;
}

FT_Error size_face(double z, const int32_t* w, int32_t type) {
  if (type == 3) {
    // At 72 dpi a point is a pixel, so 300 points in 26.6 form give an em of 300 pixels. The
    // height wanted comes from the matrix alone, not from z.
    FT_Error e = FT_Set_Char_Size(g.face, 300 * 64, 300 * 64, 72, 72);
    if (e) return e;
    FT_Matrix m;
    // FreeType matrices are 16.16, so the word 1200 becomes 65536, which is 1.0. The product is
    // formed in 64 bits because a word of 32768 times 65536 no longer fits in 32.
    m.xx = static_cast<FT_Fixed>(int64_t{w[0]} * 65536 / 1200);
    m.xy = static_cast<FT_Fixed>(int64_t{w[2]} * 65536 / 1200);
    m.yx = static_cast<FT_Fixed>(-int64_t{w[1]} * 65536 / 1200);
    m.yy = static_cast<FT_Fixed>(-int64_t{w[3]} * 65536 / 1200);
    FT_Set_Transform(g.face, &m, nullptr);
    return 0;
  }
  // The transform stays on the face until it is replaced. Without this reset an outline loaded
  // after a bitmap would come out scaled and turned by the bitmap's matrix.
  FT_Set_Transform(g.face, nullptr, nullptr);
  if (type == 1) {
    // Sizes below 1 point are raised to 1. A z of 90 becomes 5760 in 26.6 form and gives 90 * 400
    // / 72 = 500 pixels per em.
    FT_F26Dot6 size = static_cast<FT_F26Dot6>(std::max(1.0, z) * 64);
    return FT_Set_Char_Size(g.face, 0, size, kDpi, kDpi);
  }
  return 0;
}

FT_Int32 load_flags(int32_t type) {
  if (type == 2) return FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP;
  if (type == 3) return FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING;
  return FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
}

// The character of a code under the current character map: 69 when the
// font lacks it, 607 when it has nothing to draw, else 0 with the glyph
// loaded into the face's slot.
int load_char(uint16_t code) {
  // FreeType gives index 0 for a code that is not in the map. A glyph that exists but fails to
  // load is reported the same way, so callers have one case for both.
  FT_UInt gi = FT_Get_Char_Index(g.face, code);
  if (gi == 0) return TVR_SCALER_NO_GLYPH;
  if (FT_Load_Glyph(g.face, gi, load_flags(g.type))) return TVR_SCALER_NO_GLYPH;
  FT_GlyphSlot s = g.face->glyph;
  if (s->format == FT_GLYPH_FORMAT_OUTLINE && s->outline.n_points == 0)
    return TVR_SCALER_NOTHING_TO_DRAW;
  return 0;
}

// Asks for the unscaled advance, so the result is in design units whatever size or transform is
// selected. A missing character gives 0.
int32_t design_advance(uint16_t code) {
  FT_UInt gi = FT_Get_Char_Index(g.face, code);
  FT_Fixed adv = 0;
  if (gi == 0 || FT_Get_Advance(g.face, gi, FT_LOAD_NO_SCALE, &adv)) return 0;
  return static_cast<int32_t>(adv);
}

// The loaded glyph's outline as move, line and cubic points: type 1
// flattens curves into lines, type 2 keeps them as cubics (conics raised
// exactly). Each contour ends on its first point.
struct Walk {
  int32_t type;
  int mul;
  // The current point. FreeType's callbacks pass the control points and the end of a curve but not
  // its start, so each callback leaves its end point here for the next one.
  double cx = 0, cy = 0;
  void put(double x, double y, uint8_t t) {
    // Multiplies before rounding: a control point at 6.667 design units becomes 20 with mul 3,
    // where rounding first would lose the third.
    g.points.push_back({static_cast<int32_t>(std::lround(x * mul)),
                        static_cast<int32_t>(std::lround(y * mul)), t});
  }
  // FreeType has no callback for the end of a contour. The count is therefore set when the next
  // contour starts, and once more by take_outline for the last one.
  void close() {
    if (!g.contours.empty())
      g.contours.back().count = static_cast<int32_t>(g.points.size()) - g.contours.back().first;
  }
  void cubic(double x1, double y1, double x2, double y2, double x, double y) {
    if (type == 2) {
      put(x1, y1, 3), put(x2, y2, 3), put(x, y, 3);
    } else {
      // The start point is already in the list, so the steps run from 1 to 8. At step 8, t is 1
      // and u is 0, which makes the last point the exact end of the curve.
      const int steps = 8;
      for (int k = 1; k <= steps; ++k) {
        double t = static_cast<double>(k) / steps, u = 1 - t;
        put(u * u * u * cx + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x,
            u * u * u * cy + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y, 1);
      }
    }
    cx = x, cy = y;
  }
};

int walk_move(const FT_Vector* to, void* user) {
  auto* w = static_cast<Walk*>(user);
  w->close();
  g.contours.push_back({static_cast<int32_t>(g.points.size()), 0, 0});
  w->put(to->x, to->y, 0);
  w->cx = to->x, w->cy = to->y;
  return 0;
}
int walk_line(const FT_Vector* to, void* user) {
  auto* w = static_cast<Walk*>(user);
  w->put(to->x, to->y, 1);
  w->cx = to->x, w->cy = to->y;
  return 0;
}
// Raises a conic to the same curve as a cubic: each control point lies two thirds of the way from
// an end to q. With x from 0 over q = 10 to 20 they are 6.667 and 13.333, stored as 20 and 40 for
// type 2.
int walk_conic(const FT_Vector* q, const FT_Vector* to, void* user) {
  auto* w = static_cast<Walk*>(user);
  w->cubic(w->cx + 2.0 / 3 * (q->x - w->cx), w->cy + 2.0 / 3 * (q->y - w->cy),
           to->x + 2.0 / 3 * (q->x - to->x), to->y + 2.0 / 3 * (q->y - to->y), to->x, to->y);
  return 0;
}
int walk_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  static_cast<Walk*>(user)->cubic(c1->x, c1->y, c2->x, c2->y, to->x, to->y);
  return 0;
}

void take_outline(int32_t type) {
  g.contours.clear();
  g.points.clear();
  FT_Outline* o = &g.face->glyph->outline;
  if (g.face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return;
  static const FT_Outline_Funcs kFuncs = {walk_move, walk_line, walk_conic, walk_cubic, 0, 0};
  // Type 1 coordinates arrive in 26.6 form and are kept so, to be divided by 64 by the reader.
  // Type 2 coordinates are whole design units and are multiplied by 3 here.
  Walk w{type, type == 2 ? kType2Divisor : 1};
  if (FT_Outline_Decompose(o, &kFuncs, &w) != 0) {
    // A failed walk can leave part of a glyph behind, so it is dropped and the character has no
    // contours.
    g.contours.clear();
    g.points.clear();
    return;
  }
  w.close();
  // Outer contours run clockwise for the triangulator (TrueType's own
  // direction); fonts drawn the other way round have every contour reversed.
  int16_t reverse = FT_Outline_Get_Orientation(o) == FT_ORIENTATION_POSTSCRIPT ? 1 : 0;
  for (auto& c : g.contours) c.hole = reverse;
}

// The capital height of the current outline selection: the largest y of
// 'A' over contours of more than 3 points, 0 on failure.
int32_t outline_cap_height() {
  if (load_char('A') != 0) return 0;
  take_outline(g.type);
  const int div = g.type == 2 ? kType2Divisor : kType1Divisor;
  int32_t best = 0;
  for (const auto& c : g.contours) {
    // A contour repeats its first point at the end, so 3 points are two different ones and enclose
    // no area.
    if (c.count <= 3) continue;
    for (int i = 0; i < c.count; ++i) best = std::max(best, g.points[c.first + i].y / div);
  }
  return best;
}

// Rows of 'A' as a monochrome bitmap of the current selection.
int32_t bitmap_cap_height() {
  if (load_char('A') != 0) return 0;
  if (FT_Render_Glyph(g.face->glyph, FT_RENDER_MODE_MONO)) return 0;
  const FT_Bitmap& b = g.face->glyph->bitmap;
  int first = -1, last = -1;
  for (unsigned r = 0; r < b.rows; ++r) {
    const uint8_t* row = b.buffer + static_cast<int64_t>(r) * b.pitch;
    // Pixels are packed with the leftmost in the high bit: x = 10 is in byte 1 under the mask
    // 0x20. One set pixel is enough to count the row, hence the break.
    for (unsigned x = 0; x < b.width; ++x)
      if (row[x >> 3] & (0x80 >> (x & 7))) {
        if (first < 0) first = static_cast<int>(r);
        last = static_cast<int>(r);
        break;
      }
  }
  // Rows 2 to 215 give 214. A bitmap without a set pixel counts as 1, while a missing 'A' gave 0
  // above, which _itvrSetupFont treats as 1.
  return first < 0 ? 1 : last - first + 1;
}

}  // namespace

// ---- Start and stop ----

TvrStatus itvrUfstInitialize() {
  TvrFontGuard hold(itvrFontLock());
  if (!tvrGetSessionFlag(TVR_FLAG_OUTLINE_FONTS) || g.started) return TVR_OK;
  g.started = true;
  FT_Error e = FT_Init_FreeType(&g.lib);
  if (e) {
    dbg_err_warn("itvrUfstInitialize", "CGIFinit failed (status %d)", e);
    // Taken back so that a later call can try again and _itvrTtfLoad refuses to work without a
    // library.
    g.started = false;
    g.lib = nullptr;
    return TVR_FAILED;
  }
  return TVR_OK;
}

TvrStatus itvrUfstTerminate() {
  TvrFontGuard hold(itvrFontLock());
  if (!tvrGetSessionFlag(TVR_FLAG_OUTLINE_FONTS) || !g.started) return TVR_OK;
  // FT_Done_FreeType destroys the faces of its library, so ours is released first and g.face does
  // not keep pointing to it.
  drop_face();
  FT_Error e = FT_Done_FreeType(g.lib);
  if (e) {
    dbg_err_warn("itvrUfstTerminate", "failed to terminate ufst (status %d)", e);
    return TVR_FAILED;
  }
  g.lib = nullptr;
  g.started = false;
  return TVR_OK;
}

TvrStatus itvrUfstInitializeStep(TvrLibraryContext*) { return itvrUfstInitialize(); }
TvrStatus itvrUfstTerminateStep(TvrLibraryContext*) { return itvrUfstTerminate(); }

// ---- Selection ----

TvrStatus _itvrTtfLoad(const uint8_t* d, int32_t size, double z, const int32_t* w, int32_t t,
                       int16_t* symset_flag) {
  TvrFontGuard hold(itvrFontLock());
  int32_t words[4] = {0, 0, 0, 0};
  if (t == 3 && w) memcpy(words, w, sizeof words);
  // Most calls repeat the last selection, so it is compared first. Types 1 and 2 differ by point
  // size, type 3 by its words; z plays no part in the type 3 comparison. The face is tested as
  // well, because the data address alone does not show that it is still open.
  if (t == g.type && d == g.data && g.face && g.face_data == d) {
    if ((t != 3 && z == g.point_size) || (t == 3 && memcmp(words, g.words, sizeof words) == 0)) {
      if (symset_flag) *symset_flag = g.symset_flag;
      return TVR_OK;
    }
  }
  if (!g.started) {
    dbg_err_crash("_itvrTtfLoad", "Failed to load font (status %d)", 1);
    return TVR_FAILED;
  }
  FT_Error e = open_face(d, size);
  if (e) {
    dbg_err_crash("_itvrTtfLoad", "Failed to load font (status %d)", e);
    return TVR_FAILED;
  }
  // Used for type 2, which must end on the font's own units. For an em of 1000 the first attempt
  // finds 1000 instead of 2048, takes it over and repeats; the second attempt matches and leaves
  // the loop. A font of 2048 units needs one attempt.
  int32_t design = 2048;
  int symset = 0;
  for (int attempt = 1; attempt <= 2; ++attempt) {
    bool selected = false;
    for (int j = 1; j <= 2 && !selected; ++j) {
      symset = j == 1 ? TVR_SYMSET_UNICODE : TVR_SYMSET_ALT;
      e = size_face(z, words, t);
      if (e) {
        // The face stays open but may be half set up, so the remembered selection is cleared.
        // Otherwise a repeat of the former request would take the shortcut above.
        forget_selection();
        dbg_err_crash("_itvrTtfLoad", "Failed to load font (status %d)", e);
        return TVR_FAILED;
      }
      if (select_charmap(symset) == 0 && g.face->units_per_EM > 0) selected = true;
    }
    if (!selected) {
      forget_selection();
      dbg_err_crash("_itvrTtfLoad", "CGIFfont_metrics failed (status %d)", 1);
      return TVR_FAILED;
    }
    if (t == 2 && g.face->units_per_EM != design) {
      if (attempt == 2) {
        forget_selection();
        dbg_err_crash("_itvrTtfLoad", "failed to load font using font's design units");
        return TVR_FAILED;
      }
      design = g.face->units_per_EM;
      continue;
    }
    break;
  }
  // Recorded after the font has been selected in full. type has to be set before
  // outline_cap_height below, because load_char takes its load flags from it.
  g.data = d;
  g.point_size = z;
  memcpy(g.words, words, sizeof words);
  g.type = t;
  g.symset_flag = symset == TVR_SYMSET_UNICODE ? 1 : 0;
  if (symset_flag) *symset_flag = g.symset_flag;
  g.units = g.face->units_per_EM;
  if (t == 2) {
    g.top = g.face->ascender;
    g.descent = g.face->descender;
  } else {
    // Design units become pixels at 400 dpi: an ascender of 1900 on an em of 2048 at 90 points
    // gives 90 * 400 * 1900 / (2048 * 72), about 463.9. For type 2 the design values are kept as
    // they are.
    g.top = z * kDpi * g.face->ascender / (g.units * 72.0);
    g.descent = z * kDpi * g.face->descender / (g.units * 72.0);
  }
  if (t == 3) {
    g.cap_height = kBitmapCapHeight;
  } else {
    // Measuring loads 'A' into the glyph slot and replaces the last outline, so the character
    // wanted has to be loaded after the selection, not before. A font without a usable 'A' takes
    // its ascent.
    g.cap_height = outline_cap_height();
    if (g.cap_height == 0) g.cap_height = static_cast<int32_t>(g.top);
  }
  return TVR_OK;
}

TvrStatus itvrTtfGetBMCapHeight(TvrFont* f, int32_t* out) {
  TvrFontGuard hold(itvrFontLock());
  static const int32_t kReference[4] = {1200, 0, 0, 1200};
  // The reference words ask for an em of 300 rows, so the result is the height of 'A' on that em,
  // the divisor that _itvrSetupFont needs. The reference matrix mirrors the glyph vertically,
  // which does not matter when rows are counted.
  if (_itvrTtfLoad(f->memory_files[0], f->memory_file_size[0], 0, kReference, 3,
                   &f->outline_word) != TVR_OK) {
    *out = 0;
    dbg_err_crash("itvrTtfGetBMCapHeight", "Failed to load font");
    return TVR_FAILED;
  }
  *out = bitmap_cap_height();
  return TVR_OK;
}

TvrStatus itvrTtfLoadFont(TvrFont* f) {
  TvrFontGuard hold(itvrFontLock());
  return itvrTtfGetBMCapHeight(f, &f->cap_height);
}

TvrStatus _itvrSetupFont(TvrFont* f, double h, double z, int32_t t, int32_t* words) {
  // A font without a memory file returns OK and leaves the earlier selection as it is.
  if (!f->memory_files[0]) return TVR_OK;
  int32_t w[4] = {0, 0, 0, 0};
  if (t == 3) {
    // A font without 'A' has capital height 0: fall back to 1.
    double v = h * 300.0 / (f->cap_height > 0 ? f->cap_height : 1);
    const TvrTextTable* tt = f->current_table;
    double m00 = tt ? tt->m00 : 1, m10 = tt ? tt->m10 : 0, m01 = tt ? tt->m01 : 0,
           m11 = tt ? tt->m11 : -1;
    // The factor 4 matches the 1200 that stands for 300 rows. With h = 50, a cap_height of 210 and
    // the default matrix, v is 71.43 and the words are 286, 0, 0, -286. size_face makes that an em
    // of 71.5 pixels, on which the capitals are about 50 rows high.
    w[0] = static_cast<int32_t>(round_away(4 * v * m00));
    w[1] = static_cast<int32_t>(round_away(4 * v * m10));
    w[2] = static_cast<int32_t>(round_away(4 * v * m01));
    w[3] = static_cast<int32_t>(round_away(4 * v * m11));
    // The words go back to the caller because they are also the key of the bitmap cache.
    if (words) memcpy(words, w, sizeof w);
  }
  if (_itvrTtfLoad(f->memory_files[0], f->memory_file_size[0], z, w, t, &f->outline_word) !=
      TVR_OK) {
    dbg_err_crash("_itvrSetupFont", "Font initialize failed");
    return TVR_FAILED;
  }
  return TVR_OK;
}

TvrStatus _itvrTtfGenerateCharOutline(uint16_t c, TvrFont* f, int32_t t, double z,
                                      TvrScalerOutline* out, int16_t* blank) {
  TvrFontGuard hold(itvrFontLock());
  *blank = 0;
  if (_itvrSetupFont(f, 0, z, t, nullptr) != TVR_OK || !g.face) return TVR_FAILED;
  uint16_t code = c;
  int st = load_char(code);
  // A missing character is replaced by the space, and if that is missing too by 'a', which lends
  // its width but is not drawn. If the font lacks all three, the call fails below.
  if (st == TVR_SCALER_NO_GLYPH) {
    code = 32;
    st = load_char(code);
    if (st == TVR_SCALER_NO_GLYPH) {
      code = 97;
      st = load_char(code);
      if (st == 0) st = TVR_SCALER_NOTHING_TO_DRAW;
    }
  }
  if (st != 0 && st != TVR_SCALER_NOTHING_TO_DRAW) {
    dbg_err_crash("_itvrTtfGenerateCharOutline", "CGIFchar failed");
    return TVR_FAILED;
  }
  const int div = t == 2 ? kType2Divisor : kType1Divisor;
  out->x_divisor = out->y_divisor = div;
  // Taken from code after the replacement above, so a missing character has the width of the one
  // that stands in for it. It is in design units, unlike the points, and callers scale it
  // themselves.
  out->advance = design_advance(code);
  if ((st == 0 && code == 32) || st == TVR_SCALER_NOTHING_TO_DRAW) {
    *blank = 1;
    out->contour_count = 0;
    out->contours = nullptr;
    out->points = nullptr;
    return TVR_OK;
  }
  take_outline(t);
  out->contour_count = static_cast<int32_t>(g.contours.size());
  // These point into the shared scaler state and are not to be freed. They hold until the next
  // outline is taken, so the caller keeps the font lock while it reads them.
  out->contours = g.contours.data();
  out->points = g.points.data();
  return TVR_OK;
}

// ---- Outline character cache ----

int itvrTtfCacheSlot(int32_t key) {
  switch (key) {
    case 45: return 0;
    case 70: return 1;
    case 90: return 2;
    default: return 3;
  }
}

void itvrFontOutlineCachesFree(TvrFont* f) {
  TvrFontGuard hold(itvrFontLock());
  for (int k = 0; k < TVR_OUTLINE_SIZE_KEYS; ++k) {
    for (int half = 0; half < 2; ++half) {
      TvrOutlineChar** slots = f->outline_cache[k][half];
      if (!slots) continue;
      // The first table of a pair is for codes below 256 and the second for the rest, so the
      // lengths differ and must match those used in itvrTtfGetCachedChar.
      int n = half == 0 ? TVR_GLYPH_SLOTS : TVR_OUTLINE_HIGH_SLOTS;
      for (int i = 0; i < n; ++i) {
        if (!slots[i]) continue;
        if (slots[i]->triangles) rlsmem(slots[i]->triangles);
        rlsmem(slots[i]);
      }
      rlsmem(slots);
      f->outline_cache[k][half] = nullptr;
    }
  }
}

namespace {

TvrStatus fill_record(uint16_t code, TvrFont* f, int32_t key, TvrOutlineChar* r) {
  TvrScalerOutline o{};
  int16_t blank = 0;
  if (_itvrTtfGenerateCharOutline(code, f, 1, key, &o, &blank) != TVR_OK) return TVR_FAILED;
  // Brings the advance from design units to the pixels of the triangles: 1139 units of 2048 at key
  // 90 give 1139 * 90 * 400 / (2048 * 72) = 278.08, rounded to 278.
  r->advance = static_cast<double>(
      round_away(o.advance * static_cast<double>(key) * kDpi / (g.units * 72.0)));
  r->cap_height = g.cap_height;
  r->top = g.top;
  r->descent = g.descent;
  r->units_per_em = g.units;
  if (blank) {
    // A blank has a box as wide as its advance and no height, so a space still counts in the
    // extents. It is marked as filled, without triangles, and not asked for again.
    r->box[0] = 0, r->box[1] = 0, r->box[2] = static_cast<float>(r->advance), r->box[3] = 0;
    r->filled = 1;
    return TVR_OK;
  }
  contour_set* set = nullptr;
  contour_set_create(&set);
  std::vector<double> pts;
  for (int c = 0; c < o.contour_count; ++c) {
    const TvrScalerContour& ct = o.contours[c];
    if (ct.count <= 3) continue;
    pts.clear();
    int32_t lx = 0, ly = 0, fx = 0, fy = 0;
    for (int i = 0; i < ct.count; ++i) {
      const TvrScalerPoint& p = o.points[ct.first + i];
      // Type 1 outlines hold start and line points alone, since Walk has flattened the curves.
      // Another type means the state does not belong to this request; the set is freed before
      // leaving.
      if (p.type != 0 && p.type != 1) {
        contour_set_free(set);
        dbg_err_crash("itvrTtfCacheChar", "invalid outline pt");
        return TVR_FAILED;
      }
      int32_t x = p.x / o.x_divisor, y = p.y / o.y_divisor;
      if (pts.empty()) {
        fx = lx = x, fy = ly = y;
        pts.insert(pts.end(), {double(x), double(y), 0.0});
      } else if (std::abs(x - lx) > 2 || std::abs(y - ly) > 2) {
        // A point is kept when it is more than 2 pixels from the last kept one in x or y. After
        // (100, 50), the point (102, 51) is dropped and (103, 51) kept. This spares the
        // triangulator tiny edges from flattened curves.
        lx = x, ly = y;
        pts.insert(pts.end(), {double(x), double(y), 0.0});
      } else if (i == ct.count - 1) {
        // The final point closes the contour and must not be lost to the thinning, so it replaces
        // the last kept point when it lies too near to be added.
        lx = x, ly = y;
        pts[pts.size() - 3] = x, pts[pts.size() - 2] = y;
      }
    }
    // The contour is passed on open, so a last point that falls on the first is removed.
    // Afterwards 9 numbers, three points of x, y and z, are the least that can enclose an area.
    if (pts.size() > 3 && std::abs(lx - fx) <= 2 && std::abs(ly - fy) <= 2) pts.resize(pts.size() - 3);
    if (pts.size() >= 9)
      contour_set_add_contour(set, ct.hole, static_cast<int>(pts.size() / 3), pts.data());
  }
  int count = 0;
  contour_triangle* tris = nullptr;
  contour_set_triangles(set, &count, &tris);
  contour_set_free(set);
  // An inverted box means empty. It stays so when there are no triangles, and itvrTtfGetCharMinmax
  // recognises it by its left edge lying right of its right edge.
  r->box[0] = r->box[1] = 100000, r->box[2] = r->box[3] = -100000;
  if (count > 0) {
    r->triangles = static_cast<float*>(getmem(count * 6 * static_cast<int>(sizeof(float))));
    for (int i = 0; i < count; ++i) {
      for (int v = 0; v < 3; ++v) {
        float x = static_cast<float>(tris[i].p[v][0]), y = static_cast<float>(tris[i].p[v][1]);
        r->triangles[6 * i + 2 * v] = x;
        r->triangles[6 * i + 2 * v + 1] = y;
        r->box[0] = std::min(r->box[0], x), r->box[1] = std::min(r->box[1], y);
        r->box[2] = std::max(r->box[2], x), r->box[3] = std::max(r->box[3], y);
      }
    }
    r->triangle_count = count;
  }
  if (tris) XAR_FREE(&tris);
  // Set at the very end, so a character that failed on the way is tried again at the next request.
  r->filled = 1;
  return TVR_OK;
}

uint16_t scaler_code(const TvrFont* f, uint16_t code) {
  // outline_word holds the symbol set flag from _itvrTtfLoad: 1 when the font was selected through
  // its Unicode map, 0 for another map. Just in the second case is the code translated first.
  return f->outline_word == 0 ? itvrUnicodeOfCode(code) : code;
}

// Outline units to model space through the outline matrix: the matrix is in
// device orientation (y down), so its y result is negated.
void model_map(const TvrTextTable* t, double g_scale, double u, double v, double* x, double* y) {
  // Without a table the matrix is the identity with y down, so m11 is -1. The y result is then
  // -g_scale * -v, and a point above the base line stays above it.
  double m00 = t ? t->m00 : 1, m01 = t ? t->m01 : 0, m10 = t ? t->m10 : 0, m11 = t ? t->m11 : -1;
  *x = g_scale * (m00 * u + m01 * v);
  *y = -g_scale * (m10 * u + m11 * v);
}

}  // namespace

TvrStatus itvrTtfGetCachedChar(uint16_t code, TvrFont* f, int32_t key, TvrOutlineChar** out) {
  TvrFontGuard hold(itvrFontLock());
  *out = nullptr;
  uint16_t c = scaler_code(f, code);
  int slot = itvrTtfCacheSlot(key);
  int half = c < 256 ? 0 : 1;
  TvrOutlineChar**& table = f->outline_cache[slot][half];
  if (!table) {
    int n = half == 0 ? TVR_GLYPH_SLOTS : TVR_OUTLINE_HIGH_SLOTS;
    table = static_cast<TvrOutlineChar**>(getmem(n * static_cast<int>(sizeof(TvrOutlineChar*))));
  }
  // r is a reference to the table slot, so the assignment below enters the record. The slot and
  // filled are tested straight after getmem, which relies on new blocks being zeroed.
  TvrOutlineChar*& r = table[half == 0 ? c : c - 256];
  if (!r) {
    r = static_cast<TvrOutlineChar*>(getmem(sizeof(TvrOutlineChar)));
    r->box[0] = r->box[1] = 100000, r->box[2] = r->box[3] = -100000;
  }
  if (!r->filled && fill_record(c, f, key, r) != TVR_OK) return TVR_FAILED;
  *out = r;
  return TVR_OK;
}

// ---- Glyph bitmaps ----

namespace {
// Atomic because the setter does not take the font lock.
std::atomic<TvrMonochromeBitmapFn> g_bitmap_maker{nullptr};

void release_device_bitmap(TvrGlyphBitmap* r) {
  if (r && r->device_bitmap) tvri_release_device_object(r->device_bitmap);
  if (r) r->device_bitmap = 0;
}
// The record's device bitmap, made once on a window that takes them.
void make_device_bitmap(TvrPad* pad, TvrGlyphBitmap* r) {
  // Without a window nothing is made, and the record can get its device bitmap at a later hit with
  // a pad that has one. An existing bitmap is kept, so the call may be repeated.
  if (!pad || !pad->window || r->device_bitmap || !r->bits || r->rows <= 0) return;
  const int64_t bytes = int64_t{r->width / 8} * r->rows;
  tvri_create_monochrome_bitmap(pad->window->driver_window, &r->device_bitmap, r->bits,
                                static_cast<int32_t>(bytes), r->width, r->rows);
}
}  // namespace

void itvrSetMonochromeBitmapMaker(TvrMonochromeBitmapFn fn) { g_bitmap_maker = fn; }

int tvri_create_monochrome_bitmap(tvri_window* w, uintptr_t* out, const uint8_t* bits,
                                  int32_t bytes, int32_t width, int32_t rows) {
  if (!out) return 0;
  *out = 0;
  // Read once into a local, so the pointer that is tested is the one that is called even if it is
  // replaced meanwhile. The return value is 0 in each case; success shows in *out.
  const TvrMonochromeBitmapFn fn = g_bitmap_maker;
  if (fn && tvri_get_graphics_type() == TVR_GTYPE_WIN32_GDI) fn(w, out, bits, bytes, width, rows);
  return 0;
}

void itvrFontGlyphCacheFree(TvrFont* f) {
  TvrFontGuard hold(itvrFontLock());
  for (auto& s : f->glyph_slots) {
    for (int i = 0; i < s.count; ++i) {
      // The device object is known through the record alone, so it is released before the record.
      // The bits are left for the loop over the area below.
      release_device_bitmap(s.records[i]);
      rlsmem(s.records[i]);
    }
    if (s.records) rlsmem(s.records);
    s = TvrGlyphSlot{};
  }
  release_device_bitmap(f->glyph_scratch);
  if (f->glyph_scratch) rlsmem(f->glyph_scratch);
  f->glyph_scratch = nullptr;
  if (f->glyph_area) {
    for (uint8_t* b : f->glyph_area->blocks) rlsmem(b);
    delete f->glyph_area;
  }
  f->glyph_area = nullptr;
  f->glyph_bytes = 0;
}

namespace {
// Orders by the first word that differs. The records of a slot are sorted this way, and the binary
// search in itvrTtfGetCacheBitmap depends on it.
int words_compare(const int32_t* a, const int32_t* b) {
  for (int i = 0; i < 4; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}
}  // namespace

TvrStatus itvrTtfGetCacheBitmap(TvrPad* pad, uint16_t code, TvrFont* f, int32_t* w, double h,
                                TvrGlyphBitmap** out) {
  TvrFontGuard hold(itvrFontLock());
  *out = nullptr;
  uint16_t c = scaler_code(f, code);
  if (!f->glyph_area) f->glyph_area = new TvrGlyphArea;
  TvrGlyphBitmap* r = nullptr;
  // Codes above 255 are not cached: they share one scratch record that is made anew at each call.
  // A caller must be done with such a record before it asks for the next.
  if (c > 255) {
    if (!f->glyph_scratch) {
      f->glyph_scratch = static_cast<TvrGlyphBitmap*>(getmem(sizeof(TvrGlyphBitmap)));
      f->glyph_bytes += 88;
    }
    r = f->glyph_scratch;
    release_device_bitmap(r);
    // The pixel block belongs to the glyph area and would be lost to reuse if the reset wiped its
    // address, so block and capacity are carried over.
    uint8_t* bits = r->bits;
    int32_t cap = r->capacity;
    *r = TvrGlyphBitmap{};
    r->bits = bits;
    r->capacity = cap;
  } else {
    TvrGlyphSlot& s = f->glyph_slots[c];
    // Looks for the first record that is not smaller than w. On a miss lo is the place where the
    // new record keeps the slot sorted.
    int lo = 0, hi = s.count;
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      int cmp = words_compare(s.records[mid]->words, w);
      if (cmp == 0) {
        make_device_bitmap(pad, s.records[mid]);
        *out = s.records[mid];
        return TVR_OK;
      }
      if (cmp < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (s.count == s.room) {
      // The array starts at 100 places and doubles, to 200, 400 and so on.
      int room = s.room ? s.room * 2 : 100;
      s.records = static_cast<TvrGlyphBitmap**>(
          s.records ? relocmem(s.records, room * static_cast<int>(sizeof(void*)))
                    : getmem(room * static_cast<int>(sizeof(void*))));
      s.room = room;
    }
    r = static_cast<TvrGlyphBitmap*>(getmem(sizeof(TvrGlyphBitmap)));
    memcpy(r->words, w, sizeof r->words);  // the key, so the slot stays sorted
    memmove(&s.records[lo + 1], &s.records[lo], (s.count - lo) * sizeof(void*));
    s.records[lo] = r;
    ++s.count;
    f->glyph_bytes += 92;
  }
  // Setup computes the words from h and the current matrix and writes them into w. The caller must
  // have passed the same words for the search above, or the record would sit at the wrong place in
  // its slot.
  if (_itvrSetupFont(f, h, 90, 3, w) != TVR_OK) return TVR_FAILED;
  memcpy(r->words, w, sizeof r->words);
  int st = load_char(c);
  if (st == 0 && FT_Render_Glyph(g.face->glyph, FT_RENDER_MODE_MONO)) st = TVR_SCALER_NO_GLYPH;
  if (st != 0 && st != TVR_SCALER_NOTHING_TO_DRAW) {
    dbg_err_warn("itvrTtfGetCacheBitmap", "CGIFchar failed (char:%d status:%d)", c, st);
    return TVR_FAILED;
  }
  r->advance = g.units > 0 ? static_cast<double>(design_advance(c)) / g.units : 0;
  if (st == 0) {
    const FT_GlyphSlot slot = g.face->glyph;
    const FT_Bitmap& b = slot->bitmap;
    // FreeType marks the direction of the rows by the sign of the pitch. The width is counted in
    // whole bytes, padding included: a glyph 10 pixels wide with a pitch of 2 gets width 16.
    int pitch = std::abs(b.pitch);
    r->width = pitch * 8;
    r->rows = static_cast<int32_t>(b.rows);
    // Devices take row 0 as the bottom row at the anchor: FreeType's rows
    // run from the top, bitmap_top rows above the base line.
    r->x_offset = slot->bitmap_left;
    // With bitmap_top 50 and 62 rows the offset is -12, so the bottom row lies 12 rows below the
    // base line, as for a letter with a descender.
    r->y_offset = slot->bitmap_top - static_cast<int32_t>(b.rows);
    int64_t size = int64_t{pitch} * b.rows;
    if (size != 0 && size <= TVR_GLYPH_AREA_SIZE) {
      // A scratch record can reuse its block when that is large enough. A block that is too small
      // stays in the area until the cache is freed.
      if (!r->bits || r->capacity < size) {
        auto* block = static_cast<uint8_t*>(getmem(static_cast<int>(size)));
        f->glyph_area->blocks.push_back(block);
        r->bits = block;
        r->capacity = static_cast<int32_t>(size);
        f->glyph_bytes += static_cast<int32_t>(size);
      }
      // Turns the rows over: with 62 rows, source row 0 goes to row 61 and the last one to row 0.
      for (unsigned row = 0; row < b.rows; ++row)
        memcpy(r->bits + int64_t{b.rows - 1 - row} * pitch, b.buffer + int64_t{row} * b.pitch,
               pitch);
      make_device_bitmap(pad, r);
    } else if (size != 0) {
      // The record is still returned with OK, with its metrics and offsets but without new pixels.
      dbg_err_warn("itvrTtfGetCacheBitmap", "Bitmap too large");
    }
  }
  // For type 3 this is the marker kBitmapCapHeight and not a measured height, so it cannot serve
  // as a divisor for scaling.
  r->cap_height = g.cap_height;
  r->top = g.top;
  r->descent = g.descent;
  r->units_per_em = g.units;
  *out = r;
  return TVR_OK;
}

// ---- Drawing, collecting, metrics ----

TvrStatus itvrTtfProcessChar(TvrPad* pad, TvrFont* f, uint16_t code, int32_t k, double h,
                             double D, double* P, TvrTextCollect* collect, int32_t char_slot) {
  (void)D;
  (void)k;
  TvrFontGuard hold(itvrFontLock());
  TvrOutlineChar* r = nullptr;
  // Triangles are taken from the 90 point record whatever the text size, and gs scales them. With
  // a cap_height of 358 and h = 3.58, gs is 0.01.
  if (itvrTtfGetCachedChar(code, f, 90, &r) != TVR_OK) {
    dbg_err_warn("itvrTtfProcessChar", "Failed to get character cache");
    return TVR_FAILED;
  }
  double gs = h / (r->cap_height > 0 ? r->cap_height : (r->units_per_em > 0 ? r->units_per_em : 1));
  const TvrTextTable* t = f->current_table;
  if (collect) {
    TvrTextCharPolylines& cp = collect->chars[char_slot];
    // Triangles are added behind those already in the slot. A new array has room for at least one
    // entry, so a blank does not ask for an empty block.
    int base = cp.count;
    cp.arrays = static_cast<TvrTextPoints*>(
        cp.arrays ? relocmem(cp.arrays, (base + r->triangle_count) * static_cast<int>(sizeof(TvrTextPoints)))
                  : getmem(std::max(1, r->triangle_count) * static_cast<int>(sizeof(TvrTextPoints))));
    for (int i = 0; i < r->triangle_count; ++i) {
      // Each triangle gets a block of its own with three points, which passes to the collector
      // through arrays.
      auto* pts = static_cast<double*>(getmem(9 * sizeof(double)));
      for (int v = 0; v < 3; ++v) {
        double x, y;
        model_map(t, gs, r->triangles[6 * i + 2 * v], r->triangles[6 * i + 2 * v + 1], &x, &y);
        pts[3 * v] = P[0] + x, pts[3 * v + 1] = P[1] + y, pts[3 * v + 2] = P[2];
      }
      cp.arrays[base + i] = {3, pts};
    }
    cp.count = base + r->triangle_count;
  } else if (pad) {
    std::vector<double> xyz(static_cast<size_t>(r->triangle_count) * 9);
    for (int i = 0; i < r->triangle_count; ++i)
      for (int v = 0; v < 3; ++v) {
        double x, y;
        model_map(t, gs, r->triangles[6 * i + 2 * v], r->triangles[6 * i + 2 * v + 1], &x, &y);
        xyz[9 * i + 3 * v] = P[0] + x, xyz[9 * i + 3 * v + 1] = P[1] + y;
        xyz[9 * i + 3 * v + 2] = P[2];
      }
    if (r->triangle_count > 0 && itvrTextDrawTriangles(pad, xyz.data(), r->triangle_count) != TVR_OK)
      dbg_err_crash("itvrTtfProcessChar", "failed to display ttf text");
  }
  double ax, ay;
  // The advance goes through the same matrix as the shape, so P moves along a slanted or turned
  // base line too. This happens after a failed drawing as well, which keeps later characters in
  // place.
  model_map(t, gs, r->advance, 0, &ax, &ay);
  P[0] += ax;
  P[1] += ay;
  return TVR_OK;
}

TvrStatus itvrTtfCollectCharVertices(int32_t type, TvrFont* f, uint16_t code, int32_t char_index,
                                     int32_t k, double h, double* P,
                                     std::vector<TvrTextPolyline>* records) {
  (void)k;
  TvrFontGuard hold(itvrFontLock());
  uint16_t c = scaler_code(f, code);
  TvrScalerOutline o{};
  int16_t blank = 0;
  // 90 means flattened outlines in pixels, 72 design units with curves. The advance at the end
  // tells the two cases apart by this value.
  double z = type == 1 ? 90 : 72;
  if (_itvrTtfGenerateCharOutline(c, f, type == 1 ? 1 : 2, z, &o, &blank) != TVR_OK)
    return TVR_FAILED;
  // Read from the scaler state straight after the outline, while it still describes this
  // selection. Points, capital height and advance are then in the same units.
  int32_t cap = g.cap_height > 0 ? g.cap_height : (g.units > 0 ? g.units : 1);
  double gs = h / cap;
  const TvrTextTable* t = f->current_table;
  auto land = [&](const TvrScalerPoint& p, float* x, float* y) {
    double mx, my;
    model_map(t, gs, static_cast<double>(p.x) / o.x_divisor, static_cast<double>(p.y) / o.y_divisor,
              &mx, &my);
    *x = static_cast<float>(P[0] + mx);
    *y = static_cast<float>(P[1] + my);
  };
  auto near = [](float ax, float ay, float bx, float by) {
    // Coordinates are compared in steps of 0.0001, and fewer than 100 steps apart in both x and y
    // is near, so the limit is about 0.01 in model units.
    auto q = [](float v) { return static_cast<int64_t>(v / 0.0001f); };
    return std::llabs(q(ax) - q(bx)) < 100 && std::llabs(q(ay) - q(by)) < 100;
  };
  if (!blank) {
    for (int ci = 0; ci < o.contour_count; ++ci) {
      const TvrScalerContour& ct = o.contours[ci];
      if (ct.count <= 3) continue;
      std::vector<double> run;
      // The state of the open run: -1 none, 0 a start point whose kind is still open, 2 lines, 3
      // curves. A record is written when the kind changes and at the end of the contour.
      int32_t kind = -1;
      float px = 0, py = 0;
      auto flush = [&]() {
        if (kind >= 0 && !run.empty()) {
          TvrTextPolyline rec{char_index, 0, ci, kind, static_cast<int32_t>(run.size() / 3), nullptr};
          // The record gets its own copy, because run is cleared and used again for the next
          // piece.
          rec.points = static_cast<double*>(getmem(static_cast<int>(run.size() * sizeof(double))));
          memcpy(rec.points, run.data(), run.size() * sizeof(double));
          records->push_back(rec);
        }
        run.clear();
        kind = -1;
      };
      auto append = [&](float x, float y) { run.insert(run.end(), {x, y, P[2]}); };
      for (int i = 0; i < ct.count; ++i) {
        const TvrScalerPoint& p = o.points[ct.first + i];
        // A curve takes three points, so it is the last piece when its end, two places on, is the
        // last point of the contour.
        bool last = i == ct.count - 1 || (p.type == 3 && i + 2 >= ct.count - 1);
        if (p.type == 0 || p.type == 1) {
          float x, y;
          land(p, &x, &y);
          // Near points are dropped, but the first and the last are kept so that the contour still
          // starts and closes where the font has it.
          if (i != 0 && i != ct.count - 1 && near(x, y, px, py)) continue;
          px = x, py = y;
          if (kind < 0 || kind == 3) {
            flush();
            kind = p.type == 0 ? 0 : 2;
          } else if (kind == 0) {
            kind = 2;
          }
          append(x, y);
        } else if (p.type == 3) {
          if (type != 2) {
            dbg_err_crash("itvrTtfCollectCharVertices", "invalid outline pt");
            return TVR_FAILED;
          }
          if (i == 0) {
            dbg_err_crash("itvrTtfCollectCharVertices", "starting segment can not be a curve");
            return TVR_FAILED;
          }
          if (i + 2 >= ct.count) break;
          float c1x, c1y, c2x, c2y, ex, ey;
          land(o.points[ct.first + i], &c1x, &c1y);
          land(o.points[ct.first + i + 1], &c2x, &c2y);
          land(o.points[ct.first + i + 2], &ex, &ey);
          // The three points of the curve are used up here; the loop's own step passes the third.
          i += 2;
          bool e_near = near(ex, ey, px, py);
          if (e_near && !last) continue;
          // Control points that fall on the ends make the curve a straight piece. It is then
          // written as a line to its end point, so no curve record without a bend arises.
          bool degenerate = e_near ||
                            (near(px, py, c1x, c1y) && near(c1x, c1y, c2x, c2y) && near(px, py, c2x, c2y)) ||
                            (near(ex, ey, c1x, c1y) && near(c1x, c1y, c2x, c2y) && near(ex, ey, c2x, c2y)) ||
                            (near(px, py, c1x, c1y) && near(c2x, c2y, ex, ey));
          if (kind < 0) {
            dbg_err_crash("itvrTtfCollectCharVertices", "outline can not start with a curve");
            return TVR_FAILED;
          }
          if (!degenerate) {
            // Lines before a curve are written out first, and the new run starts with the last
            // point so that the two pieces join. After a lone start point the run simply becomes a
            // curve.
            if (kind == 2) {
              flush();
              kind = 3;
              append(px, py);
            } else if (kind == 0) {
              kind = 3;
            }
            append(c1x, c1y), append(c2x, c2y), append(ex, ey);
          } else {
            if (kind == 3) {
              flush();
              kind = 2;
              append(px, py);
            } else if (kind == 0) {
              kind = 2;
            }
            append(ex, ey);
          }
          px = ex, py = ey;
        }
      }
      flush();
    }
  }
  // Design units are used as they are in the 72 case. Otherwise they are brought to pixels at 400
  // dpi, without the rounding that the cached records have.
  double a = z == 72 ? o.advance : z * kDpi * o.advance / (g.units * 72.0);
  double ax, ay;
  model_map(t, gs, a, 0, &ax, &ay);
  P[0] += ax;
  P[1] += ay;
  return TVR_OK;
}

TvrStatus itvrTtfGetCharInfo(TvrFont* f, uint16_t code, int32_t k, int16_t last, double h,
                             double D, int32_t key, double* A, int32_t* descent, int32_t* top,
                             int32_t* cap) {
  (void)k;
  (void)D;
  TvrFontGuard hold(itvrFontLock());
  TvrOutlineChar* r = nullptr;
  if (itvrTtfGetCachedChar(code, f, key, &r) != TVR_OK) {
    dbg_err_warn("itvrTtfGetCharInfo", "Failed to get character cache");
    return TVR_FAILED;
  }
  // Scale divides by the capital height; a font without 'A' falls back to
  // its top, then to its units per em.
  int32_t ch = r->cap_height > 0 ? r->cap_height
                                 : (r->top >= 1 ? static_cast<int32_t>(r->top)
                                                : (r->units_per_em > 0 ? r->units_per_em : 1));
  if (cap) *cap = ch;
  if (top) *top = static_cast<int32_t>(round_away(r->top));
  // The font's descender is below the base line and so negative; callers get it as a positive
  // distance.
  if (descent) *descent = static_cast<int32_t>(std::llabs(round_away(r->descent)));
  double scale = h / ch;
  double a = r->advance;
  // The last character has no neighbour to run into, so its overhang counts: with an advance of
  // 278 and a right edge at 285 the text is 285 wide. An empty box has -100000 there and does not
  // matter.
  if (last) a = std::max(a, std::trunc(static_cast<double>(r->box[2])));
  double ax, ay;
  model_map(f->current_table, scale, a, 0, &ax, &ay);
  A[0] += ax;
  A[1] += ay;
  return TVR_OK;
}

TvrStatus itvrTtfGetCharMinmax(TvrFont* f, uint16_t code, int32_t k, double h, double D,
                               int32_t key, double* P, double* B) {
  (void)k;
  (void)D;
  TvrFontGuard hold(itvrFontLock());
  TvrOutlineChar* r = nullptr;
  if (itvrTtfGetCachedChar(code, f, key, &r) != TVR_OK) {
    dbg_err_warn("itvrTtfGetCharMinmax", "Failed to get character cache");
    return TVR_FAILED;
  }
  int32_t ch = r->cap_height > 0 ? r->cap_height
                                 : (r->top >= 1 ? static_cast<int32_t>(r->top)
                                                : (r->units_per_em > 0 ? r->units_per_em : 1));
  double scale = h / ch;
  const TvrTextTable* t = f->current_table;
  if (B) {
    // Starts inverted, so the first corner sets both limits. A character with an empty box leaves
    // B inverted, and a caller that joins boxes with min and max is not affected by it.
    B[0] = B[1] = B[2] = 999999999.9999999;
    B[3] = B[4] = B[5] = -999999999.9999999;
    if (r->box[0] <= r->box[2]) {
      const double corners[2][2] = {{r->box[0], r->box[1]}, {r->box[2], r->box[3]}};
      for (const auto& cr : corners) {
        double x, y;
        model_map(t, scale, cr[0], cr[1], &x, &y);
        x += P[0], y += P[1];
        B[0] = std::min(B[0], x), B[1] = std::min(B[1], y), B[2] = std::min(B[2], P[2]);
        B[3] = std::max(B[3], x), B[4] = std::max(B[4], y), B[5] = std::max(B[5], P[2]);
      }
    }
  }
  double ax, ay;
  model_map(t, scale, r->advance, 0, &ax, &ay);
  // P moves on after the box was placed at the old position, so a caller can walk a string by
  // passing the same P again.
  P[0] += ax;
  P[1] += ay;
  return TVR_OK;
}

// ---- Label ----

TvrStatus itvrTtfGetLabel(const wchar16* file, const uint8_t* data, int32_t size, wchar16* label) {
  TvrFontGuard hold(itvrFontLock());
  // The label is emptied first, so it is a valid string on the failure paths too.
  label[0] = 0;
  uint8_t* own = nullptr;
  if (!data) {
    int64_t n = 0;
    int rc = read_whole(wchar16_to_narrow(file), TVR_OUTLINE_FILE_MAX, &own, &n);
    // A file that cannot be opened is an expected answer and gives its own status without a
    // report. A file that is too large or read short is reported as an error.
    if (rc == 1011) return TVR_NOT_FOUND;
    if (rc != 0) {
      dbg_err_crash("itvrTtfGetLabel", "Failed to load font file");
      return TVR_FAILED;
    }
    data = own;
    size = static_cast<int32_t>(n);
  }
  TvrStatus st = TVR_OK;
  // The size of 20 points has no effect on the name; a selection is needed just to have the face
  // open.
  if (_itvrTtfLoad(data, size, 20, nullptr, 1, nullptr) != TVR_OK) {
    dbg_err_crash("itvrTtfGetLabel", "Failed to load font");
    st = TVR_FAILED;
  } else if (!g.face->family_name) {
    dbg_err_crash("itvrTtfGetLabel", "CGIFfont_metrics failed (status %d)", 1);
    st = TVR_FAILED;
  } else {
    char text[TVR_FONT_NAME_SIZE];
    // Cuts a long family name to fit the label buffer, terminator included.
    snprintf(text, sizeof text, "%s", g.face->family_name);
    std::u16string w = wchar16_from_narrow(text);
    wcopy(label, TVR_FONT_NAME_SIZE, w.c_str());
  }
  if (own) {
    // The face read from our own buffer must not outlive it.
    drop_face();
    rlsmem(own);
  }
  return st;
}

void itvrTtfForgetData(const uint8_t* data) {
  TvrFontGuard hold(itvrFontLock());
  // To be called before a font's data block is released. Otherwise the face would read freed
  // memory, and a new block at the same address would be taken for the old font by open_face.
  if (data && g.face_data == data) drop_face();
}

TvrStatus TvrFontGetTtfLabel(const wchar16* file, wchar16* label) {
  // The session flag and the gate come before the arguments, so a null pointer gives TVR_FAILED as
  // long as outline fonts are off.
  if (!tvrGetSessionFlag(TVR_FLAG_OUTLINE_FONTS) || tvrGateRead() != TVR_OK) return TVR_FAILED;
  if (!file || !label) return TVR_NULL_OUTPUT;
  return itvrTtfGetLabel(file, nullptr, 0, label);
}
