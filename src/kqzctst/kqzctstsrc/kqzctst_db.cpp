// The imitation database's records, its set-up and the operation bracket.
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <unistd.h>

#include "basictk/baselib/ziz_reason.h"
#include "kqzcc/kqzccsrc/kqzcc_types.h"
#include "kqzctst/kqzctstsrc/kqzctst_codes.h"
#include "kqzctst/kqzctstsrc/kqzctst_int.h"
#include "zaz/cipsoap/zazxmlexception.h"
#include "zaz/cipstd/xexception.h"

bool kqzctstSameText(const xstring& a, const xstring& b) {
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
  const char* x = a.narrowText();
  const char* y = b.narrowText();
  if (x != nullptr && y != nullptr) return std::strcmp(x, y) == 0;
  return b.equalsWide(a.wideText());
}

xstring kqzctstTimeStamp() {
  xstring s;
  s.format("%" PRId64 "000", static_cast<int64_t>(std::time(nullptr)));
  return s;
}

xstring kqzctstNextCount(const xstring& text) {
  int32_t value = 0;
  if (!text.scanInt(&value)) value = 0;
  xstring s;
  s.format("%" PRId64, static_cast<int64_t>(value) + 1);
  return s;
}

xptr<stringdict> kqzctstCopyProperties(stringdict* properties) {
  if (xisAbsent(properties)) return nullptr;
  xptr<stringdict> copy(stringdict::create());
  for (xint i = 0; i < properties->count(); ++i) {
    xstring key, value;
    if (properties->keyAt(i, key) && properties->valueAt(i, value)) copy->set(key.narrowText(), value);
  }
  return copy;
}

xptr<jzvc::SeqItem> kqzctstCopyItems(jzvc::SeqItem* items) {
  xptr<jzvc::SeqItem> copy(jzvc::SeqItem::_create());
  if (xisAbsent(items)) return copy;
  for (xint i = 0; i < items->getarraysize(); ++i) copy->append(items->get(i));
  return copy;
}

bool kqzctstSameResolOptions(jzvc::SeqResolOption* a, jzvc::SeqResolOption* b) {
  if (xisAbsent(a) || xisAbsent(b)) return xisAbsent(a) && xisAbsent(b);
  if (a->getarraysize() != b->getarraysize()) return false;
  for (xint i = 0; i < a->getarraysize(); ++i) {
    xptr<jzvc::ResolOption> x = a->get(i), y = b->get(i);
    if (!x || !y) {
      if (x || y) return false;
      continue;
    }
    if (!kqzctstSameText(x->Code(), y->Code())) return false;
  }
  return true;
}

bool kqzctstSameItem(jzvc::DocItem* a, jzvc::DocItem* b) {
  if (xisAbsent(a) || xisAbsent(b)) return false;
  return a->Kind() == b->Kind() && kqzctstSameText(a->Name(), b->Name());
}

xstring kqzctstProperty(jzvc::DXRDocInfo* doc, const char* key) {
  if (xisAbsent(doc)) return xstring();
  xptr<stringdict> p = doc->Properties();
  xstring value;
  if (!p || !p->get(key, value)) return xstring();
  return value;
}

xstring kqzctstCodeMessage(const char* code) {
  struct Entry {
    const char* code;
    const char* message;
  };
#define KQZCTST_CODE_ENTRY(c, m) {#c, m},
  static constexpr Entry kTable[] = {KQZCTST_CODES(KQZCTST_CODE_ENTRY)};
#undef KQZCTST_CODE_ENTRY
  for (const Entry& e : kTable) {
    if (std::strcmp(e.code, code) == 0) return xstring(e.message);
  }
  return xstring();
}

void kqzctstReportException() {
  try {
    throw;
  } catch (xobject* e) {
    xrcptr held = xrcptr::adopting(e);
    ciplib::XException* x = ciplib::XException::_cast(e);
    xstring text = x != nullptr ? x->Description() : xstring();
    zizDebugReport("ZAZ exception: %s", text.isNull() ? "nil" : text.narrowText());
  } catch (zazXMLSerializationException* e) {
    zizDebugReport("ZAZ exception: %s", e->text());
    delete e;
  } catch (...) {
    zizDebugReport("Unknown C++ exception");
  }
}

std::string kqzctstJoin(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// ---- jzvcTestDoc ----

void jzvcTestDoc::takeObjID(int32_t* counter) {
  ObjID.format("%" PRId32, *counter);
  ++*counter;
}

jzvcTestDoc::jzvcTestDoc(const xstring& modelName, const xstring& genericName, int32_t* counter)
    : ModelName(modelName), GenericName(genericName), ClassType("ozv.dxr.DXRDocument"), InWS(true), IsNew(true) {
  Properties = stringdict::create();
  Properties->set("JZVNumber", modelName + "_");
  Properties->set("JZVName", modelName + " ");
  Properties->set("Iteration", xstring("0"));
  Properties->set("Version", xstring("A.0"));
  Properties->set("Lifecycle", xstring("Default Lifecycle"));
  Properties->set("Project", xstring("Default Project"));
  Properties->set("CreatedBy", xstring("Created by?"));
  Properties->set("ModifiedBy", xstring("Modified by?"));
  Properties->set("CreatedOn", xstring("1203 B.C."));
  Properties->set("ModifiedOn", xstring("Apr 12, 2003"));
  Properties->set("AuthoringApplication", xstring("DROVIK"));
  ContentItems = jzvc::SeqItem::_create();
  stamp();
  takeObjID(counter);
}

void jzvcTestDoc::assign(jzvc::DXRDocInfo* doc, int32_t* counter) {
  if (xisAbsent(doc)) xraiseNull();
  if (jzvc::DXRWSDocInfo* ws = jzvc::DXRWSDocInfo::_cast(doc); ws != nullptr && !xisAbsent(ws)) {
    InWS = true;
    IsNew = ws->IsNew() == 1;
    IsModifiedInWS = ws->IsModifiedInWS() == 1;
    Location = xstring();
  } else {
    jzvc::DXRJZVDocInfo* db = jzvc::DXRJZVDocInfo::_narrow(doc);
    InWS = false;
    IsNew = false;
    IsModifiedInWS = false;
    Location = db->Location();
  }
  ModelName = doc->ModelName();
  GenericName = doc->GenericName();
  ObjID = doc->ObjID();
  ClassType = doc->ClassType();
  TimeStamp = doc->TimeStamp();
  Properties = doc->Properties();
  ContentItems = doc->ContentItems();
  if (counter != nullptr) takeObjID(counter);
}

xptr<jzvc::DXRDocInfo> jzvcTestDoc::toDocInfo() const {
  if (InWS) {
    return xptr<jzvc::DXRDocInfo>(new jzvc::DXRWSDocInfo_i(ModelName, GenericName, ObjID, ClassType, TimeStamp,
                                                           Properties, ContentItems, IsNew ? 1 : 0,
                                                           IsModifiedInWS ? 1 : 0));
  }
  return xptr<jzvc::DXRDocInfo>(new jzvc::DXRJZVDocInfo_i(ModelName, GenericName, ObjID, ClassType, TimeStamp,
                                                          Properties, ContentItems, Location));
}

// ---- jzvcTestDB: set-up ----

jzvcTestDB::jzvcTestDB(bool lazyCreation, const char* home)
    : m_home(home != nullptr ? home : kJzvcTestDefaultWorkspace),
      m_openLock(false),
      m_idLock(false),
      m_wsConnectionIDs{{kJzvcTestDefaultWorkspace, xstring("")}},
      m_lazyCreation(lazyCreation),
      m_lock(false),
      m_wsDocs(jzvc::SeqDXRDocInfo::_create()),
      m_wsName(m_home),
      m_dbDocs(jzvc::SeqDXRDocInfo::_create()),
      m_touchedNames(stringseq::create()),
      m_conflicts(jzvc::SeqConflict::_create()) {}

jzvcTestDB::~jzvcTestDB() {
  m_conflicts = nullptr;
  m_touchedNames = nullptr;
  m_wsDocsSaved = nullptr;
  m_dbDocsSaved = nullptr;
  m_dbDocs = nullptr;
  m_wsDocs = nullptr;
  m_folders = nullptr;
  if (m_folderLock >= 0) ::close(m_folderLock);  // gives up the flock
}

void jzvcTestDB::open() {
  {
    thrLockGuard g(m_openLock);
    if (!m_dbDirectory.isNull()) return;
  }
  xstring cache;
  if (m_connector != nullptr) cache = m_connector->LocalCacheDirectory();
  open(cache);
}

xstring jzvcTestDB::directory() {
  open();
  thrLockGuard g(m_openLock);
  return m_dbDirectory;
}

void jzvcTestDB::reset() {
  static const char* const kFolders[] = {
      "",         "/Public1", "/Public1/Folder1-1", "/Public1/Folder1-2", "/Public1/Folder1-3", "/Public2",
      "/Public2/Folder2-1", "/Public2/Folder2-2", "/Public1/Folder2-3", "/User", "/User/WS"};
  xptr<stringseq> folders(stringseq::create());
  for (const char* f : kFolders) folders->append(xstring(f));
  m_folders = folders;
  {
    thrLockGuard g(m_idLock);
    m_wsConnectionIDs.clear();
    m_wsConnectionIDs[kJzvcTestDefaultWorkspace] = "";
  }
  m_wsLists.clear();
  m_wsName = m_home;
  m_wsDocs = jzvc::SeqDXRDocInfo::_create();
  m_wsLists[m_wsName] = m_wsDocs;
  m_dbDocs = jzvc::SeqDXRDocInfo::_create();
}

void jzvcTestDB::useWorkspace(const std::string& name) {
  if (name == m_wsName) return;
  xptr<jzvc::SeqDXRDocInfo>& list = m_wsLists[name];
  if (!list) list = jzvc::SeqDXRDocInfo::_create();
  m_wsDocs = list;
  m_wsName = name;
}

std::vector<jzvc::SeqDXRDocInfo*> jzvcTestDB::allLists() {
  std::vector<jzvc::SeqDXRDocInfo*> lists{m_dbDocs.get()};
  for (const auto& held : m_wsLists) lists.push_back(held.second.get());
  return lists;
}

bool jzvcTestDB::hasFolder(const xstring& path) {
  if (!m_folders) return false;
  for (xint i = 0; i < m_folders->count(); ++i) {
    if (kqzctstSameText(m_folders->get(i), path)) return true;
  }
  return false;
}

xptr<jzvc::SeqDXRDocInfo> jzvcTestDB::docList(bool workspace, const std::string& name) {
  thrLockGuard g(m_lock);
  if (!workspace) return m_dbDocs;
  auto it = m_wsLists.find(name);
  return it != m_wsLists.end() ? it->second : xptr<jzvc::SeqDXRDocInfo>(jzvc::SeqDXRDocInfo::_create());
}

int32_t jzvcTestDB::nextObjID() {
  thrLockGuard g(m_lock);
  return m_nextObjID;
}

// ---- The operation bracket ----

void jzvcTestDB::beginOperation(const std::string& workspace) {
  m_lock.lock();
  useWorkspace(workspace);
  ++m_nextObjID;
  // The rules never change a stored document in place: they replace it
  // by a new one (with copied Properties and items where they change
  // those). So the lists' own entries are the snapshot, and a rollback
  // gives back the very objects, which serialize byte for byte as before.
  m_wsDocsSaved = jzvc::SeqDXRDocInfo::_create();
  m_dbDocsSaved = jzvc::SeqDXRDocInfo::_create();
  m_dbDocsSaved->insertseq(0, m_dbDocs.get());
  m_wsDocsSaved->insertseq(0, m_wsDocs.get());
}

void jzvcTestDB::restoreSnapshots() {
  if (m_wsDocsSaved) m_wsDocs = m_wsLists[m_wsName] = m_wsDocsSaved;
  if (m_dbDocsSaved) m_dbDocs = m_dbDocsSaved;
}

void jzvcTestDB::clearOperation() {
  m_wsDocsSaved = nullptr;
  m_dbDocsSaved = nullptr;
  m_touchedNames = stringseq::create();
  m_conflicts = jzvc::SeqConflict::_create();
}

void jzvcTestDB::abortOperation() {
  ++m_transactionCount;
  restoreSnapshots();
  clearOperation();
  m_lock.unlock();
}

xptr<jzvc::Result> jzvcTestDB::endOperation() {
  ++m_transactionCount;
  bool failed = false;
  for (xint i = 0; i < m_conflicts->getarraysize(); ++i) {
    xptr<jzvc::Conflict> c = m_conflicts->get(i);
    if (c && c->Severity() > 2) {
      failed = true;
      break;
    }
  }
  xptr<jzvc::SeqConflict> failures;
  if (m_conflicts->getarraysize() > 0) failures = m_conflicts;
  if (failed) {
    restoreSnapshots();
    xptr<jzvc::Result> r(new jzvc::Result_i(m_transactionCount, nullptr, failures));
    clearOperation();
    m_lock.unlock();
    return r;
  }
  if (!save()) {
    // The disk keeps the state before the operation: so does memory.
    static const char kFailed[] = "Failed to save the immitation database";
    zizReasonSetIfNone("%s", kFailed);
    restoreSnapshots();
    clearOperation();
    m_lock.unlock();
    xraiseNative(kFailed);
  }
  removeUnnamedContent();
  xptr<jzvc::SeqDXRDocInfo> updated(jzvc::SeqDXRDocInfo::_create());
  for (xint i = 0; i < m_touchedNames->count(); ++i) {
    Found f = findWSDoc(m_touchedNames->get(i));
    if (!f.doc) continue;
    jzvcTestDoc rec;
    rec.assign(f.doc.get(), nullptr);
    rec.Properties = nullptr;
    updated->append(rec.toDocInfo());
  }
  xptr<jzvc::Result> r(new jzvc::Result_i(m_transactionCount, updated, failures));
  clearOperation();
  m_lock.unlock();
  return r;
}

xptr<jzvc::DXRDocInfo> jzvcTestDB::queryCopy(jzvc::DXRDocInfo* doc, bool withProperties) {
  jzvcTestDoc rec;
  rec.assign(doc, nullptr);
  if (!withProperties) rec.Properties = nullptr;
  return rec.toDocInfo();
}

xptr<jzvc::DXRDocInfo> jzvcTestDB::lookupByObjID(const xstring& objID) {
  open();
  thrLockGuard g(m_lock);
  return findAnywhere(objID);
}

xptr<jzvc::DXRDocInfo> jzvcTestDB::findAnywhere(const xstring& objID) {
  for (jzvc::SeqDXRDocInfo* list : allLists()) {
    for (xint i = 0; i < list->getarraysize(); ++i) {
      xptr<jzvc::DXRDocInfo> d = list->get(i);
      if (kqzctstSameText(d->ObjID(), objID)) return d;
    }
  }
  return nullptr;
}

xptr<jzvc::DXRDocInfo> jzvcTestDB::lookupWSDoc(const xstring& modelName, const std::string& workspace) {
  open();
  if (!holdsWorkspace(workspace)) return nullptr;
  thrLockGuard g(m_lock);
  useWorkspace(workspace);
  return findWSDoc(modelName).doc;
}

void jzvcTestDB::holdContentFile(const std::string& name) {
  thrLockGuard g(m_lock);
  m_heldContent.insert(name);
}

void jzvcTestDB::releaseContentFile(const std::string& name) {
  thrLockGuard g(m_lock);
  m_heldContent.erase(name);
}
