// Printer device contexts over the spooler: pages drawn in memory, written
// into the job as BMP files.
#include "platform/win32/win32_print.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/spooler/spooler.h"
#include "platform/win32/win32_gdi_int.h"
#include "platform/win32/win32_surface.h"

using namespace w32int;

namespace {

// Keeps a record for each printer device context and turns its finished pages into BMP data.
// Creating a context ties an open spooler printer to a memory bitmap the size of the page, and
// later calls find that record by HDC. Starting a page whitens the bitmap, ordinary GDI calls draw
// on it, and ending the page encodes it into the spooler job or the named output file. The calls
// must nest as document, page, end of page, end of document, which two flags in the record
// enforce. One lock guards the records and is separate from the window layer's lock.
struct PrintDc {
  SplPrinter* printer = nullptr;
  HBITMAP bitmap = 0;
  int dpi = 0;
  FILE* output = nullptr;  // the document's output file, when named
  bool in_doc = false;
  bool in_page = false;
};

struct PrintState {
  std::mutex lock;
  std::unordered_map<HDC, PrintDc> dcs;
};

PrintState& pstate() {
  static PrintState s;
  return s;
}

// Low byte first, as BMP wants on any host: 0x1234 is stored as 34 12.
void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// A 24-bit bottom-up BMP of pixels (rows top first).
std::vector<uint8_t> bmp_of(const std::vector<uint32_t>& px, int w, int h, int dpi) {
  // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, so the stride is 16. With
  // both sides at kW32MaxPageSide the image is 805306368 bytes, which still fits 32 bits.
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  const uint32_t image = stride * static_cast<uint32_t>(h);
  // Dots an inch to dots a metre, rounded to nearest: 600 dpi gives 23622.
  const uint32_t ppm = static_cast<uint32_t>(dpi * 10000.0 / 254 + 0.5);
  std::vector<uint8_t> b;
  b.reserve(54 + image);
  b.push_back('B');
  b.push_back('M');
  // 54 is the 14-byte file header plus the 40-byte info header, and also the offset at which the
  // pixels start.
  put32(b, 54 + image);
  put32(b, 0);
  put32(b, 54);
  put32(b, 40);
  put32(b, static_cast<uint32_t>(w));
  put32(b, static_cast<uint32_t>(h));
  put16(b, 1);
  put16(b, 24);
  put32(b, BI_RGB);
  put32(b, image);
  put32(b, ppm);
  put32(b, ppm);
  put32(b, 0);
  put32(b, 0);
  // A positive height in the header means the bottom row comes first, so the top-first source is
  // walked backwards.
  for (int y = h - 1; y >= 0; --y) {
    const uint32_t* row = &px[static_cast<size_t>(y) * w];
    for (int x = 0; x < w; ++x) {
      // Blue, green, red: the low byte of 0x00RRGGBB goes first and the top byte is dropped.
      b.push_back(static_cast<uint8_t>(row[x]));
      b.push_back(static_cast<uint8_t>(row[x] >> 8));
      b.push_back(static_cast<uint8_t>(row[x] >> 16));
    }
    for (uint32_t pad = static_cast<uint32_t>(w) * 3; pad < stride; ++pad) b.push_back(0);
  }
  return b;
}

// Ends the document of a record (under the print lock).
int end_doc(PrintDc& pd) {
  if (!pd.in_doc) return 0;
  // The flags are cleared before anything can fail, so a failed close still leaves the record
  // ready for a new document.
  pd.in_page = false;
  pd.in_doc = false;
  int ok = 1;
  if (pd.output) {
    // fclose writes out what is still buffered, so its failure means lost output and counts as a
    // failed document. The spooler's document is ended either way.
    ok = std::fclose(pd.output) == 0;
    pd.output = nullptr;
  }
  if (!spl_end_doc(pd.printer)) ok = 0;
  return ok;
}

}  // namespace

namespace w32int {

HDC print_create_dc(const char* device, const void* init) {
  SplPrinter* printer = nullptr;
  if (!device || !spl_open_printer(device, &printer)) return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  SplDevMode mode;
  const int32_t flags = SPL_DM_OUT_BUFFER | (init ? SPL_DM_IN_BUFFER : 0);
  if (spl_document_properties(printer, device, &mode, init, flags) != SPL_IDOK) {
    spl_close_printer(printer);
    return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  }
  // The mode holds portrait sides: 4800 x 6400 dots in landscape becomes a page 6400 wide and 4800
  // high.
  int w = mode.page_width_dots, h = mode.page_height_dots;
  if (mode.orientation == SPL_DMORIENT_LANDSCAPE) std::swap(w, h);
  const W32PageCaps caps{w, h, mode.print_quality, mode.offset_x_dots, mode.offset_x_dots};
  HDC hdc = 0;
  HBITMAP bm = 0;
  // The sides are checked before the bitmap is made, which bounds its memory and keeps the sums in
  // bmp_of in range.
  if (w >= 1 && h >= 1 && w <= kW32MaxPageSide && h <= kW32MaxPageSide) {
    hdc = w32_create_compatible_dc(0);
    bm = w32_create_bitmap(w, h, 1, 32, nullptr);
  }
  if (!hdc || !bm || !w32_select_object(hdc, bm) || !w32_set_page_caps(hdc, &caps)) {
    // The context goes before the bitmap, which may already be selected into it.
    if (hdc) w32_delete_dc(hdc);
    if (bm) w32_delete_object(bm);
    spl_close_printer(printer);
    return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  }
  PrintState& ps = pstate();
  std::lock_guard<std::mutex> l(ps.lock);
  // The record is entered last, so the document calls accept only a context whose setup succeeded.
  PrintDc& pd = ps.dcs[hdc];
  pd.printer = printer;
  pd.bitmap = bm;
  pd.dpi = mode.print_quality;
  return hdc;
}

// Ends an open document, closes the printer and passes the page bitmap to the caller, who now has
// to delete it. Answers 0 for a context that is not a printer's.
HBITMAP print_release(HDC hdc) {
  PrintState& ps = pstate();
  std::lock_guard<std::mutex> l(ps.lock);
  auto it = ps.dcs.find(hdc);
  if (it == ps.dcs.end()) return 0;
  end_doc(it->second);
  spl_close_printer(it->second.printer);
  HBITMAP bm = it->second.bitmap;
  ps.dcs.erase(it);
  return bm;
}

void print_reset() {
  PrintState& ps = pstate();
  std::lock_guard<std::mutex> l(ps.lock);
  for (auto& [hdc, pd] : ps.dcs) {
    end_doc(pd);
    spl_close_printer(pd.printer);
  }
  ps.dcs.clear();
}

}  // namespace w32int

int w32_start_doc(HDC hdc, const DOCINFOA* info) {
  if (!info || info->cbSize != static_cast<int32_t>(sizeof(DOCINFOA)) || !info->lpszDocName)
    return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  PrintState& ps = pstate();
  std::lock_guard<std::mutex> l(ps.lock);
  auto it = ps.dcs.find(hdc);
  if (it == ps.dcs.end() || it->second.in_doc) return w32_set_last_error(ERROR_INVALID_HANDLE), 0;
  PrintDc& pd = it->second;
  FILE* out = nullptr;
  // The file is opened before the job is made, so a bad path leaves no job behind. If the job then
  // fails, the file is removed again.
  if (info->lpszOutput && !(out = std::fopen(info->lpszOutput, "wb")))
    return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  int job = spl_start_doc(pd.printer, info->lpszDocName, info->lpszDatatype ? info->lpszDatatype : "RAW");
  if (job <= 0) {
    if (out) {
      std::fclose(out);
      std::remove(info->lpszOutput);
    }
    return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  }
  pd.output = out;
  pd.in_doc = true;
  pd.in_page = false;
  return job;
}

int w32_start_page(HDC hdc) {
  HBITMAP bm = 0;
  {
    PrintState& ps = pstate();
    std::lock_guard<std::mutex> l(ps.lock);
    auto it = ps.dcs.find(hdc);
    // spl_start_page stands last in the condition, so the spooler is asked only when a document is
    // open and no page is.
    if (it == ps.dcs.end() || !it->second.in_doc || it->second.in_page ||
        !spl_start_page(it->second.printer))
      return w32_set_last_error(ERROR_INVALID_HANDLE), 0;
    it->second.in_page = true;
    bm = it->second.bitmap;
  }
  // The print lock is released by now; the GDI calls below run without it.
  BITMAP info;
  if (!w32_get_object(bm, sizeof info, &info)) return 0;
  // Fill in pixels, whatever the map mode.
  const int mode = w32_set_map_mode(hdc, MM_TEXT);
  RECT all{0, 0, info.bmWidth, info.bmHeight};
  const int ok = w32_fill_rect(hdc, &all, w32_get_stock_object(WHITE_BRUSH));
  w32_set_map_mode(hdc, mode);
  return ok ? 1 : 0;
}

int w32_end_page(HDC hdc) {
  PrintState& ps = pstate();
  std::lock_guard<std::mutex> l(ps.lock);
  auto it = ps.dcs.find(hdc);
  if (it == ps.dcs.end() || !it->second.in_page) return w32_set_last_error(ERROR_INVALID_HANDLE), 0;
  PrintDc& pd = it->second;
  // Cleared first: a page whose output fails is not open any more and cannot be ended twice.
  pd.in_page = false;
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  if (!w32_read_bitmap(pd.bitmap, &px, &w, &h)) return 0;
  std::vector<uint8_t> bmp = bmp_of(px, w, h, pd.dpi);
  int ok;
  // With an output file the spooler's page gets no data but is still ended below. Pages follow one
  // another in the file as complete BMPs. The flush makes a write error show up on the page that
  // caused it.
  if (pd.output) {
    ok = std::fwrite(bmp.data(), 1, bmp.size(), pd.output) == bmp.size() && std::fflush(pd.output) == 0;
  } else {
    ok = spl_write(pd.printer, bmp.data(), static_cast<int64_t>(bmp.size()), nullptr);
  }
  if (!spl_end_page(pd.printer)) ok = 0;
  return ok;
}

int w32_end_doc(HDC hdc) {
  PrintState& ps = pstate();
  std::lock_guard<std::mutex> l(ps.lock);
  auto it = ps.dcs.find(hdc);
  if (it == ps.dcs.end() || !it->second.in_doc) return w32_set_last_error(ERROR_INVALID_HANDLE), 0;
  return end_doc(it->second);
}
