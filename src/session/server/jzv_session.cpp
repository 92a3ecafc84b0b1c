// The server session, its settings and the per-origin log-ins of the SOAP
// channels.
#include "session/server/jzv_session.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "basictk/life/zom_life.h"
#include "basictk/baselib/ziz_httphook.h"
#include "basictk/baselib/ziz_reason.h"
#include "kqzcc/kqzccsrc/kqzcc_connector.h"
#include "kqzcc/kqzccsrc/kqzl_cachedir.h"
#include "kqzcc/kqzccsrc/kqzl_loader.h"
#include "kqzctst/kqzctstsrc/kqzctst_db.h"
#include "kqzctst/kqzctstsrc/kqzctst_loader.h"
#include "query/xdt_query.h"
#include "servertypes/jzvc/jzvc.h"
#include "servertypes/jzvcconfig/jzvcconfig.h"
#include "session/browser/browser_stream.h"
#include "session/ykv_urltable.h"
#include "zaz/cipsoap/zazhttpchannel.h"
#include "zaz/cipsoap/zazsoapcall.h"
#include "zaz/cipsoap/zazxmlexception.h"
#include "zaz/cipstd/xobject.h"

ykvAuthenticator::~ykvAuthenticator() = default;

namespace {

jzvSessionSettings g_settings;
jzvSession* g_current = nullptr;

const char* orEmpty(const char* text) { return text ? text : ""; }

std::u16string wide(const std::string& text) {
  // Log-ins and URLs are ASCII or UTF-8 bytes; the browser layer compares
  // origins byte for byte, so each byte stands for itself.
  std::u16string out;
  for (unsigned char c : text) out.push_back(static_cast<char16_t>(c));
  return out;
}

std::string textOf(const xstring& s) {
  const char* t = s.narrowText();
  return s.isNull() || t == nullptr ? std::string() : std::string(t);
}

// The catchers' line: what failed, in the debug report.
void reportFailure() {
  try {
    throw;
  } catch (zazXMLSerializationException* e) {
    const std::string message = e->text();
    delete e;
    if (message.empty())
      zizDebugReport("Serialization failed");
    else
      zizDebugReport("Serialization failed: %s", message.c_str());
  } catch (xobject* e) {
    xrcptr held = xrcptr::adopting(e);
    xstring name;
    xobject::typeName(e, name);
    zizDebugReport("ZAZ exception: %s", name.isNull() ? "nil" : name.narrowText());
  } catch (...) {
    zizDebugReport("Unknown C++ exception");
  }
}

// ---- Log-ins per server origin ----
//
// Channels are made on every thread that reads server files (the
// background loader too) while the loading thread opens sessions: the
// table is locked, and each request takes a copy of its origin's log-in.

class OriginReauthenticator;

// One origin's log-in and the authenticator asked after a refusal.
// Entries stay for the process.
struct OriginLogin {
  std::string user, password;
  ykvAuthenticator* authenticator = nullptr;
  std::unique_ptr<OriginReauthenticator> reauthenticator;
  // The log-in the server refused last, and how many it refused since a
  // session set the log-in: a refused one is never sent again.
  bool refused = false;
  std::string refusedUser, refusedPassword;
  int refusals = 0;

  // Under loginLock.
  bool currentRefused() const { return refused && user == refusedUser && password == refusedPassword; }
};

// The reason a refused or missing log-in gives, on the calling thread.
void loginReason(const std::string& origin, bool anyUser) {
  if (anyUser)
    zizReasonSet("log-in refused by %s", origin.c_str());
  else
    zizReasonSet("log-in needed by %s: no user name given", origin.c_str());
}

std::mutex& loginLock() {
  static auto* m = new std::mutex;
  return *m;
}

// Under loginLock.
std::map<std::string, std::unique_ptr<OriginLogin>>& logins() {
  static auto* table = new std::map<std::string, std::unique_ptr<OriginLogin>>;
  return *table;
}

// In hook mode the browser layer carries the log-in: it goes to this
// origin only.
void giveBrowserLogin(const std::string& origin, const std::string& user, const std::string& password) {
  if (user.empty()) return;
  browser_set_credentials(wide(user).c_str(), wide(password).c_str());
  browser_allow_login_origin(wide(origin).c_str());
}

class OriginReauthenticator : public zazHTTPReauthenticator {
 public:
  OriginReauthenticator(std::string origin, OriginLogin* login) : m_origin(std::move(origin)), m_login(login) {}
  // Called after a 401 to the log-in in user and password. A refusal
  // leaves the channel without a user, which ends the call; the request
  // goes again only with credentials the authenticator gives that differ
  // from the refused ones, and only kJzvMaxLoginRefusals times.
  bool reauthenticate(xstring& user, xstring& password) override {
    const std::string sentUser = textOf(user), sentPassword = textOf(password);
    ykvAuthenticator* asked;
    {
      std::lock_guard<std::mutex> hold(loginLock());
      m_login->refused = true;
      m_login->refusedUser = sentUser;
      m_login->refusedPassword = sentPassword;
      ++m_login->refusals;
      asked = m_login->refusals < kJzvMaxLoginRefusals ? m_login->authenticator : nullptr;
    }
    const bool given = asked != nullptr && asked->getCredentials(user, password) && !user.isNull() && !user.isEmpty();
    const std::string newUser = given ? textOf(user) : std::string(), newPassword = given ? textOf(password) : std::string();
    if (!given || (newUser == sentUser && newPassword == sentPassword)) {
      loginReason(m_origin, !sentUser.empty());
      user = xstring();
      return false;
    }
    {
      std::lock_guard<std::mutex> hold(loginLock());
      m_login->user = newUser;
      m_login->password = newPassword;
    }
    giveBrowserLogin(m_origin, newUser, newPassword);
    return true;
  }

 private:
  std::string m_origin;
  OriginLogin* m_login;
};

void setLogin(const std::string& origin, const std::string& user, const std::string& password,
              ykvAuthenticator* authenticator) {
  {
    std::lock_guard<std::mutex> hold(loginLock());
    std::unique_ptr<OriginLogin>& entry = logins()[origin];
    if (!entry) {
      entry = std::make_unique<OriginLogin>();
      entry->reauthenticator = std::make_unique<OriginReauthenticator>(origin, entry.get());
    }
    entry->user = user;
    entry->password = password;
    entry->authenticator = authenticator;
    // A session's own log-in is tried afresh.
    entry->refused = false;
    entry->refusals = 0;
  }
  giveBrowserLogin(origin, user, password);
}

// A channel that carries the log-in of its URL's origin: each request
// goes out on a new channel over a copy of that origin's log-in as it is
// then, so a log-in set or answered later reaches the calls already
// pooled for the URL. An origin no session named gets no log-in.
class OriginChannel : public zazHTTPBinding {
 public:
  bool setURL(const xstring& url) override {
    if (m_named) return false;
    m_named = true;
    m_url = url;
    m_origin = jzv_session_login_origin(orEmpty(url.narrowText()));
    return true;
  }
  zizOStream* beginOutput() override {
    if (!m_named) zazThrowSerialization(xstring("Failed to begin output: wrong state"));
    m_inner.reset();
    bool refused = false, anyUser = false;
    {
      std::lock_guard<std::mutex> hold(loginLock());
      auto found = logins().find(m_origin);
      const OriginLogin* login = found != logins().end() ? found->second.get() : nullptr;
      m_login.set(login ? login->user.c_str() : "", login ? login->password.c_str() : "");
      m_login.setReauthenticator(login ? login->reauthenticator.get() : nullptr);
      refused = login != nullptr && login->currentRefused();
      anyUser = login != nullptr && !login->user.empty();
    }
    // A log-in the server refused is not sent again: the call fails here,
    // without a request.
    if (refused) {
      loginReason(m_origin, anyUser);
      zazThrowSerialization(xstring(zizReason()));
    }
    m_inner.reset(m_login.create());
    m_inner->setURL(m_url);
    return m_inner->beginOutput();
  }
  int endOutput() override { return inner("end output")->endOutput(); }
  int statusCode() override { return inner("get HTTP status code")->statusCode(); }
  xstring reason() override { return inner("get HTTP reason")->reason(); }
  zizIStream* beginInput() override { return inner("begin input")->beginInput(); }
  bool close() override { return m_inner ? m_inner->close() : true; }
  bool abort() override { return m_inner ? m_inner->abort() : true; }

 private:
  zazHTTPBinding* inner(const char* step) {
    if (!m_inner) zazThrowSerialization("Failed to ", step, ": wrong state");
    return m_inner.get();
  }
  bool m_named = false;
  xstring m_url;
  std::string m_origin;
  zazHTTPCredentials m_login{0};  // the inner channel's owner: declared first, goes last
  std::unique_ptr<zazHTTPBinding> m_inner;
};

class OriginBindingFactory : public zazHTTPBindingFactory {
 public:
  zazHTTPBinding* create() override { return new OriginChannel; }
};

void installBindingFactory() {
  static OriginBindingFactory* factory = nullptr;
  if (factory != nullptr) return;
  factory = new OriginBindingFactory;
  zazSoapSetBindingFactory(factory);
}

// The remote object of a type at a SOAP endpoint; the call object goes back
// to the pool whatever happens.
template <class T>
xptr<T> remoteObject(const std::string& url, const char* type, const char* name) {
  zazSoapCall* call = zazSoapLookupTypeEntries(url.c_str());
  struct Finish {
    zazSoapCall* c;
    ~Finish() { c->finish(); }
  } finish{call};
  xptr<xobject> object = call->proxyFor(type, name);
  return xptr<T>(T::_narrow(object.get()));
}

int32_t orDefault(int32_t value, int32_t fallback) { return value < 0 ? fallback : value; }

}  // namespace

// ---- Sessions ----

void jzvSession::flushConnector() {
  if (!m_connector) return;
  try {
    m_connector->keepCache();
  } catch (...) {
    reportFailure();
  }
}

jzvSession::~jzvSession() {
  // The query holds the connector too: it goes first.
  m_query.reset();
  flushConnector();
  m_connector = nullptr;
}

void jzvSession::connector(xptr<kqzcc::ClientConnector>& out) { out = m_connector; }

XDTQuery* jzvSession::query() { return m_query.get(); }

bool jzvSession::close() {
  if (m_connector) {
    if (m_query) m_query->setConnector(nullptr);
    flushConnector();
    m_connector = nullptr;
  }
  return true;
}

jzvTestSession::~jzvTestSession() {
  // The connector goes before the database it talks to.
  m_query.reset();
  flushConnector();
  m_connector = nullptr;
  m_db = nullptr;
}

bool jzvTestSession::close() {
  const bool closed = jzvSession::close();
  if (m_db) m_db->setConnector(nullptr);
  return closed;
}

jzvcTestDB* jzvTestSession::database() const { return m_db.get(); }

bool jzvTestSession::open(const char* workspaceName, const jzvSessionSettings& s) {
  try {
    if (s.threadsFlag) std::fprintf(stderr, "YKV_THREADS is turned ON\n");
    m_db = xptr<jzvcTestDB>(new jzvcTestDB(true, workspaceName));
    // The connector deletes the loader it is given.
    m_connector = kqzcc_create_client_connector(s.maxCacheSize, new jzvcTestLoader(m_db.get(), workspaceName),
                                                xptr<jzvc::JZV>(m_db.get()), workspaceName, s.cachingLevel,
                                                s.uploadPeriod, s.thirdNumber, kJzvImitationUrl, s.reset, false,
                                                s.threadsFlag);
    if (!m_connector) return false;
    // The database lives in the connector's cache folder.
    m_db->setConnector(m_connector.get());
    m_connector->setListenerOfActions(new jzvSilentActionListener());
    return true;
  } catch (...) {
    reportFailure();
    return false;
  }
}

jzvServerSession::~jzvServerSession() {
  {
    // The authenticator may go with the session: the origin forgets it.
    std::lock_guard<std::mutex> hold(loginLock());
    auto found = logins().find(m_origin);
    if (found != logins().end() && found->second->authenticator == m_authenticator)
      found->second->authenticator = nullptr;
  }
  m_query.reset();
  flushConnector();
  // The connector's loader opens its connections through the source.
  m_connector = nullptr;
  m_source.reset();
  m_config = nullptr;
  m_jzv = nullptr;
}

jzvc::JZV* jzvServerSession::workspaceService() const { return m_jzv.get(); }
jzvcconfig::JZVConfigurable* jzvServerSession::configurable() const { return m_config.get(); }

bool jzvServerSession::open(const Arguments& a) {
  try {
    installBindingFactory();
    // Its command URLs are "alias:" texts that the URL table resolves.
    ykvUrlTableInstall();
    m_origin = jzv_session_login_origin(a.serverName.c_str());
    m_authenticator = a.authenticator;
    setLogin(m_origin, a.user, a.password, a.authenticator);

    m_jzv = remoteObject<jzvc::JZV>(a.soapUrl, "jzvc::JZV", "jzv");
    m_config = remoteObject<jzvcconfig::JZVConfigurable>(a.soapUrl, "jzvcconfig::JZVConfigurable", "jzvconfig");
    if (!m_jzv || !m_config) return false;

    const jzvSessionSettings& n = a.numbers;
    m_source.reset(kqzl_cachedir_new(a.user.c_str(), a.password.c_str(), n.transport));
    jzvcldLoader* loader = jzvcld_create_loader(m_source.get(), a.uploadInitUrl.c_str(), a.uploadTransactUrl.c_str(),
                                                a.downloadUrl.c_str(), a.workspaceName.c_str(), n.retries, n.threads,
                                                n.requestSize, "");
    m_connector = kqzcc_create_client_connector(n.maxCacheSize, loader, m_jzv, a.workspaceName.c_str(),
                                                n.cachingLevel, n.uploadPeriod,
                                                n.thirdNumber, a.serverName.c_str(), false, a.cacheRoot,
                                                n.threadsFlag);
    if (!m_connector) return false;
    m_connector->setListenerOfActions(new jzvSilentActionListener());
    if (a.cacheRoot) m_connector->setServerTopDirectoryMap(("/" + a.workspaceName + "/").c_str());

    m_query = std::make_unique<XDTQuery>();
    m_query->setWorkspaceName(zizCSBuf(a.workspaceName.c_str()));
    m_query->setConfigurable(m_config.get());
    m_query->setConnector(m_connector.get());
    return true;
  } catch (...) {
    reportFailure();
    return false;
  }
}

// ---- The listener ----

void jzvSilentActionListener::actionStarted(kqzcc::ClientConnector*, kqzcc::ActionReport*) {}

bool jzvSilentActionListener::actionFinished(kqzcc::ClientConnector*, kqzcc::ActionReport*) { return true; }

void jzvSilentActionListener::progress(kqzcc::ClientConnector* connector, xint running, xint done, xint warning,
                                       xint failed) {
  if (!m_target) return;
  const xint now[4] = {running, done, warning, failed};
  if (std::memcmp(now, m_last, sizeof now) == 0) return;
  std::memcpy(m_last, now, sizeof now);
  m_target->progress(connector, running, done, warning, failed);
}

// ---- Process-wide functions ----

void jzv_session_store_settings(const char* user, const char* password, const char* uploadInitUrl,
                                const char* uploadTransactUrl, const char* downloadUrl, int32_t cachingLevel,
                                int32_t uploadPeriod, int32_t maxCacheSize, int32_t thirdNumber, int32_t retries,
                                int32_t threads, int32_t requestSize, bool reset, HttpHookTransport* transport,
                                bool threadsFlag) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  if (g_settings.stored) return;
  g_settings.user = orEmpty(user);
  g_settings.password = orEmpty(password);
  g_settings.uploadInitUrl = orEmpty(uploadInitUrl);
  g_settings.uploadTransactUrl = orEmpty(uploadTransactUrl);
  g_settings.downloadUrl = orEmpty(downloadUrl);
  g_settings.cachingLevel = cachingLevel;
  g_settings.uploadPeriod = uploadPeriod;
  g_settings.maxCacheSize = maxCacheSize;
  g_settings.thirdNumber = thirdNumber;
  g_settings.retries = retries;
  g_settings.threads = threads;
  g_settings.requestSize = requestSize;
  g_settings.reset = reset;
  g_settings.transport = transport;
  g_settings.threadsFlag = threadsFlag;
  g_settings.stored = true;
}

const jzvSessionSettings& jzv_session_settings() { return g_settings; }

jzvSession* jzv_session_open(ykvAuthenticator* authenticator, const char* serverName, const char* workspaceName,
                             bool cacheRoot, const char* user, const char* password) {
  if (!g_settings.stored) return nullptr;
  const jzvSessionSettings& s = g_settings;
  if (serverName != nullptr && std::strcmp(serverName, "local") == 0)
    return jzv_session_create_imitation(workspaceName, s.cachingLevel, s.uploadPeriod, s.maxCacheSize, s.thirdNumber,
                                        s.reset, s.threadsFlag);
  return jzv_session_create(user ? user : s.user.c_str(), user ? orEmpty(password) : s.password.c_str(), authenticator, serverName, s.uploadInitUrl.c_str(),
                            s.uploadTransactUrl.c_str(), s.downloadUrl.c_str(), workspaceName, s.cachingLevel,
                            s.uploadPeriod, s.maxCacheSize, s.thirdNumber, s.retries, s.threads, s.requestSize,
                            s.reset, s.transport, cacheRoot, s.threadsFlag);
}

void jzv_session_set_current(jzvSession* session) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  g_current = session;
}

bool jzv_session_exists() {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  return g_current != nullptr;
}

jzvSession* jzv_session_current() {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  return g_current;
}

void jzv_session_get_connector(xptr<kqzcc::ClientConnector>& out) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  if (g_current == nullptr) {
    out = nullptr;
    return;
  }
  g_current->connector(out);
}

XDTQuery* jzv_session_current_query() {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  return g_current ? g_current->query() : nullptr;
}

bool jzv_session_close() {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  if (g_current == nullptr) return true;
  jzvSession* session = g_current;
  g_current = nullptr;
  const bool closed = session->close();
  delete session;
  return closed;
}

jzvSession* jzv_session_create_imitation(const char* workspaceName, int32_t cachingLevel, int32_t uploadPeriod,
                                         int32_t maxCacheSize, int32_t thirdNumber, bool reset, bool threadsFlag) {
  jzvSessionSettings s;
  s.cachingLevel = cachingLevel;
  s.uploadPeriod = uploadPeriod;
  s.maxCacheSize = orDefault(maxCacheSize, kJzvDefaultMaxCache);
  s.thirdNumber = orDefault(thirdNumber, kJzvDefaultThird);
  s.reset = reset;
  s.threadsFlag = threadsFlag;
  const char* ws = workspaceName != nullptr && *workspaceName ? workspaceName : kJzvDefaultWorkspace;
  auto* session = new jzvTestSession;
  if (session->open(ws, s)) return session;
  delete session;
  return nullptr;
}

std::string jzv_session_command_url(const char* serverName, const char* command, const char* override) {
  if (override != nullptr && *override) return override;
  return std::string("alias:") + orEmpty(serverName) + "," + command;
}

jzvSession* jzv_session_create(const char* user, const char* password, ykvAuthenticator* authenticator,
                               const char* serverName, const char* uploadInitUrl, const char* uploadTransactUrl,
                               const char* downloadUrl, const char* workspaceName, int32_t cachingLevel,
                               int32_t uploadPeriod, int32_t maxCacheSize, int32_t thirdNumber, int32_t retries,
                               int32_t threads, int32_t requestSize, bool reset, HttpHookTransport* transport,
                               bool cacheRoot, bool threadsFlag) {
  jzvServerSession::Arguments a;
  a.user = orEmpty(user);
  a.password = orEmpty(password);
  a.authenticator = authenticator;
  a.serverName = orEmpty(serverName);
  a.workspaceName = orEmpty(workspaceName);
  a.soapUrl = jzv_session_command_url(serverName, "GWJZVCS", nullptr);
  a.uploadInitUrl = jzv_session_command_url(serverName, "UploadInit", uploadInitUrl);
  a.uploadTransactUrl = jzv_session_command_url(serverName, "UploadNDTransact", uploadTransactUrl);
  a.downloadUrl = jzv_session_command_url(serverName, "DownloadND", downloadUrl);
  a.cacheRoot = cacheRoot;
  jzvSessionSettings& n = a.numbers;
  n.cachingLevel = cachingLevel;
  n.uploadPeriod = uploadPeriod;
  n.maxCacheSize = orDefault(maxCacheSize, kJzvDefaultMaxCache);
  n.thirdNumber = orDefault(thirdNumber, kJzvDefaultThird);
  n.retries = orDefault(retries, kJzvDefaultRetries);
  n.threads = orDefault(threads, kJzvDefaultThreads);
  n.requestSize = orDefault(requestSize, kJzvDefaultRequestSize);
  n.reset = reset;
  n.transport = transport;
  // The sockets speak only http: an https server is reached through the
  // browser streams, which verify its certificate.
  if (jzv_session_login_origin(serverName).rfind("https://", 0) == 0) {
    browser_install_transport();
    n.transport = http_shared_hook_transport();
  }
  n.threadsFlag = threadsFlag;
  auto* session = new jzvServerSession;
  if (session->open(a)) return session;
  delete session;
  return nullptr;
}

std::string jzv_session_login_origin(const char* url) {
  std::string text = orEmpty(url);
  static const char kAlias[] = "alias:";
  if (text.compare(0, sizeof kAlias - 1, kAlias) == 0) {
    text = text.substr(sizeof kAlias - 1);
    text = text.substr(0, text.find(','));
  }
  std::string origin, path;
  if (kqzl_url_origin(text.c_str(), origin, path)) return origin;
  return text;
}

bool jzv_session_login_for(const char* url, std::string& user, std::string& password,
                           ykvAuthenticator** authenticator) {
  const std::string origin = jzv_session_login_origin(url);
  std::lock_guard<std::mutex> hold(loginLock());
  auto found = logins().find(origin);
  if (found == logins().end()) return false;
  user = found->second->user;
  password = found->second->password;
  if (authenticator != nullptr) *authenticator = found->second->authenticator;
  return true;
}

void jzv_session_reset_for_tests() {
  g_settings = jzvSessionSettings();
  g_current = nullptr;
}
