// Saved fonts: fonts in persist tables and their data beside them, read
// back into a fresh library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fontwrite.h"
#include "ossvc/config_services.h"
#include "ossvc/slots.h"
#include "tvr/tvrtoolkit/text/tvr_font.h"
#include "tvr/tvrtoolkit/scene/tvr_persist.h"
#include "tvr/tvrtoolkit/text/tvr_text.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_startup.h"
#include "ugc/ugc_tag.h"

namespace {

// These tests write a stroke font and a TrueType font into a ugc file through a persist manager,
// then check what the file holds or what a restarted library gets back from it. Writing goes in a
// fixed order: set the quota, write each table, save the fonts' data, close the file. Reading
// mirrors it: the tables first, which make the fonts known by name, and then the data that belongs
// to them. Font pointers taken before a restart are not used after it; the tests find the fonts
// again by logical name.
std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class FontPersist : public LibraryTest {
 protected:
  // The configuration services and the CURRENT_DIR slot are in place before the base class starts
  // the library. The three font files must exist before a test calls TvrFontCreate; sample.ndx
  // only names sample.fnt, so the stroke font needs both of them.
  void SetUp() override {
    ugc_startup();
    ugc_set_error(0);
    ossvc_config_install();
    vyk_search_component_set(u"CURRENT_DIR", u"", SLOT_KIND_CURRENT, nullptr);
    LibraryTest::SetUp();
    fontwrite::write_file((cwd_.dir() / "sample.fnt").string(),
                          fontwrite::write_stroke_font(fontwrite::sample_stroke_font()));
    fontwrite::write_file((cwd_.dir() / "sample.ndx").string(), fontwrite::write_index({"sample.fnt"}));
    fontwrite::write_file((cwd_.dir() / "own.ttf").string(),
                          fontwrite::write_truetype(fontwrite::sample_truetype()));
  }
  std::u16string path(const char* name) const { return W((cwd_.dir() / name).string()); }
  // Ends the library and starts it again, so that a font found afterwards can only have come from
  // the file. A failed ASSERT here leaves just this helper, not the test that called it.
  void restart() {
    ASSERT_EQ(TvrLibraryTerminate(), TVR_OK);
    ASSERT_EQ(itvrLibraryStart("zomtest", 0), TVR_OK);
  }
  // Writes the fonts in one table (twice: a second table names the same
  // fonts), and their data.
  void write(const char* name, int32_t quota, TvrFont* a, TvrFont* b, int tables = 1) {
    ugc_file* f = ugc_open_output(path(name).c_str(), 4, 1268, nullptr, nullptr, nullptr);
    ASSERT_NE(f, nullptr);
    TvrPersistMgr* m = nullptr;
    ASSERT_EQ(TvrPersistmgrCreate(f, &m), TVR_OK);
    ASSERT_EQ(TvrPersistmgrSetFontQuota(m, quota), TVR_OK);
    // Each pass writes both fonts again under its own tag, "FontTable0" and then "FontTable1". The
    // digit is made by adding t to u'0', so this works for up to ten tables.
    for (int t = 0; t < tables; ++t) {
      ASSERT_EQ(TvrPersistmgrStartTable(m), TVR_OK);
      ASSERT_EQ(TvrPersistmgrAddObject(m, a), TVR_OK);
      ASSERT_EQ(TvrPersistmgrAddObject(m, b), TVR_OK);
      std::u16string tag = u"FontTable" + std::u16string(1, u'0' + t);
      ASSERT_EQ(TvrPersistmgrWriteTable(m, tag.c_str()), TVR_OK);
    }
    // The data is saved once, after the last table and while f is still open, however many tables
    // name the fonts.
    ASSERT_EQ(TvrPersistmgrSaveFonts(m), TVR_OK);
    ASSERT_EQ(ugc_close_write(f), 0);
    EXPECT_EQ(TvrPersistmgrDelete(m), TVR_OK);
  }
  // Reads every table before loading the data, and stops at the first table that fails. A file
  // that does not open gives -1 and leaves *m untouched. On success the caller owns both results
  // and deletes the manager before closing the file.
  TvrStatus read(const char* name, TvrPersistMgr** m, ugc_file** f, int tables = 1) {
    *f = ugc_open_input(path(name).c_str(), 4, nullptr, nullptr, nullptr, nullptr);
    if (!*f) return -1;
    EXPECT_EQ(TvrPersistmgrCreate(*f, m), TVR_OK);
    for (int t = 0; t < tables; ++t) {
      std::u16string tag = u"FontTable" + std::u16string(1, u'0' + t);
      TvrStatus rc = TvrPersistmgrBeginRead(*m, tag.c_str());
      if (rc != TVR_OK) return rc;
    }
    return TvrPersistmgrLoadFonts(*m);
  }
};

TEST_F(FontPersist, FontsComeBackWithTheirData) {
  TvrFont *s = nullptr, *o = nullptr;
  ASSERT_EQ(TvrFontCreate(u"sample.ndx", u"sample", &s), TVR_OK);
  ASSERT_EQ(TvrFontCreate(u"own.ttf", u"own", &o), TVR_OK);
  // Copies of the bytes, because restart() ends the library that holds s and o.
  const std::string stroke(reinterpret_cast<char*>(s->codesets[0].stroke), s->codesets[0].stroke_size);
  const std::string ttf(reinterpret_cast<char*>(o->memory_files[0]), o->memory_file_size[0]);
  write("fonts.ugc", 1 << 20, s, o, 2);
  restart();
  TvrPersistMgr* m = nullptr;
  ugc_file* f = nullptr;
  ASSERT_EQ(read("fonts.ugc", &m, &f, 2), TVR_OK);
  TvrFont *s2 = nullptr, *o2 = nullptr;
  ASSERT_EQ(TvrFontFind(u"sample", &s2), TVR_OK);
  ASSERT_EQ(TvrFontFind(u"own", &o2), TVR_OK);
  EXPECT_EQ(s2->hdr.obj_type, TVR_T_FONT);
  EXPECT_EQ(s2->hdr.ref_count, 1);  // the manager's use; the header was not copied
  ASSERT_NE(s2->codesets[0].stroke, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s2->codesets[0].stroke), s2->codesets[0].stroke_size), stroke);
  ASSERT_NE(o2->memory_files[0], nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(o2->memory_files[0]), o2->memory_file_size[0]), ttf);
  wchar16 label[80];
  EXPECT_EQ(TvrFontGetLabel(o2, label), TVR_OK);
  // The label differs from the logical name "own" under which the font was created and found.
  EXPECT_EQ(std::u16string(label), u"Zom Test");
  EXPECT_EQ(TvrFontGetLabel(s2, label), TVR_OK);
  EXPECT_EQ(std::u16string(label), u"sample");
  // It draws.
  TvrTextRequest r{u"AL", s2, {0, 0, 0}, 10, 0, 0, 1, 0};
  int32_t count = 0;
  TvrTextPolyline* recs = nullptr;
  ASSERT_EQ(TvrFontTextToPolylines(&r, 1, &count, &recs), TVR_OK);
  // 'A' gives two records and 'L' the third.
  EXPECT_EQ(count, 3);
  TvrTextPolylineSetFree(&recs, count);
  EXPECT_EQ(TvrPersistmgrDelete(m), TVR_OK);
  ugc_close(f);
}

// The fonts' data goes beside the tables of a file: without one, nothing.
TEST_F(FontPersist, AManagerWithoutAFileSavesNoFonts) {
  // Creating and deleting a manager without a file both succeed; only the save is refused.
  TvrPersistMgr* m = nullptr;
  ASSERT_EQ(TvrPersistmgrCreate(nullptr, &m), TVR_OK);
  EXPECT_EQ(TvrPersistmgrSaveFonts(m), TVR_STATE);
  EXPECT_EQ(TvrPersistmgrDelete(m), TVR_OK);
}

TEST_F(FontPersist, QuotaOnceAndDamagedSizes) {
  TvrFont *s = nullptr, *o = nullptr;
  ASSERT_EQ(TvrFontCreate(u"sample.ndx", u"sample", &s), TVR_OK);
  ASSERT_EQ(TvrFontCreate(u"own.ttf", u"own", &o), TVR_OK);
  struct Case {
    const char* name;
    int32_t quota;
    bool stroke_back, ttf_back;
  } const kCases[] = {
      {"quota 0 skips both", 0, false, false},
      {"quota between the two sizes", s->codesets[0].stroke_size, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    write("q.ugc", c.quota, s, o);
    ugc_file* f = ugc_open_input(path("q.ugc").c_str(), 4, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(f, nullptr);
    // The size is part of each tag, so the tags can be found only if the sizes in memory equal
    // those at the time of writing. The stroke data goes by its file name, the TrueType data by
    // the font's logical name.
    std::u16string stroke_tag = u"TvrFontData#sample.fnt#S#" + W(std::to_string(s->codesets[0].stroke_size));
    std::u16string ttf_tag = u"TvrFontData#own#" + W(std::to_string(o->memory_file_size[0]));
    // The second quota equals the stroke size exactly, so this also shows that data which just
    // fits is stored.
    EXPECT_EQ(ugc_binary_tag_size(f, stroke_tag.c_str()) > 0, c.stroke_back);
    EXPECT_EQ(ugc_binary_tag_size(f, ttf_tag.c_str()) > 0, c.ttf_back);
    ugc_close(f);
  }

  // A stored size that differs from its portion: the codeset is refused.
  write("d.ugc", 1 << 20, s, o);
  restart();
  TvrPersistMgr* m = nullptr;
  // The steps of read() are spelled out here because the sizes have to be changed between
  // BeginRead and LoadFonts.
  ugc_file* f = ugc_open_input(path("d.ugc").c_str(), 4, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(TvrPersistmgrCreate(f, &m), TVR_OK);
  ASSERT_EQ(TvrPersistmgrBeginRead(m, u"FontTable0"), TVR_OK);
  TvrFont* s2 = nullptr;
  ASSERT_EQ(TvrFontFind(u"sample", &s2), TVR_OK);
  s2->codesets[0].stroke_size += 4;
  s2->codesets[0].indx_size += 1;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  // The load as a whole still returns TVR_OK. The refused codeset shows only in its null stroke
  // pointer, so a caller can't rely on the return value alone.
  EXPECT_EQ(TvrPersistmgrLoadFonts(m), TVR_OK);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(s2->codesets[0].stroke, nullptr);
  EXPECT_LE(tvrGetStatus(), TVR_GATE_CHANGE);
  EXPECT_EQ(TvrPersistmgrDelete(m), TVR_OK);
  ugc_close(f);
}

}  // namespace
