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

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "config_test_util.h"
#include "coretools/wstr.h"
#include "fileaccess/ftype.h"
#include "ossvc/slots.h"

namespace {

class ObjectSearch : public ConfigDirTest {
 protected:
  std::string Ext(int type) {
    std::string s;
    for (const wchar16* e = obj_type_get_extension_w(type); e && *e; ++e)
      s.push_back(static_cast<char>(std::tolower(*e)));
    return s;
  }
};

TEST_F(ObjectSearch, ListingKeepsTheHighestVersionOfEachName) {
  Write("one/x.prt.2", "");
  Write("one/y.prt.3", "");
  Write("two/x.prt.5", "");
  Write("two/y.prt.3", "");
  Write("two/z.asm.1", "");
  std::u16string one = WPath("one"), two = WPath("two");
  const wchar16* dirs[] = {one.c_str(), two.c_str(), nullptr};
  int count = 0;
  auto* list = vyk_search_dirs_list("*.prt*", dirs, &count);
  ASSERT_EQ(count, 2);
  std::vector<std::string> paths = {N(list[0]), N(list[1])};
  delete[] list;
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{Path("one/y.prt.3"), Path("two/x.prt.5")}));
  EXPECT_EQ(vyk_search_dirs_list("*.drw*", dirs, &count), nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(ObjectSearch, WildcardDirectoryPaths) {
  MakeDir("top/alpha/inner");
  MakeDir("top/beta");
  Write("top/afile", "");
  ASSERT_EQ(chdir(Path("top").c_str()), 0);
  wchar16 path[260];
  std::u16string two = u"*a/inner";
  wstr_copy(path, two.c_str());
  EXPECT_EQ(wildcard_dir_resolve(path), 2);
  EXPECT_EQ(std::u16string(path), two);
  wstr_copy(path, u"al*/./inner");
  EXPECT_EQ(wildcard_dir_resolve(path), 1);
  EXPECT_EQ(N(path), Path("top/alpha/inner") + "/");
  wstr_copy(path, u"alpha/../beta");
  EXPECT_EQ(wildcard_dir_resolve(path), 1);
  EXPECT_EQ(N(path), Path("top/beta") + "/");
  wstr_copy(path, u"/../x");
  EXPECT_EQ(wildcard_dir_resolve(path), 0);
  wstr_copy(path, u"afile");
  EXPECT_EQ(wildcard_dir_resolve(path), 0);
}

TEST_F(ObjectSearch, FormatsFallBackToSketches) {
  std::string sketch = Ext(11);
  ASSERT_FALSE(sketch.empty());
  Write("objs/frame." + sketch + ".1", "");
  MakeDir("cwd");
  ASSERT_EQ(chdir(Path("cwd").c_str()), 0);
  vyk_search_component_set_simple(u"USR_OBJECT_DIR", WPath("objs").c_str());
  wchar16 out[260];
  int flag = -1;
  obj_search_format_set(1);
  ASSERT_EQ(search_remote_obj_n_pom_list(33, u"frame", out, &flag), 1);
  EXPECT_EQ(N(out), Path("objs/frame." + sketch + ".1"));
  EXPECT_EQ(flag, 0);
  // The format switch is off afterwards, whatever it was.
  EXPECT_EQ(std::string(obj_search_order_text()).find("VYK_FORMAT_DIR"), std::string::npos);
  EXPECT_EQ(search_remote_obj_n_pom_list(33, u"nothing", out, nullptr), 0);
  usr_object_dir_reset();
}

TEST_F(ObjectSearch, UserDirectoryInsideTheCommonSpaceIsLeftOut) {
  std::string prt = Ext(2);
  Write("common/user/bolt." + prt + ".1", "");
  MakeDir("cwd");
  ASSERT_EQ(chdir(Path("cwd").c_str()), 0);
  vyk_search_component_set_simple(u"USR_OBJECT_DIR", WPath("common/user").c_str());
  wchar16 out[260];
  EXPECT_EQ(search_remote_obj_n_pom_list(2, u"bolt", out, nullptr), 1);
  vyk_search_component_set_simple(u"PDM_COMMONSPACE", WPath("common").c_str());
  EXPECT_EQ(search_remote_obj_n_pom_list(2, u"bolt", out, nullptr), 0);
  vyk_search_component_set_simple(u"PDM_COMMONSPACE", u"");
  usr_object_dir_reset();
}

}  // namespace
