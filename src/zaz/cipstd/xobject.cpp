// xobject: the reference count, its lock, and the runtime's raisers.
#include "zaz/cipstd/xobject.h"

#include "basictk/baselib/thr.h"
#include "basictk/baselib/ziz_base.h"
#include "zaz/cipstd/xany.h"
#include "zaz/cipstd/xexception.h"
#include "zaz/cipstd/xrtti.h"

namespace {

const char kSource[] = "zaz\\cipstd\\services\\xobject";

// The one reference-count lock: recursive (a last release may destroy an
// object whose destructor releases others), made on first use, never freed.
thrMutex* refCountLock() {
  static thrMutex* m = new thrMutex(true);
  return m;
}

class RefCountGuard {
 public:
  RefCountGuard() : m_mutex(s_bThreadingEnabled ? refCountLock() : nullptr) {
    if (m_mutex && m_mutex->isEnabled()) m_mutex->lock(); else m_mutex = nullptr;
  }
  ~RefCountGuard() { if (m_mutex) m_mutex->unlock(); }
  RefCountGuard(const RefCountGuard&) = delete;
  RefCountGuard& operator=(const RefCountGuard&) = delete;

 private:
  thrMutex* m_mutex;
};

}  // namespace

xobject::~xobject() = default;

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

void xobject::_preDestroy() {}

void xobject::xrcattach() {
  RefCountGuard guard;
  if (m_refCount == 0) {
    xrtti* t = _type();
    m_refCount = (t != nullptr && t->isRefCounted()) ? 1 : -1;
  } else if (m_refCount == -1) {
    // not counted
  } else if (m_refCount >= 1) {
    ++m_refCount;
  } else {
    zizFatalError("xrcattach: Invalid value of refcount.", kSource, 455);
  }
}

void xobject::xrcrelease() {
  RefCountGuard guard;
  if (m_refCount >= 2) {
    --m_refCount;
  } else if (m_refCount == 1) {
    if (_canDestroy()) {
      _preDestroy();
      delete this;  // under the lock, as every last release
    } else {
      m_refCount = 0;
    }
  } else if (m_refCount == 0 || m_refCount == -1) {
    // never attached, or not counted: never destroyed by a release
  } else {
    zizFatalError("xrcrelease: Invalid value of refcount.", kSource, 510);
  }
}

void xobject::xdelete() {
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
  if (xisUnset(object)) xraiseUnsetObject();
  if (object != nullptr) object->xdelete();
}

void xthrow(xobject* object) {
  xattach(object);
  throw object;
}

void xraiseNegativeIndex(xint index) { xraiseNegIndex(index); }

void xraiseInvalidSeqIndex(xobject* object, xint index) { xraiseSeqIndex(xanyFromObject(object), index); }

void xraiseInvalidDictIndex(xobject* object, xint index) { xraiseDictIndex(xanyFromObject(object), index); }

void xraiseInvalidDictKey(xobject* object, const char* key) { xraiseDictKey(xanyFromObject(object), key); }

void xraiseUnsetObject() { xraiseNotInitialized(); }

void xraiseCountedDelete(xobject* object) { xraiseRefCountable(xanyFromObject(object)); }
