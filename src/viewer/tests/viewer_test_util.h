// The viewer tests' process: the core started once through the viewer's
// own start-up (drivers, graphics library, display lists), stopped at exit.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "viewer/viewer.h"

namespace vtest {

class CoreEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Mesa rasterises on the calling thread: its own threads are not
    // instrumented, so the sanitizers watch only ours.
    setenv("LP_NUM_THREADS", "0", 0);
    ASSERT_EQ(ViewerDef::Viewer_Initialize(), 1);
  }
  void TearDown() override { ViewerDef::Viewer_Terminate(); }
};

inline std::string temp_dir() {
  static std::string dir = [] {
    std::string d = std::string(ZOM_TEST_BINARY_DIR) + "/viewerrun" + std::to_string(::getpid());
    std::string cmd = "rm -rf " + d + " && mkdir -p " + d;
    (void)std::system(cmd.c_str());
    return d;
  }();
  return dir;
}

inline std::string narrow(const wchar16* w) {
  std::string s;
  for (; w && *w; ++w) s.push_back(static_cast<char>(*w));
  return s;
}

// Whatever a test does, its Viewer and Model go, and every graphics model.
struct ShownModel {
  Model* m;
  Viewer* v;
  ~ShownModel() {
    v->cleanup();
    xobjectDispose(v);
    ModelDef::Model_DeleteAllModels();
    xobjectDispose(m);
  }
};

// Frames until everything the background loader brings is in the scene
// (a minute at most), and one more.
inline void renderLoaded(Viewer* viewer, Model* model) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  viewer->UpdateRender();
  while (model->loadedItemsWaiting() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    viewer->UpdateRender();
  }
  viewer->UpdateRender();
}

// Sets or clears an environment variable for a scope.
class Env {
 public:
  Env(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~Env() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace vtest
