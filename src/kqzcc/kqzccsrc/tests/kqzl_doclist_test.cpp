// The workspace document list: merging the server's answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kqzcc/kqzccsrc/kqzcc_policy.h"
#include "kqzcc/kqzccsrc/kqzl_cache.h"
#include "kqzcc/kqzccsrc/kqzl_doclist.h"
#include "kqzcc/kqzccsrc/kqzl_document.h"
#include "kqzcc/kqzccsrc/kqzl_policy.h"
#include "kqzcc/kqzccsrc/tests/kqzl_store_fixture.h"

namespace {

using namespace kqzltest;
using kqzcctest::text;
namespace fs = std::filesystem;

// Keeps the renames the list hands over.
class RenameCore : public RecordingCore {
 public:
  using RecordingCore::RecordingCore;
  void notifyCritical(xobject* renamed) override {
    auto* dict = dynamic_cast<stringdict*>(renamed);
    ASSERT_NE(dict, nullptr);
    xstring key, value;
    for (xint i = 0; i < dict->count(); ++i)
      if (dict->keyAt(i, key) && dict->get(key.narrowText(), value)) renames[text(key)] = text(value);
  }
  std::map<std::string, std::string> renames;
};

class DocListTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    core = std::make_unique<RenameCore>(&owner);
    cache = std::make_unique<KQZLCache>(-1, false);
    ASSERT_TRUE(cache->init(core.get(), "WS1", "http://server", false));
    core->seen.clear();
  }
  KQZLWorkspaceDocuments& list() { return *cache->documents(); }
  static xptr<jzvc::DXRDocInfo> answer(const char* model, const char* objID, const char* generic = nullptr,
                                       const char* time = "1") {
    xptr<jzvc::SeqItem> items(new jzvc::SeqItem());
    items->set(0, xptr<jzvc::DocItem>(new jzvc::DocItem_i(0, model, xstring(objID ? objID : "x", ":c"), 3, time)));
    return xptr<jzvc::DXRDocInfo>(new jzvc::DXRWSDocInfo_i(model, generic ? xstring(generic) : xstring(),
                                                           objID ? xstring(objID) : xstring(), "part", time,
                                                           xptr<stringdict>(), items, false, false));
  }
  bool merge(std::vector<xptr<jzvc::DXRDocInfo>> answers, bool full = false,
             const std::vector<xstring>* names = nullptr) {
    xptr<jzvc::SeqDXRDocInfo> seq(new jzvc::SeqDXRDocInfo());
    for (size_t i = 0; i < answers.size(); ++i) seq->set(static_cast<xint>(i), answers[i]);
    modified.clear();
    return list().mergeServerList(seq.get(), names, 0, nullptr, full, modified);
  }
  // A record known only here.
  KQZLDocument* local(const char* model, const char* generic = nullptr) {
    auto* d = new KQZLDocument(cache.get(), model, generic ? xstring(generic) : xstring());
    list().addDocument(d);
    return d;
  }
  void save(KQZLDocument* d, const std::string& bytes) {
    KQZLSavingFile saving(cache.get());
    writeFile(saving.path(), bytes);
    ASSERT_TRUE(d->findItem(d->identifier(), 0, true)->commitSaving(saving));
    d->recomputeState();
  }
  KQZLDocument* withBits(const char* model, uint32_t bits, const char* generic = nullptr) {
    KQZLDocument* d = local(model, generic);
    d->setStateBits(bits);
    return d;
  }
  static std::vector<std::string> texts(const std::vector<xstring>& in) {
    std::vector<std::string> out;
    for (const xstring& s : in) out.push_back(text(s));
    return out;
  }
  std::vector<std::string> identifiers() {
    std::vector<std::string> out;
    for (size_t i = 0; i < list().size(); ++i) out.push_back(text(list().at(i)->identifier()));
    return out;
  }

  kqzcctest::Owner owner;
  std::unique_ptr<RenameCore> core;
  std::unique_ptr<KQZLCache> cache;
  std::vector<xstring> modified;
};

TEST_F(DocListTest, MergeCases) {
  enum Setup { Neither, Same, AOnly, BOnly, BothALocal, BothASaved, BothSaved };
  struct Case {
    const char* name;
    Setup setup;
    std::vector<std::string> ids;      // the list after the merge
    const char* objIDOfNew;            // the ObjID filed under "new"
    std::map<std::string, std::string> renames;
    std::vector<std::string> codes;
  };
  const Case cases[] = {
      {"neither", Neither, {"new"}, "O1", {}, {}},
      {"same", Same, {"new"}, "O1", {}, {}},
      {"A only", AOnly, {"new"}, "O1", {}, {}},
      {"B only: renamed", BOnly, {"new"}, "O1", {{"old", "new"}}, {}},
      {"A local and B", BothALocal, {"new"}, "O1", {{"old", "new"}}, {}},
      {"A saved, B not", BothASaved, {"new"}, "O1", {{"old", "new"}}, {}},
      {"both saved", BothSaved, {"new", "old"}, nullptr, {}, {"KQZL_DUPL_NAMES"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    if (k.setup == Same) {
      ASSERT_TRUE(merge({answer("new", "O1", nullptr, "0")}));
    }
    if (k.setup == AOnly) local("new");
    if (k.setup >= BOnly) {
      ASSERT_TRUE(merge({answer("old", "O1")}));
      KQZLDocument* b = list().findDocument("old");
      if (k.setup != BothASaved) save(b, "b's");
    }
    if (k.setup >= BothALocal) {
      KQZLDocument* a = local("new");
      if (k.setup >= BothASaved) save(a, "a's");
    }
    core->seen.clear();
    EXPECT_TRUE(merge({answer("new", "O1")}));
    EXPECT_EQ(identifiers(), k.ids);
    KQZLDocument* n = list().findDocument("new");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(text(n->objID()), k.objIDOfNew ? k.objIDOfNew : "<null>");
    if (k.objIDOfNew) {
      EXPECT_EQ(list().findDocumentByKey(k.objIDOfNew), n);
      EXPECT_EQ(text(n->timeStamp()), "1");
    }
    EXPECT_EQ(core->renames, k.renames);
    EXPECT_EQ(core->codes(), k.codes);
    if (k.setup == BOnly || k.setup == BothALocal) {
      // The item keeps its name; its folder follows the record.
      EXPECT_EQ(readFile(cache->savedFolderPath("new") + "/old.UGC"), "b's");
    }
    if (k.setup == BothASaved) {
      EXPECT_EQ(readFile(cache->savedFolderPath("new") + "/new.UGC"), "a's");
    }
    // A fresh folder for the next case.
    cache.reset();
    folder.reset();
    SetUp();
  }
}

// Records read from an index may share an ObjID: an answer then goes to
// the least name of that ObjID, even when a record of its own name has it.
TEST_F(DocListTest, AnObjIDSharedByRecordsFindsTheLeastName) {
  auto file = [&](const char* model) {
    xptr<jzvc::DXRDocInfo> info = answer(model, "O1");
    list().addDocument(new KQZLDocument(cache.get(), info.get(), 0));
  };
  file("b");
  file("a");
  ASSERT_EQ(identifiers(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(merge({answer("b", "O1", nullptr, "2")}));
  EXPECT_EQ(identifiers(), std::vector<std::string>{"b"});
  EXPECT_EQ(core->renames, (std::map<std::string, std::string>{{"a", "b"}}));
  KQZLDocument* b = list().findDocument("b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(list().findDocumentByKey("O1"), b);
  EXPECT_EQ(text(b->timeStamp()), "2");
  // One record per ObjID again: a new record of that ObjID is found by it.
  file("0");
  core->renames.clear();
  EXPECT_TRUE(merge({answer("b", "O1", nullptr, "3")}));
  EXPECT_EQ(identifiers(), std::vector<std::string>{"b"});
  EXPECT_EQ(core->renames, (std::map<std::string, std::string>{{"0", "b"}}));
}

// More changed names than answers: each is listed once, in the order met.
TEST_F(DocListTest, EveryChangedNameIsListedOnce) {
  std::vector<std::string> expected{"new"};
  for (int i = 0; i < 40; ++i) {
    const std::string name = "d" + std::to_string(10 + i);
    local(name.c_str());
    expected.push_back(name);
  }
  EXPECT_TRUE(merge({answer("new", "O1"), answer("new", "O1")}));
  EXPECT_EQ(texts(modified), expected);
  EXPECT_EQ(identifiers(), std::vector<std::string>{"new"});
}

// A listing in the list's order, longer than the records and answers the
// merge fetches ahead: ObjIDs change here and there, and the instance walk
// drops the instances of generics the listing no longer names.
TEST_F(DocListTest, ALongListingInTheListsOrder) {
  auto name = [](int i) { return "d" + std::to_string(10 + i); };
  auto objID = [](int i, bool moved) { return (moved ? "P" : "O") + std::to_string(i); };
  // Every fifth record is an instance of the one before it.
  auto generic = [&](int i) { return i % 5 == 4 ? name(i - 1) : std::string(); };
  auto listing = [&](bool second) {
    std::vector<xptr<jzvc::DXRDocInfo>> answers;
    for (int i = 0; i < 40; ++i) {
      // The second listing no longer names the generic of the instance 19.
      if (second && i == 18) continue;
      const std::string g = generic(i);
      answers.push_back(answer(name(i).c_str(), objID(i, second && i % 4 == 0).c_str(),
                               g.empty() ? nullptr : g.c_str(), second ? "2" : "1"));
    }
    return answers;
  };
  ASSERT_TRUE(merge(listing(false)));
  ASSERT_EQ(list().size(), 40u);
  ASSERT_TRUE(merge(listing(true), true));
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i)
    if (i != 18 && i != 19) expected.push_back(name(i));
  EXPECT_EQ(identifiers(), expected) << "18 detached and 19, its instance, cleared: both disposable";
  for (int i = 0; i < 40; ++i) {
    if (i == 18 || i == 19) continue;
    SCOPED_TRACE(name(i));
    KQZLDocument* d = list().findDocument(name(i).c_str());
    ASSERT_NE(d, nullptr);
    const bool moved = i % 4 == 0;
    EXPECT_EQ(text(d->objID()), objID(i, moved));
    EXPECT_EQ(list().findDocumentByKey(objID(i, moved).c_str()), d);
    if (moved) {
      EXPECT_EQ(list().findDocumentByKey(objID(i, false).c_str()), nullptr);
    }
    EXPECT_EQ(text(d->timeStamp()), "2");
    EXPECT_EQ(text(d->genericName()), generic(i).empty() ? "<null>" : generic(i));
    ASSERT_EQ(d->itemCount(), 1u);
    ASSERT_TRUE(d->item(0)->hasEntry());
    EXPECT_EQ(text(d->item(0)->entry()->identifier), objID(i, moved) + ":c");
    EXPECT_EQ(text(d->item(0)->entry()->timeStamp), "2");
  }
  std::vector<std::string> changed;
  for (int i = 0; i < 40; ++i)
    if (i != 18) changed.push_back(name(i));
  changed.push_back(name(18));
  EXPECT_EQ(texts(modified), changed) << "the answers' records in order, then the records that went";
}

TEST_F(DocListTest, UnlistedRecordsAreDetachedOnlyWhenConsidered) {
  ASSERT_TRUE(merge({answer("a", "O1"), answer("b", "O2"), answer("c", "O3")}));
  save(list().findDocument("b"), "b's");
  save(list().findDocument("c"), "c's");
  // Partial: only the named record is considered.
  std::vector<xstring> names = {"b"};
  merge({}, false, &names);
  EXPECT_TRUE(list().findDocument("a")->hasStateBits(KQZL_DOC_IS_REMOTE));
  EXPECT_FALSE(list().findDocument("b")->hasStateBits(KQZL_DOC_IS_REMOTE));
  EXPECT_TRUE(list().findDocument("b")->objID().isNull());
  EXPECT_EQ(list().findDocumentByKey("O2"), nullptr) << "the ObjID index follows a detach";
  // Full: a, with nothing of its own, goes; c keeps its saved content.
  merge({}, true);
  EXPECT_EQ(identifiers(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(readFile(cache->savedFolderPath("c") + "/c.UGC"), "c's");
}

TEST_F(DocListTest, InstancesFollowTheirGenericButKeepSavedContents) {
  ASSERT_TRUE(merge({answer("g", "O1"), answer("i", "O2", "g"), answer("j", "O3", "g")}));
  save(list().findDocument("i"), "instance");
  // The generic disappears from a full listing.
  merge({answer("i", "O2", "g"), answer("j", "O3", "g")}, true);
  KQZLDocument* i = list().findDocument("i");
  ASSERT_NE(i, nullptr);
  EXPECT_TRUE(i->hasStateBits(KQZL_DOC_MODLOC));
  EXPECT_FALSE(i->hasStateBits(KQZL_DOC_IS_REMOTE));
  EXPECT_EQ(readFile(cache->savedFolderPath("i") + "/i.UGC"), "instance");
  EXPECT_EQ(core->codes(), std::vector<std::string>{"KQZL_DOC_MODLOC"});
  EXPECT_EQ(list().findDocument("j"), nullptr) << "detached, cleared and then disposable";
}

// Counts the records asked after an update.
class CountingPolicy : public KQZLCachePolicy {
 public:
  bool sameItem(const xstring&, int32_t, const xstring&, int32_t) override { return false; }
  void normaliseItemName(xstring&, int32_t&) override {}
  bool sameDocument(const xstring&, const xstring&) override { return false; }
  void normaliseNames(xstring&, xstring&) override {}
  bool hideItem(KQZLDocument*, KQZLCachedFile*) override { return false; }
  bool itemNeedsDownload(KQZLDocument*, KQZLCachedFile*) override { return false; }
  bool isGhost(KQZLDocument*) override { return false; }
  bool savedItemKeepsInstances(KQZLCachedFile*) override { return false; }
  bool afterServerUpdate(KQZLDocument*, KQZLContentHandleList*) override {
    ++asked;
    return false;
  }
  KQZLCachedFile* createMissingItem(KQZLDocument*, const xstring&, int32_t) override { return nullptr; }
  bool settleItemForm(KQZLDocument*, const std::vector<KQZLCachedFile*>&) override { return false; }
  int asked = 0;
};

TEST_F(DocListTest, ANewPolicyIsAskedForEveryRecord) {
  ASSERT_TRUE(merge({answer("a", "O1"), answer("b", "O2")}));
  CountingPolicy policy;
  cache->setListener(&policy);
  EXPECT_EQ(policy.asked, 2);
  cache->setListener(nullptr);
}

using Names = std::vector<std::string>;

std::vector<xstring> xnames(const Names& names) {
  std::vector<xstring> out;
  for (const std::string& n : names) out.emplace_back(n.c_str());
  return out;
}

TEST_F(DocListTest, SelectionByStateFilter) {
  struct Case {
    const char* name;
    KQZLStateFilter filter;
    Names matching;
  };
  const Case cases[] = {
      {"any", kqzlFilterAny, {"a", "b", "c", "d"}},
      {"remote", kqzlFilterRemote, {"a", "b"}},
      {"remote read-only", kqzlFilterRemoteReadOnly, {"b"}},
      {"remote unchanged", kqzlFilterRemoteUnchanged, {"a"}},
      {"writable", kqzlFilterWritable, {"a", "c", "d"}},
      {"modified locally", kqzlFilterModifiedLocally, {"c"}},
      {"needs download", kqzlFilterNeedsDownload, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_TRUE(list().documentsMatching(k.filter).empty()) << "an empty list matches nothing";
    EXPECT_FALSE(list().anyMatching(k.filter));
    withBits("d", 0);
    withBits("c", KQZL_DOC_MODLOC);
    withBits("b", KQZL_DOC_IS_REMOTE | KQZL_DOC_READONLY);
    withBits("a", KQZL_DOC_IS_REMOTE);
    EXPECT_EQ(texts(list().documentsMatching(k.filter)), k.matching);
    EXPECT_EQ(list().anyMatching(k.filter), !k.matching.empty());
    EXPECT_EQ(texts(*list().selectMatching(nullptr, k.filter)), k.matching);
    for (const char* id : {"a", "b", "c", "d"}) list().removeDocument(list().findDocument(id));
  }
}

TEST_F(DocListTest, SelectingNamesKeepsTheirSpelling) {
  kqzccCachePolicy policy;
  cache->setListener(&policy);
  withBits("a", KQZL_DOC_IS_REMOTE);
  withBits("b", KQZL_DOC_IS_REMOTE);
  withBits("c", 0);
  struct Case {
    Names names;
    bool answered;
    Names selected;
  };
  const Case cases[] = {
      {{"A", "b"}, true, {"A", "b"}},
      {{"c", "B"}, true, {"B"}},
      {{}, true, {}},
      {{"a", "zz"}, false, {}},
  };
  for (const Case& k : cases) {
    std::vector<xstring> names = xnames(k.names);
    const auto got = list().selectMatching(&names, kqzlFilterRemote);
    ASSERT_EQ(got.has_value(), k.answered) << k.names.size();
    if (got) {
      EXPECT_EQ(texts(*got), k.selected);
    }
  }
  cache->setListener(nullptr);
}

TEST_F(DocListTest, PolicyNamesAreFoundInPositionOrderAcrossChanges) {
  kqzccCachePolicy policy;
  cache->setListener(&policy);
  local("alpha");
  local("Alpha");
  local("beta");
  size_t position = 99;
  EXPECT_EQ(text(list().findDocument("ALPHA")->identifier()), "Alpha") << "the first in byte order";
  EXPECT_EQ(text(list().findDocument("ALPHA", &position)->identifier()), "Alpha");
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(list().findDocument("beta", &position), list().at(2)) << "an exact name with a position";
  EXPECT_EQ(position, 2u);
  list().removeDocument(list().findDocument("Alpha"));
  EXPECT_EQ(text(list().findDocument("ALPHA", &position)->identifier()), "alpha");
  EXPECT_EQ(position, 0u);
  // Renamed through the list, as a merge does.
  KQZLDocument* b = list().findDocument("beta");
  list().forgetKey("beta");
  ASSERT_TRUE(b->rename("Gamma", xstring()));
  list().addDocument(b);
  release(b);
  EXPECT_EQ(list().findDocument("BETA"), nullptr);
  EXPECT_EQ(list().findDocument("gamma"), b);
  cache->setListener(nullptr);
  EXPECT_EQ(list().findDocument("gamma"), nullptr) << "without a policy only exact names";
  local("Delta");
  cache->setListener(&policy);
  EXPECT_EQ(text(list().findDocument("DELTA")->identifier()), "Delta") << "filed while no policy was set";
  cache->setListener(nullptr);
}

// Names are looked up after the one found last first: every way the list
// loses or gains entries around it leaves the look-ups exact.
TEST_F(DocListTest, LookUpsStayExactAroundTheNameFoundLast) {
  for (const char* name : {"a", "b", "c", "d", "e"}) local(name);
  auto found = [&](const char* name) {
    KQZLDocument* d = list().findDocument(name);
    return d != nullptr ? text(d->identifier()) : std::string("-");
  };
  EXPECT_EQ(found("b"), "b");
  EXPECT_EQ(found("c"), "c") << "the next one";
  EXPECT_EQ(found("c"), "c") << "the same one again";
  EXPECT_EQ(found("a"), "a") << "back";
  EXPECT_EQ(found("bb"), "-") << "between two";
  ASSERT_TRUE(list().removeDocument(list().findDocument("b")));  // the one found last
  EXPECT_EQ(found("b"), "-");
  KQZLDocument* d = list().findDocument("d");
  EXPECT_EQ(found("c"), "c");
  ASSERT_TRUE(list().forgetKey("d"));  // the one after the one found last
  release(d);
  EXPECT_EQ(found("d"), "-");
  EXPECT_EQ(found("e"), "e");
  local("f");  // filed after the one found last
  EXPECT_EQ(found("f"), "f");
  ASSERT_TRUE(list().removeDocument(list().findDocument("f")));
  ASSERT_TRUE(list().removeDocument(list().findDocument("e")));
  EXPECT_EQ(found("e"), "-") << "the last entry gone";
  EXPECT_EQ(found("c"), "c");
  EXPECT_EQ(identifiers(), (Names{"a", "c"}));
}

// The walks in the list's order go from each entry to the next it names:
// that order stays the list's own through every way entries come and go.
TEST_F(DocListTest, WalksKeepTheListsOrderThroughEveryChange) {
  // Records the server lists, so that a merge keeps those it does not name.
  auto add = [&](const char* name) { withBits(name, KQZL_DOC_IS_REMOTE); };
  auto remove = [&](const char* name) { ASSERT_TRUE(list().removeDocument(list().findDocument(name))); };
  struct Step {
    const char* name;
    std::function<void()> change;
    Names after;
  };
  const Step steps[] = {
      {"the first entry", [&] { add("m"); }, {"m"}},
      {"before the first", [&] { add("c"); }, {"c", "m"}},
      {"after the last", [&] { add("x"); }, {"c", "m", "x"}},
      {"between two", [&] { add("p"); add("f"); }, {"c", "f", "m", "p", "x"}},
      {"a record in place of another", [&] { add("f"); }, {"c", "f", "m", "p", "x"}},
      {"the first removed", [&] { remove("c"); }, {"f", "m", "p", "x"}},
      {"the last removed", [&] { remove("x"); }, {"f", "m", "p"}},
      {"one between unfiled",
       [&] {
         KQZLDocument* m = list().findDocument("m");
         ASSERT_TRUE(list().forgetKey("m"));
         release(m);
       },
       {"f", "p"}},
      {"merged: new names between and after",
       [&] { ASSERT_TRUE(merge({answer("g", "O7"), answer("h", "O8"), answer("q", "O9")})); },
       {"f", "g", "h", "p", "q"}},
      {"renamed to a name before all", [&] { ASSERT_TRUE(merge({answer("a", "O8")})); }, {"a", "f", "g", "p", "q"}},
      {"a full listing drops the unlisted",
       [&] { merge({answer("a", "O8"), answer("g", "O7")}, true); },
       {"a", "g"}},
      {"every entry removed", [&] { remove("g"); remove("a"); }, {}},
      {"filled again", [&] { add("b"); add("a"); }, {"a", "b"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    EXPECT_EQ(identifiers(), step.after) << "by position";
    EXPECT_EQ(texts(list().documentsMatching(kqzlFilterAny)), step.after) << "walked";
    // Each name after the one found last, as a listing in order finds them.
    for (const std::string& name : step.after) {
      KQZLDocument* d = list().findDocument(name.c_str());
      ASSERT_NE(d, nullptr) << name;
      EXPECT_EQ(text(d->identifier()), name);
    }
  }
}

TEST_F(DocListTest, InstancesOfNamedGenerics) {
  local("g1");
  local("i1", "g1");
  local("i2", "g1");
  local("g2");
  local("i3", "g2");
  local("o", "gone");
  EXPECT_EQ(texts(list().instancesOf("g1")), (Names{"i1", "i2"}));
  EXPECT_TRUE(list().instancesOf("G1").empty()) << "exact generic names";
  EXPECT_TRUE(list().instancesOf("gone").size() == 1);
  struct Case {
    Names names;
    Names after;
  };
  const Case cases[] = {
      {{"g1"}, {"g1", "i1", "i2"}},
      {{"g1", "i1"}, {"g1", "i1", "i2"}},
      {{"i3"}, {"i3"}},
      {{"g2", "missing"}, {"g2", "missing", "i3"}},
      {{}, {}},
  };
  for (const Case& k : cases) {
    std::vector<xstring> names = xnames(k.names);
    list().addInstancesOfMarked(names);
    EXPECT_EQ(texts(names), k.after);
  }
}

TEST_F(DocListTest, DatabaseStatesGoToTheRecordsOfTheirObjIDs) {
  ASSERT_TRUE(merge({answer("a", "O1"), answer("b", "O2")}));
  auto states = [](std::vector<const char*> ids) {
    xptr<jzvc::SeqDocDatabaseState> seq(new jzvc::SeqDocDatabaseState());
    for (size_t i = 0; i < ids.size(); ++i)
      seq->set(static_cast<xint>(i), xptr<jzvc::DocDatabaseState>(
                                         new jzvc::DocDatabaseState_i(ids[i], true, xstring(), xstring())));
    return seq;
  };
  std::vector<xstring> modified{"b"};
  EXPECT_FALSE(list().recordDatabaseStates(states({"O2", "O9", "O1"}).get(), modified));
  EXPECT_EQ(texts(modified), (Names{"b", "a"}));
  ASSERT_NE(list().findDocument("a")->dbState(), nullptr);
  EXPECT_EQ(text(list().findDocument("a")->dbState()->ObjID()), "O1");
  EXPECT_EQ(text(list().findDocument("b")->dbState()->ObjID()), "O2");
  modified.clear();
  EXPECT_TRUE(list().recordDatabaseStates(states({"O1"}).get(), modified));
  EXPECT_EQ(texts(modified), Names{"a"});
}

TEST_F(DocListTest, NamedOperationsOfTheActions) {
  ASSERT_TRUE(merge({answer("r", "O1"), answer("w", "O2")}));
  list().findDocument("r")->setStateBits(KQZL_DOC_READONLY);
  save(list().findDocument("w"), "w's");
  save(local("l"), "l's");
  cache->keepIfChanged();
  ASSERT_FALSE(cache->changed());

  std::vector<xstring> modified;
  EXPECT_TRUE(list().markPrivateDocuments({"r", "w", "none"}, modified));
  EXPECT_EQ(texts(modified), Names{"r"});
  EXPECT_TRUE(list().findDocument("r")->hasStateBits(KQZL_DOC_IS_PRIVATE));
  modified.clear();
  EXPECT_TRUE(list().markPrivateDocuments({"r"}, modified));
  EXPECT_TRUE(modified.empty()) << "marked once";

  cache->keepIfChanged();
  EXPECT_TRUE(list().clearCachedDocuments({}, modified));
  EXPECT_TRUE(cache->changed()) << "even an empty list marks the cache changed";

  modified.clear();
  EXPECT_TRUE(list().clearLocalDocuments({"l", "w", "r"}, modified));
  EXPECT_EQ(texts(modified), (Names{"l", "w"}));
  EXPECT_EQ(list().findDocument("l"), nullptr) << "not on the server: gone";
  EXPECT_FALSE(fs::exists(cache->savedFolderPath("l") + "/l.UGC"));
  KQZLDocument* w = list().findDocument("w");
  ASSERT_NE(w, nullptr) << "on the server: kept";
  EXPECT_FALSE(w->hasStateBits(KQZL_DOC_MODLOC));
  EXPECT_FALSE(fs::exists(cache->savedFolderPath("w") + "/w.UGC"));
}

TEST_F(DocListTest, OrphanGhostInstancesGo) {
  withBits("gg", KQZL_DOC_IS_GHOST);
  withBits("gi", KQZL_DOC_IS_GHOST, "gg");     // a ghost of a ghost: stays
  withBits("n", 0);
  withBits("ni", KQZL_DOC_IS_GHOST, "n");      // its generic is no ghost
  withBits("oi", KQZL_DOC_IS_GHOST, "gone");   // its generic is missing
  withBits("ki", 0, "gone");                   // no ghost: stays
  // y goes first (last to first), which orphans x.
  withBits("x", KQZL_DOC_IS_GHOST, "y");
  withBits("y", KQZL_DOC_IS_GHOST, "z");
  cache->keepIfChanged();
  std::vector<xstring> modified;
  EXPECT_TRUE(list().dropOrphanGhostInstances(modified));
  EXPECT_EQ(texts(modified), (Names{"y", "x", "oi", "ni"}));
  EXPECT_EQ(identifiers(), (Names{"gg", "gi", "ki", "n"}));
  EXPECT_TRUE(cache->changed());
  modified.clear();
  cache->keepIfChanged();
  EXPECT_FALSE(list().dropOrphanGhostInstances(modified));
  EXPECT_TRUE(modified.empty());
  EXPECT_FALSE(cache->changed());
}

TEST_F(DocListTest, TheListNamesItsWorkspace) {
  ASSERT_NE(list().workspace(), nullptr);
  EXPECT_EQ(text(list().workspace()->Name()), "WS1");
}

}  // namespace
