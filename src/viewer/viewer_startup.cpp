// Library load, start-up and shutdown, server settings, version texts and
// the Java text encoder.
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "basictk/baselib/ds_stringpair.h"
#include "basictk/life/zom_life.h"
#include "basictk/baselib/ziz_httphook.h"
#include "basictk/baselib/ziz_strlib.h"
#include "basictk/unifiles/unidrive.h"
#include "basictk/unifiles/unihttp.h"
#include "coretools/ct_file.h"
#include "coretools/udata.h"
#include "coretools/vyk_fmt.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "fileaccess/hfz_sysdirs.h"
#include "ossvc/slots.h"
#include "display/datum.h"
#include "display/dl_read.h"
#include "fileaccess/hfz_uni.h"
#include "kqzcc/kqzccsrc/kqzcc_types.h"
#include "basictk/bind/vyk_bind.h"
#include "ossvc/codetab.h"
#include "ossvc/config_services.h"
#include "ossvc/host.h"
#include "platform/x11present/x11_presenter.h"
#include "basictk/report/dbg_err.h"
#include "servertypes/jzvc/jzvc.h"
#include "servertypes/jzvcconfig/jzvcconfig.h"
#include "servertypes/jzvcxml/jzvcxml.h"
#include "servertypes/nd_application_m72/nd_application_m72.h"
#include "servertypes/nd_famtable_m72/nd_famtable_m72.h"
#include "servertypes/nd_mfgenc_m72/nd_mfgenc_m72.h"
#include "servertypes/nd_parameter_m72/nd_parameter_m72.h"
#include "servertypes/nd_simprep_m72/nd_simprep_m72.h"
#include "servertypes/nd_sysparam_m72/nd_sysparam_m72.h"
#include "servertypes/nd_value_m72/nd_value_m72.h"
#include "servertypes/nd_value_restr_m72/nd_value_restr_m72.h"
#include "servertypes/ndmoddeps_m72/ndmoddeps_m72.h"
#include "servertypes/ndmodel_m72/ndmodel_m72.h"
#include "servertypes/ndpobject_r09/ndpobject_r09.h"
#include "servertypes/pdmlocm72/pdmlocm72.h"
#include "servertypes/rta_m72/rta_m72.h"
#include "servertypes/ozvupload/ozvupload.h"
#include "session/browser/browser_stream.h"
#include "session/server/ykv_register.h"
#include "session/server/ykv_zeqapi.h"
#include "session/ykv_urltable.h"
#include "tvr/tvrtoolkit/scene/tvr_bgq.h"
#include "tvr/tvrtoolkit/tvr_gdi/tvr_gdi.h"
#include "tvr/tvrtoolkit/tvr_opengl/tvr_ogl.h"
#include "tvr/tvrtoolkit/tvr_printmgr/tvr_printmgr.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/print/tvr_print_startup.h"
#include "ugc/ugc_startup.h"
#include "basictk/unifiles/uni_startup.h"
#include "fileaccess/hfz_startup.h"
#include "session/browser/browser_startup.h"
#include "session/ykv_startup.h"
#include "viewer/viewer.h"
#include "viewer/viewer_encoder.h"
#include "viewer/viewer_int.h"
#include "viewer/viewer_server.h"
#include "zaz/jniadapts/jniutils.h"
#include "zaz/cipstd/xkeep.h"
#include "zaz/cipstd/xstring.h"

namespace {

// The data file reader asks before it repairs a file whose line ends were
// converted to CR LF (the file's record, the answer): 1 allows it.
int correctfileMain(void* /*file*/, int* answer) {
  if (answer != nullptr) *answer = 1;
  return 0;
}

// ---- The table's rows ----

// The viewer's own descriptors, the Java wrappers' factories, the server
// glue's records and the Java text encoder, before the first call is
// answered. Each is made once and kept while the library is loaded (the
// control library's unload frees them, xkeep.h), so a start after a stop
// makes nothing new.
bool startTypes() {
  viewerRegisterTypes();
  jniRegisterWrapperFactories();
  viewerServerProperties();
  viewerServerAuthenticator();
  viewerInstallJavaEncoder();
  return true;
}

// The services lower layers reach by name or hook, bound before the core runs.
bool startServices() {
  vyk_bind_as("correctfile_main", correctfileMain);
  vyk_fmt_install_report_hooks();
  ossvc_config_install();
  tvri_dl_read_install();
  ugc_startup();
  tvrSetSessionFlag(0, 1);
  tvrSetSessionFlag(2, 1);
  return true;
}

// The host's drivers go into the graphics core's hook tables before it starts.
bool startDrivers() {
  // No module handle exists here; the drivers' window classes need none.
  TvrSetPlatformData(nullptr, 0);
  tvr_gdi_install();
  tvri_ogl_register();
  tvr_printmgr_install();
  return true;
}

// The display lists over the library the row before started, and smart
// loading on.
bool startDisplayLists() {
  const TvrStatus lists = itvrVykdlInitialize();
  if (lists == TVR_OK && TvrBackgroundSetSmartLoad(1) == TVR_OK) return true;
  if (lists == TVR_OK) itvrVykdlTerminate();
  return false;
}

void stopDisplayLists() { itvrVykdlTerminate(); }

void endServerApi();
bool startServer();

void stopServer() {
  endServerApi();
  ykvRegisterEnd();
}

// The types every reply and every call may name: the server protocol's, the
// connector's and the neutral model data's (releases m72 and r09), then the
// viewer's own.
constexpr ZomRow kTypesRows[] = {
    {"types", startTypes, nullptr, ZOM_THREAD_HOST},
};
constexpr const ZomLayer* kTypesBelow[] = {
    &jzvcTypesLayer,           &jzvcconfigTypesLayer,       &ozvuploadTypesLayer,
    &jzvcxmlTypesLayer,        &nd_value_m72TypesLayer,     &nd_value_restr_m72TypesLayer,
    &nd_application_m72TypesLayer, &nd_parameter_m72TypesLayer, &nd_sysparam_m72TypesLayer,
    &nd_famtable_m72TypesLayer, &ndmoddeps_m72TypesLayer,  &ndmodel_m72TypesLayer,
    &nd_simprep_m72TypesLayer, &nd_mfgenc_m72TypesLayer,   &ndpobject_r09TypesLayer,
    &pdmlocm72TypesLayer,      &rta_m72TypesLayer,         &kKqzccTypesLayer,
    nullptr};
constexpr ZomLayer kViewerTypesLayer = {"viewer types", &kZomBaseLayer, kTypesRows, 1, kTypesBelow};

constexpr ZomRow kViewerRows[] = {
    {"services", startServices, nullptr, ZOM_THREAD_HOST},
    {"drivers", startDrivers, nullptr, ZOM_THREAD_HOST},
    // The library's own row, listed after the session's flags and the
    // drivers it starts with.
    kTvrLibraryRow,
    {"display lists", startDisplayLists, stopDisplayLists, ZOM_THREAD_HOST | ZOM_THREAD_READ_AHEAD,
     {"graphics library"}},
};

// Below the core: the types, and the presenter that shows the viewer's
// windows in a host's (a Java canvas's), chosen before any Xlib call of the
// host's toolkit.
constexpr const ZomLayer* kViewerCoreBelow[] = {&kViewerTypesLayer, &kX11PresenterLayer, nullptr};
constexpr ZomLayer kViewerCoreLayer = {"viewer core", &kTvrPrintLayer, kViewerRows,
                                       static_cast<int32_t>(sizeof kViewerRows / sizeof kViewerRows[0]),
                                       kViewerCoreBelow};

// The server road over the core: the lower modules' rows (the file
// location, the drives, the URL table, the browser streams as the HTTP
// transport), then the API object's row, which stops first: its sessions
// flush their connectors (which write the local cache index) while the
// transport still runs.
constexpr ZomRow kRoadRows[] = {
    {"server", startServer, stopServer, ZOM_THREAD_HOST | ZOM_THREAD_CONNECTOR_WORKER | ZOM_THREAD_DOWNLOAD_POOL,
     {"transport", "url table", "drives"}},
};
constexpr const ZomLayer* kRoadBelow[] = {&kHfzLocationLayer, &kUniDrivesLayer, &kYkvUrlTableLayer,
                                          &kBrowserTransportLayer, nullptr};

}  // namespace

constinit const ZomLayer kViewerLayer = {"viewer", &kViewerCoreLayer, kRoadRows, 1, kRoadBelow};

// ---- load ----

void viewerLibraryUnload() {
  xkeepUnload();
  tvri_ogl_unload();
  browser_unload();
  vyk_search_components_unload();
  hfz_sysdirs_unload();
  ct_file_ops_unload();
  udata_unload();
  vyk_bind_unload();
  mem_unload();
  dbg_err_unload();
}

// ---- start-up and shutdown ----

int ViewerDef::Viewer_Initialize() {
  // Rows already running are left as they are: a second call starts only
  // what a Viewer_Terminate stopped.
  if (!zom_life_start(kViewerLayer)) return 0;
  return 1;
}

int ViewerDef::Viewer_Terminate() {
  const bool graphics = zom_life_running(kTvrLibraryRow.name);
  zom_life_stop();
  return graphics ? itvrLibraryRowLastStop() : TVR_OK;
}

const char* ViewerDef::Viewer_setServerInfo(const char* names, const char* values) {
  setServerProperties(zizCSBuf(viewer_int::missing(names) ? "" : names),
                      zizCSBuf(viewer_int::missing(values) ? "" : values));
  return values;
}

const char* ViewerDef::Viewer_GetVersionString() {
  // Rewritten on every call, as hosts expect one process-wide buffer.
  static thread_local char version[16];
  std::snprintf(version, sizeof version, "%d.%d", 2, 0);
  return version;
}

const char* ViewerDef::Viewer_GetPlatformString() { return "i486_nt"; }

// ---- server glue ----

// Kept like the descriptors, and freed with them at the library's unload.
dsStringPairMap& viewerServerProperties() {
  static dsStringPairMap* map = xkeepObject(new dsStringPairMap());
  return *map;
}

namespace {
// The map and the API object: the loader's credentials read the map too,
// from inside a server call that getServerModelPath makes.
std::mutex g_server_lock;
std::mutex g_api_lock;              // the making, the calls and the end of the API object
ykvZEQAPI* g_server_api = nullptr;  // to the stop of the "server" row
bool g_server_ended = false;        // the "server" row stopped: none is made

// The API object's end: its drive sets go (each session flushes its
// connector, which writes the local cache index), then the XML platform
// and the cache-directory object. Runs at the stop of the "server" row, on
// the host's thread.
void endServerApi() {
  ykvZEQAPI* api = nullptr;
  {
    std::lock_guard<std::mutex> making(g_api_lock);
    std::lock_guard<std::mutex> hold(g_server_lock);
    api = g_server_api;
    g_server_api = nullptr;
    g_server_ended = true;
  }
  delete api;
}
// The row's start: after a stop the object may be made again. The HTTP time
// limits hold on every road from here on, a model opened by URL too, not
// only once a server session has started.
bool startServer() {
  ykvReadHttpLimits();
  std::lock_guard<std::mutex> making(g_api_lock);
  g_server_ended = false;
  return true;
}

// The next item up to ';' or the end; false once the list is used up.
bool nextItem(std::string_view& list, std::string& item) {
  const size_t end = list.find(';');
  item.assign(list.substr(0, end));
  if (end == std::string_view::npos) return false;
  list.remove_prefix(end + 1);
  return true;
}
}  // namespace

void setServerProperties(const zizCSBuf& names, const zizCSBuf& values) {
  std::string_view n = names.c_str(), v = values.c_str();
  if (n.empty() || v.empty()) return;
  {
    std::lock_guard<std::mutex> hold(g_server_lock);
    for (;;) {
      std::string name, value;
      const bool moreNames = nextItem(n, name);
      const bool moreValues = nextItem(v, value);
      viewerServerProperties().set(zizCSBuf(name.c_str()), zizCSBuf(value.c_str()));
      if (!moreNames || !moreValues) break;
    }
  }
  // Made once, outside the map's lock: its start opens the process-wide
  // connection source and reads the environment and the disk.
  std::lock_guard<std::mutex> making(g_api_lock);
  if (g_server_ended || viewerServerApi() != nullptr) return;
  ykvZEQAPI* api = new ykvZEQAPI(viewerServerAuthenticator());
  // The viewer only reads: a workspace the server lacks is reported, not made.
  api->setMakesWorkspaces(false);
  std::lock_guard<std::mutex> hold(g_server_lock);
  g_server_api = api;
}

ykvZEQAPI* viewerServerApi() {
  std::lock_guard<std::mutex> hold(g_server_lock);
  return g_server_api;
}

std::string viewerServerProperty(const char* name) {
  std::lock_guard<std::mutex> hold(g_server_lock);
  const zizCSBuf* v = viewerServerProperties().find(zizCSBuf(name));
  return v ? std::string(v->c_str()) : std::string();
}

std::string viewerServerName() {
  std::string s = viewerServerProperty("serverURL");
  return s.empty() ? viewerServerProperty("server") : s;
}

bool getServerModelPath(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return false;
  buffer[0] = 0;
  ykvZEQAPI* api = nullptr;
  // The API object asks with a copy: a log-in request inside the call
  // reads the map again. The host and the graphics worker both ask: the
  // object has no lock of its own, and its end waits for the call.
  std::lock_guard<std::mutex> asking(g_api_lock);
  dsStringPairMap properties;
  {
    std::lock_guard<std::mutex> hold(g_server_lock);
    api = g_server_api;
    const dsStringPairMap& map = viewerServerProperties();
    for (int i = 0; i < map.count(); ++i) properties.set(map.entry(i)->key, map.entry(i)->value);
  }
  if (api == nullptr) return false;
  std::string path;
  if (api->getModelPath(properties, path) != 0 || path.empty()) return false;
  if (path.size() >= static_cast<size_t>(size)) return false;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}

int installBrowserTransport(int on) {
  if (on != 0) browser_install_transport();
  http_set_use_hooks(on);
  return 1;
}

ykvViewerAuthenticator* viewerServerAuthenticator() {
  static ykvViewerAuthenticator* a = xkeepObject(new ykvViewerAuthenticator());
  return a;
}

bool ykvViewerAuthenticator::getCredentials(xstring& user, xstring& password) {
  static const wchar16 kRealm[] = u"Ravenlock";
  wchar16 u[256] = {}, p[256] = {};
  if (Model::provideCredentials(kRealm, u, p, 1) != 0) {
    user = u;
    password = p;
    return true;
  }
  user.reset();
  return false;
}

// ---- the text encoder ----

namespace {

// Modified UTF-8 of n units: each unit alone (surrogates one by one), 0 as
// two bytes.
std::string modifiedUtf8(const wchar16* units, int n) {
  std::string out;
  out.reserve(static_cast<size_t>(n) * 3);
  for (int i = 0; i < n; ++i) {
    const unsigned u = units[i];
    if (u != 0 && u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

// The units as a wide string; a unit 0 among them cuts the copy, which is
// reported with the failure text.
xstring* wideCopy(const std::vector<wchar16>& units, const char* failure) {
  std::vector<wchar16> copy(units.size() + 1);
  const int n = wstr_copy_count(static_cast<int>(units.size()), units.data(), copy.data());
  if (n < static_cast<int>(units.size())) return new xstring(failure);
  return new xstring(copy.data());
}

}  // namespace

xstring* zomEncoder::encodeText(const char* text) {
  if (viewer_int::missing(text)) return new xstring("");
  std::unique_ptr<wchar16[]> wide(zizWideDup(text));
  const int n = wide ? zizWideLength(wide.get()) : -1;
  if (n < 0) return new xstring("<Unicode conversion internal error>");
  std::vector<wchar16> unicode(static_cast<size_t>(n) + 1);
  if (VykWstrToUnicode(wide.get(), unicode.data()) != n) return new xstring("<Unicode conversion internal error>");
  return new xstring(modifiedUtf8(unicode.data(), n).c_str());
}

xstring* zomEncoder::encodeUnsupported(const char* /*text*/) { return new xstring("internal error"); }

xstring* zomEncoder::decodeJavaText(const char* bytes) {
  if (viewer_int::missing(bytes)) return new xstring("");
  std::vector<wchar16> units;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  size_t count = 0;
  while (p[count]) {
    const unsigned lead = p[count];
    if (lead < 0x80) {
      units.push_back(static_cast<wchar16>(lead));
      count += 1;
    } else if ((lead & 0xE0) == 0xC0 && p[count + 1] != 0) {
      units.push_back(static_cast<wchar16>(((lead & 0x1F) << 6) | (p[count + 1] & 0x3F)));
      count += 2;
    } else if ((lead & 0xF0) == 0xE0 && p[count + 1] != 0 && p[count + 2] != 0) {
      units.push_back(static_cast<wchar16>(((lead & 0x0F) << 12) | ((p[count + 1] & 0x3F) << 6) |
                                           (p[count + 2] & 0x3F)));
      count += 3;
    } else {
      // Also a sequence cut short by the terminator: nothing past it is read.
      return new xstring("<failed Unicode conversion: communication error>");
    }
  }
  if (units.empty()) return new xstring("");
  if (units.size() == count) return new xstring(bytes);
  return wideCopy(units, "<failed Unicode conversion: incompatible Java locale>");
}

xstring* zomEncoder::decodeUnicodeText(const wchar16* text) {
  const int n = viewer_int::wlen(text);
  if (n == 0) return new xstring("");
  std::vector<wchar16> units(text, text + n);
  return wideCopy(units, "<failed Unicode conversion: incompatible locale>");
}

void viewerInstallJavaEncoder() {
  // Never deleted: conversions may run until the process ends.
  static zomEncoderSetter setter;
}

zomEncoderSetter::zomEncoderSetter() {
  viewer_int::debugLine("zomEncoderSetter::zomEncoderSetter()");
  // Deleted at the library's unload only: conversions may run until then.
  jniSetStringEncoder(xkeepObject(new zomEncoder()));
}

// ---- the applet panel's native ----

#include <jni.h>

// The applet's panel class declares it; the start-up is Viewer_Initialize.
extern "C" JNIEXPORT void JNICALL Java_com_qor_zom_ZOMPanel_native_1initialize(JNIEnv* /*env*/, jclass /*cls*/) {}
