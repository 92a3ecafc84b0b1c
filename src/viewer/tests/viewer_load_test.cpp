// Loading through the Model: file URLs, refused names, load values and
// serials of parts and drawings, and the Viewer showing them.
#include <gtest/gtest.h>

#include <string>

#include "display/preview.h"
#include "meshpart.h"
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
    out.dir = vtest::temp_dir() + "/load";
    (void)std::system(("mkdir -p " + out.dir).c_str());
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
    if (!c.fileName.empty()) EXPECT_EQ(vtest::narrow(h.m->fileName()), c.fileName);
    if (c.want == 0) EXPECT_NE(h.m->loadedModel(), nullptr);
  }
  Held h;
  EXPECT_EQ(h.m->LoadModel(reinterpret_cast<const char*>(1)), -1) << "the null-text mark is no name";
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
  }
  v->cleanup();
  xobjectDispose(v);
}

}  // namespace
