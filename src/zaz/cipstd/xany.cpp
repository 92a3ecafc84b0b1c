// xany: copying, assignment, descriptors and conversions of tagged values.
#include "zaz/cipstd/xany.h"

#include "basictk/baselib/ziz_base.h"
#include "zaz/cipstd/xexception.h"
#include "zaz/cipstd/xrtti.h"

namespace {
const char kSource[] = "zaz\\cipstd\\services\\xobject";
}

xany::xany(const xany& other) : m_kind(kUnset) { copyValueFrom(other); }

// The old value moves into a local and is released only on return, because `other` may live inside
// the very object this value holds: releasing first could destroy `other` before it is copied.
xany& xany::operator=(const xany& other) {
  if (this == &other) return *this;
  xany old;  // takes our current value; released when it goes
  old.m_kind = m_kind;
  old.m_counted = m_counted;
  old.m_v = m_v;  // a bitwise move: the string/object hold moves with it
  // `old` now owns the hold, and copyValueFrom writes over m_v without dropping anything. If the
  // copy throws, this value is simply unset and the hold is still given back once.
  m_kind = kUnset;
  copyValueFrom(other);
  return *this;
}

void xany::takeFrom(xany& other) {
  // Without this test a self-take would end unset, with `old` releasing the value.
  if (this == &other) return;
  xany old;  // takes our current value; released when it goes
  old.m_kind = m_kind;
  old.m_counted = m_counted;
  old.m_v = m_v;
  m_kind = other.m_kind;
  m_counted = other.m_counted;
  m_v = other.m_v;  // a bitwise move, as above
  // Clearing the kind is enough to give up ownership, since dropValue goes by the kind and ignores
  // leftover bits in m_v.
  other.m_kind = kUnset;
}

xstring xany::takeString() {
  if (m_kind != kString) return xstring();
  xstring out(std::move(str()));
  dropValue();  // the moved-from string is null: nothing to give back
  return out;
}

void xany::copyValueFrom(const xany& other) {
  switch (other.m_kind) {
    case kUnset:
    case kNull:
      break;
    case kInt:
      m_v.i = other.m_v.i;
      break;
    case kBool:
      m_v.b = other.m_v.b;
      break;
    case kReal:
      m_v.r = other.m_v.r;
      break;
    case kString:
      // m_v.s is raw storage with no live string in it, so the copy is constructed in place, not
      // assigned.
      new (m_v.s) xstring(other.str());
      break;
    case kEnum:
      m_v.e = other.m_v.e;
      break;
    case kObject:
      m_v.o = other.m_v.o;
      m_counted = other.m_counted;
      // The stored flag decides, so copying a value that names an uncounted object never touches
      // that object.
      if (m_counted) xattachHeld(m_v.o);
      break;
    default:
      zizFatalError("Can not be here.", kSource, 164);
      m_kind = kUnset;
      return;
  }
  // Set last: if the string copy throws, the value still reads as unset and no half-made string is
  // destroyed.
  m_kind = other.m_kind;
}

void xany::dropValue() {
  int32_t k = m_kind;
  // Cleared before the release, which may run a destructor that comes back to this value; it then
  // finds it unset and cannot release twice.
  m_kind = kUnset;
  if (k == kString) {
    str().~xstring();
  } else if (k == kObject && m_counted) {
    xreleaseHeld(m_v.o);
  }
}


void xany::setNull() {
  dropValue();
  m_kind = kNull;
}

void xany::assignInt(xint v) {
  dropValue();
  // For example 0x80000001 gives kind 0, 0x80000000 kind 1 and 5 kind 2.
  m_kind = v == XINT_UNSET ? kUnset : v == XINT_NULL ? kNull : kInt;
  m_v.i = v;
}

void xany::assignBool(xbool v) {
  dropValue();
  m_kind = v == XBOOL_UNSET ? kUnset : v == XBOOL_NULL ? kNull : kBool;
  m_v.b = v;
}

void xany::assignReal(xreal v) {
  dropValue();
  // A NaN equals neither mark, so it is stored as kind 4.
  m_kind = v == XREAL_UNSET ? kUnset : v == XREAL_NULL ? kNull : kReal;
  m_v.r = v;
}

// `s` is the caller's own share, so it stays valid even if it was copied from the string that
// `target` holds.
void xany::assignStringByValue(xany& target, xstring s) {
  xany fresh;
  if (s.isNull()) {
    fresh.m_kind = kNull;
  } else {
    new (fresh.m_v.s) xstring(std::move(s));
    fresh.m_kind = kString;
  }
  // Swap in the new value; the old one goes with `fresh`.
  xany::Value v = target.m_v;
  int32_t k = target.m_kind;
  target.m_v = fresh.m_v;
  target.m_kind = fresh.m_kind;
  fresh.m_v = v;
  fresh.m_kind = k;
  // If `target` held a counted object, `fresh` now has kind 7 and needs the flag to release it.
  // The flag left in `target` is stale but harmless, as it counts only for kind 7.
  fresh.m_counted = target.m_counted;
}

void xany::assignText(const char* text) {
  // Only the unset mark is caught here; a null string is recognised later through isNull.
  if (text == XTEXT_UNSET) {
    setUnset();
    return;
  }
  assignString(xstring(text));
}

// The value is not compared with the integer marks, so 0x80000000 stays kind 6.
void xany::assignEnum(xint value, xrttienum* type) {
  dropValue();
  m_v.e.value = value;
  m_v.e.type = type;
  m_kind = kEnum;
}

void xany::assignObject(xobject* object) {
  if (xisUnset(object)) {
    setUnset();
    return;
  }
  if (object == nullptr) {
    setNull();
    return;
  }
  xattachHeld(object);  // before the old value goes: it may hold the only reference
  dropValue();
  m_v.o = object;
  m_counted = xobject::isRefCountable(object);
  m_kind = kObject;
}

xrtti* xany::_rtti() const {
  switch (m_kind) {
    case kUnset:
    case kNull:
      return xrttibasic::anyType();
    case kInt:
      return xrttibasic::intType();
    case kBool:
      return xrttibasic::boolType();
    case kReal:
      return xrttibasic::realType();
    case kString:
      return xrttibasic::stringType();
    case kEnum:
      return m_v.e.type;
    case kObject:
      // Calls into the object, so an uncounted one must still be alive here, unlike in dropValue.
      return m_v.o->_type();
    default:
      zizFatalError("Can not be here.", kSource, 241);
      return nullptr;
  }
}

void xany::typeName(xstring& out) const {
  xrtti* t = _rtti();
  if (t == nullptr) {
    out.reset();
    return;
  }
  out = t->name();
}

void xany::checkType(const xrtti* target, bool optional) const {
  if (m_kind == kNull) {
    if (!optional) xraiseNullAssignment();
    return;
  }
  // An unset value is not treated like null: it goes on with the "any" descriptor and passes only
  // if that is of the target kind.
  xrtti* t = _rtti();
  if (t != nullptr && target != nullptr && t->isKindOf(target)) return;
  xraiseTypeMismatch(target ? target->nameRef().narrowText() : nullptr, *this);
}

void xany::raiseMismatch(const char* target) const { xraiseTypeMismatch(target, *this); }

xint xany::toInt() const {
  switch (m_kind) {
    case kUnset: return XINT_UNSET;
    case kNull: return XINT_NULL;
    case kInt: return m_v.i;
    case kEnum: return m_v.e.value;
    // raiseMismatch does not return, so no value is needed after the switch; a bool or real is
    // refused, not converted.
    default: raiseMismatch("int");
  }
}

xbool xany::toBool() const {
  switch (m_kind) {
    case kUnset: return XBOOL_UNSET;
    case kNull: return XBOOL_NULL;
    case kBool: return m_v.b;
    default: raiseMismatch("bool");
  }
}

xreal xany::toReal() const {
  switch (m_kind) {
    case kUnset: return XREAL_UNSET;
    case kNull: return XREAL_NULL;
    case kReal: return m_v.r;
    default: raiseMismatch("real");
  }
}

xstring xany::toString() const {
  switch (m_kind) {
    case kUnset:  // no string to copy: the null string, never text from an unset value
    case kNull: return xstring();
    case kString: return str();
    default: raiseMismatch("string");
  }
}

const char* xany::toText() const {
  switch (m_kind) {
    case kUnset: return XTEXT_UNSET;
    case kNull: return XTEXT_NULL;
    case kString: {
      const char* t = str().narrowText();
      return t ? t : XTEXT_NULL;
    }
    default: raiseMismatch("string");
  }
}

xobject* xany::toObject() const {
  switch (m_kind) {
    case kUnset: return XOBJ_UNSET;
    case kNull: return nullptr;
    case kObject: return m_v.o;
    default: raiseMismatch("object");
  }
}

const xany& xanyNull() {
  // Allocated once and never deleted, so the reference stays valid even while static objects are
  // being destroyed.
  static const xany* v = [] {
    xany* a = new xany;
    a->setNull();
    return a;
  }();
  return *v;
}

const xany& xanyUnset() {
  static const xany* v = new xany;
  return *v;
}
