#include "platform/spooler/spooler.h"
#include "platform/spooler/tests/spooler_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using SpoolerTest = SpoolerDirTest;

TEST_F(SpoolerTest, JobHoldsTheBytesWrittenInsidePages) {
  ASSERT_EQ(spl_add_printer("lp1"), 1);
  SplPrinter* p = nullptr;
  ASSERT_EQ(spl_open_printer("lp1", &p), 1);
  int64_t written = -1;
  EXPECT_EQ(spl_write(p, "x", 1, &written), 0) << "no document yet";
  EXPECT_EQ(spl_start_page(p), 0);
  ASSERT_EQ(spl_start_doc(p, "report", "RAW"), 1);
  EXPECT_EQ(spl_start_doc(p, "again", "RAW"), 0) << "one document at a time";
  EXPECT_EQ(spl_write(p, "x", 1, &written), 0) << "outside a page";
  ASSERT_EQ(spl_start_page(p), 1);
  ASSERT_EQ(spl_write(p, "%!PS\n\0z", 7, &written), 1);
  EXPECT_EQ(written, 7);
  EXPECT_EQ(spl_end_page(p), 1);
  EXPECT_EQ(spl_end_page(p), 0);
  std::string job = spl_job_path(p);
  EXPECT_EQ(spl_end_doc(p), 1);
  EXPECT_EQ(slurp(job), std::string("%!PS\n\0z", 7));
  EXPECT_EQ(slurp(dir_ + "/printers/lp1/job-1.doc"), "report\nRAW\n");

  // A second document gets the next job number; closing ends it.
  ASSERT_EQ(spl_start_doc(p, "second", "RAW"), 2);
  ASSERT_EQ(spl_start_page(p), 1);
  ASSERT_EQ(spl_write(p, "ab", 2, nullptr), 1);
  EXPECT_EQ(spl_close_printer(p), 1);
  EXPECT_EQ(slurp(dir_ + "/printers/lp1/job-2.prn"), "ab");
}

TEST_F(SpoolerTest, UnknownOrUnsafePrinterNamesDoNotOpen) {
  const char* kNames[] = {"missing", "", "..", "a/b", nullptr};
  for (const char* name : kNames) {
    SCOPED_TRACE(name ? name : "(null)");
    SplPrinter* p = reinterpret_cast<SplPrinter*>(1);
    EXPECT_EQ(spl_open_printer(name, &p), 0);
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_EQ(spl_add_printer("../escape"), 0);
}

TEST_F(SpoolerTest, ProfileStringsReadWriteAndRemove) {
  char out[64];
  EXPECT_EQ(spl_get_profile_string("windows", "device", "none_found", out, sizeof out), 10);
  EXPECT_STREQ(out, "none_found");
  ASSERT_EQ(spl_write_profile_string("windows", "device", "lp1,winspool,Ne00:"), 1);
  ASSERT_EQ(spl_write_profile_string("other", "device", "x"), 1);
  ASSERT_EQ(spl_write_profile_string("Windows", "DEVICE", "lp2,winspool"), 1);
  spl_get_profile_string("WINDOWS", "device", "none_found", out, sizeof out);
  EXPECT_STREQ(out, "lp2,winspool");
  spl_get_profile_string("other", "device", "", out, sizeof out);
  EXPECT_STREQ(out, "x");
  EXPECT_EQ(spl_get_profile_string("windows", "device", "", out, 4), 3) << "cut to size - 1";
  EXPECT_STREQ(out, "lp2");
  ASSERT_EQ(spl_write_profile_string("windows", "device", nullptr), 1);
  spl_get_profile_string("windows", "device", "gone", out, sizeof out);
  EXPECT_STREQ(out, "gone");
  EXPECT_EQ(spl_write_profile_string("windows", "a=b", "v"), 0);
  EXPECT_EQ(spl_write_profile_string("windows", "k", "two\nlines"), 0);
}

}  // namespace

namespace {

TEST_F(SpoolerTest, DeviceModesReadStoredSettingsAndMergeInput) {
  ASSERT_EQ(spl_add_printer("plotter"), 1);
  SplPrinter* p = nullptr;
  ASSERT_EQ(spl_open_printer("plotter", &p), 1);
  int32_t size = spl_document_properties(p, "plotter", nullptr, nullptr, 0);
  ASSERT_EQ(size, static_cast<int32_t>(sizeof(SplDevMode)));
  SplDevMode m{};
  ASSERT_EQ(spl_document_properties(p, "plotter", &m, nullptr, SPL_DM_OUT_BUFFER), SPL_IDOK);
  EXPECT_STREQ(m.device_name, "plotter");
  EXPECT_EQ(m.print_quality, 300);
  EXPECT_EQ(m.orientation, SPL_DMORIENT_PORTRAIT);

  m.print_quality = 600;
  m.orientation = SPL_DMORIENT_LANDSCAPE;
  ASSERT_EQ(spl_set_device_mode("plotter", &m), 1);
  SplDevMode stored{};
  ASSERT_EQ(spl_document_properties(p, "plotter", &stored, nullptr,
                                    SPL_DM_OUT_BUFFER | SPL_DM_IN_PROMPT),
            SPL_IDOK);
  EXPECT_EQ(stored.print_quality, 600);
  EXPECT_EQ(stored.orientation, SPL_DMORIENT_LANDSCAPE);

  SplDevMode in = stored;
  in.copies = 3;
  SplDevMode merged{};
  ASSERT_EQ(spl_document_properties(p, "plotter", &merged, &in,
                                    SPL_DM_OUT_BUFFER | SPL_DM_IN_BUFFER),
            SPL_IDOK);
  EXPECT_EQ(merged.copies, 3);

  struct Bad {
    const char* name;
    SplPrinter* printer;
    void* out;
    const void* input;
    int32_t mode;
  } const kBad[] = {
      {"closed handle", nullptr, &m, nullptr, SPL_DM_OUT_BUFFER},
      {"no buffer", p, nullptr, nullptr, SPL_DM_OUT_BUFFER},
      {"no output flag", p, &m, nullptr, SPL_DM_IN_PROMPT},
      {"input missing", p, &m, nullptr, SPL_DM_OUT_BUFFER | SPL_DM_IN_BUFFER},
  };
  for (const Bad& b : kBad) {
    SCOPED_TRACE(b.name);
    EXPECT_LT(spl_document_properties(b.printer, "plotter", b.out, b.input, b.mode), 0);
  }
  SplDevMode foreign = stored;
  foreign.size = 12;
  EXPECT_LT(spl_document_properties(p, "plotter", &m, &foreign,
                                    SPL_DM_OUT_BUFFER | SPL_DM_IN_BUFFER),
            0);
  EXPECT_EQ(spl_set_device_mode("missing", &m), 0);
  spl_close_printer(p);
}

}  // namespace
