// A core with no server behind it: a test owner, a null proxy, recording
// listeners and a small server action.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_base.h"
#include "kqzcc/kqzccsrc/kqzcc_act.h"
#include "kqzcc/kqzccsrc/kqzcc_core.h"
#include "kqzcc/kqzccsrc/tests/kqzcc_test_types.h"
#include "servertypes/jzvc/jzvc_proxies.h"
#include "zaz/cipstd/tests/xtest_types.h"

namespace kqzcctest {

// A proxy that is never called: the actions of the tests answer themselves
// (a call would fail: nothing answers its address).
class NullProxy : public jzvc::JZV_soapproxy {
 public:
  NullProxy() : jzvc::JZV_soapproxy("http://127.0.0.1:1/", "jzv") {}
};

class Owner : public kqzccCoreOwner {
 public:
  Owner() : m_connector(new Connector) {}
  kqzcc::ClientConnector* connectorInterface() override { return m_connector.get(); }
  bool isConnected() override { return connected; }
  bool hasConnectionIdentity() override { return hasIdentity; }
  bool checkWorkspace() override {
    ++workspaceChecks;
    return workspaceOk;
  }
  void setLoaderTempDirectory(const xstring& d) override { loaderDir = d.isNull() ? "" : d.narrowText(); }
  xptr<xobject> workspaceObject() override { return xptr<xobject>(); }
  void publishIdentity(bool releasing, bool force) override {
    ++published;
    publishedFlags = releasing || force;
  }

  bool connected = true;
  bool hasIdentity = true;
  bool workspaceOk = true;
  int workspaceChecks = 0;
  int published = 0;
  bool publishedFlags = false;
  std::string loaderDir;

 private:
  xptr<Connector> m_connector;
};

inline std::string text(const xstring& s) { return s.isNull() ? "<null>" : s.narrowText(); }

// Answers the critical questions with set words and counts the calls.
class Critical : public virtual kqzcc::CriticalEventListener {
 public:
  xstring confirmWorkspace(kqzcc::ClientConnector*) override { return answer; }
  xstring askDamagedCache(kqzcc::ClientConnector*) override { return answer; }
  xstring askRetry(kqzcc::ClientConnector*, const xstring& message) override {
    lastMessage = text(message);
    ++retries;
    return retries <= retryTimes ? xstring("RETRY") : answer;
  }
  xstring askCreateWorkspace(kqzcc::ClientConnector*, const xstring&) override { return answer; }
  xstring askWrongConnectionID(kqzcc::ClientConnector*, const xstring&) override { return answer; }
  void documentsRenamed(kqzcc::ClientConnector*, xobject*) override { ++renamed; }
  void documentsSaved(kqzcc::ClientConnector*, stringseq*) override {}
  void connectorTurnedBad(kqzcc::ClientConnector* cc) override {
    ++turnedBad;
    sawConnector = cc != nullptr;
  }
  xstring askStopWaiting() override {
    ++stopAsked;
    return stopAnswer;
  }

  xstring answer;
  xstring stopAnswer;
  int retryTimes = 0;
  int retries = 0;
  int renamed = 0;
  int turnedBad = 0;
  bool sawConnector = false;
  std::atomic<int> stopAsked{0};
  std::string lastMessage;
};

class Translator : public virtual kqzcc::MessageTranslator {
 public:
  xstring translate(const xstring& code) override {
    return text(code) == "KQZCC_NOWS" ? xstring("translated") : xstring();
  }
};

// Records what the connector tells it; keeps reports when `keep` is set.
class Listener : public virtual kqzcc::ActionListener {
 public:
  void actionStarted(kqzcc::ClientConnector*, kqzcc::ActionReport*) override { ++started; }
  bool actionFinished(kqzcc::ClientConnector*, kqzcc::ActionReport*) override {
    ++finished;
    return keep;
  }
  void progress(kqzcc::ClientConnector*, xint running, xint done, xint warning, xint failed) override {
    std::lock_guard<std::mutex> g(m_mutex);
    last = {running, done, warning, failed};
    ++progressCalls;
  }
  struct Counts {
    xint running, done, warning, failed;
    bool operator==(const Counts&) const = default;
  };
  Counts lastCounts() {
    std::lock_guard<std::mutex> g(m_mutex);
    return last;
  }

  bool keep = true;
  std::atomic<int> started{0};
  std::atomic<int> finished{0};
  std::atomic<int> progressCalls{0};

 private:
  std::mutex m_mutex;
  Counts last{0, 0, 0, 0};
};

// A server action whose call answers nothing; it may throw, add a conflict
// or count its calls.
class Action : public kqzccActionReport_i {
 public:
  Action(kqzccConnectorCore* core, stringseq* requested = nullptr)
      : kqzccActionReport_i("TestAction", core, requested, nullptr, -1) {}
  xptr<jzvc::Result> callTheServer(jzvc::JZV* server, jzvc::WS*) override {
    calls.fetch_add(1);
    sawProxy = server != nullptr;
    if (throwTimes > 0) {
      --throwTimes;
      if (throwServerError) {
        auto* e = new jzvc::XJZVC_i();
        e->Code("JZV_DENIED");
        e->LocalizedMsg("Access denied");
        xthrow(static_cast<jzvc::XJZVC*>(e));
      }
      xthrow(new ciplib::XNativeException("Native exception", "socket closed"));
    }
    if (conflictCode) core()->addConflict(conflictCode, xstring("doc.prt"), conflictSeverity);
    return xptr<jzvc::Result>();
  }

  std::atomic<int> calls{0};
  bool sawProxy = false;
  int throwTimes = 0;
  bool throwServerError = false;
  const char* conflictCode = nullptr;
  xint conflictSeverity = kqzcc::kqzccConflictSeverityWarning;
};

// Records fatal reports and lets zizFatalError return while alive.
using FatalCatcher = xtest::FatalCatcher;

// The conflicts of a sequence as "CODE:severity:message:obj1,obj2".
inline std::vector<std::string> describe(kqzcc::SeqConflict* list) {
  std::vector<std::string> out;
  for (xint i = 0; list && i < list->getarraysize(); ++i) {
    xptr<kqzcc::Conflict> c = list->get(i);
    std::string s = text(c->Code()) + ":" + std::to_string(c->Severity()) + ":" +
                    text(c->LocalizedMessage()) + ":";
    xptr<stringseq> objs = c->AppliedObjects();
    for (xint j = 0; objs && j < objs->count(); ++j) s += (j ? "," : "") + text(objs->get(j));
    out.push_back(s);
  }
  return out;
}

// A core as the connector builds it, over the test owner and a null proxy.
struct CoreFixture {
  explicit CoreFixture(bool threaded = false, bool withServer = true, const char* ws = "WS1")
      : proxy(new NullProxy),
        core(new kqzccConnectorCore(nullptr, withServer ? static_cast<xobject*>(proxy.get()) : nullptr,
                                    &owner, "http://server", ws, false, false, threaded)) {}
  ~CoreFixture() { delete core; }

  // The last kept report named "ExceptionHandler", or null.
  xptr<kqzcc::ActionReport> lastExceptionReport() {
    xptr<kqzcc::SeqActionReport> info = core->currentActionsInfo();
    for (xint i = info->getarraysize(); i > 0; --i) {
      xptr<kqzcc::ActionReport> r = info->get(i - 1);
      if (text(r->ActionName()) == "ExceptionHandler") return r;
    }
    return xptr<kqzcc::ActionReport>();
  }

  Owner owner;
  xptr<NullProxy> proxy;
  kqzccConnectorCore* core;
};

}  // namespace kqzcctest
