// Run-time descriptors, their meta descriptors and the type registry.
#include "zaz/cipstd/xrtti.h"

#include <cstring>

#include "basictk/baselib/ds.h"
#include "basictk/baselib/ziz_strlib.h"
#include "zaz/cipstd/xexception.h"
#include "zaz/cipstd/xdict.h"
#include "zaz/cipstd/xseq.h"

namespace {

// dsDataMap compare: the key is a text, the element a pair keyed by a text.
int32_t compareTextKey(const void* key, const void* element) {
  const char* k = static_cast<const char*>(key);
  const char* e = reinterpret_cast<const char*>(static_cast<const dsPair*>(element)->key);
  return std::strcmp(k, e);
}

// Inserts or replaces the value under the key; the key text must outlive the entry.
void mapSet(dsDataMap& map, const char* key, void* value, bool copyKey) {
  int index = 0;
  if (map.search(key, &index)) {
    map.pairAt(index)->value = reinterpret_cast<uintptr_t>(value);
    return;
  }
  dsPair pair;
  pair.key = reinterpret_cast<uintptr_t>(copyKey ? zizStrDup(key) : key);
  pair.value = reinterpret_cast<uintptr_t>(value);
  map.insertAt(index, &pair, 1);
}

void* mapGet(const dsDataMap& map, const char* key) {
  int index = 0;
  if (key == nullptr || !map.search(key, &index)) return nullptr;
  return reinterpret_cast<void*>(map.pairAt(index)->value);
}

dsDataMap& registry() {
  static dsDataMap* map = xkeepObject(new dsDataMap(&compareTextKey));
  return *map;
}

void insertType(xrtti* type) {
  if (type == nullptr) return;
  const char* name = type->nameRef().narrowText();
  if (name == nullptr) return;
  mapSet(registry(), name, type, false);
}

void registerRuntimeTypes() {
  xrtti* basics[] = {xrttibasic::boolType(), xrttibasic::intType(), xrttibasic::realType(),
                     xrttibasic::stringType(), xrttibasic::anyType(), xrttibasic::objectType()};
  for (xrtti* t : basics) insertType(t);
  xrtti* metas[] = {xrtti::_rtti(), xrttibasic::_rtti(), xrttienum::_rtti(), xrttiobject::_rtti(),
                    xrttiattr::_rtti(), xrttiattrseq::_rtti(), xrttistruct::_rtti(),
                    xrttiarray::_rtti(), xrttisequence::_rtti(), xrttidictionary::_rtti(),
                    xrttiunion::_rtti()};
  for (xrtti* t : metas) insertType(t);
  xrtti* containers[] = {boolseq::_rtti(), intseq::_rtti(), realseq::_rtti(), stringseq::_rtti(),
                         booldict::_rtti(), intdict::_rtti(), realdict::_rtti(), stringdict::_rtti()};
  for (xrtti* t : containers) insertType(t);
  xexceptionRegisterJavaTypes();
  xexceptionRegisterTypes();
}

// The runtime's types are in the registry before its first use. The
// registration itself registers through the public entry point, which must
// not wait for it on the registering thread.
thread_local bool t_registeringRuntime = false;

void ensureRuntimeTypes() {
  if (t_registeringRuntime) return;
  static const bool done = [] {
    t_registeringRuntime = true;
    registerRuntimeTypes();
    t_registeringRuntime = false;
    return true;
  }();
  (void)done;
}

// A meta descriptor: a structure without attributes, not counted.
xrttistruct* makeMeta(const char* name, xrttistruct* base) {
  xrttistruct* d = new xrttistruct;
  xrttiobject** bases = nullptr;
  if (base != nullptr) {
    bases = xkeepArray(new xrttiobject*[1]);
    bases[0] = base;
  }
  d->init(name, false, base ? 1 : 0, bases, 0, nullptr);
  return d;
}

}  // namespace

// ---- registry entry points ----

void xrttiRegisterRuntimeTypes() { ensureRuntimeTypes(); }

void xrtti::registerType(xrtti* type) {
  ensureRuntimeTypes();
  insertType(type);
}

xrtti* xrtti::findType(const char* name) {
  ensureRuntimeTypes();
  return static_cast<xrtti*>(mapGet(registry(), name));
}

// ---- xrtti ----

xrtti::~xrtti() {
  if (m_props != nullptr) {
    for (int i = 0; i < m_props->count(); ++i) delete[] reinterpret_cast<char*>(m_props->pairAt(i)->key);
    delete m_props;
  }
}

bool xrttiNamesEqual(const xstring& a, const xstring& b) {
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
  if (a.wideWord() != 0) return b.equalsWide(a.wideText());
  return b.equalsNarrow(a.narrowText());
}

bool xrtti::equals(const xrtti* other) const {
  if (other == nullptr) return false;
  if (other == this) return true;
  return xrttiNamesEqual(m_name, other->m_name);
}

bool xrtti::isKindOf(const xrtti* other) const {
  return other != nullptr && (other->equals(xrttibasic::anyType()) || equals(other));
}

void xrtti::setProperty(const char* key, void* value) {
  if (key == nullptr) return;
  if (m_props == nullptr) m_props = new dsDataMap(&compareTextKey);
  mapSet(*m_props, key, value, true);
}

// Reads never create the map, so readers on several threads never write.
void* xrtti::getProperty(const char* key) {
  if (m_props == nullptr) return nullptr;
  return mapGet(*m_props, key);
}

xrttistruct* xrtti::_rtti() {
  static xrttistruct* d = makeMeta("xrtti", nullptr);
  return d;
}
xrtti* xrtti::_type() const { return _rtti(); }
void* xrtti::_castTo(const xrtti* type) { return xcastChain<xrtti, xobject>(this, type); }

void xraiseNarrowFailed(xobject* object, const xrtti* type) {
  xraiseTypeMismatch(type ? type->nameRef().narrowText() : nullptr, xanyFromObject(object));
}

// ---- xrttibasic ----

xrttistruct* xrttibasic::_rtti() {
  static xrttistruct* d = makeMeta("xrttibasic", xrtti::_rtti());
  return d;
}
xrtti* xrttibasic::_type() const { return _rtti(); }
void* xrttibasic::_castTo(const xrtti* type) { return xcastChain<xrttibasic, xrtti>(this, type); }
xrttibasic* xrttibasic::_cast(xobject* o) { return xcastTo<xrttibasic>(o); }

xrttibasic* xrttibasic::boolType() {
  static xrttibasic* t = new xrttibasic("bool");
  return t;
}
xrttibasic* xrttibasic::intType() {
  static xrttibasic* t = new xrttibasic("int");
  return t;
}
xrttibasic* xrttibasic::realType() {
  static xrttibasic* t = new xrttibasic("real");
  return t;
}
xrttibasic* xrttibasic::stringType() {
  static xrttibasic* t = new xrttibasic("string");
  return t;
}
xrttibasic* xrttibasic::anyType() {
  static xrttibasic* t = new xrttibasic("any");
  return t;
}
xrttiobject* xrttibasic::objectType() {
  static xrttiobject* t = [] {
    xrttiobject* d = new xrttiobject;
    d->init("object", true, 0, nullptr);
    return d;
  }();
  return t;
}

// ---- xrttienum ----

xrttienum::xrttienum(const char* name, xint count, const char* const* names)
    : m_count(count < 0 ? 0 : count), m_names(names) {
  setName(name);
}

xrttistruct* xrttienum::_rtti() {
  static xrttistruct* d = makeMeta("xrttienum", xrtti::_rtti());
  return d;
}
xrtti* xrttienum::_type() const { return _rtti(); }
void* xrttienum::_castTo(const xrtti* type) { return xcastChain<xrttienum, xrtti>(this, type); }
xrttienum* xrttienum::_cast(xobject* o) { return xcastTo<xrttienum>(o); }
xrttienum* xrttienum::_narrow(xobject* o) { return xnarrowTo<xrttienum>(o); }

xstring xrttienum::nameAt(xint index) const {
  if (index < 0 || index >= m_count || m_names == nullptr) return xstring();
  return xstring(m_names[index]);
}

xint xrttienum::indexOf(const char* text) const {
  if (text == nullptr || m_names == nullptr) return XINT_NULL;
  for (xint i = 0; i < m_count; ++i) {
    if (m_names[i] != nullptr && std::strcmp(m_names[i], text) == 0) return i;
  }
  return XINT_NULL;
}

// ---- xrttiobject ----

void xrttiobject::init(const char* name, bool refCounted, xint baseCount, xrttiobject* const* bases) {
  setName(name);
  m_refCounted = refCounted;
  m_baseCount = bases ? baseCount : 0;
  m_bases = bases;
}

xrttistruct* xrttiobject::_rtti() {
  static xrttistruct* d = makeMeta("xrttiobject", xrtti::_rtti());
  return d;
}
xrtti* xrttiobject::_type() const { return _rtti(); }
void* xrttiobject::_castTo(const xrtti* type) { return xcastChain<xrttiobject, xrtti>(this, type); }
xrttiobject* xrttiobject::_cast(xobject* o) { return xcastTo<xrttiobject>(o); }
xrttiobject* xrttiobject::_narrow(xobject* o) { return xnarrowTo<xrttiobject>(o); }

xrttiobject* xrttiobject::baseAt(xint index) const {
  if (index < 0 || index >= m_baseCount) return nullptr;
  return m_bases[index];
}

bool xrttiobject::isKindOf(const xrtti* other) const {
  if (other == nullptr) return false;
  if (other->equals(xrttibasic::anyType()) || other->equals(xrttibasic::objectType()) || equals(other)) return true;
  for (xint i = 0; i < m_baseCount; ++i) {
    if (m_bases[i] != nullptr && m_bases[i]->isKindOf(other)) return true;
  }
  return false;
}

// ---- xrttiattr ----

xrttiattr::xrttiattr(const char* name, xrtti* type, bool optional, xrttiGetter getter)
    : m_name(name), m_type(type), m_optional(optional), m_getter(getter) {}

xrttistruct* xrttiattr::_rtti() {
  static xrttistruct* d = makeMeta("xrttiattr", nullptr);
  return d;
}
xrtti* xrttiattr::_type() const { return _rtti(); }
void* xrttiattr::_castTo(const xrtti* type) { return xcastChain<xrttiattr, xobject>(this, type); }
xrttiattr* xrttiattr::_cast(xobject* o) { return xcastTo<xrttiattr>(o); }

xany xrttiattr::get(xobject* object) const {
  xany out;
  if (m_getter != nullptr) m_getter(out, object);
  return out;
}
xany xrttiattr::value(xobject* object) const { return get(object); }

// ---- xrttistruct ----

void xrttistruct::init(const char* name, bool refCounted, xint baseCount, xrttiobject* const* bases,
                       xint attrCount, xrttiattr* const* attrs) {
  xrttiobject::init(name, refCounted, baseCount, bases);
  m_attrCount = attrs ? attrCount : 0;
  m_attrs = attrs;
}

xrttistruct* xrttistruct::_rtti() {
  static xrttistruct* d = makeMeta("xrttistruct", xrttiobject::_rtti());
  return d;
}
xrtti* xrttistruct::_type() const { return _rtti(); }
void* xrttistruct::_castTo(const xrtti* type) { return xcastChain<xrttistruct, xrttiobject>(this, type); }
xrttistruct* xrttistruct::_cast(xobject* o) { return xcastTo<xrttistruct>(o); }
xrttistruct* xrttistruct::_narrow(xobject* o) { return xnarrowTo<xrttistruct>(o); }

xrttiattr* xrttistruct::attrAt(xint index) const {
  if (index < 0 || index >= m_attrCount) return nullptr;
  return m_attrs[index];
}

xrttiattr* xrttistruct::findAttr(const char* name, bool searchBases) const {
  for (xint i = 0; i < m_attrCount; ++i) {
    if (m_attrs[i] != nullptr && m_attrs[i]->nameRef().equalsNarrow(name)) return m_attrs[i];
  }
  if (!searchBases) return nullptr;
  for (xint i = 0; i < baseCount(); ++i) {
    xrttistruct* base = xrttistruct::_narrow(baseAt(i));
    if (base == nullptr) continue;
    if (xrttiattr* hit = base->findAttr(name, true)) return hit;
  }
  return nullptr;
}

namespace {
void appendAttributes(xrttiattrseq* out, const xrttistruct* s, bool includeBases) {
  if (includeBases) {
    for (xint i = 0; i < s->baseCount(); ++i) {
      xrttistruct* base = xrttistruct::_narrow(s->baseAt(i));
      if (base != nullptr) appendAttributes(out, base, true);
    }
  }
  for (xint i = 0; i < s->attrCount(); ++i) out->append(s->attrAt(i));
}
}  // namespace

xrttiattrseq* xrttistruct::allAttributes(const xrttistruct* structure, bool includeBases) {
  xrttiattrseq* out = xrttiattrseq::create();
  if (structure != nullptr) appendAttributes(out, structure, includeBases);
  return out;
}

// ---- xrttiarray ----

xrttistruct* xrttiarray::_rtti() {
  static xrttistruct* d = makeMeta("xrttiarray", xrttiobject::_rtti());
  return d;
}
// No descriptor class answers the array meta type, so this is null for every object.
xrttiarray* xrttiarray::_cast(xobject* o) {
  if (xisAbsent(o)) return xabsentAs<xrttiarray>(o);
  return static_cast<xrttiarray*>(o->_castTo(_rtti()));
}

// ---- xrttisequence ----

void xrttisequence::init(const char* name, bool refCounted, xrtti* elementType, bool flag,
                         xrttiSeqCount count, xrttiSeqElement element) {
  xrttiobject::init(name, refCounted, 0, nullptr);
  m_elementType = elementType;
  m_flag = flag;
  m_count = count;
  m_element = element;
}

xrttistruct* xrttisequence::_rtti() {
  static xrttistruct* d = makeMeta("xrttisequence", xrttiobject::_rtti());
  return d;
}
xrtti* xrttisequence::_type() const { return _rtti(); }
void* xrttisequence::_castTo(const xrtti* type) { return xcastChain<xrttisequence, xrttiobject>(this, type); }
xrttisequence* xrttisequence::_cast(xobject* o) { return xcastTo<xrttisequence>(o); }

xany xrttisequence::elementAt(xobject* sequence, xint index) const {
  xany out;
  if (m_element != nullptr) m_element(out, sequence, index);
  return out;
}

// ---- xrttidictionary ----

void xrttidictionary::init(const char* name, bool refCounted, xrtti* valueType, bool flag,
                           xrttiDictCount count, xrttiDictGet get, xrttiDictKeyAt keyAt,
                           xrttiDictValueAt valueAt) {
  xrttiobject::init(name, refCounted, 0, nullptr);
  m_valueType = valueType;
  m_flag = flag;
  m_count = count;
  m_get = get;
  m_keyAt = keyAt;
  m_valueAt = valueAt;
}

xrttistruct* xrttidictionary::_rtti() {
  static xrttistruct* d = makeMeta("xrttidictionary", xrttiobject::_rtti());
  return d;
}
xrtti* xrttidictionary::_type() const { return _rtti(); }
void* xrttidictionary::_castTo(const xrtti* type) { return xcastChain<xrttidictionary, xrttiobject>(this, type); }
xrttidictionary* xrttidictionary::_cast(xobject* o) { return xcastTo<xrttidictionary>(o); }

// ---- xrttiunion ----

void xrttiunion::init(const char* name, bool refCounted, xint baseCount, xrttiobject* const* bases,
                      xrttiattr* discriminator, xint caseCount, const xint* labels,
                      xrttiattr* const* cases, xrttiattr* defaultCase) {
  xrttiobject::init(name, refCounted, baseCount, bases);
  m_discr = discriminator;
  m_caseCount = (labels && cases) ? caseCount : 0;
  m_labels = labels;
  m_cases = cases;
  m_default = defaultCase;
}

xrttistruct* xrttiunion::_rtti() {
  static xrttistruct* d = makeMeta("xrttiunion", xrttiobject::_rtti());
  return d;
}
xrtti* xrttiunion::_type() const { return _rtti(); }
void* xrttiunion::_castTo(const xrtti* type) { return xcastChain<xrttiunion, xrttiobject>(this, type); }
xrttiunion* xrttiunion::_cast(xobject* o) { return xcastTo<xrttiunion>(o); }
xrttiunion* xrttiunion::_narrow(xobject* o) { return xnarrowTo<xrttiunion>(o); }

xint xrttiunion::labelAt(xint index) const {
  if (index < 0 || index >= m_caseCount) return XINT_NULL;
  return m_labels[index];
}

xrttiattr* xrttiunion::caseAt(xint index) const {
  if (index < 0 || index >= m_caseCount) return nullptr;
  return m_cases[index];
}

xrttiattr* xrttiunion::caseFor(xint label, bool searchBases) const {
  for (xint i = 0; i < m_caseCount; ++i) {
    if (m_labels[i] == label) return m_cases[i];
  }
  if (m_default != nullptr) return m_default;
  if (!searchBases) return nullptr;
  for (xint i = 0; i < baseCount(); ++i) {
    xrttiunion* base = xrttiunion::_narrow(baseAt(i));
    if (base == nullptr) continue;
    if (xrttiattr* hit = base->caseFor(label, true)) return hit;
  }
  return nullptr;
}

xrttiattr* xrttiunion::caseForValue(const xany& value, bool searchBases) const {
  switch (value.kind()) {
    case xany::kUnset: return caseFor(XINT_UNSET, searchBases);
    case xany::kNull: return caseFor(XINT_NULL, searchBases);
    case xany::kInt:
    case xany::kEnum: return caseFor(value.intValue(), searchBases);
    default: return nullptr;
  }
}
