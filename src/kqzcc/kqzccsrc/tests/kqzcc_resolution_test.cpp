/*
 * Checks the table that keeps the option chosen for each pair of conflict code and object. Choices
 * go in through choose, and the state is read back as rows that group the objects sharing a code
 * and an option. The second test asks the table by code and by object, copies it, clears the copy
 * and reads outside its range.
 */
#include "kqzcc/kqzccsrc/kqzcc_conflict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kqzcc/kqzccsrc/kqzcc_core.h"
#include "zaz/cipstd/xexception.h"

namespace {

using Strings = std::vector<std::string>;

std::string text(const xstring& s) { return s.isNull() ? "<null>" : s.narrowText(); }

// Sorts because the order of these answers is not part of the check; a null sequence gives an
// empty list.
Strings sorted(stringseq* seq) {
  Strings out;
  for (xint i = 0; seq && i < seq->count(); ++i) out.push_back(text(seq->get(i)));
  std::sort(out.begin(), out.end());
  return out;
}

// The table as "CODE/OPTION:obj,obj" rows.
Strings rows(kqzcc::ResolutionTable* t) {
  // Nothing is sorted here, so the expected tables also fix the order of rows and of objects
  // within a row.
  Strings out;
  for (xint i = 0; i < t->Size(); ++i) {
    std::string s = text(t->codeAt(i)) + "/" + text(t->optionAt(i)) + ":";
    xptr<stringseq> objs = t->objectsAt(i);
    for (xint j = 0; j < objs->count(); ++j) s += (j ? "," : "") + text(objs->get(j));
    out.push_back(s);
  }
  return out;
}

struct Step {
  const char* code;
  const char* object;
  const char* option;  // null: remove the choice
};

TEST(KqzccResolutionTable, Choose) {
  // An object has one option per code: choosing O2 after O1 for C and X leaves the single row
  // C/O2:X. A row goes away with its last object.
  const struct {
    const char* name;
    std::vector<Step> steps;
    Strings table;
  } cases[] = {
      {"one choice", {{"C", "X", "O1"}}, {"C/O1:X"}},
      {"another option moves the object", {{"C", "X", "O1"}, {"C", "X", "O2"}}, {"C/O2:X"}},
      {"two objects share a resolution", {{"C", "X", "O1"}, {"C", "Y", "O1"}}, {"C/O1:X,Y"}},
      {"removing one object", {{"C", "X", "O1"}, {"C", "Y", "O1"}, {"C", "X", nullptr}}, {"C/O1:Y"}},
      {"removing the last object", {{"C", "X", "O1"}, {"C", "Y", "O1"}, {"C", "X", nullptr}, {"C", "Y", nullptr}}, {}},
      {"the same choice twice", {{"C", "X", "O1"}, {"C", "X", "O1"}}, {"C/O1:X"}},
      {"codes are apart", {{"C1", "X", "O"}, {"C2", "X", "O"}}, {"C1/O:X", "C2/O:X"}},
      {"removing what is not there", {{"C", "X", nullptr}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    xptr<kqzcc::ResolutionTable> t = kqzcc_new_resolution_table();
    // A null option makes a null string, which tells choose to take the choice back.
    for (const Step& s : c.steps) t->choose(xstring(s.code), xstring(s.object), xstring(s.option));
    EXPECT_EQ(rows(t.get()), c.table);
    // IsEmpty answers the opposite of its name, as hosts may rely on.
    EXPECT_EQ(t->IsEmpty(), !c.table.empty());
  }
}

TEST(KqzccResolutionTable, Queries) {
  xptr<kqzcc::ResolutionTable> t = kqzcc_new_resolution_table();
  EXPECT_EQ(t->Size(), 0);
  EXPECT_FALSE(t->IsEmpty());
  t->choose(xstring("C1"), xstring("X"), xstring("O"));
  t->choose(xstring("C2"), xstring("Y"), xstring("O"));
  t->choose(xstring("C3"), xstring("X"), xstring("O"));
  t->choose(xstring("C3"), xstring("Y"), xstring("P"));
  EXPECT_EQ(sorted(t->codesFor(xstring("X")).get()), (Strings{"C1", "C3"}));
  // A null argument means no filter. X has choices under both C1 and C3 but is listed once among
  // the objects.
  EXPECT_EQ(sorted(t->codesFor(xstring()).get()), (Strings{"C1", "C2", "C3"}));
  EXPECT_EQ(sorted(t->objectsFor(xstring()).get()), (Strings{"X", "Y"}));
  EXPECT_EQ(sorted(t->objectsFor(xstring("C3")).get()), (Strings{"X", "Y"}));
  EXPECT_EQ(sorted(t->objectsFor(xstring("C9")).get()), Strings{});
  EXPECT_EQ(text(t->optionFor(xstring("X"), xstring("C1"))), "O");
  EXPECT_EQ(text(t->optionFor(xstring("Y"), xstring("C1"))), "<null>");
  EXPECT_EQ(text(t->optionFor(xstring("Y"), xstring("C3"))), "P");

  // Another table takes over every choice; serverForm is the table's own.
  xptr<kqzccResolutionTable_i> copy(new kqzccResolutionTable_i(t.get()));
  EXPECT_EQ(rows(copy.get()), rows(t.get()));
  EXPECT_NE(copy->serverForm(), t->serverForm());
  // One element per row: C1/O:X, C2/O:Y, C3/O:X and C3/P:Y. The two objects of C3 don't share a
  // row because their options differ.
  EXPECT_EQ(copy->serverForm()->getarraysize(), 4);
  // Adding choices that are already there must leave the rows as they were.
  EXPECT_TRUE(copy->addAll(t.get()));
  EXPECT_EQ(rows(copy.get()), rows(t.get()));
  copy->clear();
  EXPECT_EQ(copy->Size(), 0);

  auto raises = [](auto&& f) {
    try {
      f();
    } catch (xobject* e) {
      // Exceptions are thrown as counted pointers, so the catcher adopts the reference to have it
      // released.
      xrcptr held = xrcptr::adopting(e);
      return true;
    }
    return false;
  };
  EXPECT_TRUE(raises([&] { t->codeAt(-1); }));
  // With four rows the last valid position is 3, so 4 is the first one past the end.
  EXPECT_TRUE(raises([&] { t->optionAt(4); }));
}

}  // namespace
