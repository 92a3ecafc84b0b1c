// Every host and every test binary starts through the table, and nothing
// else in the tree (tests included) switches threading on or registers an
// exit-time call, and nothing registers on a first use.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSrc = fs::path(ZOM_TEST_SOURCE_DIR) / ".." / ".." / "..";

std::string readAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool isSource(const fs::path& p) {
  const std::string e = p.extension().string();
  return e == ".cpp" || e == ".cc" || e == ".h" || e == ".c";
}

// Plain searches: the sanitizer builds run this unoptimised over the tree.
bool callsAny(const std::string& text, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (text.find(name) != std::string::npos) return true;
  return false;
}

TEST(FrameHosts, EveryHostRunsTheTable) {
  struct Host {
    const char* file;
    const char* call;
  };
  const Host kHosts[] = {
      {"viewer/viewer_startup.cpp", "zom_life_start(kViewerLayer)"},  // the viewer's initialise
      {"viewer/viewer_startup.cpp", "zom_life_stop()"},               // and its terminate
      {"control/qjactivex_ctrl.cpp", "ViewerDef::Viewer_Initialize()"},  // the control's constructor
      {"control/qjactivex_module.cpp", "zom_life_start(kControlModuleLayer)"},  // its class objects
      {"viewer/jni_viewer.cpp", "ViewerDef::Viewer_Initialize()"},       // the Java viewer
      {"zaz/jniadapts/jnixexcept.cpp", "zom_life_start(kZomBaseLayer)"},  // the Java adaptor's initialise
      {"launch/pagehost/core/zompagehost_main.cc", "zom_life_stop()"},   // the page host's end
      {"viewer/render/viewer_render.cpp", "ViewerDef::Viewer_Terminate()"},
  };
  for (const Host& h : kHosts) {
    SCOPED_TRACE(h.file);
    EXPECT_NE(readAll(kSrc / h.file).find(h.call), std::string::npos) << h.call;
  }
}

TEST(FrameHosts, EveryTestMainRunsTheTable) {
  // The default main runs the base layer; a module's own main runs its layer.
  const std::string module = readAll(kSrc / ".." / "cmake" / "ZomModule.cmake");
  EXPECT_NE(module.find("life_test_main"), std::string::npos);
  const std::set<std::string> kBelowTheRunner = {"baselib", "dbgreport", "life", "testsupport"};
  const std::regex moduleRe(R"(zom_module\s*\(\s*([A-Za-z0-9_]+)([^)]*)\))");
  for (const auto& e : fs::recursive_directory_iterator(kSrc)) {
    if (e.path().filename() != "CMakeLists.txt") continue;
    const std::string text = readAll(e.path());
    std::smatch m;
    if (!std::regex_search(text, m, moduleRe)) continue;
    SCOPED_TRACE(m[1].str());
    const std::string args = m[2].str();
    if (args.find("GTEST_MAIN") != std::string::npos) {
      EXPECT_TRUE(kBelowTheRunner.count(m[1].str()));
    }
    if (std::regex_search(args, std::regex(R"(\bTEST_MAIN\b)"))) {
      // A server-type module's tests get theirs from zom_servertypes (cmake/ZomServerTypes.cmake).
      bool found = text.find("zom_servertypes(") != std::string::npos &&
                   readAll(kSrc / ".." / "cmake" / "zom_types_test_main.cpp").find("zom_test_main(") != std::string::npos;
      const fs::path tests = e.path().parent_path() / "tests";
      if (fs::is_directory(tests))
        for (const auto& t : fs::directory_iterator(tests))
          // The graphics modules' tests run theirs through tvrTestMain (core/tests/tvr_test_util.h).
          if (callsAny(readAll(t.path()), {"zom_test_main(", "tvrTestMain("})) found = true;
      // Or a shared test main another module builds (testmain/<name>.cpp).
      std::smatch lib;
      for (std::string rest = args; std::regex_search(rest, lib, std::regex(R"(\b(\w+_test_main)\b)"));
           rest = lib.suffix().str())
        for (const auto& f : fs::recursive_directory_iterator(kSrc))
          if (f.path().parent_path().filename() == "testmain" && f.path().stem() == lib[1].str() &&
              callsAny(readAll(f.path()), {"zom_test_main("}))
            found = true;
      EXPECT_TRUE(found) << "a module's own test main runs its layer's table";
    }
  }
}

// Whether a std::call_once in the text registers something (its arguments
// call a function whose name says it registers): registrations are the
// start-up rows' work, made when the table starts, not on a first use. A
// once that only builds a private table does not count.
bool registersOnce(const std::string& text) {
  static const std::regex kRegisters(R"([A-Za-z0-9_]*[Rr]egister[A-Za-z0-9_]*\s*\()");
  for (size_t at = text.find("call_once("); at != std::string::npos; at = text.find("call_once(", at + 1)) {
    // The call's arguments, to its closing parenthesis.
    size_t end = at + sizeof "call_once(" - 1;
    for (int depth = 1; end < text.size() && depth > 0; ++end) {
      if (text[end] == '(') ++depth;
      if (text[end] == ')') --depth;
    }
    if (std::regex_search(text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(end),
                          kRegisters))
      return true;
  }
  return false;
}

// The files under root (named relative to the tree: "src/...", "tools/...",
// "bench/...") that switch the base library's threading on, register an
// exit-time call or start a thread of their own, which only the runner and
// the life module's thread start do (tests may start theirs: they are host
// threads), or that register through a std::call_once.
std::vector<std::string> frameBreaches(const fs::path& tree, const char* top) {
  std::vector<std::string> out;
  const fs::path root = tree / top;
  if (!fs::is_directory(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file() || !isSource(e.path())) continue;
    const std::string rel = fs::relative(e.path(), tree).generic_string();
    if (rel == "src/basictk/life/tests/hosts_test.cpp") continue;  // names them to look for them
    const std::string text = readAll(e.path());
    const bool runner = rel == "src/basictk/life/zom_life.cpp";
    const bool test = rel.find("/tests/") != std::string::npos;
    // The thread library's own tests switch it themselves: it lies below the runner.
    const bool threadLib = rel.rfind("src/basictk/baselib/", 0) == 0;
    const bool exitLib = rel.rfind("src/basictk/report/", 0) == 0 || test;
    // thrThread's threads start through the life module's start.
    const bool threadStart = rel.rfind("src/basictk/life/", 0) == 0 || rel == "src/basictk/baselib/thr.cpp" || test;
    if (!runner && !threadLib &&
        callsAny(text, {"thrEnableThreading(", "thrAddActiveThreads(", "thrRemoveActiveThreads(",
                        "thrAddThreads(", "thrRemoveThreads("}))
      out.push_back(rel + ": switches threading");
    if (!runner && !exitLib && callsAny(text, {"atexit(", "add_exit_callback("}))
      out.push_back(rel + ": registers an exit-time call");
    if (!threadStart && callsAny(text, {"std::thread(", "std::thread ", "std::thread>", "std::jthread",
                                        "pthread_create(", "new thrThread", "std::async("}))
      out.push_back(rel + ": starts a thread");
    // Left on first use: the standard file systems, which every binary that
    // opens a file needs, the base layer's too; the embedded browser's class,
    // whose program id is looked up when the first page site is made.
    const bool lazyLeft = rel == "src/fileaccess/hfz.cpp" || rel == "src/session/browser/browser_host_site.cpp";
    if (!test && !lazyLeft && registersOnce(text)) out.push_back(rel + ": registers on first use");
  }
  return out;
}

TEST(FrameHosts, OnlyTheFrameSwitchesLockingOnEndsAtExitAndStartsThreads) {
  const fs::path tree = kSrc / "..";
  for (const char* top : {"src", "tools", "bench"}) {
    SCOPED_TRACE(top);
    EXPECT_TRUE(fs::is_directory(tree / top));
    for (const std::string& breach : frameBreaches(tree, top)) ADD_FAILURE() << breach;
  }
}

// The check finds what it looks for wherever it stands: a planted exit
// call in a tool, a planted threading switch and thread in a benchmark, a
// planted thread and a registration on first use in product code; a test's
// own thread, a once that builds a table and a plain registration are no
// breach.
TEST(FrameHosts, TheCheckFindsAPlantedBreach) {
  testsupport::ScratchDir scratch;
  const fs::path tree = scratch.path();
  fs::create_directories(tree / "tools" / "planted");
  fs::create_directories(tree / "bench");
  fs::create_directories(tree / "src" / "mod" / "tests");
  std::ofstream(tree / "tools" / "planted" / "main.cpp") << "int main() { std::atexit(nullptr); }\n";
  std::ofstream(tree / "bench" / "planted_bench.cpp") << "void f() { thrEnableThreading(); }\n";
  std::ofstream(tree / "bench" / "peer.h") << "void g() { std::thread([] {}).detach(); }\n";
  std::ofstream(tree / "bench" / "clean.cpp") << "int g() { return 0; }\n";
  std::ofstream(tree / "src" / "mod" / "pool.h") << "struct W { std::thread thread; };\n";
  std::ofstream(tree / "src" / "mod" / "tests" / "pool_test.cpp") << "void t() { std::thread(f).join(); }\n";
  std::ofstream(tree / "src" / "mod" / "types.cpp")
      << "void load() {\n  static std::once_flag once;\n  std::call_once(once, [] {\n    modRegisterTypes();\n  });\n}\n";
  // A once that builds a private table, and a registration that is no once.
  std::ofstream(tree / "src" / "mod" / "table.cpp")
      << "void t() { std::call_once(once, [] { build(g_table); }); }\nbool start() { modRegisterTypes(); }\n";
  EXPECT_EQ(frameBreaches(tree, "tools"),
            (std::vector<std::string>{"tools/planted/main.cpp: registers an exit-time call"}));
  std::vector<std::string> bench = frameBreaches(tree, "bench");
  std::sort(bench.begin(), bench.end());
  EXPECT_EQ(bench, (std::vector<std::string>{"bench/peer.h: starts a thread", "bench/planted_bench.cpp: switches threading"}));
  std::vector<std::string> src = frameBreaches(tree, "src");
  std::sort(src.begin(), src.end());
  EXPECT_EQ(src, (std::vector<std::string>{"src/mod/pool.h: starts a thread", "src/mod/types.cpp: registers on first use"}));
}

}  // namespace
