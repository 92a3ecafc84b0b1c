// The library as a whole: the start of the library over every module's
// registrations.
//
// Each layer registers its own start-up entries, type rows and the hooks it
// installs into the layers below from its row of the start-up table
// (<layer>/tvr_<layer>_startup.h), the print layer's being the topmost.
// itvrStartupRegisterBuiltins installs the topmost layer's registrations as
// the core's hook (itvrStartupSetModuleRegistrations), so the session's type
// table gets every row whoever initialises it first.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_status.h"

// Every module's registrations, lowest layer first; idempotent.
void itvrStartupRegisterBuiltins();

// 0; 1001 on failure (nothing left started); 1012 when the graphics toolkit
// failed and start-up went on. A call while the library runs answers 0.
TvrStatus TvrLibraryInitialize(const char* name, int32_t arg);

// The graphics modules' layer of the start-up table: one row ("graphics
// modules") that installs the registrations above as the core's hook, over
// the print layer (the topmost layer's rows and those below them).
struct ZomLayer;
extern const ZomLayer kTvrModulesLayer;
