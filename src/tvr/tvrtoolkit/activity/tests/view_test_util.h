// A window showing one view of an empty scene: the set-up the navigation
// tests share. The fixture makes the window; show_empty_scene() fills it.
#pragma once

#include <gtest/gtest.h>

#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_window_int.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"

class ViewWindowTest : public LibraryTest {
 protected:
  void TearDown() override {
    if (w_) TvrWindowDelete(w_);
    w_ = nullptr;
    LibraryTest::TearDown();
  }
  // Document "page" with view "front" of scene "world", current in w_.
  void show_empty_scene() {
    ASSERT_NE(w_, nullptr);
    ASSERT_EQ(TvrDocumentCreate(u"page", &doc_), TVR_OK);
    ASSERT_EQ(TvrViewCreate(u"front", &view_), TVR_OK);
    ASSERT_EQ(TvrSceneCreate(u"world", &scene_), TVR_OK);
    ASSERT_EQ(TvrViewSetScene(view_, scene_), TVR_OK);
    ASSERT_EQ(TvrDocumentAddView(doc_, view_, &ref_), TVR_OK);
    ASSERT_EQ(TvrWindowSetDocument(w_, doc_), TVR_OK);
    w_->current->view_ref = ref_;
    ASSERT_EQ(TvrViewGetCamera(view_, &camera_), TVR_OK);
    ASSERT_EQ(TvrViewGetStudio(view_, &studio_), TVR_OK);
  }
  void memory_window_with_empty_scene() {
    ASSERT_EQ(TvrMemWindowCreate(&w_, 1.0, 0.8, 0), TVR_OK);
    show_empty_scene();
  }
  TvrViewMap viewport() {
    TvrViewMap map{};
    EXPECT_EQ(TvrWindowGetViewport(w_, &map), TVR_OK);
    return map;
  }

  TvrWindow* w_ = nullptr;
  TvrDocument* doc_ = nullptr;
  TvrView* view_ = nullptr;
  TvrScene* scene_ = nullptr;
  TvrViewref* ref_ = nullptr;
  TvrCamera* camera_ = nullptr;
  TvrStudio* studio_ = nullptr;
};
