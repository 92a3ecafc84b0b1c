// The object database: atoms, type and class records, objects with their
// members and links, listeners, phases and events.
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"
#include "coretools/wstr.h"
#include "session/ole/wdb.h"
#include "session/ole/wdb_int.h"

namespace {

// Keeps a process-wide store of dynamically typed objects in one global Db, where names become
// small integers and a type is a set of callbacks over a value place. Public calls check that an
// object is in the live set, find the member, on the object or through its links, and hand the
// value to the type operations, which recurse for members that hold objects. Events run from the
// queue or directly through one routine that builds an event object and calls a snapshot of the
// listeners. wdb_init must run first; wdb_shutdown deletes the objects before the types they refer
// to.
struct WdbType {
  WdbAtom atom = 0;
  WdbCallbacks cb{};
  std::vector<std::pair<WdbAtom, WdbCastFn>> casts;
  int elsize = 0;  // array types: element size
  int texts = 0;   // array types: 1 narrow, 2 16-bit texts owned by the array
  bool is_class = false;
  bool borrowed = false;  // a class value that is not owned: freeing forgets it
  std::vector<std::pair<WdbAtom, WdbType*>> members;  // class: (member atom, type)
};

// A named value with its type. The type pointer is borrowed from Db, which keeps its types until
// shutdown.
struct Member {
  WdbAtom atom;
  WdbType* type;
  WdbValue value;
};

// A reference to another object for member lookup, without ownership. With first non-zero it is
// searched before the object's own members, otherwise after them.
struct Link {
  WdbObject* object;
  int first;
};

// An event waiting for wdb_event_flush. The sequence number tells the entries present when a flush
// began from those queued while it runs.
struct Pending {
  WdbAtom event;
  WdbObject* object;
  WdbAtom member;
  uintptr_t value;
  uint64_t seq;
};

}  // namespace

// Its address serves as the handle. It counts as live while it is in Db's object set, and its
// memory can outlast that only while it is pinned.
struct WdbObject {
  std::vector<WdbListener> listeners;  // sorted by event, then phase
  // Null for an object made without a class; members may be added to either sort.
  WdbType* cls = nullptr;
  // Members by pointer: a value place handed out stays where it is while
  // other members come and go.
  std::vector<std::unique_ptr<Member>> members;
  std::vector<Link> links;
  // The objects whose links name this one, once per link.
  std::vector<WdbObject*> linked_by;
  // Held while its listeners are called; a delete meanwhile only dooms it.
  int pins = 0;
  // Set when a pinned object is deleted: its members are already freed and only the memory waits
  // for the last unpin.
  bool doomed = false;
};

namespace {

// Everything the database knows, in one value, so that assigning a fresh Db resets it completely.
// Types are held by pointer because members, classes and the index keep their addresses while the
// vector grows.
struct Db {
  bool up = false;
  std::vector<std::string> atoms;  // atom n names atoms[n - 1]
  std::unordered_map<std::string, WdbAtom> atom_index;
  std::vector<std::unique_ptr<WdbType>> types;
  std::unordered_map<WdbAtom, WdbType*> type_index;
  std::unordered_set<WdbObject*> objects;
  // The list order is the calling order. Listeners are sorted by a phase's position here, not by
  // its atom number.
  std::vector<WdbAtom> phases;
  std::deque<Pending> pending;
  uint64_t next_seq = 1;
  WdbAtom phase_lowest = 0, phase_none = 0;
  // The type of an event's "object": an "Object" the event does not own.
  std::unique_ptr<WdbType> borrowed_object;
  WdbAtom t_int = 0, t_atom = 0, t_object = 0, t_unknown = 0;
  WdbAtom m_event = 0, m_phase = 0, m_priority = 0, m_abort = 0, m_data1 = 0, m_data2 = 0,
          m_object = 0, m_member = 0;
};

// The database of the process: used on one thread only (see wdb.h).
Db g_db;

// Writes a diagnostic and returns, so callers still have to give up on their own. The message is
// passed as an argument to the format, so a percent sign in it does no harm.
void report(const char* name, const char* message) {
  dbg_err_crash_continue(name, "%s", message ? message : "assertion failed");
}

// Answers the existing atom or makes a new one. Numbers follow the position in the vector plus
// one, so the first name in an empty table gets 1 and 0 is free to mean no atom.
WdbAtom intern(const char* name) {
  auto it = g_db.atom_index.find(name);
  if (it != g_db.atom_index.end()) return it->second;
  g_db.atoms.emplace_back(name);
  const auto atom = static_cast<WdbAtom>(g_db.atoms.size());
  g_db.atom_index.emplace(name, atom);
  return atom;
}

WdbType* find_type(WdbAtom atom) {
  auto it = g_db.type_index.find(atom);
  return it == g_db.type_index.end() ? nullptr : it->second;
}

// Looks up the address alone and never reads through it, so it can be asked about an object that
// has already been deleted.
bool live(const WdbObject* object) {
  return object && g_db.objects.count(const_cast<WdbObject*>(object)) != 0;
}

// A live object, or a report.
bool checked(const WdbObject* object) {
  if (live(object)) return true;
  report("WdbAssert", "object not found in database");
  return false;
}

// The index keeps an entry it already has, so callers make sure with find_type that the atom is
// free before they come here.
WdbType* new_type(WdbAtom atom) {
  auto type = std::make_unique<WdbType>();
  type->atom = atom;
  WdbType* raw = type.get();
  g_db.types.push_back(std::move(type));
  g_db.type_index.emplace(atom, raw);
  return raw;
}

// ---- type operations ----
WdbObject* create_object(WdbType* cls);
int delete_object(WdbObject* object);
int copy_object(WdbObject** out, WdbObject* source);

// Expects a zeroed place. A type without an init callback leaves it at zero, and a class member
// gets a new object of its own, which in turn initialises its members. The recursion ends because
// wdb_class_add_member lets no class contain itself.
int type_init(WdbType* t, WdbObject* object, void* place) {
  if (t->is_class) {
    *static_cast<WdbObject**>(place) = create_object(t);
    return 0;
  }
  return t->cb.init ? t->cb.init(object, place) : 0;
}

int type_free(WdbType* t, WdbObject* object, void* place) {
  if (t->is_class) {
    auto* slot = static_cast<WdbObject**>(place);
    // A held object already deleted elsewhere is only forgotten.
    if (!t->borrowed && live(*slot)) delete_object(*slot);
    *slot = nullptr;
    return 0;
  }
  return t->cb.free ? t->cb.free(object, place) : 0;
}

// An object held as a member is copied in depth, so source and copy never share it; a null one
// stays null. A type without a copy callback cannot be copied and gives -1.
int type_copy(WdbType* t, WdbObject* object, void* destination, const void* source) {
  if (t->is_class) {
    auto* held = *static_cast<WdbObject* const*>(source);
    auto* out = static_cast<WdbObject**>(destination);
    *out = nullptr;
    return held ? copy_object(out, held) : 0;
  }
  return t->cb.copy ? t->cb.copy(object, destination, source) : -1;
}

int type_compare(WdbType* t, WdbObject* object, const void* place, const void* other) {
  if (t->is_class) {
    auto* a = *static_cast<WdbObject* const*>(place);
    auto* b = *static_cast<WdbObject* const*>(other);
    // A missing object sorts before a present one: null against an object is 0 - 1 = -1, and two
    // nulls are equal.
    if (!a || !b) return (a != nullptr) - (b != nullptr);
    return wdb_object_compare(a, b);
  }
  return t->cb.compare ? t->cb.compare(object, place, other) : 0;
}

// ---- objects ----
void add_initialised(WdbObject* object, WdbAtom atom, WdbType* type) {
  auto m = std::make_unique<Member>();
  m->atom = atom;
  m->type = type;
  memset(&m->value, 0, sizeof m->value);
  Member* raw = m.get();
  // The member is in the object before its init callback runs, so the callback can find it. The
  // raw pointer stays good because the vector holds pointers, not members.
  object->members.push_back(std::move(m));
  type_init(type, object, &raw->value);
}

WdbObject* create_object(WdbType* cls) {
  auto* object = new WdbObject;
  object->cls = cls;
  // Registered as live before the members are made, because their init callbacks receive this
  // object and may pass it to calls that check it.
  g_db.objects.insert(object);
  if (cls)
    for (const auto& [atom, type] : cls->members) add_initialised(object, atom, type);
  return object;
}

void drop_pending_of(const WdbObject* object) {
  auto& p = g_db.pending;
  p.erase(std::remove_if(p.begin(), p.end(),
                         [object](const Pending& e) { return e.object == object; }),
          p.end());
}

// Takes out one entry, which is enough because wdb_link_add keeps at most one link between two
// objects.
void forget_link(WdbObject* linked, const WdbObject* by) {
  auto& v = linked->linked_by;
  auto it = std::find(v.begin(), v.end(), by);
  if (it != v.end()) v.erase(it);
}

// Ends an object in steps that leave nothing pointing at it: out of the live set, out of the
// queue, out of the links on both sides, and only then the members and the memory. A second delete
// is reported and answers -1.
int delete_object(WdbObject* object) {
  if (!checked(object)) return -1;
  // Done first so that a member leading back to this object finds it no longer live, and type_free
  // does not delete it again.
  g_db.objects.erase(object);
  drop_pending_of(object);
  // Links are references: nobody keeps searching a deleted object.
  for (WdbObject* other : object->linked_by) {
    auto& l = other->links;
    l.erase(std::remove_if(l.begin(), l.end(), [object](const Link& k) { return k.object == object; }),
            l.end());
  }
  object->linked_by.clear();
  for (const Link& k : object->links) forget_link(k.object, object);
  object->links.clear();
  for (auto& m : object->members) type_free(m->type, object, &m->value);
  object->members.clear();
  // A running fire still reads a pinned object, so the memory is left to unpin.
  if (object->pins > 0)
    object->doomed = true;
  else
    delete object;
  return 0;
}

void pin(WdbObject* object) { ++object->pins; }
// May free the object, so a caller must not touch it afterwards unless it knows of another pin.
void unpin(WdbObject* object) {
  if (--object->pins == 0 && object->doomed) delete object;
}

// Copies members but neither listeners nor links. A member that cannot be copied gets its type's
// initial value and the rest go on, so out is set even when the answer is -1.
int copy_object(WdbObject** out, WdbObject* source) {
  // Made without a class and given one afterwards; otherwise the class's members would be
  // initialised first and each would then be there twice.
  WdbObject* copy = create_object(nullptr);
  copy->cls = source->cls;
  int rc = 0;
  for (const auto& m : source->members) {
    auto n = std::make_unique<Member>();
    n->atom = m->atom;
    n->type = m->type;
    memset(&n->value, 0, sizeof n->value);
    if (type_copy(m->type, copy, &n->value, &m->value) != 0) {
      rc = -1;
      type_init(m->type, copy, &n->value);
    }
    copy->members.push_back(std::move(n));
  }
  *out = copy;
  return rc;
}

// ---- members ----
Member* own_member(const WdbObject* object, WdbAtom atom, size_t* index = nullptr) {
  for (size_t i = 0; i < object->members.size(); ++i)
    if (object->members[i]->atom == atom) {
      if (index) *index = i;
      return object->members[i].get();
    }
  return nullptr;
}

// Link search: the first-searched links (each with its own links), the
// object, then the other links. Links may form cycles: an object is
// searched once, and the walk keeps its own stack rather than recursing.
Member* find_member(WdbObject* object, WdbAtom atom, bool links, WdbObject** owner) {
  // Here the owner is set even if the member is missing, so callers have to test the answered
  // member and not the owner.
  if (!links || object->links.empty()) {
    *owner = object;
    return own_member(object, atom);
  }
  struct Step {
    WdbObject* object;
    bool own_only;
  };
  std::vector<Step> stack{{object, false}};
  std::unordered_set<WdbObject*> visited;
  while (!stack.empty()) {
    const Step s = stack.back();
    stack.pop_back();
    if (s.own_only) {
      if (Member* m = own_member(s.object, atom)) {
        *owner = s.object;
        return m;
      }
      continue;
    }
    // Marks an object when it is expanded. Its own-members step is already on the stack by then
    // and is not stopped by this check, so a cycle ends without losing any object's members.
    if (!visited.insert(s.object).second) continue;
    const auto& l = s.object->links;
    // The stack is last in, first out, so steps are pushed in reverse. With links A (first), B
    // (not first) and C (first), B goes on, then the object itself, then C and A, and they come
    // off as A, C, object, B.
    for (auto it = l.rbegin(); it != l.rend(); ++it)
      if (!it->first) stack.push_back({it->object, false});
    stack.push_back({s.object, true});
    for (auto it = l.rbegin(); it != l.rend(); ++it)
      if (it->first) stack.push_back({it->object, false});
  }
  *owner = nullptr;
  return nullptr;
}

Member* need_member(WdbObject* object, WdbAtom atom, bool links, WdbObject** owner) {
  Member* m = find_member(object, atom, links, owner);
  if (!m) report("WdbAssert", "member not found");
  return m;
}

// ---- listeners ----
size_t phase_rank(WdbAtom phase) {
  const auto& p = g_db.phases;
  return static_cast<size_t>(std::find(p.begin(), p.end(), phase) - p.begin());
}

// What makes two registrations the same: the function and its two words. Event and phase are left
// out, so registering again can move a listener to another event or phase.
bool same_listener(const WdbListener& a, const WdbListener& b) {
  return a.callback == b.callback && a.data1 == b.data1 && a.data2 == b.data2;
}

// Goes in before the first entry that sorts after it, so listeners with equal event and phase are
// called in the order they were added.
void insert_sorted(WdbObject* object, const WdbListener& l) {
  auto& v = object->listeners;
  const size_t rank = phase_rank(l.phase);
  auto at = std::find_if(v.begin(), v.end(), [&](const WdbListener& m) {
    return l.event < m.event || (l.event == m.event && rank < phase_rank(m.phase));
  });
  v.insert(at, l);
}

// With a member named, the listener belongs to the object that holds it, which may be a linked
// one, because fire looks up the same owner.
WdbObject* listen_target(WdbObject* object, WdbAtom member) {
  if (!checked(object)) return nullptr;
  if (!member) return object;
  WdbObject* owner = nullptr;
  return need_member(object, member, true, &owner) ? owner : nullptr;
}

// Keeps one entry for each function and pair of words on a target. The same event and phase
// overwrite it where it stands; a change of either takes it out and sorts it in again, which puts
// it last among its equals.
int listen(WdbObject* object, WdbAtom member, const WdbListener* listener, WdbAtom empty_phase) {
  if (!listener || !listener->callback) {
    report("WdbAssert", "no listener");
    return -1;
  }
  WdbObject* target = listen_target(object, member);
  if (!target) return -1;
  WdbListener l = *listener;
  if (!l.phase) l.phase = empty_phase;
  auto& v = target->listeners;
  auto old = std::find_if(v.begin(), v.end(), [&](const WdbListener& m) { return same_listener(m, l); });
  if (old != v.end()) {
    if (old->event == l.event && old->phase == l.phase) {
      *old = l;
      return 0;
    }
    v.erase(old);  // its sorted place moves with its event or phase
  }
  insert_sorted(target, l);
  return 0;
}

// ---- events ----
WdbObject* fire_target(WdbObject* object, WdbAtom member) {
  if (!member) return object;
  WdbObject* owner = nullptr;
  return find_member(object, member, true, &owner) ? owner : object;
}

bool listened(const WdbObject* target, WdbAtom event) {
  return std::any_of(target->listeners.begin(), target->listeners.end(),
                     [event](const WdbListener& l) { return l.event == event; });
}

void drop_pending(WdbAtom event, const WdbObject* object, WdbAtom member) {
  auto& p = g_db.pending;
  p.erase(std::remove_if(p.begin(), p.end(),
                         [&](const Pending& e) {
                           return e.event == event && e.object == object && e.member == member;
                         }),
          p.end());
}

// Stores the bits as they are, with no init or copy callback, so the value must need neither.
void add_raw(WdbObject* object, WdbAtom atom, WdbAtom type, WdbValue value) {
  auto m = std::make_unique<Member>();
  m->atom = atom;
  m->type = find_type(type);
  m->value = value;
  object->members.push_back(std::move(m));
}

WdbValue word_value(uintptr_t w) {
  WdbValue v;
  // Clears the whole union first, so that bytes outside the field being set do not hold stray
  // values.
  memset(&v, 0, sizeof v);
  v.word = w;
  return v;
}
WdbValue int_value(int32_t i) {
  WdbValue v;
  memset(&v, 0, sizeof v);
  v.i = i;
  return v;
}

// Answers 0 without building anything when nobody listens, otherwise 1 once the listeners have
// been called. The event object is made here and deleted here, unless a callback has deleted it
// already.
int fire(WdbAtom event, WdbObject* object, WdbAtom member) {
  WdbObject* target = fire_target(object, member);
  if (!listened(target, event)) return 0;
  // Firing now makes a queued copy of the same event redundant, and without this a flush would
  // deliver it a second time.
  drop_pending(event, object, member);
  WdbObject* ev = create_object(nullptr);
  add_raw(ev, g_db.m_event, g_db.t_atom, int_value(event));
  add_raw(ev, g_db.m_phase, g_db.t_int, int_value(1));
  add_raw(ev, g_db.m_priority, g_db.t_atom, int_value(g_db.phase_none));
  add_raw(ev, g_db.m_abort, g_db.t_int, int_value(0));
  // Borrowed: the event names the object, it does not own a copy.
  WdbValue held;
  memset(&held, 0, sizeof held);
  held.object = object;
  add_raw(ev, g_db.m_object, g_db.t_object, held);
  // Swapped in after add_raw, because with the ordinary object type deleting the event would
  // delete the object it reports on.
  ev->members.back()->type = g_db.borrowed_object.get();
  add_raw(ev, g_db.m_member, g_db.t_atom, int_value(member));
  add_raw(ev, g_db.m_data1, g_db.t_unknown, word_value(0));
  add_raw(ev, g_db.m_data2, g_db.t_unknown, word_value(0));

  // Callbacks add and remove listeners, even themselves, and may delete
  // the object or the event: walk a copy, call only those still listening,
  // and stop when either goes.
  const std::vector<WdbListener> snapshot = target->listeners;
  pin(target);
  pin(ev);
  for (const WdbListener& l : snapshot) {
    if (target->doomed || ev->doomed) break;
    if (l.event != event) continue;
    // Read again for each listener, so that one removed by an earlier callback is not called. One
    // added meanwhile is not in the snapshot and waits for the next event.
    const auto& now = target->listeners;
    if (std::none_of(now.begin(), now.end(), [&](const WdbListener& m) {
          return m.event == event && same_listener(m, l);
        }))
      continue;
    // Found again each time: a callback may change the event's members.
    if (Member* d = own_member(ev, g_db.m_data1)) d->value.word = l.data1;
    if (Member* d = own_member(ev, g_db.m_data2)) d->value.word = l.data2;
    l.callback(ev);
  }
  unpin(target);
  // Read before the unpin, which frees an event that a callback has deleted.
  const bool gone = ev->doomed;
  unpin(ev);
  if (!gone) delete_object(ev);
  return 1;
}

// One member of an event object, read as the field of its value place.
template <class T, class F>
int event_read(WdbObject* event, WdbAtom atom, T* out, F WdbValue::*field) {
  if (!out || !checked(event)) return -1;
  Member* m = own_member(event, atom);
  if (!m) {
    report("WdbAssert", "not an event object");
    return -1;
  }
  *out = m->value.*field;
  return 0;
}

// Tells whether cls can be reached from a type through class members. The seen set keeps a class
// shared by several paths from being walked more than once.
bool contains_class(WdbType* from, const WdbType* cls, std::unordered_set<const WdbType*>& seen) {
  if (from == cls) return true;
  if (!from->is_class || !seen.insert(from).second) return false;
  for (const auto& [atom, type] : from->members)
    if (contains_class(type, cls, seen)) return true;
  return false;
}

// The array member of an object, its holder made an array when empty.
Member* array_member(WdbObject* object, WdbAtom atom, int* elsize, int* texts) {
  if (!checked(object)) return nullptr;
  Member* m = own_member(object, atom);
  if (!m) {
    report("WdbAssert", "member not found");
    return nullptr;
  }
  *elsize = m->type->elsize;
  *texts = m->type->texts;
  if (*elsize <= 0) {
    report("WdbAssert", "not an array member");
    return nullptr;
  }
  if (!m->value.array) {
    m->value.array = xar_alloc(0, *elsize, 8);
  } else {
    int have = 0;
    XAR_PARAMS(&m->value.array, &have, nullptr, nullptr, nullptr);
    if (have != *elsize) {
      report("WdbAssert", "array of another element size");
      return nullptr;
    }
  }
  return m;
}

// Copies of n elements for an array member: texts duplicated, others as
// they are. Answers the bytes to store.
std::vector<unsigned char> element_copies(int elsize, int texts, int n, const void* elements) {
  std::vector<unsigned char> bytes(static_cast<size_t>(elsize) * static_cast<size_t>(n));
  if (n == 0) return bytes;
  if (!elements) return bytes;
  memcpy(bytes.data(), elements, bytes.size());
  if (texts == 1) {
    auto* p = reinterpret_cast<char**>(bytes.data());
    for (int i = 0; i < n; ++i) p[i] = str_dup(p[i]);
  } else if (texts == 2) {
    auto* p = reinterpret_cast<wchar16**>(bytes.data());
    for (int i = 0; i < n; ++i) p[i] = wstr_dup(p[i]);
  }
  return bytes;
}

}  // namespace

void WdbAssert(const char* message) { report("WdbAssert", message); }

bool wdb_is_up() { return g_db.up; }
bool wdb_object_live(const WdbObject* object) { return live(object); }

// Finds or makes an atom without a report, where wdb_atom_add complains about a name that already
// exists.
WdbAtom wdb_atom_intern(const char* name) { return name && *name ? intern(name) : 0; }

// ---- start and end ----
int wdb_init() {
  // A second call is refused before anything changes, so the running database stays as it is.
  if (g_db.up) {
    report("WdbAssert", "Duplicate initialization of vyk db");
    return -1;
  }
  g_db.up = true;
  // The positions matter twice: they are the calling order, and the two lines below pick Lowest
  // and None by index.
  g_db.phases = {intern("Grab"), intern("Highest"), intern("Lowest"), intern("None")};
  g_db.phase_lowest = g_db.phases[2];
  g_db.phase_none = g_db.phases[3];
  intern("Change");
  intern("Delete");
  intern("Init");
  wdb_register_builtin_types();
  g_db.t_int = intern("Int");
  g_db.t_atom = intern("Atom");
  g_db.t_object = intern("Object");
  g_db.t_unknown = intern("Unknown");
  // Carries the atom of Object but is not entered in the type index, so type lookups never find it
  // and only fire uses it.
  g_db.borrowed_object = std::make_unique<WdbType>();
  g_db.borrowed_object->atom = g_db.t_object;
  g_db.borrowed_object->is_class = true;
  g_db.borrowed_object->borrowed = true;
  g_db.m_event = intern("event");
  g_db.m_phase = intern("phase");
  g_db.m_priority = intern("priority");
  g_db.m_abort = intern("abort");
  g_db.m_data1 = intern("data1");
  g_db.m_data2 = intern("data2");
  g_db.m_object = intern("object");
  g_db.m_member = intern("member");
  return 0;
}

void wdb_shutdown() {
  // Deleting an object deletes the objects its members hold.
  while (!g_db.objects.empty()) delete_object(*g_db.objects.begin());
  wdb_clbd_forget();
  // Atoms and types vanish here, so numbers kept from before mean nothing afterwards; with the up
  // flag cleared, wdb_init can run again.
  g_db = Db{};
}

// ---- atoms ----
WdbAtom wdb_atom_add(const char* name) {
  if (!name || !*name) {
    report("WdbAssert", "empty atom name");
    return 0;
  }
  if (WdbAtom old = wdb_atom_find(name)) {
    report("WdbAssert", "trying to add existing atom");
    return old;
  }
  return intern(name);
}

WdbAtom wdb_atom_find(const char* name) {
  if (!name) return 0;
  auto it = g_db.atom_index.find(name);
  return it == g_db.atom_index.end() ? 0 : it->second;
}

// Valid atoms run from 1 to the number of names; others give null. The pointer leads into the
// table, so copy the text if it has to outlast the adding of another atom.
const char* wdb_atom_name(WdbAtom atom) {
  if (atom < 1 || static_cast<size_t>(atom) > g_db.atoms.size()) return nullptr;
  return g_db.atoms[static_cast<size_t>(atom) - 1].c_str();
}

// ---- types and classes ----
int wdb_type_register(WdbAtom type, WdbAtom base, const WdbCallbacks* callbacks) {
  if (!wdb_atom_name(type) || find_type(type)) return -1;
  WdbType* from = nullptr;
  if (base && !(from = find_type(base))) {
    report("WdbAssert", "unknown base type");
    return -1;
  }
  WdbType* t = new_type(type);
  if (from) {
    t->cb = from->cb;
    t->elsize = from->elsize;
    t->texts = from->texts;
  }
  if (callbacks) {
    if (callbacks->first) t->cb.first = callbacks->first;
    if (callbacks->init) t->cb.init = callbacks->init;
    if (callbacks->free) t->cb.free = callbacks->free;
    if (callbacks->compare) t->cb.compare = callbacks->compare;
    if (callbacks->copy) t->cb.copy = callbacks->copy;
    if (callbacks->extra) t->cb.extra = callbacks->extra;
  }
  return 0;
}

int wdb_array_type_register(WdbAtom type, int elsize, int texts, const WdbCallbacks* callbacks) {
  if (wdb_type_register(type, 0, callbacks) != 0) return -1;
  WdbType* t = find_type(type);
  t->elsize = elsize;
  t->texts = texts;
  return 0;
}

void wdb_array_type_info(WdbAtom type, int* elsize, int* texts) {
  const WdbType* t = find_type(type);
  *elsize = t ? t->elsize : 0;
  *texts = t ? t->texts : 0;
}

// Classes share one table with types, so an atom can name either a type or a class but not both.
int wdb_class_register(WdbAtom cls) {
  if (!wdb_atom_name(cls) || find_type(cls)) return -1;
  new_type(cls)->is_class = true;
  return 0;
}

// Affects objects created from now on; those that exist keep the members they have. The checks run
// in sequence and the first problem is the one reported.
int wdb_class_add_member(WdbAtom cls, WdbAtom type, WdbAtom member) {
  WdbType* c = find_type(cls);
  WdbType* t = find_type(type);
  const char* problem = nullptr;
  if (!c || !c->is_class) problem = "unknown class";
  else if (!t) problem = "unknown type";
  else if (!wdb_atom_name(member)) problem = "unknown member";
  else if (std::any_of(c->members.begin(), c->members.end(),
                       [member](const auto& m) { return m.first == member; }))
    problem = "member exists";
  if (!problem) {
    // A class holding itself, directly or through others, would make
    // objects without end.
    std::unordered_set<const WdbType*> seen;
    // Asks whether the new member's type already leads to this class. If A holds B, adding an A
    // member to B walks from A to B and is refused.
    if (contains_class(t, c, seen)) problem = "class would hold itself";
  }
  if (problem) {
    report("WdbAssert", problem);
    return -1;
  }
  c->members.emplace_back(member, t);
  return 0;
}

// Each target takes one cast and the first registration stays. Both types have to be registered
// before.
int WdbRegisterCast(WdbAtom type, WdbAtom target, WdbCastFn cast) {
  WdbType* t = find_type(type);
  if (!t || !find_type(target) || !cast) {
    report("WdbAssert", nullptr);
    return -1;
  }
  for (const auto& [to, fn] : t->casts)
    if (to == target) {
      report("WdbRegisterCast", "multiple registry for cast");
      return -1;
    }
  t->casts.emplace_back(target, cast);
  return 0;
}

// A cast to the same type is a plain copy. Otherwise only a direct cast counts: with casts from A
// to B and from B to C, A to C still gives -1.
int wdb_cast(WdbObject* object, WdbAtom type, const void* value, WdbAtom target, void* out) {
  WdbType* t = find_type(type);
  if (!t || !value || !out) return -1;
  if (type == target) return type_copy(t, object, out, value);
  for (const auto& [to, fn] : t->casts)
    if (to == target) return fn(object, value, out);
  return -1;
}

// For values obtained by copying, such as those from wdb_member_get. No object goes with them, so
// the type's free callback receives null for it.
int wdb_value_free(uintptr_t, WdbAtom type, void* place) {
  WdbType* t = find_type(type);
  if (!t || !place) return -1;
  return type_free(t, nullptr, place);
}

// ---- objects ----
WdbObject* wdb_object_create(WdbAtom cls) {
  WdbType* c = nullptr;
  if (cls && (!(c = find_type(cls)) || !c->is_class)) {
    report("WdbAssert", "unknown class");
    return nullptr;
  }
  return create_object(c);
}

// When a member cannot be copied the answer is -1 although out holds a live object, which the
// caller then still has to delete.
int wdb_object_copy(WdbObject** out, WdbObject* source) {
  if (!out) return -1;
  *out = nullptr;
  if (!checked(source)) return -1;
  return copy_object(out, source);
}

// Compares position by position, first by type and then by value, and the first difference
// decides. If all shared positions are equal the object with fewer members sorts first, so 2
// against 3 gives -1. An object that is not live also gives -1.
int wdb_object_compare(WdbObject* object, WdbObject* other) {
  if (!checked(object) || !checked(other)) return -1;
  const size_t n = std::min(object->members.size(), other->members.size());
  for (size_t i = 0; i < n; ++i) {
    const Member* a = object->members[i].get();
    const Member* b = other->members[i].get();
    if (a->type != b->type) return a->type->atom < b->type->atom ? -1 : 1;
    if (int rc = type_compare(a->type, object, &a->value, &b->value)) return rc;
  }
  const size_t na = object->members.size(), nb = other->members.size();
  return na == nb ? 0 : na < nb ? -1 : 1;
}

// Skips members that hold objects, so it does not descend into them.
int wdb_object_extra_all(WdbObject* object, uintptr_t a, uintptr_t b) {
  if (!checked(object)) return -1;
  for (auto& m : object->members)
    if (!m->type->is_class && m->type->cb.extra) m->type->cb.extra(object, &m->value, a, b);
  return 0;
}

int wdb_object_delete(WdbObject* object) { return delete_object(object); }

// ---- members ----
int wdb_member_add(WdbObject* object, WdbAtom type, WdbAtom member, const void* value) {
  if (!checked(object)) return -1;
  WdbType* t = find_type(type);
  // Looks at the object's own members only, so a member of the same name in a linked object does
  // not stand in the way.
  if (!t || !wdb_atom_name(member) || own_member(object, member)) {
    report("WdbAssert", !t ? "unknown type" : "member exists");
    return -1;
  }
  if (!value) {
    add_initialised(object, member, t);
    return 0;
  }
  auto m = std::make_unique<Member>();
  m->atom = member;
  m->type = t;
  memset(&m->value, 0, sizeof m->value);
  // Copied before the member joins the object, so a failure leaves the object as it was.
  if (type_copy(t, object, &m->value, value) != 0) {
    report("WdbAssert", "value not copied");
    type_free(t, object, &m->value);
    return -1;
  }
  object->members.push_back(std::move(m));
  return 0;
}

// Writes to whichever object the link search finds, so a linked object's member can change. A null
// value resets the member to its initial value, and so does a failed copy, which answers -1.
// Unlike the array calls this fires no Change event.
int wdb_member_set(WdbObject* object, WdbAtom member, const void* value) {
  if (!checked(object)) return -1;
  WdbObject* owner = nullptr;
  Member* m = need_member(object, member, true, &owner);
  if (!m) return -1;
  // The new value is made before the old one goes: value may point into it.
  WdbValue fresh;
  memset(&fresh, 0, sizeof fresh);
  int rc = 0;
  if (value && type_copy(m->type, owner, &fresh, value) != 0) {
    type_free(m->type, owner, &fresh);
    memset(&fresh, 0, sizeof fresh);
    rc = -1;
  }
  if (!value || rc != 0) type_init(m->type, owner, &fresh);
  WdbValue old = m->value;
  m->value = fresh;
  type_free(m->type, owner, &old);
  return rc;
}

// Gives the caller a copy of its own, to be freed with wdb_value_free. What out held before is not
// freed.
int wdb_member_get(WdbObject* object, WdbAtom member, void* out, int search_links) {
  if (!out || !checked(object)) return -1;
  WdbObject* owner = nullptr;
  Member* m = need_member(object, member, search_links != 0, &owner);
  if (!m) return -1;
  return type_copy(m->type, owner, out, &m->value);
}

namespace {
// The object's own member for an out-parameter call; out is cleared first.
template <class T>
Member* own_member_for(WdbObject* object, WdbAtom member, T* out) {
  if (!out) return nullptr;
  *out = T{};
  if (!checked(object)) return nullptr;
  WdbObject* owner = nullptr;
  return need_member(object, member, false, &owner);
}
}  // namespace

// Hands out the member's own storage rather than a copy. The address holds until the member is
// removed or its object deleted, and writing through it runs none of the type's callbacks.
int wdb_member_place(WdbObject* object, WdbAtom member, void** out) {
  Member* m = own_member_for(object, member, out);
  if (!m) return -1;
  *out = &m->value;
  return 0;
}

int wdb_member_type(WdbObject* object, WdbAtom member, WdbAtom* out) {
  Member* m = own_member_for(object, member, out);
  if (!m) return -1;
  *out = m->type->atom;
  return 0;
}

// Type 0 accepts any type. Only the first member found is tested, so one of another type hides a
// matching one further along the links.
int wdb_member_has(WdbObject* object, WdbAtom member, WdbAtom type, int search_links) {
  if (!checked(object)) return 0;
  WdbObject* owner = nullptr;
  Member* m = find_member(object, member, search_links != 0, &owner);
  return m && (!type || m->type->atom == type) ? 1 : 0;
}

int wdb_member_remove(WdbObject* object, WdbAtom member) {
  if (!checked(object)) return -1;
  size_t index = 0;
  if (!own_member(object, member, &index)) {
    report("WdbAssert", "member not found");
    return -1;
  }
  // Taken out of the list before it is freed, so a free callback that looks at the object no
  // longer finds it.
  std::unique_ptr<Member> m = std::move(object->members[index]);
  object->members.erase(object->members.begin() + static_cast<std::ptrdiff_t>(index));
  type_free(m->type, object, &m->value);
  return 0;
}

int wdb_member_compare(WdbObject* object, WdbAtom member, const void* value, int search_links) {
  if (!value || !checked(object)) return -1;
  WdbObject* owner = nullptr;
  Member* m = need_member(object, member, search_links != 0, &owner);
  if (!m) return -1;
  return type_compare(m->type, owner, &m->value, value);
}

// ---- array members ----
int wdb_array_insert(WdbObject* object, WdbAtom member, int index, int n, const void* elements) {
  int elsize = 0, texts = 0;
  Member* m = array_member(object, member, &elsize, &texts);
  if (!m) return -1;
  const int count = XAR_COUNT(&m->value.array);
  // An index equal to the count is allowed and appends.
  if (index < 0 || index > count || n < 0 || (n > 0 && !elements)) {
    report("WdbAssert", "bad array range");
    return -1;
  }
  if (n > 0) {
    std::vector<unsigned char> bytes = element_copies(elsize, texts, n, elements);
    xar_insert(&m->value.array, index, n, bytes.data());
  }
  // Comes last because a listener may delete the object or the member; m must not be used after
  // it. It fires even when n is 0.
  fire(wdb_atom_find("Change"), object, member);
  return 0;
}

int wdb_array_append(WdbObject* object, WdbAtom member, int n, const void* elements) {
  const int count = wdb_array_count(object, member);
  if (count < 0) return -1;
  return wdb_array_insert(object, member, count, n, elements);
}

int wdb_array_remove(WdbObject* object, WdbAtom member, int index, int n) {
  int elsize = 0, texts = 0;
  Member* m = array_member(object, member, &elsize, &texts);
  if (!m) return -1;
  const int count = XAR_COUNT(&m->value.array);
  // The sum is made in 64 bits: an index and an n of 2000000000 each would overflow an int and
  // could slip under the count.
  if (index < 0 || n < 0 || int64_t{index} + n > count) {
    report("WdbAssert", "bad array range");
    return -1;
  }
  // The array owns its texts, so they are freed while their pointers can still be read, before
  // xar_remove closes the gap.
  if (texts)
    for (int i = index; i < index + n; ++i)
      rlsmem(static_cast<void**>(m->value.array)[i]);
  if (n > 0) xar_remove(&m->value.array, index, n);
  fire(wdb_atom_find("Change"), object, member);
  return 0;
}

// A member whose array does not exist yet counts 0; -1 means there is no such array member.
int wdb_array_count(WdbObject* object, WdbAtom member) {
  int elsize = 0, texts = 0;
  Member* m = array_member(object, member, &elsize, &texts);
  return m ? XAR_COUNT(&m->value.array) : -1;
}

// ---- links ----
int wdb_link_add(WdbObject* object, WdbObject* linked, int first) {
  if (!checked(object) || !checked(linked)) return -1;
  for (Link& l : object->links)
    if (l.object == linked) {
      l.first = first;
      return 0;
    }
  object->links.push_back({linked, first});
  linked->linked_by.push_back(object);
  return 0;
}

// The linked pointer is only compared until a link to it is found, and a link that exists names a
// live object, since deletion takes its links away.
int wdb_link_remove(WdbObject* object, WdbObject* linked) {
  if (!checked(object)) return -1;
  auto& l = object->links;
  auto it = std::find_if(l.begin(), l.end(), [linked](const Link& k) { return k.object == linked; });
  if (it == l.end()) {
    report("WdbAssert", "link not found");
    return -1;
  }
  forget_link(linked, object);
  l.erase(it);
  return 0;
}

// ---- phases ----
namespace {
// The last argument is the offset from the reference, 0 for before and 1 for after. A new phase
// after Highest gives Grab, Highest, new, Lowest, None. Known phases keep their relative order, so
// listeners sorted by them stay sorted.
int phase_insert(WdbAtom phase, WdbAtom reference, size_t after) {
  auto& p = g_db.phases;
  if (!phase || std::find(p.begin(), p.end(), phase) != p.end()) return -1;
  auto ref = std::find(p.begin(), p.end(), reference);
  if (!reference || ref == p.end()) return -1;
  p.insert(ref + static_cast<std::ptrdiff_t>(after), phase);
  return 0;
}
}  // namespace

int wdb_phase_before(WdbAtom phase, WdbAtom reference) { return phase_insert(phase, reference, 0); }
int wdb_phase_after(WdbAtom phase, WdbAtom reference) { return phase_insert(phase, reference, 1); }

// Searches from the end of the list, so the later phase counts as the smaller: Lowest against
// Highest gives -1. Two different phases that are both unknown give 0.
int wdb_phase_order(WdbAtom a, WdbAtom b) {
  if (a == b) return 0;
  const auto& p = g_db.phases;
  for (auto it = p.rbegin(); it != p.rend(); ++it) {
    if (*it == a) return -1;
    if (*it == b) return 1;
  }
  return 0;
}

// ---- listeners and events ----
int wdb_listen(WdbObject* object, WdbAtom member, const WdbListener* listener) {
  return listen(object, member, listener, g_db.phase_lowest);
}

int wdb_listen_none(WdbObject* object, WdbAtom member, const WdbListener* listener) {
  return listen(object, member, listener, g_db.phase_none);
}

// Matches on the function and its two words, so the event and phase in the argument do not matter.
// The member does, because it decides on which object to look.
int wdb_unlisten(WdbObject* object, WdbAtom member, const WdbListener* listener) {
  if (!listener) return -1;
  WdbObject* target = listen_target(object, member);
  if (!target) return -1;
  auto& v = target->listeners;
  auto it = std::find_if(v.begin(), v.end(),
                         [&](const WdbListener& m) { return same_listener(m, *listener); });
  if (it == v.end()) {
    report("WdbAssert", "listener not found");
    return -1;
  }
  v.erase(it);
  return 0;
}

// Holds an event back for the next flush. It is dropped quietly if nobody listens now, and a
// repeat of a waiting event is merged into it, keeping the first one's place in the queue.
int wdb_event_queue(WdbAtom event, WdbObject* object, WdbAtom member, uintptr_t value) {
  if (!checked(object)) return -1;
  if (!listened(fire_target(object, member), event)) return 0;
  for (const Pending& e : g_db.pending)
    if (e.event == event && e.object == object && e.member == member) return 0;
  g_db.pending.push_back({event, object, member, value, g_db.next_seq++});
  return 0;
}

int wdb_event_fire(WdbAtom event, WdbObject* object, WdbAtom member, uintptr_t) {
  if (!checked(object)) return 0;
  return fire(event, object, member);
}

// A non-zero flag answers 1 and leaves the queue alone.
int wdb_event_flush(int flag) {
  if (flag) return 1;
  // The number the next entry will get. If it is 4, the entries 1 to 3 are fired now, and one
  // queued by a listener gets 4 and waits, so listeners that queue again cannot keep the flush
  // running.
  const uint64_t last = g_db.next_seq;
  // Firing drops entries and listeners queue new ones: take the front each
  // time, up to the entries that were there when the flush began.
  while (!g_db.pending.empty() && g_db.pending.front().seq < last) {
    // Copied and removed before firing, because listeners may change the queue and would leave a
    // reference into it dangling.
    const Pending e = g_db.pending.front();
    g_db.pending.pop_front();
    if (live(e.object)) fire(e.event, e.object, e.member);
  }
  return 0;
}

// The word given at registration by the listener being called. It is rewritten before each
// callback, so it has to be read during the call.
int wdb_event_data1(WdbObject* event, uintptr_t* out) {
  return event_read(event, g_db.m_data1, out, &WdbValue::word);
}

int wdb_event_data2(WdbObject* event, uintptr_t* out) {
  return event_read(event, g_db.m_data2, out, &WdbValue::word);
}

// The answered object is the one the event was fired on, not a copy, so the reader does not own
// it.
int wdb_event_object(WdbObject* event, WdbObject** out) {
  return event_read(event, g_db.m_object, out, &WdbValue::object);
}

int wdb_event_member(WdbObject* event, WdbAtom* out) {
  return event_read(event, g_db.m_member, out, &WdbValue::i);
}
