// The server session: the one object through which the core reaches the
// data-management server. It holds the client connector and, for a real
// server, the document query object; for the server name "local" it runs
// over an imitation database instead.
//
// The settings are stored once per process; the defaults for negative
// numbers are applied when a session is made. At most one session is
// current; the viewer's own paths make none current (drive sets hold
// their sessions).
//
// Log-ins are kept per server origin: every real session names its origin
// with the user, password and authenticator it was opened with, and the
// SOAP channels carry the log-in of their own URL's origin only. In hook
// mode (the browser streams) the log-in reaches the server through the
// browser layer, which the session allows for its origin alone.
//
// Process-wide state without a lock: the settings, the current session and
// the calls on it are set and used on host threads only (checked: see
// THREADS.md); the workers reach a session through the locations and
// connectors that hold it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kqzcc/kqzccsrc/kqzcc_types.h"
#include "zaz/cipstd/xstring.h"

class HttpHookTransport;
class KQZLConnectionSource;
class XDTQuery;
class jzvcTestDB;
namespace jzvc {
class JZV;
}  // namespace jzvc
namespace jzvcconfig {
class JZVConfigurable;
}  // namespace jzvcconfig

// Asked for a user name and password when the server refuses a log-in.
class ykvAuthenticator {
 public:
  virtual ~ykvAuthenticator();
  [[nodiscard]] virtual bool getCredentials(xstring& user, xstring& password) = 0;
};

// The process-wide session settings.
struct jzvSessionSettings {
  std::string user, password;
  std::string uploadInitUrl, uploadTransactUrl, downloadUrl;
  int32_t cachingLevel = 2;
  int32_t uploadPeriod = 0;
  int32_t maxCacheSize = 104857600;
  int32_t thirdNumber = 360;
  int32_t retries = -1;
  int32_t threads = -1;
  int32_t requestSize = -1;
  bool reset = false;
  HttpHookTransport* transport = nullptr;
  bool threadsFlag = false;
  bool stored = false;
};

// Defaults for negative numbers.
constexpr int32_t kJzvDefaultMaxCache = 10000000;
constexpr int32_t kJzvDefaultThird = 360;
constexpr int32_t kJzvDefaultRetries = 10;
constexpr int32_t kJzvDefaultThreads = 10;
constexpr int32_t kJzvDefaultRequestSize = 100000;
// Log-ins an origin may refuse before a session gives up on it: a refused
// log-in goes again only with new credentials from the authenticator, and
// at most this many refusals per session opened for the origin.
constexpr int kJzvMaxLoginRefusals = 3;
// The workspace of an imitation session opened without a name.
inline constexpr const char kJzvDefaultWorkspace[] = "Default_WS";
// The server URL an imitation session gives its connector.
inline constexpr const char kJzvImitationUrl[] = "http:/0-IMMITATION";

class jzvSession {
 public:
  jzvSession() = default;
  jzvSession(const jzvSession&) = delete;
  jzvSession& operator=(const jzvSession&) = delete;
  // Flushes and releases a connector still held.
  virtual ~jzvSession();
  // The connector, with a reference for the caller (null when none).
  virtual void connector(xptr<kqzcc::ClientConnector>& out);
  // The query object, still the session's; null in the imitation session.
  virtual XDTQuery* query();
  // Flushes the connector (its cache index is written), releases it. True.
  virtual bool close();

 protected:
  void flushConnector();
  xptr<kqzcc::ClientConnector> m_connector;
  std::unique_ptr<XDTQuery> m_query;
};

class jzvTestSession : public jzvSession {
 public:
  ~jzvTestSession() override;
  // Also lets the database forget the connector.
  bool close() override;
  // The steps of an imitation open; false when one failed (reported).
  [[nodiscard]] bool open(const char* workspaceName, const jzvSessionSettings& settings);
  jzvcTestDB* database() const;

 private:
  xptr<jzvcTestDB> m_db;
};

class jzvServerSession : public jzvSession {
 public:
  ~jzvServerSession() override;
  struct Arguments {
    std::string user, password, serverName, workspaceName;
    std::string soapUrl, uploadInitUrl, uploadTransactUrl, downloadUrl;
    ykvAuthenticator* authenticator = nullptr;
    jzvSessionSettings numbers;  // the numbers with their defaults applied
    bool cacheRoot = false;
  };
  // The steps of a real open; false when one failed (reported).
  [[nodiscard]] bool open(const Arguments& arguments);
  jzvc::JZV* workspaceService() const;
  jzvcconfig::JZVConfigurable* configurable() const;

 private:
  xptr<jzvc::JZV> m_jzv;
  xptr<jzvcconfig::JZVConfigurable> m_config;
  std::unique_ptr<KQZLConnectionSource> m_source;
  std::string m_origin;
  ykvAuthenticator* m_authenticator = nullptr;
};

// The listener every session gives its connector: with no target it
// ignores everything; with one it forwards progress that changed.
class jzvSilentActionListener : public virtual kqzcc::ActionListener {
 public:
  explicit jzvSilentActionListener(kqzcc::ActionListener* target = nullptr) : m_target(target) {}
  void actionStarted(kqzcc::ClientConnector* connector, kqzcc::ActionReport* report) override;
  bool actionFinished(kqzcc::ClientConnector* connector, kqzcc::ActionReport* report) override;
  void progress(kqzcc::ClientConnector* connector, xint running, xint done, xint warning, xint failed) override;

 private:
  xptr<kqzcc::ActionListener> m_target;
  xint m_last[4] = {0, 0, 0, 0};
};

// The critical-event listener of a host that only reads: a workspace
// missing on the server is not made (the answer "EXIT": the connector ends
// with the reason "no such workspace WS"); every other question is answered
// as without a listener.
class jzvReadingListener : public virtual kqzcc::CriticalEventListener {
 public:
  xstring confirmWorkspace(kqzcc::ClientConnector*) override { return xstring(); }
  xstring askDamagedCache(kqzcc::ClientConnector*) override { return xstring(); }
  xstring askRetry(kqzcc::ClientConnector*, const xstring&) override { return xstring(); }
  xstring askCreateWorkspace(kqzcc::ClientConnector*, const xstring&) override { return xstring("EXIT"); }
  xstring askWrongConnectionID(kqzcc::ClientConnector*, const xstring&) override { return xstring(); }
  void documentsRenamed(kqzcc::ClientConnector*, xobject*) override {}
  void documentsSaved(kqzcc::ClientConnector*, stringseq*) override {}
  void connectorTurnedBad(kqzcc::ClientConnector*) override {}
  xstring askStopWaiting() override { return xstring(); }
};

// Stores the settings when none are stored yet; later calls do nothing.
void jzv_session_store_settings(const char* user, const char* password, const char* uploadInitUrl,
                                const char* uploadTransactUrl, const char* downloadUrl, int32_t cachingLevel,
                                int32_t uploadPeriod, int32_t maxCacheSize, int32_t thirdNumber, int32_t retries,
                                int32_t threads, int32_t requestSize, bool reset, HttpHookTransport* transport,
                                bool threadsFlag);
// The stored settings (stored false before the first store).
const jzvSessionSettings& jzv_session_settings();

// A new session from the stored settings, or null (nothing stored, or the
// open failed). "local" (exactly) opens the imitation database. The user
// and password, when given, are this server's log-in in place of the
// stored one. Not made current.
jzvSession* jzv_session_open(ykvAuthenticator* authenticator, const char* serverName, const char* workspaceName,
                             bool cacheRoot, const char* user = nullptr, const char* password = nullptr);
// Replaces the current session; the previous one is neither closed nor
// deleted.
void jzv_session_set_current(jzvSession* session);
bool jzv_session_exists();
jzvSession* jzv_session_current();
// The current session's connector with a reference; null without one.
void jzv_session_get_connector(xptr<kqzcc::ClientConnector>& out);
XDTQuery* jzv_session_current_query();
// True without a current session; else closes and deletes it and answers
// what its close answered.
bool jzv_session_close();

jzvSession* jzv_session_create_imitation(const char* workspaceName, int32_t cachingLevel, int32_t uploadPeriod,
                                         int32_t maxCacheSize, int32_t thirdNumber, bool reset, bool threadsFlag);
// A real session. An https server is always reached through the browser
// streams (installed here when they are not yet; transport is then the
// shared hook transport): the sockets speak only http.
jzvSession* jzv_session_create(const char* user, const char* password, ykvAuthenticator* authenticator,
                               const char* serverName, const char* uploadInitUrl, const char* uploadTransactUrl,
                               const char* downloadUrl, const char* workspaceName, int32_t cachingLevel,
                               int32_t uploadPeriod, int32_t maxCacheSize, int32_t thirdNumber, int32_t retries,
                               int32_t threads, int32_t requestSize, bool reset, HttpHookTransport* transport,
                               bool cacheRoot, bool threadsFlag);

// The command URL of a real session for the server: the override when it
// is not empty, else "alias:" server "," command.
std::string jzv_session_command_url(const char* serverName, const char* command, const char* override);

// The origin a log-in belongs to: "scheme://host:port" of the URL (of the
// base of an "alias:" URL), or the text itself when it does not parse.
std::string jzv_session_login_origin(const char* url);
// The log-in the SOAP channels carry for the origin of a URL; false when
// no session named that origin.
[[nodiscard]] bool jzv_session_login_for(const char* url, std::string& user, std::string& password,
                                         ykvAuthenticator** authenticator);

// Tests only: forgets the settings and the current session (not deleted).
void jzv_session_reset_for_tests();
