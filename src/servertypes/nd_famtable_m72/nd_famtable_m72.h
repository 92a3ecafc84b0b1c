// The m72 family table: a tree of instances under a top-level instance,
// the table's columns (items), and each instance's cell values and
// comments. Instances nest to any depth; the SOAP reader's nesting limit
// bounds what a message can build. The classes are generated from
// nd_famtable_m72.types.
#pragma once

#include "servertypes/nd_famtable_m72/nd_famtable_m72_types.h"

// Builds the serialization handlers and registers the descriptors of every
// type of the module (and of the modules its types name); idempotent. The
// viewer's load initialiser calls it; so do tests.
void nd_famtable_m72RegisterTypes();
