// The imitation database's workspace actions and queries as scripted tables
// over a fresh cache folder.
#include <gtest/gtest.h>

#include "kqzctst/kqzctstsrc/kqzctst_db.h"
#include "kqzctst_test_support.h"
#include "zaz/cipstd/xexception.h"

using namespace kqzctsttest;

namespace {

// One row of a scripted table: a command for the Runner and what must hold after it. A null list
// is skipped, while "" demands an empty one. Rows run against the same database, so each starts
// from the state the one before left.
struct Step {
  const char* cmd;
  const char* fails;  // the result's failures (see failures())
  // In a list, "a*1" is document a being worked on, based on iteration 1, and "a:1@/Public1" is
  // its checked-in iteration 1 in that folder. A document not yet checked in shows as "a*0".
  const char* ws;     // the lists afterwards (see summary()); null: not checked
  const char* db;
  // The default lets rows that do not care about contents stop after the fourth value.
  const char* items = nullptr;  // "name|kind:item ..." of a workspace document
};

class KqzctstOps : public ::testing::Test {
 protected:
  void SetUp() override {
    db = xptr<jzvcTestDB>(new jzvcTestDB(true));
    db->open(xstring(folder.path.c_str()));
  }

  // Gives the list in the same bytes the database writes to its file, which is what lets
  // runSteps() compare memory and file directly: .inside for the workspace, .outside for the rest.
  std::string serialized(bool workspace) { return kqzctstListBytes(db->docList(workspace).get()); }

  // Runs the steps in order; a step that fails (a conflict of severity 3)
  // must leave both lists and both files byte for byte as they were.
  void runSteps(const std::vector<Step>& steps) {
    Runner runner(db.get());
    for (const Step& s : steps) {
      SCOPED_TRACE(s.cmd);
      // Taken before every step, since a refused one must leave exactly this state behind and the
      // lists' summaries would not show a changed property.
      std::string ws0 = serialized(true), db0 = serialized(false);
      std::string in0 = readFile(folder.db() + "/.inside"), out0 = readFile(folder.db() + "/.outside");
      xptr<jzvc::Result> r = runner.run(s.cmd);
      ASSERT_TRUE(r);
      EXPECT_EQ(failures(r.get()), s.fails);
      // The number goes up by one for refused steps too. It is compared with the fixture's
      // counter, which starts at 1, so the first command must answer 2. A command run past
      // runSteps() would put the two out of step for the rows after it.
      EXPECT_EQ(r->TransactionCount(), ++count);
      // Codes that begin with JZVCTST_ refuse the whole step. DXR_DOCS_REMOVED is only a notice of
      // severity 1 beside a step that succeeded, so such a row takes the other branch.
      bool severe = std::string(s.fails).find("JZVCTST_") != std::string::npos;
      if (severe) {
        EXPECT_FALSE(r->UpdatedDocs());
        EXPECT_EQ(serialized(true), ws0);
        EXPECT_EQ(serialized(false), db0);
        EXPECT_EQ(readFile(folder.db() + "/.inside"), in0);
        EXPECT_EQ(readFile(folder.db() + "/.outside"), out0);
      } else {
        ASSERT_TRUE(r->UpdatedDocs());
        for (xint i = 0; i < r->UpdatedDocs()->getarraysize(); ++i) {
          // Updated documents come back without properties; a caller that needs them has to ask
          // with a query.
          EXPECT_FALSE(r->UpdatedDocs()->get(i)->Properties());
        }
        // Both files are written by the time the command returns, so memory and disk agree after
        // each successful step.
        EXPECT_EQ(readFile(folder.db() + "/.inside"), serialized(true));
        EXPECT_EQ(readFile(folder.db() + "/.outside"), serialized(false));
      }
      if (s.ws) {
        EXPECT_EQ(summary(db->docList(true).get()), s.ws);
      }
      if (s.db) {
        EXPECT_EQ(summary(db->docList(false).get()), s.db);
      }
      if (s.items) {
        // "p|1:s1 1:s2" has its bar at 1: the document is p and its items must read "1:s1 1:s2".
        std::string spec = s.items;
        size_t bar = spec.find('|');
        EXPECT_EQ(itemsOf(wsDoc(db.get(), spec.substr(0, bar).c_str()).get()), spec.substr(bar + 1));
      }
    }
  }

  TempFolder folder;
  xptr<jzvcTestDB> db;
  xint count = 1;
};

// These four attributes are the full set a new document needs without a template; NamingRules
// shows that leaving one out gives JZVCTST_ILLEGAL_INSTR.
const char kNewA[] = "name a JZVNumber=N1 JZVName=A AuthoringApplication=DROVIK ClassType=Part";

// The two lists divide the checked-in records: one held by the workspace is not in the database
// column, and an erase moves it there. Making a editable at 1 gives "a*1" and puts a:1 back in the
// database; checking in then makes a:2, while an undo returns the old record. Undoing a document
// that was not checked in yet removes it.
TEST_F(KqzctstOps, AddCheckInEraseUndo) {
  runSteps({
      {kNewA, "", "a*0", ""},
      {"checkin a", "", "a:1@/Public1", ""},
      {"checkin a", "JZVCTST_NOT_CHECKEDOUT:a", "a:1@/Public1", ""},
      {"erase a", "DXR_DOCS_REMOVED:a", "", "a:1@/Public1"},
      {"add CADName=a", "", "a:1@/Public1", ""},
      {"erase a", "DXR_DOCS_REMOVED:a", "", "a:1@/Public1"},
      {"add CADName=a co", "", "a*1", "a:1@/Public1"},
      {"add CADName=a co", "JZVCTST_VERSIONS:a", "a*1", "a:1@/Public1"},
      {"add ObjID=@ws:a co", "JZVCTST_ALREADY_CHECKOUT:a", "a*1", "a:1@/Public1"},
      {"add ObjID=@ws:a", "", "a*1", "a:1@/Public1"},
      {"checkin a->/User", "", "a:2@/User", "a:1@/Public1"},
      {"undo a", "JZVCTST_NOT_CHECKEDOUT:a", "a:2@/User", "a:1@/Public1"},
      {"edit a", "", "a*2", "a:1@/Public1 a:2@/User"},
      {"checkin a->/Nowhere", "JZVCTST_FOLDER:/Nowhere", "a*2", "a:1@/Public1 a:2@/User"},
      {"undo a", "", "a:2@/User", "a:1@/Public1"},
      {"add ObjID=999", "JZVCTST_OBJID_NOT_FOUND:999", "a:2@/User", "a:1@/Public1"},
      {"add Foo=bar", "JZVCTST_ILLEGAL_INSTR", nullptr, nullptr},
      {"add CADName=zz", "JZVCTST_MDL_NOT_FOUND:zz", nullptr, nullptr},
      {"add JZVNumber=N9", "JZVCTST_NUMBER_NOT_FOUND:N9", nullptr, nullptr},
      {"add JZVNumber=N1 Version=A.1 co", "JZVCTST_VERSIONS:a", "a:2@/User", "a:1@/Public1"},
      // ObjID wins over CADName.
      {"add ObjID=999 CADName=a", "JZVCTST_OBJID_NOT_FOUND:999", nullptr, nullptr},
      {"erase a", "DXR_DOCS_REMOVED:a", "", "a:1@/Public1 a:2@/User"},
      {"add ObjID=@a:1 co", "JZVCTST_NOT_LATEST:a", "", "a:1@/Public1 a:2@/User"},
      {"add CADName=a Version=A.1", "", "a:1@/Public1", "a:2@/User"},
      {"add CADName=a co", "JZVCTST_VERSIONS:a", "a:1@/Public1", "a:2@/User"},
      {"update a", "", "a:1@/Public1", "a:2@/User"},
      {"update a zz", "JZVCTST_MDL_NOT_FOUND:zz", nullptr, nullptr},
      // One unknown name keeps every other from going.
      {"erase a q r q", "JZVCTST_MDL_NOT_FOUND:q,r", "a:1@/Public1", "a:2@/User"},
      {"edit zz", "JZVCTST_MDL_NOT_FOUND:zz", nullptr, nullptr},
  });
}

// A number stays taken after its document has left the workspace, which is why N1 is refused for
// b. A name is not: a second a with number M2 is accepted, and from then on adding by the name a
// is ambiguous. The last row renames both records, the workspace's and the database's.
TEST_F(KqzctstOps, NamingRules) {
  runSteps({
      {kNewA, "", "a*0", ""},
      {"checkin a", "", "a:1@/Public1", ""},
      {"erase a", "DXR_DOCS_REMOVED:a", "", "a:1@/Public1"},
      {"name b JZVNumber=N1 JZVName=B AuthoringApplication=X ClassType=Y", "JZVCTST_NUMBER_RESERVED:N1", "", nullptr},
      {"name b JZVNumber=N2", "JZVCTST_ILLEGAL_INSTR", "", nullptr},
      {"name b JZVNumber=N2 JZVName=B", "JZVCTST_ILLEGAL_INSTR", "", nullptr},
      {"name b JZVNumber=N2 JZVName=B AuthoringApplication=X", "JZVCTST_ILLEGAL_INSTR", "", nullptr},
      {"name b JZVNumber=N2 JZVName=B TemplateDoc=a", "", "b*0", "a:1@/Public1"},
      {"name b2 JZVNumber=N3 JZVName=B TemplateDoc=zz", "JZVCTST_NO_MDL_NAME:zz", "b*0", nullptr},
      {"name b OldName=x", "JZVCTST_NAME_RESERVED:b", "b*0", nullptr},
      {"name c OldName=b", "", "c*0", "a:1@/Public1"},
      {"name d OldName=nothing", "JZVCTST_NO_MDL_NAME:nothing", "c*0", nullptr},
      {"name e", "JZVCTST_ILLEGAL_INSTR", "c*0", nullptr},
      {"undo c", "DXR_DOCS_REMOVED:c", "", "a:1@/Public1"},
      {"name a JZVNumber=M2 JZVName=A AuthoringApplication=X ClassType=Y", "", "a*0", "a:1@/Public1"},
      {"add CADName=a", "JZVCTST_MULTI_MODELNAME:a", "a*0", "a:1@/Public1"},
      {"name z OldName=a", "", "z*0", "z:1@/Public1"},
  });
  xptr<jzvc::DXRDocInfo> z = wsDoc(db.get(), "z");
  ASSERT_TRUE(z);
  // Two documents were named a before the renaming, with the numbers N1 and M2. The workspace must
  // still hold its own and not the stored one.
  EXPECT_EQ(text(prop(z.get(), "JZVNumber")), "M2");
}

// The generic of an added family member follows it into the workspace,
// read-only.
TEST_F(KqzctstOps, GenericFollowsItsInstance) {
  // Only inst is asked for in the last row. The workspace column shows the order of arrival, with
  // the generic after its member, and the empty database column shows that both were moved and not
  // copied.
  runSteps({
      {"save gen 0:w", "", "gen*0", ""},
      {"save inst@gen 0:w", "", "gen*0 inst*0", ""},
      {"checkin gen inst", "", "gen:1@/Public1 inst:1@/Public1", ""},
      {"erase gen inst", "DXR_DOCS_REMOVED:gen,inst", "", "gen:1@/Public1 inst:1@/Public1"},
      {"add CADName=inst", "", "inst:1@/Public1 gen:1@/Public1", ""},
  });
}

TEST_F(KqzctstOps, TemplateCopiesItsAttributes) {
  runSteps({
      {kNewA, "", "a*0", ""},
      {"checkin a", "", nullptr, nullptr},
      {"name b JZVNumber=N2 JZVName=B TemplateDoc=a", "", "a:1@/Public1 b*0", ""},
      // Lazily created documents have no ClassType: no template.
      {"save t 0:w", "", nullptr, nullptr},
      {"checkin t", "", nullptr, nullptr},
      {"name u JZVNumber=U1 JZVName=U TemplateDoc=t", "JZVCTST_ILLEGAL_INSTR", nullptr, nullptr},
  });
  // From the template come the application and the class type. Number and name are b's own, and
  // the counting starts anew at 0 and A.0 although a was at iteration 1 by then.
  xptr<jzvc::DXRDocInfo> b = wsDoc(db.get(), "b");
  ASSERT_TRUE(b);
  EXPECT_EQ(text(prop(b.get(), "AuthoringApplication")), "DROVIK");
  EXPECT_EQ(text(prop(b.get(), "ClassType")), "Part");
  EXPECT_EQ(text(prop(b.get(), "JZVNumber")), "N2");
  EXPECT_EQ(text(prop(b.get(), "JZVName")), "B");
  EXPECT_EQ(text(prop(b.get(), "Iteration")), "0");
  EXPECT_EQ(text(prop(b.get(), "Version")), "A.0");
}

TEST_F(KqzctstOps, ContentItemsMerge) {
  // Kinds 0 and 1 exclude each other: a saving of one replaces the other, and one with both is
  // refused and leaves the items as they were. Otherwise items merge by name. Saving ND_MODEL_R09
  // and s2 keeps s1, which was not mentioned. After the check-in no saving is accepted until the
  // document is editable again.
  runSteps({
      {"save p 1:s1 1:s2 1:s3", "", "p*0", "", "p|1:s1 1:s2 1:s3"},
      {"save p 0:whole", "", "p*0", "", "p|0:whole"},
      {"save p 0:whole 1:s", "JZVCTST_MIXED_KINDS:p", "p*0", "", "p|0:whole"},
      {"save p 1:s1 1:s2", "", "p*0", "", "p|1:s1 1:s2"},
      {"save p 2:ND_MODEL_R09 1:s2", "", "p*0", "", "p|1:s1 1:s2 2:ND_MODEL_R09"},
      {"checkin p", "", "p:1@/Public1", ""},
      {"save p 1:s1", "JZVCTST_NOT_CHECKEDOUT:p", "p:1@/Public1", ""},
  });
}

TEST_F(KqzctstOps, LazyCreationGivesDefaults) {
  xptr<jzvc::Result> r = Runner(db.get()).run("save m 0:whole");
  ASSERT_TRUE(r && r->UpdatedDocs());
  ASSERT_EQ(r->UpdatedDocs()->getarraysize(), 1);
  xptr<jzvc::DXRDocInfo> m = wsDoc(db.get(), "m");
  ASSERT_TRUE(m);
  // The cast succeeds only for a document being worked on; a checked-in one is of the other type,
  // DXRJZVDocInfo.
  jzvc::DXRWSDocInfo* ws = jzvc::DXRWSDocInfo::_cast(m.get());
  ASSERT_NE(ws, nullptr);
  EXPECT_EQ(ws->IsNew(), 1);
  EXPECT_EQ(ws->IsModifiedInWS(), 1);  // its items came with this saving
  EXPECT_EQ(text(m->ClassType()), "ozv.dxr.DXRDocument");
  // Number and name are made from the model name: m gives "m_" and, with a space at the end, "m ".
  // The other values are fixed texts, so a test may compare them literally.
  const char* kDefaults[][2] = {{"JZVNumber", "m_"}, {"JZVName", "m "}, {"Iteration", "0"}, {"Version", "A.0"},
                                {"Lifecycle", "Default Lifecycle"}, {"Project", "Default Project"},
                                {"CreatedBy", "Created by?"}, {"ModifiedBy", "Modified by?"},
                                {"CreatedOn", "1203 B.C."}, {"ModifiedOn", "Apr 12, 2003"},
                                {"AuthoringApplication", "DROVIK"}};
  for (auto& kv : kDefaults) EXPECT_EQ(text(prop(m.get(), kv[0])), kv[1]) << kv[0];
  std::string stamp = text(m->TimeStamp());
  EXPECT_GE(stamp.size(), 4u);
  EXPECT_EQ(stamp.substr(stamp.size() - 3), "000");
}

TEST(KqzctstStrict, NoLazyCreation) {
  TempFolder folder;
  xptr<jzvcTestDB> db(new jzvcTestDB(false));
  db->open(xstring(folder.path.c_str()));
  xptr<jzvc::Result> r = Runner(db.get()).run("save q 0:whole");
  // The same command succeeds in LazyCreationGivesDefaults. Here the name has to be given by a
  // naming command first, and the refused saving leaves no half-made document in the list.
  EXPECT_EQ(failures(r.get()), "JZVCTST_NO_MDL_NAME:q");
  EXPECT_EQ(summary(db->docList(true).get()), "");
}

TEST_F(KqzctstOps, ConflictMessagesComeFromTheTable) {
  Runner run(db.get());
  xptr<jzvc::Result> r = run.run("erase x y");
  ASSERT_TRUE(r && r->Failures());
  xptr<jzvc::Conflict> c = r->Failures()->get(0);
  EXPECT_EQ(c->Severity(), 3);
  EXPECT_EQ(text(c->LocalizedMsg()), "Document(s) not found by model name");
  EXPECT_FALSE(c->ResolOptions());
  run.run(kNewA);
  // Since a was not checked in, undoing it takes it out of the workspace. The command succeeds, so
  // the conflict has severity 1 where the unknown names above had 3.
  r = run.run("undo a");
  ASSERT_TRUE(r && r->Failures());
  c = r->Failures()->get(0);
  EXPECT_EQ(c->Severity(), 1);
  EXPECT_EQ(text(c->LocalizedMsg()), "Document(s) removed from WS");
}

TEST_F(KqzctstOps, CheckInUpdatesDocsWithoutProperties) {
  Runner run(db.get());
  run.run(kNewA);
  xptr<jzvc::Result> r = run.run("checkin a");
  ASSERT_TRUE(r && r->UpdatedDocs());
  ASSERT_EQ(r->UpdatedDocs()->getarraysize(), 1);
  xptr<jzvc::DXRDocInfo> d = r->UpdatedDocs()->get(0);
  // The answer has no properties, but the stored record read at the end still has its Version, now
  // A.1. The stripping must therefore be done on a copy and not on the record in the list.
  EXPECT_FALSE(d->Properties());
  EXPECT_NE(jzvc::DXRJZVDocInfo::_cast(d.get()), nullptr);
  EXPECT_EQ(text(jzvc::DXRJZVDocInfo::_cast(d.get())->Location()), "/Public1");
  xptr<jzvc::DXRDocInfo> stored = wsDoc(db.get(), "a");
  EXPECT_EQ(text(prop(stored.get(), "Version")), "A.1");
}

// ---- Queries ----

std::string folderNames(jzvc::SeqObj* seq) {
  // Keeps a null answer, "(null)", apart from a folder with nothing in it, which gives "".
  if (seq == nullptr) return "(null)";
  std::string out;
  for (xint i = 0; i < seq->getarraysize(); ++i) {
    xptr<jzvc::Obj> o = seq->get(i);
    if (!out.empty()) out += " ";
    // The cast gives null for anything that is not a folder, and what is left is taken for a
    // document. An entry of a third type would break the second cast.
    if (jzvc::FolderInfo* f = jzvc::FolderInfo::_cast(o.get())) out += "[" + text(f->Name()) + "]";
    else out += text(jzvc::DXRDocInfo::_cast(o.get())->ModelName());
  }
  return out;
}

class KqzctstQueries : public KqzctstOps {
 protected:
  void SetUp() override {
    // The base has to open the database first, since runSteps() works on it at once.
    KqzctstOps::SetUp();
    // Leaves one document of each situation for the queries: a only in the database, b editable in
    // the workspace above its stored iteration 1, and c with iteration 2 in the workspace and 1 in
    // the database. Changing a row here changes the expected values of all the tests below.
    runSteps({
        {kNewA, "", nullptr, nullptr},
        {"checkin a->/User", "", nullptr, nullptr},
        {"erase a", "DXR_DOCS_REMOVED:a", nullptr, nullptr},
        {"name b JZVNumber=NB JZVName=B TemplateDoc=a", "", nullptr, nullptr},
        {"checkin b", "", nullptr, nullptr},
        {"erase b", "DXR_DOCS_REMOVED:b", nullptr, nullptr},
        {"add CADName=b co", "", nullptr, nullptr},
        {"name c JZVNumber=NC JZVName=C TemplateDoc=a", "", nullptr, nullptr},
        {"checkin c", "", nullptr, nullptr},
        {"edit c", "", nullptr, nullptr},
        {"checkin c", "", "b*1 c:2@/Public1", "a:1@/User b:1@/Public1 c:1@/Public1"},
    });
  }
};

TEST_F(KqzctstQueries, FolderListing) {
  // No name gives the root itself, whose own name is empty. To list a folder its path must end in
  // a slash; "/Public1" without one gives null. Subfolders come before documents. "b c c" is b:1,
  // c:1 and c:2, so checked-in records of both lists appear, while the editable b adds no entry.
  struct Case {
    const char* name;
    const char* expect;
  } cases[] = {
      {nullptr, "[]"},
      {"/Public1", "(null)"},
      {"/", "[Public1] [Public2] [User]"},
      {"/Public1/", "[Folder1-1] [Folder1-2] [Folder1-3] [Folder2-3] b c c"},
      {"/User/", "[WS] a"},
      {"/Public2/Folder2-1/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    xptr<jzvc::SeqObj> seq = db->getFolderInfo(c.name ? c.name : XTEXT_NULL, 1, nullptr, nullptr);
    EXPECT_EQ(folderNames(seq.get()), c.expect);
  }
  xptr<jzvc::SeqObj> root = db->getFolderInfo(XTEXT_NULL, 0, nullptr, nullptr);
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->get(0)->Properties());
  xptr<jzvc::SeqObj> docs = db->getFolderInfo("/User/", 0, nullptr, nullptr);
  // The flag drops the properties of documents only, as the root above kept its own with 0. Entry
  // 0 of /User/ is the folder WS, so the document a is entry 1.
  EXPECT_FALSE(docs->get(1)->Properties());
  docs = db->getFolderInfo("/User/", 1, nullptr, nullptr);
  EXPECT_TRUE(docs->get(1)->Properties());
}

TEST_F(KqzctstQueries, DocumentIterations) {
  xptr<stringseq> n(stringseq::create());
  // "a/x" and "/a/y" both come down to a, and each gives an entry of its own. The unknown zz is
  // left out without an error, so five names give four documents in the order asked. For b the
  // workspace's record wins over the stored b:1.
  for (const char* s : {"b", "a/x", "/a/y", "zz", "c"}) n->append(xstring(s));
  xptr<jzvc::SeqDXRDocInfo> found = db->findDocIterations(nullptr, n, nullptr);
  EXPECT_EQ(summary(found.get()), "b*1 a:1@/User a:1@/User c:2@/Public1");
  EXPECT_TRUE(found->get(0)->Properties());
}

TEST_F(KqzctstQueries, Listings) {
  xptr<stringseq> all = db->listWSDocNames(nullptr);
  ASSERT_EQ(all->count(), 2);
  EXPECT_EQ(text(all->get(0)), "b");

  xptr<jzvc::Result> r = db->listWSDocInfo(nullptr, nullptr, 1);
  EXPECT_EQ(summary(r->UpdatedDocs().get()), "b*1 c:2@/Public1");
  EXPECT_FALSE(r->Failures());
  r = db->listWSDocInfo(nullptr, nullptr, 0);
  ASSERT_EQ(r->UpdatedDocs()->getarraysize(), 2);
  EXPECT_FALSE(r->UpdatedDocs()->get(0)->Properties());
  xptr<stringseq> some(stringseq::create());
  some->append(xstring("c"));
  some->append(xstring("nothing"));
  r = db->listWSDocInfo(nullptr, some, 1);
  // The unknown name is passed over, so the answer may be shorter than the list asked for and
  // cannot be matched to it by position.
  EXPECT_EQ(summary(r->UpdatedDocs().get()), "c:2@/Public1");
  EXPECT_TRUE(r->UpdatedDocs()->get(0)->Properties());
}

TEST_F(KqzctstQueries, DatabaseStates) {
  Runner run(db.get());
  // An iteration is up to date when no later one exists: c:1 gives 0 because c:2 is there. Only
  // the workspace's own record of b names who has it and where; the stored b:1 shows neither.
  struct Case {
    std::string id;
    const char* expect;
  } cases[] = {
      {run.objIDOf("ws:b"), "1 Me WS"},
      {run.objIDOf("b:1"), "1 (null) (null)"},
      {run.objIDOf("c:1"), "0 (null) (null)"},
      {run.objIDOf("c:2"), "1 (null) (null)"},
  };
  xptr<stringseq> ids(stringseq::create());
  for (const Case& c : cases) ids->append(xstring(c.id.c_str()));
  ids->append(xstring("unknown"));
  xptr<jzvc::SeqDocDatabaseState> states = db->listDocDBState(nullptr, ids);
  // Five ids were asked for and the unknown one gives no state. The size is asserted because the
  // loop uses the same index for the states and the cases.
  ASSERT_EQ(states->getarraysize(), 4);
  for (xint i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i].id);
    xptr<jzvc::DocDatabaseState> s = states->get(i);
    EXPECT_EQ(text(s->ObjID()), cases[i].id);
    EXPECT_EQ(std::to_string(s->IsUpToDate()) + " " + text(s->CheckedOutBy()) + " " + text(s->CheckedOutTo()),
              cases[i].expect);
  }
}

TEST_F(KqzctstQueries, DatabaseInfoOfAnEditableRecordRaisesAndFreesTheLock) {
  Runner run(db.get());
  xptr<stringseq> ids(stringseq::create());
  ids->append(xstring(run.objIDOf("a").c_str()));
  xptr<jzvc::SeqDXRJZVDocInfo> found = db->listJZVDocInfo(ids, 0);
  ASSERT_EQ(found->getarraysize(), 1);
  EXPECT_EQ(text(found->get(0)->ModelName()), "a");
  EXPECT_FALSE(found->get(0)->Properties());

  // ws:b is the record being worked on, which is not a DXRJZVDocInfo and cannot go into a sequence
  // of them. The id of a stays in front, so the call fails midway and not at its first id.
  ids->append(xstring(run.objIDOf("ws:b").c_str()));
  bool raised = false;
  try {
    db->listJZVDocInfo(ids, 1);
  } catch (xobject* e) {
    // Holds the thrown object until the handler ends, so the type check that follows reads a live
    // object.
    xrcptr held = xrcptr::adopting(e);
    raised = ciplib::XTypeMismatch::_cast(e) != nullptr;
  }
  // Set only in the handler, so a call that returned normally fails here too.
  EXPECT_TRUE(raised);
  // The lock is free again: a locked query and an operation still run.
  EXPECT_EQ(db->listWSDocNames(nullptr)->count(), 2);
  EXPECT_EQ(failures(run.run("update b").get()), "");
}

// The workspace argument may be null in all of these. The connection id is the one answer that is
// remembered and not fixed.
TEST_F(KqzctstOps, ConstantAnswers) {
  db->setWSConnectionID(nullptr, "conn-7");
  EXPECT_EQ(text(db->getWSConnectionID(nullptr)), "conn-7");
  // Reading and writing have the same table of neutral data types.
  for (xbool read : {xbool(0), xbool(1)}) {
    xptr<stringdict> nd = db->getSupportedNDTypes(read);
    xstring v;
    EXPECT_TRUE(nd->get("ndpobject_r09::Model_R09", v));
    EXPECT_EQ(text(v), "ND_MODEL_R09");
  }
  EXPECT_EQ(text(db->getUnikeyByObjid("17")), "17");
  EXPECT_EQ(text(db->getObjidByUnikey("k")), "k");
  EXPECT_FALSE(db->getFolderInfoWithWS(nullptr, "/", 1, nullptr, nullptr));
  EXPECT_EQ(db->getAvailableWorkspaces()->getarraysize(), 0);
  EXPECT_FALSE(db->createWS(nullptr));
  EXPECT_FALSE(db->deleteWS(nullptr));
  EXPECT_EQ(db->getWSProperties(nullptr)->count(), 0);
  // Folder2-3 lies under Public1 in spite of its number, so the pair of lines shows that the whole
  // path counts and not the last name alone. The empty path stands for the root.
  EXPECT_TRUE(db->hasFolder(xstring("/Public1/Folder2-3")));
  EXPECT_FALSE(db->hasFolder(xstring("/Public2/Folder2-3")));
  EXPECT_TRUE(db->hasFolder(xstring("")));
}

TEST(KqzctstHelpers, Counters) {
  // The text is read as a number, so "9" becomes "10", and "-1" becomes "0". Text without a number
  // counts as 0 and gives "1", as does a null string.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"9", "10"}, {"", "1"}, {"x", "1"}, {"0", "1"}, {"-1", "0"}};
  for (const Case& c : cases) EXPECT_EQ(text(kqzctstNextCount(xstring(c.in))), c.out) << c.in;
  EXPECT_EQ(text(kqzctstNextCount(xstring())), "1");
}

}  // namespace
