// The imitation database's answers to the workspace interface's queries:
// folder listing, workspace administration, document listings and states,
// neutral-data types and key conversion. None changes the lists.
#include <iostream>

#include "kqzctst/kqzctstsrc/kqzctst_int.h"

xptr<jzvc::SeqObj> jzvcTestDB::getFolderInfo(const char* fullName, xbool needProperties, const char*,
                                             const char*) {
  xptr<jzvc::SeqObj> result(jzvc::SeqObj::_create());
  open();
  xstring full;
  if (fullName != nullptr && fullName != XTEXT_NULL && fullName != XTEXT_UNSET) full = fullName;
  if (full.isNull()) {
    result->append(xptr<jzvc::Obj>(new jzvc::FolderInfo_i(xptr<stringdict>(stringdict::create()), xstring(""))));
    return result;
  }
  std::string name = full.narrowText();
  xstring folder(name.empty() ? "" : name.substr(0, name.size() - 1).c_str());
  if (!hasFolder(folder)) {
    std::cerr << "NO SUCH A FOLDER: " << name << std::endl;
    return nullptr;
  }
  for (xint i = 0; i < m_folders->count(); ++i) {
    xstring path = m_folders->get(i);
    const char* p = path.narrowText();
    if (p == nullptr || std::strncmp(p, name.c_str(), name.size()) != 0) continue;
    const char* rest = p + name.size();
    if (std::strchr(rest, '/') != nullptr) continue;
    result->append(xptr<jzvc::Obj>(new jzvc::FolderInfo_i(xptr<stringdict>(stringdict::create()), xstring(rest))));
  }
  // Database iterations brought into any workspace are still in their folder.
  thrLockGuard g(m_lock);
  for (jzvc::SeqDXRDocInfo* list : allLists()) {
    for (xint i = 0; i < list->getarraysize(); ++i) {
      xptr<jzvc::DXRDocInfo> d = list->get(i);
      if (kqzctstIsWS(d.get())) continue;
      jzvc::DXRJZVDocInfo* db = jzvc::DXRJZVDocInfo::_cast(d.get());
      if (db == nullptr || !kqzctstSameText(db->Location(), folder)) continue;
      xptr<jzvc::Obj> copy = queryCopy(d.get(), needProperties == 1);
      result->append(copy);
    }
  }
  return result;
}

xptr<jzvc::SeqObj> jzvcTestDB::getFolderInfoWithWS(xptr<jzvc::WS>, const char*, xbool, const char*, const char*) {
  return nullptr;
}

xptr<jzvc::SeqDXRDocInfo> jzvcTestDB::findDocIterations(xptr<jzvc::WS> ws, xptr<::stringseq> docnames,
                                                        const char*) {
  xptr<jzvc::SeqDXRDocInfo> result(jzvc::SeqDXRDocInfo::_create());
  const std::string name = heldWorkspace(ws.get());
  thrLockGuard g(m_lock);
  useWorkspace(name);
  if (!docnames) return result;
  for (xint i = 0; i < docnames->count(); ++i) {
    xstring name = docnames->get(i);
    if (name.wordCount("/") >= 2) name = name.word(0, "/");
    Found f = findWSDoc(name);
    if (!f.doc) f = findLatest(name, false);
    if (f.doc) result->append(queryCopy(f.doc.get(), true));
  }
  return result;
}

xptr<jzvc::SeqWS> jzvcTestDB::getAvailableWorkspaces() { return xptr<jzvc::SeqWS>(jzvc::SeqWS::_create()); }

xstring jzvcTestDB::getWSConnectionID(xptr<jzvc::WS> ws) {
  const std::string name = heldWorkspace(ws.get());
  thrLockGuard g(m_idLock);
  return m_wsConnectionIDs[name];
}

void jzvcTestDB::setWSConnectionID(xptr<jzvc::WS> ws, const char* wsid) {
  const std::string name = heldWorkspace(ws.get());
  thrLockGuard g(m_idLock);
  if (wsid == XTEXT_NULL || wsid == XTEXT_UNSET) m_wsConnectionIDs[name] = xstring();
  else m_wsConnectionIDs[name] = wsid;
}

xptr<jzvc::Conflict> jzvcTestDB::deleteWS(xptr<jzvc::WS>) { return nullptr; }
xptr<::stringdict> jzvcTestDB::getWSProperties(xptr<jzvc::WS>) { return xptr<stringdict>(stringdict::create()); }
xptr<::stringdict> jzvcTestDB::getTopProperties(xptr<jzvc::WS>) { return xptr<stringdict>(stringdict::create()); }

xptr<::stringseq> jzvcTestDB::listWSDocNames(xptr<jzvc::WS> ws) {
  xptr<stringseq> names(stringseq::create());
  const std::string name = heldWorkspace(ws.get());
  thrLockGuard g(m_lock);
  useWorkspace(name);
  for (xint i = 0; i < m_wsDocs->getarraysize(); ++i) names->append(m_wsDocs->get(i)->ModelName());
  return names;
}

xptr<jzvc::Result> jzvcTestDB::listWSDocInfo(xptr<jzvc::WS> ws, xptr<::stringseq> docnames, xbool needProperties) {
  xptr<jzvc::SeqDXRDocInfo> docs(jzvc::SeqDXRDocInfo::_create());
  const std::string name = heldWorkspace(ws.get());
  thrLockGuard g(m_lock);
  useWorkspace(name);
  if (!docnames) {
    for (xint i = 0; i < m_wsDocs->getarraysize(); ++i) docs->append(queryCopy(m_wsDocs->get(i).get(), needProperties == 1));
  } else {
    for (xint i = 0; i < docnames->count(); ++i) {
      Found f = findWSDoc(docnames->get(i));
      if (f.doc) docs->append(queryCopy(f.doc.get(), needProperties == 1));
    }
  }
  return xptr<jzvc::Result>(new jzvc::Result_i(m_transactionCount, docs, nullptr));
}

xptr<jzvc::SeqDXRJZVDocInfo> jzvcTestDB::listJZVDocInfo(xptr<::stringseq> docids, xbool needProperties) {
  xptr<jzvc::SeqDXRJZVDocInfo> result(jzvc::SeqDXRJZVDocInfo::_create());
  open();
  // The guard releases the lock when the checked cast below raises.
  thrLockGuard g(m_lock);
  if (!docids) return result;
  // A call of the database: every workspace's iterations answer.
  for (xint i = 0; i < docids->count(); ++i) {
    xptr<jzvc::DXRDocInfo> found = findAnywhere(docids->get(i));
    if (!found) continue;
    xptr<jzvc::DXRDocInfo> copy = queryCopy(found.get(), needProperties == 1);
    result->append(xptr<jzvc::DXRJZVDocInfo>(jzvc::DXRJZVDocInfo::_narrow(copy.get())));
  }
  return result;
}

xptr<jzvc::SeqDocDatabaseState> jzvcTestDB::listDocDBState(xptr<jzvc::WS> ws, xptr<::stringseq> docids) {
  xptr<jzvc::SeqDocDatabaseState> result(jzvc::SeqDocDatabaseState::_create());
  const std::string name = heldWorkspace(ws.get());
  thrLockGuard g(m_lock);
  useWorkspace(name);
  if (!docids) return result;
  for (xint i = 0; i < docids->count(); ++i) {
    xstring id = docids->get(i);
    Found f = findByObjID(id);
    if (!f.doc) continue;
    bool upToDate = true;
    xstring by, to;
    if (kqzctstIsWS(f.doc.get())) {
      by = "Me";
      to = "WS";
    } else {
      Found latest = findLatest(f.doc->ModelName(), false);
      upToDate = latest.doc && kqzctstSameText(latest.doc->ObjID(), id);
    }
    result->append(xptr<jzvc::DocDatabaseState>(new jzvc::DocDatabaseState_i(id, upToDate ? 1 : 0, by, to)));
  }
  return result;
}

xptr<::stringdict> jzvcTestDB::getSupportedNDTypes(xbool) {
  xptr<stringdict> types(stringdict::create());
  types->set("ndpobject_r09::Model_R09", xstring("ND_MODEL_R09"));
  return types;
}

xstring jzvcTestDB::getUnikeyByObjid(const char* oid) {
  if (oid == XTEXT_NULL || oid == XTEXT_UNSET) return xstring();
  return xstring(oid);
}

xstring jzvcTestDB::getObjidByUnikey(const char* key) {
  if (key == XTEXT_NULL || key == XTEXT_UNSET) return xstring();
  return xstring(key);
}
