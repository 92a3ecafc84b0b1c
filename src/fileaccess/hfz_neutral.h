// Neutral data, instance names and the layer's notification application.
//
// Some locations keep, beside a file's bytes, a list of neutral data items
// that describe it and accept such items when a file is written. This is
// the layer's side of that exchange:
//  - five hooks the embedding application supplies (all empty at start, so
//    fetching stays idle until it does);
//  - fetched items, attached to a file-access object until the object or
//    its attachments go (then hooks 3 and 4 see them);
//  - items to deliver, attached likewise and handed to the location's
//    HfzPutNeutralData when hfz_free_neutral_data or the object's release
//    drops them (a replacement drops the earlier list undelivered);
//  - a one-shot instance switch and an instance override, under which a
//    family-table instance is asked under its instance's name;
//  - the mapping between a workspace and a common space.
//
// All state is process-wide and unlocked, used from the host's thread.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "coretools/notify.h"
#include "fileaccess/hfz.h"

// One neutral data item: a value or a handle of the embedding application.
typedef intptr_t HfzNeutralItem;

enum {
  HFZ_INSTANCE_TEXT_MAX = 74,  // instance texts, terminator included
  HFZ_NEUTRAL_ALL = -1,        // selector of hfz_load_neutral_data_all
};

// Hook 1: the request value for the location (0: nothing to fetch); *hint
// is passed on to the location with it.
typedef int (*HfzNeutralHook1)(int type, int selector, void** hint);
// Hook 2: the items of (type, name, selector) in *items; their count.
typedef int (*HfzNeutralHook2)(int type, const char* name, int selector, HfzNeutralItem** items);
// Hook 3: told of fetched items as they are released (mode -3, 0).
typedef int (*HfzNeutralHook3)(int count, HfzNeutralItem* items, int type, const char* name,
                               int mode, int flags);
// Hook 4: releases one fetched item.
typedef void (*HfzNeutralHook4)(HfzNeutralItem* item);
// Hook 5: the path of "PDM_WORKSPACE" or "PDM_COMMONSPACE", or null.
typedef const wchar16* (*HfzNeutralHook5)(const wchar16* variable);

// The location's methods, for locations that offer them:
//   HfzGetNeutralData (VykFile*, int request, void* hint, int* count,
//                      HfzNeutralItem** items): 0 and the location's buffer
//                      of *count items (it stays the location's), else a code;
//   HfzPutNeutralData (VykFile*, int count, HfzNeutralItem* items): the
//                      items are the caller's.

// Null hooks are allowed (that hook stays empty).
void hfz_set_neutral_data_hooks(HfzNeutralHook1 h1, HfzNeutralHook2 h2, HfzNeutralHook3 h3,
                                HfzNeutralHook4 h4, HfzNeutralHook5 h5);

// ---- Fetched data ----
// 0 without effect when the location lacks HfzGetNeutralData or the object
// already holds fetched data; else the location's code, with the items
// attached when it answered 0 with some. 11 for an invalid object; 9 when
// the location gave more items than can be kept.
int hfz_load_neutral_data(VykFile* file, int selector);
int hfz_load_neutral_data_all(VykFile* file);
// OUT: the attached items (owned by the object; null without) and their
// count (0 without). 0; 11 for an invalid object.
int hfz_get_neutral_data(VykFile* file, int* count, const HfzNeutralItem** items);

// ---- Data to deliver ----
// Keeps a copy of the object and of the items; nothing happens when the
// location lacks HfzPutNeutralData or count is not above 0. 0; 11 for an
// invalid object; 9 for null items or a count too large.
int hfz_set_neutral_data(VykFile* file, int count, const HfzNeutralItem* items);
// Delivers the kept items now and drops them. 0; 11 for an invalid object.
int hfz_free_neutral_data(VykFile* file);

int hfz_neutral_items(int type, const char* name, int selector, HfzNeutralItem** items);
int hfz_call_neutral_hook3(int count, HfzNeutralItem* items, int type, const char* name, int mode,
                           int flags);

// ---- Instance names ----
// Either text given: turns the switch on (a second turning-on before a
// fetch took the first is reported as "already set up"); neither: off.
// Each text is stored (null empties it); a text of 74 characters or more is
// refused with a report and stored empty.
void set_making_instance_names(const wchar16* first, const wchar16* second);
// The switch, turned off. OUT (may be null): the stored texts, into buffers
// of HFZ_INSTANCE_TEXT_MAX.
int hfz_take_instance_names(wchar16* first, wchar16* second);
// 0; 9 (nothing changed) for a null or too long name or text.
int hfz_instance_override_set(const char* name, const wchar16* text);
int hfz_instance_override_clear();  // 0
int hfz_instance_override_is_set();
// 0 and *text (the stored text) when name equals the stored name ignoring
// case; else 4 and *text null.
int hfz_instance_override_match(const char* name, const wchar16** text);

// ---- Workspace and common space ----
// Sets other to the counterpart root of file's location: a location inside
// the workspace leads to the common space and the reverse. 1 when set.
int hfz_counterpart_space_root(const VykFile* file, VykFile* other);
// Finds file in the library of its location, then of the counterpart root;
// 1 when found (file then names what was found), else file is unchanged.
int hfz_neutral_data_locate(VykFile* file);

// ---- The layer's notification application "cthfz" ----
int hfz_notify_app();  // its key (see hfz_cthfz_key, fileaccess/hfz_dir.h)
int hfz_notification_add(int event_id, VykNotifyFunc func, intptr_t data,
                         const VykNotifyRelease* release);
void hfz_notification_remove(int event_id, VykNotifyFunc func);
void hfz_notification_remove_id(int event_id, int id);
