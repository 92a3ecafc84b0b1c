// Functions the graphics core reaches in a host, by name.
//
// Hosts bind them in the named-function registry; this table stands in front
// of the registry so that no code of the library looks a name up while it
// runs, on the host's thread or the background worker's. The library's first
// start fills it once (itvrHostHooksInstall), before the background worker
// starts; from then on it is read-only and both threads read it without a
// lock. A host binds these before it starts the library: a later binding is
// not seen.
//
// Every slot holds the bound function, or null meaning "not available";
// callers check the slot and take their own way without it.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrColorTable;  // tvr_scheme_color.h
struct TvrColorProp;
struct TvrImage;  // tvr_image.h

struct TvrHostHooks {
  // "set_no_interactive_load": switches interactive prompts during loads off
  // (1) or back to an earlier state; answers the state it replaces.
  int (*set_no_interactive_load)(int on);
  // "GetObjColorNPlace": a host's colour and placement of a key and side
  // (0 found). Filled only when "get_use_new_color_code" is bound too and
  // answers non-zero at the start.
  int (*get_obj_color_n_place)(const TvrColorTable* table, int32_t dbkey_id, int32_t side,
                               const TvrColorProp** out, void** placement);
  // "itvrui_image_load_bif" / "itvrui_image_save_bif": the host's reader and
  // writer of its own picture format.
  TvrStatus (*image_load_bif)(const char* path, TvrImage* image);
  TvrStatus (*image_save_bif)(TvrImage* image, const char* path);
};

// The table; every slot null before the first start.
const TvrHostHooks& tvrHostHooks();

// Fills the table from the registry, the first time only; later calls
// change nothing. Library start-up calls it before any of its steps.
void itvrHostHooksInstall();
