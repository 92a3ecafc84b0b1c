// Models, schemes and references: names, the manager, the walk and its
// steps, visits, cycles, deletion and shutdown.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "basictk/ctmemmgr/xar.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"

namespace {

using ModelTest = LibraryTest;

// The name must be new to the library: an existing one yields TVR_EXISTS and fails the expectation
// here. Callers do not release the result, because the manager holds a count on it until shutdown.
TvrModel* make(const char16_t* name) {
  TvrModel* m = nullptr;
  EXPECT_EQ(TvrModelCreate(name, &m), TVR_OK);
  return m;
}

// A null name asks for the unnamed scheme. No test creates that scheme, so finding it also shows
// that TvrModelCreate gives a new model one.
TvrMdlscheme* default_scheme(TvrModel* m) {
  TvrMdlscheme* s = nullptr;
  EXPECT_EQ(TvrModelFindMdlscheme(m, nullptr, &s), TVR_OK);
  return s;
}

// Puts a reference to `what` into the default scheme of `in`, with no transform. References are
// kept in the order they are placed, and the visit tests rely on that.
TvrMdlref* place(TvrModel* in, TvrModel* what, int32_t id) {
  TvrMdlref* r = nullptr;
  EXPECT_EQ(TvrMdlschemeCreateMdlref(default_scheme(in), id, nullptr, what, &r), TVR_OK);
  return r;
}

TEST_F(ModelTest, NamesAndTheManager) {
  TvrModel* a = make(u"Part_A");
  TvrModel* again = nullptr;
  // Names are folded to lower case before they are compared, so "Part_A" and "PART_a" are both
  // "part_a". The call reports TVR_EXISTS but still hands back the existing model.
  EXPECT_EQ(TvrModelCreate(u"PART_a", &again), TVR_EXISTS);
  EXPECT_EQ(again, a);
  wchar16 name[80];
  EXPECT_EQ(TvrModelGetName(a, name), TVR_OK);
  EXPECT_EQ(std::u16string(name), u"part_a");
  // A name buffer of 80 units holds 79 characters and the terminator, so 79 is the longest name
  // accepted and 80 is refused.
  std::u16string n79(79, u'x'), n80(80, u'x');
  TvrModel* m = nullptr;
  EXPECT_EQ(TvrModelCreate(n80.c_str(), &m), TVR_INVALID);
  EXPECT_EQ(TvrModelCreate(n79.c_str(), &m), TVR_OK);
  EXPECT_EQ(TvrModelFind(u"PART_A", &m), TVR_OK);
  EXPECT_EQ(m, a);
  EXPECT_EQ(TvrModelFind(u"nothing", &m), TVR_NOT_FOUND);
  EXPECT_EQ(TvrModelFind(u"BGLOAD_PLACEHOLDER", &m), TVR_NOT_FOUND);  // never listed
  int32_t count = 0;
  TvrArray list = nullptr;
  EXPECT_EQ(TvrModelMgrGetModels(&count, &list), TVR_OK);
  // part_a and the name of 79 characters. The refused name and the second create of part_a add
  // nothing.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(tvri_array_count(list), 2);
  TvrArrayFree(&list);
  // The alternative name can be set once. The second call fails and leaves "Alt" in place, with
  // its capital kept, unlike the model's own name.
  EXPECT_EQ(TvrModelSetAltName(a, u"Alt"), TVR_OK);
  EXPECT_EQ(TvrModelSetAltName(a, u"Again"), TVR_FAILED);
  EXPECT_EQ(TvrModelGetAltName(a, name), TVR_OK);
  EXPECT_EQ(std::u16string(name), u"Alt");
}

TEST_F(ModelTest, SchemesAndReferences) {
  TvrModel* a = make(u"a");
  TvrModel* b = make(u"b");
  TvrMdlscheme* def = default_scheme(a);
  TvrMdlscheme* lod = nullptr;
  EXPECT_EQ(TvrModelCreateMdlscheme(a, u"LOD", &lod), TVR_OK);
  EXPECT_EQ(default_scheme(a), def);  // still found with a null name
  TvrMdlscheme* found = nullptr;
  EXPECT_EQ(TvrModelFindMdlscheme(a, u"lod", &found), TVR_OK);
  EXPECT_EQ(found, lod);
  EXPECT_EQ(TvrModelCreateMdlscheme(a, u"lod", nullptr), TVR_OK);  // duplicates allowed...
  // While this option is on, repeated scheme names and repeated reference ids are refused. It is
  // turned off below so that the same id 7 can then be added a second time.
  tvrSetDebugOption(TVR_DBG_VERIFY_ALL, 1);
  EXPECT_EQ(TvrModelCreateMdlscheme(a, u"lod", nullptr), TVR_DUPLICATE_SCHEME);  // ...unless verified
  TvrMdlref* r = nullptr;
  EXPECT_EQ(TvrMdlschemeCreateMdlref(def, 7, nullptr, b, &r), TVR_OK);
  EXPECT_EQ(TvrMdlschemeCreateMdlref(def, 7, nullptr, b, nullptr), TVR_INVALID);
  tvrSetDebugOption(TVR_DBG_VERIFY_ALL, 0);
  EXPECT_EQ(TvrMdlschemeCreateMdlref(def, 7, nullptr, b, nullptr), TVR_OK);
  // A negative id is refused even with verification off, which is why Seen can use -1 for "no
  // reference".
  EXPECT_EQ(TvrMdlschemeCreateMdlref(def, -1, nullptr, b, nullptr), TVR_INVALID);
  // The cast passes a scheme where a model belongs. The call has to notice the wrong type of
  // object and refuse it.
  EXPECT_EQ(TvrMdlschemeCreateMdlref(def, 8, nullptr, reinterpret_cast<TvrModel*>(def), nullptr),
            TVR_INVALID);
  EXPECT_EQ(b->hdr.ref_count, 3);  // the manager and two references
  int32_t n = 0;
  TvrArray refs = nullptr;
  EXPECT_EQ(TvrMdlschemeGetMdlrefs(def, &n, &refs), TVR_OK);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(refs[0], r);
  TvrArrayFree(&refs);
  // Parents run from reference to scheme to model. A model is the top of the chain, so asking for
  // its parent fails.
  void* parent = nullptr;
  EXPECT_EQ(TvrObjectGetParent(r, &parent), TVR_OK);
  EXPECT_EQ(parent, def);
  EXPECT_EQ(TvrObjectGetParent(def, &parent), TVR_OK);
  EXPECT_EQ(parent, a);
  EXPECT_EQ(TvrObjectGetParent(a, &parent), TVR_FAILED);
  // Nine values of the 3x3 part come first, then the translation in entries 9 to 11, so out[10] is
  // the y shift of 6.
  const double shift[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
  double out[12];
  EXPECT_EQ(TvrMdlrefSetTransform(r, nullptr), TVR_INVALID);
  EXPECT_EQ(TvrMdlrefSetTransform(r, shift), TVR_OK);
  EXPECT_EQ(TvrMdlrefGetTransform(r, out), TVR_OK);
  EXPECT_EQ(out[10], 6.0);
  // r refers to b: the answer is 1 for a scheme of b and 0 for def, the scheme of a that holds r.
  EXPECT_EQ(itvrMdlschemeCheckMdlref(def, r, default_scheme(b)), 1);
  EXPECT_EQ(itvrMdlschemeCheckMdlref(def, r, def), 0);
  // Deleting a reference gives back its count on the model, from 3 to 2. The second reference with
  // id 7 still holds b.
  EXPECT_EQ(TvrMdlrefDelete(r), TVR_OK);
  EXPECT_EQ(b->hdr.ref_count, 2);
  EXPECT_EQ(TvrMdlschemeDelete(lod), TVR_OK);
  // There were three: the default, "LOD" and the unverified duplicate "lod". The duplicate refused
  // under verification was never added, so deleting one leaves 2.
  EXPECT_EQ(a->num_schemes, 2);
}

// A walk that records its steps and answers from a script.
struct Script {
  std::vector<int32_t> answers;
  // Index of the next answer. It stops at the end of the list, and from then on the walk is told
  // to stop.
  size_t at = 0;
  std::vector<int32_t> depths;
};
// Serves as both callbacks of the walk, so schemes and references land in one list of depths. The
// depth is recorded before the answer is given, so the step that ends a walk is listed too.
int scripted(TvrModel*, void* client, void*, int32_t depth, TvrModelFrame*, int32_t, void*, void*,
             void*, int32_t* decision) {
  auto* s = static_cast<Script*>(client);
  s->depths.push_back(depth);
  *decision = s->at < s->answers.size() ? s->answers[s->at++] : TVR_WALK_STOP;
  return 0;
}

TEST_F(ModelTest, TraversalSteps) {
  TvrModel* a = make(u"a");
  TvrModel* b = make(u"b");
  place(a, b, 1);
  struct Case {
    const char* name;
    std::vector<int32_t> answers;
    TvrStatus result;
  };
  // Going up from the top level is a normal end. A step with nowhere to go, or a value that is no
  // decision, ends the walk with TVR_WALK_STEP.
  const Case kCases[] = {
      {"up at depth 1", {TVR_WALK_UP}, TVR_OK},
      {"no previous scheme", {TVR_WALK_PREV}, TVR_WALK_STEP},
      {"down, down, down to b's scheme without references",
       {TVR_WALK_DOWN, TVR_WALK_DOWN, TVR_WALK_DOWN, TVR_WALK_DOWN}, TVR_WALK_STEP},
      {"past the last reference", {TVR_WALK_DOWN, TVR_WALK_NEXT}, TVR_WALK_STEP},
      {"odd decision", {7}, TVR_WALK_STEP},
      {"down and back up", {TVR_WALK_DOWN, TVR_WALK_DOWN, TVR_WALK_UP, TVR_WALK_UP, TVR_WALK_UP},
       TVR_OK},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh script for each case, since the walk moves `at` forward.
    Script s{c.answers, 0, {}};
    EXPECT_EQ(TvrModelTraverse(a, &s, 0, scripted, scripted), c.result);
  }
  Script s{{TVR_WALK_DOWN, TVR_WALK_DOWN, TVR_WALK_UP, TVR_WALK_UP, TVR_WALK_UP}, 0, {}};
  TvrModelTraverse(a, &s, 0, scripted, scripted);
  // Down from 1 to 2, down again to 4, then up through 2 and 1, and the fifth answer leaves the
  // model. Depth 3 is passed without a callback.
  EXPECT_EQ(s.depths, (std::vector<int32_t>{1, 2, 4, 2, 1}));
  EXPECT_EQ(TvrModelTraverse(a, &s, 0, nullptr, scripted), TVR_NULL_OUTPUT);
}

// Collects names in the order the callbacks arrive. The default skip_id matches no reference, so
// nothing is skipped unless a test sets it.
struct Seen {
  std::vector<std::u16string> pre, post;
  int32_t skip_id = -1;
  double last_z = 0;
};
std::u16string name_of(TvrMdlref* r) {
  wchar16 n[80];
  TvrModelGetName(r->model, n);
  return n;
}
// The name is added before the skip test, so a skipped reference still shows in `pre`; clearing
// *keep only stops the visit from going below it. name_of needs a model, so this callback must not
// be given an empty reference.
int on_pre(TvrModel*, TvrMdlref* r, void* c, int32_t, TvrModelFrame* stack, int16_t* keep) {
  auto* s = static_cast<Seen*>(c);
  s->pre.push_back(name_of(r));
  if (r->hh.hdr.id == s->skip_id) *keep = 0;
  if (stack) {
    double m[12];
    TvrModelStackGetTransform(stack, stack[0].depth - 1, m);
    s->last_z = m[11];
  }
  return 0;
}
int on_post(TvrModel*, TvrMdlref* r, void* c, int32_t, TvrModelFrame*) {
  static_cast<Seen*>(c)->post.push_back(r->model ? name_of(r) : u"?");
  return 0;
}

TEST_F(ModelTest, VisitByNameInPreOrder) {
  TvrModel* top = make(u"top");
  TvrModel* sub = make(u"sub");
  TvrModel* leaf = make(u"leaf");
  const double up[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 10};
  TvrMdlschemeCreateMdlref(default_scheme(top), 1, up, sub, nullptr);
  TvrMdlschemeCreateMdlref(default_scheme(sub), 2, up, leaf, nullptr);
  // Placed after sub, so leaf is reached twice: first through sub, then directly. It is visited on
  // both paths because neither passes through leaf already.
  place(top, leaf, 3);
  Seen s;
  EXPECT_EQ(TvrModelVisitByName(top, &s, nullptr, 1, on_pre, nullptr, on_post), TVR_OK);
  EXPECT_EQ(s.pre, (std::vector<std::u16string>{u"sub", u"leaf", u"leaf"}));
  // The post call comes after everything below a reference, so the inner leaf precedes sub.
  EXPECT_EQ(s.post, (std::vector<std::u16string>{u"leaf", u"sub", u"leaf"}));
  Seen skip;
  skip.skip_id = 1;
  EXPECT_EQ(TvrModelVisitByName(top, &skip, nullptr, 0, on_pre, nullptr, on_post), TVR_OK);
  // sub is reported but not entered; the leaf seen here is the direct one with id 3.
  EXPECT_EQ(skip.pre, (std::vector<std::u16string>{u"sub", u"leaf"}));
  Seen none;
  EXPECT_EQ(TvrModelVisitByName(top, &none, u"other", 0, on_pre, nullptr, on_post), TVR_OK);
  EXPECT_TRUE(none.pre.empty());
  // Longer than any model name can be. As a filter it simply matches nothing, and the visit still
  // succeeds.
  std::u16string long_name(100, u'n');
  EXPECT_EQ(TvrModelVisitByName(top, &none, long_name.c_str(), 0, on_pre, nullptr, on_post), TVR_OK);
  EXPECT_TRUE(none.pre.empty());
}

// A reference to a model already on the path is reported but not entered. That gives three visits
// for the three references: a to itself, a to b, and b back to a.
TEST_F(ModelTest, CyclesAreWalkedOnce) {
  TvrModel* a = make(u"a");
  TvrModel* b = make(u"b");
  place(a, a, 1);  // a -> a
  place(a, b, 2);
  place(b, a, 3);  // a -> b -> a
  Seen s;
  EXPECT_EQ(TvrModelVisitByName(a, &s, nullptr, 0, on_pre, nullptr, on_post), TVR_OK);
  EXPECT_EQ(s.pre, (std::vector<std::u16string>{u"a", u"b", u"a"}));
  EXPECT_EQ(s.post.size(), 3u);
  // Shutdown (the fixture's) must take both models despite the cycle.
}

// Levels that each name the next twice: 2^levels paths, one model a level.
std::vector<TvrModel*> shared_levels(int levels) {
  std::vector<TvrModel*> m;
  // The bound is inclusive, giving levels + 1 models. The suffix is a single letter, so 24 levels
  // use "levela" to "levely"; more than 25 would run past "z".
  for (int i = 0; i <= levels; ++i) m.push_back(make((u"level" + std::u16string(1, u'a' + i)).c_str()));
  for (int i = 0; i < levels; ++i) {
    place(m[i], m[i + 1], 1);
    place(m[i], m[i + 1], 2);
  }
  return m;
}

TEST_F(ModelTest, SharedSubAssembliesAreGoneIntoOnce) {
  std::vector<TvrModel*> m = shared_levels(24);
  int refs = 0;
  auto count = [](TvrModel*, TvrMdlref*, void* c, int32_t, TvrModelFrame*) {
    ++*static_cast<int*>(c);
    return 0;
  };
  EXPECT_EQ(itvrModelVisitReferencesOnce(m[0], &refs, count), TVR_OK);
  // 24 models hold two references each and the last holds none.
  EXPECT_EQ(refs, 48);  // each reference of each model once
  // Expanding every path would make 2^24 nodes: the expansion stops.
  TvrScene* scene = nullptr;
  ASSERT_EQ(TvrSceneCreate(u"shared", &scene), TVR_OK);
  EXPECT_EQ(TvrSceneSyncWithModel(scene, m[0], nullptr), TVR_STRUCTURE_LIMIT);
  // A chain deeper than the nesting bound, each model once.
  std::vector<TvrModel*> chain;
  // Runs to the bound plus one inclusive, so the chain has kTvrMaxModelNesting + 2 models and one
  // reference fewer.
  for (int i = 0; i <= kTvrMaxModelNesting + 1; ++i) {
    const std::string n = "chain" + std::to_string(i);
    chain.push_back(make(std::u16string(n.begin(), n.end()).c_str()));
    if (i > 0) place(chain[i - 1], chain[i], 1);
  }
  EXPECT_EQ(itvrModelVisitReferencesOnce(chain[0], &refs, count), TVR_STRUCTURE_LIMIT);
  EXPECT_EQ(TvrSceneSyncWithModel(scene, chain[0], nullptr), TVR_STRUCTURE_LIMIT);
}

TEST_F(ModelTest, DeletedModelLeavesEmptyReferences) {
  TvrModel* a = make(u"a");
  TvrModel* b = make(u"b");
  TvrMdlref* r = place(a, b, 1);
  EXPECT_EQ(TvrModelDelete(b), TVR_OK);
  // Starts as a non-null value, so reading null below proves that the call wrote it.
  TvrModel* m = reinterpret_cast<TvrModel*>(&m);
  EXPECT_EQ(TvrMdlrefGetModel(r, &m), TVR_OK);
  EXPECT_EQ(m, nullptr);
  Seen s;
  EXPECT_EQ(TvrModelVisitByName(a, &s, nullptr, 0, on_pre, nullptr, on_post), TVR_OK);
  // An empty reference reaches neither callback, and the visit still succeeds.
  EXPECT_TRUE(s.pre.empty());
  EXPECT_TRUE(s.post.empty());
  EXPECT_EQ(TvrModelFind(u"b", &m), TVR_NOT_FOUND);
}

TEST_F(ModelTest, DumpsNestByPrefixAndDepth) {
  TvrModel* a = make(u"Asm");
  TvrModel* b = make(u"bolt");
  place(a, b, 42);
  testing::internal::CaptureStdout();
  itvrModelDump(a, ">", 3);
  std::string out = testing::internal::GetCapturedStdout();
  // The prefix leads each line, and the name appears in its folded form "asm".
  EXPECT_NE(out.find("> *********** TvrModel Object *********** \n> name:        asm\n"),
            std::string::npos);
  EXPECT_NE(out.find(">    num_mdlrefs: 1\n"), std::string::npos);
  EXPECT_NE(out.find(">       id:   42\n"), std::string::npos);
  // The referenced model at depth 0 is named but its schemes are not listed.
  EXPECT_NE(out.find("name:        bolt"), std::string::npos);
  testing::internal::CaptureStdout();
  itvrModelMgrDump("", 0);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, " *********** Tvr Object *********** \n num_models: 2\n\n\n");
}

// Uses no fixture, because the test ends the library itself to watch the order of deletion. b is
// created first, so deleting in order of creation would give the wrong result.
TEST(ModelShutdown, ReferencedModelsGoAfterTheirUsers) {
  TempCwd cwd;
  ASSERT_TRUE(zom_life_start(kTvrTestTable));
  TvrModel* b = nullptr;
  TvrModel* a = nullptr;
  TvrModelCreate(u"b", &b);
  TvrModelCreate(u"a", &a);
  TvrMdlschemeCreateMdlref(default_scheme(a), 1, nullptr, b, nullptr);
  tvrSetDebugOption(TVR_DBG_LIFECYCLE, 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(TvrLibraryTerminate(), TVR_OK);
  std::string out = testing::internal::GetCapturedStdout();
  tvrSetDebugOption(TVR_DBG_LIFECYCLE, 0);
  size_t da = out.find("TVR: deleting model a\n"), db = out.find("TVR: deleting model b\n");
  // Both lines must be found before the comparison: npos is the largest value, so a missing line
  // for b would let it pass.
  ASSERT_NE(da, std::string::npos);
  ASSERT_NE(db, std::string::npos);
  EXPECT_LT(da, db);
  EXPECT_EQ(itvrInstanceCount(TVR_T_MODEL), 0);
  zom_life_stop();
}

TEST(ModelThreads, TwoThreadsCreatingTheSameNames) {
  TempCwd cwd;
  ASSERT_TRUE(zom_life_start(kTvrTestTable));
  constexpr int kNames = 200;
  // One list per thread, so the threads can append without a lock. They are read only after both
  // joins.
  std::vector<TvrModel*> got[2];
  auto worker = [&](int t) {
    // Each new thread attaches to the library's context before its first call.
    TvrLibraryContext* c = nullptr;
    itvrAttachThreadContext(&c);
    for (int i = 0; i < kNames; ++i) {
      std::u16string name = u"model_";
      for (char ch : std::to_string(i)) name += char16_t(ch);
      TvrModel* m = nullptr;
      TvrStatus rc = TvrModelCreate(name.c_str(), &m);
      // Either thread may be first with a name. The other gets TVR_EXISTS and the same model, so
      // the two lists must match entry by entry.
      EXPECT_TRUE(rc == TVR_OK || rc == TVR_EXISTS);
      got[t].push_back(m);
    }
  };
  std::thread t0(worker, 0), t1(worker, 1);
  t0.join();
  t1.join();
  for (int i = 0; i < kNames; ++i) EXPECT_EQ(got[0][size_t(i)], got[1][size_t(i)]);
  int32_t count = 0;
  EXPECT_EQ(TvrModelMgrGetModels(&count, nullptr), TVR_OK);
  // 200 models, not 400: no name was entered twice.
  EXPECT_EQ(count, kNames);
  EXPECT_LE(tvrGetStatus(), 2000);
  EXPECT_EQ(TvrLibraryTerminate(), TVR_OK);
  zom_life_stop();
}

}  // namespace
