// An in-process server for the com layer's tests: one class whose objects
// answer a dispatch member "Twice" (doubles an int). It is built without
// the com layer, as a foreign library would be, so it repeats the few
// definitions it needs.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/com/com.h"

namespace {
// {5D2A4C10-3B6E-4F21-9A8C-1E2F3A4B5C6D}
constexpr GUID kClass{0x5D2A4C10, 0x3B6E, 0x4F21, {0x9A, 0x8C, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D}};
// The three ids share every byte after Data1, so a query is told apart by its first four bytes
// alone: 0, 1 or 0x00020400.
constexpr GUID kUnknown{0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kFactory{1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kDispatch{0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
bool same(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::atomic<int> g_objects{0};
std::atomic<int> g_locks{0};

class Object final : public IDispatch {
 public:
  // Counted here and uncounted in the destructor, so g_objects follows object lifetimes, not
  // references. A new object already holds one reference, its creator's.
  Object() { ++g_objects; }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!same(iid, kUnknown) && !same(iid, kDispatch)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return ++n_; }
  uint32_t Release() override {
    uint32_t n = --n_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT GetIDsOfNames(REFIID, const OLECHAR* const* names, uint32_t, LCID, DISPID* ids) override {
    static const char16_t kName[] = u"Twice";
    // The compared size is 12 bytes, five letters and the terminator, so case matters and a longer
    // name such as "Twice2" does not match. Only the first name is looked at.
    if (std::memcmp(names[0], kName, sizeof kName) == 0) {
      ids[0] = 7;
      return S_OK;
    }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t, DISPPARAMS* p, VARIANT* r, uint32_t*) override {
    // Every check comes before the result is written, so a refused call leaves r untouched. An int
    // of 21 answers 42; a null r is accepted and the value dropped.
    if (id != 7) return DISP_E_MEMBERNOTFOUND;
    if (!p || p->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    if (p->rgvarg[0].vt != VT_I4) return DISP_E_TYPEMISMATCH;
    if (r) {
      r->vt = VT_I4;
      r->lVal = p->rgvarg[0].lVal * 2;
    }
    return S_OK;
  }

 private:
  // Private, so an object can end only through its own Release.
  ~Object() { --g_objects; }
  std::atomic<uint32_t> n_{1};
};

class Factory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!same(iid, kUnknown) && !same(iid, kFactory)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // The factory is a static object that is never deleted: its counts are constants, and
  // QueryInterface hands it out without AddRef.
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* o = new Object();
    HRESULT hr = o->QueryInterface(iid, out);
    // Drops the creator's reference. After a successful query the count goes from 2 to 1, the
    // caller's; after a failed one it reaches 0 and the object is deleted.
    o->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    g_locks += lock ? 1 : -1;
    return S_OK;
  }
};
Factory g_factory;
}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  *out = nullptr;
  if (!same(clsid, kClass)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, out);
}

// References to the class object are not counted, so a client that holds only the factory keeps
// the library loaded through LockServer.
extern "C" HRESULT DllCanUnloadNow() { return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE; }
