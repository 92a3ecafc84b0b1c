// Pen mapping and the pen table file.
#include "tvr/tvrtoolkit/print/tvr_pens.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fileaccess/hfz.h"
#include "fileaccess/hfz_io.h"
#include "tvr/tvrtoolkit/print/tvr_printer.h"

namespace {

// Row 0 serves printers with fewer than eight pens, row 1 those with eight or more or an unknown
// count; the column is the colour index. The rows differ only at indices 5, 6, 9 and 10, where row
// 0 falls back to pens 1 to 4.
const int8_t kPens[2][TVR_PEN_COLORS] = {
    {2, 4, 1, 1, 3, 4, 2, 1, 1, 1, 1, 3, 1, 2, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
    {2, 4, 1, 1, 3, 8, 7, 1, 1, 6, 5, 3, 1, 2, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
};
// Inches, indexed by pen number 0 to 8; pen 0 has no width.
const double kWidths[9] = {0.0, 0.02, 0.005, 0.01, 0.015, 0.01, 0.015, 0.005, 0.02};

struct ColorName {
  const char* name;
  int32_t index;
};
// Matched against whole tokens of an upper-cased line. HIDDEN_LINE_COLOR shares index 4 with
// HALF_TONE_COLOR, so either name binds the same colour.
const ColorName kColorNames[] = {
    {"LETTER_COLOR", 0},     {"HIGHLITE_COLOR", 1},      {"DRAWING_COLOR", 2},
    {"BACKGROUND_COLOR", 3}, {"HALF_TONE_COLOR", 4},     {"EDGE_HIGHLITE_COLOR", 5},
    {"DIMMED_COLOR", 6},     {"TEST_COLOR", 7},          {"MAGENTA_COLOR", 8},
    {"SECTION_COLOR", 9},    {"ATTENTION_COLOR", 10},    {"HIDDEN_LINE_COLOR", 4},
};

constexpr size_t kLineMax = 260;
// A logical line of continued lines stops growing here; longer is rejected.
constexpr size_t kLogicalMax = 4096;

// entries owns the allocations and by_color only borrows them, so both must be emptied together.
// Entry pointers handed out by the lookups, including the one kept in a TvrPenState, die when the
// table is cleared or read again.
struct Table {
  std::vector<TvrPenEntry*> entries;
  const TvrPenEntry* by_color[TVR_PEN_COLORS] = {};
  void clear() {
    for (TvrPenEntry* e : entries) delete e;
    entries.clear();
    for (auto& p : by_color) p = nullptr;
  }
  ~Table() { clear(); }
};
Table g_table;

// Runs of separators yield no empty tokens: "0.1, 0.2;IN" gives "0.1", "0.2" and "IN".
std::vector<std::string> tokens(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == ',' || c == ';') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// The whole token must be a finite number, so "0.5X", "INF" and an empty token fail. *v is written
// even when the result is false.
bool real(const std::string& t, double* v) {
  char* end = nullptr;
  *v = std::strtod(t.c_str(), &end);
  return end && *end == 0 && !t.empty() && std::isfinite(*v);
}

// With the flag set, a hit right after an underscore is passed over, so searching for COLOR does
// not stop inside LETTER_COLOR.
size_t find_keyword(const std::string& line, const char* word, bool not_after_underscore) {
  size_t at = 0;
  while ((at = line.find(word, at)) != std::string::npos) {
    if (!not_after_underscore || at == 0 || line[at - 1] != '_') return at;
    at++;
  }
  return std::string::npos;
}

// One logical, upper-cased line.
void parse_line(const std::string& line) {
  size_t pat = find_keyword(line, "PATTERN", false);
  size_t col = find_keyword(line, "COLOR", true);
  size_t thk = find_keyword(line, "THICKNESS", false);
  // Text of one clause, from behind its keyword to the nearest later keyword or the line's end. In
  // "PEN 3 THICKNESS 0.5 CM COLOR 1 0 0" the THICKNESS part is " 0.5 CM ".
  auto part = [&](size_t at, size_t len) {
    if (at == std::string::npos) return std::string();
    size_t end = line.size();
    for (size_t other : {pat, col, thk})
      if (other != std::string::npos && other > at && other < end) end = other;
    return line.substr(at + len, end - at - len);
  };
  // Colour names are looked for behind THICKNESS if present, else behind COLOR, else behind
  // PATTERN, else in the whole line.
  std::string names_text = thk != std::string::npos   ? line.substr(thk + 9)
                           : col != std::string::npos ? line.substr(col + 5)
                           : pat != std::string::npos ? line.substr(pat + 7)
                                                      : line;
  std::vector<int32_t> colors;
  for (const std::string& t : tokens(names_text))
    for (const ColorName& n : kColorNames)
      if (t == n.name) colors.push_back(n.index);
  // The first token must be PEN, the next a pen number above 0.
  std::vector<std::string> head = tokens(line);
  if (head.size() < 2 || head[0] != "PEN") return;
  char* end = nullptr;
  long pen = std::strtol(head[1].c_str(), &end, 10);
  // The range test comes before the narrowing to int32_t; the end test refuses tokens such as
  // "3A".
  if (!end || *end || pen <= 0 || pen > 100000) return;
  TvrPenEntry e{};
  e.pen = static_cast<int32_t>(pen);
  // Zero would count as a real thickness or colour, so absent values need -1.
  e.pattern_count = -1;
  e.thickness = -1.0;
  e.color[0] = e.color[1] = e.color[2] = -1.0;
  bool any = !colors.empty();
  if (pat != std::string::npos) {
    std::vector<std::string> t = tokens(part(pat, 7));
    int n = 0;
    bool unit = false;
    double f = 1;
    for (const std::string& s : t) {
      if (s == "IN" || s == "CM") {
        unit = true;
        // Lengths are kept in inches: 2.54 CM becomes 1. The unit follows the numbers, so scaling
        // waits until the loop has ended.
        f = s == "CM" ? 1 / 2.54 : 1;
        break;
      }
      double v;
      // One bad value drops the whole line. The 0.01 minimum applies to the number as written,
      // before the unit is known.
      if (!real(s, &v) || v < 0.01 || n >= TVR_PEN_PATTERN_MAX) return;
      e.pattern[n++] = v;
    }
    if (!unit || n == 0) return;
    for (int i = 0; i < n; i++) e.pattern[i] *= f;
    e.pattern_count = n;
    any = true;
  }
  if (thk != std::string::npos) {
    std::vector<std::string> t = tokens(part(thk, 9));
    double v;
    if (t.size() < 2 || !real(t[0], &v) || v < 0 || (t[1] != "IN" && t[1] != "CM")) return;
    e.thickness = t[1] == "CM" ? v / 2.54 : v;
    any = true;
  }
  if (col != std::string::npos) {
    std::vector<std::string> t = tokens(part(col, 5));
    bool numbers = !t.empty() && real(t[0], &e.color[0]);
    if (numbers) {
      if (t.size() < 3) return;
      for (int i = 0; i < 3; i++) {
        double v;
        if (!real(t[i], &v) || v < 0 || v > 1) return;
        e.color[i] = v;
      }
      any = true;
    } else if (colors.empty()) {
      return;  // COLOR without values or names
    }
  }
  if (!any) return;
  // A colour stays with the first pen that claimed it, and a later line claiming it for another
  // pen is dropped whole. This runs before the table is touched, so a refused line changes
  // nothing.
  for (int32_t c : colors)
    if (g_table.by_color[c] && g_table.by_color[c]->pen != e.pen) return;
  TvrPenEntry* slot = nullptr;
  for (TvrPenEntry* x : g_table.entries)
    if (x->pen == e.pen) slot = x;
  // A second line for the same pen replaces the entry in place, without merging: old colour
  // bindings go first, and values the new line omits are lost.
  if (slot) {
    for (auto& p : g_table.by_color)
      if (p == slot) p = nullptr;
    *slot = e;
  } else {
    slot = new TvrPenEntry(e);
    g_table.entries.push_back(slot);
  }
  for (int32_t c : colors) g_table.by_color[c] = slot;
}

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) a++;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) b--;
  return s.substr(a, b - a);
}

}  // namespace

void itvrPenTableClear() { g_table.clear(); }

TvrStatus itvrPenTableRead(const char* path) {
  g_table.clear();
  VykFile* f = hfz_fopen(path ? path : "table.pnt", "r");
  if (!f) return TVR_OK;
  std::string logical;
  bool continuing = false, overlong = false;
  char buf[kLineMax + 1];
  int len = 0;
  while (hfz_fgets(f, sizeof buf, &len, buf) == 0) {
    std::string line = trim(std::string(buf, static_cast<size_t>(std::max(len, 0))));
    // Blank and '!' lines are skipped only between logical lines. Within a continuation a blank
    // line ends it, and '!' text is joined like any other.
    if (!continuing && (line.empty() || line[0] == '!')) continue;
    bool more = !line.empty() && line.back() == '\\';
    if (more) line.pop_back();
    // The blank keeps the tokens on both sides of the join apart.
    if (continuing) logical += ' ';
    logical += line;
    // The flag outlives the cleared text until the logical line ends, so the tail of an overlong
    // line is not parsed as a line of its own.
    if (logical.size() > kLogicalMax) {
      overlong = true;
      logical.clear();
    }
    continuing = more;
    if (continuing) continue;
    if (!overlong) {
      for (char& c : logical) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      parse_line(logical);
    }
    logical.clear();
    overlong = false;
  }
  // Reached with text when the last line of the file ended in a backslash.
  if (!logical.empty() && !overlong) {
    for (char& c : logical) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    parse_line(logical);
  }
  hfz_close_and_free(&f);
  return TVR_OK;
}

const TvrPenEntry* itvrPenTableForColor(int32_t index) {
  if (index < 0 || index >= TVR_PEN_COLORS) return nullptr;
  // Indices 11 and 13 have no name in kColorNames, so they borrow the entries of 8 and 0.
  if (index == 11) index = 8;
  else if (index == 13) index = 0;
  return g_table.by_color[index];
}

const TvrPenEntry* itvrPenTableForPen(int32_t pen) {
  for (const TvrPenEntry* e : g_table.entries)
    if (e->pen == pen) return e;
  return nullptr;
}

int32_t itvrPenDefault(const TvrPrinter* printer, int32_t index) {
  if (index < 0 || index >= TVR_PEN_COLORS || index == 3 || index == 7) return 1;
  // Without a printer or type the count is taken as -1, which selects the eight-pen row.
  int16_t pens = printer && printer->type ? printer->type->pen_count : -1;
  int column = pens == -1 || pens >= 8 ? 1 : 0;
  return kPens[column][index];
}

double itvrPenDefaultWidth(int32_t pen) { return pen >= 0 && pen <= 8 ? kWidths[pen] : 0.0; }

void itvrPenReset(TvrPenState* s, TvrPrinter* printer) {
  s->color_index = -1;
  s->pen = 1;
  s->entry = nullptr;
  s->printer = printer;
}

// The user value is the colour index plus one, and 0 means no colour: 5 selects index 4, default
// pen 3. An entry bound to the colour wins over one that merely has the default pen's number.
void itvrPenSelect(TvrPenState* s, int32_t u) {
  if (u == 0) {
    itvrPenReset(s, s->printer);
    return;
  }
  s->color_index = u - 1;
  s->pen = itvrPenDefault(s->printer, s->color_index);
  s->entry = itvrPenTableForColor(s->color_index);
  if (!s->entry) s->entry = itvrPenTableForPen(s->pen);
}

void itvrPenAdjustColor(const TvrPenState* s, double* rgb) {
  if (s->entry && s->entry->color[0] >= 0) {
    for (int i = 0; i < 3; i++) rgb[i] = s->entry->color[i];
    return;
  }
  int32_t i = s->color_index;
  // Without a table colour, indices 0, 2 and 13 and near-white turn black. All three channels must
  // exceed 0.9, so 0.95 0.95 0.85 stays.
  if (i == 0 || i == 2 || i == 13 || (rgb[0] > 0.9 && rgb[1] > 0.9 && rgb[2] > 0.9))
    rgb[0] = rgb[1] = rgb[2] = 0;
}

// The table's thickness wins, even 0; then a positive given width; then the pen's default. At 1000
// units per inch, pen 1 without a width gives 20.
double itvrPenAdjustWidth(const TvrPenState* s, double width, double units_per_inch) {
  if (s->entry && s->entry->thickness >= 0) return s->entry->thickness * units_per_inch;
  if (width <= 0) return units_per_inch * itvrPenDefaultWidth(s->pen);
  return width;
}
