// A small plug-in for the harness's own tests: it reports what reaches it
// through NPN_GetURL, so the tests read the call order from the harness's
// record. Mode NP_FULL leaks one block and frees one the browser never
// gave, so the memory accounting has something to find.
#include <cstdint>
#include <string>

#include "platform/npapi/npapi.h"

namespace {

NPNetscapeFuncs* g_browser = nullptr;
int32_t g_bytes = 0;
char g_not_browser_memory[4];

void report(NPP instance, const std::string& what) { g_browser->geturl(instance, what.c_str(), "_self"); }

NPError New(NPMIMEType type, NPP instance, uint16_t mode, int16_t, char**, char**, NPSavedData*) {
  instance->pdata = g_browser->memalloc(16);
  if (mode == NP_FULL) g_browser->memalloc(8);
  report(instance, std::string("new:") + (type ? type : ""));
  return NPERR_NO_ERROR;
}

NPError Destroy(NPP instance, NPSavedData**) {
  g_browser->memfree(instance->pdata);
  report(instance, "destroy");
  return NPERR_NO_ERROR;
}

NPError SetWindow(NPP instance, NPWindow* window) {
  report(instance, window ? "window:" + std::to_string(reinterpret_cast<uintptr_t>(window->window))
                          : std::string("window:none"));
  return NPERR_NO_ERROR;
}

NPError NewStream(NPP instance, NPMIMEType, NPStream* stream, NPBool, uint16_t*) {
  g_bytes = 0;
  report(instance, std::string("stream:") + stream->url);
  return NPERR_NO_ERROR;
}

NPError DestroyStream(NPP instance, NPStream*, NPError) {
  report(instance, "bytes:" + std::to_string(g_bytes));
  return NPERR_NO_ERROR;
}

int32_t WriteReady(NPP, NPStream*) { return 3; }

int32_t Write(NPP, NPStream*, int32_t, int32_t len, void*) {
  g_bytes += len;
  return len;
}

void Print(NPP instance, NPPrint* print) {
  if (print->mode == NP_FULL) g_browser->memfree(g_not_browser_memory);
  report(instance, "print");
}

}  // namespace

extern "C" __attribute__((visibility("default"))) NPError NP_GetEntryPoints(NPPluginFuncs* f) {
  f->newp = &New;
  f->destroy = &Destroy;
  f->setwindow = &SetWindow;
  f->newstream = &NewStream;
  f->destroystream = &DestroyStream;
  f->writeready = &WriteReady;
  f->write = &Write;
  f->print = &Print;
  return NPERR_NO_ERROR;
}

extern "C" __attribute__((visibility("default"))) NPError NP_Initialize(NPNetscapeFuncs* b) {
  g_browser = b;
  return NPERR_NO_ERROR;
}

extern "C" __attribute__((visibility("default"))) NPError NP_Shutdown() {
  g_browser = nullptr;
  return NPERR_NO_ERROR;
}
