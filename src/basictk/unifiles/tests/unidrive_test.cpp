/*
 * Checks how a full name is split into a drive and a local name, and what drives, listings and
 * streams answer by default. Registry tests put a drive into the process-wide registry, ask
 * through the uni_ functions and take it out again, since a drive left behind would answer in
 * later tests. Tests of the base class call a drive directly without registering it. Streams and
 * listings returned as plain pointers are deleted by the test that asked for them. The last test
 * registers and removes drives on one thread while three others look names up.
 */
#include "basictk/unifiles/unidrive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "basictk/unifiles/tests/test_drive.h"
#include "basictk/unifiles/unimem.h"

namespace {

TEST(UniRegistry, FindsTheClaimingDriveAndItsLocalName) {
  TestDrive drive;
  ScopedDrive reg(&drive);
  struct Case {
    const char* name;
    bool claimed;
    const char* local;
  };
  // The name is split at the first colon, so "tdrv:x:y" leaves "x:y". Both parts must be
  // non-empty, and the drive part must match in full: neither "tdr" nor "tdrvx" reaches "tdrv".
  const Case kCases[] = {
      {"tdrv://host/a/b", true, "//host/a/b"},
      {"tdrv:x:y", true, "x:y"},
      {"tdrv:", false, ""},     // empty local part
      {":tdrv", false, ""},     // empty drive part
      {"tdrvx:a", false, ""},   // prefix bytes differ
      {"tdr:a", false, ""},
      {"other:a", false, ""},
      {"tdrv", false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    zizCSBuf local;
    uniDrive* found = uni_find_drive(c.name, local);
    EXPECT_EQ(found == &drive, c.claimed);
    if (c.claimed) { EXPECT_STREQ(local.c_str(), c.local); }
  }
  zizCSBuf local;
  EXPECT_EQ(uni_find_drive(nullptr, local), nullptr);
}

TEST(UniRegistry, NumbersGrowAndEarlierRegistrationWins) {
  // Two drives of one name show the order of the search: the second is found only after the first
  // has been removed.
  TestDrive first("same"), second("same");
  const int32_t a = uni_register_drive(&first);
  const int32_t b = uni_register_drive(&second);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(uni_drive_of("same:x"), &first);
  EXPECT_EQ(uni_remove_drive(a), &first);
  EXPECT_EQ(uni_drive_of("same:x"), &second);
  EXPECT_EQ(uni_remove_drive(a), nullptr);  // unknown now
  EXPECT_EQ(uni_remove_drive(b), &second);
  EXPECT_EQ(uni_drive_of("same:x"), nullptr);
  // Numbers are never reused.
  TestDrive third("same");
  ScopedDrive reg(&third);
  EXPECT_GT(reg.number(), b);
}

TEST(UniDriveBase, TopFoldersUniversalNamesAndUiInfo) {
  TestDrive drive("base");
  EXPECT_EQ(drive.topLevelFolders(0, 1), nullptr);
  // The second argument decides here: 1 gives no listing, 2 gives one holding just the root "//".
  uniListingBase* top = drive.topLevelFolders(0, 2);
  ASSERT_NE(top, nullptr);
  zizCSBuf name;
  uint8_t folder = 0;
  ASSERT_TRUE(top->next(name, folder));
  EXPECT_STREQ(name.c_str(), "//");
  EXPECT_EQ(folder, 1);
  ASSERT_TRUE(top->next(name, folder));
  EXPECT_TRUE(name.isEmptyBuf());
  ASSERT_TRUE(top->next(name, folder));  // past the end keeps answering true
  EXPECT_TRUE(name.isEmptyBuf());
  delete top;

  zizCSBuf universal;
  ASSERT_TRUE(drive.universalName("//host/a", universal));
  EXPECT_STREQ(universal.c_str(), "base://host/a");
  // Only a local name that starts with slashes gets the "base:" prefix; "a" is refused.
  EXPECT_FALSE(drive.universalName("a", universal));

  zizCSBuf outName, icon;
  zizWSBuf label;
  EXPECT_FALSE(drive.uiInfo("//host", outName, icon, label));
  ASSERT_TRUE(drive.uiInfo("//", outName, icon, label));
  EXPECT_STREQ(icon.c_str(), "unidrive");
  EXPECT_TRUE(label.equalsText(u"base:// Location"));
}

TEST(UniDriveBase, DefaultAnswers) {
  TestDrive drive("base");
  zizCSBuf text;
  EXPECT_TRUE(drive.propertiesURL("x", text));
  EXPECT_TRUE(text.isEmptyBuf());
  // The empty name has no top-level parent.
  EXPECT_FALSE(drive.transactionOwner(nullptr, text));
  // Starts with two values to show that the call empties the list even when there is nothing to
  // test.
  uniWordList results{1, 2};
  EXPECT_TRUE(drive.testTransaction({}, results));
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(drive.currentDetailConfig(), -1);
  EXPECT_FALSE(drive.setDetailConfig("x"));
  EXPECT_TRUE(drive.supportsVersions());
  EXPECT_FALSE(drive.isFolder("//nothing"));
}

TEST(UniDriveBase, FileVersionsOverTheMemDrive) {
  uniMemDrive drive;
  // Opening for writing creates the file, and deleting the stream at once closes it, leaving an
  // empty file for the version search to find.
  auto touch = [&](const char* n) { delete drive.openFile(n, kUniWrite); };
  touch("//v/x.prt.1");
  touch("//v/x.prt.4");
  touch("//w/x.prt");
  struct Case {
    const char* name;
    int32_t mode;
    bool ok;
    int32_t version;
  };
  // Mode 1 gives the highest version present, mode 2 the one after it, and mode 0 reads only the
  // name. With x.prt.1 and x.prt.4 that is 4 and 5. A file without a number counts as version 1,
  // so the next is 2; with no file at all the next is 1. Backslashes serve as slashes.
  const Case kCases[] = {
      {"//v/x.prt", 2, true, 5},  {"//v/x.prt", 1, true, 4}, {"//w/x.prt", 2, true, 2},
      {"//u/x.prt", 2, false, 0},  // no such folder
      {"//w/y.prt", 2, true, 1},  {"//w/x.prt", 0, true, 1}, {"//w/x.prt.3", 0, true, 3},
      {"\\v\\x.prt", 2, true, 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
    // A value no row expects, so an answer of true that leaves v unset shows up.
    int32_t v = -7;
    EXPECT_EQ(drive.fileVersion(c.name, c.mode, v), c.ok);
    if (c.ok) { EXPECT_EQ(v, c.version); }
  }
  // Without folder listings only mode 0 answers.
  TestDrive bare("bare");
  int32_t v = 0;
  EXPECT_FALSE(bare.fileVersion("//a/x.prt", 2, v));
  EXPECT_TRUE(bare.fileVersion("//a/x.prt", 0, v));
}

TEST(UniListing, PatternFiltersAndCloseEmpties) {
  uniListing l;
  l.reset("//f", "a*", 0);
  l.addFile("abc");
  l.addFile("xbc");
  l.addFolder("ab");
  // "a*" applies to files and folders alike: "abc" and "ab" stay, "xbc" is dropped.
  EXPECT_EQ(l.count(), 2);
  l.close();
  EXPECT_EQ(l.count(), 0);
  EXPECT_FALSE(l.isOpen());
}

TEST(UniStreams, SeekFromAndForwarding) {
  std::string bytes = "0123456789";
  StreamCalls calls;
  auto* inner = new TestStream(&bytes, &calls);
  uniForwardStream s;
  // From here the forwarding stream holds inner, and close() lets go of it, so the test does not
  // delete inner itself.
  s.attach(inner, "n", kUniRead);
  int64_t at = 0;
  struct Case {
    int32_t origin;
    int64_t offset;
    bool ok;
    int64_t at;
  };
  // The rows build on each other: 4 from the start, 4 + 3 = 7 from the current position, 10 - 2 =
  // 8 from the end. Origin 3 is unknown and must leave the position at 8.
  const Case kCases[] = {{0, 4, true, 4}, {1, 3, true, 7}, {2, -2, true, 8}, {3, 0, false, 8}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.origin);
    EXPECT_EQ(s.seekFrom(c.origin, c.offset), c.ok);
    ASSERT_TRUE(s.tell(at));
    EXPECT_EQ(at, c.at);
  }
  char b[4] = {};
  int64_t n = 0;
  ASSERT_TRUE(s.peek(b, 2, n));
  EXPECT_EQ(std::string(b, n), "89");
  ASSERT_TRUE(s.tell(at));
  EXPECT_EQ(at, 8);  // peek moved back
  s.close();
  EXPECT_EQ(s.inner(), nullptr);
}

TEST(UniRegistry, TopFoldersAndShortcutsOfAllDrives) {
  class ShortcutDrive : public TestDrive {
   public:
    ShortcutDrive() : TestDrive("sc") {}
    uniListingBase* topLevelFolders(int32_t, int32_t) override {
      auto* l = new uniListing;
      l->reset("", nullptr, 0);
      l->addFolder("//one");
      return l;
    }
    bool shortcutInfo(int32_t, const char* folder, zizCSBuf& label, zizCSBuf& target) override {
      label = "One";
      target = folder;
      return true;
    }
  };
  ShortcutDrive drive;
  ScopedDrive reg(&drive);
  uniListing* top = uni_collect_top_folders(0, 2);
  ASSERT_NE(top, nullptr);
  // next() keeps answering true past the end, so the loop below has to stop at the empty name as
  // well.
  bool seen = false;
  zizCSBuf name;
  uint8_t folder = 0;
  while (top->next(name, folder) && !name.isEmptyBuf()) seen |= name.equalsText("sc://one");
  EXPECT_TRUE(seen);
  delete top;
  std::vector<zizCSBuf> labels, targets, names;
  // Other drives may add shortcuts of their own, hence "at least 1". This drive was registered
  // last, so its entry is looked for at the back.
  EXPECT_GE(uni_collect_shortcuts(0, labels, targets, names), 1);
  EXPECT_STREQ(labels.back().c_str(), "One");
  EXPECT_STREQ(names.back().c_str(), "sc://one");
}

TEST(UniRedirect, UnknownNamesOpenNothing) {
  const int32_t n = uni_register_redirect_drive();
  // The drive claims the name, so the null stream below comes from the redirect itself and not
  // from a failed drive look-up.
  EXPECT_NE(uni_drive_of("redirect://a/b.prt"), nullptr);
  EXPECT_EQ(uni_open_stream("redirect://a/b.prt", kUniRead), nullptr);
  uni_remove_drive(n);
}

// One thread registers and removes drives while others resolve names and
// walk every drive: the look-ups always find the drive that stays, and a
// name of a drive that comes and goes finds that drive or nothing.
TEST(UniRegistryThreads, RegistrationBesideLookups) {
  TestDrive stays("stay");
  ScopedDrive reg(&stays);
  constexpr int kDrives = 8;
  // Held by pointer because the atomic counters make a TestDrive impossible to copy or move.
  // Declared before the threads, the drives outlive the joins below.
  std::vector<std::unique_ptr<TestDrive>> moving;
  for (int i = 0; i < kDrives; ++i)
    moving.push_back(std::make_unique<TestDrive>(("mov" + std::to_string(i)).c_str()));
  std::atomic<bool> done{false};
  // Threads only count mismatches here; the total is checked once, after they have all been
  // joined.
  std::atomic<int> wrong{0};
  std::thread writer([&] {
    for (int round = 0; round < 300; ++round) {
      int32_t numbers[kDrives];
      for (int i = 0; i < kDrives; ++i) numbers[i] = uni_register_drive(moving[i].get());
      for (int i = 0; i < kDrives; ++i)
        if (uni_remove_drive(numbers[i]) != moving[i].get()) ++wrong;
    }
    // Set after the last round, so the readers keep looking up for as long as drives come and go.
    done = true;
  });
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&, t] {
      while (!done) {
        zizCSBuf local;
        if (uni_find_drive("stay://a/b", local) != &stays || std::strcmp(local.c_str(), "//a/b") != 0) ++wrong;
        // With three readers this picks mov0, mov1 and mov2. Null is a fair answer, as the drive
        // may be out of the registry at that moment; another drive is not.
        const int i = t % kDrives;
        uniDrive* found = uni_drive_of(("mov" + std::to_string(i) + "://x").c_str());
        if (found != nullptr && found != moving[i].get()) ++wrong;
        // Visits the registered drives while the writer changes the registry. Deleting a null
        // result is harmless.
        delete uni_collect_top_folders(0, 2);
        uni_reset_drives();
      }
    });
  }
  // The writer is joined first, since the readers end only once it has set done.
  writer.join();
  for (std::thread& r : readers) r.join();
  EXPECT_EQ(wrong.load(), 0);
  // Every round removes what it registered, so none of the moving names may still resolve.
  for (int i = 0; i < kDrives; ++i)
    EXPECT_EQ(uni_drive_of(("mov" + std::to_string(i) + "://x").c_str()), nullptr);
}

}  // namespace
