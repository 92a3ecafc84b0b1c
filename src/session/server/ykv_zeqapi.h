// The server API object: the viewer's one entry to server models. From the
// location properties of the embedding page it finds or builds a drive set
// (a session, its root location, a workspace and a common-space location,
// and their drives "ozvws" and "ozvpub") and answers the file-access path
// of the model under one of the two drives.
//
// Drive sets are kept under "server URL/workspace name" as they are looked
// up. Sets this object builds are named "ZEQ" and own everything in them;
// sets over the locations of a host connection are named "DROVIK" and
// leave the locations to the host.
//
// No lock of its own: its owner (the viewer's server glue) makes, asks and
// ends it under one lock, from a host thread or the graphics worker (a
// sub-model's reference resolved in the background); see THREADS.md.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "session/server/jzv_session.h"
#include "session/ykv_servername.h"
#include "zaz/cipstd/xstring.h"

class HttpHookTransport;
class PdmDriver;
class PdmLocation;
class RootUniLocation;
class dsStringPairMap;

inline constexpr const char kYkvOwnSet[] = "ZEQ";
inline constexpr const char kYkvHostSet[] = "DROVIK";

// A connection of the embedding application to server locations that it
// built itself. The core accepts one only when the application made it
// known (ykvHostConnectionAdd) and a property names it by its address.
class ykvHostConnection {
 public:
  virtual ~ykvHostConnection();
  // True with both locations for the server and workspace. The locations
  // stay the host's: a drive set over them calls their release() when it
  // goes, which must not delete what the host still uses.
  [[nodiscard]] virtual bool locations(const char* serverURL, const char* wsName, PdmDriver*& commonSpace,
                                       PdmDriver*& workspace) = 0;
  // The location text of a model path; false when it has none.
  [[nodiscard]] virtual bool locationText(const char* modelPath, std::string& text) = 0;
};
// The hexadecimal address text a property names the connection by.
std::string ykvHostConnectionAdd(ykvHostConnection* connection);
void ykvHostConnectionRemove(ykvHostConnection* connection);
// The known connection the text names (hexadecimal, "0x" allowed), or null.
ykvHostConnection* ykvHostConnectionFind(const char* text);

class ykvDriveSet {
 public:
  // A set over a session (null allowed: then there is nothing to register),
  // stored under the key (null: server URL "/" the connector's workspace).
  ykvDriveSet(const char* name, jzvSession* session, const char* serverURL, const char* key = nullptr);
  // A set over a host's two locations, stored under the key.
  ykvDriveSet(const char* name, const char* key, PdmDriver* commonSpace, PdmDriver* workspace);
  ykvDriveSet(const ykvDriveSet&) = delete;
  ykvDriveSet& operator=(const ykvDriveSet&) = delete;

  // "ozvpub" for the common space, then "ozvws"; false when either fails
  // or there is no location.
  [[nodiscard]] virtual bool registerDrives();
  // Takes the drives away; for the set's own name also the locations, the
  // root and the session. Deletes the set.
  virtual void unregister(const char* name);
  virtual const std::string& name() const { return m_name; }
  virtual const std::string& key() const { return m_key; }
  virtual PdmDriver* commonSpace() const { return m_commonSpace; }
  virtual PdmDriver* workspace() const { return m_workspace; }
  static std::string locationPrefix(const char* name);  // "$" name "0"

  int32_t commonSpaceDrive() const { return m_csNumber; }
  int32_t workspaceDrive() const { return m_wsNumber; }
  jzvSession* session() const { return m_session; }

 protected:
  virtual ~ykvDriveSet();

 private:
  std::string m_name;
  PdmDriver* m_commonSpace = nullptr;
  PdmDriver* m_workspace = nullptr;
  std::unique_ptr<RootUniLocation> m_root;
  jzvSession* m_session = nullptr;
  std::string m_key;
  int32_t m_csNumber = 0;
  int32_t m_wsNumber = 0;
  // The drives own their locations once made.
  std::unique_ptr<PdmLocation> m_csDrive, m_wsDrive;
  bool m_ownsLocations = false;
};

// The drive sets by key (byte-wise order).
class ykvDriveRegistry {
 public:
  ykvDriveRegistry() = default;
  ykvDriveRegistry(const ykvDriveRegistry&) = delete;
  ykvDriveRegistry& operator=(const ykvDriveRegistry&) = delete;
  virtual ~ykvDriveRegistry();  // sets still stored are unregistered as "ZEQ"

  // Registers the set's drives and stores it under its key (replacing an
  // entry); false for a null set or a failed registration (the set is
  // then still the caller's).
  virtual bool add(ykvDriveSet* set);
  // Removes the set under the key and unregisters it with the name.
  virtual bool remove(const std::string& key, const char* name);
  virtual ykvDriveSet* lookup(const std::string& key) const;
  virtual void removeAll(const char* name);
  size_t size() const { return m_sets.size(); }

 private:
  std::map<std::string, ykvDriveSet*> m_sets;
};

class ykvZEQAPI {
 public:
  explicit ykvZEQAPI(ykvAuthenticator* authenticator);
  ykvZEQAPI(const ykvZEQAPI&) = delete;
  ykvZEQAPI& operator=(const ykvZEQAPI&) = delete;
  virtual ~ykvZEQAPI();

  // 0: path holds the model's file-access path; 1: none found (path
  // unchanged); 2: the properties name no server location.
  [[nodiscard]] virtual int getModelPath(const dsStringPairMap& properties, std::string& path);
  // The browser streams as the HTTP client's hooks, switched on.
  virtual void installTransport();
  virtual void readSettings();
  // The log-in for a server; this class leaves both as they are and
  // answers true.
  [[nodiscard]] virtual bool getCredentials(const char* server, xstring& user, xstring& password);
  // A new set "ZEQ" over a session for the server and workspace; null when
  // the log-in is refused, the URL names no server or there is no local
  // storage, with the reason (ziz_reason.h).
  [[nodiscard]] virtual ykvDriveSet* connect(const char* serverURL, const char* wsName);

  // Whether the sessions that connect opens may make a workspace the
  // server lacks (true until set): a host that only reads says false, and
  // its connectors end with "no such workspace WS" instead.
  void setMakesWorkspaces(bool on) { m_makesWorkspaces = on; }

  ykvDriveRegistry& registry() { return m_registry; }
  // What connect stores for the sessions; its user and password serve the
  // cache-directory object only.
  const jzvSessionSettings& settings() const { return m_settings; }
  // The local storage root, made at the first call that needs it (empty,
  // with the reason, when it is refused; asked again at the next call).
  const std::string& storageRoot();

 private:
  ykvDriveRegistry m_registry;
  jzvSessionSettings m_settings;
  ykvAuthenticator* m_authenticator;
  bool m_cacheRoot = false;
  bool m_makesWorkspaces = true;
  std::mutex m_storageLock;  // the host and the graphics worker both ask
  std::string m_storageRoot;
};

// The local storage root below the temporary folder: "<temp>/zeq/.kqz",
// each folder made 0700; false (out empty) when the temporary folder is
// missing or one of the two is a link, not a folder or another user's,
// with the reason (ziz_reason.h) naming the folder.
[[nodiscard]] bool ykvStorageRoot(std::string& out);

// Whether the text names a server the road can reach: "local", or
// http(s)://HOST[:PORT] with at most a "/" after it (HOST a name, an IPv4
// address or an IPv6 one in brackets; PORT 1 to 65535).
[[nodiscard]] bool ykvServerUrlValid(const char* url);

// A decimal setting: its leading digits after an optional sign (0 for
// none), or fallback when the variable is unset.
int32_t ykvEnvNumber(const char* name, int32_t fallback);

// The HTTP time limits of every road, from YKV_CONNECT_TIMEOUT,
// YKV_READ_TIMEOUT (seconds, above 0) and YKV_LEAST_RATE (bytes a second,
// 0 or more), into the process's setting (http_set_default_limits); an
// unset value, or one out of range, keeps what is set. Read at start-up.
void ykvReadHttpLimits();
