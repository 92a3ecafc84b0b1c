// Fonts: stroke font files and index files from our writer, the font
// manager, search, text tables and stroke characters.
#include <gtest/gtest.h>
#include <utime.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/xar.h"
#include "fontwrite.h"
#include "ossvc/config_services.h"
#include "ossvc/slots.h"
#include "tvr/tvrtoolkit/text/tvr_font.h"
#include "tvr/tvrtoolkit/text/tvr_text.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"

namespace {

// Fonts are written to disk by fontwrite, loaded through the font manager or handed straight to
// the stroke parser, and compared with the values the writer was given. That makes the writer's
// structures the reference for headers, glyph points and error cases alike. Most tests go through
// put() for the files and create() for the load, which finds files by way of the directory slots.
// The damage test skips both and parses bytes from memory into one font that it clears each time.
// The last test works below the drawing calls, on the cached text tables and the choice of a
// character's codeset.
std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }
// Null gives an empty string. Each unit is cut down to a char, so this suits only text whose
// characters fit in one byte.
std::string N(const wchar16* w) {
  std::string s;
  for (; w && *w; ++w) s.push_back(static_cast<char>(*w));
  return s;
}

class FontTest : public LibraryTest {
 protected:
  void SetUp() override {
    ossvc_config_install();
    // The host's start-up names the current directory's slot.
    vyk_search_component_set(u"CURRENT_DIR", u"", SLOT_KIND_CURRENT, nullptr);
    LibraryTest::SetUp();
  }
  // The name may hold a directory, as in "proj/found.ndx", which is made first. A backslash is not
  // a separator here but part of the file name, and SearchAlongDirectorySlots depends on that.
  void put(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories((cwd_.dir() / name).parent_path());
    ASSERT_TRUE(fontwrite::write_file((cwd_.dir() / name).string(), bytes));
  }
  void put_sample(const std::string& base = "sample") {
    put(base + ".fnt", fontwrite::write_stroke_font(fontwrite::sample_stroke_font()));
    put(base + ".ndx", fontwrite::write_index({base + ".fnt"}));
  }
  // Checks the status and returns whatever the call left in f. As f starts out null, a failed load
  // gives null unless the call itself sets it, while TVR_EXISTS comes with the font that is
  // already loaded.
  TvrFont* create(const std::string& source, const std::string& logical, TvrStatus want = TVR_OK) {
    TvrFont* f = nullptr;
    EXPECT_EQ(TvrFontCreate(W(source).c_str(), W(logical).c_str(), &f), want) << source;
    return f;
  }
};

TEST_F(FontTest, StrokeFontRoundTrip) {
  put_sample();
  TvrFont* f = create("sample.ndx", "sample");
  ASSERT_NE(f, nullptr);
  int32_t type = 0;
  EXPECT_EQ(TvrFontGetSourceType(f, &type), TVR_OK);
  EXPECT_EQ(type, TVR_FONT_STROKE);
  wchar16 buf[260];
  EXPECT_EQ(TvrFontGetLabel(f, buf), TVR_OK);
  EXPECT_EQ(N(buf), "sample");
  EXPECT_EQ(TvrFontGetIndexFile(f, buf), TVR_OK);
  EXPECT_EQ(N(buf), "sample.ndx");
  // buf still holds "sample.ndx" at this point, so the empty string below proves that a failed
  // lookup clears the output.
  EXPECT_EQ(TvrFontGetOutlineFile(f, buf), TVR_NOT_FOUND);
  EXPECT_EQ(N(buf), "");
  const fontwrite::StrokeFont w = fontwrite::sample_stroke_font();
  TvrFontCodesetInfo info{};
  ASSERT_EQ(TvrFontGetCodesetInfo(f, 0, &info), TVR_OK);
  EXPECT_EQ(info.first, w.first);
  EXPECT_EQ(info.last, w.last);
  EXPECT_EQ(info.cell_width, w.cell_width);
  EXPECT_EQ(info.cell_height, w.cell_height);
  EXPECT_EQ(info.gap, w.gap);
  EXPECT_EQ(info.base_line, w.base_line);
  EXPECT_EQ(info.nominal_height, w.nominal_height);
  EXPECT_EQ(info.ascender, w.ascender);
  // Codeset 1 is a valid number that this font lacks, while 5 lies outside the range 0 to 4. info
  // still holds the values of codeset 0, so the zero width shows that it was cleared.
  EXPECT_EQ(TvrFontGetCodesetInfo(f, 1, &info), TVR_NOT_FOUND);
  EXPECT_EQ(info.cell_width, 0);
  EXPECT_EQ(TvrFontGetCodesetInfo(f, 5, &info), TVR_INVALID);
  int32_t stored = 0;
  EXPECT_EQ(TvrFontGetStoredSize(f, &stored), TVR_OK);
  EXPECT_EQ(stored, f->codesets[0].stroke_size);
  // A stroke size below 19 is refused by the parser, as DamagedStrokeFilesAreRefused shows;
  // anything above it leaves room for glyph data after the header.
  EXPECT_GT(stored, 19);

  // The same logical name again: the loaded font with 1010.
  TvrFont* again = create("sample.ndx", "sample", TVR_EXISTS);
  EXPECT_EQ(again, f);
  TvrFont* found = nullptr;
  EXPECT_EQ(TvrFontFind(u"sample", &found), TVR_OK);
  EXPECT_EQ(found, f);
  // found points to f before this call, so the null below was written by the failed search.
  EXPECT_EQ(TvrFontFind(u"nothing", &found), TVR_NOT_FOUND);
  EXPECT_EQ(found, nullptr);
}

// Stroke polylines equal the writer's glyphs: at height = nominal height
// and width factor 1 a grid point (c, r) lands at origin + (c, r - base).
TEST_F(FontTest, StrokePolylinesEqualTheWritersGlyphs) {
  put_sample();
  TvrFont* f = create("sample.ndx", "sample");
  ASSERT_NE(f, nullptr);
  const fontwrite::StrokeFont w = fontwrite::sample_stroke_font();
  // \x01 opens the Unicode run and \x02 closes it. Neither takes a character index: 'A' is 0, 'L'
  // is 1 and '.' is 2.
  TvrTextRequest r{u"A\x01" u"L\x02.", f, {5, 7, 1}, double(w.nominal_height), 0, 0, 1.0, 0};
  int32_t count = 0;
  TvrTextPolyline* recs = nullptr;
  ASSERT_EQ(TvrFontTextToPolylines(&r, 1, &count, &recs), TVR_OK);
  // 'A' two strokes; 'L' lies in codeset 4 (a Unicode run) which the font
  // lacks: one empty record; '.' is a single point: one empty record.
  ASSERT_EQ(count, 4);
  const auto& A = w.glyphs[0];
  // 'A' is the first character, so no advance is added to x. Grid row base_line lands on the
  // origin's y of 7, which puts row 0 at 7 - base_line.
  double x0 = 5, y0 = 7 - w.base_line;
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(recs[s].char_index, 0);
    EXPECT_EQ(recs[s].kind, 1);
    EXPECT_EQ(recs[s].number, s);
    ASSERT_EQ(recs[s].count, static_cast<int32_t>(A.strokes[s].size()));
    for (int i = 0; i < recs[s].count; ++i) {
      // Points are stored as x, y, z triples, so point i starts at 3 * i. The text is not turned,
      // and z stays at the origin's 1.
      EXPECT_NEAR(recs[s].points[3 * i], x0 + A.strokes[s][i].first, 1e-12);
      EXPECT_NEAR(recs[s].points[3 * i + 1], y0 + A.strokes[s][i].second, 1e-12);
      EXPECT_EQ(recs[s].points[3 * i + 2], 1.0);
    }
  }
  EXPECT_EQ(recs[2].char_index, 1);
  EXPECT_EQ(recs[2].kind, 0);
  EXPECT_EQ(recs[3].char_index, 2);
  EXPECT_EQ(recs[3].kind, 0);
  EXPECT_EQ(TvrTextPolylineSetFree(&recs, count), TVR_OK);
  EXPECT_EQ(recs, nullptr);
}

TEST_F(FontTest, IndexFileCases) {
  const std::string good = fontwrite::write_stroke_font(fontwrite::sample_stroke_font());
  fontwrite::StrokeFont plain = fontwrite::sample_stroke_font();
  plain.version_line = false;
  put("plain.fnt", fontwrite::write_stroke_font(plain));
  put("plain.ndx", fontwrite::write_index({"plain.fnt"}));
  put("sample.fnt", good);
  // Both files carry the same sample font, so the second one claims codeset 0 again.
  put("twice.ndx", fontwrite::write_index({"sample.fnt", "plain.fnt"}));
  put("mixed.ndx", fontwrite::write_index({"sample.fnt", "other.ttf"}));
  put("other.ttf", fontwrite::write_truetype(fontwrite::sample_truetype()));
  put("allfonts.ndx", fontwrite::write_index({"sample.fnt"}));
  put("empty.ndx", "");
  put("odd.ndx", fontwrite::write_index({"sample.txt"}));
  put("upper.ndx", fontwrite::write_index({"SAMPLE.FNT"}));
  // The length is given because a plain literal would end at the NUL: 10 characters of
  // "sample.fnt", the NUL, 5 of "x.fnt" and the newline make 17.
  put("nul.ndx", std::string("sample.fnt\0x.fnt\n", 17));
  std::string long_line(80, 'x');
  // The file starts with '!' and 79 times 'x', so its first 80 bytes hold no NUL. A font that is
  // valid without a version line follows, which leaves the long line as the only fault.
  std::string bad_version = long_line + fontwrite::write_stroke_font(plain);
  bad_version[0] = '!';
  put("longline.fnt", bad_version);
  put("longline.ndx", fontwrite::write_index({"longline.fnt"}));
  struct Case {
    const char* name;
    const char* source;
    TvrStatus want;
    const char* message;  // printed, or ""
  } const kCases[] = {
      {"without the version line", "plain.ndx", TVR_OK, ""},
      {"file names compared in lower case", "upper.ndx", TVR_OK, ""},
      {"two files of one codeset", "twice.ndx", TVR_FAILED, "attempting to overwrite codeset 0."},
      {"an outline file after codeset 0", "mixed.ndx", TVR_FAILED, "attempting to overwrite codeset 0."},
      {"capital extension", "sample.NDX", TVR_FAILED, ""},
      {"no extension", "sample", TVR_FAILED, ""},
      {"another extension", "sample.fnt", TVR_FAILED, ""},
      {"allfonts", "allfonts.ndx", TVR_FAILED, ""},
      {"empty index", "empty.ndx", TVR_FAILED, ""},
      {"another kind of file", "odd.ndx", TVR_FAILED, ""},
      {"80-byte version line without NUL", "longline.ndx", TVR_FAILED,
       "is incompatible with this machine."},
      {"not found", "nothere.ndx", TVR_NOT_FOUND, ""},
      {"a name holding NUL", "nul.ndx", TVR_FAILED, ""},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    // Every row gets its own logical name, "font0", "font1" and so on. With a shared name, a row
    // after the first successful load would get that font back with TVR_EXISTS and its own file
    // would go untested.
    TvrFont* f = create(c.source, "font" + std::to_string(n++), c.want);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(f != nullptr, c.want == TVR_OK);
    // An empty message is found in any output, so the rows with "" do not check what was printed.
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
  // A failed load leaves no font behind.
  int32_t count = 0;
  TvrFont** all = nullptr;
  ASSERT_EQ(TvrFontMgrGetFonts(&count, &all), TVR_OK);
  // The two rows that want TVR_OK, plain.ndx and upper.ndx.
  EXPECT_EQ(count, 2);
  // The caller frees the array, not the fonts it points to.
  XAR_FREE(&all);

  // allfonts.ndx is never listed; the outline file is listed by its label.
  int32_t listed = 0;
  TvrFontFileEntry* list = nullptr;
  ASSERT_EQ(TvrFontListAvailable(&listed, &list), TVR_OK);
  std::vector<std::string> names;
  for (int i = 0; i < listed; ++i) names.push_back(N(list[i].file_name) + "=" + N(list[i].logical_name));
  // An index is listed for the files it names, not for whether it loads: longline, mixed and twice
  // appear although their loads failed above. The empty index, the one naming a .txt file and the
  // one with a NUL in a name are left out. Index files come first in name order, then outline
  // files.
  EXPECT_EQ(names, (std::vector<std::string>{"longline.ndx=longline", "mixed.ndx=mixed", "plain.ndx=plain", "twice.ndx=twice",
                                             "upper.ndx=upper", "other.ttf=Zom Test"}));
  EXPECT_EQ(TvrFontFileListFree(&list, listed), TVR_OK);
  EXPECT_EQ(TvrFontListAvailable(&listed, &list), TVR_OK);
  TvrFontFileListFree(&list, listed);
}

TEST_F(FontTest, SearchAlongDirectorySlots) {
  // The index file in one slot's directory, its stroke file in another's,
  // named in capitals: found by a case-insensitive match.
  put("proj/found.ndx", fontwrite::write_index({"found.fnt"}));
  put("machine/FOUND.FNT", fontwrite::write_stroke_font(fontwrite::sample_stroke_font()));
  std::u16string proj = W((cwd_.dir() / "proj").string());
  std::u16string machine = W((cwd_.dir() / "machine").string());
  vyk_search_component_set(u"PROJ_TEXT_DIR", proj.c_str(), SLOT_KIND_DIR, nullptr);
  vyk_search_component_set(u"MACHINE_TEXT_DIR", machine.c_str(), SLOT_KIND_DIR, nullptr);
  TvrFont* f = create("found.ndx", "found");
  ASSERT_NE(f, nullptr);
  // The codeset keeps the name as the index file wrote it, not the capitals of the file on disk.
  EXPECT_EQ(N(f->codesets[0].p_codeset_name), "found.fnt");
  // Names from files that are paths are refused.
  put("proj/escape.ndx", fontwrite::write_index({"../machine/FOUND.FNT"}));
  // From proj this path leads to a stroke file that does exist, so only the form of the name can
  // be the reason for the refusal.
  create("escape.ndx", "escape", TVR_NOT_FOUND);
  put("proj/back.ndx", fontwrite::write_index({"machine\\found.fnt"}));
  // Files with exactly this name, backslash included, are put both in the current directory and in
  // proj. A plain lookup would find them, so TVR_NOT_FOUND again comes from the name.
  put("machine\\found.fnt", fontwrite::write_stroke_font(fontwrite::sample_stroke_font()));
  put("proj/machine\\found.fnt", fontwrite::write_stroke_font(fontwrite::sample_stroke_font()));
  create("back.ndx", "back", TVR_NOT_FOUND);
  // A failed ASSERT above leaves the test before these lines, and the two slots then keep the
  // test's directories.
  vyk_search_component_set(u"PROJ_TEXT_DIR", u"", SLOT_KIND_DIR, nullptr);
  vyk_search_component_set(u"MACHINE_TEXT_DIR", u"", SLOT_KIND_DIR, nullptr);
}

// A settled directory's listing is kept with the directory: files slipped
// in behind its stamp are not seen; once the directory changes it is listed
// again.
TEST_F(FontTest, ListingsAreCachedPerDirectory) {
  const std::string sub = "settled";
  put(sub + "/kept.fnt", fontwrite::write_stroke_font(fontwrite::sample_stroke_font()));
  put(sub + "/kept.ndx", fontwrite::write_index({"kept.fnt"}));
  put(sub + "/kept.ttf", fontwrite::write_truetype(fontwrite::sample_truetype()));
  const std::string dir = (cwd_.dir() / sub).string();
  // Sets the directory's own access and modification times, not those of the files in it. Adding a
  // file changes the directory's modification time, so a test that wants to hide new files has to
  // stamp it again afterwards.
  auto stamp = [&](time_t t) {
    struct utimbuf times{t, t};
    ASSERT_EQ(utime(dir.c_str(), &times), 0);
  };
  // A time well in the past makes the directory count as settled before it is first listed.
  stamp(1700000000);
  std::u16string wdir = W(dir);
  vyk_search_component_set(u"PROJ_TEXT_DIR", wdir.c_str(), SLOT_KIND_DIR, nullptr);
  // The names are copied out before the list is freed. The stroke files never show up in the
  // result, only the index and outline files.
  auto listed = [&]() {
    int32_t n = 0;
    TvrFontFileEntry* list = nullptr;
    EXPECT_EQ(TvrFontListAvailable(&n, &list), TVR_OK);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back(N(list[i].file_name));
    TvrFontFileListFree(&list, n);
    return names;
  };
  const std::vector<std::string> first{"kept.ndx", "kept.ttf"};
  EXPECT_EQ(listed(), first);
  put(sub + "/late.fnt", fontwrite::write_stroke_font(fontwrite::sample_stroke_font()));
  put(sub + "/late.ndx", fontwrite::write_index({"late.fnt"}));
  put(sub + "/late.ttf", fontwrite::write_truetype(fontwrite::sample_truetype()));
  // Puts back the stamp the kept listing was made under, so the three late files stay unseen in
  // both calls that follow.
  stamp(1700000000);
  EXPECT_EQ(listed(), first);
  EXPECT_EQ(listed(), first);
  // A stamp 100 seconds later no longer matches the kept listing, so the directory is read again
  // and both sets of files appear.
  stamp(1700000100);
  EXPECT_EQ(listed(), (std::vector<std::string>{"kept.ndx", "late.ndx", "kept.ttf", "late.ttf"}));
  vyk_search_component_set(u"PROJ_TEXT_DIR", u"", SLOT_KIND_DIR, nullptr);
}

// Damaged stroke files end in 1001 and never read outside what was read.
TEST_F(FontTest, DamagedStrokeFilesAreRefused) {
  const std::string good = fontwrite::write_stroke_font(fontwrite::sample_stroke_font());
  TvrFont* f = nullptr;
  // Allocated directly, without a file or the font manager, so that bytes can be parsed straight
  // from memory. It is released by itvrFontFree at the end.
  ASSERT_EQ(itvrFontAlloc(u"x.ndx", u"x", &f), TVR_OK);
  auto parse = [&](const std::string& bytes) {
    // A loaded codeset may not be overwritten. Without the clear, every parse after the first good
    // one could fail for that reason and say nothing about the bytes.
    itvrFontClear(f);
    testing::internal::CaptureStdout();
    TvrStatus rc = itvrFontParseStroke(f, u"x.fnt", reinterpret_cast<const uint8_t*>(bytes.data()),
                                       static_cast<int64_t>(bytes.size()));
    testing::internal::GetCapturedStdout();
    return rc;
  };
  // The undamaged file must pass first, or the failures below would prove nothing.
  ASSERT_EQ(parse(good), TVR_OK);
  // Tries every shorter length, from no bytes at all to one byte less than the whole file.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(parse(good.substr(0, cut)), TVR_FAILED);
  }
  // Header offsets: the version line is 27 bytes plus 8, then the header.
  const size_t h = 27 + 8;
  // The edits below count from h, which is 35: the last code at h + 2, the cell width at h + 4,
  // the gap at h + 6, the codeset at h + 7 and the stroke size in four bytes from h + 15, lowest
  // byte first.
  fontwrite::StrokeFont sf = fontwrite::sample_stroke_font();
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::vector<Case> cases;
  // Changes one byte in a fresh copy of the good file, so each case holds a single fault.
  auto edit = [&](const char* name, size_t at, char v) {
    std::string b = good;
    b[at] = v;
    cases.push_back({name, b});
  };
  edit("codeset above 4", h + 7, 5);
  edit("cell width 0", h + 4, 0);
  // The sample's cells are 10 wide, and 10 + 70 gives 80, the first column outside the grid of 0
  // to 79.
  edit("cell width + gap on the grid end", h + 6, 70);
  edit("last code below first", h + 2, 10);
  edit("byte-order tag", 27, 28);
  {
    std::string b = good;
    b[h + 15] = 18;  // stroke size below 19
    b[h + 16] = b[h + 17] = b[h + 18] = 0;
    cases.push_back({"stroke size below 19", b});
  }
  {
    std::string b = good;
    // This is the third byte of the size, so a 1 here makes the size at least 65536.
    b[h + 17] = 1;  // stroke size beyond the file
    cases.push_back({"stroke size beyond the file", b});
  }
  {
    fontwrite::StrokeFont s = sf;
    // The first value past the grid's last column, 79.
    s.glyphs[0].strokes[0][1].first = 80;
    cases.push_back({"a coordinate of 80", fontwrite::write_stroke_font(s)});
  }
  {
    fontwrite::StrokeFont s = sf;
    s.glyphs[0].width = 78;
    cases.push_back({"an advance off the grid", fontwrite::write_stroke_font(s)});
  }
  {
    fontwrite::StrokeFont s = sf;
    // Each point is (1, 1) and lies on the grid, so only the length of the run is wrong.
    s.glyphs[0].strokes[0].assign(200, {1, 1});
    cases.push_back({"a run of 200 points", fontwrite::write_stroke_font(s)});
  }
  {
    std::string b = good;
    // The file ends with a table of 4-byte offsets, one for each code from first to last. Counting
    // back from the end finds its start, and 'A' - first picks the entry. The 0x10 goes into the
    // third byte, which makes the offset at least 0x100000.
    size_t table = b.size() - 4 * (sf.last - sf.first + 1) + 4 * ('A' - sf.first);
    b[table + 2] = 0x10;  // offset past the block
    cases.push_back({"offset past the end", b});
  }
  {
    std::string b = good;
    // The last point of 'A' without its end bits: the record runs on.
    fontwrite::StrokeFont s = sf;
    // Only 'A' is kept, so that no later glyph's end bits can stop the run.
    s.glyphs.resize(1);
    std::string one = fontwrite::write_stroke_font(s);
    // The points of 'A' start 3 bytes after the 19-byte header and take 2 bytes each.
    size_t rec = h + 19 + 3;
    size_t pairs = 0;
    for (const auto& st : s.glyphs[0].strokes) pairs += st.size();
    // With 5 points in all, for example, the last byte would be at rec + 9. The mask clears its
    // two top bits, which hold the end marks, and leaves the coordinate bits alone.
    one[rec + 2 * pairs - 1] &= 0x3f;
    cases.push_back({"strokes without an end bit", one});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse(c.bytes), TVR_FAILED);
  }
  itvrFontFree(f);
}

TEST_F(FontTest, ManagerRules) {
  put_sample();
  TvrFont* f = create("sample.ndx", "sample");
  ASSERT_NE(f, nullptr);
  std::u16string longname(80, u'n');
  TvrFont* g = nullptr;
  EXPECT_EQ(TvrFontCreate(u"sample.ndx", longname.c_str(), &g), TVR_INVALID);
  // A missing output pointer has its own status, apart from the one for a bad name.
  EXPECT_EQ(TvrFontCreate(u"sample.ndx", u"x", nullptr), TVR_NULL_OUTPUT);
  EXPECT_EQ(TvrFontSetGreekHeight(-1.0), TVR_INVALID);
  // Starts at -1 so that the 0.0 below must come from the call; it also shows that the refused
  // height was not kept.
  double greek = -1;
  EXPECT_EQ(TvrFontGetGreekHeight(&greek), TVR_OK);
  EXPECT_EQ(greek, 0.0);
  // The default has to be set before the accent font is created, since that is where its codeset 0
  // comes from.
  EXPECT_EQ(TvrFontSetDefault(f), TVR_OK);
  TvrFont* d = nullptr;
  EXPECT_EQ(TvrFontGetDefault(&d), TVR_OK);
  EXPECT_EQ(d, f);
  // A font without codeset 0 borrows the default font's; it is not stored.
  fontwrite::StrokeFont one = fontwrite::sample_stroke_font();
  one.codeset = 2;
  one.first = 0xA0;
  one.last = 0xFF;
  one.glyphs = {{0xE9, 6, {{{0, 4}, {5, 4}}}, 5, 4}};
  put("accent.fnt", fontwrite::write_stroke_font(one));
  put("accent.ndx", fontwrite::write_index({"accent.fnt"}));
  TvrFont* a = create("accent.ndx", "accent");
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a->codesets[0].stroke, nullptr);
  // The missing name tells a borrowed codeset from one the font loaded itself.
  EXPECT_EQ(a->codesets[0].p_codeset_name, nullptr);
  int32_t stored = 0;
  TvrFontGetStoredSize(a, &stored);
  EXPECT_EQ(stored, a->codesets[2].stroke_size);
  // 'A' in the accent font comes from the borrowed codeset 0.
  TvrTextRequest r{u"A\u00e9", a, {0, 0, 0}, 10, 0, 0, 1, 0};
  int32_t count = 0;
  TvrTextPolyline* recs = nullptr;
  ASSERT_EQ(TvrFontTextToPolylines(&r, 1, &count, &recs), TVR_OK);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(recs[0].kind, 1);
  EXPECT_EQ(recs[2].char_index, 1);
  EXPECT_EQ(recs[2].count, 2);
  TvrTextPolylineSetFree(&recs, count);
  // Freeing the default font leaves none.
  int32_t before = f->hdr.change_count;
  EXPECT_EQ(TvrFontDelete(f), TVR_OK);
  EXPECT_EQ(TvrFontGetDefault(&d), TVR_OK);
  EXPECT_EQ(d, nullptr);
  (void)before;
}

TEST_F(FontTest, TextTablesAndCodesets) {
  put_sample();
  TvrFont* f = create("sample.ndx", "sample");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(_itvrTexttableUpdate(f, 1.0, 1e-10, 1e-10, 1.0, 0), TVR_OK);
  // Kept to compare addresses: the checks below show whether the same table is used again or a new
  // one was made.
  const TvrTextTable* t = f->current_table;
  EXPECT_EQ(t->col_x[0][1], 1.0 / 10);  // xs = height / cell width
  EXPECT_EQ(t->col_y[0][1], 0.0);       // angle 1e-10 counts as 0
  EXPECT_EQ(t->row_x[0][1], 0.0);       // slant 1e-10 gives t = 0
  // A height that differs by 5e-9 is within the tolerance, so the existing table serves and the
  // count stays at 1.
  EXPECT_EQ(_itvrTexttableUpdate(f, 1.0 + 5e-9, 0, 0, 1.0, 0), TVR_OK);
  EXPECT_EQ(f->current_table, t);
  EXPECT_EQ(f->table_count, 1);
  _itvrTexttableUpdate(f, 1.0, 0, 0, 1.0, 1);
  EXPECT_EQ(f->table_count, 2);
  EXPECT_EQ(f->current_table->col_x[0][1], -0.1);  // mirrored: columns run in -x
  // Returning to the first combination selects the table still in the cache, even though another
  // was current in between.
  _itvrTexttableUpdate(f, 1.0, 0, 0, 1.0, 0);
  EXPECT_EQ(f->current_table, t);
  // The 101st combination drops the upper half before it is inserted.
  itvrFontTexttablesFree(f);
  for (int i = 0; i < 100; ++i) _itvrTexttableUpdate(f, 1.0 + i, 0, 0, 1, 0);
  EXPECT_EQ(f->table_count, 100);
  // The cache holds heights 1 to 100. Those from 51 to 100 are dropped, 50 remain, and 0.5 goes in
  // front of them, which makes 51 with height 50 at index 50.
  _itvrTexttableUpdate(f, 0.5, 0, 0, 1, 0);
  EXPECT_EQ(f->table_count, 51);
  EXPECT_EQ(f->tables[0]->height, 0.5);
  EXPECT_EQ(f->tables[50]->height, 50.0);
  // Each table must sort strictly before the next, so the cache stays in order and holds no
  // combination twice.
  for (int i = 1; i < f->table_count; ++i)
    EXPECT_LT(itvrTexttableCompare(f->tables[i - 1], f->tables[i]->height, 0, 0, 1, 0), 0);

  // The codes cover the four patterns of top bits: set in both bytes gives codeset 1, in the low
  // byte alone 2, in the high byte alone 3, in neither 0.
  struct Case {
    uint16_t code;
    int32_t codeset;
  } const kCodesets[] = {{0xA4A1, 1}, {0x00E9, 2}, {0x8041, 3}, {0x0041, 0}};
  for (const Case& c : kCodesets) {
    SCOPED_TRACE(c.code);
    // With -1 the codeset follows from the code itself. The 4 in the next check stands for a
    // Unicode run and overrides the code's own bits.
    EXPECT_EQ(itvrTextCharCodeset(c.code, -1), c.codeset);
    EXPECT_EQ(itvrTextCharCodeset(c.code, 4), 4);
  }
}

}  // namespace
