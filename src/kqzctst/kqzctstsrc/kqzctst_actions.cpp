// The imitation database's workspace actions: add, make editable, check in,
// erase, update, undo and naming. Each is one bracketed operation; a
// conflict of severity 3 anywhere undoes the whole call.
#include "kqzctst/kqzctstsrc/kqzctst_codes.h"
#include "kqzctst/kqzctstsrc/kqzctst_int.h"

using namespace kqzctst;

// Carries out workspace actions by moving document records between the workspace list m_wsDocs and
// the database list m_dbDocs. Each action passes its body to bracket, and the body reports trouble
// through addConflict and goes on with the next document, so one call can report several
// conflicts. A null list of documents counts as an empty one. Lookups give a Found with the
// record, its list and its index; that index holds only until the list changes, so a lookup is
// made afresh for each document.
jzvcTestDB::Found jzvcTestDB::wsDocOrConflict(const xstring& modelName) {
  Found w = findWSDoc(modelName);
  if (!w.doc) addConflict(JZVCTST_MDL_NOT_FOUND, modelName, nullptr, 3);
  return w;
}

// Answers true when the document is in the workspace afterwards or was handed to takeLatest, and
// false when it is absent or a conflict was raised. An absent document raises no conflict here.
bool jzvcTestDB::addToWorkspace(jzvc::DXRDocInfo* doc, bool, int index, bool checkOut) {
  if (xisAbsent(doc)) return false;
  xstring name = doc->ModelName();
  Found w = findWSDoc(name);
  if (w.doc && kqzctstSameText(w.doc->ObjID(), doc->ObjID())) {
    if (checkOut && kqzctstIsWS(w.doc.get())) {
      addConflict(JZVCTST_ALREADY_CHECKOUT, name, nullptr, 3);
      return false;
    }
    // The very same object is already in the workspace, so adding it again succeeds without moving
    // anything.
    return true;
  }
  if (w.doc) {
    // The name is taken by a different object. An equal JZVNumber means another version of the
    // same document; otherwise two documents share one model name.
    bool sameNumber = kqzctstSameText(kqzctstProperty(doc, "JZVNumber"), kqzctstProperty(w.doc.get(), "JZVNumber"));
    addConflict(sameNumber ? JZVCTST_VERSIONS : JZVCTST_MULTI_MODELNAME, name, nullptr, 3);
    return false;
  }
  if (checkOut) {
    takeLatest(doc);
    return true;
  }
  // The entry itself moves; it came from the database list (a workspace
  // entry of this name would have been found above).
  xptr<jzvc::DXRDocInfo> held(doc);
  // The index is used only if it is in range and still leads to this very object, as earlier
  // additions may have shifted the list. The reference taken above keeps the record alive between
  // leaving one list and entering the other.
  if (index >= 0 && index < m_dbDocs->getarraysize() && m_dbDocs->get(index).get() == doc) removeAt(false, index);
  m_wsDocs->append(held);
  touch(name);
  return true;
}

// Works in two passes: first the documents asked for, then the latest of each generic they name. A
// generic that the caller lists after its instance is thus added as requested, and the second pass
// finds it in the workspace and skips it. Generics of those generics are not followed.
xptr<jzvc::Result> jzvcTestDB::wsAddDocs(xptr<jzvc::WS> ws, xptr<jzvc::SeqDocAddInstruction> docs, xint, xbool,
                                         xptr<jzvc::SeqResolution>) {
  return bracket(ws.get(), [&] {
    bool allOK = true;
    xptr<stringseq> generics(stringseq::create());
    for (xint i = 0; docs && i < docs->getarraysize(); ++i) {
      xptr<jzvc::DocAddInstruction> in = docs->get(i);
      if (!in) {
        addConflict(JZVCTST_ILLEGAL_INSTR, xstring(), nullptr, 3);
        allOK = false;
        continue;
      }
      Found f = resolveRef(in->Options().get());
      // The call stands before allOK so that it still runs after an earlier failure and later
      // documents get their conflicts reported too.
      allOK = addToWorkspace(f.doc.get(), f.inWS, f.index, in->DoCheckOut() == 1) && allOK;
      if (!allOK || !f.doc) continue;
      xstring generic = f.doc->GenericName();
      if (generic.isNull()) continue;
      bool known = false;
      // Two instances of one generic record its name once.
      for (xint k = generics->count() - 1; k >= 0 && !known; --k) known = kqzctstSameText(generics->get(k), generic);
      if (!known) generics->append(generic);
    }
    for (xint i = 0; i < generics->count(); ++i) {
      Found latest = findLatest(generics->get(i), false);
      if (latest.doc && !latest.inWS) addToWorkspace(latest.doc.get(), false, latest.index, false);
    }
  });
}

xptr<jzvc::Result> jzvcTestDB::wsMakeEditableDocs(xptr<jzvc::WS> ws, xptr<::stringseq> docs,
                                                  xptr<jzvc::SeqResolution>) {
  return bracket(ws.get(), [&] {
    for (xint i = 0; docs && i < docs->count(); ++i) {
      Found w = wsDocOrConflict(docs->get(i));
      // A document that is already editable is passed over without a conflict, unlike in
      // addToWorkspace, so repeating the call does no harm.
      if (w.doc && !kqzctstIsWS(w.doc.get())) takeLatest(w.doc.get());
    }
  });
}

xptr<jzvc::Result> jzvcTestDB::wsCheckinDocs(xptr<jzvc::WS> ws, xptr<jzvc::SeqDocCheckinInstruction> docs,
                                             xptr<::stringdict>, xptr<jzvc::SeqResolution>) {
  return bracket(ws.get(), [&] {
    for (xint i = 0; docs && i < docs->getarraysize(); ++i) {
      xptr<jzvc::DocCheckinInstruction> in = docs->get(i);
      if (!in) {
        addConflict(JZVCTST_ILLEGAL_INSTR, xstring(), nullptr, 3);
        continue;
      }
      xstring name = in->ModelName();
      Found w = wsDocOrConflict(name);
      if (!w.doc) continue;
      // The loop goes on after this conflict, so a bad folder for the same document is reported in
      // the same call.
      if (!kqzctstIsWS(w.doc.get())) addConflict(JZVCTST_NOT_CHECKEDOUT, w.doc->ModelName(), nullptr, 3);
      xstring folder = in->TargetFolder();
      if (folder.isNull()) {
        Found latest = findLatest(w.doc->ModelName(), false);
        // Without a target folder the document goes where its latest iteration lies. If none is
        // found, or the record is not of the type that has a location, it goes to /Public1.
        jzvc::DXRJZVDocInfo* db = latest.doc ? jzvc::DXRJZVDocInfo::_cast(latest.doc.get()) : nullptr;
        folder = db != nullptr ? db->Location() : xstring("/Public1");
      }
      if (!hasFolder(folder)) {
        addConflict(JZVCTST_FOLDER, folder, nullptr, 3);
        continue;
      }
      jzvcTestDoc rec;
      rec.assign(w.doc.get(), nullptr);
      rec.Location = folder;
      rec.InWS = false;
      rec.IsNew = false;
      rec.IsModifiedInWS = false;
      // The new counts are set in a copy, so the record being replaced is not altered through a
      // shared dictionary. A record without properties gets a new dictionary, as the set calls
      // below need one.
      rec.Properties = kqzctstCopyProperties(rec.Properties.get());
      if (!rec.Properties) rec.Properties = stringdict::create();
      xstring iteration = kqzctstNextCount(kqzctstProperty(w.doc.get(), "Iteration"));
      rec.Properties->set("Iteration", iteration);
      // With "3" as the next iteration the version reads "A.3"; the letter never changes here.
      rec.Properties->set("Version", xstring("A.") + iteration);
      removeAt(true, w.index);
      // Inserting at the index just vacated keeps the order of the workspace.
      m_wsDocs->insert(w.index, rec.toDocInfo());
      touch(name);
    }
  });
}

xptr<jzvc::Result> jzvcTestDB::wsEraseDocs(xptr<jzvc::WS> ws, xptr<::stringseq> docs, xptr<jzvc::SeqResolution>) {
  return bracket(ws.get(), [&] {
    for (xint i = 0; docs && i < docs->count(); ++i) {
      Found w = wsDocOrConflict(docs->get(i));
      if (!w.doc) continue;
      removeAt(true, w.index);
      // A record that is not checked out returns to the database list, the reverse of the move in
      // addToWorkspace. A checked-out one is dropped. A name listed twice fails on its second
      // lookup with a severity 3 conflict.
      if (!kqzctstIsWS(w.doc.get())) m_dbDocs->append(w.doc);
    }
    // The removal notes are written only if nothing else was reported, and their severity 1 does
    // not undo the call.
    if (m_conflicts->getarraysize() == 0) {
      for (xint i = 0; docs && i < docs->count(); ++i) addConflict(DXR_DOCS_REMOVED, docs->get(i), nullptr, 1);
    }
  });
}

// Changes no record: it only checks that each name is in the workspace, and the two unnamed flags
// have no effect.
xptr<jzvc::Result> jzvcTestDB::wsUpdateDocs(xptr<jzvc::WS> ws, xptr<::stringseq> docs, xint, xbool,
                                            xptr<jzvc::SeqResolution>) {
  return bracket(ws.get(), [&] {
    for (xint i = 0; docs && i < docs->count(); ++i) {
      wsDocOrConflict(docs->get(i));
    }
  });
}

xptr<jzvc::Result> jzvcTestDB::wsUndoDocs(xptr<jzvc::WS> ws, xptr<::stringseq> docs, xptr<jzvc::SeqResolution>) {
  return bracket(ws.get(), [&] {
    xptr<stringseq> removed(stringseq::create());
    for (xint i = 0; docs && i < docs->count(); ++i) {
      Found w = wsDocOrConflict(docs->get(i));
      if (!w.doc) continue;
      if (!kqzctstIsWS(w.doc.get())) {
        addConflict(JZVCTST_NOT_CHECKEDOUT, w.doc->ModelName(), nullptr, 3);
        continue;
      }
      // The checked-out record leaves first, so that the search for the latest iteration cannot
      // find it again.
      removeAt(true, w.index);
      Found latest = findLatest(w.doc->ModelName(), false);
      if (!latest.doc) {
        // No other iteration exists, so undoing removes the document altogether; this is reported
        // after the loop.
        removed->append(w.doc->ModelName());
        continue;
      }
      // The latest iteration leaves the list it was found in, which is
      // not always the database list.
      removeAt(latest.inWS, latest.index);
      int at = w.index;
      // Taking an entry from before the target position shifts that position down by one. With the
      // undone record at 2 and the latest at 0 of three entries, one entry is left and the insert
      // goes to 1; index 2 would be past the end.
      if (latest.inWS && latest.index < at) --at;
      m_wsDocs->insert(at, latest.doc);
    }
    if (m_conflicts->getarraysize() == 0) {
      for (xint i = 0; i < removed->count(); ++i) addConflict(DXR_DOCS_REMOVED, removed->get(i), nullptr, 1);
    }
  });
}

xptr<jzvc::Result> jzvcTestDB::wsNamingProcessDocs(xptr<jzvc::WS> ws, xptr<jzvc::DictDocNamingInstruction> instructions,
                                                   xptr<jzvc::SeqResolution>) {
  return bracket(ws.get(), [&] {
    for (xint slot = 0; instructions && slot < instructions->getmapsize(); ++slot) {
      xstring name;
      // A slot without a key is skipped silently, while a key without instructions is a conflict.
      if (!instructions->getkeybyindex(slot, name)) continue;
      xptr<stringdict> in;
      if (!instructions->getbyindex(slot, in) || !in) {
        // An entry without instructions comes from the client, not from us.
        addConflict(JZVCTST_ILLEGAL_INSTR, xstring(), nullptr, 3);
        continue;
      }
      applyNaming(name, xstring(), in.get());
    }
  });
}
