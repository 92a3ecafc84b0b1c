// Device contexts, GDI objects, bitmaps and DIBs, BitBlt, device caps,
// palettes and the surface access of tests and renderers.
#include <algorithm>
#include <cstring>

#include "platform/win32/win32_gdi_int.h"
#include "platform/win32/win32_emf_int.h"

using namespace w32int;

namespace w32int {

// The pointer leads into the state's own map, so it is good only while the caller holds the state
// lock and the context has not been erased. An unknown handle, 0 included, gives null.
Dc* find_dc(State& s, HDC hdc) {
  auto it = s.dcs.find(hdc);
  return it == s.dcs.end() ? nullptr : &it->second;
}

GdiObject* find_object(State& s, uintptr_t h) {
  auto it = s.objects.find(h);
  return it == s.objects.end() ? nullptr : &it->second;
}

// Gives drawing code one view of the pixels, whether they belong to a window or to the bitmap
// selected into a memory context. The canvas borrows the pixel pointer, so use it only under the
// same lock. False means there is nothing to draw on: a screen context, or a window or bitmap that
// no longer exists.
bool canvas_of(State& s, const Dc& dc, Canvas* out) {
  if (dc.kind == DcKind::Window) {
    Window* w = find_window(s, dc.hwnd);
    if (!w) return false;
    W32SurfaceBlock& b = surface_of(*w);
    *out = Canvas{b.pixels.data(), b.width, b.height, false};
    return true;
  }
  if (dc.kind == DcKind::Memory) {
    GdiObject* o = find_object(s, dc.bitmap);
    if (!o) return false;
    Bitmap& b = std::get<Bitmap>(o->v);
    *out = Canvas{b.pixels.data(), b.width, b.height, b.bpp == 1};
    return true;
  }
  return false;
}

// An index outside the four cases answers 0, which is also black, so a caller cannot tell an
// unknown colour from COLOR_WINDOWTEXT.
DWORD sys_color(int index) {
  switch (index) {
    case COLOR_BACKGROUND: return W32_RGB(0, 128, 128);
    case COLOR_WINDOW: return W32_RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return W32_RGB(0, 0, 0);
    case COLOR_BTNFACE: return W32_RGB(192, 192, 192);
    default: return 0;
  }
}

// Brackets one access to a window's pixels. Construct it before taking the state lock: the
// constructor takes and drops that lock itself, then calls before_access unlocked. Memory and
// screen contexts and windows not marked shared leave m_hooks unset, which turns the destructor
// into a no-op.
HookScope::HookScope(HDC hdc, bool write) : m_write(write) {
  {
    State& s = state();
    Lock l(s.lock);
    Dc* dc = find_dc(s, hdc);
    if (!dc || dc->kind != DcKind::Window || !s.hooks) return;
    Window* w = find_window(s, dc->hwnd);
    if (!w || !w->shared) return;
    m_hwnd = dc->hwnd;
    // The pointer is remembered, so after_write goes to the same table that got before_access even
    // when w32_surface_set_hooks changes the current one in between.
    m_hooks = s.hooks;
  }
  if (m_hooks->before_access) m_hooks->before_access(m_hwnd, write, m_hooks->ctx);
}

// Reports a write only when touched() recorded a non-empty rectangle, so a call that failed or was
// clipped away raises no after_write. Callers declare the scope ahead of their Lock; locals are
// destroyed in reverse order, so the lock is already released here.
HookScope::~HookScope() {
  if (m_hooks && m_write && m_any && m_hooks->after_write)
    m_hooks->after_write(m_hwnd, m_dirty, m_hooks->ctx);
}

// Grows one bounding rectangle with exclusive right and bottom edges. Touching (0,0,10,10) and
// then (20,5,30,8) leaves (0,0,30,10), which also covers pixels nobody wrote. Empty rectangles are
// dropped first, since they would otherwise stretch the bounds.
void HookScope::touched(int left, int top, int right, int bottom) {
  if (left >= right || top >= bottom) return;
  if (!m_any) {
    m_dirty = RECT{left, top, right, bottom};
    m_any = true;
    return;
  }
  m_dirty = RECT{std::min(m_dirty.left, left), std::min(m_dirty.top, top),
                 std::max(m_dirty.right, right), std::max(m_dirty.bottom, bottom)};
}

// ---- Set-up -------------------------------------------------------------------

namespace {


HGDIOBJ add_object(State& s, GdiObject o) {
  HGDIOBJ h = new_handle(s);
  s.objects.emplace(h, std::move(o));
  return h;
}

GdiObject make_brush(COLORREF c, bool null) { return GdiObject{Kind::Brush, false, Brush{null, c}, 0}; }
GdiObject make_pen(int style, int width, COLORREF c) {
  return GdiObject{Kind::Pen, false, Pen{style, width, c, {}}, 0};
}

// Needs gdi_init_stock to have run: the stock handles are looked up and dereferenced without a
// test. Each of the four default objects gets its selection counted here, and gdi_drop_dc takes
// the same four counts back. A memory context's bitmap is left to the caller.
Dc default_dc(State& s, DcKind kind) {
  Dc dc;
  dc.kind = kind;
  dc.pen = s.stock[BLACK_PEN];
  dc.brush = s.stock[WHITE_BRUSH];
  dc.font = s.stock[SYSTEM_FONT];
  dc.palette = s.stock[DEFAULT_PALETTE];
  for (HGDIOBJ h : {dc.pen, dc.brush, dc.font, dc.palette}) find_object(s, h)->selections++;
  return dc;
}

// Undoes one selection. A bitmap can sit in one context at a time, so it stores that context's
// handle and clears it; other kinds are shared between contexts and keep a count. A handle that is
// no longer in the table is ignored.
void deselect(State& s, HGDIOBJ h) {
  if (GdiObject* o = find_object(s, h)) {
    if (o->kind == Kind::Bitmap)
      std::get<Bitmap>(o->v).selected_in = 0;
    else if (o->selections > 0)
      o->selections--;
  }
}

}  // namespace

// Safe to call repeatedly: the white brush is the first one made, and its handle serves as the
// mark that the table is filled. gdi_reset zeroes the handles, so the next call builds a fresh
// set.
void gdi_init_stock(State& s) {
  if (s.stock[WHITE_BRUSH]) return;
  // The flag is what makes w32_delete_object leave these objects in place. The handle is stored by
  // index for default_dc and w32_get_stock_object.
  auto stock = [&](int i, GdiObject o) {
    o.stock = true;
    s.stock[i] = add_object(s, std::move(o));
  };
  stock(WHITE_BRUSH, make_brush(W32_RGB(255, 255, 255), false));
  stock(LTGRAY_BRUSH, make_brush(W32_RGB(192, 192, 192), false));
  stock(GRAY_BRUSH, make_brush(W32_RGB(128, 128, 128), false));
  stock(DKGRAY_BRUSH, make_brush(W32_RGB(64, 64, 64), false));
  stock(BLACK_BRUSH, make_brush(0, false));
  stock(NULL_BRUSH, make_brush(0, true));
  stock(WHITE_PEN, make_pen(PS_SOLID, 1, W32_RGB(255, 255, 255)));
  stock(BLACK_PEN, make_pen(PS_SOLID, 1, 0));
  stock(NULL_PEN, make_pen(PS_NULL, 1, 0));
  // One fixed-metric font serves every stock font.
  stock(SYSTEM_FONT, GdiObject{Kind::Font, false, Font{}, 0});
  // These indices share one handle, so selecting SYSTEM_FIXED_FONT over SYSTEM_FONT finds the same
  // object and changes nothing.
  for (int i : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, DEVICE_DEFAULT_FONT, SYSTEM_FIXED_FONT})
    s.stock[i] = s.stock[SYSTEM_FONT];
  stock(DEFAULT_PALETTE, GdiObject{Kind::Palette, false, Palette{}, 0});
  // The 1 x 1 monochrome bitmap a new memory context holds.
  Bitmap b;
  b.width = b.height = 1;
  b.bpp = 1;
  b.pixels.assign(1, 0);
  stock(kStockBitmap, GdiObject{Kind::Bitmap, false, std::move(b), 0});
}

// Makes the context a window keeps; w32_get_dc hands out the stored handle rather than a new one.
// The caller must already hold the state lock, as nothing here takes it.
HDC gdi_make_window_dc(State& s, HWND hwnd) {
  gdi_init_stock(s);
  HDC h = new_handle(s);
  Dc dc = default_dc(s, DcKind::Window);
  dc.hwnd = hwnd;
  s.dcs.emplace(h, dc);
  return h;
}

void gdi_drop_dc(State& s, HDC hdc) {
  Dc* dc = find_dc(s, hdc);
  if (!dc) return;
  // Selections are given back before the erase, because dc points into the map entry that goes
  // away. Skipping this would leave the counts above zero, and w32_delete_object would answer
  // ERROR_BUSY for those objects from then on.
  for (HGDIOBJ h : {dc->pen, dc->brush, dc->font, dc->palette}) deselect(s, h);
  if (dc->kind == DcKind::Memory) deselect(s, dc->bitmap);
  s.dcs.erase(hdc);
}

// Drops contexts and objects together, so no counts need unwinding. Handles given out earlier no
// longer resolve, and stock objects come back only with the next gdi_init_stock.
void gdi_reset(State& s) {
  s.dcs.clear();
  s.objects.clear();
  std::fill(std::begin(s.stock), std::end(s.stock), 0);
  s.batch_limit = 20;
}

}  // namespace w32int

// ---- Device contexts -------------------------------------------------------------

HDC w32_get_dc(HWND hwnd) {
  State& s = state();
  Lock l(s.lock);
  gdi_init_stock(s);
  // No window means the screen: a new context is made per call, and it lives until w32_release_dc
  // or w32_delete_dc drops it. A window instead answers with its one lasting context, so two calls
  // share the selected objects.
  if (!hwnd) {
    HDC h = new_handle(s);
    s.dcs.emplace(h, default_dc(s, DcKind::Screen));
    return h;
  }
  Window* w = find_window(s, hwnd);
  if (!w) return w32_set_last_error(ERROR_INVALID_WINDOW_HANDLE), 0;
  return w->dc;
}

// Destroys only screen contexts. For a window context it merely checks that the pair matches and
// answers 1; the context and its selections stay for the next w32_get_dc. A screen context passed
// with a window handle answers 0 and is kept.
int w32_release_dc(HWND hwnd, HDC hdc) {
  State& s = state();
  Lock l(s.lock);
  Dc* dc = find_dc(s, hdc);
  if (!dc) return 0;
  if (dc->kind == DcKind::Screen && !hwnd) {
    gdi_drop_dc(s, hdc);
    return 1;
  }
  return dc->kind == DcKind::Window && dc->hwnd == hwnd ? 1 : 0;
}

HWND w32_window_from_dc(HDC hdc) {
  State& s = state();
  Lock l(s.lock);
  Dc* dc = find_dc(s, hdc);
  return dc && dc->kind == DcKind::Window ? dc->hwnd : 0;
}

HDC w32_create_dc(const char* driver, const char* device, const char*, const void* init) {
  // The name is compared in lower case, so "DISPLAY" works too. This path ignores device and init
  // and yields a screen context that the caller has to release.
  if (driver && lower(driver) == "display") return w32_get_dc(0);
  if (!device) return w32_set_last_error(ERROR_NOT_SUPPORTED), 0;
  return print_create_dc(device, init);
}

// The given context is only checked for existence; nothing is copied from it. The result starts
// with the default pen, brush, font and palette and the 1 x 1 monochrome bitmap, so drawing is
// clipped to a single pixel until a real bitmap is selected.
HDC w32_create_compatible_dc(HDC hdc) {
  State& s = state();
  Lock l(s.lock);
  gdi_init_stock(s);
  if (hdc && !find_dc(s, hdc)) return w32_set_last_error(ERROR_INVALID_HANDLE), 0;
  HDC h = new_handle(s);
  Dc dc = default_dc(s, DcKind::Memory);
  // The stock bitmap may be in many contexts at once, so its selected_in stays 0 and is not set
  // here.
  dc.bitmap = s.stock[kStockBitmap];
  s.dcs.emplace(h, dc);
  return h;
}

BOOL w32_delete_dc(HDC hdc) {
  // A printer context ends its document and gives back its page bitmap.
  HBITMAP page = print_release(hdc);
  State& s = state();
  Lock l(s.lock);
  Dc* dc = find_dc(s, hdc);
  // A window's context belongs to the window and is refused here; only gdi_drop_dc, called
  // directly, removes it.
  if (!dc || dc->kind == DcKind::Window) return w32_set_last_error(ERROR_INVALID_HANDLE), 0;
  gdi_drop_dc(s, hdc);
  // The object is erased directly, without the busy test of w32_delete_object, since the context
  // has just been dropped.
  if (page) s.objects.erase(page);
  return 1;
}

int w32_get_device_caps(HDC hdc, int index) {
  State& s = state();
  Lock l(s.lock);
  Dc* dc = find_dc(s, hdc);
  if (!dc) return 0;
  // A context with page caps answers size, resolution and offsets from the page. Other indices,
  // such as BITSPIXEL or RASTERCAPS, leave this switch and get the screen's answers below.
  if (dc->has_page) {
    const W32PageCaps& pg = dc->page;
    switch (index) {
      case HORZRES: return pg.width;
      case VERTRES: return pg.height;
      // Millimetres are pixels * 25.4 / dpi, kept in integers and rounded down: 2550 pixels at 300
      // dpi give 647700 / 3000 = 215. The product is formed in 64 bits because a width near the 1
      // << 24 limit times 254 would overflow an int.
      case HORZSIZE: return static_cast<int>(int64_t{pg.width} * 254 / (10 * int64_t{pg.dpi}));
      case VERTSIZE: return static_cast<int>(int64_t{pg.height} * 254 / (10 * int64_t{pg.dpi}));
      case LOGPIXELSX:
      case LOGPIXELSY: return pg.dpi;
      // The full sheet is the printable width plus the same margin on both sides. The limits in
      // w32_set_page_caps keep this sum at or below 3 * (1 << 24), which fits an int.
      case PHYSICALWIDTH: return pg.width + 2 * pg.offset_x;
      case PHYSICALHEIGHT: return pg.height + 2 * pg.offset_y;
      case PHYSICALOFFSETX: return pg.offset_x;
      case PHYSICALOFFSETY: return pg.offset_y;
      default: break;
    }
  }
  const W32Screen& sc = s.screen;
  switch (index) {
    case HORZRES: return sc.width;
    case VERTRES: return sc.height;
    case HORZSIZE: return sc.width * 254 / 960;  // millimetres at 96 pixels an inch
    case VERTSIZE: return sc.height * 254 / 960;
    case BITSPIXEL: return sc.bits_per_pixel;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case SIZEPALETTE: return 0;
    case NUMRESERVED: return 20;
    case COLORRES: return sc.bits_per_pixel;
    case RASTERCAPS: return RC_BITBLT;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
  }
}

// Turns a memory context into one that reports a page. The range test protects
// w32_get_device_caps, which divides by dpi and adds twice the offset to the size. The caps are
// copied, so the caller's struct may go away afterwards.
BOOL w32_set_page_caps(HDC hdc, const W32PageCaps* caps) {
  if (!caps || caps->width < 1 || caps->height < 1 || caps->dpi < 1 || caps->dpi > 10000 ||
      caps->offset_x < 0 || caps->offset_y < 0 || caps->offset_x > (1 << 24) || caps->offset_y > (1 << 24) ||
      caps->width > (1 << 24) || caps->height > (1 << 24))
    return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  State& s = state();
  Lock l(s.lock);
  Dc* dc = find_dc(s, hdc);
  if (!dc || dc->kind != DcKind::Memory) return w32_set_last_error(ERROR_INVALID_HANDLE), 0;
  dc->has_page = true;
  dc->page = *caps;
  return 1;
}

// ---- Objects ----------------------------------------------------------------------

HGDIOBJ w32_get_stock_object(int index) {
  State& s = state();
  Lock l(s.lock);
  gdi_init_stock(s);
  // The internal 1 x 1 bitmap lives in the same array but is not handed out by index. An index in
  // range that gdi_init_stock did not fill answers 0, as the array holds 0 there.
  if (index < 0 || index > SYSTEM_FIXED_FONT || index == kStockBitmap) return 0;
  return s.stock[index];
}

HBRUSH w32_create_solid_brush(COLORREF color) {
  State& s = state();
  Lock l(s.lock);
  return add_object(s, make_brush(color & 0xFFFFFF, false));
}

namespace {

// Dash lengths of the fixed styles, as on and off runs in pixels.
std::vector<int> style_dashes(int style) {
  switch (style) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    default: return {};
  }
}

}  // namespace

// Width 0 becomes 1, and a dashed style is forced to width 1 whatever was asked: PS_DASH with
// width 5 yields a one-pixel pen. The colour's top byte is dropped. A bad style or negative width
// fails before the lock is taken.
HPEN w32_create_pen(int style, int width, COLORREF color) {
  if (style < PS_SOLID || style > PS_NULL || width < 0) return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  State& s = state();
  Lock l(s.lock);
  GdiObject o = make_pen(style, std::max(width, 1), color & 0xFFFFFF);
  Pen& p = std::get<Pen>(o.v);
  p.dashes = style_dashes(style);
  if (!p.dashes.empty()) p.width = 1;
  return add_object(s, std::move(o));
}

HPEN w32_ext_create_pen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD count,
                        const DWORD* dashes) {
  int kind = static_cast<int>(style & PS_STYLE_MASK);
  if (!brush || (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_NULL))
    return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  // Dash lengths belong to PS_USERSTYLE alone: it needs 1 to 16 of them, and the other styles must
  // pass a count of 0.
  if (kind == PS_USERSTYLE ? (count < 1 || count > 16 || !dashes) : count != 0)
    return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  // Style 6 lies between PS_NULL and PS_USERSTYLE and is refused, as are the mask values above
  // PS_USERSTYLE.
  if (kind > PS_USERSTYLE || kind == 6) return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  std::vector<int> runs;
  if (kind == PS_USERSTYLE) {
    int total = 0;
    for (DWORD i = 0; i < count; ++i) {
      // The cap per run also keeps the sum in range: 16 runs of 0xFFFF total 1048560. Single zero
      // runs are accepted, but a pattern whose runs are all zero is refused below.
      if (dashes[i] > 0xFFFF) return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
      runs.push_back(static_cast<int>(dashes[i]));
      total += static_cast<int>(dashes[i]);
    }
    if (total == 0) return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  } else {
    runs = style_dashes(kind);
  }
  State& s = state();
  Lock l(s.lock);
  // Clamped while still unsigned, so a huge width becomes 1024 rather than turning negative in the
  // cast.
  int w = static_cast<int>(std::clamp<DWORD>(width, 1, 1024));
  // Only geometric pens keep a width together with dashes; a cosmetic dashed pen is one pixel
  // wide, as in w32_create_pen.
  if (!runs.empty() && !(style & PS_GEOMETRIC)) w = 1;
  // A BS_NULL brush makes the whole pen PS_NULL, whatever line style was asked for.
  GdiObject o = make_pen(brush->lbStyle == BS_NULL ? PS_NULL : kind, w, brush->lbColor & 0xFFFFFF);
  std::get<Pen>(o.v).dashes = std::move(runs);
  return add_object(s, std::move(o));
}

// The object's kind picks the slot, and the previous handle is returned so the caller can select
// it back. The old object is released and the new one counted, which is what later lets
// w32_delete_object judge whether it is in use. Palettes must go through w32_select_palette.
HGDIOBJ w32_select_object(HDC hdc, HGDIOBJ object) {
  // Called before this function takes the state lock and before either handle has been checked.
  emf_select(hdc, object);
  State& s = state();
  Lock l(s.lock);
  Dc* dc = find_dc(s, hdc);
  GdiObject* o = find_object(s, object);
  if (!dc || !o) return w32_set_last_error(ERROR_INVALID_HANDLE), 0;
  HGDIOBJ* slot = nullptr;
  switch (o->kind) {
    case Kind::Pen: slot = &dc->pen; break;
    case Kind::Brush: slot = &dc->brush; break;
    case Kind::Font: slot = &dc->font; break;
    case Kind::Palette: return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;  // w32_select_palette
    case Kind::Bitmap: {
      Bitmap& b = std::get<Bitmap>(o->v);
      if (dc->kind != DcKind::Memory) return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
      // Tested ahead of the busy check, because a bitmap already in this context has selected_in
      // set and would otherwise be refused.
      if (dc->bitmap == object) return object;
      bool stock1x1 = object == s.stock[kStockBitmap];
      // Two contexts may not draw on one bitmap: selecting it into a second fails with ERROR_BUSY
      // until the first selects something else. The stock bitmap is exempt, since every new memory
      // context starts with it.
      if (b.selected_in && !stock1x1) return w32_set_last_error(ERROR_BUSY), 0;
      HGDIOBJ old = dc->bitmap;
      deselect(s, old);
      if (!stock1x1) b.selected_in = hdc;
      dc->bitmap = object;
      return old;
    }
  }
  HGDIOBJ old = *slot;
  // Returning early keeps the count exact; the object stays selected once in this context.
  if (old == object) return old;
  deselect(s, old);
  o->selections++;
  *slot = object;
  return old;
}

BOOL w32_delete_object(HGDIOBJ object) {
  State& s = state();
  Lock l(s.lock);
  GdiObject* o = find_object(s, object);
  if (!o) return w32_set_last_error(ERROR_INVALID_HANDLE), 0;
  // Deleting a stock object reports success and does nothing, so callers need not know where a
  // handle came from.
  bool stock = o->stock || object == s.stock[kStockBitmap];
  if (stock) return 1;
  bool selected = o->kind == Kind::Bitmap ? std::get<Bitmap>(o->v).selected_in != 0 : o->selections > 0;
  // An object in use is kept and the call fails, so the handles held in contexts keep resolving.
  // w32_bit_blt depends on this when it reads the selected brush without a null test.
  if (selected) return w32_set_last_error(ERROR_BUSY), 0;
  s.objects.erase(object);
  return 1;
}

// ---- Bitmaps --------------------------------------------------------------------------

namespace {

constexpr int kMaxBitmapSide = 16384;

// Stores one 32-bit word per pixel even for monochrome bitmaps, where the word is 0 or 1. Pixels
// start at 0. Sizes are not checked here; callers first hold both sides to 1 through
// kMaxBitmapSide.
HBITMAP new_bitmap(State& s, int width, int height, int bpp) {
  Bitmap b;
  b.width = width;
  b.height = height;
  b.bpp = bpp;
  b.pixels.assign(static_cast<size_t>(width) * height, 0);
  return add_object(s, GdiObject{Kind::Bitmap, false, std::move(b), 0});
}

}  // namespace

HBITMAP w32_create_bitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
  if (width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide || planes != 1 ||
      (bpp != 1 && bpp != 32))
    return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  State& s = state();
  Lock l(s.lock);
  HBITMAP h = new_bitmap(s, width, height, static_cast<int>(bpp));
  if (bits) {
    Bitmap& b = std::get<Bitmap>(find_object(s, h)->v);
    const uint8_t* src = static_cast<const uint8_t*>(bits);
    if (bpp == 1) {
      // Monochrome rows are padded to 16 bits: a width of 17 gives (17 + 15) / 16 * 2 = 4 bytes.
      // The leftmost pixel is the highest bit, so x = 0 shifts by 7 and x = 9 reads byte 1 shifted
      // by 6.
      size_t stride = static_cast<size_t>((width + 15) / 16) * 2;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          b.pixels[static_cast<size_t>(y) * width + x] = (src[y * stride + x / 8] >> (7 - x % 8)) & 1;
    } else {
      // Colour rows have no padding, so the pixels are read as one run. Bytes come as blue, green,
      // red, and the fourth is ignored, giving words of the form 0xRRGGBB.
      for (size_t i = 0; i < b.pixels.size(); ++i) {
        const uint8_t* p = src + i * 4;
        b.pixels[i] = static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16;
      }
    }
  }
  return h;
}

HBITMAP w32_create_compatible_bitmap(HDC hdc, int width, int height) {
  if (width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide)
    return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  State& s = state();
  Lock l(s.lock);
  Dc* dc = find_dc(s, hdc);
  if (!dc) return w32_set_last_error(ERROR_INVALID_HANDLE), 0;
  bool mono = false;
  // The depth follows the bitmap now selected. A fresh memory context still holds the monochrome 1
  // x 1 bitmap, so asking with it yields a monochrome bitmap; ask with the window's context to get
  // colour.
  if (dc->kind == DcKind::Memory) {
    GdiObject* o = find_object(s, dc->bitmap);
    mono = o && std::get<Bitmap>(o->v).bpp == 1;
  }
  return new_bitmap(s, width, height, mono ? 1 : 32);
}

// Answers for bitmaps alone; other kinds give 0. A null out asks for the size needed. A buffer
// that is too small gets nothing, not a partial copy.
int w32_get_object(HGDIOBJ object, int size, void* out) {
  State& s = state();
  Lock l(s.lock);
  GdiObject* o = find_object(s, object);
  if (!o || o->kind != Kind::Bitmap) return 0;
  if (!out) return sizeof(BITMAP);
  if (size < static_cast<int>(sizeof(BITMAP))) return 0;
  const Bitmap& b = std::get<Bitmap>(o->v);
  // The row size is the packed one callers expect, not the internal word per pixel: 17 pixels are
  // 4 bytes in monochrome and 68 in colour. The bits pointer is null, so the pixels cannot be
  // reached this way.
  BITMAP bm{0, b.width, b.height, b.bpp == 1 ? (b.width + 15) / 16 * 2 : b.width * 4, 1,
            static_cast<uint16_t>(b.bpp), nullptr};
  std::memcpy(out, &bm, sizeof bm);
  return sizeof(BITMAP);
}

namespace {

// A DIB the layer takes: BI_RGB rows of 24 bits (blue, green, red bytes) or
// 32 (a little-endian word a pixel, blue in the low byte, the top byte
// unused), each row padded to a multiple of 4 bytes.
struct DibLayout {
  int width = 0;
  int rows = 0;
  int bytes_per_pixel = 0;
  bool bottom_up = false;
  size_t stride = 0;
};

// The one gate for caller-supplied DIB headers; the functions below use the layout only after it
// returns true. The size of the bits buffer is not known here, so the caller must supply enough
// rows for what it asks to draw.
bool dib_layout(const void* bits, const BITMAPINFO* info, UINT usage, DibLayout* out) {
  if (!bits || !info || usage != DIB_RGB_COLORS) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < 40 || h.biPlanes != 1 || (h.biBitCount != 24 && h.biBitCount != 32) ||
      h.biCompression != BI_RGB || h.biWidth < 1 || h.biWidth > kMaxBitmapSide || h.biHeight == 0 ||
      h.biHeight < -kMaxBitmapSide || h.biHeight > kMaxBitmapSide)
    return false;
  out->width = h.biWidth;
  // A positive height means the last picture row comes first in memory, a negative one top-down.
  // The range test above has already excluded values whose negation would overflow.
  out->rows = h.biHeight > 0 ? h.biHeight : -h.biHeight;
  out->bytes_per_pixel = h.biBitCount / 8;
  out->bottom_up = h.biHeight > 0;
  // Rounds the row up to 4 bytes: 5 pixels of 24 bits are 15 bytes, and (15 + 3) & ~3 gives 16.
  out->stride = (static_cast<size_t>(h.biWidth) * out->bytes_per_pixel + 3) & ~static_cast<size_t>(3);
  return true;
}

inline uint32_t dib_pixel(const uint8_t* row, int x, int bytes_per_pixel) {
  const uint8_t* p = row + static_cast<size_t>(x) * bytes_per_pixel;
  return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

// Converts n pixels of a DIB row, from column x on, into canvas pixels; a
// monochrome canvas takes white as 1 and every other colour as 0.
void dib_row_to_canvas(uint32_t* dst, const uint8_t* row, int x, int n, int bytes_per_pixel, bool mono) {
  if (bytes_per_pixel == 4 && !mono) {
    // The frame layout of the renderers: one pass, the unused byte cleared.
    const uint8_t* src = row + static_cast<size_t>(x) * 4;
    for (int k = 0; k < n; ++k) {
      uint32_t v;
      // Copied with memcpy because the caller's bits need not be aligned for 32-bit reads.
      std::memcpy(&v, src + static_cast<size_t>(k) * 4, 4);
      dst[k] = v & 0xFFFFFF;
    }
    return;
  }
  for (int k = 0; k < n; ++k) {
    const uint32_t c = dib_pixel(row, x + k, bytes_per_pixel);
    dst[k] = mono ? (c == 0xFFFFFF ? 1 : 0) : c;
  }
}

}  // namespace

// Writes into a bitmap directly, without a device context, so no surface hooks run. The return
// value counts the scan lines taken from the DIB, including those that fall below the bitmap's
// last row and are not stored.
int w32_set_dibits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
                   const BITMAPINFO* info, UINT usage) {
  DibLayout dib;
  if (!dib_layout(bits, info, usage, &dib)) return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  State& s = state();
  Lock l(s.lock);
  GdiObject* o = find_object(s, bitmap);
  if (!o || o->kind != Kind::Bitmap) return w32_set_last_error(ERROR_INVALID_HANDLE), 0;
  Bitmap& b = std::get<Bitmap>(o->v);
  if (b.bpp != 32) return w32_set_last_error(ERROR_NOT_SUPPORTED), 0;
  const uint8_t* src = static_cast<const uint8_t*>(bits);
  const int width = std::min(dib.width, b.width);
  int written = 0;
  for (UINT i = 0; i < lines; ++i) {
    int64_t scan = static_cast<int64_t>(start) + i;  // counted in DIB order
    if (scan >= dib.rows) break;
    // The DIB row scan holds image row y (top = 0) of a rows-high picture.
    int y = dib.bottom_up ? dib.rows - 1 - static_cast<int>(scan) : static_cast<int>(scan);
    // Bitmap rows line up with the picture's rows from the top.
    if (y < b.height)
      dib_row_to_canvas(&b.pixels[static_cast<size_t>(y) * b.width], src + static_cast<size_t>(i) * dib.stride, 0,
                        width, dib.bytes_per_pixel, false);
    ++written;
  }
  return written;
}

// Draws a band of a DIB unscaled, so a picture can arrive in several calls. Clipping is worked out
// in 64 bits before any pixel address is formed. The result is the number of lines in the band,
// even when clipping leaves nothing to draw.
int w32_set_dibits_to_device(HDC hdc, int xd, int yd, int width, int height, int xs, int ys, UINT start,
                             UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  DibLayout dib;
  if (!dib_layout(bits, info, usage, &dib) || width < 0 || height < 0)
    return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  // The band holds DIB scan lines [start, band_end); the source rectangle's
  // rows, counted the DIB's way, are [ys, ys + height).
  const int64_t band_end = std::min<int64_t>(int64_t{start} + lines, dib.rows);
  const int set = static_cast<int>(std::max<int64_t>(band_end - start, 0));
  HookScope hooks(hdc, true);
  State& s = state();
  Lock l(s.lock);
  Dc* dc = find_dc(s, hdc);
  if (!dc) return w32_set_last_error(ERROR_INVALID_HANDLE), 0;
  Canvas cv;
  if (!canvas_of(s, *dc, &cv)) return set;  // the screen shows nothing
  const POINT at = w32int::to_device(*dc, POINT{xd, yd});
  // Columns: the source rectangle within the DIB, then the destination
  // within the canvas.
  int64_t c0 = std::max<int64_t>(xs, 0), c1 = std::min<int64_t>(int64_t{xs} + width, dib.width);
  // Column c lands on canvas column at.x + (c - xs). Solving that for canvas columns 0 and
  // cv.width gives these two limits: with xs 0 and at.x -3, c0 becomes 3 and drawing begins at
  // canvas column 0.
  c0 = std::max<int64_t>(c0, int64_t{xs} - at.x);
  c1 = std::min<int64_t>(c1, int64_t{xs} - at.x + cv.width);
  // Rows, counted the DIB's way: the source rectangle, the band, then the
  // canvas. DIB row j lands on canvas row at.y + (ys + height - 1 - j) for
  // a bottom-up DIB (its origin is the lower-left corner), at.y + (j - ys)
  // for a top-down one.
  int64_t r0 = std::max<int64_t>({ys, 0, start}), r1 = std::min<int64_t>(int64_t{ys} + height, band_end);
  const int64_t top = int64_t{ys} + height - 1;  // the bottom-up row that lands on at.y
  if (dib.bottom_up) {
    // The same idea for rows, but reversed, as larger j means higher up. With ys 0, height 10,
    // at.y 0 and a canvas 4 high, top is 9 and r0 becomes 6, so rows 6 to 9 land on canvas rows 3
    // to 0.
    r0 = std::max<int64_t>(r0, top - (int64_t{cv.height} - 1 - at.y));
    r1 = std::min<int64_t>(r1, top - (-int64_t{at.y}) + 1);
  } else {
    r0 = std::max<int64_t>(r0, int64_t{ys} - at.y);
    r1 = std::min<int64_t>(r1, int64_t{ys} - at.y + cv.height);
  }
  if (c0 >= c1 || r0 >= r1) return set;
  const uint8_t* src = static_cast<const uint8_t*>(bits);
  const int n = static_cast<int>(c1 - c0);
  const int64_t x = at.x + (c0 - xs);
  int64_t y_min = INT64_MAX, y_max = INT64_MIN;
  for (int64_t j = r0; j < r1; ++j) {
    const int64_t y = dib.bottom_up ? at.y + (top - j) : at.y + (j - ys);
    // The source offset is taken from j - start because the buffer holds only the band. r0 is
    // never below start, so the difference cannot be negative.
    dib_row_to_canvas(cv.px + static_cast<size_t>(y) * cv.width + x, src + static_cast<size_t>(j - start) * dib.stride,
                      static_cast<int>(c0), n, dib.bytes_per_pixel, cv.mono);
    y_min = std::min(y_min, y);
    y_max = std::max(y_max, y);
  }
  // The lock goes before the hooks scope ends, so after_write can call back into this layer. The
  // rows may have been visited bottom to top, hence the separate y_min and y_max.
  l.unlock();
  hooks.touched(static_cast<int>(x), static_cast<int>(y_min), static_cast<int>(x + n), static_cast<int>(y_max + 1));
  return set;
}

// Scales by picking the nearest earlier source pixel, with no blending. Only SRCCOPY is taken, and
// the source rectangle must lie wholly inside the DIB. Success answers hs, the source height, even
// when the target is clipped away or is the screen.
int w32_stretch_dibits(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs,
                       const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  // The call is passed on with its original arguments before they are validated or the state lock
  // is taken.
  emf_stretch_dibits(hdc, xd, yd, wd, hd, xs, ys, ws, hs, bits, info, rop);
  DibLayout dib;
  if (!dib_layout(bits, info, usage, &dib) || rop != SRCCOPY) return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  const int rows = dib.rows;
  if (ws < 1 || hs < 1 || xs < 0 || ys < 0 || xs > dib.width - ws || ys > rows - hs)
    return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  const bool bottom_up = dib.bottom_up;
  // For a bottom-up DIB ys counts from the lower edge. With 10 rows, ys 2 and hs 3, the picture
  // rows are 5 to 7; the scan computation below maps them to memory rows 4 down to 2.
  const int top_src = bottom_up ? rows - ys - hs : ys;  // first source row, top first
  const uint8_t* src = static_cast<const uint8_t*>(bits);
  HookScope hooks(hdc, true);
  State& s = state();
  Lock l(s.lock);
  Dc* dc = find_dc(s, hdc);
  if (!dc) return w32_set_last_error(ERROR_INVALID_HANDLE), 0;
  POINT a = w32int::to_device(*dc, POINT{xd, yd});
  POINT b = w32int::to_device(*dc, POINT{xd + wd, yd + hd});
  // The corners are put in order so that dw and dh come out positive; a zero extent is then
  // refused, which also guards the divisions below.
  if (a.x > b.x) std::swap(a.x, b.x);
  if (a.y > b.y) std::swap(a.y, b.y);
  const int64_t dw = int64_t{b.x} - a.x, dh = int64_t{b.y} - a.y;
  if (dw < 1 || dh < 1) return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  Canvas cv;
  if (!canvas_of(s, *dc, &cv)) return hs;
  const int x0 = static_cast<int>(std::max<int64_t>(a.x, 0)), x1 = static_cast<int>(std::min<int64_t>(b.x, cv.width));
  const int y0 = static_cast<int>(std::max<int64_t>(a.y, 0)), y1 = static_cast<int>(std::min<int64_t>(b.y, cv.height));
  for (int y = y0; y < y1; ++y) {
    // Measured from the unclipped edge a.y, so clipping does not shift the scaling. Stretching 2
    // source rows over 5 gives offsets 0, 0, 0, 1, 1; the result stays below hs because y - a.y is
    // below dh.
    int sy = top_src + static_cast<int>((int64_t{y - a.y} * hs) / dh);
    int scan = bottom_up ? rows - 1 - sy : sy;  // row in memory order
    const uint8_t* row = src + static_cast<size_t>(scan) * dib.stride;
    uint32_t* dst = cv.px + static_cast<size_t>(y) * cv.width;
    for (int x = x0; x < x1; ++x) {
      int sx = xs + static_cast<int>((int64_t{x - a.x} * ws) / dw);
      dib_row_to_canvas(dst + x, row, sx, 1, dib.bytes_per_pixel, cv.mono);
    }
  }
  l.unlock();
  if (x0 < x1 && y0 < y1) hooks.touched(x0, y0, x1, y1);
  return hs;
}

// ---- BitBlt -------------------------------------------------------------------------

namespace {

// Evaluates a ternary raster operation for all bits of a pixel at once. Bit i of the table is the
// result where pattern, source and destination bits spell i, as 4, 2 and 1. For 0xCC, bits 2, 3, 6
// and 7 are set, exactly the cases with a source bit of 1, so the output equals s.
uint32_t rop3(uint8_t table, uint32_t p, uint32_t s, uint32_t d, uint32_t mask) {
  uint32_t out = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((table >> i) & 1)) continue;
    uint32_t term = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    out |= term;
  }
  return out & mask;
}

// An input matters only if flipping it changes some table entry. Source entries lie 2 apart: for
// 0xCC, 0x33 is compared with 0x00, so it is used; for 0xF0, 0x30 is compared with 0x30, so it is
// not. The pattern test compares the two halves in the same way.
bool rop_uses_source(uint8_t t) { return ((t >> 2) & 0x33) != (t & 0x33); }
bool rop_uses_pattern(uint8_t t) { return ((t >> 4) & 0x0F) != (t & 0x0F); }

}  // namespace

// Combines source, brush and destination pixel by pixel, without scaling. Operations that ignore
// the source, such as a pattern fill, accept any src handle, because it is never looked up for
// them.
BOOL w32_bit_blt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop) {
  const uint8_t table = static_cast<uint8_t>((rop >> 16) & 0xFF);
  const bool use_src = rop_uses_source(table);
  std::unique_ptr<HookScope> src_hooks;
  // The source gets a read scope of its own unless it is the destination, whose write scope
  // already covers it. Both scopes exist before the lock is taken, so their before_access calls
  // run unlocked.
  if (use_src && src != dst) src_hooks = std::make_unique<HookScope>(src, false);
  HookScope dst_hooks(dst, true);

  State& s = state();
  Lock l(s.lock);
  Dc* d = find_dc(s, dst);
  Dc* sd = use_src ? find_dc(s, src) : nullptr;
  if (!d || (use_src && !sd)) return w32_set_last_error(ERROR_INVALID_HANDLE), 0;
  if (width <= 0 || height <= 0) return 1;
  Canvas dc, sc;
  // Screen output counts as success although nothing is drawn; a window context whose window
  // cannot be found answers 0.
  if (!canvas_of(s, *d, &dc)) return d->kind == DcKind::Screen;  // the screen shows nothing
  if (use_src && !canvas_of(s, *sd, &sc)) return w32_set_last_error(ERROR_INVALID_HANDLE), 0;

  // Clip the destination rectangle to both surfaces (in 64 bits: callers
  // may pass any int).
  int64_t x0 = x, y0 = y, x1 = int64_t{x} + width, y1 = int64_t{y} + height;
  // Keeps source clipping in destination coordinates. With x 10, sx 4 and a source 8 wide, ox is 6
  // and the source ends at 14, so a width of 20 is cut to columns 10 to 13, read from source
  // columns 4 to 7.
  const int64_t ox = int64_t{x} - sx, oy = int64_t{y} - sy;  // destination of source (0, 0)
  if (use_src) {
    x0 = std::max(x0, ox);
    y0 = std::max(y0, oy);
    x1 = std::min(x1, ox + sc.width);
    y1 = std::min(y1, oy + sc.height);
  }
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, dc.width);
  y1 = std::min<int64_t>(y1, dc.height);
  if (x0 >= x1 || y0 >= y1) return 1;

  uint32_t pattern = 0;
  if (rop_uses_pattern(table)) {
    GdiObject* b = find_object(s, d->brush);
    const Brush& br = std::get<Brush>(b->v);
    // A null brush has no colour, so it counts as white: 1 on a monochrome canvas, 0xFFFFFF
    // otherwise.
    pattern = br.null ? (dc.mono ? 1 : 0xFFFFFF) : canvas_color(dc, br.color);
  }
  const int w = static_cast<int>(x1 - x0), h = static_cast<int>(y1 - y0);
  // The fast path needs different surfaces, as memcpy may not be given overlapping ranges, and two
  // colour canvases, as no pixel conversion happens here.
  if (table == 0xCC && use_src && !sc.mono && !dc.mono && sc.px != dc.px) {
    // A colour copy between two surfaces moves whole rows.
    for (int r = 0; r < h; ++r)
      memcpy(dc.px + static_cast<size_t>(r + y0) * dc.width + x0,
             sc.px + static_cast<size_t>(r + y0 - oy) * sc.width + static_cast<size_t>(x0 - ox),
             static_cast<size_t>(w) * sizeof(uint32_t));
    l.unlock();
    dst_hooks.touched(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1));
    return 1;
  }
  // Copy the source first: source and destination may be one surface.
  std::vector<uint32_t> source;
  if (use_src) {
    source.resize(static_cast<size_t>(w) * h);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        uint32_t v = sc.px[static_cast<size_t>(r + y0 - oy) * sc.width + static_cast<size_t>(c + x0 - ox)];
        if (sc.mono && !dc.mono)  // 0 bits take the text colour, 1 bits the background
          v = v ? to_pixel(d->bk_color) : to_pixel(d->text_color);
        else if (!sc.mono && dc.mono)
          v = (v & 0xFFFFFF) == to_pixel(sd->bk_color) ? 1 : 0;
        source[static_cast<size_t>(r) * w + c] = v;
      }
  }
  const uint32_t mask = dc.mono ? 1 : 0xFFFFFF;
  for (int r = 0; r < h; ++r) {
    uint32_t* row = dc.px + static_cast<size_t>(r + y0) * dc.width + x0;
    for (int c = 0; c < w; ++c) {
      uint32_t sv = use_src ? source[static_cast<size_t>(r) * w + c] : 0;
      row[c] = rop3(table, pattern, sv, row[c] & mask, mask);
    }
  }
  l.unlock();
  dst_hooks.touched(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1));
  return 1;
}

// ---- Palettes and batching -------------------------------------------------------------

HPALETTE w32_create_palette(const LOGPALETTE* palette) {
  if (!palette) return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  State& s = state();
  Lock l(s.lock);
  return add_object(s, GdiObject{Kind::Palette, false, Palette{}, 0});
}

// Works like w32_select_object for the palette slot, including the counts, so a selected palette
// cannot be deleted. The last argument has no effect.
HPALETTE w32_select_palette(HDC hdc, HPALETTE palette, BOOL) {
  State& s = state();
  Lock l(s.lock);
  Dc* dc = find_dc(s, hdc);
  GdiObject* o = find_object(s, palette);
  if (!dc || !o || o->kind != Kind::Palette) return w32_set_last_error(ERROR_INVALID_HANDLE), 0;
  HPALETTE old = dc->palette;
  if (old != palette) {
    deselect(s, old);
    o->selections++;
    dc->palette = palette;
  }
  return old;
}

UINT w32_realize_palette(HDC) { return 0; }

// Drawing writes straight to the pixels, so nothing is queued that would need flushing.
BOOL w32_gdi_flush() { return 1; }

DWORD w32_gdi_set_batch_limit(DWORD limit) {
  State& s = state();
  Lock l(s.lock);
  DWORD old = s.batch_limit;
  // A limit of 0 restores the default of 20, the same value gdi_reset sets. The number is kept for
  // the next caller to read back; drawing here does not consult it.
  s.batch_limit = limit ? limit : 20;
  return old;
}

DWORD w32_get_sys_color(int index) { return sys_color(index); }

// ---- Surfaces -------------------------------------------------------------------------

std::shared_ptr<W32SurfaceBlock> w32_surface_block(HWND hwnd) {
  State& s = state();
  Lock l(s.lock);
  Window* w = find_window(s, hwnd);
  if (!w) return nullptr;
  // Called for its effect on the window; the shared pointer is read only afterwards.
  surface_of(*w);
  return w->surface;
}

// Swaps a finished frame in without copying pixels, and the caller receives the former block for
// reuse. Width, height and pixel count must match the current surface; on a mismatch neither side
// changes. No hooks are called.
bool w32_surface_exchange(HWND hwnd, std::shared_ptr<W32SurfaceBlock>* block) {
  State& s = state();
  Lock l(s.lock);
  Window* w = find_window(s, hwnd);
  if (!w || !block || !*block) return false;
  const W32SurfaceBlock& now = surface_of(*w);
  if ((*block)->width != now.width || (*block)->height != now.height ||
      (*block)->pixels.size() != now.pixels.size())
    return false;
  w->surface.swap(*block);
  return true;
}

// Copies the surface out, with each pixel cut to its 24 colour bits. Each out pointer may be null
// if that value is not wanted.
bool w32_read_surface(HWND hwnd, std::vector<uint32_t>* out, int* width, int* height) {
  HDC hdc;
  {
    State& s = state();
    Lock l(s.lock);
    Window* w = find_window(s, hwnd);
    if (!w) return false;
    hdc = w->dc;
  }
  // A read scope: before_access runs, after_write does not. The lock was released for it, so the
  // window is looked up again below in case it has gone meanwhile.
  HookScope hooks(hdc, false);
  State& s = state();
  Lock l(s.lock);
  Window* w = find_window(s, hwnd);
  if (!w) return false;
  const W32SurfaceBlock& b = surface_of(*w);
  if (out) {
    *out = b.pixels;
    for (uint32_t& p : *out) p &= 0xFFFFFF;
  }
  if (width) *width = b.width;
  if (height) *height = b.height;
  return true;
}

// Copies the whole surface for a single pixel, so use w32_read_surface when checking many. The
// failure value 0xFFFFFFFF cannot be mistaken for a colour, because real pixels have a zero top
// byte.
uint32_t w32_surface_pixel(HWND hwnd, int x, int y) {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  if (!w32_read_surface(hwnd, &px, &w, &h) || x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFFFF;
  return px[static_cast<size_t>(y) * w + x];
}

// Returns the stored words as they are, so a monochrome bitmap gives 0 and 1 rather than colours.
// It works whether or not the bitmap is selected in a context.
bool w32_read_bitmap(uintptr_t bitmap, std::vector<uint32_t>* out, int* width, int* height) {
  State& s = state();
  Lock l(s.lock);
  GdiObject* o = find_object(s, bitmap);
  if (!o || o->kind != Kind::Bitmap) return false;
  const Bitmap& b = std::get<Bitmap>(o->v);
  if (out) *out = b.pixels;
  if (width) *width = b.width;
  if (height) *height = b.height;
  return true;
}

// Keeps the pointer, not a copy, so the table must outlive its use, including scopes already under
// way that still hold it. Null switches the hooks off for scopes that start later.
void w32_surface_set_hooks(const W32SurfaceHooks* hooks) {
  State& s = state();
  Lock l(s.lock);
  s.hooks = hooks;
}

// Affects HookScopes constructed from now on; one that is already open keeps the choice it made at
// its start.
BOOL w32_surface_set_shared(HWND hwnd, bool shared) {
  State& s = state();
  Lock l(s.lock);
  Window* w = find_window(s, hwnd);
  if (!w) return w32_set_last_error(ERROR_INVALID_WINDOW_HANDLE), 0;
  w->shared = shared;
  return 1;
}
