// Scenes, nodes, synchronisation with a model, outlines, the tree dump and
// cyclic assemblies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"

namespace {

using SceneTest = LibraryTest;

// EXPECT is used because ASSERT can return only from void functions; on failure the caller gets
// whatever the create call left, null at the start.
TvrModel* make(const char16_t* name) {
  TvrModel* m = nullptr;
  EXPECT_EQ(TvrModelCreate(name, &m), TVR_OK);
  return m;
}
TvrMdlscheme* scheme_of(TvrModel* m) {
  TvrMdlscheme* s = nullptr;
  EXPECT_EQ(TvrModelFindMdlscheme(m, nullptr, &s), TVR_OK);
  return s;
}
// The reference goes into the default scheme of the first model. The placement is twelve doubles,
// nine for the axes and then the shift, or null for none.
TvrMdlref* place(TvrModel* in, TvrModel* what, int32_t id, const double* at = nullptr) {
  TvrMdlref* r = nullptr;
  EXPECT_EQ(TvrMdlschemeCreateMdlref(scheme_of(in), id, at, what, &r), TVR_OK);
  return r;
}
// A unit box of geometry in a model's default scheme.
void give_box(TvrModel* m, const double* box) {
  TvrGPU* g = nullptr;
  ASSERT_EQ(TvrGCCreateGPU(scheme_of(m), 1, 0, 0, &g), TVR_OK);
  TvrSegment* s = nullptr;
  ASSERT_EQ(TvrGPUCreateSegment(g, 1, &s), TVR_OK);
  // The box enters at the segment, and the GPU's outline is computed from there, so the
  // computation has to come last.
  ASSERT_EQ(TvrSegmentAddToOutline(s, box), TVR_OK);
  ASSERT_EQ(itvrGPUComputeOutline(g, 0), TVR_OK);
}
// The start node is not counted: a root with one top and two nodes below it gives 3.
int count_nodes(TvrNode* n) {
  int c = 0;
  itvrNodeTraverse(n, 0, [](TvrNode*, void* p) { ++*static_cast<int*>(p); return 0; }, &c);
  return c;
}
// A wrong number of children is recorded as a failure, but the first child is still returned if
// there is one. With none the result is null, so callers check it before going on.
TvrNode* only_child(TvrNode* n) {
  EXPECT_EQ(n->children.count, 1);
  return n->children.count ? static_cast<TvrNode*>(n->children.array[0]) : nullptr;
}

TEST_F(SceneTest, ScenesByName) {
  TvrScene* s = nullptr;
  ASSERT_EQ(TvrSceneCreate(u"Main", &s), TVR_OK);
  // A marker address that is not dereferenced; it shows that a refused create leaves the output
  // alone. Names compare without regard to case, so MAIN meets Main.
  TvrScene* again = reinterpret_cast<TvrScene*>(0x8);
  EXPECT_EQ(TvrSceneCreate(u"MAIN", &again), TVR_EXISTS);
  EXPECT_EQ(again, reinterpret_cast<TvrScene*>(0x8));
  double planes[7][4] = {};
  EXPECT_EQ(TvrSceneSetPlanes(s, 7, &planes[0][0]), TVR_FAILED);
  // The null array is reported even though the count is 0.
  EXPECT_EQ(TvrSceneSetPlanes(s, 0, nullptr), TVR_NULL_OUTPUT);
  TvrScene* found = nullptr;
  EXPECT_EQ(TvrSceneFind(u"main", &found), TVR_OK);
  EXPECT_EQ(found, s);
  EXPECT_EQ(TvrSceneDelete(s), TVR_OK);
  EXPECT_EQ(TvrSceneFind(u"main", &found), TVR_NOT_FOUND);
  // Starts at -1 so that the 0 expected below must have been written by the call.
  int32_t n = -1;
  TvrArray arr = nullptr;
  EXPECT_EQ(TvrSceneMgrGetScenes(&n, &arr), TVR_OK);
  EXPECT_EQ(n, 0);
  TvrArrayFree(&arr);
}

TEST_F(SceneTest, SyncBuildsTheTreeAndDumpsIt) {
  TvrModel* assy = make(u"assy");
  TvrModel* part = make(u"part");
  place(assy, part, 1);
  place(assy, part, 2);
  TvrScene* scene = nullptr;
  ASSERT_EQ(TvrSceneCreate(u"s", &scene), TVR_OK);
  for (int pass = 0; pass < 2; ++pass) {  // a second sync leaves one tree
    ASSERT_EQ(TvrSceneSyncWithModel(scene, assy, nullptr), TVR_OK);
    TvrNode* top = only_child(scene->root);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->children.count, 2);
    TvrMdlref* owner = nullptr;
    // The top shows the synced model itself and was reached through no reference, so it has no
    // owner.
    EXPECT_EQ(TvrNodeGetOwner(top, &owner), TVR_NOT_FOUND);
    EXPECT_EQ(count_nodes(scene->root), 3);
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(TvrDumpFirstSceneTree(), TVR_OK);
  std::string dump = testing::internal::GetCapturedStdout();
  EXPECT_NE(dump.find("******Dump of Tree of 1st Scene******\n"), std::string::npos);
  std::string depths;
  // The label is 20 characters long, so the character behind it is the depth. One character is
  // enough here because no depth reaches 10.
  for (size_t at = 0; (at = dump.find("depth of this node: ", at)) != std::string::npos; ++at)
    depths += dump[at + 20];
  // The top is at depth 1 and the two parts at 2; the scene's root is not listed.
  EXPECT_EQ(depths, "122");
  EXPECT_NE(dump.find("\t\tmodel through mdlref: \"part\"\n"), std::string::npos);
  // An upper-case scheme name matches nothing below the top: stop, 0.
  ASSERT_EQ(TvrSceneSyncWithModel(scene, assy, u"SHADED"), TVR_OK);
  EXPECT_EQ(count_nodes(scene->root), 1);
}

TEST_F(SceneTest, CyclicAssemblyShownMovedAndStopped) {
  // a -> b -> a and b -> b: each cycle is followed once.
  TvrModel* a = make(u"a");
  TvrModel* b = make(u"b");
  const double unit[6] = {0, 0, 0, 1, 1, 1};
  give_box(a, unit);
  give_box(b, unit);
  // The last three numbers are the shift, here 5 along x.
  const double at5[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0};
  TvrMdlref* ab = place(a, b, 1, at5);
  place(b, a, 2);
  place(b, b, 3);
  TvrScene* scene = nullptr;
  ASSERT_EQ(TvrSceneCreate(u"cycle", &scene), TVR_OK);
  ASSERT_EQ(TvrSceneSyncWithModel(scene, a, nullptr), TVR_OK);
  TvrNode* top = only_child(scene->root);
  ASSERT_NE(top, nullptr);
  TvrNode* nb = only_child(top);
  ASSERT_NE(nb, nullptr);
  EXPECT_EQ(nb->ref, ab);
  EXPECT_EQ(nb->children.count, 0);  // both of b's references close a cycle
  testing::internal::CaptureStdout();
  EXPECT_EQ(TvrDumpFirstSceneTree(), TVR_OK);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("depth of this node: 2"),
            std::string::npos);
  double out[6];
  ASSERT_EQ(TvrNodeGetOutline(top, out), TVR_OK);
  EXPECT_NEAR(out[0], 0, 1e-5);
  // The box of a reaches from 0 to 1 and that of b, shifted, from 5 to 6; their union ends at 6 in
  // x.
  EXPECT_NEAR(out[3], 6, 1e-5);
  // Moving the reference shows in the outline at the next read.
  const double at10[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 10, 0};
  ASSERT_EQ(TvrMdlrefSetTransform(ab, at10), TVR_OK);
  ASSERT_EQ(TvrNodeGetOutline(top, out), TVR_OK);
  // The shift is now 10 along y instead, so x shrinks back to 1 and y ends at 10 + 1 = 11.
  EXPECT_NEAR(out[3], 1, 1e-5);
  EXPECT_NEAR(out[4], 11, 1e-5);
  // Deleting the shown reference takes its node along.
  ASSERT_EQ(TvrMdlrefDelete(ab), TVR_OK);
  EXPECT_EQ(top->children.count, 0);
  ASSERT_EQ(TvrNodeGetOutline(top, out), TVR_OK);
  // With b's node gone only a's own box is left.
  EXPECT_NEAR(out[4], 1, 1e-5);
  // Deleting a shown model leaves nodes without scheme; shutdown is clean.
  EXPECT_EQ(TvrModelDelete(a), TVR_OK);
  TvrMdlscheme* target = nullptr;
  EXPECT_EQ(TvrNodeGetTarget(top, &target), TVR_NOT_FOUND);
}

TEST_F(SceneTest, NodesPlacementsAndPlaceholders) {
  TvrModel* m = make(u"m");
  TvrScene* scene = nullptr;
  ASSERT_EQ(TvrSceneCreate(u"n", &scene), TVR_OK);
  TvrNode* top = nullptr;
  // A node directly below the root takes a scheme but no reference, as the refusal below shows.
  ASSERT_EQ(TvrNodeCreateChild(scene->root, nullptr, nullptr, scheme_of(m), &top), TVR_OK);
  // A reference may not hang directly below the root.
  TvrMdlref* r = place(m, m, 9);
  TvrNode* bad = nullptr;
  EXPECT_EQ(TvrNodeCreateChild(scene->root, r, nullptr, scheme_of(m), &bad), TVR_FAILED);
  // The root belongs to the scene and cannot be deleted by itself.
  EXPECT_EQ(TvrNodeDelete(scene->root), TVR_FAILED);
  // The library holds its own placeholder model in the context, ready once it has started.
  auto* ph_model = static_cast<TvrModel*>(itvrGetContext()->placeholder_model);
  TvrMdlscheme* ph = scheme_of(ph_model);
  TvrNode* kids[3];
  ASSERT_EQ(TvrNodeCreateChild(top, r, nullptr, ph, &kids[0]), TVR_OK);
  ASSERT_EQ(TvrNodeCreateChild(top, r, nullptr, ph, &kids[1]), TVR_OK);
  ASSERT_EQ(TvrNodeCreateChild(top, r, nullptr, scheme_of(m), &kids[2]), TVR_OK);
  // The third child shows a real scheme and is not counted. A single placeholder child is enough
  // to make the parent translucent.
  EXPECT_EQ(top->placeholder_children, 2);
  EXPECT_EQ(top->translucent, 1);
  // The count falls in two ways, from 2 to 1 when a child gets a real scheme and from 1 to 0 when
  // the other is deleted; translucent is cleared with it.
  EXPECT_EQ(itvrNodeChangeMdlscheme(kids[0], scheme_of(m)), TVR_OK);
  EXPECT_EQ(TvrNodeDelete(kids[1]), TVR_OK);
  EXPECT_EQ(top->placeholder_children, 0);
  EXPECT_EQ(top->translucent, 0);
  // A placeholder at the top is reported below the gate.
  TvrNode* ph_top = nullptr;
  ASSERT_EQ(TvrNodeCreateChild(scene->root, nullptr, nullptr, ph, &ph_top), TVR_OK);
  EXPECT_EQ(itvrNodeChangeMdlscheme(ph_top, scheme_of(m)), TVR_OK);
  EXPECT_LT(tvrGetStatus(), TVR_GATE_CHANGE);
  // The reported status would otherwise carry over into the calls that follow.
  tvrSetStatus(TVR_OK, nullptr);
  // Identity kept at creation, dropped by the setter.
  const double id12[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  TvrNode* p = nullptr;
  ASSERT_EQ(TvrNodeCreateChild(top, r, id12, scheme_of(m), &p), TVR_OK);
  double t[12];
  EXPECT_EQ(TvrNodeGetTransform(p, t), TVR_OK);
  EXPECT_EQ(TvrNodeSetTransform(p, id12), TVR_OK);
  EXPECT_EQ(TvrNodeGetTransform(p, t), TVR_NOT_FOUND);
  TvrNode* root = nullptr;
  EXPECT_EQ(TvrNodeGetRootNode(p, &root), TVR_OK);
  EXPECT_EQ(root, scene->root);
  // Nodes give negative space numbers: the top, one level below the root, has -1 and p, two levels
  // below, has -2.
  int32_t spaces[2] = {itvrObjectGetSpace(top), itvrObjectGetSpace(p)};
  EXPECT_EQ(spaces[0], -1);
  EXPECT_EQ(spaces[1], -2);
}

TEST_F(SceneTest, DeepChainsNeedNoFixedStack) {
  // 100 levels of distinct models: walks and visits grow their stacks.
  std::vector<TvrModel*> chain;
  for (int i = 0; i < 100; ++i) {
    // The two letters count in base 26, from lvlAa for 0 through lvlBa for 26 to lvlDv for 99, so
    // no two models share a name.
    std::u16string name = u"lvl" + std::u16string(1, static_cast<char16_t>(u'A' + i / 26)) +
                          std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
    chain.push_back(make(name.c_str()));
    // Each model is placed in the one before it, so the tree is a single path with one node per
    // model.
    if (i) place(chain[i - 1], chain[i], i);
  }
  TvrScene* scene = nullptr;
  ASSERT_EQ(TvrSceneCreate(u"deep", &scene), TVR_OK);
  ASSERT_EQ(TvrSceneSyncWithModel(scene, chain[0], nullptr), TVR_OK);
  EXPECT_EQ(count_nodes(scene->root), 100);
  int deepest = 0;
  ASSERT_EQ(TvrNodeVisit(scene->root, &deepest, nullptr, nullptr,
                         [](TvrNode*, void* c, int32_t d) {
                           *static_cast<int*>(c) = std::max(*static_cast<int*>(c), d);
                           return 0;
                         },
                         nullptr),
            TVR_OK);
  // The root is at depth 0 and the top at 1, so the hundredth model is at 100.
  EXPECT_EQ(deepest, 100);
}

}  // namespace

namespace {
// Walks every reference of every default scheme; keeps only the schemes of
// the model named "part".
struct KeepPartWalk {
  // Steps through the references of a scheme. On arrival it goes down into the first one, or up if
  // there is none; on return from below it moves to the next, or up after the last.
  static int scheme(TvrNode*, TvrMdlref*, const double*, TvrMdlscheme*, const wchar16*, void*,
                    int32_t, TvrModelFrame*, int32_t previous, void*, void* current, void* next,
                    int32_t* decision) {
    if (previous == TVR_WALK_UP) *decision = next ? TVR_WALK_NEXT : TVR_WALK_UP;
    else *decision = current ? TVR_WALK_DOWN : TVR_WALK_UP;
    return 0;
  }
  // Takes one scheme per model: once the walk has come back from it, the answer is up, so no
  // second scheme is tried.
  static int model(TvrNode*, TvrMdlref*, const double*, TvrMdlscheme*, const wchar16*, void*,
                   int32_t, TvrModelFrame*, int32_t previous, void*, void* current, void*,
                   int32_t* decision) {
    *decision = previous == TVR_WALK_UP || !current ? TVR_WALK_UP : TVR_WALK_DOWN;
    return 0;
  }
  // Only sets the keep mark and does not end the descent, which is how the walk gets past sub to
  // reach part. The object is the scheme just entered, and its host is the model to compare.
  static int enter(TvrNode*, TvrMdlref*, const double*, TvrMdlscheme*, const wchar16*,
                   void* object, int32_t, TvrModelFrame*, int32_t, int16_t* keep) {
    auto* m = static_cast<TvrModel*>(static_cast<TvrMdlscheme*>(object)->hh.p_host_object);
    TvrModel* part = nullptr;
    *keep = TvrModelFind(u"part", &part) == TVR_OK && m == part;
    return 0;
  }
  // Holds the node count of each report, in order. It is static because the callbacks are plain
  // functions, so a test has to clear it before its walk.
  static inline std::vector<int32_t> created;
  static int added(TvrNode*, TvrMdlref*, const double*, TvrMdlscheme*, const wchar16*, void*,
                   int32_t, TvrModelFrame*, int32_t, int32_t count, TvrNode*) {
    created.push_back(count);
    return 0;
  }
};
}  // namespace

// A level that is not kept itself still gets its node when a level below it
// is kept, so the kept scheme hangs at its place in the tree.
TEST_F(SceneTest, ExpansionMakesSkippedLevelsAboveAKeptOne) {
  TvrModel* assy = make(u"assy");
  TvrModel* sub = make(u"sub");
  TvrModel* part = make(u"part");
  TvrModel* other = make(u"other");
  TvrMdlref* to_sub = place(assy, sub, 1);
  place(assy, other, 2);
  TvrMdlref* to_part = place(sub, part, 1);
  TvrScene* scene = nullptr;
  ASSERT_EQ(TvrSceneCreate(u"s", &scene), TVR_OK);
  TvrNode* root = nullptr;
  ASSERT_EQ(TvrSceneGetRootNode(scene, &root), TVR_OK);
  KeepPartWalk::created.clear();
  ASSERT_EQ(TvrNodeExpandMdlscheme(root, nullptr, nullptr, scheme_of(assy), nullptr, 0,
                                   KeepPartWalk::model, KeepPartWalk::enter, KeepPartWalk::added,
                                   KeepPartWalk::scheme),
            TVR_OK);
  TvrNode* top = only_child(root);
  ASSERT_NE(top, nullptr);
  TvrNode* at_sub = only_child(top);  // "other" is not kept and keeps nothing below
  ASSERT_NE(at_sub, nullptr);
  // A level made only to carry a kept one still has its own reference, so placements along the
  // path stay complete.
  EXPECT_EQ(at_sub->ref, to_sub);
  TvrNode* at_part = only_child(at_sub);
  ASSERT_NE(at_part, nullptr);
  EXPECT_EQ(at_part->ref, to_part);
  EXPECT_EQ(at_part->scheme, scheme_of(part));
  EXPECT_EQ(count_nodes(root), 3) << "nothing for \"other\"";
  // A count of 2 shows that sub had no node when it was entered; it was made together with part,
  // once part was kept.
  EXPECT_EQ(KeepPartWalk::created, (std::vector<int32_t>{1, 2})) << "the top, then sub and part at once";
}

// A background load still pending when the library stops leaves a node
// showing the placeholder: the scenes go before the placeholder model.
TEST_F(SceneTest, ANodeStillShowingThePlaceholderAtShutdown) {
  TvrModel* assy = make(u"assy");
  TvrModel* part = make(u"part");
  TvrMdlref* r = place(assy, part, 1);
  TvrScene* scene = nullptr;
  ASSERT_EQ(TvrSceneCreate(u"s", &scene), TVR_OK);
  TvrNode* top = nullptr;
  ASSERT_EQ(TvrNodeCreateChild(scene->root, nullptr, nullptr, scheme_of(assy), &top), TVR_OK);
  auto* placeholder = static_cast<TvrModel*>(itvrGetContext()->placeholder_model);
  TvrNode* waiting = nullptr;
  // The reference leads to part while the node shows the placeholder's scheme, which is the state
  // of a node whose load has not finished.
  ASSERT_EQ(TvrNodeCreateChild(top, r, nullptr, scheme_of(placeholder), &waiting), TVR_OK);
  EXPECT_EQ(top->placeholder_children, 1);
}  // the fixture stops the library with the node in place
