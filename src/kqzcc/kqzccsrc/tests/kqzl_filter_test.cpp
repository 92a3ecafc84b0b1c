/*
 * Checks a filter over a record's state word: bits it requires and bits it excludes, with the
 * reason codes a failed match yields. The match tests ask for a yes or no, while the reason tests
 * build a violation report from filter and state and drain it code by code until a null pointer.
 * The table of single bits pins the two codes of each named bit, and the last test covers a bit
 * that has no code.
 */
#include "kqzcc/kqzccsrc/kqzl_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drains the whole report into a list, so a test can compare codes, their order and their count in
// one equality.
std::vector<std::string> reasons(const KQZLStateFilter& filter, uint32_t state) {
  // Not const: each call that yields a code uses up its bit, and the loop ends only because of
  // that.
  KQZLStateViolations report(filter, state);
  std::vector<std::string> out;
  while (const char* code = nextViolationCode(report)) out.push_back(code);
  return out;
}

using Codes = std::vector<std::string>;

// A bit that is neither required nor excluded has no say: 0x02b passes remote unchanged with
// 0x001, 0x002 and 0x008 set beside the required 0x020.
TEST(KqzlStateFilter, MatchRule) {
  const struct {
    const char* name;
    KQZLStateFilter filter;
    uint32_t state;
    bool matches;
  } cases[] = {
      {"any, state 0", kqzlFilterAny, 0, true},
      {"any, every bit", kqzlFilterAny, 0x7ff, true},
      {"remote read-only", kqzlFilterRemoteReadOnly, 0x030, true},
      {"remote read-only lacks read-only", kqzlFilterRemoteReadOnly, 0x020, false},
      {"remote unchanged, read-only", kqzlFilterRemoteUnchanged, 0x030, false},
      {"remote unchanged", kqzlFilterRemoteUnchanged, 0x02b, true},
      {"new with folder is new", kqzlFilterNew, 0x001, true},
      {"new with folder has a folder", kqzlFilterNewWithoutFolder, 0x001, false},
      {"new without folder", kqzlFilterNewWithoutFolder, 0x002, true},
      {"modified read-only", kqzlFilterModifiedReadOnly, 0x094, true},
      {"modified read-only, not private", kqzlFilterModifiedReadOnly, 0x090, false},
      {"needs download", kqzlFilterNeedsDownload, 0x100, true},
      {"touched only", kqzlFilterNeedsDownload, 0x400, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 0x090 fails modified read-only for want of 0x004 alone; 0x094 adds it and passes.
    EXPECT_EQ(matchesStateFilter(c.filter, c.state), c.matches);
  }
}

// Records built bit by bit against each filter; the reasons come out as
// missing requirements first, then present exclusions, lowest bit first.
TEST(KqzlStateFilter, ViolationReasons) {
  const struct {
    const char* name;
    KQZLStateFilter filter;
    uint32_t state;
    // Empty where the record matches, or where only an uncoded bit is set.
    Codes codes;
  } cases[] = {
      {"read-only against remote unchanged", kqzlFilterRemoteUnchanged, 0x030, {"KQZL_DOC_READONLY"}},
      {"nothing against remote read-only", kqzlFilterRemoteReadOnly, 0,
       {"KQZL_DOC_MODIFIABLE", "KQZL_DOC_NOT_REMOTE"}},
      {"local read-only against remote unchanged", kqzlFilterRemoteUnchanged, 0x090,
       {"KQZL_DOC_NOT_REMOTE", "KQZL_DOC_READONLY", "KQZL_DOC_MODLOC"}},
      {"no download needed", kqzlFilterNeedsDownload, 0, {"KQZL_DOC_NONEED_DOWNL"}},
      {"new with folder", kqzlFilterNewWithoutFolder, 0x001, {"KQZL_DOC_HAS_FOLDER"}},
      {"not new with folder", kqzlFilterNewWithoutFolder, 0x009,
       {"KQZL_DOC_HAS_FOLDER", "KQZL_DOC_NOT_NEW"}},
      {"private against read-only unmodified", kqzlFilterReadOnlyUnmodified, 0x004,
       {"KQZL_DOC_MODIFIABLE", "KQZL_DOC_IS_PRIVATE"}},
      {"nothing against modified read-only", kqzlFilterModifiedReadOnly, 0,
       {"KQZL_DOC_NO_PRIVATE", "KQZL_DOC_MODIFIABLE", "KQZL_DOC_NOT_MODLOC"}},
      {"matching record", kqzlFilterModifiedWritable, 0x080, {}},
      {"touched bit is not a reason", kqzlFilterAny, 0x400, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For 0x090 against remote unchanged, the missing 0x020 comes first although it is the middle
    // bit by value, then the present 0x010 and 0x080.
    EXPECT_EQ(reasons(c.filter, c.state), c.codes);
  }
}

TEST(KqzlStateFilter, EveryBitHasItsTwoCodes) {
  const struct {
    uint32_t bit;
    const char* set;
    const char* clear;
  } rows[] = {
      {0x001, "KQZL_DOC_HAS_FOLDER", "KQZL_DOC_NO_FOLDER"},
      {0x002, "KQZL_DOC_IS_CACHED", "KQZL_DOC_NO_CACHED"},
      {0x004, "KQZL_DOC_IS_PRIVATE", "KQZL_DOC_NO_PRIVATE"},
      {0x008, "KQZL_DOC_NOT_NEW", "KQZL_DOC_IS_NEW"},
      {0x010, "KQZL_DOC_READONLY", "KQZL_DOC_MODIFIABLE"},
      {0x020, "KQZL_DOC_IS_REMOTE", "KQZL_DOC_NOT_REMOTE"},
      {0x040, "KQZL_DOC_MODINWS", "KQZL_DOC_NOT_MODINWS"},
      {0x080, "KQZL_DOC_MODLOC", "KQZL_DOC_NOT_MODLOC"},
      {0x100, "KQZL_DOC_NEEDSDOWNL", "KQZL_DOC_NONEED_DOWNL"},
      {0x200, "KQZL_DOC_IS_GHOST", "KQZL_DOC_NO_GHOST"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.set);
    // Braces give the required bits, then the excluded ones. Requiring 0x010 of state 0 yields
    // KQZL_DOC_MODIFIABLE, the code for the bit being clear.
    EXPECT_EQ(reasons({r.bit, 0}, 0), Codes{r.clear});
    // The same bit excluded but set yields the other code, here KQZL_DOC_READONLY.
    EXPECT_EQ(reasons({0, r.bit}, r.bit), Codes{r.set});
  }
}

TEST(KqzlStateFilter, ReportsOnlyCodedBits) {
  // Only the touched bit is missing: no reason at once.
  KQZLStateViolations touched({0x400, 0}, 0);
  EXPECT_EQ(nextViolationCode(touched), nullptr);
  // The uncoded bit is used up too, not left behind for a later call.
  EXPECT_EQ(touched.missing, 0u);
  // A report whose present word holds the download bit.
  KQZLStateViolations report({0, 0}, 0);
  // Set by hand, since a filter that excludes nothing leaves this word zero.
  report.present = 0x100 | 0x400;
  EXPECT_STREQ(nextViolationCode(report), "KQZL_DOC_NEEDSDOWNL");
  // The leftover 0x400 ends the report instead of giving a code.
  EXPECT_EQ(nextViolationCode(report), nullptr);
  EXPECT_EQ(report.present, 0u);
}

}  // namespace
