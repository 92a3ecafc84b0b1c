// Phases, listeners, firing, the pending list, the clipboard and the
// assertion reports.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "session/ole/tests/wdb_test_support.h"

namespace {

using wdbtest::ObjectDb;
using Reports = std::vector<std::string>;

// What the listeners saw, in call order: "<data1>" or a longer note.
std::vector<std::string> g_calls;

// The usual listener of these tests: it records the number its listener was registered with, so
// g_calls shows who was called and in what order.
int note(WdbObject* event) {
  uintptr_t d1 = 0;
  EXPECT_EQ(wdb_event_data1(event, &d1), 0);
  g_calls.push_back(std::to_string(d1));
  return 0;
}

class ObjectDbEvents : public ObjectDb {
 protected:
  // g_calls belongs to the process, so it is emptied here or a test would see the calls of the one
  // before.
  void SetUp() override {
    ObjectDb::SetUp();
    g_calls.clear();
  }
  // A listener of change events calling note with data1 = id.
  WdbListener change(uintptr_t id, const char* phase, WdbListenFn fn = note) {
    // A null phase becomes atom 0, which leaves the choice of phase to the listen call. Listeners
    // on one object need different ids, since callback and data together identify a record.
    return {atom("Change"), phase ? atom(phase) : 0, fn, id, 0};
  }
};

// The sign is easy to misread: 1 means the first phase runs earlier, -1 that it runs later. Grab
// runs ahead of None, so (None, Grab) gives -1. Two unlisted phases compare as equal. Phase 0 is
// not turned into Lowest here as it is when listening: against Grab it gives 1, where Lowest would
// give -1.
TEST_F(ObjectDbEvents, PhaseOrderScansFromTheEnd) {
  struct Case {
    const char *a, *b;
    int want;
  };
  const Case kCases[] = {
      {"Grab", "Grab", 0},    {"None", "Grab", -1},  {"Grab", "None", 1},
      {"Lowest", "Highest", -1}, {nullptr, "Grab", 1}, {"Grab", nullptr, -1},
      {"Unlisted", "Other", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a ? c.a : "0") + " vs " + (c.b ? c.b : "0"));
    EXPECT_EQ(wdb_phase_order(c.a ? atom(c.a) : 0, c.b ? atom(c.b) : 0), c.want);
  }
  // Puts Early directly ahead of Lowest, thus behind Highest, which the two comparisons with
  // Lowest and Highest confirm.
  EXPECT_EQ(wdb_phase_before(atom("Early"), atom("Lowest")), 0);
  EXPECT_EQ(wdb_phase_after(atom("Late"), atom("None")), 0);
  EXPECT_EQ(wdb_phase_order(atom("Early"), atom("Lowest")), 1);
  EXPECT_EQ(wdb_phase_order(atom("Early"), atom("Highest")), -1);
  EXPECT_EQ(wdb_phase_order(atom("Late"), atom("None")), -1);
  EXPECT_EQ(wdb_phase_before(atom("Early"), atom("Grab")), -1);   // exists
  EXPECT_EQ(wdb_phase_after(atom("Other"), atom("Nowhere")), -1);  // no reference
}

TEST_F(ObjectDbEvents, ListenersRunByEventThenInPhaseOrder) {
  WdbObject* o = wdb_object_create(0);
  // Succeeds even if the phase test has already added Early in this process, so the fixture must
  // start each test with a fresh phase list: adding a phase that exists gives -1.
  ASSERT_EQ(wdb_phase_before(atom("Early"), atom("Lowest")), 0);
  const WdbListener adds[] = {
      change(4, "None"),   change(3, "Lowest"), change(1, "Grab"),
      change(5, nullptr),  // becomes Lowest: after 3
      change(2, "Highest"), change(6, "Early"),
      {atom("Delete"), atom("Grab"), note, 99, 0},  // another event: not called
  };
  for (const WdbListener& l : adds) ASSERT_EQ(wdb_listen(o, 0, &l), 0);
  const WdbListener last = change(7, nullptr);
  ASSERT_EQ(wdb_listen_none(o, 0, &last), 0);  // becomes None: after 4
  // The result says that somebody listened, not how many: seven listeners run here and it is still
  // 1.
  EXPECT_EQ(wdb_event_fire(atom("Change"), o, 0, 0), 1);
  // By phase: Grab 1, Highest 2, Early 6, Lowest 3 and 5, None 4 and 7. Within one phase the order
  // of adding decides.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"1", "2", "6", "3", "5", "4", "7"}));
}

TEST_F(ObjectDbEvents, AListenerWithTheSameCallbackAndDataIsReplaced) {
  WdbObject* o = wdb_object_create(0);
  const WdbListener a = change(1, "None"), b = change(2, "Highest");
  ASSERT_EQ(wdb_listen(o, 0, &a), 0);
  ASSERT_EQ(wdb_listen(o, 0, &b), 0);
  // Same callback and data as the first listener, with another phase. Had it been added as a
  // second record, the calls would read 1, 2, 1.
  const WdbListener a_first = change(1, "Grab");
  ASSERT_EQ(wdb_listen(o, 0, &a_first), 0);  // same record, new place
  ASSERT_EQ(wdb_event_fire(atom("Change"), o, 0, 0), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"1", "2"}));
  // The record now stands under Grab while this one says None, and it is still found: the phase
  // plays no part in the match.
  ASSERT_EQ(wdb_unlisten(o, 0, &a), 0);
  g_calls.clear();
  ASSERT_EQ(wdb_event_fire(atom("Change"), o, 0, 0), 1);
  EXPECT_EQ(g_calls, std::vector<std::string>{"2"});
  EXPECT_EQ(wdb_unlisten(o, 0, &a), -1);
  // Taking the reports also empties them, so a later check sees just what came after.
  EXPECT_EQ(taken(), Reports{"WdbAssert: listener not found"});
}

TEST_F(ObjectDbEvents, TheEventObjectNamesObjectMemberAndData) {
  // Static, because a listener is a plain function pointer and its lambda cannot capture locals.
  static WdbObject* seen_object;
  static WdbAtom seen_member;
  static uintptr_t seen_data2;
  WdbObject* o = wdb_object_create(0);
  const int32_t zero = 0;
  ASSERT_EQ(wdb_member_add(o, atom("Int"), atom("size"), &zero), 0);
  const WdbListener l{atom("Change"), 0,
                      [](WdbObject* ev) {
                        EXPECT_EQ(wdb_event_object(ev, &seen_object), 0);
                        EXPECT_EQ(wdb_event_member(ev, &seen_member), 0);
                        EXPECT_EQ(wdb_event_data2(ev, &seen_data2), 0);
                        return 0;
                      },
                      1, 77};
  // Registered for one member, so the event has to be fired with that member's atom, and the event
  // then names it.
  ASSERT_EQ(wdb_listen(o, atom("size"), &l), 0);
  ASSERT_EQ(wdb_event_fire(atom("Change"), o, atom("size"), 0), 1);
  EXPECT_EQ(seen_object, o);  // the object itself, not a copy
  EXPECT_EQ(seen_member, atom("size"));
  EXPECT_EQ(seen_data2, 77u);
  // The event object is gone after the call and the object stays.
  EXPECT_EQ(wdb_member_has(o, atom("size"), 0, 0), 1);
  EXPECT_TRUE(taken().empty());
}

// The listener's data words are whole pointers.
TEST_F(ObjectDbEvents, AHeapPointerReachesTheListener) {
  // The counter must outlive the listener, which holds its bare address as a number. A word cut to
  // 32 bits would not lead back to it on a 64-bit platform.
  auto counter = std::make_unique<int>(0);
  WdbObject* o = wdb_object_create(0);
  const WdbListener l{atom("Delete"), 0,
                      [](WdbObject* ev) {
                        uintptr_t word = 0;
                        wdb_event_data1(ev, &word);
                        ++*reinterpret_cast<int*>(word);
                        return 0;
                      },
                      reinterpret_cast<uintptr_t>(counter.get()), 0};
  ASSERT_EQ(wdb_listen(o, 0, &l), 0);
  ASSERT_EQ(wdb_event_fire(atom("Delete"), o, 0, 0), 1);
  // Deleting the object does not fire Delete by itself: the counter is read afterwards and stays
  // at 1, from the explicit firing.
  ASSERT_EQ(wdb_object_delete(o), 0);
  EXPECT_EQ(*counter, 1);
}

// Globals for the same reason as the statics above: the callbacks cannot capture the object or the
// record they work on.
WdbObject* g_target;
WdbListener g_self;

// Removes its own record in the middle of the walk. g_self has to hold the callback and data it
// was registered with, or the removal would not find it.
int remove_self(WdbObject* ev) {
  note(ev);
  EXPECT_EQ(wdb_unlisten(g_target, 0, &g_self), 0);
  return 0;
}

TEST_F(ObjectDbEvents, AListenerRemovingItselfWhileFiring) {
  g_target = wdb_object_create(0);
  g_self = change(1, "Grab", remove_self);
  const WdbListener b = change(2, nullptr), c = change(3, "None");
  ASSERT_EQ(wdb_listen(g_target, 0, &g_self), 0);
  ASSERT_EQ(wdb_listen(g_target, 0, &b), 0);
  ASSERT_EQ(wdb_listen(g_target, 0, &c), 0);
  // The walk must go on from a record that is no longer there: 2 and 3 are still called this time,
  // and just the next firing lacks 1.
  ASSERT_EQ(wdb_event_fire(atom("Change"), g_target, 0, 0), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"1", "2", "3"}));
  g_calls.clear();
  ASSERT_EQ(wdb_event_fire(atom("Change"), g_target, 0, 0), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"2", "3"}));
}

WdbListener g_later, g_added;

// The first listener removes a later one and adds another during the walk. The removal counts at
// once, so 3 is not called, while the added 4 is left out of this walk and joins the next.
TEST_F(ObjectDbEvents, ListenersChangedWhileFiringTakeEffectAtOnceOrNextTime) {
  g_target = wdb_object_create(0);
  g_later = change(3, "None");
  g_added = change(4, "None");
  const WdbListener first = change(1, "Grab", [](WdbObject* ev) {
    note(ev);
    // A later listener removed now is not called; one added now waits.
    static int calls;
    // Done in the first firing only: in the second, g_later is already gone and removing it would
    // fail with a report.
    if (++calls == 1) {
      EXPECT_EQ(wdb_unlisten(g_target, 0, &g_later), 0);
      EXPECT_EQ(wdb_listen(g_target, 0, &g_added), 0);
    }
    return 0;
  });
  const WdbListener second = change(2, "Lowest");
  ASSERT_EQ(wdb_listen(g_target, 0, &first), 0);
  ASSERT_EQ(wdb_listen(g_target, 0, &second), 0);
  ASSERT_EQ(wdb_listen(g_target, 0, &g_later), 0);
  ASSERT_EQ(wdb_event_fire(atom("Change"), g_target, 0, 0), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"1", "2"}));
  g_calls.clear();
  ASSERT_EQ(wdb_event_fire(atom("Change"), g_target, 0, 0), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"1", "2", "4"}));
}

TEST_F(ObjectDbEvents, AListenerDeletingTheObjectEndsTheWalk) {
  g_target = wdb_object_create(0);
  const char* text = "freed with the object";
  // Gives the object text of its own, so the deletion inside the listener has member storage to
  // free.
  ASSERT_EQ(wdb_member_add(g_target, atom("String"), atom("s"), &text), 0);
  const WdbListener killer{atom("Delete"), atom("Grab"),
                           [](WdbObject* ev) {
                             note(ev);
                             EXPECT_EQ(wdb_object_delete(g_target), 0);
                             return 0;
                           },
                           1, 0};
  const WdbListener after{atom("Delete"), atom("None"), note, 2, 0};
  ASSERT_EQ(wdb_listen(g_target, 0, &killer), 0);
  ASSERT_EQ(wdb_listen(g_target, 0, &after), 0);
  // Still 1: a listener was called, even though the object no longer exists when the call returns.
  ASSERT_EQ(wdb_event_fire(atom("Delete"), g_target, 0, 0), 1);
  // The walk must not touch the object or its listener list after the deletion, so 2 is not
  // reached.
  EXPECT_EQ(g_calls, std::vector<std::string>{"1"});
  // A stale pointer is looked up and refused with a report, not freed a second time.
  EXPECT_EQ(wdb_object_delete(g_target), -1);
  EXPECT_EQ(taken(), Reports{"WdbAssert: object not found in database"});
}

// The listener deletes the event object it was given. That must end the walk without taking the
// named object along, which the successful deletion at the end proves.
TEST_F(ObjectDbEvents, TheEventObjectDoesNotOwnTheObjectItNames) {
  g_target = wdb_object_create(0);
  const WdbListener l{atom("Change"), atom("Grab"),
                      [](WdbObject* ev) {
                        note(ev);
                        // A copy of the named object is the caller's.
                        WdbObject* copy = nullptr;
                        // The general member read copies an object, whereas wdb_event_object hands
                        // out the original pointer. A listener that wants to change the real
                        // object needs the latter.
                        EXPECT_EQ(wdb_member_get(ev, atom("object"), &copy, 0), 0);
                        EXPECT_NE(copy, g_target);
                        // Frees the copy with everything in it; the target is untouched.
                        EXPECT_EQ(wdb_value_free(0, atom("Object"), &copy), 0);
                        EXPECT_EQ(wdb_object_delete(ev), 0);
                        return 0;
                      },
                      1, 0};
  const WdbListener after = change(2, "None");
  ASSERT_EQ(wdb_listen(g_target, 0, &l), 0);
  ASSERT_EQ(wdb_listen(g_target, 0, &after), 0);
  ASSERT_EQ(wdb_event_fire(atom("Change"), g_target, 0, 0), 1);
  // Without its event the walk ends; the object stays.
  EXPECT_EQ(g_calls, std::vector<std::string>{"1"});
  EXPECT_TRUE(taken().empty());
  EXPECT_EQ(wdb_object_delete(g_target), 0);
}

// Firing drops a pending entry when somebody hears it. Here one firing is for an object without
// listeners and the other for an event nobody waits for, so both give 0 and the queued Change
// survives to the flush.
TEST_F(ObjectDbEvents, FiringWithoutListenersLeavesThePendingList) {
  WdbObject* heard = wdb_object_create(0);
  WdbObject* silent = wdb_object_create(0);
  const WdbListener l = change(1, nullptr);
  ASSERT_EQ(wdb_listen(heard, 0, &l), 0);
  ASSERT_EQ(wdb_event_queue(atom("Change"), heard, 0, 0), 0);
  EXPECT_EQ(wdb_event_fire(atom("Change"), silent, 0, 0), 0);
  EXPECT_EQ(wdb_event_fire(atom("Delete"), heard, 0, 0), 0);
  ASSERT_EQ(wdb_event_flush(0), 0);
  EXPECT_EQ(g_calls, std::vector<std::string>{"1"});  // still pending until now
}

TEST_F(ObjectDbEvents, QueuedEventsFireOnceAtTheFlush) {
  WdbObject* a = wdb_object_create(0);
  WdbObject* b = wdb_object_create(0);
  WdbObject* quiet = wdb_object_create(0);
  const WdbListener la = change(1, nullptr), lb = change(2, nullptr);
  ASSERT_EQ(wdb_listen(a, 0, &la), 0);
  ASSERT_EQ(wdb_listen(b, 0, &lb), 0);
  // Queuing the same event for the same object again adds no entry, so three calls lead to one
  // firing.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(wdb_event_queue(atom("Change"), a, 0, 0), 0);
  ASSERT_EQ(wdb_event_queue(atom("Change"), b, 0, 0), 0);  // another object: its own entry
  ASSERT_EQ(wdb_event_queue(atom("Change"), quiet, 0, 0), 0);  // nobody listens
  // With 1 the flush calls nobody and keeps the entries, as the next flush shows by delivering
  // both.
  EXPECT_EQ(wdb_event_flush(1), 1);
  EXPECT_TRUE(g_calls.empty());
  ASSERT_EQ(wdb_event_flush(0), 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"1", "2"}));
  g_calls.clear();
  // The flush has used up the entries, so a second one finds nothing to deliver.
  ASSERT_EQ(wdb_event_flush(0), 0);
  EXPECT_TRUE(g_calls.empty());
  // Firing now drops the pending entry; deleting drops an object's entries.
  ASSERT_EQ(wdb_event_queue(atom("Change"), a, 0, 0), 0);
  ASSERT_EQ(wdb_event_queue(atom("Change"), b, 0, 0), 0);
  // Delivers a's event now and removes its entry. With b's entry gone along with b, the flush has
  // nothing left, and the single "1" comes from this call.
  ASSERT_EQ(wdb_event_fire(atom("Change"), a, 0, 0), 1);
  ASSERT_EQ(wdb_object_delete(b), 0);
  ASSERT_EQ(wdb_event_flush(0), 0);
  EXPECT_EQ(g_calls, std::vector<std::string>{"1"});
}

// The listener queues its own event again each time it runs. If a flush also took in the new
// entries it would not come to an end, so they are kept for the next one: one call after the first
// flush, two after the second.
TEST_F(ObjectDbEvents, EventsQueuedDuringAFlushWaitForTheNext) {
  g_target = wdb_object_create(0);
  const WdbListener again = change(1, nullptr, [](WdbObject* ev) {
    note(ev);
    wdb_event_queue(atom("Change"), g_target, 0, 0);
    return 0;
  });
  ASSERT_EQ(wdb_listen(g_target, 0, &again), 0);
  ASSERT_EQ(wdb_event_queue(atom("Change"), g_target, 0, 0), 0);
  ASSERT_EQ(wdb_event_flush(0), 0);
  EXPECT_EQ(g_calls.size(), 1u);
  ASSERT_EQ(wdb_event_flush(0), 0);
  EXPECT_EQ(g_calls.size(), 2u);
}

TEST_F(ObjectDbEvents, AMemberOfALinkedObjectIsHeardThere) {
  WdbObject* o = wdb_object_create(0);
  WdbObject* base = wdb_object_create(0);
  ASSERT_EQ(wdb_member_add(base, atom("XInt"), atom("list"), nullptr), 0);
  // Makes base's members reachable through o without copying them.
  ASSERT_EQ(wdb_link_add(o, base, 0), 0);
  const WdbListener l = change(5, nullptr);
  ASSERT_EQ(wdb_listen(o, atom("list"), &l), 0);  // lands on base
  // The listener was registered through o but sits on the object that holds the member, so firing
  // on base reaches it and firing on o finds nobody.
  ASSERT_EQ(wdb_event_fire(atom("Change"), base, 0, 0), 1);
  EXPECT_EQ(wdb_event_fire(atom("Change"), o, 0, 0), 0);
  EXPECT_EQ(wdb_listen(o, atom("absent"), &l), -1);
  EXPECT_EQ(taken(), Reports{"WdbAssert: member not found"});
}

// ---- the clipboard ----

std::vector<std::string> g_heard;
int hear(WdbObject* ev) {
  // The event names its kind in the member "event".
  WdbAtom event = 0;
  void* place = nullptr;
  // Gives the address of the value inside the event, not a copy, so there is nothing to free and
  // the pointer must not be kept after the call.
  if (wdb_member_place(ev, wdb_atom_find("event"), &place) == 0)
    event = static_cast<WdbValue*>(place)->i;
  g_heard.push_back(wdb_atom_name(event));
  return 0;
}

// A cast reads the value through one untyped pointer and writes the result through the other. The
// types come from the two atoms it is registered under, so they must match the pointers used here.
int int_to_double(WdbObject*, const void* value, void* out) {
  *static_cast<double*>(out) = *static_cast<const int32_t*>(value);
  return 0;
}

// Walks the clipboard through set, read, cast, extra members, replacement and clearing, in one run
// because each step builds on the state the last one left.
TEST_F(ObjectDbEvents, TheClipboardKeepsOneDataAndTellsItsListeners) {
  g_heard.clear();
  EXPECT_EQ(wdb_clbd_has_data(), 0);
  // Different data: a listener with the same callback and data is one record.
  uintptr_t id = 0;
  for (const char* e : {"Change", "Delete", "Init"}) {
    const WdbListener l{atom(e), 0, hear, ++id, 0};
    ASSERT_EQ(wdb_clbd_listen(&l), 0);
  }
  const int32_t n = 12;
  // Replacing the data is heard as Delete followed by Init, even when the clipboard was empty
  // before, and no Change is sent.
  ASSERT_EQ(wdb_clbd_set_data(atom("Int"), &n), 0);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"Delete", "Init"}));
  EXPECT_EQ(wdb_clbd_has_data(), 1);
  WdbAtom type = 0;
  ASSERT_EQ(wdb_clbd_data_type(&type), 0);
  EXPECT_EQ(type, atom("Int"));
  int32_t got = 0;
  ASSERT_EQ(wdb_clbd_get_data(&got), 0);
  EXPECT_EQ(got, 12);
  // The read as Double further down depends on this registration. No cast from Int to String is
  // registered, so that request fails.
  ASSERT_EQ(WdbRegisterCast(atom("Int"), atom("Double"), int_to_double), 0);
  double real = 0;
  ASSERT_EQ(wdb_clbd_cast_data(atom("Double"), &real), 0);
  EXPECT_EQ(real, 12.0);
  char* text = nullptr;
  EXPECT_EQ(wdb_clbd_cast_data(atom("String"), &text), -1);

  // Other members of the context; each change is heard.
  g_heard.clear();
  const char* label = "from the sheet";
  // Adding the member, giving it a new value and removing it are heard as one Change each, which
  // makes the three below.
  ASSERT_EQ(wdb_clbd_member_set(atom("label"), atom("String"), &label), 0);
  const char* relabel = "again";
  ASSERT_EQ(wdb_clbd_member_set(atom("label"), atom("String"), &relabel), 0);
  ASSERT_EQ(wdb_clbd_member_type(atom("label"), &type), 0);
  EXPECT_EQ(type, atom("String"));
  char* out = nullptr;
  ASSERT_EQ(wdb_clbd_member_get(atom("label"), &out), 0);
  EXPECT_STREQ(out, "again");
  // A String that is read out is a copy, and the reader has to free it.
  wdb_value_free(0, atom("String"), &out);
  ASSERT_EQ(wdb_clbd_member_remove(atom("label")), 0);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"Change", "Change", "Change"}));

  // New data replaces the context with its members; clearing empties it.
  ASSERT_EQ(wdb_clbd_member_set(atom("label"), atom("String"), &label), 0);
  const char* words = "copied text";
  ASSERT_EQ(wdb_clbd_set_data(atom("String"), &words), 0);
  // The label went with the old context, although it was set separately from the data.
  EXPECT_EQ(wdb_clbd_member_get(atom("label"), &out), -1);
  ASSERT_EQ(wdb_clbd_get_data(&out), 0);
  EXPECT_STREQ(out, "copied text");
  wdb_value_free(0, atom("String"), &out);
  g_heard.clear();
  ASSERT_EQ(wdb_clbd_clear(), 0);
  // Clearing sends Delete without the Init that new data would bring.
  EXPECT_EQ(g_heard, std::vector<std::string>{"Delete"});
  EXPECT_EQ(wdb_clbd_has_data(), 0);
  EXPECT_EQ(wdb_clbd_get_data(&got), -1);
  // The ids start over, so each removal names the same callback and data as its registration:
  // Change 1, Delete 2, Init 3.
  id = 0;
  for (const char* e : {"Change", "Delete", "Init"}) {
    const WdbListener l{atom(e), 0, hear, ++id, 0};
    ASSERT_EQ(wdb_clbd_unlisten(&l), 0);
  }
  g_heard.clear();
  ASSERT_EQ(wdb_clbd_set_data(atom("Int"), &n), 0);
  EXPECT_TRUE(g_heard.empty());
  // Drops the reports that the expected failures above may have left.
  taken();
}

// ---- assertion reports ----

TEST_F(ObjectDbEvents, AssertionsReportAndTheHostGoesOn) {
  // A null text is allowed and is reported with a standard message.
  WdbAssert(nullptr);
  WdbAssert("custom message");
  // Even with the reports in stop mode and the callback answering "stop".
  EXPECT_EQ(taken(), (Reports{"WdbAssert: assertion failed", "WdbAssert: custom message"}));
  EXPECT_EQ(wdb_member_set(nullptr, atom("x"), nullptr), -1);
  EXPECT_EQ(wdb_array_count(nullptr, atom("x")), -1);
  // A null object gives 0, the same as an object nobody listens to; just the report tells them
  // apart. Together with the two calls before it, that makes three reports.
  EXPECT_EQ(wdb_event_fire(atom("Change"), nullptr, 0, 0), 0);
  EXPECT_EQ(taken().size(), 3u);
}

}  // namespace
