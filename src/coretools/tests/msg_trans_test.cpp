// Translation checks and pseudo-translation.
#include "coretools/msg_trans.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msg_test_util.h"

namespace {

// msg_check_conversions returns the number of problems and keeps their details aside;
// msg_conv_problems then hands out the records of that last check, so the two must be called in
// this order.
TEST(MsgTrans, ConversionProblemsOfTranslations) {
  struct Case {
    const char* text;
    int strict;
    // Expected problems in text order: "% a %d" gives the blank after the percent sign first, then
    // the missing index.
    std::vector<int> problems;
  };
  const Case kCases[] = {
      {"fine %0d and %1w, 100%%", 0, {}},
      {"%Qcolour first", 0, {}},
      {"50% of it", 0, {MSG_CONV_PERCENT_BLANK}},
      {"%d files", 0, {MSG_CONV_NO_INDEX}},
      {"%1(5.)d", 0, {MSG_CONV_NO_PRECISION}},
      {"%1(5.2d", 0, {MSG_CONV_NO_CLOSE}},
      {"%1()d", 0, {MSG_CONV_EMPTY_SPEC}},
      {"ends in %1", 0, {MSG_CONV_NO_LETTER}},
      {"%1z", 0, {MSG_CONV_BAD_LETTER}},
      {"late %Q colour", 0, {MSG_CONV_COLOR_NOT_FIRST}},
      {"%12d", 0, {}},
      {"%12d", 1, {MSG_CONV_NOT_COMPLIANT}},
      {"%1ws", 1, {MSG_CONV_NOT_COMPLIANT}},
      {"%1(6.2)f", 1, {}},
      {"% a %d", 0, {MSG_CONV_PERCENT_BLANK, MSG_CONV_NO_INDEX}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + (c.strict ? " strict" : ""));
    EXPECT_EQ(msg_check_conversions(c.text, c.strict), static_cast<int>(c.problems.size()));
    int recorded = 0;
    const MsgConvRecord* r = msg_conv_problems(&recorded);
    // Must be an ASSERT: the loop below indexes the expected list with this count.
    ASSERT_EQ(recorded, static_cast<int>(c.problems.size()));
    for (int i = 0; i < recorded; ++i) EXPECT_EQ(r[i].problem, c.problems[i]);
  }
  EXPECT_STREQ(msg_conv_problem_text(MSG_CONV_BAD_LETTER), "Illegal conversion character");
  EXPECT_EQ(msg_conv_problem_text(9), nullptr);
}

TEST(MsgTrans, ProblemsBeyondFiftyAreCountedNotRecorded) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "%z";
  EXPECT_EQ(msg_check_conversions(text.c_str(), 0), 120);  // no index and a bad letter each
  int recorded = 0;
  const MsgConvRecord* r = msg_conv_problems(&recorded);
  EXPECT_EQ(recorded, MSG_CONV_MAX_PROBLEMS);
  // Columns count from 1. Records 0 and 1 both belong to the first "%z", so record 2 is the second
  // one, whose percent sign stands in column 3.
  EXPECT_EQ(r[0].column, 1);
  EXPECT_EQ(r[2].column, 3);
}

TEST(MsgTrans, PseudoTranslation) {
  struct Case {
    const char* name;
    const wchar16* message;
    int room;
    int result;
    const wchar16* text;
  };
  // The room includes the terminator: with room 6, "Open file" keeps five characters. "xy%%z" with
  // room 4 stops after "xy", because a third character would split the percent pair; room 5 holds
  // the whole pair.
  const Case kCases[] = {
      {"yes", u"yes", 40, 0, u"YES"},
      {"spoken no", u"SPG ANSWER NO", 40, 0, u"NO"},
      {"vowels, bracket, padding", u"Open file", 40, 1, u"[\u00D6p\u00E9n f\u00EDl\u00E9!]"},
      {"too small for brackets", u"Open file", 6, 1, u"\u00D6p\u00E9n "},
      {"references and tags kept", u"a %0w <b>x e", 40, 1, u"[\u00E1 %0w <b>x \u00E9!]"},
      {"extra part untouched", u"Save|||more", 40, 1, u"[S\u00E1v\u00E9!]|||more"},
      {"longer text, more padding", u"xxxxxxxxxxxxxx", 40, 1, u"[xxxxxxxxxxxxxx!!]"},
      {"no room", u"abc", 0, 0, nullptr},
      {"percent pair at the limit", u"xy%%z", 4, 1, u"xy"},
      {"percent pair just fits", u"xy%%z", 5, 1, u"xy%%"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    wchar16 out[64];
    // The filler makes a write past the room visible, so the array must stay larger than the
    // largest room, here 40.
    for (auto& u : out) u = u'#';
    EXPECT_EQ(msg_piglatin_translate(out, c.message, c.room), c.result);
    // With no room nothing is terminated, so comparing the text would read past the array.
    if (c.text) {
      EXPECT_EQ(U(out), c.text);
    }
    EXPECT_EQ(out[c.room], u'#');  // nothing written past the room
  }
  set_crash_by_signal(0);  // the first pseudo-translation switched it on
}

}  // namespace
