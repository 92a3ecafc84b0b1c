// The root of a server session's locations: the client connector, the one
// transaction that server files are read and written in, its Reader and
// Saver, the resolution table handed to the connector's actions, and what
// a write transaction declares at commit.
//
// A file opened while no transaction is open opens one itself (implicit);
// it is committed when the last stream opened in it is closed. Several
// streams of one mode may be open in one implicit transaction; an open of
// the other mode is refused while they are. The state is locked: the
// background worker reads sub-models while the host thread opens files. An
// implicit transaction belongs to the thread that opened it; another
// thread's implicit open waits (bounded) until it is closed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "basictk/baselib/ziz_stream.h"
#include "kqzcc/kqzccsrc/kqzcc_types.h"
#include "unidriver/unisrc/pdm_driver.h"

class RootUniLocation;

namespace rootloc {

// Message kinds.
enum : int32_t { kMsgError = 0, kMsgWarning = 1, kMsgResolvable = 2, kMsgOther = 4 };

// A transaction message made from a connector conflict. Handed to a caller
// as a message handle; handed back in a transaction's arguments (as an
// object argument) it enters its resolution in the transaction's table.
class RootUniTxnMsg : public PdmTxnMessageHandle, public PdmCopyable {
 public:
  RootUniTxnMsg(int32_t kind, const xstring& message, const xstring& document, const xstring& code,
                const xstring& option);

  int32_t kind() const { return m_kind; }
  xstring message() const { return m_message; }
  xstring conflictCode() const { return m_code; }
  xstring document() const { return m_document; }  // null: the conflict applies to none
  xstring option() const { return m_option; }      // null unless the kind is resolvable

  int32_t code() override { return m_kind; }
  const wchar16* messageText() override { return m_messageWide.c_str(); }
  const wchar16* documentName() override { return m_documentWide.c_str(); }
  void release() override { delete this; }
  PdmCopyable* copy() const override;

 private:
  int32_t m_kind;
  xstring m_message, m_document, m_code, m_option;
  std::u16string m_messageWide, m_documentWide;
};

}  // namespace rootloc

// A server item as a driver file: an input stream, an output stream or a
// positionable item (which is both). Deleting it closes what it holds
// through the root location, which ends an implicit transaction with the
// last stream.
class UniItemStream : public PdmFileHandle {
 public:
  // Null when all three are null.
  static UniItemStream* make(RootUniLocation* root, zizIStream* in, zizOStream* out, zizFileDevice* item);
  ~UniItemStream() override;

  [[nodiscard]] bool read(void* buffer, int64_t size, int64_t& count) override;
  [[nodiscard]] bool peek(void* buffer, int64_t size, int64_t& count) override;
  [[nodiscard]] bool write(const void* buffer, int64_t size) override;
  [[nodiscard]] bool tell(int64_t& position) override;
  [[nodiscard]] bool setPosition(int64_t position) override;
  [[nodiscard]] bool seek(int32_t origin, int64_t offset) override;
  void release() override { delete this; }

 private:
  UniItemStream(RootUniLocation* root, zizIStream* in, zizOStream* out, zizFileDevice* item)
      : m_root(root), m_in(in), m_out(out), m_item(item) {}
  RootUniLocation* m_root;
  zizIStream* m_in;
  zizOStream* m_out;
  zizFileDevice* m_item;
};

class RootUniLocation {
 public:
  // Transaction modes.
  enum : int32_t { kRead = 0, kWrite = 1, kNone = 2 };
  // How long another thread's implicit open waits for the open one.
  static constexpr int kImplicitWaitMs = 10000;

  explicit RootUniLocation(kqzcc::ClientConnector* connector);
  ~RootUniLocation();  // aborts an open transaction
  RootUniLocation(const RootUniLocation&) = delete;
  RootUniLocation& operator=(const RootUniLocation&) = delete;

  // true when a transaction was opened now; false when one is open or no
  // read or write mode was given. The values stay the caller's.
  bool openTransaction(int32_t count, PdmValue* const* values);
  bool testTransaction(int32_t count, PdmValue* const* values, int32_t& messageCount,
                       PdmTxnMessageHandle**& messages);  // no messages, false
  // The message array (new[]) is the caller's; either out pointer may be null.
  [[nodiscard]] bool closeTransaction(bool commit, int32_t* messageCount, PdmTxnMessageHandle*** messages);

  // Opens the implicit transaction for one file (mode word 1 read, 2
  // write), or joins the open one; false when refused: a stream of the
  // other mode is open, or another thread's stream stayed open past the wait.
  bool openFileTxn(int32_t modeWord, const char* name);
  // Ends one file of an implicit transaction; the last one commits it.
  void closeFileTxn();

  // Items of a document read in the transaction (an implicit one when none
  // is open); null when no reader or item is had. The caller closes the
  // stream through closeStream / closeItem.
  zizIStream* openForRead(kqzcc::Document* document, const char* item, kqzcc::DocumentItemKind kind);
  zizFileDevice* openForReadSeekable(kqzcc::Document* document, const char* item, kqzcc::DocumentItemKind kind);
  zizOStream* openForWrite(const char* fileName, const char* item, kqzcc::DocumentItemKind kind);
  zizFileDevice* openForWriteSeekable(const char* fileName, const char* item, kqzcc::DocumentItemKind kind);
  // Closes and deletes what an open gave, then ends an implicit transaction
  // with its last stream.
  void closeStreams(zizIStream* in, zizOStream* out, zizFileDevice* item);

  // The workspace's document for a common-space document (brought into the
  // workspace unless the add mode is 1), or null.
  xptr<kqzcc::Document> workspaceDocument(kqzcc::Document* document);
  bool setTagHints(const char* fileName, int32_t count, const char* const* texts);
  bool inSaveSet(const char* model, const char* generic);
  // The items the transaction's Saver holds of a document; null without a
  // Saver or when it holds no such document.
  xptr<kqzcc::SeqDocItemInfo> saverLookup(const char* model, const char* generic);
  void mergeNameMap(const std::map<std::string, std::string>& names);
  void putItems(const std::string& generic, const std::vector<std::string>& instances);
  xptr<kqzcc::ClientConnector> connector() const { return m_connector; }

  // The messages of a sequence of conflicts: one per document a conflict
  // applies to (one without a document when it applies to none). The count;
  // with a positive count and messages given, a new[] array of the handles.
  static int32_t messagesFromConflicts(kqzcc::SeqConflict* conflicts, PdmTxnMessageHandle*** messages);

  // For tests and callers that look at the state.
  bool isOpen();
  bool isImplicit();
  int32_t openMode();
  int32_t addMode();
  std::vector<std::string> writtenNames();
  std::vector<std::string> tagHints(const std::string& fileName);
  std::map<std::string, std::string> nameMap();
  std::map<std::string, std::vector<std::string>> instanceLists();
  xptr<kqzcc::ResolutionTable> resolutionTable();

 private:
  using Lock = std::unique_lock<std::recursive_mutex>;
  void resetLocked();
  bool startLocked(int32_t count, PdmValue* const* values);
  // Opens or joins the transaction for one file; false when refused.
  bool openFileTxn(Lock& hold, int32_t modeWord, const char* name);
  void closeFileTxnLocked();
  // Opens or joins the transaction, then the stream that open() gives.
  template <class Stream, class Open>
  Stream* openInTxn(int32_t modeWord, const char* name, Open open);
  bool closeLocked(bool commit, int32_t* messageCount, PdmTxnMessageHandle*** messages);
  kqzcc::Reader* readerLocked(kqzcc::Document* document);
  kqzcc::Saver* saverLocked(const char* fileName);
  xptr<kqzcc::ActionReport> removeDroppedInstancesLocked();

  std::recursive_mutex m_lock;
  std::condition_variable_any m_closed;
  xptr<kqzcc::ClientConnector> m_connector;
  bool m_open = false;
  bool m_implicit = false;
  int32_t m_implicitCount = 0;  // streams open in the implicit transaction
  std::thread::id m_implicitOwner;
  int32_t m_mode = kNone;
  int32_t m_openMode = kNone;
  std::map<std::string, std::vector<std::string>> m_tagHints;
  std::vector<std::string> m_writtenNames;
  xptr<stringseq> m_added;  // documents this transaction added to the workspace
  std::map<std::string, std::string> m_nameMap;
  std::map<std::string, std::vector<std::string>> m_instanceLists;
  int32_t m_addMode = 1;
  xptr<kqzcc::Saver> m_saver;
  xptr<kqzcc::Reader> m_reader;
  xptr<kqzcc::ResolutionTable> m_table;
};
