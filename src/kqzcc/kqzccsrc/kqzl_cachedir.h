// Where a workspace's cache folder lies, and through which source HTTP
// connections are opened.
//
// Under one process-wide local storage root, the index ".kqzwsi" records
// the folder of each (server URL, name); a new pair gets a folder derived
// from the server's host and port and the name, below the base ".cache" of
// the root (or QOR_KQZ_CACHE). The root lies in the shared temporary
// folder, so every folder used is a private directory (0700, ours, not a
// symbolic link), every name taken from a URL or a workspace becomes one
// safe path component, and the index is replaced whole under a lock. The
// new index's temporary file is made before a new folder: a request that
// finds one left (its writer was killed) removes it, and the empty folders
// no entry names. Index texts are UTF-16 of the names' and paths' bytes,
// never converted by the process's locale.
//
// The connection source holds the user name and password of a session and
// opens its connections; it gives the credentials only to URLs of the
// server (same scheme, host and port) it first connected to.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "basictk/baselib/ziz_string.h"
#include "zaz/cipstd/xstring.h"

class HttpConnection;
class HttpHookTransport;

class KQZLConnectionSource {
 public:
  // host: the browser transport the connections go through, or null for
  // direct sockets (not owned; it must outlive the source). Sockets speak
  // only http: with null, https URLs take the shared hook transport when
  // the hooks are installed, and are refused otherwise.
  KQZLConnectionSource(const char* user, const char* password, HttpHookTransport* host);
  virtual ~KQZLConnectionSource();
  KQZLConnectionSource(const KQZLConnectionSource&) = delete;
  KQZLConnectionSource& operator=(const KQZLConnectionSource&) = delete;

  // A connection to the URL ("alias:" URLs resolved first) carrying the
  // source's credentials, or null when the URL is refused. The first
  // connection fixes the source's server. The caller owns it.
  virtual HttpConnection* createConnection(const char* url);
  // As createConnection for a URL of the source's server; any other URL
  // (or any URL before the server is known) gets no credentials.
  virtual HttpConnection* createConnectionFor(const char* url);

  // The server the credentials belong to, "scheme://host:port" in lower
  // case; empty until the first connection.
  std::string base() const;
  const zizCSBuf& user() const { return m_user; }

 private:
  HttpConnection* newConnection(bool withCredentials, const std::string& resolved);
  zizCSBuf m_user;
  zizCSBuf m_password;
  mutable std::mutex m_lock;  // guards m_base, set once
  std::string m_base;
  HttpHookTransport* m_host;
};

// Resolves an "alias:" URL to a real one; answers "" when it cannot.
typedef zizCSBuf (*kqzlAliasResolver)(const char* url);
// Installed by the server session at start-up; null removes it.
void kqzl_set_alias_resolver(kqzlAliasResolver resolver);
// An "alias:" URL through the installed resolver ("" without one); any
// other URL unchanged.
zizCSBuf kqzl_resolve_url(const char* url);

// The origin of an http URL, "scheme://host:port" in lower case (the
// scheme's default port filled in, user information dropped); false when
// the URL does not parse.
[[nodiscard]] bool kqzl_url_origin(const char* url, std::string& origin, std::string& path);

// A folder that is ours alone to trust: a real directory (not a link) owned
// by this user, made 0700 (its missing parents too) when missing.
bool kqzl_private_folder(const char* path);

// Replaces the local storage root. Always true.
bool kqzl_cachedir_create_root(const char* folder);
// The cache folder for the server URL and name, created when missing and
// recorded in the index when new. False (out emptied) without a usable
// root, for a URL that does not parse, when a folder cannot be made safely,
// or when the index cannot be read or written; kqzl_cachedir_failure then
// tells why. The URL and name are bytes: UTF-8, or else one character a
// byte (kqzl_text_bytes gives them); the index holds them as text, so the
// same bytes find the same folder whatever the process's locale. made (may
// be null) says whether this call made the folder and its entry.
[[nodiscard]] bool kqzl_cache_folder_for(const char* serverUrl, const char* name, zizCSBuf& out,
                                         bool* made = nullptr);
// Undoes a folder that kqzl_cache_folder_for made: the folder goes with
// everything in it, then its entry, and its server's folder when that is
// left empty. False, nothing removed, for a folder not below the cache base
// or one the index no longer names for the server URL and name; false too
// when the folder or the index could not be written (kqzl_cachedir_failure
// tells why).
[[nodiscard]] bool kqzl_cache_folder_drop(const char* serverUrl, const char* name, const char* folder);
// The bytes that name a folder for a text, whatever the process's locale:
// the UTF-8 of its wide form, or its narrow bytes when no code set of the
// process reads them; "" for the null string.
std::string kqzl_text_bytes(const xstring& text);
// Why the last failed kqzl_cache_folder_for of this thread failed.
std::string kqzl_cachedir_failure();

// The process-wide source: open makes a new one (replacing an earlier one)
// and installs it as the SOAP layer's source of connections; close destroys
// it. get answers it, or null.
bool kqzl_cachedir_open(const char* user, const char* password, HttpHookTransport* host);
KQZLConnectionSource* kqzl_cachedir_get();
void kqzl_cachedir_close();
// A new source, owned by the caller.
KQZLConnectionSource* kqzl_cachedir_new(const char* user, const char* password, HttpHookTransport* host);

// A name made one safe path component: "/", "\", "%", control bytes and a
// leading "." percent-encoded; a result longer than 128 bytes is cut and
// ends in a hash of the whole name. "" becomes "%00".
std::string kqzl_safe_component(const char* name);
