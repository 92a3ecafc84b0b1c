// Cross-file helpers of the object database.
#pragma once

#include "session/ole/wdb.h"

// Registers the built-in types in their fixed order (wdb_types.cpp).
void wdb_register_builtin_types();
// Forgets the clipboard object (wdb_clbd.cpp); the objects themselves go
// with the database.
void wdb_clbd_forget();
// Adds an array type: elements of elsize bytes; texts 1 narrow, 2 16-bit
// texts owned by the array, 0 plain elements.
int wdb_array_type_register(WdbAtom type, int elsize, int texts, const WdbCallbacks* callbacks);
// The element size and text kind of an array type; 0 size for other types.
void wdb_array_type_info(WdbAtom type, int* elsize, int* texts);
// The atom of a name, added when new, without a report.
WdbAtom wdb_atom_intern(const char* name);
// Whether the database is up, and whether an object is in it.
bool wdb_is_up();
bool wdb_object_live(const WdbObject* object);
