// The graphics library as a whole: its table of the start-up table's rows.
//
// Each layer makes its own start-up entries, type rows and the hooks it
// installs into the layers below from its row (<layer>/tvr_<layer>_startup.h);
// the library's row (kTvrLibraryRow, core/tvr_startup.h) starts the library
// once they ran. A program that uses the library and nothing above it (a
// tool, a benchmark, the tests of the model display) runs this table.
#pragma once

struct ZomLayer;

// The library's row over every layer's rows, the print layer's the
// topmost.
extern const ZomLayer kTvrLibraryLayer;
