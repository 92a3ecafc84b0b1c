/*
 * Serves the COM side of a module: it counts live objects and locks, hands out class factories
 * from an installed table, and writes or removes the registry keys of its classes. The table must
 * be installed first; AfxDllGetClassObject then finds an entry by class id and wraps it in a
 * factory, which checks at each creation that the entry is still installed. A mutex guards the
 * table, while the two counters are atomics whose sum decides whether the module may unload.
 * Registration works apart from the table and builds its key paths from the class id.
 */
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>

#include "platform/mfc/mfc_int.h"
#include "basictk/life/zom_life.h"
#include "platform/registry/registry.h"

// ---- Object counts ----------------------------------------------------------------
namespace {
std::atomic<int> g_objects{0};
std::atomic<int> g_locks{0};

// The installed table; a factory made from it checks it is still there.
std::mutex g_classesLock;
const AfxClassEntry* g_classes = nullptr;
int32_t g_classCount = 0;

// Compares addresses, not class ids, and does not read the entry itself. After AfxRemoveClasses
// the count is 0, so factories made earlier are refused.
bool installed(const AfxClassEntry& entry) {
  std::lock_guard<std::mutex> hold(g_classesLock);
  for (int32_t i = 0; i < g_classCount; ++i)
    if (&g_classes[i] == &entry) return true;
  return false;
}
}  // namespace

void AfxOleLockApp() { ++g_objects; }
void AfxOleUnlockApp() { --g_objects; }
int AfxOleLockCount() { return g_objects.load() + g_locks.load(); }

// ---- Class objects ------------------------------------------------------------------
void AfxInstallClasses(const AfxClassEntry* classes, int32_t count) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  std::lock_guard<std::mutex> hold(g_classesLock);
  // The array is not copied and must stay alive while installed. A null table forces the count to
  // 0, so the loops never index a null pointer.
  g_classes = classes;
  g_classCount = classes != nullptr ? count : 0;
}

void AfxRemoveClasses() { AfxInstallClasses(nullptr, 0); }

HRESULT COleObjectFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  // A client may keep a factory after the table is removed, so this test comes before the entry's
  // create function is read.
  if (!installed(entry_)) return CLASS_E_CLASSNOTAVAILABLE;
  IUnknown* o = entry_.create ? entry_.create() : nullptr;
  if (!o) return E_OUTOFMEMORY;
  // The new object starts with one reference held here. QueryInterface adds the caller's, and
  // Release drops the first; if the interface is refused, that Release lets the object go.
  HRESULT hr = o->QueryInterface(iid, object);
  o->Release();
  return hr;
}

HRESULT COleObjectFactory::LockServer(BOOL lock) {
  // Each TRUE needs a matching FALSE, or AfxDllCanUnloadNow keeps answering S_FALSE.
  g_locks += lock ? 1 : -1;
  return S_OK;
}

HRESULT AfxDllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  if (!object) return E_POINTER;
  *object = nullptr;
  const AfxClassEntry* entry = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_classesLock);
    // The search stops at the first match, so of two entries with one class id the earlier wins.
    for (int32_t i = 0; i < g_classCount && entry == nullptr; ++i)
      if (g_classes[i].clsid == clsid) entry = &g_classes[i];
  }
  if (entry == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
  // With nothrow, a lack of memory becomes an HRESULT rather than an exception crossing the COM
  // boundary.
  auto* factory = new (std::nothrow) COleObjectFactory(*entry);
  if (factory == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = factory->QueryInterface(iid, object);
  factory->Release();
  return hr;
}

HRESULT AfxDllCanUnloadNow() { return AfxOleLockCount() == 0 ? S_OK : S_FALSE; }

// ---- Module -------------------------------------------------------------------------
HINSTANCE AfxGetInstanceHandle() { return w32_get_module_handle(nullptr); }

std::string AfxGetModulePath() {
  Dl_info info{};
  // Looking up this function's own address names the loaded file that contains it.
  if (!dladdr(reinterpret_cast<void*>(&AfxGetModulePath), &info) || !info.dli_fname) return {};
  // The loader may name the program as it was started ("./x"): the full
  // path is what the registry must hold.
  char full[PATH_MAX];
  if (realpath(info.dli_fname, full)) return full;
  // One byte is held back and the length is passed on because readlink writes no terminating zero.
  ssize_t n = readlink("/proc/self/exe", full, sizeof full - 1);
  return n > 0 ? std::string(full, static_cast<size_t>(n)) : std::string(info.dli_fname);
}

// ---- Registration ---------------------------------------------------------------------
namespace {
bool set_text(const std::string& subkey, const char* name, const std::string& value) {
  ZregKey key = 0;
  if (zreg_create_key(ZREG_CLASSES_ROOT, subkey.c_str(), 0, &key, nullptr) != ZREG_OK) return false;
  // The extra byte stores the terminating zero with the text.
  int rc = zreg_set_value(key, name, ZREG_SZ, value.c_str(), value.size() + 1);
  zreg_close_key(key);
  return rc == ZREG_OK;
}
std::string type_name(UINT id) {
  std::string s;
  AfxLoadString(id, &s);
  return s;
}
// Deletes a key when present; a key that still has subkeys of others stays.
void remove_key(const std::string& subkey) { zreg_delete_key(ZREG_CLASSES_ROOT, subkey.c_str()); }
}  // namespace

BOOL AfxOleRegisterControlClass(HINSTANCE, REFCLSID clsid, const char* progid, UINT type_name_id,
                                UINT bitmap_id, int, uint32_t misc_status, REFGUID tlid,
                                uint16_t major, uint16_t minor) {
  std::string cls = "CLSID\\" + com_guid_to_string(clsid);
  std::string path = AfxGetModulePath(), name = type_name(type_name_id);
  char buf[64];
  // Each later write runs only while ok holds, so the first failure skips the rest; keys already
  // written stay until AfxOleUnregisterClass.
  bool ok = set_text(cls, nullptr, name);
  ok = ok && set_text(cls + "\\InprocServer32", nullptr, path);
  ok = ok && set_text(cls + "\\InprocServer32", "ThreadingModel", "Apartment");
  ok = ok && set_text(cls + "\\ProgID", nullptr, progid ? progid : "");
  ok = ok && set_text(cls + "\\Control", nullptr, "");
  // The resource id follows the module path: id 7 appends ", 7".
  std::snprintf(buf, sizeof buf, ", %u", bitmap_id);
  ok = ok && set_text(cls + "\\ToolboxBitmap32", nullptr, path + buf);
  ok = ok && set_text(cls + "\\MiscStatus", nullptr, "0");
  std::snprintf(buf, sizeof buf, "%u", misc_status);
  ok = ok && set_text(cls + "\\MiscStatus\\1", nullptr, buf);
  ok = ok && set_text(cls + "\\TypeLib", nullptr, com_guid_to_string(tlid));
  std::snprintf(buf, sizeof buf, "%u.%u", major, minor);
  ok = ok && set_text(cls + "\\Version", nullptr, buf);
  if (progid) {
    ok = ok && set_text(progid, nullptr, name);
    ok = ok && set_text(std::string(progid) + "\\CLSID", nullptr, com_guid_to_string(clsid));
  }
  return ok;
}

BOOL AfxOleRegisterPropertyPageClass(HINSTANCE, REFCLSID clsid, UINT type_name_id) {
  std::string cls = "CLSID\\" + com_guid_to_string(clsid);
  bool ok = set_text(cls, nullptr, type_name(type_name_id));
  ok = ok && set_text(cls + "\\InprocServer32", nullptr, AfxGetModulePath());
  ok = ok && set_text(cls + "\\InprocServer32", "ThreadingModel", "Apartment");
  return ok;
}

BOOL AfxOleUnregisterClass(REFCLSID clsid, const char* progid) {
  std::string cls = "CLSID\\" + com_guid_to_string(clsid);
  // MiscStatus\1 must go before MiscStatus, because a key that still has subkeys is not removed.
  for (const char* leaf : {"\\InprocServer32", "\\ProgID", "\\Control", "\\ToolboxBitmap32",
                           "\\MiscStatus\\1", "\\MiscStatus", "\\TypeLib", "\\Version", ""})
    remove_key(cls + leaf);
  if (progid) {
    remove_key(std::string(progid) + "\\CLSID");
    remove_key(progid);
  }
  // Delete results are ignored, so a class that was never registered also gives TRUE.
  return TRUE;
}
