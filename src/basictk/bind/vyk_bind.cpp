// Named-function registry and name-list listeners.
#include "basictk/bind/vyk_bind.h"

#include <cinttypes>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <strings.h>

#include "basictk/ctmemmgr/clump.h"
#include "basictk/ctmemmgr/ct_tree.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/report/dbg_err.h"

namespace {

// The process-wide table, null until the first binding makes it; lookups treat null as an empty
// table.
FuncTable* g_table = nullptr;
constexpr int kTreeChunk = 500;

// Lookups come from every thread (the background worker's loads reach the
// data-file layer, which calls named functions); bindings are rare. Readers
// share the lock, a binding takes it alone. The table-level operations take
// no lock: they are the caller's, on a table the caller owns.
std::shared_mutex& registry_mutex() {
  // Made on first use, so a binding from another file's static initialiser finds the mutex ready.
  static std::shared_mutex m;
  return m;
}

// Orders names without regard to case, with null before any text and equal to another null. Both
// the tree's order and its lookups rest on this function, so changing it changes which names count
// as the same.
int name_compare(const char* a, const char* b) {
  if (!a || !b) return a ? 1 : (b ? -1 : 0);
  return strncasecmp(a, b, VYK_FUNC_NAME_SIZE);
}

// Lookup: compare(key name, entry).
int find_compare(const void* key, const void* entry) {
  return name_compare(static_cast<const char*>(key), static_cast<const FuncDef*>(entry)->name);
}

// Insertion: compare(entry in the tree, new entry).
int insert_compare(const void* in_tree, const void* added) {
  if (in_tree == added) return 0;
  return name_compare(static_cast<const FuncDef*>(in_tree)->name,
                      static_cast<const FuncDef*>(added)->name);
}

// Slot 0 is the primary and slot 1 the secondary; the registry functions that take only a name use
// slot 0.
bool valid_slot(int slot) { return slot == 0 || slot == 1; }

}  // namespace

// Reached through whatever type the caller expects (it reads no argument),
// so clang's call-type check is left out of it.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
intptr_t func_not_bound() { return 0; }
VykFunc vyk_func_not_bound() { return reinterpret_cast<VykFunc>(&func_not_bound); }

// Gives direct access to the process-wide table. The table-level functions take no lock, so a
// caller going this way gets none from them.
FuncTable** vyk_func_table_holder() { return &g_table; }

// Answers null for a missing table, tree or name. The entry belongs to the table and is valid
// until the table's area is freed.
FuncDef* func_table_find(const FuncTable* table, const char* name) {
  if (!table || !table->tree) return nullptr;
  BTreeNode* node = btree_find(table->tree, name, find_compare);
  return node ? static_cast<FuncDef*>(node->data) : nullptr;
}

// Makes the table on first use, then adds an entry for the name or returns the one already there.
// It sets no function; vyk_bind_tool does that afterwards.
FuncDef* add_func_def_entry(FuncTable** holder, const char* name) {
  if (!holder) {
    dbg_err_crash("add_func_def_entry", "NULL p_func_table");
    return nullptr;
  }
  if (!*holder) {
    auto* table = static_cast<FuncTable*>(getmem(sizeof(FuncTable)));
    table->tree = btree_create(kTreeChunk);
    table->area = mem_area_create(0);
    *holder = table;
  }
  FuncTable* table = *holder;
  // Entries live in the table's memory area, which is freed as a whole, so they are never released
  // one by one.
  auto* entry = static_cast<FuncDef*>(mem_area_getmem(table->area, sizeof(FuncDef)));
  // snprintf cuts a name that is too long and still ends it with a null character. A null name is
  // stored as the empty text.
  snprintf(entry->name, sizeof entry->name, "%s", name ? name : "");
  // A long name can be missed by the lookup in vyk_bind_tool and still clash here, because only
  // its cut form is in the tree. The second search therefore uses entry->name and not name.
  if (!btree_insert_balanced(table->tree, entry, insert_compare)) {
    // The (cut) name is present already: that entry serves.
    BTreeNode* node = btree_find(table->tree, entry->name, find_compare);
    return node ? static_cast<FuncDef*>(node->data) : nullptr;
  }
  return entry;
}

// A null entry or a bad slot reads as not bound, so vyk_bind_tool can ask before it has checked
// either.
int func_def_slot_bound(const FuncDef* def, int slot) {
  return def && valid_slot(slot) ? def->slot[slot].bound : 0;
}
VykFunc func_def_slot_fn(const FuncDef* def, int slot) {
  return def && valid_slot(slot) ? def->slot[slot].fn : nullptr;
}
int func_def_set_slot(FuncDef* def, int slot, VykFunc fn, int bound) {
  if (!def || !valid_slot(slot)) return 0;
  def->slot[slot].fn = fn;
  def->slot[slot].bound = bound;
  return 1;
}

int func_table_is_bound(const FuncTable* table, const char* name, int slot) {
  return func_def_slot_bound(func_table_find(table, name), slot);
}

// Answers 1 when the entry exists, even if the slot has never been bound. The address stored in
// fn_field points into the entry, so writing through it changes the table but not the bound flag.
int func_table_lookup(const FuncTable* table, const char* name, int slot, VykFunc** fn_field) {
  FuncDef* def = func_table_find(table, name);
  if (!def || !valid_slot(slot)) return 0;
  if (fn_field) *fn_field = &def->slot[slot].fn;
  return 1;
}

// Reports the slot's old state through was_bound and previous, then binds if allowed. Both are
// filled in even when the binding is refused, and vyk_bind relies on that to tell why it failed.
int vyk_bind_tool(FuncTable** holder, const char* name, int slot, VykFunc fn, int replace,
                  int create, int* was_bound, VykFunc* previous) {
  if (!holder) {
    dbg_err_crash("vyk_bind_tool", "NULL p_func_table");
    return 0;
  }
  FuncDef* def = func_table_find(*holder, name);
  int was = func_def_slot_bound(def, slot);
  if (was_bound) *was_bound = was;
  // Must be read before func_def_set_slot below overwrites the function.
  if (previous) *previous = was ? func_def_slot_fn(def, slot) : nullptr;
  // Refuses a bound slot without replace, a missing entry without create, and a bad slot. The slot
  // is tested before an entry is added, so a bad one leaves no new entry behind.
  if ((was && !replace) || (!def && !create) || !valid_slot(slot)) return 0;
  if (!def) def = add_func_def_entry(holder, name);
  return func_def_set_slot(def, slot, fn, 1);
}

int vyk_bind(const char* name, VykFunc fn) {
  int was = 0;
  int r = 0;
  {
    // The lock covers the check and the change together, so of two threads binding one name only
    // the first succeeds. It is released before the warning is printed, which keeps output from
    // holding up lookups.
    std::unique_lock<std::shared_mutex> hold(registry_mutex());
    r = vyk_bind_tool(&g_table, name, 0, fn, 0, 1, &was, nullptr);
  }
  if (!r && was && dbg_code_get())
    out_printf("W : vyk_bind : attempt to bind function \"%s\" , which is already bound\n", name);
  return r;
}

int vyk_rebind(const char* name, VykFunc fn, VykFunc* previous) {
  int was = 0;
  {
    std::unique_lock<std::shared_mutex> hold(registry_mutex());
    // replace and create are both set and slot 0 is valid, so a bound or missing name is no reason
    // to refuse.
    vyk_bind_tool(&g_table, name, 0, fn, 1, 1, &was, previous);
  }
  if (!was && dbg_code_get())
    out_printf("W : vyk_rebind :  function \"%s\" , which wasn't bound is rebound\n", name);
  return 1;
}

int vyk_is_bound(const char* name) {
  std::shared_lock<std::shared_mutex> hold(registry_mutex());
  return func_table_is_bound(g_table, name, 0);
}

VykFunc vyk_call(const char* name) {
  FuncDef* def = nullptr;
  VykFunc fn = nullptr;
  {
    std::shared_lock<std::shared_mutex> hold(registry_mutex());
    def = func_table_find(g_table, name);
    // The function is copied while the lock is held; after that def is only tested for null and
    // not read through.
    fn = def ? def->slot[0].fn : nullptr;
  }
  // A name bound to null has an entry and is not reported.
  if (!def && dbg_code_get() == 4321)
    out_printf("W : vyk_call : attempt to use  function \"%s\" , which wasn't bound\n", name);
  return fn ? fn : vyk_func_not_bound();
}

VykFunc vyk_find_bound(const char* name) {
  std::shared_lock<std::shared_mutex> hold(registry_mutex());
  FuncDef* def = func_table_find(g_table, name);
  return def && def->slot[0].bound ? def->slot[0].fn : nullptr;
}

// Prints one line for each entry in the tree's order and answers their number, or -1 for a null
// table.
int func_table_dump(const FuncTable* table) {
  if (!table) return -1;
  int n = 0;
  // Passing null as the node starts the walk; each node then leads to the next.
  for (BTreeNode* node = next_btree_node(table->tree, nullptr, 0); node;
       node = next_btree_node(table->tree, node, 0)) {
    auto* def = static_cast<const FuncDef*>(node->data);
    auto addr = [&](int slot) {
      return def->slot[slot].bound ? reinterpret_cast<uintptr_t>(def->slot[slot].fn) : 0;
    };
    out_printf("  \"%s\" - PRIMARY %s at addr 0x%" PRIxPTR " , SECONDARY %s at addr 0x%" PRIxPTR
               "\n",
               def->name, def->slot[0].bound ? "LOADED" : "NOT LOADED", addr(0),
               def->slot[1].bound ? "LOADED" : "NOT LOADED", addr(1));
    ++n;
  }
  return n;
}

// ---- Name-list listeners ----

namespace {

// One registration. Removal only clears active and leaves the record linked, to be reused by a
// later add.
struct Listener {
  NameListListener callback;
  int kind;
  void* user;
  Listener* next;
  int active;
};

Listener* g_listeners = nullptr;  // newest first; records are reused, freed at the unload
bool g_hooks_installed = false;

// The forwarders adapt the notifying side's calls to name_list_notify, fixing the kind and
// dropping the second and third arguments. Called with 1, 2, 3, 4, this one notifies kind 0 with
// 1, 4 and 0.
intptr_t forward_kind0(uintptr_t a, uintptr_t, uintptr_t, uintptr_t d) {
  name_list_notify(0, a, d, 0);
  return 0;
}
intptr_t forward_kind1(uintptr_t a, uintptr_t, uintptr_t, uintptr_t d) {
  name_list_notify(1, a, d, 0);
  return 0;
}
// The rename form also passes on its fifth argument, so 5, 6, 7, 8, 9 reaches the listeners as 5,
// 8 and 9.
intptr_t forward_kind2(uintptr_t a, uintptr_t, uintptr_t, uintptr_t d, uintptr_t e) {
  name_list_notify(2, a, d, e);
  return 0;
}

typedef intptr_t (*Forward4)(uintptr_t, uintptr_t, uintptr_t, uintptr_t);
typedef intptr_t (*Forward5)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t);
typedef intptr_t (*NotificationAdd)(int kind, Forward4 forwarder, int, int);
typedef intptr_t (*RenameNotificationAdd)(Forward5 forwarder, int, int);

}  // namespace

void name_list_listener_add(int kind, NameListListener callback, void* user) {
  if (!g_hooks_installed) {
    g_hooks_installed = true;
    auto add = vyk_call_as<NotificationAdd>("VykNameListNotificationAdd");
    auto rename = vyk_call_as<RenameNotificationAdd>("VykNLRenameNotificationAdd");
    add(0, forward_kind0, 0, 0);
    add(1, forward_kind1, 0, 0);
    rename(forward_kind2, 0, 0);
  }
  // A null callback adds no listener but has still installed the hooks.
  if (!callback) return;
  // Looks for a record that was switched off. A reused one keeps its place in the list; only a new
  // one goes to the front.
  Listener* rec = g_listeners;
  while (rec && rec->active) rec = rec->next;
  if (!rec) {
    rec = static_cast<Listener*>(getmem(sizeof(Listener)));
    rec->next = g_listeners;
    g_listeners = rec;
  }
  rec->callback = callback;
  rec->kind = kind;
  rec->user = user;
  rec->active = 1;
}

// Callback, kind and user must all match. One record is switched off per call, so a listener added
// twice has to be removed twice.
int name_list_listener_remove(int kind, NameListListener callback, void* user) {
  for (Listener* rec = g_listeners; rec; rec = rec->next) {
    if (rec->active && rec->callback == callback && rec->kind == kind && rec->user == user) {
      rec->active = 0;
      return 1;
    }
  }
  return 0;
}

// Calls the active listeners of this kind in list order. Removal unlinks nothing, so a callback
// may remove itself and the walk still finds rec->next.
void name_list_notify(int kind, uintptr_t first, uintptr_t second, uintptr_t third) {
  for (Listener* rec = g_listeners; rec; rec = rec->next)
    if (rec->active && rec->kind == kind) rec->callback(kind, rec->user, first, second, third);
}

// Both values are widened to int before subtracting, so the difference cannot overflow: 1 against
// 65535 gives -65534.
int uint16_value_compare(const void* a, const void* b) {
  return static_cast<int>(*static_cast<const uint16_t*>(a)) -
         static_cast<int>(*static_cast<const uint16_t*>(b));
}

// Returns registry and listeners to their starting state. Entries go with the table's area, and
// the null g_table makes later lookups find nothing and a later binding start a new table.
void vyk_bind_unload() {
  {
    std::unique_lock<std::shared_mutex> hold(registry_mutex());
    if (FuncTable* table = g_table) {
      btree_free(&table->tree);
      mem_area_free(table->area);
      rlsmem(table);
      g_table = nullptr;
    }
  }
  while (Listener* rec = g_listeners) {
    // The next pointer is taken before the record is released.
    g_listeners = rec->next;
    rlsmem(rec);
  }
  // The next name_list_listener_add registers the forwarders again.
  g_hooks_installed = false;
}
