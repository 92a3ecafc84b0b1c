// ctlbitmapgen OUT.cpp: draws every bitmap of the browser control and writes
// them into OUT.cpp as run-length encoded 0x00RRGGBB pixels, rows top first.
//
// All pictures are our own, drawn here from lines, polygons and the win32
// layer's fixed font; nothing is taken from elsewhere.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "basictk/baselib/ziz_fileops.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_gdi.h"
#include "platform/win32/win32_surface.h"

namespace {

struct Rgb {
  unsigned r, g, b;
};
constexpr Rgb kChrome{227, 228, 220};
constexpr Rgb kLight{255, 255, 255};
constexpr Rgb kShadow{151, 150, 145};
constexpr Rgb kPressed{200, 201, 192};
constexpr Rgb kHover{240, 241, 235};
constexpr Rgb kAccent{246, 203, 57};
constexpr Rgb kInk{48, 80, 101};
constexpr Rgb kGreyInk{170, 170, 165};

COLORREF ref(Rgb c) { return W32_RGB(c.r, c.g, c.b); }

struct Canvas {
  HDC dc = 0;
  HBITMAP bmp = 0;
  int w = 0, h = 0;
  Canvas(int width, int height) : w(width), h(height) {
    dc = w32_create_compatible_dc(0);
    bmp = w32_create_bitmap(w, h, 1, 32, nullptr);
    w32_select_object(dc, bmp);
  }
  ~Canvas() {
    w32_delete_dc(dc);
    w32_delete_object(bmp);
  }
  void fill(int l, int t, int r, int b, Rgb c) {
    RECT rc{l, t, r, b};
    HBRUSH br = w32_create_solid_brush(ref(c));
    w32_fill_rect(dc, &rc, br);
    w32_delete_object(br);
  }
  void line(int x0, int y0, int x1, int y1, Rgb c, int width = 1) {
    HPEN pen = w32_create_pen(PS_SOLID, width, ref(c));
    HGDIOBJ old = w32_select_object(dc, pen);
    w32_move_to_ex(dc, x0, y0, nullptr);
    w32_line_to(dc, x1, y1);
    w32_select_object(dc, old);
    w32_delete_object(pen);
  }
  void poly(std::initializer_list<POINT> pts, Rgb fill_c, Rgb edge, bool filled = true) {
    std::vector<POINT> v(pts);
    HPEN pen = w32_create_pen(PS_SOLID, 1, ref(edge));
    HBRUSH br = filled ? w32_create_solid_brush(ref(fill_c)) : 0;
    HGDIOBJ op = w32_select_object(dc, pen);
    HGDIOBJ ob = w32_select_object(dc, filled ? br : w32_get_stock_object(NULL_BRUSH));
    w32_polygon(dc, v.data(), static_cast<int>(v.size()));
    w32_select_object(dc, op);
    w32_select_object(dc, ob);
    w32_delete_object(pen);
    if (br) w32_delete_object(br);
  }
  void text(int x, int y, const char* s, Rgb c) {
    w32_set_bk_mode(dc, TRANSPARENT);
    w32_set_text_color(dc, ref(c));
    w32_text_out(dc, x, y, s, static_cast<int>(strlen(s)));
  }
  std::vector<uint32_t> pixels() const {
    std::vector<uint32_t> px;
    int rw = 0, rh = 0;
    w32_read_bitmap(bmp, &px, &rw, &rh);
    return px;
  }
};

// The state of a button picture: up, down (pressed or latched), hover
// (the pointer over it), disabled.
enum State { kUp, kDown, kHoverState, kDisabled };
const char kStateLetter[] = {'U', 'D', 'F', 'X'};

// Frame and face of a button of the given state.
void face(Canvas& c, State s) {
  int w = c.w, h = c.h;
  Rgb body = s == kDown ? kPressed : s == kHoverState ? kHover : kChrome;
  c.fill(0, 0, w, h, body);
  Rgb tl = s == kDown ? kShadow : kLight;
  Rgb br = s == kDown ? kLight : kShadow;
  if (s == kHoverState) tl = br = kAccent;
  c.line(0, 0, w - 1, 0, tl);
  c.line(0, 0, 0, h - 1, tl);
  c.line(w - 1, 0, w - 1, h, br);
  c.line(0, h - 1, w, h - 1, br);
}

// The glyph of one button, drawn at offset (ox, oy) in ink.
void glyph(Canvas& c, const std::string& name, int ox, int oy, Rgb ink) {
  auto P = [&](int x, int y) { return POINT{x + ox, y + oy}; };
  auto L = [&](int x0, int y0, int x1, int y1, int width = 1) {
    c.line(x0 + ox, y0 + oy, x1 + ox, y1 + oy, ink, width);
  };
  if (name == "SPIN") {  // a circle of arrows
    L(10, 12, 17, 8, 2);
    L(17, 8, 24, 12, 2);
    L(24, 12, 24, 21, 2);
    L(24, 21, 17, 25, 2);
    L(17, 25, 10, 21, 2);
    c.poly({P(6, 20), P(14, 20), P(10, 25)}, ink, ink);
  } else if (name == "FLY") {  // a paper plane
    c.poly({P(6, 17), P(28, 8), P(18, 27), P(15, 19)}, ink, ink);
  } else if (name == "REFIT") {  // four corners around a box
    L(7, 7, 13, 7, 2); L(7, 7, 7, 13, 2);
    L(21, 7, 27, 7, 2); L(27, 7, 27, 13, 2);
    L(7, 27, 13, 27, 2); L(7, 21, 7, 27, 2);
    L(21, 27, 27, 27, 2); L(27, 21, 27, 27, 2);
    c.poly({P(13, 13), P(21, 13), P(21, 21), P(13, 21)}, ink, ink);
  } else if (name == "HISTBACK") {
    c.poly({P(7, 17), P(17, 8), P(17, 13), P(27, 13), P(27, 21), P(17, 21), P(17, 26)}, ink, ink);
  } else if (name == "HISTFWD") {
    c.poly({P(27, 17), P(17, 8), P(17, 13), P(7, 13), P(7, 21), P(17, 21), P(17, 26)}, ink, ink);
  } else if (name == "WIRE" || name == "HIDDEN" || name == "NOHID" || name == "SHADE") {
    // A cube: front square, back square, joining edges.
    if (name == "SHADE") {
      c.poly({P(8, 12), P(21, 12), P(21, 26), P(8, 26)}, Rgb{90, 130, 160}, ink);
      c.poly({P(8, 12), P(13, 7), P(26, 7), P(21, 12)}, Rgb{150, 185, 210}, ink);
      c.poly({P(21, 12), P(26, 7), P(26, 21), P(21, 26)}, Rgb{60, 95, 120}, ink);
      return;
    }
    L(8, 12, 21, 12); L(21, 12, 21, 26); L(21, 26, 8, 26); L(8, 26, 8, 12);
    L(8, 12, 13, 7); L(21, 12, 26, 7); L(21, 26, 26, 21);
    L(13, 7, 26, 7); L(26, 7, 26, 21);
    if (name == "WIRE") {  // the hidden edges drawn too
      L(13, 7, 13, 21); L(13, 21, 26, 21); L(13, 21, 8, 26);
    } else if (name == "HIDDEN") {  // the hidden edges dotted
      for (int y = 8; y < 21; y += 3) L(13, y, 13, y + 1);
      for (int x = 14; x < 26; x += 3) L(x, 21, x + 1, 21);
    }
  } else if (name == "PERSP") {  // a tapering box
    L(6, 10, 28, 6); L(28, 6, 28, 28); L(28, 28, 6, 24); L(6, 24, 6, 10);
    L(12, 13, 22, 12); L(22, 12, 22, 22); L(22, 22, 12, 21); L(12, 21, 12, 13);
  } else if (name == "ORTHO") {  // a square in a square
    L(7, 7, 27, 7); L(27, 7, 27, 27); L(27, 27, 7, 27); L(7, 27, 7, 7);
    L(12, 12, 22, 12); L(22, 12, 22, 22); L(22, 22, 12, 22); L(12, 22, 12, 12);
  } else if (name == "FPS") {
    c.text(ox + 5, oy + 10, "fps", ink);
  } else if (name == "SHEETUP") {
    c.poly({P(3, 21), P(8, 12), P(13, 21)}, ink, ink);
  } else if (name == "SHEETDN") {
    c.poly({P(3, 13), P(8, 22), P(13, 13)}, ink, ink);
  }
}

struct Out {
  explicit Out(FILE* file) : f(file) {}
  FILE* f;
  int count = 0;
  // Writes one picture as runs of equal pixels (count, colour), row by row.
  void emit(const std::string& name, const Canvas& c) {
    std::vector<uint32_t> px = c.pixels();
    std::vector<uint32_t> runs;
    for (int y = 0; y < c.h; ++y) {
      const uint32_t* row = px.data() + static_cast<size_t>(y) * c.w;
      int x = 0;
      while (x < c.w) {
        int n = 1;
        while (x + n < c.w && row[x + n] == row[x]) ++n;
        runs.push_back(static_cast<uint32_t>(n));
        runs.push_back(row[x] & 0xFFFFFF);
        x += n;
      }
    }
    fprintf(f, "static const uint32_t k_%s[] = {", name.c_str());
    for (size_t i = 0; i < runs.size(); ++i) {
      fprintf(f, "%s0x%x,", i % 12 == 0 ? "\n  " : " ", runs[i]);
    }
    fprintf(f, "\n};\n");
    table += "  {\"" + name + "\", " + std::to_string(c.w) + ", " + std::to_string(c.h) +
             ", k_" + name + ", " + std::to_string(runs.size() / 2) + "},\n";
    ++count;
  }
  std::string table;
};

void button_set(Out& out, const std::string& name, int width) {
  for (int s = kUp; s <= kDisabled; ++s) {
    Canvas c(width, 34);
    face(c, static_cast<State>(s));
    // Each glyph is drawn in its own button's coordinates (the sheet arrows
    // on their 17-pixel face), shifted one pixel when pressed.
    int off = s == kDown ? 1 : 0;
    glyph(c, name, off, off, s == kDisabled ? kGreyInk : kInk);
    out.emit(name + kStateLetter[s], c);
  }
}

void banner(Out& out) {
  Canvas c(606, 80);
  // A vertical blend from the dark scheme's blue into the chrome.
  for (int y = 0; y < 80; ++y) {
    unsigned k = static_cast<unsigned>(y);
    Rgb col{48 + (227 - 48) * k / 79, 80 + (228 - 80) * k / 79, 101 + (220 - 101) * k / 79};
    c.fill(0, y, 606, y + 1, col);
  }
  c.poly({POINT{14, 56}, POINT{34, 14}, POINT{54, 56}}, kAccent, kInk);
  c.text(66, 16, "zom", kLight);
  c.text(66, 34, "3-D model and drawing viewer", kLight);
  // The three link regions of the banner, right to left: customers,
  // store, product information.
  struct Link {
    int l, t, r, b;
    const char* label;
  } links[] = {{495, 29, 515, 52, "C"}, {530, 29, 560, 52, "S"}, {570, 29, 595, 52, "i"}};
  for (const Link& k : links) {
    c.fill(k.l, k.t, k.r, k.b, kChrome);
    c.line(k.l, k.t, k.r - 1, k.t, kLight);
    c.line(k.l, k.b - 1, k.r, k.b - 1, kShadow);
    c.text((k.l + k.r) / 2 - 4, k.t + 5, k.label, kInk);
  }
  out.emit("ZEQBANNER", c);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: ctlbitmapgen OUT.cpp\n");
    return 2;
  }
  // Written whole in memory, then put in place as one crash-safe
  // replacement: the build never sees half a file.
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  if (!f) {
    perror(argv[1]);
    return 1;
  }
  fprintf(f, "// generated by tools/ctlbitmaps, do not edit\n");
  fprintf(f, "#include \"ctlres/ctlres_int.h\"\n\n");
  Out out(f);
  struct Button {
    const char* name;
    int width;
  } buttons[] = {{"SPIN", 34},    {"FLY", 34},    {"REFIT", 34},  {"HISTBACK", 34},
                 {"HISTFWD", 34}, {"WIRE", 34},   {"HIDDEN", 34}, {"NOHID", 34},
                 {"SHADE", 34},   {"PERSP", 34},  {"ORTHO", 34},  {"FPS", 34},
                 {"SHEETUP", 17}, {"SHEETDN", 17}};
  for (const Button& b : buttons) button_set(out, b.name, b.width);
  {  // the rate display's dash, one picture for all four states
    Canvas c(20, 34);
    c.fill(0, 0, 20, 34, kLight);
    c.line(5, 17, 15, 17, kInk, 2);
    out.emit("FPSDASH", c);
  }
  {  // the end piece of the rate group, and its hover form
    Canvas u(10, 34), h(10, 34);
    face(u, kUp);
    face(h, kHoverState);
    out.emit("FPSCLSU", u);
    out.emit("FPSCLSF", h);
  }
  {  // the end piece of the sheet group, up and down
    Canvas u(10, 34), d(10, 34);
    face(u, kUp);
    face(d, kDown);
    out.emit("SHEETBORDERU", u);
    out.emit("SHEETBORDERD", d);
  }
  banner(out);
  {  // bitmap 1: the toolbox picture, a small shaded cube
    Canvas c(16, 15);
    c.fill(0, 0, 16, 15, kChrome);
    c.poly({POINT{2, 5}, POINT{10, 5}, POINT{10, 13}, POINT{2, 13}}, Rgb{90, 130, 160}, kInk);
    c.poly({POINT{2, 5}, POINT{6, 1}, POINT{14, 1}, POINT{10, 5}}, Rgb{150, 185, 210}, kInk);
    c.poly({POINT{10, 5}, POINT{14, 1}, POINT{14, 9}, POINT{10, 13}}, Rgb{60, 95, 120}, kInk);
    out.emit("TOOLBOX", c);
  }
  fprintf(f, "\nconst CtlBitmapRes kCtlBitmaps[] = {\n%s};\n", out.table.c_str());
  fprintf(f, "const int kCtlBitmapCount = %d;\n", out.count);
  const bool closed = fclose(f) == 0;
  const bool replaced = closed && zizReplaceFile(argv[1], std::string_view(text, size));
  std::free(text);
  if (!replaced) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
