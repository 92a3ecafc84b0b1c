// A client connector on the imitation database, in process ("local") and
// through the loopback server: the same workspace actions give the same
// documents and conflicts on both roads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "basictk/baselib/thr.h"
#include "basictk/baselib/ziz_reason.h"
#include "kqzcc/kqzccsrc/kqzcc_connector.h"
#include "kqzcc/kqzccsrc/kqzl_cachedir.h"
#include "kqzctst/kqzctstsrc/kqzctst_loader.h"
#include "kqzcc/kqzccsrc/kqzl_cache.h"
#include "kqzcc/kqzccsrc/kqzl_doclist.h"
#include "kqzcc/kqzccsrc/kqzl_document.h"
#include "kqzctst_faulty_server.h"
#include "kqzctst_server_fixture.h"
#include "kqzctst_test_support.h"
#include "servertypes/jzvcxml/jzvcxml.h"

using namespace kqzctsttest;

namespace {

// Null and empty count as different here even if text() renders both alike, because the null state
// is compared beside the characters.
bool sameText(const xstring& a, const xstring& b) { return text(a) == text(b) && a.isNull() == b.isNull(); }

// Flattens a report into one comparable text: the outcome word, then a blank and the code of each
// conflict in order, such as "failed KQZCC_NOT_SATISFY KQZL_DOC_IS_PRIVATE". A successful report
// can carry codes too ("ok DXR_DOCS_REMOVED"), so a test that expects exactly "ok" also demands
// that there were no conflicts.
std::string codes(kqzcc::ActionReport* r) {
  if (r == nullptr) return "(none)";
  std::string out = r->IsOK() ? "ok" : "failed";
  xptr<kqzcc::SeqConflict> c = r->Conflicts();
  for (xint i = 0; c && i < c->getarraysize(); ++i) out += " " + text(c->get(i)->Code());
  return out;
}

// Leaves ids out of the text on purpose of comparison: a non-null ObjID shows just as "
// on-server", so listings from two databases can be equal. An empty workspace and a null sequence
// both give "".
std::string documents(kqzcc::ClientConnector* cc) {
  std::string out;
  xptr<kqzcc::SeqWSDocument> docs = cc->getDocuments(true, false, false);
  for (xint i = 0; docs && i < docs->getarraysize(); ++i) {
    xptr<kqzcc::WSDocument> d = docs->get(i);
    out += text(d->ModelName()) + (d->IsNew() ? " new" : "") + (d->IsModifiable() ? " editable" : " read-only") +
           (d->ObjID().isNull() ? "" : " on-server") + ";";
  }
  return out;
}

xptr<stringdict> dict(std::initializer_list<std::pair<const char*, const char*>> entries) {
  xptr<stringdict> d(stringdict::create());
  for (auto& [k, v] : entries) d->set(k, xstring(v));
  return d;
}

xptr<stringseq> seq(const char* name) {
  xptr<stringseq> s(stringseq::create());
  s->append(xstring(name));
  return s;
}

// Makes a document by naming it and checks it in; removes it from the
// workspace, adds it back checked out and checks it in again; each step's
// outcome and the listing afterwards.
std::string session(kqzcc::ClientConnector* cc) {
  // The log takes in names, codes and states but no ids, paths or addresses, since the text has to
  // come out the same from two separate databases. The steps build on one another: each starts
  // from the state the one before it left.
  std::string log;
  xptr<kqzcc::NamingOperation> naming = cc->NmOp(nullptr);
  naming->addInstruction(
      xstring("a"),
      dict({{"JZVNumber", "N1"}, {"JZVName", "A"}, {"AuthoringApplication", "DROVIK"}, {"ClassType", "Part"}}).get());
  naming->doIt(false);
  log += "name: " + codes(naming.get()) + " | " + documents(cc) + "\n";
  // The target folder is set before the check-in, while the document is still new. Tests that run
  // session() first rely on it later, when they look for "a" in "/User".
  cc->setTargetFolder("a", "/User");
  xptr<kqzcc::ActionReport> in = cc->Checkin(seq("a").get(), false, nullptr, nullptr);
  log += "checkin: " + codes(in.get()) + " | " + documents(cc) + "\n";
  // This takes the document out of the workspace but not out of the database, which is why the
  // Adder below can still find it by its CADName. The listing after this step is expected to be
  // empty.
  xptr<kqzcc::ActionReport> removed = cc->Remove(seq("a").get(), false, nullptr);
  log += "remove: " + codes(removed.get()) + " | " + documents(cc) + "\n";
  xptr<kqzcc::Adder> add = cc->Add(kqzcc::kqzccDependencyNo, false, nullptr);
  add->add(dict({{"CADName", "a"}}).get(), true);
  add->doIt(false);
  log += "check out: " + codes(add.get()) + " | " + documents(cc) + "\n";
  // The second check-in covers a document that came from the database, where the first one covered
  // a document just named. Both are expected to end in the same listing, "a read-only on-server;".
  xptr<kqzcc::ActionReport> again = cc->Checkin(seq("a").get(), false, nullptr, nullptr);
  log += "checkin: " + codes(again.get()) + " | " + documents(cc) + "\n";
  xptr<stringseq> all = cc->allDocuments();
  log += "all:";
  for (xint i = 0; all && i < all->count(); ++i) log += " " + text(all->get(i));
  return log;
}

// Gives each test its own cache root below a temporary folder, so cache folders and identities
// left by one test are not found by the next. Tests that need another root, such as the one on
// refused workspaces, set it themselves; TearDown resets it either way.
class KqzctstConnector : public ::testing::Test {
 protected:
  void SetUp() override {
    sttest::installClient();
    // A value inherited from the environment of whoever runs the tests is dropped before the root
    // is chosen on the next line.
    unsetenv("QOR_KQZ_CACHE");
    kqzl_cachedir_create_root((root.path + "/root").c_str());
  }
  // Runs before the member root is destroyed, so the cache root is reset while the folder it names
  // still belongs to the fixture.
  void TearDown() override { kqzl_cachedir_create_root(nullptr); }
  TempFolder root;
};

TEST_F(KqzctstConnector, LocalAndLoopbackServerGiveTheSameWorkspace) {
  TempFolder local, served;
  xptr<jzvcTestDB> db(new jzvcTestDB(true));
  db->open(xstring(local.path.c_str()));
  std::string here;
  {
    // This road hands over a loader along with the database object, while the server road below
    // passes a null loader and a proxy. The block ends the connector before the server road
    // starts; the two also carry different server names.
    xptr<kqzcc::ClientConnector> cc = kqzcc_create_client_connector(
        104857600, new jzvcTestLoader(db.get()), xptr<jzvc::JZV>(db.get()), "Default_WS", kqzcc::kqzccCachingWhole,
        kqzcc::kqzccUploadOnSave, 360, "http:/0-IMMITATION", false, false, false);
    ASSERT_TRUE(cc);
    here = session(cc.get());
  }

  sttest::ZomServer server({"--imitation", served.path});
  ASSERT_TRUE(server.ok());
  xptr<jzvc::JZV> remote = workspaceProxy(server);
  ASSERT_TRUE(remote);
  std::string there;
  {
    xptr<kqzcc::ClientConnector> cc = kqzcc_create_client_connector(
        104857600, nullptr, remote, "Default_WS", kqzcc::kqzccCachingWhole, kqzcc::kqzccUploadOnSave, 360,
        server.url().c_str(), false, false, false);
    ASSERT_TRUE(cc);
    there = session(cc.get());
  }
  // Two checks with different jobs: this one shows where the roads part, the literal text below
  // pins what both must say. Without the literal, a change that altered both roads alike would
  // pass.
  EXPECT_EQ(there, here);
  // With SHOW set in the environment the log is printed, which helps when the literal below has to
  // follow an intended change.
  if (std::getenv("SHOW")) std::printf("%s\n", here.c_str());
  // KQZL_EMPTY_CACHE belongs to the first action alone, which meets a fresh cache; the later
  // actions of the same connector report no such code.
  EXPECT_EQ(here,
            "name: ok KQZL_EMPTY_CACHE | a new editable on-server;\n"
            "checkin: ok | a read-only on-server;\n"
            "remove: ok DXR_DOCS_REMOVED | \n"
            "check out: ok | a editable on-server;\n"
            "checkin: ok | a read-only on-server;\n"
            "all: a");
}

// Answers every question with one word and counts the questions.
class Listener : public virtual kqzcc::CriticalEventListener {
 public:
  // The given text is the standing answer to askWrongConnectionID until a test sets the field
  // answer. A null is allowed and is passed on as the answer.
  explicit Listener(const char* wrongID) : m_wrongID(wrongID) {}
  xstring confirmWorkspace(kqzcc::ClientConnector*) override { return xstring(); }
  xstring askDamagedCache(kqzcc::ClientConnector*) override { return xstring(); }
  xstring askRetry(kqzcc::ClientConnector*, const xstring&) override { return xstring(); }
  // Counts the question before answering, so a test can tell "asked and told to go on" from "not
  // asked". The field create is read at the time of the call and has to be set before the
  // operation that triggers the question.
  xstring askCreateWorkspace(kqzcc::ClientConnector*, const xstring&) override {
    ++askedCreate;
    return xstring(create);
  }
  xstring askWrongConnectionID(kqzcc::ClientConnector*, const xstring&) override {
    ++asked;
    // A non-null answer wins over the text from the constructor. With "IGNORE" given at
    // construction and answer set to "NOCHECK" later, the first question gets "IGNORE" and the
    // ones after the change get "NOCHECK".
    return xstring(answer != nullptr ? answer : m_wrongID);
  }
  void documentsRenamed(kqzcc::ClientConnector*, xobject*) override {}
  void documentsSaved(kqzcc::ClientConnector*, stringseq*) override {}
  void connectorTurnedBad(kqzcc::ClientConnector*) override {}
  xstring askStopWaiting() override { return xstring(); }
  int asked = 0;
  const char* answer = nullptr;
  int askedCreate = 0;
  const char* create = nullptr;  // the answer to askCreateWorkspace

 private:
  // The pointer is kept, not the characters, so the text must outlive the listener; the tests pass
  // literals.
  const char* m_wrongID;
};

TEST(KqzccIdentity, TextsWithBlanksAndQuotesReadBackTheSame) {
  // Picked for what the quoting has to survive: a blank, a tab, inner quotes, a backslash as last
  // character just before the closing quote, an empty value, and a value that looks like an
  // attribute list itself.
  const char* values[] = {"plain", "with blank", "tab\there", "quote \"q\"", "back\\slash\\", "", "a=b c=\"d\""};
  xptr<stringdict> d(stringdict::create());
  for (size_t i = 0; i < sizeof values / sizeof *values; ++i)
    d->set(("k" + std::to_string(i)).c_str(), xstring(values[i]));
  // This local hides the helper text() for the rest of the test, which is why the lines below call
  // narrowText() directly.
  xstring text = kqzcc_format_attributes(d.get());
  xptr<stringdict> back(stringdict::create());
  ASSERT_TRUE(kqzcc_parse_attributes(text, back.get())) << text.narrowText();
  for (size_t i = 0; i < sizeof values / sizeof *values; ++i) {
    xstring v;
    ASSERT_TRUE(back->get(("k" + std::to_string(i)).c_str(), v));
    // EXPECT_STREQ tells a null pointer from "", so the empty value "k5" must come back as an
    // empty text and not as a missing one.
    EXPECT_STREQ(v.narrowText(), values[i]);
  }
  // Texts that are no identity.
  for (const char* bad : {"host", "=\"x\"", "host=x", "host=\"x", "host=\"x\"y", "host=\"x\\"})
    EXPECT_FALSE(kqzcc_parse_attributes(xstring(bad), back.get())) << bad;
  // White space before, between and after the attributes is accepted, tab and newline included,
  // while a letter directly after a closing quote is among the texts refused above.
  EXPECT_TRUE(kqzcc_parse_attributes(xstring(" a=\"1\"\t b=\"2\"\n"), back.get()));
}

struct WorkspaceCase {
  const char* onServer;  // the connection ID found; "" empty
  const char* answer;    // to askWrongConnectionID
  // Expected number of askWrongConnectionID calls. It is 0 where the database holds no ID and 1
  // where it holds a foreign identity or a text that is no identity.
  int asked;
  // Expected IsGood() after the check; among the answers tried, "EXIT" is the one that turns the
  // connector bad.
  bool good;
  bool written;  // our identity replaced the server's
};

TEST_F(KqzctstConnector, TheWorkspaceCheckTakesOverOrAsks) {
  const WorkspaceCase cases[] = {
      {"", nullptr, 0, true, true},
      {"host=\"elsewhere\" user=\"someone\"", "NOCHECK", 1, true, false},
      {"host=\"elsewhere\" user=\"someone\"", "IGNORE", 1, true, true},
      {"host=\"elsewhere\" user=\"someone\"", "EXIT", 1, false, false},
      {"not an identity", nullptr, 1, true, true},
  };
  for (const WorkspaceCase& c : cases) {
    SCOPED_TRACE(c.onServer);
    TempFolder local;
    xptr<jzvcTestDB> db(new jzvcTestDB(true));
    db->open(xstring(local.path.c_str()));
    xptr<jzvc::WS> ws(new jzvc::WS_i("Default_WS"));
    // The ID is planted before the connector exists, so the connector's first check finds it as if
    // another client had left it there.
    db->setWSConnectionID(ws, c.onServer);
    xptr<kqzcc::ClientConnector> cc = kqzcc_create_client_connector(
        104857600, nullptr, xptr<jzvc::JZV>(db.get()), "Default_WS", kqzcc::kqzccCachingWhole,
        kqzcc::kqzccUploadOnSave, 360, "http:/0-IMMITATION", false, false, false);
    xptr<Listener> listener(new Listener(c.answer));
    // The listener has to be in place before the IsEmpty() below: a connector's first operation
    // does the workspace check, and a question raised without a listener would not be counted.
    cc->setListenerOfCriticalEvents(listener.get());
    EXPECT_EQ(cc->IsEmpty(), true);
    EXPECT_EQ(listener->asked, c.asked);
    EXPECT_EQ(cc->IsGood(), c.good);
    EXPECT_EQ(cc->WSControlState(), kqzcc::kqzccWSControlNormal);
    // Read from the database rather than from the connector, to see what was really stored. For
    // "NOCHECK" and "EXIT" it must still be the planted text, character for character.
    const std::string now = text(db->getWSConnectionID(ws));
    if (c.written) {
      EXPECT_EQ(now, text(cc->WSConnectionID()));
      EXPECT_NE(now.find("working=\"on\""), std::string::npos) << now;
    } else {
      EXPECT_EQ(now, c.onServer);
    }
    // A second client with the same identity is not asked again.
    if (c.written) {
      // Releasing the connector while db stays open lets the test read what its end left in the
      // database: the ID that was written during the check must be "" again.
      cc->setListenerOfCriticalEvents(nullptr);
      cc = nullptr;
      EXPECT_EQ(text(db->getWSConnectionID(ws)), "") << "a client leaving nothing hands the workspace back";
    }
  }
}

// Every conflict the connector has reported so far, as "CODE/severity".
std::string reported(kqzcc::ClientConnector* cc) {
  // Each entry ends in a blank and has a slash after the code, so callers can search for parts.
  // "KQZCC_BAD/3" does not match an entry "KQZCC_BAD_SET/4", and "KQZCC_WS_CREATED/" without a
  // number matches any severity.
  std::string out;
  xptr<kqzcc::SeqActionReport> all = cc->ActionsCurrentInfo();
  for (xint i = 0; all && i < all->getarraysize(); ++i) {
    xptr<kqzcc::SeqConflict> c = all->get(i)->Conflicts();
    for (xint k = 0; c && k < c->getarraysize(); ++k)
      out += text(c->get(k)->Code()) + "/" + std::to_string(c->get(k)->Severity()) + " ";
  }
  return out;
}

// A workspace the database does not hold: made when the host lets the
// connector (no listener, or any answer but "EXIT"), kept by the database
// across a reopening; with "EXIT" the connector turns bad and the reason
// names the workspace, also for a later look-up.
TEST_F(KqzctstConnector, AMissingWorkspaceIsMadeOrReported) {
  struct Case {
    const char* answer;  // to askCreateWorkspace; null: no listener
    bool made;
  } const cases[] = {{nullptr, true}, {"", true}, {"EXIT", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "(no listener)");
    TempFolder local;
    xptr<jzvc::WS> other(new jzvc::WS_i("Other_WS"));
    {
      xptr<jzvcTestDB> db(new jzvcTestDB(true));
      db->open(xstring(local.path.c_str()));
      // Two different requests are tried, reading the connection ID and listing the documents,
      // since each has to refuse an unknown workspace by itself instead of answering with an empty
      // result.
      for (int call = 0; call < 2; ++call) {
        try {
          if (call == 0) (void)db->getWSConnectionID(other);
          else (void)db->listWSDocInfo(other, nullptr, false);
          ADD_FAILURE() << "a workspace the database lacks answered call " << call;
        } catch (xobject* e) {
          // The error is thrown as a bare pointer, and the handler has to take over its reference.
          // The pointer x below merely borrows the object and is valid while held lives.
          xrcptr held = xrcptr::adopting(e);
          jzvc::XJZVC* x = jzvc::XJZVC::_cast(e);
          ASSERT_NE(x, nullptr);
          EXPECT_EQ(text(x->Code()), "JZVCTST_WS_NOT_FOUND");
        }
      }
      // The default workspace answers without having been created, with an empty ID. That shows
      // the refusals above are about the name and not about a database that answers nothing.
      EXPECT_EQ(text(db->getWSConnectionID(xptr<jzvc::WS>(new jzvc::WS_i("Default_WS")))), "");
      xptr<kqzcc::ClientConnector> cc = kqzcc_create_client_connector(
          104857600, nullptr, xptr<jzvc::JZV>(db.get()), "Other_WS", kqzcc::kqzccCachingWhole,
          kqzcc::kqzccUploadOnSave, 360, "http:/0-IMMITATION", false, false, false);
      xptr<Listener> listener(new Listener(nullptr));
      listener->create = c.answer;
      // In the null case no listener is installed at all, which differs from a listener that
      // answers with a null text. askedCreate then stays 0 although the workspace is made.
      if (c.answer != nullptr) cc->setListenerOfCriticalEvents(listener.get());
      // The reason text outlives the call that set it. Clearing it here makes sure that what is
      // read below stems from the connector's check and not from something earlier.
      zizReasonClear();
      (void)cc->IsEmpty();
      EXPECT_EQ(cc->IsGood(), c.made);
      EXPECT_EQ(listener->askedCreate, c.answer != nullptr ? 1 : 0);
      const std::string conflicts = reported(cc.get());
      if (c.made) {
        EXPECT_NE(conflicts.find("KQZCC_WS_CREATED/"), std::string::npos) << conflicts;
        EXPECT_STREQ(zizReason(), "");
      } else {
        EXPECT_NE(conflicts.find("KQZL_EXIT/"), std::string::npos) << conflicts;
        EXPECT_STREQ(zizReason(), "no such workspace Other_WS");
        // Cleared once more, so the look-up below has to set the reason anew; otherwise the text
        // left by the check would make the last comparison pass by itself.
        zizReasonClear();
        EXPECT_FALSE(cc->getDocument("a", false));
        EXPECT_STREQ(zizReason(), "no such workspace Other_WS") << "a later look-up says why";
      }
      cc->setListenerOfCriticalEvents(nullptr);
      cc = nullptr;
    }
    // The workspaces made stay with the database's folder.
    xptr<jzvcTestDB> again(new jzvcTestDB(true));
    // open() takes the folder's flock without waiting, and flock treats two opens of one folder as
    // rivals even inside one process. So the second database can open just because the first one
    // ended with the block above. It then learns the created names from the ".workspaces" file.
    again->open(xstring(local.path.c_str()));
    bool held = true;
    try {
      (void)again->getWSConnectionID(other);
    } catch (xobject* e) {
      // Adopting the thrown object releases it at the end of the handler. The kind of error is not
      // looked at here, since the loop above has already checked its code.
      xrcptr caught = xrcptr::adopting(e);
      held = false;
    }
    EXPECT_EQ(held, c.made);
  }
}

// As in the local session: the database lives in the connector's cache
// folder. A workspace the host would not have made leaves no folder the
// connector made for it, nor its index entry, though the database still
// holds its lock in there; a folder that was there before stays, and so
// does the folder of a workspace made.
TEST_F(KqzctstConnector, ARefusedWorkspaceLeavesNoFolderMadeForIt) {
  struct Case {
    const char* answer;  // to askCreateWorkspace
    bool before;         // the folder is there before the connector
    bool stays;
  } const cases[] = {{"EXIT", false, false}, {"EXIT", true, true}, {"", false, true}};
  const char* url = "http:/0-IMMITATION";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.answer) + (c.before ? ", there before" : ""));
    TempFolder storage;
    // Replaces the root from SetUp, so the index and the folders of this case start out empty in
    // storage.
    kqzl_cachedir_create_root(storage.path.c_str());
    zizCSBuf earlier;
    if (c.before) {
      // Asking for the folder creates it and its index entry, which stands for a workspace used
      // earlier. The file "mine" then shows whether the very same folder survives, not merely one
      // of the same name.
      ASSERT_TRUE(kqzl_cache_folder_for(url, "Other_WS", earlier));
      ASSERT_TRUE(std::ofstream(std::string(earlier.c_str()) + "/mine") << "x");
    }
    xptr<jzvcTestDB> db(new jzvcTestDB(true, "Other_WS"));
    xptr<kqzcc::ClientConnector> cc = kqzcc_create_client_connector(
        104857600, nullptr, xptr<jzvc::JZV>(db.get()), "Other_WS", kqzcc::kqzccCachingWhole,
        kqzcc::kqzccUploadOnSave, 360, url, false, false, false);
    ASSERT_TRUE(cc);
    // No path is given to open() in this test. The database opens itself at its first request, in
    // the cache folder of the connector set here, so this call has to come before the first
    // operation on cc.
    db->setConnector(cc.get());
    xptr<Listener> listener(new Listener(nullptr));
    listener->create = c.answer;
    cc->setListenerOfCriticalEvents(listener.get());
    (void)cc->IsEmpty();
    // The expression picks the one case in which the workspace is made. "EXIT" without a folder
    // gives false, "EXIT" with an earlier folder gives true && !true, which is false, and the
    // empty answer gives true && !false, which is true.
    EXPECT_EQ(cc->IsGood(), c.stays && !c.before);
    // Copied now, because the path is needed after the connector has been released.
    const std::string folder = text(cc->LocalCacheDirectory());
    if (c.before) {
      EXPECT_EQ(folder, earlier.c_str());
    }
    // Proves that the database really did open inside this folder; without that, the removal
    // checked below would not be tried against a folder in use.
    ASSERT_TRUE(std::filesystem::is_directory(folder + "/DB")) << folder;
    cc->setListenerOfCriticalEvents(nullptr);
    // The connector goes while db is still alive, so its clean-up runs with the database's folder
    // open. db is released after the folder has been checked.
    cc = nullptr;
    EXPECT_EQ(std::filesystem::exists(folder), c.stays) << folder;
    if (c.before) {
      EXPECT_TRUE(std::filesystem::exists(folder + "/mine"));
    }
    db = nullptr;
    // The index names the folder still, or the name's folder is made anew
    // where it was.
    zizCSBuf now;
    bool made = false;
    ASSERT_TRUE(kqzl_cache_folder_for(url, "Other_WS", now, &made));
    EXPECT_EQ(now.c_str(), folder);
    // For "EXIT" without an earlier folder the index entry must be gone, so the folder is made
    // anew and made is true. In the other two cases the entry is still there and made stays false.
    // The path is the same in all three.
    EXPECT_EQ(made, !c.stays);
  }
}

// Takes the database itself or a FaultyServer around it. The server name is fixed, so two clients
// that need separate cache folders cannot both come from here;
// TwoClientsInOneWorkspaceLearnOfEachOther passes two names for that reason.
xptr<kqzcc::ClientConnector> connectorOn(jzvc::JZV* server) {
  return kqzcc_create_client_connector(104857600, nullptr, xptr<jzvc::JZV>(server), "Default_WS",
                                       kqzcc::kqzccCachingWhole, kqzcc::kqzccUploadOnSave, 360, "http:/0-IMMITATION",
                                       false, false, false);
}

// Reaches behind the public interface to the list inside the connector's cache. It works for
// connectors made in this process, whose class is the one cast to, and the pointer is good as long
// as the connector lives.
KQZLWorkspaceDocuments* listOf(kqzcc::ClientConnector* cc) {
  return dynamic_cast<kqzccClientConnector_i*>(cc)->cache()->documents();
}

TEST_F(KqzctstConnector, OnlyTheServersOwnErrorMakesTheWorkspaceBeCreated) {
  struct Case {
    FaultyServer::Fault fault;
    int creations;
    bool checked;
    const char* conflict;
  } cases[] = {
      {FaultyServer::kServerError, 1, true, "KQZCC_WS_CREATED/1"},
      {FaultyServer::kTransport, 0, false, "KQZCC_MIDDLEWARE/3"},
  };
  for (const Case& c : cases) {
    TempFolder local;
    xptr<jzvcTestDB> db(new jzvcTestDB(true));
    db->open(xstring(local.path.c_str()));
    xptr<FaultyServer> server(new FaultyServer(db.get()));
    // The fault hits one call. That is why the second IsEmpty() below finds a working server
    // without any resetting.
    server->fail("getWSConnectionID", c.fault);
    xptr<kqzcc::ClientConnector> cc = connectorOn(server.get());
    cc->IsEmpty();
    // After the server's own error the connector tries createWS once. The database already holds
    // Default_WS, and its createWS answers null for a name it holds, so the attempt counts as a
    // success. A transport fault says nothing about the workspace and must not lead to a creation.
    EXPECT_EQ(server->calls("createWS"), c.creations);
    EXPECT_EQ(!cc->WSConnectionID().isEmpty(), c.checked);
    EXPECT_NE(reported(cc.get()).find(c.conflict), std::string::npos) << reported(cc.get());
    EXPECT_TRUE(cc->IsGood());
    // The next operation checks again and succeeds.
    cc->IsEmpty();
    EXPECT_FALSE(cc->WSConnectionID().isEmpty());
    // The count is unchanged by the second check, since this time the connection ID could be read
    // at the first try.
    EXPECT_EQ(server->calls("createWS"), c.creations);
  }
}

TEST_F(KqzctstConnector, RemoveAndUndoClearServerDocumentsOnlyAfterTheServerAgreed) {
  for (const char* method : {"wsEraseDocs", "wsUndoDocs"}) {
    SCOPED_TRACE(method);
    TempFolder local;
    xptr<jzvcTestDB> db(new jzvcTestDB(true));
    db->open(xstring(local.path.c_str()));
    xptr<FaultyServer> server(new FaultyServer(db.get()));
    xptr<kqzcc::ClientConnector> cc = connectorOn(server.get());
    xptr<kqzcc::NamingOperation> naming = cc->NmOp(nullptr);
    naming->addInstruction(xstring("a"), dict({{"JZVNumber", "N1"}, {"JZVName", "A"}, {"AuthoringApplication", "DROVIK"},
                                               {"ClassType", "Part"}}).get());
    ASSERT_TRUE(naming->doIt(false)) << codes(naming.get());
    KQZLWorkspaceDocuments* list = listOf(cc.get());
    KQZLDocument* a = list->findDocument(xstring("a"));
    ASSERT_NE(a, nullptr);
    KQZLSavingFile saving(list->owner());
    { std::ofstream(saving.path()) << "saved bytes"; }
    // The braces above close the stream, so the bytes are in the file before it is committed as
    // the contents of "a.prt". Together with recomputeState() this gives the server document a
    // local change that a premature clean-up would lose.
    ASSERT_TRUE(a->findItem(xstring("a.prt"), 0, true)->commitSaving(saving));
    a->recomputeState();
    ASSERT_TRUE(cc->NeedsUpload());

    // Repeats the same request for the three situations below. The method name decides between
    // Remove and Undo, and the same name is given to the FaultyServer, so the fault meets the call
    // that the action makes.
    auto run = [&] {
      return std::string(method) == "wsEraseDocs" ? cc->Remove(seq("a").get(), false, nullptr)
                                                  : cc->Undo(seq("a").get(), false, nullptr);
    };
    // Refused: nothing local is lost.
    server->refuse(method);
    // A refusal by the server comes back as the server's own code, DOC_LOCKED, while the
    // unreachable server below shows as KQZCC_MIDDLEWARE. In both cases NeedsUpload() must stay
    // true.
    xptr<kqzcc::ActionReport> refused = run();
    EXPECT_EQ(codes(refused.get()), "failed DOC_LOCKED");
    EXPECT_TRUE(cc->NeedsUpload()) << "the saved contents stay";
    // Unreachable: the same.
    server->fail(method, FaultyServer::kTransport);
    xptr<kqzcc::ActionReport> unreachable = run();
    EXPECT_EQ(codes(unreachable.get()), "failed KQZCC_MIDDLEWARE");
    EXPECT_TRUE(cc->NeedsUpload());
    // Agreed: cleared.
    xptr<kqzcc::ActionReport> agreed = run();
    // Checks IsOK() instead of a fixed text, because a successful Remove also reports
    // DXR_DOCS_REMOVED, as the log of session() shows.
    EXPECT_TRUE(agreed->IsOK()) << codes(agreed.get());
    EXPECT_FALSE(cc->NeedsUpload());
  }
}

TEST_F(KqzctstConnector, ALocalOnlyDocumentIsRemovedWithoutAskingTheServer) {
  TempFolder local;
  xptr<jzvcTestDB> db(new jzvcTestDB(true));
  db->open(xstring(local.path.c_str()));
  xptr<FaultyServer> server(new FaultyServer(db.get()));
  xptr<kqzcc::ClientConnector> cc = connectorOn(server.get());
  ASSERT_TRUE(cc->IsEmpty());
  KQZLWorkspaceDocuments* list = listOf(cc.get());
  // The null ObjID is what makes this document local: no server record belongs to it. It is handed
  // to the list, and the test does not delete it.
  auto* doc = new KQZLDocument(list->owner(), xstring("mine"), xstring());
  list->addDocument(doc);
  ASSERT_TRUE(cc->hasDocument("mine"));
  EXPECT_EQ(text(cc->newDocuments(false)->get(0)), "mine");
  xptr<kqzcc::ActionReport> r = cc->Remove(seq("mine").get(), false, nullptr);
  EXPECT_TRUE(r->IsOK()) << codes(r.get());
  EXPECT_FALSE(cc->hasDocument("mine"));
  // The count is taken at the server, so it catches a request even if the action's report hides
  // it.
  EXPECT_EQ(server->calls("wsEraseDocs"), 0);
  xptr<stringseq> modified = r->Modifications();
  ASSERT_TRUE(modified);
  EXPECT_EQ(modified->count(), 1);
  // A name that is not in the list: nothing is sent.
  xptr<kqzcc::ActionReport> missing = cc->Remove(seq("nothing").get(), false, nullptr);
  EXPECT_EQ(codes(missing.get()), "failed KQZCC_NOT_FOUND");
  EXPECT_EQ(server->calls("wsEraseDocs"), 0);
}

// Keeps a missing sequence apart from an empty one: "(null)" against "[]". Two names come out as
// "[a b]".
std::string seqText(stringseq* s) {
  if (s == nullptr) return "(null)";
  std::string out = "[";
  for (xint i = 0; i < s->count(); ++i) out += (i ? " " : "") + text(s->get(i));
  return out + "]";
}

std::string docText(kqzcc::Document* d) { return d == nullptr ? "(null)" : text(d->ModelName()); }

// Serves the different document sequences, which need to offer just getarraysize() and get(). A
// null element shows as "(null)" instead of being followed.
template <class S>
std::string docsText(S* s) {
  if (s == nullptr) return "(null)";
  std::string out = "[";
  for (xint i = 0; i < s->getarraysize(); ++i) out += (i ? " " : "") + docText(s->get(i).get());
  return out + "]";
}

// Each operation of the interface once, in dispatch order, on a workspace
// that session() has filled; the texts answered are road-independent.
std::vector<std::string> everyOperation(kqzcc::ClientConnector* cc, bool* objIDsDiffer) {
  std::vector<std::string> out;
  auto b = [](bool v) { return std::string(v ? "true" : "false"); };
  // Adds one line per operation, so a difference between the roads can be reported with the
  // operation's name. Values that depend on the road or the folder, such as ids, addresses and
  // paths, are reduced to true or false before they get here.
  auto say = [&](const char* op, const std::string& v) { out.push_back(std::string(op) + ": " + v); };
  // "a" must be in the workspace at this point, as the result is used without a check. The flag on
  // the next line becomes true when the document has no ObjID; no two ids are compared.
  const xstring aID = cc->getDocument("a", false)->ObjID();
  *objIDsDiffer = aID.isNull();
  say("keepCache", b(cc->keepCache()));
  say("listAvailableWorkspaces", seqText(cc->listAvailableWorkspaces().get()));
  // Comparing the count with 0 leaves a plain "1" in the log, so the line records that a list was
  // answered and not how long it is.
  say("supportedNDTypes", std::to_string(cc->supportedNDTypes(true)->count() >= 0));
  say("assignWorkspaceName", b(cc->assignWorkspaceName("other")));
  say("ServerURL", b(!cc->ServerURL().isEmpty()));
  say("LocalCacheDirectory", b(!cc->LocalCacheDirectory().equalsNarrow("???")));
  say("WSName", text(cc->WSName()));
  say("WSObject", b(static_cast<bool>(cc->WSObject())));
  const std::string id = text(cc->WSConnectionID());
  say("WSConnectionID", b(id.find("working=\"on\"") != std::string::npos));
  say("WSServerConnectionID", b(text(cc->WSServerConnectionID()) == id));
  cc->setDownloadPreferredLocations(seq("replica").get());
  say("DownloadPreferredLocations", seqText(cc->DownloadPreferredLocations().get()));
  say("CachingLevel", std::to_string(cc->CachingLevel()));
  say("CanBeDisconnected", b(cc->CanBeDisconnected()));
  cc->setUploadMode(kqzcc::kqzccUploadExplicitly);
  say("UploadMode", std::to_string(cc->UploadMode()));
  say("UploadPeriod", std::to_string(cc->UploadPeriod()));
  say("FlexibleSavingMode", b(cc->FlexibleSavingMode()));
  say("MaxCacheSize", std::to_string(cc->MaxCacheSize()));
  say("CurCacheSize", std::to_string(cc->CurCacheSize()));
  say("CurSavedSize", std::to_string(cc->CurSavedSize()));
  cc->setIsGood(true);
  say("IsGood", b(cc->IsGood()));
  cc->setIsConnected(true);
  say("IsConnected", b(cc->IsConnected()));
  say("IsParallelEvaluationOn", b(cc->IsParallelEvaluationOn()));
  cc->setWSControlState(kqzcc::kqzccWSControlNormal);
  say("WSControlState", std::to_string(cc->WSControlState()));
  cc->setNDTypesOnDownload(seq("ND_MODEL_R09").get());
  say("NDTypesOnDownload", seqText(cc->NDTypesOnDownload().get()));
  say("isBusy", b(cc->isBusy()));
  cc->setListenerOfActions(nullptr);
  say("ListenerOfActions", b(static_cast<bool>(cc->ListenerOfActions())));
  cc->setListenerOfCriticalEvents(nullptr);
  say("ListenerOfCriticalEvents", b(static_cast<bool>(cc->ListenerOfCriticalEvents())));
  cc->setTranslatorOfMessages(nullptr);
  say("TranslatorOfMessages", b(static_cast<bool>(cc->TranslatorOfMessages())));
  say("NamingNoticePool", std::to_string(cc->NamingNoticePool()->Size()));
  cc->setServerTopDirectoryMap("/");
  say("ServerTopDirectoryMap", text(cc->ServerTopDirectoryMap()));
  xptr<kqzcc::ActionReport> r = cc->DBStatus(nullptr, false, nullptr);
  // The report is recorded and then fetched back by its own ActionID, so the answer does not
  // depend on which other actions have finished before.
  cc->recordActionReport(r.get());
  say("takeFinishedAction", text(cc->takeFinishedAction(r->ActionID())->ActionName()));
  say("ActionsCurrentInfo", b(static_cast<bool>(cc->ActionsCurrentInfo())));
  say("reloadDocuments", b(cc->reloadDocuments(seq("a").get())));
  say("claimWorkspace", b(cc->claimWorkspace()));
  say("hasDocument", b(cc->hasDocument("a")));
  // Tries the bare name, one and two folders in front of it, and a path without any name, and
  // joins the four answers into one text.
  say("hasDocumentAtPath", b(cc->hasDocumentAtPath("a")) + b(cc->hasDocumentAtPath("x/a")) +
                               b(cc->hasDocumentAtPath("x/y/a")) + b(cc->hasDocumentAtPath("//")));
  say("hasDocumentWithObjID", b(cc->hasDocumentWithObjID(aID.narrowText())));
  say("getDocument", docText(cc->getDocument("a", true).get()) + b(cc->getDocument("a", true)->PropertiesProvided()));
  say("getDocumentAtPath", docText(cc->getDocumentAtPath("a", false).get()));
  say("getDocumentWithObjID", docText(cc->getDocumentWithObjID(aID.narrowText(), false).get()));
  say("getDocuments", docsText(cc->getDocuments(false, true, true).get()));
  say("setTargetFolder", b(cc->setTargetFolder("a", "/User")) + b(cc->setTargetFolder("nothing", "/User")));
  say("allDocuments", seqText(cc->allDocuments().get()));
  say("newDocuments", seqText(cc->newDocuments(false).get()));
  say("privateDocuments", seqText(cc->privateDocuments().get()));
  say("DocsForCheckin", seqText(cc->DocsForCheckin().get()));
  say("DocsForDownload", seqText(cc->DocsForDownload().get()));
  say("DocsForUpload", seqText(cc->DocsForUpload().get()));
  say("DocsForUpdate", seqText(cc->DocsForUpdate().get()));
  say("DocsForClearLocal", seqText(cc->DocsForClearLocal().get()));
  say("DocsForRemove", seqText(cc->DocsForRemove().get()));
  say("DocsForMakeEditable", seqText(cc->DocsForMakeEditable().get()));
  say("instancesOfGeneric", seqText(cc->instancesOfGeneric("a").get()));
  say("Needs", b(cc->NeedsDownload()) + b(cc->NeedsUpload()) + b(cc->NeedsCheckin()) + b(cc->NeedsMerge()) +
                   b(cc->NeedsMakeEditable()));
  say("IsEmpty", b(cc->IsEmpty()));
  say("getItemInfos", b(static_cast<bool>(cc->getItemInfos(cc->getDocument("a", false).get()))));
  // Carried out without any document added, to see how an empty operation is answered; the NmOp
  // further down is treated the same way.
  xptr<kqzcc::Adder> adder = cc->Add(kqzcc::kqzccDependencyNo, false, nullptr);
  say("Add", b(adder->doIt(false)));
  say("Read", b(static_cast<bool>(cc->Read(false, nullptr))));
  say("Save", b(static_cast<bool>(cc->Save(nullptr, nullptr))));
  xptr<kqzcc::NamingOperation> naming = cc->NmOp(nullptr);
  say("NmOp", b(naming->doIt(false)));
  say("Update", codes(cc->Update(seq("a").get(), kqzcc::kqzccDependencyNo, false, false, nullptr).get()));
  say("MakeEditable", codes(cc->MakeEditable(seq("a").get(), false, nullptr).get()));
  say("ModForPrivate", codes(cc->ModForPrivate(seq("a").get(), nullptr).get()));
  say("Checkin", codes(cc->Checkin(seq("a").get(), false, nullptr, nullptr).get()));
  say("Download", b(static_cast<bool>(cc->Download(nullptr, false, nullptr))));
  say("Upload", b(static_cast<bool>(cc->Upload(nullptr, false, nullptr))));
  say("DBStatus", codes(cc->DBStatus(seq("a").get(), false, nullptr).get()) + " " +
                      b(cc->getDocument("a", false)->IsUpToDate()));
  say("ClearCached", codes(cc->ClearCached(nullptr, false, nullptr).get()));
  say("ClearLocal", codes(cc->ClearLocal(seq("a").get(), false, nullptr).get()));
  xptr<kqzcc::JZVFolderInfo> user = cc->folderInfo("/User", false);
  say("folderInfo", user ? text(user->Name()) + "@" + text(user->Location()) : "(null)");
  say("findInFolder", b(static_cast<bool>(cc->findInFolder("/User", "a", false))));
  say("folderContents", std::to_string(cc->folderContents("\\User\\", true)->getarraysize()));
  cc->flushServerInfo();
  // The known id stands between two unknown ones, so the answer shows whether unknown ids are
  // skipped without spoiling or shifting the known one.
  xptr<stringseq> ids(stringseq::create());
  ids->append(xstring("no-such-id"));
  ids->append(aID);
  ids->append(xstring("nor-this"));
  say("documentsByObjID", docsText(cc->documentsByObjID(ids.get(), false, false).get()));
  say("documentByObjID", docText(cc->documentByObjID(aID.narrowText(), true, false).get()));
  say("findDocumentIterations", docsText(cc->findDocumentIterations(seq("a").get(), nullptr).get()));
  say("findDocumentIteration", docText(cc->findDocumentIteration("a", nullptr).get()));
  const xstring key = cc->unikeyByObjID(aID.narrowText());
  say("unikeyByObjID", b(!key.isNull()));
  // The key itself belongs to one database and is not logged. Turning it back into the ObjID
  // proves the pair of calls on either road.
  say("objIDByUnikey", b(sameText(cc->objIDByUnikey(key.narrowText()), aID)));
  say("Undo", codes(cc->Undo(seq("a").get(), false, nullptr).get()));
  say("Remove", codes(cc->Remove(seq("a").get(), false, nullptr).get()));
  // Has to stay last, as actions are refused after the shut-down. The line below records how a
  // listing and an action answer in that state.
  cc->shutDown();
  say("shutDown", b(cc->IsEmpty()) + " " + codes(cc->DBStatus(nullptr, false, nullptr).get()));
  return out;
}

TEST_F(KqzctstConnector, EveryOperationAnswersAlikeOnBothRoads) {
  TempFolder local, served;
  xptr<jzvcTestDB> db(new jzvcTestDB(true));
  db->open(xstring(local.path.c_str()));
  std::vector<std::string> here, there;
  bool differ = false;
  {
    xptr<kqzcc::ClientConnector> cc = connectorOn(db.get());
    // Leaves "a" checked in and in "/User", the state that everyOperation() starts from. Its log
    // is not needed here, as another test compares it.
    session(cc.get());
    here = everyOperation(cc.get(), &differ);
  }
  sttest::ZomServer server({"--imitation", served.path});
  ASSERT_TRUE(server.ok());
  xptr<jzvc::JZV> remote = workspaceProxy(server);
  {
    xptr<kqzcc::ClientConnector> cc = kqzcc_create_client_connector(
        104857600, nullptr, remote, "Default_WS", kqzcc::kqzccCachingWhole, kqzcc::kqzccUploadOnSave, 360,
        server.url().c_str(), false, false, false);
    session(cc.get());
    there = everyOperation(cc.get(), &differ);
  }
  EXPECT_FALSE(differ);
  // An ASSERT, because the loop below indexes both lists with one counter and would run past the
  // shorter one.
  ASSERT_EQ(here.size(), there.size());
  for (size_t i = 0; i < here.size(); ++i) EXPECT_EQ(there[i], here[i]);
  if (std::getenv("SHOW"))
    for (const std::string& line : here) std::printf("%s\n", line.c_str());
}

// Two clients (two cache folders, so two identities) in one workspace:
// the second is asked about the first's identity, and the first learns at
// its next publication that the workspace has another client now.
TEST_F(KqzctstConnector, TwoClientsInOneWorkspaceLearnOfEachOther) {
  TempFolder local;
  xptr<jzvcTestDB> db(new jzvcTestDB(true));
  db->open(xstring(local.path.c_str()));
  xptr<jzvc::WS> ws(new jzvc::WS_i("Default_WS"));
  auto make = [&](const char* serverName, Listener* listener) {
    xptr<kqzcc::ClientConnector> cc = kqzcc_create_client_connector(
        104857600, nullptr, xptr<jzvc::JZV>(db.get()), "Default_WS", kqzcc::kqzccCachingWhole,
        kqzcc::kqzccUploadOnSave, 360, serverName, false, false, false);
    cc->setListenerOfCriticalEvents(listener);
    return cc;
  };
  // Both are told to go on when asked, so the workspace passes back and forth and the counters
  // show who had to ask.
  xptr<Listener> first(new Listener("IGNORE")), second(new Listener("IGNORE"));
  xptr<kqzcc::ClientConnector> one = make("http:/0-IMMITATION", first.get());
  xptr<kqzcc::ClientConnector> two = make("http:/0-IMMITATION-2", second.get());
  // The database holds no ID yet, so the first client writes its own unasked. The second client
  // then finds that text and has to ask once before it replaces it.
  one->IsEmpty();
  EXPECT_EQ(first->asked, 0);
  const std::string idOne = text(db->getWSConnectionID(ws));
  EXPECT_EQ(idOne, text(one->WSConnectionID()));
  two->IsEmpty();
  EXPECT_EQ(second->asked, 1);
  const std::string idTwo = text(db->getWSConnectionID(ws));
  EXPECT_EQ(idTwo, text(two->WSConnectionID()));
  EXPECT_NE(idOne, idTwo);
  // The first client's next publication finds another text than its own,
  // asks, and (told to go on) takes the workspace back.
  EXPECT_TRUE(one->claimWorkspace());
  EXPECT_EQ(first->asked, 1);
  EXPECT_NE(reported(one.get()).find("KQZCC_WS_CONNECT/2"), std::string::npos) << reported(one.get());
  EXPECT_EQ(text(db->getWSConnectionID(ws)), idOne);
  // Told to stop checking, the second leaves the server's text alone.
  second->answer = "NOCHECK";
  // claimWorkspace() still answers true although nothing is written: "NOCHECK" gives up the check,
  // not the connector. The count of 2 is the question at its first check plus this one.
  EXPECT_TRUE(two->claimWorkspace());
  EXPECT_EQ(second->asked, 2);
  EXPECT_EQ(text(db->getWSConnectionID(ws)), idOne);
}

TEST_F(KqzctstConnector, FolderListingsAreKeptUntilPropertiesAreNeededOrFlushed) {
  TempFolder local;
  xptr<jzvcTestDB> db(new jzvcTestDB(true));
  db->open(xstring(local.path.c_str()));
  xptr<FaultyServer> server(new FaultyServer(db.get()));
  xptr<kqzcc::ClientConnector> cc = connectorOn(server.get());
  session(cc.get());
  // session() may already have asked for folders, so the counts below are taken relative to this
  // number.
  const int before = server->calls("getFolderInfo");
  // Gives -1 for a missing listing, which keeps it apart from an empty folder's 0.
  auto listed = [&](const char* path, bool properties) {
    xptr<kqzcc::SeqJZVObj> l = cc->folderContents(path, properties);
    return l ? l->getarraysize() : -1;
  };
  const xint count = listed("/User", false);
  EXPECT_GT(count, 0);
  EXPECT_EQ(listed("\\User\\", false), count) << "backslashes and a trailing one name the same folder";
  EXPECT_EQ(server->calls("getFolderInfo"), before + 1);
  const bool provided = cc->folderContents("/User", false)->get(0)->PropertiesProvided();
  // If the first listing already brought the properties, asking for them costs no further call; if
  // not, it costs one. With provided false the total after the next listing is before + 1 + 1 =
  // before + 2, and with provided true it stays at before + 1.
  const int again = provided ? 0 : 1;
  EXPECT_EQ(listed("/User", true), count);
  EXPECT_EQ(server->calls("getFolderInfo"), before + 1 + again) << "only a listing without properties is asked again";
  EXPECT_EQ(listed("/User", false), count);
  // A listing that has properties also serves a request that does not need them, so the count
  // stands still.
  EXPECT_EQ(server->calls("getFolderInfo"), before + 1 + again);
  xptr<kqzcc::JZVObj> a = cc->findInFolder("/User", "a", false);
  ASSERT_TRUE(a);
  EXPECT_TRUE(kqzcc::Document::_narrow(a.get()) != nullptr);
  EXPECT_TRUE(cc->folderInfo("", false)) << "the root";
  EXPECT_EQ(server->calls("getTopProperties"), 1);
  // "//" is not taken as another spelling of the root, unlike the empty path above.
  EXPECT_FALSE(cc->folderInfo("//", false));
  cc->flushServerInfo();
  EXPECT_EQ(listed("/User", false), count);
  // One more than before the flush: the flush itself asks nothing, the next listing does.
  EXPECT_EQ(server->calls("getFolderInfo"), before + 2 + again) << "flushed listings are fetched again";
  EXPECT_TRUE(cc->folderInfo("", false));
  EXPECT_EQ(server->calls("getTopProperties"), 1) << "the root listing stays";
  // A document of the common space found by ObjID, its items through the
  // record behind it; unknown ids around it are left out.
  xptr<kqzcc::Document> d(kqzcc::Document::_narrow(a.get()));
  xptr<stringseq> ids(stringseq::create());
  ids->append(xstring("unknown-1"));
  ids->append(d->ObjID());
  ids->append(xstring("unknown-2"));
  xptr<kqzcc::SeqDocument> found = cc->documentsByObjID(ids.get(), false, false);
  ASSERT_TRUE(found);
  // Three ids go in and one document comes out, so the result is shorter than the request and its
  // positions do not match those of the ids.
  ASSERT_EQ(found->getarraysize(), 1);
  EXPECT_TRUE(sameText(found->get(0)->ObjID(), d->ObjID()));
  EXPECT_TRUE(cc->getItemInfos(d.get()));
}

TEST_F(KqzctstConnector, LocalActionsAndDatabaseStatesListTheirModifications) {
  TempFolder local;
  xptr<jzvcTestDB> db(new jzvcTestDB(true));
  db->open(xstring(local.path.c_str()));
  xptr<kqzcc::ClientConnector> cc = connectorOn(db.get());
  session(cc.get());  // "a" checked in: on the server, read-only
  auto mods = [](kqzcc::ActionReport* r) { return seqText(r->Modifications().get()); };
  xptr<kqzcc::ActionReport> status = cc->DBStatus(nullptr, false, nullptr);
  EXPECT_EQ(codes(status.get()), "ok");
  EXPECT_EQ(mods(status.get()), "[a]");
  // The two lists speak different languages: Modifications() gives model names, AppliedDocs()
  // gives ObjIDs.
  EXPECT_EQ(seqText(status->AppliedDocs().get()), "[" + text(cc->getDocument("a", false)->ObjID()) + "]");
  EXPECT_TRUE(cc->getDocument("a", false)->IsUpToDate());
  xptr<kqzcc::ActionReport> mine = cc->ModForPrivate(seq("a").get(), nullptr);
  EXPECT_EQ(codes(mine.get()), "ok");
  EXPECT_EQ(mods(mine.get()), "[a]");
  EXPECT_EQ(seqText(cc->privateDocuments().get()), "[a]");
  EXPECT_TRUE(cc->getDocument("a", false)->IsModifiedForPrivate());
  // A repeated call is refused, since "a" is already private. The general code comes first and the
  // reason after it.
  EXPECT_EQ(codes(cc->ModForPrivate(seq("a").get(), nullptr).get()), "failed KQZCC_NOT_SATISFY KQZL_DOC_IS_PRIVATE");
  EXPECT_EQ(codes(cc->ClearCached(nullptr, false, nullptr).get()), "ok");
  EXPECT_EQ(codes(cc->MakeEditable(seq("a").get(), false, nullptr).get()), "ok");
  EXPECT_TRUE(cc->getDocument("a", false)->IsModifiable());
  EXPECT_EQ(codes(cc->MakeEditable(nullptr, false, nullptr).get()), "ok") << "nothing qualifies: nothing sent";
  xptr<kqzcc::ActionReport> undo = cc->Undo(seq("a").get(), false, nullptr);
  EXPECT_TRUE(undo->IsOK()) << codes(undo.get());
  xptr<kqzcc::ActionReport> clear = cc->ClearLocal(seq("a").get(), false, nullptr);
  EXPECT_EQ(codes(clear.get()), "ok");
  EXPECT_EQ(codes(cc->Update(seq("zz").get(), kqzcc::kqzccDependencyAll, false, false, nullptr).get()),
            "failed KQZCC_NOT_FOUND");
}

TEST_F(KqzctstConnector, SettingsOfAFreshConnectorAndAnUntouchedEnd) {
  TempFolder local;
  xptr<jzvcTestDB> db(new jzvcTestDB(true));
  db->open(xstring(local.path.c_str()));
  xptr<FaultyServer> server(new FaultyServer(db.get()));
  {
    // Starts with no workspace name, no caching and periodic upload. The mode comes out as
    // kqzccUploadOnSave at creation, while the setter further down keeps the same periodic value
    // as given.
    xptr<kqzcc::ClientConnector> cc = kqzcc_create_client_connector(
        -1, nullptr, xptr<jzvc::JZV>(server.get()), nullptr, kqzcc::kqzccCachingNo, kqzcc::kqzccUploadPeriodically,
        17, "http:/0-IMMITATION", false, true, false);
    EXPECT_EQ(cc->UploadMode(), kqzcc::kqzccUploadOnSave);
    EXPECT_FALSE(cc->CanBeDisconnected());
    EXPECT_EQ(cc->UploadPeriod(), 17);
    EXPECT_TRUE(cc->FlexibleSavingMode());
    EXPECT_EQ(cc->WSControlState(), kqzcc::kqzccWSControlNormal);
    EXPECT_EQ(text(cc->WSConnectionID()), "");
    EXPECT_EQ(text(cc->LocalCacheDirectory()), "???");
    EXPECT_FALSE(cc->IsConnected());
    EXPECT_EQ(text(cc->WSName()), "???");
    EXPECT_EQ(text(cc->ServerTopDirectoryMap()), "/");
    cc->setServerTopDirectoryMap("/top");
    EXPECT_EQ(text(cc->ServerTopDirectoryMap()), "/top");
    cc->setServerTopDirectoryMap("/");
    EXPECT_EQ(text(cc->ServerTopDirectoryMap()), "/");
    cc->setUploadMode(kqzcc::kqzccUploadPeriodically);
    EXPECT_EQ(cc->UploadMode(), kqzcc::kqzccUploadPeriodically) << "stored as given";
    EXPECT_EQ(cc->supportedNDTypes(true)->count(), 0);
    EXPECT_TRUE(cc->IsEmpty()) << "no workspace: the check fails";
    EXPECT_EQ(cc->DocsForUpload()->count(), 0);
    EXPECT_FALSE(cc->NeedsUpload());
    EXPECT_NE(reported(cc.get()).find("KQZCC_NOWS/3"), std::string::npos) << reported(cc.get());
    // A name can be given while there is none; the second attempt is refused and leaves "W1" in
    // place.
    EXPECT_TRUE(cc->assignWorkspaceName("W1"));
    EXPECT_FALSE(cc->assignWorkspaceName("W2"));
    EXPECT_EQ(text(cc->WSName()), "W1");
  }
  // Counted after the block has ended the connector, so requests made during its end would show up
  // here too.
  EXPECT_EQ(server->total(), 0) << "a connector whose cache was never used asks the server nothing";
  // Turned bad, then good again.
  xptr<kqzcc::ClientConnector> cc = connectorOn(server.get());
  cc->setIsGood(false);
  EXPECT_FALSE(cc->IsGood());
  EXPECT_NE(reported(cc.get()).find("KQZCC_BAD_SET/4"), std::string::npos) << reported(cc.get());
  EXPECT_NE(reported(cc.get()).find("KQZCC_BAD/3"), std::string::npos);
  EXPECT_TRUE(cc->IsEmpty());
  cc->setIsGood(true);
  EXPECT_TRUE(cc->IsGood());
  EXPECT_TRUE(cc->IsEmpty());
  EXPECT_TRUE(cc->IsConnected());
  // Off line: the cached lists still answer, server look-ups refuse.
  cc->setIsConnected(false);
  EXPECT_FALSE(cc->IsConnected());
  // Off line the list is still an object with a count of 0 and not null, so hosts can go on
  // reading it.
  EXPECT_EQ(cc->allDocuments()->count(), 0);
  EXPECT_FALSE(cc->reloadDocuments(nullptr));
  EXPECT_NE(reported(cc.get()).find("KQZCC_NO_CONNECTION/3"), std::string::npos);
  cc->shutDown();
  // A refused action still answers with a report. It has to be recognised by IsDone(), not by a
  // null.
  xptr<kqzcc::ActionReport> late = cc->ClearCached(nullptr, false, nullptr);
  EXPECT_FALSE(late->IsDone()) << "refused after shut-down";
}

// Through the loopback server: failed, cut and slow replies. A failed
// reading of the connection ID is no missing workspace; a slow reply is
// only slow.
TEST_F(KqzctstConnector, TheLoopbackServersFailedCutAndSlowReplies) {
  struct Case {
    std::vector<std::string> modes;
    bool checked;
  } cases[] = {
      {{"--status", "500"}, false},
      {{"--short-body"}, false},
      {{"--slow-body", "20"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modes[0]);
    TempFolder served;
    std::vector<std::string> modes = {"--imitation", served.path};
    // The fault options follow the two that start the database, so the same database is served and
    // just its replies change. The first option also names the case in the trace, so no case may
    // have an empty list.
    modes.insert(modes.end(), c.modes.begin(), c.modes.end());
    sttest::ZomServer server(modes);
    ASSERT_TRUE(server.ok());
    xptr<jzvc::JZV> remote = workspaceProxy(server);
    xptr<kqzcc::ClientConnector> cc = kqzcc_create_client_connector(
        104857600, nullptr, remote, "Default_WS", kqzcc::kqzccCachingWhole, kqzcc::kqzccUploadOnSave, 360,
        server.url().c_str(), false, false, false);
    EXPECT_TRUE(cc->IsEmpty());
    EXPECT_EQ(!cc->WSConnectionID().isEmpty(), c.checked);
    // The middleware conflict must be there exactly when the check failed. The slow reply has to
    // bring the ID and no conflict, the other two the conflict and no ID.
    EXPECT_EQ(reported(cc.get()).find("KQZCC_MIDDLEWARE/3") != std::string::npos, !c.checked) << reported(cc.get());
    // Holds for the three cases: a reply that fails or breaks off must not be mistaken for a
    // workspace the server lacks.
    EXPECT_EQ(reported(cc.get()).find("KQZCC_WS_CREATED"), std::string::npos);
    EXPECT_TRUE(cc->IsGood());
  }
}

// Host calls on four threads while actions run on the connector's worker
// (run under ThreadSanitizer in CI).
class KqzccThreadConnector : public KqzctstConnector {};

TEST_F(KqzccThreadConnector, HostCallsOnFourThreadsBesideTheWorker) {
  {
    TempFolder local;
    xptr<jzvcTestDB> db(new jzvcTestDB(true));
    db->open(xstring(local.path.c_str()));
    // The last argument turns parallel evaluation on, as the ASSERT below confirms; the other
    // connectors in these tests pass false and run their actions without the worker.
    xptr<kqzcc::ClientConnector> cc = kqzcc_create_client_connector(
        104857600, nullptr, xptr<jzvc::JZV>(db.get()), "Default_WS", kqzcc::kqzccCachingWhole,
        kqzcc::kqzccUploadOnSave, 360, "http:/0-IMMITATION", false, false, true);
    ASSERT_TRUE(cc->IsParallelEvaluationOn());
    session(cc.get());
    // Failures are counted in an atomic by the threads and judged once, after they have joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> hosts;
    for (int k = 0; k < 4; ++k) {
      // k is captured by value because the loop changes it while the threads run. The rest is
      // captured by reference, which holds because the threads are joined before cc, db and
      // failures go out of scope.
      hosts.emplace_back([&, k] {
        for (int i = 0; i < 12; ++i) {
          switch (k) {
            case 0:
              // No thread adds or removes a document, so the count must be 1 at each moment, even
              // while another thread changes the state of "a".
              if (cc->getDocuments(true, false, false)->getarraysize() != 1) ++failures;
              if (cc->allDocuments()->count() != 1) ++failures;
              cc->DocsForUpdate();
              cc->NeedsUpload();
              break;
            case 1: {
              // The true hands the action to the worker, so the report may be unfinished when the
              // call returns. IsDone() is therefore asked after waiting.
              xptr<kqzcc::ActionReport> r = cc->DBStatus(nullptr, true, nullptr);
              r->waitUntilDone();
              if (!r->IsDone()) ++failures;
              cc->ActionsCurrentInfo();
              cc->takeFinishedAction(-1);
              break;
            }
            case 2: {
              // Even rounds make "a" editable and odd rounds check it in. One thread does both, so
              // the pairs stay in order: round 0 makes editable, round 11 checks in. The test
              // demands that the action finishes, not that it succeeds.
              xptr<kqzcc::ActionReport> r = i % 2 ? cc->Checkin(seq("a").get(), true, nullptr, nullptr)
                                                  : cc->MakeEditable(seq("a").get(), true, nullptr);
              r->waitUntilDone();
              if (!r->IsDone()) ++failures;
              break;
            }
            case 3:
              // The answers are dropped on purpose of the test: these calls read and flush shared
              // state beside the worker, and what counts is that they can run at the same time.
              cc->folderContents("/User", false);
              cc->getDocument("a", true);
              cc->WSObject();
              cc->flushServerInfo();
              cc->WSConnectionID();
              break;
          }
        }
      });
    }
    for (std::thread& t : hosts) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(cc->IsGood());
    // Shut down explicitly while the database is still there and after the host threads have
    // ended, so no host call can meet a connector that is closing.
    cc->shutDown();
  }
}

}  // namespace
