// Plain implementations of connector types for the tests: every getter
// answers its kind's empty value unless a test sets it.
#pragma once

#include "kqzcc/kqzccsrc/kqzcc_types.h"

namespace kqzcctest {

// The attribute list macros hand over four arguments per attribute, so the macro has to take four,
// though name and ctype alone shape the getter. ctype() value-initialises the result: a number
// comes out as 0, a bool as false, an enumeration as its value 0 and a class type as its default
// object.
#define KQZCC_TEST_GETTER(name, ctype, kind, opt) \
  ctype name() override { return ctype(); }

// The interface is a virtual base so that WSDoc, which reaches Document through both Doc and
// WSDocument, has one Document in it. The overrides made here then also answer calls that arrive
// through the WSDocument side.
class Doc : public virtual kqzcc::Document {
 public:
  KQZCC_ATTRS_JZVObj(KQZCC_TEST_GETTER)
  KQZCC_ATTRS_Document(KQZCC_TEST_GETTER)
  xstring getPropertyValue(const xstring&) override { return xstring(); }
  xstring getPropertyName(xint) override { return xstring(); }
  // Gives an empty sequence, not a null reference, so a caller may ask for its size without a null
  // test. The list methods of Connector below differ: they return {}, a reference to nothing.
  xptr<stringseq> getItemNames(kqzcc::DocumentItemKind) override { return xptr<stringseq>(stringseq::create()); }
};

// Adds the getters of WSDocument alone; those of JZVObj and Document come from Doc. Keep both base
// classes virtual, or the overrides in Doc no longer serve the WSDocument side.
class WSDoc : public Doc, public virtual kqzcc::WSDocument {
 public:
  KQZCC_ATTRS_WSDocument(KQZCC_TEST_GETTER)
};

// The attribute tests read this object through its type descriptor, so the values they see are the
// empty ones of the macro, such as enumeration value 0 for the item kind.
class ItemInfo : public virtual kqzcc::DocItemInfo {
 public:
  KQZCC_ATTRS_DocItemInfo(KQZCC_TEST_GETTER)
};

// The connector interface handed to listeners.
class Connector : public virtual kqzcc::ClientConnector {
 public:
  // These getters have no field behind them. A setter below therefore changes no answer: after
  // setUploadMode(kqzcc::kqzccUploadExplicitly), UploadMode() still gives the value 0.
  KQZCC_ATTRS_ClientConnector(KQZCC_TEST_GETTER)
  bool keepCache() override { return false; }
  // An empty reference means no list at all, so a caller has to test the result before it reads a
  // size.
  xptr<stringseq> listAvailableWorkspaces() override { return {}; }
  xptr<stringdict> supportedNDTypes(bool) override { return {}; }
  bool assignWorkspaceName(const char*) override { return false; }
  void shutDown() override {}
  void setDownloadPreferredLocations(stringseq*) override {}
  void setUploadMode(kqzcc::UploadMode) override {}
  void setIsGood(bool) override {}
  void setIsConnected(bool) override {}
  void setWSControlState(kqzcc::WSControlState) override {}
  void setNDTypesOnDownload(stringseq*) override {}
  bool isBusy() override { return false; }
  // The three listener setters keep no pointer, so this object sends no notices and a test may
  // drop its listener at once.
  void setListenerOfActions(kqzcc::ActionListener*) override {}
  void setListenerOfCriticalEvents(kqzcc::CriticalEventListener*) override {}
  void setTranslatorOfMessages(kqzcc::MessageTranslator*) override {}
  void setServerTopDirectoryMap(const char*) override {}
  void recordActionReport(kqzcc::ActionReport*) override {}
  // Answers null even after recordActionReport, which keeps nothing. A loop that takes reports
  // until none is left ends at its first call.
  xptr<kqzcc::ActionReport> takeFinishedAction(xint) override { return {}; }
  bool reloadDocuments(stringseq*) override { return false; }
  bool claimWorkspace() override { return false; }
  bool hasDocument(const char*) override { return false; }
  bool hasDocumentAtPath(const char*) override { return false; }
  bool hasDocumentWithObjID(const char*) override { return false; }
  xptr<kqzcc::WSDocument> getDocument(const char*, bool) override { return {}; }
  xptr<kqzcc::WSDocument> getDocumentAtPath(const char*, bool) override { return {}; }
  xptr<kqzcc::WSDocument> getDocumentWithObjID(const char*, bool) override { return {}; }
  xptr<kqzcc::SeqWSDocument> getDocuments(bool, bool, bool) override { return {}; }
  bool setTargetFolder(const char*, const char*) override { return false; }
  xptr<stringseq> allDocuments() override { return {}; }
  xptr<stringseq> newDocuments(bool) override { return {}; }
  xptr<stringseq> privateDocuments() override { return {}; }
  xptr<stringseq> instancesOfGeneric(const char*) override { return {}; }
  xptr<kqzcc::SeqDocItemInfo> getItemInfos(kqzcc::Document*) override { return {}; }
  // The four factories for operations give no object, so a test that goes on to use an operation
  // has to override the one it needs.
  xptr<kqzcc::Adder> Add(kqzcc::DependencyLevel, bool, kqzcc::ResolutionTable*) override { return {}; }
  xptr<kqzcc::Reader> Read(bool, kqzcc::ResolutionTable*) override { return {}; }
  xptr<kqzcc::Saver> Save(stringseq*, kqzcc::ResolutionTable*) override { return {}; }
  xptr<kqzcc::NamingOperation> NmOp(kqzcc::ResolutionTable*) override { return {}; }
  // From here to ModForPrivate the operations do no work and return a null report. Null here says
  // nothing about success or failure.
  xptr<kqzcc::ActionReport> MakeEditable(stringseq*, bool, kqzcc::ResolutionTable*) override { return {}; }
  xptr<kqzcc::ActionReport> Update(stringseq*, kqzcc::DependencyLevel, bool, bool, kqzcc::ResolutionTable*) override {
    return {};
  }
  xptr<kqzcc::ActionReport> Remove(stringseq*, bool, kqzcc::ResolutionTable*) override { return {}; }
  xptr<kqzcc::ActionReport> Checkin(stringseq*, bool, xobject*, kqzcc::ResolutionTable*) override { return {}; }
  xptr<kqzcc::ActionReport> Undo(stringseq*, bool, kqzcc::ResolutionTable*) override { return {}; }
  xptr<kqzcc::ActionReport> Download(stringseq*, bool, kqzcc::ResolutionTable*) override { return {}; }
  xptr<kqzcc::ActionReport> Upload(stringseq*, bool, kqzcc::ResolutionTable*) override { return {}; }
  xptr<kqzcc::ActionReport> DBStatus(stringseq*, bool, kqzcc::ResolutionTable*) override { return {}; }
  xptr<kqzcc::ActionReport> ClearCached(stringseq*, bool, kqzcc::ResolutionTable*) override { return {}; }
  xptr<kqzcc::ActionReport> ClearLocal(stringseq*, bool, kqzcc::ResolutionTable*) override { return {}; }
  xptr<kqzcc::ActionReport> ModForPrivate(stringseq*, kqzcc::ResolutionTable*) override { return {}; }
  xptr<kqzcc::JZVFolderInfo> folderInfo(const char*, bool) override { return {}; }
  xptr<kqzcc::JZVObj> findInFolder(const char*, const char*, bool) override { return {}; }
  xptr<kqzcc::SeqJZVObj> folderContents(const char*, bool) override { return {}; }
  void flushServerInfo() override {}
  xptr<kqzcc::Document> documentByObjID(const char*, bool, bool) override { return {}; }
  xptr<kqzcc::SeqDocument> documentsByObjID(stringseq*, bool, bool) override { return {}; }
  xptr<kqzcc::Document> findDocumentIteration(const char*, const char*) override { return {}; }
  xptr<kqzcc::SeqDocument> findDocumentIterations(stringseq*, const char*) override { return {}; }
  // Both translations give the null string whatever the argument, so an unknown identifier and a
  // known one look the same here.
  xstring unikeyByObjID(const char*) override { return xstring(); }
  xstring objIDByUnikey(const char*) override { return xstring(); }
};

}  // namespace kqzcctest
