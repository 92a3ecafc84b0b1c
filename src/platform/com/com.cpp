#include "platform/com/com.h"

#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "platform/registry/registry.h"

void* com_task_mem_alloc(size_t size) { return std::malloc(size ? size : 1); }
void com_task_mem_free(void* block) { std::free(block); }

HRESULT com_hresult_from_registry(int status) {
  if (status == ZREG_OK) return S_OK;
  return static_cast<HRESULT>(0x80070000u | (static_cast<uint32_t>(status) & 0xFFFF));
}

// ---- GUIDs -------------------------------------------------------------------
std::string com_guid_to_bare_string(const GUID& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

std::string com_guid_to_string(const GUID& g) { return "{" + com_guid_to_bare_string(g) + "}"; }

// ---- Class objects ---------------------------------------------------------------
namespace {
struct LoadedLibrary {
  std::string path;
  void* handle;
  ComDllGetClassObject get;
  ComDllCanUnloadNow can_unload;
};
std::mutex& lib_lock() {
  static std::mutex m;
  return m;
}
std::vector<LoadedLibrary>& libraries() {
  static std::vector<LoadedLibrary> v;
  return v;
}

// The default text value of a key below the classes root; false when absent.
bool read_default_text(const std::string& subkey, std::string* out) {
  ZregKey key = 0;
  if (zreg_open_key(ZREG_CLASSES_ROOT, subkey.c_str(), &key) != ZREG_OK) return false;
  char buf[1024];
  size_t size = sizeof buf - 1;
  uint32_t type = 0;
  int rc = zreg_query_value(key, nullptr, &type, buf, &size);
  zreg_close_key(key);
  if (rc != ZREG_OK || (type != ZREG_SZ && type != ZREG_EXPAND_SZ)) return false;
  buf[size] = 0;
  *out = buf;  // stops at the stored terminator
  return true;
}
}  // namespace

HRESULT com_get_class_object(REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  std::string path;
  if (!read_default_text("CLSID\\" + com_guid_to_string(clsid) + "\\InprocServer32", &path) ||
      path.empty())
    return REGDB_E_CLASSNOTREG;
  ComDllGetClassObject get = nullptr;
  {
    std::lock_guard<std::mutex> g(lib_lock());
    for (auto& l : libraries())
      if (l.path == path) get = l.get;
    if (!get) {
      // The running program may itself serve the class (a host that links
      // the server in): its own symbols answer.
      char self[4096];
      ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
      bool is_self = n > 0 && path == std::string(self, static_cast<size_t>(n));
      void* h = is_self ? dlopen(nullptr, RTLD_NOW) : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!h) return CO_E_DLLNOTFOUND;
      auto g2 = reinterpret_cast<ComDllGetClassObject>(dlsym(h, "DllGetClassObject"));
      auto cu = reinterpret_cast<ComDllCanUnloadNow>(dlsym(h, "DllCanUnloadNow"));
      if (!g2) {
        dlclose(h);
        return CO_E_ERRORINDLL;
      }
      libraries().push_back({path, h, g2, cu});
      get = g2;
    }
  }
  return get(clsid, iid, object);
}

HRESULT com_create_instance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  ComPtr<IClassFactory> factory;
  HRESULT hr = com_get_class_object(clsid, IID_IClassFactory, factory.out_void());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(outer, iid, object);
}

HRESULT com_clsid_from_progid(const char* progid, CLSID* out) {
  if (!progid || !out) return E_INVALIDARG;
  std::string text;
  if (!read_default_text(std::string(progid) + "\\CLSID", &text)) return CO_E_CLASSSTRING;
  return com_guid_from_string(text.c_str(), out) ? S_OK : CO_E_CLASSSTRING;
}

int com_free_unused_libraries() {
  std::lock_guard<std::mutex> g(lib_lock());
  auto& v = libraries();
  for (size_t i = 0; i < v.size();) {
    if (v[i].can_unload && v[i].can_unload() == S_OK) {
      dlclose(v[i].handle);
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  return static_cast<int>(v.size());
}

// ---- BSTRs ---------------------------------------------------------------------
// Layout: a 32-bit byte count, the characters, a zero character.
BSTR com_bstr_alloc_len(const OLECHAR* text, size_t len) {
  if (len > (std::numeric_limits<uint32_t>::max() / 2) - 8) return nullptr;
  auto* block = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) + (len + 1) * sizeof(OLECHAR)));
  if (!block) return nullptr;
  block[0] = static_cast<uint32_t>(len * sizeof(OLECHAR));
  BSTR s = reinterpret_cast<BSTR>(block + 1);
  if (text)
    std::memcpy(s, text, len * sizeof(OLECHAR));
  else
    std::memset(s, 0, len * sizeof(OLECHAR));
  s[len] = 0;
  return s;
}

BSTR com_bstr_alloc(const OLECHAR* text) {
  if (!text) return nullptr;
  size_t n = 0;
  while (text[n]) ++n;
  return com_bstr_alloc_len(text, n);
}

void com_bstr_free(BSTR text) {
  if (text) std::free(reinterpret_cast<uint32_t*>(text) - 1);
}

size_t com_bstr_len(BSTR text) {
  if (!text) return 0;
  return reinterpret_cast<uint32_t*>(text)[-1] / sizeof(OLECHAR);
}

BSTR com_bstr_from_narrow(const char* text) {
  const std::u16string wide = wchar16_from_narrow(text ? text : "");
  return com_bstr_alloc_len(wide.data(), wide.size());
}

std::string com_narrow_from_bstr(const OLECHAR* text, size_t len) {
  return text ? wchar16_to_narrow(std::u16string_view(text, len)) : std::string();
}

std::string com_narrow_from_bstr(BSTR text) { return com_narrow_from_bstr(text, com_bstr_len(text)); }

// ---- Variants --------------------------------------------------------------------
void com_variant_init(VARIANT* v) {
  if (!v) return;
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT com_variant_clear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  switch (v->vt) {
    case VT_BSTR:
      com_bstr_free(v->bstrVal);
      break;
    case VT_UNKNOWN:
      if (v->punkVal) v->punkVal->Release();
      break;
    case VT_DISPATCH:
      if (v->pdispVal) v->pdispVal->Release();
      break;
    default:
      break;
  }
  com_variant_init(v);
  return S_OK;
}

HRESULT com_variant_copy(VARIANT* dst, const VARIANT* src) {
  if (!dst || !src) return E_INVALIDARG;
  if (dst == src) return S_OK;
  VARIANT t = *src;
  if (t.vt == VT_BSTR && t.bstrVal) {
    t.bstrVal = com_bstr_alloc_len(src->bstrVal, com_bstr_len(src->bstrVal));
    if (!t.bstrVal) return E_OUTOFMEMORY;
  } else if (t.vt == VT_UNKNOWN && t.punkVal) {
    t.punkVal->AddRef();
  } else if (t.vt == VT_DISPATCH && t.pdispVal) {
    t.pdispVal->AddRef();
  }
  com_variant_clear(dst);
  *dst = t;
  return S_OK;
}

namespace {
bool is_number_type(VARTYPE vt) { return vt == VT_I2 || vt == VT_I4 || vt == VT_R4 || vt == VT_R8; }

double number_of(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    case VT_BOOL: return v.boolVal ? -1.0 : 0.0;
    default: return 0.0;
  }
}

// Whole text as one number in the C locale (strtod honours the locale, so
// the decimal point is checked by hand: digits, one '.', exponent).
bool parse_number(const std::string& s, double* out) {
  size_t i = 0, n = s.size();
  while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
  size_t start = i;
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  bool digits = false;
  while (i < n && s[i] >= '0' && s[i] <= '9') ++i, digits = true;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, digits = true;
  }
  if (!digits) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
    bool ed = false;
    while (j < n && s[j] >= '0' && s[j] <= '9') ++j, ed = true;
    if (!ed) return false;
    i = j;
  }
  size_t end = i;
  while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i != n) return false;
  // Locale-free conversion of the checked span.
  std::string span = s.substr(start, end - start);
  double mant = 0, scale = 1;
  bool neg = false, frac = false;
  size_t k = 0;
  if (span[k] == '+' || span[k] == '-') neg = span[k++] == '-';
  long exp10 = 0;
  for (; k < span.size(); ++k) {
    char c = span[k];
    if (c == '.') {
      frac = true;
    } else if (c == 'e' || c == 'E') {
      exp10 = std::strtol(span.c_str() + k + 1, nullptr, 10);
      break;
    } else {
      mant = mant * 10 + (c - '0');
      if (frac) scale *= 10;
    }
  }
  double v = mant / scale * std::pow(10.0, static_cast<double>(exp10));
  *out = neg ? -v : v;
  return std::isfinite(*out);
}

std::string text_of_number(double d, VARTYPE vt) {
  char buf[64];
  if (vt == VT_R4 || vt == VT_R8)
    std::snprintf(buf, sizeof buf, "%.15g", d);
  else
    std::snprintf(buf, sizeof buf, "%.0f", d);
  return buf;
}

HRESULT set_number(VARIANT* dst, double d, VARTYPE vt) {
  com_variant_init(dst);
  if (vt == VT_R8) {
    dst->vt = VT_R8;
    dst->dblVal = d;
    return S_OK;
  }
  if (vt == VT_R4) {
    if (std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
    dst->vt = VT_R4;
    dst->fltVal = static_cast<float>(d);
    return S_OK;
  }
  double r = std::nearbyint(d);  // half to even under the default rounding mode
  if (vt == VT_I2) {
    if (r < -32768.0 || r > 32767.0) return DISP_E_OVERFLOW;
    dst->vt = VT_I2;
    dst->iVal = static_cast<int16_t>(r);
    return S_OK;
  }
  if (r < -2147483648.0 || r > 2147483647.0) return DISP_E_OVERFLOW;
  dst->vt = VT_I4;
  dst->lVal = static_cast<int32_t>(r);
  return S_OK;
}
}  // namespace

HRESULT com_variant_change_type(VARIANT* dst, const VARIANT* src, VARTYPE vt) {
  if (!dst || !src) return E_INVALIDARG;
  VARIANT s;
  com_variant_init(&s);
  HRESULT hr = com_variant_copy(&s, src);  // dst may be src
  if (FAILED(hr)) return hr;
  VARIANT r;
  com_variant_init(&r);
  hr = S_OK;
  if (vt == VT_VARIANT || vt == s.vt) {
    r = s;
    com_variant_init(&s);
  } else if (is_number_type(vt)) {
    if (is_number_type(s.vt) || s.vt == VT_BOOL) {
      hr = set_number(&r, number_of(s), vt);
    } else if (s.vt == VT_EMPTY) {
      hr = set_number(&r, 0, vt);
    } else if (s.vt == VT_BSTR) {
      double d;
      hr = parse_number(com_narrow_from_bstr(s.bstrVal), &d) ? set_number(&r, d, vt)
                                                             : DISP_E_TYPEMISMATCH;
    } else {
      hr = DISP_E_TYPEMISMATCH;
    }
  } else if (vt == VT_BOOL) {
    r.vt = VT_BOOL;
    if (is_number_type(s.vt)) {
      r.boolVal = number_of(s) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (s.vt == VT_EMPTY) {
      r.boolVal = VARIANT_FALSE;
    } else if (s.vt == VT_BSTR) {
      std::string t = com_narrow_from_bstr(s.bstrVal);
      double d;
      if (strcasecmp(t.c_str(), "true") == 0)
        r.boolVal = VARIANT_TRUE;
      else if (strcasecmp(t.c_str(), "false") == 0)
        r.boolVal = VARIANT_FALSE;
      else if (parse_number(t, &d))
        r.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
      else
        hr = DISP_E_TYPEMISMATCH;
    } else {
      hr = DISP_E_TYPEMISMATCH;
    }
  } else if (vt == VT_BSTR) {
    std::string t;
    if (is_number_type(s.vt))
      t = text_of_number(number_of(s), s.vt);
    else if (s.vt == VT_BOOL)
      t = s.boolVal ? "True" : "False";
    else if (s.vt != VT_EMPTY)
      hr = DISP_E_TYPEMISMATCH;
    if (SUCCEEDED(hr)) {
      r.vt = VT_BSTR;
      r.bstrVal = com_bstr_from_narrow(t.c_str());
      if (!r.bstrVal) hr = E_OUTOFMEMORY;
    }
  } else if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && (s.vt == VT_UNKNOWN || s.vt == VT_DISPATCH)) {
    IUnknown* u = s.vt == VT_UNKNOWN ? s.punkVal : s.pdispVal;
    r.vt = vt;
    if (!u) {
      r.punkVal = nullptr;
    } else if (vt == VT_UNKNOWN) {
      hr = u->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&r.punkVal));
    } else {
      hr = u->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&r.pdispVal));
      if (FAILED(hr)) hr = DISP_E_TYPEMISMATCH;
    }
    if (FAILED(hr)) com_variant_init(&r);
  } else {
    hr = DISP_E_TYPEMISMATCH;
  }
  com_variant_clear(&s);
  if (FAILED(hr)) {
    com_variant_clear(&r);
    return hr;
  }
  com_variant_clear(dst);
  *dst = r;
  return S_OK;
}

VARIANT com_variant_i2(int16_t v) {
  VARIANT r;
  com_variant_init(&r);
  r.vt = VT_I2;
  r.iVal = v;
  return r;
}
VARIANT com_variant_i4(int32_t v) {
  VARIANT r;
  com_variant_init(&r);
  r.vt = VT_I4;
  r.lVal = v;
  return r;
}
VARIANT com_variant_bool(bool v) {
  VARIANT r;
  com_variant_init(&r);
  r.vt = VT_BOOL;
  r.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
  return r;
}
VARIANT com_variant_r8(double v) {
  VARIANT r;
  com_variant_init(&r);
  r.vt = VT_R8;
  r.dblVal = v;
  return r;
}
VARIANT com_variant_str(const char* narrow) {
  VARIANT r;
  com_variant_init(&r);
  r.vt = VT_BSTR;
  r.bstrVal = com_bstr_from_narrow(narrow);
  return r;
}

// ---- Dispatch ---------------------------------------------------------------------
namespace {
bool name_matches(const char* member, const OLECHAR* name) {
  size_t i = 0;
  for (; member[i]; ++i) {
    OLECHAR c = name[i];
    if (c == 0 || c > 0x7F) return false;
    char a = member[i], b = static_cast<char>(c);
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return name[i] == 0;
}
}  // namespace

const ComDispMember* com_disp_find_name(const ComDispTable& table, const OLECHAR* name) {
  if (!name) return nullptr;
  for (size_t i = 0; i < table.count; ++i)
    if (name_matches(table.members[i].name, name)) return &table.members[i];
  return nullptr;
}

const ComDispMember* com_disp_find_id(const ComDispTable& table, DISPID id) {
  for (size_t i = 0; i < table.count; ++i)
    if (table.members[i].id == id) return &table.members[i];
  return nullptr;
}

HRESULT com_disp_get_ids(const ComDispTable& table, const OLECHAR* const* names, uint32_t count,
                         DISPID* ids) {
  if (!names || !ids || count == 0) return E_INVALIDARG;
  // The first name is the member; further names would be its parameters.
  const ComDispMember* m = com_disp_find_name(table, names[0]);
  ids[0] = m ? m->id : DISPID_UNKNOWN;
  HRESULT hr = m ? S_OK : DISP_E_UNKNOWNNAME;
  for (uint32_t i = 1; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    if (m) {
      for (uint32_t p = 0; p < m->param_count; ++p)
        if (m->param_names[p] && name_matches(m->param_names[p], names[i])) ids[i] = static_cast<DISPID>(p);
    }
    if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT com_disp_prepare(const ComDispTable& table, DISPID id, uint16_t flags,
                         const DISPPARAMS* params, const ComDispMember** member, VARIANT args[4],
                         uint32_t* arg_err) {
  for (int i = 0; i < 4; ++i) com_variant_init(&args[i]);
  const ComDispMember* m = com_disp_find_id(table, id);
  if (!m) return DISP_E_MEMBERNOTFOUND;
  uint32_t n = params ? params->cArgs : 0;
  uint32_t named = params ? params->cNamedArgs : 0;
  if (n > 0 && (!params->rgvarg)) return E_INVALIDARG;
  const VARTYPE* types = nullptr;
  uint32_t want = 0;
  VARTYPE put_type = m->result;
  if (m->kind == ComDispKind::Method) {
    if (!(flags & DISPATCH_METHOD) && !((flags & DISPATCH_PROPERTYGET) && m->param_count == 0))
      return DISP_E_MEMBERNOTFOUND;
    if (named) return DISP_E_NONAMEDARGS;
    types = m->params;
    want = m->param_count;
  } else if (flags & DISPATCH_PROPERTYPUT) {
    if (named > 1 || (named == 1 && params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
      return DISP_E_NONAMEDARGS;
    types = &put_type;
    want = 1;
  } else if (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) {
    if (named) return DISP_E_NONAMEDARGS;
    want = 0;
  } else {
    return DISP_E_MEMBERNOTFOUND;
  }
  if (n != want) return DISP_E_BADPARAMCOUNT;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t slot = n - 1 - i;  // arguments arrive last first
    HRESULT hr = com_variant_change_type(&args[i], &params->rgvarg[slot], types[i]);
    if (FAILED(hr)) {
      for (int k = 0; k < 4; ++k) com_variant_clear(&args[k]);
      if (arg_err) *arg_err = slot;
      return DISP_E_TYPEMISMATCH;
    }
  }
  *member = m;
  return S_OK;
}

HRESULT com_disp_call(IDispatch* object, const char* name, uint16_t flags, const VARIANT* args,
                      uint32_t count, VARIANT* result) {
  if (!object || !name || count > 8) return E_INVALIDARG;
  BSTR wide = com_bstr_from_narrow(name);
  if (!wide) return E_OUTOFMEMORY;
  DISPID id = DISPID_UNKNOWN;
  const OLECHAR* names[1] = {wide};
  HRESULT hr = object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id);
  com_bstr_free(wide);
  if (FAILED(hr)) return hr;
  VARIANT reversed[8];
  for (uint32_t i = 0; i < count; ++i) reversed[count - 1 - i] = args[i];  // shallow: borrowed
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS p{count ? reversed : nullptr, nullptr, count, 0};
  if (flags & DISPATCH_PROPERTYPUT) {
    p.rgdispidNamedArgs = &put;
    p.cNamedArgs = 1;
  }
  if (result) com_variant_init(result);
  return object->Invoke(id, GUID_NULL, LOCALE_SYSTEM_DEFAULT, flags, &p, result, nullptr);
}

// ---- Registration --------------------------------------------------------------------
namespace {
HRESULT set_text(ZregKey parent, const std::string& subkey, const char* name, const std::string& value) {
  ZregKey key = 0;
  int rc = zreg_create_key(parent, subkey.c_str(), 0, &key, nullptr);
  if (rc != ZREG_OK) return com_hresult_from_registry(rc);
  rc = zreg_set_value(key, name, ZREG_SZ, value.c_str(), value.size() + 1);
  zreg_close_key(key);
  return com_hresult_from_registry(rc);
}

std::string hex_number(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", v);
  return buf;
}
}  // namespace

HRESULT com_register_typelib(const ComTypeLibInfo& info) {
  std::string lib = com_guid_to_string(info.libid);
  std::string ver = hex_number(info.major) + "." + hex_number(info.minor);
  std::string base = "TypeLib\\" + lib + "\\" + ver;
  HRESULT hr = set_text(ZREG_CLASSES_ROOT, base, nullptr, info.name ? info.name : "");
  if (SUCCEEDED(hr)) hr = set_text(ZREG_CLASSES_ROOT, base + "\\0\\linux", nullptr, info.path ? info.path : "");
  if (SUCCEEDED(hr)) hr = set_text(ZREG_CLASSES_ROOT, base + "\\FLAGS", nullptr, "0");
  if (SUCCEEDED(hr) && info.help_file)
    hr = set_text(ZREG_CLASSES_ROOT, base + "\\HELPDIR", nullptr, info.help_file);
  for (size_t i = 0; SUCCEEDED(hr) && i < info.interface_count; ++i) {
    std::string itf = "Interface\\" + com_guid_to_string(info.interfaces[i]);
    hr = set_text(ZREG_CLASSES_ROOT, itf, nullptr, info.interface_names ? info.interface_names[i] : "");
    if (SUCCEEDED(hr)) hr = set_text(ZREG_CLASSES_ROOT, itf + "\\TypeLib", nullptr, lib);
    if (SUCCEEDED(hr)) hr = set_text(ZREG_CLASSES_ROOT, itf + "\\TypeLib", "Version", ver);
  }
  return FAILED(hr) ? TYPE_E_REGISTRYACCESS : S_OK;
}

HRESULT com_unregister_typelib(const GUID& libid, uint16_t major, uint16_t minor, LCID) {
  std::string lib = "TypeLib\\" + com_guid_to_string(libid);
  std::string base = lib + "\\" + hex_number(major) + "." + hex_number(minor);
  ZregKey key = 0;
  if (zreg_open_key(ZREG_CLASSES_ROOT, base.c_str(), &key) != ZREG_OK) return TYPE_E_REGISTRYACCESS;
  zreg_close_key(key);
  for (const char* leaf : {"\\0\\linux", "\\0", "\\FLAGS", "\\HELPDIR", ""})
    zreg_delete_key(ZREG_CLASSES_ROOT, (base + leaf).c_str());
  zreg_delete_key(ZREG_CLASSES_ROOT, lib.c_str());  // stays while other versions remain
  return S_OK;
}

HRESULT com_register_category(const CATID& id, LCID lcid, const char* description) {
  std::string d = description ? description : "";
  if (d.size() > 127) d.resize(127);
  return set_text(ZREG_CLASSES_ROOT, "Component Categories\\" + com_guid_to_string(id),
                  hex_number(lcid).c_str(), d);
}

HRESULT com_register_class_category(REFCLSID clsid, const CATID& category) {
  ZregKey key = 0;
  std::string sub = "CLSID\\" + com_guid_to_string(clsid) + "\\Implemented Categories\\" +
                    com_guid_to_string(category);
  int rc = zreg_create_key(ZREG_CLASSES_ROOT, sub.c_str(), 0, &key, nullptr);
  if (rc == ZREG_OK) zreg_close_key(key);
  return com_hresult_from_registry(rc);
}

HRESULT com_unregister_class_category(REFCLSID clsid, const CATID& category) {
  std::string parent = "CLSID\\" + com_guid_to_string(clsid) + "\\Implemented Categories";
  int rc = zreg_delete_key(ZREG_CLASSES_ROOT, (parent + "\\" + com_guid_to_string(category)).c_str());
  if (rc != ZREG_OK && rc != ZREG_E_NOT_FOUND) return com_hresult_from_registry(rc);
  zreg_delete_key(ZREG_CLASSES_ROOT, parent.c_str());  // stays while another category remains
  return S_OK;
}
