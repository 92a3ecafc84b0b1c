// Start-up of the data-file layer: binds the calls other layers reach by
// name, and fills the table of functions it reaches by name (ugc_hooks.h),
// so hosts bind those first. Called once by the core's start-up (and by
// tests, again after they bind).
#pragma once

void ugc_startup();
