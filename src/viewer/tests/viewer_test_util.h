// The viewer tests' process: the core started once through the viewer's
// own start-up (drivers, graphics library, display lists), stopped at exit.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/scratch_dir.h"
#include "viewer/viewer.h"

namespace vtest {

// The run's folder: the test process's scratch folder, removed when the
// process ends.
inline std::string temp_dir() { return testsupport::process_scratch_dir().path(); }

// A folder of that name in the run's folder, made when missing.
inline std::string scratch(const std::string& name) { return testsupport::process_scratch_dir().subdir(name); }

class CoreEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Mesa rasterises on the calling thread: its own threads are not
    // instrumented, so the sanitizers watch only ours.
    setenv("LP_NUM_THREADS", "0", 0);
    // The server API object keeps its local storage under the temporary
    // folder: this run's own.
    setenv("TEMP", temp_dir().c_str(), 1);
    ASSERT_EQ(ViewerDef::Viewer_Initialize(), 1);
  }
  void TearDown() override { ViewerDef::Viewer_Terminate(); }
};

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

// The frame of a document loaded by name as a host does (the background
// loader, own name resolution), at 200 x 150; empty when it does not load.
inline std::vector<uint32_t> frameOf(const std::string& name) {
  auto* model = static_cast<Model*>(ModelDef::Model_Create("Named"));
  auto* viewer = static_cast<Viewer*>(ViewerDef::Viewer_Create("Named", 0));
  ShownModel cleanup{model, viewer};
  std::vector<uint32_t> out;
  model->SetInternalResolveReference(true);
  if (model->LoadModel(name.c_str(), nullptr, 1) == 0 && viewer->window()) {
    viewer->SetSize(200, 150);
    viewer->setBlendedBackgroundNoRedraw(0, 0, 64, 0, 0, 64, false);
    viewer->setModel(model);
    renderLoaded(viewer, model);
    int w = 0, h = 0;
    const uint32_t* frame = viewer->getFrameImage(&w, &h);
    if (frame) out.assign(frame, frame + size_t(w) * h);
  }
  return out;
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
