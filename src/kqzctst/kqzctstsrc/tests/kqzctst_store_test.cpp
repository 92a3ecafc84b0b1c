// The imitation database's folder: the list files (one per workspace), reopening, the
// commit mark, damaged and missing files, failed saves, the folder lock,
// and check-ins killed at random points.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <cstdio>
#include <dirent.h>
#include <random>
#include <set>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "kqzctst_test_support.h"
#include "zaz/cipsoap/zazsoapcodec.h"
#include "zaz/cipstd/xexception.h"

using namespace kqzctsttest;

namespace {

const char kNewA[] = "name a JZVNumber=N1 JZVName=A AuthoringApplication=DROVIK ClassType=Part";

// The number of parse errors Xerces-C finds in the bytes (-1: a fatal one).
int xmlErrors(const std::string& bytes) {
  xercesc::XMLPlatformUtils::Initialize();
  int errors = 0;
  {
    xercesc::XercesDOMParser parser;
    parser.setDoNamespaces(true);
    xercesc::HandlerBase handler;
    parser.setErrorHandler(&handler);
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), "list");
    try {
      parser.parse(source);
      errors = static_cast<int>(parser.getErrorCount());
    } catch (...) {
      errors = -1;
    }
  }
  xercesc::XMLPlatformUtils::Terminate();
  return errors;
}

// The message of the native exception f raises, or "(nothing)".
template <class F>
std::string nativeRaised(F&& f) {
  try {
    f();
  } catch (xobject* e) {
    xrcptr held = xrcptr::adopting(e);
    ciplib::XNativeException* n = ciplib::XNativeException::_cast(e);
    return n ? text(n->StringRep()) : "(another exception)";
  }
  return "(nothing)";
}

// Content files in the folder that neither list names.
std::vector<std::string> unnamedContent(jzvcTestDB* db, const std::string& dir) {
  std::set<std::string> named;
  for (bool ws : {true, false}) {
    xptr<jzvc::SeqDXRDocInfo> l = db->docList(ws);
    for (xint i = 0; i < l->getarraysize(); ++i) {
      xptr<jzvc::SeqItem> items = l->get(i)->ContentItems();
      for (xint k = 0; items && k < items->getarraysize(); ++k)
        if (!items->get(k)->ContentID().isNull()) named.insert(text(items->get(k)->ContentID()));
    }
  }
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  while (d != nullptr && (errno = 0, true)) {
    dirent* e = ::readdir(d);
    if (e == nullptr) break;
    const std::string n = e->d_name;
    if (n.rfind("kqzctst", 0) == 0 && named.count(n) == 0) out.push_back(n);
  }
  if (d != nullptr) ::closedir(d);
  return out;
}

class KqzctstStore : public ::testing::Test {
 protected:
  xptr<jzvcTestDB> openDB() {
    xptr<jzvcTestDB> db(new jzvcTestDB(true));
    db->open(xstring(folder.path.c_str()));
    return db;
  }
  // Both lists as short texts.
  static std::string state(jzvcTestDB* db) {
    return summary(db->docList(true).get()) + " | " + summary(db->docList(false).get());
  }
  void run(jzvcTestDB* db, const char* line, const char* fails = "") {
    EXPECT_EQ(failures(Runner(db).run(line).get()), fails) << line;
  }
  // "a" saved in Default_WS, the workspace B made and "b" saved there: a
  // runner in B.
  Runner twoWorkspaces(jzvcTestDB* db) {
    run(db, "save a 1:a");
    EXPECT_FALSE(db->createWS(xptr<jzvc::WS>(new jzvc::WS_i("B"))));
    Runner inB(db);
    inB.in("B");
    EXPECT_EQ(failures(inB.run("save b 1:b").get()), "");
    return inB;
  }

  TempFolder folder;
};

TEST_F(KqzctstStore, FilesAppearWithTheFirstSuccessfulOperation) {
  xptr<jzvcTestDB> db = openDB();
  EXPECT_TRUE(fileExists(folder.db()));
  run(db.get(), "erase nothing", "JZVCTST_MDL_NOT_FOUND:nothing");
  EXPECT_FALSE(fileExists(folder.db() + "/.inside"));
  EXPECT_FALSE(fileExists(folder.db() + "/.outside"));
  run(db.get(), kNewA);
  EXPECT_TRUE(fileExists(folder.db() + "/.inside"));
  EXPECT_TRUE(fileExists(folder.db() + "/.outside"));
  for (const char* temp : {"/.inside.new", "/.outside.new", "/.commit", "/.commit.new"}) {
    EXPECT_FALSE(fileExists(folder.db() + temp)) << temp;
  }
}

TEST_F(KqzctstStore, ListsParseAndReopenAnswersTheSame) {
  std::string before, inside, outside;
  int32_t highest = 0;
  {
    xptr<jzvcTestDB> db = openDB();
    run(db.get(), kNewA);
    run(db.get(), "checkin a->/User");
    run(db.get(), "erase a", "DXR_DOCS_REMOVED:a");
    run(db.get(), "add CADName=a co");
    run(db.get(), "save p 1:s1 1:s2");
    before = state(db.get());
    for (bool ws : {true, false}) {
      xptr<jzvc::SeqDXRDocInfo> l = db->docList(ws);
      for (xint i = 0; i < l->getarraysize(); ++i) highest = std::max(highest, std::atoi(text(l->get(i)->ObjID()).c_str()));
    }
  }
  inside = readFile(folder.db() + "/.inside");
  outside = readFile(folder.db() + "/.outside");
  EXPECT_EQ(xmlErrors(inside), 0);
  EXPECT_EQ(xmlErrors(outside), 0);
  EXPECT_NE(inside.find("jzvc-DXRWSDocInfo"), std::string::npos);
  EXPECT_NE(outside.find("jzvc-DXRJZVDocInfo"), std::string::npos);

  xptr<jzvcTestDB> db = openDB();
  EXPECT_EQ(state(db.get()), before);
  EXPECT_EQ(state(db.get()), "a*1 p*0 | a:1@/User");
  EXPECT_EQ(itemsOf(wsDoc(db.get(), "p").get()), "1:s1 1:s2");
  xptr<jzvc::SeqObj> user = db->getFolderInfo("/User/", 1, nullptr, nullptr);
  ASSERT_TRUE(user);
  EXPECT_EQ(user->getarraysize(), 2);
  // Object ids go on above the highest stored one.
  EXPECT_GT(db->nextObjID(), highest);
  run(db.get(), "name n JZVNumber=NN JZVName=N AuthoringApplication=X ClassType=Y");
  EXPECT_GT(std::atoi(text(wsDoc(db.get(), "n")->ObjID()).c_str()), highest);
  // The transaction count starts again with the session.
  xptr<jzvc::Result> r = db->listWSDocInfo(nullptr, nullptr, 0);
  EXPECT_EQ(r->TransactionCount(), 2);
}

// A property value that documents repeat is read once and shared; every
// value reads as written.
TEST_F(KqzctstStore, ReopenedListsShareRepeatedValues) {
  {
    xptr<jzvcTestDB> db = openDB();
    run(db.get(), kNewA);
    run(db.get(), "name b JZVNumber=N2 JZVName=B AuthoringApplication=DROVIK ClassType=Part");
    run(db.get(), "name c JZVNumber=N3 JZVName=C AuthoringApplication=OTHER ClassType=Part");
  }
  xptr<jzvcTestDB> db = openDB();
  xstring app[3], name[3];
  const char* const kDocs[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) {
    xptr<stringdict> p = wsDoc(db.get(), kDocs[i])->Properties();
    ASSERT_TRUE(p) << kDocs[i];
    ASSERT_TRUE(p->get("AuthoringApplication", app[i]));
    ASSERT_TRUE(p->get("JZVName", name[i]));
  }
  EXPECT_EQ(text(app[0]), "DROVIK");
  EXPECT_EQ(text(app[1]), "DROVIK");
  EXPECT_EQ(text(app[2]), "OTHER");
  EXPECT_EQ(app[0].rep(), app[1].rep());
  EXPECT_NE(app[1].rep(), app[2].rep());
  EXPECT_EQ(text(name[0]) + text(name[1]) + text(name[2]), "ABC");
  // A shared value changed through one holder leaves the others alone.
  app[0].assignNarrow("CHANGED");
  xstring still;
  ASSERT_TRUE(wsDoc(db.get(), "b")->Properties()->get("AuthoringApplication", still));
  EXPECT_EQ(text(still), "DROVIK");
  EXPECT_EQ(text(app[1]), "DROVIK");
}

// The lists are the database's own files, read under their own cap: a
// database larger than one server answer opens whole.
TEST_F(KqzctstStore, ListsLargerThanAnAnswerReopenWhole) {
  std::string before;
  {
    xptr<jzvcTestDB> db = openDB();
    run(db.get(), kNewA);
    run(db.get(), "checkin a->/User");
    run(db.get(), "add CADName=a co");
    before = state(db.get());
  }
  const int64_t inside = static_cast<int64_t>(readFile(folder.db() + "/.inside").size());
  zazSetSoapReplyLimit(inside / 2);
  xptr<jzvcTestDB> db = openDB();
  zazSetSoapReplyLimit(0);
  EXPECT_EQ(state(db.get()), before);
  EXPECT_FALSE(fileExists(folder.db() + "/.inside.bad1"));
}

TEST_F(KqzctstStore, CommitMarkDecidesWhichPairIsCurrent) {
  std::string in1, out1, in2, out2;
  {
    xptr<jzvcTestDB> db = openDB();
    run(db.get(), kNewA);
    in1 = readFile(folder.db() + "/.inside");
    out1 = readFile(folder.db() + "/.outside");
    run(db.get(), "checkin a");
    run(db.get(), "erase a", "DXR_DOCS_REMOVED:a");
    in2 = readFile(folder.db() + "/.inside");
    out2 = readFile(folder.db() + "/.outside");
  }
  auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(folder.db() + name, std::ios::binary) << bytes;
  };
  struct Case {
    const char* name;
    bool mark;
    bool onlyInside;  // the save stopped after the first rename
    const char* expect;
  } cases[] = {
      {"no mark: the interrupted save never happened", false, false, "a*0 | "},
      {"a mark: the new pair is current", true, false, " | a:1@/Public1"},
      {"a mark, one rename done", true, true, " | a:1@/Public1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("/.inside", c.onlyInside ? in2 : in1);
    write("/.outside", out1);
    if (!c.onlyInside) write("/.inside.new", in2);
    write("/.outside.new", out2);
    if (c.mark) write("/.commit", "");
    xptr<jzvcTestDB> db = openDB();
    EXPECT_EQ(state(db.get()), c.expect);
    for (const char* temp : {"/.inside.new", "/.outside.new", "/.commit"}) {
      EXPECT_FALSE(fileExists(folder.db() + temp)) << temp;
    }
  }
}

TEST_F(KqzctstStore, DamagedOrMissingListsAreKeptAside) {
  struct Case {
    const char* name;
    const char* inside;   // null: the file is missing
    const char* outside;
  } cases[] = {
      {"outside missing", "keep", nullptr},
      {"inside torn", "<?xml version=\"1.0\"?>\n<SOAP-ENV:Envelope", "keep"},
      {"not a list", "<?xml version=\"1.0\"?><SOAP-ENV:Envelope><SOAP-ENV:Body><x xsi:type=\"xsd:int\">5</x>"
                     "</SOAP-ENV:Body></SOAP-ENV:Envelope>",
       "keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder f;
    std::string in, out;
    {
      xptr<jzvcTestDB> db(new jzvcTestDB(true));
      db->open(xstring(f.path.c_str()));
      run(db.get(), kNewA);
      in = readFile(f.db() + "/.inside");
      out = readFile(f.db() + "/.outside");
    }
    auto place = [&](const char* name, const char* what, const std::string& kept) {
      std::string path = f.db() + name;
      if (what == nullptr) ::unlink(path.c_str());
      else if (std::string(what) != "keep") std::ofstream(path, std::ios::binary) << what;
      return what == nullptr ? std::string() : std::string(what) == "keep" ? kept : std::string(what);
    };
    std::string in0 = place("/.inside", c.inside, in), out0 = place("/.outside", c.outside, out);
    ::setenv("ZEQ_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    xptr<jzvcTestDB> db(new jzvcTestDB(true));
    db->open(xstring(f.path.c_str()));
    std::string said = testing::internal::GetCapturedStderr();
    ::unsetenv("ZEQ_DEBUG");
    EXPECT_NE(said.find(";Database immitation assumed empty"), std::string::npos) << said;
    EXPECT_EQ(state(db.get()), " | ");
    run(db.get(), "name b JZVNumber=NB JZVName=B AuthoringApplication=X ClassType=Y");
    // What was there is kept under a numbered name, byte for byte.
    if (c.inside) {
      EXPECT_EQ(readFile(f.db() + "/.inside.bad1"), in0);
    }
    if (c.outside) {
      EXPECT_EQ(readFile(f.db() + "/.outside.bad1"), out0);
    }
    EXPECT_EQ(state(db.get()), "b*0 | ");
  }
}

// The names in the database folder that begin so.
std::vector<std::string> filesBeginning(const std::string& dir, const std::string& start) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  while (dirent* e = d != nullptr ? ::readdir(d) : nullptr)
    if (std::string(e->d_name).rfind(start, 0) == 0) out.push_back(e->d_name);
  if (d != nullptr) ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// Each workspace has its own documents, in a file of its own beside
// Default_WS's ".inside"; the database list is the one they share.
TEST_F(KqzctstStore, EachWorkspaceKeepsItsOwnDocuments) {
  const xptr<jzvc::WS> b(new jzvc::WS_i("B"));
  auto names = [](jzvcTestDB* db, jzvc::WS* ws) {
    std::string out;
    xptr<stringseq> n = db->listWSDocNames(xptr<jzvc::WS>(ws));
    for (xint i = 0; i < n->count(); ++i) out += (out.empty() ? "" : " ") + text(n->get(i));
    return out;
  };
  std::string objIDOfB;
  {
    xptr<jzvcTestDB> db = openDB();
    Runner inB = twoWorkspaces(db.get());
    EXPECT_EQ(failures(inB.run("name c JZVNumber=NC JZVName=C AuthoringApplication=X ClassType=Y").get()), "");
    // Another workspace's document is not there to act on.
    EXPECT_EQ(failures(inB.run("erase a").get()), "JZVCTST_MDL_NOT_FOUND:a");
    run(db.get(), "erase b", "JZVCTST_MDL_NOT_FOUND:b");
    EXPECT_EQ(names(db.get(), nullptr), "a");
    EXPECT_EQ(names(db.get(), b.get()), "b c");
    EXPECT_FALSE(db->lookupWSDoc(xstring("b")));
    ASSERT_TRUE(db->lookupWSDoc(xstring("b"), "B"));
    objIDOfB = text(db->lookupWSDoc(xstring("b"), "B")->ObjID());
    EXPECT_FALSE(db->lookupWSDoc(xstring("b"), "NoSuchWS"));
    // Object ids are the database's, whichever workspace holds them.
    EXPECT_TRUE(db->lookupByObjID(xstring(objIDOfB.c_str())));
    // Checked in from B, the iteration is in the database for everyone.
    EXPECT_EQ(failures(inB.run("checkin c->/User").get()), "");
    EXPECT_EQ(summary(db->docList(false).get()), "");
    xptr<jzvc::SeqObj> user = db->getFolderInfo("/User/", 0, nullptr, nullptr);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->getarraysize(), 2) << "the folder WS and c";
    bool raised = false;
    try {
      Runner(db.get()).in("NoSuchWS").run("save d 1:d");
    } catch (xobject* e) {
      xrcptr held = xrcptr::adopting(e);
      raised = jzvc::XJZVC::_cast(e) != nullptr;
    }
    EXPECT_TRUE(raised) << "a workspace the database lacks takes nothing";
  }
  // Default_WS's file holds its documents only, as it always has.
  EXPECT_EQ(readFile(folder.db() + "/.inside").find(">b<"), std::string::npos);
  const std::vector<std::string> own = filesBeginning(folder.db(), ".inside-");
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].size(), std::string(".inside-").size() + 16) << own[0];
  xptr<jzvcTestDB> db = openDB();
  EXPECT_EQ(state(db.get()), "a*0 | ");
  EXPECT_EQ(summary(db->docList(true, "B").get()), "b*0 c:1@/User");
  EXPECT_EQ(names(db.get(), b.get()), "b c");
  EXPECT_GT(db->nextObjID(), std::atoi(objIDOfB.c_str()));
}

// The database in one workspace's cache folder keeps that workspace's
// documents in ".inside", where they have always been.
TEST_F(KqzctstStore, TheHomeWorkspaceKeepsInside) {
  auto openHome = [&] {
    xptr<jzvcTestDB> db(new jzvcTestDB(true, "B"));
    db->open(xstring(folder.path.c_str()));
    return db;
  };
  {
    xptr<jzvcTestDB> db = openHome();
    twoWorkspaces(db.get());
  }
  EXPECT_NE(readFile(folder.db() + "/.inside").find(">b<"), std::string::npos);
  EXPECT_EQ(readFile(folder.db() + "/.inside").find(">a<"), std::string::npos);
  const std::vector<std::string> other = filesBeginning(folder.db(), ".inside-");
  ASSERT_EQ(other.size(), 1u);
  EXPECT_NE(readFile(folder.db() + "/" + other[0]).find(">a<"), std::string::npos);
  xptr<jzvcTestDB> db = openHome();
  EXPECT_EQ(summary(db->docList(true, "B").get()), "b*0");
  EXPECT_EQ(summary(db->docList(true).get()), "a*0");
}

// The commit mark decides for a workspace's list as for Default_WS's; a
// damaged one is kept aside and the other lists stay.
TEST_F(KqzctstStore, AWorkspaceListCommitsAndIsKeptAsideAlike) {
  std::string file, in1, out1, in2, out2;
  {
    xptr<jzvcTestDB> db = openDB();
    Runner inB = twoWorkspaces(db.get());
    file = "/" + filesBeginning(folder.db(), ".inside-").at(0);
    in1 = readFile(folder.db() + file);
    out1 = readFile(folder.db() + "/.outside");
    EXPECT_EQ(failures(inB.run("checkin b").get()), "");
    in2 = readFile(folder.db() + file);
    out2 = readFile(folder.db() + "/.outside");
  }
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(folder.db() + name, std::ios::binary) << bytes;
  };
  struct Case {
    const char* name;
    bool mark;
    const char* expect;  // B's list
  } cases[] = {
      {"no mark: the interrupted save never happened", false, "b*0"},
      {"a mark: the new pair is current", true, "b:1@/Public1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(file, in1);
    write("/.outside", out1);
    write(file + ".new", in2);
    write("/.outside.new", out2);
    if (c.mark) write("/.commit", "");
    xptr<jzvcTestDB> db = openDB();
    EXPECT_EQ(summary(db->docList(true, "B").get()), c.expect);
    EXPECT_EQ(summary(db->docList(true).get()), "a*0");
    for (const std::string& temp : {file + ".new", std::string("/.outside.new"), std::string("/.commit")})
      EXPECT_FALSE(fileExists(folder.db() + temp)) << temp;
  }
  write(file, "<?xml version=\"1.0\"?>\n<SOAP-ENV:Envelope");
  xptr<jzvcTestDB> db = openDB();
  EXPECT_EQ(summary(db->docList(true, "B").get()), "");
  EXPECT_EQ(summary(db->docList(true).get()), "a*0");
  EXPECT_EQ(readFile(folder.db() + file + ".bad1"), "<?xml version=\"1.0\"?>\n<SOAP-ENV:Envelope");
}

// A stored document: editable when location is null.
xptr<jzvc::DXRDocInfo> stored(const char* name, const char* iteration, const char* location, const char* id) {
  xptr<stringdict> p(stringdict::create());
  p->set("JZVNumber", xstring("N1"));
  p->set("Iteration", xstring(iteration));
  xptr<jzvc::SeqItem> items(jzvc::SeqItem::_create());
  if (location == nullptr) {
    return xptr<jzvc::DXRDocInfo>(new jzvc::DXRWSDocInfo_i(xstring(name), xstring(), xstring(id), xstring("c"),
                                                           xstring("0"), p, items, 0, 0));
  }
  return xptr<jzvc::DXRDocInfo>(new jzvc::DXRJZVDocInfo_i(xstring(name), xstring(), xstring(id), xstring("c"),
                                                          xstring("0"), p, items, xstring(location)));
}

// The latest iteration may be a read-only entry of the workspace list: an
// undo takes it from there, not from the database list at that index.
TEST_F(KqzctstStore, UndoTakesTheLatestFromTheListItIsIn) {
  ASSERT_EQ(::mkdir(folder.db().c_str(), 0700), 0);
  xptr<jzvc::SeqDXRDocInfo> ws(jzvc::SeqDXRDocInfo::_create()), dbDocs(jzvc::SeqDXRDocInfo::_create());
  ws->append(stored("a", "2", nullptr, "5"));
  ws->append(stored("a", "2", "/User", "4"));
  dbDocs->append(stored("a", "1", "/Public1", "3"));
  std::ofstream(folder.db() + "/.inside", std::ios::binary) << kqzctstListBytes(ws.get());
  std::ofstream(folder.db() + "/.outside", std::ios::binary) << kqzctstListBytes(dbDocs.get());
  xptr<jzvcTestDB> db = openDB();
  ASSERT_EQ(state(db.get()), "a*2 a:2@/User | a:1@/Public1");
  run(db.get(), "undo a");
  EXPECT_EQ(state(db.get()), "a:2@/User | a:1@/Public1");
}

TEST_F(KqzctstStore, FailedSaveIsUndoneAndRaised) {
  xptr<jzvcTestDB> db = openDB();
  run(db.get(), kNewA);
  std::string before = state(db.get());
  std::string in = readFile(folder.db() + "/.inside");
  // A directory where the temporary list goes: its write fails.
  ASSERT_EQ(::mkdir((folder.db() + "/.inside.new").c_str(), 0700), 0);
  testing::internal::CaptureStdout();
  std::string raised = nativeRaised([&] { Runner(db.get()).run("checkin a"); });
  std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(raised, "Failed to save the immitation database");
  EXPECT_EQ(said, "");
  EXPECT_EQ(state(db.get()), before);
  EXPECT_EQ(readFile(folder.db() + "/.inside"), in);
  ::rmdir((folder.db() + "/.inside.new").c_str());
  // The lock was given back: the next operation runs and saves.
  run(db.get(), "checkin a");
  EXPECT_EQ(state(db.get()), "a:1@/Public1 | ");
  db = nullptr;
  EXPECT_EQ(state(openDB().get()), "a:1@/Public1 | ");
}

TEST_F(KqzctstStore, NoCacheDirectoryRaises) {
  for (const char* dir : {"???", ""}) {
    SCOPED_TRACE(dir);
    xptr<jzvcTestDB> db(new jzvcTestDB(true));
    EXPECT_NE(nativeRaised([&] { db->open(xstring(dir)); }), "(nothing)");
    EXPECT_FALSE(fileExists("\?\?\?/DB"));
    // Every operation raises the same way, and no folder appears.
    EXPECT_NE(nativeRaised([&] { db->listWSDocNames(nullptr); }), "(nothing)");
  }
  xptr<jzvcTestDB> db(new jzvcTestDB(true));
  EXPECT_NE(nativeRaised([&] { db->wsUpdateDocs(nullptr, nullptr, 0, 0, nullptr); }), "(nothing)");
}

TEST_F(KqzctstStore, OneDatabasePerFolder) {
  xptr<jzvcTestDB> first = openDB();
  xptr<jzvcTestDB> second(new jzvcTestDB(true));
  EXPECT_NE(nativeRaised([&] { second->open(xstring(folder.path.c_str())); }), "(nothing)");
  // Another process is refused too.
  pid_t child = ::fork();
  if (child == 0) {
    xptr<jzvcTestDB> other(new jzvcTestDB(true));
    bool refused = nativeRaised([&] { other->open(xstring(folder.path.c_str())); }) != "(nothing)";
    ::_exit(refused ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  first = nullptr;
  EXPECT_EQ(nativeRaised([&] { second->open(xstring(folder.path.c_str())); }), "(nothing)");
}

// A child checks documents in, in a seeded loop, and writes the name of
// each check-in whose answer it got; the parent kills it at a random
// moment. Every reported check-in must be in the reopened folder, and the
// lists must read: no torn or half-made state.
TEST_F(KqzctstStore, OpeningRemovesContentNoListNames) {
  std::string named;
  {
    xptr<jzvcTestDB> db = openDB();
    run(db.get(), kNewA);
    run(db.get(), "save a 0:w");
    xptr<jzvc::SeqItem> items = wsDoc(db.get(), "a")->ContentItems();
    ASSERT_TRUE(items && items->getarraysize() == 1);
    named = folder.db() + "/" + text(items->get(0)->ContentID());
  }
  // The named content, and strays as a process killed between an upload
  // and its save leaves them.
  for (const std::string& file : {named, folder.db() + "/kqzctst0999", folder.db() + "/kqzctst0998-0123456789abcdef"}) {
    if (fileExists(file)) continue;
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr) << file;
    std::fputs("content", f);
    std::fclose(f);
  }
  xptr<jzvcTestDB> db = openDB();
  EXPECT_EQ(unnamedContent(db.get(), folder.db()), std::vector<std::string>{});
  EXPECT_FALSE(fileExists(folder.db() + "/kqzctst0999"));
  EXPECT_TRUE(fileExists(named));
  EXPECT_EQ(itemsOf(wsDoc(db.get(), "a").get()), "0:w");
}

TEST_F(KqzctstStore, KilledCheckInsLoseNothingAnswered) {
  unsigned seed = std::random_device()();
  if (const char* s = std::getenv("KQZCTST_SEED")) seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
  std::printf("kill test seed %u (KQZCTST_SEED)\n", seed);
  std::mt19937 rng(seed);
  int next = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    unsigned childSeed = rng();
    pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      std::mt19937 crng(childSeed);
      xptr<jzvcTestDB> db(new jzvcTestDB(true));
      db->open(xstring(folder.path.c_str()));
      Runner r(db.get());
      for (int i = next;; ++i) {
        std::string name = "d" + std::to_string(i);
        r.run("name " + name + " JZVNumber=N" + name + " JZVName=x AuthoringApplication=X ClassType=Y");
        if (crng() % 2) r.run("save " + name + " 0:w");
        xptr<jzvc::Result> done = r.run("checkin " + name);
        if (failures(done.get()) != "") ::_exit(2);
        std::string line = name + "\n";
        if (::write(fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(3);
      }
    }
    ::close(fds[1]);
    // The first answer comes first (a loaded machine starts the child
    // slowly), then the kill falls at a random point of the later ones.
    std::string reported;
    char buf[4096];
    pollfd p = {fds[0], POLLIN, 0};
    while (reported.find('\n') == std::string::npos && ::poll(&p, 1, 20000) == 1) {
      ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      reported.append(buf, static_cast<size_t>(n));
    }
    ::usleep(rng() % 30000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) reported.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    ASSERT_NE(reported.find('\n'), std::string::npos) << "no check-in was answered";

    ::setenv("ZEQ_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    xptr<jzvcTestDB> db = openDB();
    std::string said = testing::internal::GetCapturedStderr();
    ::unsetenv("ZEQ_DEBUG");
    EXPECT_EQ(said.find("assumed empty"), std::string::npos) << said;
    // The start after the kill removed content uploaded for a save that
    // never came.
    EXPECT_EQ(unnamedContent(db.get(), folder.db()), std::vector<std::string>{});
    for (const std::string& name : words(reported)) {
      xptr<jzvc::DXRDocInfo> d = wsDoc(db.get(), name.c_str());
      ASSERT_TRUE(d) << name;
      EXPECT_EQ(text(prop(d.get(), "Iteration")), "1") << name;
      EXPECT_EQ(jzvc::DXRWSDocInfo::_cast(d.get()), nullptr) << name;
    }
    // Whatever came after the last answer is one whole step: a new
    // document, or one with its items, or one checked in.
    xptr<jzvc::SeqDXRDocInfo> ws = db->docList(true);
    for (xint i = 0; i < ws->getarraysize(); ++i) {
      xptr<jzvc::DXRDocInfo> d = ws->get(i);
      EXPECT_EQ(text(d->ModelName()), "d" + std::to_string(i));
      std::string it = text(prop(d.get(), "Iteration"));
      EXPECT_TRUE(it == "0" || it == "1") << it;
    }
    next = ws->getarraysize();
    // A document made but not checked in by the killed child is checked
    // in now, so that the next child starts from a clean list.
    if (next > 0 && jzvc::DXRWSDocInfo::_cast(ws->get(next - 1).get()) != nullptr) {
      run(db.get(), ("checkin d" + std::to_string(next - 1)).c_str());
    }
  }
  EXPECT_GT(next, 0);
}

}  // namespace
