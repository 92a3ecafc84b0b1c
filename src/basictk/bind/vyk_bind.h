// Named-function registry.
//
// One side binds a function under a name; the other asks for the function
// bound under that name and calls it. A name nobody bound yields
// func_not_bound, which does nothing and answers 0, so a caller never tests
// for presence before calling. Names compare without regard to case over at
// most 40 characters; stored names are cut to 39. The public calls lock the
// registry (lookups shared, bindings alone), so any thread may look a name
// up. Entries are never removed. Subsystems that call named functions while
// they run put a typed hook table in front of the registry, filled once at
// their start-up (the graphics core's: tvr_hooks.h).
#pragma once

#include <cstdint>

typedef void (*VykFunc)();  // callers convert to the signature they expect

// Does nothing and answers 0 (a null pointer), whatever it is called with.
intptr_t func_not_bound();
VykFunc vyk_func_not_bound();  // func_not_bound as a VykFunc

int vyk_bind(const char* name, VykFunc fn);  // 1 bound now, 0 already bound
int vyk_rebind(const char* name, VykFunc fn, VykFunc* previous);  // 1
int vyk_is_bound(const char* name);
VykFunc vyk_call(const char* name);
// The function bound to the name, or null when none is (never
// func_not_bound): for hook tables, whose empty slots say "not available".
VykFunc vyk_find_bound(const char* name);

// Typed lookup: the bound function, or func_not_bound, as F.
template <class F>
F vyk_call_as(const char* name) {
  return reinterpret_cast<F>(vyk_call(name));
}
template <class F>
F vyk_find_bound_as(const char* name) {
  return reinterpret_cast<F>(vyk_find_bound(name));
}
template <class F>
int vyk_bind_as(const char* name, F fn) {
  return vyk_bind(name, reinterpret_cast<VykFunc>(fn));
}

// ---- Tables ----
enum { VYK_FUNC_NAME_SIZE = 40 };

struct FuncSlot {
  int32_t bound;
  VykFunc fn;
};

struct FuncDef {
  char name[VYK_FUNC_NAME_SIZE];
  FuncSlot slot[2];  // 0 primary, 1 secondary
};

struct BTree;
struct FuncTable {
  BTree* tree;
  int area;  // memory area holding the entries
};

// The process-wide table's holder (null content until the first binding).
FuncTable** vyk_func_table_holder();

// The library holding the registry unloads: the process-wide table and the
// name-list listeners' records are freed. Bindings are made once a load
// (some by start-ups that run once), so no stop frees them; nothing binds
// or calls by name afterwards.
void vyk_bind_unload();

int vyk_bind_tool(FuncTable** holder, const char* name, int slot, VykFunc fn, int replace,
                  int create, int* was_bound, VykFunc* previous);
FuncDef* add_func_def_entry(FuncTable** holder, const char* name);
FuncDef* func_table_find(const FuncTable* table, const char* name);
int func_table_is_bound(const FuncTable* table, const char* name, int slot);
int func_table_lookup(const FuncTable* table, const char* name, int slot, VykFunc** fn_field);
int func_def_slot_bound(const FuncDef* def, int slot);
VykFunc func_def_slot_fn(const FuncDef* def, int slot);
int func_def_set_slot(FuncDef* def, int slot, VykFunc fn, int bound);
int func_table_dump(const FuncTable* table);  // entries, -1 for null

// ---- Name-list listeners ----
typedef void (*NameListListener)(int kind, void* user, uintptr_t first, uintptr_t second,
                                 uintptr_t third);
void name_list_listener_add(int kind, NameListListener callback, void* user);
int name_list_listener_remove(int kind, NameListListener callback, void* user);
void name_list_notify(int kind, uintptr_t first, uintptr_t second, uintptr_t third);

// Orders two 16-bit values read as unsigned: first minus second.
int uint16_value_compare(const void* a, const void* b);
