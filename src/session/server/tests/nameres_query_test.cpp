// The model-name query writes one line on the core's trace per document the
// server answers for a name, and nothing without a current session or a
// match.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <sstream>
#include <vector>

#include "basictk/report/dbg_err.h"
#include "kqzcc/kqzccsrc/kqzl_cachedir.h"
#include "server_test_support.h"
#include "servertypes/tests/st_server_fixture.h"
#include "session/server/nameres_query.h"

namespace srvtest {
namespace {

// The core's trace goes to "std.out" in the working folder while
// redirected; a query's lines are the ones it appended in its own form
// (the URL table traces its probes there too).
class Trace {
 public:
  Trace() {
    // Test processes run side by side in one working folder: each traces
    // into a folder of its own, or reads the others' lines.
    static const bool own = [] {
      static TempFolder folder;
      return ::chdir(folder.path.c_str()) == 0;
    }();
    EXPECT_TRUE(own);
    out_set_redirect(1);
    out_printf("%s", "");
    m_from = readAll("std.out").size();
  }
  ~Trace() { out_set_redirect(0); }
  std::vector<std::string> lines() const {
    std::istringstream in(readAll("std.out").substr(m_from));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
      if (line.find(":fold ") != std::string::npos) out.push_back(line);
    return out;
  }

 private:
  size_t m_from = 0;
};

using ModelNameQuery = SocketSessionTest;

TEST_F(ModelNameQuery, NothingIsAskedWithoutACurrentSession) {
  Trace trace;
  testing::internal::CaptureStdout();
  nameres_query_server_model("a.asm");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(trace.lines().empty());

  // An imitation session has no query object: nothing either.
  jzv_session_set_current(jzv_session_open(nullptr, "local", "W", false));
  ASSERT_TRUE(jzv_session_exists());
  nameres_query_server_model("a.asm");
  EXPECT_TRUE(trace.lines().empty());
}

TEST_F(ModelNameQuery, EachDocumentOfTheAnswerIsOneTraceLine) {
  // Workspace documents in the served database; the server's graphs name
  // them by their object ids, and asking for d.prt raises its error.
  TempFolder served;
  std::map<std::string, std::string> ids =
      storeDocuments(served.path, {{"a.asm", "a"}, {"b.prt", "b"}, {"c.prt", "c"}, {"d.prt", "d"}});
  ASSERT_EQ(ids.size(), 4u);
  sttest::ZomServer server({"--imitation", served.path});
  ASSERT_TRUE(server.ok());
  server.put("graphs.txt", "doc a.asm ref=" + ids["a.asm"] +
                               " number=N1 name=Alpha version=B.2 URL:http://srv/a LCState:Released\n"
                               "doc b.prt ref=" + ids["b.prt"] + " number=N2 name=Beta\n"
                               "link a.asm UsesLink b.prt required\n"
                               "doc c.prt ref=" + ids["c.prt"] + " number=N3\n"
                               "link b.prt UsesLink c.prt required\n"
                               "doc d.prt ref=" + ids["d.prt"] + "\n"
                               "fault d.prt SERVER_DOWN the server is down\n");
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  jzvSession* session = jzv_session_open(nullptr, base.c_str(), "Default_WS", false);
  ASSERT_NE(session, nullptr);
  jzv_session_set_current(session);

  struct Case {
    const char* name;
    std::vector<std::string> want;  // the start of each line, in order
  };
  const Case cases[] = {
      // The document and what it uses, one level down.
      {"a.asm", {"a.asm:B.2:fold ", "b.prt:"}},
      {"b.prt", {"b.prt:", "c.prt:"}},
      {"c.prt", {"c.prt:"}},
      {"zz.prt", {}},  // no such document
      {"d.prt", {}},   // the server's error is caught, the viewer goes on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Trace trace;
    nameres_query_server_model(c.name);
    std::vector<std::string> got = trace.lines();
    std::string all;
    for (auto& l : got) all += l + "\n";
    ASSERT_EQ(got.size(), c.want.size()) << all;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].rfind(c.want[i], 0), 0u) << got[i];
  }
  Trace trace;
  nameres_query_server_model("a.asm");
  const std::vector<std::string> lines = trace.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(";jzv N1 Alpha Released;dxr "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" http://srv/a "), std::string::npos) << lines[0];
  jzv_session_close();  // while the server still answers
}

// One model name in the database three times: two checked-in iterations in
// two folders and the workspace's checked-out copy. The server holds all
// three; the query asks for the one the workspace holds (by its object id),
// and the answer keeps one node per model name: one line.
TEST_F(ModelNameQuery, AModelNameInBothSpacesIsTheWorkspaceDocument) {
  TempFolder served;
  ASSERT_EQ(storeDocuments(served.path, {{"a.asm", "a"}}).size(), 1u);
  std::string first, second, work;
  {
    xptr<jzvcTestDB> db(new jzvcTestDB(true));
    db->open(xstring(served.path.c_str()));
    kqzctsttest::Runner run(db.get());
    for (const char* op : {"checkin a.asm->/Public1", "edit a.asm", "checkin a.asm->/User", "edit a.asm"}) {
      xptr<jzvc::Result> r = run.run(op);
      ASSERT_EQ(kqzctsttest::failures(r.get()), "") << op;
    }
    ASSERT_EQ(kqzctsttest::summary(db->docList(false).get()), "a.asm:1@/Public1 a.asm:2@/User");
    ASSERT_EQ(kqzctsttest::summary(db->docList(true).get()), "a.asm*2");
    first = run.objIDOf("a.asm:1");
    second = run.objIDOf("a.asm:2");
    work = run.objIDOf("ws:a.asm");
  }
  ASSERT_NE(first, second);
  ASSERT_NE(second, work);
  sttest::ZomServer server({"--imitation", served.path});
  ASSERT_TRUE(server.ok());
  // The iterations come first: a query by name alone would meet them.
  server.put("graphs.txt", "doc a.asm@1 model=a.asm ref=" + first + " number=N1 name=First version=A.1\n"
                           "doc a.asm@2 model=a.asm ref=" + second + " number=N1 name=Second version=A.2\n"
                           "doc a.asm ref=" + work + " number=N1 name=Work version=A.2\n");
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  jzvSession* session = jzv_session_open(nullptr, base.c_str(), "Default_WS", false);
  ASSERT_NE(session, nullptr);
  jzv_session_set_current(session);

  Trace trace;
  nameres_query_server_model("a.asm");
  const std::vector<std::string> lines = trace.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("a.asm:A.2:fold ;jzv N1 Work ;dxr ", 0), 0u) << lines[0];
  jzv_session_close();
}

}  // namespace
}  // namespace srvtest
