// Raster page writes: an A4 page at 300 dpi written as TIFF and BMP through
// the raster sinks, against libtiff's own uncompressed one-strip TIFF write
// of the same pixels in the same run; the rows carry the ratio (ours / libtiff).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pair.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/print/tvr_printer.h"
#include "tvr/tvrtoolkit/print/tvr_raster.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "basictk/life/zom_life.h"
#include "main/zom_bench_table.h"
#include "tvr/tvrtoolkit/startup/tvr_library.h"
#if ZOM_HAVE_LIBTIFF
#include <tiffio.h>
#endif

namespace {

constexpr int32_t kWidth = 3508, kHeight = 2480;  // A4 landscape at 300 dpi

struct Page {
  Page() {
    dir = std::filesystem::temp_directory_path() / ("zom_bench_raster_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    zom_life_start(kTvrLibraryLayer);
    TvrImageCreate(&image);
    std::vector<uint32_t> px(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < px.size(); i++) px[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    TvrImageSetData(image, 0, kWidth, kHeight, px.data());
  }
  std::u16string path16(const char* name) const {
    std::string p = (dir / name).string();
    return std::u16string(p.begin(), p.end());
  }
  std::filesystem::path dir;
  TvrImage* image = nullptr;
};

// Made once and kept to the end of the run: the library stays started to
// the table's stop, which removes the scratch folder.
Page& page() {
  static Page* p = [] {
    auto* made = new Page;
    zom_bench_keep_scratch(made->dir.string());
    return made;
  }();
  return *p;
}

#if ZOM_HAVE_LIBTIFF
// libtiff writes the strip from an interleaved RGB buffer; the conversion
// from pixel words to bytes is counted, as the sinks do it too.
void libtiff_write(const Page& p, std::vector<uint8_t>& rgb, const std::string& path) {
  size_t k = 0;
  for (int32_t y = kHeight - 1; y >= 0; y--)
    for (int32_t x = 0; x < kWidth; x++) {
      uint32_t c = p.image->image[int64_t{y} * kWidth + x];
      rgb[k++] = static_cast<uint8_t>(c >> 16);
      rgb[k++] = static_cast<uint8_t>(c >> 8);
      rgb[k++] = static_cast<uint8_t>(c);
    }
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kHeight);
  TIFFWriteEncodedStrip(t, 0, rgb.data(), static_cast<tmsize_t>(rgb.size()));
  TIFFClose(t);
}

#endif

#if ZOM_HAVE_LIBTIFF
// One row per format: each iteration writes the page through our sink and
// then through libtiff, timed apart on this thread's processor clock, so the
// ratio compares the two under the same load.
void paired(benchmark::State& state, int32_t format, const char* name) {
  Page& p = page();
  std::u16string path = p.path16(name);
  std::string peer_path = (p.dir / "libtiff.tif").string();
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  benchpair::Pair pair(benchpair::Side::Peer);
  for (auto _ : state)
    pair.run(
        [&] {
          if (itvrRasterSaveImage(p.image, format, path.c_str(), nullptr) != TVR_OK)
            state.SkipWithError("write failed");
        },
        [&] { libtiff_write(p, rgb, peer_path); }, 1);
  pair.report(state);
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 3);
}

void BM_TiffVsLibtiff(benchmark::State& state) { paired(state, TVR_FORMAT_TIFF, "ours.tif"); }
BENCHMARK(BM_TiffVsLibtiff)->Unit(benchmark::kMillisecond);

void BM_BmpVsLibtiff(benchmark::State& state) { paired(state, TVR_FORMAT_BMP, "ours.bmp"); }
BENCHMARK(BM_BmpVsLibtiff)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
