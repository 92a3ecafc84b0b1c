// The npapi layer: our own declarations of the Netscape plug-in interface
// as far as the browser plug-in uses it, the record through which a
// plug-in library states its registration, and a harness that plays the
// browser: it loads a plug-in library, runs its entry points, delivers
// windows and streams in the order a test (or the page host) chooses,
// records every NPN_GetURL and keeps count of the browser memory that the
// plug-in holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// ---- The interface --------------------------------------------------------
using NPError = int16_t;
using NPBool = unsigned char;
using NPMIMEType = char*;

constexpr NPError NPERR_NO_ERROR = 0;
constexpr NPError NPERR_GENERIC_ERROR = 1;
constexpr NPError NPERR_INVALID_INSTANCE_ERROR = 2;
constexpr NPError NPERR_INVALID_FUNCTABLE_ERROR = 3;
constexpr NPError NPERR_OUT_OF_MEMORY_ERROR = 5;
constexpr NPError NPERR_INCOMPATIBLE_VERSION_ERROR = 8;

// Instance modes.
constexpr uint16_t NP_EMBED = 1;
constexpr uint16_t NP_FULL = 2;

// Stream types.
constexpr uint16_t NP_NORMAL = 1;

// Interface version: major in the high byte, minor in the low byte. Minor
// 9 and later know NPP_URLNotify.
constexpr uint16_t NP_VERSION_MINOR_URLNOTIFY = 9;

// One plug-in instance: pdata is the plug-in's, ndata the browser's.
struct NPP_t {
  void* pdata;
  void* ndata;
};
using NPP = NPP_t*;

struct NPRect {
  uint16_t top, left, bottom, right;
};

// A window description; window holds the window handle (a win32 HWND).
struct NPWindow {
  void* window;
  int32_t x, y;
  uint32_t width, height;
  NPRect clipRect;
  int32_t type;
};

struct NPStream {
  void* pdata;
  void* ndata;
  const char* url;
  uint32_t end;
  uint32_t lastmodified;
  void* notifyData;
};

struct NPSavedData {
  int32_t len;
  void* buf;
};

struct NPFullPrint {
  NPBool pluginPrinted;  // false: the browser prints the page itself
  NPBool printOne;
  void* platformPrint;
};

struct NPEmbedPrint {
  NPWindow window;
  void* platformPrint;
};

struct NPPrint {
  uint16_t mode;  // NP_FULL or NP_EMBED
  union {
    NPFullPrint fullPrint;
    NPEmbedPrint embedPrint;
  } print;
};

// The plug-in's table, filled by NP_GetEntryPoints (urlnotify and javaClass
// by NP_Initialize). size is the browser's: the table it handed over.
struct NPPluginFuncs {
  uint16_t size;
  uint16_t version;
  NPError (*newp)(NPMIMEType type, NPP instance, uint16_t mode, int16_t argc, char** argn,
                  char** argv, NPSavedData* saved);
  NPError (*destroy)(NPP instance, NPSavedData** save);
  NPError (*setwindow)(NPP instance, NPWindow* window);
  NPError (*newstream)(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable,
                       uint16_t* stype);
  NPError (*destroystream)(NPP instance, NPStream* stream, NPError reason);
  void (*asfile)(NPP instance, NPStream* stream, const char* fname);
  int32_t (*writeready)(NPP instance, NPStream* stream);
  int32_t (*write)(NPP instance, NPStream* stream, int32_t offset, int32_t len, void* buf);
  void (*print)(NPP instance, NPPrint* print);
  int16_t (*event)(NPP instance, void* event);
  void (*urlnotify)(NPP instance, const char* url, NPError reason, void* notify_data);
  void* javaClass;
};

// The browser's services that a plug-in may call.
struct NPNetscapeFuncs {
  uint16_t size;
  uint16_t version;
  NPError (*geturl)(NPP instance, const char* url, const char* target);
  void* (*memalloc)(uint32_t size);
  void (*memfree)(void* ptr);
};

// The library's exports.
using NP_GetEntryPointsFn = NPError (*)(NPPluginFuncs* funcs);
using NP_InitializeFn = NPError (*)(NPNetscapeFuncs* funcs);
using NP_ShutdownFn = NPError (*)();

// The registration values a browser reads from a plug-in library, exported
// as the data symbol kNpRegistrationSymbol.
struct NpRegistration {
  const char* mime_type;       // "MIMEType"
  const char* file_extents;    // "FileExtents": extensions separated by blanks
  const char* file_open_name;  // "FileOpenName"
  const char* file_version;    // "FileVersion"
};
constexpr const char* kNpRegistrationSymbol = "zom_np_registration";

// ---- The harness ------------------------------------------------------------
// Plays the browser for one plug-in library at a time (the browser services
// are plain functions, so one harness is active per process). The host
// program must export the platform layers that the plug-in takes from its
// browser (the win32 windows): link it with ENABLE_EXPORTS.
class NpHarness {
 public:
  struct GetUrlCall {
    NPP instance;
    std::string url;
    std::string target;
  };

  NpHarness();
  ~NpHarness();  // destroys live instances, shuts down and unloads
  NpHarness(const NpHarness&) = delete;
  NpHarness& operator=(const NpHarness&) = delete;

  // Opens the library and finds its three exports and registration. False
  // (with error()) when it cannot be opened or lacks an export.
  bool load(const char* path);
  const std::string& error() const { return error_; }
  const NpRegistration* registration() const { return registration_; }

  // NP_GetEntryPoints with a table whose size field says table_size.
  NPError get_entry_points(uint16_t table_size = sizeof(NPPluginFuncs));
  // NP_Initialize with a browser table of this version and size.
  NPError initialize(uint16_t version = 0x0013, uint16_t table_size = sizeof(NPNetscapeFuncs));
  NPError shutdown();
  const NPPluginFuncs& plugin_funcs() const { return funcs_; }

  // A new instance in the mode; OUT *rc: what NPP_New answered. The
  // instance stays the harness's until destroy().
  NPP new_instance(uint16_t mode, NPError* rc);
  // NPP_SetWindow with a description of the handle (0: an empty handle).
  // Each description lives until the instance is destroyed.
  NPError set_window(NPP instance, uintptr_t handle, uint32_t width = 600, uint32_t height = 570);
  // NPP_SetWindow with no description at all.
  NPError set_no_window(NPP instance);
  // A whole stream of url: NPP_NewStream, the data through write ready and
  // write, NPP_DestroyStream. Answers NPP_NewStream's result.
  NPError deliver_stream(NPP instance, const char* url, const std::string& data = "model data",
                         const char* type = "application/x-qor-part");
  // NPP_Print in the mode. OUT: what the plug-in left in the request.
  NPPrint print(NPP instance, uint16_t mode);
  NPError destroy(NPP instance);

  const std::vector<GetUrlCall>& get_url_calls() const { return calls_; }
  // Blocks of browser memory the plug-in holds now; frees of pointers the
  // browser never gave.
  size_t outstanding_allocations() const;
  size_t bad_frees() const { return bad_frees_; }
  // From now on every memory allocation fails (true) or succeeds again.
  void fail_allocations(bool fail) { fail_alloc_ = fail; }

 private:
  struct Instance;
  static NPError geturl(NPP instance, const char* url, const char* target);
  static void* memalloc(uint32_t size);
  static void memfree(void* ptr);
  Instance* find(NPP instance);

  void* lib_ = nullptr;
  NP_GetEntryPointsFn get_entry_points_ = nullptr;
  NP_InitializeFn initialize_ = nullptr;
  NP_ShutdownFn shutdown_ = nullptr;
  const NpRegistration* registration_ = nullptr;
  bool initialized_ = false;
  NPPluginFuncs funcs_{};
  NPNetscapeFuncs browser_{};
  std::vector<std::unique_ptr<Instance>> instances_;
  std::vector<GetUrlCall> calls_;
  std::vector<void*> blocks_;
  size_t bad_frees_ = 0;
  bool fail_alloc_ = false;
  std::string error_;
};
