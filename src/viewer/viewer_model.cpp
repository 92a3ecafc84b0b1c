// The Model object: names one document, loads it through the Preview layer
// and carries the page's callbacks for names and credentials.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>

#include "basictk/baselib/ziz_reason.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "display/load.h"
#include "display/nameres.h"
#include "display/mdd.h"
#include "display/preview.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/scene/tvr_bgq.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"
#include "viewer/viewer.h"
#include "viewer/viewer_int.h"
#include "viewer/viewer_server.h"

using viewer_int::debugLine;
using viewer_int::missing;

namespace {

constexpr int32_t kKindManufacturing = 37;
constexpr int32_t kStatusExists = 1010;
constexpr int32_t kStatusBadVersion = 1027;
constexpr int32_t kStatusBadValue = 1009;

// The current Model and the drawing serials; Models are made on the host's
// thread, but the loader's credential requests read the current one.
std::mutex g_current_lock;
Model* g_current = nullptr;
std::set<const Model*> g_live;  // under g_current_lock
int32_t g_drawing_serial = 1111;

// A URL for the trace: without its user information.
std::string traceSafe(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const size_t host = scheme + 3;
  const size_t end = url.find_first_of("/?#", host);
  const size_t at = url.rfind('@', end == std::string::npos ? url.size() : end);
  if (at == std::string::npos || at < host) return url;
  return url.substr(0, host) + url.substr(at + 1);
}

}  // namespace

bool Model::alive(const Model* model) {
  std::lock_guard<std::mutex> hold(g_current_lock);
  return g_live.count(model) != 0;
}

Model* Model::current() {
  std::lock_guard<std::mutex> hold(g_current_lock);
  return g_current;
}

ModelDef::Model* ModelDef::Model_Create(const char* name) {
  return new (std::nothrow)::Model(name);
}

void ModelDef::Model_DeleteAllModels() {
  if (itvrBGQFlush() != TVR_OK) dbg_err_warn("Model_DeleteAllModels", "background results not merged");
  PreviewGraphicsCleanup(0, nullptr, nullptr);
}

Model::Model(const char* name) {
  viewer_int::widen(m_name, kNameSize, name);
  PreviewDataCreate(&m_record);
  std::lock_guard<std::mutex> hold(g_current_lock);
  g_current = this;
  g_live.insert(this);
}

Model::~Model() {
  {
    std::lock_guard<std::mutex> hold(g_current_lock);
    if (g_current == this) g_current = nullptr;
    g_live.erase(this);
  }
  // Loads still queued, or kept after a flush to finish later, would
  // resolve their references through this Model.
  TvrLoadCallbacks callbacks{};
  itvrGetLoadCallbacks(&callbacks);
  const bool resolving = callbacks.resolverData == this;
  if (itvrRevokeNameResolver(this) > 0) {
    // A running load may have found it just before: wait for it either way.
    if (resolving && itvrBGQFlush() != TVR_OK) dbg_err_warn("Model", "background results not merged");
    if (itvrBGQWaitCallback() != TVR_OK) dbg_err_warn("Model", "background load not waited for");
  }
  if (m_record != nullptr && m_record->loadUserData == this) {
    m_record->loadCallback = nullptr;
    m_record->loadUserData = nullptr;
  }
  // The record's window fields may name a Viewer's window, which the
  // Viewer owns; the record itself is this Model's.
  PreviewDataFree(m_record);
  for (TvrNameResData* r : m_nameResRecords) rlsmem(r);
}

void* Model::_castTo(const xrtti* type) { return ModelDef::Model::_castTo(type); }

xint Model::InterruptLoading(const char* /*unused*/) {
  if (itvrBGQFlush() != TVR_OK) dbg_err_warn("InterruptLoading", "background results not merged");
  return XINT_NULL;
}

bool Model::loadedItemsWaiting(const char* /*unused1*/, const char* /*unused2*/) {
  // Hosts keep drawing while anything of the loads is still to come.
  TvrBgqState4 state{};
  if (itvrBGQGetState(&state) != TVR_OK) return false;
  return state.queued > 0 || state.taken > 0 || state.running > 0 || state.unmerged > 0;
}

int Model::LoadModel(const char* name, const char* extra, int background) {
  int result = -1;
  InterruptLoading();
  zizReasonClear();
  zizNoteClear();
  m_loadReason = "the name is refused";
  m_loadSucceeded = false;
  m_loadValue = -1;

  // A name cut to the buffers could name another file: too long is refused.
  char text[kAnswerSize] = {};
  if (!missing(name)) {
    if (std::strlen(name) >= sizeof text) return -1;
    std::strncpy(text, name, sizeof text - 1);
  }
  if (text[0] == 0 && !getServerModelPath(text, sizeof text)) {
    // Also a server path longer than the buffer: cut, it would name another file.
    zizReasonSetIfNone("the server names no model path that fits");
    m_loadReason = zizReason();
    return -1;
  }

  // "file:" and its slashes go; one slash stays, so that a POSIX path
  // stays absolute.
  const char* path = text;
  if (std::strncmp(text, "file:/", 6) == 0) {
    path = text + 5;
    while (path[0] == '/' && path[1] == '/') ++path;
  }

  // The name comes in already in the OS's form: it goes down as it is. The
  // record and the Model keep a 16-bit copy for the interfaces that give
  // the name back, widened once here.
  HfzPath os = HfzPath::from_os(path);
  if (os.empty()) return -1;
  const std::u16string wide = os.wide();
  if (wide.size() >= kFileNameSize) return -1;
  // A fresh record per load: a task of an earlier load may still hold its own.
  m_nameRes = static_cast<TvrNameResData*>(getmem(sizeof(TvrNameResData)));
  m_nameResRecords.push_back(m_nameRes);
  itvrNameResDataClear(m_nameRes);
  const auto* units = reinterpret_cast<const wchar16*>(wide.c_str());
  viewer_int::wcopy(m_nameRes->fileName, TVR_NAMERES_TEXT, units);
  viewer_int::wcopy(m_fileName, kFileNameSize, units);

  // Split once, with the file's time: the record carries it to the load.
  TvrNameSplit split;
  if (tvri_split_name(os, 1, &split) != 0) return -1;
  for (const wchar16* c = split.name; *c; ++c)
    if (*c == u' ') return -1;

  if (split.type == kKindManufacturing) {
    wchar16 resolved[260] = {};
    if (itvrResolveManufacturingPath(m_fileName, resolved) == 0) {
      // Another file, split on its own.
      viewer_int::wcopy(m_fileName, kFileNameSize, resolved);
      os = HfzPath::from_wide(m_fileName);
      if (os.empty() || tvri_split_name(os, 1, &split) != 0) return -1;
    }
  }
  if (m_record->isModel == 0) {
    std::lock_guard<std::mutex> hold(g_current_lock);
    m_record->serial = ++g_drawing_serial;
  }
  debugLine("LoadModel(ws): %s", os.c_str());

  int status = PreviewSetSplitFilename(m_record, m_fileName, &split, 0);
  if (status != 0) zizReasonSetIfNone("the name is not that of a model or drawing (status %d)", status);
  if (status == 0) {
    viewer_int::widen(m_nameRes->modelName, TVR_NAMERES_TEXT, missing(extra) ? "" : extra);
    TvrSetModelLoadedCallback(PreviewModelLoaded, nullptr);
    TvrSetNameResolver(&Model::resolveReference, this);
    m_record->loadCallback = &Model::onLoadComplete;
    m_record->loadUserData = this;
    if (m_record->model != nullptr) {
      m_loadedModel = m_record->model;
      result = 0;
    } else if (m_record->isModel == 1) {
      m_record->serial = 0;
      debugLine("LoadModel(qj): %s", os.c_str());
      status = PreviewLoadModelFile(m_record, static_cast<int16_t>(background), m_nameRes);
      if (status == 0) m_loadedModel = m_record->model;
    } else {
      status = PreviewCreatePictureDocument(m_record);
    }
  }
  if ((status == 0 || status == kStatusExists) && m_loadSucceeded) result = m_loadValue;
  if (status == kStatusBadVersion) result = -2;
  // A load that succeeded may carry a note (the cached version shown).
  m_loadReason = result < 0 ? "" : zizNote();
  if (result < 0) {
    m_loadReason = zizReason();
    if (m_loadReason.empty())
      m_loadReason = status == 0 ? "the document does not load" : "the document does not load (status " + std::to_string(status) + ")";
  }
  return result;
}

void Model::onLoadComplete(int32_t status, int32_t value, void* model) {
  Model* m = static_cast<Model*>(model);
  if (m == nullptr) return;
  m->m_loadSucceeded = status == 0 || status == kStatusExists;
  m->m_loadValue = value;
}

void Model::LoadInDrovik(const char* url, const char* /*unused*/) {
  // No CAD session runs beside the viewer: the stand-in reports success
  // and names no connection.
  char connection[kAnswerSize] = {};
  int32_t number = 0;
  if (itvrHostConnectionStub(nullptr, nullptr, connection, &number) != 0)
    SendURL(missing(url) ? "" : url, connection, number);
}

void Model::SetResolvedString(const char* url, const char* extra) {
  std::lock_guard<std::mutex> hold(m_lock);
  Answer& a = m_answers[std::this_thread::get_id()];
  if (!missing(url)) a.url.assign(url, strnlen(url, kAnswerSize - 1));
  if (!missing(extra)) a.extra.assign(extra, strnlen(extra, kAnswerSize - 1));
}

void Model::SetAuthenticateInfo(bool valid, const char* user, const char* password) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_authValid = valid;
  m_authUser = missing(user) ? "" : user;
  m_authPassword = missing(password) ? "" : password;
  // Credentials answer only for the server they were given for.
  m_authServer = viewerServerName();
}

bool Model::SetInternalResolveReference(bool flag) {
  const bool previous = m_internalResolve;
  m_internalResolve = flag;
  return previous;
}

int Model::provideCredentials(const wchar16* realm, wchar16* user, wchar16* password, int flag) {
  const char* envUser = std::getenv("ZEQ_JZV_USERNAME");
  const char* envPassword = std::getenv("ZEQ_JZV_PASSWORD");
  if (envUser != nullptr && envPassword != nullptr) {
    viewer_int::widen(user, 256, envUser);
    viewer_int::widen(password, 256, envPassword);
    return 1;
  }
  Model* m = current();
  if (m == nullptr) return 0;
  m->AuthenticateCallback(viewer_int::narrow(realm).c_str(), viewer_int::narrow(user).c_str(), flag);
  std::lock_guard<std::mutex> hold(m->m_lock);
  if (m->m_authValid && m->m_authServer != viewerServerName()) {
    // Another server now: what the page gave for the last one goes.
    m->m_authValid = false;
    m->m_authUser.clear();
    m->m_authPassword.clear();
  }
  if (!m->m_authValid) return 0;
  viewer_int::widen(user, 256, m->m_authUser.c_str());
  viewer_int::widen(password, 256, m->m_authPassword.c_str());
  return 1;
}

int Model::resolveReference(const wchar16* name, TvrNameResData* source, TvrNameResData* parent,
                            TvrNameResData* result, void* model) {
  Model* m = static_cast<Model*>(model);
  if (result == nullptr || source == nullptr || m == nullptr) return kStatusBadValue;
  itvrNameResDataCopy(source, result);
  if (m->m_internalResolve) {
    // The name comes from a file: it must not leave the parent's folder.
    if (!itvrPlainModelName(name)) return kStatusBadValue;
    wchar16 directory[260] = {};
    tvri_parse_file_name(parent ? parent->fileName : u"", directory, nullptr, nullptr, nullptr, nullptr);
    std::u16string joined = reinterpret_cast<const char16_t*>(directory);
    // A document named without a folder lies in the current one.
    if (joined.empty()) joined.push_back(u'.');
    joined += u"/";
    joined += reinterpret_cast<const char16_t*>(name);
    if (joined.size() >= TVR_NAMERES_TEXT) return kStatusBadValue;
    viewer_int::wcopy(result->fileName, TVR_NAMERES_TEXT, joined.c_str());
    viewer_int::wcopy(result->modelName, TVR_NAMERES_TEXT, name);
    return 0;
  }
  const std::thread::id me = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> hold(m->m_lock);
    m->m_answers[me] = Answer{};
  }
  m->ResolveReferenceCallBack(viewer_int::narrow(name).c_str(),
                              viewer_int::narrow(parent ? parent->fileName : nullptr).c_str(),
                              viewer_int::narrow(parent ? parent->modelName : nullptr).c_str());
  Answer answer;
  {
    std::lock_guard<std::mutex> hold(m->m_lock);
    answer = m->m_answers[me];
    m->m_answers.erase(me);
  }
  viewer_int::widen(result->fileName, TVR_NAMERES_TEXT, answer.url.c_str());
  debugLine("resolved_data->url: %s", traceSafe(answer.url).c_str());
  debugLine("new resolved_data->url: %s", traceSafe(answer.url).c_str());
  viewer_int::widen(result->modelName, TVR_NAMERES_TEXT, answer.extra.c_str());
  return 0;
}
