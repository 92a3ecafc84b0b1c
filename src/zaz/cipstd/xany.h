// The tagged value xany and the in-band marks of the basic value types.
//
// Every basic type reserves a null and an unset value so that a missing value
// survives a trip through a tagged value:
//   xbool  null 0x80, unset 0x81
//   xint   null 0x80000000, unset 0x80000001
//   xreal  null and unset bit patterns (below)
//   text   pointer 1 for the null string, 2 for unset
//   object null, and XOBJ_UNSET for unset
//
// A tagged value owns one hold on a held object and one share of a held
// string; copies add one each. Assignment takes the new value fully before
// it gives back the old one, so self-assignment is safe.
//
// Conversions out of a tagged value accept the kinds listed at each; a value
// of another kind raises ciplib::XTypeMismatch naming the target type (a
// malformed message must not end the process).
#pragma once

#include <bit>
#include <cstdint>
#include <new>

#include "zaz/cipstd/xobject.h"
#include "zaz/cipstd/xstring.h"

class xrtti;
class xrttienum;

inline constexpr xbool XBOOL_NULL = 0x80;
inline constexpr xbool XBOOL_UNSET = 0x81;
inline constexpr xint XINT_NULL = static_cast<xint>(0x80000000u);
inline constexpr xint XINT_UNSET = static_cast<xint>(0x80000001u);
// One unit in the last place above the double nearest 1e126.
inline constexpr uint64_t XREAL_NULL_BITS = 0x5A17A2ECC414A040ull;
// The double nearest 9e125.
inline constexpr uint64_t XREAL_UNSET_BITS = 0x5A1545D516DF5D06ull;
inline constexpr xreal XREAL_NULL = std::bit_cast<xreal>(XREAL_NULL_BITS);
inline constexpr xreal XREAL_UNSET = std::bit_cast<xreal>(XREAL_UNSET_BITS);

// Multibyte text marks where an xstring is expected.
#define XTEXT_NULL (reinterpret_cast<const char*>(uintptr_t(1)))
#define XTEXT_UNSET (reinterpret_cast<const char*>(uintptr_t(2)))

class xany {
 public:
  enum Kind : int32_t {
    kUnset = 0,
    kNull = 1,
    kInt = 2,
    kBool = 3,
    kReal = 4,
    kString = 5,
    kEnum = 6,
    kObject = 7,
  };

  xany() : m_kind(kUnset) {}
  xany(const xany& other);
  xany& operator=(const xany& other);
  ~xany() { dropValue(); }
  // Takes the other's value as it is (its string share or object hold
  // moves, no count changes); the other becomes unset.
  void takeFrom(xany& other);
  // The held string, moved out, and the value becomes unset; for a value of
  // another kind the null string, and the value stays.
  xstring takeString();
  // The held string itself, null for a value of another kind.
  const xstring* heldString() const { return m_kind == kString ? &str() : nullptr; }

  int32_t kind() const { return m_kind; }
  bool isUnset() const { return m_kind == kUnset; }
  bool isNull() const { return m_kind == kNull; }

  // Values that hold nothing need no call (most values a reader clears).
  void setUnset() {
    if (m_kind == kString || m_kind == kObject)
      dropValue();
    else
      m_kind = kUnset;
  }
  void setNull();
  // The type's unset value gives kind 0, its null value kind 1.
  void assignInt(xint v);
  void assignBool(xbool v);
  void assignReal(xreal v);  // compared with the marks by floating equality
  // The null string gives kind 1; any other string (also "") kind 5.
  void assignString(const xstring& s) { assignStringByValue(*this, s); }
  static void assignStringByValue(xany& target, xstring s);
  // Multibyte text: XTEXT_UNSET gives kind 0, null or XTEXT_NULL kind 1.
  void assignText(const char* text);
  void assignEnum(xint value, xrttienum* type);
  // XOBJ_UNSET gives kind 0, null kind 1, anything else kind 7 (attached).
  void assignObject(xobject* object);
  template <class T>
  void assignObject(T* object) { assignObject(xobjectOf(object)); }

  // The descriptor of the held value ("any" for unset and null).
  xrtti* _rtti() const;
  void typeName(xstring& out) const;
  // Null: accepted when optional, else ciplib::XNull. Otherwise the value's
  // descriptor must be of the target kind, else ciplib::XTypeMismatch.
  void checkType(const xrtti* target, bool optional) const;
  void assign(const xrtti* target, bool optional) const { checkType(target, optional); }

  // Raw access for callers that tested the kind.
  xint intValue() const { return m_kind == kEnum ? m_v.e.value : m_v.i; }
  xrttienum* enumType() const { return m_kind == kEnum ? m_v.e.type : nullptr; }

  // Conversions (kind 0 / kind 1 / accepted kinds):
  xint toInt() const;              // XINT_UNSET / XINT_NULL / int, enumeration
  xbool toBool() const;            // XBOOL_UNSET / XBOOL_NULL / bool
  xreal toReal() const;            // XREAL_UNSET / XREAL_NULL / real
  xstring toString() const;        // null string / null string / string (shared)
  const char* toText() const;      // XTEXT_UNSET / XTEXT_NULL / string text
  xobject* toObject() const;       // XOBJ_UNSET / null / object (not attached)

 private:
  void dropValue();
  void copyValueFrom(const xany& other);  // into a value that holds nothing
  [[noreturn]] void raiseMismatch(const char* target) const;
  xstring& str() { return *std::launder(reinterpret_cast<xstring*>(m_v.s)); }
  const xstring& str() const { return *std::launder(reinterpret_cast<const xstring*>(m_v.s)); }

  int32_t m_kind;
  // Whether the held object is reference counted, known while it is alive:
  // an uncounted object may be gone by the time the value is dropped (an
  // exception naming an object that was deleted since), so it is not read
  // then.
  bool m_counted = false;
  union Value {
    xint i;
    xbool b;
    xreal r;
    alignas(xstring) unsigned char s[sizeof(xstring)];
    struct { xint value; xrttienum* type; } e;
    xobject* o;
  } m_v;
};

// A tagged value on a fresh value from an object pointer.
inline xany xanyFromObject(xobject* object) {
  xany a;
  a.assignObject(object);
  return a;
}

// The constant null (kind 1) and unset (kind 0) tagged values.
const xany& xanyNull();
const xany& xanyUnset();
