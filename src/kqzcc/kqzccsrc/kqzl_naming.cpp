#include "kqzcc/kqzccsrc/kqzl_naming.h"

#include <algorithm>
#include <memory>

#include "kqzcc/kqzccsrc/kqzcc_core.h"
#include "kqzcc/kqzccsrc/kqzcc_docobj.h"
#include "kqzcc/kqzccsrc/kqzl_cacheindex.h"

namespace {

// The guard of one table operation; none without a core. A change marks
// the cache inside the guard, so the guard's close keeps the index.
class TableOperation {
 public:
  explicit TableOperation(kqzccConnectorCore* core) : m_core(core) {
    if (core != nullptr) m_guard = std::make_unique<kqzccOperationGuard>(core);
  }
  void changed() {
    if (m_core != nullptr) m_core->markCacheChanged();
  }

 private:
  kqzccConnectorCore* m_core;
  std::unique_ptr<kqzccOperationGuard> m_guard;
};

std::string lowered(const xstring& name) {
  if (name.isNull()) return std::string();
  const xstring low = name.toLower();
  const char* t = low.narrowText();
  return t ? t : "";
}

}  // namespace

std::vector<kqzccNamingTable_i::Entry>::iterator kqzccNamingTable_i::lowerBound(const std::string& name) {
  return std::lower_bound(m_entries.begin(), m_entries.end(), name,
                          [](const Entry& e, const std::string& n) { return e.first < n; });
}

void kqzccNamingTable_i::put(const std::string& name, stringdict* instruction) {
  auto at = lowerBound(name);
  if (at != m_entries.end() && at->first == name)
    at->second = instruction;
  else
    m_entries.insert(at, Entry(name, xptr<stringdict>(instruction)));
}

bool kqzccNamingTable_i::erase(const std::string& name) {
  auto at = lowerBound(name);
  if (at == m_entries.end() || at->first != name) return false;
  m_entries.erase(at);
  return true;
}

xstring kqzccNamingTable_i::nameAt(xint index) {
  if (index < 0 || static_cast<size_t>(index) >= m_entries.size()) return xstring();
  const std::string& name = m_entries[static_cast<size_t>(index)].first;
  return name.empty() ? xstring() : xstring(name.c_str());
}

bool kqzccNamingTable_i::addInstruction(const xstring& name, stringdict* instruction) {
  TableOperation op(m_core);
  put(lowered(name), instruction);
  m_serverForm = nullptr;
  op.changed();
  return true;
}

bool kqzccNamingTable_i::removeInstruction(const xstring& name) {
  TableOperation op(m_core);
  const bool removed = erase(lowered(name));
  m_serverForm = nullptr;
  if (removed) op.changed();
  return removed;
}

xptr<stringdict> kqzccNamingTable_i::findInstruction(const xstring& name) {
  TableOperation op(m_core);
  const std::string key = lowered(name);
  auto at = lowerBound(key);
  m_serverForm = nullptr;
  if (at == m_entries.end() || at->first != key) return xptr<stringdict>();
  return at->second;
}

xptr<jzvc::DictDocNamingInstruction> kqzccNamingTable_i::serverForm() {
  if (!m_serverForm && !m_entries.empty()) {
    xptr<jzvc::DictDocNamingInstruction> form(jzvc::DictDocNamingInstruction::_create());
    for (const Entry& e : m_entries) form->set(e.first.c_str(), e.second);
    m_serverForm = form;
  }
  return m_serverForm;
}

void kqzccNamingTable_i::eraseName(const xstring& name) {
  if (name.isNull()) return;
  if (erase(name.narrowText())) m_serverForm = nullptr;
}

bool kqzccNamingTable_i::writeNamingSection(KQZLIndexWriter& writer) {
  if (!writer.beginSection("NamingOp", static_cast<int64_t>(m_entries.size()))) return false;
  for (const Entry& e : m_entries) {
    if (!writer.beginItem(xstring(e.first.c_str()))) return false;
    KQZLPropertyDict instruction(e.second.get());
    if (!instruction.write(writer, "INSTR")) return false;
  }
  return writer.endSection();
}

bool kqzccNamingTable_i::readNamingSection(KQZLIndexReader& reader) {
  const int64_t count = reader.beginSection("NamingOp");
  if (count < 0) return false;
  for (int64_t i = 0; i < count; ++i) {
    const xstring name = reader.readItemLine();
    KQZLPropertyDict instruction;
    if (name.isNull() || !instruction.read(reader, "INSTR")) return false;
    put(name.narrowText(), instruction.dict().get());
    m_serverForm = nullptr;
  }
  return reader.endSection();
}
