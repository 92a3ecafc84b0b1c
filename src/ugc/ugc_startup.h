// Start-up of the data-file layer: binds the calls other layers reach by
// name, fills the table of functions it reaches by name (ugc_hooks.h), so
// hosts bind those first, and takes the binary body's number readers from
// ZOM_UGC22_PATH (ugc22_code.h). Called once by the core's start-up (and by
// tests, again after they bind).
#pragma once

void ugc_startup();
