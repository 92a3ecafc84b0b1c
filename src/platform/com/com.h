// The com layer: our own declarations of the component-object calls that
// the browser control and its containers use, kept in this process.
//
// Class ids and their "{...}" text, result codes, counted interfaces,
// class objects found by class id or program id through the registry
// layer (the library registered under "CLSID\{id}\InprocServer32" is
// loaded with dlopen and asked through its DllGetClassObject), 16-bit
// strings and variants with their coercions, dispatch by name over a
// member table, property bags of a page's PARAM values, type-library and
// category registration as registry keys, and the container-side
// interfaces (client site, service provider, web browser, document,
// command target, view object).
//
// Interfaces are C++ classes of pure virtual functions; an object hands
// out an interface through QueryInterface, which adds a reference. Objects
// are built on ComObject (below), which answers the queries and keeps the
// count for the interfaces it lists. All calls may come from any thread;
// objects themselves follow the apartment rule of their container (one
// thread).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/win32/win32.h"

// ---- Result codes -----------------------------------------------------------
using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006);
constexpr HRESULT DISP_E_NONAMEDARGS = static_cast<HRESULT>(0x80020007);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009);
constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000A);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000E);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3);
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9);
constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201);
constexpr HRESULT OLECMDERR_E_NOTSUPPORTED = static_cast<HRESULT>(0x80040100);
constexpr HRESULT TYPE_E_REGISTRYACCESS = static_cast<HRESULT>(0x8002801C);
// Downloads and page loads (the urlmon layer's bindings, the browser control).
constexpr HRESULT INET_E_INVALID_URL = static_cast<HRESULT>(0x800C0002);
constexpr HRESULT INET_E_CANNOT_CONNECT = static_cast<HRESULT>(0x800C0004);
constexpr HRESULT INET_E_RESOURCE_NOT_FOUND = static_cast<HRESULT>(0x800C0005);
constexpr HRESULT INET_E_DOWNLOAD_FAILURE = static_cast<HRESULT>(0x800C0008);
constexpr HRESULT INET_E_CONNECTION_TIMEOUT = static_cast<HRESULT>(0x800C000B);
constexpr HRESULT INET_E_UNKNOWN_PROTOCOL = static_cast<HRESULT>(0x800C000D);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
// A registry layer status as a result code (0 stays S_OK).
HRESULT com_hresult_from_registry(int status);

// ---- Class ids --------------------------------------------------------------
// A literal type: every id of the code is a constant made at compile time
// by com_guid, so no id waits for another file's initialisers.
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
  friend constexpr bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;
using CATID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

constexpr GUID GUID_NULL{};

namespace com_detail {
constexpr int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Declared only, and not constexpr: com_guid reaching it makes a malformed
// text a compile error that names it.
void com_guid_malformed_text();
}  // namespace com_detail

// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", with or without braces,
// hexadecimal digits of either case. False (and *out untouched) otherwise,
// and for a null text or out. Reads at most 39 characters of the text.
constexpr bool com_guid_from_string(const char* text, GUID* out) {
  if (!text || !out) return false;
  size_t len = 0;
  while (len < 39 && text[len]) ++len;
  size_t at = 0;
  if (len == 38) {
    if (text[0] != '{' || text[37] != '}') return false;
    at = 1;
  } else if (len != 36) {
    return false;
  }
  // The digits in order, two a byte: Data1 (4 bytes), Data2, Data3 (2 each), Data4 (8).
  uint8_t bytes[16] = {};
  size_t n = 0;
  for (size_t i = 0; i < 36; ++i) {
    char c = text[at + i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
      continue;
    }
    int d = com_detail::hex_digit(c);
    if (d < 0) return false;
    bytes[n / 2] = static_cast<uint8_t>((bytes[n / 2] << 4) | d);
    ++n;
  }
  GUID g{};
  g.Data1 = (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
            (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
  g.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  g.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
  *out = g;
  return true;
}
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in capitals.
std::string com_guid_to_string(const GUID& id);
// The same without braces.
std::string com_guid_to_bare_string(const GUID& id);
// The id of a constant text, made at compile time (texts read at run time
// go through com_guid_from_string). A malformed text does not compile.
consteval GUID com_guid(const char* text) {
  GUID g{};
  if (!com_guid_from_string(text, &g)) com_detail::com_guid_malformed_text();
  return g;
}

// ---- Counted interfaces -----------------------------------------------------
class IUnknown {
 public:
  // OUT *object: the interface with one reference added, null on failure.
  // S_OK or E_NOINTERFACE (E_POINTER for a null out pointer).
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  // Answers the remaining count; the object goes when it reaches 0.
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

inline constexpr IID IID_IUnknown = com_guid("{00000000-0000-0000-C000-000000000046}");
inline constexpr IID IID_IClassFactory = com_guid("{00000001-0000-0000-C000-000000000046}");
inline constexpr IID IID_IDispatch = com_guid("{00020400-0000-0000-C000-000000000046}");

// A counted reference: Release on reset and destruction. Adopting a raw
// pointer takes over the reference the caller holds (as QueryInterface
// gives); attach(p) adds one of its own.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ~ComPtr() { reset(); }
  ComPtr& operator=(ComPtr o) {
    std::swap(p_, o.p_);
    return *this;
  }
  static ComPtr adopt(T* p) {
    ComPtr r;
    r.p_ = p;
    return r;
  }
  static ComPtr attach(T* p) {
    if (p) p->AddRef();
    return adopt(p);
  }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For calls that fill an out pointer: releases the present one first.
  T** out() {
    reset();
    return &p_;
  }
  void** out_void() { return reinterpret_cast<void**>(out()); }
  // Queries another interface of the same object; empty when it has none.
  template <class U>
  ComPtr<U> query(REFIID iid) const {
    ComPtr<U> r;
    if (p_) p_->QueryInterface(iid, r.out_void());
    return r;
  }

 private:
  T* p_ = nullptr;
};

// A thread-safe reference count for objects that implement IUnknown.
class ComRefCount {
 public:
  uint32_t add() { return ++count_; }
  uint32_t release() { return --count_; }
  uint32_t value() const { return count_.load(); }

 private:
  std::atomic<uint32_t> count_{1};  // the creator's reference
};

// ---- Objects ------------------------------------------------------------------
// What a query may ask of an interface class: its id and the interface it
// extends, given by one specialisation next to each interface. A class
// that implements one interface for others to build on (a part, a base
// of default answers) names it as its com_interface instead.
template <class I>
struct ComInterface;
template <class Base, const IID& Id>
struct ComExtends {
  using base = Base;
  static constexpr const IID& iid = Id;
};
template <>
struct ComInterface<IUnknown> {
  static constexpr const IID& iid = IID_IUnknown;
};

namespace com_detail {
// p as the interface iid names, when that is I or one of I's bases.
template <class I>
void* match_interface(REFIID iid, I* p) {
  if constexpr (std::is_same_v<I, IUnknown>) {
    return iid == IID_IUnknown ? p : nullptr;
  } else if constexpr (requires { typename I::com_interface; }) {
    return match_interface<typename I::com_interface>(iid, p);
  } else {
    if (iid == ComInterface<I>::iid) return p;
    return match_interface<typename ComInterface<I>::base>(iid, p);
  }
}
}  // namespace com_detail

// The first of one object's interfaces (in the order given) that is, or
// extends, the interface iid names, as that interface; null when none.
// IID_IUnknown answers the first one's IUnknown, whichever interface was
// asked: an object's identity is one pointer.
template <class First, class... Rest>
void* com_find_interface(REFIID iid, First* first, Rest*... rest) {
  if (iid == IID_IUnknown) return static_cast<IUnknown*>(first);
  void* found = com_detail::match_interface(iid, first);
  ((found = found ? found : com_detail::match_interface(iid, rest)), ...);
  return found;
}

// QueryInterface over one object's interfaces: the found one with a
// reference (taken through the first; an object's interfaces share one
// count), E_NOINTERFACE with *out null when none, E_POINTER for null out.
template <class First, class... Rest>
HRESULT com_query_interfaces(REFIID iid, void** out, First* first, Rest*... rest) {
  if (!out) return E_POINTER;
  *out = com_find_interface(iid, first, rest...);
  if (!*out) return E_NOINTERFACE;
  first->AddRef();
  return S_OK;
}

// The answer to a query an object refuses before asking its interfaces:
// E_NOINTERFACE with *out null (E_POINTER for a null out, as any query).
inline HRESULT com_no_interface(void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return E_NOINTERFACE;
}

// The listed interfaces of one object and the QueryInterface over them
// and their bases; the deriving class keeps the count.
template <class... Interfaces>
class ComInterfaces : public Interfaces... {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    return com_query_interfaces(iid, out, static_cast<Interfaces*>(this)...);
  }

 protected:
  ~ComInterfaces() = default;
};

// An object on the heap that implements the listed interfaces: queries
// answer them and their bases, the count is atomic and starts at 1 (the
// creator's reference), and the last Release deletes the object. A class
// that answers more (an id known at run time, another object's interface)
// overrides QueryInterface and hands the rest to this one.
template <class... Interfaces>
class ComObject : public ComInterfaces<Interfaces...> {
 public:
  uint32_t AddRef() override { return refs_.add(); }
  uint32_t Release() override {
    const uint32_t left = refs_.release();
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

 private:
  ComRefCount refs_;
};

// The same for an object whose owner keeps it longer than any reference
// to it (a class object kept for the process in a table): the count never
// moves and no Release deletes it.
template <class... Interfaces>
class ComUncountedObject : public ComInterfaces<Interfaces...> {
 public:
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }

 protected:
  ~ComUncountedObject() = default;
};

// One interface of an object that keeps its interfaces as members (where
// two of them have methods of one name that must answer differently):
// queries and the count are the owner's, so the object has one identity
// and one count. The owner has QueryInterface, AddRef and Release of its
// own and answers over its parts with com_query_interfaces.
template <class Owner, class I>
class ComPart : public I {
 public:
  using com_interface = I;
  explicit ComPart(Owner* owner) : owner_(owner) {}
  HRESULT QueryInterface(REFIID iid, void** out) override { return owner_->QueryInterface(iid, out); }
  uint32_t AddRef() override { return owner_->AddRef(); }
  uint32_t Release() override { return owner_->Release(); }

 protected:
  ~ComPart() = default;
  Owner& owner() const { return *owner_; }

 private:
  Owner* owner_;
};

// ---- Class objects ----------------------------------------------------------
class IClassFactory : public IUnknown {
 public:
  // OUT *object: a new object's interface, null on failure. An outer
  // object answers CLASS_E_NOAGGREGATION (none of our classes aggregate).
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};
template <>
struct ComInterface<IClassFactory> : ComExtends<IUnknown, IID_IClassFactory> {};

// The exports of an in-process server library.
using ComDllGetClassObject = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
using ComDllCanUnloadNow = HRESULT (*)();

// The class object of a registered class: reads the library path under
// "CLSID\{id}\InprocServer32" of the classes root, loads it (once per
// process) and asks its DllGetClassObject. REGDB_E_CLASSNOTREG without
// the key or path, CO_E_DLLNOTFOUND when the library does not load,
// CO_E_ERRORINDLL without the export, else the export's answer. A path
// naming the running program asks the program's own exports.
HRESULT com_get_class_object(REFCLSID clsid, REFIID iid, void** object);
// Class object, then CreateInstance.
HRESULT com_create_instance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** object);
// "<progid>\CLSID" of the classes root. CO_E_CLASSSTRING when absent or
// not a class id.
HRESULT com_clsid_from_progid(const char* progid, CLSID* out);
// Unloads every loaded library whose DllCanUnloadNow answers S_OK; a
// library that refuses stays. Answers how many stay loaded.
int com_free_unused_libraries();

// ---- 16-bit strings ---------------------------------------------------------
// A BSTR points at 16-bit characters preceded by their byte count and
// followed by a zero; null is the empty string. Freed by com_bstr_free only.
using OLECHAR = char16_t;
using BSTR = OLECHAR*;

BSTR com_bstr_alloc(const OLECHAR* text);                 // null gives null
BSTR com_bstr_alloc_len(const OLECHAR* text, size_t len);  // text may be null: zeros
void com_bstr_free(BSTR text);
size_t com_bstr_len(BSTR text);  // characters; 0 for null
// Narrow text in the process's code set (wchar16_to_narrow), and back.
BSTR com_bstr_from_narrow(const char* text);
std::string com_narrow_from_bstr(const OLECHAR* text, size_t len);
std::string com_narrow_from_bstr(BSTR text);

// ---- Variants -----------------------------------------------------------------
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R4 = 4;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_DISPATCH = 9;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_VARIANT = 12;  // a member that takes any variant
constexpr VARTYPE VT_UNKNOWN = 13;

class IDispatch;

struct VARIANT {
  VARTYPE vt;
  union {
    int16_t iVal;
    int32_t lVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
  };
};

void com_variant_init(VARIANT* v);  // VT_EMPTY
// Frees a held string, releases a held interface; leaves VT_EMPTY.
HRESULT com_variant_clear(VARIANT* v);
// dst is cleared first; strings are copied, interfaces add a reference.
HRESULT com_variant_copy(VARIANT* dst, const VARIANT* src);
// Converts src to the type vt into dst (which is cleared first; dst may
// be src). Numbers convert among themselves with a range check
// (DISP_E_OVERFLOW) and rounding half to even for integers; booleans are
// -1 and 0 as numbers and any non-zero number is true; a string converts
// to a number when it holds one whole number in the C locale, to a boolean
// when it is "true" or "false" in any case or a number; numbers become
// their decimal text, booleans "True" and "False"; empty converts to 0,
// false and the empty string. Anything else DISP_E_TYPEMISMATCH.
HRESULT com_variant_change_type(VARIANT* dst, const VARIANT* src, VARTYPE vt);

// Small constructors; the string forms allocate a BSTR the variant owns.
VARIANT com_variant_i2(int16_t v);
VARIANT com_variant_i4(int32_t v);
VARIANT com_variant_bool(bool v);
VARIANT com_variant_r8(double v);
VARIANT com_variant_str(const char* narrow);

// ---- Dispatch -----------------------------------------------------------------
using DISPID = int32_t;
using LCID = uint32_t;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DISPID DISPID_ABOUTBOX = -552;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_NEUTRAL = 0;

constexpr uint16_t DISPATCH_METHOD = 1;
constexpr uint16_t DISPATCH_PROPERTYGET = 2;
constexpr uint16_t DISPATCH_PROPERTYPUT = 4;

// Arguments run from the last to the first, as in every dispatch call.
struct DISPPARAMS {
  VARIANT* rgvarg;
  DISPID* rgdispidNamedArgs;
  uint32_t cArgs;
  uint32_t cNamedArgs;
};

class IDispatch : public IUnknown {
 public:
  // One id per name; unknown names give DISPID_UNKNOWN and
  // DISP_E_UNKNOWNNAME.
  virtual HRESULT GetIDsOfNames(REFIID iid, const OLECHAR* const* names, uint32_t count, LCID lcid,
                                DISPID* ids) = 0;
  // OUT *result (may be null): the answer, VT_EMPTY for none. OUT *arg_err
  // (may be null): the index of a mismatching argument.
  virtual HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                         VARIANT* result, uint32_t* arg_err) = 0;

 protected:
  ~IDispatch() = default;
};
template <>
struct ComInterface<IDispatch> : ComExtends<IUnknown, IID_IDispatch> {};

// One member of a dispatch table: a method, or a property (get and put).
enum class ComDispKind { Method, Property };
struct ComDispMember {
  DISPID id;
  const char* name;
  ComDispKind kind;
  VARTYPE result;       // VT_EMPTY for none; a property's type
  VARTYPE params[4];    // a method's parameter types, in order
  uint32_t param_count;
  const char* param_names[4];
};
struct ComDispTable {
  const ComDispMember* members;
  size_t count;
};

// The member of a name, compared without regard to ASCII case; null when
// none.
const ComDispMember* com_disp_find_name(const ComDispTable& table, const OLECHAR* name);
const ComDispMember* com_disp_find_id(const ComDispTable& table, DISPID id);
HRESULT com_disp_get_ids(const ComDispTable& table, const OLECHAR* const* names, uint32_t count,
                         DISPID* ids);
// Checks a call against its member and converts its arguments into args
// (in the member's order, each of its declared type): unknown id
// DISP_E_MEMBERNOTFOUND, a kind of call the member has not
// DISP_E_MEMBERNOTFOUND, named arguments other than the put value
// DISP_E_NONAMEDARGS, another count DISP_E_BADPARAMCOUNT, an argument
// that does not convert DISP_E_TYPEMISMATCH with *arg_err its index in
// rgvarg. A property get takes none, a put one. OUT *member on success;
// args holds up to 4 converted arguments the caller clears.
HRESULT com_disp_prepare(const ComDispTable& table, DISPID id, uint16_t flags,
                         const DISPPARAMS* params, const ComDispMember** member, VARIANT args[4],
                         uint32_t* arg_err);
// Calls a dispatch interface by name with the given arguments (first to
// last). OUT *result (may be null).
HRESULT com_disp_call(IDispatch* object, const char* name, uint16_t flags, const VARIANT* args,
                      uint32_t count, VARIANT* result);

// ---- Property bags ------------------------------------------------------------
class IErrorLog;
class IPropertyBag : public IUnknown {
 public:
  // Reads the value of a name into *value; a VT_EMPTY *value takes the
  // stored type, another type asks for a conversion. E_INVALIDARG for an
  // absent name, a conversion's failure otherwise.
  virtual HRESULT Read(const OLECHAR* name, VARIANT* value, IErrorLog* log) = 0;
  virtual HRESULT Write(const OLECHAR* name, VARIANT* value) = 0;

 protected:
  ~IPropertyBag() = default;
};
inline constexpr IID IID_IPropertyBag = com_guid("{55272A00-42CB-11CE-8135-00AA004BB851}");
template <>
struct ComInterface<IPropertyBag> : ComExtends<IUnknown, IID_IPropertyBag> {};

class IPersistPropertyBag : public IUnknown {
 public:
  virtual HRESULT InitNew() = 0;
  virtual HRESULT Load(IPropertyBag* bag, IErrorLog* log) = 0;
  virtual HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) = 0;

 protected:
  ~IPersistPropertyBag() = default;
};
inline constexpr IID IID_IPersistPropertyBag = com_guid("{37D84F60-42CB-11CE-8135-00AA004BB851}");
template <>
struct ComInterface<IPersistPropertyBag> : ComExtends<IUnknown, IID_IPersistPropertyBag> {};

// ---- Registration as keys -----------------------------------------------------
// "TypeLib\{id}\<major>.<minor>" = name, with "0\linux" = path, "FLAGS",
// "HELPDIR", and each interface under "Interface\{iid}" naming the
// library. Results are registry statuses as result codes.
struct ComTypeLibInfo {
  GUID libid;
  uint16_t major, minor;
  const char* name;       // help text
  const char* help_file;  // may be null
  const char* path;       // the library holding it
  const GUID* interfaces;
  const char* const* interface_names;
  size_t interface_count;
};
HRESULT com_register_typelib(const ComTypeLibInfo& info);
HRESULT com_unregister_typelib(const GUID& libid, uint16_t major, uint16_t minor, LCID lcid);
// "Component Categories\{id}" with the description (cut to 127 characters)
// under the locale's hexadecimal number.
HRESULT com_register_category(const CATID& id, LCID lcid, const char* description);
// "CLSID\{class}\Implemented Categories\{category}".
HRESULT com_register_class_category(REFCLSID clsid, const CATID& category);
HRESULT com_unregister_class_category(REFCLSID clsid, const CATID& category);

// ---- The container side ---------------------------------------------------------
class IOleClientSite : public IUnknown {
 public:
  virtual HRESULT SaveObject() = 0;
  virtual HRESULT ShowObject() = 0;

 protected:
  ~IOleClientSite() = default;
};
inline constexpr IID IID_IOleClientSite = com_guid("{00000118-0000-0000-C000-000000000046}");
template <>
struct ComInterface<IOleClientSite> : ComExtends<IUnknown, IID_IOleClientSite> {};

class IServiceProvider : public IUnknown {
 public:
  // OUT *object: the service's interface, null when it has none.
  virtual HRESULT QueryService(REFGUID service, REFIID iid, void** object) = 0;

 protected:
  ~IServiceProvider() = default;
};
inline constexpr IID IID_IServiceProvider = com_guid("{6D5140C1-7436-11CE-8034-00AA006009FA}");
template <>
struct ComInterface<IServiceProvider> : ComExtends<IUnknown, IID_IServiceProvider> {};

// The hosting browser as the control sees it.
class IWebBrowserApp : public IDispatch {
 public:
  // flags 2: no history entry. frame: a target name such as "_TOP".
  virtual HRESULT Navigate(BSTR url, const VARIANT* flags, const VARIANT* frame,
                           const VARIANT* post_data, const VARIANT* headers) = 0;
  virtual HRESULT put_StatusText(BSTR text) = 0;
  // OUT *text: a new BSTR the caller frees.
  virtual HRESULT get_StatusText(BSTR* text) = 0;
  // OUT *document: the current document, null when none.
  virtual HRESULT get_Document(IDispatch** document) = 0;

 protected:
  ~IWebBrowserApp() = default;
};
inline constexpr IID IID_IWebBrowserApp = com_guid("{0002DF05-0000-0000-C000-000000000046}");
template <>
struct ComInterface<IWebBrowserApp> : ComExtends<IDispatch, IID_IWebBrowserApp> {};
inline constexpr GUID SID_SWebBrowserApp = IID_IWebBrowserApp;

// The document's HTML interface: its script object.
class IHTMLDocument : public IDispatch {
 public:
  virtual HRESULT get_Script(IDispatch** script) = 0;

 protected:
  ~IHTMLDocument() = default;
};
inline constexpr IID IID_IHTMLDocument = com_guid("{626FC520-A41E-11CF-A731-00A0C9082637}");
template <>
struct ComInterface<IHTMLDocument> : ComExtends<IDispatch, IID_IHTMLDocument> {};

struct OLECMD {
  uint32_t cmdID;
  uint32_t cmdf;
};
constexpr uint32_t OLECMDID_STOP = 23;
class IOleCommandTarget : public IUnknown {
 public:
  virtual HRESULT QueryStatus(const GUID* group, uint32_t count, OLECMD* cmds, void* text) = 0;
  virtual HRESULT Exec(const GUID* group, uint32_t id, uint32_t options, VARIANT* in,
                       VARIANT* out) = 0;

 protected:
  ~IOleCommandTarget() = default;
};
inline constexpr IID IID_IOleCommandTarget = com_guid("{B722BCCB-4E68-101B-A2BC-00AA00404770}");
template <>
struct ComInterface<IOleCommandTarget> : ComExtends<IUnknown, IID_IOleCommandTarget> {};

// The control as a document object of its container.
class IOleObject : public IUnknown {
 public:
  virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
  virtual HRESULT GetClientSite(IOleClientSite** site) = 0;
  // In-place activation: the control makes its window in parent at pos.
  virtual HRESULT DoVerb(int32_t verb, IOleClientSite* site, HWND parent, const RECT* pos) = 0;
  // Deactivates: the control's window and children go.
  virtual HRESULT Close(uint32_t save_option) = 0;

 protected:
  ~IOleObject() = default;
};
inline constexpr IID IID_IOleObject = com_guid("{00000112-0000-0000-C000-000000000046}");
template <>
struct ComInterface<IOleObject> : ComExtends<IUnknown, IID_IOleObject> {};
constexpr int32_t OLEIVERB_INPLACEACTIVATE = -5;

struct RECTL {
  int32_t left, top, right, bottom;
};
constexpr uint32_t DVASPECT_CONTENT = 1;
class IViewObject : public IUnknown {
 public:
  // Draws the object's content into hdc within bounds.
  virtual HRESULT Draw(uint32_t aspect, int32_t index, void* aspect_info, void* target_device,
                       uintptr_t target_dc, uintptr_t hdc, const RECTL* bounds,
                       const RECTL* window_bounds) = 0;

 protected:
  ~IViewObject() = default;
};
inline constexpr IID IID_IViewObject = com_guid("{0000010D-0000-0000-C000-000000000046}");
template <>
struct ComInterface<IViewObject> : ComExtends<IUnknown, IID_IViewObject> {};
inline constexpr IID IID_IViewObject2 = com_guid("{00000127-0000-0000-C000-000000000046}");
inline constexpr IID IID_IViewObjectEx = com_guid("{3AF24292-0C96-11CE-A0CF-00AA00600AB8}");

// Blocks a callee allocates for its caller, who frees them.
void* com_task_mem_alloc(size_t size);  // null without memory
void com_task_mem_free(void* block);    // null is ignored

// A counted array of class ids (task memory, freed by the receiver).
struct CAUUID {
  uint32_t cElems;
  GUID* pElems;
};
// The property pages an object names to its container.
class ISpecifyPropertyPages : public IUnknown {
 public:
  // OUT *pages: the pages' class ids (pElems null when there are none).
  virtual HRESULT GetPages(CAUUID* pages) = 0;

 protected:
  ~ISpecifyPropertyPages() = default;
};
inline constexpr IID IID_ISpecifyPropertyPages = com_guid("{B196B28B-BAB4-101A-B69C-00AA00341D07}");
template <>
struct ComInterface<ISpecifyPropertyPages> : ComExtends<IUnknown, IID_ISpecifyPropertyPages> {};
