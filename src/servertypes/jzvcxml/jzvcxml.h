// The types of the local storage index: one LocalStorageIndex per cache
// root (file ".kqzwsi"), holding in LocalStorages one LocalStorageInfo per
// cached server location (Type, Name, ServerUrl, LocalDir). Every attribute
// is read-write on the interface; the interface's string setters take narrow
// text. The classes are generated from jzvcxml.types; the start-up row
// "jzvcxml types" (jzvcxmlTypesLayer) registers them.
#pragma once

#include "basictk/life/zom_life.h"
#include "servertypes/jzvcxml/jzvcxml_types.h"

// The module's start-up row, "jzvcxml types": every serialization handler and
// descriptor of the module, after the rows of the modules its types name.
extern const ZomLayer jzvcxmlTypesLayer;

