// Text tables, the mapping of characters to codesets, and stroke characters.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "coretools/codeset.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/lang.h"
#include "ossvc/codetab.h"
#include "tvr/tvrtoolkit/core/tvr_kept.h"
#include "tvr/tvrtoolkit/text/tvr_text.h"

namespace {

// Indexed by the character: the code to look up in a font and the codeset it belongs to, both
// worked out once.
struct UnicodeEntry {
  uint16_t code;
  uint8_t codeset;
};
// Made by the font manager's start (or the first call that needs one) and
// freed by its stop: readers on other threads run only while it runs.
struct UnicodeTable {
  UnicodeEntry entries[65536];
  UnicodeTable();
};
// The other direction, indexed by code and giving the Unicode value; 0 stays 0.
struct ReverseTable {
  uint16_t codes[65536];
  ReverseTable();
};
constinit TvrKept<UnicodeTable> g_unicode;
constinit TvrKept<ReverseTable> g_reverse;

// The first call fixes the mode for the rest of the run. The codesets stored in the Unicode table
// rest on the same mode.
int lang_mode() {
  static const int mode = lang_get_mode();
  return mode;
}

// A font counts as outline with a TTF file or a first memory file, though parts of the code ask
// for the file name alone.
bool is_outline(const TvrFont* f) { return f->p_ttf_file_name || f->memory_files[0]; }

// Lays out multiples of a column step and a row step, so a grid point costs two additions instead
// of a matrix product. With dX 0.5, col_x[3] is 1.5. Entry 0 is zero, which callers use for a gap
// of 0.
void fill_steps(double* col_x, double* col_y, double* row_x, double* row_y, double dX, double dY,
                double eX, double eY) {
  col_x[0] = col_y[0] = row_x[0] = row_y[0] = 0.0;
  for (int i = 1; i < TVR_TEXT_GRID; ++i) {
    col_x[i] = col_x[i - 1] + dX;
    col_y[i] = col_y[i - 1] + dY;
    row_x[i] = row_x[i - 1] + eX;
    row_y[i] = row_y[i - 1] + eY;
  }
}

// The 2 x 2 matrix L of an angle's cosine and sine.
void text_matrix(double c, double s, bool tiny_angle, int16_t mirror, double L[4]) {
  // The first column of L is the writing direction, the second the up direction. At 90 degrees, c
  // 0 and s 1, these are (0, 1) and (-1, 0).
  if (!mirror) {
    L[0] = c, L[1] = -s, L[2] = s, L[3] = c;
  } else if (tiny_angle) {
    L[0] = -1, L[1] = 0, L[2] = 0, L[3] = 1;
  } else {
    // The mirror diag(-1, 1) applied first, then the rotation.
    L[0] = -c, L[1] = -s, L[2] = -s, L[3] = c;
  }
}

// Writes the five key values and then the steps of each codeset with strokes or outlines. The keys
// have to match what itvrTexttableCompare is given, or the sorted search fails.
void fill_table(TvrFont* f, TvrTextTable* t, double height, double angle, double slant,
                double width, int16_t mirror) {
  bool tiny = std::fabs(angle) <= 1e-9;
  double c = tiny ? 1.0 : std::cos(angle), s = tiny ? 0.0 : std::sin(angle);
  // Mirroring turns the sign of the slant round. The tangent then adds a share of the writing
  // direction to each row step: with tt 1 and no rotation, a row moves right by as much as it
  // rises.
  double sigma = mirror ? slant : -slant;
  double tt = std::fabs(sigma) <= 1e-9 ? 0.0 : std::tan(sigma);
  double L[4];
  text_matrix(c, s, tiny, mirror, L);
  t->height = height;
  t->angle = angle;
  t->slant = slant;
  t->width_factor = width;
  t->mirror = mirror;
  for (int k = 0; k < TVR_FONT_CODESETS; ++k) {
    const TvrFontCodeset& cs = f->codesets[k];
    double xs, ys;
    if (cs.stroke) {
      // Height 3 and spec_height 30 give a row step of 0.1. With size[0] 20 and width 0.8 the
      // column step is 3 / 20 * 0.8 = 0.12; a fixed-width codeset uses 0.1 and ignores the width
      // factor.
      ys = height / cs.spec_height;
      xs = cs.fixed_width ? ys : height / cs.size[0] * width;
    } else if (k <= 3 && is_outline(f)) {
      // Outline steps are plain direction vectors. The height comes in later, as in the u of the
      // layout's Tracker.
      xs = ys = 1.0;
    } else {
      continue;
    }
    fill_steps(t->col_x[k], t->col_y[k], t->row_x[k], t->row_y[k], xs * L[0], xs * L[2],
               ys * (c * tt + L[1]), ys * (s * tt + L[3]));
  }
  // A second matrix, made from the opposite angle and slant and with its second column negated.
  // Without angle, slant and mirror it is 1, 0, 0, -1, so y is turned over.
  if (f->p_ttf_file_name) {
    double c2 = tiny ? 1.0 : std::cos(-angle), s2 = tiny ? 0.0 : std::sin(-angle);
    double sigma2 = mirror ? -slant : slant;
    double t2 = std::fabs(sigma2) <= 1e-9 ? 0.0 : std::tan(sigma2);
    double K[4];
    text_matrix(c2, s2, tiny, mirror, K);
    t->m00 = K[0];
    t->m01 = -(c2 * t2 + K[1]);
    t->m10 = K[2];
    t->m11 = -(s2 * t2 + K[3]);
  }
}

}  // namespace

// Orders tables by height, angle, slant, width factor and mirror flag, the first difference
// deciding. Differences up to 1e-8 count as equal. A table of height 2 compared with height 3
// gives -1, so the search goes on above it.
int itvrTexttableCompare(const TvrTextTable* t, double height, double angle, double slant,
                         double width, int16_t mirror) {
  const double d[4] = {t->height - height, t->angle - angle, t->slant - slant,
                       t->width_factor - width};
  for (double v : d)
    if (std::fabs(v) > 1e-8) return v > 0 ? 1 : -1;
  // The mirror flag last, so that the order is total.
  if (t->mirror == mirror) return 0;
  return t->mirror > mirror ? 1 : -1;
}

// Finds the table for these values or makes it, and leaves it in current_table. The font's tables
// are kept sorted, so repeated texts of one style cost a binary search. A call may free tables, so
// a table pointer must not be kept across a later call for the same font.
TvrStatus _itvrTexttableUpdate(TvrFont* f, double height, double angle, double slant,
                               double width, int16_t mirror) {
  if (!f) return TVR_FAILED;
  TvrFontGuard hold(itvrFontLock());
  if (!f->tables) {
    f->tables = static_cast<TvrTextTable**>(getmem(TVR_TEXT_TABLE_MAX * sizeof(TvrTextTable*)));
    f->table_count = 0;
  }
  if (f->table_count == TVR_TEXT_TABLE_MAX) {
    // A full list loses its upper half, which keeps the rest sorted and leaves room for the
    // insertion below. current_table is cleared if its table goes.
    for (int i = TVR_TEXT_TABLE_MAX / 2; i < TVR_TEXT_TABLE_MAX; ++i) {
      if (f->tables[i] == f->current_table) f->current_table = nullptr;
      rlsmem(f->tables[i]);
      f->tables[i] = nullptr;
    }
    f->table_count = TVR_TEXT_TABLE_MAX / 2;
  }
  // When nothing matches, lo ends at the place where the new table keeps the order.
  int lo = 0, hi = f->table_count;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    int r = itvrTexttableCompare(f->tables[mid], height, angle, slant, width, mirror);
    if (r == 0) {
      f->current_table = f->tables[mid];
      return TVR_OK;
    }
    if (r < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  auto* t = static_cast<TvrTextTable*>(getmem(sizeof(TvrTextTable)));
  // With 5 tables and lo 2, three pointers move up by one.
  memmove(&f->tables[lo + 1], &f->tables[lo], (f->table_count - lo) * sizeof(TvrTextTable*));
  f->tables[lo] = t;
  ++f->table_count;
  // The table is current before it is filled; the lock keeps other threads from reading it in
  // between.
  f->current_table = t;
  fill_table(f, t, height, angle, slant, width, mirror);
  return TVR_OK;
}

// Resets the pointers and the count, so a later update starts again with a new list.
void itvrFontTexttablesFree(TvrFont* f) {
  if (!f) return;
  TvrFontGuard hold(itvrFontLock());
  if (f->tables) {
    for (int i = 0; i < f->table_count; ++i) rlsmem(f->tables[i]);
    rlsmem(f->tables);
  }
  f->tables = nullptr;
  f->table_count = 0;
  f->current_table = nullptr;
}

// ---- Codesets and the code tables ----

int32_t itvrTextCharCodeset(uint16_t code, int32_t hint) {
  // Unicode runs have their own codeset. Otherwise bits 15 and 7 decide: 0x0041 gives 0, 0xB0A1
  // gives 1, 0x00A4 gives 2 and 0x8141 gives 3. In language mode 4 bit 7 alone chooses between 0
  // and 1.
  if (hint == TVR_TEXT_RUN_UNICODE) return 4;
  if (lang_mode() == 4) return (code & 0x80) ? 1 : 0;
  bool b15 = code & 0x8000, b7 = code & 0x80;
  if (!b15 && !b7) return 0;
  if (b15 && b7) return 1;
  return b7 ? 2 : 3;
}

UnicodeTable::UnicodeTable() {
  for (int u = 0; u < 65536; ++u) {
    // 1 and 2 are the run marks of a text, so they go through unconverted.
    if (u == 1 || u == 2) {
      entries[u] = {static_cast<uint16_t>(u), 0};
      continue;
    }
    auto code = static_cast<uint16_t>(unicode_to_wchar(static_cast<wchar16>(u)) & 0xffff);
    entries[u] = {code, static_cast<uint8_t>(itvrTextCharCodeset(code, TVR_TEXT_RUN_AUTO))};
  }
}

ReverseTable::ReverseTable() {
  for (int c = 0; c < 65536; ++c) {
    wchar16 in[2] = {static_cast<wchar16>(c), 0}, out[2] = {0, 0};
    // Each code is converted as a string of one character. Code 0 would be an empty string and is
    // left out.
    if (c != 0) VykWstrToUnicode(in, out);
    codes[c] = out[0];
  }
}

// Asking for the table builds it, so the cost falls at start-up and not on the first character
// drawn.
void itvrUnicodeCodeTableInit() { g_unicode.get(); }

void itvrWideToUnicodeTableInit() { g_reverse.get(); }

void itvrTextTablesRelease() {
  g_unicode.release();
  g_reverse.release();
}

uint16_t itvrUnicodeOfCode(uint16_t code) { return g_reverse.get().codes[code]; }

void itvrTextClassifyChar(const TvrFont* f, int32_t hint, wchar16 ch, uint16_t* code,
                          int32_t* codeset, int16_t* outline) {
  const UnicodeEntry* unicode = g_unicode.get().entries;
  uint16_t c;
  int32_t k;
  // In a Unicode run the character is its own code in codeset 4; otherwise the table supplies
  // both. Codeset 4 is never classed as outline, whatever the font.
  if (hint != TVR_TEXT_RUN_UNICODE) {
    c = unicode[ch].code;
    k = unicode[ch].codeset;
  } else {
    c = ch;
    k = 4;
  }
  *outline = (k <= 3 && f && is_outline(f)) ? 1 : 0;
  // Two codes are redirected to 0x80 for stroke characters, where 0xA4 depends on the florin
  // setting. The codeset stays as it was, and outline characters keep their code.
  if (!*outline) {
    if (k == 2 && c == 0xA4 && !florin_display_get()) c = 0x80;
    if (hint == TVR_TEXT_RUN_AUTO && c == 0x20AC) c = 0x80;
  }
  *code = c;
  *codeset = k;
}

// ---- Polyline lists ----

void itvrTextPolylineListInit(TvrTextPolylineList* l) { *l = TvrTextPolylineList{}; }

// Goes through the allocated rows and not just the used ones, because a reused list can hold
// arrays from an earlier, longer character.
void itvrTextPolylineListFree(TvrTextPolylineList* l) {
  for (int i = 0; i < l->count_alloc; ++i)
    if (l->points[i]) rlsmem(l->points[i]);
  if (l->points) rlsmem(l->points);
  if (l->counts) rlsmem(l->counts);
  if (l->capacity) rlsmem(l->capacity);
  *l = TvrTextPolylineList{};
}

namespace {
void* slot_for(int32_t count, int32_t row, size_t elem, TvrTextPolylineList* l) {
  if (row >= l->count_alloc) {
    int n = row + 1;
    l->points = static_cast<void**>(l->points ? relocmem(l->points, n * sizeof(void*))
                                              : getmem(n * sizeof(void*)));
    l->counts = static_cast<int32_t*>(l->counts ? relocmem(l->counts, n * 4) : getmem(n * 4));
    l->capacity =
        static_cast<int32_t*>(l->capacity ? relocmem(l->capacity, n * 4) : getmem(n * 4));
    l->count_alloc = n;
  }
  // Capacities count bytes of 3 doubles per point, so one array serves
  // float and double triples.
  int32_t need = count > 0 ? count : 1;
  // An array that is large enough is used again; a smaller one is replaced without copying, since
  // the caller overwrites it. Six points in a row with capacity 4 get a new array of 6 * 3
  // doubles.
  if (!l->points[row] || l->capacity[row] < need) {
    if (l->points[row]) rlsmem(l->points[row]);
    l->points[row] = getmem(static_cast<int>(need * 3 * sizeof(double)));
    l->capacity[row] = need;
  }
  l->counts[row] = count;
  (void)elem;
  return l->points[row];
}
}  // namespace

// Copies floats as they are or widens them to doubles. The list doesn't record which, so its
// reader has to know.
void itvrTextPolylinePut(const float* pts, int32_t count, int32_t row, int16_t float_points,
                         TvrTextPolylineList* l) {
  void* dst = slot_for(count, row, float_points ? sizeof(float) : sizeof(double), l);
  if (float_points) {
    memcpy(dst, pts, count * 3 * sizeof(float));
  } else {
    auto* d = static_cast<double*>(dst);
    for (int i = 0; i < count * 3; ++i) d[i] = pts[i];
  }
}

void itvrTextPolylinePutDoubles(const double* pts, int32_t count, int32_t row,
                                TvrTextPolylineList* l) {
  void* dst = slot_for(count, row, sizeof(double), l);
  memcpy(dst, pts, count * 3 * sizeof(double));
}

// ---- Stroke characters ----

bool itvrStrokeCharFind(TvrFont* font, uint16_t code, int32_t k, TvrStrokeLookup* out) {
  // Looks in the font's codeset k, then in the same codeset of the default font. The result always
  // names a codeset for the advance, while an offset of 0 means there are no strokes to draw.
  TvrFontMgr* m = itvrFontMgr();
  TvrFont* dflt = m ? m->default_font : nullptr;
  const TvrFontCodeset* r = &font->codesets[k];
  TvrTextTable* t = font->current_table;
  // The index counts from the codeset's first code: bounds 32 to 126 put code 65 at 33. The 64-bit
  // difference goes negative for codes below the range, which inside rejects.
  int64_t idx = int64_t{code} - r->bound[0];
  auto inside = [](const TvrFontCodeset* c, int64_t i) {
    return c->stroke && c->index && i >= 0 && i <= int64_t{c->bound[1]} - c->bound[0] &&
           i < c->index_alloc;
  };
  out->fell_back = false;
  // The default font is tried when the code lies outside the codeset, not when it lies inside with
  // offset 0. fell_back stays set even if the default font lacks the code too.
  if (!inside(r, idx) && dflt) {
    r = &dflt->codesets[k];
    t = dflt->current_table;
    idx = int64_t{code} - r->bound[0];
    out->fell_back = true;
  }
  uint32_t off = inside(r, idx) ? r->index[idx] : 0;
  // Without strokes the table is the font's own again, and codeset 0 stands in for one that has no
  // stroke data.
  if (off == 0) {
    if (!r->stroke) {
      r = &font->codesets[0];
      k = 0;
    }
    t = font->current_table;
  }
  out->rec = r;
  out->table = t;
  out->codeset = k;
  out->offset = off;
  return off != 0;
}

// A record holds the width in byte 2, then pairs of column and flagged row from byte 3, then the
// right extent after the last pair. With ics set, width 12, right extent 14 and gap 3, the advance
// is 17 before the limit to the grid.
int itvrStrokeCharAdvance(const TvrStrokeLookup& l) {
  const TvrFontCodeset* r = l.rec;
  int advance = r->size[0];
  if (l.offset) {
    const uint8_t* p = r->stroke + l.offset;
    int width = p[2];
    int64_t at = l.offset + 3;
    while (!(r->stroke[at + 1] & 0x40)) at += 2;
    int right = r->stroke[at + 2];
    if (r->ics) advance = width ? width : r->size[0];
    if (right > advance) advance = right;
  }
  // The reader keeps advance + gap on the grid; a borrowed or empty
  // codeset gives 0.
  advance = (advance + r->gap) & 0xff;
  return advance < TVR_TEXT_GRID ? advance : TVR_TEXT_GRID - 1;
}

// Places one character at origin and moves origin on by its advance. With a box the points widen
// it and no polylines are stored; otherwise runs go to lines and closed shapes to polys.
TvrStatus itvrStrokeChar(TvrFont* font, uint16_t code, int32_t k, double* origin, double* box,
                         int16_t float_points, int16_t* fixed_width, TvrTextPolylineList* lines,
                         TvrTextPolylineList* polys) {
  if (!font || k < 0 || k >= TVR_FONT_CODESETS) return TVR_FAILED;
  if (lines) {
    // Resetting used keeps the arrays of the last character for use again.
    lines->used = 0;
    if (polys) polys->used = 0;
  }
  if (box) {
    box[0] = box[1] = box[2] = 999999999.9999999;
    box[3] = box[4] = box[5] = -999999999.9999999;
  }
  TvrStrokeLookup l{};
  bool present = itvrStrokeCharFind(font, code, k, &l);
  const TvrFontCodeset* r = l.rec;
  TvrTextTable* t = l.table;
  // Strokes may come from another codeset than the one asked for, and the table rows must be read
  // for that one.
  k = l.codeset;
  if (fixed_width) *fixed_width = r->fixed_width;
  if (!t) return TVR_OK;
  const double* cx = t->col_x[k];
  const double* rx = t->row_x[k];
  const double* cy = t->col_y[k];
  const double* ry = t->row_y[k];
  const int base = r->base_offset;
  // origin lies on the base line, so the row numbered base_offset is placed there. With an offset
  // of 8, row 30 comes out 22 steps above it.
  const double bx = origin[0] - rx[base], by = origin[1] - ry[base], z = origin[2];
  if (present) {
    int64_t at = l.offset + 3;
    float run[TVR_TEXT_POLYLINE_MAX * 3];
    double drun[TVR_TEXT_POLYLINE_MAX * 3];
    int n = 0, first_col = -1, first_row = -1;
    // The reader checked every record: points and extents stay inside the
    // block and on the grid, runs stay below 200 points.
    while (true) {
      // The low six bits of the second byte are the row, 0x80 ends a run and 0x40 marks the last
      // point of the character.
      int col = r->stroke[at], row = r->stroke[at + 1] & 0x3f;
      uint8_t flags = r->stroke[at + 1];
      at += 2;
      double x = cx[col] + rx[row] + bx, y = cy[col] + ry[row] + by;
      if (box) {
        box[0] = std::min(box[0], x), box[1] = std::min(box[1], y), box[2] = std::min(box[2], z);
        box[3] = std::max(box[3], x), box[4] = std::max(box[4], y), box[5] = std::max(box[5], z);
      } else {
        if (n < TVR_TEXT_POLYLINE_MAX) {
          run[3 * n] = static_cast<float>(x), run[3 * n + 1] = static_cast<float>(y);
          run[3 * n + 2] = static_cast<float>(z);
          drun[3 * n] = x, drun[3 * n + 1] = y, drun[3 * n + 2] = z;
          ++n;
        }
        if (n == 1) first_col = col, first_row = row;
        // In a codeset with polygons, a return to the run's first grid point closes the shape. The
        // repeated point is stored too, so a square has five points.
        bool closes = r->polygons && n > 1 && col == first_col && row == first_row;
        if (closes) {
          if (polys) itvrTextPolylinePutDoubles(drun, n, polys->used++, polys);
          n = 0;
        } else if (flags & 0xc0) {
          // A run of one point has no line to draw and is dropped.
          if (n >= 2 && lines) {
            if (float_points)
              itvrTextPolylinePut(run, n, lines->used++, 1, lines);
            else
              itvrTextPolylinePutDoubles(drun, n, lines->used++, lines);
          }
          n = 0;
        }
      }
      // Tested after the point has been handled, so the last point still counts.
      if (flags & 0x40) break;
    }
  }
  // Done for a code without strokes as well, so it leaves a space in the text.
  int advance = itvrStrokeCharAdvance(l);
  origin[0] += cx[advance];
  origin[1] += cy[advance];
  return TVR_OK;
}
