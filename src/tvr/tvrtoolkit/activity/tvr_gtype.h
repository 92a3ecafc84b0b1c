// The graphics type (the one display driver of the process), the device
// kinds of windows and activities, the named device functions and the
// driver frame's start and shutdown.
//
// Start-up chooses the type once (tvri_choose_graphics_type, the library's
// graphics-type step): session flag 3 gives no graphics, flag 1 the GDI
// type, otherwise OpenGL; TVR_DEBUG_GRAPHICS overrides every later
// tvri_set_graphics_type. The chosen type's table of named device functions
// is bound into the named-function registry, so driver-independent code
// calls "tvri_dep_initialize" or "tvri_dep_chk_config" by name.
//
// Drivers above this module hand their tables in through
// tvri_set_device_table_getter (from their start-up registration); only the
// NO_GRAPHICS table lives here. A type whose table is not there is reported
// and replaced by the default type, and by NO_GRAPHICS when the default is
// not there either: a wrong choice never ends the process. A failed
// configuration check makes the choice answer 1012 with the type 0.
//
// Process-wide state, used by the host thread only (the driver frame is
// never touched by the background worker).
#pragma once

#include <cstdint>

#include "basictk/bind/vyk_bind.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"

enum TvrGraphicsType : int32_t {
  TVR_GTYPE_NO_GRAPHICS = 0,
  TVR_GTYPE_OPENGL = 7,
  TVR_GTYPE_X_WINDOWS = 8,  // a name only: no driver
  TVR_GTYPE_WIN32_GDI = 9,
};

// Device kind of a window and of every activity data object.
enum TvrDeviceKind : int32_t {
  TVR_DRAWPLATFORM_NODEVICE = 0,
  TVR_DRAWPLATFORM_OPENGL = 1,
  TVR_DRAWPLATFORM_XWINDOWS = 2,
  TVR_DRAWPLATFORM_WINGDI = 3,
};
typedef TvrDeviceKind TvrDrawPlatform;

// The device kind of the current graphics type (0, 7, 8, 9 to 0-3); 1001
// for another type. And back: 1001 for a kind outside 0-3.
TvrStatus itvrDeviceKindForGraphicsType(int32_t* out);
TvrStatus itvrGraphicsTypeForDeviceKind(int32_t kind, int32_t* out);

// The listing names of the device kinds ("" outside 0-3).
const char* itvrDeviceKindName(int32_t kind);

// ---- The graphics type ----
// 0; 1012 when the toolkit could not be started (the type is then 0).
TvrStatus tvri_choose_graphics_type(const char* program, int32_t ignored);
int32_t tvri_set_graphics_type(int32_t type);  // the previous type
int32_t tvri_get_graphics_type();
// The process word itself: driver window records read *type at each use.
const int32_t* tvri_graphics_type_address();
int32_t tvri_default_graphics_type();            // 7
const char* tvri_graphics_type_name(int32_t type);  // null when it has none
// The type of this platform whose name equals name without case; -1 after
// printing "Graphics type '%s' is not supported on this platform; using
// default.".
int32_t tvri_lookup_graphics_type(const char* name);
int tvri_graphics_type_hook();  // 0; does nothing

// 0 on success, non-zero when the configuration check refused.
int tvri_init_graphics_toolkit();
// The kept result of the bound check (non-zero: the machine can run the
// driver); the check itself runs once until the toolkit is terminated.
int tvri_check_graphics_config(int32_t* word1, int32_t* word2, int32_t* word3,
                               int32_t* colour_planes);
// 0 bound; 1024 when the type has no table (nothing bound).
int tvri_bind_graphics_type(int32_t type);
int tvri_terminate_graphics_toolkit();  // 0

// ---- Named device functions ----
enum { TVRI_DEVICE_FUNCTION_NAME_SIZE = 32 };
struct TvriDeviceFunction {
  char name[TVRI_DEVICE_FUNCTION_NAME_SIZE];
  VykFunc fn;  // null is bound as well (the registry then answers 0)
};
// A driver's table getter: the table and its count. A getter may change the
// graphics type and answer another type's table (OpenGL falls back to GDI).
typedef const TvriDeviceFunction* (*TvriDeviceTableGetter)(int32_t* count);
// Installs (null removes) the getter of type 7 or 9; others are ignored.
void tvri_set_device_table_getter(int32_t type, TvriDeviceTableGetter getter);
TvriDeviceTableGetter tvri_get_device_table_getter(int32_t type);
const TvriDeviceFunction* tvri_nodev_function_table(int32_t* count);  // 4 records

// The signatures of the names bound from the tables.
typedef int (*TvriChkConfigFn)(void* display, int32_t* word, int32_t* screen_height,
                               int32_t* screen_width, int32_t* colour_planes);
typedef int (*TvriDepInitializeFn)();
typedef int (*TvriCreateResourceFn)(const char* display_name, intptr_t ignored1,
                                    intptr_t ignored2, void** display, intptr_t* screen,
                                    int32_t** colour_map, intptr_t* word);
typedef int (*TvriInitResourceFn)(void* display, void* kept_display, intptr_t screen,
                                  int32_t* colour_map, intptr_t word);

// ---- The NO_GRAPHICS device functions ----
int tvri_nodev_chk_config(void* display, int32_t* word, int32_t* screen_height,
                          int32_t* screen_width, int32_t* colour_planes);  // 1
int tvri_nodev_initialize();
int tvri_nodev_xwin_create_resource(const char* display_name, intptr_t ignored1,
                                    intptr_t ignored2, void** display, intptr_t* screen,
                                    int32_t** colour_map, intptr_t* word);  // 1
int tvri_nodev_xwin_init_resource(void* display, void* kept_display, intptr_t screen,
                                  int32_t* colour_map, intptr_t word);  // 1
void* tvri_nodev_get_display();
int32_t* tvri_nodev_get_colour_map();
// The bound resource initialiser's result; 0 after printing the reason
// when the resources cannot be made (start-up goes on).
int tvri_setup_basic_window_resources(const char* display_name, intptr_t a2, intptr_t a3);

// ---- Sine and cosine tables ----
enum { TVRI_ARC_TABLE_SIZE = 1801 };  // 0 to 360 degrees in steps of 0.2
void tvri_init_arc_tables();
const double* tvri_sin_table();  // built on first use; never freed
const double* tvri_cos_table();
