// The m72 family table: a tree of instances under a top-level instance,
// the table's columns (items), and each instance's cell values and
// comments. Instances nest to any depth; the SOAP reader's nesting limit
// bounds what a message can build. The classes are generated from
// nd_famtable_m72.types.
#pragma once

#include "basictk/life/zom_life.h"
#include "servertypes/nd_famtable_m72/nd_famtable_m72_types.h"

// The module's start-up row, "nd_famtable_m72 types": every serialization handler and
// descriptor of the module, after the rows of the modules its types name.
extern const ZomLayer nd_famtable_m72TypesLayer;

