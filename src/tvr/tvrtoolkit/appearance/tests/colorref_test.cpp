/*
 * Drives the colour reference table through its lifecycle: the two defaults made at start-up, the
 * checks on names and components, slot reuse and trimming, renaming, the merging of read copies,
 * and use from two threads. A reference is reached by name without regard to case, or by an index
 * that is its slot number with the top bit set, so slot 3 is 0x80000003. The fixture tests work in
 * a library that is already started. The thread tests start and stop it themselves, and each
 * thread attaches a context before its first call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "basictk/life/zom_life.h"

namespace {

class Colorrefs : public LibraryTest {};

// Digits are ASCII, so widening them one by one gives valid UTF-16: 3 becomes u"c3". Equal numbers
// give equal names, which is how both threads come to ask for the same references.
std::u16string name_of(int n) {
  std::string s = "c" + std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

TEST_F(Colorrefs, DefaultsAfterStartUp) {
  int32_t count = -1, size = -1, free_count = -1;
  itvrColorrefMgrCounts(&count, &size, &free_count);
  // Two slots are in use but the count is 1: it runs one below the used slots, the relation count
  // + 1 == size - free_count checked again after trimming.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(free_count, 0);
  TvrColorref* black = nullptr;
  ASSERT_EQ(TvrColorrefFind(u"Default Black Colorref", &black), TVR_OK);
  uint32_t index = 0;
  ASSERT_EQ(TvrColorrefGetIndex(black, &index), TVR_OK);
  EXPECT_EQ(index, 0x80000001u);
  EXPECT_EQ(TvrColorrefFind(u"Default Colorref", nullptr), TVR_NOT_FOUND);
  TvrColorref* white = nullptr;
  ASSERT_EQ(TvrColorrefGetFromIndex(0x80000000u, &white), TVR_OK);
  ASSERT_NE(white, nullptr);
  EXPECT_EQ(white, itvrColorrefWhiteDefault());
  double r, g, b;
  ASSERT_EQ(TvrColorrefGetRGB(white, &r, &g, &b), TVR_OK);
  // Components lie between 0 and 1, so a sum of 3 is reached when all three are 1.
  EXPECT_EQ(r + g + b, 3.0);
  // The context keeps both defaults.
  EXPECT_EQ(TvrColorrefDelete(black), TVR_FAILED);
  EXPECT_EQ(TvrColorrefDelete(white), TVR_FAILED);
  // A null output turns the search into a plain test for existence.
  EXPECT_EQ(TvrColorrefFind(u"default black colorref", nullptr), TVR_OK);
}

TEST_F(Colorrefs, NamesComponentsAndPacking) {
  // The longest name has 79 characters, which with its terminator fills an 80-unit buffer. NaN
  // needs its own row because it compares false with both bounds and would pass a check that looks
  // for values below 0 or above 1.
  const struct Case {
    const char* what;
    std::u16string name;
    double r, g, b;
    TvrStatus rc;
  } kCases[] = {
      {"79 characters", std::u16string(79, u'a'), 0, 1, 0.5, TVR_OK},
      {"80 characters", std::u16string(80, u'b'), 0, 0, 0, TVR_INVALID},
      {"empty", u"", 0, 0, 0, TVR_INVALID},
      {"above 1", u"high", 1.0000001, 0, 0, TVR_INVALID},
      {"below 0", u"low", 0, -0.0001, 0, TVR_INVALID},
      {"NaN", u"nan", 0, 0, std::numeric_limits<double>::quiet_NaN(), TVR_INVALID},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TvrColorrefCreateRGB(c.name.c_str(), c.r, c.g, c.b, nullptr), c.rc);
  }
  TvrColorref* red = nullptr;
  ASSERT_EQ(TvrColorrefCreateRGB(u"Red", 1, 0, 0.5, &red), TVR_OK);
  EXPECT_EQ(red->rgba, 0x7FFF0080u);  // 0.5 * 255 + 0.5 = 128
  TvrColorref* again = nullptr;
  // The existing reference comes back with its own colour; the black asked for here is dropped, as
  // the later check of rgba shows.
  EXPECT_EQ(TvrColorrefCreateRGB(u"red", 0, 0, 0, &again), TVR_EXISTS);
  EXPECT_EQ(again, red);
  wchar16 buffer[80];
  ASSERT_EQ(TvrColorrefGetName(red, buffer), TVR_OK);
  EXPECT_EQ(std::u16string(buffer), u"red");
  int32_t changes = red->hdr.change_count;
  EXPECT_EQ(TvrColorrefSetRGB(red, 2, 0, 0), TVR_INVALID);
  // A refused colour still counts as a change, though the packed value stays.
  EXPECT_EQ(red->hdr.change_count, changes + 1);
  EXPECT_EQ(red->rgba, 0x7FFF0080u);
  double r, g, b;
  ASSERT_EQ(TvrColorrefGetRGB(red, &r, &g, &b), TVR_OK);
  // Components are kept in 8 bits, so the 0.5 put in comes back as 128 / 255, about 0.502.
  EXPECT_DOUBLE_EQ(b, 128 / 255.0);
}

TEST_F(Colorrefs, SlotsAreReusedAndTrimmed) {
  TvrColorref* c[4] = {};
  for (int i = 0; i < 4; ++i) ASSERT_EQ(TvrColorrefCreateRGB(name_of(i).c_str(), 0, 0, 0, &c[i]), TVR_OK);
  // The defaults hold slots 0 and 1, so c[i] lands in slot 2 + i.
  EXPECT_EQ(c[0]->unsorted_index, 2);
  EXPECT_EQ(c[3]->unsorted_index, 5);
  // A middle slot is freed and reused.
  ASSERT_EQ(TvrColorrefDelete(c[1]), TVR_OK);
  // The junk pointer proves that a free slot inside the table stores null and still answers
  // TVR_OK, while turning that index into a colour fails.
  TvrColorref* found = reinterpret_cast<TvrColorref*>(1);
  ASSERT_EQ(itvrColorrefFromIndex(0x80000003u, &found), TVR_OK);
  EXPECT_EQ(found, nullptr);
  uint32_t rgb = 0;
  EXPECT_EQ(itvrColorrefIndexToRGB(nullptr, 0x80000003u, &rgb), TVR_FAILED);
  TvrColorref* reuse = nullptr;
  ASSERT_EQ(TvrColorrefCreateRGB(u"reuse", 0, 0, 0, &reuse), TVR_OK);
  EXPECT_EQ(reuse->unsorted_index, 3);
  // Deleting the last slots trims the table past the empty ones.
  ASSERT_EQ(TvrColorrefDelete(c[2]), TVR_OK);  // slot 4: freed
  // Slot 4 is already empty, so removing slot 5 drops both: the size goes from 6 to 4 and the free
  // count back to 0. An index past the new end then fails outright.
  ASSERT_EQ(TvrColorrefDelete(c[3]), TVR_OK);  // slot 5: last
  int32_t count, size, free_count;
  itvrColorrefMgrCounts(&count, &size, &free_count);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(free_count, 0);
  EXPECT_EQ(count + 1, size - free_count);
  EXPECT_EQ(itvrColorrefFromIndex(0x80000004u, &found), TVR_FAILED);
  EXPECT_EQ(TvrColorrefGetFromIndex(4, &found), TVR_FAILED);  // no top bit
  EXPECT_EQ(TvrColorrefDelete(c[0]), TVR_OK);
  EXPECT_EQ(TvrColorrefDelete(reuse), TVR_OK);
}

TEST_F(Colorrefs, RenamedOnesAreFoundUnderTheirNewName) {
  TvrColorref *a = nullptr, *m = nullptr, *z = nullptr;
  ASSERT_EQ(TvrColorrefCreateRGB(u"alpha", 0, 0, 0, &a), TVR_OK);
  ASSERT_EQ(TvrColorrefCreateRGB(u"mid", 0, 0, 0, &m), TVR_OK);
  ASSERT_EQ(TvrColorrefCreateRGB(u"zulu", 0, 0, 0, &z), TVR_OK);
  // In name order "alpha" came before "mid" and "zulu"; as "zzz" it belongs after them, so a
  // search that relies on the order needs the entry moved.
  ASSERT_EQ(TvrColorrefSetName(a, u"Zzz"), TVR_OK);
  EXPECT_EQ(TvrColorrefSetName(m, u"zulu"), TVR_EXISTS);
  TvrColorref* found = nullptr;
  ASSERT_EQ(TvrColorrefFind(u"zzz", &found), TVR_OK);
  EXPECT_EQ(found, a);
  ASSERT_EQ(TvrColorrefFind(u"zulu", &found), TVR_OK);
  EXPECT_EQ(found, z);
  ASSERT_EQ(TvrColorrefFind(u"mid", &found), TVR_OK);
  EXPECT_EQ(TvrColorrefFind(u"alpha", &found), TVR_NOT_FOUND);
}

TEST_F(Colorrefs, ReadCopiesCollapseIntoKnownNames) {
  TvrColorref* known = nullptr;
  ASSERT_EQ(TvrColorrefCreateRGB(u"known", 0.2, 0.2, 0.2, &known), TVR_OK);
  TvrColorref* read[2] = {};
  // These references are made outside the table, which is why "known" can be allocated twice.
  // After the read, the first pointer is swapped for the registered one and the second is
  // registered itself.
  ASSERT_EQ(itvrColorrefAlloc(u"known", 1, 1, 1, &read[0]), TVR_OK);
  ASSERT_EQ(itvrColorrefAlloc(u"fresh", 1, 1, 1, &read[1]), TVR_OK);
  EXPECT_EQ(itvrColorrefTablePostRead(read, 2), 1);
  EXPECT_EQ(read[0], known);
  TvrColorref* fresh = nullptr;
  ASSERT_EQ(TvrColorrefFind(u"fresh", &fresh), TVR_OK);
  EXPECT_EQ(read[1], fresh);
  // A duplicate registration is recorded below the gate.
  TvrColorref* dup = nullptr;
  ASSERT_EQ(itvrColorrefAlloc(u"fresh", 0, 0, 0, &dup), TVR_OK);
  EXPECT_NE(TvrColorrefCreate(dup), TVR_OK);
  EXPECT_LT(tvrGetStatus(), 2000);
  // The refused duplicate never entered the table, so the test still owns it.
  void* h = dup;
  itvrObjectDelete(&h);
}

}  // namespace

namespace {

// The host and the worker make and look up colour references at once.
TEST(ColorrefThreads, TwoThreadsCreatingTheSameNames) {
  TempCwd cwd;
  ASSERT_TRUE(zom_life_start(kTvrTestTable));
  constexpr int kNames = 200;
  std::vector<TvrColorref*> got[2];
  // Each thread appends to its own vector, so got needs no lock; the vectors are compared after
  // both joins.
  auto worker = [&](int t) {
    TvrLibraryContext* c = nullptr;
    itvrAttachThreadContext(&c);
    for (int i = 0; i < kNames; ++i) {
      std::u16string name = name_of(i);
      TvrColorref* ref = nullptr;
      TvrStatus rc = TvrColorrefCreateRGB(name.c_str(), 0.5, 0.5, 0.5, &ref);
      // Either thread may win a name. The loser gets TVR_EXISTS with the winner's pointer.
      EXPECT_TRUE(rc == TVR_OK || rc == TVR_EXISTS);
      got[t].push_back(ref);
      uint32_t rgb = 0;
      EXPECT_EQ(itvrColorrefIndexToRGB(nullptr, static_cast<uint32_t>(ref->unsorted_index) | 0x80000000u, &rgb), TVR_OK);
    }
  };
  std::thread t0(worker, 0), t1(worker, 1);
  t0.join();
  t1.join();
  for (int i = 0; i < kNames; ++i) EXPECT_EQ(got[0][size_t(i)], got[1][size_t(i)]);
  int32_t count = 0, size = 0, free_count = 0;
  itvrColorrefMgrCounts(&count, &size, &free_count);
  EXPECT_EQ(count, kNames + 1);
  EXPECT_EQ(size, kNames + 2);
  ASSERT_EQ(TvrLibraryTerminate(), TVR_OK);
  zom_life_stop();
}

// A model's conversion on the worker recolours the shared reference of a
// colour while a paint on the host recolours it and reads it back: no change
// is lost, and a reader sees one of the colours written, never a mix.
TEST(ColorrefThreads, TwoThreadsRecolouringAndReadingOneReference) {
  TempCwd cwd;
  ASSERT_TRUE(zom_life_start(kTvrTestTable));
  TvrColorref* shared = nullptr;
  ASSERT_EQ(TvrColorrefCreateRGB(u"Ref_color7", 1, 0, 0, &shared), TVR_OK);
  const int32_t before = shared->hdr.change_count;
  constexpr int kRounds = 500;
  // Both colours have g = 0 and r + b = 1, while a torn mix would sum to 0 or 2. Components of 0
  // and 1 survive the 8-bit packing exactly, so plain equality works.
  const double kColours[2][3] = {{1, 0, 0}, {0, 0, 1}};
  auto recolour = [&](int t) {
    TvrLibraryContext* c = nullptr;
    itvrAttachThreadContext(&c);
    for (int i = 0; i < kRounds; ++i) {
      EXPECT_EQ(TvrColorrefSetRGB(shared, kColours[t][0], kColours[t][1], kColours[t][2]), TVR_OK);
      double r = -1, g = -1, b = -1;
      ASSERT_EQ(TvrColorrefGetRGB(shared, &r, &g, &b), TVR_OK);
      EXPECT_EQ(g, 0);
      EXPECT_EQ(r + b, 1.0) << r << " " << b;
      wchar16 name[80];
      ASSERT_EQ(TvrColorrefGetName(shared, name), TVR_OK);
      EXPECT_EQ(std::u16string(name), u"ref_color7");
    }
  };
  std::thread worker(recolour, 0), host(recolour, 1);
  worker.join();
  host.join();
  // Two threads times 500 rounds makes 1000 changes; an increment lost to a race would leave
  // fewer.
  EXPECT_EQ(shared->hdr.change_count - before, 2 * kRounds);
  ASSERT_EQ(TvrLibraryTerminate(), TVR_OK);
  zom_life_stop();
}

}  // namespace
