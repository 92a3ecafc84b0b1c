// The Reader of document contents: the connector's action "Read". It walks
// one document at a time, hands out the items the cache holds (downloading
// a missing one first) as streams or local paths, and holds a content
// handle on each item handed out until it is released, so the content file
// is neither dropped nor replaced meanwhile.
//
// The Reader keeps a reference on the current document's record only:
// whenever it has stepped out of the connector (a download) it looks its
// item up again by name and kind, since another thread may have cleared or
// updated the record meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kqzcc/kqzccsrc/kqzcc_wsact.h"
#include "kqzcc/kqzccsrc/kqzl_loader.h"

class KQZLCachedFile;
class KQZLCachePolicy;
class KQZLContentHandle;
class KQZLDocument;
class kqzccClientConnector_i;

class kqzccReader_i : public kqzccDocAction_i, public virtual kqzcc::Reader, public jzvcldCloseListener {
 public:
  // Inside the connector's operation guard.
  kqzccReader_i(kqzccClientConnector_i* connector, kqzccConnectorCore* core, jzvcldLoader* loader, bool onlyInWS);

  // ---- kqzcc::Reader ----
  bool OnlyInWS() override { return m_onlyInWS; }
  bool IsPredictionPossibleNow() override;
  xptr<kqzcc::Document> CurrentDocument() override;
  xstring CurrentItemName() override;
  kqzcc::DocumentItemKind CurrentItemKind() override;
  xstring PredictedItemName() override;
  kqzcc::DocumentItemKind PredictedItemKind() override;
  xint TotalBytesRead() override { return m_bytesRead; }
  bool beginDocument(kqzcc::Document* document) override;
  bool endDocument(kqzcc::Document* document) override;
  bool predictItem(const char* name, kqzcc::DocumentItemKind kind) override;
  xstring openItemFile(const char* name, kqzcc::DocumentItemKind kind) override;
  bool releaseItemFile(const char* name, kqzcc::DocumentItemKind kind) override;
  bool finishIt() override;
  zizIStream* openItemStream(const char* name, kqzcc::DocumentItemKind kind) override;
  zizFileDevice* openCachedItemStream(const char* name, kqzcc::DocumentItemKind kind) override;
  zizDevice* CurrentStream() override;

  // ---- kqzcc::ActionReport ----
  bool RetryIsPossible() override { return false; }
  // A Reader works through its own operations only.
  bool doTheAction() override { return true; }

  // A stream handed out was closed or destroyed.
  void closed(zizDevice* stream) override;

 protected:
  ~kqzccReader_i() override;
  void afterFinish() override { releaseAll(); }

 private:
  struct ItemRef {
    xstring model;
    xstring generic;
    xstring item;  // nil: no item
    int32_t kind = kqzcc::kqzccKindWrong;
    std::unique_ptr<KQZLContentHandle> handle;
    jzvcldFileStream* device = nullptr;  // not owned
  };

  bool done() { return IsDone(); }
  KQZLCachePolicy* policy() const;
  // The item's cached-file record without creating one, the policy's for
  // a missing neutral-data item; none when the policy hides it.
  KQZLCachedFile* findItemFile(const xstring& name, int32_t kind);
  // Downloads the item's missing content into the cache.
  [[nodiscard]] bool fetchItem(const xstring& name, int32_t kind);
  [[nodiscard]] bool openItem(const char* name, int32_t kind, bool wantStream);
  void closeCurrentItem();
  void releaseAll();
  xstring currentRefText() const;
  xstring fullName();

  xptr<kqzcc::ClientConnector> m_connector;
  jzvcldLoader* m_loader;
  bool m_onlyInWS;
  KQZLDocument* m_document = nullptr;  // one reference held while current
  ItemRef m_current;
  bool m_openedSincePrediction = false;
  std::vector<std::unique_ptr<ItemRef>> m_predicted;
  std::vector<std::unique_ptr<ItemRef>> m_leftOpen;
  xint m_bytesRead = 0;
};

// "%s//%s[%d]": what single-item conflicts apply to.
xstring kqzcc_item_ref_text(const xstring& model, const xstring& item, int32_t kind);
