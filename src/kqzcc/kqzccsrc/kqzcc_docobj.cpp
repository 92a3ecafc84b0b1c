#include "kqzcc/kqzccsrc/kqzcc_docobj.h"

#include <algorithm>
#include <cstring>

#include "kqzcc/kqzccsrc/kqzl_cacheindex.h"

// ---- KQZLPropertyDict ----

xptr<stringdict> KQZLPropertyDict::dict() const { return m_dict; }

void KQZLPropertyDict::set(stringdict* dictionary) {
  std::lock_guard<std::mutex> g(m_lock);
  m_dict = dictionary;
  m_keys.clear();
  m_built = false;
}

bool KQZLPropertyDict::provided() const { return static_cast<bool>(m_dict); }

void KQZLPropertyDict::buildKeys() {
  if (m_built) return;
  m_keys.clear();
  if (!m_dict) return;
  m_built = true;
  for (xint slot = 0; slot < m_dict->count(); ++slot) {
    xstring key;
    if (!m_dict->keyAt(slot, key)) continue;
    std::string k = key.narrowText();
    // std::string compares as unsigned bytes: the plain byte-wise order.
    auto at = std::lower_bound(m_keys.begin(), m_keys.end(), k);
    if (at != m_keys.end() && *at == k)
      *at = std::move(k);
    else
      m_keys.insert(at, std::move(k));
  }
}

xint KQZLPropertyDict::size() {
  std::lock_guard<std::mutex> g(m_lock);
  buildKeys();
  return static_cast<xint>(m_keys.size());
}

xstring KQZLPropertyDict::value(const xstring& name) const {
  xstring out;
  if (!m_dict || name.isNull()) return xstring();
  if (!m_dict->get(name.narrowText(), out)) return xstring();
  return out;
}

xstring KQZLPropertyDict::name(xint index) {
  std::lock_guard<std::mutex> g(m_lock);
  buildKeys();
  // The index comes from the host: one outside the list has no name.
  if (index < 0 || static_cast<size_t>(index) >= m_keys.size()) return xstring();
  return xstring(m_keys[static_cast<size_t>(index)].c_str());
}

bool KQZLPropertyDict::write(KQZLIndexWriter& writer, const char* name) {
  if (!writer.isGood()) return false;
  const std::string section = std::string(name) + "S";
  writer.writeBool(name, static_cast<bool>(m_dict));
  if (!m_dict) return writer.isGood();
  // The count is the pairs that are written: one per key of the dictionary.
  std::vector<std::pair<xstring, xstring>> pairs;
  for (xint slot = 0; slot < m_dict->count(); ++slot) {
    xstring key, value;
    if (m_dict->keyAt(slot, key) && m_dict->valueAt(slot, value)) pairs.emplace_back(key, value);
  }
  writer.beginSection(section.c_str(), static_cast<int64_t>(pairs.size()));
  for (const auto& [key, value] : pairs) {
    writer.beginItem(xstring("+"));
    writer.writeString("KEY", key);
    writer.writeString("VAL", value);
  }
  writer.endSection();
  return writer.isGood();
}

bool KQZLPropertyDict::read(KQZLIndexReader& reader, const char* name) {
  if (!reader.isGood()) return false;
  const std::string section = std::string(name) + "S";
  if (!reader.readBool(name)) {
    set(nullptr);
    return reader.isGood();
  }
  xptr<stringdict> d(stringdict::create());
  set(d.get());
  const int64_t count = reader.beginSection(section.c_str());
  if (!reader.isGood()) return false;
  for (int64_t i = 0; i < count; ++i) {
    reader.beginItem(xstring("+"));
    xstring key = reader.readString("KEY");
    xstring value = reader.readString("VAL");
    if (!reader.isGood()) return false;
    // A nil key cannot be a dictionary key; the file was not written by us.
    if (key.isNull()) continue;
    d->set(key.narrowText(), value);
  }
  reader.endSection();
  return reader.isGood();
}

// ---- Folder infos ----

xstring kqzccJZVFolderInfo_i::Location() { return m_location.isNull() ? xstring("") : m_location; }

xstring kqzccJZVFolderInfo_i::LongName() {
  std::lock_guard<std::mutex> g(m_lock);
  if (m_longName.isNull()) {
    m_longName = Location();
    m_longName.appendNarrow("/");
    if (!m_name.isNull()) m_longName.appendNarrow(m_name.narrowText());
  }
  return m_longName;
}

// ---- Documents ----

kqzccDocument_i::kqzccDocument_i(stringdict* properties, const xstring& location,
                                 const xstring& modelName, const xstring& genericName,
                                 const xstring& objID, const xstring& classType,
                                 const xstring& timestamp, stringseq* ugcItems,
                                 stringseq* sectionItems, stringseq* neutralItems,
                                 stringseq* secondaryItems, bool partiallyCached,
                                 bool completelyCached, bool ghost)
    : kqzccJZVObjBase_i(properties),
      m_location(location),
      m_modelName(modelName),
      m_genericName(genericName),
      m_objID(objID),
      m_classType(classType),
      m_timestamp(timestamp),
      m_items{xptr<stringseq>(ugcItems), xptr<stringseq>(sectionItems), xptr<stringseq>(neutralItems),
              xptr<stringseq>(secondaryItems)},
      m_partiallyCached(partiallyCached),
      m_completelyCached(completelyCached),
      m_ghost(ghost) {}

xstring kqzccDocument_i::Identifier() {
  std::lock_guard<std::mutex> g(m_lock);
  if (m_identifier.isNull()) {
    if (m_genericName.isNull()) {
      m_identifier = m_modelName;
    } else {
      m_identifier = m_genericName;
      m_identifier.appendNarrow("/");
      if (!m_modelName.isNull()) m_identifier.appendNarrow(m_modelName.narrowText());
    }
  }
  return m_identifier;
}

xptr<stringseq> kqzccDocument_i::getItemNames(kqzcc::DocumentItemKind kind) {
  if (kind >= kqzcc::kqzccKindUGC && kind <= kqzcc::kqzccKindSecondaryData && m_items[kind])
    return m_items[kind];
  return xptr<stringseq>(stringseq::create());
}

kqzccWSDocument_i::kqzccWSDocument_i(
    stringdict* properties, const xstring& location, const xstring& modelName,
    const xstring& genericName, const xstring& objID, const xstring& classType,
    const xstring& timestamp, stringseq* ugcItems, stringseq* sectionItems, stringseq* neutralItems,
    stringseq* secondaryItems, bool partiallyCached, bool completelyCached, bool ghost,
    bool modifiable, bool isNew, bool modifiedForPrivate, bool modifiedLocally, bool modifiedInWS,
    unsigned char hasInstances, const xstring& clientTimestamp, const xstring& targetFolder,
    jzvc::DocDatabaseState* state)
    : kqzccJZVObjBase_i(properties),
      kqzccDocument_i(properties, location, modelName, genericName, objID, classType, timestamp,
                      ugcItems, sectionItems, neutralItems, secondaryItems, partiallyCached,
                      completelyCached, ghost),
      m_modifiable(modifiable),
      m_new(isNew),
      m_modifiedForPrivate(modifiedForPrivate),
      m_modifiedLocally(modifiedLocally),
      m_modifiedInWS(modifiedInWS),
      m_hasInstances(hasInstances),
      m_clientTimestamp(clientTimestamp),
      m_targetFolder(targetFolder),
      m_state(state) {}

namespace {

// The state's text unless it is nil or empty.
xstring unlessEmpty(const xstring& s) { return s.isNull() || s.isEmpty() ? xstring() : s; }

}  // namespace

xstring kqzccWSDocument_i::BlockedBy() {
  return m_state ? unlessEmpty(m_state->CheckedOutBy()) : xstring();
}

xstring kqzccWSDocument_i::CheckedOutTo() {
  return m_state ? unlessEmpty(m_state->CheckedOutTo()) : xstring();
}

bool kqzccWSDocument_i::CanBeCheckedOut() {
  if (!m_state) return true;
  const xstring by = m_state->CheckedOutBy();
  return !by.isNull() && by.isEmpty();
}

bool kqzccWSDocument_i::IsUpToDate() { return !m_state || m_state->IsUpToDate() != 0; }
