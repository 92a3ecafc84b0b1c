// Registration into a temporary registry folder and the core version text.
#include <gtest/gtest.h>

#include <string>

#include "control/coreversion.h"
#include "control/registration.h"
#include "platform/mfc/mfc.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_fixture.h"

namespace {

// Reads one text value and answers a marker in angle brackets when a step fails, so a failed
// comparison shows whether the key, the value or the type was wrong. A null name reads the key's
// default value.
std::string text_value(ZregKey root, const char* path, const char* name) {
  ZregKey k = 0;
  if (zreg_open_key(root, path, &k) != ZREG_OK) return "<no key>";
  char buf[256] = "";
  // Goes in as the capacity of buf.
  size_t size = sizeof buf;
  uint32_t type = 0;
  int rc = zreg_query_value(k, name, &type, buf, &size);
  zreg_close_key(k);
  if (rc != ZREG_OK) return "<no value>";
  // A value of another type must not pass as text, even if its bytes happen to match.
  return type == ZREG_SZ ? std::string(buf) : "<not text>";
}

// Opening is the whole test; the key is closed again at once so that no handle outlives the call.
bool has_key(ZregKey root, const char* path) {
  ZregKey k = 0;
  if (zreg_open_key(root, path, &k) != ZREG_OK) return false;
  zreg_close_key(k);
  return true;
}

using Registration = RegistryDirTest;

// In the two valid codes the last digit is the revision and the digits before it, without leading
// zeros, are the build: 2026515 ends in 2651 and 5, and 2002380 in 0238 and 0.
TEST(CoreVersion, BuildCodeReadsAsThreeNumbers) {
  struct Case {
    const char* code;
    const char* text;  // null: no version text
    int build, revision;
  } cases[] = {
      {"2002380", "2.0.238.0", 238, 0},
      {"2026515", "2.0.2651.5", 2651, 5},
      {"INVALID", nullptr, -1, -1},
      {"200238", nullptr, -1, -1},  // the digit is missing
      {"", nullptr, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    CoreVersion v = getCoreVersionOf(c.code);
    // Major and minor are 2 and 0 even for a code that can't be read; only build and revision turn
    // to -1.
    EXPECT_EQ(v.major, 2);
    EXPECT_EQ(v.minor, 0);
    EXPECT_EQ(v.build, c.build);
    EXPECT_EQ(v.revision, c.revision);
    // Starts out non-empty so that the check below proves that a failed call empties the buffer
    // rather than leaving it alone.
    char text[32] = "x";
    EXPECT_EQ(getCoreVersionTextOf(c.code, text, sizeof text), c.text != nullptr);
    EXPECT_STREQ(text, c.text ? c.text : "");
  }
  // This core's build code is the core runtime's.
  ASSERT_NE(getCoreVersionText(), nullptr);
  EXPECT_STREQ(getCoreVersionText(), "2.0.238.0");
}

TEST_F(Registration, MimeTypeExtensionAndFullPageTwiceGiveTheSameKeys) {
  ZregKey cls = 0;
  // The full-page key lies below the control's class key, and ctl_register_mime reports failure
  // when that class key is absent, as the next test shows. So the class key is made first.
  ASSERT_EQ(zreg_create_key(ZREG_CLASSES_ROOT, "CLSID\\{" QJ_CLSID_CONTROL "}", 0, &cls, nullptr),
            ZREG_OK);
  zreg_close_key(cls);
  // The second round runs over the keys of the first, which must neither fail nor change a value.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_TRUE(ctl_register_mime());
    const char* mime = "MIME\\DataBase\\Content Type\\application/x-qor-part";
    EXPECT_EQ(text_value(ZREG_CLASSES_ROOT, mime, "Extension"), ".prt");
    EXPECT_EQ(text_value(ZREG_CLASSES_ROOT, mime, "CLSID"), "{" QJ_CLSID_CONTROL "}");
    EXPECT_EQ(text_value(ZREG_CLASSES_ROOT, ".prt", "Content Type"), "application/x-qor-part");
    EXPECT_TRUE(has_key(ZREG_CLASSES_ROOT,
                        "CLSID\\{" QJ_CLSID_CONTROL "}\\EnableFullPage\\.prt"));
  }
}

// With no class key the call returns false and names the MIME type on stderr, but the failure does
// not undo or prevent the entry for the file extension.
TEST_F(Registration, MimeWithoutTheClassKeyReportsAndKeepsTheRest) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ctl_register_mime());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Could not register Vistrel Raredud for mime type application/x-qor-part"),
            std::string::npos);
  EXPECT_EQ(text_value(ZREG_CLASSES_ROOT, ".prt", "Content Type"), "application/x-qor-part");
}

TEST_F(Registration, VersionUnderBothRootsAndGoneAfterUnregistering) {
  // A null version writes nothing. This comes first, while no earlier call can have left the key
  // behind.
  ctl_register_version(nullptr);
  EXPECT_FALSE(has_key(ZREG_LOCAL_MACHINE, QJ_VERSION_KEY));
  ctl_register_version("2.0.238.0");
  ctl_register_version("2.0.238.0");
  EXPECT_EQ(text_value(ZREG_LOCAL_MACHINE, QJ_VERSION_KEY, "version"), "2.0.238.0");
  EXPECT_EQ(text_value(ZREG_CURRENT_USER, QJ_VERSION_KEY, "version"), "2.0.238.0");
  ctl_unregister_version();
  EXPECT_FALSE(has_key(ZREG_LOCAL_MACHINE, QJ_VERSION_KEY));
  EXPECT_FALSE(has_key(ZREG_CURRENT_USER, QJ_VERSION_KEY));
  // Unregistering takes the version key away but leaves this key of the current user standing.
  EXPECT_TRUE(has_key(ZREG_CURRENT_USER, "Software\\QOR"));
}

}  // namespace

namespace {

TEST_F(Registration, ServerRegistersEverythingTwiceAlikeAndUnregistersTheClass) {
  // The expected library path is asked for at run time. The string has to outlive path, which
  // points into it and is used by the table in both rounds.
  std::string module = AfxGetModulePath();
  const char* path = module.c_str();
  const std::string cls = "CLSID\\{" QJ_CLSID_CONTROL "}";
  // No unregistering happens between the rounds, so the second one checks that registering over a
  // complete registration gives the same values.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(ctl_register_server(), S_OK);
    // A null name stands for the key's default value. The last two rows expect the same version
    // under both the machine's and the user's root.
    struct Case {
      ZregKey root;
      std::string key;
      const char* name;
      const char* value;
    } cases[] = {
        {ZREG_CLASSES_ROOT, cls, nullptr, "Vistrel Raredud"},
        {ZREG_CLASSES_ROOT, cls + "\\ProgID", nullptr, QJ_PROGID_CONTROL},
        {ZREG_CLASSES_ROOT, cls + "\\InprocServer32", nullptr, path},
        {ZREG_CLASSES_ROOT, cls + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {ZREG_CLASSES_ROOT, cls + "\\MiscStatus\\1", nullptr, "131473"},
        {ZREG_CLASSES_ROOT, cls + "\\TypeLib", nullptr, "{" QJ_LIBID "}"},
        {ZREG_CLASSES_ROOT, cls + "\\Version", nullptr, "2.0"},
        {ZREG_CLASSES_ROOT, QJ_PROGID_CONTROL "\\CLSID", nullptr, "{" QJ_CLSID_CONTROL "}"},
        {ZREG_CLASSES_ROOT, "CLSID\\{" QJ_CLSID_PROPPAGE "}", nullptr, "Vistrel Raredud Property Page"},
        {ZREG_CLASSES_ROOT, "TypeLib\\{" QJ_LIBID "}\\2.0", nullptr, "QJactiveX ActiveX Control module"},
        {ZREG_CLASSES_ROOT, "Component Categories\\{" QJ_CATID_SAFE_INIT "}", "409",
         "Controls safely initializable from persistent data"},
        {ZREG_CLASSES_ROOT, "Component Categories\\{" QJ_CATID_SAFE_SCRIPT "}", "409",
         "Controls safely scriptable"},
        {ZREG_CLASSES_ROOT, "MIME\\DataBase\\Content Type\\application/x-qor-part", "CLSID",
         "{" QJ_CLSID_CONTROL "}"},
        {ZREG_CLASSES_ROOT, ".prt", "Content Type", "application/x-qor-part"},
        {ZREG_LOCAL_MACHINE, QJ_VERSION_KEY, "version", "2.0.238.0"},
        {ZREG_CURRENT_USER, QJ_VERSION_KEY, "version", "2.0.238.0"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.key);
      EXPECT_EQ(text_value(c.root, c.key.c_str(), c.name), c.value);
    }
    // These keys carry their meaning by being there, so only their presence is checked.
    EXPECT_TRUE(has_key(ZREG_CLASSES_ROOT, (cls + "\\Control").c_str()));
    EXPECT_TRUE(has_key(ZREG_CLASSES_ROOT, (cls + "\\EnableFullPage\\.prt").c_str()));
    EXPECT_TRUE(has_key(ZREG_CLASSES_ROOT,
                        (cls + "\\Implemented Categories\\{" QJ_CATID_SAFE_INIT "}").c_str()));
    EXPECT_TRUE(has_key(ZREG_CLASSES_ROOT,
                        (cls + "\\Implemented Categories\\{" QJ_CATID_SAFE_SCRIPT "}").c_str()));
  }
  // The class finds its library through the com layer's lookup.
  CLSID found{};
  // Must run before the unregistering below, which removes the ProgID key that leads to the class
  // id.
  EXPECT_EQ(com_clsid_from_progid(QJ_PROGID_CONTROL, &found), S_OK);
  EXPECT_EQ(found, CLSID_QJactiveXCtrl);

  ASSERT_EQ(ctl_unregister_server(), S_OK);
  EXPECT_FALSE(has_key(ZREG_CLASSES_ROOT, cls.c_str()));
  EXPECT_FALSE(has_key(ZREG_CLASSES_ROOT, QJ_PROGID_CONTROL));
  EXPECT_FALSE(has_key(ZREG_CLASSES_ROOT, "TypeLib\\{" QJ_LIBID "}\\2.0"));
  EXPECT_FALSE(has_key(ZREG_LOCAL_MACHINE, QJ_VERSION_KEY));
  EXPECT_FALSE(has_key(ZREG_CURRENT_USER, QJ_VERSION_KEY));
  // The extension and the MIME type survive the unregistering; only the class, its ProgID, the
  // type library and the version are gone.
  EXPECT_EQ(text_value(ZREG_CLASSES_ROOT, ".prt", "Content Type"), "application/x-qor-part");
  EXPECT_TRUE(has_key(ZREG_CLASSES_ROOT, "MIME\\DataBase\\Content Type\\application/x-qor-part"));
}

// Uses no registry fixture and clears the folder variable, so there is no store to write to. Both
// directions answer with the type library's error, which shows that this step comes before the
// others and ends the call.
TEST(RegistrationNoStore, TypeLibraryFailureStopsFirst) {
  unsetenv("ZOM_REGISTRY_DIR");
  EXPECT_EQ(ctl_register_server(), SELFREG_E_TYPELIB);
  EXPECT_EQ(ctl_unregister_server(), SELFREG_E_TYPELIB);
}

}  // namespace
