// The naming table: document names (lower case) to naming instructions
// (stringdicts the table carries without reading them). The workspace keeps
// one as its naming notice pool, written into the cache index; the naming
// action is one too.
//
// With a connector core, adding, removing and finding run inside an
// operation guard, and a change marks the cache changed so that the next
// keep writes the index. Size and nameAt take no lock: a caller walking the
// table by index while other threads may change it holds a guard itself.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kqzcc/kqzccsrc/kqzcc_types.h"
#include "servertypes/jzvc/jzvc.h"

class kqzccConnectorCore;
class KQZLIndexWriter;
class KQZLIndexReader;

class kqzccNamingTable_i : public virtual kqzcc::NamingTable {
 public:
  // core may be null: a table of its own, without guards or cache marks.
  explicit kqzccNamingTable_i(kqzccConnectorCore* core) : m_core(core) {}

  xint Size() override { return static_cast<xint>(m_entries.size()); }
  // nil outside 0 .. Size - 1 and for an empty name.
  xstring nameAt(xint index) override;
  // Replaces an entry of that name; always true. instruction may be null.
  bool addInstruction(const xstring& name, stringdict* instruction) override;
  // True when an entry existed and was removed.
  bool removeInstruction(const xstring& name) override;
  // A new reference to the instruction; null when there is none.
  xptr<stringdict> findInstruction(const xstring& name) override;
  // Built on demand, kept until the next add, remove or find; null for an
  // empty table.
  xptr<jzvc::DictDocNamingInstruction> serverForm() override;

  // Removes the entry of exactly that name, without guard or lower-casing.
  void eraseName(const xstring& name);

  // Section "NamingOp": per entry, its name as the item's mark line, then
  // its instruction as the dictionary "INSTR". False at the first failed
  // write; false when an instruction cannot be read (the entries read so far
  // stay) or the section does not close.
  bool writeNamingSection(KQZLIndexWriter& writer);
  bool readNamingSection(KQZLIndexReader& reader);

 protected:
  ~kqzccNamingTable_i() override = default;

 private:
  using Entry = std::pair<std::string, xptr<stringdict>>;
  std::vector<Entry>::iterator lowerBound(const std::string& name);
  // Inserts or replaces; the name as given.
  void put(const std::string& name, stringdict* instruction);
  bool erase(const std::string& name);

  std::vector<Entry> m_entries;  // sorted by name, byte order
  xptr<jzvc::DictDocNamingInstruction> m_serverForm;
  kqzccConnectorCore* m_core;
};
