// Functions the model display reaches in a host, by name.
//
// Hosts bind them in the named-function registry before the display is set
// up; the display looks each name up once, when it is set up
// (PreviewGraphicsSetup) or at its first use before that, and reads this
// table from then on, on the host's thread and the background worker's,
// without a lock. A slot is the bound function, or null meaning "not
// available"; callers check it.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

struct DisplayHostHooks {
  // "repl_cur_model_name_from_pobj": the current name of a model read from a
  // file (name, out buffer of MDD_MAX_NAME characters, model type); 0 when it
  // wrote one.
  int (*repl_cur_model_name)(const wchar16* name, wchar16* buffer, int32_t type);
  // "tvrvyk_extract_p_meta": the meta data of a model (type, name, out meta).
  int (*extract_p_meta)(int kind, const wchar16* name, void** meta);
  // "pmeta_repl_model_name": rewrites a model name from its parent's meta
  // data (name buffer, type, meta, flag).
  int (*repl_model_name)(wchar16* name, int kind, void* meta, int flag);
};

// The table, filled on the first call.
const DisplayHostHooks& display_host_hooks();
