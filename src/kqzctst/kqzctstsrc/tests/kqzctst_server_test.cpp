// The loopback server serving an imitation database as its workspace
// service: through the SOAP proxy the server road answers as "local" does.
#include <gtest/gtest.h>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include "basictk/baselib/ziz_httphook.h"
#include "kqzctst_test_support.h"
#include "servertypes/jzvc/jzv_soapproxy.h"
#include "zaz/cipsoap/zazhttpchannel.h"
#include "zaz/cipsoap/zazsoapcall.h"

extern char** environ;

using namespace kqzctsttest;

namespace {

// zomserver on a cache folder; it ends when its standard input closes.
class ImitationServer {
 public:
  ImitationServer(const std::string& fixture, const std::string& cache) {
    std::string program = std::string(ZOM_TOOLS_BINARY_DIR) + "/zomserver";
    std::vector<std::string> args = {program, "--fixture", fixture, "--imitation", cache};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_stdin = in[1];
    std::string line;
    pollfd p = {out[0], POLLIN, 0};
    while (m_pid > 0 && line.find('\n') == std::string::npos && ::poll(&p, 1, 20000) == 1) {
      char c[64];
      ssize_t n = ::read(out[0], c, sizeof c);
      if (n <= 0) break;
      line.append(c, static_cast<size_t>(n));
    }
    ::close(out[0]);
    m_port = std::atoi(line.c_str());
  }
  ~ImitationServer() {
    if (m_stdin >= 0) ::close(m_stdin);
    if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
  }
  ImitationServer(const ImitationServer&) = delete;
  ImitationServer& operator=(const ImitationServer&) = delete;

  int port() const { return m_port; }
  xptr<jzvc::JZV> proxy() const {
    std::string url = "http://127.0.0.1:" + std::to_string(m_port) +
                      "/servlet/RavenlockAuthGW/com.qor.ykv.impl.GWJZVCS/doSoapAction";
    zazSoapCall* c = zazSoapLookupTypeEntries(url.c_str());
    xptr<xobject> p = c->proxyFor("jzvc::JZV", "jzv");
    c->finish();
    return xptr<jzvc::JZV>(jzvc::JZV::_narrow(p.get()));
  }

 private:
  pid_t m_pid = -1;
  int m_stdin = -1;
  int m_port = 0;
};

HttpConnection* socketSource(const char*) { return http_create_connection(); }

// The same steps on a local database and through the server; every answer
// is compared as text.
TEST(KqzctstServer, ServerRoadAnswersAsLocal) {
  jzvcRegisterTypes();
  zazSetHttpConnectionSource(&socketSource);
  static zazHTTPCredentials* credentials = new zazHTTPCredentials(7);
  zazSoapSetBindingFactory(credentials);

  TempFolder local, served, fixture;
  xptr<jzvcTestDB> db(new jzvcTestDB(true));
  db->open(xstring(local.path.c_str()));
  ImitationServer server(fixture.path, served.path);
  ASSERT_GT(server.port(), 0);
  xptr<jzvc::JZV> remote = server.proxy();
  ASSERT_TRUE(remote);

  const char* steps[] = {
      "name a JZVNumber=N1 JZVName=A AuthoringApplication=DROVIK ClassType=Part",
      "checkin a->/User",
      "checkin a",
      "erase a zz",
      "erase a",
      "add CADName=a co",
      "undo a",
  };
  auto answer = [](jzvc::Result* r) {
    return r ? failures(r) + " / " + summary(r->UpdatedDocs().get()) + " #" + std::to_string(r->TransactionCount())
             : "(null)";
  };
  Runner localRun(db.get());
  for (const char* step : steps) {
    SCOPED_TRACE(step);
    std::string here = answer(localRun.run(step).get());
    std::string there = answer(Runner::on(remote.get()).run(step).get());
    EXPECT_EQ(there, here);
  }
  auto listing = [](jzvc::JZV* j) {
    xptr<jzvc::Result> r = j->listWSDocInfo(nullptr, nullptr, 1);
    xptr<jzvc::SeqObj> user = j->getFolderInfo("/User/", 0, nullptr, nullptr);
    return summary(r->UpdatedDocs().get()) + " / " + std::to_string(user ? user->getarraysize() : -1);
  };
  EXPECT_EQ(listing(remote.get()), listing(db.get()));
  EXPECT_EQ(listing(db.get()), "a:1@/User / 2");
  // The server keeps its documents in its own cache folder.
  EXPECT_TRUE(fileExists(served.db() + "/.inside"));
}

}  // namespace
