// Start-up of the data-file layer: binds the calls other layers reach by
// name. Called once by the core's start-up (and by tests).
#pragma once

void ugc_startup();
