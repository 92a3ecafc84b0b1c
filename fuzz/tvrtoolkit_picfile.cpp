// Picture files (the shade-save format): the reader over any bytes, then the
// colour-mode expansion every load runs.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/print/tvr_picfile.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/startup/tvr_library.h"
#include "zom_fuzz.h"

namespace {

// Each input is parsed into a new image, and the colour-mode change runs only when the parse
// returns TVR_OK; the image is deleted either way. The seed writer and the fuzz entry both go
// through start(), whose static initialiser runs once per process and moves the working directory
// to a per-process folder under /tmp. Seeds are real pictures: built in memory, written to disk
// and read back as bytes.
void start() {
  static bool started = [] {
    std::string dir = "/tmp/tvr_fuzz_picfile_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);  // "debug.tvr" and the seeds' files stay private
    return zom_life_start(kTvrLibraryLayer, "graphics print") && itvrLibraryStart("zomfuzz", 0) == TVR_OK;
  }();
  (void)started;
}

std::string picture(int w, int h, bool mapped, int binary) {
  TvrImage* im = nullptr;
  TvrImageCreate(&im);
  std::vector<uint32_t> px;
  // Pixels come in runs of three equal values: i = 0 to 2 give 0 and i = 3 to 5 give 0x010203, so
  // a 7 by 5 picture holds 12 colours.
  for (int i = 0; i < w * h; i++) px.push_back(static_cast<uint32_t>((i / 3) * 0x010203));
  TvrImageSetData(im, 0, w, h, px.data());
  if (mapped) itvrImageSetColorMode(im, 1);
  std::string path = "seed.shd";
  // The writer takes a path, so the picture passes through a file in the working directory;
  // start() must already have moved there.
  itvrPictureWrite(path.c_str(), im, -1, kTvrShadeSaveLine, binary);
  TvrImageDelete(im);
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  char buf[4096];
  size_t n;
  while (f && (n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  if (f) std::fclose(f);
  return bytes;
}

void seeds(ZomSeeds& out) {
  // Made absolute before start() changes the working directory, or a relative seed folder would
  // resolve under /tmp.
  std::string dir = std::filesystem::absolute(out.dir()).string();
  start();
  ZomSeeds abs(dir);
  abs.add("text_true.shd", picture(7, 5, false, 0));
  abs.add("text_mapped.shd", picture(4, 9, true, 0));
  abs.add("binary_true.shd", picture(16, 3, false, 1));
  abs.add("flat.shd", picture(1, 1, false, 0));
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  start();
  TvrImage* im = nullptr;
  if (TvrImageCreate(&im) != TVR_OK) return 0;
  char first[TVR_PICTURE_LINE_SIZE];
  if (itvrPictureParse(data, static_cast<int64_t>(size), im, -1, first) == TVR_OK)
    itvrImageSetColorMode(im, 0);
  TvrImageDelete(im);
  // One damaged file must never close the gate.
  if (tvrGetStatus() > 2000) __builtin_trap();
  return 0;
}
