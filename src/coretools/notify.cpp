// Notification table: applications, their events and the attached entries.
#include "coretools/notify.h"

#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"

namespace {

struct NotifyEntry {
  VykNotifyFunc func;
  intptr_t data;
  const VykNotifyRelease* release;
  int id;
};

struct NotifyEvent {
  NotifyEntry* entries;  // expandable array, ascending by id
  int change_count;
  int next_id;
};

struct NotifyApp {
  char* name;
  NotifyEvent* events;  // expandable array, index = event id
};

NotifyApp* g_apps = nullptr;  // expandable array, index = key

NotifyApp* app_of(int key) {
  if (!g_apps || key < 0 || key >= XAR_COUNT(&g_apps)) return nullptr;
  return &g_apps[key];
}

NotifyEvent* event_of(NotifyApp* app, int event_id) {
  if (!app->events || event_id < 0 || event_id >= XAR_COUNT(&app->events)) return nullptr;
  return &app->events[event_id];
}

int entry_count(const NotifyEvent* ev) { return ev->entries ? XAR_COUNT(&ev->entries) : 0; }

// First index whose id is above id (count when none).
int first_above(const NotifyEvent* ev, int id) {
  int lo = 0, hi = entry_count(ev);
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (ev->entries[mid].id <= id) lo = mid + 1; else hi = mid;
  }
  return lo;
}

void release_entry(NotifyEvent* ev, int index) {
  NotifyEntry* e = &ev->entries[index];
  if (e->release && e->release->release) e->release->release(&e->data);
  xar_remove(&ev->entries, index, 1);
}

// Shared checks of the remove and query calls; null after a report.
NotifyEvent* checked_event(const char* name, int key, int event_id, VykNotifyFunc func,
                           bool need_func) {
  if (need_func && !func) {
    dbg_err_crash(name, "invalid NULL function");
    return nullptr;
  }
  NotifyApp* app = app_of(key);
  if (!app) {
    dbg_err_crash(name, "invalid application key %d", key);
    return nullptr;
  }
  NotifyEvent* ev = event_of(app, event_id);
  if (!ev) dbg_err_info(name, "event_id %d was never defined?", event_id);
  return ev;
}

bool name_is_blank(const char* name) {
  for (; *name; ++name)
    if (*name != ' ' && *name != '\t' && *name != '\n' && *name != '\r' && *name != '\f' &&
        *name != '\v')
      return false;
  return true;
}

}  // namespace

int vyk_notification_add_application(const char* name) {
  if (!name || name_is_blank(name)) {
    dbg_err_info("vyk_notification_add_application", "invalid app_name");
    return -1;
  }
  int n = g_apps ? XAR_COUNT(&g_apps) : 0;
  for (int i = 0; i < n; ++i) {
    if (strcmp(g_apps[i].name, name) == 0) {
      dbg_err_crash("vyk_notification_add_application",
                    "attempted to duplicate application name %s!", name);
      return -1;
    }
  }
  NotifyApp app{};
  size_t len = strlen(name);
  app.name = static_cast<char*>(getmem(static_cast<int>(len + 1)));
  memcpy(app.name, name, len + 1);
  xar_alloc_or_append(&g_apps, 1, sizeof(NotifyApp), 4, &app);
  return n;
}

int vyk_notification_add(int key, int event_id, VykNotifyFunc func, intptr_t data,
                         const VykNotifyRelease* release) {
  if (!func) {
    dbg_err_crash("vyk_notification_add", "invalid NULL function");
    return -1;
  }
  NotifyApp* app = app_of(key);
  if (!app) {
    dbg_err_crash("vyk_notification_add", "invalid application key %d", key);
    return -1;
  }
  if (event_id < 0) return -1;
  int have = app->events ? XAR_COUNT(&app->events) : 0;
  if (event_id >= have)
    xar_alloc_or_extend(&app->events, event_id + 1 - have, sizeof(NotifyEvent), 4);
  NotifyEvent* ev = &app->events[event_id];
  ev->change_count += 1;
  NotifyEntry e{func, data, release, ev->next_id++};
  xar_alloc_or_append(&ev->entries, 1, sizeof(NotifyEntry), 4, &e);
  return e.id;
}

void vyk_notification_remove(int key, int event_id, VykNotifyFunc func) {
  NotifyEvent* ev = checked_event("vyk_notification_remove", key, event_id, func, true);
  if (!ev) return;
  ev->change_count += 1;
  for (int i = entry_count(ev) - 1; i >= 0; --i) {
    if (ev->entries[i].func == func) {
      release_entry(ev, i);
      return;
    }
  }
  dbg_err_info("vyk_notification_remove", "failed to find func to remove");
}

void vyk_notification_remove_id(int key, int event_id, int id) {
  NotifyApp* app = app_of(key);
  if (!app) {
    dbg_err_crash("vyk_notification_remove_id", "invalid application key %d", key);
    return;
  }
  NotifyEvent* ev = event_of(app, event_id);
  if (!ev) {
    dbg_err_info("vyk_notification_remove", "event_id %d was never defined?", event_id);
    return;
  }
  ev->change_count += 1;
  int i = first_above(ev, id - 1);
  if (i < entry_count(ev) && ev->entries[i].id == id) {
    release_entry(ev, i);
    return;
  }
  dbg_err_info("vyk_notification_remove_id", "notify id %d not found", id);
}

int vyk_notification_has(int key, int event_id, VykNotifyFunc func) {
  if (!func) return 0;
  NotifyEvent* ev = checked_event("vyk_notification_remove", key, event_id, func, false);
  if (!ev) return 0;
  for (int i = 0; i < entry_count(ev); ++i)
    if (ev->entries[i].func == func) return 1;
  return 0;
}

void vyk_notifications_init_loop(int key, int event_id, Vyk_notify_pos* pos) {
  if (!pos) {
    dbg_err_crash("vyk_notifications_init_loop", "missing Vyk_notify_pos");
    return;
  }
  *pos = Vyk_notify_pos{key, event_id, -1, -1, -1};
}

int vyk_notifications_get_next(int key, int event_id, Vyk_notify_pos* pos, VykNotifyFunc* func,
                               int* id, intptr_t* data) {
  if (func) *func = nullptr;
  if (id) *id = -1;
  if (data) *data = 0;
  if (!pos) {
    dbg_err_crash("vyk_notifications_get_next", "missing Vyk_notify_pos");
    return 0;
  }
  NotifyApp* app = app_of(key);
  NotifyEvent* ev = app ? event_of(app, event_id) : nullptr;
  if (!ev) return 0;
  int n = entry_count(ev);
  int next;
  if (n == 0) next = n;
  else if (pos->index < 0) next = 0;
  else if (ev->change_count == pos->change_count) next = pos->index + 1;
  else next = first_above(ev, pos->last_id);
  if (next >= n) {
    *pos = Vyk_notify_pos{key, event_id, -1, -1, -1};
    return 0;
  }
  const NotifyEntry& e = ev->entries[next];
  pos->change_count = ev->change_count;
  pos->index = next;
  pos->last_id = e.id;
  if (func) *func = e.func;
  if (id) *id = e.id;
  if (data) *data = e.data;
  return 1;
}

void vyk_notifications_call(int key, int event_id) {
  Vyk_notify_pos pos;
  vyk_notifications_init_loop(key, event_id, &pos);
  VykNotifyFunc func;
  int id;
  intptr_t data;
  while (vyk_notifications_get_next(key, event_id, &pos, &func, &id, &data))
    if (func) func(id, data);
}

void vyk_notification_reset() {
  int n = g_apps ? XAR_COUNT(&g_apps) : 0;
  for (int i = 0; i < n; ++i) {
    NotifyApp* app = &g_apps[i];
    int events = app->events ? XAR_COUNT(&app->events) : 0;
    for (int e = 0; e < events; ++e) {
      NotifyEvent* ev = &app->events[e];
      while (entry_count(ev) > 0) release_entry(ev, entry_count(ev) - 1);
      if (ev->entries) XAR_FREE(&ev->entries);
    }
    if (app->events) XAR_FREE(&app->events);
    rlsmem(app->name);
  }
  if (g_apps) XAR_FREE(&g_apps);
}
