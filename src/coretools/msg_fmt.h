// Message formatting, display and trail.
//
// A template's numbered references ("%0d", "%1(6.2)f", "%2w" ...) are filled
// from a MsgArgs list (coretools/msg_cat.h); "%%" is a percent sign and a
// text after "|||" is an extra part shown apart. Showing hands the result to
// the host's display hook, the bound named functions "stop_action",
// "ui_beep" and "msg_put_in_trl", and the trail-record hook.
//
// Formatting and showing run under the message lock when it exists. Hooks
// and bound functions are called after it is released, with their own copies
// of the texts, so a hook may itself format or show messages.
//
// The variadic forms take pointers only: each argument designates its value.
#pragma once

#include <cstdint>
#include <cstdio>

#include "basictk/baselib/wchar16.h"
#include "coretools/msg_cat.h"

enum {
  MSG_FMT_ROOM = 1040,  // formatting buffer (units)
  MSG_SHOW_ROOM = 260,  // texts shown
  MSG_FPUT_ROOM = 780,  // texts written to files
  MSG_COLOR_UNIT = 0x0003,
  MSG_MAX_ARGS = 10,
};

template <class... A>
struct MsgArgPack {
  const void* items[sizeof...(A) ? sizeof...(A) : 1];
  explicit MsgArgPack(A... a) : items{static_cast<const void*>(a)...} {}
  MsgArgs args() const { return MsgArgs{items, static_cast<int>(sizeof...(A))}; }
};

// ---- Formatting ----
// 0, or -1 on a bad reference (no digit, unknown letter, beyond the list).
int msg_fmt(wchar16* out, int room, const wchar16* tmpl, MsgArgs args);
template <class... A>
int msg_fmt_v(wchar16* out, int room, const wchar16* tmpl, A... a) {
  return msg_fmt(out, room, tmpl, MsgArgPack<A...>(a...).args());
}
// The platform form for a real: form, or "%4.4e" for a value shown badly by it.
const char* msg_fmt_choose_e(double value, const char* form);
int msg_color_default();  // 3 under debug code 1010, else 2

// ---- Looking up and formatting into buffers ----
// out: room units (-1 for no limit, at most MSG_FMT_ROOM used). Returns out,
// or null when out is null, the message by ID is not found or the formatting
// fails. A key not found is formatted as its own template.
wchar16* msg_sput_buffer_low(int keep_extra, int by_id, wchar16* out, int room, const char* key,
                             uint32_t id, MsgArgs args);
// The same with room also the pseudo-translation room for the call.
wchar16* msg_sput_room(int keep_extra, int by_id, wchar16* out, int room, const char* key,
                       uint32_t id, MsgArgs args);
wchar16* msg_sput_key(wchar16* out, int room, const char* key, MsgArgs args);
wchar16* msg_sput_key_all(wchar16* out, const char* key, MsgArgs args);
wchar16* msg_sput_args(wchar16* out, int room, uint32_t id, MsgArgs args);
wchar16* msg_sput_id_all(wchar16* out, uint32_t id, MsgArgs args);
template <class... A>
wchar16* msg_sput_key_v(wchar16* out, int room, const char* key, A... a) {
  return msg_sput_key(out, room, key, MsgArgPack<A...>(a...).args());
}
template <class... A>
wchar16* msg_sput_key_all_v(wchar16* out, const char* key, A... a) {
  return msg_sput_key_all(out, key, MsgArgPack<A...>(a...).args());
}
template <class... A>
wchar16* msg_sput_n(wchar16* out, int room, uint32_t id, A... a) {
  return msg_sput_args(out, room, id, MsgArgPack<A...>(a...).args());
}
template <class... A>
wchar16* msg_sput(wchar16* out, uint32_t id, A... a) {
  return msg_sput_id_all(out, id, MsgArgPack<A...>(a...).args());
}
template <class... A>
wchar16* msg_sput_id_v(wchar16* out, int room, uint32_t id, A... a) {  // keeps the extra part
  return msg_sput_buffer_low(1, 1, out, room, nullptr, id, MsgArgPack<A...>(a...).args());
}
// Formats into MSG_FPUT_ROOM units and writes narrow text. 0, -1 when not found.
int msg_fput_key_args(FILE* file, const char* key, MsgArgs args);
int msg_fput_args(FILE* file, uint32_t id, MsgArgs args);
template <class... A>
int msg_fput_key(FILE* file, const char* key, A... a) {
  return msg_fput_key_args(file, key, MsgArgPack<A...>(a...).args());
}
template <class... A>
int msg_fput(FILE* file, uint32_t id, A... a) {
  return msg_fput_args(file, id, MsgArgPack<A...>(a...).args());
}

// ---- Showing ----
// 0 when shown or output is off, -1 when not found or not formattable.
int msg_print_core(int by_id, const char* key, uint32_t id, MsgArgs args);
int msg_print_id_args(uint32_t id, MsgArgs args);
int msg_print_key_args(const char* key, MsgArgs args);
template <class... A>
int msg_print(uint32_t id, A... a) {
  return msg_print_id_args(id, MsgArgPack<A...>(a...).args());
}
template <class... A>
int msg_print_key(const char* key, A... a) {
  return msg_print_key_args(key, MsgArgPack<A...>(a...).args());
}
int msg_output_off();  // previous state
int msg_output_on();
void msg_bell();

// Hands a formatted text to the hooks (steps of showing without the lookup).
int msg_display_ws_low(const wchar16* text, int cls, const wchar16* tmpl, const char* key, int id,
                       int repeat, int to_trail, int to_record);

// ---- Last texts (copies; valid until the next message) ----
void msg_last_reset();  // last template "-"
void msg_last_clear();  // no last template
const wchar16* msg_last_text();
wchar16* msg_copy_last_shown(wchar16* buffer);  // buffer: MSG_SHOW_ROOM units
const wchar16* msg_last_extra();                // null when none

// ---- Hooks (all setters return 0) ----
typedef int (*MsgPutWstrHook)(const wchar16* text, int zero, int cls, int repeat);
typedef int (*MsgExtraHook)();
typedef int (*MsgTrailHook)(const wchar16* text, const char* key, const wchar16* tmpl, int cls,
                            int id);
int msg_set_putwstr(MsgPutWstrHook hook);
int msg_set_hook(MsgExtraHook hook);
int msg_call_hook();  // the hook's answer, 0 when none
int msg_set_trail_hook(MsgTrailHook hook);
// Bound-name signatures used with vyk_bind.
typedef int (*MsgPutInTrlFn)(const wchar16* text, int cls);
typedef int (*MsgActionFn)();

// Reads VYK_CRASH_ON_MISCLASSIFIED_MSGS (first character Y/y: on).
int msg_read_crash_switch();
int msg_misclass_switch_set(int on);  // previous

// ---- Classes ----
struct MsgClassRow {
  int letter;
  const char* prefix;
  const char* name;
};
int msg_class_prefix(int letter, wchar16* out);  // length written
const char* msg_class_name(int letter);          // null when unknown
int msg_class_code(const char* name);            // 0 when unknown
int msg_class_index(int letter);                 // row, 0 (unclassed) when unknown
const MsgClassRow* msg_class_find(int letter);   // null when unknown

// ---- Colour marks (MSG_COLOR_UNIT and one digit) ----
wchar16* msg_strip_colors(const wchar16* text, wchar16* out);
// 1 when a mark starts at text: digit and the unit after it.
int msg_color_at(const wchar16* text, int* digit, const wchar16** next);
int msg_color_put(wchar16* out, int digit);  // units written (2)
int msg_has_colors(const wchar16* text);

// Tabs and 0xA1A1 become blanks; the text ends at its first newline.
wchar16* msg_line_clean(wchar16* text);
// Cuts text at its first "|||": the extra part after it, or null.
wchar16* msg_split_extra(wchar16* text);
void* msg_null_stub();

// Forgets hooks, last texts and switches (tests).
void msg_display_reset();
