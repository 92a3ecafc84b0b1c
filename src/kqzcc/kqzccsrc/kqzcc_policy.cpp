/*
 * Decides how cached documents and items are matched, shown, fetched and kept. Names are matched
 * by their lower-cased wide text. A document also carries a form, whole or sectioned, derived from
 * the kinds of its items: afterServerUpdate and settleItemForm store it through setPolicyForm, and
 * hideItem and itemNeedsDownload read it back through policyForm. The list of neutral-data types,
 * set by the host or filled in from the connector, is what afterServerUpdate turns into items that
 * the document still lacks.
 */
#include "kqzcc/kqzccsrc/kqzcc_policy.h"

#include <algorithm>
#include <cstring>

#include "kqzcc/kqzccsrc/kqzcc_types.h"
#include "kqzcc/kqzccsrc/kqzl_document.h"

using namespace kqzcc;

namespace {

// Whole and sectioned exclude each other's items; undecided hides nothing and lets both kinds
// download.
constexpr int32_t kFormWhole = 0;
constexpr int32_t kFormSectioned = 1;
constexpr int32_t kFormUndecided = 2;

// Both non-null; equal after lower-casing.
bool sameLowered(const xstring& a, const xstring& b) {
  xstring la = a.toLower();
  xstring lb = b.toLower();
  // The lengths must agree before std::equal runs, because it reads n units from both texts.
  int n = la.wideLength();
  if (n != lb.wideLength()) return false;
  const wchar16* wa = la.wideText();
  const wchar16* wb = lb.wideText();
  if (wa == nullptr || wb == nullptr) return wa == wb;
  return std::equal(wa, wa + n, wb);
}

// The form a UGC or section item stands for; undecided for other kinds.
void deriveForm(int32_t kind, int32_t& form) {
  // A UGC item overrides a sectioned form, while a section only fills an undecided one, so the
  // order of the items does not matter: section then UGC, and UGC then section, both end as whole.
  if (kind == kqzccKindUGC) form = kFormWhole;
  else if (kind == kqzccKindUGCSection && form == kFormUndecided) form = kFormSectioned;
}

}  // namespace

bool kqzccCachePolicy::sameItem(const xstring& nameA, int32_t kindA, const xstring& nameB, int32_t kindB) {
  if (kindA != kindB) return false;
  // A null name matches only another null name; it does not match an empty one.
  if (nameA.isNull() || nameB.isNull()) return nameA.isNull() && nameB.isNull();
  return sameLowered(nameA, nameB);
}

void kqzccCachePolicy::normaliseItemName(xstring& name, int32_t& kind) {
  // Neutral-data item names are the server's type names, kept as given.
  if (kind != kqzccKindNeutralData) name = name.toLower();
}

bool kqzccCachePolicy::sameDocument(const xstring& a, const xstring& b) {
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
  return sameLowered(a, b);
}

bool kqzccCachePolicy::documentMatchKey(const xstring& name, std::string& key) {
  if (name.isNull()) return false;
  // ASCII text lowers the same in either form; the key is the units the
  // wide form would give, without a conversion.
  const char* narrowText = name.narrowText();
  // An empty name passes the ASCII test with length 0 and gives an empty key with a true result,
  // which sets it apart from a null name.
  const size_t length = narrowText != nullptr ? std::strlen(narrowText) : 0;
  if (narrowText != nullptr && std::all_of(narrowText, narrowText + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    // Each character takes one wide unit, so "Ab" becomes the units 0x61 and 0x62.
    key.resize(length * sizeof(wchar16));
    for (size_t i = 0; i < length; ++i) {
      char c = narrowText[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      const wchar16 unit = static_cast<unsigned char>(c);
      // The string's buffer is not promised to be aligned for wchar16, so the unit is copied
      // bytewise.
      std::memcpy(&key[i * sizeof(wchar16)], &unit, sizeof unit);
    }
    return true;
  }
  // Names with a byte of 0x80 or more, or without narrow text, come here. The bytes must have the
  // same layout as on the ASCII path, or equal names would get different keys.
  const xstring lowered = name.toLower();
  const wchar16* w = lowered.wideText();
  const int n = lowered.wideLength();
  key.assign(reinterpret_cast<const char*>(w), w != nullptr ? static_cast<size_t>(n) * sizeof(wchar16) : 0);
  return true;
}

void kqzccCachePolicy::normaliseNames(xstring& a, xstring& b) {
  a = a.toLower();
  b = b.toLower();
}

bool kqzccCachePolicy::hideItem(KQZLDocument* document, KQZLCachedFile* item) {
  int32_t form = policyForm(document);
  if (item->kind() == kqzccKindUGC) return form == kFormSectioned;
  if (item->kind() == kqzccKindUGCSection) return form == kFormWhole;
  return false;
}

bool kqzccCachePolicy::itemNeedsDownload(KQZLDocument* document, KQZLCachedFile* item) {
  int32_t form = policyForm(document);
  switch (item->kind()) {
    // Testing for the opposite form lets an undecided document fetch UGC and section items alike.
    case kqzccKindUGC: return form != kFormSectioned;
    case kqzccKindUGCSection: return form != kFormWhole;
    case kqzccKindNeutralData: return true;
    default: return false;
  }
}

bool kqzccCachePolicy::isGhost(KQZLDocument* document) {
  // Without an object ID the stored ghost bit decides. With one, a document is a ghost only if it
  // has no generic, no local modification and no UGC or section item; neutral data alone leaves it
  // a ghost.
  if (document->objID().isNull()) return document->isGhostBit();
  if (!document->genericName().isNull()) return false;
  if (document->matchesStateFilter(kqzlFilterModifiedLocally)) return false;
  for (size_t i = 0; i < itemCount(document); ++i) {
    int32_t kind = itemAt(document, i)->kind();
    if (kind == kqzccKindUGC || kind == kqzccKindUGCSection) return false;
  }
  return true;
}

bool kqzccCachePolicy::savedItemKeepsInstances(KQZLCachedFile* item) {
  return item->hasSaved() && (item->kind() == kqzccKindUGC || item->kind() == kqzccKindUGCSection);
}

bool kqzccCachePolicy::keepUnlistedItem(KQZLDocument* document, KQZLCachedFile* item,
                                        KQZLContentHandleList* context, bool& changed) {
  // Only neutral data of a document with an object ID reaches the base policy; for the rest the
  // answer is false and changed stays untouched.
  if (item->kind() != kqzccKindNeutralData || document->objID().isNull()) return false;
  return KQZLCachePolicy::keepUnlistedItem(document, item, context, changed);
}

bool kqzccCachePolicy::afterServerUpdate(KQZLDocument* document, KQZLContentHandleList* context) {
  int32_t savedForm = kFormUndecided;
  int32_t plainForm = kFormUndecided;
  for (size_t i = 0; i < itemCount(document); ++i) {
    KQZLCachedFile* item = itemAt(document, i);
    deriveForm(item->kind(), item->hasSaved() ? savedForm : plainForm);
  }
  // Saved items outrank the others: a saved section beside an unsaved UGC item gives sectioned,
  // although the unsaved item alone would give whole.
  int32_t form = savedForm != kFormUndecided ? savedForm : plainForm;
  bool changed = false;
  stringseq* types = m_ndTypesOnDownload.get();
  if (!document->objID().isNull() && types != nullptr && form != kFormUndecided) {
    for (xint i = 0; i < types->count(); ++i) {
      KQZLCachedFile* made = addItemIfMissing(document, types->get(i), kqzccKindNeutralData);
      if (made == nullptr) continue;
      // The flag can be dropped because a newly made item already counts as a change.
      bool ignored = false;
      setSyntheticItemId(document, made, context, ignored);
      changed = true;
    }
  }
  // Comparing first keeps an unchanged form from being reported as a change.
  if (policyForm(document) != form) {
    setPolicyForm(document, form);
    changed = true;
  }
  return changed;
}

KQZLCachedFile* kqzccCachePolicy::createMissingItem(KQZLDocument* document, const xstring& name, int32_t kind) {
  if (kind != kqzccKindNeutralData) return nullptr;
  KQZLCachedFile* made = addItemIfMissing(document, name, kind);
  if (made == nullptr) return nullptr;
  bool ignored = false;
  setSyntheticItemId(document, made, nullptr, ignored);
  document->recomputeState();
  return made;
}

bool kqzccCachePolicy::settleItemForm(KQZLDocument* document, const std::vector<KQZLCachedFile*>& items) {
  int32_t form = kFormUndecided;
  for (KQZLCachedFile* item : items) deriveForm(item->kind(), form);
  if (form == kFormUndecided) return false;
  int32_t otherKind = form == kFormWhole ? kqzccKindUGCSection : kqzccKindUGC;
  bool changed = false;
  // Counting down keeps the positions still to be visited valid when removeItem takes one out.
  for (size_t i = itemCount(document); i-- > 0;) {
    KQZLCachedFile* item = itemAt(document, i);
    if (item->kind() != otherKind || !item->hasSaved()) continue;
    // Set before the in-use test, so the result is true also when the opposing saved item stays.
    changed = true;
    if (item->savedInUse()) continue;
    item->dropSaved();
    removeItem(document, i);
  }
  setPolicyForm(document, form);
  return changed;
}

void kqzccCachePolicy::setNDTypesOnDownload(stringseq* types) {
  if (types == nullptr) {
    m_ndTypesOnDownload = xptr<stringseq>();
    return;
  }
  // The policy keeps a sequence of its own, so later appends to the caller's sequence do not reach
  // it.
  xptr<stringseq> copy(stringseq::create());
  for (xint i = 0; i < types->count(); ++i) copy->append(types->get(i));
  m_ndTypesOnDownload = copy;
}

void kqzccCachePolicy::defaultNDTypesOnDownload(kqzcc::ClientConnector* connector) {
  // Any list already set blocks the default, even an empty one. If the connector gives no
  // dictionary, an empty list is stored and later calls do not ask again.
  if (m_ndTypesOnDownload || connector == nullptr) return;
  xptr<stringdict> types = connector->supportedNDTypes(true);
  xptr<stringseq> list(stringseq::create());
  for (xint slot = 0; types && slot < types->count(); ++slot) {
    xstring key, value;
    if (types->keyAt(slot, key) && types->valueAt(slot, value)) list->append(value);
  }
  m_ndTypesOnDownload = list;
}
