// The library as a whole: every module's start-up entries and type rows
// brought together, and the start of the library.
//
// The modules below cannot name each other upward; this one names them all.
// itvrStartupRegisterBuiltins installs the registrations of the modules
// above the core as the core's hook (itvrStartupSetModuleRegistrations), so
// the session's type table gets every row whoever initialises it first.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_status.h"


// Every module's registrations (start-up entries, type rows and the hooks
// that lower modules call upward through); idempotent.
void itvrStartupRegisterBuiltins();

// 0; 1001 on failure (nothing left started); 1012 when the graphics toolkit
// failed and start-up went on. A call while the library runs answers 0.
TvrStatus TvrLibraryInitialize(const char* name, int32_t arg);

// The graphics modules' layer of the start-up table: one row ("graphics
// modules") that makes the registrations above, over the appearance layer.
struct ZomLayer;
extern const ZomLayer kTvrModulesLayer;
