/*
 * Runs one host session against the server: builds the cache and the core around it, checks or
 * creates the workspace, publishes who is using it, and answers document and folder lookups from
 * the cache before asking the server. The identity is a text of key="value" words, written and
 * read by the two attribute functions and compared when a workspace is opened. Server calls mostly
 * pass through serverCall, and their answers are merged into the cache's lists. Fields shared
 * between threads are read and written under kqzccStateLock or are atomics. At the end of life the
 * core stops first and the cache is kept afterwards.
 */
#include "kqzcc/kqzccsrc/kqzcc_connector.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "basictk/baselib/ziz_reason.h"
#include "kqzcc/kqzccsrc/kqzcc_codes.h"
#include "kqzcc/kqzccsrc/kqzcc_docobj.h"
#include "kqzcc/kqzccsrc/kqzcc_path.h"
#include "kqzcc/kqzccsrc/kqzcc_policy.h"
#include "kqzcc/kqzccsrc/kqzcc_wsact.h"
#include "kqzcc/kqzccsrc/kqzl_cache.h"
#include "kqzcc/kqzccsrc/kqzl_common.h"
#include "kqzcc/kqzccsrc/kqzl_doclist.h"
#include "kqzcc/kqzccsrc/kqzl_document.h"
#include "kqzcc/kqzccsrc/kqzl_loader.h"
#include "zaz/cipstd/xexception.h"

namespace {

using kqzcc::kqzccConflictSeverityError;
using kqzcc::kqzccConflictSeverityFatal;
using kqzcc::kqzccConflictSeverityJustInfo;
using kqzcc::kqzccConflictSeverityWarning;

bool emptyText(const xstring& s) { return s.isNull() || s.isEmpty(); }

xstring hostName() {
  char name[256] = {0};
  // One byte is held back because gethostname need not terminate a name it cuts short; the zeroed
  // last byte does it.
  if (::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') return xstring(name);
  return xstring("???");
}

xstring userName() {
  if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr && pw->pw_name[0] != '\0')
    return xstring(pw->pw_name);
  return xstring("???");
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

// ---- Identity texts ----

xstring kqzcc_format_attributes(stringdict* dictionary) {
  // Quotes and backslashes in a value get a backslash before them, so that kqzcc_parse_attributes
  // can find the closing quote: key k with value a"b becomes k="a\"b". Keys are written as they
  // are and must hold no blank, quote or equals sign to be read back. An entry with a null value
  // is left out and so is absent after parsing.
  std::string out;
  for (xint slot = 0; dictionary != nullptr && slot < dictionary->count(); ++slot) {
    xstring key, value;
    if (!dictionary->keyAt(slot, key) || !dictionary->valueAt(slot, value) || value.isNull()) continue;
    if (!out.empty()) out += ' ';
    out += key.narrowText();
    out += "=\"";
    for (const char* p = value.narrowText(); *p != '\0'; ++p) {
      if (*p == '"' || *p == '\\') out += '\\';
      out += *p;
    }
    out += '"';
  }
  return xstring(out.c_str());
}

bool kqzcc_parse_attributes(const xstring& text, stringdict* dictionary) {
  if (dictionary == nullptr) return false;
  // Emptied from the last slot down, so that a removal cannot move a slot still to be visited. The
  // old content is gone even if the text proves malformed, and then the dictionary holds the pairs
  // read before the error.
  for (xint slot = dictionary->count(); slot-- > 0;) dictionary->removeAt(slot);
  if (text.isNull()) return true;
  const char* p = text.narrowText();
  for (;;) {
    while (isBlank(*p)) ++p;
    if (*p == '\0') return true;
    // One word: key=" value with escapes ", read linearly.
    std::string key;
    while (*p != '\0' && *p != '=' && !isBlank(*p) && *p != '"') key += *p++;
    // A word without an equals sign, or with nothing before it, is malformed. A key given twice is
    // not: the later value replaces the earlier.
    if (*p != '=' || key.empty()) return false;
    ++p;
    if (*p != '"') return false;
    ++p;
    std::string value;
    for (;;) {
      if (*p == '\0') return false;
      if (*p == '"') break;
      if (*p == '\\') {
        ++p;
        if (*p == '\0') return false;
      }
      value += *p++;
    }
    ++p;
    // Words must be separated, so a="1"b="2" is refused although both pairs are complete.
    if (*p != '\0' && !isBlank(*p)) return false;
    dictionary->set(key.c_str(), xstring(value.c_str()));
  }
}

// Only ever turns match from true to false, so calls can be chained and the first difference
// decides. A key missing from either dictionary counts as a difference.
void kqzcc_same_attribute(bool& match, const char* key, stringdict* a, stringdict* b) {
  if (!match) return;
  xstring va, vb;
  match = a != nullptr && b != nullptr && a->get(key, va) && b->get(key, vb) && kqzcc_same_text(va, vb);
}

// Tells whether the dictionary changed, which publishIdentityNow uses to avoid needless server
// calls. Off is expressed by the key's absence, not by another value.
bool kqzcc_set_flag_attribute(stringdict* dictionary, const char* key, bool on) {
  if (dictionary == nullptr) return false;
  xstring value;
  const bool present = dictionary->get(key, value);
  if (on) {
    if (present && value.equalsNarrow("on")) return false;
    dictionary->set(key, xstring("on"));
    return true;
  }
  return present && dictionary->remove(key);
}

// ---- Hooks ----

xstring kqzccMessageHook::message(const char* code) {
  // core is null until the connector's constructor has finished building and again from the start
  // of its destructor; the null string is the answer then, as it is without a translator.
  if (core == nullptr) return xstring();
  xptr<kqzcc::MessageTranslator> t = core->translator();
  return t ? t->translate(xstring(code)) : xstring();
}

xstring kqzccQuestionHook::ask(int, const char*, const char* second) {
  if (core == nullptr) return xstring();
  xptr<kqzcc::CriticalEventListener> l = core->criticalEventListener();
  kqzcc::ClientConnector* cc = core->connector();
  return l && cc ? l->askRetry(cc, xstring(second)) : xstring();
}

// ---- Construction and end of life ----

kqzccClientConnector_i::kqzccClientConnector_i(int32_t maxCacheSize, jzvcldLoader* loader, jzvc::JZV* server,
                                               const char* workspaceName, int32_t cachingLevel, int32_t uploadMode,
                                               int32_t uploadPeriod, const char* serverURL, bool recreateCache,
                                               bool flexibleSavingMode, bool parallelEvaluation, bool /*mostDerived*/)
    : m_loader(loader),
      m_cachingLevel(cachingLevel),
      m_uploadMode(cachingLevel == kqzcc::kqzccCachingNo ? static_cast<int32_t>(kqzcc::kqzccUploadOnSave) : uploadMode),
      m_uploadPeriod(uploadPeriod),
      m_cachePolicy(new kqzccCachePolicy()) {
  // The cache comes first because the core is built on a pointer to it. The hooks are connected
  // last, once there is a complete core for them to reach.
  m_cache = std::make_unique<KQZLCache>(maxCacheSize, flexibleSavingMode);
  m_cache->setListener(m_cachePolicy.get());
  m_core = std::make_unique<kqzccConnectorCore>(m_cache.get(), server, this, serverURL, workspaceName, recreateCache,
                                                flexibleSavingMode, parallelEvaluation);
  m_messageHook.core = m_core.get();
  m_questionHook.core = m_core.get();
}

// The order matters: the hooks let go of the core before it goes, shutDown needs both core and
// cache, the core is destroyed before the cache it points to, and the policy outlives the cache
// that has it as listener.
kqzccClientConnector_i::~kqzccClientConnector_i() {
  m_messageHook.core = nullptr;
  m_questionHook.core = nullptr;
  shutDown();
  m_core.reset();
  delete m_loader;
  m_loader = nullptr;
  m_cache.reset();
  m_cachePolicy.reset();
}

void kqzccClientConnector_i::shutDown() {
  if (!m_core) return;
  // The worker stops before the cache is touched.
  const bool wasActive = m_core->terminate();
  if (!m_cache->isInitialised()) return;
  kqzccOperationGuard guard(m_core.get());
  // A workspace the host would not have made keeps nothing of this
  // session's: neither the folder made for it nor an identity.
  if (m_workspaceRefused.load() && m_cache->madeRoot()) {
    (void)m_cache->dropMadeFolder();
    return;
  }
  // The identity is published before the cache is kept, and only if terminate reported the core as
  // active. Releasing takes the working mark off and leaves the saved mark if modified documents
  // remain.
  if (wasActive) publishIdentityNow(true, true);
  // A failed write is reported as a conflict; at shut-down nothing else can
  // be done about it.
  (void)m_cache->keep();
}

xptr<kqzcc::ClientConnector> kqzcc_create_client_connector(int32_t maxCacheSize, jzvcldLoader* loader,
                                                           xptr<jzvc::JZV> server, const char* workspaceName,
                                                           int32_t cachingLevel, int32_t uploadMode,
                                                           int32_t uploadPeriod, const char* serverURL,
                                                           bool recreateCache, bool flexibleSavingMode,
                                                           bool parallelEvaluation) {
  kqzccClientConnector_i* made;
  try {
    made = new (std::nothrow)
        kqzccClientConnector_i(maxCacheSize, loader, server.get(), workspaceName, cachingLevel, uploadMode,
                               uploadPeriod, serverURL, recreateCache, flexibleSavingMode, parallelEvaluation, true);
  } catch (...) {
    // A constructor that raised has destroyed what it built, but not the
    // loader it was given.
    delete loader;
    throw;
  }
  if (made == nullptr) {
    // The loader passes to the connector only when construction succeeds, so the caller must not
    // delete it on any outcome.
    delete loader;
    return xptr<kqzcc::ClientConnector>();
  }
  return xptr<kqzcc::ClientConnector>(static_cast<kqzcc::ClientConnector*>(made));
}

// ---- Owner operations and small helpers ----

jzvc::JZV* kqzccClientConnector_i::server() const { return jzvc::JZV::_cast(m_core->server()); }

// False once the server was found unreachable, even while the document list still counts as
// connected.
bool kqzccClientConnector_i::isConnected() {
  KQZLWorkspaceDocuments* list = m_cache->documents();
  return list != nullptr && list->connected() && !m_outOfReach.load();
}

void kqzccClientConnector_i::takeOutOfReach() {
  if (zizReasonKind() != kZizReasonUnreachable || m_cachingLevel.load() == kqzcc::kqzccCachingNo) return;
  {
    kqzccStateLock s(m_core.get());
    // The reason is stored before the flag is raised, so a thread that sees the flag in
    // tellOutOfReach finds the reason filled in.
    m_outOfReachReason = zizReason();
  }
  m_outOfReach.store(true);
}

// When a cached copy could serve the request, the outage is only a note beside the result;
// otherwise it becomes the failure reason itself.
void kqzccClientConnector_i::tellOutOfReach(const char* identifier, bool found) {
  if (!m_outOfReach.load()) return;
  std::string reason;
  {
    kqzccStateLock s(m_core.get());
    reason = m_outOfReachReason;
  }
  if (found)
    zizNoteSet("the cached version of %s (%s)", identifier ? identifier : "", reason.c_str());
  else
    zizReasonSetKind(kZizReasonUnreachable, "%s", reason.c_str());
}

// Keeps a copy of the current failure in the connector so that tellCallFailure can put it back
// later, and a call with false wipes the kept one.
void kqzccClientConnector_i::keepCallFailure(bool failed) {
  kqzccStateLock s(m_core.get());
  m_callFailure = failed ? zizFailure() : ZizFailure();
}

void kqzccClientConnector_i::tellCallFailure() {
  ZizFailure kept;
  {
    kqzccStateLock s(m_core.get());
    kept = m_callFailure;
  }
  zizFailurePut(kept);
}

xstring kqzccClientConnector_i::connectionIdentity() {
  kqzccStateLock s(m_core.get());
  return m_connectionIdentity;
}

void kqzccClientConnector_i::setConnectionIdentity(const xstring& text) {
  kqzccStateLock s(m_core.get());
  m_connectionIdentity = text;
}

bool kqzccClientConnector_i::hasConnectionIdentity() { return !emptyText(connectionIdentity()); }

void kqzccClientConnector_i::setLoaderTempDirectory(const xstring& directory) {
  if (m_loader != nullptr) m_loader->setTempDirectory(directory.narrowText());
}

xptr<jzvc::WS> kqzccClientConnector_i::workspace() {
  kqzccStateLock s(m_core.get());
  // Made at the first request and shared afterwards. Without a workspace name nothing is stored,
  // so the result is null and the next call tries again.
  if (!m_workspace) {
    xstring name = m_core->workspaceName();
    if (!name.isNull()) m_workspace = xptr<jzvc::WS>(new jzvc::WS_i(name.narrowText()));
  }
  return m_workspace;
}

xptr<xobject> kqzccClientConnector_i::workspaceObject() { return xptr<xobject>(workspace().get()); }

// ---- Workspace session ----

void kqzccClientConnector_i::fetchNDTypes() {
  // The lock is not held during the server call, so two threads arriving together may both fetch,
  // and the later answer stands. A map that could not be fetched stays null and is asked for again
  // next time; one already held is not.
  for (const bool forReading : {true, false}) {
    xptr<stringdict>& field = forReading ? m_readNDTypes : m_writeNDTypes;
    {
      kqzccStateLock s(m_core.get());
      if (field) continue;
    }
    xptr<stringdict> types;
    serverCall([&](jzvc::JZV* j) { types = j->getSupportedNDTypes(forReading); });
    if (!types) continue;
    {
      kqzccStateLock s(m_core.get());
      field = types;
    }
    if (forReading) m_cachePolicy->defaultNDTypesOnDownload(this);
  }
}

// Goes through four stages: read the workspace's connection identity, creating the workspace if
// the host agrees; compare that identity with this session's; load the document list; publish this
// session's identity. The host can answer EXIT at the first, second and third of these, which adds
// a fatal conflict and returns false.
bool kqzccClientConnector_i::checkWorkspace() {
  kqzccConnectorCore* core = m_core.get();
  const xstring wsName = core->workspaceName();
  xptr<jzvc::WS> ws = workspace();
  jzvc::JZV* proxy = server();
  if (proxy == nullptr) return false;
  xstring found;
  enum Reading { kRead, kMissing, kAgain, kFailed };
  // Only the server's own error at the first reading says the workspace is
  // missing; a time-out or a refused login goes to the host like any
  // failed call.
  auto readOnce = [&](bool first) {
    try {
      kqzccStepOut out(core);
      found = proxy->getWSConnectionID(ws);
      return kRead;
    } catch (xobject* e) {
      // Takes over the thrown reference so that it is released on each return. The step-out has
      // already ended here, since it was local to the try block.
      xrcptr held = xrcptr::adopting(e);
      if (first && jzvc::XJZVC::_cast(e) != nullptr) return kMissing;
      return core->raiseCriticalConflict(e) ? kAgain : kFailed;
    }
  };
  Reading reading = readOnce(true);
  if (reading == kMissing) {
    xptr<kqzcc::CriticalEventListener> l = core->criticalEventListener();
    xstring answer = l ? l->askCreateWorkspace(this, wsName) : xstring();
    if (answer.equalsNarrow("EXIT")) {
      // The host would not have it made: the workspace's absence is the
      // cause, for this thread and for those that ask the connector later.
      zizReasonSet("no such workspace %s", wsName.isNull() ? "" : wsName.narrowText());
      keepCallFailure(true);
      m_workspaceRefused.store(true);
      core->addConflict(kqzcc::KQZL_EXIT, wsName, kqzccConflictSeverityFatal);
      return false;
    }
    xptr<jzvc::Conflict> created;
    if (serverCall([&](jzvc::JZV* j) { created = j->createWS(ws); })) {
      if (created)
        core->addServerConflict(created.get());
      else
        core->addConflict(kqzcc::KQZCC_WS_CREATED, wsName, kqzccConflictSeverityJustInfo);
    }
    // Reads again whether or not the creation succeeded. This is no longer the first reading, so a
    // server error now goes to the critical conflict path and the host is not asked to create the
    // workspace twice.
    reading = kAgain;
  }
  while (reading == kAgain) reading = readOnce(false);
  if (reading != kRead) {
    takeOutOfReach();
    return false;
  }

  xptr<stringdict> info(stringdict::create());
  info->set("host", hostName());
  info->set("user", userName());
  info->set("ldir", m_cache->isInitialised() ? xstring(m_cache->root().c_str()) : xstring());
  {
    kqzccStateLock s(core);
    m_clientInfo = info;
  }
  // Force makes publishIdentityNow write without comparing identities again, as that is done just
  // below. The former state must come back on every return from here on, hence the restore calls;
  // a NOCHECK answer therefore holds only until this check ends.
  const int32_t before = m_wsControlState.exchange(kqzcc::kqzccWSControlForce);
  auto restore = [&] { m_wsControlState.store(before); };

  if (!emptyText(found)) {
    xptr<stringdict> theirs(stringdict::create());
    // Only host, user and local directory decide; the working and saved marks may differ. Text
    // that cannot be parsed counts as somebody else's, because same is then false from the start.
    bool same = kqzcc_parse_attributes(found, theirs.get());
    kqzcc_same_attribute(same, "host", theirs.get(), info.get());
    kqzcc_same_attribute(same, "user", theirs.get(), info.get());
    kqzcc_same_attribute(same, "ldir", theirs.get(), info.get());
    if (!same) {
      core->addConflict(kqzcc::KQZCC_WS_CONNECT, found, kqzccConflictSeverityWarning);
      xptr<kqzcc::CriticalEventListener> l = core->criticalEventListener();
      xstring answer;
      if (l) {
        kqzccStepOut out(core);
        answer = l->askWrongConnectionID(this, found);
      }
      if (answer.equalsNarrow("EXIT")) {
        restore();
        core->addConflict(kqzcc::KQZL_EXIT, wsName, kqzccConflictSeverityFatal);
        return false;
      }
      if (answer.equalsNarrow("NOCHECK")) m_wsControlState.store(kqzcc::kqzccWSControlNoCheck);
    }
  }
  if (isConnected()) fetchNDTypes();
  refreshDocuments(nullptr, false);
  if (core->isGood()) {
    xptr<kqzcc::CriticalEventListener> l = core->criticalEventListener();
    xstring answer;
    if (l) {
      kqzccStepOut out(core);
      answer = l->confirmWorkspace(this);
    }
    if (answer.equalsNarrow("EXIT")) {
      restore();
      core->addConflict(kqzcc::KQZL_EXIT, wsName, kqzccConflictSeverityFatal);
      return false;
    }
  }
  // After NOCHECK this updates the local identity but leaves the server's as it was found.
  publishIdentityNow(false, true);
  restore();
  return core->isGood();
}

// Rebuilds the local identity, then writes it to the server if something changed or force is set.
// With force off, a first call that adds the working mark is written, while a repeat in the same
// situation changes no mark and makes no write. True also covers the cases where nothing needed
// writing.
bool kqzccClientConnector_i::publishIdentityNow(bool releasing, bool force) {
  kqzccConnectorCore* core = m_core.get();
  KQZLWorkspaceDocuments* list = m_cache->documents();
  const bool saved = list != nullptr && kqzccAnyMatching(list, kqzlFilterModifiedWritable);
  const bool anyDocument = list != nullptr && list->size() > 0;
  bool changed = force;
  // Taken before the identity is replaced, because the server is expected to hold the old text
  // when it is compared further down.
  const xstring previous = connectionIdentity();
  if (releasing && !saved && !anyDocument) {
    setConnectionIdentity(xstring(""));
  } else {
    xptr<stringdict> info;
    {
      kqzccStateLock s(core);
      if (!m_clientInfo) m_clientInfo = stringdict::create();
      info = m_clientInfo;
    }
    if (kqzcc_set_flag_attribute(info.get(), "working", !releasing)) changed = true;
    if (kqzcc_set_flag_attribute(info.get(), "saved", saved)) changed = true;
    setConnectionIdentity(kqzcc_format_attributes(info.get()));
  }
  if (isConnected()) {
    if (!releasing) fetchNDTypes();
  } else {
    // Offline, the identity is brought up to date locally and even force does not lead to a write.
    changed = false;
  }
  const int32_t state = m_wsControlState.load();
  if (state == kqzcc::kqzccWSControlNoCheck || !changed) return true;
  xptr<jzvc::WS> ws = workspace();
  // Another session may have registered since the last write, so the server's text must still
  // equal previous. Releasing skips this question, and so does the Force state.
  if (state == kqzcc::kqzccWSControlNormal && !releasing) {
    xstring found;
    if (serverCall([&](jzvc::JZV* j) { found = j->getWSConnectionID(ws); }) && !kqzcc_same_text(found, previous)) {
      core->addConflict(kqzcc::KQZCC_WS_CONNECT, found, kqzccConflictSeverityWarning);
      xptr<kqzcc::CriticalEventListener> l = core->criticalEventListener();
      xstring answer = l ? l->askWrongConnectionID(this, found) : xstring();
      if (answer.equalsNarrow("EXIT")) {
        core->addConflict(kqzcc::KQZL_EXIT, core->workspaceName(), kqzccConflictSeverityFatal);
        return false;
      }
      if (answer.equalsNarrow("NOCHECK")) return true;
    }
  }
  const xstring mine = connectionIdentity();
  serverCall([&](jzvc::JZV* j) { j->setWSConnectionID(ws, mine.isNull() ? "" : mine.narrowText()); });
  return core->isGood();
}

// A null documents asks for the whole workspace, and the merge is told so, since only then can a
// document's absence from the answer mean anything. False means that no answer was merged; the
// list keeps what it had.
bool kqzccClientConnector_i::refreshDocuments(stringseq* documents, bool needProperties) {
  KQZLWorkspaceDocuments* list = m_cache->documents();
  if (list == nullptr || !list->connected()) return false;
  xptr<jzvc::WS> ws = workspace();
  xptr<jzvc::Result> answer;
  if (!serverCall([&](jzvc::JZV* j) { answer = j->listWSDocInfo(ws, xptr<stringseq>(documents), needProperties); }))
    return false;
  if (!answer || !answer->UpdatedDocs()) return false;
  std::vector<xstring> modified;
  const bool merged = list->mergeServerList(answer->UpdatedDocs().get(), nullptr, answer->TransactionCount(), nullptr,
                                            documents == nullptr, modified);
  m_core->markCacheChanged();
  return merged;
}

bool kqzccClientConnector_i::ensureDocumentProperties(KQZLDocument* document) {
  // A document without an ObjID has nothing on the server to fetch, so it counts as complete.
  if (document->hasProperties() || document->objID().isNull()) return true;
  KQZLWorkspaceDocuments* list = m_cache->documents();
  if (list == nullptr || !list->connected()) return false;
  xptr<stringseq> ids(stringseq::create());
  ids->append(document->identifier());
  // Fills the request with other documents lacking properties, up to 100 identifiers including the
  // wanted one, so that a walk over the list does not cost one call per document.
  for (size_t i = 0; i < list->size() && ids->count() < 100; ++i) {
    KQZLDocument* d = list->at(i);
    if (d != document && !d->objID().isNull() && !d->hasProperties()) ids->append(d->identifier());
  }
  refreshDocuments(ids.get(), true);
  return document->hasProperties();
}

// ---- Common space ----

xptr<kqzcc::SeqJZVObj> kqzccClientConnector_i::listCommonFolder(const char* path, bool needProperties,
                                                                xstring* name) {
  if (!m_core->checkState(true)) return xptr<kqzcc::SeqJZVObj>();
  KQZLCommonDocuments* table = m_cache->commonDocuments();
  if (table == nullptr) return xptr<kqzcc::SeqJZVObj>();
  // With name given, the path is split and the listing returned is that of the parent folder, in
  // which the caller finds name. For example a\b\c/ becomes a/b/c, then name c and folder a/b.
  // Without name, the path itself is the folder to list.
  std::string p = path != nullptr ? path : "";
  for (char& c : p)
    if (c == '\\') c = '/';
  if (!p.empty() && p.back() == '/') p.pop_back();
  if (name != nullptr) {
    if (p.empty()) {
      *name = xstring("");
      KQZLFolderListing* root = table->getListing(xstring(), needProperties);
      if (root == nullptr) {
        xptr<stringdict> properties;
        xptr<jzvc::WS> ws = workspace();
        serverCall([&](jzvc::JZV* j) { properties = j->getTopProperties(ws); });
        if (!properties) properties = stringdict::create();
        root = table->resetRoot(properties.get());
      }
      return xptr<kqzcc::SeqJZVObj>(root->objects());
    }
    // Only one trailing slash was removed above, so further ones are skipped here: from a/b/ the
    // name is b and the folder a. A path of nothing but slashes has no name and gives null.
    size_t end = p.size();
    while (end > 0 && p[end - 1] == '/') --end;
    if (end == 0) return xptr<kqzcc::SeqJZVObj>();
    size_t start = p.rfind('/', end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    *name = xstring(p.substr(start, end - start).c_str());
    p.erase(start);
    if (!p.empty() && p.back() == '/') p.pop_back();
  }
  // The table is asked first, with needProperties, so the server is called only when no suitable
  // listing is filed. The table is keyed by the unmapped path; only the server sees the mapped
  // one.
  const xstring key(p.c_str());
  if (KQZLFolderListing* filed = table->getListing(key, needProperties))
    return xptr<kqzcc::SeqJZVObj>(filed->objects());
  const xstring full = m_cache->mapServerPath(xstring((p + "/").c_str()));
  xptr<jzvc::SeqObj> answer;
  if (!serverCall([&](jzvc::JZV* j) { answer = j->getFolderInfo(full.narrowText(), needProperties, nullptr, nullptr); }) ||
      !answer)
    return xptr<kqzcc::SeqJZVObj>();
  return xptr<kqzcc::SeqJZVObj>(table->putListing(key, answer.get())->objects());
}

// Looks from the cheapest source to the dearest: the workspace list by model name, then by ObjID,
// the table of common documents, and last the server. On success exactly one of the two records is
// set. A null commonRecord limits the search to the workspace list.
bool kqzccClientConnector_i::resolveDocument(kqzcc::Document* document, KQZLDocument** workspaceRecord,
                                             KQZLCommonDocument** commonRecord) {
  *workspaceRecord = nullptr;
  if (commonRecord != nullptr) *commonRecord = nullptr;
  if (document == nullptr) return false;
  KQZLWorkspaceDocuments* list = m_cache->documents();
  if (list == nullptr) return false;
  const xstring objID = document->ObjID();
  if (kqzcc::WSDocument::_narrow(document) != nullptr) {
    if ((*workspaceRecord = list->findDocument(document->ModelName())) != nullptr) return true;
    if (objID.isNull()) return false;
  }
  // A null ObjID would find a record that is not on the server: no match.
  if (objID.isNull()) return false;
  if ((*workspaceRecord = list->findDocumentByKey(objID)) != nullptr) return true;
  if (commonRecord == nullptr) return false;
  KQZLCommonDocuments* table = m_cache->commonDocuments();
  if (table == nullptr) return false;
  if ((*commonRecord = table->findCommonDocument(objID, false)) != nullptr) return true;
  if (!list->connected() || !m_core->checkState(true)) return false;
  xptr<stringseq> ids(stringseq::create());
  ids->append(objID);
  xptr<jzvc::SeqDXRJZVDocInfo> answer;
  if (!serverCall([&](jzvc::JZV* j) { answer = j->listJZVDocInfo(ids, false); })) return false;
  // One ObjID was asked for, so an answer of any other length is not used and the document stays
  // unresolved.
  if (answer && answer->getarraysize() == 1)
    *commonRecord = table->recordCommonDocument(answer->get(0).get());
  return *commonRecord != nullptr;
}
