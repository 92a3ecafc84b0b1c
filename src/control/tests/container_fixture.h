// The whole control made by class id from a page's PARAMs in the recording
// container, with a registry folder of its own for each test; and a folder
// of this test run for the parts the tests write.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "control/qjactivex_ctrl.h"
#include "control/qjactivex_module.h"
#include "platform/com/com_container.h"
#include "platform/registry/tests/registry_fixture.h"
#include "platform/win32/win32_surface.h"
#include "testsupport/scratch_dir.h"

namespace ctltest {

using Params = std::vector<std::pair<std::string, std::string>>;

// A folder of that name in the test process's scratch folder, made when
// missing; removed with the scratch folder when the process ends.
inline std::string run_dir(const std::string& stem) { return testsupport::process_scratch_dir().subdir(stem); }

// Handles every pending message of the thread.
inline void pump() {
  MSG m;
  while (w32_peek_message(&m, 0, 0, 0, PM_REMOVE)) w32_dispatch_message(&m);
}

class ContainerTest : public RegistryDirTest {
 protected:
  void TearDown() override {
    container_.reset();
    RegistryDirTest::TearDown();
  }
  // What a test adds to a new container before the control is made in it.
  virtual void prepare(ComTestContainer&) {}

  // Makes the control by class id from the page's PARAMs.
  CQJactiveXCtrl* make(const Params& params) {
    container_ = std::make_unique<ComTestContainer>();
    prepare(*container_);
    HRESULT hr = container_->create(CLSID_QJactiveXCtrl, params);
    EXPECT_EQ(hr, S_OK);
    auto d = container_->dispatch();
    return d ? static_cast<CQJactiveXCtrl*>(d.get()) : nullptr;
  }
  // Activates it and lets the first paints run.
  void show(int w, int h) {
    ASSERT_EQ(container_->activate(w, h), S_OK);
    pump();
  }

  std::unique_ptr<ComTestContainer> container_;
};

}  // namespace ctltest
