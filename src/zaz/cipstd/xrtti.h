// Run-time type descriptors and the process-wide type registry.
//
// Descriptors are typed objects of a type that is not reference counted: they
// are built once by their getter, on first use, and live while the library
// is loaded (xkeep.h frees them at its unload). The registry maps a type name to its descriptor; registering a
// second descriptor of the same name replaces the first. The runtime's own
// types (basic types, descriptor meta types, containers, exceptions) are
// registered on the registry's first use, so no static-initialisation order
// matters; other units register theirs from their own start-up function.
//
// Names decide type identity: two descriptors with the same name are the
// same type (equals, isKindOf, the casts of every typed class).
#pragma once

#include "zaz/cipstd/xany.h"
#include "zaz/cipstd/xkeep.h"
#include "zaz/cipstd/xobject.h"
#include "zaz/cipstd/xstring.h"

class dsDataMap;
class xrttiobject;
class xrttistruct;
class xrttiattr;
class xrttiattrseq;

// Attribute accessor: stores the attribute of the object in out.
typedef void (*xrttiGetter)(xany& out, xobject* object);
// Sequence functions.
typedef xint (*xrttiSeqCount)(xobject* sequence);
typedef void (*xrttiSeqElement)(xany& out, xobject* sequence, xint index);
// Dictionary functions (slot indexes, see xdict.h).
typedef xint (*xrttiDictCount)(xobject* dictionary);
typedef bool (*xrttiDictGet)(xobject* dictionary, const char* key, xany& out);
typedef bool (*xrttiDictKeyAt)(xobject* dictionary, xint slot, xstring& out);
typedef bool (*xrttiDictValueAt)(xobject* dictionary, xint slot, xany& out);

// Base of every descriptor.
class xrtti : public virtual xobject, public xkept {
 public:
  xrtti* _type() const override;
  void* _castTo(const xrtti* type) override;

  xstring name() const { return m_name; }
  const xstring& nameRef() const { return m_name; }
  // Same descriptor, or equal names.
  virtual bool equals(const xrtti* other) const;
  // "any", or equals.
  virtual bool isKindOf(const xrtti* other) const;
  // Whether objects of this type are reference counted (object types only).
  virtual bool isRefCounted() const { return false; }
  // Property map: an untyped value under a key text (byte-wise order).
  void setProperty(const char* key, void* value);
  void* getProperty(const char* key);

  // The registry. registerType replaces a descriptor of the same name.
  static void registerType(xrtti* type);
  static xrtti* findType(const char* name);

  static xrttistruct* _rtti();  // meta descriptor "xrtti"

 protected:
  xrtti() = default;
  ~xrtti() override;
  void setName(const char* name) { m_name.assignNarrow(name); }

 private:
  xstring m_name;
  dsDataMap* m_props = nullptr;
};

// Name comparison as the descriptors do it (wide when the first holds its
// wide form, otherwise multibyte).
bool xrttiNamesEqual(const xstring& a, const xstring& b);

// The basic types "bool", "int", "real", "string", "any"; also the getter of
// the root object type "object".
class xrttibasic : public xrtti {
 public:
  xrtti* _type() const override;
  void* _castTo(const xrtti* type) override;

  static xrttibasic* boolType();
  static xrttibasic* intType();
  static xrttibasic* realType();
  static xrttibasic* stringType();
  static xrttibasic* anyType();
  static xrttiobject* objectType();

  static xrttistruct* _rtti();
  static xrttibasic* _cast(xobject* o);

  explicit xrttibasic(const char* name) { setName(name); }
};

// Enumeration types: value names by index.
class xrttienum : public xrtti {
 public:
  // The names array stays owned by the caller (static data).
  xrttienum(const char* name, xint count, const char* const* names);
  xrtti* _type() const override;
  void* _castTo(const xrtti* type) override;

  xint count() const { return m_count; }
  // Null string outside 0..count-1.
  xstring nameAt(xint index) const;
  // First equal name (byte-wise), XINT_NULL when none.
  xint indexOf(const char* text) const;

  static xrttistruct* _rtti();
  static xrttienum* _cast(xobject* o);
  static xrttienum* _narrow(xobject* o);

 private:
  xint m_count;
  const char* const* m_names;
};

// Object types: counted flag and bases.
class xrttiobject : public xrtti {
 public:
  xrttiobject() = default;
  xrtti* _type() const override;
  void* _castTo(const xrtti* type) override;

  // The bases array stays owned by the caller (static data).
  void init(const char* name, bool refCounted, xint baseCount, xrttiobject* const* bases);

  bool isRefCounted() const override { return m_refCounted; }
  xint baseCount() const { return m_baseCount; }
  xrttiobject* baseAt(xint index) const;
  // "any", "object", equals, or some base (depth first, in order).
  bool isKindOf(const xrtti* other) const override;

  static xrttistruct* _rtti();
  static xrttiobject* _cast(xobject* o);
  static xrttiobject* _narrow(xobject* o);

 private:
  bool m_refCounted = false;
  xint m_baseCount = 0;
  xrttiobject* const* m_bases = nullptr;
};

// One attribute (or union case): not itself a type.
class xrttiattr : public virtual xobject, public xkept {
 public:
  xrttiattr(const char* name, xrtti* type, bool optional, xrttiGetter getter);
  xrtti* _type() const override;
  void* _castTo(const xrtti* type) override;

  xstring name() const { return m_name; }
  const xstring& nameRef() const { return m_name; }
  xrtti* type() const { return m_type; }
  bool isOptional() const { return m_optional; }
  // The attribute's value in the object.
  xany get(xobject* object) const;
  xany value(xobject* object) const;  // the server types' name for get

  static xrttistruct* _rtti();
  static xrttiattr* _cast(xobject* o);

 private:
  xstring m_name;
  xrtti* m_type;
  bool m_optional;
  xrttiGetter m_getter;
};

// Structures: the descriptors of generated classes and of the exception set.
class xrttistruct : public xrttiobject {
 public:
  xrttistruct() = default;
  xrtti* _type() const override;
  void* _castTo(const xrtti* type) override;

  // The arrays stay owned by the caller (static data).
  void init(const char* name, bool refCounted, xint baseCount, xrttiobject* const* bases,
            xint attrCount, xrttiattr* const* attrs);

  xint attrCount() const { return m_attrCount; }
  xrttiattr* attrAt(xint index) const;
  xrttiattr* attribute(xint index) const { return attrAt(index); }
  // Own attributes first; then, when searchBases, each base (which must be a
  // structure: ciplib::XTypeMismatch otherwise) recursively, first hit wins.
  xrttiattr* findAttr(const char* name, bool searchBases) const;
  xrttiattr* findAttribute(const char* name, bool searchBases) const { return findAttr(name, searchBases); }

  // A new (count 0) attribute sequence: the bases' attributes first when
  // includeBases, then the structure's own, in order.
  static xrttiattrseq* allAttributes(const xrttistruct* structure, bool includeBases);

  static xrttistruct* _rtti();
  static xrttistruct* _cast(xobject* o);
  static xrttistruct* _narrow(xobject* o);

 private:
  xint m_attrCount = 0;
  xrttiattr* const* m_attrs = nullptr;
};

// Array types: a meta descriptor and a cast exist, but no descriptor answers
// it, so no type is an array.
class xrttiarray : public xrttiobject {
 public:
  static xrttistruct* _rtti();
  static xrttiarray* _cast(xobject* o);
};

class xrttisequence : public xrttiobject {
 public:
  xrttisequence() = default;
  xrtti* _type() const override;
  void* _castTo(const xrtti* type) override;

  void init(const char* name, bool refCounted, xrtti* elementType, bool flag,
            xrttiSeqCount count, xrttiSeqElement element);

  xrtti* elementType() const { return m_elementType; }
  bool flag() const { return m_flag; }  // false for every type of the system
  xint count(xobject* sequence) const { return m_count(sequence); }
  xint length(xobject* sequence) const { return count(sequence); }
  xany elementAt(xobject* sequence, xint index) const;
  xany element(xobject* sequence, xint index) const { return elementAt(sequence, index); }

  static xrttistruct* _rtti();
  static xrttisequence* _cast(xobject* o);

 private:
  xrtti* m_elementType = nullptr;
  bool m_flag = false;
  xrttiSeqCount m_count = nullptr;
  xrttiSeqElement m_element = nullptr;
};

class xrttidictionary : public xrttiobject {
 public:
  xrttidictionary() = default;
  xrtti* _type() const override;
  void* _castTo(const xrtti* type) override;

  void init(const char* name, bool refCounted, xrtti* valueType, bool flag, xrttiDictCount count,
            xrttiDictGet get, xrttiDictKeyAt keyAt, xrttiDictValueAt valueAt);

  xrtti* valueType() const { return m_valueType; }
  xrtti* elementType() const { return m_valueType; }
  bool flag() const { return m_flag; }
  // The slot count, not the number of keys.
  xint count(xobject* d) const { return m_count(d); }
  bool get(xobject* d, const char* key, xany& out) const { return m_get(d, key, out); }
  bool find(xobject* d, const char* key, xany& out) const { return get(d, key, out); }
  bool keyAt(xobject* d, xint slot, xstring& out) const { return m_keyAt(d, slot, out); }
  bool valueAt(xobject* d, xint slot, xany& out) const { return m_valueAt(d, slot, out); }

  static xrttistruct* _rtti();
  static xrttidictionary* _cast(xobject* o);

 private:
  xrtti* m_valueType = nullptr;
  bool m_flag = false;
  xrttiDictCount m_count = nullptr;
  xrttiDictGet m_get = nullptr;
  xrttiDictKeyAt m_keyAt = nullptr;
  xrttiDictValueAt m_valueAt = nullptr;
};

class xrttiunion : public xrttiobject {
 public:
  xrttiunion() = default;
  xrtti* _type() const override;
  void* _castTo(const xrtti* type) override;

  // The arrays stay owned by the caller (static data).
  void init(const char* name, bool refCounted, xint baseCount, xrttiobject* const* bases,
            xrttiattr* discriminator, xint caseCount, const xint* labels,
            xrttiattr* const* cases, xrttiattr* defaultCase);

  xrttiattr* discriminator() const { return m_discr; }
  xint caseCount() const { return m_caseCount; }
  xint labelAt(xint index) const;        // XINT_NULL outside the range
  xrttiattr* caseAt(xint index) const;   // null outside the range
  xrttiattr* defaultCase() const { return m_default; }
  // By label: the first equal label, else the default case, else (when
  // searchBases) each base (which must be a union), first hit wins; else null.
  xrttiattr* caseFor(xint label, bool searchBases) const;
  // By tagged value: unset gives XINT_UNSET, null XINT_NULL, int and
  // enumeration values their number; any other kind has no case.
  xrttiattr* caseForValue(const xany& value, bool searchBases) const;
  // The server types name the two the other way round; both forms work.
  xrttiattr* caseFor(const xany& value, bool searchBases) const { return caseForValue(value, searchBases); }
  xrttiattr* caseForValue(xint label, bool searchBases) const { return caseFor(label, searchBases); }

  static xrttistruct* _rtti();
  static xrttiunion* _cast(xobject* o);
  static xrttiunion* _narrow(xobject* o);

 private:
  xrttiattr* m_discr = nullptr;
  xint m_caseCount = 0;
  const xint* m_labels = nullptr;
  xrttiattr* const* m_cases = nullptr;
  xrttiattr* m_default = nullptr;
};

// The standard unchecked and checked casts of a typed class T with a static
// T::_rtti(): null and the unset marker pass unchanged; otherwise the
// object's _castTo; the checked form raises ciplib::XTypeMismatch naming T.
template <class T>
inline T* xcastTo(xobject* o) {
  if (xisAbsent(o)) return xabsentAs<T>(o);
  return static_cast<T*>(o->_castTo(T::_rtti()));
}
[[noreturn]] void xraiseNarrowFailed(xobject* object, const xrtti* type);
template <class T>
inline T* xnarrowTo(xobject* o) {
  T* r = xcastTo<T>(o);
  if (r == nullptr && o != nullptr) xraiseNarrowFailed(o, T::_rtti());
  return r;
}

// The _castTo of a typed class T whose next class up is Base: T's own
// descriptor (or one of the same name) gives the T view, anything else is
// asked of Base.
template <class T, class Base>
inline void* xcastChain(T* self, const xrtti* type) {
  if (type != nullptr && type->equals(T::_rtti())) return static_cast<void*>(self);
  return self->Base::_castTo(type);
}

// Registers the runtime's own descriptors (idempotent; runs on the registry's
// first use anyway).
void xrttiRegisterRuntimeTypes();
