// Loading through the Model: file URLs, refused names, load values and
// serials of parts and drawings, and the Viewer showing them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "basictk/baselib/ziz_text.h"
#include "display/preview.h"
#include "meshpart.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"
#include "tvr/tvrtoolkit/scene/tvr_bgq.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "viewer/viewer.h"
#include "viewer_test_util.h"

namespace {

struct Files {
  std::string dir, part, drawing;
};

// A part and a drawing of two sheets, written once.
const Files& files() {
  static Files f = [] {
    Files out;
    out.dir = vtest::scratch("load");
    meshpart::PartOptions o;
    std::string error;
    out.part = meshpart::write_part(out.dir, "part", meshpart::cube(10), o, &error);
    out.drawing = meshpart::write_drawing(out.dir, "sheets", meshpart::cube(10), {{420, 297, 1}, {297, 210, 1}},
                                          &error);
    return out;
  }();
  return f;
}

// The writer's answer names the file without its version suffix; the
// load finds the newest version.
std::string unversioned(const std::string& path) { return path; }

struct Held {
  Held() : m(static_cast<Model*>(ModelDef::Model_Create("M"))) {}
  ~Held() { xobjectDispose(m); }
  Model* m;
};

TEST(ViewerLoad, FileUrlsAndRefusedNames) {
  const std::string part = unversioned(files().part);
  ASSERT_EQ(part[0], '/');
  struct Case {
    std::string name;
    int want;
    std::string fileName;  // "" when not checked
  };
  const Case kCases[] = {
      {part, 0, part},
      {"file://" + part, 0, part},
      {"file:" + part, 0, part},
      {"file:///" + part, 0, part},
      {files().dir + "/my part.prt", -1, ""},
      {"", -1, ""},  // no server names a model
      {files().dir + "/missing.prt", -1, ""},
      {"/" + std::string(300, 'a') + ".prt", -1, ""},  // longer than a file name may be
      {"/" + std::string(600, 'a') + ".prt", -1, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Held h;
    EXPECT_EQ(h.m->LoadModel(c.name.c_str()), c.want);
    if (!c.fileName.empty()) { EXPECT_EQ(vtest::narrow(h.m->fileName()), c.fileName); }
    if (c.want == 0) { EXPECT_NE(h.m->loadedModel(), nullptr); }
  }
  Held h;
  EXPECT_EQ(h.m->LoadModel(reinterpret_cast<const char*>(1)), -1) << "the null-text mark is no name";
}

// A name beyond ASCII reaches the file the OS holds under its bytes, in
// the C locale and in a UTF-8 one; the Model answers the name it was given.
TEST(ViewerLoad, OpensAPartUnderANonAsciiName) {
  // "\xC3\x80" widens to U+20AC in the C locale; the folder holds letters
  // beyond Latin-1.
  const std::string dir = vtest::scratch("Zahnr\xC3\xA4" "der-\xE6\xA8\xA1\xE5\x9E\x8B");
  const std::string old = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr);
    meshpart::PartOptions o;
    std::string error;
    const std::string name = std::string("Teil-\xC3\x80-\xC3\xBC-") + (locale[1] ? "utf8" : "c");
    const std::string part = meshpart::write_part(dir, name, meshpart::cube(6), o, &error);
    ASSERT_FALSE(part.empty()) << error;
    for (const std::string& asked : {part, "file://" + part}) {
      SCOPED_TRACE(asked);
      Held h;
      EXPECT_EQ(h.m->LoadModel(asked.c_str()), 0) << h.m->loadReason();
      EXPECT_EQ(wchar16_to_narrow(h.m->fileName()), part);
      EXPECT_NE(h.m->loadedModel(), nullptr);
    }
  }
  std::setlocale(LC_ALL, old.c_str());
}

std::atomic<int> g_time_reads{0};
TvrFileTimeReader g_reader = nullptr;
int counting_reader(const char* name, TvrFileTime* out) {
  ++g_time_reads;
  return g_reader(name, out);
}

// The time the model's load took of its file.
TvrFileTime model_time(TvrModel* model) {
  void* p = nullptr;
  if (!model || TvrObjectGetAppdataPointer(model, u"__tvr_ptime_appdata__", &p) != 0 || !p) return {};
  return *static_cast<TvrFileTime*>(p);
}

// A load looks its file up once, from the Model down to the open; the
// model keeps what it found, so a later load of the changed file reads it
// again and one of the unchanged file does not.
TEST(ViewerLoad, ALoadLooksAtItsFileOnceAndSeesItChange) {
  const std::string dir = vtest::scratch("looked-up");
  meshpart::PartOptions o;
  std::string error;
  const std::string part = meshpart::write_part(dir, "looked", meshpart::cube(4), o, &error);
  ASSERT_FALSE(part.empty()) << error;
  const std::string on_disk = part + ".1";  // the writer numbers its files
  g_reader = tvri_set_file_time_reader(counting_reader);
  g_time_reads = 0;
  Held first;
  ASSERT_EQ(first.m->LoadModel(part.c_str()), 0) << first.m->loadReason();
  EXPECT_EQ(g_time_reads, 1);
  TvrModel* model = first.m->loadedModel();
  struct stat st {};
  ASSERT_EQ(stat(on_disk.c_str(), &st), 0);
  TvrFileTime t = model_time(model);
  EXPECT_EQ(t.valid, 1);
  EXPECT_EQ(t.modified_seconds, st.st_mtim.tv_sec);
  EXPECT_EQ(t.size, st.st_size);

  Held same;
  ASSERT_EQ(same.m->LoadModel(part.c_str()), 0);
  EXPECT_EQ(g_time_reads, 2);
  EXPECT_EQ(same.m->loadedModel(), model);

  struct timespec changed[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, on_disk.c_str(), changed, 0), 0);
  Held later;
  ASSERT_EQ(later.m->LoadModel(part.c_str()), 0) << later.m->loadReason();
  EXPECT_EQ(g_time_reads, 3);
  EXPECT_EQ(later.m->loadedModel(), model);
  EXPECT_EQ(model_time(model).modified_seconds, 1000000000) << "read again";

  // Shown, the Model's name is the one its load split: nothing more is read.
  auto* v = static_cast<Viewer*>(ViewerDef::Viewer_Create("Looked", 0));
  v->SetSize(120, 90);
  v->setModel(later.m);
  EXPECT_EQ(g_time_reads, 3);
  v->cleanup();
  xobjectDispose(v);
  tvri_set_file_time_reader(g_reader);
}

TEST(ViewerLoad, DrawingsNumberTheirRecords) {
  const std::string drawing = unversioned(files().drawing);
  Held a, b, p;
  EXPECT_EQ(a.m->LoadModel(drawing.c_str()), 2) << "the sheet count";
  EXPECT_EQ(b.m->LoadModel(drawing.c_str()), 2);
  EXPECT_EQ(b.m->record()->serial, a.m->record()->serial + 1);
  EXPECT_GT(a.m->record()->serial, 1111);
  EXPECT_EQ(p.m->LoadModel(unversioned(files().part).c_str()), 0);
  EXPECT_EQ(p.m->record()->serial, 0);
  // A failed load does not report the last one's value.
  EXPECT_EQ(a.m->LoadModel((files().dir + "/missing.drw").c_str()), -1);
}

TEST(ViewerLoad, ViewerShowsADrawingAtItsFirstSheet) {
  Held part, drawing;
  ASSERT_EQ(part.m->LoadModel(unversioned(files().part).c_str()), 0);
  ASSERT_EQ(drawing.m->LoadModel(unversioned(files().drawing).c_str()), 2);
  auto* v = static_cast<Viewer*>(ViewerDef::Viewer_Create("Sheets", 0));
  v->SetSize(200, 150);
  v->setModel(drawing.m);
  EXPECT_EQ(v->getCurrentSheet(), 1);
  v->setModel(part.m);
  EXPECT_EQ(v->getCurrentSheet(), -1);
  v->cleanup();
  xobjectDispose(v);
}

TEST(ViewerLoad, ViewModesOfAShownPart) {
  Held part;
  ASSERT_EQ(part.m->LoadModel(unversioned(files().part).c_str()), 0);
  auto* v = static_cast<Viewer*>(ViewerDef::Viewer_Create("Shows", 0));
  v->SetSize(200, 150);
  v->setModel(part.m);
  EXPECT_EQ(v->getCurrentSheet(), -1);
  EXPECT_EQ(v->getModel(), part.m);
  // Perspective twice stays perspective; fly-through needs it.
  v->setViewMode(1);
  const int16_t kind = StCamGetProjection(v->record()->view);
  EXPECT_NE(kind, 0);
  v->setViewMode(1);
  EXPECT_EQ(StCamGetProjection(v->record()->view), kind);
  EXPECT_EQ(v->record()->perspective, 1);
  v->setNavigationMode(1);
  EXPECT_EQ(v->getNavigationMode(), 1);
  // setModel goes back to spin: a frame step without fly-through data is a
  // plain redraw.
  v->setModel(part.m);
  EXPECT_EQ(v->record()->flyData, nullptr);
  EXPECT_EQ(v->UpdateRender(), XINT_NULL);
  v->setViewMode(0);
  EXPECT_EQ(v->record()->perspective, 0);
  EXPECT_TRUE(v->HistoryBack());
  EXPECT_TRUE(v->HistoryForward());
  v->cleanup();
  xobjectDispose(v);
}

}  // namespace

namespace {

// The Model shown keeps no window of a Viewer that removed it; a Viewer
// outliving its Model cleans up without touching it.
TEST(ViewerLoad, ModelRecordForgetsTheViewersWindow) {
  auto* v = static_cast<Viewer*>(ViewerDef::Viewer_Create("Forgets", 0));
  {
    Held part;
    ASSERT_EQ(part.m->LoadModel(files().part.c_str()), 0);
    v->setModel(part.m);
    EXPECT_EQ(part.m->record()->window, v->window());
    v->RemoveNativeWindow();
    EXPECT_EQ(part.m->record()->window, nullptr);
    ASSERT_TRUE(v->CreateNativeWindow(0));
    v->setModel(part.m);
    EXPECT_EQ(v->getModel(), part.m);
  }
  EXPECT_EQ(v->getModel(), nullptr) << "the Model is gone";
  EXPECT_TRUE(ViewerDef::Viewer::_rtti()->findAttr("Model", false)->get(static_cast<xobject*>(v)).isNull());
  EXPECT_EQ(v->Render(), XINT_NULL);
  v->cleanup();
  xobjectDispose(v);
}

}  // namespace

namespace {

TvrMdlref* first_ref(TvrModel* m) {
  TvrMdlscheme* s = nullptr;
  if (!m || TvrModelFindMdlscheme(m, nullptr, &s) != 0 || !s || s->mdlrefs.count < 1) return nullptr;
  return static_cast<TvrMdlref*>(s->mdlrefs.array[0]);
}

bool loaded(TvrMdlref* r) {
  return r && r->model && r->model != static_cast<TvrModel*>(itvrGetContext()->placeholder_model);
}

// A Model destroyed with loads it began still queued: the loads kept after
// the flush finish when the assembly is loaded again, without resolving
// through the Model that is gone (ASan sees a use after free otherwise).
TEST(ViewerLoad, LoadsKeptAfterTheirModelGoesDoNotCallIt) {
  for (bool taken_over : {false, true}) {
    SCOPED_TRACE(taken_over ? "another Model loaded since" : "the destroyed Model was current");
    const std::string prefix = taken_over ? "over" : "cur";
    meshpart::PartOptions o;
    std::string error;
    ASSERT_FALSE(meshpart::write_part(files().dir, prefix + "leaf", meshpart::cube(4), o, &error).empty()) << error;
    const meshpart::Placement leaf{prefix + "leaf", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
    ASSERT_FALSE(meshpart::write_assembly(files().dir, prefix + "sub", {leaf}, o, &error).empty()) << error;
    const meshpart::Placement sub{prefix + "sub", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 0, 0}}, true};
    const std::string top = meshpart::write_assembly(files().dir, prefix + "top", {sub}, o, &error);
    ASSERT_FALSE(top.empty()) << error;

    Held later;
    later.m->SetInternalResolveReference(true);
    struct Worker {
      ~Worker() {
        EXPECT_EQ(itvrBGQStart(itvrGetContext()), TVR_OK);
        ModelDef::Model_DeleteAllModels();
      }
    } restart;
    // No worker: the sub-assembly's load stays queued.
    EXPECT_EQ(itvrBGQShutdown(itvrGetContext()), TVR_OK);
    auto* first = static_cast<Model*>(ModelDef::Model_Create("First"));
    first->SetInternalResolveReference(true);
    ASSERT_EQ(first->LoadModel(top.c_str(), nullptr, 1), 0);
    TvrModel* topModel = first->loadedModel();
    ASSERT_TRUE(first_ref(topModel) != nullptr && !loaded(first_ref(topModel)));
    if (taken_over) { ASSERT_EQ(later.m->LoadModel(files().part.c_str()), 0); }
    xobjectDispose(first);

    // Loading the assembly again queues the kept load; it loads the
    // sub-assembly and queues the leaf through a resolver.
    EXPECT_EQ(itvrBGQStart(itvrGetContext()), TVR_OK);
    ASSERT_EQ(later.m->LoadModel(top.c_str(), nullptr, 1), 0);
    EXPECT_EQ(later.m->loadedModel(), topModel);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!loaded(first_ref(first_ref(topModel) ? first_ref(topModel)->model : nullptr))) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the kept load did not finish";
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      EXPECT_EQ(TvrBackgroundSynchronize(nullptr), TVR_OK);
    }
  }
}

}  // namespace

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void spill(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The file a writer's answer names: the writer numbers its versions.
std::string written(const std::string& path) {
  std::ifstream plain(path, std::ios::binary);
  return plain ? path : path + ".1";
}

// The sample as the build writes it: a part, an assembly of three copies
// of it and a drawing of two sheets, in a folder of their own.
struct Sample {
  std::string dir, part, assembly, drawing;
};

const Sample& sample() {
  static Sample s = [] {
    Sample out;
    out.dir = vtest::scratch("sweep");
    meshpart::PartOptions o;
    o.colors = {{{0.8, 0.2, 0.2}, "red"}, {{0.2, 0.4, 0.9}, "blue"}};
    std::string error;
    out.part = written(meshpart::write_part(out.dir, "sample", meshpart::cube(20), o, &error));
    std::vector<meshpart::Placement> places;
    for (int i = 0; i < 3; ++i) places.push_back({"sample", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {30.0 * i, 0, 0}}});
    out.assembly = written(meshpart::write_assembly(out.dir, "sample", places, o, &error));
    out.drawing = written(meshpart::write_drawing(out.dir, "sample", meshpart::cube(20),
                                                  {{420, 297, 1}, {297, 210, 1}}, &error));
    return out;
  }();
  return s;
}

// Loads a document at once (its references too) and forgets every model
// again, so that the next copy of the same name is read afresh.
int loadOnce(const std::string& path, std::string* reason) {
  Held h;
  h.m->SetInternalResolveReference(true);
  const int rc = h.m->LoadModel(path.c_str(), nullptr, 0);
  *reason = h.m->loadReason();
  ModelDef::Model_DeleteAllModels();
  return rc;
}

// Copies of the sample cut short and with one byte flipped, in turn. Every
// load ends (ASan watches for a crash); a cut copy never loads; a failed
// load says why. Every seventh cut and every eleventh flip keep the run
// short; ZOM_SWEEP_STRIDE=1 sweeps every byte.
TEST(ViewerLoad, CutAndFlippedSamplesFailWithAReason) {
  const char* env = std::getenv("ZOM_SWEEP_STRIDE");
  const int stride = env ? std::max(1, std::atoi(env)) : 0;
  struct Doc {
    const char* name;
    std::string path, copy;
    int good;
  };
  // Each copy keeps its name (a file's records name their model) in a
  // folder of its own; the assembly's holds the part it places.
  const std::string bad = sample().dir + "/bad-";
  const Doc kDocs[] = {
      {"part", sample().part, bad + "part/sample.prt", 0},
      {"assembly", sample().assembly, bad + "assembly/sample.asm", 0},
      {"drawing", sample().drawing, bad + "drawing/sample.drw", 2},
  };
  for (const char* kind : {"part", "assembly", "drawing"}) std::filesystem::create_directories(bad + kind);
  spill(bad + "assembly/sample.prt", slurp(sample().part));
  for (const Doc& d : kDocs) {
    SCOPED_TRACE(d.name);
    const std::string bytes = slurp(d.path);
    ASSERT_GT(bytes.size(), 100u);
    std::string reason;
    spill(d.copy, bytes);
    ASSERT_EQ(loadOnce(d.copy, &reason), d.good) << reason;
    const size_t cuts = stride ? stride : 7, flips = stride ? stride : 11;
    // A copy cut inside its end marker still holds all its records.
    const size_t marker = bytes.rfind("#END_OF_UGC");
    ASSERT_NE(marker, std::string::npos);
    for (size_t n = 0; n < marker; n += cuts) {
      SCOPED_TRACE("cut to " + std::to_string(n));
      spill(d.copy, bytes.substr(0, n));
      EXPECT_LT(loadOnce(d.copy, &reason), 0);
      EXPECT_FALSE(reason.empty());
    }
    for (size_t at = 0; at < bytes.size(); at += flips) {
      SCOPED_TRACE("flipped at " + std::to_string(at));
      std::string bad = bytes;
      bad[at] = static_cast<char>(bad[at] ^ 0xFF);
      spill(d.copy, bad);
      const int rc = loadOnce(d.copy, &reason);
      EXPECT_TRUE(rc == d.good || rc == -1 || rc == -2) << rc;
      if (rc < 0) {
        EXPECT_FALSE(reason.empty());
      }
    }
  }
}

}  // namespace

namespace {

std::string replaced(std::string bytes, const std::string& from, const std::string& to) {
  const size_t at = bytes.find(from);
  if (at != std::string::npos) bytes.replace(at, from.size(), to);
  return bytes;
}

// Damaged and unsupported files: the load value each gives and what its
// reason names.
TEST(ViewerLoad, DamagedAndUnsupportedFilesSayWhy) {
  const std::string part = slurp(sample().part), drawing = slurp(sample().drawing);
  const size_t end = drawing.rfind("#END_OF_UGC");
  ASSERT_NE(end, std::string::npos);
  struct Case {
    const char* name;
    const char* file;     // written in a folder of its own; null: none
    std::string bytes;
    int want;
    const char* reason;  // a part of the reason
  };
  const Case kCases[] = {
      // A newer release whose long-term number this reader takes is read.
      {"release newer than the program's", "sample.prt", replaced(part, " 1268 ", " 9999 "), 0, ""},
      {"renamed, newer release", "renamed.prt", replaced(part, " 1268 ", " 9999 "), -2, "release 9999"},
      {"renamed", "renamed.prt", part, -1, "no displayable data"},
      {"header form unknown", "sample.prt", replaced(part, "#UGC:2", "#UGC:9"), -2, "version is not supported"},
      {"long-term number newer", "sample.prt", replaced(part, " 1268 540 ", " 1268 99999 "), -2,
       "version is not supported"},
      {"missing", nullptr, "", -1, "file not found"},
      {"empty", "sample.prt", "", -1, "not a data file"},
      {"text that is no data file", "sample.prt", "hello\n", -1, "not a data file"},
      {"not a model's name", "sample.txt", part, -1, "not that of a model or drawing"},
      {"part cut in its records", "sample.prt", part.substr(0, part.size() / 2), -1, "cut short"},
      {"drawing cut near its end", "sample.drw", drawing.substr(0, end - 40), -1, "status"},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string folder = sample().dir + "/table" + std::to_string(n++);
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + (c.file ? c.file : "sample.prt");
    if (c.file) spill(path, c.bytes);
    std::string reason;
    EXPECT_EQ(loadOnce(path, &reason), c.want);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
}

}  // namespace

namespace {

// A document shown as a host shows it, in a w x h window on a dark blue
// background; its frame, rows bottom up, 0x00RRGGBB (empty when it does
// not load).
std::vector<uint32_t> shownFrame(const std::string& path, int w, int h) {
  auto* model = static_cast<Model*>(ModelDef::Model_Create("Shown"));
  auto* viewer = static_cast<Viewer*>(ViewerDef::Viewer_Create("Shown", 0));
  vtest::ShownModel cleanup{model, viewer};
  std::vector<uint32_t> out;
  if (model->LoadModel(path.c_str(), nullptr, 0) < 0 || !viewer->window()) return out;
  viewer->SetSize(w, h);
  viewer->setBackgroundNoRedraw(0, 0, 64, false);
  viewer->setBlendedBackgroundNoRedraw(0, 0, 64, 0, 0, 64, false);
  viewer->setModel(model);
  vtest::renderLoaded(viewer, model);
  int fw = 0, fh = 0;
  const uint32_t* frame = viewer->getFrameImage(&fw, &fh);
  if (frame && fw == w && fh == h) out.assign(frame, frame + size_t(w) * h);
  return out;
}

bool isBackground(uint32_t px) {
  const int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
  return r < 8 && g < 8 && std::abs(b - 64) < 8;
}

// A picture carrying a model's geometry shows that geometry lit in the
// default colour: no colour of its own is no black surface.
TEST(ViewerLoad, APicturesModelShowsLitInTheDefaultColour) {
  const std::string dir = files().dir + "/picture";
  std::filesystem::create_directories(dir);
  std::string error;
  const std::string pic = meshpart::write_picture(dir, "ball", meshpart::sphere(10, 16, 32), &error);
  ASSERT_FALSE(pic.empty()) << error;
  // The writer loaded the part it pictured: the picture must be shown from
  // its own file, not from that model.
  TvrModel* written = nullptr;
  if (TvrModelFind(u"ball", &written) == 0 && written) {
    ASSERT_EQ(TvrModelDelete(written), 0);
  }
  const int w = 200, h = 150;
  const std::vector<uint32_t> frame = shownFrame(pic, w, h);
  ASSERT_EQ(frame.size(), size_t(w) * h);
  int64_t covered = 0, dark = 0;
  for (uint32_t px : frame) {
    if (isBackground(px)) continue;
    ++covered;
    const int brightest = std::max({int(px >> 16 & 0xFF), int(px >> 8 & 0xFF), int(px & 0xFF)});
    if (brightest < 60) ++dark;
  }
  EXPECT_GT(covered, w * h / 10) << "the sphere covers its part of the frame";
  EXPECT_LT(dark, covered / 10) << dark << " of " << covered << " sphere pixels are black";
}

// A drawing shows each sheet as its writer drew it: the sheet fitted to the
// window, so the border (a margin inside the sheet's edges) runs along the
// window's edges, and the part's view inside it.
TEST(ViewerLoad, ADrawingShowsItsSheetBorderAlongTheWindow) {
  const int w = 420, h = 297;  // the first sheet's shape
  const std::vector<uint32_t> frame = shownFrame(files().drawing, w, h);
  ASSERT_EQ(frame.size(), size_t(w) * h);
  auto ink = [&](int x, int y) { return !isBackground(frame[size_t(y) * w + x]); };
  // The border lies kSheetMargin sheet units inside each edge: one pixel per
  // unit here, give or take a few.
  const int m = static_cast<int>(meshpart::kSheetMargin);
  auto column = [&](int x) {
    int n = 0;
    for (int y = 0; y < h; ++y) n += ink(x, y);
    return n;
  };
  auto row = [&](int y) {
    int n = 0;
    for (int x = 0; x < w; ++x) n += ink(x, y);
    return n;
  };
  struct Side {
    const char* name;
    std::function<int(int)> count;
    int from, to, length;
  };
  const Side kSides[] = {
      {"left", column, m - 3, m + 3, h},
      {"right", column, w - 1 - m - 3, w - 1 - m + 3, h},
      {"bottom", row, m - 3, m + 3, w},
      {"top", row, h - 1 - m - 3, h - 1 - m + 3, w},
  };
  for (const Side& s : kSides) {
    SCOPED_TRACE(s.name);
    int best = 0;
    for (int i = s.from; i <= s.to; ++i) best = std::max(best, s.count(i));
    EXPECT_GT(best, s.length * 3 / 4) << "no border line near the " << s.name << " edge";
  }
  // The view: a square of half the border's height about the centre.
  EXPECT_GT(row(h / 2), 1);
  int left = w, right = -1;
  for (int x = m + 4; x < w - m - 4; ++x)
    if (ink(x, h / 2)) {
      left = std::min(left, x);
      right = std::max(right, x);
    }
  EXPECT_NEAR((left + right) / 2.0, w / 2.0, 3);
  EXPECT_NEAR(right - left, (h - 2 * m) / 2.0, 4);
}

}  // namespace
