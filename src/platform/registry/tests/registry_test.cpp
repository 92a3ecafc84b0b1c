/*
 * Tests the registry through its public calls, with the results checked both by reading back and
 * by looking at the files on disk. The fixture gives each RegistryTest its own empty store by
 * setting ZOM_REGISTRY_DIR, so no test depends on keys made by another. The last test stands
 * outside the fixture because it needs that variable unset. Sizes passed for text count the
 * terminating NUL, since the store keeps exactly the bytes it is given.
 */
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using RegistryTest = RegistryDirTest;

std::string read_sz(ZregKey k, const char* name) {
  char buf[64] = "";
  size_t size = sizeof buf;
  uint32_t type = 0;
  if (zreg_query_value(k, name, &type, buf, &size) != ZREG_OK) return "<none>";
  return std::string(buf, size);
}

TEST_F(RegistryTest, ValuesRoundTripWithTheirTypes) {
  ZregKey k = 0;
  int created = -1;
  ASSERT_EQ(zreg_create_key(ZREG_CURRENT_USER, "Software\\QOR\\app", 0, &k, &created), ZREG_OK);
  EXPECT_EQ(created, 1);
  uint32_t dw = 0x01020304;
  // A NUL and a line end inside the data would break a line-based file if the bytes were not
  // written as hex.
  const char bin[] = {'a', '\0', '\n', 'b'};
  ASSERT_EQ(zreg_set_value(k, "Text", ZREG_SZ, "hello", 6), ZREG_OK);
  ASSERT_EQ(zreg_set_value(k, "Count", ZREG_DWORD, &dw, 4), ZREG_OK);
  ASSERT_EQ(zreg_set_value(k, "Raw", ZREG_BINARY, bin, sizeof bin), ZREG_OK);
  ASSERT_EQ(zreg_set_value(k, nullptr, ZREG_EXPAND_SZ, "%path%", 7), ZREG_OK);
  ASSERT_EQ(zreg_close_key(k), ZREG_OK);

  // Opened again by another spelling, so the values below come from disk through a new handle.
  ASSERT_EQ(zreg_open_key(ZREG_CURRENT_USER, "SOFTWARE\\qor\\App", &k), ZREG_OK)
      << "key names ignore case";
  struct Case {
    const char* name;
    uint32_t type;
    std::string data;
  } const kCases[] = {
      {"text", ZREG_SZ, std::string("hello", 6)},
      {"COUNT", ZREG_DWORD, std::string("\x04\x03\x02\x01", 4)},
      {"Raw", ZREG_BINARY, std::string(bin, sizeof bin)},
      {"", ZREG_EXPAND_SZ, std::string("%path%", 7)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    char buf[32];
    size_t size = sizeof buf;
    uint32_t type = 0;
    ASSERT_EQ(zreg_query_value(k, c.name, &type, buf, &size), ZREG_OK);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(std::string(buf, size), c.data);
  }
  char name[16];
  size_t size = 0;
  ASSERT_EQ(zreg_enum_value(k, 0, name, sizeof name, nullptr, nullptr, &size), ZREG_OK);
  EXPECT_STREQ(name, "Text") << "enumeration keeps write order and the first spelling";
  // Four values were set, so index 4 is the first past the end.
  EXPECT_EQ(zreg_enum_value(k, 4, name, sizeof name, nullptr, nullptr, &size), ZREG_E_NO_MORE);
  EXPECT_EQ(zreg_close_key(k), ZREG_OK);
  EXPECT_EQ(zreg_close_key(k), ZREG_E_BAD_KEY);
}

TEST_F(RegistryTest, ReplacingDeletingAndShortBuffers) {
  ZregKey k = 0;
  ASSERT_EQ(zreg_create_key(ZREG_LOCAL_MACHINE, "a", 0, &k, nullptr), ZREG_OK);
  ASSERT_EQ(zreg_set_value(k, "v", ZREG_SZ, "one", 4), ZREG_OK);
  // "V" matches "v" and replaces it. That is why a single delete below leaves nothing behind.
  ASSERT_EQ(zreg_set_value(k, "V", ZREG_SZ, "second", 7), ZREG_OK);
  EXPECT_EQ(read_sz(k, "v"), std::string("second", 7));
  char small[3];
  size_t size = sizeof small;
  EXPECT_EQ(zreg_query_value(k, "v", nullptr, small, &size), ZREG_E_MORE_DATA);
  EXPECT_EQ(size, 7u) << "the needed size comes back";
  EXPECT_EQ(zreg_delete_value(k, "v"), ZREG_OK);
  EXPECT_EQ(zreg_delete_value(k, "v"), ZREG_E_NOT_FOUND);
  EXPECT_EQ(read_sz(k, "v"), "<none>");
  zreg_close_key(k);
  // "a" was made under the local machine hive only. k still holds the closed handle here, so the
  // zero checked next proves that a failed open clears it.
  ASSERT_EQ(zreg_open_key(ZREG_CURRENT_USER, "a", &k), ZREG_E_NOT_FOUND) << "hives are apart";
  EXPECT_EQ(k, 0u);
}

TEST_F(RegistryTest, KeysNestAndDeleteOnlyWhenEmpty) {
  ZregKey k = 0;
  ASSERT_EQ(zreg_create_key(ZREG_CURRENT_USER, "x\\y\\z", ZREG_OPT_VOLATILE, &k, nullptr),
            ZREG_OK);
  // Only the last key, z, carries the mark; the check on x at the end shows that the parents made
  // with it do not.
  EXPECT_EQ(zreg_key_is_volatile(k), 1);
  ASSERT_EQ(zreg_set_value(k, "n", ZREG_SZ, "1", 2), ZREG_OK);
  // Refused because z is still there, so keys must be deleted from the deepest up.
  EXPECT_EQ(zreg_delete_key(ZREG_CURRENT_USER, "x\\y"), ZREG_E_HAS_SUBKEYS);
  EXPECT_EQ(zreg_delete_key(ZREG_CURRENT_USER, "x\\y\\z"), ZREG_OK);
  EXPECT_EQ(read_sz(k, "n"), "<none>") << "a handle to a deleted key finds nothing";
  EXPECT_EQ(zreg_set_value(k, "n", ZREG_SZ, "1", 2), ZREG_E_NOT_FOUND);
  zreg_close_key(k);
  EXPECT_EQ(zreg_delete_key(ZREG_CURRENT_USER, "x\\y\\z"), ZREG_E_NOT_FOUND);
  EXPECT_EQ(zreg_delete_key(ZREG_CURRENT_USER, "x\\y"), ZREG_OK);
  ZregKey again = 0;
  int created = 0;
  ASSERT_EQ(zreg_create_key(ZREG_CURRENT_USER, "x", 0, &again, &created), ZREG_OK);
  // x outlived its children, so creating it again only opens it.
  EXPECT_EQ(created, 0);
  EXPECT_EQ(zreg_key_is_volatile(again), 0);
  zreg_close_key(again);
}

// Tries to leave the hive by way of the key name. Unescaped, "..\..\etc" would climb from
// store/current_user to an "etc" beside the store.
TEST_F(RegistryTest, BadNamesStayInsideTheStore) {
  struct Case {
    const char* subkey;
    int rc;
  } const kCases[] = {
      {"..", ZREG_OK},          // a key named "..", not the parent folder
      {"..\\..\\etc", ZREG_OK},
      {"a/b", ZREG_OK},         // a slash is part of the name
      {"a\\\\b", ZREG_E_INVALID},
      {"a\\", ZREG_E_INVALID},
      {"\\a", ZREG_E_INVALID},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.subkey);
    ZregKey k = 0;
    ASSERT_EQ(zreg_create_key(ZREG_CURRENT_USER, c.subkey, 0, &k, nullptr), c.rc);
    // The rejected names leave k at 0, so only real handles are used and closed.
    if (k != 0) {
      EXPECT_EQ(zreg_set_value(k, "v", ZREG_SZ, "x", 2), ZREG_OK);
      zreg_close_key(k);
    }
  }
  // Walks the store's parent folder, not the store, so that anything made outside it would show
  // up.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir_)) {
    std::string p = e.path().string();
    EXPECT_EQ(p.rfind(store(), 0), 0u) << p;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/etc"));
  // The null output pointer is reported before the bad handle is looked at.
  EXPECT_EQ(zreg_open_key(0x1234, "a", nullptr), ZREG_E_INVALID);
  ZregKey k = 0;
  // 0x1234 is only searched for in the handle table, never followed as a pointer.
  EXPECT_EQ(zreg_open_key(0x1234, "a", &k), ZREG_E_BAD_KEY);
}

TEST_F(RegistryTest, StoreIsTheOwnersOnly) {
  ZregKey k = 0;
  ASSERT_EQ(zreg_create_key(ZREG_LOCAL_MACHINE, "Software\\QOR\\volatile_portmap",
                            ZREG_OPT_VOLATILE, &k, nullptr),
            ZREG_OK);
  uint32_t port = 7;
  ASSERT_EQ(zreg_set_value(k, "rpc:1:2", ZREG_DWORD, &port, 4), ZREG_OK);
  zreg_close_key(k);
  int checked = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(store())) {
    struct stat st;
    ASSERT_EQ(lstat(e.path().c_str(), &st), 0);
    // 077 covers the group and other bits, so both 0700 folders and 0600 files pass.
    EXPECT_EQ(st.st_mode & 077, 0u) << e.path();
    ++checked;
  }
  // Keeps the loop from passing on an empty store. The hive, three key folders, the lock, the mark
  // and the value file make seven entries.
  EXPECT_GT(checked, 3);
}

TEST_F(RegistryTest, DamagedValueFileLosesOnlyItsBrokenLines) {
  ZregKey k = 0;
  ASSERT_EQ(zreg_create_key(ZREG_CURRENT_USER, "d", 0, &k, nullptr), ZREG_OK);
  ASSERT_EQ(zreg_set_value(k, "good", ZREG_SZ, "ok", 3), ZREG_OK);
  {
    // Appends behind the registry's back, after the good line. The path uses the lower-cased
    // folder names.
    std::ofstream f(store() + "/current_user/d/#values", std::ios::app);
    f << "zz 1 00\n"           // bad hex
      << "61 x 00\n"           // bad type
      << "62 99999999999 00\n" // type too wide
      << "6263\n"              // no fields
      << "63 1 6";             // odd data, no line end
  }
  EXPECT_EQ(read_sz(k, "good"), std::string("ok", 3));
  char name[8];
  size_t size = 0;
  // Index 0 is "good", so NO_MORE at 1 shows that none of the five damaged lines became a value.
  EXPECT_EQ(zreg_enum_value(k, 1, name, sizeof name, nullptr, nullptr, &size), ZREG_E_NO_MORE);
  zreg_close_key(k);
}

// A plain TEST, because the fixture would set the variable. Creating, writing and reading each
// fail on the missing store before they look for a key or value.
TEST(RegistryNoStore, AnswersUnavailableWithoutTheDirectory) {
  unsetenv("ZOM_REGISTRY_DIR");
  ZregKey k = 0;
  EXPECT_EQ(zreg_create_key(ZREG_CURRENT_USER, "a", 0, &k, nullptr), ZREG_E_UNAVAILABLE);
  EXPECT_EQ(zreg_set_value(ZREG_CURRENT_USER, "v", ZREG_SZ, "x", 2), ZREG_E_UNAVAILABLE);
  size_t size = 0;
  EXPECT_EQ(zreg_query_value(ZREG_CURRENT_USER, "v", nullptr, nullptr, &size), ZREG_E_UNAVAILABLE);
}

}  // namespace
