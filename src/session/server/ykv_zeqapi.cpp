// The server API object, its drive sets and their registry.
#include "session/server/ykv_zeqapi.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "basictk/life/zom_life.h"
#include "basictk/baselib/ds_stringpair.h"
#include "basictk/baselib/ziz_http.h"
#include "basictk/baselib/ziz_httphook.h"
#include "basictk/baselib/ziz_path.h"
#include "basictk/baselib/ziz_reason.h"
#include "kqzcc/kqzccsrc/kqzl_cachedir.h"
#include "session/browser/browser_stream.h"
#include "session/server/jzv_session.h"
#include "unidriver/unisrc/pdm_location.h"
#include "unidriver/unisrc/uni_csloc.h"
#include "unidriver/unisrc/uni_rootloc.h"
#include "unidriver/unisrc/uni_wsloc.h"
#include "zaz/cipsoap/zazsoapcodec.h"

namespace {

// Allocated once and never deleted, so a connection destroyed late at process exit can still take
// itself out of the set.
std::set<ykvHostConnection*>& hosts() {
  static auto* known = new std::set<ykvHostConnection*>;
  return *known;
}

// A null string and one without narrow text both become empty, so callers never build a
// std::string from a null pointer.
std::string textOf(const xstring& s) {
  const char* t = s.narrowText();
  return s.isNull() || t == nullptr ? std::string() : std::string(t);
}

// A missing property reads as an empty string, so callers cannot tell it from one set to "".
std::string property(const dsStringPairMap& properties, const char* name) {
  const zizCSBuf* value = properties.find(zizCSBuf(name));
  return value == nullptr ? std::string() : std::string(value->c_str());
}

// The debug stop: two lines out, one line in (at most 9 characters kept,
// the rest of the line read away); the end of the input goes on. The
// lines go to standard error: standard output is the host's.
void debugStop() {
  std::fputs("ykvZEQAPI stopped for debugging.\nHit <Enter> when ready. > \n", stderr);
  char line[10];
  size_t kept = 0;
  // Reading goes on to the line feed even when the buffer is full, so no tail of a long line is
  // left for the host's next read.
  for (int c; (c = std::fgetc(stdin)) != EOF && c != '\n';)
    if (kept < sizeof line - 1) line[kept++] = static_cast<char>(c);
  line[kept] = '\0';
  std::fputs("ykvZEQAPI now continues the execution.\n", stderr);
}

}  // namespace

// ---- Host connections ----

ykvHostConnection::~ykvHostConnection() { hosts().erase(this); }

// The returned text is the object's address in hex without a prefix, and ykvHostConnectionFind
// takes it back. The set holds the pointer without owning it; adding the same connection again
// changes nothing and gives the same text.
std::string ykvHostConnectionAdd(ykvHostConnection* connection) {
  if (connection == nullptr) return std::string();
  hosts().insert(connection);
  // Two hex digits for each byte and the closing zero: 17 characters where a pointer has 8 bytes.
  char text[2 * sizeof(uintptr_t) + 1];
  std::snprintf(text, sizeof text, "%" PRIxPTR, reinterpret_cast<uintptr_t>(connection));
  return text;
}

void ykvHostConnectionRemove(ykvHostConnection* connection) { hosts().erase(connection); }

// Turns the text back into a number by hand and compares it with the known connections. Upper and
// lower case and an optional 0x are accepted; a sign, a blank or any other character gives null.
ykvHostConnection* ykvHostConnectionFind(const char* text) {
  if (text == nullptr) return nullptr;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  uintptr_t value = 0;
  size_t digits = 0;
  for (const char* p = text; *p; ++p, ++digits) {
    int d;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    else if (*p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
    else return nullptr;
    // A further digit would push the first ones out at the top, and a long text could then match a
    // known address by its tail. With 8-byte pointers the seventeenth digit ends the search, even
    // after leading zeros.
    if (digits >= 2 * sizeof(uintptr_t)) return nullptr;
    value = (value << 4) | static_cast<uintptr_t>(d);
  }
  // Catches both "" and a bare "0x".
  if (digits == 0) return nullptr;
  // Only an object the application made known: the number is never used
  // as a pointer before it is found among them.
  for (ykvHostConnection* known : hosts())
    if (reinterpret_cast<uintptr_t>(known) == value) return known;
  return nullptr;
}

// ---- Drive sets ----

std::string ykvDriveSet::locationPrefix(const char* name) { return std::string("$") + (name ? name : "") + "0"; }

// Builds a set on our own session: the root over its connector, then the two locations over the
// root. Without a session the set gets only its key and no locations, and registerDrives will
// refuse it.
ykvDriveSet::ykvDriveSet(const char* name, jzvSession* session, const char* serverURL, const char* key)
    : m_name(name ? name : ""), m_session(session) {
  const std::string server = serverURL ? serverURL : "";
  if (session == nullptr) {
    m_key = key ? key : server + "/";
    return;
  }
  xptr<kqzcc::ClientConnector> connector;
  session->connector(connector);
  m_root = std::make_unique<RootUniLocation>(connector.get());
  // A given key is kept word for word because lookups use that text. The connector's workspace
  // name may differ from it: a request with an empty name is looked up as "local/", while the name
  // from the connector would give "local/Default_WS".
  if (key != nullptr) {
    m_key = key;
  } else {
    xstring ws = connector ? connector->WSName() : xstring();
    m_key = server + "/" + textOf(ws);
  }
  const std::string prefix = locationPrefix(m_name.c_str());
  // The workspace is made first because the common space is constructed with a pointer to it.
  auto* ws = new WSUniLocation(m_root.get(), prefix.c_str(), server.c_str(), 0, 0);
  auto* cs = new CSUniLocation(m_root.get(), prefix.c_str(), server.c_str(), 0, 0, ws);
  m_workspace = ws;
  m_commonSpace = cs;
  m_ownsLocations = true;
}

// For locations that belong to a host: no root and no locations are made here, and the pointers
// are given back through the drives' release.
ykvDriveSet::ykvDriveSet(const char* name, const char* key, PdmDriver* commonSpace, PdmDriver* workspace)
    : m_name(name ? name : ""), m_commonSpace(commonSpace), m_workspace(workspace), m_key(key ? key : "") {}

ykvDriveSet::~ykvDriveSet() {
  // The common space points at the workspace: it goes first, and both go
  // before the root they use.
  m_csDrive.reset();
  m_wsDrive.reset();
}

// Wraps each location in a drive and enters it in the drive table, the common space first. One
// location is enough, and a missing one is skipped. On false a drive may already be registered, so
// the caller must still unregister the set.
bool ykvDriveSet::registerDrives() {
  if (m_commonSpace == nullptr && m_workspace == nullptr) return false;
  if (m_commonSpace != nullptr) {
    // An existing drive object is kept, so a second call does not wrap the same location twice.
    if (!m_csDrive) m_csDrive = std::make_unique<PdmLocation>("ozvpub", m_commonSpace, "net_drive", "OZV", nullptr, nullptr);
    m_csNumber = m_csDrive->registerLocation();
    if (m_csNumber <= 0) return false;
  }
  if (m_workspace == nullptr) return true;
  if (!m_wsDrive) m_wsDrive = std::make_unique<PdmLocation>("ozvws", m_workspace, "net_drive", "WS", nullptr, nullptr);
  m_wsNumber = m_wsDrive->registerLocation();
  return m_wsNumber > 0;
}

// Takes the drives out, gives back what the set owns and deletes the set, which must therefore
// come from new and must not be touched afterwards. Locations and session of our own go only when
// the name equals the set's name; a host set called with kYkvOwnSet just loses its drives.
void ykvDriveSet::unregister(const char* name) {
  const bool own = name != nullptr && m_name == name;
  // A drive leaves the drive table when it goes, and gives its location
  // back through the location's release().
  const bool csWrapped = static_cast<bool>(m_csDrive), wsWrapped = static_cast<bool>(m_wsDrive);
  // The two flags had to be read before these resets. A location that had a drive is released by
  // it, and a second release below would be one too many.
  m_csDrive.reset();
  m_wsDrive.reset();
  if (own && m_ownsLocations) {
    if (!csWrapped && m_commonSpace != nullptr) m_commonSpace->release();
    if (!wsWrapped && m_workspace != nullptr) m_workspace->release();
  }
  m_commonSpace = m_workspace = nullptr;
  if (own) {
    // The root works over the session's connector, so it goes before the session closes.
    m_root.reset();
    if (m_session != nullptr) {
      m_session->close();
      delete m_session;
      m_session = nullptr;
    }
  }
  delete this;
}

// ---- The registry ----

ykvDriveRegistry::~ykvDriveRegistry() { removeAll(kYkvOwnSet); }

// On true the registry has taken the set over; on false it stays with the caller. Registration is
// tried before the map is touched, so a failure leaves the set stored under that key in place.
bool ykvDriveRegistry::add(ykvDriveSet* set) {
  if (set == nullptr || !set->registerDrives()) return false;
  // A new key creates a null slot here. The reference stays valid while the old set is
  // unregistered, since that does not touch the map.
  ykvDriveSet*& slot = m_sets[set->key()];
  // A set replaced under its key would be lost with its drives still in
  // the table.
  if (slot != nullptr && slot != set) slot->unregister(kYkvOwnSet);
  slot = set;
  return true;
}

bool ykvDriveRegistry::remove(const std::string& key, const char* name) {
  auto found = m_sets.find(key);
  if (found == m_sets.end()) return false;
  ykvDriveSet* set = found->second;
  // The entry goes before unregister deletes the set, so a lookup never meets a dead pointer.
  m_sets.erase(found);
  set->unregister(name);
  return true;
}

// The registry keeps the set it returns; the pointer is good only until the key is removed or
// replaced.
ykvDriveSet* ykvDriveRegistry::lookup(const std::string& key) const {
  auto found = m_sets.find(key);
  return found == m_sets.end() ? nullptr : found->second;
}

// The map is emptied by the swap before the first set goes, so the registry already counts as
// empty while drives and sessions close. A second call finds nothing to do.
void ykvDriveRegistry::removeAll(const char* name) {
  std::map<std::string, ykvDriveSet*> sets;
  sets.swap(m_sets);
  for (auto& [key, set] : sets) set->unregister(name);
}

// ---- Settings ----

void ykvReadHttpLimits() {
  // Starts from the limits in force as defaults, so a variable that is unset changes nothing.
  HttpLimits limits = http_default_limits();
  if (int32_t v = ykvEnvNumber("YKV_CONNECT_TIMEOUT", -1); v > 0) limits.connectTimeout = zizTimeStamp::make(v, 0);
  if (int32_t v = ykvEnvNumber("YKV_READ_TIMEOUT", -1); v > 0) limits.readTimeout = zizTimeStamp::make(v, 0);
  // Zero is accepted here, while the two timeouts above need a positive number.
  if (int32_t v = ykvEnvNumber("YKV_LEAST_RATE", -1); v >= 0) limits.leastRate = v;
  http_set_default_limits(limits);
}

// Reads one optional sign and the digits after it, and stops at the first other character: "+7x"
// gives 7. The fallback stands only for an unset variable; a text without leading digits, the
// empty one included, gives 0.
int32_t ykvEnvNumber(const char* name, int32_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr) return fallback;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // Stops before a long row of digits can overflow 64 bits. The bound is one above INT32_MAX so
    // that -2147483648 still comes out exactly; 99999999999 stops at its tenth digit and is held
    // at the limit below.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return static_cast<int32_t>(value);
}

// Finds the temporary folder and makes sure of zeq and .kqz below it. The output is cleared first
// and filled only at the end, so a non-empty result means that both folders passed.
bool ykvStorageRoot(std::string& out) {
  out.clear();
  zizPath temp;
  temp.zizTempDirectory();
  std::string base = temp.text();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // The temporary folder is the system's: it must be there, never made.
  struct stat st;
  if (base.empty() || stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    zizReasonSet("the temporary folder %s does not exist", base.empty() ? "(none)" : base.c_str());
    return false;
  }
  // With "/" as the temporary folder the base is dropped, which gives "/zeq" and not "//zeq".
  const std::string zeq = (base == "/" ? "" : base) + "/zeq";
  const std::string root = zeq + "/.kqz";
  // The parent comes first: .kqz is neither made nor checked below a folder that was refused.
  for (const std::string& folder : {zeq, root})
    if (!kqzl_private_folder(folder.c_str())) {
      zizReasonSet("the local storage folder %s is not a folder of this user's alone", folder.c_str());
      return false;
    }
  out = root;
  return true;
}

// ---- The API object ----

ykvZEQAPI::ykvZEQAPI(ykvAuthenticator* authenticator) : m_authenticator(authenticator) {
  zazXMLPlatformInitialize();
  installTransport();
  readSettings();
  kqzl_cachedir_open(m_settings.user.c_str(), m_settings.password.c_str(), m_settings.transport);
}

const std::string& ykvZEQAPI::storageRoot() {
  // Made when a server road first needs it: a local file leaves no folder
  // of the server road behind.
  std::lock_guard<std::mutex> hold(m_storageLock);
  // An empty root means not made yet or refused, so a failed attempt is tried again at the next
  // call. Once filled, the root is returned without looking at the folders again.
  if (m_storageRoot.empty()) {
    // A refusal sets the reason on the asking thread, each time.
    if (ykvStorageRoot(m_storageRoot)) kqzl_cachedir_create_root(m_storageRoot.c_str());
  }
  return m_storageRoot;
}

// The sets go first, as their sessions close while the XML platform and the cache directory are
// still open.
ykvZEQAPI::~ykvZEQAPI() {
  m_registry.removeAll(kYkvOwnSet);
  zazXMLPlatformTerminate();
  kqzl_cachedir_close();
}

void ykvZEQAPI::installTransport() { browser_install_transport(); }

// Reads the environment anew and overwrites the stored values; -1 marks a number that is not set.
// The HTTP and reply limits it sets hold for the whole process, not just for this object.
void ykvZEQAPI::readSettings() {
  const char* user = std::getenv("ZEQ_JZV_USERNAME");
  const char* password = std::getenv("ZEQ_JZV_PASSWORD");
  m_settings.user = user ? user : "";
  m_settings.password = password ? password : "";
  m_settings.retries = ykvEnvNumber("YKV_RETRIES", -1);
  m_settings.threads = ykvEnvNumber("YKV_THREADS", -1);
  m_settings.requestSize = ykvEnvNumber("YKV_RQSIZE", -1);
  // The presence of the variable counts, so an empty value also asks for a reset.
  m_settings.reset = std::getenv("YKV_RESET_DB") != nullptr;
  // The server road's time and size limits, for every connection made from
  // here on; unset (or not a number) keeps a default.
  ykvReadHttpLimits();
  // The shift turns megabytes into bytes: 64 becomes 67108864. The value is widened first because
  // 2048 would already pass the 32-bit range.
  if (int32_t v = ykvEnvNumber("YKV_SOAP_LIMIT_MB", -1); v > 0) zazSetSoapReplyLimit(static_cast<int64_t>(v) << 20);
  // The process's one forwarding transport: it reaches the browser streams
  // through the hooks installed above.
  m_settings.transport = http_shared_hook_transport();
}

// Says yes and leaves both strings empty, so the session is opened without a log-in. An override
// fills them, or returns false to stop the connection.
bool ykvZEQAPI::getCredentials(const char*, xstring&, xstring&) { return true; }

// Accepts "local" or an http or https origin: a host, an optional port and at most one slash at
// the end. The text is split by hand, and whatever does not fit is refused before a session is
// tried.
bool ykvServerUrlValid(const char* url) {
  if (url == nullptr) return false;
  const std::string u = url;
  if (u == "local") return true;
  const size_t colon = u.find("://");
  if (colon == std::string::npos) return false;
  std::string scheme = u.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") return false;
  const std::string rest = u.substr(colon + 3);
  const size_t slash = rest.find('/');
  // The server is its origin: a path would be taken for a part of it.
  if (slash != std::string::npos && slash + 1 != rest.size()) return false;
  const std::string authority = rest.substr(0, slash);
  // Refuses user information in front of the host, as in "u:p@h:80", and a query or fragment
  // behind it.
  if (authority.find_first_of("@?#") != std::string::npos) return false;
  size_t portAt = std::string::npos;
  // An address in brackets holds colons of its own, so the port is looked for only after the
  // closing bracket. In "[::1]:8642" the bracket is at 4, the colon at 5 and the port starts at 6.
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos || close == 1) return false;
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return false;
      portAt = close + 2;
    }
  } else {
    // The first colon ends the host, so in "h:1:2" the port would be "1:2" and fails the digit
    // check. A colon at the very start means there is no host.
    const size_t c = authority.find(':');
    if (c == 0 || authority.empty()) return false;
    if (c != std::string::npos) portAt = c + 1;
  }
  if (portAt == std::string::npos) return true;
  const std::string port = authority.substr(portAt);
  // Five digits at most keep the number within a long; "99999" passes here and fails the range
  // check.
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const long n = std::strtol(port.c_str(), nullptr, 10);
  return n >= 1 && n <= 65535;
}

// Opens a session and wraps it in a set that is not registered yet; the caller adds it to the
// registry or unregisters it. URL, local storage and log-in are checked in that order, and each
// refusal returns null before any settings are stored.
ykvDriveSet* ykvZEQAPI::connect(const char* serverURL, const char* wsName) {
  if (!ykvServerUrlValid(serverURL)) {
    zizReasonSet("not a server URL: %s (give http://HOST:PORT, https://HOST:PORT or local)",
                 serverURL != nullptr ? serverURL : "");
    return nullptr;
  }
  // Without its local storage nothing of the cache is made: no path of it
  // is built from a folder that is not there.
  if (storageRoot().empty()) {
    zizReasonSetIfNone("no local storage folder");
    return nullptr;
  }
  xstring user, password;
  if (!getCredentials(serverURL, user, password)) return nullptr;
  const std::string u = textOf(user), p = textOf(password);
  const jzvSessionSettings& s = m_settings;
  jzv_session_store_settings(u.c_str(), p.c_str(), s.uploadInitUrl.c_str(), s.uploadTransactUrl.c_str(),
                             s.downloadUrl.c_str(), s.cachingLevel, s.uploadPeriod, s.maxCacheSize, s.thirdNumber,
                             s.retries, s.threads, s.requestSize, s.reset, s.transport, s.threadsFlag);
  // Each server gets the log-in answered for it, not the first one stored.
  jzvSession* session = jzv_session_open(m_authenticator, serverURL, wsName, m_cacheRoot, u.c_str(), p.c_str());
  if (session == nullptr) return nullptr;
  if (!m_makesWorkspaces) {
    xptr<kqzcc::ClientConnector> cc;
    session->connector(cc);
    // An object that makes no workspaces gets a reading listener on its connector; the connector
    // can be null, hence the check.
    if (cc) cc->setListenerOfCriticalEvents(new jzvReadingListener());
  }
  // Must be put together just as getModelPath does it, or the next request would miss this set and
  // open a second session.
  const std::string key = std::string(serverURL ? serverURL : "") + "/" + (wsName ? wsName : "");
  return new ykvDriveSet(kYkvOwnSet, session, serverURL, key.c_str());
}

// Returns 0 with the location text in path, 2 when locType names another product, and 1 when no
// location could be had; path changes only on 0. The set comes from the host if it offers both
// locations, else from the registry, else from connect.
int ykvZEQAPI::getModelPath(const dsStringPairMap& properties, std::string& path) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST | ZOM_THREAD_GRAPHICS_WORKER);
  if (property(properties, "locType") != kYkvServerProduct) return 2;
  const std::string address = property(properties, "connectionAddr");
  const std::string serverURL = property(properties, "serverURL");
  const std::string wsName = property(properties, "wsName");
  const std::string model = property(properties, "pathToModel");
  const std::string fromWS = property(properties, "fromWS");
  // Comes after the locType check, so requests for other products never wait for input.
  if (std::getenv("YKVZEQAPI_DEBUG") != nullptr) debugStop();

  const std::string key = serverURL + "/" + wsName;
  ykvDriveSet* set = nullptr;
  bool fresh = false;
  if (ykvHostConnection* host = ykvHostConnectionFind(address.c_str())) {
    PdmDriver* commonSpace = nullptr;
    PdmDriver* workspace = nullptr;
    if (host->locations(serverURL.c_str(), wsName.c_str(), commonSpace, workspace) && commonSpace && workspace) {
      // The old set goes before the new one is registered, since both may wrap the same host
      // drivers.
      m_registry.remove(key, kYkvOwnSet);
      set = new ykvDriveSet(kYkvHostSet, key.c_str(), commonSpace, workspace);
      fresh = true;
    }
  }
  if (set == nullptr) {
    ykvDriveSet* stored = m_registry.lookup(key);
    // No host has supplied locations for this request, so a set built on a host's drivers is not
    // used again; it is dropped and a session of our own takes its place.
    if (stored != nullptr && stored->name() == kYkvHostSet) {
      m_registry.remove(key, kYkvOwnSet);
      stored = nullptr;
    }
    if (stored != nullptr) {
      set = stored;
    } else {
      // Without its local storage a session caches nothing it reads: no
      // server is asked (connect refuses).
      set = connect(serverURL.c_str(), wsName.c_str());
      if (set == nullptr) {
        zizReasonSetIfNone("no session with %s", serverURL.c_str());
        return 1;
      }
      fresh = true;
    }
  }
  // Only a new set is added, as a stored one already has its drives. When add refuses, the
  // registry does not hold the set, so it is disposed of here.
  if (fresh && !m_registry.add(set)) {
    set->unregister(kYkvOwnSet);
    return 1;
  }
  PdmDriver* location = fromWS == "true" ? set->workspace() : set->commonSpace();
  if (location == nullptr) return 1;
  char* text = nullptr;
  const bool found = location->locationText(model.c_str(), text);
  if (found) path = text ? text : "";
  // The text goes back to the location that handed it out, even when the call reported nothing
  // found.
  if (text != nullptr) location->freeResult(text);
  return found ? 0 : 1;
}
