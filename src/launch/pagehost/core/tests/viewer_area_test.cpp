// The page host's picture of the sample, part by part: the banner is the
// banner bitmap, and the viewer area is, pixel for pixel, the frame the
// control's Viewer drew. The frame comes from the same page shown in this
// process (which links the control and serves its class) by the same
// container and pump the program uses.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_clock.h"
#include "ctlres/ctlres.h"
#include "control/qjactivex_ctrl.h"
#include "control/qjactivex_module.h"
#include "control/viewer_window.h"
#include "launch/pagewriter/pagewriter.h"
#include "platform/com/com.h"
#include "platform/com/com_container.h"
#include "launch/pagehost/core/core_calls.h"
#include "launch/pagehost/host.h"
#include "launch/pagehost/page.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_fixture.h"
#include "viewer/viewer.h"

// Mesa keeps a few blocks of its own until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libLLVM\n"; }

namespace {

std::string shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  std::array<char, 65536> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

class ViewerAreaTest : public RegistryDirTest {
 protected:
  void SetUp() override {
    RegistryDirTest::SetUp();
    std::filesystem::create_directories(dir_ + "/tmp");
    setenv("TMPDIR", (dir_ + "/tmp").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    RegistryDirTest::TearDown();
  }
  void register_server(const std::string& path) {
    const std::string base = "CLSID\\{7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17}";
    for (const char* leaf : {"\\InprocServer32",
                             "\\Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}",
                             "\\Implemented Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}"}) {
      ZregKey k = 0;
      ASSERT_EQ(zreg_create_key(ZREG_CLASSES_ROOT, (base + leaf).c_str(), 0, &k, nullptr), ZREG_OK);
      std::string v = leaf == std::string("\\InprocServer32") ? path : "";
      ASSERT_EQ(zreg_set_value(k, nullptr, ZREG_SZ, v.c_str(), v.size() + 1), ZREG_OK);
      zreg_close_key(k);
    }
  }
};

TEST_F(ViewerAreaTest, BannerIsItsBitmapAndTheViewerAreaIsTheViewersFrame) {
  ASSERT_NE(qjactivexResources(), nullptr);  // the control's module is in this program
  char* written = writeViewerPage((std::string(ZOM_SAMPLES_DIR) + "/sample.asm").c_str(),
                                  "qorzeq.exe", kZeqVersion, 600, 570, malloc);
  ASSERT_NE(written, nullptr);
  const std::string page_path = written;
  free(written);

  // The program's picture.
  register_server(ZOM_PAGEHOST_PROGRAM);
  const std::string bmp = dir_ + "/picture.bmp";
  int st = system(("'" + std::string(ZOM_PAGEHOST_PROGRAM) + "' --picture '" + bmp + "' '" +
                   page_path + "' >/dev/null 2>&1")
                      .c_str());
  ASSERT_TRUE(WIFEXITED(st));
  ASSERT_EQ(WEXITSTATUS(st), 0);
  const std::string rgb = shell("convert '" + bmp + "' -depth 8 rgb:-");
  ASSERT_EQ(rgb.size(), 600u * 570u * 3u);
  auto at = [&](int x, int y) {  // top-first, as ImageMagick gives rows
    size_t i = (static_cast<size_t>(y) * 600 + x) * 3;
    return uint32_t(uint8_t(rgb[i])) << 16 | uint32_t(uint8_t(rgb[i + 1])) << 8 |
           uint32_t(uint8_t(rgb[i + 2]));
  };

  // The banner bitmap at the top left.
  std::vector<uint32_t> banner;
  int bw = 0, bh = 0;
  ASSERT_TRUE(ctlres_bitmap_pixels("zeqbanner", &banner, &bw, &bh));
  int64_t banner_off = 0;
  for (int y = 0; y < bh && y < 570; ++y)
    for (int x = 0; x < bw && x < 600; ++x)
      banner_off += at(x, y) != (banner[static_cast<size_t>(y) * bw + x] & 0xFFFFFF);
  EXPECT_EQ(banner_off, 0);

  // The same page in this process, through the program's own steps.
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  register_server(std::string(self, static_cast<size_t>(n)));
  PagehostPage page;
  ASSERT_EQ(pagehost_read_page(page_path, &page), PAGEHOST_PAGE_OK);
  GUID clsid{};
  ASSERT_TRUE(com_guid_from_string(page.clsid.c_str(), &clsid));
  std::vector<std::pair<std::string, std::string>> params;
  for (const PagehostParam& p : page.params) params.emplace_back(p.name, p.value);
  zizManualClock clock(zizClockNowUs());
  ComTestContainer browser;
  ASSERT_EQ(browser.create(clsid, params), S_OK);
  ASSERT_EQ(browser.activate(page.width, page.height), S_OK);
  int pumped = pagehost_pump(pagehost_core_calls(), &clock, 60000);
  EXPECT_TRUE(pumped == PAGEHOST_PUMP_SETTLED || pumped == PAGEHOST_PUMP_TIMERS_STOPPED) << pumped;

  auto* ctl = static_cast<CQJactiveXCtrl*>(browser.dispatch().get());
  ASSERT_NE(ctl, nullptr);
  ViewerWindowDlg* vw = ctl->viewerWindow();
  ASSERT_NE(vw, nullptr);
  ASSERT_NE(vw->viewer(), nullptr);
  int fw = 0, fh = 0;
  const uint32_t* frame = vw->viewer()->getFrameImage(&fw, &fh);
  ASSERT_NE(frame, nullptr);
  RECT area{}, whole{};
  w32_get_window_rect(vw->GetSafeHwnd(), &area);
  w32_get_window_rect(ctl->GetSafeHwnd(), &whole);
  const int vx = area.left - whole.left, vy = area.top - whole.top;
  EXPECT_EQ(fw, area.right - area.left);
  EXPECT_EQ(fh, area.bottom - area.top);
  EXPECT_GE(vy, bh);  // below the banner (and the toolbar)
  EXPECT_LT(vy + fh, 570);  // above the copyright strip
  int64_t off = 0, model = 0;
  const uint32_t corner = frame[0] & 0xFFFFFF;
  for (int y = 0; y < fh; ++y)
    for (int x = 0; x < fw; ++x) {
      uint32_t want = frame[static_cast<size_t>(fh - 1 - y) * fw + x] & 0xFFFFFF;
      off += at(vx + x, vy + y) != want;
      // The parts' red, lit, on the blue gradient.
      const uint32_t r = want >> 16, g = (want >> 8) & 0xFF, b = want & 0xFF;
      model += r > 2 * g && r > 2 * b;
    }
  EXPECT_EQ(off, 0);
  EXPECT_GT(model, 1000) << "the assembly is in the frame (corner " << corner << ")";
  browser.destroy();
}

}  // namespace
