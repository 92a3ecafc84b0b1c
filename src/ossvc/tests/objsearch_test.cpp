#include "ossvc/objsearch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const char kInitial[] = "USR_OBJECT_DIR,PDM_WORKSPACE,PDM_COMMONSPACE,CURRENT_DIR,VYK_PROJECT_DIR,";

TEST(ObjectSearchOrder, SwitchesBuildTheOrderText) {
  EXPECT_STREQ(obj_search_order_text(), kInitial);
  EXPECT_EQ(obj_search_order_changed(), 0);
  // Setting a switch to the value it holds marks nothing.
  obj_search_workspace_set(1);
  EXPECT_EQ(obj_search_order_changed(), 0);
  // On and off again: marked, and the text rebuilt unchanged.
  EXPECT_EQ(obj_search_library_set(1), 0);
  EXPECT_EQ(obj_search_library_set(0), 1);
  EXPECT_EQ(obj_search_order_changed(), 1);
  EXPECT_STREQ(obj_search_order_text(), kInitial);

  int (*const kSetters[])(int) = {
      obj_search_usr_object_set, obj_search_workspace_set, obj_search_commonspace_set,
      obj_search_temp_override_set, obj_search_current_set, obj_search_format_set,
      obj_search_trail_set, obj_search_project_set, obj_search_def_search_set,
      obj_search_library_set, obj_search_texture_set, obj_search_pip_set,
      obj_search_template_set, obj_search_view_sym_set};
  int old[OBJ_SEARCH_SWITCHES];
  for (int i = 0; i < OBJ_SEARCH_SWITCHES; ++i) old[i] = kSetters[i](1);
  EXPECT_EQ(std::strlen(obj_search_order_text()), size_t(OBJ_ORDER_MAX));
  EXPECT_EQ(std::string(obj_search_order_text()).substr(0, 30), "USR_OBJECT_DIR,PDM_WORKSPACE,P");
  for (int i = 0; i < OBJ_SEARCH_SWITCHES; ++i) kSetters[i](old[i]);
  EXPECT_STREQ(obj_search_order_text(), kInitial);
}

TEST(ObjectSearchOrder, PushLeavesOnlyTheUserObjectDirectory) {
  obj_search_push();
  EXPECT_EQ(obj_search_is_pushed(), 1);
  EXPECT_STREQ(obj_search_order_text(), "USR_OBJECT_DIR,");
  obj_search_push();  // while pushed: nothing
  obj_search_pop();
  EXPECT_EQ(obj_search_is_pushed(), 0);
  EXPECT_STREQ(obj_search_order_text(), kInitial);
  obj_search_pop();  // not pushed: nothing
  EXPECT_STREQ(obj_search_order_text(), kInitial);
}

}  // namespace
