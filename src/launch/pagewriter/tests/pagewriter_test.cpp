/*
 * Runs the page writer against the fixture's folders dir_ and tmp_ and checks what it leaves on
 * disk: whole pages, page names, log texts and folder modes. Most cases pass settings through
 * environment variables and reach the writer through write_page, which turns the allocated path
 * into a string. The PageLocation cases need no fixture, since they test functions from text to
 * text. Many cases are tables, with a trace that names the failing row.
 */
#include "launch/pagewriter/pagewriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "launch/pagewriter/tests/page_fixture.h"

namespace {

namespace fs = std::filesystem;
using PageWriterTest = PageDirTest;

// An empty string stands for "no page", so a case can compare success and failure alike with one
// check. The writer takes its memory from the malloc passed in, so the path is copied and then
// released with free. The default size is the one getWindowSize gives without settings.
std::string write_page(const char* location, int width = 600, int height = 570) {
  char* path = writeViewerPage(location, "qorzeq.exe", 1.1, width, height, malloc);
  if (!path) return "";
  std::string out = path;
  free(path);
  return out;
}

TEST_F(PageWriterTest, PageIsWrittenByteForByteWithAndWithoutInstallFolder) {
  struct Case {
    const char* name;
    const char* install;
    const char* codebase;
    const char* picture;
    const char* code;
    const char* zomdir;
  } const kCases[] = {
      {"unset", nullptr, nullptr, "/", "file:/", ""},
      {"install only", "/opt/zeq", nullptr, "/opt/zeq/", "file:///opt/zeq", "/opt/zeq"},
      {"own code base", "/opt/zeq", "/srv/java", "/opt/zeq/", "file:///srv/java", "/opt/zeq"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.install) setenv("ZEQ_INSTALL_DIR", c.install, 1);
    if (c.codebase) setenv("ZEQ_CODEBASE", c.codebase, 1);
    // The size differs from the defaults, so a match shows that the page took it from the
    // arguments.
    std::string path = write_page("/models/Gear.prt", 640, 580);
    ASSERT_EQ(path, tmp_ + "/zeq_Gear.prt.html");
    EXPECT_EQ(slurp(path), expected_page("qorzeq.exe", "1.10", 640, 580, "/models/Gear.prt",
                                         c.picture, c.code, c.zomdir));
    // Cleared at the end of each row, because a null entry in the next row sets nothing and would
    // otherwise see this row's value.
    unsetenv("ZEQ_INSTALL_DIR");
    unsetenv("ZEQ_CODEBASE");
  }
}

// "%41" must stay: the location is a plain path, not a "file:" URL, and decoding it would turn
// "e%41.prt" into "eA.prt", another file.
TEST_F(PageWriterTest, ValuesAreEscapedAndPercentSignsKept) {
  setenv("ZEQ_INSTALL_DIR", "/opt/a\"b", 1);
  std::string path = write_page("/m/a&b<c>\"d'e%41.prt");
  ASSERT_FALSE(path.empty());
  const std::string loc = "/m/a&amp;b&lt;c&gt;&quot;d&#39;e%41.prt";
  EXPECT_EQ(slurp(path), expected_page("qorzeq.exe", "1.10", 600, 570, loc, "/opt/a&quot;b/",
                                       "file:///opt/a&quot;b", "/opt/a&quot;b"));
  // Escaping belongs to the text inside the page. The file's own name keeps the raw characters.
  EXPECT_EQ(path, tmp_ + "/zeq_a&b<c>\"d'e%41.prt.html");
}

TEST_F(PageWriterTest, AServerDocumentsPageNamesItByItsLocationParamsOnly) {
  // The two lists are joined by semicolons and pair up by position: locType goes with Ravenlock,
  // pathToModel with the document. The page's own name still comes from the last part of the
  // location.
  char* path = writeServerViewerPage("ozvws:/WS/a\"b.asm", "locType;pathToModel", "Ravenlock;a\"b.asm",
                                     "qorzeq.exe", 1.1, 600, 570, malloc);
  ASSERT_NE(path, nullptr);
  const std::string page = slurp(path);
  EXPECT_EQ(std::string(path), tmp_ + "/zeq_a\"b.asm.html");
  free(path);
  EXPECT_NE(page.find("<PARAM NAME=\"locParamNames\" VALUE=\"locType;pathToModel\"> "
                      "<PARAM NAME=\"locParamValues\" VALUE=\"Ravenlock;a&quot;b.asm\">"),
            std::string::npos)
      << page;
  // The control names no file, nor does the applet.
  EXPECT_EQ(page.find("zomname\" VALUE"), std::string::npos) << page;
  EXPECT_NE(page.find("zomname = \"\""), std::string::npos) << page;
  // With empty lists there is nothing to name the document by, so the result is null and no path
  // has to be freed.
  EXPECT_EQ(writeServerViewerPage("ozvws:/WS/x.asm", "", "", "qorzeq.exe", 1.1, 600, 570, malloc), nullptr);
}

TEST_F(PageWriterTest, HttpLocationIsKeptAndNeverLookedUp) {
  // A folder that a lookup of the URL as a relative path would find.
  fs::create_directories(dir_ + "/http:/host/dir");
  spill(dir_ + "/http:/host/dir/GEAR.PRT", "x");
  fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  std::string path = write_page("http://host/dir/gear.prt");
  // The current folder belongs to the whole process, so it is put back before the first ASSERT can
  // leave the test.
  fs::current_path(cwd);
  ASSERT_EQ(path, tmp_ + "/zeq_gear.prt.html");
  std::string page = slurp(path);
  EXPECT_NE(page.find("<title>http://host/dir/gear.prt</title>"), std::string::npos);
  EXPECT_NE(page.find("VALUE=\"http://host/dir/gear.prt\""), std::string::npos);
}

// The part name starts after the last slash or backslash, whichever comes later:
// "C:\models/sub\x.asm" gives x.asm, and "/a\b/c.drw" gives c.drw. A location without a separator
// gets a fixed page name instead of its own. A last part of ".." is harmless as a name, since
// prefix and suffix make it "zeq_...html".
TEST_F(PageWriterTest, PageNamesFollowTheLastSeparator) {
  struct Case {
    const char* location;
    const char* page;
  } const kCases[] = {
      {"gear.prt", "zeq_pqorvwrtmp1.html"},
      {"C:\\models\\Gear.prt", "zeq_Gear.prt.html"},
      {"C:\\models/sub\\x.asm", "zeq_x.asm.html"},
      {"/a\\b/c.drw", "zeq_c.drw.html"},
      {"http://h/p/..", "zeq_...html"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(write_page(c.location), tmp_ + "/" + c.page);
  }
  // 300 characters exceed the 255 bytes that common file systems allow for one name.
  EXPECT_EQ(write_page(("/m/" + std::string(300, 'p')).c_str()), "")
      << "a part name too long for a file name gets no page";
  EXPECT_EQ(writeViewerPage("/m/a.prt", "qorzeq.exe", 1.1, 600, 570, nullptr), nullptr);
}

TEST_F(PageWriterTest, RerunReplacesThePageAndAPlantedLinkIsNotFollowed) {
  std::string path = write_page("/m/gear.prt", 600, 570);
  ASSERT_FALSE(path.empty());
  // Only the width changes, so the same path holding WIDTH=700 proves that the second page took
  // the place of the first.
  std::string again = write_page("/m/gear.prt", 700, 570);
  ASSERT_EQ(again, path);
  EXPECT_NE(slurp(path).find("WIDTH=700"), std::string::npos);

  const std::string target = dir_ + "/victim.txt";
  spill(target, "keep me");
  const std::string link = tmp_ + "/zeq_bolt.prt.html";
  // The link waits under the name the next page will get. Opening that name for writing would
  // overwrite the target's text.
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(write_page("/m/bolt.prt"), link);
  EXPECT_EQ(slurp(target), "keep me");
  struct stat st;
  // lstat reports on the name itself, whereas stat would follow a link and see a regular file
  // either way.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  for (const auto& e : fs::directory_iterator(tmp_))
    EXPECT_EQ(e.path().filename().string().rfind(".zeq_page_", 0), std::string::npos)
        << "no temporary file is left behind";
}

// printf takes its decimal sign from the locale: 1.1 with two places is "1,10" in German and
// "1.10" in the C locale. The page must hold the second whatever the program's locale is.
TEST_F(PageWriterTest, VersionIsWrittenInTheCLocale) {
  const std::string locales = dir_ + "/locales";
  fs::create_directory(locales);
  std::string cmd = "localedef -i de_DE -f UTF-8 " + locales + "/de_DE.UTF-8 >/dev/null 2>&1";
  // A nonzero status alone does not skip the test, because localedef can report warnings that way
  // and still have made the locale.
  if (system(cmd.c_str()) != 0 && !fs::exists(locales + "/de_DE.UTF-8"))
    GTEST_SKIP() << "no comma-decimal locale can be made here";
  // Must come before setlocale, which finds the new locale through this variable.
  setenv("LOCPATH", locales.c_str(), 1);
  if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    unsetenv("LOCPATH");
    GTEST_SKIP() << "the comma-decimal locale does not load";
  }
  char probe[16];
  // Taken while the locale is in force but compared only after it is put back, so a failed check
  // cannot leave later tests with a decimal comma.
  snprintf(probe, sizeof probe, "%.2f", 1.1);
  std::string path = write_page("/m/gear.prt");
  setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  ASSERT_STREQ(probe, "1,10") << "the locale is in force";
  EXPECT_NE(slurp(path).find("content=\"qorzeq.exe 1.10\""), std::string::npos);
}

// Each side is judged on its own. 2000 is cut to 1600, 100 comes out as 600, and text without
// leading digits gives the default. "800px" counts as 800, and a number too long for an integer
// type still counts as large and gives 1600.
TEST_F(PageWriterTest, SizeRule) {
  struct Case {
    const char* width;
    const char* height;
    int want_w;
    int want_h;
  } const kCases[] = {
      {nullptr, nullptr, 600, 570},
      {"2000", nullptr, 1600, 570},
      {"100", nullptr, 600, 570},
      {"abc", nullptr, 600, 570},
      {"12345678901234567890", nullptr, 1600, 570},
      {"800px", "1000", 800, 1000},
      {nullptr, "1000", 600, 1000},
      {nullptr, "99999999999999999999999", 600, 1600},
      {"", "", 600, 570},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.width ? c.width : "-") + " x " + (c.height ? c.height : "-"));
    if (c.width) setenv("QORZEQ_WIDTH", c.width, 1);
    if (c.height) setenv("QORZEQ_HEIGHT", c.height, 1);
    // No row expects -1, so a side that was never written shows up as a failure.
    int w = -1, h = -1;
    EXPECT_EQ(getWindowSize(&w, &h), 1);
    EXPECT_EQ(w, c.want_w);
    EXPECT_EQ(h, c.want_h);
    unsetenv("QORZEQ_WIDTH");
    unsetenv("QORZEQ_HEIGHT");
  }
  int h = 0;
  // A missing width pointer makes the call report 0, yet the height is still filled in with its
  // default.
  EXPECT_EQ(getWindowSize(nullptr, &h), 0);
  EXPECT_EQ(h, 570);
}

// Only a lower-case "file:" URL with an absolute path and no host, or localhost in any case,
// becomes a path. Anything else comes back unchanged, which callers can use to tell that it is not
// local. Percent pairs turn into bytes, while broken ones such as "%zz" or a cut "%4" stay. "%00"
// keeps the whole URL as it was, since a NUL would end the path early.
TEST(PageLocation, FileUrlForms) {
  struct Case {
    const char* in;
    const char* out;
  } const kCases[] = {
      {"file:/models/gear.prt", "/models/gear.prt"},
      {"file:///models/gear.prt", "/models/gear.prt"},
      {"file://localhost/models/gear.prt", "/models/gear.prt"},
      {"file://LocalHost/models/gear.prt", "/models/gear.prt"},
      {"file:///my%20models/g%c3%a4r.prt", "/my models/g\xc3\xa4r.prt"},
      {"file:///a%zzb%4", "/a%zzb%4"},
      {"file:///a%00b", "file:///a%00b"},
      {"file://server/share/gear.prt", "file://server/share/gear.prt"},
      {"file://localhost", "file://localhost"},
      {"file:gear.prt", "file:gear.prt"},
      {"FILE:///gear.prt", "FILE:///gear.prt"},
      {"/plain/path%20.prt", "/plain/path%20.prt"},
      {"http://h/a%20b", "http://h/a%20b"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(zeq::convert_location(c.in), c.out);
  }
}

// The percent sign itself must become "%25", otherwise a name holding "%41" would be decoded to
// another name by the reader of the URL.
TEST(PageLocation, FileUrlOfAPathIsPercentEncoded) {
  EXPECT_EQ(zeq::file_url("/tmp/zeq_a b%#?.prt.html"), "file:///tmp/zeq_a%20b%25%23%3F.prt.html");
  EXPECT_EQ(zeq::file_url("/x/A-z_0.~"), "file:///x/A-z_0.~");
}

TEST(PageLocation, RedactionHidesUserInformationAndQueries) {
  struct Case {
    const char* in;
    const char* out;
  } const kCases[] = {
      {"http://u:pw@host/p/a.prt?tok=1#f", "http://***@host/p/a.prt?***#f"},
      {"http://host/p/a@b.prt", "http://host/p/a@b.prt"},
      {"/plain/path.prt", "/plain/path.prt"},
      {"zeq_a.prt?k=v.html", "zeq_a.prt?***"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(zeq::redact(c.in), c.out);
  }
}

// Only the last part of the path is matched without regard to case: "/models/gear.prt" stays as it
// is because the folder is stored as "Models". Of the two names that match "Exact.prt", the
// expected one is EXACT.prt, the first in byte order, so the result does not hang on the order in
// which the folder lists them.
TEST_F(PageWriterTest, StoredNameIsExactElseACaseInsensitiveMatch) {
  fs::create_directories(dir_ + "/Models");
  spill(dir_ + "/Models/Gear.PRT", "x");
  spill(dir_ + "/Models/exact.prt", "x");
  spill(dir_ + "/Models/EXACT.prt", "x");
  struct Case {
    std::string in;
    std::string out;
  } const kCases[] = {
      {dir_ + "/Models/gear.prt", dir_ + "/Models/Gear.PRT"},
      {dir_ + "/Models/exact.prt", dir_ + "/Models/exact.prt"},
      {dir_ + "/Models/Exact.prt", dir_ + "/Models/EXACT.prt"},
      {dir_ + "/models/gear.prt", dir_ + "/models/gear.prt"},
      {dir_ + "/Models/none.prt", dir_ + "/Models/none.prt"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(zeq::stored_name(c.in), c.out);
  }
  std::string path = write_page(("file://" + dir_ + "/Models/gear.prt").c_str());
  // The page's name keeps the case as typed, while its title shows the stored name.
  EXPECT_EQ(path, tmp_ + "/zeq_gear.prt.html");
  EXPECT_NE(slurp(path).find("<title>" + dir_ + "/Models/Gear.PRT</title>"), std::string::npos);
}

TEST_F(PageWriterTest, LogLinesComeInOrderAndHideSecrets) {
  setenv("ZEQ_DEBUG", "1", 1);
  std::string path = write_page("http://u:pw@host/m/gear.prt?t=s");
  // The query remains part of the file's name on disk. Only the log replaces it with "***".
  ASSERT_EQ(path, tmp_ + "/zeq_gear.prt?t=s.html");
  const std::string log = tmp_ + "/npqorzeq.txt";
  const std::string page = tmp_ + "/zeq_gear.prt?***";
  const std::string url = "http://***@host/m/gear.prt?***";
  // The whole text is compared, so an added, missing or moved line fails. The install folder's
  // line is blank because ZEQ_INSTALL_DIR is not set.
  EXPECT_EQ(slurp(log), "Opened " + log + " for logging\nZEQ_INSTALL_DIR not set.\n\n" +
                            "qorzeq.exe Version 1.10. width 600, height 570.\n" +
                            "URL to view:   " + url + "\n" + "Got Temp file:\n   " + tmp_ +
                            "\n" + "Got Install dir:\n   \n" + "Got partname:\n   gear.prt?***\n" +
                            "Got filepath:\n   " + page + "\n" + "Got htmlfile:\n   " + page +
                            "\n" + "loc_url before GetLongPathName:\n   " + url + "\n" +
                            "loc_url after GetLongPathName:\n   " + url + "\n" +
                            "Got loc_url:\n   " + url + "\n" + "Done Creating HTML file.\n\n");
  struct stat st;
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PageWriterTest, DebugLogReadsItsSettingsOnceAndWritesTextsAsTheyStand) {
  // This first call fixes the answer "off" for the process, so setting ZEQ_DEBUG afterwards has no
  // effect until the reset.
  EXPECT_EQ(debugLog("off\n"), 0);
  setenv("ZEQ_DEBUG", "", 1);
  EXPECT_EQ(debugLog("still off: read once\n"), 0);
  // After the reset the empty value set above is enough to switch the log on: being set counts,
  // not the content.
  zeq::debug_log_reset_for_tests();
  const std::string install = dir_ + "/install";
  fs::create_directory(install);
  setenv("ZEQ_INSTALL_DIR", install.c_str(), 1);
  // Used as a printf format, this text would read arguments that were never passed, and "%n" would
  // even write through one.
  EXPECT_EQ(debugLog("%s %n\n"), 1);
  EXPECT_EQ(debugLog(nullptr), 1);
  const std::string log = install + "/npqorzeq.txt";
  EXPECT_EQ(slurp(log), "Opened " + log + " for logging\n%s %n\nNULL\n");
  zeq::debug_log_reset_for_tests();
  EXPECT_EQ(debugLog("fresh\n"), 1);
  EXPECT_EQ(slurp(log), "Opened " + log + " for logging\nfresh\n") << "a new process starts afresh";
  zeq::debug_log_reset_for_tests();
  // The log cannot be opened in a folder that does not exist, and the call then reports 0.
  setenv("ZEQ_INSTALL_DIR", (dir_ + "/missing").c_str(), 1);
  EXPECT_EQ(debugLog("x"), 0);
}

// All slashes at the end go, so "/var/t//" becomes "/var/t", but the root keeps its one slash
// because nothing would be left of it.
TEST_F(PageWriterTest, TempDirDropsOnlyATrailingSlash) {
  struct Case {
    const char* tmpdir;
    const char* out;
  } const kCases[] = {
      {"/tmp", "/tmp"}, {"/tmp/", "/tmp"}, {"/var/t//", "/var/t"}, {"/", "/"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.tmpdir);
    setenv("TMPDIR", c.tmpdir, 1);
    char buf[64];
    ASSERT_EQ(getTempDir(buf, sizeof buf), buf);
    EXPECT_STREQ(buf, c.out);
  }
  setenv("TMPDIR", "/tmp", 1);
  // "/tmp" needs five bytes with its NUL, one more than there is here.
  char small[4];
  EXPECT_EQ(getTempDir(small, sizeof small), nullptr) << "never cut";
}

TEST_F(PageWriterTest, UserFolderIsMadePrivateAndChecked) {
  const std::string base = dir_ + "/shared";
  fs::create_directory(base);
  // The effective user ID gives each user a folder of their own under a shared base, for example
  // "zeq-1000".
  const std::string mine = base + "/zeq-" + std::to_string(geteuid());
  EXPECT_EQ(zeq::user_temp_dir(base), mine);
  struct stat st;
  ASSERT_EQ(stat(mine.c_str(), &st), 0);
  // The mask 07777 also covers the set-ID and sticky bits, so the mode must be exactly 0700.
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  chmod(mine.c_str(), 0777);
  EXPECT_EQ(zeq::user_temp_dir(base), mine);
  ASSERT_EQ(stat(mine.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u) << "an open folder of ours is closed again";

  fs::remove(mine);
  fs::create_directory(dir_ + "/elsewhere");
  // The link leads to a real folder of the same user, so a check that followed it would find
  // nothing wrong.
  ASSERT_EQ(symlink((dir_ + "/elsewhere").c_str(), mine.c_str()), 0);
  EXPECT_EQ(zeq::user_temp_dir(base), "") << "a planted link is refused";
  fs::remove(mine);
  spill(mine, "file");
  EXPECT_EQ(zeq::user_temp_dir(base), "") << "so is a file";
}

}  // namespace
