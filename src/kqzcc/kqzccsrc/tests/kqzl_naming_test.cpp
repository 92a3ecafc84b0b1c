/*
 * Exercises a table that maps document names to string dictionaries, in memory and through an
 * index file. Names are folded to lower case when added, looked up or removed, so one document has
 * one entry however it is spelled. Changes are reported to a cache if the table was given a core,
 * and a counting cache records those calls. The form meant for the server is built on request and
 * replaced after an addition. The last test writes the table, commits the file, reads it into a
 * second table and then reads a damaged section.
 */
#include "kqzcc/kqzccsrc/kqzl_naming.h"

#include <gtest/gtest.h>

#include <string>

#include "kqzcc/kqzccsrc/kqzl_cacheindex.h"
#include "kqzcc/kqzccsrc/tests/kqzl_store_fixture.h"

namespace {

using kqzcctest::text;

// Callers pass the result as a temporary that is gone after the add call, so whatever a later
// lookup returns is kept alive by the table.
xptr<stringdict> instruction(const char* value) {
  xptr<stringdict> d(stringdict::create());
  d->set("action", xstring(value));
  return d;
}

// Counts what the naming table asks of the connector's cache.
class MarkCache : public kqzccCoreCache {
 public:
  bool isInitialised() override { return true; }
  bool init(kqzccConnectorCore*, const xstring&, const xstring&, bool) override { return true; }
  xstring rootPathText() override { return xstring(""); }
  void keepIfChanged() override { ++keeps; }
  void markChanged() override { ++marks; }
  int marks = 0;
  int keeps = 0;
};

// The core receives the addresses of cache and owner, so both are declared before it. Members are
// built in this order and destroyed in reverse, which means the core never outlives what it points
// to.
struct WithCore {
  WithCore() : core(&cache, nullptr, &owner, "http://server", "WS1", false, false, false) {}
  MarkCache cache;
  kqzcctest::Owner owner;
  kqzccConnectorCore core;
};

TEST(KqzlNaming, NamesAreCaseBlindAndUnique) {
  // The table must give the same answers without a core; the counters of the unused cache then
  // stay at 0.
  for (bool withCore : {false, true}) {
    SCOPED_TRACE(withCore);
    WithCore c;
    xptr<kqzccNamingTable_i> t(new kqzccNamingTable_i(withCore ? &c.core : nullptr));
    EXPECT_TRUE(t->addInstruction(xstring("Box.PRT"), instruction("first").get()));
    EXPECT_EQ(t->Size(), 1);
    // Adding a name that differs only in case succeeds and replaces the instruction, so the size
    // stays 1 and "second" is found below.
    EXPECT_TRUE(t->addInstruction(xstring("BOX.prt"), instruction("second").get()));
    EXPECT_EQ(t->Size(), 1);
    xptr<stringdict> found = t->findInstruction(xstring("box.prt"));
    ASSERT_TRUE(found);
    xstring v;
    ASSERT_TRUE(found->get("action", v));
    EXPECT_EQ(text(v), "second");
    // The stored name is the lower-case form, not the spelling of either add. An index outside the
    // table gives a null string instead of failing.
    EXPECT_EQ(text(t->nameAt(0)), "box.prt");
    EXPECT_TRUE(t->nameAt(1).isNull());
    EXPECT_TRUE(t->nameAt(-1).isNull());
    EXPECT_FALSE(t->findInstruction(xstring("other")));

    const int marks = c.cache.marks;
    EXPECT_FALSE(t->removeInstruction(xstring("absent.prt")));
    EXPECT_EQ(c.cache.marks, marks);  // nothing changed, nothing marked
    EXPECT_TRUE(t->removeInstruction(xstring("BOX.PRT")));
    EXPECT_EQ(t->Size(), 0);
    // With a core: two adds and one removal marked the cache, each inside a guard.
    EXPECT_EQ(c.cache.marks, withCore ? 3 : 0);
    // Six calls for three changes come to two per change.
    EXPECT_EQ(c.cache.keeps, withCore ? 6 : 0);
  }
}

TEST(KqzlNaming, ServerFormFollowsTheTable) {
  xptr<kqzccNamingTable_i> t(new kqzccNamingTable_i(nullptr));
  // An empty table has no server form, so callers must expect null.
  EXPECT_FALSE(t->serverForm());
  t->addInstruction(xstring("a.prt"), instruction("x").get());
  xptr<jzvc::DictDocNamingInstruction> one = t->serverForm();
  ASSERT_TRUE(one);
  xptr<stringdict> held;
  EXPECT_TRUE(one->find("a.prt", held));
  // Without a change in between, the same object is returned.
  EXPECT_EQ(one.get(), t->serverForm().get());  // built once
  t->addInstruction(xstring("b.prt"), instruction("y").get());
  xptr<jzvc::DictDocNamingInstruction> two = t->serverForm();
  ASSERT_TRUE(two);
  EXPECT_TRUE(two->find("a.prt", held));
  EXPECT_TRUE(two->find("b.prt", held));
  // The addition led to a new form and left the earlier one as it was, so a holder of the old
  // pointer keeps a stable view.
  EXPECT_FALSE(one->find("b.prt", held));

  // Unlike removeInstruction, eraseName does not fold case: "B.PRT" misses the stored "b.prt" and
  // the size stays 2.
  t->eraseName(xstring("B.PRT"));  // exact name only
  EXPECT_EQ(t->Size(), 2);
  t->eraseName(xstring("b.prt"));
  EXPECT_EQ(t->Size(), 1);
}

class KqzlNamingIndex : public kqzltest::StoreTest {};

// Names are mark lines: texts that a plain line cannot hold come back too.
TEST_F(KqzlNamingIndex, WrittenAndReadBack) {
  xptr<kqzccNamingTable_i> t(new kqzccNamingTable_i(nullptr));
  t->addInstruction(xstring("plain.prt"), instruction("keep").get());
  t->addInstruction(xstring("two\nlines.prt"), instruction("new\nname").get());
  // A name may be held without an instruction. It counts as an entry and keeps its place, although
  // findInstruction returns nothing for it.
  t->addInstruction(xstring("?nil?"), nullptr);
  t->addInstruction(xstring(""), instruction("empty").get());
  const std::string path = tmp + "/naming";
  {
    KQZLIndexWriter w(path);
    // The section goes to the writer first and commit() completes the file; both must succeed
    // before the path is read.
    ASSERT_TRUE(t->writeNamingSection(w));
    ASSERT_TRUE(w.commit());
  }
  const std::string file = kqzltest::readFile(path);
  EXPECT_NE(file.find("\r\n plain.prt\r\n  INSTR:t\r\n  1 INSTRS\r\n  {\r\n   +\r\n    KEY:action\r\n"
                      "    VAL:keep\r\n  }\r\n"),
            std::string::npos)
      << file;

  KQZLIndexReader r(nullptr, path);
  xptr<kqzccNamingTable_i> back(new kqzccNamingTable_i(nullptr));
  ASSERT_TRUE(back->readNamingSection(r));
  ASSERT_EQ(back->Size(), 4);
  // Entries return in their old order, so an index means the same name before and after.
  for (xint i = 0; i < 4; ++i) EXPECT_EQ(text(back->nameAt(i)), text(t->nameAt(i))) << i;
  xptr<stringdict> two = back->findInstruction(xstring("two\nlines.prt"));
  ASSERT_TRUE(two);
  xstring v;
  ASSERT_TRUE(two->get("action", v));
  EXPECT_EQ(text(v), "new\nname");
  EXPECT_FALSE(back->findInstruction(xstring("?nil?")));
  // The empty name is an ordinary key, and its instruction must survive the trip too.
  EXPECT_TRUE(back->findInstruction(xstring("")));

  // A damaged instruction stops the reading; what came before stays.
  kqzltest::writeFile(path, "h\nh\nh\n2 NamingOp\n{\n a\n  INSTR:f\n b\n  INSTR:maybe\n}\n");
  KQZLIndexReader bad(nullptr, path);
  xptr<kqzccNamingTable_i> part(new kqzccNamingTable_i(nullptr));
  // Entry a is complete, since "f" says that no instruction follows. The flag of b is neither "t"
  // nor "f", so reading fails with one entry in the table although the section announced two.
  EXPECT_FALSE(part->readNamingSection(bad));
  EXPECT_EQ(part->Size(), 1);
  EXPECT_EQ(text(part->nameAt(0)), "a");
}

}  // namespace
