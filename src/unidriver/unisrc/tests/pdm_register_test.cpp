// Driver libraries loaded by path and bridges registered as location types.
#include "unidriver/unisrc/pdm_register.h"

#include <gtest/gtest.h>

#include <string>

#include "fileaccess/hfz.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_uni.h"
#include "basictk/unifiles/unidrive.h"
#include "ossvc/slots.h"
#include "unidriver/unisrc/pdm_location.h"
#include "unidriver/unisrc/tests/test_pdm_driver.h"

namespace {

// Location types the standard start-up leaves free.
constexpr int kSlot = HfzFavorites;
constexpr int kOtherSlot = HfzZip;

void setup_once() {
  static const bool done = [] {
    VykFile* any = nullptr;
    hfz_alloc_vyk_file(&any);
    hfz_free_vyk_file(&any);
    unifs_register_location();
    return true;
  }();
  (void)done;
}

std::u16string search_value(const char16_t* name) {
  const wchar16* v = vyk_search_component_get(name);
  return v ? std::u16string(v) : std::u16string();
}

class PdmRegister : public ::testing::Test {
 protected:
  void SetUp() override {
    setup_once();
  }
  void TearDown() override {
    for (int i = 1; i <= kPdmLocationSlots; ++i) pdm_location_unregister(i);
  }
  bool load(const char* prefix, PdmDriver** driver) {
    return pdm_location_load_driver(prefix, ZOM_UNISRC_TESTDRIVER, driver);
  }
  // The claim of a bridged location for a path, as the claim loop calls it.
  int claim(int slot, const char* path) {
    VykFile* f = nullptr;
    hfz_alloc_vyk_file(&f);
    f->location = slot;
    const char* colon = std::strchr(path, ':');
    const int rc = pdm_location_claim(f, path, colon, nullptr);
    hfz_free_vyk_file(&f);
    return rc;
  }
};

TEST_F(PdmRegister, LoadsFactoriesByPrefix) {
  PdmDriver* driver = nullptr;
  ASSERT_TRUE(load("tso", &driver));
  ASSERT_NE(driver, nullptr);
  driver->release();

  EXPECT_FALSE(load("tsonull", &driver));  // the factory answers none
  EXPECT_EQ(driver, nullptr);
  EXPECT_FALSE(load("absent", &driver));  // no such export
  EXPECT_FALSE(pdm_location_load_driver("tso", "/nonexistent/lib.so", &driver));
  // Only absolute paths are loaded.
  EXPECT_FALSE(pdm_location_load_driver("tso", "libunisrc_testdriver.so", &driver));
}

TEST_F(PdmRegister, RegistersTypeThatClaimsUnderItsRoot) {
  ASSERT_TRUE(pdm_location_load_and_register(kSlot, "tso", ZOM_UNISRC_TESTDRIVER, "net_drive", "Lib",
                                             nullptr, nullptr, 0));
  ASSERT_NE(pdm_location_in_slot(kSlot), nullptr);
  EXPECT_TRUE(hfz_loc_type_is_registered(kSlot));
  EXPECT_EQ(search_value(u"PDM_WORKSPACE"), u"tso://root");

  EXPECT_EQ(claim(kSlot, "tso://root"), HFZ_E_NO_ERROR);
  EXPECT_EQ(claim(kSlot, "tso://root/sub/a.prt"), HFZ_E_NO_ERROR);
  // Accepted by the universal claim but outside the root text.
  EXPECT_EQ(claim(kSlot, "tso://rootmost/a.prt"), HFZ_E_INVALID_INPUT);
  EXPECT_EQ(claim(kSlot, "tso://other/a.prt"), HFZ_E_INVALID_INPUT);
  // A slot without a bridge claims nothing.
  EXPECT_EQ(claim(kOtherSlot, "tso://root/a.prt"), HFZ_E_INVALID_INPUT);

  // The claim loop reaches the bridged type.
  VykFile* f = hfz_new_from_path("tso://root/sub");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->location, kSlot);
  EXPECT_TRUE(hfz_is_directory(f));
  hfz_free_vyk_file(&f);

  EXPECT_TRUE(pdm_location_unregister(kSlot));
  EXPECT_EQ(pdm_location_in_slot(kSlot), nullptr);
  EXPECT_FALSE(pdm_location_unregister(kSlot));
  // The type keeps only its claim, which finds no bridge now.
  EXPECT_EQ(claim(kSlot, "tso://root/sub/a.prt"), HFZ_E_INVALID_INPUT);
  f = hfz_new_from_path("tso://root/sub");
  if (f) {
    EXPECT_NE(f->location, kSlot);
  }
  hfz_free_vyk_file(&f);
}

TEST_F(PdmRegister, TakenSlotAndNullDriver) {
  ASSERT_TRUE(pdm_location_load_and_register(kSlot, "tso", ZOM_UNISRC_TESTDRIVER, "k", "t", nullptr,
                                             nullptr, 5));
  PdmLocation* first = pdm_location_in_slot(kSlot);

  auto* second = new TestPdmDriver("tpdm2");
  EXPECT_FALSE(pdm_location_register(kSlot, "tpdm2", second, "k", "t", nullptr, nullptr, 5));
  EXPECT_EQ(pdm_location_in_slot(kSlot), first);
  EXPECT_EQ(second->releases, 0);  // nothing was built over it
  EXPECT_TRUE(second->calls.empty());
  delete second;

  EXPECT_FALSE(pdm_location_register(kOtherSlot, "tnull", nullptr, "k", "t", nullptr, nullptr, 0));
  EXPECT_EQ(pdm_location_in_slot(kOtherSlot), nullptr);
}

TEST_F(PdmRegister, SlotIndexesAndSearchKinds) {
  vyk_search_component_set_simple(u"PDM_COMMONSPACE", u"");
  vyk_search_component_set_simple(u"PDM_WORKSPACE", u"");
  // Index 0: the drive alone; kind 7 points the common-space key at the root.
  auto* drive = new TestPdmDriver("tzero");
  ASSERT_TRUE(pdm_location_register(0, "tzero", drive, "k", "t", nullptr, nullptr, 7));
  EXPECT_EQ(search_value(u"PDM_COMMONSPACE"), u"ui ");
  for (int i = 1; i <= kPdmLocationSlots; ++i) EXPECT_EQ(pdm_location_in_slot(i), nullptr);
  zizCSBuf local;
  uniDrive* found = uni_find_drive("tzero://x", local);
  ASSERT_NE(found, nullptr);
  delete found;  // removes the drive and releases its driver
  EXPECT_EQ(drive->releases, 1);
  delete drive;

  // Above the table: refused before anything is built.
  auto* high = new TestPdmDriver("thigh");
  EXPECT_FALSE(pdm_location_register(12, "thigh", high, "k", "t", nullptr, nullptr, 0));
  EXPECT_TRUE(high->calls.empty());
  delete high;
  EXPECT_FALSE(pdm_location_unregister(0));
  EXPECT_FALSE(pdm_location_unregister(12));

  // Any other kind sets no key.
  auto* other = new TestPdmDriver("tother");
  ASSERT_TRUE(pdm_location_register(0, "tother", other, "k", "t", nullptr, nullptr, 3));
  EXPECT_EQ(search_value(u"PDM_WORKSPACE"), u"");
  EXPECT_EQ(search_value(u"PDM_COMMONSPACE"), u"ui ");
  delete uni_find_drive("tother://x", local);
  delete other;
}

TEST_F(PdmRegister, RootThatIsNotAFolderDeletesTheBridge) {
  EXPECT_FALSE(pdm_location_load_and_register(kSlot, "tsofile", ZOM_UNISRC_TESTDRIVER, "k", "t",
                                              nullptr, nullptr, 0));
  EXPECT_EQ(pdm_location_in_slot(kSlot), nullptr);
  EXPECT_EQ(claim(kSlot, "tsofile://root"), HFZ_E_INVALID_INPUT);
  zizCSBuf local;
  EXPECT_EQ(uni_find_drive("tsofile://root", local), nullptr);  // the drive went with it
}

}  // namespace
