// The harness that plays the browser for a plug-in library.
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>

#include "platform/npapi/npapi.h"

namespace {

// The harness whose browser services are in use: the services are plain
// functions without a context.
NpHarness* g_active = nullptr;

}  // namespace

// Each one is held by a unique_ptr, so the address of npp, which serves as the handle for callers
// and the plug-in, stays the same when instances_ changes.
struct NpHarness::Instance {
  NPP_t npp{};
  // A list, because push_back leaves earlier elements where they are, and the plug-in may still
  // hold a pointer to one.
  std::list<NPWindow> windows;  // every description given, alive until destroy
};

NpHarness::NpHarness() { g_active = this; }

// The order matters: destroying instances and shutting down run plug-in code, so both come before
// dlclose, and the plug-in's destroy may still call memfree, so leftover blocks are released last.
// The loop ends because destroy erases the entry it is given.
NpHarness::~NpHarness() {
  while (!instances_.empty()) destroy(&instances_.back()->npp);
  if (initialized_) shutdown();
  if (lib_) dlclose(lib_);
  for (void* p : blocks_) free(p);
  if (g_active == this) g_active = nullptr;
}

bool NpHarness::load(const char* path) {
  // RTLD_NOW makes an unresolved function fail here instead of at some later call into the
  // plug-in.
  lib_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!lib_) {
    const char* why = dlerror();
    error_ = why ? why : "cannot open the library";
    return false;
  }
  get_entry_points_ = reinterpret_cast<NP_GetEntryPointsFn>(dlsym(lib_, "NP_GetEntryPoints"));
  initialize_ = reinterpret_cast<NP_InitializeFn>(dlsym(lib_, "NP_Initialize"));
  shutdown_ = reinterpret_cast<NP_ShutdownFn>(dlsym(lib_, "NP_Shutdown"));
  // Optional, unlike the three entry points: without the symbol it stays null and the load still
  // succeeds.
  registration_ = static_cast<const NpRegistration*>(dlsym(lib_, kNpRegistrationSymbol));
  if (!get_entry_points_ || !initialize_ || !shutdown_) {
    error_ = "the library lacks a plug-in entry point";
    return false;
  }
  return true;
}

NPError NpHarness::get_entry_points(uint16_t table_size) {
  // Cleared first, so an entry the plug-in leaves unset is null, which new_instance and destroy
  // test for.
  funcs_ = NPPluginFuncs{};
  funcs_.size = table_size;
  return get_entry_points_(&funcs_);
}

NPError NpHarness::initialize(uint16_t version, uint16_t table_size) {
  // The table is a member because the plug-in may keep the pointer and call through it long after
  // NP_Initialize returns.
  browser_ = NPNetscapeFuncs{};
  browser_.size = table_size;
  browser_.version = version;
  browser_.geturl = &NpHarness::geturl;
  browser_.memalloc = &NpHarness::memalloc;
  browser_.memfree = &NpHarness::memfree;
  // Another harness constructed since would have taken g_active, and the plug-in may call the
  // services from inside NP_Initialize.
  g_active = this;
  NPError rc = initialize_(&browser_);
  initialized_ = rc == NPERR_NO_ERROR;
  return rc;
}

NPError NpHarness::shutdown() {
  // Cleared so that the destructor does not shut the library down a second time.
  initialized_ = false;
  return shutdown_();
}

NpHarness::Instance* NpHarness::find(NPP instance) {
  for (auto& i : instances_)
    if (&i->npp == instance) return i.get();
  return nullptr;
}

// The handle returned is non-null even when newp fails, so callers must read the outcome from rc.
NPP NpHarness::new_instance(uint16_t mode, NPError* rc) {
  auto inst = std::make_unique<Instance>();
  inst->npp.ndata = this;
  char mime[] = "application/x-qor-part";
  NPError r = funcs_.newp ? funcs_.newp(mime, &inst->npp, mode, 0, nullptr, nullptr, nullptr)
                          : NPERR_INVALID_FUNCTABLE_ERROR;
  if (rc) *rc = r;
  instances_.push_back(std::move(inst));
  return &instances_.back()->npp;
}

NPError NpHarness::set_window(NPP instance, uintptr_t handle, uint32_t width, uint32_t height) {
  Instance* inst = find(instance);
  if (!inst) return funcs_.setwindow(instance, nullptr);
  NPWindow w{};
  w.window = reinterpret_cast<void*>(handle);
  w.width = width;
  w.height = height;
  // NPRect runs top, left, bottom, right, so height comes before width: a window 300 wide and 200
  // high gives {0, 0, 200, 300}.
  w.clipRect = NPRect{0, 0, static_cast<uint16_t>(height), static_cast<uint16_t>(width)};
  inst->windows.push_back(w);
  return funcs_.setwindow(instance, &inst->windows.back());
}

NPError NpHarness::set_no_window(NPP instance) { return funcs_.setwindow(instance, nullptr); }

NPError NpHarness::deliver_stream(NPP instance, const char* url, const std::string& data,
                                  const char* type) {
  NPStream stream{};
  stream.ndata = this;
  stream.url = url;
  stream.end = static_cast<uint32_t>(data.size());
  std::string mime = type ? type : "";
  uint16_t stype = NP_NORMAL;
  NPError rc = funcs_.newstream(instance, mime.data(), &stream, 0, &stype);
  // A stream the plug-in refused gets neither data nor a destroystream call.
  if (rc != NPERR_NO_ERROR) return rc;
  std::string buf = data;
  // The plug-in sets the pace: with 10 bytes and a writeready of 3, the writes are 3, 3, 3 and 1
  // bytes at offsets 0, 3, 6 and 9. An answer of zero or less ends the loop, which otherwise might
  // never finish.
  for (int32_t offset = 0; offset < static_cast<int32_t>(buf.size());) {
    int32_t ready = funcs_.writeready(instance, &stream);
    if (ready <= 0) break;
    int32_t len = std::min<int32_t>(ready, static_cast<int32_t>(buf.size()) - offset);
    int32_t took = funcs_.write(instance, &stream, offset, len, buf.data() + offset);
    if (took <= 0) break;
    offset += took;
  }
  funcs_.destroystream(instance, &stream, NPERR_NO_ERROR);
  return rc;
}

NPPrint NpHarness::print(NPP instance, uint16_t mode) {
  NPPrint request{};
  request.mode = mode;
  if (mode == NP_FULL) request.print.fullPrint.pluginPrinted = 1;
  funcs_.print(instance, &request);
  return request;
}

NPError NpHarness::destroy(NPP instance) {
  NPSavedData* saved = nullptr;
  NPError rc = funcs_.destroy ? funcs_.destroy(instance, &saved) : NPERR_INVALID_FUNCTABLE_ERROR;
  auto it = std::find_if(instances_.begin(), instances_.end(),
                         [&](const auto& i) { return &i->npp == instance; });
  // Erased only after the plug-in's destroy has returned, since that call still uses the NPP; its
  // window descriptions go with it.
  if (it != instances_.end()) instances_.erase(it);
  return rc;
}

size_t NpHarness::outstanding_allocations() const { return blocks_.size(); }

NPError NpHarness::geturl(NPP instance, const char* url, const char* target) {
  if (!g_active) return NPERR_GENERIC_ERROR;
  g_active->calls_.push_back(GetUrlCall{instance, url ? url : "", target ? target : ""});
  return NPERR_NO_ERROR;
}

void* NpHarness::memalloc(uint32_t size) {
  if (!g_active || g_active->fail_alloc_) return nullptr;
  // At least one byte is requested, so null always means failure, even for size 0.
  void* p = malloc(size ? size : 1);
  if (p) g_active->blocks_.push_back(p);
  return p;
}

void NpHarness::memfree(void* ptr) {
  if (!ptr || !g_active) return;
  auto& blocks = g_active->blocks_;
  auto it = std::find(blocks.begin(), blocks.end(), ptr);
  if (it == blocks.end()) {
    // A pointer that is not in blocks_ is counted but not passed to free, which would be undefined
    // behaviour for memory malloc never returned.
    ++g_active->bad_frees_;
    return;
  }
  blocks.erase(it);
  free(ptr);
}
