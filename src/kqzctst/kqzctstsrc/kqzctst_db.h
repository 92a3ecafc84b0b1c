// The imitation database: the document store that answers the server's
// workspace interface (jzvc::JZV) when the server name is "local".
//
// The store keeps two lists: the workspace documents (jzvc::DXRWSDocInfo,
// plus read-only jzvc::DXRJZVDocInfo iterations brought into the workspace)
// and the database documents (jzvc::DXRJZVDocInfo). They live in the folder
// "DB" of the connector's local cache directory as ".inside" and ".outside",
// each one SOAP message holding the whole jzvc::SeqDXRDocInfo, beside the
// content files of the documents.
//
// Persistence is crash-safe: a save writes both lists as temporaries, syncs
// them, and makes the pair current by renaming a commit mark into place;
// opening rolls a committed pair forward and drops an uncommitted one. An
// unreadable list is moved aside under a numbered name, never overwritten.
// A save that fails undoes the operation in memory and raises
// ciplib::XNativeException ("Failed to save the immitation database"), so
// the caller never believes a change that the disk does not hold. The
// folder is locked (flock) for the object's life: a second database on the
// same folder, in this process or another, fails to open.
//
// Workspaces: the database holds Default_WS and those createWS made (their
// names in ".workspaces", one a line). A workspace it does not hold is
// answered with the server's error (jzvc::XJZVC "JZVCTST_WS_NOT_FOUND") by
// every call that names it, so that a client's workspace check sees it
// missing. Each workspace has its own document list: the home workspace's
// (Default_WS, or the one whose cache folder holds the database) is
// ".inside", another's ".inside-" and the 16 hex digits of the 64-bit
// FNV-1a hash of its name (createWS refuses a name whose hash another
// holds); the database list is the one all share. A save commits the list
// of the operation's workspace with the database list.
//
// Threads: every operation that walks or changes the lists holds `lock`
// (non-recursive, a no-op until the base library's threading is on). A
// changing operation runs as one bracket (beginOperation .. endOperation);
// an exception inside it undoes the operation and releases the lock.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "basictk/baselib/thr.h"
#include "servertypes/jzvc/jzvc.h"
#include "zaz/cipstd/xdict.h"
#include "zaz/cipstd/xseq.h"
#include "zaz/cipstd/xstring.h"

namespace kqzcc {
class ClientConnector;
}  // namespace kqzcc

// The workspace every database holds.
inline constexpr char kJzvcTestDefaultWorkspace[] = "Default_WS";

// Exact text equality; the null string equals only the null string.
bool kqzctstSameText(const xstring& a, const xstring& b);

// The current time as decimal milliseconds: the seconds since 1970 followed
// by "000".
xstring kqzctstTimeStamp();

// The working record of one document. Owns its texts and one reference each
// on Properties and ContentItems (shared with the documents it came from or
// goes to, not copied).
struct jzvcTestDoc {
  xstring ModelName;
  xstring GenericName;
  xstring ObjID;
  xstring ClassType;
  xstring TimeStamp;
  xstring Location;      // database documents only; null in the workspace
  bool InWS = false;     // a jzvc::DXRWSDocInfo
  bool IsNew = false;
  bool IsModifiedInWS = false;
  xptr<stringdict> Properties;
  xptr<jzvc::SeqItem> ContentItems;

  jzvcTestDoc() = default;
  // A new workspace document with the store's default attributes, an empty
  // item list, the current time stamp and the next object id of counter.
  jzvcTestDoc(const xstring& modelName, const xstring& genericName, int32_t* counter);

  // Fills the record from a document; with a counter the record then takes
  // a new ObjID. A document that is neither kind raises the type mismatch.
  void assign(jzvc::DXRDocInfo* doc, int32_t* counter);
  // A new document of the record's kind sharing its Properties and items.
  xptr<jzvc::DXRDocInfo> toDocInfo() const;
  void stamp() { TimeStamp = kqzctstTimeStamp(); }
  void takeObjID(int32_t* counter);
};

class jzvcTestDB : public virtual jzvc::JZV {
 public:
  // lazyCreation: content for an unknown model creates its workspace
  // document on the spot (the imitation session passes true). home: the
  // workspace whose list is ".inside" (Default_WS when null); the
  // imitation session's database lives in its workspace's cache folder,
  // whose ".inside" has always been that workspace's.
  explicit jzvcTestDB(bool lazyCreation, const char* home = nullptr);

  // The connector whose LocalCacheDirectory holds the folder "DB"; not
  // owned, set by the session once both exist.
  void setConnector(kqzcc::ClientConnector* connector) { m_connector = connector; }

  // Opens the store in the folder "DB" of cacheDirectory (once; later calls
  // do nothing). Creates the folder when missing, locks it, rolls an
  // interrupted save forward and loads the lists. Raises
  // ciplib::XNativeException when there is no cache directory ("???", empty
  // or null), when the folder cannot be made or when another database holds
  // it.
  void open(const xstring& cacheDirectory);
  // As above with the connector's LocalCacheDirectory (the null string
  // without a connector).
  void open();
  // open(), then the database folder's path.
  xstring directory();

  // ---- jzvc::JZV, in slot order ----
  xptr<jzvc::SeqObj> getFolderInfo(const char* fullName, xbool needProperties, const char* filterTypes,
                                   const char* filterName) override;
  xptr<jzvc::SeqObj> getFolderInfoWithWS(xptr<jzvc::WS> ws, const char* fullName, xbool needProperties,
                                         const char* filterTypes, const char* filterName) override;
  xptr<jzvc::SeqDXRDocInfo> findDocIterations(xptr<jzvc::WS> ws, xptr<::stringseq> docnames,
                                              const char* assemblyContext) override;
  xptr<jzvc::SeqWS> getAvailableWorkspaces() override;
  xstring getWSConnectionID(xptr<jzvc::WS> ws) override;
  void setWSConnectionID(xptr<jzvc::WS> ws, const char* wsid) override;
  xptr<jzvc::Conflict> createWS(xptr<jzvc::WS> ws) override;
  xptr<jzvc::Conflict> deleteWS(xptr<jzvc::WS> ws) override;
  xptr<::stringdict> getWSProperties(xptr<jzvc::WS> ws) override;
  xptr<::stringdict> getTopProperties(xptr<jzvc::WS> ws) override;
  xptr<::stringseq> listWSDocNames(xptr<jzvc::WS> ws) override;
  xptr<jzvc::Result> listWSDocInfo(xptr<jzvc::WS> ws, xptr<::stringseq> docnames, xbool needProperties) override;
  xptr<jzvc::SeqDXRJZVDocInfo> listJZVDocInfo(xptr<::stringseq> docids, xbool needProperties) override;
  xptr<jzvc::SeqDocDatabaseState> listDocDBState(xptr<jzvc::WS> ws, xptr<::stringseq> docids) override;
  xptr<jzvc::Result> wsAddDocs(xptr<jzvc::WS> ws, xptr<jzvc::SeqDocAddInstruction> docs, xint regPopulate,
                               xbool withAllInstances, xptr<jzvc::SeqResolution> resolutions) override;
  xptr<jzvc::Result> wsMakeEditableDocs(xptr<jzvc::WS> ws, xptr<::stringseq> docs,
                                        xptr<jzvc::SeqResolution> resolutions) override;
  xptr<jzvc::Result> wsCheckinDocs(xptr<jzvc::WS> ws, xptr<jzvc::SeqDocCheckinInstruction> docs,
                                   xptr<::stringdict> operationInstructions,
                                   xptr<jzvc::SeqResolution> resolutions) override;
  xptr<jzvc::Result> wsEraseDocs(xptr<jzvc::WS> ws, xptr<::stringseq> docs,
                                 xptr<jzvc::SeqResolution> resolutions) override;
  xptr<jzvc::Result> wsUpdateDocs(xptr<jzvc::WS> ws, xptr<::stringseq> docs, xint regPopulate,
                                  xbool withAllInstances, xptr<jzvc::SeqResolution> resolutions) override;
  xptr<jzvc::Result> wsUndoDocs(xptr<jzvc::WS> ws, xptr<::stringseq> docs,
                                xptr<jzvc::SeqResolution> resolutions) override;
  xptr<jzvc::Result> wsNamingProcessDocs(xptr<jzvc::WS> ws, xptr<jzvc::DictDocNamingInstruction> instructions,
                                         xptr<jzvc::SeqResolution> resolutions) override;
  xptr<::stringdict> getSupportedNDTypes(xbool isRead) override;
  xstring getUnikeyByObjid(const char* oid) override;
  xstring getObjidByUnikey(const char* key) override;

  // ---- Used by the content loader ----
  // The saving of uploaded documents' items into the workspace as one
  // bracketed operation; one the database does not hold raises its error.
  xptr<jzvc::Result> recordContents(jzvc::SeqDXRDocInfo* uploaded, jzvc::DictDocNamingInstruction* naming,
                                    const std::string& workspace = kJzvcTestDefaultWorkspace);
  // Under the lock: the document with this ObjID (database list first; an
  // ObjID is the database's, whichever workspace holds it) or this model
  // name of the workspace, or null (also for a workspace the database does
  // not hold).
  xptr<jzvc::DXRDocInfo> lookupByObjID(const xstring& objID);
  xptr<jzvc::DXRDocInfo> lookupWSDoc(const xstring& modelName,
                                     const std::string& workspace = kJzvcTestDefaultWorkspace);
  // Content files that an uploader made and no list names yet: kept by the
  // clean-up of superseded files until released.
  void holdContentFile(const std::string& name);
  void releaseContentFile(const std::string& name);

  // ---- For tests ----
  xptr<jzvc::SeqDXRDocInfo> docList(bool workspace, const std::string& name = kJzvcTestDefaultWorkspace);
  int32_t nextObjID();
  bool hasFolder(const xstring& path);

 protected:
  ~jzvcTestDB() override;

 private:
  struct Found {
    xptr<jzvc::DXRDocInfo> doc;
    bool inWS = false;
    int index = -1;
  };

  // ---- Store (kqzctst_store.cpp) ----
  void reset();
  [[nodiscard]] bool load();
  // Raises nothing; false when the pair could not be made current.
  [[nodiscard]] bool save();
  [[nodiscard]] bool rollForward();
  void moveAside(const char* name);
  void removeUnnamedContent();
  // The workspaces of ".workspaces" beside Default_WS; a file that cannot
  // be read leaves Default_WS alone (noted in the debug report).
  void loadWorkspaces();
  // The workspace a call names (Default_WS for a null one); raises the
  // server's error for one the database does not hold. Opens the database.
  std::string heldWorkspace(jzvc::WS* ws);
  // The same for a name (the server's error for one not held).
  void requireWorkspace(const std::string& name);
  bool holdsWorkspace(const std::string& name);
  // The file of a workspace's list: ".inside" for the home workspace,
  // ".inside-" and the 16 hex digits of the name's FNV-1a hash for another.
  std::string workspaceFile(const std::string& name) const;
  // The lists of the workspaces other than Default_WS, from their files; a
  // list that cannot be read is kept aside and the workspace starts empty.
  void loadWorkspaceLists();
  // Under m_lock: makes m_wsDocs the list of the workspace.
  void useWorkspace(const std::string& name);
  // Under m_lock: the database list and every workspace's.
  std::vector<jzvc::SeqDXRDocInfo*> allLists();
  // Under m_lock: the document of the ObjID in any of them, or null.
  xptr<jzvc::DXRDocInfo> findAnywhere(const xstring& objID);

  // ---- Bracket (kqzctst_db.cpp) ----
  void beginOperation(const std::string& workspace);
  xptr<jzvc::Result> endOperation();
  // Undoes the open operation and releases the lock (on an exception).
  void abortOperation();
  // In the workspace a call names (raises for one the database lacks).
  template <class Steps>
  xptr<jzvc::Result> bracket(jzvc::WS* ws, Steps&& steps);
  template <class Steps>
  xptr<jzvc::Result> bracket(const std::string& workspace, Steps&& steps);
  void restoreSnapshots();
  void clearOperation();

  // ---- Rules (kqzctst_rules.cpp) ----
  void addConflict(const char* code, const xstring& appliesTo, jzvc::SeqResolOption* options, xint severity);
  void touch(const xstring& modelName);
  Found findWSDoc(const xstring& modelName);
  Found findByObjID(const xstring& objID);
  Found findDoc(const xstring& modelName, const xstring& number, const xstring& version);
  Found findLatest(const xstring& key, bool byNumber);
  Found resolveRef(stringdict* instructions);
  void takeLatest(jzvc::DXRDocInfo* doc);
  Found wsDocForSave(const xstring& modelName, const xstring& genericName, jzvc::DictDocNamingInstruction* naming);
  bool applyNaming(const xstring& modelName, const xstring& genericName, stringdict* instructions);
  bool mergeItems(jzvc::SeqItem* target, jzvc::SeqItem* items, const xstring& modelName);
  void replaceAt(bool workspace, int index, jzvc::DXRDocInfo* doc);
  void removeAt(bool workspace, int index);

  // ---- Workspace actions (kqzctst_actions.cpp) ----
  // The workspace entry of the name; "JZVCTST_MDL_NOT_FOUND" when none.
  Found wsDocOrConflict(const xstring& modelName);
  bool addToWorkspace(jzvc::DXRDocInfo* doc, bool inWS, int index, bool checkOut);

  // A query copy of a stored document (Properties dropped unless wanted).
  static xptr<jzvc::DXRDocInfo> queryCopy(jzvc::DXRDocInfo* doc, bool withProperties);

  kqzcc::ClientConnector* m_connector = nullptr;
  const std::string m_home;
  thrMutex m_openLock;             // guards the opening and the folder texts
  xstring m_dbDirectory;           // null until opened
  int m_folderLock = -1;           // the folder's descriptor holding the flock
  bool m_cleanContent = false;     // whether superseded content files may go
  bool m_keptAside = false;        // a damaged list was kept under another name
  thrMutex m_idLock;               // guards m_wsConnectionIDs
  // The workspaces held, each with its connection ID.
  std::map<std::string, xstring> m_wsConnectionIDs;
  xptr<stringseq> m_folders;
  bool m_lazyCreation;
  int32_t m_transactionCount = 1;
  int32_t m_nextObjID = 1;
  thrMutex m_lock;
  // The list of the workspace the operation or query under the lock is in
  // (m_wsName), always the one m_wsLists holds for it.
  xptr<jzvc::SeqDXRDocInfo> m_wsDocs;
  std::string m_wsName;
  std::map<std::string, xptr<jzvc::SeqDXRDocInfo>> m_wsLists;
  xptr<jzvc::SeqDXRDocInfo> m_dbDocs;
  xptr<jzvc::SeqDXRDocInfo> m_wsDocsSaved;
  xptr<jzvc::SeqDXRDocInfo> m_dbDocsSaved;
  xptr<stringseq> m_touchedNames;
  xptr<jzvc::SeqConflict> m_conflicts;
  std::set<std::string> m_heldContent;  // under m_lock
};

// The bytes the store writes for a list (an XML declaration and one SOAP
// message holding the sequence); raises what the serializer raises.
std::string kqzctstListBytes(jzvc::SeqDXRDocInfo* list);

// Helpers shared by the rules, the actions and tests.
xstring kqzctstNextCount(const xstring& text);
xptr<stringdict> kqzctstCopyProperties(stringdict* properties);
xptr<jzvc::SeqItem> kqzctstCopyItems(jzvc::SeqItem* items);
bool kqzctstSameResolOptions(jzvc::SeqResolOption* a, jzvc::SeqResolOption* b);
bool kqzctstSameItem(jzvc::DocItem* a, jzvc::DocItem* b);
// A property text of a document; the null string when absent.
xstring kqzctstProperty(jzvc::DXRDocInfo* doc, const char* key);
// The message of a conflict code (the null string for an unknown code).
xstring kqzctstCodeMessage(const char* code);
