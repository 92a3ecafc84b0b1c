// Objects, the type table, handle checks, child and sorted lists, identity
// and visitor dispatch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/core/tvr_callback.h"

namespace {

// Replaces every type-row registration for one test, restoring them after.
class RegistrationSwap {
 public:
  RegistrationSwap() {
    itvrStartupRunRegistrations();
    for (int i = 0; i < TVR_REG_COUNT; ++i)
      saved_[i] = itvrTypeTableGetRegistration(TvrTypeRegistration(i));
  }
  ~RegistrationSwap() {
    for (int i = 0; i < TVR_REG_COUNT; ++i)
      itvrTypeTableSetRegistration(TvrTypeRegistration(i), saved_[i]);
  }

 private:
  TvrTypeRegisterFn saved_[TVR_REG_COUNT];
};

std::vector<int>* g_order;
template <int Slot>
void record_slot(TvrSession*) {
  g_order->push_back(Slot);
}
template <int... Slots>
void install_recorders(std::integer_sequence<int, Slots...>) {
  (itvrTypeTableSetRegistration(TvrTypeRegistration(Slots), record_slot<Slots>), ...);
}

TEST(TypeTable, RegistrationsRunInTheirOrderAfterTheDefaults) {
  RegistrationSwap swap;
  std::vector<int> order;
  g_order = &order;
  install_recorders(std::make_integer_sequence<int, TVR_REG_COUNT>());
  TempCwd cwd;
  tvrSessionInitialize(nullptr);
  std::vector<int> want;
  for (int i = 0; i < TVR_REG_COUNT; ++i) want.push_back(i);
  EXPECT_EQ(order, want);
  EXPECT_STREQ(itvrTypeRegistrationName(TVR_REG_PRIM), "primitive kinds");
  EXPECT_STREQ(itvrTypeRegistrationName(TVR_REG_PERSISTREF), "persistence reference");
  // Defaults of an untouched row.
  TvrTypeInfo* row = tvrTypeRow(77);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->base_type, 77);
  EXPECT_EQ(row->subtype, 0);
  EXPECT_EQ(row->instance_size, 0);
  EXPECT_EQ(row->release_appdata, 1);
  EXPECT_STREQ(row->name, "");
  EXPECT_STREQ(tvrTypeRow(0)->name, "TVR_T_ANY");
  EXPECT_EQ(tvrTypeRow(128), nullptr);
  EXPECT_EQ(tvrTypeRow(-1), nullptr);
  tvrSessionTerminate();
}

TEST(TypeTable, RowsOfThisModule) {
  TempCwd cwd;
  tvrSessionInitialize(nullptr);
  struct Case {
    int32_t type;
    const char* name;
    int16_t release;
  };
  const Case kCases[] = {
      {79, "TVR_T_APPDATA_KEY", 1},    {80, "TVR_T_APPDATA_BOOL", 0},
      {81, "TVR_T_APPDATA_DWORD", 0},  {82, "TVR_T_APPDATA_DOUBLE", 0},
      {83, "TVR_T_APPDATA_UNKNOWN", 0}, {110, "TVR_T_CALLBACK", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrTypeInfo* row = tvrTypeRow(c.type);
    EXPECT_STREQ(row->name, c.name);
    EXPECT_GT(row->instance_size, 0);
    EXPECT_EQ(row->release_appdata, c.release);
    EXPECT_EQ(row->base_type, c.type);
  }
  EXPECT_NE(tvrTypeRow(79)->delete_handler, nullptr);
  EXPECT_EQ(tvrTypeRow(80)->instance_size, tvrTypeRow(83)->instance_size);
  tvrSessionTerminate();
}

// Families of variant rows, as the windows and lights register them.
void family_rows(TvrSession* s) {
  itvrTypeRowSet(s, TVR_T_SCREEN_WINDOW, "TVR_T_SCREEN_WINDOW", 64, 1);
  itvrTypeRowSetVariant(s, TVR_T_SCREEN_WINDOW, TVR_T_WINDOW, 1);
  itvrTypeRowSet(s, TVR_T_MEM_WINDOW, "TVR_T_MEM_WINDOW", 64, 1);
  itvrTypeRowSetVariant(s, TVR_T_MEM_WINDOW, TVR_T_WINDOW, 4);
  for (int t = 25; t <= 28; ++t) {
    itvrTypeRowSet(s, t, "light", 64, 1);
    itvrTypeRowSetVariant(s, t, TVR_T_LIGHT, int16_t(t - 24));
  }
}

TEST(TypeTable, FamiliesAndHandleChecks) {
  RegistrationSwap swap;
  itvrTypeTableSetRegistration(TVR_REG_WINDOW, family_rows);
  TempCwd cwd;
  ASSERT_EQ(itvrLibraryStart("zomtest", 0), TVR_OK);
  void* spot = nullptr;
  void* mem_window = nullptr;
  ASSERT_EQ(TvrObjectCreate(&spot, TVR_T_SPOT_LIGHT), TVR_OK);
  ASSERT_EQ(TvrObjectCreate(&mem_window, TVR_T_MEM_WINDOW), TVR_OK);
  struct Case {
    void* object;
    int32_t type;
    int is_a;
  };
  const Case kCases[] = {
      {spot, TVR_T_LIGHT, 1},        {spot, TVR_T_AMBIENT_LIGHT, 0}, {spot, TVR_T_SPOT_LIGHT, 1},
      {spot, TVR_T_ANY, 1},          {nullptr, TVR_T_ANY, 0},        {mem_window, TVR_T_WINDOW, 1},
      {mem_window, TVR_T_SCREEN_WINDOW, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(itvrObjectIsA(c.object, c.type), c.is_a);
    if (c.object) {
      EXPECT_EQ(itvrObjectCheckWritable(c.object, c.type), c.is_a ? TVR_OK : TVR_WRONG_TYPE);
    }
    int16_t r = -1;
    EXPECT_EQ(TvrObjectIsA(c.object, c.type, &r), TVR_OK);
    EXPECT_EQ(r, c.is_a);
  }
  EXPECT_EQ(TvrObjectIsA(spot, 0, nullptr), TVR_NULL_OUTPUT);
  EXPECT_EQ(itvrObjectCheckWritable(nullptr, TVR_T_ANY), TVR_FAILED);
  // An object whose type word is out of range is refused before the table.
  int32_t bogus[8] = {500};
  EXPECT_EQ(itvrObjectCheckReadable(bogus, TVR_T_LIGHT), TVR_WRONG_TYPE);
  tvrSetStatus(2500, nullptr);
  EXPECT_EQ(itvrObjectCheckWritable(spot, TVR_T_LIGHT), TVR_FAILED);
  EXPECT_EQ(itvrObjectCheckReadable(spot, TVR_T_AMBIENT_LIGHT), TVR_WRONG_TYPE);
  tvrSetStatus(TVR_OK, nullptr);
  EXPECT_EQ(TvrObjectFree(&spot), TVR_OK);
  EXPECT_EQ(TvrObjectFree(&mem_window), TVR_OK);
  ASSERT_EQ(TvrLibraryTerminate(), TVR_OK);
}

int g_deletes = 0;
int g_refuse = 0;
int counting_delete(void**) {
  ++g_deletes;
  return g_refuse;
}
void deletable_row(TvrSession* s) {
  itvrTypeRowSet(s, TVR_T_LW_SHADER, "TVR_T_LW_SHADER", 48, 1);
  tvrTypeRow(TVR_T_LW_SHADER)->delete_handler = counting_delete;
}

TEST(Objects, LifeCountsAndDeletion) {
  RegistrationSwap swap;
  itvrTypeTableSetRegistration(TVR_REG_SHADER, deletable_row);
  TempCwd cwd;
  ASSERT_EQ(itvrLibraryStart("zomtest", 0), TVR_OK);
  void* obj = nullptr;
  ASSERT_EQ(TvrObjectCreate(&obj, TVR_T_LW_SHADER), TVR_OK);
  EXPECT_EQ(tvrHeader(obj)->id, -1);
  EXPECT_EQ(tvrHeader(obj)->ref_count, 0);
  EXPECT_EQ(itvrInstanceCount(TVR_T_LW_SHADER), 1);
  ASSERT_EQ(TvrObjectSetAppdataDword(obj, u"key", 5), TVR_OK);
  // A refusing delete handler leaves object, app data and counter.
  g_refuse = 1;
  EXPECT_EQ(itvrObjectDelete(&obj), 1);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(itvrInstanceCount(TVR_T_LW_SHADER), 1);
  EXPECT_EQ(itvrInstanceCount(TVR_T_APPDATA_DWORD), 1);
  g_refuse = 0;
  EXPECT_EQ(itvrObjectDelete(&obj), TVR_OK);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(g_deletes, 2);
  EXPECT_EQ(itvrInstanceCount(TVR_T_LW_SHADER), 0);
  EXPECT_EQ(itvrInstanceCount(TVR_T_APPDATA_DWORD), 0);
  // Variable-size rows and bad outputs.
  EXPECT_EQ(itvrObjectInit(nullptr, &obj, TVR_T_GS), TVR_INVALID);
  EXPECT_EQ(tvrGetStatus(), TVR_INTERNAL);
  char msg[256];
  tvrGetStatusMessage(msg, sizeof msg);
  EXPECT_STREQ(msg, "itvrObjectInit called w/ variable size object");
  tvrSetStatus(TVR_OK, nullptr);  // test only: 3004 is never cleared in use
  EXPECT_EQ(itvrObjectInit(nullptr, nullptr, 110), TVR_FAILED);
  EXPECT_EQ(itvrObjectInit(nullptr, &obj, 128), TVR_WRONG_TYPE);
  EXPECT_EQ(itvrObjectInit(nullptr, &obj, 110), TVR_OK);
  EXPECT_EQ(tvrHeader(obj)->id, -1);
  EXPECT_EQ(TvrObjectFree(&obj), TVR_OK);
  void* none = nullptr;
  EXPECT_EQ(TvrObjectFree(&none), TVR_FAILED);
  ASSERT_EQ(TvrLibraryTerminate(), TVR_OK);
}

TEST_F(LibraryTest, IdentityCalls) {
  void* obj = nullptr;
  ASSERT_EQ(TvrObjectCreate(&obj, TVR_T_CALLBACK), TVR_OK);
  int32_t id = 0, type = 0;
  EXPECT_EQ(TvrObjectGetId(obj, &id), TVR_OK);
  EXPECT_EQ(id, -1);
  int32_t changes = tvrHeader(obj)->change_count;
  EXPECT_EQ(itvrObjectSetId(obj, 77), TVR_OK);
  EXPECT_EQ(tvrHeader(obj)->change_count, changes);
  EXPECT_EQ(TvrObjectGetId(obj, &id), TVR_OK);
  EXPECT_EQ(id, 77);
  EXPECT_EQ(TvrObjectGetType(obj, &type), TVR_OK);
  EXPECT_EQ(type, TVR_T_CALLBACK);
  EXPECT_EQ(TvrObjectGetType(nullptr, &type), TVR_FAILED);
  void* parent = &parent;
  EXPECT_EQ(TvrObjectGetParent(obj, &parent), TVR_FAILED);
  EXPECT_EQ(parent, nullptr);
  EXPECT_EQ(TvrObjectGetParent(obj, nullptr), TVR_NULL_OUTPUT);
  // A hosted record reports its host.
  struct Hosted {
    TvrHostedHeader h;
  };
  auto* node = static_cast<Hosted*>(getmem(sizeof(Hosted)));
  ASSERT_EQ(itvrObjectInitHeader(node, TVR_T_NODE), TVR_OK);
  node->h.p_host_object = obj;
  EXPECT_EQ(TvrObjectGetParent(node, &parent), TVR_OK);
  EXPECT_EQ(parent, obj);
  itvrObjectUncountInstance(node);
  rlsmem(node);
  EXPECT_EQ(TvrObjectFree(&obj), TVR_OK);
}

TEST_F(LibraryTest, ChildListsOfTheCallbackManager) {
  TvrCallbackMgr* mgr = &itvrGetContext()->callback_mgr;
  void* a = nullptr;
  ASSERT_EQ(TvrObjectCreate(&a, TVR_T_CALLBACK), TVR_OK);
  int32_t before = mgr->callbacks.count;
  // The same child twice: two entries, two uses; removing once leaves one.
  EXPECT_EQ(itvrObjectAddChild(mgr, a), TVR_OK);
  EXPECT_EQ(itvrObjectAddChild(mgr, a), TVR_OK);
  EXPECT_EQ(tvrHeader(a)->ref_count, 2);
  EXPECT_EQ(mgr->callbacks.count, before + 2);
  EXPECT_EQ(itvrObjectRemoveChild(mgr, a), TVR_OK);
  int32_t index = -1;
  EXPECT_EQ(itvrObjectFindChild(mgr, a, &index), TVR_OK);
  EXPECT_EQ(index, before);
  EXPECT_EQ(itvrObjectRemoveChild(mgr, a), TVR_OK);
  EXPECT_EQ(itvrObjectRemoveChild(mgr, a), TVR_NOT_FOUND);
  EXPECT_EQ(tvrHeader(a)->ref_count, 0);
  // A parent without a list for the child: null addresses, a status below
  // 2000, and no list touched.
  void** array = &a;
  int32_t* count = &index;
  EXPECT_EQ(tvrObjectGetChildRefarray(a, TVR_T_NODE, &array, &count), TVR_NOT_FOUND);
  EXPECT_EQ(array, nullptr);
  EXPECT_EQ(count, nullptr);
  EXPECT_LT(tvrGetStatus(), 2000);
  EXPECT_NE(tvrGetStatus(), TVR_OK);
  EXPECT_EQ(itvrObjectAddChild(a, mgr), TVR_FAILED);
  EXPECT_EQ(itvrObjectRemoveChild(a, mgr), TVR_NOT_FOUND);
  EXPECT_EQ(itvrObjectFindChild(a, mgr, &index), TVR_NOT_FOUND);
  tvrSetStatus(TVR_OK, nullptr);
  EXPECT_EQ(itvrChildListRegister(TVR_T_CALLBACK, TVR_T_ANY, 24), TVR_INVALID);
  EXPECT_EQ(TvrObjectFree(&a), TVR_OK);
}

struct Named {
  TvrObjectHeader hdr;
  int key;
};
int compare_named(const void* a, const void* b) {
  return static_cast<const Named*>(a)->key - static_cast<const Named*>(b)->key;
}

TEST(SortedLists, InsertDuplicateAndResort) {
  Named items[4] = {};
  const int keys[4] = {30, 10, 20, 10};
  void** list = nullptr;
  int32_t count = 0;
  for (int i = 0; i < 3; ++i) {
    items[i].key = keys[i];
    EXPECT_EQ(itvrSortedListInsert(&list, &count, &items[i], compare_named), TVR_OK);
  }
  items[3].key = keys[3];
  EXPECT_EQ(itvrSortedListInsert(&list, &count, &items[3], compare_named), TVR_EXISTS);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(items[3].hdr.ref_count, 0);
  auto keys_of = [&] {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) out.push_back(static_cast<Named*>(list[i])->key);
    return out;
  };
  EXPECT_EQ(keys_of(), (std::vector<int>{10, 20, 30}));
  items[1].key = 40;  // 10 -> 40
  EXPECT_EQ(itvrSortedListRemove(&list, &count, &items[1], compare_named), TVR_OK);
  EXPECT_EQ(keys_of(), (std::vector<int>{20, 30, 40}));
  items[1].key = 20;  // now equal to another entry: refused, still listed
  EXPECT_EQ(itvrSortedListRemove(&list, &count, &items[1], compare_named), TVR_NOT_FOUND);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(itvrSortedListRemove(&list, &count, &items[3], compare_named), TVR_NOT_FOUND);
  bool listed = false;
  for (int i = 0; i < count; ++i) listed |= list[i] == &items[1];
  EXPECT_TRUE(listed);
  XAR_FREE(&list);
}

struct RecordingVisitor {
  TvrVisitor v;
  std::vector<std::string>* log;
  int16_t keep;
  int fail_visit;
};
int rv_pre(TvrVisitor* v, void*, int16_t* keep) {
  auto* r = reinterpret_cast<RecordingVisitor*>(v);
  r->log->push_back("pre");
  *keep = r->keep;
  return 0;
}
int rv_visit(TvrVisitor* v, void*) {
  auto* r = reinterpret_cast<RecordingVisitor*>(v);
  r->log->push_back("visit");
  return r->fail_visit;
}
int rv_post(TvrVisitor* v, void*) {
  reinterpret_cast<RecordingVisitor*>(v)->log->push_back("post");
  return 0;
}

TEST_F(LibraryTest, GenericVisitorDispatch) {
  void* obj = nullptr;
  ASSERT_EQ(TvrObjectCreate(&obj, TVR_T_CALLBACK), TVR_OK);
  struct Case {
    const char* name;
    int16_t keep_first;
    int fail_first;
    std::vector<std::string> want;
    int result;
  };
  const Case kCases[] = {
      {"all", 1, 0, {"pre", "pre", "visit", "visit", "post", "post"}, 0},
      {"skipped", 0, 0, {"pre"}, 0},
      {"error", 1, 7, {"pre", "pre", "visit"}, 7},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    RecordingVisitor a{{{}, rv_pre, rv_visit, rv_post}, &log, c.keep_first, c.fail_first};
    RecordingVisitor b{{{}, rv_pre, rv_visit, rv_post}, &log, 1, 0};
    TvrVisitor* visitors[] = {&a.v, &b.v};
    EXPECT_EQ(itvrObjectAcceptVisitors(obj, 2, visitors), c.result);
    EXPECT_EQ(log, c.want);
  }
  EXPECT_EQ(TvrObjectFree(&obj), TVR_OK);
}

TEST_F(LibraryTest, PublicRowCalls) {
  std::string n79(79, 'n'), n80(80, 'n');
  EXPECT_EQ(TvrTypeSetName(TVR_T_GRAPHICS_OBJ, n79.c_str()), TVR_OK);
  EXPECT_EQ(TvrTypeSetName(TVR_T_GRAPHICS_OBJ, n80.c_str()), TVR_INVALID);
  EXPECT_EQ(TvrTypeSetInstanceSize(128, 8), TVR_INVALID);
  EXPECT_EQ(TvrTypeSetInstanceSize(-1, 8), TVR_INVALID);
  EXPECT_EQ(TvrTypeSetInstanceSize(TVR_T_GRAPHICS_OBJ, 40), TVR_OK);
  char name[80];
  EXPECT_EQ(TvrTypeGetName(TVR_T_GRAPHICS_OBJ, name), TVR_OK);
  EXPECT_EQ(std::string(name), n79);
  void* obj = nullptr;
  EXPECT_EQ(TvrObjectCreate(&obj, TVR_T_GRAPHICS_OBJ), TVR_OK);
  EXPECT_EQ(TvrObjectFree(&obj), TVR_OK);
}

TEST(Objects, RowCallsNeedAStartedLibrary) {
  EXPECT_EQ(TvrTypeSetName(52, "x"), TVR_NOT_STARTED);
  void* obj = nullptr;
  EXPECT_EQ(TvrObjectCreate(&obj, TVR_T_CALLBACK), TVR_NOT_STARTED);
  int16_t r;
  EXPECT_EQ(TvrObjectIsA(nullptr, 0, &r), TVR_NOT_STARTED);
}

}  // namespace
