// The rules the imitation database's operations share: conflicts, lookups,
// references, taking a document into the workspace, naming and lazy
// creation, and the merge of uploaded items. All run inside the bracket.
#include "kqzctst/kqzctstsrc/kqzctst_codes.h"
#include "kqzctst/kqzctstsrc/kqzctst_int.h"

using namespace kqzctst;

namespace {

xstring valueOf(stringdict* dict, const char* key, bool* present) {
  xstring v;
  *present = dict != nullptr && dict->get(key, v);
  return v;
}

}  // namespace

void jzvcTestDB::addConflict(const char* code, const xstring& appliesTo, jzvc::SeqResolOption* options,
                             xint severity) {
  xptr<jzvc::Conflict> found;
  for (xint i = 0; i < m_conflicts->getarraysize() && !found; ++i) {
    xptr<jzvc::Conflict> c = m_conflicts->get(i);
    if (c && c->Code().equalsNarrow(code) && kqzctstSameResolOptions(c->ResolOptions().get(), options)) found = c;
  }
  if (!found) {
    found = xptr<jzvc::Conflict>(new jzvc::Conflict_i(severity, xstring(code), kqzctstCodeMessage(code),
                                                      xptr<stringseq>(stringseq::create()),
                                                      xptr<jzvc::SeqResolOption>(options)));
    m_conflicts->append(found);
  }
  if (appliesTo.isNull()) return;
  xptr<stringseq> to = found->AppliesTo();
  for (xint i = 0; i < to->count(); ++i) {
    if (kqzctstSameText(to->get(i), appliesTo)) return;
  }
  to->append(appliesTo);
}

void jzvcTestDB::touch(const xstring& modelName) {
  for (xint i = 0; i < m_touchedNames->count(); ++i) {
    if (kqzctstSameText(m_touchedNames->get(i), modelName)) return;
  }
  m_touchedNames->append(modelName);
}

jzvcTestDB::Found jzvcTestDB::findWSDoc(const xstring& modelName) {
  Found f;
  for (xint i = 0; i < m_wsDocs->getarraysize(); ++i) {
    xptr<jzvc::DXRDocInfo> d = m_wsDocs->get(i);
    if (kqzctstSameText(d->ModelName(), modelName)) return {d, true, i};
  }
  return f;
}

jzvcTestDB::Found jzvcTestDB::findByObjID(const xstring& objID) {
  for (bool ws : {false, true}) {
    jzvc::SeqDXRDocInfo* list = ws ? m_wsDocs.get() : m_dbDocs.get();
    for (xint i = 0; i < list->getarraysize(); ++i) {
      xptr<jzvc::DXRDocInfo> d = list->get(i);
      if (kqzctstSameText(d->ObjID(), objID)) return {d, ws, i};
    }
  }
  return {};
}

jzvcTestDB::Found jzvcTestDB::findDoc(const xstring& modelName, const xstring& number, const xstring& version) {
  for (bool ws : {false, true}) {
    jzvc::SeqDXRDocInfo* list = ws ? m_wsDocs.get() : m_dbDocs.get();
    for (xint i = 0; i < list->getarraysize(); ++i) {
      xptr<jzvc::DXRDocInfo> d = list->get(i);
      if (!modelName.isNull() && !kqzctstSameText(d->ModelName(), modelName)) continue;
      if (!number.isNull() && !kqzctstSameText(kqzctstProperty(d.get(), "JZVNumber"), number)) continue;
      if (!version.isNull() && !kqzctstSameText(kqzctstProperty(d.get(), "Version"), version)) continue;
      return {d, ws, i};
    }
  }
  return {};
}

jzvcTestDB::Found jzvcTestDB::findLatest(const xstring& key, bool byNumber) {
  Found best;
  int64_t bestIteration = -1;
  for (bool ws : {false, true}) {
    jzvc::SeqDXRDocInfo* list = ws ? m_wsDocs.get() : m_dbDocs.get();
    for (xint i = 0; i < list->getarraysize(); ++i) {
      xptr<jzvc::DXRDocInfo> d = list->get(i);
      if (kqzctstIsWS(d.get())) continue;
      xstring k = byNumber ? kqzctstProperty(d.get(), "JZVNumber") : d->ModelName();
      if (!kqzctstSameText(k, key)) continue;
      int32_t iteration = 0;
      if (!kqzctstProperty(d.get(), "Iteration").scanInt(&iteration)) iteration = 0;
      if (iteration > bestIteration) {
        bestIteration = iteration;
        best = {d, ws, i};
      }
    }
  }
  return best;
}

jzvcTestDB::Found jzvcTestDB::resolveRef(stringdict* instructions) {
  bool has = false, hasVersion = false;
  xstring version = valueOf(instructions, "Version", &hasVersion);
  if (xstring id = valueOf(instructions, "ObjID", &has); has) {
    Found f = findByObjID(id);
    if (!f.doc) addConflict(JZVCTST_OBJID_NOT_FOUND, id, nullptr, 3);
    return f;
  }
  if (xstring name = valueOf(instructions, "CADName", &has); has) {
    Found f = hasVersion ? findDoc(name, xstring(), version) : findLatest(name, false);
    if (!f.doc) addConflict(JZVCTST_MDL_NOT_FOUND, name, nullptr, 3);
    return f;
  }
  if (xstring number = valueOf(instructions, "JZVNumber", &has); has) {
    Found f = hasVersion ? findDoc(xstring(), number, version) : findLatest(number, true);
    if (!f.doc) addConflict(JZVCTST_NUMBER_NOT_FOUND, number, nullptr, 3);
    return f;
  }
  addConflict(JZVCTST_ILLEGAL_INSTR, xstring(), nullptr, 3);
  return {};
}

void jzvcTestDB::replaceAt(bool workspace, int index, jzvc::DXRDocInfo* doc) {
  (workspace ? m_wsDocs : m_dbDocs)->set(index, xptr<jzvc::DXRDocInfo>(doc));
}

void jzvcTestDB::removeAt(bool workspace, int index) {
  (workspace ? m_wsDocs : m_dbDocs)->removerange(index, index + 1);
}

void jzvcTestDB::takeLatest(jzvc::DXRDocInfo* doc) {
  xstring name = doc->ModelName();
  Found latest = findLatest(name, false);
  if (!latest.doc || !kqzctstSameText(latest.doc->ObjID(), doc->ObjID())) {
    addConflict(JZVCTST_NOT_LATEST, name, nullptr, 3);
    return;
  }
  int wsIndex = -1;
  if (latest.inWS) {
    wsIndex = latest.index;
    removeAt(true, latest.index);
    m_dbDocs->append(latest.doc);
  }
  jzvcTestDoc rec;
  rec.assign(doc, &m_nextObjID);
  rec.stamp();
  rec.InWS = true;
  rec.IsNew = false;
  rec.IsModifiedInWS = false;
  rec.Location = xstring();
  rec.Properties = kqzctstCopyProperties(rec.Properties.get());
  touch(name);
  if (wsIndex >= 0) m_wsDocs->insert(wsIndex, rec.toDocInfo());
  else m_wsDocs->append(rec.toDocInfo());
}

jzvcTestDB::Found jzvcTestDB::wsDocForSave(const xstring& modelName, const xstring& genericName,
                                           jzvc::DictDocNamingInstruction* naming) {
  Found f = findWSDoc(modelName);
  if (f.doc) {
    if (kqzctstIsWS(f.doc.get())) return f;
    addConflict(JZVCTST_NOT_CHECKEDOUT, f.doc->ModelName(), nullptr, 3);
    return {};
  }
  xptr<stringdict> instructions;
  if (naming != nullptr && !modelName.isNull() && naming->find(modelName.narrowText(), instructions) &&
      instructions) {
    applyNaming(modelName, genericName, instructions.get());
    f = findWSDoc(modelName);
    if (f.doc) return f;
  }
  if (!m_lazyCreation) {
    addConflict(JZVCTST_NO_MDL_NAME, modelName, nullptr, 3);
    return {};
  }
  jzvcTestDoc rec(modelName, genericName, &m_nextObjID);
  xptr<jzvc::DXRDocInfo> doc = rec.toDocInfo();
  int index = m_wsDocs->getarraysize();
  m_wsDocs->append(doc);
  touch(modelName);
  return {doc, true, index};
}

bool jzvcTestDB::applyNaming(const xstring& modelName, const xstring& genericName, stringdict* instructions) {
  if (findWSDoc(modelName).doc) {
    addConflict(JZVCTST_NAME_RESERVED, modelName, nullptr, 3);
    return false;
  }
  bool has = false;
  if (xstring oldName = valueOf(instructions, "OldName", &has); has) {
    bool changed = false;
    for (bool ws : {false, true}) {
      jzvc::SeqDXRDocInfo* list = ws ? m_wsDocs.get() : m_dbDocs.get();
      for (xint i = 0; i < list->getarraysize(); ++i) {
        xptr<jzvc::DXRDocInfo> d = list->get(i);
        if (!kqzctstSameText(d->ModelName(), oldName)) continue;
        jzvcTestDoc rec;
        rec.assign(d.get(), nullptr);
        rec.ModelName = modelName;
        rec.GenericName = genericName;
        list->set(i, rec.toDocInfo());
        if (ws) touch(modelName);
        changed = true;
      }
    }
    if (!changed) addConflict(JZVCTST_NO_MDL_NAME, oldName, nullptr, 3);
    return changed;
  }
  xstring number = valueOf(instructions, "JZVNumber", &has);
  if (!has) {
    addConflict(JZVCTST_ILLEGAL_INSTR, xstring(), nullptr, 3);
    return false;
  }
  if (findLatest(number, true).doc) {
    addConflict(JZVCTST_NUMBER_RESERVED, number, nullptr, 3);
    return false;
  }
  jzvcTestDoc rec(modelName, genericName, &m_nextObjID);
  rec.Properties->set("JZVNumber", number);
  xstring name = valueOf(instructions, "JZVName", &has);
  if (!has) {
    addConflict(JZVCTST_ILLEGAL_INSTR, xstring(), nullptr, 3);
    return false;
  }
  rec.Properties->set("JZVName", name);
  xstring application, classType;
  bool hasApplication = false, hasClassType = false;
  if (xstring templateName = valueOf(instructions, "TemplateDoc", &has); has) {
    Found t = findLatest(templateName, false);
    if (!t.doc) {
      addConflict(JZVCTST_NO_MDL_NAME, templateName, nullptr, 3);
      return false;
    }
    xptr<stringdict> tp = t.doc->Properties();
    hasApplication = tp && tp->get("AuthoringApplication", application);
    hasClassType = tp && tp->get("ClassType", classType);
  } else {
    application = valueOf(instructions, "AuthoringApplication", &hasApplication);
    classType = valueOf(instructions, "ClassType", &hasClassType);
  }
  // Templates come from stored files and clients: one without the two
  // attributes is an instruction that cannot be carried out.
  if (!hasApplication || !hasClassType) {
    addConflict(JZVCTST_ILLEGAL_INSTR, xstring(), nullptr, 3);
    return false;
  }
  rec.Properties->set("AuthoringApplication", application);
  rec.Properties->set("ClassType", classType);
  m_wsDocs->append(rec.toDocInfo());
  touch(modelName);
  return true;
}

bool jzvcTestDB::mergeItems(jzvc::SeqItem* target, jzvc::SeqItem* items, const xstring& modelName) {
  if (xisAbsent(items) || items->getarraysize() == 0) return false;
  int dropped = -1;  // the kind the merge drops: undecided
  for (xint i = 0; i < items->getarraysize(); ++i) {
    xptr<jzvc::DocItem> item = items->get(i);
    if (!item) continue;
    xint kind = item->Kind();
    if ((kind == 0 && dropped == 0) || (kind == 1 && dropped == 1)) {
      addConflict(JZVCTST_MIXED_KINDS, modelName, nullptr, 3);
      return false;
    }
    if (kind == 0) dropped = 1;
    if (kind == 1) dropped = 0;
    xint at = -1;
    for (xint k = target->getarraysize() - 1; k >= 0 && at < 0; --k) {
      if (kqzctstSameItem(target->get(k).get(), item.get())) at = k;
    }
    if (at >= 0) target->set(at, item);
    else target->append(item);
  }
  if (dropped >= 0) {
    for (xint k = target->getarraysize() - 1; k >= 0; --k) {
      xptr<jzvc::DocItem> t = target->get(k);
      if (t && t->Kind() == dropped) target->removerange(k, k + 1);
    }
  }
  return true;
}

xptr<jzvc::Result> jzvcTestDB::recordContents(jzvc::SeqDXRDocInfo* uploaded, jzvc::DictDocNamingInstruction* naming,
                                              const std::string& workspace) {
  return bracket(workspace, [&] {
    if (xisAbsent(uploaded)) return;
    for (xint i = 0; i < uploaded->getarraysize(); ++i) {
      xptr<jzvc::DXRDocInfo> up = uploaded->get(i);
      if (!up) continue;
      xstring name = up->ModelName();
      if (name.isNull()) {
        addConflict(JZVCTST_ILLEGAL_INSTR, xstring(), nullptr, 3);
        continue;
      }
      Found f = wsDocForSave(name, up->GenericName(), naming);
      if (!f.doc) continue;
      if (!kqzctstIsWS(f.doc.get())) {
        addConflict(JZVCTST_NOT_CHECKEDOUT, name, nullptr, 3);
        continue;
      }
      jzvcTestDoc rec;
      rec.assign(f.doc.get(), nullptr);
      // Merged into a copy: documents handed out earlier keep their items.
      xptr<jzvc::SeqItem> merged = kqzctstCopyItems(rec.ContentItems.get());
      if (mergeItems(merged.get(), up->ContentItems().get(), name)) {
        rec.ContentItems = merged;
        rec.stamp();
        rec.IsModifiedInWS = true;
        replaceAt(true, f.index, rec.toDocInfo().get());
        touch(name);
      }
    }
  });
}
