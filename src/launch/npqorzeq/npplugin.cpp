/*
 * Serves the browser through two function tables: NP_GetEntryPoints fills the plug-in's and
 * NP_Initialize keeps a pointer to the browser's, through which memory is taken and pages are
 * loaded. Each instance has one InstanceRecord, reached through instance->pdata by the NPP calls
 * and through a window property by the replaced window procedure. NPP_NewStream produces the page
 * address and NPP_SetWindow attaches to the window; whichever completes the pair calls navigate.
 * NPP_New fails until NP_Initialize has run, and NP_GetEntryPoints must come before it for the
 * version-dependent entries to be filled.
 */
#include "launch/npqorzeq/npplugin.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "launch/pagewriter/pagewriter.h"
#include "platform/win32/win32.h"

extern "C" const NpRegistration zom_np_registration = {
    "application/x-qor-part",
    kZeqFileExtents,
    "QOR Viewable File",
    "1, 1, 0, 0",
};

namespace {

constexpr const char* kRecordProperty = "instance->pdata";
constexpr uint16_t kPluginTableVersion = 9;

NPNetscapeFuncs* g_browser = nullptr;
// Kept so that NP_Initialize can add entries once the browser's version is known.
NPPluginFuncs* g_plugin = nullptr;

// One per instance, in browser memory.
struct InstanceRecord {
  NPWindow* window = nullptr;  // the last description received
  HWND window_handle = 0;      // its handle when it was received
  uint16_t mode = 0;
  HWND subclassed = 0;  // the window whose procedure was replaced
  WNDPROC previous = nullptr;
  char* page_address = nullptr;  // file:// URL of the page, browser memory
  bool pending = false;          // the page was ready before the window
  // Set by navigate and not cleared afterwards, which limits an instance to one navigation.
  bool navigated = false;
  int width = 0;
  int height = 0;
  double version = kZeqVersion;
};

// memalloc takes a 32-bit size, so a larger request is refused rather than cut short: 0x100000010
// would otherwise become 16 bytes. Also handed to writeViewerPage as its allocator.
void* browser_alloc(size_t size) {
  if (!g_browser || size > UINT32_MAX) return nullptr;
  return g_browser->memalloc(static_cast<uint32_t>(size));
}

void browser_free(void* ptr) {
  if (g_browser && ptr) g_browser->memfree(ptr);
}

// The instance must not be null. A null result means that NPP_New did not succeed or NPP_Destroy
// has already run.
InstanceRecord* record_of(NPP instance) { return static_cast<InstanceRecord*>(instance->pdata); }

// A window procedure is given no plug-in instance, so the record is found through the window's
// property. Without it the old procedure is unknown and the message ends here with 1.
LRESULT plugin_window_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  auto* rec = reinterpret_cast<InstanceRecord*>(w32_get_prop(hwnd, kRecordProperty));
  if (!rec) return 1;
  if (!rec->previous) return w32_def_window_proc(hwnd, msg, w, l);
  return w32_call_window_proc(rec->previous, hwnd, msg, w, l);
}

// Puts back the procedure that was replaced, if one was, with the record's
// property.
void restore_window(InstanceRecord* rec) {
  if (!rec->subclassed) return;
  // The procedure goes back before the property is removed; in the other order a message arriving
  // in between would find no record and not be forwarded.
  w32_set_window_long_ptr(rec->subclassed, GWLP_WNDPROC, reinterpret_cast<intptr_t>(rec->previous));
  w32_remove_prop(rec->subclassed, kRecordProperty);
  // Cleared so that a second call does nothing, as when NPP_Destroy follows an NPP_SetWindow
  // without a handle.
  rec->subclassed = 0;
  rec->previous = nullptr;
}

void repaint(HWND hwnd) {
  w32_invalidate_rect(hwnd, nullptr, 1);
  w32_update_window(hwnd);
}

// Callers make sure that page_address is set and navigated is still false.
void navigate(NPP instance, InstanceRecord* rec, const char* step) {
  debugLog(step);
  debugLog(rec->page_address);
  debugLog("\n");
  g_browser->geturl(instance, rec->page_address, "_current");
  rec->navigated = true;
  rec->pending = false;
}

void* NPP_GetJavaClass() {
  debugLog("NPP_GetJavaClass\n");
  return nullptr;
}

void NPP_Initialize() { debugLog("NPP_Initialize\n"); }

void NPP_Shutdown() { debugLog("NPP_Shutdown\n"); }

NPError NPP_New(NPMIMEType, NPP instance, uint16_t mode, int16_t, char**, char**, NPSavedData*) {
  debugLog("NPP_New start\n");
  if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
  if (!g_browser) return NPERR_GENERIC_ERROR;
  void* mem = browser_alloc(sizeof(InstanceRecord));
  if (!mem) return NPERR_OUT_OF_MEMORY_ERROR;
  auto* rec = new (mem) InstanceRecord();
  rec->mode = mode;
  getWindowSize(&rec->width, &rec->height);
  // Stored only when the record is complete; after a failed allocation pdata is left untouched.
  instance->pdata = rec;
  debugLog("NPP_New returning\n");
  return NPERR_NO_ERROR;
}

NPError NPP_Destroy(NPP instance, NPSavedData**) {
  debugLog("NPP_Destroy\n\n\n");
  if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
  InstanceRecord* rec = record_of(instance);
  if (!rec) return NPERR_GENERIC_ERROR;
  // Must come before the record is freed: the window's property points to it and
  // plugin_window_proc reads it on every message.
  restore_window(rec);
  browser_free(rec->page_address);
  // The record was built by placement new in browser memory, so it is destroyed by hand and its
  // memory returned through memfree, not delete.
  rec->~InstanceRecord();
  browser_free(rec);
  instance->pdata = nullptr;
  return NPERR_NO_ERROR;
}

NPError NPP_SetWindow(NPP instance, NPWindow* window) {
  debugLog("NPP_SetWindow start\n");
  if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
  InstanceRecord* rec = record_of(instance);
  if (!rec) return NPERR_GENERIC_ERROR;
  HWND handle = window ? reinterpret_cast<HWND>(window->window) : 0;
  if (rec->window) {
    // The same handle is only repainted. Replacing its procedure again would save
    // plugin_window_proc as its own predecessor, and each message would then call itself without
    // end.
    if (handle && handle == rec->window_handle) {
      repaint(handle);
      rec->window = window;
      return NPERR_NO_ERROR;
    }
    restore_window(rec);
  }
  if (!handle) {
    rec->window = window;
    rec->window_handle = 0;
    return NPERR_NO_ERROR;
  }
  if (!w32_is_window(handle)) return NPERR_GENERIC_ERROR;
  debugLog("NPP_SetWindow setting props\n");
  rec->previous = reinterpret_cast<WNDPROC>(
      w32_set_window_long_ptr(handle, GWLP_WNDPROC, reinterpret_cast<intptr_t>(&plugin_window_proc)));
  rec->subclassed = handle;
  // Must be set before repaint, whose update sends WM_PAINT at once to the new procedure.
  w32_set_prop(handle, kRecordProperty, reinterpret_cast<uintptr_t>(rec));
  repaint(handle);
  rec->window = window;
  rec->window_handle = handle;
  if (rec->page_address) {
    if (!rec->navigated) navigate(instance, rec, "NPP_SetWindow calling NPN_GetURL:\n");
  } else {
    // The window came first: NPP_NewStream navigates when it has the page address.
    rec->pending = true;
  }
  debugLog("NPP_SetWindow returning\n");
  return NPERR_NO_ERROR;
}

NPError NPP_NewStream(NPP instance, NPMIMEType, NPStream* stream, NPBool, uint16_t*) {
  debugLog("NPP_NewStream\n");
  if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
  InstanceRecord* rec = record_of(instance);
  if (!rec) return NPERR_GENERIC_ERROR;
  // A stream without an address has no page.
  char* path = stream && stream->url
                   ? writeViewerPage(stream->url, "npqorzeq.dll", rec->version, rec->width,
                                     rec->height, &browser_alloc)
                   : nullptr;
  if (path) {
    std::string address = zeq::file_url(path);
    // The page writer took the path from browser_alloc, so it goes back the same way.
    browser_free(path);
    auto* copy = static_cast<char*>(browser_alloc(address.size() + 1));
    if (copy) {
      memcpy(copy, address.c_str(), address.size() + 1);
      // The old address is freed only once its replacement exists; if the allocation fails, the
      // earlier one stays usable.
      browser_free(rec->page_address);
      rec->page_address = copy;
    }
  }
  if (rec->pending && rec->page_address && !rec->navigated)
    navigate(instance, rec, "NPP_NewStream calling NPN_GetURL:\n");
  return NPERR_NO_ERROR;
}

NPError NPP_DestroyStream(NPP instance, NPStream*, NPError) {
  debugLog("NPP_DestroyStream\n");
  return instance ? NPERR_NO_ERROR : NPERR_INVALID_INSTANCE_ERROR;
}

void NPP_StreamAsFile(NPP, NPStream*, const char*) { debugLog("NPP_StreamAsFile\n"); }

// Accept any amount, and drop it: the page loads the model itself.
int32_t NPP_WriteReady(NPP, NPStream*) { return 0x0FFFFFFF; }
int32_t NPP_Write(NPP, NPStream*, int32_t, int32_t len, void*) { return len; }

void NPP_Print(NPP, NPPrint* print) {
  debugLog("NPP_Print\n");
  // Printed nothing: the browser prints the page itself.
  if (print && print->mode == NP_FULL) print->print.fullPrint.pluginPrinted = 0;
}

void NPP_URLNotify(NPP, const char*, NPError, void*) { debugLog("NPP_URLNotify\n"); }

}  // namespace

extern "C" NPError NP_GetEntryPoints(NPPluginFuncs* funcs) {
  // Refused before anything is written, since a shorter table would be overrun by the entries
  // below.
  if (!funcs || funcs->size < sizeof(NPPluginFuncs)) return NPERR_INVALID_FUNCTABLE_ERROR;
  funcs->version = kPluginTableVersion;
  funcs->newp = &NPP_New;
  funcs->destroy = &NPP_Destroy;
  funcs->setwindow = &NPP_SetWindow;
  funcs->newstream = &NPP_NewStream;
  funcs->destroystream = &NPP_DestroyStream;
  funcs->asfile = &NPP_StreamAsFile;
  funcs->writeready = &NPP_WriteReady;
  funcs->write = &NPP_Write;
  funcs->print = &NPP_Print;
  funcs->event = nullptr;
  g_plugin = funcs;
  return NPERR_NO_ERROR;
}

extern "C" NPError NP_Initialize(NPNetscapeFuncs* funcs) {
  if (!funcs || funcs->size < sizeof(NPNetscapeFuncs) || !funcs->geturl || !funcs->memalloc ||
      !funcs->memfree)
    return NPERR_INVALID_FUNCTABLE_ERROR;
  // The high byte is the major version, the low byte the minor: 0x0013 is 0.19 and passes, 0x0100
  // is 1.0 and is refused.
  if ((funcs->version >> 8) > 0) return NPERR_INCOMPATIBLE_VERSION_ERROR;
  g_browser = funcs;
  if ((funcs->version & 0xFF) >= NP_VERSION_MINOR_URLNOTIFY && g_plugin) {
    g_plugin->urlnotify = &NPP_URLNotify;
    g_plugin->javaClass = NPP_GetJavaClass();
  }
  NPP_Initialize();
  return NPERR_NO_ERROR;
}

extern "C" NPError NP_Shutdown() {
  NPP_Shutdown();
  // From here browser_alloc returns null and NPP_New reports an error until NP_Initialize runs
  // again.
  g_browser = nullptr;
  return NPERR_NO_ERROR;
}
