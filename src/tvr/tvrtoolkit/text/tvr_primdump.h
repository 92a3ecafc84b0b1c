// Dump and save handlers of the primitive kinds.
#pragma once

// Puts each kind's dump handler (and the save handler of the kinds that
// refer to other objects) into its type row.
void itvrPrimRegisterDumpHandlers();
