#include "kqzcc/kqzccsrc/kqzl_cachedir.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "basictk/baselib/ziz_fileops.h"
#include "basictk/baselib/ziz_http.h"
#include "basictk/baselib/ziz_httphook.h"
#include "basictk/baselib/ziz_httpsock.h"
#include "basictk/baselib/ziz_reason.h"
#include "basictk/baselib/wchar16.h"
#include "basictk/baselib/ziz_stream.h"
#include "servertypes/jzvcxml/jzvcxml.h"
#include "zaz/cipsoap/zazhttpchannel.h"
#include "zaz/cipsoap/zazsoapcodec.h"
#include "zaz/cipsoap/zazxmlexception.h"
#include "zaz/cipstd/xany.h"
#include "basictk/baselib/ziz_thread_kept.h"

namespace {

constexpr const char kIndexName[] = ".kqzwsi";
constexpr const char kIndexLockName[] = ".kqzwsi.lock";
constexpr const char kBaseName[] = ".cache";
// An index larger than this is not an index this module wrote.
constexpr off_t kMaxIndexBytes = 16 * 1024 * 1024;
// Folder names are cut here (a hash of the whole name follows).
constexpr size_t kMaxComponent = 128;
// Suffixes tried for a derived folder that exists already.
constexpr int kMaxSuffix = 10000;

std::mutex g_lock;  // the root, the source and the resolver
std::string g_root;
KQZLConnectionSource* g_source = nullptr;
kqzlAliasResolver g_resolver = nullptr;
thread_local ZizThreadKept<std::string> t_failure;

bool fail(const std::string& why) {
  *t_failure = why;
  return false;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A directory that is ours alone to trust: a real directory (not a link)
// owned by this user. Missing folders are made 0700, parents too.
bool privateDir(const std::string& path, bool create) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    if (!create || errno != ENOENT) return fail("cannot examine folder " + path);
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
      std::string parent = path.substr(0, slash);
      struct stat ps;
      if (lstat(parent.c_str(), &ps) != 0 && !privateDir(parent, true)) return false;
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return fail("cannot create folder " + path);
    if (lstat(path.c_str(), &st) != 0) return fail("cannot examine folder " + path);
  }
  if (S_ISLNK(st.st_mode)) return fail("folder is a symbolic link: " + path);
  if (!S_ISDIR(st.st_mode)) return fail("not a folder: " + path);
  if (st.st_uid != geteuid()) return fail("folder owned by another user: " + path);
  return true;
}

// The root's parent must not let another user replace the root: ours, or
// the system's (a shared temporary folder with its sticky bit).
bool trustedParent(const std::string& root) {
  size_t slash = root.find_last_of('/');
  if (slash == std::string::npos) return true;
  std::string parent = slash == 0 ? std::string("/") : root.substr(0, slash);
  struct stat st;
  if (stat(parent.c_str(), &st) != 0) return fail("cannot examine folder " + parent);
  if (st.st_uid == geteuid()) return true;
  if (st.st_uid == 0 && (!(st.st_mode & (S_IWGRP | S_IWOTH)) || (st.st_mode & S_ISVTX))) return true;
  return fail("folder writable by another user: " + parent);
}

std::string trimSlashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// True when path lies strictly below dir and has no "." or ".." part.
bool below(const std::string& path, const std::string& dir) {
  if (dir.empty() || path.size() <= dir.size() + 1) return false;
  if (path.compare(0, dir.size(), dir) != 0 || path[dir.size()] != '/') return false;
  std::stringstream parts(path.substr(dir.size() + 1));
  std::string part;
  while (std::getline(parts, part, '/'))
    if (part.empty() || part == "." || part == "..") return false;
  return true;
}

// The path of a URL for matching: lower case, the query cut, no
// trailing "/".
bool matchKey(const char* url, std::string& origin, std::string& path) {
  if (!kqzl_url_origin(url, origin, path)) return false;
  size_t q = path.find('?');
  if (q != std::string::npos) path.resize(q);
  path = lower(path);
  while (!path.empty() && path.back() == '/') path.pop_back();
  return true;
}

// Same server, and one path a prefix of the other at a "/" boundary.
bool sameLocation(const char* a, const char* b) {
  std::string oa, pa, ob, pb;
  if (!matchKey(a, oa, pa) || !matchKey(b, ob, pb) || oa != ob) return false;
  const std::string& shorter = pa.size() <= pb.size() ? pa : pb;
  const std::string& longer = pa.size() <= pb.size() ? pb : pa;
  return longer.compare(0, shorter.size(), shorter) == 0 &&
         (longer.size() == shorter.size() || longer[shorter.size()] == '/');
}

// Index texts are held as UTF-16 whatever the process's locale: names and
// paths are bytes, read as UTF-8, and bytes that are no UTF-8 (a name made
// in another code set) one character each, as Latin-1.
std::u16string indexText(const char* bytes) {
  std::u16string out;
  const size_t n = std::strlen(bytes);
  if (wchar16_from_utf8(bytes, n, out)) return out;
  for (size_t i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(bytes[i]));
  return out;
}

// The byte forms an index text may stand for: its UTF-8, then its Latin-1
// bytes when every character has one. None for a text with no wide form.
std::vector<std::string> indexBytes(const xstring& text) {
  std::vector<std::string> out;
  const wchar16* w = text.isNull() ? nullptr : text.wideText();
  if (w == nullptr) return out;
  out.push_back(kqzl_text_bytes(text));
  std::string latin;
  for (; *w != 0; ++w) {
    if (*w > 0xff) return out;
    latin.push_back(static_cast<char>(*w));
  }
  if (latin != out[0]) out.push_back(latin);
  return out;
}

// Names match ignoring the case of ASCII letters, as in the "C" locale.
bool sameName(const xstring& entry, const std::u16string& name) {
  const wchar16* w = entry.isNull() ? nullptr : entry.wideText();
  if (w == nullptr) return false;
  auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  size_t i = 0;
  for (; w[i] != 0 && i < name.size(); ++i)
    if (fold(w[i]) != fold(name[i])) return false;
  return w[i] == 0 && i == name.size();
}

// Entries whose texts have no form this module can use are passed over;
// the process says so once.
std::atomic<bool> g_told_unreadable{false};
void passOverUnreadable(const std::string& indexFile) {
  if (!g_told_unreadable.exchange(true))
    std::fprintf(stderr, "kqzcc: %s: entries whose texts cannot be read are passed over\n", indexFile.c_str());
}

std::string readWhole(int fd, bool* ok) {
  std::string text;
  struct stat st;
  *ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxIndexBytes;
  if (!*ok) return text;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      *ok = false;
      return text;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > static_cast<size_t>(kMaxIndexBytes)) {
      *ok = false;
      return text;
    }
  }
  return text;
}

enum class IndexRead { kRead, kMissing, kDamaged };

IndexRead readIndex(const std::string& file, xptr<jzvcxml::LocalStorageIndex>& index) {
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return IndexRead::kMissing;
    fail("cannot open local storage index " + file);
    return IndexRead::kDamaged;
  }
  bool ok = false;
  std::string text = readWhole(fd, &ok);
  close(fd);
  if (!ok) {
    fail("cannot read local storage index " + file);
    return IndexRead::kDamaged;
  }
  std::stringbuf buf(text);
  zizIStream in;
  zizStreamAttach(in, &buf, zizTextFormat());
  zazSoapSerializer* serializer = zazSoapSerializer::acquire();
  bool read = false;
  try {
    // Read whole under the index's own cap, not a server's answer.
    xany value = serializer->deserialize(in, static_cast<int64_t>(text.size()) + 1);
    // Kind 7: an object value; anything else is no index.
    xobject* object = value.kind() == 7 ? value.toObject() : nullptr;
    if (object) {
      jzvcxml::LocalStorageIndex* found = jzvcxml::LocalStorageIndex::_narrow(object);
      index = xptr<jzvcxml::LocalStorageIndex>(found);
      read = found != nullptr;
    }
  } catch (zazXMLSerializationException* e) {
    delete e;
  } catch (xobject* e) {
    xrcptr held = xrcptr::adopting(e);
  }
  zazSoapSerializer::releaseToPool(serializer);
  if (!read) {
    index = xptr<jzvcxml::LocalStorageIndex>();
    fail("damaged local storage index " + file);
    return IndexRead::kDamaged;
  }
  return IndexRead::kRead;
}

// The new index's file beside the old one, made before the new folder so
// that a kill between the two leaves a mark (see removeTemporaryIndexes).
// Removed at the end unless renamed over the index.
struct TemporaryIndex {
  std::unique_ptr<zizReplacement> file;
  bool make(const std::string& root) {
    const std::string index = root + "/" + kIndexName;
    file = std::make_unique<zizReplacement>(index, index + ".XXXXXX");
    return file->ok() || fail("cannot create a file in " + root);
  }
};

bool isDirectory(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes the temporary indexes of writers killed before their rename
// (under the index lock no writer is at work); true when there were any.
bool removeTemporaryIndexes(const std::string& root) {
  DIR* d = opendir(root.c_str());
  if (d == nullptr) return false;
  const std::string prefix = std::string(kIndexName) + ".";
  bool found = false;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    // mkstemp's six characters; the lock file is no temporary.
    if (n.size() != prefix.size() + 6 || n.compare(0, prefix.size(), prefix) != 0 || n == kIndexLockName) continue;
    const std::string path = root + "/" + n;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    if (unlink(path.c_str()) == 0) found = true;
  }
  closedir(d);
  return found;
}

// After a killed writer: the empty cache folders (base/host/name) that no
// entry names were made for an entry that never came, and go. Folders
// with content stay whatever the index says.
void removeUnlistedFolders(const std::string& base, jzvcxml::LocalStorageIndex* index) {
  std::set<std::string> listed;
  xptr<jzvcxml::LocalStorageInfoSeq> seq = index ? index->LocalStorages() : xptr<jzvcxml::LocalStorageInfoSeq>();
  for (xint i = 0, n = seq ? seq->getarraysize() : 0; i < n; ++i) {
    xptr<jzvcxml::LocalStorageInfo> e = seq->get(i);
    if (!e) continue;
    for (const std::string& form : indexBytes(e->LocalDir())) listed.insert(trimSlashes(form));
  }
  auto subfolders = [](const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return out;
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != ".." && isDirectory(dir + "/" + n)) out.push_back(dir + "/" + n);
    }
    closedir(d);
    return out;
  };
  for (const std::string& host : subfolders(base)) {
    if (listed.count(host) != 0) continue;
    for (const std::string& folder : subfolders(host))
      if (listed.count(folder) == 0) rmdir(folder.c_str());  // fails when not empty
  }
}

// Writes the index into the temporary file, syncs it and renames it over
// the old one, so a reader sees the old or the new index whole.
bool writeIndex(const std::string& root, const jzvcxml::LocalStorageIndex* index, TemporaryIndex& temp) {
  std::stringbuf buf;
  {
    zizOStream out;
    zizStreamAttach(out, &buf, zizTextFormat());
    zazSoapSerializer* serializer = zazSoapSerializer::acquire();
    bool ok = true;
    try {
      serializer->serialize(out, xanyFromObject(const_cast<jzvcxml::LocalStorageIndex*>(index)));
      out.flush();
    } catch (zazXMLSerializationException* e) {
      delete e;
      ok = false;
    } catch (xobject* e) {
      xrcptr held = xrcptr::adopting(e);
      ok = false;
    }
    zazSoapSerializer::releaseToPool(serializer);
    if (!ok || !out.good()) return fail("cannot write local storage index");
  }
  if (!temp.file->write(buf.str()) || !temp.file->commit())
    return fail("cannot write local storage index " + root + "/" + kIndexName);
  return true;
}

std::string fnvHex(const char* text) {
  uint64_t h = 1469598103934665603ull;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    h ^= *p;
    h *= 1099511628211ull;
  }
  char out[20];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

HttpConnection* processSource(const char* url) {
  // An "alias:" URL is resolved before the lock is taken: resolving may
  // probe the server through this same source.
  const zizCSBuf resolved = kqzl_resolve_url(url);
  std::lock_guard<std::mutex> hold(g_lock);
  return g_source ? g_source->createConnection(resolved.c_str()) : nullptr;
}

// The local storage root and the cache base below it (or QOR_KQZ_CACHE),
// the root made when missing.
bool storagePlaces(std::string& root, std::string& base) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    root = g_root;
  }
  const char* variable = std::getenv("QOR_KQZ_CACHE");
  if (root.empty()) return fail("no local storage root");
  if (!privateDir(root, true) || !trustedParent(root)) return false;
  base = variable ? trimSlashes(variable) : root + "/" + kBaseName;
  if (base.empty()) return fail("empty cache base");
  return true;
}

// One writer of the index at a time, across processes, from the read to
// the rename of the new one.
struct IndexLock {
  int fd = -1;
  ~IndexLock() {
    if (fd >= 0) close(fd);
  }
  bool take(const std::string& root) {
    const std::string name = root + "/" + kIndexLockName;
    fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    return (fd >= 0 && flock(fd, LOCK_EX) == 0) || fail("cannot lock " + name);
  }
};

// Whether a readable entry is the one of that server and name.
bool entryOf(jzvcxml::LocalStorageInfo* e, const char* serverUrl, const std::u16string& name) {
  if (e == nullptr || e->Type() != 0 || !sameName(e->Name(), name)) return false;
  const xstring url = e->ServerUrl();
  const std::vector<std::string> urls = url.isNull() ? std::vector<std::string>() : indexBytes(url);
  return !urls.empty() && sameLocation(urls[0].c_str(), serverUrl);
}

}  // namespace

// ---- URLs ----

void kqzl_set_alias_resolver(kqzlAliasResolver resolver) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_resolver = resolver;
}

zizCSBuf kqzl_resolve_url(const char* url) {
  if (!url) return zizCSBuf("");
  if (strncasecmp(url, "alias:", 6) != 0) return zizCSBuf(url);
  kqzlAliasResolver resolver;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    resolver = g_resolver;
  }
  return resolver ? resolver(url) : zizCSBuf("");
}

bool kqzl_url_origin(const char* url, std::string& origin, std::string& path) {
  zizCSBuf resolved = kqzl_resolve_url(url);
  zizCSBuf scheme, host, p;
  int32_t port = 0;
  if (resolved.isEmptyBuf() || !http_parse_url(resolved.c_str(), scheme, host, port, p)) return false;
  if (host.isEmptyBuf()) return false;
  const bool v6 = std::strchr(host.c_str(), ':') != nullptr;
  origin = lower(scheme.c_str()) + "://" + (v6 ? "[" : "") + lower(host.c_str()) + (v6 ? "]:" : ":") +
           std::to_string(port);
  path = p.c_str();
  return true;
}

// ---- The connection source ----

KQZLConnectionSource::KQZLConnectionSource(const char* user, const char* password, HttpHookTransport* host)
    : m_user(user ? user : ""), m_password(password ? password : ""), m_host(host) {}

KQZLConnectionSource::~KQZLConnectionSource() = default;

std::string KQZLConnectionSource::base() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_base;
}

HttpConnection* KQZLConnectionSource::newConnection(bool withCredentials, const std::string& resolved) {
  // Under an https server no request leaves https: an address the server
  // announces (an upload replica, a file's URL) over plain http would
  // carry the documents and the session's cookies in the clear.
  const std::string known = base();
  const char* knownScheme = lower(known.substr(0, 6)) == "https:" ? "https" : "http";
  if (!resolved.empty() && !http_scheme_step_allowed(knownScheme, resolved.c_str())) {
    std::string shown = resolved.substr(0, resolved.find_first_of("?#"));
    const size_t at = shown.find('@'), authority = shown.find("://");
    if (at != std::string::npos && authority != std::string::npos && at < shown.find('/', authority + 3))
      shown.erase(authority + 3, at - authority - 2);  // no log-in in a message
    zizReasonSet("%s is refused: the server %s is reached over https only", shown.c_str(), known.c_str());
    return nullptr;
  }
  // The sockets speak only http: an https URL goes through the browser's
  // transport once one is installed.
  HttpHookTransport* via = m_host;
  if (!via && http_hooks_installed() && lower(resolved.substr(0, 6)) == "https:") via = http_shared_hook_transport();
  HttpConnection* c = via ? static_cast<HttpConnection*>(new HttpHookConnection(via))
                          : static_cast<HttpConnection*>(new HttpSocketConnection());
  if (withCredentials && !m_user.isEmptyBuf()) c->setCredentials(m_user.c_str(), m_password.c_str());
  if (resolved.empty() || !c->setUrl(resolved.c_str())) {
    delete c;
    return nullptr;
  }
  return c;
}

HttpConnection* KQZLConnectionSource::createConnection(const char* url) {
  std::string resolved = kqzl_resolve_url(url).c_str();
  HttpConnection* c = newConnection(true, resolved);
  if (!c) return nullptr;
  std::string origin, path;
  if (kqzl_url_origin(resolved.c_str(), origin, path)) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_base.empty()) m_base = origin;
  }
  return c;
}

HttpConnection* KQZLConnectionSource::createConnectionFor(const char* url) {
  std::string resolved = kqzl_resolve_url(url).c_str();
  std::string origin, path, known = base();
  if (!known.empty() && kqzl_url_origin(resolved.c_str(), origin, path) && origin == known)
    return createConnection(url);
  return newConnection(false, resolved);
}

KQZLConnectionSource* kqzl_cachedir_new(const char* user, const char* password, HttpHookTransport* host) {
  return new KQZLConnectionSource(user, password, host);
}

bool kqzl_cachedir_open(const char* user, const char* password, HttpHookTransport* host) {
  KQZLConnectionSource* made = kqzl_cachedir_new(user, password, host);
  KQZLConnectionSource* old;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    old = g_source;
    g_source = made;
  }
  delete old;
  zazSetHttpConnectionSource(&processSource);
  return true;
}

KQZLConnectionSource* kqzl_cachedir_get() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_source;
}

void kqzl_cachedir_close() {
  KQZLConnectionSource* old;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    old = g_source;
    g_source = nullptr;
  }
  delete old;
}

// ---- Cache folders ----

bool kqzl_private_folder(const char* path) { return path != nullptr && privateDir(path, true); }

bool kqzl_cachedir_create_root(const char* folder) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_root = folder ? trimSlashes(folder) : std::string();
  return true;
}

std::string kqzl_cachedir_failure() { return *t_failure; }

std::string kqzl_text_bytes(const xstring& text) {
  if (text.isNull()) return std::string();
  std::string out;
  if (const wchar16* w = text.wideText()) {
    wchar16_append_utf8(w, std::char_traits<char16_t>::length(w), out);
    return out;
  }
  const char* n = text.narrowText();
  return n != nullptr ? n : "";
}

std::string kqzl_safe_component(const char* name) {
  if (!name || !*name) return "%00";
  std::string out;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '/' || c == '\\' || c == '%' || c < 0x20 || c == 0x7f || (p == name && c == '.')) {
      char esc[4];
      std::snprintf(esc, sizeof esc, "%%%02X", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (out.size() > kMaxComponent) {
    // Cut on a whole escape, then the hash tells cut names apart.
    size_t keep = kMaxComponent - 17;
    if (keep >= 1 && out[keep - 1] == '%') keep -= 1;
    else if (keep >= 2 && out[keep - 2] == '%') keep -= 2;
    out = out.substr(0, keep) + "-" + fnvHex(name);
  }
  return out;
}

bool kqzl_cache_folder_for(const char* serverUrl, const char* name, zizCSBuf& out, bool* made) {
  out = "";
  if (made != nullptr) *made = false;
  t_failure->clear();
  std::string root, base;
  if (!storagePlaces(root, base)) return false;

  std::string origin, path;
  if (!serverUrl || !name || !kqzl_url_origin(serverUrl, origin, path))
    return fail(std::string("cannot parse server URL ") + (serverUrl ? serverUrl : "(none)"));
  zizCSBuf scheme, host, p;
  int32_t port = 0;
  http_parse_url(kqzl_resolve_url(serverUrl).c_str(), scheme, host, port, p);

  IndexLock lock;
  if (!lock.take(root)) return false;

  std::string indexFile = root + "/" + kIndexName;
  // Writers make their temporary index before any folder: one left over
  // marks a writer killed before its rename.
  const bool killed = removeTemporaryIndexes(root);
  xptr<jzvcxml::LocalStorageIndex> index;
  IndexRead state = readIndex(indexFile, index);
  if (state == IndexRead::kDamaged) return false;
  if (killed) removeUnlistedFolders(base, index.get());
  const std::u16string wantedName = indexText(name);

  // Entries without a readable name but with this server and a folder:
  // the folder derived for the name may be one of theirs.
  std::vector<std::pair<xptr<jzvcxml::LocalStorageInfo>, std::string>> nameless;
  if (state == IndexRead::kRead) {
    xptr<jzvcxml::LocalStorageInfoSeq> seq = index->LocalStorages();
    xint n = seq ? seq->getarraysize() : 0;
    for (xint i = 0; i < n; ++i) {
      xptr<jzvcxml::LocalStorageInfo> e = seq->get(i);
      if (!e || e->Type() != 0) continue;
      xstring en = e->Name(), eu = e->ServerUrl(), ed = e->LocalDir();
      const std::vector<std::string> urls = eu.isNull() ? std::vector<std::string>() : indexBytes(eu);
      const std::vector<std::string> dirs = ed.isNull() ? std::vector<std::string>() : indexBytes(ed);
      // A damaged entry is set aside, with one note for the index.
      if (en.isNull() || urls.empty() || dirs.empty() || en.wideText() == nullptr) {
        passOverUnreadable(indexFile);
        if (!urls.empty() && sameLocation(urls[0].c_str(), serverUrl))
          for (const std::string& form : dirs) nameless.emplace_back(e, trimSlashes(form));
        continue;
      }
      if (!entryOf(e.get(), serverUrl, wantedName)) continue;
      // An entry pointing anywhere else is not one this module made; of
      // its byte forms the one that is there wins.
      std::string dir;
      for (const std::string& form : dirs) {
        std::string d = trimSlashes(form);
        if (!below(d, root) && !below(d, base)) continue;
        if (dir.empty()) dir = d;
        if (isDirectory(d)) {
          dir = d;
          break;
        }
      }
      if (dir.empty()) continue;
      if (!privateDir(base, true) || !privateDir(dir, true)) return false;
      out = dir.c_str();
      return true;
    }
  }

  std::string hostPart = host.c_str();
  if (port != 80) hostPart += std::to_string(port);
  std::string hostDir = base + "/" + kqzl_safe_component(hostPart.c_str());
  std::string derived = hostDir + "/" + kqzl_safe_component(name);
  // The folder a nameless entry of this server names, where this name's
  // folder is derived, is this workspace's: the entry gets its name back
  // and the documents in the folder are seen again.
  for (auto& [entry, dir] : nameless) {
    auto* named = dynamic_cast<jzvcxml::LocalStorageInfo_i*>(entry.get());
    if (named == nullptr || dir != derived || !isDirectory(dir)) continue;
    TemporaryIndex temp;
    if (!temp.make(root)) return false;
    named->Name(xstring(wantedName.c_str()));
    if (!privateDir(base, true) || !privateDir(dir, true) || !writeIndex(root, index.get(), temp)) return false;
    out = dir.c_str();
    return true;
  }
  std::string folder = derived;
  struct stat st;
  for (int k = 0; lstat(folder.c_str(), &st) == 0; ++k) {
    if (k >= kMaxSuffix) return fail("no free folder name for " + derived);
    folder = derived + "-" + std::to_string(k);
  }
  TemporaryIndex temp;
  if (!temp.make(root)) return false;
  if (!privateDir(base, true) || !privateDir(hostDir, true) || !privateDir(folder, true)) return false;

  if (state == IndexRead::kMissing) index = xptr<jzvcxml::LocalStorageIndex>(jzvcxml::LocalStorageIndex::_create());
  xptr<jzvcxml::LocalStorageInfoSeq> seq = index->LocalStorages();
  if (!seq) seq = xptr<jzvcxml::LocalStorageInfoSeq>(jzvcxml::LocalStorageInfoSeq::_create());
  // The texts go in wide, so no locale converts them.
  jzvcxml::LocalStorageInfo_i* fresh = jzvcxml::LocalStorageInfo::_create();
  xptr<jzvcxml::LocalStorageInfo> entry(fresh);
  fresh->Type(0);
  fresh->Name(xstring(wantedName.c_str()));
  fresh->ServerUrl(xstring(indexText(serverUrl).c_str()));
  fresh->LocalDir(xstring(indexText(folder.c_str()).c_str()));
  seq->append(entry);
  index->LocalStorages(seq);
  if (!writeIndex(root, index.get(), temp)) {
    rmdir(folder.c_str());
    return false;
  }
  out = folder.c_str();
  if (made != nullptr) *made = true;
  return true;
}

bool kqzl_cache_folder_drop(const char* serverUrl, const char* name, const char* folder) {
  t_failure->clear();
  std::string root, base;
  if (!storagePlaces(root, base)) return false;
  const std::string dir = trimSlashes(folder != nullptr ? folder : "");
  if (!serverUrl || !name || !below(dir, base)) return fail("not a cache folder: " + dir);
  IndexLock lock;
  if (!lock.take(root)) return false;
  const std::string indexFile = root + "/" + kIndexName;
  xptr<jzvcxml::LocalStorageIndex> index;
  if (readIndex(indexFile, index) != IndexRead::kRead) return fail("no local storage index names " + dir);
  // Under the lock the entry still names the folder, or the folder is no
  // longer the caller's to drop.
  const std::u16string wantedName = indexText(name);
  xptr<jzvcxml::LocalStorageInfoSeq> seq = index->LocalStorages();
  xptr<jzvcxml::LocalStorageInfoSeq> kept(jzvcxml::LocalStorageInfoSeq::_create());
  bool found = false;
  for (xint i = 0, n = seq ? seq->getarraysize() : 0; i < n; ++i) {
    xptr<jzvcxml::LocalStorageInfo> e = seq->get(i);
    bool named = false;
    if (entryOf(e.get(), serverUrl, wantedName))
      for (const std::string& form : indexBytes(e->LocalDir())) named = named || trimSlashes(form) == dir;
    if (named) found = true;
    else kept->append(e);
  }
  if (!found) return fail("no local storage entry names " + dir);
  // The entry goes only after its folder: a kill in between leaves an
  // entry whose folder the next request makes anew.
  TemporaryIndex temp;
  if (!temp.make(root)) return false;
  // remove_all takes a symbolic link itself, never what it points to.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (ec) return fail("cannot remove folder " + dir + ": " + ec.message());
  index->LocalStorages(kept);
  if (!writeIndex(root, index.get(), temp)) return false;
  // Its server's folder goes with its last workspace folder.
  const std::string hostDir = dir.substr(0, dir.find_last_of('/'));
  if (below(hostDir, base)) rmdir(hostDir.c_str());  // fails when not empty
  return true;
}
