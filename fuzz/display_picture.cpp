// Picture files: the persist table and the picture object with its sheets
// and 3-D GPU references, opened as a drawing, and its first sheet shown in
// a document (older drawings convert the sheet's display list). Seeds from
// the drawing writer (one and three sheets) and a drawing of release 1250.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "display/datum.h"
#include "display/picture.h"
#include "display/preview.h"
#include "meshpart.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/startup/tvr_library.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_startup.h"
#include "display/dl_read.h"
#include "zom_fuzz.h"

namespace {

void start() {
  static bool started = [] {
    std::string dir = "/tmp/display_fuzz_picture_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);  // the library's own files stay private
    tvri_dl_read_install();
    ugc_startup();
    bool ok = zom_life_start(kTvrLibraryLayer, "graphics print") && itvrLibraryStart("zomfuzz", 0) == 0;
    itvrVykdlInitialize();
    return ok;
  }();
  (void)started;
}

void seeds(ZomSeeds& out) {
  // The library runs in a private folder: the seed folder as given first.
  const std::string dir = std::filesystem::absolute(out.dir()).string();
  start();
  std::string error;
  bool ok = !meshpart::write_drawing(dir, "one", meshpart::cube(2), {{420, 297, 1}}, &error).empty() &&
            !meshpart::write_drawing(dir, "three", meshpart::sphere(1, 3, 6),
                                     {{420, 297, 1}, {297, 210, 2}, {210, 148, 3}}, &error)
                 .empty() &&
            !meshpart::write_old_drawing(dir, "old", meshpart::cube(2), {{420, 297, 1}, {297, 210, 11}},
                                         &error)
                 .empty();
  if (!ok) {
    std::fprintf(stderr, "seeds: %s\n", error.c_str());
    std::exit(1);
  }
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  start();
  static const std::string path = "picture_fuzz.drw";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::u16string w(path.begin(), path.end());
  TvrPicObject* p = nullptr;
  if (tvri_picture_open_sheet(w.c_str(), -1, &p, nullptr) == 0) tvri_picture_delete(p);
  p = nullptr;
  tvri_picture_open_sheet(w.c_str(), 0, &p, nullptr);  // with the sheet's primitive data
  if (p) tvri_picture_delete(p);
  TvrDocument* doc = nullptr;
  if (TvrDocumentCreate(u"fuzzsheet", &doc) == 0) {
    (void)itvrLoadPictureSheet(w.c_str(), 0, doc);
    TvrDocumentDelete(doc);
  }
  if (tvrGetStatus() != 0 && tvrGetStatus() <= 2000) tvrSetStatus(0, nullptr);
  ugc_set_error(0);
  return 0;
}
