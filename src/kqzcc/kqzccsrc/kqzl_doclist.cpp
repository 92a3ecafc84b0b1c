/*
 * Keeps documents filed by identifier and merges server answers into them. Beside the ordered
 * entries stand two indexes, by ObjID and by the policy's match key; they hold plain pointers,
 * while the entries hold the reference. A record whose keys change has to be refiled: tracked does
 * so for an ObjID, and a rename goes through forgetKey and addDocument. mergeServerList merges
 * answer by answer, detaches considered records that no answer marked, settles instances against
 * their generics and drops disposable records last. Actions append the identifiers they touched to
 * the caller's list.
 */
#include "kqzcc/kqzccsrc/kqzl_doclist.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "kqzcc/kqzccsrc/kqzcc_codes.h"
#include "kqzcc/kqzccsrc/kqzl_cache.h"
#include "kqzcc/kqzccsrc/kqzl_cacheindex.h"
#include "kqzcc/kqzccsrc/kqzl_document.h"
#include "kqzcc/kqzccsrc/kqzl_hashindex.h"
#include "kqzcc/kqzccsrc/kqzl_policy.h"
#include "servertypes/jzvc/jzvc.h"

namespace {

std::string keyOf(const xstring& text) { return text.isNull() ? std::string() : std::string(text.narrowText()); }

// The ObjID index keeps nil apart from every text.
std::string objKey(const xstring& objID) {
  // Nil becomes "n", an empty text "v" and the text "n" becomes "vn", so no text can collide with
  // nil.
  if (objID.isNull()) return std::string("n");
  std::string key("v");
  return key.append(keyOf(objID));
}

// The text a list files under, without a copy.
std::string_view viewOf(const xstring& text) {
  const char* narrowText = text.isNull() ? nullptr : text.narrowText();
  return narrowText != nullptr ? std::string_view(narrowText) : std::string_view();
}

// viewOf(a) == viewOf(b) with nil apart, without measuring either text.
bool sameKey(const xstring& a, const xstring& b) {
  if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
  const char* x = a.narrowText();
  const char* y = b.narrowText();
  return std::strcmp(x != nullptr ? x : "", y != nullptr ? y : "") == 0;
}

// A running action's list of modified documents: each identifier is
// appended once, without a scan of what the list holds. The set is an
// index of positions in the list, made at once for the expected notes: a
// note copies and allocates nothing.
class ModifiedList {
 public:
  // Identifiers already in the list are indexed first, so a list passed through several actions
  // still gets each new text once. The index reads texts through the vector by position, so the
  // vector may grow, but it must not be reordered or shortened while this object lives.
  explicit ModifiedList(std::vector<xstring>& out, size_t expected = 0) : m_out(out), m_seen(PositionKey{&out}) {
    m_seen.reserve(out.size() + expected);
    out.reserve(out.size() + expected);
    for (size_t i = 0; i < out.size(); ++i) seen(out[i], i, Seen::hashOf(viewOf(out[i])));
  }
  void note(const xstring& id) { note(id, Seen::hashOf(viewOf(id))); }
  // The hash to note an identifier with later (note(id, hash)); its slot
  // is fetched in the meantime.
  uint64_t expect(const xstring& id) const {
    const uint64_t hash = Seen::hashOf(viewOf(id));
    m_seen.prefetch(hash);
    return hash;
  }
  void note(const xstring& id, uint64_t hash) {
    // seen files the position the identifier is about to take, so the push has to follow at once;
    // until then the index names an entry the list does not have.
    if (seen(id, m_out.size(), hash)) m_out.push_back(id);
  }

 private:
  // A position in the list, plus one.
  struct PositionKey {
    const std::vector<xstring>* out;
    std::string_view operator()(uint32_t position) const { return viewOf((*out)[position - 1]); }
  };
  using Seen = KQZLHashIndex<uint32_t, PositionKey>;
  // True the first time, when the text is filed as the list's entry at
  // position: nil is kept apart from every text.
  bool seen(const xstring& id, size_t position, uint64_t hash) {
    if (id.isNull()) return !std::exchange(m_seenNil, true);
    const std::string_view text = viewOf(id);
    if (m_seen.find(text, hash) != 0) return false;
    // Stored plus one, because 0 is what find answers for a text not yet filed: the first entry is
    // stored as 1 and read back as element 0.
    m_seen.put(text, hash, static_cast<uint32_t>(position + 1));
    return true;
  }
  std::vector<xstring>& m_out;
  Seen m_seen;
  bool m_seenNil = false;
};

// Fetches what a listing's merge reads of the answers some places ahead,
// in stages, each as far ahead as its addresses are known: an answer's own
// memory, then the texts and items it names, then its first item's, then
// the store's slot of that item's content. The answers come in the
// listing's order, which the merge follows.
void fetchAnswers(jzvc::SeqDXRDocInfo* answers, xint next, xint count, const KQZLCacheStore* store) {
  // Distances in answers. Answer 12, for example, has its memory fetched while answer 0 is merged,
  // its texts at 4, its first item at 8, that item's texts at 10 and the store's slot at 11. Each
  // stage follows pointers that an earlier one brought in, so the distances must fall from stage
  // to stage. The first answers of a listing miss the early stages, which costs time but changes
  // no result.
  constexpr xint kObject = 12, kFields = 8, kItem = 4, kItemFields = 2, kSlot = 1;
  // An answer's members follow its interface's table pointer.
  constexpr int kObjectBytes = 256;
  if (next + kObject < count)
    if (const auto* memory = reinterpret_cast<const char*>(answers->getRef(next + kObject)))
      for (int offset = 0; offset < kObjectBytes; offset += 64) __builtin_prefetch(memory + offset);
  if (next + kFields < count)
    if (const jzvc::DXRDocInfo* answer = answers->getRef(next + kFields)) {
      for (const xstring* text : {&answer->ModelNameRef(), &answer->ObjIDRef(), &answer->TimeStampRef(),
                                  &answer->ClassTypeRef()})
        kqzlPrefetchText(*text);
      if (const jzvc::SeqItem* items = answer->ContentItemsRef().get()) __builtin_prefetch(items);
    }
  auto firstItem = [&](xint at) -> const jzvc::DocItem* {
    const jzvc::DXRDocInfo* answer = answers->getRef(at);
    const jzvc::SeqItem* items = answer != nullptr ? answer->ContentItemsRef().get() : nullptr;
    return items != nullptr && items->getarraysize() > 0 ? items->getRef(0) : nullptr;
  };
  if (next + kItem < count)
    if (const auto* memory = reinterpret_cast<const char*>(firstItem(next + kItem)))
      for (int offset = 0; offset < 128; offset += 64) __builtin_prefetch(memory + offset);
  if (next + kItemFields < count)
    if (const jzvc::DocItem* item = firstItem(next + kItemFields))
      for (const xstring* text : {&item->NameRef(), &item->ContentIDRef(), &item->TimeStampRef()})
        kqzlPrefetchText(*text);
  if (next + kSlot < count)
    if (const jzvc::DocItem* item = firstItem(next + kSlot)) store->prefetchEntry(item->ContentIDRef());
}

}  // namespace

KQZLDocumentList::~KQZLDocumentList() {
  // The entry leaves the map before its reference is dropped, since the release may delete the
  // document.
  while (!m_entries.empty()) {
    auto last = std::prev(m_entries.end());
    KQZLDocument* document = last->second.document;
    eraseEntry(last);
    release(document);
  }
}

// The entry after the last hit is compared first, then the last hit itself, and the map is
// searched only when both fail. With a, b and c filed and a found last, asking for b takes one
// comparison and sets m_foundNext, which fetchAhead takes as the sign that lookups follow the
// list's order. A miss leaves m_lastFound where it was.
const KQZLDocumentList::EntryNode* KQZLDocumentList::findEntry(std::string_view key) const {
  m_foundNext = false;
  if (m_lastFound != nullptr) {
    const EntryNode* next = m_lastFound->second.next;
    if (next != nullptr && next->first == key) {
      m_foundNext = true;
      return m_lastFound = next;
    }
    if (m_lastFound->first == key) return m_lastFound;
  }
  auto hit = m_entries.find(key);
  if (hit == m_entries.end()) return nullptr;
  return m_lastFound = &*hit;
}

// Keeps each entry's next pointer equal to its successor in the map. Filing b between a and c sets
// b's next to c and a's next to b. A key already filed changes nothing and gives the existing
// entry back for the caller to deal with. The pointers rely on the map leaving its nodes in place
// when others come and go.
std::pair<KQZLDocumentList::Entries::iterator, bool> KQZLDocumentList::fileEntry(std::string_view key,
                                                                                 KQZLDocument* document) {
  auto filed = m_entries.emplace(key, Entry{document});
  if (!filed.second) return filed;
  const auto it = filed.first;
  const auto next = std::next(it);
  it->second.next = next != m_entries.end() ? &*next : nullptr;
  if (it != m_entries.begin()) std::prev(it)->second.next = &*it;
  return filed;
}

void KQZLDocumentList::eraseEntry(Entries::iterator it) {
  if (&*it == m_lastFound) m_lastFound = nullptr;
  // Tells fetchAhead that the pointers it kept may lead to an erased entry, so that it fills its
  // ring again from m_lastFound.
  ++m_erasures;
  if (it != m_entries.begin()) std::prev(it)->second.next = it->second.next;
  m_entries.erase(it);
}

// Runs after each merged answer. While lookups step through the list in order, ahead keeps the
// next eight records in a ring whose slot first is the nearest. Each call puts the record beyond
// the farthest into that slot and moves first on, so the other seven stay where they are. A lookup
// that did not hit the next entry gives up the ring; the next one that does fills it anew.
void KQZLDocumentList::fetchAhead(Ahead& ahead) const {
  // Far enough for the memory to answer, near enough to stay in the caches:
  // the distance of each stage of a record's fetch, first stage first.
  constexpr int kStageDistance[KQZLDocument::kPrefetchStages] = {8, 6, 4, 2, 1};
  static_assert(kStageDistance[0] == kAheadRecords);
  if (!m_foundNext || m_lastFound == nullptr) {
    ahead.placed = false;
    return;
  }
  // The farthest entry's key is compared when its answer comes, and the
  // entry after it is the next one to read.
  auto onward = [&ahead] {
    if (ahead.farthest == nullptr) return static_cast<KQZLDocument*>(nullptr);
    ahead.farthest = ahead.farthest->second.next;
    if (ahead.farthest == nullptr) return static_cast<KQZLDocument*>(nullptr);
    const std::pmr::string& key = ahead.farthest->first;
    kqzlPrefetchBytes(key.data(), key.size());
    __builtin_prefetch(ahead.farthest->second.next);
    return ahead.farthest->second.document;
  };
  if (!ahead.placed || ahead.erasures != m_erasures) {
    ahead.farthest = m_lastFound;
    for (KQZLDocument*& record : ahead.records) record = onward();
    ahead.first = 0;
    ahead.erasures = m_erasures;
    ahead.placed = true;
  } else {
    // The nearest goes; the one after the farthest comes in its place.
    ahead.records[ahead.first] = onward();
    ahead.first = (ahead.first + 1) % kAheadRecords;
  }
  // A record passes through the stages as the merge approaches it: the first stage runs eight
  // places ahead, the fifth one place ahead. Slots past the end of the list are null and are
  // skipped.
  for (int stage = 0; stage < KQZLDocument::kPrefetchStages; ++stage)
    if (KQZLDocument* record = ahead.at(kStageDistance[stage])) record->prefetchStage(stage);
}

// Positions follow the order of the identifiers and shift when an entry comes or goes. The entries
// are walked from the first, so the cost grows with the position.
KQZLDocument* KQZLDocumentList::at(size_t position) const {
  if (position >= m_entries.size()) return nullptr;
  return std::next(m_entries.begin(), static_cast<std::ptrdiff_t>(position))->second.document;
}

// Builds the match key index at its first use and again when the cache's policy has changed. The
// first call of documentMatchKey is a probe for whether the policy makes keys at all; if not, the
// index stays empty and findDocument compares record by record. The policy returned may be null.
KQZLCachePolicy* KQZLDocumentList::matchIndex() const {
  KQZLCachePolicy* policy = m_owner->listener();
  if (m_keyIndexBuilt && policy == m_keyPolicy) return policy;
  m_byMatchKey.clear();
  m_keyPolicy = policy;
  m_keyIndexBuilt = true;
  std::string key;
  m_keyed = policy != nullptr && policy->documentMatchKey(xstring(""), key);
  if (m_keyed)
    for (KQZLDocument* document : records())
      if (policy->documentMatchKey(document->identifier(), key)) m_byMatchKey.emplace(key, document);
  return policy;
}

// False means there is nothing to file or erase: the index is not built yet and will be made from
// all records, the policy makes no keys or has been replaced, or it gives no key for this
// identifier.
bool KQZLDocumentList::liveMatchKey(KQZLDocument* document, std::string& key) {
  if (!m_keyIndexBuilt || !m_keyed) return false;
  if (m_owner->listener() != m_keyPolicy) {
    m_keyIndexBuilt = false;  // rebuilt at its next use
    return false;
  }
  return m_keyPolicy->documentMatchKey(document->identifier(), key);
}

void KQZLDocumentList::fileMatchKey(KQZLDocument* document) {
  std::string key;
  if (liveMatchKey(document, key)) m_byMatchKey.emplace(key, document);
}

// The key is computed anew from the identifier, so a record must be unfiled before it is renamed;
// afterwards its old entry would not be found. Several records may share a key, hence the search
// for the right pointer.
void KQZLDocumentList::unfileMatchKey(KQZLDocument* document) {
  std::string key;
  if (!liveMatchKey(document, key)) return;
  auto range = m_byMatchKey.equal_range(key);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == document) {
      m_byMatchKey.erase(it);
      return;
    }
}

size_t KQZLDocumentList::positionOf(std::string_view key) const {
  return static_cast<size_t>(std::distance(m_entries.begin(), m_entries.find(key)));
}

KQZLDocument* KQZLDocumentList::findDocument(const xstring& name, size_t* position) const {
  if (!name.isNull()) {
    const EntryNode* hit = findEntry(viewOf(name));
    // A record without identifier is filed under the same key as an empty text. Without this
    // check, asking for an empty text would give the record whose identifier is nil.
    if (hit != nullptr && !hit->second.document->identifier().isNull()) {
      if (position != nullptr) *position = positionOf(hit->first);
      return hit->second.document;
    }
  }
  // With no exact hit, the policy decides which identifiers mean the same document. An equal match
  // key only narrows the candidates; sameDocument confirms them. When no candidate passes, the
  // answer is null without a walk, so a policy must give equal keys to identifiers it calls the
  // same. The walk below serves policies without keys and names that get none.
  KQZLCachePolicy* policy = matchIndex();
  if (policy == nullptr) return nullptr;
  std::string key;
  if (m_keyed && policy->documentMatchKey(name, key)) {
    // The first in position order is the least identifier.
    KQZLDocument* first = nullptr;
    auto range = m_byMatchKey.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
      if ((first == nullptr || viewOf(it->second->identifier()) < viewOf(first->identifier())) &&
          policy->sameDocument(it->second->identifier(), name))
        first = it->second;
    if (first != nullptr && position != nullptr) *position = positionOf(viewOf(first->identifier()));
    return first;
  }
  size_t i = 0;
  for (KQZLDocument* document : records()) {
    if (policy->sameDocument(document->identifier(), name)) {
      if (position != nullptr) *position = i;
      return document;
    }
    ++i;
  }
  return nullptr;
}

// A nil ObjID finds a record that has none, so callers looking for a server match test for nil
// first. Among records sharing an ObjID the least identifier wins, whatever the order in which
// they were filed.
KQZLDocument* KQZLDocumentList::findDocumentByKey(const xstring& objID) const {
  auto range = m_byObjID.equal_range(objKey(objID));
  KQZLDocument* first = nullptr;
  for (auto it = range.first; it != range.second; ++it)
    if (first == nullptr || viewOf(it->second->identifier()) < viewOf(first->identifier())) first = it->second;
  return first;
}

// Equal keys are neighbours in the index, so one step each way is enough. Filing tests after the
// insert and erasing before the removal, which makes m_sharedKeys count the records beyond the
// first of each ObjID: three records with one ObjID count 2. Records without ObjID are left out. A
// count of 0 lets mergeAnswer skip an index search.
bool KQZLDocumentList::sharesKey(ObjIDIndex::const_iterator it) const {
  if (it->first.empty() || it->first[0] != 'v') return false;
  return (it != m_byObjID.begin() && std::prev(it)->first == it->first) ||
         (std::next(it) != m_byObjID.end() && std::next(it)->first == it->first);
}

void KQZLDocumentList::fileKey(KQZLDocument* document) {
  auto it = m_byObjID.emplace(objKey(document->objID()), document);
  if (sharesKey(it)) ++m_sharedKeys;
}

void KQZLDocumentList::eraseKey(ObjIDIndex::iterator it) {
  if (sharesKey(it)) --m_sharedKeys;
  m_byObjID.erase(it);
}

void KQZLDocumentList::unfileKey(KQZLDocument* document) {
  auto range = m_byObjID.equal_range(objKey(document->objID()));
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == document) {
      eraseKey(it);
      return;
    }
}

// The record is still indexed under its former ObjID, which it no longer carries, so the caller
// has to supply it. A record not filed here under the old ObjID is left alone and is not brought
// into the index.
void KQZLDocumentList::objIDChanged(KQZLDocument* document, const xstring& old) {
  auto range = m_byObjID.equal_range(objKey(old));
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == document) {
      eraseKey(it);
      fileKey(document);
      return;
    }
}

bool KQZLDocumentList::addDocument(KQZLDocument* document) {
  // Taken before a displaced record is released, so adding a record that is already filed here
  // does not drop its last reference.
  addRef(document);
  auto [it, added] = fileEntry(viewOf(document->identifier()), document);
  if (!added) {
    // The displaced record is no longer reachable here: its reference goes.
    KQZLDocument* displaced = it->second.document;
    it->second.document = document;
    unfileKey(displaced);
    unfileMatchKey(displaced);
    release(displaced);
  }
  fileKey(document);
  fileMatchKey(document);
  return true;
}

// clearLocal runs even when the record turns out not to be in this list. The release comes last,
// because both unfile calls read the record and the release may delete it. A caller that needs the
// identifier afterwards has to copy or note it beforehand.
bool KQZLDocumentList::removeDocument(KQZLDocument* document) {
  document->clearLocal();
  auto it = m_entries.find(viewOf(document->identifier()));
  if (it == m_entries.end() || it->second.document != document) return false;
  eraseEntry(it);
  unfileKey(document);
  unfileMatchKey(document);
  release(document);
  return true;
}

bool KQZLDocumentList::removeDocumentAt(size_t position) {
  KQZLDocument* document = at(position);
  return document != nullptr && removeDocument(document);
}

// Takes the record out of the entries and both indexes but leaves the list's reference with the
// caller, who must release it once the record is filed again. Both indexes are cleared first, as
// the entry leads to the record.
bool KQZLDocumentList::forgetKey(const xstring& identifier) {
  auto it = m_entries.find(viewOf(identifier));
  if (it == m_entries.end()) return false;
  unfileKey(it->second.document);
  unfileMatchKey(it->second.document);
  eraseEntry(it);
  return true;
}

std::vector<xstring> KQZLDocumentList::documentsMatching(const KQZLStateFilter& filter) const {
  std::vector<xstring> out;
  for (KQZLDocument* document : records())
    if (document->matchesStateFilter(filter)) out.push_back(document->identifier());
  return out;
}

bool KQZLDocumentList::anyMatching(const KQZLStateFilter& filter) const {
  for (KQZLDocument* document : records())
    if (document->matchesStateFilter(filter)) return true;
  return false;
}

// One unknown name voids the whole selection: nullopt differs from an empty list, which means that
// all names were found and none matched. Chosen names come back as the caller wrote them, which
// may differ from the record's identifier when the policy matched them.
std::optional<std::vector<xstring>> KQZLDocumentList::selectMatching(const std::vector<xstring>* names,
                                                                     const KQZLStateFilter& filter) const {
  if (names == nullptr) return documentsMatching(filter);
  std::vector<xstring> out;
  for (const xstring& name : *names) {
    KQZLDocument* document = findDocument(name);
    if (document == nullptr) return std::nullopt;
    if (document->matchesStateFilter(filter)) out.push_back(name);
  }
  return out;
}

std::vector<xstring> KQZLDocumentList::instancesOf(const xstring& genericName) const {
  std::vector<xstring> out;
  for (KQZLDocument* document : records())
    if (!document->genericName().isNull() && sameKey(document->genericName(), genericName))
      out.push_back(document->identifier());
  return out;
}

void KQZLDocumentList::clearMarks() {
  for (KQZLDocument* document : records()) document->clearMarked();
}

void KQZLDocumentList::addInstancesOfMarked(std::vector<xstring>& names) {
  clearMarks();
  for (const xstring& name : names)
    if (KQZLDocument* document = findDocument(name)) document->setMarked();
  std::vector<xstring> instances;
  for (KQZLDocument* document : records()) {
    if (document->isMarked() || document->genericName().isNull()) continue;
    KQZLDocument* generic = findDocument(document->genericName());
    if (generic != nullptr && generic->isMarked()) instances.push_back(document->identifier());
  }
  names.insert(names.end(), instances.begin(), instances.end());
}

bool KQZLDocumentList::recordDatabaseStates(jzvc::SeqDocDatabaseState* states, std::vector<xstring>& modified) {
  ModifiedList listed(modified, states != nullptr ? static_cast<size_t>(states->getarraysize()) : 0);
  bool all = true;
  if (states == nullptr) return all;
  for (xint i = 0; i < states->getarraysize(); ++i) {
    xptr<jzvc::DocDatabaseState> state = states->get(i);
    if (!state) continue;
    // The states answer the ObjIDs the action asked for.
    KQZLDocument* document = state->ObjID().isNull() ? nullptr : findDocumentByKey(state->ObjID());
    // When no record carries the ObjID, its text is tried as a document name. If that fails too,
    // the result becomes false, but the remaining states are still recorded.
    if (document == nullptr) document = findDocument(state->ObjID());
    if (document == nullptr) {
      all = false;
      continue;
    }
    document->setDbState(state.get());
    listed.note(document->identifier());
  }
  return all;
}

bool KQZLDocumentList::markPrivateDocuments(const std::vector<xstring>& names, std::vector<xstring>& modified) {
  ModifiedList listed(modified);
  for (const xstring& name : names) {
    KQZLDocument* document = findDocument(name);
    if (document == nullptr || !document->hasStateBits(KQZL_DOC_READONLY) ||
        document->hasStateBits(KQZL_DOC_IS_PRIVATE))
      continue;
    document->markPrivate();
    document->dropInterfaceObjects();
    listed.note(document->identifier());
  }
  onChanged();
  return true;
}

bool KQZLDocumentList::clearCachedDocuments(const std::vector<xstring>& names, std::vector<xstring>& modified) {
  ModifiedList listed(modified);
  for (const xstring& name : names)
    if (KQZLDocument* document = findDocument(name))
      if (document->clearCached()) listed.note(document->identifier());
  onChanged();
  return true;
}

bool KQZLDocumentList::clearLocalDocuments(const std::vector<xstring>& names, std::vector<xstring>& modified) {
  ModifiedList listed(modified);
  for (const xstring& name : names) {
    KQZLDocument* document = findDocument(name);
    if (document == nullptr) continue;
    // Copied, because removeDocument may delete the record. A record that the remote filter does
    // not match leaves the list altogether; the others stay and only go through clearLocal.
    const xstring id = document->identifier();
    if (!document->matchesStateFilter(kqzlFilterRemote)) {
      listed.note(id);
      removeDocument(document);
    } else if (document->clearLocal()) {
      listed.note(id);
    }
  }
  onChanged();
  return true;
}

bool KQZLDocumentList::dropOrphanGhostInstances(std::vector<xstring>& modified) {
  ModifiedList listed(modified);
  // Last to first, each judged when visited: a generic removed on the way
  // orphans the instances visited after it.
  std::vector<KQZLDocument*> visit;
  for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) visit.push_back(it->second.document);
  bool removed = false;
  for (KQZLDocument* document : visit) {
    if (document->genericName().isNull() || !document->isGhostBit()) continue;
    KQZLDocument* generic = findDocument(document->genericName());
    // Only a generic that is itself a ghost keeps the instance: a missing one and one without the
    // ghost bit both let it go. The pointers in visit stay valid, as the loop removes just the
    // record it is visiting.
    if (generic != nullptr && generic->isGhostBit()) continue;
    listed.note(document->identifier());
    removeDocument(document);
    removed = true;
  }
  if (removed) onChanged();
  return removed;
}

void KQZLDocumentList::reapplyPolicy() {
  m_keyIndexBuilt = false;  // the policy may be new at an old address
  KQZLCachePolicy* policy = m_owner->listener();
  if (policy == nullptr) return;
  for (KQZLDocument* document : records()) policy->afterServerUpdate(document, nullptr);
}

// Records go out in identifier order, with their count ahead of them. readIndex expects the same
// section and item names, so the two have to change together.
bool KQZLDocumentList::writeIndex(KQZLIndexWriter& writer) {
  if (!writer.beginSection("DOCS", static_cast<int64_t>(m_entries.size()))) return false;
  for (KQZLDocument* document : records())
    if (!writer.beginItem("-") || !document->writeIndex(writer)) return false;
  writer.endSection();
  return writer.isGood();
}

// Each record is read before it is filed, since addDocument takes its keys from what was read. One
// that fails is deleted directly, as the list holds no reference to it yet; those read before it
// stay filed. Of two records with the same identifier, the later displaces the earlier.
bool KQZLDocumentList::readIndex(KQZLIndexReader& reader) {
  const int64_t count = reader.beginSection("DOCS");
  for (int64_t i = 0; i < count && reader.isGood(); ++i) {
    if (!reader.beginItem("-")) break;
    auto* document = new KQZLDocument(m_owner, xstring(), xstring());
    if (!document->readIndex(reader)) {
      delete document;
      break;
    }
    addDocument(document);
  }
  reader.endSection();
  return reader.isGood();
}

template <class F>
bool KQZLDocumentList::tracked(KQZLDocument* document, F change) {
  // Copied, because the change may overwrite the ObjID and the index entry can only be found by
  // the old one. Without the refiling, findDocumentByKey would go on finding the record under its
  // former ObjID.
  const xstring old = document->objID();
  const bool changed = change();
  if (!sameKey(old, document->objID())) objIDChanged(document, old);
  return changed;
}

// An instance with KQZL_DOC_MODLOC goes through clearCached in place of clearLocal, and a warning
// names it.
bool KQZLDocumentList::clearInstance(KQZLDocument* document) {
  if (!document->hasStateBits(KQZL_DOC_MODLOC)) return document->clearLocal();
  m_owner->report(kqzcc::KQZL_DOC_MODLOC, kqzcc::kqzccConflictSeverityWarning, document->identifier());
  return document->clearCached();
}

bool KQZLDocumentList::mergeServerDocument(jzvc::DXRDocInfo* answer, stringdict* renames, int32_t version,
                                           KQZLContentHandleList* context, bool force) {
  return mergeAnswer(answer, answer->ModelNameRef(), renames, version, context, force);
}

// Here a is the record with the answer's name and b the one with its ObjID. With neither, a new
// record is made; if only a exists, or both are one record, it is updated. If b is another record,
// the server has given its document a new name. With ObjID 7 filed as old and answered as new, b
// is refiled as new, or dropped if a locally modified record already holds that name.
bool KQZLDocumentList::mergeAnswer(jzvc::DXRDocInfo* answer, const xstring& model, stringdict* renames,
                                   int32_t version, KQZLContentHandleList* context, bool force) {
  KQZLDocument* a = findDocument(model);
  // An answer without ObjID matches no record by ObjID.
  const xstring& objID = answer->ObjIDRef();
  // While no two records share an ObjID, a record carrying the answer's is
  // the one the ObjID finds.
  KQZLDocument* b = nullptr;
  if (!objID.isNull())
    b = a != nullptr && m_sharedKeys == 0 && sameKey(a->objID(), objID) ? a : findDocumentByKey(objID);
  // Null for a list that is not a workspace list; the naming table steps below are then skipped.
  auto* naming = dynamic_cast<KQZLWorkspaceDocuments*>(this);
  bool changed = false;
  KQZLDocument* target = a;
  if (a == nullptr && b == nullptr) {
    addDocument(new KQZLDocument(m_owner, answer, version));
    if (naming != nullptr) naming->namingTable()->eraseName(model);
    return true;
  }
  if (a != nullptr && b == nullptr) {
    changed = true;
    if (a->objID().isNull() && naming != nullptr) naming->namingTable()->eraseName(model);
  } else if (b != a) {
    changed = true;
    if (a != nullptr && a->hasStateBits(KQZL_DOC_MODLOC)) {
      if (b->hasStateBits(KQZL_DOC_MODLOC)) {
        // Both records carry local modifications, so neither gives way and the answer is not
        // merged. The result is still true, which makes mergeServerList note the name.
        m_owner->report(kqzcc::KQZL_DUPL_NAMES, kqzcc::kqzccConflictSeverityFatal, b->identifier(), a->identifier());
        return true;
      }
      // The old name is recorded while b still exists, since removeDocument below may delete it.
      // The target stays a, which then takes the answer's update.
      if (renames != nullptr) renames->set(b->identifier().narrowText(), model);
      tracked(b, [&] { return b->detachFromServer(); });
      b->clearLocal();
      removeDocument(b);
    } else {
      if (a != nullptr) {
        tracked(a, [&] { return a->detachFromServer(); });
        a->clearLocal();
      }
      if (renames != nullptr) renames->set(b->identifier().narrowText(), model);
      // The order matters: the keys go while b still has the identifier they were made from, the
      // folder move is noted with the old and the new name, and only then is b renamed and filed
      // again. The kept reference is given back after addDocument has taken a new one, so the
      // count does not reach zero in between.
      forgetKey(b->identifier());
      // The saved folder moves now, the index only at the next keep.
      const bool noted = b->hasSavedFolder() && m_owner->noteSavedFolderMove(b->identifier(), model);
      if (!b->rename(model, answer->GenericName()) && noted) m_owner->savedFolderMoveFailed();
      addDocument(b);  // releases a displaced a
      release(b);      // forgetKey kept the list's reference
      target = b;
    }
  }
  // An update leaves the record's ObjID as it was or makes it the answer's:
  // when the two read the same, its filing stays and needs no copy of it.
  auto update = [&] { return target->updateFromServer(answer, version, context, force); };
  if (sameKey(target->objID(), objID) ? update() : tracked(target, update)) changed = true;
  return changed;
}

bool KQZLDocumentList::mergeServerList(jzvc::SeqDXRDocInfo* answers, const std::vector<xstring>* names,
                                       int32_t version, KQZLContentHandleList* context, bool full,
                                       std::vector<xstring>& modified) {
  xptr<stringdict> renames(new stringdict());
  // The marks tell the records considered below which answers named them;
  // without records to consider nothing reads them (every other reader
  // clears them first).
  if (full || names != nullptr)
    for (KQZLDocument* document : records()) document->clearMarked();
  bool changed = false;
  ModifiedList listed(modified, answers != nullptr ? static_cast<size_t>(answers->getarraysize()) : 0);
  auto note = [&listed](const xstring& id) { listed.note(id); };
  if (answers != nullptr) {
    Ahead ahead;
    // The caller holds the answers, and nothing here changes them: their
    // fields are read where they are, not copied.
    const xint count = answers->getarraysize();
    for (xint i = 0; i < count; ++i) {
      fetchAnswers(answers, i, count, m_owner);
      jzvc::DXRDocInfo* answer = answers->getRef(i);
      if (answer == nullptr) continue;
      const xstring& model = answer->ModelNameRef();
      const uint64_t hash = listed.expect(model);
      if (mergeAnswer(answer, model, renames.get(), version, context, full)) {
        changed = true;
        listed.note(model, hash);
      }
      fetchAhead(ahead);
    }
  }
  // Collected after the merge, which may have dropped or renamed records. With full, any record
  // left unmarked is detached; otherwise only the documents asked for by name can be. With
  // neither, nothing is detached here.
  std::vector<KQZLDocument*> considered;
  if (full) {
    for (KQZLDocument* document : records()) considered.push_back(document);
  } else if (names != nullptr) {
    for (const xstring& name : *names)
      if (KQZLDocument* d = findDocument(name)) considered.push_back(d);
  }
  for (KQZLDocument* d : considered)
    if (!d->isMarked() && tracked(d, [&] { return d->detachFromServer(); })) note(d->identifier());
  // One walk: a record's disposability is settled once its own instance
  // check is done (the check changes only the instance), so the records to
  // drop are collected on the way and dropped after it.
  std::vector<KQZLDocument*> disposable;
  // The walk changes no entry: the record some places ahead is fetched
  // while this one is judged, as a large list misses the caches on each.
  // One walk of the list fetches and keeps the records until their turn.
  constexpr size_t kAhead = 8;
  KQZLDocument* queued[kAhead];
  auto next = records().begin();
  const auto end = records().end();
  size_t taken = 0;
  auto take = [&] {
    __builtin_prefetch(*next);
    queued[taken++ % kAhead] = *next;
    ++next;
  };
  while (taken < kAhead && next != end) take();
  for (size_t judged = 0; judged < taken; ++judged) {
    // Read before take, which may overwrite this very slot: with 8 records taken, judging record 0
    // puts record 8 into slot 0.
    KQZLDocument* d = queued[judged % kAhead];
    if (next != end) take();
    if (d->genericName().isNull()) {
      if (d->isDisposable()) disposable.push_back(d);
      continue;
    }
    // An instance follows its generic. If that is missing or disposable, the instance is detached
    // and cleared. If it has an ObjID, the instance is cleared, unless the generic has
    // KQZL_DOC_MODLOC; then a ghost instance without ObjID stops being a ghost. If it has no
    // ObjID, the instance is detached, and under a ghost generic it is also cleared and made a
    // ghost.
    KQZLDocument* g = findDocument(d->genericName());
    bool dChanged = false;
    if (g == nullptr || g->isDisposable()) {
      // With |= both calls run even when the first has reported a change; a short-circuiting ||
      // would leave the instance uncleared.
      dChanged |= tracked(d, [&] { return d->detachFromServer(); });
      dChanged |= clearInstance(d);
    } else if (!g->objID().isNull()) {
      if (!g->hasStateBits(KQZL_DOC_MODLOC)) {
        dChanged |= clearInstance(d);
      } else if (d->objID().isNull() && d->isGhostBit()) {
        d->clearStateBits(KQZL_DOC_IS_GHOST);
        dChanged = true;
      }
    } else {
      dChanged |= tracked(d, [&] { return d->detachFromServer(); });
      if (g->isGhostBit()) {
        dChanged |= clearInstance(d);
        if (!d->isGhostBit()) {
          d->markGhost();
          dChanged = true;
        }
      }
    }
    if (dChanged) note(d->identifier());
    if (d->isDisposable()) disposable.push_back(d);
  }
  // Removing a record during the walk could have invalidated its iterator and the queued pointers.
  // The note comes first, as removeDocument may delete the record.
  for (KQZLDocument* d : disposable) {
    note(d->identifier());
    removeDocument(d);
  }
  bool anyRenamed = false;
  xstring key;
  // Stops at the first entry found, so no notice goes out when nothing was renamed. The notice
  // waits until the records are settled and maps old names to new ones.
  for (xint i = 0; i < renames->count() && !anyRenamed; ++i) anyRenamed = renames->keyAt(i, key);
  if (anyRenamed && m_owner->core() != nullptr) m_owner->core()->notifyCritical(renames.get());
  if (changed) onChanged();
  return changed;
}

KQZLWorkspaceDocuments::KQZLWorkspaceDocuments(KQZLCache* owner, kqzccConnectorCore* core)
    : KQZLDocumentList(owner), m_naming(new kqzccNamingTable_i(core)) {}

KQZLWorkspaceDocuments::~KQZLWorkspaceDocuments() = default;

// The base class calls this hook at the end of its actions, some of them even when no record
// changed.
void KQZLWorkspaceDocuments::onChanged() { owner()->markChanged(); }

// The flag is stored inverted: a connected workspace writes DISCONNECTED as false. It follows the
// records and the naming section and is written only if both succeeded.
bool KQZLWorkspaceDocuments::writeIndex(KQZLIndexWriter& writer) {
  if (KQZLDocumentList::writeIndex(writer) && m_naming->writeNamingSection(writer))
    writer.writeBool("DISCONNECTED", !m_connected);
  return writer.isGood();
}

// Reads in the order writeIndex wrote. If the records or the names cannot be read, m_connected
// keeps its earlier value.
bool KQZLWorkspaceDocuments::readIndex(KQZLIndexReader& reader) {
  if (KQZLDocumentList::readIndex(reader) && m_naming->readNamingSection(reader))
    m_connected = !reader.readBool("DISCONNECTED");
  return reader.isGood();
}
