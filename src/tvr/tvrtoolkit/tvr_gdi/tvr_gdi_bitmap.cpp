// GDI bitmaps: image writes into windows as 24-bit DIBs, the window's last
// frame read back, monochrome glyph bitmaps; the display queries, the
// palette stance and the colour conversions.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorpack.h"
#include "tvr/tvrtoolkit/tvr_gdi/tvr_gdi.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/activity/tvr_redraw.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "basictk/baselib/ziz_thread_kept.h"

namespace {

struct DisplayInfo {
  bool known = false;
  int32_t depth = 0;
  int32_t palette_size = 0;
  int32_t reserved = 0;
};
DisplayInfo g_display;

// The one palette record every window data points at. No GDI palette is
// made from it: the display is taken as true colour.
struct PaletteRecord {
  int32_t kind;
  int32_t count;
  int32_t free_count;
  int32_t first, last;
  std::vector<PALETTEENTRY> entries;
  HPALETTE handle;
};
PaletteRecord* g_palette = nullptr;
int32_t g_true_colour = 0;
// Whether palettes are selected and realised at all: never, every display
// being taken as true colour; the wrappers keep the one place that decides.
constexpr bool kUsePalette = false;

void query_display() {
  if (g_display.known) return;
  const HDC dc = w32_create_dc("DISPLAY", nullptr, nullptr, nullptr);
  int32_t n = w32_get_device_caps(dc, SIZEPALETTE);
  if (n == 0) n = w32_get_device_caps(dc, NUMCOLORS);
  int32_t depth;
  if (n == -1) {
    depth = w32_get_device_caps(dc, COLORRES);
    if (depth == 0) depth = w32_get_device_caps(dc, BITSPIXEL);
    if (depth == 0) depth = 16;
  } else {
    depth = n == 256 ? 8 : n == 65536 ? 16 : 24;
  }
  int32_t size = n;
  if (n == -1) size = depth > 30 ? 3000 : (1 << depth);
  g_display.depth = depth;
  g_display.palette_size = size;
  g_display.reserved = w32_get_device_caps(dc, NUMRESERVED);
  g_display.known = true;
  w32_delete_dc(dc);
}

// The packed colour of one pixel word of an image: true-colour packings to
// 0x00RRGGBB, palette indices through the palette (black outside it).
uint32_t pixel_colour(const TvrImage* image, uint32_t p) {
  if (image->format != 0)
    return p < static_cast<uint32_t>(image->num_rgbs) && image->rgbs ? image->rgbs[p] & 0xFFFFFF
                                                                      : 0;
  switch (image->pixelFormat) {
    case TVR_PIXEL_ABGR: return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
    case TVR_PIXEL_RGBA: return p >> 8;
    default: return p & 0xFFFFFF;
  }
}

}  // namespace

// ---- Image writes ----

void tvri_gdi32_build_dib(const TvrImage* image, const int32_t* src, TvriGdiDib* out) {
  const int32_t columns = src[2] - src[0] + 1, rows = src[3] - src[1] + 1;
  const int32_t rounded = (columns + 3) & ~3;
  const size_t row_bytes = static_cast<size_t>(rounded) * 3;
  // Whole frames go through here: the rows are written once, padding
  // included, without clearing the block first.
  out->pixels.resize(row_bytes * rows);
  const bool plain = image->format == 0 && (image->pixelFormat == TVR_PIXEL_ARGB ||
                                            image->pixelFormat == TVR_PIXEL_0RGB);
  for (int32_t r = 0; r < rows; ++r) {
    const uint32_t* from = image->image + static_cast<int64_t>(src[1] + r) * image->width + src[0];
    uint8_t* to = out->pixels.data() + row_bytes * r;
    if (plain) {
      for (int32_t c = 0; c < columns; ++c) {
        const uint32_t colour = from[c];
        to[3 * c] = static_cast<uint8_t>(colour);
        to[3 * c + 1] = static_cast<uint8_t>(colour >> 8);
        to[3 * c + 2] = static_cast<uint8_t>(colour >> 16);
      }
    } else {
      for (int32_t c = 0; c < columns; ++c) {
        const uint32_t colour = pixel_colour(image, from[c]);
        to[3 * c] = static_cast<uint8_t>(colour);
        to[3 * c + 1] = static_cast<uint8_t>(colour >> 8);
        to[3 * c + 2] = static_cast<uint8_t>(colour >> 16);
      }
    }
    memset(to + 3 * static_cast<size_t>(columns), 0, row_bytes - 3 * static_cast<size_t>(columns));
  }
  out->info = BITMAPINFO{};
  BITMAPINFOHEADER& h = out->info.bmiHeader;
  h.biSize = 40;
  h.biWidth = rounded;
  h.biHeight = rows;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = BI_RGB;
  h.biSizeImage = static_cast<uint32_t>(row_bytes * rows);
}

int gdi32_window_bitmap_write(tvri_window* w, TvrImage* image, int32_t x, int32_t y,
                              const int32_t* rect) {
  const tvri_gdi32_window_data* d = tvri_gdi32_data(w);
  if (!d || d->hdc == TVRI_GDI_NONE) return 0;
  return tvri_gdi32_bitmap_write_dc(w, d->canvas, d->hdc, image, x, y, rect);
}

int tvri_gdi32_bitmap_write_dc(tvri_window* w, HWND canvas, HDC hdc, TvrImage* image, int32_t x,
                               int32_t y, const int32_t* rect) {
  const auto* window = static_cast<TvrWindow*>(w ? w->owner : nullptr);
  if (!canvas || !hdc || hdc == TVRI_GDI_NONE || !image || !image->image || !window) return 0;
  int32_t dst[4], src[4];
  if (!itvrWindowTrimBitmapOutline(window->current, image, x, y, rect, dst, src)) return 0;
  const int32_t columns = src[2] - src[0] + 1, rows = src[3] - src[1] + 1;
  RECT client{};
  w32_get_client_rect(canvas, &client);
  // The image's top row lands on client row (height - rows - y0): its lower
  // edge at y0 rows above the client's bottom.
  const int32_t top = (client.bottom - client.top) - rows - dst[1];

  // One block for the drawing thread, kept between frames.
  thread_local ZizThreadKept<TvriGdiDib> t_dib;
  TvriGdiDib& dib = *t_dib;
  tvri_gdi32_build_dib(image, src, &dib);
  const HDC memory = w32_create_compatible_dc(hdc);
  const HBITMAP bitmap = w32_create_compatible_bitmap(hdc, dib.info.bmiHeader.biWidth, rows);
  const HGDIOBJ previous = w32_select_object(memory, bitmap);
  if (!previous) {
    out_printf("Failed to select comp bitmap into comp DC.\n");
  } else {
    if (w32_set_dibits(memory, bitmap, 0, rows, dib.pixels.data(), &dib.info, DIB_RGB_COLORS) <= 0) {
      out_printf("SetDIBits: Error!\n");
      w32_output_debug_string("SetDIBits: Error\n");
    }
    w32_bit_blt(hdc, dst[0], top, columns, rows, memory, 0, 0, SRCCOPY);
    w32_gdi_flush();
    w32_select_object(memory, previous);
  }
  w32_delete_object(bitmap);
  w32_delete_dc(memory);
  return 0;
}

int32_t tvri_gdi32_read_pixels(tvri_window* w, const int32_t*, void* target) {
  auto* image = static_cast<TvrImage*>(tvri_get_window_image(tvriRef(w)));
  auto* out = static_cast<TvrImage*>(target);
  if (!image) {
    if (out) {
      out->image = nullptr;
      memset(out->outline, 0, sizeof out->outline);
    }
    return 100;
  }
  return TvrImageCopy(image, &out) == TVR_OK ? 0 : 100;
}

// ---- Glyph bitmaps ----

int tvr_gdi32_make_bitmap(void*, HBITMAP* out, const uint8_t* bits, int32_t n, int32_t width,
                          int32_t height) {
  // Monochrome rows are padded to 16 bits; the copy holds the rows
  // bottom-up reversed and inverted (ink becomes 0) in that layout.
  const int32_t src_row = (width + 7) / 8;
  const int32_t dst_row = ((width + 15) / 16) * 2;
  HBITMAP bitmap = 0;
  if (bits && width > 0 && height > 0 && n >= static_cast<int64_t>(src_row) * height) {
    std::vector<uint8_t> copy(static_cast<size_t>(dst_row) * height, 0xFF);
    for (int32_t r = 0; r < height; ++r) {
      const uint8_t* from = bits + static_cast<int64_t>(height - 1 - r) * src_row;
      uint8_t* to = copy.data() + static_cast<int64_t>(r) * dst_row;
      for (int32_t c = 0; c < src_row; ++c) to[c] = static_cast<uint8_t>(~from[c]);
    }
    bitmap = w32_create_bitmap(width, height, 1, 1, copy.data());
  }
  if (!bitmap) dbg_err_warn("tvr_gdi32_make_bitmap", "Failed to create monochrome bitmap");
  if (out) *out = bitmap;
  return 0;
}

int tvri_gdi32_delete_object(uintptr_t object) {
  if (object && object != TVRI_GDI_NONE) w32_delete_object(object);
  return 0;
}

// ---- Display and palette ----

int32_t tvri_gdi32_display_depth() {
  query_display();
  return g_display.depth;
}

int32_t tvri_gdi32_display_palette_size() {
  query_display();
  return g_display.palette_size;
}

void tvri_gdi32_reset_display_info() {
  g_display = DisplayInfo{};
  delete g_palette;
  g_palette = nullptr;
}

int tvri_gdi32_init_palette() {
  g_true_colour = 1;
  if (g_palette) return 0;
  const int32_t count = std::min(tvri_gdi32_display_palette_size(), 3000);
  auto* p = new (std::nothrow) PaletteRecord{};
  if (!p) return 100;
  p->kind = 2;
  p->count = count;
  p->free_count = count - g_display.reserved;
  p->first = 10;
  p->last = count - 11;
  p->entries.assign(count > 0 ? count : 0, PALETTEENTRY{0, 0, 0, PC_RESERVED});
  p->handle = TVRI_GDI_NONE;
  g_palette = p;
  return 0;
}

HPALETTE tvri_gdi32_select_palette(HDC hdc, HPALETTE palette, int16_t force_background) {
  if (!kUsePalette) return 0;
  return w32_select_palette(hdc, palette, force_background != 0);
}

UINT tvri_gdi32_realize_palette(HDC hdc) {
  if (!kUsePalette) return 0;
  return w32_realize_palette(hdc);
}

int tvri_gdi32_attach_palette(tvri_gdi32_window_data* d) {
  if (!d) return 0;
  d->palette = g_palette;
  const HPALETTE handle = g_palette ? g_palette->handle : TVRI_GDI_NONE;
  tvri_gdi32_select_palette(d->hdc, handle, 0);
  tvri_gdi32_realize_palette(d->hdc);
  return 0;
}

void tvri_gdi32_noop(void*) {}

uint32_t tvri_gdi32_pack_color(tvri_window*, int32_t index) {
  const uint32_t c = static_cast<uint32_t>(tvri_lookup_pack_color(index));
  if (dbg_code_get() == -1734) out_printf("drovik color [%d], hw index [%d]\n", index, c);
  return c;
}

COLORREF tvri_swap_red_blue(uint32_t p) {
  return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
}
