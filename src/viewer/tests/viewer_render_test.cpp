// viewer_render's pictures as their readers see them: mono printers in
// black, pages of the paper the user's platform names with the view fitted
// to their printable area, an EPS of the frame as the frame, each sheet of a
// drawing fitted in its picture, and the memory a large picture takes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_sanitizer.h"
#include "meshpart.h"
#include "viewer_test_util.h"

namespace {

const std::string kRender = std::string(ZOM_TOOLS_BINARY_DIR) + "/viewer_render";

struct Ran {
  int status;
  std::string out;
};

// A shell command's status and its standard output and error.
Ran run(const std::string& command) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  Ran r{-1, ""};
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// viewer_render with the platform's paper settings cleared: a test names
// the ones it means.
Ran render(const std::string& env, const std::string& args) {
  return run("env -u PAPERSIZE -u LC_ALL -u LC_PAPER -u LANG " + env + " '" + kRender + "' " + args);
}

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  unsigned char at(int x, int y, int c) const { return rgb[(size_t(y) * width + x) * 3 + c]; }
};

// A picture read as binary PPM from a command's standard output.
Picture ppm(const std::string& command) {
  Picture p;
  FILE* f = popen((command + " 2>/dev/null").c_str(), "r");
  if (!f) return p;
  // The header's four words, past any comment lines (ghostscript writes one).
  auto word = [f]() {
    std::string w;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
      if (c == '#' && w.empty()) {
        while ((c = std::fgetc(f)) != EOF && c != '\n') {
        }
      } else if (std::isspace(c)) {
        if (!w.empty()) break;
      } else {
        w.push_back(static_cast<char>(c));
      }
    }
    return w;
  };
  const std::string magic = word();
  p.width = std::atoi(word().c_str());
  p.height = std::atoi(word().c_str());
  const int max = std::atoi(word().c_str());
  if (magic == "P6" && max == 255 && p.width > 0 && p.height > 0 && p.width <= 20000 && p.height <= 20000) {
    p.rgb.resize(size_t(p.width) * p.height * 3);
    if (std::fread(p.rgb.data(), 1, p.rgb.size(), f) != p.rgb.size()) p = Picture{};
  }
  pclose(f);
  return p;
}

Picture image(const std::string& file) { return ppm("convert '" + file + "' ppm:-"); }
// PostScript at 72 dpi, one pixel a point; an EPS cropped to its box.
Picture postscript(const std::string& file, bool eps = false) {
  return ppm(std::string("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r72 ") + (eps ? "-dEPSCrop " : "") +
             "-sOutputFile=- '" + file + "'");
}
Picture hpgl(const std::string& file) {
  const std::string png = file + ".png";
  run("hp2xx -q -m png -f '" + png + "' '" + file + "'");
  return image(png);
}

// The box of the pixels a test looks for.
struct Box {
  int64_t count = 0;
  int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
  double width() const { return x1 - x0 + 1; }
  double height() const { return y1 - y0 + 1; }
  double cx() const { return (x0 + x1) / 2.0; }
  double cy() const { return (y0 + y1) / 2.0; }
};

template <class Pred>
Box boxOf(const Picture& p, Pred pred) {
  Box b;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (pred(p.at(x, y, 0), p.at(x, y, 1), p.at(x, y, 2))) {
        ++b.count;
        b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
        b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
      }
  return b;
}

// The cubes are red (0.9, 0.3, 0.2), shaded.
bool reddish(int r, int g, int b) { return r > 40 && r > 2 * g && r > 2 * b; }

class ViewerRender : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = vtest::scratch("render");
    meshpart::PartOptions o;
    o.colors = {{{0.9, 0.3, 0.2}, "red"}};
    std::string error;
    ASSERT_FALSE(meshpart::write_part(dir_, "cube", meshpart::cube(20), o, &error).empty()) << error;
    std::vector<meshpart::Placement> places;
    for (int i = 0; i < 3; ++i) places.push_back({"cube", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {30.0 * i, 0, 0}}});
    cubes_ = meshpart::write_assembly(dir_, "cubes", places, o, &error);
    ASSERT_FALSE(cubes_.empty()) << error;
  }
  std::string out(const std::string& name) const { return dir_ + "/" + name; }

  static std::string dir_, cubes_;
};
std::string ViewerRender::dir_, ViewerRender::cubes_;

constexpr int kW = 400, kH = 300;

// --mono draws PostScript (through a black-only printer) and HPGL/2 (its
// colour switched off) in black: their readers see only black on white,
// where without it they see the red faces. The black-only PostScript draws
// the faces' outlines on paper white, not a black silhouette: a row through
// the cubes crosses many lines.
TEST_F(ViewerRender, MonoPrintersDrawInBlack) {
  const std::string size = " --size " + std::to_string(kW) + "x" + std::to_string(kH);
  for (const bool mono : {false, true}) {
    SCOPED_TRACE(mono ? "mono" : "colour");
    const std::string ps = out(mono ? "mono.ps" : "colour.ps"), hp = out(mono ? "mono.hpgl" : "colour.hpgl");
    const Ran r = render("", size + (mono ? " --mono" : "") + " -o '" + ps + "' -o '" + hp + "' '" + cubes_ + "'");
    ASSERT_EQ(r.status, 0) << r.out;
    for (const Picture& p : {postscript(ps), hpgl(hp)}) {
      ASSERT_GT(p.width, 0) << "the reader drew the page";
      const Box ink = boxOf(p, [](int r, int g, int b) { return r < 250 || g < 250 || b < 250; });
      const Box red = boxOf(p, reddish);
      const Box grey = boxOf(p, [](int r, int g, int b) { return (r < 250 || g < 250 || b < 250) && (r > 5 || g > 5 || b > 5); });
      EXPECT_GT(ink.count, 1000) << "the cubes are drawn";
      if (mono) {
        EXPECT_EQ(grey.count, 0) << "only black ink";
      } else {
        EXPECT_GT(red.count, ink.count / 2) << "the faces' colours";
      }
    }
    if (mono) {
      const Picture p = postscript(ps);
      const Box ink = boxOf(p, [](int r, int g, int b) { return r < 250 || g < 250 || b < 250; });
      ASSERT_GT(ink.count, 0);
      int crossings = 0, white = 0;
      bool in_ink = false;
      const int y = static_cast<int>(ink.cy());
      for (int x = ink.x0; x <= ink.x1; ++x) {
        const bool now = p.at(x, y, 0) < 128;
        crossings += now && !in_ink;
        white += !now;
        in_ink = now;
      }
      EXPECT_GE(crossings, 6) << "edges inside the silhouette";
      EXPECT_GT(white, (ink.x1 - ink.x0) / 2) << "the faces are paper white";
    }
  }
}

// The page is A4 unless the platform names another paper ($PAPERSIZE, then
// LC_PAPER) or --paper does; the view is the frame's, fitted to the page
// less 0.39 in on each side and centred. HPGL/2 takes the same paper.
TEST_F(ViewerRender, PagesOfThePlatformsPaperFitTheView) {
  const std::string frame = out("frame.tif");
  const std::string size = " --size " + std::to_string(kW) + "x" + std::to_string(kH);
  ASSERT_EQ(render("", size + " -o '" + frame + "' '" + cubes_ + "'").status, 0);
  const Box seen = boxOf(image(frame), reddish);
  ASSERT_GT(seen.count, 1000);

  const bool letter_locale = run("locale -a | grep -qi '^en_US.utf-\\?8$'").status == 0;
  struct Case {
    const char* name;
    std::string env, option;
    int width, height;  // points
    const char* plot;   // the HPGL/2 plot size, plotter units
  } const kCases[] = {
      {"A4 by default", "", "", 841, 595, "IW0,0,11880,8400;"},
      {"Letter by PAPERSIZE", "PAPERSIZE=letter", "", 792, 612, "IW0,0,11176,8636;"},
      {"A3 by PAPERSIZE", "PAPERSIZE=a3", "", 1190, 841, "IW0,0,16800,11880;"},
      {"Letter by --paper over PAPERSIZE", "PAPERSIZE=a4", "--paper Letter", 792, 612, "IW0,0,11176,8636;"},
      {"Letter by LC_PAPER", letter_locale ? "LC_PAPER=en_US.UTF-8" : "", "", letter_locale ? 792 : 841,
       letter_locale ? 612 : 595, letter_locale ? "IW0,0,11176,8636;" : "IW0,0,11880,8400;"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string ps = out("page.ps"), hp = out("page.hpgl");
    const Ran r = render(c.env, size + " " + c.option + " -o '" + ps + "' -o '" + hp + "' '" + cubes_ + "'");
    ASSERT_EQ(r.status, 0) << r.out;
    const Picture page = postscript(ps);
    EXPECT_EQ(page.width, c.width);
    EXPECT_EQ(page.height, c.height);
    const double fit = std::min((c.width - 2 * 0.39 * 72) / kW, (c.height - 2 * 0.39 * 72) / kH);
    const Box drawn = boxOf(page, reddish);
    // Strokes round the faces add a point or two.
    EXPECT_NEAR(drawn.width(), fit * seen.width(), 0.02 * drawn.width() + 3);
    EXPECT_NEAR(drawn.height(), fit * seen.height(), 0.02 * drawn.height() + 3);
    EXPECT_NEAR(drawn.cx() - c.width / 2.0, fit * (seen.cx() - kW / 2.0), 3);
    EXPECT_NEAR(drawn.cy() - c.height / 2.0, fit * (seen.cy() - kH / 2.0), 3);
    EXPECT_NE(run("cat '" + hp + "'").out.find(c.plot), std::string::npos);
  }
  const Ran bad = render("PAPERSIZE=napkin", size + " -o '" + out("napkin.ps") + "' '" + cubes_ + "'");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("unknown paper napkin"), std::string::npos) << bad.out;
  const Ran refused = render("", size + " --paper napkin -o '" + out("napkin.ps") + "' '" + cubes_ + "'");
  EXPECT_EQ(refused.status, 2) << "a bad command line";
}

// An EPS is the frame: its box the frame's size in points from the origin,
// upright, and the faces where the frame has them.
TEST_F(ViewerRender, AnEpsIsTheFrameUpright) {
  const std::string frame = out("upright.tif"), eps = out("upright.eps");
  const Ran r = render("", "--size 400x300 -o '" + frame + "' -o '" + eps + "' '" + cubes_ + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(run("grep -a -m1 '^%%BoundingBox' '" + eps + "'").out.find("%%BoundingBox: 0 0 400 300"),
            std::string::npos);
  EXPECT_EQ(run("grep -a -c ' rotate$' '" + eps + "'").out, "1\n");
  EXPECT_NE(run("grep -a ' rotate$' '" + eps + "'").out.find("0.000000 rotate"), std::string::npos);
  const Picture drawn = postscript(eps, true);
  EXPECT_EQ(drawn.width, 400);
  EXPECT_EQ(drawn.height, 300);
  const Box a = boxOf(image(frame), reddish), b = boxOf(drawn, reddish);
  ASSERT_GT(a.count, 1000);
  EXPECT_GT(a.width(), 2 * a.height()) << "three cubes in a row";
  EXPECT_NEAR(b.x0, a.x0, 2);
  EXPECT_NEAR(b.x1, a.x1, 2);
  EXPECT_NEAR(b.y0, a.y0, 2);
  EXPECT_NEAR(b.y1, a.y1, 2);
  // A frame's worth of hexadecimal pixels, not a page's.
  const Ran bytes = run("stat -c %s '" + eps + "'");
  EXPECT_LT(std::atol(bytes.out.c_str()), 400L * 300 * 7 + 4096);
}

// Each sheet of a drawing whose sheets grow from A4 to A0 is fitted in its
// picture: its border (10 units in from the sheet's edges) at the sheet's
// fitted size, in the middle. A sheet past the end fails with the count.
TEST_F(ViewerRender, EachSheetIsFittedInItsPicture) {
  const std::vector<meshpart::Sheet> sheets = {
      {297, 210, 1}, {420, 297, 1}, {594, 420, 1}, {841, 594, 1}, {1189, 841, 1}};
  std::string error;
  const std::string drawing = meshpart::write_drawing(dir_, "grow", meshpart::cube(20), sheets, &error);
  ASSERT_FALSE(drawing.empty()) << error;
  for (size_t i = 0; i < sheets.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const std::string pic = out("sheet" + std::to_string(i + 1) + ".tif");
    const Ran r = render("", "--size 400x300 --sheet " + std::to_string(i + 1) + " -o '" + pic + "' '" + drawing + "'");
    ASSERT_EQ(r.status, 0) << r.out;
    const Picture p = image(pic);
    ASSERT_EQ(p.width, 400);
    const int br = p.at(0, 0, 0), bg = p.at(0, 0, 1), bb = p.at(0, 0, 2);
    const Box lines = boxOf(p, [&](int r, int g, int b) {
      return std::abs(r - br) + std::abs(g - bg) + std::abs(b - bb) > 60;
    });
    const double scale = std::min(400 / sheets[i].size_x, 300 / sheets[i].size_y);
    EXPECT_NEAR(lines.width(), scale * (sheets[i].size_x - 20), 3);
    EXPECT_NEAR(lines.height(), scale * (sheets[i].size_y - 20), 3);
    EXPECT_NEAR(lines.cx(), 199.5, 2);
    EXPECT_NEAR(lines.cy(), 149.5, 2);
  }
  const Ran past = render("", "--sheet 6 -o '" + out("sheet6.tif") + "' '" + drawing + "'");
  EXPECT_EQ(past.status, 1) << past.out;
  EXPECT_NE(past.out.find("5 sheets"), std::string::npos) << past.out;
  EXPECT_NE(run("test -e '" + out("sheet6.tif") + "'").status, 0) << "no picture";
}

// The largest resident size of viewer_render writing one picture, in a
// child of its own.
int64_t peakBytes(const std::string& size, const std::string& picture, const std::string& document) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", 1);
    if (null >= 0) dup2(null, 1);
    execl(kRender.c_str(), kRender.c_str(), "--size", size.c_str(), "-o", picture.c_str(), document.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage use {};
  if (pid < 0 || wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return int64_t{use.ru_maxrss} * 1024;
}

// A picture of W x H takes a few W x H x 4 buffers beyond what a tiny one
// takes: the window's surface and back buffer, OpenGL's colour and depth
// buffers, and a strip's colour and depth buffers of a bounded size (5.6
// buffers' worth at 4096 x 4096); no frame window's surface, background
// image or picture of the window's size.
TEST_F(ViewerRender, ALargePictureTakesAFewBuffersOfItsSize) {
  const int64_t tiny = peakBytes("64x64", out("tiny.tif"), cubes_);
  const int64_t large = peakBytes("4096x4096", out("large.tif"), cubes_);
  ASSERT_GT(tiny, 0);
  ASSERT_GT(large, 0);
  const double buffers = double(large - tiny) / (4096.0 * 4096 * 4);
#if defined(ZIZ_ASAN)
  const double most = 9.5;  // the sanitizer's shadow and allocator add about 2.5
#else
  const double most = 6.5;
#endif
  EXPECT_LT(buffers, most) << large << " bytes against " << tiny;
  EXPECT_EQ(run("rm -f '" + out("large.tif") + "'").status, 0);
}

}  // namespace
