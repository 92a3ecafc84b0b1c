// The questions of naming and item policy that the local cache asks. The
// connector gives its cache one policy; the cache does not own it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zaz/cipstd/xstring.h"

class KQZLDocument;
class KQZLCachedFile;
class KQZLContentHandleList;

class KQZLCachePolicy {
 public:
  virtual ~KQZLCachePolicy() = default;

  virtual bool sameItem(const xstring& nameA, int32_t kindA, const xstring& nameB, int32_t kindB) = 0;
  virtual void normaliseItemName(xstring& name, int32_t& kind) = 0;
  virtual bool sameDocument(const xstring& a, const xstring& b) = 0;
  // A text that every name sameDocument takes for this one maps to, so a
  // list can look such names up instead of asking about each record. False
  // (the default) when the policy has none: lists then ask record by record.
  virtual bool documentMatchKey(const xstring&, std::string&) { return false; }
  virtual void normaliseNames(xstring& a, xstring& b) = 0;
  virtual bool hideItem(KQZLDocument* document, KQZLCachedFile* item) = 0;
  virtual bool itemNeedsDownload(KQZLDocument* document, KQZLCachedFile* item) = 0;
  virtual bool isGhost(KQZLDocument* document) = 0;
  virtual bool savedItemKeepsInstances(KQZLCachedFile* item) = 0;
  // An item the server no longer lists: true keeps it. The default gives it
  // a content identity of its own.
  virtual bool keepUnlistedItem(KQZLDocument* document, KQZLCachedFile* item, KQZLContentHandleList* context,
                                bool& changed);
  virtual bool afterServerUpdate(KQZLDocument* document, KQZLContentHandleList* context) = 0;
  virtual KQZLCachedFile* createMissingItem(KQZLDocument* document, const xstring& name, int32_t kind) = 0;
  // The items just committed fix the record's content form; items of the
  // other form go. True when a saved item of the other form was found.
  virtual bool settleItemForm(KQZLDocument* document, const std::vector<KQZLCachedFile*>& items) = 0;

 protected:
  // What a policy keeps in a record: its content form (0 whole, 1
  // sectioned, 2 undecided).
  static int32_t policyForm(const KQZLDocument* document);
  static void setPolicyForm(KQZLDocument* document, int32_t form);
  static size_t itemCount(const KQZLDocument* document);
  static KQZLCachedFile* itemAt(const KQZLDocument* document, size_t index);
  static void removeItem(KQZLDocument* document, size_t index);
  // Null when the record has the item already; else the item made for it.
  static KQZLCachedFile* addItemIfMissing(KQZLDocument* document, const xstring& name, int32_t kind);
  // Identifier "<document>:<item>:<time stamp>", size 0, the document's
  // time stamp. Answers true.
  static bool setSyntheticItemId(KQZLDocument* document, KQZLCachedFile* item, KQZLContentHandleList* context,
                                 bool& changed);
};
