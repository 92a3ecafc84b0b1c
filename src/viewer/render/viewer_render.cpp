// viewer_render: shows a document through the viewer API and writes what
// the viewer drew as pictures (the main job of tools/setup run).
//
//   viewer_render <document> <out-dir> [width height]
//
// Writes <out-dir>/<name>.tif and <name>.bmp from the viewer's frame and
// <name>-raster.tif through a "Raster" printer, and prints their paths;
// <name> is the document's file name without its version ("sample.asm"
// for "sample.asm.1"), in UTF-8 as given.
// Exit status 0 when all three were written; 1 with a message otherwise;
// 2 for a usage error (an option other than --help is one).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tvr/tvrtoolkit/print/tvr_export.h"
#include "tvr/tvrtoolkit/print/tvr_printer.h"
#include "tvr/tvrtoolkit/print/tvr_raster.h"
#include "viewer/viewer.h"

// Mesa keeps driver state for the life of the process (sanitizer builds).
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libLLVM\n"; }

namespace {

// UTF-8 to 16-bit text, as the picture writer turns it back; false for
// bytes that are not UTF-8.
bool wide(const std::string& s, std::u16string* out) {
  out->clear();
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || (extra > 0 && i + extra >= s.size())) return false;
    uint32_t u = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return false;
      u = (u << 6) | (d & 0x3F);
    }
    i += 1 + extra;
    if (u >= 0x10000) {
      u -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (u >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (u & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(u));
    }
  }
  return true;
}

int fail(const char* what) {
  std::fprintf(stderr, "viewer_render: %s\n", what);
  return 1;
}

// The document's file name without its folder and version number:
// "sample.asm" and "sample.prt" in one folder give pictures apart.
std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot + 1 < name.size() && name.find('.') != dot &&
      name.find_first_not_of("0123456789", dot + 1) == std::string::npos)
    name.resize(dot);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: viewer_render <document> <out-dir> [width height]\n"
      "Writes <out-dir>/<name>.tif, <name>.bmp and <name>-raster.tif of the document's\n"
      "view and prints their paths. Exit status: 0 written, 1 failed, 2 usage error.\n";
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  bool option = false;
  for (int i = 1; i < argc; ++i) option = option || (argv[i][0] == '-' && argv[i][1]);
  if (option || (argc != 3 && argc != 5)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string document = argv[1], dir = argv[2];
  const int width = argc == 5 ? std::atoi(argv[3]) : 800;
  const int height = argc == 5 ? std::atoi(argv[4]) : 600;
  if (width < 16 || height < 16 || width > 8192 || height > 8192) return fail("size out of range (16..8192)");

  if (ViewerDef::Viewer_Initialize() != 1) return fail("the viewer core did not start");
  auto* model = static_cast<Model*>(ModelDef::Model_Create("Model1"));
  if (model == nullptr) return fail("no memory for the model");
  model->SetInternalResolveReference(true);
  const int loaded = model->LoadModel(document.c_str(), nullptr, 1);
  if (loaded < 0) {
    std::fprintf(stderr, "viewer_render: %s does not load (%d): %s\n", document.c_str(), loaded, model->loadReason());
    return 1;
  }
  auto* viewer = static_cast<Viewer*>(ViewerDef::Viewer_Create("Viewer1", 0));
  if (viewer == nullptr || viewer->window() == nullptr) return fail("no graphics window");
  viewer->SetSize(width, height);
  viewer->setModel(model);
  // Frames until everything the background loader brings is in the scene.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  viewer->UpdateRender();
  while (model->loadedItemsWaiting()) {
    if (std::chrono::steady_clock::now() > deadline) return fail("the background load did not finish in 60 s");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    viewer->UpdateRender();
  }
  viewer->UpdateRender();

  int w = 0, h = 0;
  if (viewer->getFrameImage(&w, &h) == nullptr) return fail("the frame could not be read");
  const std::string stem = dir + "/" + baseName(document);
  const std::string tif = stem + ".tif", bmp = stem + ".bmp", raster = stem + "-raster.tif";
  std::u16string tifWide, bmpWide, rasterWide;
  if (!wide(tif, &tifWide) || !wide(bmp, &bmpWide) || !wide(raster, &rasterWide))
    return fail("the pictures' names are not UTF-8");
  if (TvrImageSave(viewer->frameImage(), TVR_FORMAT_TIFF, tifWide.c_str()) != 0) return fail("TIFF not written");
  if (TvrImageSave(viewer->frameImage(), TVR_FORMAT_BMP, bmpWide.c_str()) != 0) return fail("BMP not written");

  TvrPrinter* printer = nullptr;
  if (TvrPrinterCreate(u"Raster output", 5, nullptr, &printer) != 0 ||
      TvrPrinterSetOutput(printer, TVR_OUTPUT_NEW_FILE, rasterWide.c_str()) != 0 ||
      TvrPrinterSetOutputFormat(printer, TVR_FORMAT_TIFF) != 0 || TvrPrinterSetResolution(printer, 50) != 0 ||
      TvrWindowExportSimple(viewer->window(), printer, nullptr) != 0)
    return fail("the raster printer's TIFF not written");
  TvrPrinterDelete(printer);

  std::printf("%s\n%s\n%s\n", tif.c_str(), bmp.c_str(), raster.c_str());
  std::fflush(stdout);
  viewer->cleanup();
  xobjectDispose(viewer);
  ModelDef::Model_DeleteAllModels();
  xobjectDispose(model);
  ViewerDef::Viewer_Terminate();
  return 0;
}
