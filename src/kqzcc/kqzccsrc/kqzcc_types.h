// The client connector's public vocabulary: the typed-object types of the
// namespace kqzcc through which the rest of the system talks to the
// connector, and through which the connector hands out documents, conflicts,
// resolution tables, action reports, readers and savers.
//
// Every record and interface type is an abstract class with xobject as
// virtual base and no data of its own; its getters come first, in the order
// of its attribute list, then its further operations. Each abstract class
// answers the checked cast (_castTo) for itself, its bases and "object", and
// the type-descriptor operation as itself, so an implementing class inherits
// both from the most derived kqzcc type that it implements.
//
// Descriptors are built on the first call of each _rtti() and live for the
// process; the start-up row "connector types" (kKqzccTypesLayer) enters all
// of them in the type registry.
//
// Who owns what: a reference that an operation returns (xptr) carries one
// hold for the caller; ResolutionTable::serverForm is the one exception.
#pragma once

#include "basictk/baselib/ziz_stream.h"
#include "basictk/life/zom_life.h"
#include "servertypes/stcontainers.h"
#include "zaz/cipstd/xdict.h"
#include "zaz/cipstd/xobject.h"
#include "zaz/cipstd/xrtti.h"
#include "zaz/cipstd/xseq.h"
#include "zaz/cipstd/xstring.h"

namespace jzvc {
class DictDocNamingInstruction;
class SeqResolution;
}  // namespace jzvc

namespace kqzcc {

// ---- Enumerations: a value is the position of its literal ----

enum DocumentItemKind : xint {
  kqzccKindUGC = 0,
  kqzccKindUGCSection = 1,
  kqzccKindNeutralData = 2,
  kqzccKindSecondaryData = 3,
  kqzccKindWrong = 4,  // no valid item kind
};
enum ConflictSeverity : xint {
  kqzccConflictSeverityDebug = 0,
  kqzccConflictSeverityJustInfo = 1,
  kqzccConflictSeverityWarning = 2,
  kqzccConflictSeverityError = 3,  // above Warning counts as failure
  kqzccConflictSeverityFatal = 4,
};
enum CachingLevel : xint { kqzccCachingNo = 0, kqzccCachingOnlyModified = 1, kqzccCachingWhole = 2 };
enum UploadMode : xint { kqzccUploadOnSave = 0, kqzccUploadPeriodically = 1, kqzccUploadExplicitly = 2 };
enum DependencyLevel : xint { kqzccDependencyNo = 0, kqzccDependencyRequired = 1, kqzccDependencyAll = 2 };
enum WSControlState : xint { kqzccWSControlNoCheck = 0, kqzccWSControlNormal = 1, kqzccWSControlForce = 2 };

xrttienum* DocumentItemKind_rtti();
xrttienum* ConflictSeverity_rtti();
xrttienum* CachingLevel_rtti();
xrttienum* UploadMode_rtti();
xrttienum* DependencyLevel_rtti();
xrttienum* WSControlState_rtti();

// A conflict counts as a failure above Warning.
inline bool isSevere(xint severity) { return severity > kqzccConflictSeverityWarning; }

class JZVObj;
class JZVFolderInfo;
class Document;
class WSDocument;
class DocItemInfo;
class ResolOption;
class Conflict;
class ResolutionTable;
class NamingTable;
class ActionReport;
class Reader;
class Saver;
class Adder;
class NamingOperation;
class ActionListener;
class CriticalEventListener;
class MessageTranslator;
class ClientConnector;
class SeqJZVObj;
class SeqDocument;
class SeqWSDocument;
class SeqDocItemInfo;
class SeqResolOption;
class SeqConflict;
class SeqActionReport;

// ---- Attribute lists: X(name, C++ type, kind descriptor, optional) ----
// The kind descriptor is only evaluated where the descriptors are built.

#define KQZCC_ATTRS_JZVObj(X)                      \
  X(Location, xstring, kStringT, true)             \
  X(PropertiesProvided, bool, kBoolT, false)       \
  X(PropertiesSize, xint, kIntT, false)

#define KQZCC_ATTRS_JZVFolderInfo(X)               \
  X(Name, xstring, kStringT, false)                \
  X(LongName, xstring, kStringT, false)

#define KQZCC_ATTRS_Document(X)                    \
  X(ModelName, xstring, kStringT, false)           \
  X(GenericName, xstring, kStringT, true)          \
  X(Identifier, xstring, kStringT, false)          \
  X(ObjID, xstring, kStringT, true)                \
  X(ClassType, xstring, kStringT, true)            \
  X(Timestamp, xstring, kStringT, true)            \
  X(IsPartiallyCached, bool, kBoolT, false)        \
  X(IsCompletelyCached, bool, kBoolT, false)       \
  X(IsGhost, bool, kBoolT, false)                  \
  X(ItemsProvided, bool, kBoolT, false)

#define KQZCC_ATTRS_WSDocument(X)                  \
  X(IsModifiable, bool, kBoolT, false)             \
  X(IsNew, bool, kBoolT, false)                    \
  X(IsModifiedForPrivate, bool, kBoolT, false)     \
  X(IsModifiedLocally, bool, kBoolT, false)        \
  X(IsModifiedInWS, bool, kBoolT, false)           \
  X(LocallyHasInstances, bool, kBoolT, false)      \
  X(ClientTimestamp, xstring, kStringT, true)      \
  X(TargetFolder, xstring, kStringT, true)         \
  X(BlockedBy, xstring, kStringT, true)            \
  X(CheckedOutTo, xstring, kStringT, true)         \
  X(CanBeCheckedOut, bool, kBoolT, false)          \
  X(IsUpToDate, bool, kBoolT, false)

#define KQZCC_ATTRS_DocItemInfo(X)                                   \
  X(ItemName, xstring, kStringT, false)                              \
  X(ItemKind, kqzcc::DocumentItemKind, DocumentItemKind_rtti(), false)      \
  X(IsCached, bool, kBoolT, false)                                   \
  X(IsSaved, bool, kBoolT, false)                                    \
  X(Size, xint, kIntT, false)                                        \
  X(TimeStamp, xstring, kStringT, false)                             \
  X(ClientTimeStamp, xstring, kStringT, false)

#define KQZCC_ATTRS_ResolOption(X)                 \
  X(Code, xstring, kStringT, false)                \
  X(LocalizedMsg, xstring, kStringT, false)

#define KQZCC_ATTRS_Conflict(X)                                       \
  X(Severity, kqzcc::ConflictSeverity, ConflictSeverity_rtti(), false)       \
  X(Code, xstring, kStringT, false)                                   \
  X(LocalizedMessage, xstring, kStringT, false)                       \
  X(IsResolvable, bool, kBoolT, false)                                \
  X(AppliedObjects, xptr<stringseq>, kStringSeqT, true)               \
  X(ResolOptions, xptr<kqzcc::SeqResolOption>, SeqResolOption::_rtti(), true)

#define KQZCC_ATTRS_ResolutionTable(X)             \
  X(IsEmpty, bool, kBoolT, false)                  \
  X(Size, xint, kIntT, false)

#define KQZCC_ATTRS_NamingTable(X) X(Size, xint, kIntT, false)

#define KQZCC_ATTRS_ActionReport(X)                                         \
  X(ActionName, xstring, kStringT, false)                                   \
  X(Resolutions, xptr<kqzcc::ResolutionTable>, ResolutionTable::_rtti(), false)    \
  X(IsDone, bool, kBoolT, false)                                            \
  X(IsOK, bool, kBoolT, false)                                              \
  X(RetryIsPossible, bool, kBoolT, false)                                   \
  X(Progress, xreal, kRealT, false)                                         \
  X(Conflicts, xptr<kqzcc::SeqConflict>, SeqConflict::_rtti(), true)               \
  X(Modifications, xptr<stringseq>, kStringSeqT, true)                      \
  X(StartingTime, xstring, kStringT, true)                                  \
  X(FinishingTime, xstring, kStringT, true)                                 \
  X(ActionID, xint, kIntT, false)                                           \
  X(AppliedDocs, xptr<stringseq>, kStringSeqT, true)

#define KQZCC_ATTRS_Reader(X)                                              \
  X(OnlyInWS, bool, kBoolT, false)                                         \
  X(IsPredictionPossibleNow, bool, kBoolT, false)                          \
  X(CurrentDocument, xptr<kqzcc::Document>, Document::_rtti(), true)              \
  X(CurrentItemName, xstring, kStringT, true)                              \
  X(CurrentItemKind, kqzcc::DocumentItemKind, DocumentItemKind_rtti(), false)     \
  X(PredictedItemName, xstring, kStringT, true)                            \
  X(PredictedItemKind, kqzcc::DocumentItemKind, DocumentItemKind_rtti(), false)   \
  X(TotalBytesRead, xint, kIntT, false)

#define KQZCC_ATTRS_Saver(X)                                               \
  X(CurrentModelName, xstring, kStringT, true)                             \
  X(CurrentGenericName, xstring, kStringT, true)                           \
  X(CurrentItemName, xstring, kStringT, true)                              \
  X(CurrentItemKind, kqzcc::DocumentItemKind, DocumentItemKind_rtti(), false)     \
  X(TotalBytesSaved, xint, kIntT, false)                                   \
  X(DocIdentifiers, xptr<stringseq>, kStringSeqT, true)

#define KQZCC_ATTRS_ClientConnector(X)                                                   \
  X(ServerURL, xstring, kStringT, true)                                                  \
  X(LocalCacheDirectory, xstring, kStringT, true)                                        \
  X(WSName, xstring, kStringT, true)                                                     \
  X(WSObject, xptr<kqzcc::JZVObj>, JZVObj::_rtti(), true)                                       \
  X(WSConnectionID, xstring, kStringT, true)                                             \
  X(WSServerConnectionID, xstring, kStringT, true)                                       \
  X(DownloadPreferredLocations, xptr<stringseq>, kStringSeqT, true)                      \
  X(CachingLevel, kqzcc::CachingLevel, CachingLevel_rtti(), false)                       \
  X(CanBeDisconnected, bool, kBoolT, false)                                              \
  X(UploadPeriod, xint, kIntT, false)                                                    \
  X(FlexibleSavingMode, bool, kBoolT, false)                                             \
  X(UploadMode, kqzcc::UploadMode, UploadMode_rtti(), false)                             \
  X(MaxCacheSize, xint, kIntT, false)                                                    \
  X(CurCacheSize, xint, kIntT, false)                                                    \
  X(CurSavedSize, xint, kIntT, false)                                                    \
  X(IsGood, bool, kBoolT, false)                                                         \
  X(IsConnected, bool, kBoolT, false)                                                    \
  X(IsParallelEvaluationOn, bool, kBoolT, false)                                         \
  X(WSControlState, kqzcc::WSControlState, WSControlState_rtti(), false)                 \
  X(NDTypesOnDownload, xptr<stringseq>, kStringSeqT, true)                               \
  X(ListenerOfActions, xptr<kqzcc::ActionListener>, ActionListener::_rtti(), true)              \
  X(ListenerOfCriticalEvents, xptr<kqzcc::CriticalEventListener>, CriticalEventListener::_rtti(), true) \
  X(TranslatorOfMessages, xptr<kqzcc::MessageTranslator>, MessageTranslator::_rtti(), true)     \
  X(NamingNoticePool, xptr<kqzcc::NamingTable>, NamingTable::_rtti(), false)                    \
  X(ServerTopDirectoryMap, xstring, kStringT, false)                                     \
  X(ActionsCurrentInfo, xptr<kqzcc::SeqActionReport>, SeqActionReport::_rtti(), false)          \
  X(DocsForCheckin, xptr<stringseq>, kStringSeqT, true)                                  \
  X(DocsForDownload, xptr<stringseq>, kStringSeqT, true)                                 \
  X(DocsForUpload, xptr<stringseq>, kStringSeqT, true)                                   \
  X(DocsForUpdate, xptr<stringseq>, kStringSeqT, true)                                   \
  X(DocsForClearLocal, xptr<stringseq>, kStringSeqT, true)                               \
  X(DocsForRemove, xptr<stringseq>, kStringSeqT, true)                                   \
  X(DocsForMakeEditable, xptr<stringseq>, kStringSeqT, true)                             \
  X(NeedsDownload, bool, kBoolT, false)                                                  \
  X(NeedsUpload, bool, kBoolT, false)                                                    \
  X(NeedsCheckin, bool, kBoolT, false)                                                   \
  X(NeedsMerge, bool, kBoolT, false)                                                     \
  X(NeedsMakeEditable, bool, kBoolT, false)                                              \
  X(IsEmpty, bool, kBoolT, false)

#define KQZCC_DECLARE_GETTER(name, ctype, kind, opt) virtual ctype name() = 0;

// The generated members of a record or interface type T.
#define KQZCC_TYPE_MEMBERS(T)                                          \
 public:                                                               \
  static xrttistruct* _rtti();                                         \
  /* No object and the unset mark pass; another type gives null. */    \
  static T* _narrow(xobject* o) { return xcastTo<T>(o); }              \
  /* As _narrow; ciplib::XTypeMismatch instead of null. */             \
  static T* _narrowOrThrow(xobject* o) { return xnarrowTo<T>(o); }     \
  void* _castTo(const xrtti* type) override;                           \
  xrtti* _type() const override { return _rtti(); }

// The same for the types without checked casts of their own.
#define KQZCC_TYPE_MEMBERS_NO_NARROW(T)                                \
 public:                                                               \
  static xrttistruct* _rtti();                                         \
  void* _castTo(const xrtti* type) override;                           \
  xrtti* _type() const override { return _rtti(); }

class JZVObj : public virtual xobject {
  KQZCC_TYPE_MEMBERS(JZVObj)
  KQZCC_ATTRS_JZVObj(KQZCC_DECLARE_GETTER)
  // The value held under the name; the null string when there is none.
  virtual xstring getPropertyValue(const xstring& name) = 0;
  // The name at a position 0 .. PropertiesSize - 1.
  virtual xstring getPropertyName(xint index) = 0;
};

class JZVFolderInfo : public virtual JZVObj {
  KQZCC_TYPE_MEMBERS(JZVFolderInfo)
  KQZCC_ATTRS_JZVFolderInfo(KQZCC_DECLARE_GETTER)
};

class Document : public virtual JZVObj {
  KQZCC_TYPE_MEMBERS(Document)
  KQZCC_ATTRS_Document(KQZCC_DECLARE_GETTER)
  // The item names of that kind; never null (empty when there are none).
  virtual xptr<stringseq> getItemNames(DocumentItemKind kind) = 0;
};

class WSDocument : public virtual Document {
  KQZCC_TYPE_MEMBERS(WSDocument)
  KQZCC_ATTRS_WSDocument(KQZCC_DECLARE_GETTER)
};

class DocItemInfo : public virtual xobject {
  KQZCC_TYPE_MEMBERS(DocItemInfo)
  KQZCC_ATTRS_DocItemInfo(KQZCC_DECLARE_GETTER)
};

class ResolOption : public virtual xobject {
  KQZCC_TYPE_MEMBERS(ResolOption)
  KQZCC_ATTRS_ResolOption(KQZCC_DECLARE_GETTER)
};

class Conflict : public virtual xobject {
  KQZCC_TYPE_MEMBERS(Conflict)
  KQZCC_ATTRS_Conflict(KQZCC_DECLARE_GETTER)
};

class ResolutionTable : public virtual xobject {
  KQZCC_TYPE_MEMBERS(ResolutionTable)
  // True when the table holds at least one resolution: the opposite of what
  // the name says. Hosts may test it as it is; the connector tests Size.
  virtual bool IsEmpty() = 0;
  virtual xint Size() = 0;
  // Distinct conflict codes of the resolutions naming the object (all: null).
  virtual xptr<stringseq> codesFor(const xstring& object) = 0;
  // Distinct object names of the resolutions with that code (all: null).
  virtual xptr<stringseq> objectsFor(const xstring& code) = 0;
  // The option chosen for the object's conflict of that code, or null.
  virtual xstring optionFor(const xstring& object, const xstring& code) = 0;
  // Records the choice; a null option removes the object's choice.
  virtual void choose(const xstring& code, const xstring& object, const xstring& option) = 0;
  virtual void clear() = 0;
  // Every choice of the other table, in its order; answers true.
  virtual bool addAll(ResolutionTable* other) = 0;
  // Positions 0 .. Size - 1; others raise the runtime's index exceptions.
  virtual xstring codeAt(xint index) = 0;
  virtual xstring optionAt(xint index) = 0;
  virtual xptr<stringseq> objectsAt(xint index) = 0;
  // The table's own sequence, without a hold for the caller.
  virtual jzvc::SeqResolution* serverForm() = 0;
};

class NamingTable : public virtual xobject {
  KQZCC_TYPE_MEMBERS(NamingTable)
  KQZCC_ATTRS_NamingTable(KQZCC_DECLARE_GETTER)
  virtual xstring nameAt(xint index) = 0;
  virtual bool addInstruction(const xstring& name, stringdict* instruction) = 0;
  virtual bool removeInstruction(const xstring& name) = 0;
  virtual xptr<stringdict> findInstruction(const xstring& name) = 0;
  virtual xptr<jzvc::DictDocNamingInstruction> serverForm() = 0;
};

class ActionReport : public virtual xobject {
  KQZCC_TYPE_MEMBERS(ActionReport)
  KQZCC_ATTRS_ActionReport(KQZCC_DECLARE_GETTER)
  // Blocks until the action is done (bounded: see the connector core).
  virtual void waitUntilDone() = 0;
  // Runs a finished action again; table may be null.
  virtual bool retry(bool parallel, ResolutionTable* table) = 0;
  // Evaluates the action; true when it is finished.
  virtual bool doTheAction() = 0;
};

// Streams handed out belong to the caller, who closes and deletes them.
class Reader : public virtual ActionReport {
  KQZCC_TYPE_MEMBERS(Reader)
  KQZCC_ATTRS_Reader(KQZCC_DECLARE_GETTER)
  virtual bool beginDocument(Document* document) = 0;
  // Null ends the current document without a check.
  virtual bool endDocument(Document* document) = 0;
  virtual bool predictItem(const char* name, DocumentItemKind kind) = 0;
  // The local path of the item's content file; nil on failure.
  virtual xstring openItemFile(const char* name, DocumentItemKind kind) = 0;
  virtual bool releaseItemFile(const char* name, DocumentItemKind kind) = 0;
  virtual bool finishIt() = 0;
  virtual zizIStream* openItemStream(const char* name, DocumentItemKind kind) = 0;
  virtual zizFileDevice* openCachedItemStream(const char* name, DocumentItemKind kind) = 0;
  virtual zizDevice* CurrentStream() = 0;
};

class Saver : public virtual ActionReport {
  KQZCC_TYPE_MEMBERS(Saver)
  KQZCC_ATTRS_Saver(KQZCC_DECLARE_GETTER)
  virtual bool startDocument(const char* modelName, const char* genericName) = 0;
  virtual bool stopDocument(const char* modelName, const char* genericName) = 0;
  virtual zizOStream* createItem(const char* name, DocumentItemKind kind) = 0;
  // Opened for reading and writing.
  virtual zizFileDevice* createSeekableItem(const char* name, DocumentItemKind kind) = 0;
  virtual zizDevice* CurrentItemStream() = 0;
  virtual bool setHasInstances(bool hasInstances) = 0;
  virtual bool declareGhost(const char* modelName, const char* genericName) = 0;
  virtual bool doIt() = 0;
  virtual bool abort() = 0;
  virtual bool isDocumentListed(const char* modelName, const char* genericName) = 0;
  virtual xptr<SeqDocItemInfo> itemInfos(const char* modelName, const char* genericName) = 0;
};

class Adder : public virtual ActionReport {
  KQZCC_TYPE_MEMBERS_NO_NARROW(Adder)
  virtual bool add(stringdict* options, bool doCheckOut) = 0;
  virtual bool doIt(bool parallel) = 0;
};

class NamingOperation : public virtual NamingTable, public virtual ActionReport {
  KQZCC_TYPE_MEMBERS_NO_NARROW(NamingOperation)
  virtual bool doIt(bool parallel) = 0;
};

// ---- Interfaces that hosts implement; the connector only calls them ----

class ActionListener : public virtual xobject {
  KQZCC_TYPE_MEMBERS_NO_NARROW(ActionListener)
  virtual void actionStarted(ClientConnector* connector, ActionReport* report) = 0;
  // True: the connector keeps the finished report.
  virtual bool actionFinished(ClientConnector* connector, ActionReport* report) = 0;
  virtual void progress(ClientConnector* connector, xint running, xint done, xint warning,
                        xint failed) = 0;
};

// Questions answer a word ("RETRY", "EXIT", "IGNORE", "NOCHECK") or anything
// else; the connector compares exactly. Notifications answer nothing.
class CriticalEventListener : public virtual xobject {
  KQZCC_TYPE_MEMBERS_NO_NARROW(CriticalEventListener)
  virtual xstring confirmWorkspace(ClientConnector* connector) = 0;
  virtual xstring askDamagedCache(ClientConnector* connector) = 0;
  virtual xstring askRetry(ClientConnector* connector, const xstring& message) = 0;
  virtual xstring askCreateWorkspace(ClientConnector* connector, const xstring& workspace) = 0;
  virtual xstring askWrongConnectionID(ClientConnector* connector, const xstring& connectionID) = 0;
  virtual void documentsRenamed(ClientConnector* connector, xobject* renamed) = 0;
  virtual void documentsSaved(ClientConnector* connector, stringseq* names) = 0;
  virtual void connectorTurnedBad(ClientConnector* connector) = 0;
  virtual xstring askStopWaiting() = 0;
};

class MessageTranslator : public virtual xobject {
  KQZCC_TYPE_MEMBERS_NO_NARROW(MessageTranslator)
  // The message of a conflict code; the null string: no translation.
  virtual xstring translate(const xstring& code) = 0;
};

// The connector's 97 operations, in dispatch order (the getters are the
// attributes of the descriptor). Text arguments are narrow texts; the
// null-text marker is allowed. Returned references carry one attach.
class ClientConnector : public virtual xobject {
  KQZCC_TYPE_MEMBERS(ClientConnector)
  virtual bool keepCache() = 0;                                     // 0
  virtual xptr<stringseq> listAvailableWorkspaces() = 0;
  virtual xptr<stringdict> supportedNDTypes(bool forReading) = 0;
  virtual bool assignWorkspaceName(const char* name) = 0;
  virtual xstring ServerURL() = 0;
  virtual xstring LocalCacheDirectory() = 0;
  virtual void shutDown() = 0;
  virtual xstring WSName() = 0;
  virtual xptr<JZVObj> WSObject() = 0;
  virtual xstring WSConnectionID() = 0;
  virtual xstring WSServerConnectionID() = 0;                       // 10
  virtual xptr<stringseq> DownloadPreferredLocations() = 0;
  virtual void setDownloadPreferredLocations(stringseq* locations) = 0;
  virtual kqzcc::CachingLevel CachingLevel() = 0;
  virtual bool CanBeDisconnected() = 0;
  virtual kqzcc::UploadMode UploadMode() = 0;
  virtual void setUploadMode(kqzcc::UploadMode mode) = 0;
  virtual xint UploadPeriod() = 0;
  virtual bool FlexibleSavingMode() = 0;
  virtual xint MaxCacheSize() = 0;
  virtual xint CurCacheSize() = 0;                                  // 20
  virtual xint CurSavedSize() = 0;
  virtual bool IsGood() = 0;
  virtual void setIsGood(bool good) = 0;
  virtual bool IsConnected() = 0;
  virtual void setIsConnected(bool connect) = 0;
  virtual bool IsParallelEvaluationOn() = 0;
  virtual kqzcc::WSControlState WSControlState() = 0;
  virtual void setWSControlState(kqzcc::WSControlState state) = 0;
  virtual xptr<stringseq> NDTypesOnDownload() = 0;
  virtual void setNDTypesOnDownload(stringseq* types) = 0;          // 30
  virtual bool isBusy() = 0;
  virtual xptr<ActionListener> ListenerOfActions() = 0;
  virtual void setListenerOfActions(ActionListener* listener) = 0;
  virtual xptr<CriticalEventListener> ListenerOfCriticalEvents() = 0;
  virtual void setListenerOfCriticalEvents(CriticalEventListener* listener) = 0;
  virtual xptr<MessageTranslator> TranslatorOfMessages() = 0;
  virtual void setTranslatorOfMessages(MessageTranslator* translator) = 0;
  virtual xptr<NamingTable> NamingNoticePool() = 0;
  virtual xstring ServerTopDirectoryMap() = 0;
  virtual void setServerTopDirectoryMap(const char* path) = 0;      // 40
  virtual void recordActionReport(ActionReport* report) = 0;
  virtual xptr<ActionReport> takeFinishedAction(xint actionID) = 0;
  virtual xptr<SeqActionReport> ActionsCurrentInfo() = 0;
  virtual bool reloadDocuments(stringseq* identifiers) = 0;
  virtual bool claimWorkspace() = 0;
  virtual bool hasDocument(const char* identifier) = 0;
  virtual bool hasDocumentAtPath(const char* path) = 0;
  virtual bool hasDocumentWithObjID(const char* objID) = 0;
  virtual xptr<WSDocument> getDocument(const char* identifier, bool withProperties) = 0;
  virtual xptr<WSDocument> getDocumentAtPath(const char* path, bool withProperties) = 0;  // 50
  virtual xptr<WSDocument> getDocumentWithObjID(const char* objID, bool withProperties) = 0;
  virtual xptr<SeqWSDocument> getDocuments(bool withInstances, bool withProperties, bool withoutGhosts) = 0;
  virtual bool setTargetFolder(const char* identifier, const char* folder) = 0;
  virtual xptr<stringseq> allDocuments() = 0;
  virtual xptr<stringseq> newDocuments(bool withoutFolderOnly) = 0;
  virtual xptr<stringseq> privateDocuments() = 0;
  virtual xptr<stringseq> DocsForCheckin() = 0;
  virtual xptr<stringseq> DocsForDownload() = 0;
  virtual xptr<stringseq> DocsForUpload() = 0;
  virtual xptr<stringseq> DocsForUpdate() = 0;                      // 60
  virtual xptr<stringseq> DocsForClearLocal() = 0;
  virtual xptr<stringseq> DocsForRemove() = 0;
  virtual xptr<stringseq> DocsForMakeEditable() = 0;
  virtual xptr<stringseq> instancesOfGeneric(const char* genericName) = 0;
  virtual bool NeedsDownload() = 0;
  virtual bool NeedsUpload() = 0;
  virtual bool NeedsCheckin() = 0;
  virtual bool NeedsMerge() = 0;
  virtual bool NeedsMakeEditable() = 0;
  virtual bool IsEmpty() = 0;                                       // 70
  virtual xptr<SeqDocItemInfo> getItemInfos(Document* document) = 0;
  virtual xptr<Adder> Add(DependencyLevel dependency, bool withAllInstances, ResolutionTable* table) = 0;
  virtual xptr<Reader> Read(bool onlyInWS, ResolutionTable* table) = 0;
  virtual xptr<Saver> Save(stringseq* documents, ResolutionTable* table) = 0;
  virtual xptr<NamingOperation> NmOp(ResolutionTable* table) = 0;
  virtual xptr<ActionReport> MakeEditable(stringseq* documents, bool parallel, ResolutionTable* table) = 0;
  virtual xptr<ActionReport> Update(stringseq* documents, DependencyLevel dependency, bool withAllInstances,
                                    bool parallel, ResolutionTable* table) = 0;
  virtual xptr<ActionReport> Remove(stringseq* documents, bool parallel, ResolutionTable* table) = 0;
  virtual xptr<ActionReport> Checkin(stringseq* documents, bool parallel, xobject* operationInstructions,
                                     ResolutionTable* table) = 0;
  virtual xptr<ActionReport> Undo(stringseq* documents, bool parallel, ResolutionTable* table) = 0;  // 80
  virtual xptr<ActionReport> Download(stringseq* documents, bool parallel, ResolutionTable* table) = 0;
  virtual xptr<ActionReport> Upload(stringseq* documents, bool parallel, ResolutionTable* table) = 0;
  virtual xptr<ActionReport> DBStatus(stringseq* documents, bool parallel, ResolutionTable* table) = 0;
  virtual xptr<ActionReport> ClearCached(stringseq* documents, bool parallel, ResolutionTable* table) = 0;
  virtual xptr<ActionReport> ClearLocal(stringseq* documents, bool parallel, ResolutionTable* table) = 0;
  virtual xptr<ActionReport> ModForPrivate(stringseq* documents, ResolutionTable* table) = 0;
  virtual xptr<JZVFolderInfo> folderInfo(const char* path, bool withProperties) = 0;
  virtual xptr<JZVObj> findInFolder(const char* folder, const char* name, bool withProperties) = 0;
  virtual xptr<SeqJZVObj> folderContents(const char* path, bool withProperties) = 0;
  virtual void flushServerInfo() = 0;                               // 90
  virtual xptr<Document> documentByObjID(const char* objID, bool withProperties, bool flag) = 0;
  virtual xptr<SeqDocument> documentsByObjID(stringseq* objIDs, bool withProperties, bool flag) = 0;
  virtual xptr<Document> findDocumentIteration(const char* name, const char* assemblyContext) = 0;
  virtual xptr<SeqDocument> findDocumentIterations(stringseq* names, const char* assemblyContext) = 0;
  virtual xstring unikeyByObjID(const char* objID) = 0;
  virtual xstring objIDByUnikey(const char* unikey) = 0;            // 96
};

// ---- Sequences of references ----

// A sequence of references to E (the generated sequences' container): get
// answers a new hold for the caller, set and append take one that the
// sequence gives back when the element is replaced or removed, or the
// sequence goes.
template <class E, class Self>
class RefSeq : public stObjSeq<E, Self> {
  using Base = stObjSeq<E, Self>;

 public:
  // A new, empty sequence, held once.
  static xptr<Self> _create() { return xptr<Self>(Base::_create()); }
  // The exact registered name decides; another type gives null.
  static Self* _narrow(xobject* o) { return Base::_cast(o); }
  // As _narrow; ciplib::XTypeMismatch instead of null.
  static Self* _narrowOrThrow(xobject* o) { return Base::_narrow(o); }

 protected:
  static xrttisequence* makeSeqDescriptor() {
    auto* d = new xrttisequence;
    d->init(Self::kTypeName, true, E::_rtti(), false, &Base::lengthOf, &Base::elementOf);
    return d;
  }
};

#define KQZCC_SEQ(Name, E)                                             \
  class Name : public RefSeq<E, Name> {                                \
   public:                                                             \
    static constexpr const char* kTypeName = "kqzcc::" #Name;          \
    static xrttisequence* _rtti();                                     \
  };

KQZCC_SEQ(SeqJZVObj, JZVObj)
KQZCC_SEQ(SeqDocument, Document)
KQZCC_SEQ(SeqWSDocument, WSDocument)
KQZCC_SEQ(SeqDocItemInfo, DocItemInfo)
KQZCC_SEQ(SeqResolOption, ResolOption)
KQZCC_SEQ(SeqConflict, Conflict)
KQZCC_SEQ(SeqActionReport, ActionReport)
#undef KQZCC_SEQ

}  // namespace kqzcc

// The start-up row "connector types": the 31 descriptors of the connector's
// types under their names, over the rows of the server types the connector
// reads and writes (the workspace interface, the content transfer, the
// local storage index), before any connector is made.
extern const ZomLayer kKqzccTypesLayer;
