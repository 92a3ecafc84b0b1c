// The types of the local storage index: one LocalStorageIndex per cache
// root (file ".kqzwsi"), holding in LocalStorages one LocalStorageInfo per
// cached server location (Type, Name, ServerUrl, LocalDir). Every attribute
// is read-write on the interface; the interface's string setters take narrow
// text. The classes are generated from jzvcxml.types; jzvcxmlRegisterTypes()
// registers them.
#pragma once

#include "servertypes/jzvcxml/jzvcxml_types.h"

// Builds the serialization handlers and registers the descriptors of every
// type of the module (and of the modules its types name); idempotent. The
// viewer's load initialiser calls it; so do tests.
void jzvcxmlRegisterTypes();
