// What the generated server types are made of, besides the typed-object
// runtime: the descriptor cache every getter uses, the cast chain, the
// accessors and serialization setters, the live-object count, and the
// registration helpers. Code written by tools/stgen.py includes this header;
// nothing else needs it except tests.
//
// Objects pass through the serialization handlers as their xobject part (the
// factories answer `static_cast<xobject*>(new T_i)`); a setter finds the
// implementation part that declares its attribute with dynamic_cast, since
// every base of a generated class is virtual.
//
// Descriptors are built on first use under one recursive lock and live
// while the library is loaded (xkeep.h). A getter reached again while its own descriptor is
// being built (types refer to each other in cycles) answers the descriptor
// not yet initialised, on the building thread only; other threads wait for
// the finished one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <typeinfo>

#include "basictk/baselib/ziz_strbuf.h"
#include "zaz/cipsoap/zazsoaptypehandler.h"
#include "zaz/cipstd/xany.h"
#include "zaz/cipstd/xdict.h"
#include "zaz/cipstd/xexception.h"
#include "zaz/cipstd/xobject.h"
#include "zaz/cipstd/xrtti.h"
#include "zaz/cipstd/xseq.h"
#include "zaz/cipstd/xstring.h"

// Live generated objects and containers (counted once per object, by its
// root class). Tests check that it comes back to where it was.
std::atomic<int64_t>& stLiveCounter();
inline int64_t stLiveObjects() { return stLiveCounter().load(std::memory_order_relaxed); }

// Counts the object it is part of; the root class of every generated
// hierarchy holds one, so an object counts once however deep its type is.
class stLive {
 public:
  stLive() { stLiveCounter().fetch_add(1, std::memory_order_relaxed); }
  ~stLive() { stLiveCounter().fetch_sub(1, std::memory_order_relaxed); }
  stLive(const stLive&) = delete;
  stLive& operator=(const stLive&) = delete;
};

// The cache of one descriptor. Constant-initialised, so a namespace-scope
// cache is ready before any code runs.
template <class D>
struct stDescCache {
  std::atomic<D*> ready{nullptr};
  D* building = nullptr;  // set while the build runs (under the lock)
};

// Runs fn(descriptor) once for the cache, under the descriptor lock.
void stDescriptorLock();
void stDescriptorUnlock();
template <class D>
D* stBuildDescriptor(stDescCache<D>& cache, void (*fill)(D*)) {
  stDescriptorLock();
  D* d = cache.ready.load(std::memory_order_acquire);
  if (d == nullptr) {
    if (cache.building != nullptr) {
      d = cache.building;  // reached again during our own build
    } else {
      d = new D;
      cache.building = d;
      fill(d);
      cache.ready.store(d, std::memory_order_release);
    }
  }
  stDescriptorUnlock();
  return d;
}
template <class D>
inline D* stDescriptor(stDescCache<D>& cache, void (*fill)(D*)) {
  D* d = cache.ready.load(std::memory_order_acquire);
  return d != nullptr ? d : stBuildDescriptor(cache, fill);
}

// The virtual cast of a generated structure T with its ancestors (nearest
// first): identity first, then equal names (a second descriptor of an
// ancestor's name answers that ancestor's view), then "object".
template <class Self, class... Ancestors>
void* stCastTo(Self* self, const xrtti* type) {
  if (type == nullptr) return nullptr;
  void* r = nullptr;
  (void)(... || (type == Ancestors::_rtti() && (r = static_cast<Ancestors*>(self), true)));
  if (r == nullptr && type == Self::_rtti()) r = static_cast<Self*>(self);
  if (r != nullptr) return r;
  (void)(... || (type->equals(Ancestors::_rtti()) && (r = static_cast<Ancestors*>(self), true)));
  if (r == nullptr && type->equals(Self::_rtti())) r = static_cast<Self*>(self);
  if (r == nullptr && type->equals(xrttibasic::objectType())) r = static_cast<xobject*>(self);
  return r;
}

// The implementation part Impl of an object made by a factory.
[[noreturn]] void stImplMismatch(xobject* object, const xrtti* type);
// The classes derive virtually, so the cast is a dynamic_cast; but where
// the Impl part lies from the object part is fixed by the most-derived
// class. Each thread keeps the last class seen and that distance, so a
// decoded object pays one dynamic_cast per class rather than one per field.
template <class Impl>
inline Impl* stImpl(void* raw) {
  xobject* o = static_cast<xobject*>(raw);
  struct Seen {
    const std::type_info* type = nullptr;
    std::ptrdiff_t offset = 0;
  };
  thread_local Seen seen;
  const std::type_info* type = o != nullptr ? &typeid(*o) : nullptr;
  if (type != nullptr && type == seen.type)
    return reinterpret_cast<Impl*>(reinterpret_cast<char*>(o) + seen.offset);
  Impl* p = dynamic_cast<Impl*>(o);
  if (p == nullptr) stImplMismatch(o, Impl::_rtti());
  seen = {type, reinterpret_cast<char*>(p) - reinterpret_cast<char*>(o)};
  return p;
}

// Accessors: the attribute value into a tagged value (the in-band marks of
// the member become unset and null).
inline void stPut(xany& out, xint v) { out.assignInt(v); }
inline void stPut(xany& out, xbool v) { out.assignBool(v); }
inline void stPut(xany& out, xreal v) { out.assignReal(v); }
inline void stPut(xany& out, const xstring& v) { out.assignString(v); }
template <class E>
inline void stPut(xany& out, const xptr<E>& v) { out.assignObject(v.get()); }

// Serialization setters: a tagged value converted for an attribute setter.
// A value of a kind the member does not take raises ciplib::XTypeMismatch
// (the tagged value's converters), which ends decoding with the reader's
// error rather than the host.
inline xint stToInt(const xany& v) { return v.toInt(); }
inline xbool stToBool(const xany& v) { return v.toBool(); }
inline xreal stToReal(const xany& v) { return v.toReal(); }
inline xstring stToString(const xany& v) { return v.toString(); }
// Narrow text of a string value for the narrow setters; null for the null
// string. The text lives as long as the string.
inline const char* stNarrow(const xstring& s) { return s.isNull() ? nullptr : s.narrowText(); }
// A string value for the member a narrow setter fills: the string itself
// when it holds multibyte text (the member shares its buffer), else a new
// string of its narrow text, null when it has none, as the narrow setter
// would store it.
inline xstring stNarrowed(xstring s) {
  if (s.isNull() || s.rep()->kind() == zizStrBuf::kNarrow) return s;
  return xstring(s.narrowText());
}
// An object value narrowed to E; false for the unset-object marker, which
// the setter then leaves alone (the attribute keeps its value). A value that
// holds no object (an int where a stringdict belongs) is refused naming E.
[[noreturn]] void stRaiseNotObject(const xrtti* type, const xany& v);
template <class E>
inline bool stToObject(const xany& v, xptr<E>& out) {
  if (v.kind() != xany::kObject && v.kind() != xany::kNull && v.kind() != xany::kUnset)
    stRaiseNotObject(E::_rtti(), v);
  xobject* o = v.toObject();
  if (xisUnset(o)) return false;
  out = E::_narrow(o);
  return true;
}

// The same converters for modules whose messages end decoding with the
// serializer's exception (zazXMLSerializationException, thrown by pointer)
// when a value is of a kind the member does not take.
[[noreturn]] void stRaiseWrongKind(const char* expected, const xany& v);
inline bool stIsPlain(const xany& v) { return v.kind() == xany::kUnset || v.kind() == xany::kNull; }
inline xint stDecodeInt(const xany& v) {
  if (!stIsPlain(v) && v.kind() != xany::kInt && v.kind() != xany::kEnum) stRaiseWrongKind("int", v);
  return v.toInt();
}
inline xbool stDecodeBool(const xany& v) {
  if (!stIsPlain(v) && v.kind() != xany::kBool) stRaiseWrongKind("bool", v);
  return v.toBool();
}
inline xreal stDecodeReal(const xany& v) {
  if (!stIsPlain(v) && v.kind() != xany::kReal) stRaiseWrongKind("real", v);
  return v.toReal();
}
inline xstring stDecodeString(const xany& v) {
  if (!stIsPlain(v) && v.kind() != xany::kString) stRaiseWrongKind("string", v);
  return v.toString();
}
template <class E>
inline bool stDecodeObject(const xany& v, xptr<E>& out) {
  if (!stIsPlain(v) && v.kind() != xany::kObject) stRaiseWrongKind(E::_rtti()->nameRef().narrowText(), v);
  return stToObject(v, out);
}
// A decoded union discriminator that selects none of the union's cases.
[[noreturn]] void stRaiseNoCase(const xrtti* type, xint label);
// Whether the descriptor bears the name (compared as the descriptors do:
// wide when the descriptor's name holds its wide form).
bool stNameIs(const xrtti* type, const char* name);

// The computed flags of a dependency type word: true for one of the special
// values, or for a positive word that has a bit of the mask.
struct stDepFlagRule {
  xint mask;
  xint special[2];  // 0: none
};
inline xbool stDependencyFlag(xint depType, const stDepFlagRule& rule) {
  if (depType > 0) return (depType & rule.mask) != 0 ? 1 : 0;
  if (depType == 0) return 0;
  return (depType == rule.special[0] || depType == rule.special[1]) ? 1 : 0;
}
// The rules of the nine flags, in the attribute order of the dependency types.
struct stDepFlagRules {
  stDepFlagRule required, dummy, instDummy, member, bomMember, suppressed, unplaced, generic, interchange;
};
// Defines the nine computed getters of a dependency implementation class
// (whose stored word is m_DepType) from a stDepFlagRules.
#define ST_DEPENDENCY_FLAG_GETTERS(Impl, rules)                                                            \
  xbool Impl::IsRequiredDependency() const { return stDependencyFlag(m_DepType, (rules).required); }       \
  xbool Impl::IsDummyDependency() const { return stDependencyFlag(m_DepType, (rules).dummy); }             \
  xbool Impl::IsInstDummyDependency() const { return stDependencyFlag(m_DepType, (rules).instDummy); }     \
  xbool Impl::IsMemberDependency() const { return stDependencyFlag(m_DepType, (rules).member); }           \
  xbool Impl::IsBOMMemberDependency() const { return stDependencyFlag(m_DepType, (rules).bomMember); }     \
  xbool Impl::IsSuppressed() const { return stDependencyFlag(m_DepType, (rules).suppressed); }             \
  xbool Impl::IsUnplaced() const { return stDependencyFlag(m_DepType, (rules).unplaced); }                 \
  xbool Impl::IsGeneric() const { return stDependencyFlag(m_DepType, (rules).generic); }                   \
  xbool Impl::IsInterchange() const { return stDependencyFlag(m_DepType, (rules).interchange); }

// Factory and holder parts of the serialization handlers. A structure's
// factory gives the object without a hold and the holder attaches it; a
// container's factory gives it with one hold, which the holder takes over.
void stWrapAttach(xrcptr& out, void* raw);
void stWrapAdopt(xrcptr& out, void* raw);
