// Message formatting, display and trail.
#include "coretools/msg_fmt.h"
#include "basictk/baselib/ziz_text.h"
#include "coretools/ct_hooks.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "basictk/baselib/thr.h"
#include "coretools/codeset.h"
#include "coretools/ct_string.h"
#include "coretools/msg_idfile.h"
#include "coretools/msg_int.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "basictk/report/dbg_err.h"
#include "basictk/bind/vyk_bind.h"

namespace {

typedef std::basic_string<wchar16> wtext;

enum { kCutNotice = 50, kSpecMax = 40, kWidthMax = 999 };

const MsgClassRow kClasses[] = {
    {'U', "U:", "Unclassed"}, {'P', "P:", "Prompt"}, {'I', "I:", "Info"},
    {'W', "W:", "Warning"},   {'E', "E:", "Error"},  {'C', "C:", "Critical"},
    {'D', "D:", "Default"},   {'L', "L:", "Label"},  {-1, "", "msgerror.txt"},
};
const int kClassRows = sizeof kClasses / sizeof kClasses[0];

// Shared state; guarded by the message lock when it exists.
struct DisplayState {
  int output_on = 1;
  bool have_template = false;
  wtext last_template;
  wtext last_text;
  wtext last_shown;
  bool have_extra = false;
  wtext last_extra;
  MsgPutWstrHook display = nullptr;
  MsgExtraHook extra_hook = nullptr;
  MsgTrailHook trail_hook = nullptr;
  int misclass = 0;
};
DisplayState g_state;

class MsgLock {
 public:
  MsgLock() : m_(msg_lock()) {
    if (m_) m_->lock();
  }
  ~MsgLock() {
    if (m_) m_->unlock();
  }
  MsgLock(const MsgLock&) = delete;
  MsgLock& operator=(const MsgLock&) = delete;

 private:
  thrMutex* m_;
};

bool is_digit(wchar16 u) { return u >= '0' && u <= '9'; }

// Everything one display hands to the host, copied while the lock is held
// and delivered after it is released.
struct Delivery {
  bool stop_action = false;
  bool misclass_report = false;
  wtext shown, text, tmpl;
  std::string key;
  bool have_extra = false;
  wtext extra;
  int cls = MSG_NO_CLASS;
  int repeat = 0;
  int id = -1;
  bool to_trail = false;
  bool to_record = false;
  MsgPutWstrHook display = nullptr;
  MsgTrailHook trail_hook = nullptr;
};

void prepare_display(Delivery& d, const wchar16* text, int cls, const wchar16* tmpl,
                     const char* key, int id, int repeat, int to_trail, int to_record) {
  d.text = text ? text : u"";
  if (dbg_code_is(674257)) {
    wchar16 prefix[8];
    msg_class_prefix(cls, prefix);
    d.shown = prefix;
    d.shown.append(d.text.substr(0, MSG_SHOW_ROOM));
  } else {
    d.shown = d.text;
  }
  size_t bar = d.shown.find(u"|||");
  if (bar != wtext::npos) {
    d.have_extra = true;
    d.extra = d.shown.substr(bar + 3);
    d.shown.resize(bar);
  }
  g_state.last_shown = d.shown;
  g_state.have_extra = d.have_extra;
  g_state.last_extra = d.extra;
  if (cls == 'L' || cls == 'D') {
    d.misclass_report = g_state.misclass != 0;
    cls = 'D';
  }
  d.cls = cls;
  d.tmpl = tmpl ? tmpl : u"";
  d.key = key ? key : "";
  d.id = id;
  d.repeat = repeat;
  d.to_trail = to_trail != 0;
  d.to_record = to_record != 0 && !dbg_code_is_off();
  d.display = g_state.display;
  d.trail_hook = g_state.trail_hook;
}

void deliver(const Delivery& d) {
  const CoreHooks& hooks = core_hooks();
  if (d.stop_action && hooks.stop_action) hooks.stop_action();
  if (d.misclass_report) {
    dbg_err_warn("msg_display_ws_low", "%ws", d.shown.c_str());
    dbg_err_warn("msg_display_ws_low", "%s", d.key.c_str());
    dbg_err_warn("msg_display_ws_low", "%d", d.id);
    dbg_err_crash("msg_display_ws_low", "Default or Label classification");
  }
  if (d.display)
    d.display(d.shown.c_str(), 0, d.cls, d.repeat);
  else
    dbg_err_crash("msg_putwstr", "Function is NULL");
  if (d.to_trail && hooks.put_in_trail) {
    wtext line = d.shown;
    if (d.have_extra) {
      line += u" [";
      line += d.extra;
      line += u"]";
    }
    hooks.put_in_trail(line.c_str(), d.cls);
  }
  if (d.to_record && d.trail_hook)
    d.trail_hook(d.text.c_str(), d.key.c_str(), d.tmpl.c_str(), d.cls, d.id);
}

// Template of a message: by ID from the ID files (class from the ID), by
// key from the catalogue (misses reported). Null when not found.
const wchar16* find_message(int by_id, const char* key, uint32_t id, int* cls) {
  *cls = MSG_NO_CLASS;
  if (by_id) {
    const wchar16* text = nullptr;
    if (!msg_translate(id, &text)) return nullptr;
    *cls = msg_id_class(id);
    return text;
  }
  if (!key) return nullptr;
  wtext wkey = wchar16_from_narrow(key);
  return msg_lookup_key(wkey.c_str(), cls, 1);
}

// Appends src (count units) to out while room lasts.
void put_units(wchar16*& o, wchar16* end, const wchar16* src, size_t count) {
  for (size_t i = 0; i < count && o < end; ++i) *o++ = src[i];
}

int fail_missing_digit(const wchar16* tmpl) {
  if (dbg_code_is(1958))
    dbg_err_crash(" msg_fmt", "Missing digit after %% in message: \"%ws\"\n", tmpl);
  else
    vyk_printf("msg_fmt: Missing digit after %% in message: \"%ws\"\n", tmpl);
  return -1;
}

// Converts the text of one conversion, cut to MSG_FMT_ROOM - 1 units.
void cut_converted(wtext& text, bool report) {
  if (text.size() < MSG_FMT_ROOM) return;
  int cut = static_cast<int>(text.size()) - (MSG_FMT_ROOM - 1);
  text.resize(MSG_FMT_ROOM - 1);
  if (report)
    dbg_err_warn("drovik_conv_spec_proc", "Message truncated by %d char(s):\n  %ws ...", cut,
                 text.substr(0, kCutNotice).c_str());
}

void colors_to_marks(wchar16* out) {
  // Only a text that starts with "%Q" carries colour specifications.
  wchar16* r = out + 2;
  wchar16* w = out;
  while (*r) {
    if (r[0] == '%' && r[1] == 'Q') {
      w += msg_color_put(w, msg_color_default());
      r += 2;
    } else if (r[0] == '%' && is_digit(r[1]) && (r[2] == 'q' || r[2] == 'Q')) {
      w += msg_color_put(w, r[1] - '0');
      r += 3;
    } else {
      *w++ = *r++;
    }
  }
  *w = 0;
}

}  // namespace

// ---- Formatting ----

const char* msg_fmt_choose_e(double value, const char* form) {
  double a = std::fabs(value);
  double scaled = a * 10000.0;
  if (a <= 1e16 &&
      ((a >= 0.0001 && a <= 10000.0) || std::fabs(scaled - std::round(scaled)) <= 0.05))
    return form;
  return "%4.4e";
}

int msg_color_default() { return dbg_code_is(1010) ? 3 : 2; }

int msg_fmt(wchar16* out, int room, const wchar16* tmpl, MsgArgs args) {
  if (!out || room < 1) return -1;
  if (!tmpl) tmpl = u"";
  wchar16* o = out;
  wchar16* end = out + room - 1;  // keeps one unit for the terminator
  for (const wchar16* p = tmpl; *p && o < end;) {
    if (*p != '%') {
      *o++ = *p++;
      continue;
    }
    if (p[1] == '%') {
      *o++ = '%';
      p += 2;
      continue;
    }
    if (p[1] == 'Q') {
      put_units(o, end, p, 2);
      p += 2;
      continue;
    }
    if (is_digit(p[1]) && (p[2] == 'q' || p[2] == 'Q')) {
      put_units(o, end, p, 3);
      p += 3;
      continue;
    }
    if (!is_digit(p[1])) return fail_missing_digit(tmpl);
    int n = p[1] - '0';
    const wchar16* q = p + 2;
    // A reference beyond the arguments passed would read memory not given.
    if (n >= args.count || !args.arg || !args.arg[n]) {
      vyk_printf("msg_fmt: Argument %d is missing in message: \"%ws\"\n", n, tmpl);
      return -1;
    }
    const void* arg = args.arg[n];
    wtext converted;
    std::string spec;
    bool has_spec = false;
    if (*q == '(') {
      has_spec = true;
      ++q;
      while (*q && std::strchr("-0+ #", static_cast<char>(*q)) && *q < 0x80 &&
             spec.size() < kSpecMax)
        spec += static_cast<char>(*q++);
      int width = 0, precision = 0;
      while (is_digit(*q)) {
        width = width * 10 + (*q - '0');
        if (width > kWidthMax) width = kWidthMax;
        ++q;
      }
      if (width) spec += std::to_string(width);
      if (*q == '.') {
        ++q;
        while (is_digit(*q)) {
          precision = precision * 10 + (*q - '0');
          if (precision > kWidthMax) precision = kWidthMax;
          ++q;
        }
        spec += "." + std::to_string(precision);
      }
      if (*q == 'l') ++q;  // the value is read at its own size below
      if (*q != ')') {
        out_printf(" msg_fmt : %%%c : unknown type\n", *q < 0x80 ? static_cast<char>(*q) : '?');
        out_printf(" check messages text file ");
        return -1;
      }
      ++q;
    }
    wchar16 letter = *q;
    const char* narrow = nullptr;
    switch (letter) {
      case 'd': {
        std::string form = "%" + spec + "d";
        narrow = vyk_sprintf(nullptr, form.c_str(), *static_cast<const int*>(arg));
        break;
      }
      case 'f':
      case 'e':
      case 'g': {
        double v = *static_cast<const double*>(arg);
        std::string s = has_spec ? spec : (letter == 'g' ? "" : "4.4");
        std::string form = "%" + s + static_cast<char>(letter);
        const char* f = form.c_str();
        if (!has_spec && letter == 'f') f = msg_fmt_choose_e(v, f);
        narrow = vyk_sprintf(nullptr, f, v);
        break;
      }
      case 's': {
        std::string form = "%" + spec + "s";
        narrow = vyk_sprintf(nullptr, form.c_str(), static_cast<const char*>(arg));
        break;
      }
      case 'S':
      case 'W':
      case 'w':
        if (!has_spec) break;
        [[fallthrough]];
      default:
        out_printf(" msg_fmt : %%%c : unknown type\n",
                   letter && letter < 0x80 ? static_cast<char>(letter) : '?');
        out_printf(" check messages text file ");
        return -1;
    }
    if (letter == 'S') {
      const char* key = static_cast<const char*>(arg);
      const char* found = msg_lookup_str(key, nullptr);
      converted = wchar16_from_narrow(found ? found : key);
      cut_converted(converted, true);
    } else if (letter == 'W') {
      const wchar16* key = static_cast<const wchar16*>(arg);
      const wchar16* found = msg_lookup_key(key, nullptr, 1);
      converted = found ? found : key;
      cut_converted(converted, true);
    } else if (letter == 'w') {
      converted = static_cast<const wchar16*>(arg);
      cut_converted(converted, true);
    } else {
      if (!narrow) return -1;
      converted = wchar16_from_narrow(narrow);
      cut_converted(converted, false);
    }
    put_units(o, end, converted.data(), converted.size());
    p = q + 1;
  }
  *o = 0;
  if (out[0] == '%' && out[1] == 'Q') colors_to_marks(out);
  return 0;
}

namespace {

wchar16* sput_low(int keep_extra, int by_id, wchar16* out, int room, const char* key, uint32_t id,
                  MsgArgs args, bool set_pseudo_room) {
  MsgLock lock;
  if (!out) return nullptr;
  int old_room = set_pseudo_room ? msg_pseudo_room_set(room) : 0;
  struct Restore {
    bool on;
    int room;
    ~Restore() {
      if (on) msg_pseudo_room_set(room);
    }
  } restore{set_pseudo_room, old_room};
  int cls;
  const wchar16* found = find_message(by_id, key, id, &cls);
  wtext own;
  if (!found) {
    if (by_id || !key) return nullptr;
    own = wchar16_from_narrow(key);
    found = own.c_str();
  }
  // "\n" written as two characters becomes a newline, in the stored text too.
  wchar16* tmpl = const_cast<wchar16*>(found);
  wchar16* w = tmpl;
  for (const wchar16* r = tmpl; *r;) {
    if (r[0] == '\\' && r[1] == 'n') {
      *w++ = '\n';
      r += 2;
    } else {
      *w++ = *r++;
    }
  }
  *w = 0;
  if (room > MSG_FMT_ROOM) {
    dbg_err_warn("msg_sput_buffer_low", "Excessive sized buffer %d using %d for msg > %ws <\n",
                 room, MSG_FMT_ROOM, tmpl);
    room = MSG_FMT_ROOM;
  }
  if (own.empty()) own = tmpl;  // shared lookup buffers may be reused by reports below
  wchar16 buf[MSG_FMT_ROOM];
  if (msg_fmt(buf, MSG_FMT_ROOM, own.c_str(), args) != 0) return nullptr;
  if (!keep_extra) msg_split_extra(buf);
  int len = wstr_len(buf);
  if (room < 1 || len < room) {
    std::memcpy(out, buf, static_cast<size_t>(len + 1) * 2);
  } else {
    std::memcpy(out, buf, static_cast<size_t>(room - 1) * 2);
    out[room - 1] = 0;
    dbg_err_warn("msg_sput_buffer_low", "Message >%ws< has been truncated by %d characters\n", buf,
                 len - room);
  }
  return out;
}

}  // namespace

wchar16* msg_sput_buffer_low(int keep_extra, int by_id, wchar16* out, int room, const char* key,
                             uint32_t id, MsgArgs args) {
  return sput_low(keep_extra, by_id, out, room, key, id, args, false);
}
wchar16* msg_sput_room(int keep_extra, int by_id, wchar16* out, int room, const char* key,
                       uint32_t id, MsgArgs args) {
  return sput_low(keep_extra, by_id, out, room, key, id, args, true);
}
wchar16* msg_sput_key(wchar16* out, int room, const char* key, MsgArgs args) {
  return msg_sput_buffer_low(0, 0, out, room, key, 0, args);
}
wchar16* msg_sput_key_all(wchar16* out, const char* key, MsgArgs args) {
  return msg_sput_buffer_low(0, 0, out, -1, key, 0, args);
}
wchar16* msg_sput_args(wchar16* out, int room, uint32_t id, MsgArgs args) {
  return msg_sput_buffer_low(0, 1, out, room, nullptr, id, args);
}
wchar16* msg_sput_id_all(wchar16* out, uint32_t id, MsgArgs args) {
  return msg_sput_buffer_low(0, 1, out, -1, nullptr, id, args);
}

namespace {
int fput_low(FILE* file, int by_id, const char* key, uint32_t id, MsgArgs args) {
  wchar16 buf[MSG_FPUT_ROOM];
  if (!msg_sput_buffer_low(0, by_id, buf, MSG_FPUT_ROOM, key, id, args)) return -1;
  if (!file) return -1;
  std::fputs(wchar16_to_narrow(buf).c_str(), file);
  return 0;
}
}  // namespace

int msg_fput_key_args(FILE* file, const char* key, MsgArgs args) {
  return fput_low(file, 0, key, 0, args);
}
int msg_fput_args(FILE* file, uint32_t id, MsgArgs args) {
  return fput_low(file, 1, nullptr, id, args);
}

// ---- Showing ----

int msg_print_core(int by_id, const char* key, uint32_t id, MsgArgs args) {
  Delivery d;
  {
    MsgLock lock;
    if (!g_state.output_on) return 0;
    int cls;
    const wchar16* tmpl = find_message(by_id, key, id, &cls);
    if (!tmpl) return -1;
    wtext tmpl_copy(tmpl);
    d.stop_action = true;
    wchar16 text[MSG_SHOW_ROOM];
    if (msg_fmt(text, MSG_SHOW_ROOM, tmpl_copy.c_str(), args) != 0) return -1;
    int repeat = g_state.have_template && g_state.last_template != tmpl_copy ? 0 : 1;
    prepare_display(d, text, cls, tmpl_copy.c_str(), by_id ? nullptr : key,
                    by_id ? static_cast<int>(id) : -1, repeat, 1, 1);
    g_state.have_template = true;
    g_state.last_template = tmpl_copy;
    g_state.last_text = text;
  }
  deliver(d);
  return 0;
}

int msg_print_id_args(uint32_t id, MsgArgs args) { return msg_print_core(1, nullptr, id, args); }
int msg_print_key_args(const char* key, MsgArgs args) { return msg_print_core(0, key, 0, args); }

int msg_output_off() {
  MsgLock lock;
  int old = g_state.output_on;
  g_state.output_on = 0;
  return old;
}
int msg_output_on() {
  MsgLock lock;
  int old = g_state.output_on;
  g_state.output_on = 1;
  return old;
}

void msg_bell() {
  wtext shown;
  MsgPutWstrHook display;
  {
    MsgLock lock;
    shown = g_state.last_shown;
    display = g_state.display;
  }
  const CoreHooks& hooks = core_hooks();
  if (hooks.stop_action) hooks.stop_action();
  if (display)
    display(shown.c_str(), 0, 'D', 1);
  else
    dbg_err_crash("msg_putwstr", "Function is NULL");
  if (hooks.ui_beep) hooks.ui_beep();
}

int msg_display_ws_low(const wchar16* text, int cls, const wchar16* tmpl, const char* key, int id,
                       int repeat, int to_trail, int to_record) {
  Delivery d;
  {
    MsgLock lock;
    prepare_display(d, text, cls, tmpl, key, id, repeat, to_trail, to_record);
  }
  deliver(d);
  return 0;
}

// ---- Last texts ----

void msg_last_reset() {
  MsgLock lock;
  g_state.have_template = true;
  g_state.last_template = u"-";
}
void msg_last_clear() {
  MsgLock lock;
  g_state.have_template = false;
  g_state.last_template.clear();
}
const wchar16* msg_last_text() { return g_state.last_text.c_str(); }
wchar16* msg_copy_last_shown(wchar16* buffer) {
  if (!buffer) return nullptr;
  MsgLock lock;
  wstr_ncopy_term(buffer, g_state.last_shown.c_str(), MSG_SHOW_ROOM - 1);
  return buffer;
}
const wchar16* msg_last_extra() {
  return g_state.have_extra ? g_state.last_extra.c_str() : nullptr;
}

// ---- Hooks ----

int msg_set_putwstr(MsgPutWstrHook hook) {
  MsgLock lock;
  g_state.display = hook;
  return 0;
}
int msg_set_hook(MsgExtraHook hook) {
  MsgLock lock;
  g_state.extra_hook = hook;
  return 0;
}
int msg_call_hook() {
  MsgExtraHook hook;
  {
    MsgLock lock;
    hook = g_state.extra_hook;
  }
  return hook ? hook() : 0;
}
int msg_set_trail_hook(MsgTrailHook hook) {
  MsgLock lock;
  g_state.trail_hook = hook;
  return 0;
}

int msg_read_crash_switch() {
  const char* v = std::getenv("VYK_CRASH_ON_MISCLASSIFIED_MSGS");
  g_state.misclass = v && (v[0] == 'Y' || v[0] == 'y');
  return g_state.misclass;
}
int msg_misclass_switch_set(int on) {
  int old = g_state.misclass;
  g_state.misclass = on;
  return old;
}

// ---- Classes ----

const MsgClassRow* msg_class_find(int letter) {
  for (int i = kClassRows - 1; i >= 0; --i)
    if (kClasses[i].letter == letter) return &kClasses[i];
  return nullptr;
}
int msg_class_index(int letter) {
  const MsgClassRow* row = msg_class_find(letter);
  return row ? static_cast<int>(row - kClasses) : 0;
}
int msg_class_prefix(int letter, wchar16* out) {
  const char* prefix = kClasses[msg_class_index(letter)].prefix;
  int n = 0;
  for (; prefix[n]; ++n) out[n] = static_cast<wchar16>(prefix[n]);
  out[n] = 0;
  return n;
}
const char* msg_class_name(int letter) {
  const MsgClassRow* row = msg_class_find(letter);
  return row ? row->name : nullptr;
}
int msg_class_code(const char* name) {
  if (!name) return 0;
  for (int i = kClassRows - 1; i >= 0; --i)
    if (std::strcmp(kClasses[i].name, name) == 0) return kClasses[i].letter;
  return 0;
}

// ---- Colour marks ----

int msg_color_at(const wchar16* text, int* digit, const wchar16** next) {
  if (!text || text[0] != MSG_COLOR_UNIT || !is_digit(text[1])) return 0;
  if (digit) *digit = text[1] - '0';
  if (next) *next = text + 2;
  return 1;
}
int msg_color_put(wchar16* out, int digit) {
  out[0] = MSG_COLOR_UNIT;
  out[1] = static_cast<wchar16>('0' + digit);
  return 2;
}
int msg_has_colors(const wchar16* text) {
  for (const wchar16* p = text; p && *p; ++p)
    if (msg_color_at(p, nullptr, nullptr)) return 1;
  return 0;
}
wchar16* msg_strip_colors(const wchar16* text, wchar16* out) {
  wchar16* w = out;
  for (const wchar16* p = text; p && *p;) {
    const wchar16* next;
    if (msg_color_at(p, nullptr, &next))
      p = next;
    else
      *w++ = *p++;
  }
  *w = 0;
  return out;
}

wchar16* msg_line_clean(wchar16* text) {
  for (wchar16* p = text; p && *p; ++p) {
    if (*p == '\n') {
      *p = 0;
      break;
    }
    if (*p == '\t' || *p == 0xA1A1) *p = ' ';
  }
  return text;
}

wchar16* msg_split_extra(wchar16* text) {
  if (!text) return nullptr;
  int at = wstr_find_any(text, u"|||");
  if (at < 0) return nullptr;
  text[at] = 0;
  return text + at + 3;
}

void* msg_null_stub() { return nullptr; }

void msg_display_reset() {
  MsgLock lock;
  g_state = DisplayState();
}
