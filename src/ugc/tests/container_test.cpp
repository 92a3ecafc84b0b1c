/*
 * Writes container files through the ugc calls, closes them, and checks either the bytes on disk
 * or what a second open reads back. The helpers at the top make repeatable data from a seed, turn
 * a bare name into a wide path in the test folder, and pull a portion out with the start, continue
 * and finish calls. Host functions bound with vyk_bind_as or vyk_rebind are not unbound again, so
 * a test that checks behaviour without a host function does so before it binds one. The error
 * status, thread mode, comment line limits and write-failed flag are shared by the whole process
 * too, so tests that change them set them back or start from a cleared value.
 */
#include <gtest/gtest.h>

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "basictk/baselib/thr.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "fileaccess/tests/hfz_test_util.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_path.h"
#include "basictk/report/dbg_err.h"
#include "basictk/bind/vyk_bind.h"
#include "ugc/ugc_buf.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_header.h"
#include "ugc/ugc_lzw.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_startup.h"
#include "ugc/ugc_tag.h"
#include "ugc/ugc_toc.h"
#include "ugc_test_util.h"

using namespace ugctest;

namespace {

// Appends number lines until at least n bytes are there and then cuts to exactly n, so the last
// line may end in the middle. The four rng() calls are arguments of one call and their order is
// unspecified, so tests keep the generated string and compare with that, never with literal text.
std::string mesh_text(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  char line[96];
  while (s.size() < n) {
    // The longest possible line is 31 characters (one digit, numbers such as 100.29990, 142.71429
    // and 16.33333, three blanks and the newline), so it fits in 96 and len is exactly the number
    // of bytes to append.
    int len = std::snprintf(line, sizeof line, "%u %.5f %.5f %.5f\n", unsigned(rng() % 7),
                            (rng() % 100000) / 997.0, (rng() % 1000) / 7.0, (rng() % 50) / 3.0);
    s.append(line, static_cast<size_t>(len));
  }
  s.resize(n);
  return s;
}

// Takes the low byte of each generator value. Such bytes hold hardly any repeats for a dictionary
// coder to use, which is what drives the "RandomZ" portion back to plain storage.
std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// The defaults give a file with a table of contents: the header tests show a table for type 4 at
// release 1268 and none for type 7. A null result is passed on, so callers assert before they use
// it.
ugc_file* open_out(const std::string& name, int type = 4, int release = 1268) {
  std::u16string p = wide(path_of(name));
  return ugc_open_output(p.c_str(), type, release, nullptr, nullptr, nullptr);
}

ugc_file* open_in(const std::string& name, int type = 4) {
  std::u16string p = wide(path_of(name));
  return ugc_open_input(p.c_str(), type, nullptr, nullptr, nullptr, nullptr);
}

// The location object is freed here whether or not the open succeeded, so the caller owns only the
// returned record and ends it with ugc_close_edit.
ugc_file* open_edit(const std::string& name, int type = 4) {
  VykFile* v = hfz_new_from_path(path_of(name).c_str());
  ugc_file* f = ugc_hfz_open_edit(v, type, 0);
  hfz_free_vyk_file(&v);
  return f;
}

// Reads a raw portion to its end (a compressed portion's stored length is
// not the length of its bytes).
std::string read_raw(ugc_file* f, const char16_t* tag) {
  // Failures come back as marker text instead of a flag, so an EXPECT_EQ on the contents also
  // shows whether the tag was absent or the start call failed.
  if (ugc_binary_tag_size(f, tag) < 0) return "<none>";
  if (ugc_read_binary_tagstruct_low(f, tag, nullptr, 0, UGC_PHASE_START) < 0) return "<failed>";
  std::string out;
  char piece[65536];
  int64_t got;
  // The loop ends at 0 for the end of the portion and at a negative value for a read error. The
  // bytes collected so far are returned in both cases, so a failed read shows up as a string that
  // is too short.
  while ((got = ugc_read_binary_tagstruct_low(f, tag, piece, sizeof piece, UGC_PHASE_CONTINUE)) > 0)
    out.append(piece, static_cast<size_t>(got));
  // Ends the sequence opened by the start call above, also after a read error, so that the next
  // portion can be started on the same record.
  ugc_read_binary_tagstruct_low(f, tag, nullptr, 0, UGC_PHASE_FINISH);
  return out;
}

// A no-table file needs one record line to open; the line is written as it
// stands (level 1, value 0).
ugc_file* open_out_with_record(const std::string& name, int type) {
  ugc_file* f = open_out(name, type);
  if (f) {
    ugc_put_text(f, "1 0\n");
    f->struct_written = 1;
  }
  return f;
}

// Each test begins with the host bindings known so far taken into the library's table and with the
// status at 0, so a status read later was set within that test. Bindings made by earlier tests
// stay in force.
class Container : public ::testing::Test {
 protected:
  void SetUp() override {
    ugc_startup();
    ugc_set_error(0);
  }
};

// A written file with a local copy sends the copy back through the host's
// "rem_fcopy" (local copy, 0, the file's name, 0) when it closes; a
// refusal, like a missing function, fails the close.
struct RemoteCopy {
  std::string local, remote;
  int calls = 0, answer = 0;
} g_remote_copy;
// Copies both strings, because the checks run after the close has returned. A nonzero a or b gives
// -5 whatever answer holds, so a call with wrong arguments fails the close even in the "copied"
// case.
int record_remote_copy(const char* local, int a, const char* remote, int b) {
  g_remote_copy.calls++;
  g_remote_copy.local = local;
  g_remote_copy.remote = remote;
  return a == 0 && b == 0 ? g_remote_copy.answer : -5;
}

// The order of the cases matters: "no function" has to run first, since the binding made for the
// second case cannot be taken back.
TEST_F(Container, ALocalCopyIsSentBackWhenTheFileCloses) {
  struct Case {
    const char* name;
    bool bound;
    int answer, rc, calls;
  };
  const Case kCases[] = {
      {"no function", false, 0, -1, 0},
      {"copied", true, 0, 0, 1},
      {"refused", true, 3, -1, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.bound) {
      vyk_bind_as("rem_fcopy", record_remote_copy);  // the first binding stays
      ugc_startup();                                  // the table takes it
    }
    // A fresh value sets calls back to 0; without it the third case would count the call of the
    // second as well.
    g_remote_copy = RemoteCopy{};
    g_remote_copy.answer = c.answer;
    ugc_file* f = open_out("remote.ugc");
    ASSERT_NE(f, nullptr);
    const std::string local = path_of("remote.local");
    // Creates an empty file so that the local path put into the record names something that exists
    // when the close sends it.
    std::FILE* made = std::fopen(local.c_str(), "wb");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    const std::u16string wlocal = wide(local);
    // Strictly less than the capacity, since the terminator is stored at index wlocal.size() two
    // lines further on.
    ASSERT_LT(wlocal.size(), sizeof f->local_copy / sizeof f->local_copy[0]);
    std::copy(wlocal.begin(), wlocal.end(), f->local_copy);
    f->local_copy[wlocal.size()] = 0;
    EXPECT_EQ(ugc_close_write(f), c.rc);
    // A close without the function and a refused copy both answer -1; the call count, 0 against 1,
    // tells them apart.
    EXPECT_EQ(g_remote_copy.calls, c.calls);
    if (c.calls) {
      EXPECT_EQ(g_remote_copy.local, local);
      EXPECT_EQ(g_remote_copy.remote, path_of("remote.ugc"));
    }
  }
}

TEST_F(Container, NewFileHeaderBannerAndPatchedBodyOrigin) {
  ugc_file* f = open_out("hdr.ugc");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ugc_close_write(f), 0);
  std::string bytes = read_all(path_of("hdr.ugc"));
  std::string line = first_line(bytes);
  // Eleven blank-separated fields and the backslash; the origin patched in place.
  size_t banner = bytes.find("\n#Vyk/") + 1;
  char expect_tail[32];
  // The origin is the offset of the banner's '#', in eight hex digits. If the newline before the
  // banner sat at offset 95, banner would be 96 and the header would have to end in "00000060 \".
  // The formatted tail has 17 characters, well within the 32.
  std::snprintf(expect_tail, sizeof expect_tail, " 0 0 0 %08zx \\", banner);
  EXPECT_EQ(line.rfind("#UGC:2 DRAWING 1268 540 ", 0), 0u) << line;
  EXPECT_NE(line.find(expect_tail), std::string::npos) << line;
  EXPECT_EQ(bytes.substr(line.size() + 1, 20), "#-END_OF_UGC_HEADER\n");
  // The table of contents follows the banner: 8 entry lines for this type.
  size_t toc = bytes.find('\n', banner) + 1;
  // The position is one past the newline that ends the banner line, so this also checks that
  // nothing stands between the banner and the table.
  EXPECT_EQ(bytes.compare(toc, 20, "#UGC_TOC 1 8 81 17##"), 0);
  // The table line and its 8 entry lines take 81 bytes each with their newlines, 9 * 81 = 729, and
  // the end line takes 12. A file without portions therefore ends 741 bytes after the table
  // starts.
  EXPECT_EQ(bytes.size(), toc + 9 * 81 + 12);
  EXPECT_EQ(bytes.substr(bytes.size() - 12), "#END_OF_UGC\n");
}

// The releases are picked on both sides of a change: 959 and 960 differ in the number of header
// fields, 960 and 1251 in the form of the table line, and 955 has no table where 959 has one.
TEST_F(Container, HeaderFormsByRelease) {
  const struct Case {
    const char* name;
    int type;
    int release;
    int fields;  // blank-separated fields before the backslash
    const char* toc;  // the table's first line, null without a table
  } kCases[] = {
      {"r959.ugc", 4, 959, 10, "@Toc "},  // the older form up to 1250
      {"r960.ugc", 4, 960, 11, "@Toc "},
      {"r1251.ugc", 4, 1251, 11, "#UGC_TOC"},
      {"neutral.ugc", 7, 1268, 11, nullptr},  // a no-table type
      {"r955.ugc", 4, 955, 10, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ugc_file* f = open_out(c.name, c.type, c.release);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ugc_close_write(f), 0);
    std::string bytes = read_all(path_of(c.name));
    std::string line = first_line(bytes);
    int words = 0;
    // A blank follows each field, the last one included, because the backslash comes after it.
    // Counting blanks therefore counts fields: "a b \" has two of each.
    for (size_t i = 0; i < line.size(); ++i)
      if (line[i] == ' ') ++words;
    EXPECT_EQ(words, c.fields) << line;
    EXPECT_EQ(line.back(), '\\');
    // The inner search finds the newline before the banner, and the + 1 steps onto the banner
    // itself so that the outer search finds the banner's own newline.
    size_t toc = bytes.find('\n', bytes.find("\n#Vyk/") + 1) + 1;
    if (c.toc)
      EXPECT_EQ(bytes.compare(toc, std::strlen(c.toc), c.toc), 0);
    else
      EXPECT_TRUE(bytes.find("#UGC_TOC") == std::string::npos && bytes.find("@Toc ") == std::string::npos);
  }
}

// Files written here carry 540 in this field, as the header test shows. The same number opens and
// 541 does not, so the limit is checked exactly at its edge.
TEST_F(Container, CompatibilityNumberDecidesStatus13) {
  const struct Case {
    const char* lt;
    bool opens;
  } kCases[] = {{"540", true}, {"541", false}, {"", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.lt);
    // With "540" the first line becomes "#UGC:2 NEUTRAL 1268 540 0 1 1 0 0 0 00000000 \". With the
    // empty string it stops after the release, "#UGC:2 NEUTRAL 1268 \", which must still open.
    std::string text = std::string("#UGC:2 NEUTRAL 1268") + (c.lt[0] ? " " : "") + c.lt +
                       (c.lt[0] ? " 0 1 1 0 0 0 00000000" : "") +
                       " \\\n#-END_OF_UGC_HEADER\n#Vyk/x\n0 1\n#END_OF_UGC\n";
    write_all(path_of("lt.ugc"), text);
    ugc_set_error(0);
    ugc_file* f = open_in("lt.ugc", 7);
    EXPECT_EQ(f != nullptr, c.opens);
    EXPECT_EQ(ugc_get_error(), c.opens ? 0 : 13);
    if (f) ugc_close(f);
  }
  // The wrong data type fails without a status.
  ugc_set_error(0);
  // The file left by the last case is NEUTRAL and was just opened as type 7, so asking for type 4
  // is the only thing that differs.
  EXPECT_EQ(open_in("lt.ugc", 4), nullptr);
}

// A header form this reader does not know is a version it does not support.
TEST_F(Container, UnknownHeaderFormsAreUnsupportedVersions) {
  const std::string body = " \\\n#-END_OF_UGC_HEADER\n#Vyk/x\n0 1\n#END_OF_UGC\n";
  for (const char* form : {"#UGC:3", "#UGC:9"}) {
    SCOPED_TRACE(form);
    // The fields after the form are the ones the "540" case above opens with, so the 13 can come
    // only from the form itself.
    write_all(path_of("form.ugc"), std::string(form) + " NEUTRAL 1268 540 0 1 1 0 0 0 00000000" + body);
    ugc_set_error(0);
    EXPECT_EQ(open_in("form.ugc", 7), nullptr);
    EXPECT_EQ(ugc_get_error(), 13);
  }
}

// Writes four portions with the whole-portion call and reads each back in pieces. The stored form
// is checked afterwards, because the contents alone would also match if nothing had been
// compressed.
TEST_F(Container, RawPortionsRoundTripInEveryForm) {
  const std::string text = mesh_text(300000, 1);
  const std::string rnd = random_bytes(50000, 2);
  const struct Case {
    const char16_t* tag;
    const std::string* data;
    int compress;
  } kCases[] = {
      {u"TextPlain", &text, 0},
      {u"TextZ", &text, 1},
      {u"RandomZ", &rnd, 1},  // compression given up: stored plain
      {u"Tiny", nullptr, 1},
  };
  ugc_file* f = open_out("raw.ugc");
  ASSERT_NE(f, nullptr);
  for (const Case& c : kCases) {
    // Null data stands for the one-byte portion "x". One arm is a named string and the other a
    // temporary, so the expression yields a new string, and the reference keeps that copy alive to
    // the end of the loop body.
    const std::string& d = c.data ? *c.data : std::string("x");
    EXPECT_EQ(ugc_write_binary_tag_low(f, c.tag, d.data(), static_cast<int64_t>(d.size()),
                                       UGC_PHASE_WHOLE, c.compress),
              0);
  }
  ASSERT_EQ(ugc_close_write(f), 0);
  ugc_file* r = open_in("raw.ugc");
  ASSERT_NE(r, nullptr);
  for (const Case& c : kCases) {
    // Narrows the tag one unit at a time, which is enough because the tags here are plain ASCII.
    SCOPED_TRACE(std::string(c.tag, c.tag + std::char_traits<char16_t>::length(c.tag)));
    const std::string& d = c.data ? *c.data : std::string("x");
    EXPECT_EQ(read_raw(r, c.tag), d);
  }
  UgcTocEntry* z = ugc_find_toc_entry(r, u"TextZ");
  ASSERT_NE(z, nullptr);
  // The low three bits of the flags hold the stored form; they are masked out so that other flag
  // bits do not disturb the comparison.
  EXPECT_EQ(z->flags & 7, UGC_FORM_COMPRESSED);
  EXPECT_GE(z->factor, 2);
  // The length in the table is the stored one: 300000 bytes of text must take less than 200000 in
  // the file.
  EXPECT_LT(z->length, 200000);
  EXPECT_EQ(ugc_find_toc_entry(r, u"RandomZ")->flags & 7, UGC_FORM_PLAIN);
  ugc_close(r);
}

TEST_F(Container, SelfTestPortionInThreeCalls) {
  ugc_file* f = open_out("fuss.ugc");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ugc_test_write_binary(f), 0);
  ASSERT_EQ(ugc_close_write(f), 0);
  ugc_file* r = open_in("fuss.ugc");
  ASSERT_NE(r, nullptr);
  std::string back = read_raw(r, u"Fussbudget");
  // The portion includes the zero byte at its end: 27 letters and blanks, the newline and the zero
  // make 29. The length has to be given, as a string built from the bare literal would stop before
  // the zero.
  EXPECT_EQ(back, std::string("What a tangled web we weave\n\0", 29));
  EXPECT_EQ(ugc_test_read_binary(r), 0);
  ugc_close(r);
}

TEST_F(Container, HasTocFindsTheTableLine) {
  ugc_file* f = open_out("with_toc.ugc");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ugc_close_write(f), 0);
  f = open_out_with_record("no_toc.ugc", 7);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ugc_close_write(f), 0);
  std::string with = read_all(path_of("with_toc.ugc"));
  ugc_file* r = open_in("with_toc.ugc");
  ASSERT_NE(r, nullptr);
  // Dropping the table makes ugc_has_toc search the file itself, which is also why the position
  // afterwards can be compared with an offset in the file's bytes.
  ugc_drop_toc(r);  // not loaded: found by reading
  EXPECT_EQ(ugc_has_toc(r), 1);
  // Finds the table line in the raw bytes and steps past its newline, the offset where the first
  // entry line begins.
  size_t after = with.find('\n', with.find("#UGC_TOC")) + 1;
  EXPECT_EQ(ugc_tell64(r), static_cast<int64_t>(after)) << "positioned after the table line";
  ugc_close(r);
  r = open_in("no_toc.ugc", 7);
  ASSERT_NE(r, nullptr);
  int64_t at = ugc_tell64(r);
  EXPECT_EQ(ugc_has_toc(r), 0);
  EXPECT_EQ(ugc_tell64(r), at) << "position restored";
  ugc_close(r);
}

// A state is a direction combined with a phase: as the case names show, the direction alone is a
// whole portion, 1 starts, 2 continues, 3 finishes, and 0 is idle. Each case walks the record
// through steps that must be legal and then judges the last one by its answer and by what is
// reported.
TEST_F(Container, CurrentPortionRules) {
  ugc_file* f = open_out("state.ugc");
  ASSERT_NE(f, nullptr);
  const int W = UGC_PORTION_WRITING, R = UGC_PORTION_READING;
  struct Step {
    int state;
    const char16_t* tag;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;  // the last step is judged
    int legal;
    const char* report;  // "" for none
  } const kCases[] = {
      {"whole write", {{W, u"A"}, {0, u"A"}}, 1, ""},
      {"start, continue, finish, idle", {{W | 1, u"A"}, {W | 2, u"A"}, {W | 3, u"A"}, {0, u"A"}}, 1, ""},
      {"reset while working", {{R | 1, u"A"}, {0, u"A"}}, 1, "reset encountered"},
      {"other tag", {{W | 1, u"A"}, {W | 2, u"B"}}, 0, "tag mismatch"},
      {"neither reading nor writing", {{1, u"A"}}, 0, "invalid state"},
      {"writing while reading", {{R | 1, u"A"}, {W | 2, u"A"}}, 0, "writing while reading"},
      {"reading while writing", {{W | 1, u"A"}, {R | 2, u"A"}}, 0, "reading while writing"},
      {"start again while working", {{W | 1, u"A"}, {W | 1, u"A"}}, 0, "supposed to be working"},
      {"continue after a whole", {{W, u"A"}, {W | 2, u"A"}}, 0, "supposed to be finishing"},
      {"continue from idle", {{W | 2, u"A"}}, 0, "can't start in the middle"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // An illegal step is stored all the same, so the record has to be brought back to idle before
    // each case. This runs before the capture below exists, so a "reset encountered" from the
    // previous case is not taken for this one's.
    ugc_set_cur_portion(f, 0, nullptr);
    for (size_t i = 0; i + 1 < c.steps.size(); ++i)
      EXPECT_EQ(ugc_set_cur_portion(f, c.steps[i].state, c.steps[i].tag), 1);
    // Created only after the preparing steps, so the captured text belongs to the judged step
    // alone.
    ReportCapture capture;
    EXPECT_EQ(ugc_set_cur_portion(f, c.steps.back().state, c.steps.back().tag), c.legal);
    if (c.report[0])
      EXPECT_TRUE(capture.saw(c.report)) << capture.text();
    else
      EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(f->toc->state, c.steps.back().state) << "stored anyway";
  }
  ugc_set_cur_portion(f, 0, nullptr);
  {
    // Data with no portion started is refused, and leaves the file idle.
    ReportCapture capture;
    EXPECT_EQ(ugc_write_binary_tag_low(f, u"Mid", "x", 1, UGC_PHASE_CONTINUE, 0), 100);
    EXPECT_TRUE(capture.saw("can't start in the middle")) << capture.text();
  }
  EXPECT_EQ(f->toc->state, 0);
  EXPECT_EQ(ugc_write_binary_tag_low(f, u"Whole", "abc", 3, UGC_PHASE_WHOLE, 0), 0);
  EXPECT_EQ(f->toc->state, 0);
  ASSERT_EQ(ugc_close_write(f), 0);
  ugc_file* r = open_in("state.ugc");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(read_raw(r, u"Whole"), "abc");
  // The refused continue call left no entry in the table, so the size of "Mid" is the -1 of an
  // unknown tag.
  EXPECT_EQ(ugc_binary_tag_size(r, u"Mid"), -1);
  ugc_close(r);
}

// Follows one file through its upkeep: delete a small portion, check the freed space, copy a
// portion to another file, then delete the large portion and pack. Each stage works on the file
// the stage before it closed.
TEST_F(Container, PortionsDeletedCopiedAndPacked) {
  ugc_file* f = open_out("maint.ugc");
  ASSERT_NE(f, nullptr);
  // Small gets 156 bytes of data. Its tag line "#Small\n" takes 7 more, which gives the 163
  // expected in the table below.
  std::string big = mesh_text(70000, 3), small = mesh_text(163 - 7, 4);
  ugc_write_binary_tag_low(f, u"Big", big.data(), static_cast<int64_t>(big.size()), 0, 0);
  ugc_write_binary_tag_low(f, u"Small", small.data(), static_cast<int64_t>(small.size()), 0, 0);
  ugc_write_binary_tag_low(f, u"Last", "tail", 4, 0, 0);
  ASSERT_EQ(ugc_close_write(f), 0);

  ugc_file* e = open_edit("maint.ugc");
  ASSERT_NE(e, nullptr);
  UgcTocEntry* s = ugc_find_toc_entry(e, u"Small");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->length, 163);  // counted from the tag line "#Small\n"
  // Both values are copied out before the delete, because the entry s points to may change or go
  // away with it.
  int64_t spos = s->position, slen = s->length;
  EXPECT_EQ(ugc_delete_tagstruct(e, u"Small"), 0);
  // The second delete finds no such tag any more and answers 4.
  EXPECT_EQ(ugc_delete_tagstruct(e, u"Small"), 4);
  // The freed space is not dropped from the table: it stays as an entry under the free tag with
  // the position and length the portion had.
  UgcTocEntry* freed = ugc_find_toc_entry(e, kUgcFreeTag);
  ASSERT_NE(freed, nullptr);
  EXPECT_EQ(freed->position, spos);
  EXPECT_EQ(freed->length, slen);
  EXPECT_EQ(ugc_close_edit(e), 1);
  std::string bytes = read_all(path_of("maint.ugc"));
  // 163 bytes overwritten as one 81-byte and one 82-byte line.
  size_t at = bytes.find(std::string(80, '#') + "\n" + std::string(81, '#') + "\n");
  // The filler lines are 80 and 81 hash signs with a newline each, and 81 + 82 = 163. The freed
  // span keeps its exact size, so the portion behind it does not move.
  EXPECT_NE(at, std::string::npos);

  // Copy "Big" into another file under a new tag.
  ugc_file* src = open_in("maint.ugc");
  ugc_file* dst = open_out("copy.ugc");
  ASSERT_NE(src, nullptr);
  ASSERT_NE(dst, nullptr);
  // The target tag differs from the source tag, so the copy has to write a tag line and table
  // entry of its own and not just repeat the source's.
  EXPECT_EQ(ugc_copy_tagstruct(src, u"Big", dst, u"BigCopy"), 0);
  ugc_close(src);
  ASSERT_EQ(ugc_close_write(dst), 0);
  ugc_file* c = open_in("copy.ugc");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(read_raw(c, u"BigCopy"), big);
  ugc_close(c);

  // Delete the big portion: packing is worth it (more than 51200 free bytes).
  e = open_edit("maint.ugc");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(ugc_delete_tagstruct(e, u"Big"), 0);
  EXPECT_EQ(ugc_pack_ugc_file(e), 0);
  EXPECT_EQ(ugc_close_edit(e), 1);
  std::string packed = read_all(path_of("maint.ugc"));
  // The 70000 bytes of "Big" would still be in an unpacked file; what remains, the header, the
  // table and "Last", has to fit in 5000.
  EXPECT_LT(packed.size(), 5000u);
  ugc_file* r = open_in("maint.ugc");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(read_raw(r, u"Last"), "tail");
  // Packing uses up the free space, so no entry under the free tag may be left.
  EXPECT_EQ(ugc_find_toc_entry(r, kUgcFreeTag), nullptr);
  ugc_close(r);
  // 60000 free bytes lie above the 51200 named earlier and 1000 lie below it.
  EXPECT_TRUE(ugc_pack_worthwhile(60000, 1000000));
  EXPECT_FALSE(ugc_pack_worthwhile(1000, 100000));
}

// Puts one portion in a file of its own and another in the secondary file, then reads both by tag
// alone. The reader has to find them from the main file's table.
TEST_F(Container, ExternalAndSecondaryPortions) {
  ugc_file* f = open_out("ext.ugc");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ugc_start_write_tagstruct(f, u"Ext", UGC_TAG_RAW | UGC_TAG_EXTERNAL | UGC_TAG_NO_COMPRESS), 0);
  ugc_put_bytes(f, "external bytes", 14);
  ASSERT_EQ(ugc_finish_write_tagstruct(f, u"Ext", UGC_TAG_RAW | UGC_TAG_EXTERNAL), 0);
  ASSERT_EQ(ugc_start_write_tagstruct(f, u"Sec", UGC_TAG_RAW | UGC_TAG_SECONDARY | UGC_TAG_NO_COMPRESS), 0);
  ugc_put_bytes(f, "secondary", 9);
  ASSERT_EQ(ugc_finish_write_tagstruct(f, u"Sec", UGC_TAG_RAW | UGC_TAG_SECONDARY), 0);
  ASSERT_EQ(ugc_close_write(f), 0);
  // The external file is named after the main file and the tag, and it holds the portion's bytes
  // and nothing else, so the whole contents can be compared.
  EXPECT_EQ(read_all(path_of("ext.ugc.Ext.tag")), "external bytes");
  // The secondary file is named after the main file only and may hold more than the data, so the
  // test searches it instead of comparing it whole.
  EXPECT_NE(read_all(path_of("ext.ugc.tag")).find("secondary"), std::string::npos);
  ugc_file* r = open_in("ext.ugc");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(read_raw(r, u"Ext"), "external bytes");
  EXPECT_EQ(read_raw(r, u"Sec"), "secondary");
  ugc_close(r);
}

TEST_F(Container, TagsThatWouldLeaveTheFolderAreRefused) {
  ugc_file* f = open_out("tags.ugc");
  ASSERT_NE(f, nullptr);
  // Covers path separators of both kinds, a step to the parent folder, an empty tag, a blank, and
  // a tag of 37 characters.
  const char16_t* kBad[] = {u"../x", u"a/b", u"a\\b", u"", u"with blank",
                            u"a123456789012345678901234567890123456"};
  for (const char16_t* t : kBad) {
    SCOPED_TRACE(std::string(t, t + std::char_traits<char16_t>::length(t)));
    EXPECT_NE(ugc_write_binary_tag_low(f, t, "x", 1, 0, 0), 0);
  }
  // The refused writes must leave the record usable: the close still succeeds.
  EXPECT_EQ(ugc_close_write(f), 0);
  std::u16string piped = wide(path_of("ws||name"));
  EXPECT_EQ(ugc_open_input(piped.c_str(), 4, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(Container, ManyPortionsGrowTheTableIntoNewBlocks) {
  ugc_file* f = open_out("many.ugc");
  ASSERT_NE(f, nullptr);
  for (int i = 0; i < 140; ++i) {
    std::u16string tag = wide("P" + std::to_string(i));
    std::string data = "portion " + std::to_string(i);
    ASSERT_EQ(ugc_write_binary_tag_low(f, tag.c_str(), data.data(),
                                       static_cast<int64_t>(data.size()), 0, 0), 0);
  }
  ASSERT_EQ(ugc_close_write(f), 0);
  ugc_file* r = open_in("many.ugc");
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->toc, nullptr);
  // The entries count the portions only. The lines that link one block to the next are not among
  // the 140.
  EXPECT_EQ(r->toc->entries.size(), 140u);
  EXPECT_GE(r->toc->blocks.size(), 2u);
  // The first block has 8 entry lines and the link to the next block needs one of them, so tags 6
  // and 7 lie around the change of block. The others sample the start, the middle and the end.
  for (int i : {0, 6, 7, 100, 139}) {
    std::u16string tag = wide("P" + std::to_string(i));
    EXPECT_EQ(read_raw(r, tag.c_str()), "portion " + std::to_string(i));
  }
  ugc_close(r);
}

// A portion of 4 MB or more of a local file is worth the thread whenever
// threads are (mode 1), as in mode 2.
TEST_F(Container, ReadAheadGivesTheSameBytes) {
  // 4500000 bytes are more than 4 MB (4194304), which puts the plain portion over the size at
  // which mode 1 uses the thread.
  std::string text = mesh_text(4500000, 5);
  ugc_file* f = open_out("ra.ugc");
  ASSERT_NE(f, nullptr);
  ugc_write_binary_tag_low(f, u"Plain", text.data(), static_cast<int64_t>(text.size()), 0, 0);
  ugc_write_binary_tag_low(f, u"Z", text.data(), static_cast<int64_t>(text.size()), 0, 1);
  ASSERT_EQ(ugc_close_write(f), 0);
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    // The mode holds for the whole process, so the old value is kept and put back after the reads.
    int old = ugc_set_thread_mode(mode);
    ugc_file* r = open_in("ra.ugc");
    ASSERT_NE(r, nullptr);
    // "Plain" comes a second time to check that the same record can read ahead again after a
    // compressed portion.
    for (const char16_t* tag : {u"Plain", u"Z", u"Plain"}) {
      // Small reads so that many fills hand over between the two buffers.
      ASSERT_EQ(ugc_read_binary_tagstruct_low(r, tag, nullptr, 0, UGC_PHASE_START), 0);
      std::string back;
      // An odd size keeps the reads from lining up with the buffers: 4500000 bytes take 568 full
      // reads and a last one of 2008, and many of them cross a buffer's end.
      char piece[7919];
      int64_t got;
      while ((got = ugc_read_binary_tagstruct_low(r, tag, piece, sizeof piece, UGC_PHASE_CONTINUE)) > 0)
        back.append(piece, static_cast<size_t>(got));
      ugc_read_binary_tagstruct_low(r, tag, nullptr, 0, UGC_PHASE_FINISH);
      // Compares inside EXPECT_TRUE so that a failure prints the size and not megabytes of text.
      EXPECT_TRUE(back == text) << back.size();
      if (mode != 0) { EXPECT_NE(r->ra_thread, nullptr); }
    }
    ugc_close(r);
    ugc_set_thread_mode(old);
  }
}

// Large reads may go straight into the caller's memory (unless its place in
// a page would slow the kernel's copy, or the thread has blocks ready); in
// every mix with buffered reads and blocks read ahead, the bytes and the
// position must be the portion's.
TEST_F(Container, LargeReadsGiveThePortionWhereverTheyLand) {
  const std::string text = mesh_text(1500000, 11);
  ugc_file* f = open_out("large_reads.ugc");
  ASSERT_NE(f, nullptr);
  ugc_write_binary_tag_low(f, u"Big", text.data(), static_cast<int64_t>(text.size()), 0, 0);
  ugc_write_binary_tag_low(f, u"BigZ", text.data(), static_cast<int64_t>(text.size()), 0, 1);
  ASSERT_EQ(ugc_close_write(f), 0);
  const std::string bytes = read_all(path_of("large_reads.ugc"));
  // "Big" is stored plain, so its first 4096 bytes can be found as they are, and text_at is the
  // offset of its data in the file.
  const size_t text_at = bytes.find(text.substr(0, 4096));
  ASSERT_NE(text_at, std::string::npos);

  const struct Case {
    const char* name;
    // Even turns ask for large and odd turns for small. With 32767 and 32768 in turn, the reads
    // fall just under and exactly on the size at which a direct read begins.
    int64_t large, small;  // reads in turn (small 0: large reads only)
    size_t place;          // of the destination in its page
  } kCases[] = {
      {"page-aligned 64 KB", 65536, 0, 0},
      {"odd size at an odd place", 100003, 0, 7},
      {"a few bytes past the source's place", 65536, 0, (text_at + 16) % 4096},
      {"small and large in turn", 40000, 1000, 16},
      {"just below and at the direct size", 32767, 32768, 0},
      {"one read for the whole", 2000000, 0, 0},
  };
  constexpr size_t kPage = 4096;
  // aligned_alloc wants a size that is a multiple of the alignment; this is 514 pages. The largest
  // read, 2000000 bytes, placed at most 4095 bytes into the first page ends before the 2105344
  // bytes do. The memory has to go back through std::free, hence the deleter.
  std::unique_ptr<char, decltype(&std::free)> mem(
      static_cast<char*>(std::aligned_alloc(kPage, 2 * 1024 * 1024 + 2 * kPage)), &std::free);
  for (int mode : {0, 2}) {
    int old = ugc_set_thread_mode(mode);
    for (const char16_t* tag : {u"Big", u"BigZ"}) {
      for (const Case& c : kCases) {
        // tag[3] is the terminator for "Big" and 'Z' for "BigZ", so it serves as the test for the
        // compressed portion here and below.
        SCOPED_TRACE(std::string(c.name) + (tag[3] ? " compressed" : "") + " mode " + std::to_string(mode));
        ugc_file* r = open_in("large_reads.ugc");
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(ugc_read_binary_tagstruct_low(r, tag, nullptr, 0, UGC_PHASE_START), 0);
        // Taken after the start call, so it is the offset of the first data byte and not of the
        // tag line.
        const int64_t first = ugc_tell64(r);
        char* dst = mem.get() + c.place;
        std::string back;
        int64_t got = 0;
        for (int turn = 0;; ++turn) {
          int64_t want = c.small && turn % 2 ? c.small : c.large;
          got = ugc_read_binary_tagstruct_low(r, tag, dst, want, UGC_PHASE_CONTINUE);
          if (got <= 0) break;
          back.append(dst, static_cast<size_t>(got));
          // Checked only for the plain portion, where the file position moves by exactly the bytes
          // handed out. In a compressed one the stored and delivered counts differ.
          if (!tag[3]) { ASSERT_EQ(ugc_tell64(r) - first, static_cast<int64_t>(back.size())); }
        }
        // Tells a proper end, 0, from a read error, which would also have ended the loop.
        EXPECT_EQ(got, 0);
        ugc_read_binary_tagstruct_low(r, tag, nullptr, 0, UGC_PHASE_FINISH);
        EXPECT_TRUE(back == text) << back.size();
        ugc_close(r);
      }
    }
    ugc_set_thread_mode(old);
  }
}

// Reads that leave the thread's order (a peek back across a refill, a
// portion given up half-way, a file cut under an open record) must give what
// the caller alone reads: the thread's blocks read ahead are dropped and
// their bytes count as unread again.
constexpr int64_t kPiece = 7919;
// Rounds n up to a multiple of kPiece, matching read_on below, which stops only after a full piece
// has passed its limit. 400000 becomes 51 * 7919 = 403869 and 1000000 becomes 127 * 7919 =
// 1005713.
size_t whole_pieces(int64_t n) { return static_cast<size_t>((n + kPiece - 1) / kPiece * kPiece); }

TEST_F(Container, ReadAheadMatchesPlainReadsOffTheBeatenPath) {
  const std::string text = mesh_text(3000000, 8);
  const std::string other = mesh_text(700000, 9);
  ugc_file* f = open_out("ra_paths.ugc");
  ASSERT_NE(f, nullptr);
  ugc_write_binary_tag_low(f, u"Plain", text.data(), static_cast<int64_t>(text.size()), 0, 0);
  ugc_write_binary_tag_low(f, u"Other", other.data(), static_cast<int64_t>(other.size()), 0, 0);
  ASSERT_EQ(ugc_close_write(f), 0);
  const std::string bytes = read_all(path_of("ra_paths.ugc"));
  const int64_t text_at = static_cast<int64_t>(bytes.find(text.substr(0, 4096)));
  ASSERT_GT(text_at, 0);

  // Pieces of the portion read in turn (`limit` rounded up to whole pieces),
  // noting
  // whether the thread was reading ahead.
  bool threaded = false;
  // Reads until the limit is reached or the portion ends, so INT64_MAX means the rest of it. The
  // thread's state is sampled after each piece, since it may have changed again by the time the
  // read is over; the flag is shared by all runs and has to be cleared before each.
  auto read_on = [&threaded](ugc_file* r, const char16_t* tag, int64_t limit, std::string* log) {
    std::vector<char> piece(kPiece);
    int64_t got, total = 0;
    while (total < limit &&
           (got = ugc_read_binary_tagstruct_low(r, tag, piece.data(), static_cast<int64_t>(piece.size()),
                                                UGC_PHASE_CONTINUE)) > 0) {
      log->append(piece.data(), static_cast<size_t>(got));
      total += got;
      threaded = threaded || r->ra_state == 2;
    }
  };
  const struct Case {
    const char* name;
    // Plain function pointers, which the lambdas in the table convert to only because they capture
    // nothing. That is why read_on and the log are handed in as arguments.
    void (*run)(ugc_file*, const std::string&, decltype(read_on)&, std::string*);
    std::string (*expect)(const std::string& text, const std::string& other, int64_t text_at);
  } kCases[] = {
      {"peek back across refills",
       [](ugc_file* r, const std::string&, decltype(read_on)& on, std::string* log) {
         ugc_read_binary_tagstruct_low(r, u"Plain", nullptr, 0, UGC_PHASE_START);
         for (int i = 0; i < 3; ++i) {
           on(r, u"Plain", 400000, log);
           std::vector<char> peek(700000);
           // The last argument 1 makes this a peek: the bytes are delivered but the position
           // stays, so the next read_on gets them again. At 700000 bytes it reaches far past what
           // is already buffered.
           int64_t n = ugc_read_bytes(r, peek.data(), static_cast<int64_t>(peek.size()), 1);
           *log += "<peek>" + std::to_string(n);
           log->append(peek.data(), static_cast<size_t>(n > 0 ? n : 0));
         }
         on(r, u"Plain", INT64_MAX, log);
         ugc_read_binary_tagstruct_low(r, u"Plain", nullptr, 0, UGC_PHASE_FINISH);
       },
       [](const std::string& text, const std::string&, int64_t) {
         std::string want;
         // Each round reads 403869 bytes and then peeks 700000 from there, so the rounds start at
         // 0, 403869 and 807738. The last peek ends at 1911607, inside the 3000000 bytes, so each
         // peek is full.
         size_t at = 0, step = whole_pieces(400000);
         for (int i = 0; i < 3; ++i, at += step)
           want += text.substr(at, step) + "<peek>700000" + text.substr(at + step, 700000);
         return want + text.substr(at);
       }},
      {"portion given up half-way, then the next",
       [](ugc_file* r, const std::string&, decltype(read_on)& on, std::string* log) {
         ugc_read_binary_tagstruct_low(r, u"Plain", nullptr, 0, UGC_PHASE_START);
         on(r, u"Plain", 1000000, log);
         // Finishes with about two thirds of the portion unread. Blocks the thread has fetched
         // from it must not turn up in "Other".
         ugc_read_binary_tagstruct_low(r, u"Plain", nullptr, 0, UGC_PHASE_FINISH);
         *log += "<next>";
         ugc_read_binary_tagstruct_low(r, u"Other", nullptr, 0, UGC_PHASE_START);
         on(r, u"Other", INT64_MAX, log);
         ugc_read_binary_tagstruct_low(r, u"Other", nullptr, 0, UGC_PHASE_FINISH);
       },
       [](const std::string& text, const std::string& other, int64_t) {
         return text.substr(0, whole_pieces(1000000)) + "<next>" + other;
       }},
      {"file cut inside the portion",
       [](ugc_file* r, const std::string& cut_path, decltype(read_on)& on, std::string* log) {
         // Cut before the first block: what the thread reads ahead of a cut
         // made later is not for the test to decide.
         ugc_read_binary_tagstruct_low(r, u"Plain", nullptr, 0, UGC_PHASE_START);
         ASSERT_EQ(truncate(cut_path.c_str(), 2000000), 0);
         on(r, u"Plain", INT64_MAX, log);
         ugc_read_binary_tagstruct_low(r, u"Plain", nullptr, 0, UGC_PHASE_FINISH);
       },
       [](const std::string& text, const std::string&, int64_t text_at) {
         // The cut is measured from the start of the file, so the portion keeps 2000000 minus its
         // own offset: with text_at at 1000 that would be 1999000 bytes.
         return text.substr(0, static_cast<size_t>(2000000 - text_at));
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string logs[2];
    for (int mode : {0, 2}) {
      // Restores the full file before each run, since the last case shortens it on disk.
      write_all(path_of("ra_paths.ugc"), bytes);
      int old = ugc_set_thread_mode(mode);
      ugc_file* r = open_in("ra_paths.ugc");
      ASSERT_NE(r, nullptr);
      ASSERT_GT(ugc_binary_tag_size(r, u"Plain"), 0);  // the table is read before any cut
      threaded = false;
      // Modes 0 and 2 map to logs 0 and 1.
      c.run(r, path_of("ra_paths.ugc"), read_on, &logs[mode / 2]);
      // Proves that the two runs really took different paths; if the thread had not run in mode 2,
      // equal logs would show nothing.
      EXPECT_EQ(threaded, mode == 2);
      ugc_close(r);
      ugc_set_thread_mode(old);
    }
    EXPECT_TRUE(logs[0] == logs[1]) << logs[0].size() << " " << logs[1].size();
    // The comparison with the expected text is needed besides the one above, because both modes
    // could agree on the same wrong bytes.
    EXPECT_TRUE(logs[0] == c.expect(text, other, text_at)) << logs[0].size();
  }
}

// Reads the portions back through the record that wrote them, before it is closed, so writing and
// reading share one session.
TEST_F(Container, EncipheredPortionsInOneSession) {
  const std::string text = mesh_text(400000, 6);
  const struct Case {
    const char16_t* tag;
    int64_t size;
    uint32_t options;
    int form;
  } kCases[] = {
      {u"Small", 19, UGC_TAG_RAW | UGC_TAG_ENCIPHER | UGC_TAG_NO_COMPRESS, UGC_FORM_ENCIPHERED},
      {u"Scrambled", 300000, UGC_TAG_RAW | UGC_TAG_ENCIPHER | UGC_TAG_NO_COMPRESS, UGC_FORM_ENCIPHERED},
      {u"Both", 400000, UGC_TAG_RAW | UGC_TAG_ENCIPHER | UGC_TAG_COMPRESS, UGC_FORM_BOTH},
  };
  ugc_file* f = open_out("cipher.ugc");
  ASSERT_NE(f, nullptr);
  for (const Case& c : kCases) {
    // Start and finish get the same options. Each portion is a prefix of the same text, so the
    // reads below can be compared with a substring of it.
    ASSERT_EQ(ugc_start_write_tagstruct(f, c.tag, c.options), 0);
    ugc_put_bytes(f, text.data(), c.size);
    ASSERT_EQ(ugc_finish_write_tagstruct(f, c.tag, c.options), 0);
  }
  std::string bytes = read_all(path_of("cipher.ugc"));
  // Bytes 1000 to 1063 lie beyond the 19 bytes of "Small", so this looks for the two larger
  // portions.
  EXPECT_EQ(bytes.find(text.substr(1000, 64)), std::string::npos);  // nothing in clear
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.tag, c.tag + std::char_traits<char16_t>::length(c.tag)));
    UgcTocEntry* e = ugc_find_toc_entry(f, c.tag);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->flags & 7, c.form);
    EXPECT_EQ(read_raw(f, c.tag), text.substr(0, static_cast<size_t>(c.size)));
  }
  ugc_close_write(f);
}

TEST_F(Container, TwofishFramingMatchesPublishedVector) {
  // Twofish-128, zero key, zero block: 9F589F5CF6122C32B6BFEC2F2AE8C35A.
  ugc_file* f = ugc_alloc_record(0);
  ASSERT_TRUE(ugc_zctx_setup(f, 0));
  unsigned char key[16] = {};
  ASSERT_EQ(ugc_set_cipher_key(f, 128, key, 1), 0);
  // The first 4 bytes are a prefix that is not enciphered. Of the 20 behind it only whole 16-byte
  // blocks count, so bytes 4 to 19 change and bytes 20 to 23 stay.
  unsigned char block[24] = {1, 2, 3, 4};
  ASSERT_EQ(ugc_cipher_first_block(f, block, 24), 0);  // 24 - 4 rounds down to 16
  const unsigned char kExpect[16] = {0x9F, 0x58, 0x9F, 0x5C, 0xF6, 0x12, 0x2C, 0x32,
                                     0xB6, 0xBF, 0xEC, 0x2F, 0x2A, 0xE8, 0xC3, 0x5A};
  EXPECT_EQ(std::memcmp(block + 4, kExpect, 16), 0);
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(block[20], 0);  // behind the rounded span: untouched
  EXPECT_EQ(f->zctx->cipher_on, 0);  // one key covers one block
  ugc_end_compress(f, 0);
  ugc_close(f);
}

TEST_F(Container, DamagedFilesEndInAStatus) {
  ugc_file* f = open_out("dmg.ugc");
  ASSERT_NE(f, nullptr);
  std::string text = mesh_text(5000, 7);
  ugc_write_binary_tag_low(f, u"A", text.data(), static_cast<int64_t>(text.size()), 0, 1);
  ugc_write_binary_tag_low(f, u"B", "bbbb", 4, 0, 0);
  ASSERT_EQ(ugc_close_write(f), 0);
  std::string whole = read_all(path_of("dmg.ugc"));
  // Cuts the file at offsets 0, 7, 14 and so on. What the open and the reads answer is left open
  // on purpose: the test is that each of them returns and the record can still be closed.
  for (size_t cut = 0; cut < whole.size(); cut += 7) {
    write_all(path_of("cut.ugc"), whole.substr(0, cut));
    ugc_file* r = open_in("cut.ugc");
    if (!r) continue;
    read_raw(r, u"A");
    read_raw(r, u"B");
    ugc_close(r);
  }
  // A table whose link points back at itself.
  std::string looped = whole;
  size_t toc = looped.find("#UGC_TOC");
  ASSERT_NE(toc, std::string::npos);
  // Skips the table line and seven entry lines, 8 * 81 = 648 bytes, to reach the last entry line
  // of the block, where the link to a next block goes.
  size_t link_line = toc + 8 * 81;
  UgcTocEntry link{};
  std::u16string nt(kUgcNextTag);
  std::copy(nt.begin(), nt.end(), link.tag);
  size_t banner = looped.find("\n#Vyk/") + 1;
  // Positions in the table count from the banner and not from the start of the file, so this
  // points the link at its own block. The length covers that block, the table line and 8 entries.
  link.position = static_cast<int64_t>(toc - banner);
  link.length = 9 * 81;
  link.release = 1268;
  link.flags = 1;
  link.factor = -1;
  // One entry line of 81 bytes and a terminator.
  char line[82];
  ASSERT_TRUE(ugc_format_toc_line(&link, line));
  // Replaces exactly as many bytes as it puts in, so the portions behind the table keep their
  // offsets.
  looped.replace(link_line, 81, line, 81);
  write_all(path_of("loop.ugc"), looped);
  ugc_file* r = open_in("loop.ugc");
  ASSERT_NE(r, nullptr);
  // A reader that followed the link without noticing the circle would not come back from the open.
  // The entries in the block must also still be usable.
  EXPECT_EQ(read_raw(r, u"B"), "bbbb");
  ugc_close(r);
}

TEST_F(Container, OldFilesKeepTheirCommentLists) {
  ugc_file* f = open_out("old.ugc", 7, 950);
  ASSERT_NE(f, nullptr);
  for (const char* c : {"#first,second,third,fourth,fifth", "#2nd", "#3rd,x", "!bang", "plain"})
    ugc_comment(f, c);
  ugc_put_text(f, "1 0\n");
  f->struct_written = 1;
  ASSERT_EQ(ugc_close_write(f), 0);
  // With a limit of 1 the first line is kept (0 held), the second as well (1 held), and the third
  // is dropped (2 held), hence the count of 2 below. For '!' lines the limit 0 keeps one.
  ugc_set_hash_line_limit(1);  // a line is kept while the list holds no more than this
  ugc_set_bang_line_limit(0);
  ugc_file* r = open_in("old.ugc", 7);
  ASSERT_NE(r, nullptr);
  // The limits apply to the whole process, so this one goes back to 0 once the open has collected
  // its lines.
  ugc_set_hash_line_limit(0);
  int n = 0;
  const UgcCommentRecord* last = ugc_list_tail(&r->old_comments[0], &n);
  ASSERT_EQ(n, 2);
  const UgcCommentRecord& a = r->old_comments[0].records[0];
  EXPECT_EQ(std::u16string(a.field1), u"first");
  EXPECT_EQ(std::u16string(a.field4), u"fourth") << "fields past the fourth are dropped";
  EXPECT_EQ(std::u16string(last->field1), u"2nd");
  // A field the line does not give is an empty string.
  EXPECT_EQ(std::u16string(last->field2), u"");
  ASSERT_NE(ugc_list_tail(&r->old_comments[1], &n), nullptr);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(std::u16string(r->old_comments[1].records[0].field1), u"bang");
  ugc_close(r);

  UgcCommentList list{}, other{};
  const std::string wide_field(100, 'w');
  // Handed to the collector directly, a line that begins with "##" is taken and counts 1, while "#
  // plain" below is passed over with 0.
  EXPECT_EQ(ugc_collect_old_comment_lines(("##a,b,c," + wide_field + "\n").c_str(), &list, &other), 1);
  EXPECT_EQ(std::u16string(list.records[0].field4).size(), 80u) << "cut to the field";
  EXPECT_EQ(ugc_collect_old_comment_lines("# plain\n", &list, &other), 0);
  // The records belong to the lists, which are local here, so the test has to free them itself.
  ugc_comment_list_free(&list);
  ugc_comment_list_free(&other);
}

int g_correct_calls = 0;
// Allows the repair by setting the flag, and counts its calls so that the test can tell it was
// asked once.
int correct_file(void*, int* flag) {
  ++g_correct_calls;
  *flag = 1;
  return 0;
}

TEST_F(Container, CarriageReturnDamageIsRepairedWhenAllowed) {
  ugc_file* f = open_out_with_record("dos.ugc", 7);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ugc_close_write(f), 0);
  std::string clean = read_all(path_of("dos.ugc"));
  std::string dossed;
  for (char c : clean) {
    // Puts a carriage return before each newline, so each line end becomes the pair the repair has
    // to undo.
    if (c == '\n') dossed += '\r';
    dossed += c;
  }
  // A carriage return inside a line is kept by the repair.
  dossed.insert(dossed.find("#Vyk/") + 3, "\r");
  write_all(path_of("dos.ugc"), dossed);
  // Has to come before the hook is bound a few lines down, as the binding cannot be taken back.
  ugc_file* r = open_in("dos.ugc", 7);
  EXPECT_EQ(r, nullptr);  // no repair hook bound: refused
  vyk_bind_as("correctfile_main", &correct_file);
  ugc_startup();
  r = open_in("dos.ugc", 7);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(g_correct_calls, 1);
  EXPECT_EQ(r->release, 1268);
  ugc_close(r);

  VykFile* a = hfz_new_from_path(path_of("dos.ugc").c_str());
  VykFile* b = hfz_new_from_path(path_of("undos.out").c_str());
  ASSERT_EQ(hfz_open(a, 0, "rb"), 0);
  ASSERT_EQ(hfz_open(b, 0, "wb"), 0);
  ASSERT_EQ(ugc_copy_undos(a, b), 0);
  // Both files are closed before the result is read, so that what was written to the second one
  // has reached the disk.
  hfz_close_and_free(&a);
  hfz_close_and_free(&b);
  std::string repaired = clean;
  // Builds the expected bytes from the undamaged file plus the lone carriage return after "#Vy".
  // It is not followed by a newline and therefore survives the repair.
  repaired.insert(repaired.find("#Vyk/") + 3, "\r");
  EXPECT_EQ(read_all(path_of("undos.out")), repaired);
}

TEST_F(Container, WholeFileCompressedIsReadThroughATemporaryCopy) {
  ugc_file* f = open_out_with_record("whole.ugc", 7);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ugc_close_write(f), 0);
  std::string clean = read_all(path_of("whole.ugc"));
  int64_t zn = 0;
  unsigned char* z = lzw_compress_all(reinterpret_cast<const unsigned char*>(clean.data()),
                                      static_cast<int64_t>(clean.size()), 2, &zn);
  // Puts the compressed stream under the same name, so the open has to recognise it from its
  // contents.
  write_all(path_of("whole.ugc"), std::string(reinterpret_cast<char*>(z), static_cast<size_t>(zn)));
  lzw_mem_free(&z);
  ugc_file* r = open_in("whole.ugc", 7);
  ASSERT_NE(r, nullptr);
  EXPECT_NE(r->flags & UGC_F_EXPANDED, 0u);
  // Copied out of the record now, because the record is gone after the close while the path is
  // still needed to check the deletion.
  std::string copy_path(r->expanded_copy, r->expanded_copy + std::char_traits<char16_t>::length(r->expanded_copy));
  EXPECT_EQ(read_all(copy_path), clean);
  ugc_close(r);
  EXPECT_EQ(read_all(copy_path), "");  // deleted on close
}

// A small compress stream that expands far beyond its size (a file followed
// by 16 MiB of zeros, some 16 KiB compressed): the copy stops at the bound
// relative to the stream's size, and the open fails as damaged.
TEST_F(Container, ACompressedFileExpandsOnlyToItsBound) {
  ugc_file* f = open_out_with_record("bomb.ugc", 7);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ugc_close_write(f), 0);
  const std::string clean = read_all(path_of("bomb.ugc"));
  std::string z(65536 + 2 * clean.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(z.data());
  // Starts as null and is passed by address: the first call sets up the encoder and the later ones
  // go on with it, so that all pieces form one stream.
  LzwEncoder* enc = nullptr;
  int64_t zn = lzw_compress_buffer(&out, reinterpret_cast<const unsigned char*>(clean.data()), &enc,
                                   static_cast<int64_t>(clean.size()), LZW_KIND_FIXED);
  ASSERT_GT(zn, 0);
  const std::vector<unsigned char> zeros(1 << 20, 0);
  std::string tail(2 * zeros.size() + 256, '\0');
  // Sixteen rounds of 1 MiB make the 16 MiB of zeros without holding them in memory at once.
  for (int i = 0; i < 16; ++i) {
    auto* t = reinterpret_cast<unsigned char*>(tail.data());
    int64_t n = lzw_compress_buffer(&t, zeros.data(), &enc, static_cast<int64_t>(zeros.size()), LZW_KIND_FIXED);
    ASSERT_GE(n, 0);
    // Overwrites n bytes at zn with the new piece, so zn stays the end of the stream so far while
    // the string keeps its size.
    z.replace(static_cast<size_t>(zn), static_cast<size_t>(n), tail, 0, static_cast<size_t>(n));
    zn += n;
  }
  auto* t = reinterpret_cast<unsigned char*>(tail.data());
  // Writes out what the encoder still holds; the stream is complete only with these bytes.
  const int64_t last = lzw_compress_finish(&t, &enc);
  z.replace(static_cast<size_t>(zn), static_cast<size_t>(last), tail, 0, static_cast<size_t>(last));
  zn += last;
  // Checks the test's own input: if the stream were larger, its bound would reach 16 MiB and the
  // open below would have no reason to fail.
  ASSERT_LT(zn * kLzwExpandRatio, int64_t{16} << 20) << "the stream must expand past its bound";
  write_all(path_of("bomb.ugc"), z.substr(0, static_cast<size_t>(zn)));
  EXPECT_EQ(open_in("bomb.ugc", 7), nullptr);
  EXPECT_EQ(ugc_get_error(), UGC_E_DAMAGED);
  // For a very large stream the bound no longer grows with the size but stops at a fixed cap.
  EXPECT_EQ(lzw_expansion_bound(int64_t{1} << 40), kLzwExpandCap);
}

TEST_F(Container, LinkFilesAreFollowedWithinLimits) {
  ugc_file* f = open_out_with_record("target.ugc", 7);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ugc_close_write(f), 0);
  std::u16string link = wide(path_of("link.ugc"));
  // The target is given as a bare name without a folder, while the link itself is opened by its
  // full path.
  ASSERT_EQ(ugc_write_link_file(link.c_str(), 7, u"target.ugc"), 0);
  ugc_file* r = open_in("link.ugc", 7);
  ASSERT_NE(r, nullptr);
  ugc_close(r);
  // A link to itself ends at the depth limit; a link to a folder is refused.
  std::u16string self = wide(path_of("self.ugc"));
  ASSERT_EQ(ugc_write_link_file(self.c_str(), 7, u"self.ugc"), 0);
  EXPECT_EQ(open_in("self.ugc", 7), nullptr);
  std::u16string dir = wide(path_of("dir.ugc"));
  ASSERT_EQ(ugc_write_link_file(dir.c_str(), 7, u"."), 0);
  EXPECT_EQ(open_in("dir.ugc", 7), nullptr);
}

TEST_F(Container, TruncatedBufferWriteFailureIsReportedAtClose) {
  ugc_file* f = open_out("fail.ugc", 7);
  ASSERT_NE(f, nullptr);
  // The failed-write flag belongs to the process and not to the record, so it is cleared again at
  // the end to keep later tests unaffected.
  ugc_set_write_failed();
  f->error = -1;
  EXPECT_EQ(ugc_close_write(f), -1);
  EXPECT_EQ(ugc_get_write_failed(), 1);  // as it was before the close
  ugc_clear_write_failed();
}

}  // namespace

namespace {

// Standard output of a shell command.
std::string run_command(const std::string& cmd) {
  // A command that cannot be started gives the same empty string as one that prints nothing, and
  // the exit status is not passed on. Callers check the length of the result before they rely on
  // it.
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Takes a record through its changes of mode: opened for reading, refused by the edit close, made
// writable in place, extended by a portion and closed as an edit.
TEST_F(Container, AReadFileIsMadeWritableInPlaceAndItsEditsReadBack) {
  ugc_file* f = open_out("upd.ugc");
  ASSERT_NE(f, nullptr);
  const std::string a = mesh_text(5000, 11), b = mesh_text(7000, 12);
  ASSERT_EQ(ugc_write_binary_tag_low(f, u"A", a.data(), static_cast<int64_t>(a.size()), 0, 0), 0);
  ASSERT_EQ(ugc_close_write(f), 0);

  ugc_file* r = open_in("upd.ugc");
  ASSERT_NE(r, nullptr);
  char path[UGC_NAME_MAX];
  // On the standard file system the path text is the location's own text.
  EXPECT_EQ(ugc_get_path_text(r, path), 1);
  // The path text is the folder with a slash at its end, without the file name.
  EXPECT_EQ(std::string(path), temp_dir() + "/");
  EXPECT_EQ(ugc_is_remote_location(static_cast<VykFile*>(r->file)), 0);
  // A file open for reading only is no edit: the edit close leaves it open.
  EXPECT_EQ(ugc_close_edit(r), 0);
  EXPECT_TRUE(ugc_is_open(r));
  EXPECT_EQ(read_raw(r, u"A"), a);
  EXPECT_EQ(ugc_update_file(r), 1);
  EXPECT_STREQ(r->mode, "rb+");
  EXPECT_EQ(read_raw(r, u"A"), a) << "the position and what it reads are kept";
  ASSERT_EQ(ugc_write_binary_tag_low(r, u"B", b.data(), static_cast<int64_t>(b.size()), 0, 0), 0);
  // The same call answered 0 above; it answers 1 now that the record has become writable.
  EXPECT_EQ(ugc_close_edit(r), 1);

  r = open_in("upd.ugc");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(read_raw(r, u"A"), a);
  EXPECT_EQ(read_raw(r, u"B"), b);
  EXPECT_EQ(ugc_close2(r), 0);

  // Stream records have no path and are never updated here.
  ugc_file* s = ugc_alloc_record(0);
  EXPECT_EQ(ugc_get_path_text(s, path), 0);
  EXPECT_STREQ(path, "");
  EXPECT_EQ(ugc_update_file(s), 0);
  EXPECT_EQ(ugc_update_hfz_file(s), 100);
  EXPECT_EQ(ugc_close_edit(s), 99);
  // The edit close refused this record with 99 and did not take it, so the test releases it
  // itself.
  rlsmem(s);
  EXPECT_EQ(ugc_close_edit(nullptr), 99);
}

// A compressed file opened for editing is edited in its decompressed copy;
// the edit close compresses it again, from where its stream began, and the
// result is a compress stream that uncompress reads and the reader opens.
TEST_F(Container, ACompressedFileEditedStaysCompressedAndReadsBackEqual) {
  ugc_file* f = open_out("zed.ugc");
  ASSERT_NE(f, nullptr);
  const std::string a = mesh_text(40000, 21), b = mesh_text(9000, 22);
  ASSERT_EQ(ugc_write_binary_tag_low(f, u"A", a.data(), static_cast<int64_t>(a.size()), 0, 0), 0);
  ASSERT_EQ(ugc_close_write(f), 0);
  const std::string clean = read_all(path_of("zed.ugc"));
  // The path stands in single quotes for the shell, so it must not contain one. The output goes to
  // a string first, because a redirect onto the input file would empty it before it is read.
  const std::string z = run_command("compress -c < '" + path_of("zed.ugc") + "'");
  // Stops here if the command gave nothing, for instance where no compress program is installed.
  ASSERT_GT(z.size(), 2u);
  write_all(path_of("zed.ugc"), z);

  ugc_file* e = open_edit("zed.ugc");
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e->flags & UGC_F_EXPANDED, 0u);
  // Saved before the edit close, which ends the record that holds the path.
  const std::string work(e->expanded_copy, e->expanded_copy + std::char_traits<char16_t>::length(e->expanded_copy));
  ASSERT_EQ(ugc_write_binary_tag_low(e, u"B", b.data(), static_cast<int64_t>(b.size()), 0, 0), 0);
  EXPECT_EQ(ugc_close_edit(e), 1);
  EXPECT_EQ(read_all(work), "") << "the working copy is gone";

  const std::string bytes = read_all(path_of("zed.ugc"));
  ASSERT_GT(bytes.size(), 2u);
  // The two bytes checked here and on the next line open each stream of the compress program.
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x1F);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x9D);
  const std::string plain = run_command("uncompress -c < '" + path_of("zed.ugc") + "'");
  // Only the first line is compared, as the table and the portions behind it change when B is
  // added.
  EXPECT_EQ(plain.compare(0, clean.find('\n'), clean, 0, clean.find('\n')), 0) << "same header";
  EXPECT_NE(plain.find(b), std::string::npos);
  EXPECT_GT(plain.size(), clean.size());

  ugc_file* r = open_in("zed.ugc");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(read_raw(r, u"A"), a);
  EXPECT_EQ(read_raw(r, u"B"), b);
  ugc_close2(r);
}

// The table loads on demand from wherever the file stands; bytes copy from
// one file's position to another's.
TEST_F(Container, TheTableLoadsOnDemandAndBytesCopyBetweenFiles) {
  ugc_file* f = open_out("need.ugc");
  ASSERT_NE(f, nullptr);
  const std::string a = mesh_text(10000, 31);
  ASSERT_EQ(ugc_write_binary_tag_low(f, u"A", a.data(), static_cast<int64_t>(a.size()), 0, 0), 0);
  ASSERT_EQ(ugc_close_write(f), 0);
  ugc_file* r = open_in("need.ugc");
  ASSERT_NE(r, nullptr);
  // The open may have loaded the table already; dropping it and standing at offset 100 forces
  // ugc_need_toc to find it from a place that is not the table's.
  ugc_drop_toc(r);
  ASSERT_TRUE(ugc_seek(r, 100));
  EXPECT_EQ(ugc_need_toc(r), 0);
  EXPECT_NE(ugc_find_toc_entry(r, u"A"), nullptr);
  EXPECT_EQ(ugc_need_toc(r), 0) << "loaded already";

  const std::string whole = read_all(path_of("need.ugc"));
  ugc_file* out = open_out("bytes.ugc", UGC_TYPE_NO_HEADER);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(ugc_seek(r, 10));
  // The portion alone has 10000 bytes, so 9000 from offset 10 are there for certain and this copy
  // is complete.
  EXPECT_EQ(ugc_copy_bytes(r, out, 9000), 0);
  EXPECT_EQ(ugc_tell64(out), 9000);
  // Asks for 1 GiB to run into the end of the source. What was there is copied all the same, so
  // the output has everything from offset 10 on.
  EXPECT_EQ(ugc_copy_bytes(r, out, int64_t{1} << 30), 100) << "the source ends first";
  EXPECT_EQ(ugc_copy_bytes(r, nullptr, 1), 92);
  // Without this flag the close adds no end line, so the file holds only the copied bytes and can
  // be compared exactly.
  out->flags &= ~UGC_F_TAIL;
  ASSERT_EQ(ugc_close_write(out), 0);
  EXPECT_EQ(read_all(path_of("bytes.ugc")), whole.substr(10));
  ugc_close(r);

  // A file that holds no table answers 100 and stays where it was.
  ugc_file* plain = open_out_with_record("notable.ugc", 7);
  ASSERT_NE(plain, nullptr);
  ASSERT_EQ(ugc_close_write(plain), 0);
  r = open_in("notable.ugc", 7);
  ASSERT_NE(r, nullptr);
  const int64_t at = ugc_tell64(r);
  EXPECT_EQ(ugc_need_toc(r), 100);
  EXPECT_EQ(ugc_tell64(r), at);
  ugc_close(r);
}

// A remote file is read through a local copy the host fetches; without the
// host's function it cannot be read.
struct RemoteFetch {
  int calls = 0;
  std::string from, to;
  std::string bytes;
} g_fetch;
// Stands in for the host: notes both paths and writes the prepared bytes to the local one. The
// buffer p serves both paths in turn, so the first has to be copied out before the second call.
int fetch_remote(VykFile* remote, VykFile* local) {
  g_fetch.calls++;
  char p[HFZ_PATH_MAX];
  hfz_get_path(remote, p);
  g_fetch.from = p;
  hfz_get_path(local, p);
  g_fetch.to = p;
  write_all(g_fetch.to, g_fetch.bytes);
  return 0;
}

TEST_F(Container, ARemoteFileIsReadThroughTheFetchedLocalCopy) {
  ugc_file* f = open_out("remote_src.ugc");
  ASSERT_NE(f, nullptr);
  const std::string a = mesh_text(3000, 41);
  ASSERT_EQ(ugc_write_binary_tag_low(f, u"A", a.data(), static_cast<int64_t>(a.size()), 0, 0), 0);
  ASSERT_EQ(ugc_close_write(f), 0);

  ugc_file* r = ugc_alloc_record(1);
  ASSERT_NE(r, nullptr);
  // No file of this name is created, so what is read later can only come from the fetched copy.
  ASSERT_EQ(hfz_set_path(static_cast<VykFile*>(r->file), path_of("elsewhere.ugc").c_str()), 0);
  EXPECT_EQ(ugc_open_read_remote(r), -1) << "nothing fetches";
  g_fetch = RemoteFetch{};
  g_fetch.bytes = read_all(path_of("remote_src.ugc"));
  vyk_bind_as("vykrem_copy_update_file", &fetch_remote);
  ugc_startup();
  ASSERT_EQ(ugc_open_read_remote(r), 0);
  EXPECT_EQ(g_fetch.calls, 1);
  EXPECT_EQ(g_fetch.from, path_of("elsewhere.ugc"));
  const std::string local(r->local_copy, r->local_copy + std::char_traits<char16_t>::length(r->local_copy));
  EXPECT_EQ(local, g_fetch.to);
  // The record's name now holds the local path as well.
  EXPECT_EQ(std::string(r->name, r->name + local.size()), local);
  // The record was opened by a direct call to ugc_open_read_remote, so the test gives it its
  // buffer before the first read.
  ASSERT_TRUE(ugc_alloc_buffer(r));
  char head[5] = {};
  EXPECT_EQ(ugc_read_bytes(r, head, 4, 0), 4);
  EXPECT_STREQ(head, "#UGC");
  ugc_close(r);
  EXPECT_EQ(read_all(local), "") << "the local copy goes with the record";
}

// A record of a file of its own: an old file is read whole, a newer one
// from its tagged portion; a file that does not open answers -333.
struct Pair {
  int32_t a;
  int32_t b;
};
// Each member is tied to its place by offsetof, so this table has to change together with the
// struct. The count of 2 in the record below must match the number of members here.
DD_TABLE g_pair_members[] = {
    {.name = "a", .flags = DD_INT, .default_text = "0", .offset = offsetof(Pair, a)},
    {.name = "b", .flags = DD_INT, .default_text = "0", .offset = offsetof(Pair, b)},
};
DD_TABLE g_pair = {.name = "Pair", .flags = DD_RECORD, .size = sizeof(Pair),
                   .members = g_pair_members, .member_count = 2};

TEST_F(Container, TaggedRecordFilesReadWholeOrByTheirTag) {
  ugc_file* f = open_out("tagrec.ugc");
  ASSERT_NE(f, nullptr);
  Pair p{3, -7};
  ASSERT_EQ(ugc_write_tagstruct(f, u"Pair", &g_pair, &p, 0), 0);
  ASSERT_EQ(ugc_close_write(f), 0);
  const std::u16string path = wide(path_of("tagrec.ugc"));
  // Starts as zeros, so the 3 and -7 checked below must have come from the file.
  Pair back{};
  int release = 0;
  EXPECT_EQ(ugc_read_tagstruct_file(path.c_str(), 4, u"Pair", &g_pair, &back, nullptr, 956, &release), 0);
  EXPECT_EQ(release, 1268);
  EXPECT_EQ(back.a, 3);
  EXPECT_EQ(back.b, -7);
  const std::u16string missing = wide(path_of("no_such.ugc"));
  EXPECT_EQ(ugc_read_tagstruct_file(missing.c_str(), 4, u"Pair", &g_pair, &back, nullptr, 956, &release), -333);
  // The failed open also overwrites the release, so the 1268 of the call before does not stay
  // behind.
  EXPECT_EQ(release, -1);
}

}  // namespace

namespace {

// A memory stream as a host binds one: bytes and a position.
struct MemStream {
  std::string bytes;
  size_t pos = 0;
};
std::string g_stream_kept;  // what the last deleted stream held
// The stream is owned by the record from here on, until mem_delete takes it back.
int mem_create(ugc_file* f) {
  f->file = new MemStream();
  return 0;
}
int mem_read(void* s, void* buffer, int count, int* got) {
  auto* m = static_cast<MemStream*>(s);
  // The inner min keeps the subtraction from wrapping when the position lies past the end: with 10
  // bytes and position 12 it gives 10 - 10 = 0. The end of the data is thus a count of 0 and not
  // an error.
  const size_t n = std::min(static_cast<size_t>(count), m->bytes.size() - std::min(m->pos, m->bytes.size()));
  std::memcpy(buffer, m->bytes.data() + m->pos, n);
  m->pos += n;
  *got = static_cast<int>(n);
  return 0;
}
int mem_write(void* s, void* buffer, int count, int* put) {
  auto* m = static_cast<MemStream*>(s);
  // Grows only when the write reaches past the end: 4 bytes at position 8 of 10 make it 12. A
  // write further back replaces bytes in place and keeps the rest, as a header patched later
  // needs.
  if (m->bytes.size() < m->pos + static_cast<size_t>(count)) m->bytes.resize(m->pos + static_cast<size_t>(count));
  std::memcpy(&m->bytes[m->pos], buffer, static_cast<size_t>(count));
  m->pos += static_cast<size_t>(count);
  *put = count;
  return 0;
}
int mem_seek(void* s, int64_t position, int origin) {
  auto* m = static_cast<MemStream*>(s);
  // Origin 2 counts from the end, 1 from the current position, anything else from the start. A
  // target before the start is refused and leaves the position as it was; one past the end is
  // accepted.
  const int64_t base = origin == 2 ? static_cast<int64_t>(m->bytes.size()) : origin == 1 ? static_cast<int64_t>(m->pos) : 0;
  if (base + position < 0) return -1;
  m->pos = static_cast<size_t>(base + position);
  return 0;
}
int mem_getpos(void* s, int64_t* position) {
  *position = static_cast<int64_t>(static_cast<MemStream*>(s)->pos);
  return 0;
}
int mem_delete(ugc_file* f) {
  auto* m = static_cast<MemStream*>(f->file);
  // Keeps the contents before the stream goes, since the test can look at them only after the
  // close.
  g_stream_kept = m ? m->bytes : std::string();
  delete m;
  f->file = nullptr;
  return 0;
}

// Stream opens run only on the host's stream functions: without them they
// answer null; with a test binding a file is written to a memory stream
// and read back from one.
TEST_F(Container, StreamFilesWriteAndReadThroughTheHostsStreamFunctions) {
  // This and the three opens that follow have to run before the rebinding below, while no stream
  // functions are there.
  EXPECT_EQ(ugc_open_memory_stream(nullptr, u"mem", 4, 1268, nullptr, nullptr, nullptr, 1), nullptr);
  MemStream none;
  EXPECT_EQ(ugc_open_stream_input_on(u"mem", 4, &none, nullptr), nullptr);
  EXPECT_EQ(ugc_open_workspace_input(u"ws", u"part.prt", 4, nullptr), nullptr);
  const std::u16string ws_name = u"ws||part.prt";
  EXPECT_EQ(ugc_open_input_by_name(ws_name.c_str(), 4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            nullptr);

  vyk_rebind("CreateStreamInMemory", reinterpret_cast<VykFunc>(&mem_create), nullptr);
  vyk_rebind("readFileStream", reinterpret_cast<VykFunc>(&mem_read), nullptr);
  vyk_rebind("writeFileStream", reinterpret_cast<VykFunc>(&mem_write), nullptr);
  vyk_rebind("seekFileStream", reinterpret_cast<VykFunc>(&mem_seek), nullptr);
  vyk_rebind("getposFileStream", reinterpret_cast<VykFunc>(&mem_getpos), nullptr);
  vyk_rebind("deleteFileStream", reinterpret_cast<VykFunc>(&mem_delete), nullptr);
  // The new bindings count only once the startup has taken them into the library's table.
  ugc_startup();
  ugc_file* f = ugc_open_memory_stream(nullptr, u"mem", 4, 1268, nullptr, nullptr, nullptr, 1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ugc_is_stream_mode(f), 1);
  const std::string a = mesh_text(30000, 51);
  ASSERT_EQ(ugc_write_binary_tag_low(f, u"A", a.data(), static_cast<int64_t>(a.size()), 0, 0), 0);
  ASSERT_EQ(ugc_close_write(f), 0);
  // The close ran mem_delete, which filled g_stream_kept. Only the start is compared, and a
  // failure prints the first 80 bytes.
  ASSERT_EQ(g_stream_kept.compare(0, 5, "#UGC:"), 0) << g_stream_kept.substr(0, 80);

  MemStream in;
  in.bytes = g_stream_kept;
  ugc_file* r = ugc_open_stream_input_on(u"mem", 4, &in, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(read_raw(r, u"A"), a);
  char path[UGC_NAME_MAX];
  EXPECT_EQ(ugc_get_path_text(r, path), 0) << "a stream has no path";
  EXPECT_EQ(ugc_update_file(r), 0);
  // The stream is a local variable; if the record still held it, the close would pass it to
  // mem_delete, which calls delete on it.
  r->file = nullptr;  // the stream is this test's
  ugc_close(r);
}

}  // namespace

namespace {

// A table that outgrows its blocks while its file is open for reading gets
// its new block at the end of the data once the file is writable in place.
TEST_F(Container, ATableOutgrowingItsBlockOnAReadFileIsWrittenInPlace) {
  ugc_file* f = open_out("grow.ugc");
  ASSERT_NE(f, nullptr);
  const std::string a = mesh_text(5000, 61);
  ASSERT_EQ(ugc_write_binary_tag_low(f, u"A", a.data(), static_cast<int64_t>(a.size()), 0, 0), 0);
  ASSERT_EQ(ugc_close_write(f), 0);

  ugc_file* r = open_in("grow.ugc");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(read_raw(r, u"A"), a);
  ASSERT_NE(r->toc, nullptr);
  ASSERT_EQ(r->toc->blocks.size(), 1u);
  // Copied by value, because a pointer into the table may no longer hold once 140 entries have
  // been added.
  const UgcTocEntry seed = *ugc_find_toc_entry(r, u"A");
  for (int i = 0; i < 140; ++i) {
    // The new entries differ from the seed in their tag only and all point at the bytes of "A", so
    // the table grows while the data stays the same.
    UgcTocEntry e = seed;
    const std::u16string tag = u"Q" + wide(std::to_string(i));
    // Copies size() + 1 units to bring the terminator along.
    std::char_traits<char16_t>::copy(e.tag, tag.c_str(), tag.size() + 1);
    ASSERT_EQ(ugc_write_toc_entry(r, &e, -1), 0);
  }
  ASSERT_EQ(ugc_write_toc_to_disk(r, 0, 0), 0);
  // Writing the table turned the record from reading to updating without a call for it in the
  // test.
  EXPECT_STREQ(r->mode, "rb+");
  EXPECT_EQ(r->toc->blocks.size(), 2u);
  ugc_close(r);

  r = open_in("grow.ugc");
  ASSERT_NE(r, nullptr);
  int count = 0;
  const UgcTocEntry* entries = nullptr;
  ASSERT_EQ(ugc_get_toc_entries(r, &count, &entries), 0);
  // The entry for "A" and the 140 added ones, read back from disk across both blocks.
  EXPECT_EQ(count, 141);
  EXPECT_EQ(read_raw(r, u"A"), a);
  ugc_close(r);
}

// The debug channel writes on the core trace: while the trace is redirected
// nothing of it reaches standard output, where a host writes its results.
TEST(UgcDebug, LinesGoOnTheCoreTrace) {
  const char* off = std::getenv("UGC_DEBUG");
  // The comparison ignores case, so "false" switches the channel off as well, and then there would
  // be no line to judge.
  if (off && strcasecmp(off, "FALSE") == 0) GTEST_SKIP() << "UGC_DEBUG switches the channel off";
  const int code = dbg_code_set(1);
  // Has to be in force before the line is written; both this and the debug code are set back below
  // so that later tests trace as before.
  out_set_redirect(1);
  testing::internal::CaptureStdout();
  const int printed = ugc_debug(nullptr, "probe", "line");
  const std::string said = testing::internal::GetCapturedStdout();
  out_set_redirect(0);
  dbg_code_set(code);
  // Shows that the line was really written somewhere. Without it an empty standard output could
  // just mean a silent channel.
  EXPECT_EQ(printed, 1);
  EXPECT_EQ(said, "");
}

}  // namespace
