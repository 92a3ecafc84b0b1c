// The location driver interface: what a server location (or a driver
// loaded from a library) implements so that PdmLocation can present it as a
// drive of the universal file layer.
//
// Ownership: a text result is a narrow text made by the driver and handed
// back to it through freeResult once the bridge has copied it; a null text
// reads as the empty text. The arrays of handles that detailConfigs,
// testTransaction, closeTransaction and getNeutralData give out, and a
// configuration's column array, go back through freeResult too; the handles
// in them belong to the bridge, which releases each one. Texts that handle
// operations answer stay owned by the handle, except those of a folder
// handle's next and entryInfo, which go back through freeResult.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

class xobject;
struct PdmChains;

// An open file of the driver.
class PdmFileHandle {
 public:
  virtual ~PdmFileHandle() = default;
  [[nodiscard]] virtual bool read(void* buffer, int64_t size, int64_t& count) = 0;
  [[nodiscard]] virtual bool peek(void* buffer, int64_t size, int64_t& count) = 0;  // position kept
  [[nodiscard]] virtual bool write(const void* buffer, int64_t size) = 0;
  [[nodiscard]] virtual bool tell(int64_t& position) = 0;
  [[nodiscard]] virtual bool setPosition(int64_t position) = 0;  // -1: end of file
  [[nodiscard]] virtual bool seek(int32_t origin, int64_t offset) = 0;  // 0 start, 1 current, 2 end
  virtual void release() = 0;  // the handle is gone afterwards
};

// A folder listing of the driver.
class PdmFolderHandle {
 public:
  virtual ~PdmFolderHandle() = default;
  virtual bool rewind() = 0;
  // An empty (or null) name ends the listing.
  virtual bool next(char*& name, uint8_t& folder) = 0;
  virtual bool entryInfo(const char* entry, int32_t index, int32_t flag, char*& text) = 0;
  virtual void release() = 0;
};

class PdmColumnHandle {
 public:
  virtual ~PdmColumnHandle() = default;
  virtual void release() = 0;
  virtual const char* identifier() = 0;
  virtual const char* title() = 0;
  virtual int32_t firstNumber() = 0;
  virtual int32_t secondNumber() = 0;
};

class PdmDetailConfigHandle {
 public:
  virtual ~PdmDetailConfigHandle() = default;
  virtual void release() = 0;
  virtual const char* name() = 0;
  virtual const char* secondName() = 0;
  virtual int32_t columnCount() = 0;
  // columnCount handles; the array goes back through freeResult.
  virtual PdmColumnHandle** columns() = 0;
};

class PdmTxnMessageHandle {
 public:
  virtual ~PdmTxnMessageHandle() = default;
  virtual int32_t code() = 0;
  virtual const wchar16* messageText() = 0;
  virtual const wchar16* documentName() = 0;
  virtual void release() = 0;
};

// One item of a neutral-data chain: a type name and a typed object.
class PdmNeutralItem {
 public:
  virtual ~PdmNeutralItem() = default;
  virtual PdmNeutralItem* next() = 0;  // null at the end of the chain
  virtual const char* typeName() = 0;
  virtual xobject* object() = 0;               // a new reference
  virtual void giveBack(xobject* object) = 0;  // a reference from object()
  virtual void release() = 0;
};

// A node of a caller's chain of (type name, typed object) pairs, as the
// neutral-data results (PdmResultNode) are; the chains a caller hands to
// the transaction and neutral-data operations are made of these.
class PdmChainSource {
 public:
  virtual ~PdmChainSource() = default;
  virtual PdmChainSource* chainNext() const = 0;
  virtual const char* typeName() const = 0;  // null when there is none
  virtual xobject* object(const char* text) = 0;
  virtual void giveBack(xobject* object) = 0;
};

// A transaction argument object that copies itself for the driver.
class PdmCopyable {
 public:
  virtual ~PdmCopyable() = default;
  virtual PdmCopyable* copy() const = 0;  // null: no copy
};

// Content hints as the driver sees them.
class PdmContentHints {
 public:
  PdmContentHints(const char* name, int32_t first, int32_t second);
  virtual ~PdmContentHints();
  PdmContentHints(const PdmContentHints&) = delete;
  PdmContentHints& operator=(const PdmContentHints&) = delete;
  virtual const char* name() const { return m_name; }  // null without a name
  virtual int32_t firstWord() const { return m_first; }
  virtual int32_t secondWord() const { return m_second; }
  virtual void release() { delete this; }

 private:
  char* m_name;
  int32_t m_first;
  int32_t m_second;
};

// A node of a location-value list built over a caller's chain; the head
// owns the rest of the chain.
class PdmListNode {
 public:
  // A chain over the source chain, each node with the given own text.
  static PdmListNode* buildChain(PdmChainSource* source, const char* ownText);
  virtual ~PdmListNode();  // deletes the rest of the chain first
  PdmListNode(const PdmListNode&) = delete;
  PdmListNode& operator=(const PdmListNode&) = delete;

  virtual PdmListNode* next() const { return m_next; }
  virtual const char* typeName() const;  // the source's; null without one
  virtual xobject* object();             // the source's, given the own text
  virtual void giveBack(xobject* object);
  virtual void destroy() { delete this; }

 private:
  friend struct PdmChains;
  PdmListNode(const char* ownText, PdmChainSource* source);
  char* m_ownText;
  PdmChainSource* m_source;
  PdmListNode* m_next = nullptr;
};

// A node of a chain of copied texts; the head owns the rest.
class PdmTextNode {
 public:
  // The type names of the source chain, copied.
  static PdmTextNode* buildChain(PdmChainSource* source);
  virtual ~PdmTextNode();  // deletes the rest of the chain first
  PdmTextNode(const PdmTextNode&) = delete;
  PdmTextNode& operator=(const PdmTextNode&) = delete;

  virtual PdmTextNode* next() const { return m_next; }
  virtual const char* text() const { return m_text; }
  virtual void destroy() { delete this; }

 private:
  friend struct PdmChains;
  explicit PdmTextNode(const char* text);
  char* m_text;
  PdmTextNode* m_next = nullptr;
};

// A neutral-data result of the driver, as the bridge hands it on: a chain
// over the driver's item chain whose head releases the items.
class PdmResultNode : public PdmChainSource {
 public:
  static PdmResultNode* buildChain(PdmNeutralItem* item);
  ~PdmResultNode() override;  // releases the items when owning, then the rest of the chain
  PdmResultNode(const PdmResultNode&) = delete;
  PdmResultNode& operator=(const PdmResultNode&) = delete;

  PdmChainSource* chainNext() const override { return m_next; }
  const char* typeName() const override;
  xobject* object(const char* ignored) override;
  void giveBack(xobject* object) override;
  PdmNeutralItem* item() const { return m_item; }

 private:
  friend struct PdmChains;
  PdmResultNode(PdmNeutralItem* item, bool owned) : m_item(item), m_owned(owned) {}
  PdmResultNode* m_next = nullptr;
  PdmNeutralItem* m_item;
  bool m_owned;
};

// One transaction argument as the driver sees it. Each kind keeps its value
// in its own typed field.
class PdmValue {
 public:
  // Kinds of the caller's argument records.
  enum Kind : int32_t {
    kOpenMode = 0,
    kText = 1,
    kFile = 2,
    kList = 3,      // a PdmChainSource chain
    kTexts = 4,     // a PdmChainSource chain whose type names are texts
    kObject = 5,    // a PdmCopyable
    kRetrieval = 6,
  };
  // The driver's value of a caller's record, or null when it has none
  // (an unknown kind, a missing chain or object, an object that makes no copy).
  static PdmValue* make(int32_t kind, intptr_t value);
  virtual ~PdmValue();
  PdmValue(const PdmValue&) = delete;
  PdmValue& operator=(const PdmValue&) = delete;

  virtual int32_t kind() const { return m_kind; }
  virtual intptr_t word() const { return m_word; }  // kinds 0, 1, 2, 6
  virtual PdmListNode* list() const { return m_list; }
  virtual PdmTextNode* texts() const { return m_texts; }
  virtual PdmCopyable* object() const { return m_object; }
  virtual void release() { delete this; }

 private:
  explicit PdmValue(int32_t kind) : m_kind(kind) {}
  int32_t m_kind;
  intptr_t m_word = 0;
  PdmListNode* m_list = nullptr;
  PdmTextNode* m_texts = nullptr;
  PdmCopyable* m_object = nullptr;
};

// The driver. Entries without a body here are what every driver supplies;
// the others answer as written unless a driver overrides them. No entry
// raises.
class PdmDriver {
 public:
  PdmDriver() = default;
  PdmDriver(const PdmDriver&) = delete;
  PdmDriver& operator=(const PdmDriver&) = delete;
  virtual ~PdmDriver() = default;

  virtual PdmFolderHandle* openFolderListing(const char* folder, const char* pattern,
                                             int32_t kind) = 0;
  // mode 1: the browser-shortcut listing.
  virtual PdmFolderHandle* openTopListing(int32_t flags, int32_t mode);
  virtual PdmFileHandle* openFile(const char* name, int32_t mode) = 0;
  [[nodiscard]] virtual bool topParentName(const char* name, char*& text) = 0;
  [[nodiscard]] virtual bool uiInfoText(const char* name, char*& text) = 0;
  [[nodiscard]] virtual bool locationText(const char* name, char*& text) = 0;
  virtual void reset();
  virtual bool allowedDispModes() = 0;
  virtual bool hasDetailConfigs() = 0;
  virtual int32_t numDetailConfigs() = 0;
  virtual PdmDetailConfigHandle** detailConfigs() = 0;  // numDetailConfigs handles, or null
  virtual bool setDetailConfig(int32_t index) = 0;
  virtual int32_t currentDetailConfig() = 0;  // -1: none
  // false when the full name is not the location's.
  [[nodiscard]] virtual bool localName(const char* fullName, char*& text) = 0;
  virtual bool isVirtualFolder(const char* name);
  virtual bool makeDir(const char* name);
  virtual bool removeDir(const char* name);
  virtual bool deleteFile(const char* name);
  virtual bool access(const char* name, int32_t mode);
  [[nodiscard]] virtual bool fileTime(const char* name, int64_t& t1, int64_t& t2, int64_t& t3);  // seconds since 1970
  [[nodiscard]] virtual bool fileSize(const char* name, int64_t& size);
  [[nodiscard]] virtual bool fileVersion(const char* name, int32_t flag, int32_t& version);  // 0, true
  virtual bool ugcTagControl(const char* name, const char* text, int32_t& result);
  virtual bool ugcTagHint(const char* name, int32_t count, const char* const* texts);
  virtual bool setContentHints(const char* name, PdmContentHints* hints);  // releases them, true
  virtual bool freeData(const char* name);                                  // true
  virtual bool openTransaction(int32_t count, PdmValue* const* values);     // true
  virtual bool testTransaction(int32_t count, PdmValue* const* values, int32_t& messageCount,
                               PdmTxnMessageHandle**& messages);  // none, true
  [[nodiscard]] virtual bool closeTransaction(bool commit, int32_t& messageCount,
                                              PdmTxnMessageHandle**& messages);  // none, true
  virtual bool transactionOwner(const char* name, char*& text) = 0;
  virtual bool getNeutralData(const char* name, int32_t count, PdmTextNode* const* chains,
                              int32_t& itemCount, PdmNeutralItem**& items);  // none, true
  virtual bool putNeutralData(const char* name, int32_t count, PdmListNode* const* chains);  // true
  virtual bool quickSubclassCheck(const char* name, void* kind);
  virtual bool librarySearch(const char* name, const char* object, const char* kind, char*& text);
  // true with no text (the empty text): nothing is allocated that freeResult
  // would have to know of.
  virtual bool propertiesURL(const char* name, char*& text);
  virtual bool guaranteesType(const char* name);
  virtual void release();                       // the driver may delete itself
  virtual void freeResult(const void* result);  // null is allowed
};
