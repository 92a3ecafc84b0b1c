// The adaptor's registries, without a VM: factories by type name and the
// module maps of enumeration classes.
#include <gtest/gtest.h>

#include "zaz/cipstd/xrtti.h"
#include "zaz/jniadapts/jniutils.h"

namespace {

// The tests drive the two shared registries through their public calls. Factories are told apart
// by address and never called here, so the stubs can return null. Entries outlive the test that
// made them, which is why the tests use separate names.
jobject firstFactory(JNIEnv*, xrcptr) { return nullptr; }
jobject secondFactory(JNIEnv*, xrcptr) { return nullptr; }

TEST(JniClassRegistry, LaterRegistrationReplacesAndNamesAreExact) {
  jniClassRegistry& r = jniClassRegistry::instance();
  r.set("test::Replaced", &firstFactory);
  r.set("test::Replaced", &secondFactory);
  jniFactory f = nullptr;
  ASSERT_TRUE(r.get("test::Replaced", &f));
  EXPECT_EQ(f, &secondFactory);
  // A change of case, a name one character short and a null name must each miss.
  EXPECT_FALSE(r.get("test::replaced", &f));
  EXPECT_FALSE(r.get("test::Replace", &f));
  EXPECT_FALSE(r.get(nullptr, &f));
}

TEST(JniClassRegistry, WrapperTypesAreRegisteredOnce) {
  jniRegisterWrapperFactories();
  // This stub replaces the wrapper's own factory; if the next call registered again, the
  // comparison below would fail.
  jniClassRegistry::instance().set("boolseq", &firstFactory);
  jniRegisterWrapperFactories();  // a second call leaves later registrations alone
  jniFactory replaced = nullptr;
  ASSERT_TRUE(jniClassRegistry::instance().get("boolseq", &replaced));
  EXPECT_EQ(replaced, &firstFactory);
  const char* const kTypes[] = {"intseq", "stringdict", "ciplib::XException", "ciplib::XConnectionClosed"};
  for (const char* t : kTypes) {
    SCOPED_TRACE(t);
    jniFactory f = nullptr;
    EXPECT_TRUE(jniClassRegistry::instance().get(t, &f));
    EXPECT_NE(f, nullptr);
  }
}

const char* const kNames[] = {"A", "B"};

TEST(JniEnumClassRegistry, MapsAreAddedOnceAndSearchedInAddressOrder) {
  static xrttienum* first = new xrttienum("Test::First", 2, kNames);
  static xrttienum* second = new xrttienum("Test::Second", 2, kNames);
  // Static because the registry keeps using the maps by address; one array also fixes their order,
  // maps[0] below maps[1].
  static jniEnumModuleMap maps[2];
  EXPECT_TRUE(maps[0].add(first, "pkg/First"));
  EXPECT_FALSE(maps[0].add(first, "pkg/Other"));
  // Duplicates are refused per map, so a second map may hold the same type.
  EXPECT_TRUE(maps[1].add(first, "pkg/Shadowed"));
  EXPECT_TRUE(maps[1].add(second, "pkg/Second"));
  jniEnumClassRegistry& r = jniEnumClassRegistry::instance();
  // The higher address goes in first: a search in insertion order would find pkg/Shadowed.
  EXPECT_TRUE(r.addModuleMap(&maps[1]));
  EXPECT_TRUE(r.addModuleMap(&maps[0]));
  EXPECT_FALSE(r.addModuleMap(&maps[1]));
  EXPECT_STREQ(jniEnumClassName(first), "pkg/First");  // the map at the lower address
  // Only maps[1] holds this type, so the search must continue past maps[0].
  EXPECT_STREQ(jniEnumClassName(second), "pkg/Second");
  static xrttienum* unknown = new xrttienum("Test::Unknown", 2, kNames);
  EXPECT_EQ(jniEnumClassName(unknown), nullptr);
}

}  // namespace
