// The typed-object base: xobject with its reference count, the pointer
// holders xptr and xrcptr, and the raisers of the runtime's own exceptions.
//
// Ownership rule: an object is born with count 0. Its first attach fixes for
// good whether it is counted (1) or not (-1, the type's descriptor says it is
// not reference counted). A counted object dies only through its last release;
// never delete one directly. A raw pointer placed into an xptr is attached,
// except through xptr::adopt, which takes over a hold the caller already has.
//
// XOBJ_UNSET (the pointer value 22) marks an object that is not initialized
// or has been destroyed. It is never dereferenced: every attach, release,
// cast and setter of the runtime recognises it.
//
// Typed exceptions travel as a thrown `xobject*` (see xthrow) that carries one
// hold for the catcher.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

class xrtti;
class xstring;
class xany;

typedef uint8_t xbool;   // 0 false, 1 true, XBOOL_NULL, XBOOL_UNSET
typedef int32_t xint;    // XINT_NULL, XINT_UNSET reserved
typedef double xreal;    // XREAL_NULL, XREAL_UNSET reserved (see xany.h)

class xobject;

// The unset-object marker (pointer value 22).
inline constexpr uintptr_t XOBJ_UNSET_VALUE = 22;
#define XOBJ_UNSET (reinterpret_cast<xobject*>(XOBJ_UNSET_VALUE))

// True for the unset-object marker of any pointer type. The compare of a
// pointer that is not a constant is hidden from the optimiser: otherwise it
// follows the pointer as the constant 22 into later accesses that the check
// keeps from running, and warns of reads outside every object there.
inline bool xisUnset(const void* p) {
  uintptr_t value = reinterpret_cast<uintptr_t>(p);
  if (!__builtin_constant_p(value)) __asm__("" : "+r"(value));
  return value == XOBJ_UNSET_VALUE;
}
// True for null and for the unset-object marker: pointers that must not be touched.
inline bool xisAbsent(const void* p) { return p == nullptr || xisUnset(p); }
// Null or the unset marker as another pointer type: they are not objects, so
// the value passes without a base-class adjustment.
template <class T>
inline T* xabsentAs(const void* p) { return static_cast<T*>(const_cast<void*>(p)); }

class xobject {
 protected:
  // The nine operations every typed class begins with, in this order: the
  // (deleting) destructor first, protected because counted objects only die
  // through their count.
  virtual ~xobject();

 public:
  xobject() : m_refCount(0) {}
  xobject(const xobject&) = delete;
  xobject& operator=(const xobject&) = delete;

  // The object viewed as the type of the descriptor (a pointer to that
  // view, to be static_cast to it), or null. The base answers only "object".
  virtual void* _castTo(const xrtti* type);
  // Implementation-side cast (the server types call it _castToName); the
  // base refuses it as a fatal error and answers null.
  virtual void* _castToImpl(const xrtti* type);
  // The run-time descriptor of the object; the base answers "object".
  virtual xrtti* _type() const;
  virtual bool _canDestroy();
  virtual void _preDestroy();
  // Attach and release: one atomic count per object, so holders on several
  // threads share no lock. The rules stay those of the count (0 becomes 1 or
  // -1 at the first attach, -1 stays, the last release destroys); invalid
  // counts are fatal errors.
  virtual void xrcattach();
  virtual void xrcrelease();
  // Explicit destruction: raises ciplib::XRefCountable for a counted type,
  // else pre-destroy hook and deletion when _canDestroy allows.
  virtual void xdelete();

  int32_t refCount() const { return m_refCount.load(std::memory_order_relaxed); }

  // The name of the object's descriptor.
  static void typeName(const xobject* object, xstring& out);
  // Whether the object's descriptor is, or derives from, the given one.
  static bool isKindOf(const xobject* object, const xrtti* type);
  // The descriptor's isRefCounted answer.
  static bool isRefCountable(const xobject* object);

 protected:
  // Test and repair access for derived classes (e.g. to build invalid states).
  void setRefCountRaw(int32_t count) { m_refCount.store(count, std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> m_refCount;
};

// The xobject part of an interface pointer; null and the unset marker pass
// unchanged without touching the object.
template <class T>
inline xobject* xobjectOf(T* p) {
  if (xisAbsent(p)) return xabsentAs<xobject>(p);
  return static_cast<xobject*>(p);
}
inline xobject* xobjectOf(xobject* p) { return p; }

// Attach / release an object; null and the unset marker are ignored.
template <class T>
inline void xattach(T* p) { if (!xisAbsent(p)) xobjectOf(p)->xrcattach(); }
template <class T>
inline void xrelease(T* p) { if (!xisAbsent(p)) xobjectOf(p)->xrcrelease(); }

// One attach, respectively one release, through a remembering pointer: the
// net effect on a counted object is +1/-1; an uncounted one stays at -1.
void xattachHeld(xobject* object);
void xreleaseHeld(xobject* object);

// Unset marker: raises ciplib::XNotInitialized; null: nothing; else xdelete.
void xobjectDispose(xobject* object);

// Attaches the object and throws its xobject part as `xobject*`. The catcher
// owns that hold: catch (xobject* e) { xrcptr held = xrcptr::adopting(e); ... }
[[noreturn]] void xthrow(xobject* object);

// Raisers of the runtime's own exceptions (never return).
[[noreturn]] void xraiseNegativeIndex(xint index);
[[noreturn]] void xraiseInvalidSeqIndex(xobject* object, xint index);
[[noreturn]] void xraiseInvalidDictIndex(xobject* object, xint index);
[[noreturn]] void xraiseInvalidDictKey(xobject* object, const char* key);
[[noreturn]] void xraiseUnsetObject();
[[noreturn]] void xraiseCountedDelete(xobject* object);
// The name other layers use for xraiseUnsetObject.
[[noreturn]] inline void xraiseNull() { xraiseUnsetObject(); }

// Counted smart pointer. Copy attaches, reset and destruction release.
template <class T>
class xptr {
 public:
  xptr() : m_p(nullptr) {}
  xptr(std::nullptr_t) : m_p(nullptr) {}
  explicit xptr(int /*unused*/) : m_p(nullptr) {}
  // Stores and attaches the pointer.
  explicit xptr(T* p) : m_p(p) { xattach(m_p); }
  xptr(const xptr& o) : m_p(o.m_p) { xattach(m_p); }
  xptr(xptr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
  template <class U>
  xptr(const xptr<U>& o) : m_p(convert(o.get())) { xattach(m_p); }
  ~xptr() { release(); }

  // Takes over a hold the caller already has (no attach).
  static xptr adopt(T* p) { xptr r; r.m_p = p; return r; }

  // Attaches the new pointee before releasing the old one.
  xptr& operator=(T* p) {
    xattach(p);
    T* old = m_p;
    m_p = p;
    xrelease(old);
    return *this;
  }
  xptr& operator=(const xptr& o) { return *this = o.m_p; }
  xptr& operator=(xptr&& o) noexcept {
    if (this != &o) {
      T* old = m_p;
      m_p = o.m_p;
      o.m_p = nullptr;
      xrelease(old);
    }
    return *this;
  }
  xptr& operator=(std::nullptr_t) { release(); return *this; }

  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  T& operator*() const { return *m_p; }
  bool isNull() const { return m_p == nullptr; }
  explicit operator bool() const { return m_p != nullptr; }

  // Releases the pointee (when there is one) and stores null.
  void release() {
    T* old = m_p;
    m_p = nullptr;
    xrelease(old);
  }
  // Stores null without releasing.
  void clear() { m_p = nullptr; }
  // Gives up the hold to the caller: stores null, answers the old pointer.
  T* detach() { T* p = m_p; m_p = nullptr; return p; }

 private:
  template <class U>
  static T* convert(U* p) {
    if (xisAbsent(p)) return xabsentAs<T>(p);
    return p;
  }
  T* m_p;
};

// Remembering pointer: the pointee and whether it is counted. Release gives
// back the hold only for counted objects.
class xrcptr {
 public:
  xrcptr() : m_p(nullptr), m_counted(false) {}
  explicit xrcptr(xobject* p) : xrcptr() { assign(p); }
  xrcptr(const xrcptr& o) : xrcptr() { assign(o.m_p); }
  xrcptr(xrcptr&& o) noexcept : m_p(o.m_p), m_counted(o.m_counted) { o.m_p = nullptr; o.m_counted = false; }
  xrcptr& operator=(const xrcptr& o) {
    if (this != &o) { xrcptr tmp(o); swap(tmp); }
    return *this;
  }
  xrcptr& operator=(xrcptr&& o) noexcept { swap(o); return *this; }
  ~xrcptr() { release(); clear(); }

  // A holder of a hold the caller already has (a caught exception).
  static xrcptr adopting(xobject* p) {
    xrcptr r;
    r.m_p = p;
    r.m_counted = !xisAbsent(p) && isRefCountable(p);
    return r;
  }

  // Releases the old pointee, then stores, attaches and classifies the new one.
  void assign(xobject* p);
  // Releases the pointee when counted, then stores null.
  void release();
  void clear() { m_p = nullptr; m_counted = false; }
  xobject* get() const { return m_p; }
  bool isCounted() const { return m_counted; }
  void swap(xrcptr& o) noexcept { std::swap(m_p, o.m_p); std::swap(m_counted, o.m_counted); }

 private:
  static bool isRefCountable(xobject* p);
  xobject* m_p;
  bool m_counted;
};
