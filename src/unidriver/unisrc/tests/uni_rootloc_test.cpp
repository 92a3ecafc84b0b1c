// The root location's transactions over a client connector on the
// imitation database: arguments, implicit opens of one file at a time and
// of several, messages from conflicts; and the same state from several
// threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "kqzcc/kqzccsrc/kqzcc_conflict.h"
#include "unidriver/unisrc/tests/uni_server_fixture.h"

namespace unitest {
namespace {

// Transaction arguments as the bridge hands them to the driver.
class Args {
 public:
  Args& add(int32_t kind, intptr_t value) {
    if (PdmValue* v = PdmValue::make(kind, value)) m_values.push_back(v);
    return *this;
  }
  ~Args() {
    for (PdmValue* v : m_values) v->release();
  }
  int32_t count() const { return static_cast<int32_t>(m_values.size()); }
  PdmValue* const* data() const { return m_values.data(); }

 private:
  std::vector<PdmValue*> m_values;
};

intptr_t text(const char* t) { return reinterpret_cast<intptr_t>(t); }

TEST_F(ServerLocations, TransactionArguments) {
  {
    Args none;
    EXPECT_FALSE(root->openTransaction(none.count(), none.data()));
    EXPECT_FALSE(root->isOpen());
  }
  for (intptr_t mode : {0, 3, -1}) {
    Args a;
    a.add(PdmValue::kOpenMode, mode);
    EXPECT_FALSE(root->openTransaction(a.count(), a.data())) << mode;
    EXPECT_FALSE(root->isOpen());
  }
  {
    Args write;
    write.add(PdmValue::kOpenMode, 2).add(PdmValue::kFile, text("/a/b/one.prt")).add(PdmValue::kFile, text("two.asm"));
    write.add(PdmValue::kRetrieval, 3).add(99, 1);
    ASSERT_TRUE(root->openTransaction(write.count(), write.data()));
    EXPECT_EQ(root->openMode(), RootUniLocation::kWrite);
    EXPECT_FALSE(root->isImplicit());
    EXPECT_EQ(root->writtenNames(), (std::vector<std::string>{"one.prt", "two.asm"}));
    EXPECT_EQ(root->addMode(), 3);
    Args again;
    again.add(PdmValue::kOpenMode, 1);
    EXPECT_FALSE(root->openTransaction(again.count(), again.data()));  // one is open
    // Closing with null out pointers; everything resets.
    EXPECT_TRUE(root->closeTransaction(true, nullptr, nullptr));
    EXPECT_FALSE(root->isOpen());
    EXPECT_TRUE(root->writtenNames().empty());
    EXPECT_EQ(root->addMode(), 1);
  }
  {
    // A read transaction collects no written names.
    Args read;
    read.add(PdmValue::kOpenMode, 1).add(PdmValue::kFile, text("one.prt"));
    ASSERT_TRUE(root->openTransaction(read.count(), read.data()));
    EXPECT_TRUE(root->writtenNames().empty());
    int32_t n = 7;
    PdmTxnMessageHandle** messages = reinterpret_cast<PdmTxnMessageHandle**>(1);
    EXPECT_TRUE(root->closeTransaction(false, &n, &messages));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(messages, nullptr);
  }
}

TEST_F(ServerLocations, AMessageHandedBackEntersItsResolution) {
  rootloc::RootUniTxnMsg message(rootloc::kMsgResolvable, xstring("m"), xstring("a.prt"), xstring("OVERWRITE_ME"),
                                 xstring("OVERWRITE"));
  Args a;
  a.add(PdmValue::kOpenMode, 1).add(PdmValue::kObject, reinterpret_cast<intptr_t>(static_cast<PdmCopyable*>(&message)));
  ASSERT_TRUE(root->openTransaction(a.count(), a.data()));
  xptr<kqzcc::ResolutionTable> table = root->resolutionTable();
  EXPECT_EQ(table->Size(), 1);
  EXPECT_STREQ(table->optionFor(xstring("a.prt"), xstring("OVERWRITE_ME")).narrowText(), "OVERWRITE");
  EXPECT_TRUE(root->closeTransaction(true, nullptr, nullptr));
  EXPECT_EQ(root->resolutionTable()->Size(), 0);  // a fresh table after the close
}

xptr<kqzcc::Conflict> conflict(xint severity, const char* code, std::vector<const char*> to,
                               std::vector<const char*> options) {
  xptr<stringseq> applies(stringseq::create());
  for (const char* t : to) applies->append(xstring(t));
  xptr<jzvc::SeqResolOption> opts(jzvc::SeqResolOption::_create());
  for (const char* o : options) {
    auto* option = new jzvc::ResolOption_i();
    option->Code(o);
    option->LocalizedMsg("option");
    opts->append(static_cast<jzvc::ResolOption*>(option));
  }
  xptr<jzvc::Conflict> c(new jzvc::Conflict_i(severity, xstring(code), xstring("message"), applies, opts));
  return xptr<kqzcc::Conflict>(new kqzccConflict_i(c.get()));
}

TEST(UnisrcMessages, ConflictsBecomeOneMessagePerDocument) {
  xptr<kqzcc::SeqConflict> all = kqzcc::SeqConflict::_create();
  all->append(conflict(kqzcc::kqzccConflictSeverityError, "E", {"a", "b", "c"}, {"X"}));
  all->append(conflict(kqzcc::kqzccConflictSeverityFatal, "F", {}, {}));
  all->append(conflict(kqzcc::kqzccConflictSeverityWarning, "W", {"w"}, {}));
  all->append(conflict(kqzcc::kqzccConflictSeverityJustInfo, "R", {"r"}, {"ONE"}));
  all->append(conflict(kqzcc::kqzccConflictSeverityJustInfo, "T", {"t"}, {"ONE", "TWO"}));
  all->append(conflict(kqzcc::kqzccConflictSeverityDebug, "D", {"d"}, {}));
  PdmTxnMessageHandle** messages = nullptr;
  const int32_t n = RootUniLocation::messagesFromConflicts(all.get(), &messages);
  ASSERT_EQ(n, 8);
  struct Want {
    int32_t kind;
    const char* code;
    const char* document;  // null: none
    const char* option;
  };
  const Want want[] = {{0, "E", "a", nullptr}, {0, "E", "b", nullptr}, {0, "E", "c", nullptr},
                       {0, "F", nullptr, nullptr}, {1, "W", "w", nullptr}, {2, "R", "r", "ONE"},
                       {4, "T", "t", nullptr},  {4, "D", "d", nullptr}};
  for (int32_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    auto* m = dynamic_cast<rootloc::RootUniTxnMsg*>(messages[i]);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->code(), want[i].kind);
    EXPECT_STREQ(m->conflictCode().narrowText(), want[i].code);
    EXPECT_EQ(m->document().isNull(), want[i].document == nullptr);
    if (want[i].document) {
      EXPECT_STREQ(m->document().narrowText(), want[i].document);
    }
    EXPECT_EQ(m->option().isNull(), want[i].option == nullptr);
    EXPECT_EQ(std::u16string(m->messageText()), u"message");
    messages[i]->release();
  }
  delete[] messages;
  // Only the count without an array to hand out.
  EXPECT_EQ(RootUniLocation::messagesFromConflicts(all.get(), nullptr), 8);
  EXPECT_EQ(RootUniLocation::messagesFromConflicts(nullptr, &messages), 0);
}

TEST_F(ServerLocations, FilesOfOneModeShareTheImplicitTransaction) {
  ASSERT_TRUE(root->openFileTxn(1, "sample.prt"));
  EXPECT_TRUE(root->isImplicit());
  ASSERT_TRUE(root->openFileTxn(1, "sample.asm"));  // two items at once
  EXPECT_FALSE(root->openFileTxn(2, "sample.asm"));  // the other mode waits for these
  root->closeFileTxn();
  EXPECT_TRUE(root->isOpen());
  root->closeFileTxn();  // the last one commits
  EXPECT_FALSE(root->isOpen());
  root->closeFileTxn();  // nothing open: nothing happens
  EXPECT_FALSE(root->isOpen());
  // Inside an explicit transaction files of its mode join it.
  Args read;
  read.add(PdmValue::kOpenMode, 1);
  ASSERT_TRUE(root->openTransaction(read.count(), read.data()));
  EXPECT_TRUE(root->openFileTxn(1, "sample.prt"));
  EXPECT_TRUE(root->openFileTxn(1, "sample.asm"));
  EXPECT_FALSE(root->openFileTxn(2, "sample.asm"));
  root->closeFileTxn();
  EXPECT_TRUE(root->isOpen());
  EXPECT_FALSE(root->isImplicit());
  EXPECT_TRUE(root->closeTransaction(true, nullptr, nullptr));
}

TEST_F(ServerLocations, TagHintsNamesAndInstancesAreKeptUntilTheClose) {
  const char* hints[] = {"a", "b"};
  EXPECT_TRUE(ws->ugcTagHint("/bolt<m6>.prt.3", 2, hints));
  EXPECT_TRUE(ws->ugcTagHint("/bolt.prt", 1, hints));
  EXPECT_EQ(root->tagHints("bolt.prt"), (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_TRUE(root->setTagHints("x.prt", 0, hints));
  EXPECT_TRUE(root->tagHints("x.prt").empty());
  root->putItems("bolt.prt", {"m8.prt"});
  root->putItems("bolt.prt", {"m6.prt"});
  EXPECT_EQ(root->instanceLists()["bolt.prt"], (std::vector<std::string>{"m6.prt", "m8.prt"}));
  root->mergeNameMap({{"m6.prt", "bolt<m6>.prt"}});
  root->mergeNameMap({{"m6.prt", "bolt<m6>.asm"}});
  EXPECT_EQ(root->nameMap()["m6.prt"], "bolt<m6>.asm");
  EXPECT_TRUE(root->closeTransaction(true, nullptr, nullptr));
  EXPECT_TRUE(root->tagHints("bolt.prt").empty());
  EXPECT_TRUE(root->nameMap().empty());
}

TEST_F(ServerLocations, ACommonSpaceDocumentIsTheWorkspacesWithAddModeOne) {
  xptr<kqzcc::JZVObj> found = cs->folderCache().find("/Public1/sample.prt");
  kqzcc::Document* d = kqzcc::Document::_narrow(found.get());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(root->workspaceDocument(d).get(), d);
  // Any other add mode answers the workspace's own document of that name.
  Args a;
  a.add(PdmValue::kOpenMode, 1).add(PdmValue::kRetrieval, 2);
  ASSERT_TRUE(root->openTransaction(a.count(), a.data()));
  xptr<kqzcc::Document> mine = root->workspaceDocument(d);
  ASSERT_TRUE(mine);
  EXPECT_NE(mine.get(), d);
  EXPECT_STREQ(mine->ModelName().narrowText(), "sample.prt");
  EXPECT_TRUE(root->closeTransaction(false, nullptr, nullptr));
}

TEST_F(ServerLocations, AbortingAReadTransactionRemovesTheDocumentsItAdded) {
  xptr<stringseq> names(stringseq::create());
  names->append(xstring("sample.prt"));
  xptr<kqzcc::ActionReport> removed = connector->Remove(names.get(), false, nullptr);
  ASSERT_TRUE(removed && removed->IsOK());
  ASSERT_FALSE(connector->hasDocument("sample.prt"));
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "abort");
    cs->folderCache().clear();
    xptr<kqzcc::JZVObj> found = cs->folderCache().find("/Public1/sample.prt");
    kqzcc::Document* d = kqzcc::Document::_narrow(found.get());
    ASSERT_NE(d, nullptr);
    Args a;
    a.add(PdmValue::kOpenMode, 1).add(PdmValue::kRetrieval, 2);
    ASSERT_TRUE(root->openTransaction(a.count(), a.data()));
    xptr<kqzcc::Document> mine = root->workspaceDocument(d);
    ASSERT_TRUE(mine);
    EXPECT_TRUE(connector->hasDocument("sample.prt"));
    EXPECT_TRUE(root->closeTransaction(commit, nullptr, nullptr));
    EXPECT_EQ(connector->hasDocument("sample.prt"), commit);
  }
}

// Counts the Readers the connector starts.
class ReaderCount : public virtual kqzcc::ActionListener {
 public:
  void actionStarted(kqzcc::ClientConnector*, kqzcc::ActionReport* report) override {
    if (dynamic_cast<kqzcc::Reader*>(report) != nullptr) ++readers;
  }
  bool actionFinished(kqzcc::ClientConnector*, kqzcc::ActionReport*) override { return false; }
  void progress(kqzcc::ClientConnector*, xint, xint, xint, xint) override {}
  std::atomic<int> readers{0};
};

TEST_F(ServerLocations, AnExplicitTransactionSharesOneReader) {
  xptr<ReaderCount> count(new ReaderCount);
  connector->setListenerOfActions(count.get());
  // Without a transaction every file is read in one of its own.
  for (auto& [model, path] : files) EXPECT_TRUE(readWhole(wsRoot() + "/" + model) == kqzctsttest::readFile(path));
  EXPECT_EQ(count->readers.load(), 3);
  count->readers = 0;
  Args read;
  read.add(PdmValue::kOpenMode, 1);
  ASSERT_TRUE(root->openTransaction(read.count(), read.data()));
  // Two documents open at once, then each again: the reader moves between
  // them and every byte comes from the right one.
  PdmFileHandle* part = ws->openFile("/sample.prt", 1);
  PdmFileHandle* drawing = ws->openFile("/sample.drw", 1);
  ASSERT_NE(part, nullptr);
  ASSERT_NE(drawing, nullptr);
  for (auto& [handle, model] : {std::pair{part, "sample.prt"}, std::pair{drawing, "sample.drw"}}) {
    SCOPED_TRACE(model);
    std::string got(1 << 20, '\0');
    int64_t n = 0;
    EXPECT_TRUE(handle->read(got.data(), static_cast<int64_t>(got.size()), n));
    got.resize(static_cast<size_t>(n));
    const auto stored = std::find_if(files.begin(), files.end(), [name = model](auto& f) { return f.first == name; });
    EXPECT_TRUE(got == kqzctsttest::readFile(stored->second));
    handle->release();
  }
  for (auto& [model, path] : files) EXPECT_TRUE(readWhole(wsRoot() + "/" + model) == kqzctsttest::readFile(path));
  EXPECT_TRUE(root->isOpen());
  EXPECT_TRUE(root->closeTransaction(true, nullptr, nullptr));
  EXPECT_EQ(count->readers.load(), 1);
  connector->setListenerOfActions(nullptr);
}

TEST_F(ServerLocations, WhatTheSaverHoldsBelongsToTheOpenTransaction) {
  EXPECT_FALSE(root->saverLookup("fresh.prt", nullptr));  // no Saver
  Args write;
  write.add(PdmValue::kOpenMode, 2);
  ASSERT_TRUE(root->openTransaction(write.count(), write.data()));
  ASSERT_TRUE(ws->setContentHints("/sheet1.pic", new PdmContentHints("fresh.prt", 2, 0)));
  ASSERT_TRUE(ws->setContentHints("/sheet2.pic", new PdmContentHints("fresh.prt", 2, 0)));
  for (auto& [name, bytes] : {std::pair{"/fresh.prt", "main"}, std::pair{"/sheet1.pic", "picture"}}) {
    PdmFileHandle* h = ws->openFile(name, 2);
    ASSERT_NE(h, nullptr) << name;
    EXPECT_TRUE(h->write(bytes, static_cast<int64_t>(std::strlen(bytes))));
    h->release();
  }
  struct Case {
    const char* name;
    bool held;
  };
  // The main content is the document; another file only when it was
  // written to the document.
  const Case cases[] = {{"/fresh.prt", true}, {"/sheet1.pic", true}, {"/sheet2.pic", false}, {"/other.prt", false},
                        {"/sample.asm", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ws->isInOpenTransaction(c.name), c.held);
    // Not in the workspace before the commit, yet accessible.
    EXPECT_EQ(uni_access((wsRoot() + c.name).c_str(), 0) != 0, c.held || std::strcmp(c.name, "/sample.asm") == 0);
  }
  xptr<kqzcc::SeqDocItemInfo> items = root->saverLookup("fresh.prt", nullptr);
  ASSERT_TRUE(items);
  ASSERT_EQ(items->getarraysize(), 2);
  EXPECT_STREQ(items->get(1)->ItemName().narrowText(), "sheet1.pic");
  EXPECT_EQ(items->get(1)->ItemKind(), kqzcc::kqzccKindSecondaryData);
  EXPECT_EQ(items->get(1)->Size(), 7);
  EXPECT_FALSE(root->saverLookup("sample.asm", nullptr));
  EXPECT_TRUE(root->closeTransaction(true, nullptr, nullptr));
  EXPECT_FALSE(root->saverLookup("fresh.prt", nullptr));
  EXPECT_FALSE(ws->isInOpenTransaction("/fresh.prt"));
  ws->dropAllHints();
}

// ---- Threads (run under ThreadSanitizer) ----

TEST_F(UnisrcThread, AnotherThreadsImplicitOpenWaitsForTheClose) {
  ASSERT_TRUE(root->openFileTxn(1, "sample.prt"));
  std::atomic<bool> closed{false}, opened{false};
  std::thread other([&] {
    const bool ok = root->openFileTxn(1, "sample.asm");
    // Only after the first transaction was closed.
    EXPECT_TRUE(closed.load());
    opened = ok;
    if (ok) root->closeFileTxn();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(opened.load());
  closed = true;
  root->closeFileTxn();
  other.join();
  EXPECT_TRUE(opened.load());
  EXPECT_FALSE(root->isOpen());
}

TEST_F(UnisrcThread, ListingsAndOpensFromSeveralThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> listings{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        if (t % 2 == 0) {
          if (listed((wsRoot() + "/").c_str()) == "bolt.prt sample.asm sample.drw sample.prt") ++listings;
          uni_access((csRoot() + "/Public1/sample.prt").c_str(), 0);
        } else {
          // Each item open holds its implicit transaction until its handle
          // goes; another thread's open waits for that.
          PdmFileHandle* h = ws->openFile("/sample.prt", 1);
          EXPECT_NE(h, nullptr);
          if (h != nullptr) {
            char head[5] = {};
            int64_t n = 0;
            EXPECT_TRUE(h->read(head, 4, n));
            EXPECT_STREQ(head, "#UGC");
            h->release();
          }
          if (root->openFileTxn(1, "sample.asm")) root->closeFileTxn();
          cs->folderCache().contents("/Public1");
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(listings.load(), 40);
  EXPECT_FALSE(root->isOpen());
}

}  // namespace
}  // namespace unitest
