// xobject: the per-object atomic reference count and the runtime's raisers.
#include "zaz/cipstd/xobject.h"

#include "basictk/baselib/ziz_base.h"
#include "zaz/cipstd/xany.h"
#include "zaz/cipstd/xexception.h"
#include "zaz/cipstd/xrtti.h"

namespace {

const char kSource[] = "zaz\\cipstd\\services\\xobject";

}  // namespace

xobject::~xobject() = default;

// The end of the cast chain, matching the object type alone. The result is the address of the
// xobject part, which with virtual inheritance can differ from the start of the whole object, so
// it must be cast back to xobject* and to nothing else.
void* xobject::_castTo(const xrtti* type) {
  if (type != nullptr && type->equals(xrttibasic::objectType())) return static_cast<void*>(this);
  return nullptr;
}

void* xobject::_castToImpl(const xrtti* /*type*/) {
  zizFatalError("Not Implemented", kSource, 383);
  return nullptr;
}

xrtti* xobject::_type() const { return xrttibasic::objectType(); }

bool xobject::_canDestroy() { return true; }

// Runs just before delete this, while the object is still whole, so an override can use the
// members of its own class.
void xobject::_preDestroy() {}

// A count of 0 means not attached, -1 not counted, and 1 or more the number of holds. The first
// attach asks the type and goes from 0 to 1 or -1; the next goes from 1 to 2; a value below -1 is
// fatal.
void xobject::xrcattach() {
  int32_t c = m_refCount.load(std::memory_order_relaxed);
  for (;;) {
    int32_t next;
    if (c >= 1) {
      next = c + 1;
    } else if (c == 0) {
      xrtti* t = _type();
      next = (t != nullptr && t->isRefCounted()) ? 1 : -1;
    } else if (c == -1) {
      return;  // not counted
    } else {
      zizFatalError("xrcattach: Invalid value of refcount.", kSource, 455);
      return;
    }
    // A failed exchange reloads c, so the loop chooses the case again from the new value: if
    // another thread went from 0 to 1 first, this one goes on to 2.
    if (m_refCount.compare_exchange_weak(c, next, std::memory_order_relaxed)) return;
  }
}

void xobject::xrcrelease() {
  int32_t c = m_refCount.load(std::memory_order_relaxed);
  for (;;) {
    if (c >= 2) {
      // Release order: this holder's writes happen before the destruction.
      if (m_refCount.compare_exchange_weak(c, c - 1, std::memory_order_release, std::memory_order_relaxed)) return;
    } else if (c == 1) {
      // The last hold: 0 while the permission is asked, so a refusal leaves
      // the count 0 as the rules want.
      if (m_refCount.compare_exchange_weak(c, 0, std::memory_order_acq_rel, std::memory_order_relaxed)) {
        // A refusal leaves the object alive, and a later attach starts again from 0. The acquire
        // half of the exchange makes the other holders' writes visible before the destruction.
        if (_canDestroy()) {
          _preDestroy();
          delete this;
        }
        return;
      }
    } else if (c == 0 || c == -1) {
      return;  // never attached, or not counted: never destroyed by a release
    } else {
      zizFatalError("xrcrelease: Invalid value of refcount.", kSource, 510);
      return;
    }
  }
}

void xobject::xdelete() {
  // The raiser throws, so a counted object does not reach the code below.
  if (isRefCountable(this)) xraiseCountedDelete(this);
  if (_canDestroy()) {
    _preDestroy();
    delete this;
  }
}

void xobject::typeName(const xobject* object, xstring& out) {
  xrtti* t = xisAbsent(object) ? nullptr : object->_type();
  if (t == nullptr) {
    out.reset();
    return;
  }
  out = t->name();
}

bool xobject::isKindOf(const xobject* object, const xrtti* type) {
  xrtti* t = xisAbsent(object) ? nullptr : object->_type();
  return t != nullptr && t->isKindOf(type);
}

bool xobject::isRefCountable(const xobject* object) {
  xrtti* t = xisAbsent(object) ? nullptr : object->_type();
  return t != nullptr && t->isRefCounted();
}

bool xrcptr::isRefCountable(xobject* p) { return xobject::isRefCountable(p); }

void xrcptr::assign(xobject* p) {
  bool counted = false;
  if (!xisAbsent(p)) {
    // The new object is attached before the old one is released. Assigning the object already held
    // thus goes from 1 to 2 and back to 1, instead of reaching 0 and being destroyed.
    p->xrcattach();
    counted = xobject::isRefCountable(p);
  }
  xrcptr old;
  old.swap(*this);
  m_p = p;
  m_counted = counted;
}

void xrcptr::release() {
  xobject* p = m_p;
  bool counted = m_counted;
  // Both fields are cleared before the hold is given back, since that can run a destructor which
  // reaches this same pointer again.
  m_p = nullptr;
  m_counted = false;
  if (counted && !xisAbsent(p)) p->xrcrelease();
}

void xattachHeld(xobject* object) {
  if (xisAbsent(object)) return;
  xrcptr held(object);
  held.clear();  // keep the hold that the assignment took
}

void xreleaseHeld(xobject* object) {
  if (xisAbsent(object)) return;
  xrcptr::adopting(object);  // the temporary gives back one hold
}

void xobjectDispose(xobject* object) {
  // Unset and null differ here: unset raises XNotInitialized, while null is accepted and does
  // nothing.
  if (xisUnset(object)) xraiseUnsetObject();
  if (object != nullptr) object->xdelete();
}

void xthrow(xobject* object) {
  xattach(object);
  throw object;
}

void xraiseNegativeIndex(xint index) { xraiseNegIndex(index); }

// This and the other raisers that take an object wrap the pointer in an xany, the form in which
// the exceptions store it.
void xraiseInvalidSeqIndex(xobject* object, xint index) { xraiseSeqIndex(xanyFromObject(object), index); }

void xraiseInvalidDictIndex(xobject* object, xint index) { xraiseDictIndex(xanyFromObject(object), index); }

void xraiseInvalidDictKey(xobject* object, const char* key) { xraiseDictKey(xanyFromObject(object), key); }

void xraiseUnsetObject() { xraiseNotInitialized(); }

void xraiseCountedDelete(xobject* object) { xraiseRefCountable(xanyFromObject(object)); }
