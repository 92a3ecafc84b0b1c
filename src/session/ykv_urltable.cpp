// The server URL table and the server-type probe.
#include "session/ykv_urltable.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "basictk/baselib/ziz_http.h"
#include "basictk/baselib/ziz_reason.h"
#include "kqzcc/kqzccsrc/kqzl_cachedir.h"

namespace {

struct DefaultPath {
  const char* name;
  const char* path;
};

const DefaultPath kDefaults[] = {
    {"NEWDOCPROPS", "servlet/RavenlockAuthGW/ozv.enterprise.URLProcessor/generateForm?u8&action=NEWDOCPROPS&cadName=<%s>"},
    {"KQZCHECKIN",
     "servlet/RavenlockAuthGW/ozv.enterprise.URLProcessor/URLTemplateAction?u8&<%s>&action=KQZCHECKIN<%s>"},
    {"getSolutionTypes", "servlet/RavenlockGW/com.qor.ykv.impl.KQZServerVersion/getSolutionTypes"},
    {"custom_search", "ozvcore/jsp/com/qor/ravenlock/qexl/search/custom_search.jsp"},
    {"GWJZVCS", "servlet/RavenlockAuthGW/com.qor.ykv.impl.GWJZVCS/doSoapAction"},
    {"PRT_IMAGE_GIF", "ozv/clients/images/drovik/prt_image.gif"},
    {"UploadInit", "servlet/RavenlockAuthGW/com.qor.ykv.droviksvcs.upload.UploadInit/getCacheDescriptor?fileno=<%s>"},
    {"UploadNDTransact", "servlet/RavenlockAuthGW/com.qor.ykv.droviksvcs.upload.UploadNDTransact/upload"},
    {"DownloadND", "servlet/RavenlockAuthGW/com.qor.ykv.droviksvcs.download.DownloadND/download"},
    {"Vistrel_upload",
     "fairgrid/jsp/part/part_create.jsp?fileName=<%s>/<%s>.ebq&cadName=<%s>&project=<%s>&glimmerfall_upload=true"},
    {"EventConsole", "servlet/RavenlockAuthGW/ozv.enterprise.URLProcessor/URLTemplateAction?action=EventConsole&ws=<%s>"},
};

const char kKeyPrefix[] = "ykv.url.";

std::string stripTrailingSlashes(std::string s) {
  while (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s;
}

// The cache: base -> property map, with one probe per base at a time.
struct Entry {
  bool present = false;
  bool probing = false;
  std::map<std::string, std::string> properties;
};
struct Cache {
  std::mutex lock;
  std::condition_variable probed;
  std::map<std::string, Entry> bases;
};
Cache& cache() {
  static Cache* c = new Cache();
  return *c;
}

std::string origin(const std::string& url) {
  std::string o, path;
  return kqzl_url_origin(url.c_str(), o, path) ? o : std::string();
}

// Fills each "<%s>" with the next argument (missing ones empty); false for
// any other marker. Text outside markers stays as it is, "%" included.
bool fill(const std::string& tmpl, const std::vector<std::string>& args, std::string& out) {
  out.clear();
  size_t next = 0;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] != '<') {
      out += tmpl[i];
      continue;
    }
    size_t close = tmpl.find('>', i + 1);
    if (close == std::string::npos) return false;
    if (tmpl.compare(i + 1, close - i - 1, "%s") != 0) return false;
    if (next < args.size()) out += args[next];
    ++next;
    i = close;
    if (out.size() > kYkvMaxUrl) return false;
  }
  return true;
}

class Probe {
 public:
  // The probed properties and the base they are cached under.
  static std::string run(const std::string& base, std::map<std::string, std::string>& properties);
};

std::string Probe::run(const std::string& base, std::map<std::string, std::string>& properties) {
  std::string url;
  if (const char* debug = std::getenv("YKV_DEBUG_SERVERTYPE_URL")) {
    url = debug;
  } else {
    xstring u = getYkvURLText(base.c_str(), false, "KQZProperties");
    url = u.isNull() ? std::string() : std::string(u.narrowText()) + "?CodebaseURL&SolutionTypes&GatewayURLs";
  }
  // The log-in goes only to the server the source already serves.
  KQZLConnectionSource* source = kqzl_cachedir_get();
  HttpConnection* c = source && !url.empty() ? source->createConnectionFor(url.c_str()) : nullptr;
  if (!c) throw XHTTPError(503, "Service Unavailable");
  c->setGet();
  if (!c->sendRequest()) {
    int32_t code = c->resultCode();
    delete c;
    throw XHTTPError(code, "");
  }
  if (!c->receive(zizTimeStamp::make(60, 0))) {
    delete c;
    throw XHTTPError(408, "Request Time-out");  // the caller caches an empty map
  }
  const int32_t status = c->resultCode();
  if (status != 200) {
    xstring reason(c->response().reason.c_str());
    delete c;
    throw XHTTPError(status, reason);
  }
  std::string body;
  bool tooLong = false;
  if (zizIStream* in = c->inputStream()) {
    char piece[8192];
    int64_t n;
    while ((n = in->read(piece, sizeof piece)) > 0) {
      if (body.size() + static_cast<size_t>(n) > kYkvMaxProbeBody) {
        tooLong = true;
        break;
      }
      body.append(piece, static_cast<size_t>(n));
    }
    if (in->state() & kZizStateBroken) tooLong = true;
  }
  c->closeStream();
  delete c;
  if (tooLong) throw XHTTPError(406, "Not Acceptable");
  std::string codebase;
  int32_t error = 0;
  if (!ykvParseProperties(body, properties, &codebase, &error))
    throw XHTTPError(error, error == 500 ? "Internal Server Error" : "Not Acceptable");
  // Another server's codebase is no name for this one.
  codebase = stripTrailingSlashes(codebase);
  if (codebase.empty() || origin(codebase) != origin(base)) codebase = base;
  return codebase;
}

// What the lookup fell back on, for the debug report.
void line(const std::string& text) { zizDebugReport("%s", text.c_str()); }

// The template of the key for the base, as the lookup rules give it.
std::string lookupTemplate(const std::string& base, const char* name, bool& fromServer) {
  fromServer = false;
  const std::string key = std::string(kKeyPrefix) + name;
  xstring fallback = ykvDefaultPath(name);
  const std::string def = fallback.isNull() ? std::string() : fallback.narrowText();
  if (std::strcmp(name, "KQZProperties") == 0 || std::strcmp(name, "EventConsole") == 0) return def;
  std::string value;
  try {
    xstring at = ykvServerProperties(xstring(base.c_str()));
    Cache& c = cache();
    std::lock_guard<std::mutex> hold(c.lock);
    auto it = c.bases.find(at.narrowText());
    if (it != c.bases.end()) {
      auto p = it->second.properties.find(key);
      if (p != it->second.properties.end()) value = p->second;
    }
  } catch (const XHTTPError& e) {
    line("HTTP error connecting to " + base + ":" + std::to_string(e.status()) + "/" +
         (e.reason().isNull() ? "nil" : e.reason().narrowText()));
    return def;
  }
  if (!value.empty()) {
    fromServer = true;
    return value;
  }
  line("Warning: no property " + key + " found for " + base);
  line(def.empty() ? "Error: no default value defined for " + key : "Falling back to default: " + def);
  return def;
}

zizCSBuf resolveForTransfer(const char* url) {
  xstring r = serverUrlResolveAlias(url);
  return zizCSBuf(r.isNull() ? "" : r.narrowText());
}

}  // namespace

xstring ykvDefaultPath(const char* name) {
  if (!name) return xstring();
  if (std::strcmp(name, "KQZProperties") == 0) {
    const char* env = std::getenv("YKV_KQZ_PROPERTIES_URL");
    return xstring(env ? env : "servlet/YkvGW");
  }
  for (const DefaultPath& d : kDefaults)
    if (std::strcmp(d.name, name) == 0) return xstring(d.path);
  return xstring();
}

bool ykvParseProperties(const std::string& body, std::map<std::string, std::string>& out, std::string* codebase,
                        int32_t* status) {
  if (body.size() > kYkvMaxProbeBody) {
    if (status) *status = 406;
    return false;
  }
  size_t at = 0;
  while (at < body.size()) {
    size_t nl = body.find('\n', at);
    size_t end = nl == std::string::npos ? body.size() : nl;
    if (end - at > kYkvMaxProbeLine) {
      if (status) *status = 406;
      return false;
    }
    std::string text = body.substr(at, end - at);
    at = nl == std::string::npos ? body.size() : nl + 1;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty()) continue;
    if (text.compare(0, 20, "KQZProperties error:") == 0) {
      line(text);
      if (status) *status = 500;
      return false;
    }
    size_t colon = text.find(':', 1);
    if (colon == std::string::npos) continue;
    out[text.substr(0, colon)] = text.substr(colon + 1);
    if (codebase && text.compare(0, 12, "CodebaseURL:") == 0) *codebase = text.substr(12);
  }
  return true;
}

xstring ykvServerProperties(const xstring& base) {
  const std::string key = stripTrailingSlashes(base.isNull() ? std::string() : base.narrowText());
  Cache& c = cache();
  {
    std::unique_lock<std::mutex> hold(c.lock);
    Entry& e = c.bases[key];
    c.probed.wait(hold, [&] { return !c.bases[key].probing; });
    if (c.bases[key].present) return xstring(key.c_str());
    e.probing = true;
  }
  std::map<std::string, std::string> properties;
  std::string at;
  int32_t failed = 0;
  xstring reason;
  try {
    at = Probe::run(key, properties);
  } catch (const XHTTPError& e) {
    failed = e.status();
    reason = e.reason();
  }
  std::lock_guard<std::mutex> hold(c.lock);
  Entry& e = c.bases[key];
  e.probing = false;
  c.probed.notify_all();
  if (failed == 408) {
    // A server that did not answer in time is not asked again.
    e.present = true;
    e.properties.clear();
  }
  if (failed != 0) throw XHTTPError(failed, reason);
  // Under the probed base and the codebase both, so either finds it.
  e.present = true;
  e.properties = properties;
  if (at != key) {
    Entry& other = c.bases[at];
    other.present = true;
    other.properties = properties;
  }
  return xstring(at.c_str());
}

bool ykvServerProperty(const char* base, const char* key, std::string& value) {
  try {
    xstring at = ykvServerProperties(xstring(base));
    Cache& c = cache();
    std::lock_guard<std::mutex> hold(c.lock);
    auto it = c.bases.find(at.narrowText());
    if (it == c.bases.end()) return false;
    auto p = it->second.properties.find(key);
    if (p == it->second.properties.end()) return false;
    value = p->second;
    return true;
  } catch (const XHTTPError&) {
    return false;
  }
}

xstring getYkvURL(const xstring& base, bool absolute, const xstring& name, const std::vector<std::string>& args) {
  if (base.isNull() || base.isEmpty() || name.isNull()) return xstring();
  const std::string b = base.narrowText(), n = name.narrowText();
  bool fromServer = false;
  std::string tmpl = lookupTemplate(b, n.c_str(), fromServer);
  if (tmpl.empty() || tmpl.size() > kYkvMaxTemplate) return xstring();
  std::string path;
  if (!fill(tmpl, args, path)) {
    if (!fromServer) return xstring();
    line("Warning: property " + std::string(kKeyPrefix) + n + " of " + b +
         " holds a marker other than <%s>; using the default");
    xstring def = ykvDefaultPath(n.c_str());
    if (def.isNull() || !fill(def.narrowText(), args, path)) return xstring();
  }
  std::string url;
  if (absolute) {
    url = path;
  } else {
    url = b;
    if ((url.empty() || url.back() != '/') && (path.empty() || path[0] != '/')) url += '/';
    url += path;
  }
  if (url.size() > kYkvMaxUrl) return xstring();
  return xstring(url.c_str());
}

xstring getYkvURLText(const char* base, bool absolute, const char* name, std::initializer_list<const char*> args) {
  std::vector<std::string> list;
  for (const char* a : args) list.emplace_back(a ? a : "");
  return getYkvURL(xstring(base ? base : ""), absolute, xstring(name ? name : ""), list);
}

xstring serverUrlResolveAlias(const char* url) {
  if (!url) return xstring("");
  if (std::strncmp(url, "alias:", 6) != 0) return xstring(url);
  std::string rest = url + 6;
  size_t comma = rest.find(',');
  if (comma == std::string::npos || rest.find(',', comma + 1) != std::string::npos) return xstring("");
  std::string base = rest.substr(0, comma), name = rest.substr(comma + 1), argument;
  size_t q = name.find('?');
  if (q != std::string::npos) {
    argument = name.substr(q + 1);
    name = name.substr(0, q);
  }
  return getYkvURLText(base.c_str(), false, name.c_str(), {argument.c_str()});
}

void ykvUrlTableInstall() { kqzl_set_alias_resolver(&resolveForTransfer); }
