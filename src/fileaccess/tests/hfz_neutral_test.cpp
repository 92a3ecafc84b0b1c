// Neutral data hooks and attachments, instance names, counterpart spaces.
#include "fileaccess/hfz_neutral.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coretools/vyk_fmt.h"
#include "fileaccess/tests/hfz_test_util.h"

namespace {

// A location of its own ("nd:dir/name") with the neutral-data methods and a
// library search that finds names only under "nd:cs".
constexpr int kNdType = HfzList;  // no other test registers it

struct NdState {
  int get_calls = 0;
  int get_answer = 0;
  std::vector<HfzNeutralItem> get_items;
  std::string last_asked;  // path of the object the location was asked
  int last_request = 0;
  void* last_hint = nullptr;
  std::vector<std::vector<HfzNeutralItem>> delivered;
  std::vector<std::string> delivered_to;
};
NdState& nd() {
  static NdState state;
  return state;
}

int nd_claim(VykFile* f, const char* text, const char*, int* consumed) {
  static const char* const kPrefixes[] = {"nd", nullptr};
  return test_loc::claim_prefix(f, text, consumed, kPrefixes, HFZ_E_NO_ACCESS);
}

std::string path_of(VykFile* f) {
  char buffer[HFZ_PATH_MAX];
  return hfz_get_path(f, buffer) == 0 ? buffer : "?";
}

int nd_get(VykFile* f, int request, void* hint, void* count, void* items) {
  NdState& s = nd();
  ++s.get_calls;
  s.last_asked = path_of(f);
  s.last_request = request;
  s.last_hint = hint;
  *static_cast<int*>(count) = static_cast<int>(s.get_items.size());
  *static_cast<HfzNeutralItem**>(items) = s.get_items.data();
  return s.get_answer;
}

int nd_put(VykFile* f, int count, void* items) {
  auto* p = static_cast<HfzNeutralItem*>(items);
  nd().delivered.emplace_back(p, p + count);
  nd().delivered_to.push_back(path_of(f));
  return 0;
}

int nd_search(VykFile* dir, void* result, void* text) {
  char location[HFZ_PATH_MAX];
  if (hfz_get_location_string(dir, location, nullptr) != 0) return HFZ_E_NOT_FOUND;
  if (std::string(location).rfind("nd:cs", 0) != 0) return HFZ_E_NOT_FOUND;
  std::string found = std::string("nd:cs/found/") + static_cast<const char*>(text);
  return hfz_set_path(static_cast<VykFile*>(result), found.c_str());
}

void ensure_nd_location() {
  static const bool done = [] {
    ensure_test_locations();
    hfz_loc_register_setup(kNdType);
    test_loc::register_common(kNdType);
    hfz_loc_method_register(kNdType, HfzClaimLocation, PLM_CALL_FPPP, HFZ_LOC_METHOD(FPPP, nd_claim));
    hfz_loc_method_register(kNdType, HfzGetNeutralData, PLM_CALL_FIPPP, HFZ_LOC_METHOD(FIPPP, nd_get));
    hfz_loc_method_register(kNdType, HfzPutNeutralData, PLM_CALL_FIP, HFZ_LOC_METHOD(FIP, nd_put));
    hfz_loc_method_register(kNdType, HfzLibrarySearch, PLM_CALL_FPP, HFZ_LOC_METHOD(FPP, nd_search));
    hfz_loc_register_setup(0);
    return true;
  }();
  (void)done;
}

// Hooks that record what they were given.
struct HookLog {
  int h1_answer = 0;
  int h1_calls = 0;
  int h1_type = 0;
  int h1_selector = 0;
  std::vector<std::string> h3;  // "count type name mode flags"
  std::vector<HfzNeutralItem> h4;
  const char16_t* workspace = nullptr;
  const char16_t* commonspace = nullptr;
};
HookLog& hooks() {
  static HookLog log;
  return log;
}

int hook1(int type, int selector, void** hint) {
  ++hooks().h1_calls;
  hooks().h1_type = type;
  hooks().h1_selector = selector;
  *hint = &hooks();
  return hooks().h1_answer;
}
int hook2(int type, const char*, int selector, HfzNeutralItem** items) {
  static HfzNeutralItem two[] = {type, selector};
  *items = two;
  return 2;
}
int hook3(int count, HfzNeutralItem*, int type, const char* name, int mode, int flags) {
  hooks().h3.push_back(std::to_string(count) + " " + std::to_string(type) + " " + name + " " +
                       std::to_string(mode) + " " + std::to_string(flags));
  return 77;
}
void hook4(HfzNeutralItem* item) { hooks().h4.push_back(*item); }
const wchar16* hook5(const wchar16* variable) {
  return std::u16string(variable) == u"PDM_WORKSPACE" ? hooks().workspace : hooks().commonspace;
}

class NeutralTest : public testing::Test {
 protected:
  void SetUp() override {
    vyk_fmt_install_report_hooks();
    ensure_nd_location();
    nd() = NdState{};
    hooks() = HookLog{};
    hfz_set_neutral_data_hooks(nullptr, nullptr, nullptr, nullptr, nullptr);
    hfz_take_instance_names(nullptr, nullptr);
    hfz_instance_override_clear();
  }
  void TearDown() override { hfz_set_neutral_data_hooks(nullptr, nullptr, nullptr, nullptr, nullptr); }
  void all_hooks() { hfz_set_neutral_data_hooks(hook1, hook2, hook3, hook4, hook5); }
};

std::vector<HfzNeutralItem> attached(VykFile* f) {
  int count = -1;
  const HfzNeutralItem* items = nullptr;
  EXPECT_EQ(hfz_get_neutral_data(f, &count, &items), 0);
  return items ? std::vector<HfzNeutralItem>(items, items + count) : std::vector<HfzNeutralItem>{};
}

TEST_F(NeutralTest, NothingIsFetchedWithoutHooksOrMethods) {
  FileHolder f(hfz_new_from_path("nd:lib/bolt.prt"));
  ASSERT_NE(f.f, nullptr);
  nd().get_items = {1, 2};
  EXPECT_EQ(hfz_load_neutral_data(f.f, 3), 0);
  EXPECT_EQ(nd().get_calls, 0);
  EXPECT_TRUE(attached(f.f).empty());

  all_hooks();
  hooks().h1_answer = 0;  // nothing to fetch
  EXPECT_EQ(hfz_load_neutral_data(f.f, 3), 0);
  EXPECT_EQ(hooks().h1_calls, 1);
  EXPECT_EQ(nd().get_calls, 0);

  hooks().h1_answer = 5;  // a location without the method is never asked
  FileHolder plain(hfz_new_from_path("/tmp/neutral/bolt.prt"));
  EXPECT_EQ(hfz_load_neutral_data(plain.f, 3), 0);
  EXPECT_EQ(hooks().h1_calls, 1);
  EXPECT_EQ(hfz_load_neutral_data(nullptr, 3), HFZ_E_NOT_VALID);
}

TEST_F(NeutralTest, FetchedItemsLiveWithTheObject) {
  all_hooks();
  hooks().h1_answer = 5;
  nd().get_items = {11, 22, 33};
  VykFile* f = hfz_new_from_path("nd:lib/bolt.prt");
  ASSERT_NE(f, nullptr);
  int type = f->type;
  EXPECT_EQ(hfz_load_neutral_data_all(f), 0);
  EXPECT_EQ(hooks().h1_selector, HFZ_NEUTRAL_ALL);
  EXPECT_EQ(hooks().h1_type, type);
  EXPECT_EQ(nd().last_request, 5);
  EXPECT_EQ(nd().last_hint, &hooks());
  EXPECT_EQ(nd().last_asked, "nd:lib/bolt.prt");
  nd().get_items.assign({99});  // the record holds a copy
  EXPECT_EQ(attached(f), (std::vector<HfzNeutralItem>{11, 22, 33}));

  EXPECT_EQ(hfz_load_neutral_data(f, 1), 0) << "already fetched";
  EXPECT_EQ(nd().get_calls, 1);

  // A copy of the object carries no fetched data (it would release them twice).
  FileHolder copy(hfz_dup(f));
  EXPECT_TRUE(attached(copy.f).empty());

  EXPECT_EQ(hfz_free_vyk_file(&f), 0);
  ASSERT_EQ(hooks().h3.size(), 1u);
  EXPECT_EQ(hooks().h3[0], "3 " + std::to_string(type) + " bolt.prt -3 0");
  EXPECT_EQ(hooks().h4, (std::vector<HfzNeutralItem>{11, 22, 33}));
}

TEST_F(NeutralTest, AFailedFetchAttachesNothing) {
  all_hooks();
  hooks().h1_answer = 5;
  nd().get_items = {1};
  nd().get_answer = HFZ_E_NET_TROUBLE;
  FileHolder f(hfz_new_from_path("nd:lib/a.prt"));
  EXPECT_EQ(hfz_load_neutral_data(f.f, 0), HFZ_E_NET_TROUBLE);
  EXPECT_TRUE(attached(f.f).empty());
  nd().get_answer = 0;
  nd().get_items.clear();  // success without items: nothing either
  EXPECT_EQ(hfz_load_neutral_data(f.f, 0), 0);
  EXPECT_TRUE(attached(f.f).empty());
  EXPECT_EQ(nd().get_calls, 2);
}

TEST_F(NeutralTest, OnlyTheLastListIsDelivered) {
  FileHolder f(hfz_new_from_path("nd:out/w.prt"));
  const HfzNeutralItem first[] = {1, 2}, second[] = {7, 8, 9};
  EXPECT_EQ(hfz_set_neutral_data(f.f, 2, first), 0);
  EXPECT_EQ(hfz_set_neutral_data(f.f, 3, second), 0);
  EXPECT_EQ(hfz_set_neutral_data(f.f, 0, first), 0) << "count 0 keeps the record";
  EXPECT_TRUE(nd().delivered.empty());
  EXPECT_EQ(hfz_free_neutral_data(f.f), 0);
  ASSERT_EQ(nd().delivered.size(), 1u);
  EXPECT_EQ(nd().delivered[0], (std::vector<HfzNeutralItem>{7, 8, 9}));
  EXPECT_EQ(nd().delivered_to[0], "nd:out/w.prt");
  EXPECT_EQ(hfz_free_neutral_data(f.f), 0);
  EXPECT_EQ(nd().delivered.size(), 1u) << "delivered once";

  // Data still held when the object goes are delivered then.
  VykFile* g = hfz_new_from_path("nd:out/v.prt");
  EXPECT_EQ(hfz_set_neutral_data(g, 1, first), 0);
  hfz_free_vyk_file(&g);
  ASSERT_EQ(nd().delivered.size(), 2u);
  EXPECT_EQ(nd().delivered[1], (std::vector<HfzNeutralItem>{1}));

  // A location that takes none keeps none.
  FileHolder plain(hfz_new_from_path("/tmp/neutral/w.prt"));
  EXPECT_EQ(hfz_set_neutral_data(plain.f, 2, first), 0);
  EXPECT_EQ(hfz_free_neutral_data(plain.f), 0);
  EXPECT_EQ(nd().delivered.size(), 2u);
  EXPECT_EQ(hfz_set_neutral_data(f.f, 2, nullptr), HFZ_E_INVALID_INPUT);
}

TEST_F(NeutralTest, HookPassThroughs) {
  HfzNeutralItem* items = nullptr;
  EXPECT_EQ(hfz_neutral_items(2, "a", 4, &items), 0);
  EXPECT_EQ(hfz_call_neutral_hook3(0, nullptr, 2, "a", -3, 0), 0);
  all_hooks();
  EXPECT_EQ(hfz_neutral_items(2, "a", 4, &items), 2);
  EXPECT_EQ(items[0], 2);
  EXPECT_EQ(items[1], 4);
  EXPECT_EQ(hfz_call_neutral_hook3(1, items, 2, "n", 5, 6), 77);
  EXPECT_EQ(hooks().h3.back(), "1 2 n 5 6");
}

TEST_F(NeutralTest, InstanceSwitchIsOneShot) {
  set_making_instance_names(u"bolt<m10>", u"m10");
  {
    ReportCapture capture;
    set_making_instance_names(u"nut<m8>", u"m8");
    EXPECT_TRUE(capture.saw("already set up"));
  }
  wchar16 first[HFZ_INSTANCE_TEXT_MAX], second[HFZ_INSTANCE_TEXT_MAX];
  EXPECT_EQ(hfz_take_instance_names(first, second), 1);
  EXPECT_EQ(std::u16string(first), u"nut<m8>");
  EXPECT_EQ(std::u16string(second), u"m8");
  EXPECT_EQ(hfz_take_instance_names(first, second), 0);
  set_making_instance_names(u"a", nullptr);
  set_making_instance_names(nullptr, nullptr);
  EXPECT_EQ(hfz_take_instance_names(first, second), 0);
  EXPECT_EQ(first[0], 0);

  // An instance part is asked under its generic and instance names; the
  // record takes the instance's name.
  all_hooks();
  hooks().h1_answer = 1;
  nd().get_items = {5};
  FileHolder f(hfz_new_from_path("nd:lib/bolt.xpr"));
  ASSERT_EQ(f->type, 10017);
  set_making_instance_names(u"bolt<m10>", u"m10");
  EXPECT_EQ(hfz_load_neutral_data(f.f, 0), 0);
  EXPECT_EQ(hfz_take_instance_names(nullptr, nullptr), 0) << "the fetch took the switch";
  EXPECT_EQ(nd().last_asked, "nd:lib/bolt<m10>.prt");
  EXPECT_EQ(full_path(f.f), "nd:lib/bolt.xpr") << "the object itself is unchanged";
  hfz_free_vyk_file(&f.f);
  ASSERT_EQ(hooks().h3.size(), 1u);
  EXPECT_EQ(hooks().h3[0], "1 10017 m10.prt -3 0");
}

TEST_F(NeutralTest, InstanceOverride) {
  EXPECT_EQ(hfz_instance_override_is_set(), 0);
  const wchar16* text = u"x";
  EXPECT_EQ(hfz_instance_override_match("bolt", &text), HFZ_E_INVALID_NAME);
  EXPECT_EQ(text, nullptr);
  ASSERT_EQ(hfz_instance_override_set("Bolt_M10", u"inst"), 0);
  EXPECT_EQ(hfz_instance_override_is_set(), 1);
  EXPECT_EQ(hfz_instance_override_match("BOLT_M10", &text), 0);
  EXPECT_EQ(std::u16string(text), u"inst");
  EXPECT_EQ(hfz_instance_override_match("bolt_m1", &text), HFZ_E_INVALID_NAME);
  EXPECT_EQ(hfz_instance_override_set(std::string(HFZ_PATH_MAX, 'a').c_str(), u"t"),
            HFZ_E_INVALID_INPUT);
  EXPECT_EQ(hfz_instance_override_match("bolt_m10", &text), 0) << "a refused set changes nothing";

  // A matching object is asked through a copy; the record takes the text.
  all_hooks();
  hooks().h1_answer = 1;
  nd().get_items = {4};
  VykFile* f = hfz_new_from_path("nd:lib/bolt_m10.prt");
  EXPECT_EQ(hfz_load_neutral_data(f, 0), 0);
  EXPECT_EQ(nd().last_asked, "nd:lib/bolt_m10.prt");
  hfz_free_vyk_file(&f);
  ASSERT_EQ(hooks().h3.size(), 1u);
  EXPECT_NE(hooks().h3[0].find(" inst.prt "), std::string::npos) << hooks().h3[0];

  EXPECT_EQ(hfz_instance_override_clear(), 0);
  EXPECT_EQ(hfz_instance_override_is_set(), 0);
}

TEST_F(NeutralTest, CounterpartSpaces) {
  all_hooks();
  hooks().workspace = u"/srv/ws";
  hooks().commonspace = u"/srv/cs/";
  struct Case {
    const char* name;
    const char* path;
    int answer;
    const char* other;
  } const kCases[] = {
      {"common space leads to the workspace", "/srv/cs/lib/a.prt", 1, "/srv/ws"},
      {"workspace leads to the common space", "/srv/ws/b.prt", 1, "/srv/cs/"},
      {"a longer name is no prefix", "/srv/wsx/b.prt", 0, nullptr},
      {"elsewhere", "/tmp/c.prt", 0, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FileHolder f(hfz_new_from_path(c.path));
    FileHolder other;
    ASSERT_EQ(hfz_alloc_vyk_file(&other.f), 0);
    EXPECT_EQ(hfz_counterpart_space_root(f.f, other.f), c.answer);
    if (c.other) { EXPECT_EQ(full_path(other.f), c.other); }
  }
  FileHolder f(hfz_new_from_path("/srv/ws/b.prt"));
  EXPECT_EQ(hfz_counterpart_space_root(f.f, nullptr), 0);
  hooks().commonspace = nullptr;
  FileHolder other;
  ASSERT_EQ(hfz_alloc_vyk_file(&other.f), 0);
  EXPECT_EQ(hfz_counterpart_space_root(f.f, other.f), 0);
}

TEST_F(NeutralTest, LocateSearchesBothLibraries) {
  all_hooks();
  hooks().workspace = u"nd:ws/";
  hooks().commonspace = u"nd:cs/";
  FileHolder f(hfz_new_from_path("nd:ws/sub/a.prt"));
  EXPECT_EQ(hfz_neutral_data_locate(f.f), 1);
  EXPECT_EQ(full_path(f.f), "nd:cs/found/a.prt");

  // Found nowhere: the object keeps its place.
  hooks().commonspace = u"nd:other/";
  FileHolder g(hfz_new_from_path("nd:ws/sub/b.prt"));
  EXPECT_EQ(hfz_neutral_data_locate(g.f), 0);
  EXPECT_EQ(full_path(g.f), "nd:ws/sub/b.prt");
}

void on_event(int, intptr_t) {}

TEST_F(NeutralTest, NotificationApplication) {
  int key = hfz_notify_app();
  EXPECT_GE(key, 0);
  EXPECT_EQ(hfz_notify_app(), key);
  int id = hfz_notification_add(7, on_event, 3, nullptr);
  EXPECT_GE(id, 0);
  EXPECT_EQ(vyk_notification_has(key, 7, on_event), 1);
  hfz_notification_remove(7, on_event);
  EXPECT_EQ(vyk_notification_has(key, 7, on_event), 0);
  id = hfz_notification_add(7, on_event, 3, nullptr);
  hfz_notification_remove_id(7, id);
  EXPECT_EQ(vyk_notification_has(key, 7, on_event), 0);
}

}  // namespace
