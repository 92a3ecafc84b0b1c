// The clipboard: one object of the class "VykClbdClass" whose member
// "VykClbdContext" holds the context object; the contents are the
// context's member "VykClbdData". Listeners sit on the clipboard object,
// so they outlive the contexts that replace each other.
#include "session/ole/wdb.h"
#include "session/ole/wdb_int.h"

namespace {

// Made on first use; forgotten when the database shuts down.
WdbObject* g_clipboard = nullptr;

struct Names {
  WdbAtom context, data, change, del, init;
};

Names names() {
  return {wdb_atom_intern("VykClbdContext"), wdb_atom_intern("VykClbdData"),
          wdb_atom_intern("Change"), wdb_atom_intern("Delete"), wdb_atom_intern("Init")};
}

WdbObject* clipboard() {
  if (wdb_object_live(g_clipboard)) return g_clipboard;
  if (!wdb_is_up()) {
    WdbAssert("database not initialised");
    return nullptr;
  }
  const WdbAtom cls = wdb_atom_intern("VykClbdClass");
  if (wdb_class_register(cls) == 0)
    wdb_class_add_member(cls, wdb_atom_find("Object"), names().context);
  g_clipboard = wdb_object_create(cls);
  return g_clipboard;
}

WdbObject* context() {
  WdbObject* c = clipboard();
  if (!c) return nullptr;
  void* place = nullptr;
  if (wdb_member_place(c, names().context, &place) != 0) return nullptr;
  return static_cast<WdbValue*>(place)->object;
}

// A fresh, empty context after "Delete" told the listeners.
int replace_context(const Names& n) {
  WdbObject* c = clipboard();
  if (!c) return -1;
  wdb_event_fire(n.del, c, n.context, 0);
  return wdb_member_set(c, n.context, nullptr);
}

int changed(const Names& n) {
  wdb_event_fire(n.change, clipboard(), n.context, 0);
  return 0;
}

}  // namespace

void wdb_clbd_forget() { g_clipboard = nullptr; }

int wdb_clbd_has_data() {
  WdbObject* x = context();
  return x ? wdb_member_has(x, names().data, 0, 0) : 0;
}

int wdb_clbd_data_type(WdbAtom* out) {
  if (!out || !wdb_clbd_has_data()) return -1;
  return wdb_member_type(context(), names().data, out);
}

int wdb_clbd_get_data(void* out) {
  if (!out || !wdb_clbd_has_data()) return -1;
  return wdb_member_get(context(), names().data, out, 0);
}

int wdb_clbd_set_data(WdbAtom type, const void* value) {
  const Names n = names();
  if (replace_context(n) != 0) return -1;
  if (wdb_member_add(context(), type, n.data, value) != 0) return -1;
  wdb_event_fire(n.init, clipboard(), n.context, 0);
  return 0;
}

int wdb_clbd_clear() { return replace_context(names()); }

int wdb_clbd_cast_data(WdbAtom target, void* out) {
  WdbAtom type = 0;
  if (wdb_clbd_data_type(&type) != 0) return -1;
  void* place = nullptr;
  if (wdb_member_place(context(), names().data, &place) != 0) return -1;
  return wdb_cast(context(), type, place, target, out);
}

int wdb_clbd_member_set(WdbAtom member, WdbAtom type, const void* value) {
  const Names n = names();
  WdbObject* x = context();
  if (!x) return -1;
  const int rc = wdb_member_has(x, member, 0, 0) ? wdb_member_set(x, member, value)
                                                 : wdb_member_add(x, type, member, value);
  if (rc == 0) changed(n);
  return rc;
}

int wdb_clbd_member_get(WdbAtom member, void* out) {
  WdbObject* x = context();
  return x ? wdb_member_get(x, member, out, 0) : -1;
}

int wdb_clbd_member_type(WdbAtom member, WdbAtom* out) {
  WdbObject* x = context();
  return x ? wdb_member_type(x, member, out) : -1;
}

int wdb_clbd_member_remove(WdbAtom member) {
  const Names n = names();
  WdbObject* x = context();
  if (!x) return -1;
  const int rc = wdb_member_remove(x, member);
  if (rc == 0) changed(n);
  return rc;
}

int wdb_clbd_listen(const WdbListener* listener) {
  WdbObject* c = clipboard();
  return c ? wdb_listen(c, names().context, listener) : -1;
}

int wdb_clbd_unlisten(const WdbListener* listener) {
  WdbObject* c = clipboard();
  return c ? wdb_unlisten(c, names().context, listener) : -1;
}
