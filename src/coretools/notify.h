// Notification table: callbacks by application and event. An application
// registers its name once and gets a key; code attaches functions to
// (key, event id) and detaches them by function or by id; the event's owner
// walks them. Walks stay correct while entries come and go because every
// entry's id only grows. No locks: used from the core's main thread.
#pragma once

#include <cstdint>

typedef void (*VykNotifyFunc)(int id, intptr_t data);
// Called with the address of the entry's data word when the entry goes.
struct VykNotifyRelease {
  void (*release)(intptr_t* data);
};

struct Vyk_notify_pos {
  int app_key;
  int event_id;
  int change_count;  // -1
  int index;         // -1
  int last_id;       // -1
};

int vyk_notification_add_application(const char* name);  // key or -1
int vyk_notification_add(int key, int event_id, VykNotifyFunc func, intptr_t data,
                         const VykNotifyRelease* release);  // id or -1
void vyk_notification_remove(int key, int event_id, VykNotifyFunc func);
void vyk_notification_remove_id(int key, int event_id, int id);
int vyk_notification_has(int key, int event_id, VykNotifyFunc func);
void vyk_notifications_init_loop(int key, int event_id, Vyk_notify_pos* pos);
// 1 and the next entry; 0 at the end (the position is reset).
int vyk_notifications_get_next(int key, int event_id, Vyk_notify_pos* pos, VykNotifyFunc* func,
                               int* id, intptr_t* data);
void vyk_notifications_call(int key, int event_id);
// Forgets every application (for tests and shutdown).
void vyk_notification_reset();
