/*
 * Checks the calls that work on names rather than open files: finding a parent, walking folders,
 * counting content hints, splitting and joining names, and reading detail columns. Each call picks
 * its drive by the text before the colon, so the tests register a scripted drive under that prefix
 * and see what arrives there. Names starting with "nodrive:" show the answer when no drive
 * matches. Results come back through the caller's buffers and pointers, and much of the checking
 * concerns their sizes and who releases them.
 */
#include "basictk/unifiles/uniloc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "basictk/unifiles/tests/test_drive.h"
#include "basictk/unifiles/unifile.h"

namespace {

class UniLocTest : public ::testing::Test {
 protected:
  UniLocTest() : reg(&drive) {}
  TestDrive drive{"http"};
  ScopedDrive reg;
};

TEST_F(UniLocTest, MakeParent) {
  struct Case {
    const char* name;
    int32_t ok;
    const char* parent;
  };
  const Case kCases[] = {
      {"http://", 1, ""},
      {"http://host", 1, "http://"},
      {"http://host/dir/", 1, "http://host/"},
      {"http://host/dir/f.prt", 1, "http://host/dir/"},
      {"nodrive://host/a", 0, "nodrive://host/a"},
      {"http:", 0, "http:"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    char buffer[260];
    // The call rewrites its argument in place, so it needs a writable copy.
    std::strcpy(buffer, c.name);
    EXPECT_EQ(uni_make_parent(buffer, sizeof buffer), c.ok);
    EXPECT_STREQ(buffer, c.parent);
  }
}

TEST_F(UniLocTest, DirOpenPatternAndValue) {
  drive.folders["//h/d"] = {{"a1", false}, {"sub", true}, {"b", false}};
  struct Case {
    const char* pattern;
    int32_t flag;
    bool detail;
    const char* listed;
    int32_t value;
  };
  // The value handed to the drive is 2 for flag 0 and 1 for flag 1, plus 4 when a detail record is
  // given, so a record with flag 0 makes 6. A pattern gets "*" appended, which turns null and the
  // empty text into "*".
  const Case kCases[] = {
      {"a", 0, false, "a*", 2}, {"a", 1, false, "a*", 1}, {nullptr, 0, true, "*", 6},
      {"", 1, true, "*", 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.listed + std::to_string(c.value));
    // The drive adds to this list with each open, and the check below expects one entry.
    drive.opened.clear();
    // The address of the pointer is passed in either case; a null pointer behind it means that no
    // details are wanted.
    uniDetailRecord* record = c.detail ? new uniDetailRecord : nullptr;
    uniDirIter* it = uni_dir_open(nullptr, "http://h/d", c.pattern, &record, c.flag);
    ASSERT_NE(it, nullptr);
    ASSERT_EQ(drive.opened.size(), 1u);
    EXPECT_EQ(drive.opened[0].pattern, c.listed);
    EXPECT_EQ(drive.opened[0].value, c.value);
    if (c.detail) {
      EXPECT_EQ(record->iterator, it);
      EXPECT_EQ(record->openValue, c.value);
    }
    uni_dir_close(nullptr, it);
    if (record) record->iterator = nullptr;  // closed above
    // Also called when there was no record, which must leave the pointer null.
    uni_dir_rls_entry_info(nullptr, &record);
    EXPECT_EQ(record, nullptr);
  }
}

TEST_F(UniLocTest, ReadNextEndsAndStaysEnded) {
  drive.folders["//h/d"] = {{"a1", false}, {"sub", true}};
  uniDirIter* it = uni_dir_open(nullptr, "http://h/d", nullptr, nullptr, 0);
  ASSERT_NE(it, nullptr);
  char name[260];
  // -1 is neither answer, so a flag that was left unset would show.
  int32_t folder = -1;
  ASSERT_EQ(uni_dir_read_next(it, name, sizeof name, &folder), 1);
  EXPECT_STREQ(name, "a1");
  EXPECT_EQ(folder, 0);
  ASSERT_EQ(uni_dir_read_next(it, name, sizeof name, &folder), 1);
  EXPECT_STREQ(name, "sub");
  EXPECT_EQ(folder, 1);
  EXPECT_EQ(uni_dir_read_next(it, name, sizeof name, &folder), 0);
  // Asking again after the end must not start over; that takes uni_dir_reset.
  EXPECT_EQ(uni_dir_read_next(it, name, sizeof name, &folder), 0);
  ASSERT_EQ(uni_dir_reset(it), 1);
  ASSERT_EQ(uni_dir_read_next(it, name, sizeof name, &folder), 1);
  EXPECT_STREQ(name, "a1");
  uni_dir_close(nullptr, it);
  EXPECT_EQ(uni_dir_open(nullptr, "http://h/none", nullptr, nullptr, 0), nullptr);
}

TEST_F(UniLocTest, EntryNamesAreBoundedByTheCallersBuffer) {
  // 300 characters cannot fit the buffer of 260 below.
  const std::string longName(300, 'n');
  drive.folders["//h/d"] = {{longName, false}, {"ok", false}};
  uniDirIter* it = uni_dir_open(nullptr, "http://h/d", nullptr, nullptr, 0);
  ASSERT_NE(it, nullptr);
  char name[260];
  int32_t folder = 0;
  ASSERT_EQ(uni_dir_read_next(it, name, sizeof name, &folder), 1);
  EXPECT_STREQ(name, "ok");  // the long one is skipped, not overrun
  uni_dir_close(nullptr, it);

  // Uses a prefix of its own, so it can be registered beside the fixture's drive.
  class UrlDrive : public TestDrive {
   public:
    UrlDrive() : TestDrive("url") {}
    bool propertiesURL(const char*, zizCSBuf& url) override {
      url = "http://a.very.long.host/with/a/path";
      return true;
    }
  };
  UrlDrive urls;
  ScopedDrive reg2(&urls);
  char small[10];
  // The address has 35 characters. If it does not fit, the call fails and leaves an empty text,
  // not a shortened one.
  EXPECT_EQ(uni_properties_url("url://x", small, sizeof small), 0);
  EXPECT_STREQ(small, "");
  char big[64];
  EXPECT_EQ(uni_properties_url("url://x", big, sizeof big), 1);
  EXPECT_STREQ(big, "http://a.very.long.host/with/a/path");
}

TEST_F(UniLocTest, ContentHintsAreCounted) {
  EXPECT_EQ(uni_set_content_hints("nodrive:x", "m", 1, 0), 0);
  EXPECT_EQ(uni_free_data("http://h/x.prt"), 0);  // no count yet
  EXPECT_EQ(uni_set_content_hints("http://h/x.prt", "m", 1, 0), 1);
  // The second call for a name raises its count without reaching the drive, so two calls to
  // uni_free_data are needed before the drive frees anything.
  EXPECT_EQ(uni_set_content_hints("http://h/x.prt", "m", 1, 0), 1);
  EXPECT_EQ(drive.hintSets.load(), 1);
  EXPECT_EQ(uni_free_data("http://h/x.prt"), 1);
  EXPECT_EQ(drive.frees.load(), 0);
  EXPECT_EQ(uni_free_data("http://h/x.prt"), 1);
  EXPECT_EQ(drive.frees.load(), 1);
}

// Files are let go on any thread: hints set and data freed on several
// threads at once keep one count a name, and the drive frees each name's
// data once for each time its hints were set.
TEST(UniLocThreads, ContentHintsCountedFromSeveralThreads) {
  TestDrive drive("http");
  ScopedDrive reg(&drive);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      // Four threads share two names: 0 and 2 use t0, 1 and 3 use t1. Each count is therefore
      // changed from two threads at once.
      const std::string name = "http://h/t" + std::to_string(t % 2) + ".prt";
      for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(uni_set_content_hints(name.c_str(), "m", 1, 0), 1);
        // Each thread frees what it has just set, so the count is at least 1 here whatever the
        // other thread does.
        EXPECT_EQ(uni_free_data(name.c_str()), 1);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(uni_free_data("http://h/t0.prt"), 0);  // no count left
  EXPECT_EQ(uni_free_data("http://h/t1.prt"), 0);
  EXPECT_GT(drive.hintSets.load(), 0);
  // How often the drive is reached depends on timing, since sets that overlap on one name reach it
  // once. What must hold is that both totals agree after all threads are joined.
  EXPECT_EQ(drive.hintSets.load(), drive.frees.load());
}

TEST_F(UniLocTest, AnswersWithoutADrive) {
  // A name without a drive counts as transient; the other calls answer 0 for it.
  EXPECT_EQ(uni_is_transient("nodrive:x"), 1);
  EXPECT_EQ(uni_is_transient("http://h/x"), 0);
  EXPECT_EQ(uni_access("nodrive:x", 0), 0);
  EXPECT_EQ(uni_get_handle("nodrive:x", nullptr), 0);
  uniHandle* h = nullptr;
  ASSERT_EQ(uni_get_handle("http://h/x", &h), 1);
  EXPECT_EQ(h->drive, &drive);
  // The copy is a handle of its own that refers to the same drive, so both have to be freed.
  uniHandle* copy = uni_copy_handle(h);
  EXPECT_EQ(copy->drive, &drive);
  uni_free(copy);
  uni_free(h);
  EXPECT_EQ(uni_copy_handle(nullptr), nullptr);
}

// Stands in for the caller's own name structure. The library sees it as a bare pointer and goes
// through the two callbacks below to fill it or read it.
struct Parts {
  std::string host, device, path;
};
int32_t set_parts(void* target, const char* host, const char* device, const char* path) {
  *static_cast<Parts*>(target) = {host, device, path};
  return 0;
}
// The counterpart of set_parts, used when a name is put together. strcpy checks no sizes, so the
// buffers passed in must have room for each part.
void get_parts(void* target, char* host, char* device, char* path) {
  const Parts* p = static_cast<const Parts*>(target);
  std::strcpy(host, p->host.c_str());
  std::strcpy(device, p->device.c_str());
  std::strcpy(path, p->path.c_str());
}

TEST_F(UniLocTest, ParseNameAndLocationString) {
  // Makes "//host/dir" a folder, which the last case below depends on.
  drive.folders["//host/dir"] = {};
  struct Case {
    const char* name;
    const char* path;
    int32_t claimed;
  };
  const Case kCases[] = {
      {"http://host/a/b.prt", "//host/a/", 14},
      {"http://host/", "//host/", 12},
      {"http:", "//", 5},
      {"http://host/dir", "//host/dir/", 15},  // a folder: all location
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Parts p;
    int32_t claimed = -1;
    ASSERT_EQ(uni_parse_name(c.name, &p, nullptr, &claimed, set_parts), 1);
    EXPECT_EQ(p.device, "http");
    EXPECT_EQ(p.host, "");
    EXPECT_EQ(p.path, c.path);
    EXPECT_EQ(claimed, c.claimed);
  }
  Parts p;
  // Without a colon there is no device to find. The pointer for the claimed length may be null.
  EXPECT_EQ(uni_parse_name("nocolon", &p, nullptr, nullptr, set_parts), 0);

  Parts parts{"", "http", "//host/dir/"};
  char buffer[64];
  int32_t length = 0;
  // The joined name has 16 characters and is refused for a buffer of 10.
  EXPECT_EQ(uni_location_string(buffer, &parts, 10, &length, get_parts), 0);
  ASSERT_EQ(uni_location_string(buffer, &parts, sizeof buffer, &length, get_parts), 1);
  EXPECT_STREQ(buffer, "http://host/dir/");
  EXPECT_EQ(length, 16);
  Parts none{"", "", "/x/"};
  // A name cannot be built without a device.
  EXPECT_EQ(uni_location_string(buffer, &none, sizeof buffer, &length, get_parts), 0);
}

TEST_F(UniLocTest, NameConversionSizes) {
  char buffer[8];
  EXPECT_EQ(uni_name_to_native("abc", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "abc");
  // 0 means that the name fitted. Otherwise the result is the size needed with the terminator, 10
  // + 1 here, and a null name gives -1.
  EXPECT_EQ(uni_name_to_native("abcdefghij", buffer, sizeof buffer), 11);
  EXPECT_EQ(uni_name_from_native(nullptr, buffer, sizeof buffer), -1);
}

// A drive with one detail configuration of two columns and entry texts.
class DetailDrive : public TestDrive {
 public:
  DetailDrive() : TestDrive("det") {
    folders["//f"] = {{"one", false}, {"two", false}};
  }
  // Carries two different numbers per column, so the test can tell which of them arrives in which
  // output.
  class Column : public uniDetailColumn {
   public:
    Column(const char* n, int32_t a, int32_t b) : m_name(n), m_first(a), m_second(b) {}
    zizCSBuf name() override { return zizCSBuf(m_name); }
    zizWSBuf title() override {
      zizWSBuf w;
      w.assignNarrow(m_name);
      return w;
    }
    int32_t secondValue() override { return m_second; }
    int32_t firstValue() override { return m_first; }

   private:
    const char* m_name;
    int32_t m_first, m_second;
  };
  class Config : public uniDetailConfig {
   public:
    zizCSBuf name() override { return zizCSBuf("std"); }
    zizWSBuf title() override { return zizWSBuf(u"Standard"); }
    // The array and the columns belong to the configuration, so callers must not delete them.
    uniDetailColumn** columns() override { return m_columns; }
    int32_t columnCount() override { return 2; }
    Column a{"Size", 10, 20};
    Column b{"Date", 30, 40};
    uniDetailColumn* m_columns[2] = {&a, &b};
  };
  class Listing : public uniListing {
   public:
    // Writes its arguments into the text, which lets the test read back exactly what the call
    // passed on.
    bool entryInfo(const char* name, int32_t index, int32_t column, zizWSBuf& text) override {
      zizCSBuf t;
      t.format("%s#%d#%d", name, index, column);
      text.assignNarrow(t.c_str());
      return true;
    }
  };
  uniListingBase* openFolder(const char* name, const char* pattern, int32_t value) override {
    if (std::string(name) != "//f") return nullptr;
    // A new listing for each call, handed over to the caller.
    auto* l = new Listing;
    l->reset(name, pattern, value);
    l->addFile("one");
    l->addFile("two");
    return l;
  }
  bool hasDetailConfigs() override { return true; }
  int32_t detailConfigCount() override { return 1; }
  uniDetailConfig** detailConfigs() override { return m_configs; }
  bool allowsDetailView() override { return true; }
  Config config;
  uniDetailConfig* m_configs[1] = {&config};
};

TEST(UniLocDetail, ConfigurationsColumnsAndEntryTexts) {
  DetailDrive drive;
  ScopedDrive reg(&drive);
  uniHandle* h = nullptr;
  ASSERT_EQ(uni_get_handle("det://f", &h), 1);
  int32_t list = 0, view = 0;
  ASSERT_EQ(uni_dir_allowed_disp_modes(h, &list, &view), 1);
  EXPECT_EQ(list, 1);
  EXPECT_EQ(view, 1);
  uniDetailRecord* record = nullptr;
  // Creates the record that the later calls take, starting from a null pointer.
  EXPECT_EQ(uni_dir_has_detail_configs(h, &record), 1);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(uni_dir_get_detail_configs(h), 1);
  char name[32];
  wchar16 title[32];
  ASSERT_EQ(uni_dir_detail_config_name(h, nullptr, 0, name, title, 32), 1);
  EXPECT_STREQ(name, "std");
  int32_t current = 5;
  // Until a configuration is chosen the call fails and sets the index to -1, replacing the 5 put
  // there beforehand.
  EXPECT_EQ(uni_dir_current_detail_config(h, nullptr, &current), 0);  // none before a set
  EXPECT_EQ(current, -1);
  // An unknown name is refused; the next line shows that a known one can still be set afterwards.
  EXPECT_EQ(uni_dir_set_detail_config(h, nullptr, "nope"), 0);
  EXPECT_EQ(uni_dir_set_detail_config(h, nullptr, "std"), 1);
  EXPECT_EQ(uni_dir_current_detail_config(h, nullptr, &current), 1);
  EXPECT_EQ(current, 0);
  ASSERT_EQ(uni_dir_num_detail_columns(h, &record), 2);
  int32_t first = 0, second = 0;
  const char* colName = nullptr;
  const wchar16* colTitle = nullptr;
  ASSERT_EQ(uni_dir_get_column_info(h, record, 1, &first, &colName, &colTitle, &second), 1);
  EXPECT_STREQ(colName, "Date");
  EXPECT_EQ(first, 40);  // the second number first
  EXPECT_EQ(second, 30);
  // Columns count from 0, so 2 is one past the last.
  EXPECT_EQ(uni_dir_get_column_info(h, record, 2, &first, &colName, &colTitle, &second), 0);
  const wchar16* text = nullptr;
  ASSERT_EQ(uni_dir_get_entry_info(h, record, "det://f", "det://f/two/", 0, 1, nullptr, &text), 1);
  zizCSBuf narrow;
  narrow.assignWide(text);
  // The drive got the name without "det:" but with its slash, along with index 1, the place of
  // "two" in the listing, and column 1.
  EXPECT_STREQ(narrow.c_str(), "//f/two/#1#1");
  // "three" is not in the listing, so there is no text for it.
  EXPECT_EQ(uni_dir_get_entry_info(h, record, "det://f", "det://f/three", 0, 1, nullptr, &text), 0);
  // Takes the address of the pointer so that it can set it to null, which leaves no stale record
  // behind.
  EXPECT_EQ(uni_dir_rls_entry_info(h, &record), 1);
  EXPECT_EQ(record, nullptr);
  uni_free(h);
}

}  // namespace
