// Lights: numbers, names, kinds and their rules, geometry, parents.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/appearance/tvr_light.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"

namespace {

// Checks how lights are numbered, named, listed and restricted by their kind. Each test starts
// with a fresh view whose studio is the usual parent for new lights. Lights are then reached in
// several ways: by the returned pointer, by name, by number or through a list, and the answers
// must agree. Lights outlive their parents, so one test deletes the view itself and clears the
// pointer to keep teardown from deleting it again.
class LightTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    ASSERT_EQ(itvrViewCreate(u"front", &view_), TVR_OK);
    studio_ = view_->studio;
  }
  void TearDown() override {
    if (view_) {
      EXPECT_EQ(itvrViewDelete(view_), TVR_OK);
    }
    LibraryTest::TearDown();
  }
  // Uses EXPECT, as ASSERT cannot be used in a function that returns a value. The caller gets the
  // pointer even if creation failed.
  TvrLight* point(const char16_t* name) {
    const double at[3] = {1, 2, 3};
    TvrLight* l = nullptr;
    EXPECT_EQ(TvrPointLightCreate(studio_, name, at, &l), TVR_OK);
    return l;
  }
  TvrView* view_ = nullptr;
  TvrStudio* studio_ = nullptr;
};

TEST_F(LightTest, NumbersAreTheSmallestFreeOnes) {
  TvrLight* a = point(u"A");
  TvrLight* b = point(u"B");
  TvrLight* c = point(u"C");
  EXPECT_EQ(a->number, 0);
  EXPECT_EQ(b->number, 1);
  EXPECT_EQ(c->number, 2);
  EXPECT_EQ(TvrLightDelete(b), TVR_OK);
  TvrLight* d = point(u"D");
  // Number 1 became free when b was deleted and is used again before 3, so a number identifies a
  // light only while that light exists.
  EXPECT_EQ(d->number, 1);
  TvrLight* found = nullptr;
  EXPECT_EQ(itvrLightFindByNumber(1, &found), TVR_OK);
  EXPECT_EQ(found, d);
  // The property container's light flags find a light's bit by its number.
  TvrPropContainer* pc = nullptr;
  ASSERT_EQ(itvrPCOfObject(studio_, &pc), TVR_OK);
  // This light has the reused number 1, so the flag must go to the new holder of that number.
  EXPECT_EQ(TvrPCSetLightFlag(studio_, d, 1, 0, 1), TVR_OK);
}

TEST_F(LightTest, NamesAreLowerCaseAndUnique) {
  TvrLight* a = point(u"Key");
  wchar16 name[80] = {};
  ASSERT_EQ(TvrLightGetName(a, name), TVR_OK);
  EXPECT_EQ(std::u16string(name), u"key");
  // Starts out non-null, so the null afterwards shows that a failed creation clears its output.
  TvrLight* other = a;
  EXPECT_EQ(TvrAmbientLightCreate(studio_, u"KEY", &other), TVR_EXISTS);
  EXPECT_EQ(other, nullptr);
  // One character too many: names fit a buffer of 80 with the terminator, which leaves 79.
  std::u16string long_name(80, u'x');
  struct Case {
    const char* name;
    const char16_t* text;
    TvrStatus find, create;
  } const kNames[] = {
      {"null", nullptr, TVR_INVALID, TVR_INVALID},
      {"empty", u"", TVR_INVALID, TVR_INVALID},
      {"80 characters", long_name.c_str(), TVR_INVALID, TVR_INVALID},
      {"absent", u"fill", TVR_NOT_FOUND, TVR_OK},
  };
  for (const Case& c : kNames) {
    SCOPED_TRACE(c.name);
    TvrLight* l = a;
    EXPECT_EQ(TvrLightFind(c.text, &l), c.find);
    // The output is checked to be null for a name that is valid but absent; for an invalid name it
    // is left open.
    if (c.find != TVR_INVALID) {
      EXPECT_EQ(l, nullptr);
    }
    // The last row really creates "fill", which the rename further down needs for its clash.
    EXPECT_EQ(TvrAmbientLightCreate(studio_, c.text, &l), c.create);
  }
  TvrLight* found = nullptr;
  // A null first argument is accepted, and the search ignores case just as creation does.
  EXPECT_EQ(TvrLightMgrFind(nullptr, u"KEY", &found), TVR_OK);
  EXPECT_EQ(found, a);
  EXPECT_EQ(TvrLightFind(u"key", nullptr), TVR_NULL_OUTPUT);

  int32_t changes = a->hh.hdr.change_count;
  EXPECT_EQ(TvrLightSetName(a, u"fill"), TVR_EXISTS);
  EXPECT_EQ(TvrLightSetName(a, u""), TVR_INVALID);
  EXPECT_EQ(TvrLightSetName(a, u"Rim"), TVR_OK);
  EXPECT_EQ(a->hh.hdr.change_count, changes);  // a rename counts no change
  EXPECT_EQ(TvrLightFind(u"rim", &found), TVR_OK);
  // The hash is the exclusive or of the lower-case characters, so it must be renewed on a rename:
  // 0x72 ^ 0x69 ^ 0x6d = 0x76.
  EXPECT_EQ(a->name_hash, static_cast<uint8_t>('r' ^ 'i' ^ 'm'));
  EXPECT_EQ(TvrLightSetName(nullptr, u"x"), TVR_FAILED);
  EXPECT_EQ(TvrLightSetName(reinterpret_cast<TvrLight*>(studio_), u"x"), TVR_WRONG_TYPE);
}

TEST_F(LightTest, ParentsMustBeStudiosScenesRoomsOrCameras) {
  TvrScene* scene = nullptr;
  ASSERT_EQ(TvrSceneCreate(u"main", &scene), TVR_OK);
  TvrLight* l = nullptr;
  EXPECT_EQ(TvrAmbientLightCreate(studio_, u"s", &l), TVR_OK);
  EXPECT_EQ(TvrAmbientLightCreate(scene, u"sc", &l), TVR_OK);
  EXPECT_EQ(TvrAmbientLightCreate(view_->room, u"r", &l), TVR_OK);
  EXPECT_EQ(TvrAmbientLightCreate(view_->cameras[0], u"c", &l), TVR_OK);
  EXPECT_EQ(TvrAmbientLightCreate(view_->picture, u"p", &l), TVR_WRONG_TYPE);
  EXPECT_EQ(TvrAmbientLightCreate(nullptr, u"n", &l), TVR_FAILED);
  EXPECT_EQ(TvrAmbientLightCreate(studio_, u"o", nullptr), TVR_NULL_OUTPUT);
  int32_t count = 0;
  TvrArray lights = nullptr;
  // A null parent lists every light. Four were accepted above, and the refused creations added
  // none.
  EXPECT_EQ(TvrLightMgrGetLights(nullptr, &count, &lights), TVR_OK);
  EXPECT_EQ(count, 4);
  TvrArrayFree(&lights);
  EXPECT_EQ(TvrLightMgrGetLights(view_->picture, &count, &lights), TVR_OK);
  EXPECT_EQ(count, 0);
  // With no matches the array stays null, so there is nothing to free.
  EXPECT_EQ(lights, nullptr);
  EXPECT_EQ(TvrLightMgrGetAllLights(&count, &lights), TVR_OK);
  EXPECT_EQ(count, 4);
  TvrArrayFree(&lights);
  EXPECT_EQ(TvrLightMgrGetAllLights(nullptr, &lights), TVR_NULL_OUTPUT);

  // Deleting a parent leaves its lights listed, without a parent.
  TvrLight* of_scene = nullptr;
  // The pointer is fetched before the scene goes, so the light can be examined afterwards.
  ASSERT_EQ(TvrLightFind(u"sc", &of_scene), TVR_OK);
  EXPECT_EQ(TvrSceneDelete(scene), TVR_OK);
  EXPECT_EQ(of_scene->hh.p_host_object, nullptr);
  ASSERT_EQ(itvrViewDelete(view_), TVR_OK);
  // Tells TearDown that the view is already gone.
  view_ = nullptr;
  EXPECT_EQ(TvrLightMgrGetLights(nullptr, &count, nullptr), TVR_OK);
  EXPECT_EQ(count, 4);
  for (const char16_t* n : {u"s", u"r", u"c"}) {
    ASSERT_EQ(TvrLightFind(n, &l), TVR_OK);
    EXPECT_EQ(l->hh.p_host_object, nullptr);
  }
}

TEST_F(LightTest, KindsDecideWhatCanBeSet) {
  const double p[3] = {0, 0, 5}, t[3] = {0, 0, 0};
  TvrLight *amb = nullptr, *dir = nullptr, *pt = nullptr, *spot = nullptr;
  ASSERT_EQ(TvrAmbientLightCreate(studio_, u"amb", &amb), TVR_OK);
  ASSERT_EQ(TvrDirectionalLightCreate(studio_, u"dir", p, t, &dir), TVR_OK);
  ASSERT_EQ(TvrPointLightCreate(studio_, u"pt", p, &pt), TVR_OK);
  // 1.6 is just above half of pi, about 1.5708, the largest angle accepted.
  EXPECT_EQ(TvrSpotLightCreate(studio_, u"wide", p, t, 1.6, &spot), TVR_INVALID);
  // The refused spot light must not stay behind under its name.
  EXPECT_EQ(TvrLightFind(u"wide", &spot), TVR_NOT_FOUND);
  ASSERT_EQ(TvrSpotLightCreate(studio_, u"spot", p, t, 0.5, &spot), TVR_OK);
  const double q[3] = {1, 1, 1};
  // One row per kind, giving the status expected from each setter. An ambient light refuses a
  // position and a target with different statuses.
  struct Case {
    const char* name;
    TvrLight* light;
    TvrStatus position, target, local_mode;
    int16_t local_option;  // stored after setting 1
  } const kKinds[] = {
      {"ambient", amb, TVR_INVALID, TVR_WRONG_TYPE, TVR_WRONG_TYPE, 0},
      {"directional", dir, TVR_OK, TVR_OK, TVR_WRONG_TYPE, 0},
      {"point", pt, TVR_OK, TVR_WRONG_TYPE, TVR_OK, 1},
      {"spot", spot, TVR_OK, TVR_OK, TVR_OK, 1},
  };
  for (const Case& c : kKinds) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TvrLightSetPosition(c.light, q), c.position);
    EXPECT_EQ(TvrLightSetTarget(c.light, q), c.target);
    EXPECT_EQ(TvrLightSetLocalMode(c.light, 2), c.local_mode);
    // Succeeds for every kind, but the value is kept just for point and spot lights, so the status
    // alone does not show whether it took effect.
    EXPECT_EQ(TvrLightSetLocalOption(c.light, 1), TVR_OK);
    int16_t option = -1;
    EXPECT_EQ(TvrLightGetLocalOption(c.light, &option), TVR_OK);
    EXPECT_EQ(option, c.local_option);
    EXPECT_EQ(TvrLightSetPosition(c.light, nullptr), TVR_INVALID);
    // A null target gives TVR_INVALID even for kinds that have no target, so the pointer is
    // checked before the kind.
    EXPECT_EQ(TvrLightSetTarget(c.light, nullptr), TVR_INVALID);
  }
  EXPECT_EQ(TvrLightSetLocalMode(pt, 3), TVR_FAILED);
  EXPECT_EQ(TvrLightSetLocalMode(pt, -1), TVR_FAILED);

  // Value rules of the other settings.
  for (int32_t space : {10, 15, 20, 30}) EXPECT_EQ(TvrLightSetMode(pt, space), TVR_OK);
  EXPECT_EQ(TvrLightSetMode(pt, 25), TVR_WRONG_TYPE);
  int32_t space = 0;
  EXPECT_EQ(TvrLightGetMode(pt, &space), TVR_OK);
  // The refused 25 left the last accepted value in place.
  EXPECT_EQ(space, 30);
  EXPECT_EQ(TvrLightSetConeAngle(pt, -0.1), TVR_INVALID);
  // The upper bound is included, and a point light accepts the angle as well.
  EXPECT_EQ(TvrLightSetConeAngle(pt, kTvrHalfPi), TVR_OK);
  EXPECT_EQ(TvrLightSetSecondAngle(pt, 1.6), TVR_INVALID);
  EXPECT_EQ(TvrLightSetLevel(pt, 100.5), TVR_INVALID);
  EXPECT_EQ(TvrLightSetLevel(pt, 100.0), TVR_OK);
  int16_t v = 0;
  EXPECT_EQ(TvrLightSetOption(pt, 7), TVR_OK);
  EXPECT_EQ(TvrLightGetOption(pt, &v), TVR_OK);
  // The option is not stored raw: 7 reads back as 1. The on switch turns 2 into 0, so a nonzero
  // value does not always switch a light on.
  EXPECT_EQ(v, 1);
  EXPECT_EQ(TvrLightSetOn(pt, 2), TVR_OK);
  EXPECT_EQ(TvrLightGetOn(pt, &v), TVR_OK);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(TvrLightSetTag(pt, -3), TVR_OK);
  EXPECT_EQ(TvrLightGetTag(pt, &v), TVR_OK);
  EXPECT_EQ(v, -3);
  double r = 0, b = 0;
  // Asking for no component at all is an error, while leaving out a single one is fine.
  EXPECT_EQ(TvrLightGetColor(pt, nullptr, nullptr, nullptr), TVR_NULL_OUTPUT);
  EXPECT_EQ(TvrLightSetColor(pt, 0.5, 2.0, -1.0), TVR_OK);  // no range check
  EXPECT_EQ(TvrLightGetColor(pt, &r, nullptr, &b), TVR_OK);
  EXPECT_EQ(r, 0.5);
  EXPECT_EQ(b, -1.0);
  double second = 0;
  EXPECT_EQ(TvrLightGetSecondAngle(amb, &second), TVR_OK);
  // Equal to pi / 8, which even an ambient light carries as its second angle.
  EXPECT_DOUBLE_EQ(second, 0.39269908169872414);
  EXPECT_EQ(TvrLightGetLevel(amb, nullptr), TVR_NULL_OUTPUT);
  int32_t kind = -1;
  EXPECT_EQ(itvrLightKindToIndex(4, &kind), TVR_OK);
  // Indices run one below the kinds: 4 becomes 3, and 5 is already out of range.
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(itvrLightKindToIndex(5, &kind), TVR_FAILED);
}

TEST_F(LightTest, DirectionsPointFromPositionToTarget) {
  const double p[3] = {0, 0, 5}, t[3] = {0, 3, 1};
  TvrLight* l = nullptr;
  ASSERT_EQ(TvrDirectionalLightCreate(studio_, u"d", p, t, &l), TVR_OK);
  double d[3];
  ASSERT_EQ(TvrLightGetDirection(l, d), TVR_OK);
  EXPECT_DOUBLE_EQ(d[0], 0.0);
  // The difference (0, 3, -4) has length 5, which gives the unit vector (0, 0.6, -0.8).
  EXPECT_DOUBLE_EQ(d[1], 0.6);
  EXPECT_DOUBLE_EQ(d[2], -0.8);
  // A target on the position: the position rises 0.00001 in z, so the
  // direction is (0, 0, -1).
  const double same[3] = {2, 2, 2};
  ASSERT_EQ(TvrLightSetPosition(l, same), TVR_OK);
  // The clash arises here, not at the line above, since the target was still (0, 3, 1) when the
  // position moved.
  ASSERT_EQ(TvrLightSetTarget(l, same), TVR_OK);
  double pos[3];
  ASSERT_EQ(TvrLightGetPosition(l, pos), TVR_OK);
  EXPECT_DOUBLE_EQ(pos[2], 2.00001);
  ASSERT_EQ(TvrLightGetDirection(l, d), TVR_OK);
  EXPECT_NEAR(d[0], 0.0, 1e-12);
  EXPECT_NEAR(d[2], -1.0, 1e-12);
  // A point light has no target, so moving it gives it no direction.
  TvrLight* pt = point(u"p");
  ASSERT_EQ(TvrLightSetPosition(pt, same), TVR_OK);
  ASSERT_EQ(TvrLightGetDirection(pt, d), TVR_OK);
  // The squared length is 0, so a light without a target reports a zero vector and not a unit one.
  // Code that divides by its length must allow for that.
  EXPECT_EQ(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 0.0);
  // A refused setter counts a change and changes nothing else.
  int32_t changes = pt->hh.hdr.change_count;
  EXPECT_EQ(TvrLightSetLevel(pt, -1), TVR_INVALID);
  EXPECT_EQ(pt->hh.hdr.change_count, changes + 1);
  // The level was 0 from creation and stays so after the refusal.
  EXPECT_EQ(pt->level, 0.0);
}

}  // namespace
