// Conflicts, their resolution options and resolution tables as the
// connector hands them out: kqzcc views over the server's own records, so
// that they can go back to the server as they are.
//
// Each object holds one counted reference, taken at construction: to the
// server record it wraps, or, for a resolution table, to the sequence of
// resolutions that it creates and owns. None of them takes a lock.
#pragma once

#include "kqzcc/kqzccsrc/kqzcc_types.h"
#include "servertypes/jzvc/jzvc.h"

class kqzccResolOption_i : public virtual kqzcc::ResolOption {
 public:
  explicit kqzccResolOption_i(jzvc::ResolOption* option) : m_option(option) {}
  xstring Code() override { return m_option->Code(); }
  xstring LocalizedMsg() override { return m_option->LocalizedMsg(); }

 protected:
  ~kqzccResolOption_i() override = default;

 private:
  xptr<jzvc::ResolOption> m_option;
};

class kqzccConflict_i : public virtual kqzcc::Conflict {
 public:
  explicit kqzccConflict_i(jzvc::Conflict* conflict) : m_conflict(conflict) {}
  // The server's severity when it is 0 to 4; Fatal for any other value.
  kqzcc::ConflictSeverity Severity() override;
  xstring Code() override { return m_conflict->Code(); }
  xstring LocalizedMessage() override { return m_conflict->LocalizedMsg(); }
  bool IsResolvable() override;
  xptr<stringseq> AppliedObjects() override { return m_conflict->AppliesTo(); }
  // A new sequence of new option views each call; null without options.
  xptr<kqzcc::SeqResolOption> ResolOptions() override;

  jzvc::Conflict* serverConflict() const { return m_conflict.get(); }

 protected:
  ~kqzccConflict_i() override = default;

 private:
  xptr<jzvc::Conflict> m_conflict;
};

// The resolutions chosen for an action's conflicts. For one conflict code an
// object name stands in at most one resolution, and no resolution is left
// without object names.
class kqzccResolutionTable_i : public virtual kqzcc::ResolutionTable {
 public:
  // An empty table, holding all of source's resolutions when one is given.
  explicit kqzccResolutionTable_i(kqzcc::ResolutionTable* source);

  // True when not empty, as hosts know it (see kqzcc::ResolutionTable).
  bool IsEmpty() override { return Size() > 0; }
  xint Size() override { return m_resolutions->getarraysize(); }
  xptr<stringseq> codesFor(const xstring& object) override;
  xptr<stringseq> objectsFor(const xstring& code) override;
  xstring optionFor(const xstring& object, const xstring& code) override;
  void choose(const xstring& code, const xstring& object, const xstring& option) override;
  void clear() override { m_resolutions->clear(); }
  bool addAll(kqzcc::ResolutionTable* other) override;
  xstring codeAt(xint index) override { return m_resolutions->get(index)->CodeConflict(); }
  xstring optionAt(xint index) override { return m_resolutions->get(index)->CodeResolOption(); }
  xptr<stringseq> objectsAt(xint index) override { return m_resolutions->get(index)->AppliesTo(); }
  jzvc::SeqResolution* serverForm() override { return m_resolutions.get(); }

 protected:
  ~kqzccResolutionTable_i() override = default;

 private:
  xptr<jzvc::SeqResolution> m_resolutions;
};
