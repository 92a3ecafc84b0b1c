// The browser control in a recording container: made by class id from a
// viewer page's PARAMs, its parameters, automation interface, render timer
// on the virtual clock, message painting and view-object picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_clock.h"
#include "control/qjactivex_ctrl.h"
#include "control/qjactivex_module.h"
#include "meshpart.h"
#include "platform/com/com_container.h"
#include "platform/registry/registry.h"
#include "platform/win32/win32_surface.h"
#include "tvr/tvrtoolkit/tvr_image.h"
#include "tvr/tvrtoolkit/tvr_scheme_color.h"
#include "viewer/viewer.h"

// The core stays up for the whole program, as in a browser; the end of the
// program stops it so that nothing it made is left.
class CoreEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { ViewerDef::Viewer_Terminate(); }
};
::testing::Environment* const g_core = ::testing::AddGlobalTestEnvironment(new CoreEnvironment);

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// Debugger output of the test, line by line (without line ends).
std::vector<std::string>& traces() {
  static std::vector<std::string> t;
  return t;
}
void trace_sink(const char* text, void*) { traces().push_back(text); }
int count_trace(const std::string& line) {
  int n = 0;
  for (auto& t : traces()) n += t == line;
  return n;
}

std::string data_dir() {
  static std::string dir = [] {
    std::string d = std::string(ZOM_TEST_BINARY_DIR) + "/controlrun" + std::to_string(::getpid());
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

std::string part_path() {
  static std::string path = [] {
    meshpart::PartOptions o;
    o.colors = {{{0.9, 0.3, 0.2}, "red"}};
    std::string error;
    std::string p = meshpart::write_part(data_dir(), "cube", meshpart::cube(20), o, &error);
    EXPECT_FALSE(p.empty()) << error;
    return p;
  }();
  return path;
}

std::string assembly_path() {
  static std::string path = [] {
    meshpart::PartOptions o;
    std::string error;
    meshpart::write_part(data_dir(), "ball", meshpart::sphere(12, 12, 24), o, &error);
    meshpart::write_part(data_dir(), "block", meshpart::cube(16), o, &error);
    std::vector<meshpart::Placement> places = {
        {"ball", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}},
        {"block", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {40, 0, 0}}},
    };
    std::string p = meshpart::write_assembly(data_dir(), "pair", places, o, &error);
    EXPECT_FALSE(p.empty()) << error;
    return p;
  }();
  return path;
}

void pump() {
  MSG m;
  while (w32_peek_message(&m, 0, 0, 0, PM_REMOVE)) w32_dispatch_message(&m);
}

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zom-ctl-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    setenv("ZOM_REGISTRY_DIR", (dir_ + "/store").c_str(), 1);
    // The class as the library registers it: its path is this program.
    ASSERT_TRUE(AfxOleRegisterControlClass(AfxGetInstanceHandle(), CLSID_QJactiveXCtrl, kQJactiveXProgId, 1, 1, 2,
                                           131473, com_guid("{7C3A9201-5B2E-4D68-9E41-2F6B8A0C5D17}"), 2, 0));
    // The module's exports come with its resource table into this program.
    ASSERT_NE(qjactivexResources(), nullptr);
    traces().clear();
    w32_test_set_debug_sink(trace_sink, nullptr);
    AfxTestClearModalLog();
  }
  void TearDown() override {
    container_.reset();
    w32_test_set_debug_sink(nullptr, nullptr);
    unsetenv("ZOM_REGISTRY_DIR");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Makes the control by class id from the page's PARAMs.
  CQJactiveXCtrl* make(const Params& params) {
    container_ = std::make_unique<ComTestContainer>();
    HRESULT hr = container_->create(CLSID_QJactiveXCtrl, params);
    EXPECT_EQ(hr, S_OK);
    auto d = container_->dispatch();
    return d ? static_cast<CQJactiveXCtrl*>(d.get()) : nullptr;
  }
  // Activates it and lets the first paints run.
  void show(int w = 400, int h = 300) {
    ASSERT_EQ(container_->activate(w, h), S_OK);
    pump();
  }
  VARIANT call(const char* name, std::vector<VARIANT> args = {}, uint16_t flags = DISPATCH_METHOD) {
    VARIANT r;
    com_variant_init(&r);
    EXPECT_EQ(container_->call(name, flags, std::move(args), &r), S_OK) << name;
    return r;
  }

  std::string dir_;
  std::unique_ptr<ComTestContainer> container_;
};

TEST_F(ControlTest, ContainerMakesTheControlByClassIdItLoadsAPartAndItsPictureIsTheFrame) {
  zizManualClock clock(1'000'000);
  // Without banner, toolbar and strip the viewer window fills the control.
  CQJactiveXCtrl* ctl = make({{"zomname", part_path()}, {"zomclrscheme", "preKQZ"}, {"zomtype", "zeqprod"},
                              {"zeqtitle", "false"}, {"zeqcopyr", "false"}, {"zeqbuttonstyle", "nobuttons"}});
  ASSERT_NE(ctl, nullptr);
  int32_t status = 0;
  TvrGetStatus(&status);
  EXPECT_NE(status, kSessionNotInitialised);  // the control started the core
  EXPECT_EQ(ctl->fileName(), part_path());
  show(400, 300);

  ViewerWindowDlg* vw = ctl->viewerWindow();
  ASSERT_NE(vw, nullptr);
  EXPECT_TRUE(vw->initialised());
  EXPECT_EQ(vw->loadResult(), 0);
  ASSERT_NE(vw->viewer(), nullptr);
  ASSERT_NE(vw->model(), nullptr);
  EXPECT_EQ(vw->width(), 400);
  EXPECT_EQ(vw->height(), 300);
  EXPECT_TRUE(vw->timerRunning());

  // The timer runs on the virtual clock: a part leaves nothing waiting, so
  // the ticks only count.
  for (int i = 0; i < 10; ++i) {
    clock.advance(80'000);
    pump();
  }
  EXPECT_EQ(vw->idleTicks(), 10);

  std::vector<uint32_t> picture;
  ASSERT_EQ(container_->draw(400, 300, &picture), S_OK);
  int fw = 0, fh = 0;
  const uint32_t* frame = vw->viewer()->getFrameImage(&fw, &fh);
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(fw, 400);
  ASSERT_EQ(fh, 300);
  int64_t off = 0, model_pixels = 0;
  const uint32_t bg = 0x00305065;  // the dark scheme's solid background
  for (int y = 0; y < fh; ++y)
    for (int x = 0; x < fw; ++x) {
      uint32_t want = frame[static_cast<size_t>(fh - 1 - y) * fw + x] & 0xFFFFFF;
      off += picture[static_cast<size_t>(y) * 400 + x] != want;
      model_pixels += want != bg;
    }
  EXPECT_EQ(off, 0);
  EXPECT_GT(model_pixels, 100);  // the part is in the picture

  // Row 0 of the frame is the bottom; blue in bits 0-7, as the image reads.
  TvrImage* image = vw->viewer()->frameImage();
  ASSERT_NE(image, nullptr);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{200, 150}, std::pair{399, 299}}) {
    int32_t r = 0, g = 0, b = 0, a = 0;
    ASSERT_EQ(TvrImageGetPixel(image, x, y, &r, &g, &b, &a), 0);
    uint32_t p = frame[static_cast<size_t>(y) * fw + x];
    EXPECT_EQ(static_cast<int32_t>(p & 0xFF), b);
    EXPECT_EQ(static_cast<int32_t>(p >> 8 & 0xFF), g);
    EXPECT_EQ(static_cast<int32_t>(p >> 16 & 0xFF), r);
  }
  container_->destroy();
  EXPECT_EQ(count_trace("CQJactiveXCtrl::OnFinalRelease"), 1);
}

}  // namespace
