// Raster file writers: BMP, TIFF (baseline, uncompressed, one strip) and
// EPS (image dictionary or run-length prologue).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "basictk/ctmemmgr/xar.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/ptime.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/print/tvr_paper.h"
#include "tvr/tvrtoolkit/print/tvr_print_int.h"
#include "tvr/tvrtoolkit/print/tvr_printer.h"
#include "tvr/tvrtoolkit/print/tvr_raster.h"

namespace {

constexpr size_t kRowBuffer = 1 << 16;
// Largest value of the 32-bit size and offset fields in BMP and TIFF files.
constexpr int64_t kMax32 = 0xFFFFFFFFll;

enum { MODE_TRUE = 0, MODE_MAPPED = 1, MODE_PACK = 4 };

// Number of map entries that may be read: the array's length, cut to num_rgbs when that is
// positive. An array of 256 with num_rgbs 16 gives 16, with num_rgbs 0 gives 256, and a null array
// gives 0, so loops up to this count never touch a null rgbs.
int32_t map_count(const TvrImage* im) {
  int32_t n = im->rgbs ? XAR_COUNT(&im->rgbs) : 0;
  return std::min(n, im->num_rgbs > 0 ? im->num_rgbs : n);
}

// An image of height 0 passes even without a pixel array, and the row writers then write no rows.
// A width of 0 is refused, which also keeps row_bytes above zero for the division in write_rows.
// The product is taken in 64 bits so that large sizes cannot wrap before the comparison.
bool has_pixels(const TvrImage* im) {
  return im && im->width > 0 && im->height >= 0 &&
         (im->height == 0 || im->image) &&
         int64_t{im->width} * im->height <= int64_t{im->size};
}

// The writers collect output in a buffer and look at no result of the single calls, so this flush
// is where a failed write shows.
TvrStatus finish(TvrPrintOut& out) {
  if (!out.flush()) return TVR_STATUS_RASTER_WRITE;
  return TVR_OK;
}

// ---- Pixel rows ----

// The bytes of a row: R G B or B G R for each true-colour pixel, or the
// pixel's low byte (a colour index).
enum class RowBytes { kRgb, kBgr, kIndex };

// Stores v low byte first whatever the host's order.
inline void put_le32(uint8_t* d, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    // Copied rather than stored through a uint32_t pointer because d need not be aligned: an
    // unpadded TIFF row can start at any byte.
    std::memcpy(d, &v, 4);
  } else {
    d[0] = static_cast<uint8_t>(v);
    d[1] = static_cast<uint8_t>(v >> 8);
    d[2] = static_cast<uint8_t>(v >> 16);
    d[3] = static_cast<uint8_t>(v >> 24);
  }
}

// Three bytes a pixel, low byte of bytes(c) first: four pixels go out as
// three word stores, not twelve byte stores.
template <class Bytes>
void row24(const uint32_t* p, int32_t n, uint8_t* d, Bytes bytes) {
  int32_t x = 0;
  for (; x + 4 <= n; x += 4, d += 12) {
    // With a = 0x332211, b = 0x665544, c = 0x998877 and e = 0xCCBBAA the words are 0x44332211,
    // 0x88776655 and 0xCCBBAA99, which is 11 22 33 up to CC in memory. The callable must return a
    // zero high byte, or it would mix into the next pixel's first byte.
    uint32_t a = bytes(p[x]), b = bytes(p[x + 1]), c = bytes(p[x + 2]), e = bytes(p[x + 3]);
    put_le32(d, a | b << 24);
    put_le32(d + 4, b >> 8 | c << 16);
    put_le32(d + 8, c >> 16 | e << 8);
  }
  // The last one to three pixels go bytewise, so nothing is written past 3 * n bytes.
  for (; x < n; x++, d += 3) {
    uint32_t c = bytes(p[x]);
    d[0] = static_cast<uint8_t>(c);
    d[1] = static_cast<uint8_t>(c >> 8);
    d[2] = static_cast<uint8_t>(c >> 16);
  }
}

void convert_row(RowBytes kind, const uint32_t* p, int32_t n, uint8_t* d) {
  switch (kind) {
    case RowBytes::kRgb:
      // 0x00RRGGBB to 0x00BBGGRR.
      row24(p, n, d, [](uint32_t c) { return __builtin_bswap32(c) >> 8; });
      break;
    case RowBytes::kBgr: row24(p, n, d, [](uint32_t c) { return c & 0xFFFFFF; }); break;
    case RowBytes::kIndex:
      for (int32_t x = 0; x < n; x++) d[x] = static_cast<uint8_t>(p[x]);
      break;
  }
}

// Writes in pieces of at most 1 << 30 bytes and stops at the first failure. A null file fails as
// soon as there is a byte to write.
bool write_all(VykFile* file, const uint8_t* data, size_t n) {
  // hfz_write_file takes an int length.
  for (size_t at = 0; at < n;) {
    size_t k = std::min<size_t>(n - at, 1 << 30);
    if (!file || hfz_write_file(file, static_cast<int>(k), data + at) != 0) return false;
    at += k;
  }
  return true;
}

// About a megabyte of rows converted straight into one buffer and written
// at once: each write costs a system call and a free-space check.
constexpr size_t kChunkBytes = size_t{1} << 20;

// The image's rows, top row first or bottom row first, each zero-padded to
// row_bytes.
TvrStatus write_rows(const TvrImage* im, VykFile* file, RowBytes kind, size_t row_bytes,
                     bool top_first) {
  const int32_t h = im->height;
  // At 3000 bytes a row this is 1048576 / 3000 = 349 rows a write. A row longer than the chunk
  // size still goes out, one at a time.
  const size_t chunk_rows = std::max<size_t>(1, kChunkBytes / row_bytes);
  // Zeroed once: the padding after each row's pixels stays zero.
  std::vector<uint8_t> chunk(std::min<size_t>(chunk_rows, static_cast<size_t>(h)) * row_bytes);
  for (int32_t done = 0; done < h;) {
    const int32_t n = static_cast<int32_t>(std::min<size_t>(chunk_rows, static_cast<size_t>(h - done)));
    uint8_t* d = chunk.data();
    for (int32_t i = 0; i < n; i++, d += row_bytes) {
      // Image row 0 is the bottom one, so for ten rows the top-first order starts at 9 and counts
      // down, while bottom-first takes the rows as they lie.
      int32_t y = top_first ? h - 1 - (done + i) : done + i;
      convert_row(kind, im->image + int64_t{y} * im->width, im->width, d);
    }
    if (!write_all(file, chunk.data(), static_cast<size_t>(n) * row_bytes))
      return TVR_STATUS_RASTER_WRITE;
    done += n;
  }
  return TVR_OK;
}

}  // namespace

// ---- BMP ----

TvrStatus itvrBmpWriteHead(TvrImage* im, VykFile* file, int64_t page_rows) {
  if (!im || im->width <= 0) return TVR_STATUS_RASTER_WRITE;
  int64_t rows = page_rows < 0 ? im->height : page_rows;
  int32_t bits, palette;
  switch (im->format) {
    case MODE_TRUE: bits = 24; palette = 0; break;
    case MODE_MAPPED: bits = 8; palette = map_count(im); break;
    case MODE_PACK: bits = 8; palette = 3000; break;
    default: return TVR_STATUS_RASTER_WRITE;
  }
  // BMP rows are padded to four bytes: 5 true-colour pixels are 120 bits, (120 + 31) / 32 = 4
  // words, so 16 bytes with one of padding. itvrBmpWriteRows uses the same formula, and the two
  // have to agree.
  int64_t row_bytes = ((int64_t{bits} * im->width + 31) / 32) * 4;
  // The 54 bytes are the 14-byte file header and the 40-byte info header; the palette of four
  // bytes an entry stands between them and the pixels.
  int64_t offset = int64_t{palette} * 4 + 54;
  int64_t size = row_bytes * rows + offset;
  // Checked before anything is written: the file size is a 32-bit field and the height a signed
  // one.
  if (size > kMax32 || rows > INT32_MAX) return TVR_STATUS_RASTER_WRITE;
  TvrPrintOut out(file, kRowBuffer);
  out.bytes("BM", 2);
  out.le32(static_cast<uint32_t>(size));
  out.le16(0);
  out.le16(0);
  out.le32(static_cast<uint32_t>(offset));
  out.le32(40);
  out.le32(static_cast<uint32_t>(im->width));
  // A positive height tells readers that the bottom row comes first, which is the order
  // itvrBmpWriteRows writes and strip_pass walks the page.
  out.le32(static_cast<uint32_t>(rows));
  out.le16(1);
  out.le16(static_cast<uint16_t>(bits));
  out.le32(0);
  out.le32(0);
  out.le32(0);
  out.le32(0);
  out.le32(static_cast<uint32_t>(palette));
  out.le32(static_cast<uint32_t>(palette));
  if (!out.flush()) return TVR_STATUS_RASTER_WRITE;
  // Colour-pack images would need the whole pack table as palette.
  if (im->format == MODE_PACK) return TVR_STATUS_RASTER_WRITE;
  for (int32_t i = 0; i < palette; i++) {
    uint32_t c = im->rgbs[i];
    // Palette entries are blue, green, red and a zero byte, so the colour word goes out low byte
    // first.
    uint8_t e[4] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                    static_cast<uint8_t>(c >> 16), 0};
    out.bytes(e, 4);
  }
  return finish(out);
}

// Writes the rows this image holds and nothing else, so successive strips simply follow each other
// in the file.
TvrStatus itvrBmpWriteRows(TvrImage* im, VykFile* file) {
  if (!has_pixels(im)) return TVR_STATUS_RASTER_WRITE;
  if (im->format != MODE_TRUE && im->format != MODE_MAPPED && im->format != MODE_PACK)
    return TVR_STATUS_RASTER_WRITE;
  bool bgr = im->format == MODE_TRUE;
  size_t row_bytes = ((size_t{bgr ? 24u : 8u} * static_cast<size_t>(im->width) + 31) / 32) * 4;
  return write_rows(im, file, bgr ? RowBytes::kBgr : RowBytes::kIndex, row_bytes, false);
}

// ---- TIFF ----

namespace {

// Writes one 12-byte directory entry. Type 3 is a 16-bit value, and a single one has to fill the
// first half of the 4-byte value field, which on a big-endian host a 32-bit write would not do.
// Three or more such values do not fit, so value is then their file offset.
void tiff_entry(TvrPrintOut& out, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
  out.host16(tag);
  out.host16(type);
  out.host32(count);
  if (type == 3 && count == 1) {
    out.host16(static_cast<uint16_t>(value));
    out.host16(0);
  } else {
    out.host32(value);
  }
}

// Decides the byte-order mark at the start of the TIFF. The host16 and host32 fields after it
// follow the host's order, so the mark has to tell the same.
bool little_endian_host() {
  uint16_t v = 1;
  uint8_t b;
  std::memcpy(&b, &v, 1);
  return b == 1;
}

}  // namespace

TvrStatus itvrTiffWriteHead(TvrImage* im, VykFile* file, int64_t page_rows) {
  if (!im || im->width <= 0) return TVR_STATUS_RASTER_WRITE;
  if (im->format != MODE_TRUE && im->format != MODE_MAPPED && im->format != MODE_PACK)
    return TVR_STATUS_RASTER_WRITE;
  int64_t rows = page_rows < 0 ? im->height : page_rows;
  bool mapped = im->format != MODE_TRUE;
  // Counts the whole page, although the pixels arrive later in several calls of itvrTiffWriteRows;
  // the file describes them as a single strip.
  int64_t strip_bytes = int64_t{im->width} * rows * (mapped ? 1 : 3);
  // Uncompressed: no Predictor entry, which only a compression uses (a
  // reader warns about it otherwise).
  uint32_t pixels_at = mapped ? 1682 : 140;
  if (rows > kMax32 || strip_bytes + pixels_at > kMax32) return TVR_STATUS_RASTER_WRITE;
  // Colour-pack images have no map of their own to write.
  if (im->format == MODE_PACK) return TVR_STATUS_RASTER_WRITE;
  TvrPrintOut out(file, kRowBuffer);
  out.host16(little_endian_host() ? 0x4949 : 0x4D4D);
  out.host16(42);
  out.host32(8);
  // The fixed offsets depend on this entry count. True colour: 8 + 2 + 10 * 12 + 4 = 134, where
  // three 16-bit depths lie, then pixels at 140. Mapped: 8 + 2 + 11 * 12 + 4 = 146, where the 768
  // map values lie, then pixels at 146 + 1536 = 1682. A new entry moves them all, and tags must
  // stay in ascending order.
  out.host16(mapped ? 11 : 10);
  tiff_entry(out, 254, 4, 1, 0);
  tiff_entry(out, 256, 4, 1, static_cast<uint32_t>(im->width));
  tiff_entry(out, 257, 4, 1, static_cast<uint32_t>(rows));
  if (mapped) tiff_entry(out, 258, 3, 1, 8);
  else tiff_entry(out, 258, 3, 3, 134);
  tiff_entry(out, 259, 3, 1, 1);
  tiff_entry(out, 262, 3, 1, mapped ? 3 : 2);
  tiff_entry(out, 273, 4, 1, pixels_at);
  tiff_entry(out, 277, 3, 1, mapped ? 1 : 3);
  tiff_entry(out, 279, 4, 1, static_cast<uint32_t>(strip_bytes));
  tiff_entry(out, 284, 3, 1, 1);
  if (mapped) tiff_entry(out, 320, 3, 768, 146);
  // A zero offset to the next directory: the file has one image.
  out.host32(0);
  if (!mapped) {
    for (int i = 0; i < 3; i++) out.host16(8);
    return finish(out);
  }
  // 16-bit channels: an 8-bit component c becomes c * 257 (0xFF -> 0xFFFF).
  int32_t n = map_count(im);
  // TIFF wants all reds, then all greens, then all blues. The table has 256 values a channel
  // however short the map is, with zeros after entry n, because the entry for tag 320 and the
  // pixel offset count on 768.
  for (int shift : {16, 8, 0})
    for (int32_t i = 0; i < 256; i++)
      out.host16(i < n ? static_cast<uint16_t>(((im->rgbs[i] >> shift) & 0xFF) * 257) : 0);
  return finish(out);
}

TvrStatus itvrTiffWriteRows(TvrImage* im, VykFile* file) {
  if (!has_pixels(im)) return TVR_STATUS_RASTER_WRITE;
  if (im->format != MODE_TRUE && im->format != MODE_MAPPED && im->format != MODE_PACK)
    return TVR_STATUS_RASTER_WRITE;
  bool rgb = im->format == MODE_TRUE;
  // No padding here, unlike BMP: TIFF rows follow each other directly, so the row size adds up to
  // the strip size in the head.
  size_t row_bytes = static_cast<size_t>(im->width) * (rgb ? 3 : 1);
  return write_rows(im, file, rgb ? RowBytes::kRgb : RowBytes::kIndex, row_bytes, true);
}

// ---- EPS ----

namespace {

// Line position of the hexadecimal stream; one export at a time, reset by
// every head.
struct EpsStream {
  int64_t values = 0;  // values since the head, for the line breaks
  int column = 0;      // characters on the current run-length line
};
EpsStream g_eps;

// The initial values are what an export without a printer uses.
struct EpsSettings {
  double paper_w = 11, paper_h = 8.5;  // inches
  double margin = kTvrPaperMargin;
  bool landscape = true;  // a table paper's sheet turned onto the printer's page
  int form = 2;
  int16_t page_eject = 1;
};

EpsSettings eps_settings(const TvrImage* im, const TvrPrinter* printer) {
  EpsSettings s;
  if (printer) {
    double w, h;
    itvrPaperInches(printer->paper, &w, &h);
    // A paper without a size leaves the default of 11 x 8.5 inches in place.
    if (w > 0 && h > 0) {
      s.paper_w = w;
      s.paper_h = h;
    }
    s.page_eject = printer->page_eject;
    // A paper the size of a picture is the picture: upright, no margins.
    if (itvrPaperIsVariable(printer->paper)) {
      s.landscape = false;
      s.margin = 0;
    }
  }
  int32_t form = 2;
  // Form 1 is the run-length program, form 2 the image dictionary. A failed query or any other
  // value falls back to 2.
  if (itvrPrintGetEpsImageForm(&form) != TVR_OK || (form != 1 && form != 2)) form = 2;
  // The run-length form writes colour indices; a true-colour image goes out
  // as an image dictionary.
  if (form == 1 && im && im->format != MODE_MAPPED) form = 2;
  s.form = form;
  return s;
}

// DisplayImage, run by the last line, reads its arguments from the file itself: rotation,
// translation, scale, columns, rows, colour count, colour map, then packets. itvrEpsWriteHead has
// to write them in just this order. A packet is a run length less one and a map index, so the 768
// bytes of unpacked_packet hold the longest run, 256 pixels of three bytes. An interpreter without
// colorimage gets grey values instead.
const char* const kRunLengthPrologue[] = {
    "/buffer 512 string def",
    "/byte 1 string def",
    "/color_packet 3 string def",
    "/gray_packet 1 string def",
    "/unpacked_packet 768 string def",
    "/m {moveto} def",
    "/l {lineto} def",
    "/rm {rmoveto} def",
    "/rl {rlineto} def",
    "/slw {setlinewidth} def",
    "/srgb {setrgbcolor} def",
    "/sd {setdash} def",
    "/ReadPacket {",
    "  currentfile byte readhexstring pop 0 get /run_length exch def",
    "  currentfile byte readhexstring pop 0 get 3 mul",
    "  colormap exch 3 getinterval /packet_color exch def",
    "} bind def",
    "/DecodePacketGrayScale {",
    "  ReadPacket",
    "  packet_color 0 get 0.299 mul packet_color 1 get 0.587 mul add",
    "  packet_color 2 get 0.114 mul add cvi /packet_gray exch def",
    "  0 1 run_length { unpacked_packet exch packet_gray put } for",
    "  unpacked_packet 0 run_length 1 add getinterval",
    "} bind def",
    "/DecodeColorPacket {",
    "  ReadPacket",
    "  0 1 run_length { 3 mul unpacked_packet exch packet_color putinterval } for",
    "  unpacked_packet 0 run_length 1 add 3 mul getinterval",
    "} bind def",
    "/ColorImage {",
    "  currentfile token pop /colors exch def",
    "  /colormap colors 3 mul 1 max string def",
    "  0 1 colors 1 sub {",
    "    3 mul colormap exch 3 getinterval currentfile exch readhexstring pop pop",
    "  } for",
    "  systemdict /colorimage known {",
    "    columns rows 8 [columns 0 0 rows neg 0 rows] {DecodeColorPacket} false 3 colorimage",
    "  } {",
    "    columns rows 8 [columns 0 0 rows neg 0 rows] {DecodePacketGrayScale} image",
    "  } ifelse",
    "} bind def",
    "/DisplayImage {",
    "  gsave",
    "  currentfile token pop rotate",
    "  currentfile token pop currentfile token pop translate",
    "  currentfile token pop currentfile token pop scale",
    "  currentfile token pop /columns exch def",
    "  currentfile token pop /rows exch def",
    "  ColorImage",
    "  grestore",
    "} bind def",
    "DisplayImage",
};

const char kHex[] = "0123456789ABCDEF";

// Appends the low eight bits of v as two digits, so callers may pass a shifted colour word
// unmasked: 0x1A2B3C >> 8 gives 2B.
void hex_byte(std::string& s, uint32_t v) {
  s += kHex[(v >> 4) & 0xF];
  s += kHex[v & 0xF];
}

// Inches as whole points, rounded down or up; a size that is a whole number
// of points (a picture's, at 72 dpi) stays that number.
int points_floor(double inches) { return static_cast<int>(std::floor(inches * 72 + 1e-6)); }
// Without the small allowance, a product that lands a hair above 612 in floating point would
// become 613; the floor has the same problem just below a whole number.
int points_ceil(double inches) { return static_cast<int>(std::ceil(inches * 72 - 1e-6)); }

}  // namespace

TvrStatus itvrEpsWriteHead(TvrImage* im, TvrPrinter* printer, VykFile* file, int64_t page_rows) {
  if (!im || im->width <= 0) return TVR_STATUS_RASTER_WRITE;
  // Starts the line counters afresh; itvrEpsWriteRows then carries them on from strip to strip.
  g_eps = EpsStream{};
  EpsSettings s = eps_settings(im, printer);
  int64_t W = im->width, H = page_rows < 0 ? im->height : page_rows;
  // Size in inches of the area inside the margins, which the image is stretched to fill.
  double a = s.paper_w - 2 * s.margin, b = s.paper_h - 2 * s.margin;
  TvrPrintOut out(file, kRowBuffer);
  out.text("%!PS-Adobe-2.0 EPSF-2.0\n");
  // The box of what the placement below marks (turned 90 degrees on a
  // table paper).
  const double box_w = s.landscape ? b : a, box_h = s.landscape ? a : b;
  out.printf("%%%%BoundingBox: %d %d %d %d\n", points_floor(s.margin), points_floor(s.margin),
             points_ceil(box_w + s.margin), points_ceil(box_h + s.margin));
  out.text("%%Creator: Drovikcad\n");
  char title[HFZ_PATH_MAX] = "";
  // When the file's name cannot be had, the title is left blank.
  if (hfz_get_path_parts(file, 24, title) != 0) title[0] = 0;
  out.printf("%%%%Title: %s\n", title);
  wchar16 date[64] = {0};
  current_date_string(date);
  out.printf("%%%%CreateDate: %s\n", wchar16_to_narrow(date).c_str());
  out.text("%%DocumentFonts: Times-Roman\n");
  out.text("%%EndComments\n%%EndProlog\n");
  out.text("%%BeginPageSetup\nsystemdict /setpagedevice known\n{\n");
  // A turned paper is set up with its sides exchanged, so 11 x 8.5 inches asks for a sheet of 612
  // x 792 points. The test for setpagedevice lets interpreters that lack the operator pass over
  // it.
  out.printf("  <</PageSize[%d %d]>> setpagedevice\n",
             points_floor(s.landscape ? s.paper_h : s.paper_w),
             points_floor(s.landscape ? s.paper_w : s.paper_h));
  out.text("} if\n%%EndPageSetup\n");
  // After a turn of 90 degrees a point (x, y) lands at (-y, x) on the sheet. Starting y at -(b +
  // margin) therefore puts the image between margin and b + margin across the sheet and between
  // margin and a + margin up it, which is the area the bounding box names.
  const double rotation = s.landscape ? 90 : 0, tx = s.margin * 72,
               ty = s.landscape ? -(b + s.margin) * 72 : s.margin * 72;
  double sx = a * 72, sy = b * 72;
  int32_t n = map_count(im);
  bool mapped = im->format == MODE_MAPPED;
  if (s.form == 1) {
    for (const char* line : kRunLengthPrologue) {
      out.text(line);
      out.text("\n");
    }
    // These values go in the order in which DisplayImage reads them, followed by the colour count
    // and the map.
    out.printf("%f\n%f %f\n%f %f\n%d %d\n", rotation, tx, ty, sx, sy, static_cast<int>(W),
               static_cast<int>(H));
    out.printf("%d\n", n);
    for (int32_t i = 0; i < n; i++) {
      std::string e;
      for (int shift : {16, 8, 0}) hex_byte(e, im->rgbs[i] >> shift);
      out.text(e.c_str());
      out.text("\n");
    }
    return finish(out);
  }
  // A colour-pack image is not mapped here: it is declared as plain RGB, and itvrEpsWriteRows
  // looks up each colour itself.
  if (mapped) {
    // PostScript wants the highest index here, not the number of colours.
    out.printf("[/Indexed /DeviceRGB %d \n", n - 1);
    out.text("<");
    std::string e;
    for (int32_t i = 0; i < n; i++) {
      for (int shift : {16, 8, 0}) hex_byte(e, im->rgbs[i] >> shift);
      if ((i + 1) % 10 == 0) e += '\n';
    }
    out.text(e.c_str());
    out.text(">\n] setcolorspace\n");
  } else {
    out.text("/DeviceRGB setcolorspace\n");
  }
  out.printf("gsave\n%f rotate\n%f %f translate\n%f %f scale\n", rotation, tx, ty, sx, sy);
  out.text("<<\n/ImageType 1\n");
  out.printf("/Width %d\n/Height %d\n", static_cast<int>(W), static_cast<int>(H));
  out.text("/BitsPerComponent 8\n");
  // The negative height in the matrix makes the first data row the top one, matching the rows
  // loop, which starts at height - 1.
  out.printf("/ImageMatrix [ %d 0 0 -%d 0 %d ]\n", static_cast<int>(W), static_cast<int>(H),
             static_cast<int>(H));
  // The pixels follow as hexadecimal text in the file itself, ended by the > that itvrEpsWriteTail
  // writes.
  out.text("/DataSource currentfile /ASCIIHexDecode filter\n");
  out.text(mapped ? "/Decode [ 0 255 ]\n" : "/Decode [ 0 1 0 1 0 1 ]\n");
  out.text(">>\nimage\n");
  return finish(out);
}

TvrStatus itvrEpsWriteRows(TvrImage* im, TvrPrinter* printer, VykFile* file) {
  if (!has_pixels(im)) return TVR_STATUS_RASTER_WRITE;
  EpsSettings s = eps_settings(im, printer);
  std::string line;
  if (s.form == 1) {
    // Run-length packets, collected in the writer's buffer of 18688 bytes.
    TvrPrintOut out(file, 18688);
    // Breaks the line before a 73rd character; the digits of a packet may be split, as
    // readhexstring skips line ends.
    auto put = [&](char c) {
      if (g_eps.column == 72) {
        line += '\n';
        g_eps.column = 0;
      }
      line += c;
      g_eps.column++;
    };
    for (int32_t y = im->height - 1; y >= 0; y--) {
      const uint32_t* p = im->image + int64_t{y} * im->width;
      int32_t x = 0;
      while (x < im->width) {
        uint32_t index = p[x] & 0xFF;
        // A run ends at the row's end or at 256 pixels, so that run - 1 fits one byte. Five pixels
        // of index 7 give 0407; 300 of them give FF07 and 2B07, for 256 and 44 pixels.
        int32_t run = 1;
        while (x + run < im->width && run < 256 && (p[x + run] & 0xFF) == index) run++;
        std::string pk;
        hex_byte(pk, static_cast<uint32_t>(run - 1));
        hex_byte(pk, index);
        for (char c : pk) put(c);
        x += run;
      }
      line += '\n';
      g_eps.column = 0;
      out.bytes(line.data(), line.size());
      line.clear();
    }
    if (!out.flush()) return TVR_STATUS_EPS_RLE_WRITE;
    return TVR_OK;
  }
  TvrPrintOut out(file, kRowBuffer);
  bool mapped = im->format == MODE_MAPPED;
  int32_t n = map_count(im);
  for (int32_t y = im->height - 1; y >= 0; y--) {
    const uint32_t* p = im->image + int64_t{y} * im->width;
    for (int32_t x = 0; x < im->width; x++) {
      uint32_t c = p[x];
      if (mapped) {
        hex_byte(line, c & 0xFF);
        // Counts on across rows and strips, so a line of 20 indices may span two rows. The
        // hexadecimal filter ignores line ends.
        if (++g_eps.values % 20 == 0) line += '\n';
        continue;
      }
      if (im->format == MODE_PACK) {
        uint32_t i = c & 0xFFFFFF;
        // An index past the table takes entry 2, or the last entry of a shorter table, and an
        // image without a table comes out black.
        c = n > 0 ? im->rgbs[i < static_cast<uint32_t>(n) ? i : std::min(2, n - 1)] : 0;
      } else if (im->format != MODE_TRUE) {
        std::printf("Unknown image format %d\n", im->format);
        c = 0;
      }
      for (int shift : {16, 8, 0}) hex_byte(line, c >> shift);
      if (++g_eps.values % 10 == 0) line += '\n';
    }
    out.bytes(line.data(), line.size());
    line.clear();
  }
  return finish(out);
}

TvrStatus itvrEpsWriteTail(TvrImage* im, TvrPrinter* printer, VykFile* file) {
  EpsSettings s = eps_settings(im, printer);
  // The run-length program ends by itself: DisplayImage does its own gsave and grestore, and
  // colorimage stops after the last row.
  if (s.form == 1) return TVR_OK;
  TvrPrintOut out(file);
  // The > closes the hexadecimal data and grestore answers the gsave in the head. Without the
  // former, the interpreter would read the commands after it as pixels.
  out.text(">\ngrestore\n");
  if (s.page_eject == 1) out.text("showpage\n");
  return finish(out);
}
