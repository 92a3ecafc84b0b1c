// Line-end repair: the header probe, the repair copy, the correction tool
// and the compress-stream test after the banner line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "fileaccess/hfz.h"
#include "fileaccess/hfz_io.h"
#include "testsupport/scratch_dir.h"
#include "ugc/ugc_buf.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_lzw.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_repair.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_startup.h"
#include "ugc_test_util.h"

using namespace ugctest;

namespace {

std::string dossed(const std::string& clean) {
  std::string out;
  for (char c : clean) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class Repair : public ::testing::Test {
 protected:
  void SetUp() override {
    ugc_startup();
    ugc_set_error(0);
  }
  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  // A data file written by our own writer, its bytes answered.
  std::string clean_file(const std::string& name) const {
    std::u16string p = wide(at(name));
    ugc_file* f = ugc_open_output(p.c_str(), 7, 1268, nullptr, nullptr, nullptr);
    EXPECT_NE(f, nullptr);
    if (!f) return "";
    ugc_put_text(f, "1 0\n");
    f->struct_written = 1;
    EXPECT_EQ(ugc_close_write(f), 0);
    return read_all(at(name));
  }
  // Opens name for reading and runs fn on it.
  template <class Fn>
  auto with_open(const std::string& name, Fn fn) const {
    VykFile* v = hfz_new_from_path(at(name).c_str());
    EXPECT_EQ(hfz_open(v, 0, "rb"), 0);
    auto r = fn(v);
    hfz_close_and_free(&v);
    return r;
  }
  testsupport::ScratchDir scratch_{"repair"};
  const std::string dir_ = scratch_.path();
};

TEST_F(Repair, HeaderProbeFindsCrLfLineEnds) {
  std::string clean = clean_file("ours.ugc");
  size_t first_end = clean.find('\n');
  // Only the product line carries the CR: found by the line scan.
  std::string product_only = clean.substr(0, first_end + 1) + "#Drovikcad 20\r\n" +
                             clean.substr(first_end + 1);
  struct Case {
    const char* name;
    std::string bytes;
    int expect;
    const char* release;
  } const kCases[] = {
      {"written by us", clean, 0, "0"},
      {"every line end CR LF", dossed(clean), 1, "0"},
      {"the product line only", product_only, 1, "0"},
      {"release text in the ninth field", "#UGC:1 PART 1268 1 2 3 4 5 R20 x\r\n", 1, "R20"},
      {"another first line", "plain text\r\n", 0, ""},
      {"short #UGC line", "#UGC PART\n#Drovikcad\n", 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    write_all(at("probe.ugc"), c.bytes);
    char release[UGC_PROBE_RELEASE_ROOM] = "?";
    int status = -1;
    int64_t pos = -1;
    int got = with_open("probe.ugc", [&](VykFile* v) {
      int r = probe_ugc_header_dos(v, &status, release);
      hfz_get_file_position(v, &pos);
      return r;
    });
    EXPECT_EQ(got, c.expect);
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(release, c.release);
    EXPECT_EQ(pos, 0) << "rewound";
  }
  write_all(at("empty.ugc"), "");
  int status = 0;
  EXPECT_EQ(with_open("empty.ugc", [&](VykFile* v) { return probe_ugc_header_dos(v, &status, nullptr); }), 0);
  EXPECT_NE(status, 0) << "the failed first read is handed out";
}

TEST_F(Repair, RepairCopyWritesTheNextVersion) {
  std::string clean = clean_file("part.ugc");
  std::string damaged = dossed(clean) + "\r";  // a CR that ends the file is dropped
  damaged.insert(damaged.find("#Vyk/") + 3, "\r");  // one inside a line stays
  std::string repaired = clean;
  repaired.insert(repaired.find("#Vyk/") + 3, "\r");
  write_all(at("part.ugc"), damaged);
  int status = -1;
  char release[UGC_PROBE_RELEASE_ROOM] = "?";
  ASSERT_EQ(ugc_undos_path(at("part.ugc").c_str(), at("part.ugc").c_str(), &status, release), 1);
  EXPECT_EQ(status, 0);
  EXPECT_STREQ(release, "0");
  EXPECT_EQ(read_all(at("part.ugc")), damaged) << "the damaged file is not written over";
  // The unversioned name counts as version 1.
  EXPECT_EQ(read_all(at("part.ugc.2")), repaired);
  // A clean source is not copied; a missing one fails its open.
  EXPECT_EQ(ugc_undos_path(at("part.ugc.2").c_str(), at("again.ugc").c_str(), &status, nullptr), 0);
  struct stat st{};
  EXPECT_NE(stat(at("again.ugc.1").c_str(), &st), 0);
  EXPECT_NE(stat(at("again.ugc").c_str(), &st), 0);
  EXPECT_EQ(ugc_undos_path(at("none.ugc").c_str(), at("x.ugc").c_str(), &status, nullptr), 0);
  EXPECT_NE(status, 0);
}

TEST_F(Repair, CorrectionToolReportsAndConverts) {
  std::string clean = clean_file("good.ugc");
  write_all(at("bad.ugc"), dossed(clean));
  write_all(at("notes.txt"), "just text\n");
  scratch_.subdir("sub");
  write_all(at("sub/deep.ugc"), dossed(clean));
  const std::string d = dir_;
  struct Case {
    const char* name;
    int check_only, with_dirs;
    std::string report;
  } const kCases[] = {
      {"check only, files of the folder", 1, 0,
       d + "/bad.ugc: Drovikcad Release 0 file. Invalid file format detected.\n"
           "  File needs to be corrected to allow retrieval into Drovikcad.\n"
           "  Temporary additional disk space may be needed to correct file.\n" +
           d + "/good.ugc: Drovikcad Release 0 file.\n"
               "  File format is correct and does not need to be corrected.\n" +
           d + "/notes.txt: Not a recognized Drovikcad file\n"},
      {"converting, with the subfolder", 0, 1,
       d + "/bad.ugc: Drovikcad Release 0 file.\n"
           "  Invalid file format detected. File is being converted.....\n"
           "  ...File has been converted to " + d + "/bad.ugc.2\n" +
           d + "/good.ugc: Drovikcad Release 0 file.\n"
               "  File format is correct and does not need to be corrected.\n" +
           d + "/notes.txt: Not a recognized Drovikcad file\n" +
           d + "/sub/deep.ugc: Drovikcad Release 0 file.\n"
               "  Invalid file format detected. File is being converted.....\n"
               "  ...File has been converted to " + d + "/sub/deep.ugc.2\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    ugc_correct_files(dir_.c_str(), c.check_only, c.with_dirs);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report);
  }
  struct stat st{};
  EXPECT_NE(stat(at("bad.ugc").c_str(), &st), 0) << "the damaged version is deleted";
  EXPECT_EQ(read_all(at("bad.ugc.2")), clean);
  EXPECT_EQ(read_all(at("sub/deep.ugc.2")), clean);
  testing::internal::CaptureStderr();
  ugc_correct_files(at("no_such_dir/").c_str(), 1, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            at("no_such_dir/") + ": Not a recognized Drovikcad file\n");
}

TEST_F(Repair, CompressStreamAfterTheBannerLine) {
  std::string clean = clean_file("c.ugc");
  size_t banner = clean.find("#Vyk/");
  size_t after = clean.find('\n', banner) + 1;
  const std::string magic("\x1F\x9D\x90", 3);
  struct Case {
    const char* name;
    std::string bytes;
    int expect;
    int64_t position;
  } const kCases[] = {
      {"whole file compressed", magic + "rest", 1, 0},
      {"after the banner line", clean.substr(0, after) + magic, 1, static_cast<int64_t>(after)},
      {"old banner", "#QV/old\n" + magic, 1, 8},
      {"plain after the banner", clean, 0, static_cast<int64_t>(after)},
      {"no banner", "a\nb\n", 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    write_all(at("m.ugc"), c.bytes);
    int64_t pos = -1;
    EXPECT_EQ(with_open("m.ugc", [&](VykFile* v) { return lzw_probe_magic(v, &pos); }), c.expect);
    EXPECT_EQ(pos, c.position);
  }
  int64_t pos = 0;
  EXPECT_EQ(lzw_probe_magic(nullptr, &pos), 11);
}

}  // namespace
