// The viewer as a person uses it: drags of each button and modifier through
// ProcessEvent move the camera the way navigation defines them and the next
// frame shows it; clicks pick parts and report them to the host.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "display/preview.h"
#include "meshpart.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/print/tvr_export.h"
#include "tvr/tvrtoolkit/print/tvr_paper.h"
#include "tvr/tvrtoolkit/print/tvr_printer.h"
#include "viewer/viewer.h"
#include "tvr/tvrtoolkit/window/tvr_nav.h"
#include "viewer_test_util.h"

namespace {

constexpr int kWidth = 400, kHeight = 300;
constexpr int kPress = 0, kRelease = 1, kMove = 2;
constexpr int kShift = 1, kCtrl = 2;

// Two cubes side by side along x.
std::string writeCubes(const std::string& dir) {
  meshpart::PartOptions o;
  o.colors = {{{0.9, 0.3, 0.2}, "red"}};
  std::string error;
  EXPECT_FALSE(meshpart::write_part(dir, "left", meshpart::cube(20), o, &error).empty()) << error;
  EXPECT_FALSE(meshpart::write_part(dir, "right", meshpart::cube(20), o, &error).empty()) << error;
  const std::vector<meshpart::Placement> places = {
      {"left", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}},
      {"right", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {50, 0, 0}}},
  };
  const std::string path = meshpart::write_assembly(dir, "pair", places, o, &error);
  EXPECT_FALSE(path.empty()) << error;
  return path;
}

// The pixels that are not the background (the corner's colour).
struct Box {
  int64_t count = 0;
  int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
  double cx = 0, cy = 0;
  int64_t area() const { return count ? int64_t{x1 - x0 + 1} * (y1 - y0 + 1) : 0; }
};

Box boxOf(const std::vector<uint32_t>& px, int w, int h) {
  Box b;
  const uint32_t bg = px[0] & 0xFFFFFF;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if ((px[size_t(y) * w + x] & 0xFFFFFF) == bg) continue;
      ++b.count;
      b.cx += x, b.cy += y;
      b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
      b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
    }
  if (b.count) b.cx /= double(b.count), b.cy /= double(b.count);
  return b;
}

struct Picked : ViewerDef::Viewer_SelectionCallback_cb {
  std::vector<std::string> names;
  xbool SelectionCallback(ViewerDef::Viewer*, const char* first, const char*) override {
    names.emplace_back(first ? first : "");
    return 1;
  }
};

class ViewerHands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = vtest::scratch("hands");
    assembly_ = writeCubes(dir_);
  }
  virtual std::string document() { return assembly_; }
  void SetUp() override {
    const std::string shown = document();
    ASSERT_FALSE(shown.empty());
    model_ = static_cast<Model*>(ModelDef::Model_Create("Hands"));
    viewer_ = static_cast<Viewer*>(ViewerDef::Viewer_Create("Hands", 0));
    model_->SetInternalResolveReference(true);
    ASSERT_EQ(model_->LoadModel(shown.c_str(), nullptr, 1), 0);
    ASSERT_NE(viewer_->window(), nullptr);
    viewer_->SetSize(kWidth, kHeight);
    viewer_->setBlendedBackgroundNoRedraw(0, 0, 64, 0, 0, 64, false);
    viewer_->setModel(model_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    viewer_->UpdateRender();
    while (model_->loadedItemsWaiting()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the background load did not end";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      viewer_->UpdateRender();
    }
    viewer_->UpdateRender();
  }
  void TearDown() override {
    viewer_->cleanup();
    xobjectDispose(viewer_);
    ModelDef::Model_DeleteAllModels();
    xobjectDispose(model_);
  }
  std::vector<uint32_t> frame() {
    viewer_->UpdateRender();
    int w = 0, h = 0;
    const uint32_t* px = viewer_->getFrameImage(&w, &h);
    EXPECT_NE(px, nullptr);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    return px ? std::vector<uint32_t>(px, px + size_t(w) * h) : std::vector<uint32_t>();
  }
  // A drag as a host sends it: a press, ten moves and a release.
  void drag(int button, int modifiers, int x0, int y0, int dx, int dy) {
    viewer_->ProcessEvent(kPress, button, x0, y0, modifiers, nullptr);
    for (int i = 1; i <= 10; ++i) {
      viewer_->ProcessEvent(kMove, 0, x0 + dx * i / 10, y0 + dy * i / 10, modifiers, nullptr);
      viewer_->UpdateRender();
    }
    viewer_->ProcessEvent(kRelease, button, x0 + dx, y0 + dy, modifiers, nullptr);
  }
  void click(int x, int y) {
    viewer_->ProcessEvent(kPress, 1, x, y, 0, nullptr);
    viewer_->ProcessEvent(kRelease, 1, x, y, 0, nullptr);
  }

  static std::string dir_, assembly_;
  Model* model_ = nullptr;
  Viewer* viewer_ = nullptr;
};
std::string ViewerHands::dir_, ViewerHands::assembly_;

// Middle drags spin, pan with Shift and zoom with Ctrl; the left and right
// buttons drag nothing while no navigation runs.
TEST_F(ViewerHands, DragsMoveTheCameraTheWayTheButtonsSay) {
  enum Motion { kNone, kSpin, kPan, kZoom };
  struct Case {
    const char* name;
    int button, modifiers, dx, dy;
    Motion motion;
  } const kCases[] = {
      {"middle", 2, 0, 60, 0, kSpin},        {"middle up", 2, 0, 0, -60, kSpin},
      {"Shift middle", 2, kShift, 60, 0, kPan}, {"Ctrl middle", 2, kCtrl, 0, -60, kZoom},
      {"left", 1, 0, 60, 0, kNone},          {"right", 3, 0, 60, 0, kNone},
      {"Ctrl left", 1, kCtrl, 60, 0, kNone},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    viewer_->Refit();
    const std::vector<uint32_t> before = frame();
    const Box a = boxOf(before, kWidth, kHeight);
    ASSERT_GT(a.count, 100) << "the cubes are in the frame";
    drag(c.button, c.modifiers, kWidth / 2, kHeight / 2, c.dx, c.dy);
    const std::vector<uint32_t> after = frame();
    const Box b = boxOf(after, kWidth, kHeight);
    switch (c.motion) {
      case kNone:
        EXPECT_EQ(before, after) << "the frame stays";
        break;
      case kSpin:
        EXPECT_NE(before, after);
        // A turn about the centre changes the silhouette, not where it is.
        EXPECT_GT(std::abs(b.count - a.count) + std::abs(b.area() - a.area()), 200);
        break;
      case kPan:
        EXPECT_NEAR(b.cx - a.cx, c.dx, 6.0) << "the parts follow the pointer";
        EXPECT_NEAR(b.cy - a.cy, c.dy, 6.0);
        EXPECT_NEAR(double(b.count), double(a.count), a.count * 0.05) << "a pan keeps the size";
        break;
      case kZoom:
        EXPECT_NE(before, after);
        EXPECT_NE(b.count, a.count) << "a zoom changes the size";
        EXPECT_NEAR(double(b.x1 - b.x0) / (b.y1 - b.y0), double(a.x1 - a.x0) / (a.y1 - a.y0), 0.1)
            << "and keeps the shape";
        break;
    }
  }
}

}  // namespace

namespace {

// A click at the centre of each cube names that part and highlights it; a
// click on the background clears the highlight and reports no name.
TEST_F(ViewerHands, ClicksPickThePartUnderThePointer) {
  Picked picked;
  viewer_->setSelectionCallback(&picked);
  const std::vector<uint32_t> plain = frame();
  // The two cubes' silhouettes, left and right of the frame's middle.
  struct Half {
    int x0, x1;
  } const halves[2] = {{0, kWidth / 2}, {kWidth / 2, kWidth}};
  struct Case {
    const char* name;
    int x, y;
    const char* part;  // "" for the background
  };
  std::vector<Case> cases;
  const uint32_t bg = plain[0] & 0xFFFFFF;
  const char* const kParts[2] = {"left", "right"};
  for (int k = 0; k < 2; ++k) {
    double sx = 0, sy = 0;
    int64_t n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = halves[k].x0; x < halves[k].x1; ++x)
        if ((plain[size_t(y) * kWidth + x] & 0xFFFFFF) != bg) sx += x, sy += y, ++n;
    ASSERT_GT(n, 100) << kParts[k];
    // Frame rows run bottom up; events count from the top.
    cases.push_back({kParts[k], int(sx / n), kHeight - 1 - int(sy / n), kParts[k]});
  }
  cases.push_back({"background", 4, 4, ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    picked.names.clear();
    click(c.x, c.y);
    ASSERT_EQ(picked.names.size(), 1u) << "one report per click";
    // The part's model name: its file's, with the version the writer gave.
    if (*c.part)
      EXPECT_EQ(picked.names[0].rfind(std::string(c.part) + ".prt", 0), 0u) << picked.names[0];
    else
      EXPECT_EQ(picked.names[0], "");
    const std::vector<uint32_t> shown = frame();
    if (*c.part) {
      EXPECT_NE(shown, plain) << "the picked part is highlighted";
      EXPECT_TRUE(Viewer::selectedObject(viewer_->window()));
    } else {
      EXPECT_EQ(shown, plain) << "the background click cleared the highlight";
      EXPECT_FALSE(Viewer::selectedObject(viewer_->window()));
    }
  }
  // With Ctrl held a click is no pick.
  picked.names.clear();
  viewer_->ProcessEvent(kPress, 1, cases[0].x, cases[0].y, kCtrl, nullptr);
  EXPECT_TRUE(picked.names.empty());
  viewer_->setSelectionCallback(nullptr);
}

}  // namespace

namespace {

std::string shell(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The colours of a picture file, as "r,g,b" of its pixels' histogram.
std::vector<std::string> colours(const std::string& picture) {
  std::vector<std::string> out;
  std::string text = shell("convert '" + picture + "' -depth 8 -format '%c' histogram:info:-");
  size_t at = 0;
  while ((at = text.find('(', at)) != std::string::npos) {
    const size_t end = text.find(')', at);
    if (end == std::string::npos) break;
    std::string c = text.substr(at + 1, end - at - 1);
    c.erase(std::remove(c.begin(), c.end(), ' '), c.end());
    out.push_back(c);
    at = end;
  }
  return out;
}

// The colours an HPGL/2 file gives pen 1, as "r,g,b".
std::vector<std::string> pen_colours(const std::string& hpgl) {
  std::ifstream in(hpgl, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  const std::regex pc("PC1,([0-9]+),([0-9]+),([0-9]+);");
  for (std::sregex_iterator it(text.begin(), text.end(), pc), end; it != end; ++it)
    out.push_back((*it)[1].str() + "," + (*it)[2].str() + "," + (*it)[3].str());
  return out;
}

// Reddish: the parts are red (0.9, 0.3, 0.2), shaded.
bool reddish(const std::string& rgb) {
  int r = 0, g = 0, b = 0;
  if (std::sscanf(rgb.c_str(), "%d,%d,%d", &r, &g, &b) != 3) return false;
  return r > 40 && r > 2 * g && r > 2 * b;
}

// PostScript and HPGL/2 of the cubes, read by ghostscript and hp2xx: the
// faces' colours appear; the PostScript page is the chosen paper's, and a
// black-only printer writes no colour. HPGL/2 sets pen 1 to each colour in
// turn, and hp2xx paints the whole page in the pen's last colour (the
// edges' when the cubes carry edges): its colours are read from the file.
TEST_F(ViewerHands, PrintersWriteTheFacesColoursOnThePapersPage) {
  struct Case {
    const char* name;
    const char16_t* type;
    const char16_t* paper;
    bool colour;
    const char* file;
    int width, height;  // at 20 dpi; 0 when the reader crops to the drawing
  } const kCases[] = {
      {"colour PostScript on A", u"Color Postscript", u"A", true, "a.ps", 220, 170},
      {"colour PostScript on A4", u"Color Postscript", u"A4", true, "a4.ps", 234, 165},
      {"PostScript in black", u"Postscript", u"A", false, "black.ps", 220, 170},
      {"HPGL/2", u"HPGL2", u"A3", true, "a3.hpgl", 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int32_t type = 0, paper = 0;
    ASSERT_EQ(TvrPrinterTypeFind(c.type, &type), 0);
    ASSERT_EQ(TvrPaperFindByName(c.paper, &paper), 0);
    TvrPrinter* printer = nullptr;
    ASSERT_EQ(TvrPrinterCreate(u"hands", type, nullptr, &printer), 0);
    const std::string out = dir_ + "/" + c.file, png = out + ".png";
    const std::u16string wide(out.begin(), out.end());
    EXPECT_EQ(TvrPrinterSetPaper(printer, paper, 0, 0, 0), 0);
    EXPECT_EQ(TvrPrinterSetOutput(printer, TVR_OUTPUT_NEW_FILE, wide.c_str()), 0);
    EXPECT_EQ(TvrPrinterSetOutputFormat(printer, TVR_FORMAT_VECTOR), 0);
    EXPECT_EQ(TvrWindowExportSimple(viewer_->window(), printer, nullptr), 0);
    TvrPrinterDelete(printer);
    if (c.width) {
      shell("gs -q -dNOPAUSE -dBATCH -sDEVICE=png16m -r20 -sOutputFile='" + png + "' '" + out + "'");
      EXPECT_EQ(shell("identify -format '%wx%h' '" + png + "'"),
                std::to_string(c.width) + "x" + std::to_string(c.height))
          << "the page of the paper";
    } else {
      shell("cd '" + dir_ + "' && hp2xx -q -m png -f '" + png + "' '" + out + "'");
    }
    const std::vector<std::string> drawn = colours(png);
    ASSERT_FALSE(drawn.empty()) << "the reader drew the page";
    const std::vector<std::string> seen = c.width ? drawn : pen_colours(out);
    const bool red = std::any_of(seen.begin(), seen.end(), reddish);
    EXPECT_EQ(red, c.colour) << testing::PrintToString(seen);
  }
}

}  // namespace

namespace {

// A cube written with its edges.
class ViewerHiddenLine : public ViewerHands {
 protected:
  std::string document() override {
    static const std::string path = [] {
      meshpart::PartOptions o;
      o.edge_flags = true;
      o.colors = {{{0.9, 0.3, 0.2}, "red"}};
      std::string error;
      return meshpart::write_part(dir_, "edgy", meshpart::cube(20), o, &error);
    }();
    return path;
  }
};

// Line pixels: not the background's colour.
std::vector<char> lines(const std::vector<uint32_t>& px) {
  std::vector<char> on(px.size());
  const uint32_t bg = px[0] & 0xFFFFFF;
  for (size_t i = 0; i < px.size(); ++i) on[i] = (px[i] & 0xFFFFFF) != bg;
  return on;
}

int64_t count(const std::vector<char>& on) { return std::count(on.begin(), on.end(), 1); }

// Wireframe shows every edge, Hidden Line the hidden ones too but apart,
// No Hidden only those in front: the three differ, No Hidden's lines are
// Hidden Line's less the hidden ones, and every line lies on the part.
TEST_F(ViewerHiddenLine, TheThreeLineStylesDiffer) {
  std::vector<uint32_t> styles[3];
  for (int style = 0; style < 3; ++style) {
    viewer_->setRenderStyle(style);
    styles[style] = frame();
  }
  viewer_->setRenderStyle(3);
  const std::vector<uint32_t> shaded = frame();
  const std::vector<char> part = lines(shaded);
  ASSERT_GT(count(part), 1000);
  const std::vector<uint32_t>&wire = styles[0], &hidden = styles[1], &none = styles[2];
  EXPECT_NE(wire, hidden);
  EXPECT_NE(hidden, none);
  EXPECT_NE(wire, none);
  const std::vector<char> h = lines(hidden), n = lines(none), w = lines(wire);
  EXPECT_GT(count(n), 100) << "the front edges";
  EXPECT_GT(count(h), count(n) + 50) << "Hidden Line also draws the hidden edges";
  int64_t front_missing = 0, off_part = 0;
  for (size_t i = 0; i < n.size(); ++i) {
    front_missing += n[i] && !h[i];
    // A line pixel beside the silhouette counts as on it (lines and faces
    // round their edges apart).
    const int x = int(i % kWidth), y = int(i / kWidth);
    auto near_part = [&] {
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const int xx = x + dx, yy = y + dy;
          if (xx >= 0 && yy >= 0 && xx < kWidth && yy < kHeight && part[size_t(yy) * kWidth + xx]) return true;
        }
      return false;
    };
    if ((h[i] || n[i]) && !near_part()) ++off_part;
  }
  EXPECT_LE(front_missing, count(n) / 50) << "the front edges are in Hidden Line too";
  EXPECT_EQ(off_part, 0) << "the shaded part's edges lie on it";
  EXPECT_GT(count(w), 100) << "the wire edges";
  // The hidden edges are drawn apart from the front ones: in another colour.
  bool apart = false;
  for (size_t i = 0; i < h.size() && !apart; ++i)
    apart = h[i] && !n[i] && (hidden[i] & 0xFFFFFF) != (none[size_t(kWidth) * kHeight / 2] & 0xFFFFFF) &&
            (hidden[i] & 0xFFFFFF) != 0;
  EXPECT_TRUE(apart) << "hidden edges dimmed";
  viewer_->setRenderStyle(3);
}

}  // namespace


namespace {

struct Ran {
  int status;
  std::string out;
};

Ran render(const std::string& args) {
  const std::string command = std::string(ZOM_TOOLS_BINARY_DIR) + "/viewer_render " + args + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  Ran r{-1, ""};
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// viewer_render as a user runs it: --help lists the options, the output's
// extension in any case chooses its form, an unknown one is refused before
// anything is drawn, and each form is what its reader expects.
TEST_F(ViewerHands, ViewerRenderWritesEachFormByItsExtension) {
  Ran help = render("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--output", "--style", "--view", "--sheet", "--size", "--paper", "--help"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;

  struct Bad {
    const char* args;
  } const kBad[] = {{"-o x.png"}, {"-o noextension"}, {"--style glossy -o x.tif"}, {"--size 10x10 -o x.tif"},
                    {"--view sideways -o x.tif"}, {""}};
  for (const Bad& b : kBad) {
    SCOPED_TRACE(b.args);
    const Ran r = render(std::string(b.args) + " '" + assembly_ + "'");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("viewer_render: "), std::string::npos) << r.out;
  }

  const std::string out = dir_ + "/render";
  std::filesystem::create_directories(out);
  const std::string tiff = out + "/a.TIFF", bmp = out + "/a.Bmp", ps = out + "/a.PS", eps = out + "/a.eps",
                    hpgl = out + "/a.hpgl";
  const Ran r = render("--size 320x240 --style hidden-line --view perspective --paper A -o '" + tiff + "' -o '" +
                       bmp + "' -o '" + ps + "' -o '" + eps + "' -o '" + hpgl + "' '" + assembly_ + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string info = shell("tiffinfo '" + tiff + "' 2>&1");
  EXPECT_NE(info.find("Image Width: 320 Image Length: 240"), std::string::npos) << info;
  EXPECT_EQ(info.find("arning"), std::string::npos) << info;
  EXPECT_EQ(shell("identify -format %m '" + bmp + "'"), "BMP3");
  EXPECT_EQ(shell("gs -q -dNOPAUSE -dBATCH -sDEVICE=png16m -r10 -sOutputFile=- '" + ps + "' | identify -format %wx%h -"),
            "110x85")
      << "the letter-size page";
  EXPECT_NE(shell("head -c 40 '" + eps + "'").find("%!PS-Adobe"), std::string::npos);
  EXPECT_NE(shell("grep -c 'PD' '" + hpgl + "'"), "0\n");
}

}  // namespace

namespace {

// Fly-through in a perspective view: with Ctrl held, presses of button 3
// speed the camera up and each frame step moves it; without Ctrl the
// frames stay.
TEST_F(ViewerHands, CtrlButtonsFlyThroughAPerspectiveView) {
  viewer_->setViewMode(1);
  viewer_->setNavigationMode(1);
  ASSERT_EQ(viewer_->getNavigationMode(), 1);
  viewer_->Refit();
  const std::vector<uint32_t> start = frame();
  const Box a = boxOf(start, kWidth, kHeight);
  for (int i = 0; i < 3; ++i) {
    viewer_->ProcessEvent(kPress, 3, kWidth / 2, kHeight / 2, kCtrl, nullptr);
    viewer_->ProcessEvent(kRelease, 3, kWidth / 2, kHeight / 2, kCtrl, nullptr);
  }
  for (int i = 0; i < 5; ++i) viewer_->UpdateRender();
  const std::vector<uint32_t> flown = frame();
  const Box b = boxOf(flown, kWidth, kHeight);
  EXPECT_NE(start, flown) << "the camera flew";
  EXPECT_NE(b.count, a.count) << "the parts' size changes along the flight";
  // Button 1 takes the speed down through 0 to the other way.
  for (int i = 0; i < 6; ++i) {
    viewer_->ProcessEvent(kPress, 1, kWidth / 2, kHeight / 2, kCtrl, nullptr);
    viewer_->ProcessEvent(kRelease, 1, kWidth / 2, kHeight / 2, kCtrl, nullptr);
  }
  for (int i = 0; i < 5; ++i) viewer_->UpdateRender();
  const Box c = boxOf(frame(), kWidth, kHeight);
  EXPECT_LT(double(c.count - b.count) * double(b.count - a.count), 0) << "button 1 flies back";
  // Ctrl let go: the fly stops.
  viewer_->ProcessEvent(kMove, 0, kWidth / 2 + 1, kHeight / 2, 0, nullptr);
  const std::vector<uint32_t> stopped = frame();
  EXPECT_EQ(stopped, frame()) << "no more steps without Ctrl";
  viewer_->setNavigationMode(0);
  viewer_->setViewMode(0);
}

}  // namespace
