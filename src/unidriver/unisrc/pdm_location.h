// A location driver presented as a drive of the universal file layer.
//
// PdmLocation forwards each drive operation to one PdmDriver entry, copies
// the driver's texts and arrays into the layer's own forms, gives the
// driver's memory back to it, and wraps the driver's handles in the layer's
// stream, listing, detail-view and message classes. Without a driver every
// forwarding operation answers false, null or 0.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "basictk/baselib/ziz_string.h"
#include "basictk/unifiles/unidrive.h"
#include "unidriver/unisrc/pdm_driver.h"

class PdmLocation;

// An open driver file as a stream of the layer.
class PdmFileStream : public uniStream {
 public:
  PdmFileStream(PdmFileHandle* handle, const char* name, int32_t mode);
  ~PdmFileStream() override;

  [[nodiscard]] bool read(void* buffer, int64_t length, int64_t& count) override;
  [[nodiscard]] bool peek(void* buffer, int64_t length, int64_t& count) override;
  [[nodiscard]] bool write(const void* buffer, int64_t length) override;
  [[nodiscard]] bool tell(int64_t& position) override;
  [[nodiscard]] bool seek(int64_t position) override;
  [[nodiscard]] bool seekFrom(int32_t origin, int64_t offset) override;
  void close() override;  // releases the handle

 private:
  PdmFileHandle* m_handle;
};

// A driver folder listing as a listing of the layer.
class PdmFolderIter : public uniListingBase {
 public:
  PdmFolderIter(PdmDriver* driver, PdmFolderHandle* handle, const char* folder,
                const char* pattern, int32_t value);
  ~PdmFolderIter() override;

  bool rewind() override;
  bool next(zizCSBuf& name, uint8_t& folder) override;
  bool entryInfo(const char* name, int32_t index, int32_t column, zizWSBuf& text) override;
  void close() override;  // releases the handle

 private:
  PdmDriver* m_driver;
  PdmFolderHandle* m_handle;
};

class PdmColumn : public uniDetailColumn {
 public:
  explicit PdmColumn(PdmColumnHandle* handle) : m_handle(handle) {}
  ~PdmColumn() override;
  PdmColumn(const PdmColumn&) = delete;
  PdmColumn& operator=(const PdmColumn&) = delete;

  zizCSBuf name() override;    // the identifier
  zizWSBuf title() override;
  int32_t firstValue() override;   // 0 without a handle
  int32_t secondValue() override;  // 991 without a handle

 private:
  PdmColumnHandle* m_handle;
};

class PdmDetailConfig : public uniDetailConfig {
 public:
  PdmDetailConfig(PdmDriver* driver, PdmDetailConfigHandle* handle);
  ~PdmDetailConfig() override;
  PdmDetailConfig(const PdmDetailConfig&) = delete;
  PdmDetailConfig& operator=(const PdmDetailConfig&) = delete;

  zizCSBuf name() override;
  zizWSBuf title() override;  // the second name
  uniDetailColumn** columns() override;
  int32_t columnCount() override;

 private:
  PdmDriver* m_driver;
  PdmDetailConfigHandle* m_handle;
  std::vector<std::unique_ptr<PdmColumn>> m_columns;
  std::vector<uniDetailColumn*> m_columnPointers;
};

// A message of a tested or closed transaction. As a message of the layer:
// kind is the code, the two values point at the message text and the
// document name (16-bit texts owned by the message).
class PdmTxnMessage : public uniTxnMessage {
 public:
  explicit PdmTxnMessage(PdmTxnMessageHandle* handle);
  ~PdmTxnMessage() override;
  PdmTxnMessage(const PdmTxnMessage&) = delete;
  PdmTxnMessage& operator=(const PdmTxnMessage&) = delete;

  int32_t code() const;  // -1 without a handle
  const zizWSBuf& messageText() const { return m_text; }
  const zizWSBuf& documentName() const { return m_document; }
  PdmTxnMessageHandle* handle() const { return m_handle; }

  int32_t kind() const override { return code(); }
  intptr_t value1() const override;
  intptr_t value2() const override;

 private:
  PdmTxnMessageHandle* m_handle;
  zizWSBuf m_text;
  zizWSBuf m_document;
};

class PdmLocation : public uniDrive {
 public:
  // Texts may be null (the shortcut names then stay empty). The location
  // owns the driver and releases it when it goes.
  PdmLocation(const char* driveName, PdmDriver* driver, const char* kind, const char* title,
              const char* firstShortcut, const char* secondShortcut);
  ~PdmLocation() override;  // releases the driver, removes the drive when registered

  // Registers the drive once; the drive number (positive when registered).
  int32_t registerLocation();
  int32_t driveNumber() const { return m_number; }
  PdmDriver* driver() const { return m_driver; }

  void reset() override;
  uniListingBase* topLevelFolders(int32_t flags, int32_t set) override;
  [[nodiscard]] bool topParentName(const char* name, zizCSBuf& parent) override;
  bool shortcutInfo(int32_t flags, const char* folder, zizCSBuf& label, zizCSBuf& target) override;
  [[nodiscard]] bool claimName(const char* universal, zizCSBuf& local) override;
  [[nodiscard]] bool universalName(const char* name, zizCSBuf& universal) override;

  uniStream* openFile(const char* name, int32_t mode) override;
  uniListingBase* openFolder(const char* name, const char* pattern, int32_t value) override;
  bool isVirtualFolder(const char* name) override;
  bool makeDir(const char* name) override;
  bool moveDir(const char* name, const char* newLast) override;
  bool removeDir(const char* name) override;
  bool deleteFile(const char* name) override;
  bool access(const char* name, int32_t mode) override;
  [[nodiscard]] bool fileTimes(const char* name, int64_t times[3]) override;
  [[nodiscard]] bool fileSize(const char* name, int64_t& size) override;
  bool uiInfo(const char* name, zizCSBuf& outName, zizCSBuf& icon, zizWSBuf& label) override;

  bool allowsDetailView() override;
  bool hasDetailConfigs() override;
  int32_t detailConfigCount() override;
  // Made anew on each call; the previous ones go then.
  uniDetailConfig** detailConfigs() override;
  bool setDetailConfig(const char* configName) override;
  int32_t currentDetailConfig() override;

  bool supportsVersions() override;
  [[nodiscard]] bool fileVersion(const char* name, int32_t mode, int32_t& version) override;

  bool ugcTagControl(const char* name, zizCSBuf& text, int32_t& result) override;
  bool ugcTagHint(const char* name, const std::vector<zizCSBuf>& hints) override;
  bool setContentHints(const char* name, const uniContentHints& hints) override;
  bool freeData(const char* name) override;
  // items: uniTxnRequest pointers.
  bool openTransaction(uniWordList items) override;
  // results: PdmTxnMessage pointers the caller frees.
  bool testTransaction(uniWordList items, uniWordList& results) override;
  [[nodiscard]] bool closeTransaction(bool commit, uniWordList& messages) override;
  bool transactionOwner(const char* name, zizCSBuf& owner) override;
  // keys: PdmChainSource chains; data: PdmResultNode chains the caller deletes.
  bool getNeutralData(const char* name, uniWordList keys, uniWordList& data) override;
  // data: PdmChainSource chains.
  bool putNeutralData(const char* name, uniWordList data) override;
  bool quickSubclassCheck(const char* name, void* kind) override;
  bool librarySearch(const char* name, const char* object, const char* kind,
                     zizCSBuf& found) override;
  bool propertiesURL(const char* name, zizCSBuf& url) override;
  bool guaranteesType(const char* name) override;
  bool usesInstIndex(const char* name) override;
  bool isTransient(const char* name) override;

 private:
  // Calls a text-out entry; on success copies its text into out. The text
  // goes back to the driver either way. False without a driver.
  template <class Entry>
  bool textOut(zizCSBuf& out, Entry entry);
  // Wraps the handles of a message array, then gives the array back.
  void takeMessages(int32_t count, PdmTxnMessageHandle** raw, uniWordList& out);
  // Releases the handles of a message array and gives the array back.
  void dropMessages(int32_t count, PdmTxnMessageHandle** raw);

  PdmDriver* m_driver;
  zizCSBuf m_kind;
  zizWSBuf m_title;
  zizCSBuf m_firstShortcut;
  zizCSBuf m_secondShortcut;
  int32_t m_number = -1;
  std::vector<std::unique_ptr<PdmDetailConfig>> m_configs;
  std::vector<uniDetailConfig*> m_configPointers;
};
