// The Saver of document contents: the connector's action "Save". Items are
// written through streams it hands out: with a cache, into files of SAVING
// that doIt commits as the documents' saved contents (then uploaded when
// the connector uploads on save); without one, straight to the server
// through an uploader.
//
// doIt answers true only once every saved file is renamed into place and
// the cache index naming it is kept, each on disk first: a save it reported
// survives a kill or a power cut, and each item is its old or its new
// content.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kqzcc/kqzccsrc/kqzcc_wsact.h"
#include "kqzcc/kqzccsrc/kqzl_loader.h"

class KQZLDocument;
class KQZLSavingFile;
class kqzccClientConnector_i;

class kqzccSaver_i : public kqzccDocAction_i, public virtual kqzcc::Saver, public jzvcldCloseListener {
 public:
  // Inside the connector's operation guard.
  kqzccSaver_i(kqzccClientConnector_i* connector, kqzccConnectorCore* core, jzvcldLoader* loader,
               stringseq* requested, kqzcc::UploadMode uploadMode);

  // ---- kqzcc::Saver ----
  xstring CurrentModelName() override;
  xstring CurrentGenericName() override;
  xstring CurrentItemName() override;
  kqzcc::DocumentItemKind CurrentItemKind() override;
  xint TotalBytesSaved() override { return m_bytesSaved; }
  xptr<stringseq> DocIdentifiers() override;
  bool startDocument(const char* modelName, const char* genericName) override;
  bool stopDocument(const char* modelName, const char* genericName) override;
  zizOStream* createItem(const char* name, kqzcc::DocumentItemKind kind) override;
  zizFileDevice* createSeekableItem(const char* name, kqzcc::DocumentItemKind kind) override;
  zizDevice* CurrentItemStream() override;
  bool setHasInstances(bool hasInstances) override;
  bool declareGhost(const char* modelName, const char* genericName) override;
  bool doIt() override;
  bool abort() override;
  bool isDocumentListed(const char* modelName, const char* genericName) override;
  xptr<kqzcc::SeqDocItemInfo> itemInfos(const char* modelName, const char* genericName) override;

  // ---- kqzcc::ActionReport ----
  bool RetryIsPossible() override { return false; }
  bool doTheAction() override { return true; }

  // A stream handed out was closed or destroyed.
  void closed(zizDevice* stream) override;

 protected:
  ~kqzccSaver_i() override;
  void afterFinish() override { releaseSaver(); }

 private:
  struct ItemEntry {
    xstring name;
    int32_t kind = kqzcc::kqzccKindWrong;
    std::unique_ptr<KQZLSavingFile> saving;  // null in direct mode
    zizFileDevice* device = nullptr;         // not owned
    xptr<kqzcc::DocItemInfo> info;
  };
  struct DocEntry {
    xstring model;
    xstring generic;
    bool ghost = false;
    uint8_t hasInstances = 0x80;
    std::vector<std::unique_ptr<ItemEntry>> items;
    KQZLDocument* record = nullptr;  // during doIt
    DocEntry* genericEntry = nullptr;  // during doIt
    xstring fullName() const;
  };
  enum Prepared { kPrepared, kBusy, kFailed };

  bool direct() const { return m_direct; }
  void normalise(xstring& model, xstring& generic);
  DocEntry* findEntry(const xstring& model);
  zizFileDevice* makeItem(const char* name, int32_t kind, bool seekable);
  void leaveCurrentItem();
  [[nodiscard]] bool commitSave();
  [[nodiscard]] bool checkSave();
  Prepared prepareSave(std::vector<xstring>& saved);
  [[nodiscard]] bool commitItems(std::vector<xstring>& saved);
  void releaseSaver();
  bool recordIsGhost(KQZLDocument* record);

  jzvcldLoader* m_loader;
  xptr<kqzcc::ClientConnector> m_connector;
  std::vector<std::unique_ptr<DocEntry>> m_documents;
  std::vector<ItemEntry*> m_closedItems;
  DocEntry* m_currentDocument = nullptr;
  ItemEntry* m_currentItem = nullptr;
  jzvcldUploader* m_uploader = nullptr;
  xint m_bytesSaved = 0;
  kqzcc::UploadMode m_uploadMode;
  bool m_direct;
};
