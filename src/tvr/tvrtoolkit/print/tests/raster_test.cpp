// Raster files checked by real readers: tiffinfo and ImageMagick for TIFF
// and BMP, ghostscript for EPS; strip planning and the strip driver.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/xar.h"
#include "fileaccess/hfz.h"
#include "tvr/tvrtoolkit/core/tests/outside_tools_util.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/print/tvr_paper.h"
#include "tvr/tvrtoolkit/print/tvr_printer.h"
#include "tvr/tvrtoolkit/print/tvr_raster.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

uint32_t rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// ImageMagick's view of a file: rows from the top, three bytes a pixel.
std::string magick_rgb(const std::string& path) {
  return run("convert '" + path + "' -depth 8 rgb:-", true);
}

class RasterTest : public LibraryTest {
 protected:
  TvrImage* image(int32_t w, int32_t h, const std::vector<uint32_t>& px) {
    TvrImage* im = nullptr;
    EXPECT_EQ(TvrImageCreate(&im), TVR_OK);
    EXPECT_EQ(TvrImageSetData(im, 0, w, h, px.data()), TVR_OK);
    return im;
  }
  void set_map(TvrImage* im, const std::vector<uint32_t>& map) {
    im->format = 1;
    xar_from_buffer(map.data(), static_cast<int>(map.size()), 4, 16, &im->rgbs);
    im->num_rgbs = static_cast<int32_t>(map.size());
  }
  // What a reader shows, top row first, of an image's true colours.
  static std::string expected_rgb(const TvrImage* im) {
    std::string s;
    for (int32_t y = im->height - 1; y >= 0; y--)
      for (int32_t x = 0; x < im->width; x++) {
        uint32_t c = im->image[y * im->width + x];
        if (im->format == 1) c = im->rgbs[c & 0xFF];
        s += char(c >> 16);
        s += char(c >> 8);
        s += char(c);
      }
    return s;
  }
  std::string path(const char* name) const { return (cwd_.dir() / name).string(); }
  TvrStatus save(TvrImage* im, int32_t format, const char* name) {
    std::string full = path(name);
    std::u16string p(full.begin(), full.end());
    return itvrRasterSaveImage(im, format, p.c_str(), nullptr);
  }
};

// A 3 x 2 picture of distinct colours, and a 5 x 3 colour-mapped one whose
// map has 200 entries.
std::vector<uint32_t> six() {
  return {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255),
          rgb(10, 20, 30), rgb(200, 100, 50), rgb(255, 255, 255)};
}

std::vector<uint32_t> map200() {
  std::vector<uint32_t> m;
  for (int i = 0; i < 200; i++) m.push_back(0x20000000u | rgb(i, 255 - i, (i * 7) & 0xFF));
  return m;
}

TEST_F(RasterTest, BmpAndTiffReadPixelForPixel) {
  std::vector<uint32_t> idx;
  for (int i = 0; i < 15; i++) idx.push_back(static_cast<uint32_t>(i * 13 % 200));
  struct Case {
    const char* name;
    bool mapped;
    int32_t format;
    size_t data_offset;
  } const kCases[] = {
      {"true-colour bmp", false, TVR_FORMAT_BMP, 54},
      {"colour-mapped bmp", true, TVR_FORMAT_BMP, 54 + 200 * 4},
      {"true-colour tiff", false, TVR_FORMAT_TIFF, 140},
      {"colour-mapped tiff", true, TVR_FORMAT_TIFF, 1682},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrImage* im = c.mapped ? image(5, 3, idx) : image(3, 2, six());
    if (c.mapped) set_map(im, map200());
    const char* file = c.format == TVR_FORMAT_BMP ? "p.bmp" : "p.tif";
    ASSERT_EQ(save(im, c.format, file), TVR_OK);
    std::string bytes = slurp(path(file));
    EXPECT_EQ(magick_rgb(path(file)), expected_rgb(im));
    if (c.format == TVR_FORMAT_BMP) {
      size_t row = c.mapped ? 8 : 12;  // padded to 4 bytes: 3 pixels of 3 bytes + 3
      EXPECT_EQ(bytes.size(), c.data_offset + row * im->height);
      uint32_t size = 0, offset = 0;
      memcpy(&size, bytes.data() + 2, 4);
      memcpy(&offset, bytes.data() + 10, 4);
      EXPECT_EQ(size, bytes.size());
      EXPECT_EQ(offset, c.data_offset);
    } else {
      std::string info = run("tiffinfo '" + path(file) + "'");
      EXPECT_EQ(info.find("rror"), std::string::npos) << info;
      EXPECT_EQ(info.find("arning"), std::string::npos) << info;
      EXPECT_EQ(info.find("Predictor"), std::string::npos) << "uncompressed: no predictor";
      EXPECT_NE(info.find("Image Width: " + std::to_string(im->width)), std::string::npos) << info;
      EXPECT_NE(info.find(c.mapped ? "palette color" : "RGB color"), std::string::npos) << info;
      uint32_t strip = 0;
      memcpy(&strip, bytes.data() + 8 + 2 + 6 * 12 + 8, 4);  // StripOffsets value
      EXPECT_EQ(strip, c.data_offset);
      EXPECT_EQ(bytes.size(), c.data_offset + size_t(im->width) * im->height * (c.mapped ? 1 : 3));
      if (c.mapped) {
        // 16-bit channels, full scale at 0xFFFF; 56 zero entries after the map.
        uint16_t green0 = 0, red_last = 1;
        memcpy(&green0, bytes.data() + 146 + 512, 2);
        memcpy(&red_last, bytes.data() + 146 + 255 * 2, 2);
        EXPECT_EQ(green0, 0xFFFF);
        EXPECT_EQ(red_last, 0);
      }
    }
    TvrImageDelete(im);
  }
}

// The pixel bytes a reader expects after the head, one pixel at a time:
// TIFF rows top first, BMP rows bottom first and zero-padded to 4 bytes;
// R G B (TIFF) or B G R (BMP) for true colour, the low byte when mapped.
std::string pixel_bytes(const std::vector<uint32_t>& px, int32_t w, int32_t h, bool mapped,
                        int32_t format) {
  bool bmp = format == TVR_FORMAT_BMP;
  size_t used = size_t(w) * (mapped ? 1 : 3), row = bmp ? (used + 3) / 4 * 4 : used;
  std::string s;
  for (int32_t i = 0; i < h; i++) {
    int32_t y = bmp ? i : h - 1 - i;
    for (int32_t x = 0; x < w; x++) {
      uint32_t c = px[size_t(y) * w + x];
      if (mapped) {
        s += char(c);
      } else if (bmp) {
        s += {char(c), char(c >> 8), char(c >> 16)};
      } else {
        s += {char(c >> 16), char(c >> 8), char(c)};
      }
    }
    s.append(row - used, '\0');
  }
  return s;
}

TEST_F(RasterTest, RowBytesMatchAPixelByPixelEncodingWhateverTheStrips) {
  // Narrow widths meet every tail of the converters; a tall page spans
  // several write chunks, in strips of one row, of an odd count and of
  // 349 rows (a megabyte of 1001-pixel rows).
  struct Case {
    int32_t w, h;
    std::vector<int32_t> strip_rows;
  };
  std::vector<Case> cases;
  for (int32_t w = 1; w <= 9; w++) cases.push_back({w, 3, {3, 1, 2}});
  cases.push_back({1001, 800, {800, 349, 117}});
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (const Case& c : cases)
    for (bool mapped : {false, true})
      for (int32_t format : {TVR_FORMAT_TIFF, TVR_FORMAT_BMP}) {
        // The high byte is not the pixel's: it must not reach the file.
        std::vector<uint32_t> px(size_t(c.w) * c.h);
        for (uint32_t& v : px) v = next() | 0xA5000000u;
        std::string want = pixel_bytes(px, c.w, c.h, mapped, format);
        std::string whole;
        for (int32_t per : c.strip_rows) {
          SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (mapped ? " mapped" : " rgb") +
                       (format == TVR_FORMAT_BMP ? " bmp" : " tiff") + ", strips of " + std::to_string(per));
          // The strip driver's order: BMP from the bottom, TIFF from the top.
          std::string file = path("strips.out");
          VykFile* f = hfz_open_path(file.c_str(), "wb", 0);
          ASSERT_NE(f, nullptr);
          TvrImage* im = image(c.w, 1, px);
          if (mapped) set_map(im, map200());
          ASSERT_EQ(itvrRasterSinkHead(im, format, nullptr, f, c.h), TVR_OK);
          for (int32_t k = 0; k < c.h; k += per) {
            int32_t rows = std::min(per, c.h - k);
            int32_t bottom = format == TVR_FORMAT_BMP ? k : c.h - k - rows;
            ASSERT_EQ(TvrImageSetData(im, 0, c.w, rows, px.data() + size_t(bottom) * c.w), TVR_OK);
            im->format = mapped ? 1 : 0;
            ASSERT_EQ(itvrRasterSinkRows(im, format, nullptr, f), TVR_OK);
          }
          ASSERT_EQ(hfz_close_and_free(&f), 0);
          TvrImageDelete(im);
          std::string bytes = slurp(file);
          ASSERT_GE(bytes.size(), want.size());
          EXPECT_TRUE(bytes.compare(bytes.size() - want.size(), want.size(), want) == 0);
          if (whole.empty()) whole = bytes;
          EXPECT_TRUE(bytes == whole);
        }
      }
}

TEST_F(RasterTest, WritersRefuseWhatTheFormatCannotHold) {
  TvrImage* im = image(3, 2, six());
  im->format = 3;  // no such colour mode
  EXPECT_EQ(save(im, TVR_FORMAT_BMP, "bad.bmp"), TVR_STATUS_RASTER_WRITE);
  EXPECT_FALSE(std::filesystem::exists(path("bad.bmp")));
  im->format = 0;
  EXPECT_EQ(save(im, 7, "bad.raw"), TVR_STATUS_RASTER_WRITE);
  // A page whose strip byte count passes 32 bits.
  EXPECT_EQ(itvrTiffWriteHead(im, nullptr, int64_t{1} << 31), TVR_STATUS_RASTER_WRITE);
  EXPECT_EQ(TvrImageSave(im, 8, u"x.any"), TVR_STATUS_RASTER_WRITE);
  TvrImageDelete(im);
}

// Renders an EPS file with ghostscript at 72 dpi; the page size comes from
// the file.
struct Rendered {
  int width = 0, height = 0;
  std::string pixels;
  uint32_t at(int x, int y_from_bottom) const {
    size_t i = (size_t(height - 1 - y_from_bottom) * width + x) * 3;
    return rgb(uint8_t(pixels[i]), uint8_t(pixels[i + 1]), uint8_t(pixels[i + 2]));
  }
};

Rendered render(const std::string& eps, const std::string& extra, const std::string& ppm) {
  std::string out = run("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r72 -sOutputFile='" +
                        ppm + "' '" + eps + "' " + extra);
  Rendered r;
  std::string data = slurp(ppm);
  // "P6", width, height, maximum, each after blanks or "#" comment lines.
  size_t at = 0;
  std::vector<int> fields;
  while (fields.size() < 4 && at < data.size()) {
    if (data[at] == '#') {
      at = data.find('\n', at);
      continue;
    }
    if (isspace(static_cast<unsigned char>(data[at]))) {
      at++;
      continue;
    }
    size_t end = at;
    while (end < data.size() && !isspace(static_cast<unsigned char>(data[end]))) end++;
    fields.push_back(fields.empty() ? 6 : std::stoi(data.substr(at, end - at)));
    at = end;
  }
  if (fields.size() == 4) {
    r.width = fields[1];
    r.height = fields[2];
    r.pixels = data.substr(at + 1);
  }
  EXPECT_EQ(out, "") << out;
  return r;
}

TEST_F(RasterTest, EpsBothFormsRenderTheImageInsideTheirBox) {
  // 4 x 4 pixels of 4 colours in quadrants, row 0 at the bottom.
  std::vector<uint32_t> quad(16);
  const uint32_t colours[4] = {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 255, 0)};
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) quad[y * 4 + x] = colours[(y / 2) * 2 + x / 2];
  std::vector<uint32_t> indices(16);
  for (int i = 0; i < 16; i++)
    for (uint32_t k = 0; k < 4; k++)
      if (quad[i] == colours[k]) indices[i] = k;
  std::string showpage = path("showpage.ps");
  std::ofstream(showpage) << "showpage\n";
  struct Case {
    const char* name;
    int32_t form;
    bool mapped;
    int paper;  // -1: no printer; the variable paper is 4 x 3 in
  } const kCases[] = {
      {"dictionary, true colour, default paper", 2, false, -1},
      {"dictionary, colour-mapped, A4", 2, true, 10},
      {"run-length, colour-mapped, A", 1, true, 5},
      {"dictionary, true colour, a picture's paper", 2, false, TVR_PAPER_VARIABLE},
      {"run-length, colour-mapped, a picture's paper", 1, true, TVR_PAPER_VARIABLE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(TvrPrintSetEpsImageForm(c.form), TVR_OK);
    TvrImage* im = c.mapped ? image(4, 4, indices) : image(4, 4, quad);
    if (c.mapped) set_map(im, std::vector<uint32_t>(colours, colours + 4));
    TvrPrinter* printer = nullptr;
    if (c.paper >= 0) {
      ASSERT_EQ(TvrPrinterCreate(u"eps", 5, nullptr, &printer), TVR_OK);
      ASSERT_EQ(TvrPrinterSetPaper(printer, c.paper, TVR_PAPER_INCHES, 4, 3), TVR_OK);
    }
    // A table paper is a sheet turned onto the printer's page, inside
    // margins; a picture's paper is the picture, upright, without them.
    const bool sheet = c.paper != TVR_PAPER_VARIABLE;
    std::string eps = path("p.eps");
    std::u16string weps(eps.begin(), eps.end());
    ASSERT_EQ(itvrRasterSaveImage(im, TVR_FORMAT_EPS, weps.c_str(), printer), TVR_OK);
    std::string text = slurp(eps);
    double pw = 11, ph = 8.5;
    if (printer) itvrPaperInches(printer->paper, &pw, &ph);
    const double a = sheet ? pw - 0.78 : pw, b = sheet ? ph - 0.78 : ph;
    int box[4] = {0, 0, 0, 0};
    ASSERT_NE(strstr(text.c_str(), "%%BoundingBox:"), nullptr) << text.substr(0, 200);
    ASSERT_EQ(sscanf(strstr(text.c_str(), "%%BoundingBox:"), "%%%%BoundingBox: %d %d %d %d", &box[0],
                     &box[1], &box[2], &box[3]),
              4);
    if (!sheet) {
      EXPECT_EQ(box[0], 0);
      EXPECT_EQ(box[1], 0);
      EXPECT_EQ(box[2], 288);
      EXPECT_EQ(box[3], 216);
    }
    // The bbox device sees every mark inside the declared box.
    std::string bbox = run("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=bbox '" + eps + "' " +
                           (c.form == 1 ? "'" + showpage + "'" : std::string()));
    int seen[4];
    const char* at = strstr(bbox.c_str(), "%%BoundingBox:");
    ASSERT_NE(at, nullptr) << bbox;
    ASSERT_EQ(sscanf(at, "%%%%BoundingBox: %d %d %d %d", &seen[0], &seen[1], &seen[2], &seen[3]), 4);
    EXPECT_GE(seen[0], box[0]);
    EXPECT_GE(seen[1], box[1]);
    EXPECT_LE(seen[2], box[2]);
    EXPECT_LE(seen[3], box[3]);
    EXPECT_GT(seen[2], box[2] - 3);
    EXPECT_GT(seen[3], box[3] - 3);
    Rendered r = render(eps, c.form == 1 ? "'" + showpage + "'" : "", path("p.ppm"));
    ASSERT_EQ(r.width, int((sheet ? ph : pw) * 72)) << slurp(path("p.ppm")).size();
    ASSERT_EQ(r.height, int((sheet ? pw : ph) * 72));
    // On a sheet the picture is placed turned a quarter: its top at the
    // page's left.
    for (int py = 0; py < 4; py++)
      for (int px = 0; px < 4; px++) {
        double s = (px + 0.5) / 4, t = (py + 0.5) / 4;  // t from the picture's bottom
        int X = sheet ? int((b + 0.39) * 72 - t * b * 72) : int(s * a * 72);
        int Y = sheet ? int(s * a * 72 + 28.08) : int(t * b * 72);
        EXPECT_EQ(r.at(X, Y), quad[py * 4 + px]) << px << "," << py;
      }
    if (printer) TvrPrinterDelete(printer);
    TvrImageDelete(im);
  }
}

TEST_F(RasterTest, EpsRunLengthPacketsAndLineLength) {
  ASSERT_EQ(TvrPrintSetEpsImageForm(1), TVR_OK);
  std::vector<uint32_t> row(600, 5);
  TvrImage* im = image(600, 1, row);
  set_map(im, std::vector<uint32_t>(6, rgb(1, 2, 3)));
  std::string eps = path("r.eps");
  std::u16string weps(eps.begin(), eps.end());
  ASSERT_EQ(itvrRasterSaveImage(im, TVR_FORMAT_EPS, weps.c_str(), nullptr), TVR_OK);
  std::string text = slurp(eps);
  EXPECT_NE(text.find("\nFF05FF055705\n"), std::string::npos);
  TvrImageDelete(im);
  // Many short runs: no line passes 72 characters.
  std::vector<uint32_t> mixed(800);
  for (int i = 0; i < 800; i++) mixed[i] = i % 2;
  im = image(400, 2, mixed);
  set_map(im, {rgb(0, 0, 0), rgb(255, 255, 255)});
  ASSERT_EQ(itvrRasterSaveImage(im, TVR_FORMAT_EPS, weps.c_str(), nullptr), TVR_OK);
  std::istringstream lines(slurp(eps));
  std::string line;
  size_t longest = 0, data_lines = 0;
  while (std::getline(lines, line)) {
    if (line.empty() || line.find_first_not_of("0123456789ABCDEF") != std::string::npos) continue;
    longest = std::max(longest, line.size());
    data_lines++;
  }
  EXPECT_EQ(longest, 72u);
  EXPECT_GT(data_lines, 8u);
  TvrImageDelete(im);
}

TEST(RasterStrips, PlanOfLargeSheets) {
  struct Case {
    const char* name;
    int64_t w, h;
    TvrStatus rc;
    int32_t rows, count;
  } const kCases[] = {
      {"E sheet at 600 dpi", 26400, 20400, TVR_OK, 317, 65},
      {"A4 at 300 dpi", 3508, 2480, TVR_OK, 2391, 2},
      {"small page", 100, 50, TVR_OK, 50, 1},
      {"row beyond a strip", 9000000, 10, TVR_FAILED, 0, 0},
      {"empty", 0, 10, TVR_INVALID, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int32_t rows = 0, count = 0;
    EXPECT_EQ(itvrRasterPlanStrips(c.w, c.h, &rows, &count), c.rc);
    if (c.rc != TVR_OK) continue;
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(c.h - int64_t{rows} * (count - 1), c.name[0] == 'E' ? 112 : c.h - int64_t{rows} * (count - 1));
  }
}

struct Progress {
  int32_t stop_at;
  std::vector<std::pair<int32_t, int32_t>> seen;
};

TvrStatus note_progress(int32_t strips, int32_t strip, void* user) {
  auto* p = static_cast<Progress*>(user);
  p->seen.emplace_back(strips, strip);
  return strip == p->stop_at ? 77 : TVR_OK;
}

// Draws 512 colours (and the strip's number) into the strip being printed.
struct Painter {
  TvrPrinter* printer;
  int32_t calls = 0;
};

TvrStatus paint(TvrWindow*, int32_t, int32_t, double, double, double, double, void* user) {
  auto* p = static_cast<Painter*>(user);
  TvrImage* strip = p->printer->target_image;
  for (int64_t i = 0; i < int64_t{strip->width} * strip->height; i++) {
    uint32_t k = static_cast<uint32_t>(i % 512);
    strip->image[i] = rgb(int(k & 7) * 36, int((k >> 3) & 7) * 36, int(k >> 6) * 36);
  }
  p->calls++;
  return TVR_OK;
}

TEST_F(RasterTest, StripDriverWritesPagesAndStopsCleanly) {
  TvrPrinter* p = nullptr;
  ASSERT_EQ(TvrPrinterCreate(u"raster", 5, nullptr, &p), TVR_OK);
  ASSERT_EQ(TvrPrinterSetOutput(p, TVR_OUTPUT_NEW_FILE, u"page.tif"), TVR_OK);
  ASSERT_EQ(TvrPrinterSetOutputFormat(p, TVR_FORMAT_TIFF), TVR_OK);
  // A new printer has no resolution.
  EXPECT_EQ(itvrRasterExport(nullptr, nullptr, 0, 0, 0, p, nullptr, nullptr, nullptr), TVR_INVALID);

  // An E sheet at 600 dpi, ended by the progress function at strip 3.
  ASSERT_EQ(TvrPrinterSetPaper(p, 1, 0, 0, 0), TVR_OK);
  ASSERT_EQ(TvrPrinterSetResolution(p, 600), TVR_OK);
  Progress stop{3, {}};
  EXPECT_EQ(itvrRasterExport(nullptr, nullptr, 0, 0, 0, p, nullptr, note_progress, &stop), 77);
  EXPECT_EQ(stop.seen, (std::vector<std::pair<int32_t, int32_t>>{{65, 1}, {65, 2}, {65, 3}}));
  EXPECT_FALSE(std::filesystem::exists(path("page.tif")));
  EXPECT_EQ(p->target_image, nullptr);

  // A blank A page at 20 dpi in each file format.
  ASSERT_EQ(TvrPrinterSetPaper(p, 5, 0, 0, 0), TVR_OK);
  ASSERT_EQ(TvrPrinterSetResolution(p, 20), TVR_OK);
  for (int32_t format : {TVR_FORMAT_TIFF, TVR_FORMAT_BMP, TVR_FORMAT_EPS}) {
    SCOPED_TRACE(format);
    ASSERT_EQ(TvrPrinterSetOutputFormat(p, format), TVR_OK);
    ASSERT_EQ(itvrRasterExport(nullptr, nullptr, 0, 0, 0, p, nullptr, nullptr, nullptr), TVR_OK);
    if (format == TVR_FORMAT_EPS) continue;
    std::string px = magick_rgb(path("page.tif"));
    ASSERT_EQ(px.size(), 220u * 170 * 3);
    EXPECT_EQ(px, std::string(px.size(), '\xff'));
  }

  // A window drawn by the client's function: 512 colours reduced to a map
  // of at most 256 entries whose indices are all valid.
  TvrWindow* w = nullptr;
  ASSERT_EQ(TvrMemWindowCreate(&w, 11, 8.5, 0), TVR_OK);
  ASSERT_EQ(TvrPrinterSetOutputFormat(p, TVR_FORMAT_TIFF), TVR_OK);
  ASSERT_EQ(TvrPrinterSetColorMap(p, 1), TVR_OK);
  Painter painter{p};
  ASSERT_EQ(itvrRasterExport(&w, nullptr, 1, 11, 8.5, p, paint, nullptr, &painter), TVR_OK);
  EXPECT_EQ(painter.calls, 2);  // collecting and writing pass, one strip each
  std::string info = run("tiffinfo '" + path("page.tif") + "'");
  EXPECT_NE(info.find("palette color"), std::string::npos) << info;
  EXPECT_EQ(info.find("rror"), std::string::npos) << info;
  EXPECT_EQ(info.find("arning"), std::string::npos) << info;
  std::string bytes = slurp(path("page.tif"));
  ASSERT_EQ(bytes.size(), 1682u + 220 * 170);
  std::vector<uint16_t> red(256);
  memcpy(red.data(), bytes.data() + 146, 512);
  int used = 0;
  for (int i = 0; i < 256; i++) used += red[i] != 0;
  EXPECT_GT(used, 8);
  int colours = std::stoi(run("identify -format %k '" + path("page.tif") + "'", true));
  EXPECT_LE(colours, 256);
  EXPECT_GT(colours, 16);
  TvrWindowDelete(w);
  TvrPrinterDelete(p);
}

}  // namespace
