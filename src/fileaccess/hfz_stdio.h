// The standard-stream location (type 8): "stdio://in", "stdio://out" and
// "stdio://err" as file-access objects. Opening hands the process's C
// streams to the standard file system's stream methods; closing releases
// the record and never closes the stream. Registered by the standard file
// system's registration (hfz_register_stdio_location, fileaccess/hfz_std.h).
#pragma once

#include <cstdio>

#include "fileaccess/hfz.h"

// The stream an object's name selects; null for any other name.
FILE* hfz_stdio_stream_of(const VykFile* file);
