// The connector's cache policy: item and document names compare without
// case, and a document's content form (whole or sectioned) decides which
// items are shown and downloaded.
#pragma once

#include "kqzcc/kqzccsrc/kqzcc_types.h"
#include "kqzcc/kqzccsrc/kqzl_policy.h"
#include "zaz/cipstd/xseq.h"

class kqzccCachePolicy : public KQZLCachePolicy {
 public:
  bool sameItem(const xstring& nameA, int32_t kindA, const xstring& nameB, int32_t kindB) override;
  void normaliseItemName(xstring& name, int32_t& kind) override;
  bool sameDocument(const xstring& a, const xstring& b) override;
  // The lower-cased name's UTF-16 units; nil has none.
  bool documentMatchKey(const xstring& name, std::string& key) override;
  void normaliseNames(xstring& a, xstring& b) override;
  bool hideItem(KQZLDocument* document, KQZLCachedFile* item) override;
  bool itemNeedsDownload(KQZLDocument* document, KQZLCachedFile* item) override;
  bool isGhost(KQZLDocument* document) override;
  bool savedItemKeepsInstances(KQZLCachedFile* item) override;
  bool keepUnlistedItem(KQZLDocument* document, KQZLCachedFile* item, KQZLContentHandleList* context,
                        bool& changed) override;
  bool afterServerUpdate(KQZLDocument* document, KQZLContentHandleList* context) override;
  KQZLCachedFile* createMissingItem(KQZLDocument* document, const xstring& name, int32_t kind) override;
  bool settleItemForm(KQZLDocument* document, const std::vector<KQZLCachedFile*>& items) override;

  // A copy of types, or none for null.
  void setNDTypesOnDownload(stringseq* types);
  stringseq* ndTypesOnDownload() const { return m_ndTypesOnDownload.get(); }
  // While no list is set: the item names of the types the connector's
  // server can deliver, in the dictionary's order.
  void defaultNDTypesOnDownload(kqzcc::ClientConnector* connector);

 private:
  xptr<stringseq> m_ndTypesOnDownload;
};
