/*
 * Checks the objects that answer a host's questions about documents, folders and properties, and
 * the form the property dictionary takes in the cache index. Small factories fill the long
 * constructors with fixed values, so a test passes in just what it varies. Answers are compared as
 * plain strings through text, which shows a null string as "<null>" and so keeps null apart from
 * empty. The last test goes through a real file: write, commit, compare the text, read back, then
 * read a damaged file.
 */
#include "kqzcc/kqzccsrc/kqzcc_docobj.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "basictk/baselib/thr.h"
#include "kqzcc/kqzccsrc/kqzl_cacheindex.h"
#include "kqzcc/kqzccsrc/tests/kqzl_store_fixture.h"

namespace {

using kqzcctest::text;

xptr<stringdict> dictOf(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  xptr<stringdict> d(stringdict::create());
  for (const auto& [k, v] : pairs) d->set(k, xstring(v));
  return d;
}

xptr<stringseq> seqOf(std::initializer_list<const char*> names) {
  xptr<stringseq> s(stringseq::create());
  for (const char* n : names) s->append(xstring(n));
  return s;
}

// Takes the generic name before the model name, while the constructor below wants the model first.
// Swapped arguments would still compile, since both are strings.
xptr<kqzccDocument_i> document(const xstring& generic, const xstring& model, stringdict* props = nullptr,
                               stringseq* ugc = nullptr) {
  return xptr<kqzccDocument_i>(new kqzccDocument_i(props, xstring("/ws"), model, generic, xstring("oid"),
                                                   xstring("Part"), xstring("1000"), ugc, nullptr, nullptr,
                                                   nullptr, true, false, false));
}

// The generic name is null here, so Identifier gives the bare "m.prt". The defaults, a null state
// and no instances, stand for a document about which the database says nothing.
xptr<kqzccWSDocument_i> wsDocument(jzvc::DocDatabaseState* state, unsigned char instances = 0,
                                   stringdict* props = nullptr) {
  return xptr<kqzccWSDocument_i>(new kqzccWSDocument_i(
      props, xstring("/ws"), xstring("m.prt"), xstring(), xstring("oid"), xstring("Part"), xstring("1000"),
      nullptr, nullptr, nullptr, nullptr, true, true, false, true, false, false, true, false, instances,
      xstring("2000"), xstring("/folder"), state));
}

TEST(KqzccDocObj, PropertyNamesInByteOrder) {
  // The pairs go in as b, A, a, so the expected order can't come from insertion. By byte value A
  // (0x41) sorts before a (0x61) and b (0x62). The dictionary's temporary holder ends with this
  // statement, so the checks below also need the object to keep its own hold on the data.
  xptr<kqzccJZVObj_i> obj(new kqzccJZVObj_i(dictOf({{"b", "2"}, {"A", "1"}, {"a", "3"}}).get()));
  EXPECT_TRUE(obj->PropertiesProvided());
  ASSERT_EQ(obj->PropertiesSize(), 3);
  EXPECT_EQ(text(obj->getPropertyName(0)), "A");
  EXPECT_EQ(text(obj->getPropertyName(1)), "a");
  EXPECT_EQ(text(obj->getPropertyName(2)), "b");
  EXPECT_EQ(text(obj->getPropertyValue(xstring("a"))), "3");
  // An absent key and a null key both answer null, not an empty string.
  EXPECT_TRUE(obj->getPropertyValue(xstring("c")).isNull());
  EXPECT_TRUE(obj->getPropertyValue(xstring()).isNull());
  // Positions from the host outside the list have no name.
  for (xint bad : {-1, 3, 1000000}) EXPECT_TRUE(obj->getPropertyName(bad).isNull()) << bad;
  EXPECT_EQ(text(obj->Location()), "");

  // A null dictionary means that properties were not provided, which PropertiesProvided tells
  // apart; the other questions must still answer, with zero or null.
  xptr<kqzccJZVObj_i> none(new kqzccJZVObj_i(nullptr));
  EXPECT_FALSE(none->PropertiesProvided());
  EXPECT_EQ(none->PropertiesSize(), 0);
  EXPECT_TRUE(none->getPropertyValue(xstring("a")).isNull());
  EXPECT_TRUE(none->getPropertyName(0).isNull());
}

// The key list is built once even when threads ask at the same time (the
// suite runs under ThreadSanitizer too).
TEST(KqzccThread, PropertyKeyListBuiltOnceUnderConcurrentAsks) {
  // Shared strings are counted under the base library's lock once threads run.
  xptr<stringdict> d(stringdict::create());
  for (int i = 0; i < 500; ++i) d->set(("k" + std::to_string(i)).c_str(), xstring("v"));
  xptr<kqzccJZVObj_i> obj(new kqzccJZVObj_i(d.get()));
  xptr<kqzccDocument_i> doc = document(xstring("g.prt"), xstring("m.prt"));
  xptr<kqzccJZVFolderInfo_i> folder(new kqzccJZVFolderInfo_i(xstring("F"), xstring("/top"), nullptr));
  std::vector<std::thread> threads;
  // The result vectors get their full size before a thread starts, and each thread writes just its
  // own slot, so they need no lock and never move in memory.
  std::vector<xint> sizes(4, 0);
  std::vector<std::string> identifiers(4), longNames(4);
  for (size_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      sizes[t] = obj->PropertiesSize();
      identifiers[t] = text(doc->Identifier());
      longNames[t] = text(folder->LongName());
    });
  // Joining comes before the checks so that the threads' writes are visible here.
  for (auto& th : threads) th.join();
  for (size_t t = 0; t < 4; ++t) {
    EXPECT_EQ(sizes[t], 500);
    EXPECT_EQ(identifiers[t], "g.prt/m.prt");
    EXPECT_EQ(longNames[t], "/top/F");
  }
  // Byte order is not number order: k10 comes before k2, so the first three of the 500 names are
  // k0, k1 and k10.
  EXPECT_EQ(text(obj->getPropertyName(0)), "k0");
  EXPECT_EQ(text(obj->getPropertyName(1)), "k1");
  EXPECT_EQ(text(obj->getPropertyName(2)), "k10");
}

TEST(KqzccDocObj, IdentifierAndLongName) {
  EXPECT_EQ(text(document(xstring(), xstring("m.prt"))->Identifier()), "m.prt");
  EXPECT_EQ(text(document(xstring("g.prt"), xstring("m.prt"))->Identifier()), "g.prt/m.prt");
  // An empty generic name is not the same as a null one: it still brings its separator, giving
  // "/m.prt" where null gives "m.prt".
  EXPECT_EQ(text(document(xstring(""), xstring("m.prt"))->Identifier()), "/m.prt");

  // A null parent folder reads as an empty location, and the long name still starts with a slash.
  xptr<kqzccJZVFolderInfo_i> f(new kqzccJZVFolderInfo_i(xstring("F"), xstring(), nullptr));
  EXPECT_EQ(text(f->Location()), "");
  EXPECT_EQ(text(f->LongName()), "/F");
  EXPECT_EQ(text(f->Name()), "F");
  xptr<kqzccJZVFolderInfo_i> g(new kqzccJZVFolderInfo_i(xstring("G"), xstring("/top/sub"), nullptr));
  EXPECT_EQ(text(g->LongName()), "/top/sub/G");
  EXPECT_EQ(g->_type(), kqzcc::JZVFolderInfo::_rtti());
}

TEST(KqzccDocObj, ItemNamesPerKind) {
  xptr<stringseq> ugc = seqOf({"a", "b"});
  xptr<kqzcc::Document> doc = document(xstring(), xstring("m.prt"), nullptr, ugc.get());
  xptr<stringseq> first = doc->getItemNames(kqzcc::kqzccKindUGC);
  // Asking twice for a provided kind gives the same sequence object, not a fresh copy.
  EXPECT_EQ(first.get(), doc->getItemNames(kqzcc::kqzccKindUGC).get());
  EXPECT_TRUE(doc->ItemsProvided());
  // Both answers are held at once, because comparing addresses proves nothing if the first
  // sequence was already freed and its memory used again.
  xptr<stringseq> wrong1 = doc->getItemNames(kqzcc::kqzccKindWrong);
  xptr<stringseq> wrong2 = doc->getItemNames(kqzcc::kqzccKindWrong);
  EXPECT_EQ(wrong1->count(), 0);
  EXPECT_NE(wrong1.get(), wrong2.get());
  // Kinds outside the enum's range, and kinds whose list was not given, answer an empty sequence,
  // so callers can count without a null check.
  EXPECT_EQ(doc->getItemNames(static_cast<kqzcc::DocumentItemKind>(-3))->count(), 0);
  EXPECT_EQ(doc->getItemNames(kqzcc::kqzccKindUGCSection)->count(), 0);
  doc = nullptr;
  // The list outlives its document.
  ASSERT_EQ(first->count(), 2);
  EXPECT_EQ(text(first->get(1)), "b");

  xptr<kqzcc::Document> bare = document(xstring(), xstring("n.prt"));
  EXPECT_FALSE(bare->ItemsProvided());
}

TEST(KqzccDocObj, WorkspaceDocumentAnswers) {
  // With no database state the document counts as up to date, not blocked and free to check out.
  xptr<kqzccWSDocument_i> plain = wsDocument(nullptr);
  EXPECT_TRUE(plain->BlockedBy().isNull());
  EXPECT_TRUE(plain->CheckedOutTo().isNull());
  EXPECT_TRUE(plain->CanBeCheckedOut());
  EXPECT_TRUE(plain->IsUpToDate());
  EXPECT_FALSE(plain->LocallyHasInstances());
  EXPECT_TRUE(plain->IsModifiable());
  EXPECT_FALSE(plain->IsNew());
  EXPECT_TRUE(plain->IsModifiedLocally());
  EXPECT_EQ(text(plain->TargetFolder()), "/folder");
  EXPECT_EQ(text(plain->ClientTimestamp()), "2000");
  EXPECT_EQ(text(plain->Location()), "/ws");
  EXPECT_EQ(text(plain->Identifier()), "m.prt");
  EXPECT_EQ(plain->_type(), kqzcc::WSDocument::_rtti());

  struct Case {
    const char* name;
    xstring by, to;
    bool upToDate;
    const char* blocked;
    const char* checkedTo;
    bool canCheckOut;
  };
  // An empty and a null checked-out-by both leave BlockedBy null, but only the empty one allows a
  // checkout. With by = "" the result is true, with a null by it is false, so a change that merges
  // the two shows up in canCheckOut alone.
  const Case cases[] = {
      {"checked out by a user", xstring("joe"), xstring("ws2"), false, "joe", "ws2", false},
      {"checked out by nobody", xstring(""), xstring(""), true, "<null>", "<null>", true},
      {"nil checked-out-by", xstring(), xstring(), true, "<null>", "<null>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    xptr<jzvc::DocDatabaseState> state(new jzvc::DocDatabaseState_i(xstring("oid"), c.upToDate, c.by, c.to));
    xptr<kqzccWSDocument_i> d = wsDocument(state.get());
    EXPECT_EQ(text(d->BlockedBy()), c.blocked);
    EXPECT_EQ(text(d->CheckedOutTo()), c.checkedTo);
    EXPECT_EQ(d->CanBeCheckedOut(), c.canCheckOut);
    EXPECT_EQ(d->IsUpToDate(), c.upToDate);
  }
  // The two values set opposite ends of the byte, so an answer that looked at a single bit would
  // fail one of them; zero answered false above.
  EXPECT_TRUE(wsDocument(nullptr, 0x80)->LocallyHasInstances());
  EXPECT_TRUE(wsDocument(nullptr, 1)->LocallyHasInstances());
}

// A workspace document's document part shares its one property dictionary.
TEST(KqzccDocObj, WorkspaceDocumentSharesItsProperties) {
  xptr<kqzccWSDocument_i> d = wsDocument(nullptr, 0, dictOf({{"x", "1"}, {"y", "2"}}).get());
  auto* asWS = static_cast<kqzcc::WSDocument*>(d.get());
  // Narrowing goes sideways from the workspace interface to the document interface of one object.
  // The way back, through xobject, must end at the very pointer it started from.
  kqzcc::Document* asDoc = kqzcc::Document::_narrow(asWS);
  ASSERT_NE(asDoc, nullptr);
  EXPECT_EQ(asDoc->PropertiesSize(), 2);
  EXPECT_EQ(asWS->PropertiesSize(), 2);
  EXPECT_EQ(text(asDoc->getPropertyName(1)), "y");
  EXPECT_EQ(kqzcc::WSDocument::_narrow(static_cast<xobject*>(asDoc)), asWS);

  xptr<kqzccDocItemInfo_i> info(new kqzccDocItemInfo_i(xstring("box"), kqzcc::kqzccKindUGCSection, false, true,
                                                       42, xstring("1000"), xstring("2000")));
  EXPECT_EQ(info->ItemKind(), kqzcc::kqzccKindUGCSection);
  EXPECT_EQ(info->Size(), 42);
  EXPECT_TRUE(info->IsSaved());
  EXPECT_EQ(info->_type(), kqzcc::DocItemInfo::_rtti());
}

// The dictionary in the index: absent, empty and filled forms, and a
// damaged item that keeps what was read before it.
class KqzccPropertyDict : public kqzltest::StoreTest {};

TEST_F(KqzccPropertyDict, WriteAndReadBack) {
  const std::string path = tmp + "/props";
  struct Case {
    const char* name;
    xptr<stringdict> dict;
    const char* body;
  };
  // The flag line alone separates absent (f) from empty (t with a count of 0). The newline in
  // "v\nw" would break the line-based form, so the value is written as "?pct?v%0Aw", with the
  // prefix marking it as encoded.
  const Case cases[] = {
      {"absent", xptr<stringdict>(), "PROP:f\r\n"},
      {"empty", dictOf({}), "PROP:t\r\n0 PROPS\r\n{\r\n}\r\n"},
      {"one pair", dictOf({{"k", "v\nw"}}), "PROP:t\r\n1 PROPS\r\n{\r\n +\r\n  KEY:k\r\n  VAL:?pct?v%0Aw\r\n}\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The writer lives in its own block, so it is committed and gone before the file is opened
      // for reading.
      KQZLIndexWriter w(path);
      KQZLPropertyDict d(c.dict.get());
      ASSERT_TRUE(d.write(w, "PROP"));
      ASSERT_TRUE(w.commit());
    }
    const std::string file = kqzltest::readFile(path);
    // The search text is five characters long, so adding 5 lands just past the header, whose
    // content is not compared. The final line end comes after the dictionary's own text.
    EXPECT_EQ(file.substr(file.find("!\r\n\r\n") + 5), std::string(c.body) + "\r\n");
    KQZLIndexReader r(nullptr, path);
    KQZLPropertyDict back;
    ASSERT_TRUE(back.read(r, "PROP"));
    // Size can't tell the absent form from the empty one, as both give 0, so provided is checked
    // on its own.
    EXPECT_EQ(back.provided(), static_cast<bool>(c.dict));
    KQZLPropertyDict given(c.dict.get());
    EXPECT_EQ(back.size(), given.size());
  }
  {
    // The file still holds the last case of the loop, the one pair; a new case put after it would
    // change what is read here.
    KQZLIndexReader r(nullptr, path);
    KQZLPropertyDict back;
    ASSERT_TRUE(back.read(r, "PROP"));
    EXPECT_EQ(text(back.value(xstring("k"))), "v\nw");
  }

  // Three lines take the header's place, then two pairs are announced but the second has a key and
  // no value. The read fails, yet the pair a=1 stays. The lines end in a bare newline, which the
  // reader takes as well as the CRLF that is written.
  kqzltest::writeFile(path, "h\nh\nh\nPROP:t\n2 PROPS\n{\n +\n  KEY:a\n  VAL:1\n +\n  KEY:b\n}\n");
  KQZLIndexReader r(nullptr, path);
  KQZLPropertyDict back;
  EXPECT_FALSE(back.read(r, "PROP"));
  ASSERT_TRUE(back.provided());
  EXPECT_EQ(back.size(), 1);
  EXPECT_EQ(text(back.value(xstring("a"))), "1");
}

}  // namespace
