/*
 * Wraps the server's conflict records for the host and keeps the host's answers to them as a table
 * of resolutions, each joining one conflict code, one option and a list of object names. Names
 * enter the table through choose, which addAll calls once per name and the constructor reaches
 * through addAll, so choose is where the rule of one option per code and name is kept. The lookups
 * read the same sequence that serverForm hands out.
 */
#include "kqzcc/kqzccsrc/kqzcc_conflict.h"

#include "kqzcc/kqzccsrc/kqzcc_core.h"

namespace {

// Exact comparison; the null string equals only the null string.
bool same(const xstring& a, const xstring& b) { return a.equalsNarrow(b.narrowText()); }

// Searched from the last name to the first; the position or -1.
xint findName(stringseq* names, const xstring& name) {
  if (xisAbsent(names)) return -1;
  for (xint i = names->count(); i > 0; --i)
    if (same(names->get(i - 1), name)) return i - 1;
  return -1;
}

xptr<stringseq> keysOf(booldict* set) {
  xptr<stringseq> out(stringseq::create());
  for (xint slot = 0; slot < set->count(); ++slot) {
    xstring key;
    if (set->keyAt(slot, key)) out->append(key);
  }
  return out;
}

// Membership is the presence of the key, not the value stored with it, so the result of get is
// tested and found is ignored.
void putOnce(booldict* set, const xstring& text) {
  if (text.isNull()) return;
  xbool found = 0;
  if (!set->get(text.narrowText(), found)) set->set(text.narrowText(), 1);
}

}  // namespace

// ---- kqzccConflict_i ----

kqzcc::ConflictSeverity kqzccConflict_i::Severity() {
  const xint s = m_conflict->Severity();
  if (s < kqzcc::kqzccConflictSeverityDebug || s > kqzcc::kqzccConflictSeverityFatal)
    return kqzcc::kqzccConflictSeverityFatal;
  return static_cast<kqzcc::ConflictSeverity>(s);
}

bool kqzccConflict_i::IsResolvable() {
  xptr<jzvc::SeqResolOption> options = m_conflict->ResolOptions();
  return options && options->getarraysize() > 0;
}

xptr<kqzcc::SeqResolOption> kqzccConflict_i::ResolOptions() {
  xptr<jzvc::SeqResolOption> options = m_conflict->ResolOptions();
  if (!options || options->getarraysize() == 0) return xptr<kqzcc::SeqResolOption>();
  xptr<kqzcc::SeqResolOption> out = kqzcc::SeqResolOption::_create();
  for (xint i = 0; i < options->getarraysize(); ++i)
    out->append(new kqzccResolOption_i(options->get(i).get()));
  return out;
}

// ---- kqzccResolutionTable_i ----

kqzccResolutionTable_i::kqzccResolutionTable_i(kqzcc::ResolutionTable* source)
    : m_resolutions(jzvc::SeqResolution::_create()) {
  if (source != nullptr) addAll(source);
}

xptr<stringseq> kqzccResolutionTable_i::codesFor(const xstring& object) {
  xptr<booldict> set(booldict::create());
  for (xint i = 0; i < m_resolutions->getarraysize(); ++i) {
    xptr<jzvc::Resolution> r = m_resolutions->get(i);
    const xstring code = r->CodeConflict();
    xbool found = 0;
    if (code.isNull() || set->get(code.narrowText(), found)) continue;
    // A null object matches every resolution. The code is marked only after this test, so one
    // passed over here still counts when a later resolution with the same code names the object.
    if (!object.isNull() && findName(r->AppliesTo().get(), object) < 0) continue;
    set->set(code.narrowText(), 1);
  }
  return keysOf(set.get());
}

xptr<stringseq> kqzccResolutionTable_i::objectsFor(const xstring& code) {
  xptr<booldict> set(booldict::create());
  for (xint i = 0; i < m_resolutions->getarraysize(); ++i) {
    xptr<jzvc::Resolution> r = m_resolutions->get(i);
    if (!code.isNull() && !same(r->CodeConflict(), code)) continue;
    xptr<stringseq> names = r->AppliesTo();
    for (xint j = names ? names->count() : 0; j > 0; --j) putOnce(set.get(), names->get(j - 1));
  }
  return keysOf(set.get());
}

xstring kqzccResolutionTable_i::optionFor(const xstring& object, const xstring& code) {
  for (xint i = 0; i < m_resolutions->getarraysize(); ++i) {
    xptr<jzvc::Resolution> r = m_resolutions->get(i);
    if (same(r->CodeConflict(), code) && findName(r->AppliesTo().get(), object) >= 0)
      return r->CodeResolOption();
  }
  return xstring();
}

// Moves object to option under code, or only takes it out when option is null. If code A has
// option p for x and y, choosing q for x leaves p with y and appends a new resolution A/q holding
// x; choosing q for y then empties p, which is dropped, and y joins x.
void kqzccResolutionTable_i::choose(const xstring& code, const xstring& object, const xstring& option) {
  xptr<jzvc::Resolution> target;
  // Runs from the end so that removerange shifts only entries already visited.
  for (xint i = m_resolutions->getarraysize(); i > 0; --i) {
    xptr<jzvc::Resolution> r = m_resolutions->get(i - 1);
    if (!same(r->CodeConflict(), code)) continue;
    xptr<stringseq> names = r->AppliesTo();
    const xint at = findName(names.get(), object);
    // If the name is already here, the one-place rule means no other resolution for this code
    // holds it, so the walk may stop. Otherwise it goes on, since the name may still have to leave
    // another option.
    if (!option.isNull() && same(r->CodeResolOption(), option)) {
      target = r;
      if (at >= 0) return;  // already where it belongs
      continue;
    }
    // Another option, or none: the name leaves this resolution.
    if (at < 0) continue;
    names->remove(at, at + 1);
    if (names->count() == 0) m_resolutions->removerange(i - 1, i);
  }
  if (option.isNull()) return;
  if (!target) {
    target = xptr<jzvc::Resolution>(
        new jzvc::Resolution_i(code, option, xptr<stringseq>(stringseq::create())));
    m_resolutions->append(target);
  }
  if (xptr<stringseq> names = target->AppliesTo()) names->append(object);
}

// A name already held under the same code takes the other table's option, and where the other
// table disagrees with itself the later index wins.
bool kqzccResolutionTable_i::addAll(kqzcc::ResolutionTable* other) {
  if (xisAbsent(other)) return true;
  const xint n = other->Size();
  for (xint i = 0; i < n; ++i) {
    const xstring code = other->codeAt(i);
    const xstring option = other->optionAt(i);
    xptr<stringseq> names = other->objectsAt(i);
    for (xint j = 0; names && j < names->count(); ++j) choose(code, names->get(j), option);
  }
  return true;
}

xptr<kqzcc::ResolutionTable> kqzcc_new_resolution_table() {
  return xptr<kqzcc::ResolutionTable>(new kqzccResolutionTable_i(nullptr));
}
