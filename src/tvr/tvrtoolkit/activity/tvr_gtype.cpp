// The graphics type, the named device functions and the driver frame.
#include "tvr/tvrtoolkit/activity/tvr_gtype.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "fileaccess/hfz_sysdirs.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorpack.h"
#include "tvr/tvrtoolkit/activity/tvr_graph.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

namespace {

// Settles the process's graphics type, binds that type's device functions and starts and ends the
// frame that windows live in. tvri_choose_graphics_type picks the type from session flags;
// tvri_init_graphics_toolkit then binds it or a fallback, calls its initialize function, creates
// the window list and checks the configuration. Tables come from getters, so a driver has to
// install its getter before the start or its type counts as unavailable. The type, bound calls,
// kept configuration and no-graphics resources are shared process state.
struct TypeName {
  const char* name;
  int32_t type;
};
// This platform's types, default first; then every type.
constexpr TypeName kPlatformTypes[] = {
    {"OPENGL", TVR_GTYPE_OPENGL}, {"WIN32_GDI", TVR_GTYPE_WIN32_GDI},
    {"NO_GRAPHICS", TVR_GTYPE_NO_GRAPHICS}, {nullptr, 0}};
// Used to name a type, while tvri_lookup_graphics_type searches the platform's list: X_WINDOWS can
// be printed in a message but not chosen by name. The null name ends both lists.
constexpr TypeName kAllTypes[] = {
    {"OPENGL", TVR_GTYPE_OPENGL}, {"X_WINDOWS", TVR_GTYPE_X_WINDOWS},
    {"WIN32_GDI", TVR_GTYPE_WIN32_GDI}, {"NO_GRAPHICS", TVR_GTYPE_NO_GRAPHICS}, {nullptr, 0}};

const char* const kDeviceKindNames[] = {"TVR_DRAWPLATFORM_NODEVICE", "TVR_DRAWPLATFORM_OPENGL",
                                        "TVR_DRAWPLATFORM_XWINDOWS", "TVR_DRAWPLATFORM_WINGDI"};

// Window records keep the address of this variable, so a change shows at once in records that
// already exist, though their operation tables stay as copied.
int32_t g_type = TVR_GTYPE_NO_GRAPHICS;
TvriDeviceTableGetter g_opengl_getter;
TvriDeviceTableGetter g_gdi_getter;

// The configuration check's kept words; colour planes -1 until it ran.
struct ConfigState {
  // The last word, the colour planes, doubles as the mark that a check has run. A check that
  // leaves it at -1, as the no-graphics one does, is simply run again on the next call.
  int32_t words[4] = {-1, -1, -1, -1};
  int result = 0;
};
ConfigState g_config;

// The chosen type's own device calls, taken from its table when the type is
// bound, so no call looks a name up. A name the table leaves out keeps the
// earlier type's function, as its binding does; null answers 0, as an empty
// binding does.
struct DeviceCalls {
  TvriDepInitializeFn initialize;
  TvriChkConfigFn chk_config;
  TvriCreateResourceFn create_resource;
  TvriInitResourceFn init_resource;
};
DeviceCalls g_device{};  // written when a type is bound, before any window

// Picks out the four calls made directly from this code; rows with other names are reachable
// through their vyk binding alone. A row with a null function clears the member, which then counts
// as answering 0.
void take_device_call(DeviceCalls* calls, const TvriDeviceFunction& row) {
  if (!strcasecmp(row.name, "tvri_dep_initialize"))
    calls->initialize = reinterpret_cast<TvriDepInitializeFn>(row.fn);
  else if (!strcasecmp(row.name, "tvri_dep_chk_config"))
    calls->chk_config = reinterpret_cast<TvriChkConfigFn>(row.fn);
  else if (!strcasecmp(row.name, "tvri_dep_xwin_create_resource"))
    calls->create_resource = reinterpret_cast<TvriCreateResourceFn>(row.fn);
  else if (!strcasecmp(row.name, "tvri_dep_xwin_init_resource"))
    calls->init_resource = reinterpret_cast<TvriInitResourceFn>(row.fn);
}

// The NO_GRAPHICS resources: made once per process.
struct Resources {
  bool made = false;
  void* display = nullptr;
  intptr_t screen = 0;
  int32_t* colour_map = nullptr;
  intptr_t word = 0;
};
Resources g_resources;
int32_t g_nodev_display_word;  // the placeholder display
void* g_nodev_display;
int32_t* g_nodev_colour_map;

const TvriDeviceFunction kNodevTable[] = {
    {"tvri_dep_chk_config", reinterpret_cast<VykFunc>(tvri_nodev_chk_config)},
    {"tvri_dep_initialize", reinterpret_cast<VykFunc>(tvri_nodev_initialize)},
    {"tvri_dep_xwin_create_resource", reinterpret_cast<VykFunc>(tvri_nodev_xwin_create_resource)},
    {"tvri_dep_xwin_init_resource", reinterpret_cast<VykFunc>(tvri_nodev_xwin_init_resource)},
};

double g_sin[TVRI_ARC_TABLE_SIZE];
double g_cos[TVRI_ARC_TABLE_SIZE];
bool g_arcs_built = false;

bool trace_init() { return tvrGetDebugOption(TVR_DBG_INIT) != 0; }

// TVR_DEBUG_GRAPHICS as a decimal 0-9, else -1.
int32_t debug_override() {
  const char* v = getenv("TVR_DEBUG_GRAPHICS");
  if (!v || !*v) return -1;
  errno = 0;
  char* end = nullptr;
  long n = strtol(v, &end, 10);
  // The whole text has to be a number: "7" gives 7, while "7x" fails on the leftover character.
  // "12" parses but falls to the range test below. Every failure gives -1, which means no
  // override.
  if (errno || end == v || *end) return -1;
  return n >= 0 && n <= 9 ? static_cast<int32_t>(n) : -1;
}

const TvriDeviceFunction* table_for(int32_t type, int32_t* count) {
  *count = 0;
  // A driver type whose getter is not installed ends in null just like an unknown type, and
  // tvri_bind_graphics_type turns both into TVR_NOT_SUPPORTED.
  switch (type) {
    case TVR_GTYPE_NO_GRAPHICS:
      return tvri_nodev_function_table(count);
    case TVR_GTYPE_OPENGL:
      return g_opengl_getter ? g_opengl_getter(count) : nullptr;
    case TVR_GTYPE_WIN32_GDI:
      return g_gdi_getter ? g_gdi_getter(count) : nullptr;
    default:
      return nullptr;
  }
}

void report_unavailable(int32_t type) {
  const char* name = tvri_graphics_type_name(type);
  if (name)
    out_printf("Graphics type '%s' is not available with current window environment.\n", name);
  else
    out_printf("Graphics type '%d' is not available with current window environment.\n", type);
}

}  // namespace

const char* itvrDeviceKindName(int32_t kind) {
  return kind >= 0 && kind <= 3 ? kDeviceKindNames[kind] : "";
}

// ---- Kinds ----

TvrStatus itvrDeviceKindForGraphicsType(int32_t* out) {
  if (!out) return TVR_NULL_OUTPUT;
  switch (tvri_get_graphics_type()) {
    case TVR_GTYPE_NO_GRAPHICS: *out = TVR_DRAWPLATFORM_NODEVICE; return TVR_OK;
    case TVR_GTYPE_OPENGL: *out = TVR_DRAWPLATFORM_OPENGL; return TVR_OK;
    case TVR_GTYPE_X_WINDOWS: *out = TVR_DRAWPLATFORM_XWINDOWS; return TVR_OK;
    case TVR_GTYPE_WIN32_GDI: *out = TVR_DRAWPLATFORM_WINGDI; return TVR_OK;
    default: return TVR_FAILED;
  }
}

TvrStatus itvrGraphicsTypeForDeviceKind(int32_t kind, int32_t* out) {
  // Indexed by device kind, in the same order as kDeviceKindNames, so a new kind needs its place
  // in both arrays and in the range tests. A null out is accepted and leaves a plain check of the
  // kind.
  static const int32_t kTypes[] = {TVR_GTYPE_NO_GRAPHICS, TVR_GTYPE_OPENGL, TVR_GTYPE_X_WINDOWS,
                                   TVR_GTYPE_WIN32_GDI};
  if (kind < 0 || kind > 3) return TVR_FAILED;
  if (out) *out = kTypes[kind];
  return TVR_OK;
}

// ---- The graphics type ----

int32_t tvri_set_graphics_type(int32_t type) {
  int32_t previous = g_type;
  // The environment is read on each call and wins over the requested type, so a caller cannot
  // count on getting back the type it just set. Only the number changes here; the device functions
  // follow when tvri_bind_graphics_type runs.
  int32_t forced = debug_override();
  if (forced >= 0) {
    if (dbg_code_get() > 0)
      out_printf("WARNING: Running in UNSUPPORTED DEBUG graphics mode %d\n", forced);
    g_type = forced;
  } else {
    g_type = type;
  }
  return previous;
}

int32_t tvri_get_graphics_type() { return g_type; }
const int32_t* tvri_graphics_type_address() { return &g_type; }
int32_t tvri_default_graphics_type() { return kPlatformTypes[0].type; }

const char* tvri_graphics_type_name(int32_t type) {
  for (const TypeName* t = kAllTypes; t->name; ++t)
    if (t->type == type) return t->name;
  return nullptr;
}

// Compares without regard to case. A null or unknown name prints the message and gives -1, which
// is no type: the caller has to switch to the default itself.
int32_t tvri_lookup_graphics_type(const char* name) {
  for (const TypeName* t = kPlatformTypes; name && t->name; ++t)
    if (strcasecmp(t->name, name) == 0) return t->type;
  out_printf("Graphics type '%s' is not supported on this platform; using default.\n",
             name ? name : "");
  return -1;
}

int tvri_graphics_type_hook() { return 0; }

TvrStatus tvri_choose_graphics_type(const char* program, int32_t) {
  const bool trace = trace_init();
  if (program && *program) {
    // The program name sets up the system directory only if no system name is known yet, so a
    // repeated start keeps the first one.
    if (!system_name_get() || !*system_name_get()) init_system_directory(program);
    tvri_graphics_type_hook();
  }
  // The no-graphics flag is tested first and wins when both flags are set.
  if (tvrGetSessionFlag(TVR_FLAG_NO_GRAPHICS))
    tvri_set_graphics_type(TVR_GTYPE_NO_GRAPHICS);
  else if (tvrGetSessionFlag(TVR_FLAG_GDI_TYPE))
    tvri_set_graphics_type(TVR_GTYPE_WIN32_GDI);
  else
    tvri_set_graphics_type(tvri_default_graphics_type());
  if (trace) itvrLogf("Final graphics type: [%d]\n", g_type);
  if (tvri_init_graphics_toolkit() != 0) {
    if (trace) itvrLogf("tvri_init_graphics_toolkit failed\n");
    // The process goes on without a display: every window draws nothing.
    g_type = TVR_GTYPE_NO_GRAPHICS;
    // The type was assigned directly above because tvri_set_graphics_type would bring back a mode
    // forced by TVR_DEBUG_GRAPHICS. The no-graphics table is built in, so this binding needs no
    // driver. The caller still gets a failure status, though windows can be made.
    tvri_bind_graphics_type(TVR_GTYPE_NO_GRAPHICS);
    return TVR_TOOLKIT_FAILED;
  }
  return TVR_OK;
}

int tvri_bind_graphics_type(int32_t type) {
  int32_t count = 0;
  const TvriDeviceFunction* table = table_for(type, &count);
  if (!table) return TVR_NOT_SUPPORTED;
  // Rows are collected in a copy that starts from the earlier calls, which is how a name absent
  // from the table keeps its function. A type without a table has returned before this point and
  // changed nothing.
  DeviceCalls calls = g_device;
  for (int32_t i = 0; i < count; ++i) {
    VykFunc previous = nullptr;
    // Bound again at every start: a later start may have chosen another type.
    vyk_rebind(table[i].name, table[i].fn ? table[i].fn : vyk_func_not_bound(), &previous);
    take_device_call(&calls, table[i]);
  }
  g_device = calls;
  return TVR_OK;
}

int tvri_init_graphics_toolkit() {
  tvri_init_color_packs();
  tvri_init_arc_tables();
  if (tvri_bind_graphics_type(g_type) != TVR_OK) {
    // An unavailable type: say so and use the default, then no graphics.
    report_unavailable(g_type);
    // If WIN32_GDI has no table, OPENGL is tried next, and NO_GRAPHICS if that has none either.
    // When the failed type already is the default, the second attempt and its message are skipped.
    int32_t fallback = tvri_default_graphics_type();
    if (fallback == g_type || tvri_bind_graphics_type(fallback) != TVR_OK) {
      if (fallback != g_type) report_unavailable(fallback);
      fallback = TVR_GTYPE_NO_GRAPHICS;
      tvri_bind_graphics_type(fallback);
    }
    g_type = fallback;
  }
  // Needs the binding above: the no-graphics initialize function goes on to create its resources
  // through g_device. Its answer is not used; the configuration check below decides, and its 0 for
  // failure becomes 1 here.
  if (g_device.initialize) g_device.initialize();
  tvri_init_window_list();
  int32_t w1, w2, w3, planes;
  if (tvri_check_graphics_config(&w1, &w2, &w3, &planes) == 0) return 1;
  return 0;
}

int tvri_check_graphics_config(int32_t* word1, int32_t* word2, int32_t* word3,
                               int32_t* colour_planes) {
  auto copy_out = [&] {
    if (word1) *word1 = g_config.words[0];
    if (word2) *word2 = g_config.words[1];
    if (word3) *word3 = g_config.words[2];
    if (colour_planes) *colour_planes = g_config.words[3];
  };
  // Only a passed check is answered from here, since a failed one resets the kept state below.
  if (g_config.words[3] != -1) {
    copy_out();
    return g_config.result;
  }
  int32_t* w = g_config.words;
  g_config.result =
      g_device.chk_config ? g_device.chk_config(nullptr, &w[0], &w[1], &w[2], &w[3]) : 0;
  // Copied before the reset further down, so a caller sees the words of a failed check and not the
  // -1 defaults.
  copy_out();
  if (g_config.result == 0) {
    // With 2 planes the message appears; with -1, where no check function is bound or none set the
    // count, it is left out and only the general one follows.
    if (w[3] >= 0 && w[3] < 4) {
      const char* system = system_name_get();
      out_fprintf(stderr, "%s needs at least 4 bit-planes to run.\n", system ? system : "");
    }
    out_printf("can not run on this machine!");
    // Let the next start check again.
    g_config = ConfigState{};
  }
  return g_config.result;
}

// Destroys the remaining windows and forgets the configuration, so a new start checks again.
// Getters, bound calls, no-graphics resources and the sine and cosine tables stay for that start.
int tvri_terminate_graphics_toolkit() {
  tvri_free_pack_table();
  tvri_free_window_list();
  g_config = ConfigState{};
  return 0;
}

// ---- Named device functions ----

void tvri_set_device_table_getter(int32_t type, TvriDeviceTableGetter getter) {
  if (type == TVR_GTYPE_OPENGL) g_opengl_getter = getter;
  if (type == TVR_GTYPE_WIN32_GDI) g_gdi_getter = getter;
}

TvriDeviceTableGetter tvri_get_device_table_getter(int32_t type) {
  if (type == TVR_GTYPE_OPENGL) return g_opengl_getter;
  if (type == TVR_GTYPE_WIN32_GDI) return g_gdi_getter;
  return nullptr;
}

const TvriDeviceFunction* tvri_nodev_function_table(int32_t* count) {
  if (count) *count = static_cast<int32_t>(sizeof kNodevTable / sizeof kNodevTable[0]);
  return kNodevTable;
}

int tvri_nodev_chk_config(void*, int32_t*, int32_t*, int32_t*, int32_t*) { return 1; }

int tvri_nodev_initialize() { return tvri_setup_basic_window_resources(nullptr, 0, 0); }

int tvri_nodev_xwin_create_resource(const char*, intptr_t, intptr_t, void** display,
                                    intptr_t* screen, int32_t** colour_map, intptr_t* word) {
  // The address of a static word gives callers a non-null display without any device behind it.
  // The colour map is allocated on the first call and handed out again on later ones.
  g_nodev_display = &g_nodev_display_word;
  if (!g_nodev_colour_map) g_nodev_colour_map = static_cast<int32_t*>(getmem(sizeof(int32_t)));
  if (display) *display = g_nodev_display;
  if (screen) *screen = 0;
  if (colour_map) *colour_map = g_nodev_colour_map;
  if (word) *word = 0;
  return 1;
}

int tvri_nodev_xwin_init_resource(void*, void*, intptr_t, int32_t*, intptr_t) { return 1; }

void* tvri_nodev_get_display() { return g_nodev_display; }
int32_t* tvri_nodev_get_colour_map() { return g_nodev_colour_map; }

int tvri_setup_basic_window_resources(const char* display_name, intptr_t a2, intptr_t a3) {
  Resources& r = g_resources;
  // Creation happens once, but the init call below runs every time. made is set only after
  // success, so a failed creation is tried again on the next call, while a failed init keeps the
  // created resources.
  if (!r.made) {
    int ok = g_device.create_resource
                 ? g_device.create_resource(display_name, a2, a3, &r.display, &r.screen,
                                            &r.colour_map, &r.word)
                 : 0;
    if (!ok) {
      out_printf("Non-graphics resource cannot be created \n");
      return 0;
    }
    r.made = true;
  }
  int ok = g_device.init_resource ? g_device.init_resource(const_cast<char*>(display_name),
                                                           r.display, r.screen, r.colour_map,
                                                           r.word)
                                  : 0;
  if (ok) return ok;
  out_printf("Couldn't setup basic window resources.\n");
  return 0;
}

// ---- Sine and cosine tables ----

void tvri_init_arc_tables() {
  if (g_arcs_built) return;
  for (int i = 0; i < TVRI_ARC_TABLE_SIZE; ++i) {
    // One step is pi/900, or 0.2 degrees: index 150 stands for 30 degrees, with a sine of 0.5.
    // Code that turns an angle into an index has to use the same step.
    double a = i * M_PI / 900.0;
    g_sin[i] = sin(a);
    g_cos[i] = cos(a);
  }
  g_arcs_built = true;
}

// Builds the tables if needed, so it can be called before the toolkit has started. The array is
// static and must not be freed.
const double* tvri_sin_table() {
  tvri_init_arc_tables();
  return g_sin;
}

const double* tvri_cos_table() {
  tvri_init_arc_tables();
  return g_cos;
}
