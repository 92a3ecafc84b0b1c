// Text stroking: a text drawn on an activity as strokes, filled polygons or
// glyph bitmaps, or collected as polylines.
#include <cmath>
#include <cstring>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/lang.h"
#include "coretools/wstr.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/scene/tvr_linestyle.h"
#include "tvr/tvrtoolkit/text/tvr_outline_font.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/draw/tvr_pipe_int.h"
#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/scene/tvr_primattr.h"
#include "tvr/tvrtoolkit/text/tvr_primdisp_text.h"
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/draw/tvr_stripset.h"
#include "tvr/tvrtoolkit/text/tvr_text.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// Glyphs are collected up to this number before they go to the device in one call; a shorter rest
// goes out after the last character.
constexpr int kBitmapBatch = 100;

// The drawing lists, reused from call to call (under the font lock).
TvrTextPolylineList g_lines, g_polys;

// One polyline through the multi-polyline display (attributes applied,
// clip planes and software line work honoured).
void draw_polyline(TvrPad* pad, const float* pts, int32_t count) {
  if (!pad || count < 1) return;
  const uint32_t n = static_cast<uint32_t>(count);
  itvrPrimMultiPolylineSetupAndDisplay(pad, &n, 1, pts);
}

// The display takes float triples, so the doubles are narrowed into a temporary array that lives
// until the call returns.
void draw_polyline_d(TvrPad* pad, const double* pts, int32_t count) {
  std::vector<float> f(static_cast<size_t>(count) * 3);
  for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<float>(pts[i]);
  draw_polyline(pad, f.data(), count);
}

// The triangle array belongs to this function once it is made, and is released even when drawing
// fails. A polygon that yields no triangles counts as success.
TvrStatus fill_polygon(TvrPad* pad, const double* pts, int32_t count) {
  double* tris = nullptr;
  int32_t n = 0;
  TvrStatus rc = itvrPolygonTessellate(pts, count, &tris, &n);
  if (rc == TVR_OK && n > 0) rc = itvrTextDrawTriangles(pad, tris, n);
  if (tris) rlsmem(tris);
  return rc;
}

// The frame's attributes that stroking changes, put back when it ends.
struct SavedLineState {
  // Stays null when the pad has no window, current block or frame; then nothing was saved, and
  // both set_lines and the destructor do nothing.
  TvrPad* pad = nullptr;
  int32_t color = 0;
  TvrLinestyle* style = nullptr;
  int32_t style_space = 0;
  double width = 0;
  int32_t width_space = 0;
  bool lines = false;  // line style and width changed
  explicit SavedLineState(TvrPad* p) {
    TvrSpaceFrame* f = p && p->window && p->current_block ? p->window->current_frame : nullptr;
    if (!f) return;
    pad = p;
    const TvrFrameAttributes& a = f->attributes;
    color = a.color;
    style = static_cast<TvrLinestyle*>(a.line_style);
    style_space = a.line_style_space;
    width = a.line_width;
    width_space = a.line_width_space;
  }
  // The values to restore were read in the constructor, so calling this again can't overwrite them
  // with changed ones.
  void set_lines(double w, int32_t space) {
    if (!pad) return;
    lines = true;
    itvrRenderStateSetLinestyle(pad, itvrLinestyleSolid(), TVR_SPACE_WINDOW);
    itvrRenderStateSetLineWidth(pad, w, space);
  }
  // Runs on every way out of the stroking function, early returns included. The colour is put back
  // in any case, line style and width only after set_lines.
  ~SavedLineState() {
    if (!pad) return;
    itvrRenderStateSetColor(pad, color);
    if (!lines) return;
    itvrRenderStateSetLineWidth(pad, width, width_space);
    itvrRenderStateSetLinestyle(pad, style, style_space);
  }
};

// The slot must already exist, so grow comes first. A character without polylines gets a null
// array and a count of 0.
void append_list(TvrTextCollect* out, const TvrTextPolylineList& l, int32_t slot) {
  TvrTextCharPolylines& c = out->chars[slot];
  c.count = l.used;
  c.arrays = l.used ? static_cast<TvrTextPoints*>(getmem(l.used * static_cast<int>(sizeof(TvrTextPoints))))
                    : nullptr;
  for (int i = 0; i < l.used; ++i) {
    // The arrays pass to the collection; the list keeps no pointer.
    c.arrays[i] = {l.counts[i], static_cast<double*>(l.points[i])};
    // A null pointer with capacity 0 makes itvrTextPolylineListFree skip this array and slot_for
    // allocate a new one if the list is used again.
    l.points[i] = nullptr;
    l.capacity[i] = 0;
  }
}

// Sets the array to exactly n characters and keeps the earlier ones. The new entries aren't
// cleared here, so the caller clears its slot before anything reads or frees it.
void grow(TvrTextCollect* out, int32_t n) {
  if (!out) return;
  out->chars = static_cast<TvrTextCharPolylines*>(
      out->chars ? relocmem(out->chars, n * static_cast<int>(sizeof(TvrTextCharPolylines)))
                 : getmem(n * static_cast<int>(sizeof(TvrTextCharPolylines))));
  out->count = n;
}

}  // namespace

// text points at the caller's string unless the language mode is Hebrew and the reordering
// succeeds. A failed reordering leaves the text in its given order.
TvrTextDisplayOrder::TvrTextDisplayOrder(const wchar16* t) : text(t) {
  if (t && lang_mode_is_hebrew(lang_get_mode()) && wstr_visual_order(t, &copy) && copy) text = copy;
}

// The copy goes with the object, so text must not be used after it.
TvrTextDisplayOrder::~TvrTextDisplayOrder() {
  if (copy) rlsmem(copy);
}

// xyz holds nine doubles for each triangle, three points of x, y and z. An empty input is a
// success with nothing drawn.
TvrStatus itvrTextDrawTriangles(TvrPad* pad, const double* xyz, int32_t count) {
  if (!pad || !xyz || count <= 0) return TVR_OK;
  // Every triangle a strip of three; up to 100 from the fixed table.
  static const std::vector<int32_t> kThrees(100, 3);
  std::vector<int32_t> more;
  const int32_t* threes = kThrees.data();
  if (count > 100) {
    more.assign(static_cast<size_t>(count), 3);
    threes = more.data();
  }
  std::vector<double*> items(static_cast<size_t>(count));
  // Each strip gets a pointer into the caller's array instead of a copy: triangle 2 starts at
  // double 18. The array therefore has to stay in place until the strips are built.
  for (int32_t i = 0; i < count; ++i) items[i] = const_cast<double*>(xyz + 9 * i);
  TvrPrimAttrArray desc{};
  desc.directives = 0x10000;
  desc.flags = TVR_ATT_POSITIONS;
  desc.positions = items.data();
  TvrStripAttributes sa{};
  TvrStatus rc = itvrStripAttributesFromAttrArray(&desc, count, threes, &sa);
  TvrTriStripSet* strips = nullptr;
  if (rc == TVR_OK) {
    TvrStripOptions o{};
    o.solid_id = -1;
    o.real_faces = 3;
    o.size_factor = 10;
    rc = itvrPrimdataRecTriStripSetWithAtt(nullptr, &o, count, threes, &sa, &strips);
  }
  if (rc != TVR_OK || !strips) {
    dbg_err_crash("itvrStrokeText", "failed to create tristripsetwithatt");
  } else if (itvrPrimTriStripSetDisplay(strips, pad) != 0) {
    dbg_err_crash("itvrStrokeText", "failed to display filled text");
  }
  // Reached after failures too, so the record and the attributes are released on every path once
  // they have been set up.
  itvrPrimTriStripSetFreeRecord(&strips);
  itvrStripAttributesFree(&sa);
  return rc;
}

// Draws on pad when both collections are null, or fills both when both are given; one alone is
// refused. pos is moved along as characters are placed, so it ends where a following text could
// start, except for greeked text, which leaves it unchanged. While collecting, pad may be null and
// the render state isn't touched.
TvrStatus itvrStrokeTextWith(TvrPad* pad, double D, const TvrTextAttrs* a, const wchar16* text,
                             double* pos, TvrTextCollect* polylines, TvrTextCollect* polygons) {
  if ((polylines == nullptr) != (polygons == nullptr)) {
    dbg_err_crash("itvrStrokeText", "invalid args");
    return TVR_INVALID;
  }
  if (!a || !a->font || !text || !pos) return TVR_INVALID;
  const TvrTextDisplayOrder ordered(text);
  text = ordered.text;
  const bool collecting = polylines != nullptr;
  if (!collecting && !pad) return TVR_NOT_SUPPORTED;
  // Held to the end because the font tables and the shared lists g_lines and g_polys change with
  // each character.
  TvrFontGuard hold(itvrFontLock());
  TvrFont* font = a->font;
  TvrFontMgr* m = itvrFontMgr();
  TvrFont* dflt = m ? m->default_font : nullptr;
  const double h = a->height;
  // Drawing happens in the text colour; colour, line style and width come
  // back as they were.
  SavedLineState saved(collecting ? nullptr : pad);
  if (!collecting) itvrRenderStateSetColor(pad, a->color);
  // Greeking: a text too small to read is drawn as its box.
  if (!collecting && m && h * a->frame_scale <= m->greek_height) {
    double corners[12], bh = 0;
    itvrTextLayoutScaled(D, text, font, pos, h, a->rotation, a->slant, a->width_factor,
                         a->mirrored, nullptr, corners, nullptr, &bh);
    // The nominal height only admits a text to this test; the measured box height decides. A
    // slanted or deep text whose box is higher than the limit is still drawn in full.
    if (bh * a->frame_scale <= m->greek_height) {
      float box[15];
      // The first corner is repeated so that the polyline closes: four corners make five points.
      const int order[5] = {0, 1, 2, 3, 0};
      for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 3; ++j) box[3 * i + j] = static_cast<float>(corners[3 * order[i] + j]);
      saved.set_lines(0.0, TVR_SPACE_WINDOW);
      draw_polyline(pad, box, 5);
      return TVR_OK;
    }
  }
  bool bitmaps = false;
  // Glyph bitmaps serve small text, up to 8.0 after scaling, from a font with a TTF file. They
  // need D above 0, because the glyph offsets are divided by D further down.
  if (!collecting && font->p_ttf_file_name && h * a->frame_scale <= 8.0) {
    if (a->frame_rotated)
      dbg_err_warn("itvrStrokeText", "Detected X/Y Axis rotation; switching to rendering polygons");
    else
      bitmaps = D > 0;
  }
  if (!collecting && !bitmaps) saved.set_lines(a->thickness, a->thickness_space);
  double base[6];
  bool have_base = false;
  // The layout gives the base line of the mirrored text. Moving pos to its far end lets the
  // backward steps of the mirrored table bring the characters back over the wanted area. base is
  // measured before pos changes, so it also serves the underline.
  if (a->mirrored) {
    itvrTextLayoutScaled(D, text, font, pos, h, a->rotation, a->slant, a->width_factor, 1, nullptr,
                         nullptr, base, nullptr);
    pos[0] += base[3] - base[0];
    pos[1] += base[4] - base[1];
    have_base = true;
  } else if (a->underlined) {
    itvrTextLayoutScaled(D, text, font, pos, h, a->rotation, a->slant, a->width_factor, 0, nullptr,
                         nullptr, base, nullptr);
    have_base = true;
  }
  // Without mirror or underline no layout has run yet, so the table is selected here. The default
  // font's table follows because itvrStrokeCharFind may take strokes and table from there.
  _itvrTexttableUpdate(font, h, a->rotation, a->slant, a->width_factor, a->mirrored);
  if (dflt && dflt != font)
    _itvrTexttableUpdate(dflt, h, a->rotation, a->slant, a->width_factor, a->mirrored);
  int32_t words[4] = {0, 0, 0, 0};
  double A = 0;
  if (bitmaps) {
    _itvrSetupFont(font, h * D, 90, 3, words);
    // A cap height of 0 or less is replaced by 1, so the factor stays finite. A is applied to the
    // glyph advances below.
    A = 300.0 * h / (font->cap_height > 0 ? font->cap_height : 1);
    // The text colour and the other pending changes reach the device
    // before the first batch of glyphs.
    tvri_pipe::apply_attributes(pad, 0xe1673u);
  }
  std::vector<TvrGlyphBitmap> batch;
  std::vector<double> batch_pos;
  // batch and batch_pos run in parallel, one glyph to three doubles, so they are cleared together.
  // On a device without draw_bitmaps the glyphs are dropped.
  auto flush = [&]() {
    if (!batch.empty() && pad && pad->ops.draw_bitmaps)
      pad->ops.draw_bitmaps(pad, static_cast<int32_t>(batch.size()), batch_pos.data(), batch.data());
    batch.clear();
    batch_pos.clear();
  };
  int32_t hint = TVR_TEXT_RUN_AUTO;
  int32_t index = 0;
  for (const wchar16* p = text; *p; ++p) {
    if (*p == 1 || *p == 2) {
      hint = *p == 1 ? TVR_TEXT_RUN_UNICODE : TVR_TEXT_RUN_AUTO;
      continue;
    }
    uint16_t code;
    int32_t k;
    int16_t outline;
    itvrTextClassifyChar(font, hint, *p, &code, &k, &outline);
    // Slots count characters and not run marks: A, mark 1, B gives slots 0 and 1.
    const int32_t slot = index++;
    if (collecting) {
      // Both collections grow together, so a slot number means the same character in each, even if
      // one of the two stays empty there.
      grow(polylines, index);
      grow(polygons, index);
      polylines->chars[slot] = {};
      polygons->chars[slot] = {};
    }
    if (outline && bitmaps) {
      TvrGlyphBitmap* g = nullptr;
      if (itvrTtfGetCacheBitmap(pad, code, font, words, h * D, &g) == TVR_OK && g) {
        // The glyph is copied into the batch, and its offset goes from device size to text units:
        // 5 at D 10 becomes 0.5. A glyph that can't be had is skipped and pos stays where it was.
        batch.push_back(*g);
        batch_pos.insert(batch_pos.end(),
                         {pos[0] + g->x_offset / D, pos[1] + g->y_offset / D, pos[2]});
        const TvrTextTable* t = font->current_table;
        pos[0] += t->col_x[k][1] * g->advance * A;
        pos[1] += t->col_y[k][1] * g->advance * A;
        if (batch.size() == kBitmapBatch) flush();
      }
      continue;
    }
    if (outline) {
      if (itvrTtfProcessChar(pad, font, code, k, h, D, pos, polygons, slot) != TVR_OK)
        dbg_err_warn("itvrStrokeText", "failed to process true type font character");
      continue;
    }
    if (collecting) {
      // Fresh lists for each character, since their point arrays are handed to the collections.
      // Freeing them afterwards releases the index arrays and whatever wasn't handed over.
      TvrTextPolylineList lines{}, polys{};
      itvrStrokeChar(font, code, k, pos, nullptr, 0, nullptr, &lines, &polys);
      append_list(polylines, lines, slot);
      append_list(polygons, polys, slot);
      itvrTextPolylineListFree(&lines);
      itvrTextPolylineListFree(&polys);
      continue;
    }
    // With float_points set the lines come as floats, but polygons are stored as doubles in any
    // case. The casts in the two loops below depend on that.
    itvrStrokeChar(font, code, k, pos, nullptr, 1, nullptr, &g_lines, &g_polys);
    for (int i = 0; i < g_lines.used; ++i) {
      // itvrStrokeChar drops points beyond the maximum, so a run of that length may be cut short;
      // it is reported and not drawn.
      if (g_lines.counts[i] >= TVR_TEXT_POLYLINE_MAX) {
        dbg_err_crash("itvrStrokeText", "text polyline has too many points");
        continue;
      }
      draw_polyline(pad, static_cast<const float*>(g_lines.points[i]), g_lines.counts[i]);
    }
    for (int i = 0; i < g_polys.used; ++i) {
      const auto* pts = static_cast<const double*>(g_polys.points[i]);
      if (fill_polygon(pad, pts, g_polys.counts[i]) != TVR_OK)
        dbg_err_crash("itvrStrokeText", "failed to display filled text");
      // The border is drawn over the filled area as well, so the text's line thickness shows on
      // filled characters too.
      draw_polyline_d(pad, pts, g_polys.counts[i]);
    }
  }
  flush();
  // Uses the base line measured before pos started to move; pos itself is at the far end of the
  // text by now.
  if (!collecting && a->underlined && have_base) {
    double u[6];
    if (itvrTextComputeUnderline(base, u) == TVR_OK) {
      float f[6];
      for (int i = 0; i < 6; ++i) f[i] = static_cast<float>(u[i]);
      draw_polyline(pad, f, 2);
    }
  }
  return TVR_OK;
}

// Answers for the matrix as it stands and doesn't update it. Without a window, pad or block the
// answer is false. Entries that mix x and y beyond 1e-9 count as a turn.
bool itvrTextFrameRotated(const TvrWindow* window) {
  const TvrPad* pad = window ? window->current : nullptr;
  if (!pad || !pad->current_block) return false;
  // Glyph bitmaps stand upright on the device: any turn of the X/Y axes, or
  // a mirror, needs the polygons.
  const double(*m)[4] = pad->current_block->model_to_device.matrix;
  return std::fabs(m[0][1]) > 1e-9 || std::fabs(m[1][0]) > 1e-9 || m[0][0] < 0 || m[1][1] < 0;
}

// Gathers into a local and writes out at the end, so a failure leaves out untouched. The font can
// still be null on success, when the frame has none and there is no default.
TvrStatus itvrTextAttrsOfFrame(TvrWindow* window, TvrTextAttrs* out) {
  if (!window || !window->current_frame || !out) return TVR_INVALID;
  const TvrFrameAttributes& f = window->current_frame->attributes;
  TvrTextAttrs a{};
  a.font = f.font;
  if (!a.font) {
    TvrFontMgr* m = itvrFontMgr();
    a.font = m ? m->default_font : nullptr;
  }
  a.height = f.text_height;
  a.thickness = f.text_thickness;
  a.thickness_space = f.text_thickness_space;
  a.rotation = f.text_rotation;
  a.slant = f.text_slant;
  a.width_factor = f.text_width_factor;
  a.mirrored = f.text_mirrored;
  a.underlined = f.text_underlined;
  a.color = f.text_color;
  // itvrTextDeviceScale updates the composite matrix, and itvrTextFrameRotated then reads it. The
  // other way round the rotation test could see an old matrix.
  a.frame_scale = itvrTextDeviceScale(window);
  a.frame_rotated = itvrTextFrameRotated(window) ? 1 : 0;
  *out = a;
  return TVR_OK;
}

// Takes the attributes from the window's current frame and uses the device scale as D. Collecting
// works without a pad, drawing needs one with a current block.
TvrStatus itvrStrokeText(TvrWindow* window, const wchar16* text, double* position,
                         TvrTextCollect* polylines, TvrTextCollect* polygons) {
  if ((polylines == nullptr) != (polygons == nullptr)) {
    dbg_err_crash("itvrStrokeText", "invalid args");
    return TVR_INVALID;
  }
  TvrTextAttrs a{};
  TvrStatus rc = itvrTextAttrsOfFrame(window, &a);
  if (rc != TVR_OK) return rc;
  // Neither a font nor a default font: nothing to draw with.
  if (!a.font) return TVR_OK;
  TvrPad* pad = window->current;
  if (!polylines && (!pad || !pad->current_block)) return TVR_NOT_SUPPORTED;
  return itvrStrokeTextWith(pad, a.frame_scale, &a, text, position, polylines, polygons);
}

// Frees points, then arrays, then characters, as each level is reached through the next. The
// collection ends up empty, so a second call does nothing.
void itvrTextPolylinesFree(TvrTextCollect* c) {
  if (!c) return;
  for (int i = 0; i < c->count; ++i) {
    for (int j = 0; j < c->chars[i].count; ++j)
      if (c->chars[i].arrays[j].points) rlsmem(c->chars[i].arrays[j].points);
    if (c->chars[i].arrays) rlsmem(c->chars[i].arrays);
  }
  if (c->chars) rlsmem(c->chars);
  *c = TvrTextCollect{};
}

// Gives one record for each polyline, with the character index, a number within the character and
// a kind: 1 for lines, 2 for polygons or triangles, 0 for a character without any. mode matters
// for outline characters, where 3 asks for triangles. The caller owns the records and their points
// and gives them back with TvrTextPolylineSetFree.
TvrStatus TvrFontTextToPolylines(const TvrTextRequest* r, int32_t mode, int32_t* count,
                                 TvrTextPolyline** records) {
  if (!r || !r->text || mode < 1 || mode > 3) return TVR_INVALID;
  if (!r->font || tvrGateRead() != TVR_OK) return TVR_FAILED;
  TvrStatus rc = itvrObjectCheckReadable(r->font, TVR_T_FONT);
  if (rc != TVR_OK) return rc;
  if (!count || !records) return TVR_NULL_OUTPUT;
  TvrFontGuard hold(itvrFontLock());
  TvrFont* font = r->font;
  const TvrTextDisplayOrder ordered(r->text);
  const wchar16* text = ordered.text;
  double P[3] = {r->origin[0], r->origin[1], r->origin[2]};
  if (r->mirrored) {
    double base[6];
    itvrTextLayoutScaled(0, text, font, P, r->height, r->angle, r->slant, r->width_factor, 1,
                         nullptr, nullptr, base, nullptr);
    P[0] += base[3] - base[0];
    P[1] += base[4] - base[1];
  }
  _itvrTexttableUpdate(font, r->height, r->angle, r->slant, r->width_factor, r->mirrored);
  TvrFontMgr* m = itvrFontMgr();
  if (m && m->default_font && m->default_font != font)
    _itvrTexttableUpdate(m->default_font, r->height, r->angle, r->slant, r->width_factor,
                         r->mirrored);
  std::vector<TvrTextPolyline> out;
  // number runs on from the lines to the polygons of a character: two lines and one polygon get 0,
  // 1 and 2. Clearing the list's pointers hands the arrays over, so freeing the list leaves them
  // alone.
  auto take = [&](int32_t index, int32_t fixed, int32_t kind, const TvrTextPolylineList& l, int32_t* number) {
    for (int i = 0; i < l.used; ++i) {
      out.push_back({index, fixed, (*number)++, kind, l.counts[i], static_cast<double*>(l.points[i])});
      l.points[i] = nullptr;
      l.capacity[i] = 0;
    }
  };
  int32_t hint = TVR_TEXT_RUN_AUTO;
  int32_t index = 0;
  rc = TVR_OK;
  for (const wchar16* p = text; *p && rc == TVR_OK; ++p) {
    if (*p == 1 || *p == 2) {
      hint = *p == 1 ? TVR_TEXT_RUN_UNICODE : TVR_TEXT_RUN_AUTO;
      continue;
    }
    uint16_t code;
    int32_t k;
    int16_t outline;
    itvrTextClassifyChar(font, hint, *p, &code, &k, &outline);
    const size_t before = out.size();
    if (outline && mode == 3) {
      TvrTextCollect tris{};
      // One character at a time is collected, so one cleared slot is enough and the slot number is
      // 0.
      grow(&tris, 1);
      tris.chars[0] = {};
      rc = itvrTtfProcessChar(nullptr, font, code, k, r->height, 0, P, &tris, 0);
      for (int i = 0; i < tris.chars[0].count; ++i) {
        TvrTextPoints& t = tris.chars[0].arrays[i];
        out.push_back({index, 0, i, 2, t.count, t.points});
        // The points now belong to the record; cleared here, they survive the release of the
        // collection.
        t.points = nullptr;
      }
      itvrTextPolylinesFree(&tris);
    } else if (outline) {
      rc = itvrTtfCollectCharVertices(mode, font, code, index, k, r->height, P, &out);
    } else {
      TvrTextPolylineList lines{}, polys{};
      int16_t fixed = 0;
      itvrStrokeChar(font, code, k, P, nullptr, 0, &fixed, &lines, &polys);
      int32_t number = 0;
      take(index, fixed, 1, lines, &number);
      take(index, fixed, 2, polys, &number);
      itvrTextPolylineListFree(&lines);
      itvrTextPolylineListFree(&polys);
    }
    // A character that gave nothing still gets a record of kind 0 with null points, so no index is
    // missing from the result.
    if (out.size() == before) out.push_back({index, 0, 0, 0, 0, nullptr});
    ++index;
  }
  // On failure the points gathered so far are released, and count and records keep what the caller
  // had in them.
  if (rc != TVR_OK) {
    for (auto& rec : out)
      if (rec.points) rlsmem(rec.points);
    return rc;
  }
  *count = static_cast<int32_t>(out.size());
  *records = nullptr;
  if (!out.empty()) {
    *records = static_cast<TvrTextPolyline*>(
        getmem(static_cast<int>(out.size() * sizeof(TvrTextPolyline))));
    // The copy carries the point pointers across, and with them the ownership; the vector doesn't
    // free them.
    memcpy(*records, out.data(), out.size() * sizeof(TvrTextPolyline));
  }
  return TVR_OK;
}

// count has to be the one returned with the records, since it decides how many point arrays are
// released. A null array is accepted, and the pointer is cleared, so a repeated call does no harm.
TvrStatus TvrTextPolylineSetFree(TvrTextPolyline** records, int32_t count) {
  if (tvrGateChange() != TVR_OK) return TVR_FAILED;
  if (!records) return TVR_NULL_OUTPUT;
  if (*records) {
    for (int32_t i = 0; i < count; ++i)
      if ((*records)[i].points) rlsmem((*records)[i].points);
    rlsmem(*records);
  }
  *records = nullptr;
  return TVR_OK;
}
