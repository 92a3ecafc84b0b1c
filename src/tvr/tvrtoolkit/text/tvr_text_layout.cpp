// Text layout: box, base line, box height and end point in one pass; text
// extents, underline and the boxes used for picking and outlines.
#include <algorithm>
#include <cmath>

#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/text/tvr_outline_font.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/text/tvr_text.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Remembers the row that reaches farthest from the base line, with the table and codeset it
// belongs to, because stroke and outline characters in one text have different row steps. value
// serves the comparison; offset works from row.
struct Tracker {
  bool set = false;
  int row = 0;
  double value = 0;
  const TvrTextTable* table = nullptr;
  int codeset = 0;
  bool outline = false;
  double u = 0;  // outline: height / units
  // With sigma 1 the greatest v wins, with -1 the least: 2 followed by 3 keeps 3 or 2. The 1e-9
  // margin lets the first of equal rows stay.
  void offer(int r, double v, const TvrTextTable* t, int k, bool o, double uu, double sigma) {
    if (!set || (v - value) * sigma > 1e-9) {
      set = true, row = r, value = v, table = t, codeset = k, outline = o, u = uu;
    }
  }
  // An outline row is multiplied by the table's step 1 and by u, the size of a font unit. A stroke
  // row is looked up directly, as its steps already include the text height. With nothing offered
  // the offset is zero.
  void offset(double* x, double* y) const {
    *x = *y = 0;
    if (!set || !table) return;
    if (outline) {
      *x = u * row * table->row_x[codeset][1];
      *y = u * row * table->row_y[codeset][1];
    } else {
      int r = std::clamp(row, 0, TVR_TEXT_GRID - 1);
      *x = table->row_x[codeset][r];
      *y = table->row_y[codeset][r];
    }
  }
};

}  // namespace

double itvrTextDeviceScale(TvrWindow* window) {
  // The length of the first row of the current render state's model-to-
  // device matrix over the window's pixels-to-units factor; 0 without a
  // window, an activity or a render state.
  if (!window || !window->current || !window->current->current_block) return 0.0;
  itvrRenderStateUpdateComposite(window->current);
  const double(*m)[4] = window->current->current_block->model_to_device.matrix;
  const double units = window->matrices.from_device.matrix[0][0];
  if (units == 0) return 0.0;
  // A row of (3, 4, 0) has length 5, and a factor of 0.5 makes that 10. Taking the length keeps
  // the scale independent of a turn of the view.
  return std::sqrt(m[0][0] * m[0][0] + m[0][1] * m[0][1] + m[0][2] * m[0][2]) / units;
}

// A limit belongs to the step above it: size 10 gives 45, 70 gives 70 and 125 gives 90.
int32_t itvrTextQualityForSize(double size) {
  if (size < 10) return 20;
  if (size < 70) return 45;
  if (size < 125) return 70;
  return 90;
}

// Sums the characters' advances from S, tracks the farthest rows below and above the base line,
// and builds the box from both. font must not be null; a null text measures like an empty one.
// Output pointers may be null. corners takes 12 doubles: start and end below the base line, then
// end and start above it. A character that can't be measured is left out and the status stays
// TVR_OK.
TvrStatus itvrTextLayoutScaled(double D, const wchar16* text, TvrFont* font, const double* S,
                               double h, double angle, double slant, double wf, int16_t mirrored,
                               double* end, double* corners, double* base, double* box_height) {
  // The tables are shared through font->current_table, so the lock covers the whole pass.
  // _itvrTexttableUpdate takes it again inside, so one thread must be able to hold it twice.
  TvrFontGuard hold(itvrFontLock());
  _itvrTexttableUpdate(font, h, angle, slant, wf, mirrored);
  if (box_height) *box_height = 0;
  // Between 90 and 270 degrees the text's up direction has a negative y. At 180 degrees a row 20
  // high lies at -20 and has to beat one at -10.
  const double sigma = (angle > kPi / 2 && angle < 3 * kPi / 2) ? -1 : 1;
  const int32_t quality = D == 0 ? 90 : itvrTextQualityForSize(h * D);
  TvrFontMgr* m = itvrFontMgr();
  TvrFont* dflt = m ? m->default_font : nullptr;
  bool default_updated = false;
  Tracker bottom, top;
  double acc[3] = {0, 0, 0};
  int last_gap = 0;
  const TvrTextTable* last_table = font->current_table;
  int last_codeset = 0;
  int32_t hint = TVR_TEXT_RUN_AUTO;
  for (const wchar16* p = text; p && *p; ++p) {
    if (*p == 1) {
      hint = TVR_TEXT_RUN_UNICODE;
      continue;
    }
    if (*p == 2) {
      hint = TVR_TEXT_RUN_AUTO;
      continue;
    }
    uint16_t code;
    int32_t k;
    int16_t outline;
    itvrTextClassifyChar(font, hint, *p, &code, &k, &outline);
    TvrStrokeLookup l{};
    if (!outline) {
      itvrStrokeCharFind(font, code, k, &l);
      // The default font's table is selected when the first character falls back to it, once per
      // call. The lookup is then repeated, because the first one returned the table that was
      // current before.
      if (l.fell_back && dflt && !default_updated) {
        default_updated = true;
        _itvrTexttableUpdate(dflt, h, angle, slant, wf, mirrored);
        itvrStrokeCharFind(font, code, k, &l);
      }
      // A character of a Unicode run has codeset 4 and isn't classed as outline. If that codeset
      // has no strokes and the font has a TTF file, it is measured as an outline in codeset 0,
      // which fill_table fills for such fonts.
      if (!l.offset && !font->codesets[k].stroke && font->p_ttf_file_name) {
        outline = 1;
        k = 0;
      }
    }
    if (outline) {
      int32_t descent = 0, top_row = 0, cap = 1;
      bool last = p[1] == 0;
      if (itvrTtfGetCharInfo(font, code, k, last, h, D, quality, acc, &descent, &top_row, &cap) !=
          TVR_OK)
        continue;
      const TvrTextTable* t = font->current_table;
      if (!t) continue;
      // With h 2 and cap 1000 a font unit is 0.002, so at a row step of 1 a descent of 200 lies
      // 0.4 from the base line.
      double u = h / cap;
      bottom.offer(descent, u * descent * t->row_y[k][1], t, k, true, u, sigma);
      top.offer(top_row, u * top_row * t->row_y[k][1], t, k, true, u, sigma);
      last_gap = 0;
      last_table = t;
      last_codeset = k;
      continue;
    }
    const TvrFontCodeset* r = l.rec;
    const TvrTextTable* t = l.table;
    if (!t || !r) continue;
    int kk = l.codeset;
    // The ratio weighs a row in the comparison alone; the chosen row's offset is read from the
    // table without it.
    double ratio = r->spec_height
                       ? static_cast<double>(r->size[1] - r->base_offset - r->ascender) / r->spec_height
                       : 0;
    int brow = r->base_offset, trow = r->size[1] - r->base_offset;
    bottom.offer(brow, ratio * t->row_y[kk][std::min(brow, TVR_TEXT_GRID - 1)], t, kk, false, 0, sigma);
    top.offer(trow, ratio * t->row_y[kk][std::min(trow, TVR_TEXT_GRID - 1)], t, kk, false, 0, sigma);
    int adv = itvrStrokeCharAdvance(l);
    acc[0] += t->col_x[kk][adv];
    acc[1] += t->col_y[kk][adv];
    last_gap = r->gap;
    last_table = t;
    last_codeset = kk;
  }
  // T includes the gap after a last stroke character. G takes that gap off the box and the base
  // line, but not off the end point.
  double T[3] = {S[0] + acc[0], S[1] + acc[1], S[2]};
  double G[2] = {0, 0};
  if (last_table) {
    G[0] = last_table->col_x[last_codeset][last_gap];
    G[1] = last_table->col_y[last_codeset][last_gap];
  }
  double bo[2], to[2];
  bottom.offset(&bo[0], &bo[1]);
  top.offset(&to[0], &to[1]);
  double b_start[3] = {S[0], S[1], S[2]};
  double b_end[3] = {T[0] - G[0], T[1] - G[1], S[2]};
  double c[4][3] = {
      {S[0] - bo[0], S[1] - bo[1], S[2]},
      {T[0] - bo[0] - G[0], T[1] - bo[1] - G[1], S[2]},
      {T[0] - G[0] + to[0], T[1] - G[1] + to[1], S[2]},
      {S[0] + to[0], S[1] + to[1], S[2]},
  };
  double bh;
  // A slanted text gives a parallelogram, which is widened to the rectangle round it. Corners
  // (0,0), (10,0), (12,4), (2,4) have hh 4 and a positive cross_z, so the upper start moves to
  // (0,4) and the lower end to (12,0).
  if (slant != 0) {
    double nx = c[1][0] - c[0][0], ny = c[1][1] - c[0][1];
    double len = std::hypot(nx, ny);
    if (len > 0) nx /= len, ny /= len;
    else nx = 1, ny = 0;
    double px = -ny, py = nx;
    double dx = c[3][0] - c[0][0], dy = c[3][1] - c[0][1];
    double hh = px * dx + py * dy;
    bh = std::fabs(hh);
    double cross_z = dx * py - dy * px;
    if (cross_z > 0) {
      c[3][0] = c[0][0] + hh * px, c[3][1] = c[0][1] + hh * py;
      c[1][0] = c[2][0] - hh * px, c[1][1] = c[2][1] - hh * py;
    } else if (cross_z < 0) {
      c[0][0] = c[3][0] - hh * px, c[0][1] = c[3][1] - hh * py;
      c[2][0] = c[1][0] + hh * px, c[2][1] = c[1][1] + hh * py;
    }
  } else {
    bh = std::hypot(c[3][0] - c[0][0], c[3][1] - c[0][1]);
  }
  // Mirrored tables step backwards: with S at x 5, a text 4 wide runs to x 1. The box is moved to
  // cover 5 to 9 and the base line ends at 9. Callers add that base vector to their start and then
  // draw back towards S.
  if (mirrored) {
    double mx = S[0] - b_end[0], my = S[1] - b_end[1];
    for (auto& q : c) q[0] += mx, q[1] += my;
    b_end[0] = 2 * S[0] - b_end[0];
    b_end[1] = 2 * S[1] - b_end[1];
  }
  if (end) end[0] = T[0], end[1] = T[1], end[2] = T[2];
  if (corners)
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 3; ++j) corners[3 * i + j] = c[i][j];
  if (base) {
    for (int j = 0; j < 3; ++j) base[j] = b_start[j], base[3 + j] = b_end[j];
  }
  if (box_height) *box_height = bh;
  return TVR_OK;
}

TvrStatus itvrTextLayout(TvrWindow* window, const wchar16* text, TvrFont* font, const double* S,
                         double h, double angle, double slant, double wf, int16_t mirrored,
                         double* end, double* corners, double* base, double* box_height) {
  return itvrTextLayoutScaled(itvrTextDeviceScale(window), text, font, S, h, angle, slant, wf,
                              mirrored, end, corners, base, box_height);
}

TvrStatus TvrFontGetTextExtent(const wchar16* text, TvrFont* font, double h, double angle,
                               double slant, double wf, int16_t mirrored, double* corners) {
  TvrTextRequest r{text, font, {0, 0, 0}, h, angle, slant, wf, mirrored};
  if (!font || tvrGateRead() != TVR_OK) return TVR_FAILED;
  return itvrTextExtent(&r, corners);
}

TvrStatus itvrTextExtent(const TvrTextRequest* r, double* corners) {
  if (!r) return TVR_INVALID;
  TvrStatus rc = itvrObjectCheckReadable(r->font, TVR_T_FONT);
  if (rc != TVR_OK) return rc;
  if (!r->text) return TVR_INVALID;
  if (!corners) return TVR_NULL_OUTPUT;
  const double origin[3] = {0, 0, 0};
  // The object may own the reordered text, so it has to live until the layout is done.
  const TvrTextDisplayOrder ordered(r->text);
  return itvrTextLayoutScaled(0, ordered.text, r->font, origin, r->height, r->angle, r->slant,
                              r->width_factor, r->mirrored, nullptr, corners, nullptr, nullptr);
}

// Shifts the base line by 0.008 to the right of the writing direction: down at 0 degrees, towards
// positive x at 90. The distance doesn't depend on the text height.
TvrStatus itvrTextComputeUnderline(const double* base, double* out) {
  double vx = base[3] - base[0], vy = base[4] - base[1];
  if (std::hypot(vx, vy) <= 1e-9) {
    for (int i = 0; i < 6; ++i) out[i] = 0;
    return TVR_FAILED;
  }
  double a = std::atan2(vy, vx);
  if (a < 0) a += 2 * kPi;
  double ox = 0.008 * std::sin(a), oy = -0.008 * std::cos(a);
  if (std::fabs(a) <= 1e-9) ox = 0, oy = -0.008;
  out[0] = base[0] + ox, out[1] = base[1] + oy, out[2] = 0;
  out[3] = base[3] + ox, out[4] = base[4] + oy, out[5] = 0;
  return TVR_OK;
}

TvrStatus TvrTextGetUnderline(const double* base, double* out) {
  if (tvrGateRead() != TVR_OK || !itvrGetContext()) return TVR_NOT_STARTED;
  if (!base || !out) return TVR_NULL_OUTPUT;
  return itvrTextComputeUnderline(base, out);
}

// The box starts inverted and stays so for a null font or text, or when no character leaves a
// mark. Callers have to test for that before they use it.
void itvrVykFonttxtGettextminmaxLow(const wchar16* text, TvrFont* font, double h, double angle,
                                    double slant, double wf, int16_t mirrored, int16_t underlined,
                                    const double* position, double* box) {
  box[0] = box[1] = box[2] = 999999999.9999999;
  box[3] = box[4] = box[5] = -999999999.9999999;
  if (!font || !text) return;
  const TvrTextDisplayOrder ordered(text);
  text = ordered.text;
  TvrFontGuard hold(itvrFontLock());
  double P[3] = {position[0], position[1], position[2]};
  double base[6];
  bool have_base = false;
  if (mirrored) {
    itvrTextLayoutScaled(0, text, font, P, h, angle, slant, wf, 1, nullptr, nullptr, base, nullptr);
    P[0] += base[3] - base[0];
    P[1] += base[4] - base[1];
    have_base = true;
  } else if (underlined) {
    itvrTextLayoutScaled(0, text, font, P, h, angle, slant, wf, 0, nullptr, nullptr, base, nullptr);
    have_base = true;
  } else {
    // The layout calls in the other two branches select the font's table themselves; here nothing
    // has done so yet.
    _itvrTexttableUpdate(font, h, angle, slant, wf, mirrored);
  }
  auto widen = [&](const double* b) {
    for (int i = 0; i < 3; ++i) box[i] = std::min(box[i], b[i]), box[3 + i] = std::max(box[3 + i], b[3 + i]);
  };
  if (underlined && have_base) {
    double u[6];
    if (itvrTextComputeUnderline(base, u) == TVR_OK) {
      double a[6] = {u[0], u[1], u[2], u[0], u[1], u[2]}, b[6] = {u[3], u[4], u[5], u[3], u[4], u[5]};
      widen(a), widen(b);
    }
  }
  TvrFontMgr* m = itvrFontMgr();
  // Borrowed strokes are placed with the default font's current table, so it has to match this
  // text before the loop starts.
  if (m && m->default_font && m->default_font != font)
    _itvrTexttableUpdate(m->default_font, h, angle, slant, wf, mirrored);
  int32_t hint = TVR_TEXT_RUN_AUTO;
  for (const wchar16* p = text; *p; ++p) {
    if (*p == 1 || *p == 2) {
      hint = *p == 1 ? TVR_TEXT_RUN_UNICODE : TVR_TEXT_RUN_AUTO;
      continue;
    }
    uint16_t code;
    int32_t k;
    int16_t outline;
    itvrTextClassifyChar(font, hint, *p, &code, &k, &outline);
    double b[6];
    if (outline) {
      if (itvrTtfGetCharMinmax(font, code, k, h, 0, 90, P, b) != TVR_OK) {
        dbg_err_crash("itvrVykFonttxtGettextminmaxLow", "failed to get outline of character");
        continue;
      }
    } else {
      itvrStrokeChar(font, code, k, P, b, 0, nullptr, nullptr, nullptr);
    }
    if (b[0] <= b[3]) widen(b);
  }
}
