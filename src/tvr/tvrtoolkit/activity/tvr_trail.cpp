// Trail lines: writers, the reader, the default point coders and the
// window point mapping.
#include "tvr/tvrtoolkit/activity/tvr_trail.h"

#include <cmath>
#include <cstring>

#include "coretools/codeset.h"
#include "coretools/vyk_fmt.h"
#include "basictk/ctmemmgr/xar.h"
#include "numerics/tvrdmat.h"
#include "basictk/bind/vyk_bind.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"

namespace {

// Turns input events of a window's callback objects into one-line text records, and turns such
// lines back into calls of those callbacks. Writers pass writer_start, which checks session,
// callback and window and yields the window's name, then format_line, and hand the result to
// itvrTrailEmitLine. StTrailProcessLine goes the other way: it scans the head, finds the window by
// name and the callback by kind and name, and calls it. Mouse points pass through the window's
// trail_functions, which start as the default coders defined last. g_sink is the process-wide
// fallback for a window without a line function.
TvrTrailSinkFn g_sink;  // host thread only

// A callback object stores its function as the generic type; trail
// callbacks are of their kind's type.
template <typename F>
F as(TvrCallbackFn fn) {
  // F must be the type that belongs to the callback's kind, since calling a function through
  // another type is undefined. The readers keep to this by pairing the kind they give
  // find_callback with that kind's typedef.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(fn));
}

// Indexes into a window's trail_functions. The first three must agree with the order in which
// itvrWindowInit stores the defaults; slot 3 holds the line function and slot 4 the data pointer
// handed to it as its last argument.
enum { kEncode = 0, kRescale = 1, kDecode = 2, kLine = 3, kLineData = 4 };

bool session_closed() { return tvrGetStatus() > TVR_GATE_READ; }

size_t wlen(const wchar16* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Formats into a line buffer; 1009 when the line would not fit.
TvrStatus format_line(wchar16* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The text is built outside out, so its length is known before out is touched. 259 characters
  // still fit with the terminator; 260 are refused.
  const char* text = vyk_vsprintf(nullptr, format, args);
  va_end(args);
  if (!text) return TVR_FAILED;
  if (std::strlen(text) >= TVR_TRAIL_LINE_SIZE) return TVR_INVALID;
  strtows(out, text);
  return TVR_OK;
}

// Checks common to the writers; name out: the window's name cut to 39.
TvrStatus writer_start(TvrWindow* w, TvrCallback* cb, int32_t kind, wchar16* name) {
  if (!cb || session_closed()) return TVR_FAILED;
  TvrStatus rc = itvrObjectCheckReadable(cb, TVR_T_CALLBACK);
  if (rc != TVR_OK) return rc;
  // The reader finds the object again by kind and name, so a callback of another kind or without a
  // name cannot be written. A nameless window is refused below for the same reason.
  if (cb->kind != kind || cb->name[0] == 0) return TVR_INVALID;
  if (!w) return TVR_FAILED;
  if ((rc = itvrObjectCheckReadable(w, TVR_T_WINDOW)) != TVR_OK) return rc;
  wchar16 full[TVR_WINDOW_NAME_SIZE] = {};
  if ((rc = TvrWindowGetName(w, full)) != TVR_OK) return rc;
  if (full[0] == 0) return TVR_STATE;
  full[TVR_TRAIL_WINDOW_NAME_KEPT] = 0;
  // Copies the whole array, so name needs room for TVR_WINDOW_NAME_SIZE units although at most 39
  // of them count.
  std::memcpy(name, full, sizeof full);
  return TVR_OK;
}

// ---- Reading ----

// One blank-free token of at most keep units (the rest skipped); false
// when there is none.
bool token(const wchar16*& p, wchar16* out, size_t keep) {
  while (*p == u' ') ++p;
  if (*p == 0 || *p == u'\n') return false;
  size_t n = 0;
  // p moves past the whole token even when its tail is dropped, so the next call starts at the
  // following field. out needs keep + 1 units: with keep 3, "abcde f" gives "abc" and leaves p at
  // the blank before f.
  for (; *p && *p != u' ' && *p != u'\n'; ++p)
    if (n < keep) out[n++] = *p;
  out[n] = 0;
  return true;
}

// The parsed start of a line. rest points into the scanned text and owns nothing, so it may not
// outlive that text.
struct Head {
  wchar16 kind;
  wchar16 callback[TVR_TRAIL_NAME_COMPARED + 1];
  wchar16 window[TVR_TRAIL_WINDOW_NAME_KEPT + 1];
  const wchar16* rest;
};

// Needs two units before the terminator; StTrailProcessLine has proved them by matching ">" and
// the kind letter.
bool scan_head(const wchar16* line, Head* h) {
  h->kind = line[1];
  const wchar16* p = line + 2;
  if (*p != u' ') return false;
  if (!token(p, h->callback, TVR_TRAIL_NAME_COMPARED)) return false;
  if (!token(p, h->window, TVR_TRAIL_WINDOW_NAME_KEPT)) return false;
  h->rest = p;
  return true;
}

// Names that agree in their first 40 units count as equal, which pairs with scan_head keeping no
// more than 40 of the callback's name.
bool same_name(const wchar16* a, const wchar16* b) {
  for (int i = 0; i < TVR_TRAIL_NAME_COMPARED; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

// The first callback of the window's list of that kind whose name matches
// and whose function for the kind is set.
TvrCallbackFn find_callback(TvrWindow* w, int32_t kind, const wchar16* name, TvrCallback** out) {
  const int32_t slot = itvrWindowCallbackListSlot(kind);
  if (slot < 0) return nullptr;
  void* list = w->callback_lists[slot];
  if (!list) return nullptr;
  auto** items = static_cast<TvrCallback**>(list);
  int n = XAR_COUNT(&list);
  // Null entries and objects without a function for the kind are passed over, so a later object of
  // the same name can still match. out is written only on a match.
  for (int i = 0; i < n; ++i) {
    TvrCallback* cb = items[i];
    if (!cb) continue;
    TvrCallbackFn fn = kind == TVR_CB_WINDOW_EVENT ? cb->event_fn
                       : kind == TVR_CB_DEVICE     ? cb->device_fn
                       : kind == TVR_CB_KIND2      ? cb->kind2_fn
                                                   : cb->time_fn;
    if (fn && same_name(cb->name, name)) {
      *out = cb;
      return fn;
    }
  }
  return nullptr;
}

// TvrWindowFind also tests that the session is ready, so the readers make no such test themselves.
TvrWindow* window_named(const wchar16* name) {
  TvrWindow* w = nullptr;
  return TvrWindowFind(name, &w) == TVR_OK ? w : nullptr;
}

TvrStatus read_mouse(const Head& h) {
  int32_t pixel[2], m[9];
  uint32_t flags = 0, state = 0;
  double pt[2], rec[2];
  // Three layouts are tried, longest first. With "0.5 0.25 1 0" the integer scan stops at the
  // first decimal point (n = 1), the six-field scan ends with n = 4, and the last one accepts it.
  // Each retry starts again from h.rest, so flags and state come from the layout that fits.
  int n = vyk_wsscanf(h.rest, " %d %d %x %x %d %d %d %d %d %d %d %d %d", &pixel[0], &pixel[1],
                      &flags, &state, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8]);
  // form counts the layout's values together with the two head letters and the two names: 4 + 13 =
  // 17, 4 + 6 = 10, 4 + 4 = 8.
  int form = 17;
  if (n < 13) {
    n = vyk_wsscanf(h.rest, " %lf %lf %x %x %lf %lf", &pt[0], &pt[1], &flags, &state, &rec[0],
                    &rec[1]);
    form = 10;
    if (n < 6) {
      n = vyk_wsscanf(h.rest, " %lf %lf %x %x", &pt[0], &pt[1], &flags, &state);
      if (n < 4) return TVR_FAILED;
      form = 8;
    }
  }
  TvrWindow* w = window_named(h.window);
  if (!w) return TVR_FAILED;
  double point[2];
  if (form == 17) {
    auto decode = reinterpret_cast<TvrTrailDecodeFn>(w->trail_functions[kDecode]);
    if (!decode) return TVR_FAILED;
    point[0] = pixel[0], point[1] = pixel[1];
    if (decode(w, point, pixel, m) != TVR_OK) return TVR_FAILED;
  } else if (form == 10) {
    auto rescale = reinterpret_cast<TvrTrailRescaleFn>(w->trail_functions[kRescale]);
    if (!rescale || rescale(w, pt, rec[0], rec[1], point) != TVR_OK) return TVR_FAILED;
  } else {
    // The shortest layout carries fractions of the window: 0.5 on an extent of 300 gives 150.
    point[0] = pt[0] * w->matrices.extent[0];
    point[1] = pt[1] * w->matrices.extent[1];
  }
  TvrCallback* cb = nullptr;
  TvrCallbackFn fn = find_callback(w, TVR_CB_WINDOW_EVENT, h.callback, &cb);
  if (!fn) return TVR_FAILED;
  // The callback's own return value is ignored; the line counts as processed once the call was
  // made.
  as<TvrTrailMouseFn>(fn)(w, point, flags, static_cast<int32_t>(state), cb);
  return TVR_OK;
}

TvrStatus read_key(const Head& h) {
  unsigned key = 0, w1 = 0, w2 = 0;
  // The scan reads a wider number than the callback takes, so a key above 0xFFFF is refused rather
  // than cut by the cast.
  if (vyk_wsscanf(h.rest, " %u %x %x", &key, &w1, &w2) < 3 || key > 0xFFFF) return TVR_FAILED;
  TvrWindow* w = window_named(h.window);
  if (!w) return TVR_FAILED;
  TvrCallback* cb = nullptr;
  TvrCallbackFn fn = find_callback(w, TVR_CB_KIND2, h.callback, &cb);
  if (!fn) return TVR_FAILED;
  as<TvrTrailKeyFn>(fn)(w, static_cast<uint16_t>(key), w1, w2, cb);
  return TVR_OK;
}

TvrStatus read_3d(const Head& h) {
  double six[6];
  uint32_t first = 0, second = 0, third = 0;
  if (vyk_wsscanf(h.rest, " %lf %lf %lf %lf %lf %lf %x %x %x", &six[0], &six[1], &six[2], &six[3],
                  &six[4], &six[5], &first, &second, &third) < 9)
    return TVR_FAILED;
  TvrWindow* w = window_named(h.window);
  if (!w) return TVR_FAILED;
  TvrCallback* cb = nullptr;
  TvrCallbackFn fn = find_callback(w, TVR_CB_DEVICE, h.callback, &cb);
  if (!fn) return TVR_FAILED;
  // The arguments do not follow the line's order: the first hexadecimal word goes ahead of the six
  // doubles.
  as<TvrTrail3DFn>(fn)(w, first, six, second, static_cast<int32_t>(third), cb);
  return TVR_OK;
}

TvrStatus read_generic(const wchar16* line, size_t length) {
  const wchar16* first = nullptr;
  const wchar16* last = nullptr;
  // The first and the last quote bound the text, so it may hold quotes itself: "say "hi" now" 3
  // 1.5 gives say "hi" now, and the two numbers are read behind the last quote.
  for (size_t i = 0; i < length; ++i)
    if (line[i] == u'"') {
      if (!first) first = line + i;
      last = line + i;
    }
  if (!first || first == last) return TVR_FAILED;
  int32_t value = 0;
  double real = 0.0;
  if (vyk_wsscanf(last + 1, " %d %lf", &value, &real) < 2) return TVR_FAILED;
  // The head is the part before the text.
  wchar16 head_text[TVR_TRAIL_LINE_SIZE];
  // The caller has limited length to 259, so the head and the text each fit their buffers with a
  // terminator.
  size_t head_len = static_cast<size_t>(first - line);
  std::memcpy(head_text, line, head_len * sizeof(wchar16));
  head_text[head_len] = 0;
  Head h;
  if (!scan_head(head_text, &h)) return TVR_FAILED;
  wchar16 text[TVR_TRAIL_LINE_SIZE];
  size_t text_len = static_cast<size_t>(last - first - 1);
  std::memcpy(text, first + 1, text_len * sizeof(wchar16));
  text[text_len] = 0;
  TvrWindow* w = window_named(h.window);
  if (!w) return TVR_FAILED;
  TvrCallback* cb = nullptr;
  TvrCallbackFn fn = find_callback(w, TVR_CB_TIME, h.callback, &cb);
  if (!fn) return TVR_FAILED;
  as<TvrTrailGenericFn>(fn)(w, text, value, real, cb);
  return TVR_OK;
}

int32_t round_away(double v) { return static_cast<int32_t>(v >= 0.0 ? v + 0.5 : v - 0.5); }

}  // namespace

void itvrTrailPublishReader() {
  // A name that is already bound keeps its binding, so a second call changes nothing.
  if (!vyk_is_bound("StTrailProcessLine")) vyk_bind_as("StTrailProcessLine", StTrailProcessLine);
}

TvrStatus StTrailSetSink(TvrTrailSinkFn sink) {
  g_sink = sink;
  return TVR_OK;
}

TvrStatus StTrailProcessLine(const wchar16* line) {
  if (!line || line[0] != u'>') return TVR_FAILED;
  wchar16 kind = line[1];
  if (kind != u'M' && kind != u'K' && kind != u'3' && kind != u'G') return TVR_FAILED;
  size_t length = 0;
  while (line[length] && length < TVR_TRAIL_LINE_SIZE) ++length;
  // The count stops at TVR_TRAIL_LINE_SIZE, so a longer line is refused without being read to its
  // end.
  if (length >= TVR_TRAIL_LINE_SIZE) return TVR_INVALID;
  if (kind == u'G') return read_generic(line, length);
  Head h;
  if (!scan_head(line, &h)) return TVR_FAILED;
  switch (kind) {
    case u'M': return read_mouse(h);
    case u'K': return read_key(h);
    default: return read_3d(h);
  }
}

TvrStatus itvrTrailEmitLine(TvrWindow* w, const wchar16* line) {
  if (!w || session_closed()) return TVR_FAILED;
  TvrStatus rc = itvrObjectCheckReadable(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  // The window's function takes the line alone; the sink does not get a copy. Neither reports
  // back, so TVR_OK means handed over.
  if (auto fn = reinterpret_cast<TvrWindowTrailLineFn>(w->trail_functions[kLine])) {
    fn(w, line, w->trail_functions[kLineData]);
    return TVR_OK;
  }
  if (g_sink) {
    g_sink(line);
    return TVR_OK;
  }
  return TVR_FAILED;
}

TvrStatus itvrTrailWriteMouse(TvrWindow* w, TvrCallback* cb, const double* point, uint32_t flags,
                              uint32_t state) {
  wchar16 name[TVR_WINDOW_NAME_SIZE];
  TvrStatus rc = writer_start(w, cb, TVR_CB_WINDOW_EVENT, name);
  if (rc != TVR_OK) return rc;
  // A window may carry its own encoder. The nine integers are written as they come, so they must
  // suit the decoder in slot 2 of the window that replays them.
  auto encode = reinterpret_cast<TvrTrailEncodeFn>(w->trail_functions[kEncode]);
  if (!encode || !point) return TVR_FAILED;
  int32_t pixel[2], m[9];
  if ((rc = encode(w, point, pixel, m)) != TVR_OK) return rc;
  wchar16 line[TVR_TRAIL_LINE_SIZE];
  rc = format_line(line, "%c%c %ws %ws %d %d %x %x %d %d %d %d %d %d %d %d %d\n", '>', 'M',
                   cb->name, name, pixel[0], pixel[1], flags, state, m[0], m[1], m[2], m[3], m[4],
                   m[5], m[6], m[7], m[8]);
  return rc != TVR_OK ? rc : itvrTrailEmitLine(w, line);
}

TvrStatus itvrTrailWriteKey(TvrWindow* w, TvrCallback* cb, uint16_t key, uint32_t word1,
                            uint32_t word2) {
  wchar16 name[TVR_WINDOW_NAME_SIZE];
  TvrStatus rc = writer_start(w, cb, TVR_CB_KIND2, name);
  if (rc != TVR_OK) return rc;
  wchar16 line[TVR_TRAIL_LINE_SIZE];
  rc = format_line(line, "%c%c %ws %ws %d %x %x\n", '>', 'K', cb->name, name,
                   static_cast<int>(key), word1, word2);
  return rc != TVR_OK ? rc : itvrTrailEmitLine(w, line);
}

TvrStatus itvrTrailWrite3D(TvrWindow* w, TvrCallback* cb, uint32_t first, const double* six,
                           uint32_t second, uint32_t third) {
  wchar16 name[TVR_WINDOW_NAME_SIZE];
  TvrStatus rc = writer_start(w, cb, TVR_CB_DEVICE, name);
  if (rc != TVR_OK) return rc;
  if (!six) return TVR_FAILED;
  wchar16 line[TVR_TRAIL_LINE_SIZE];
  rc = format_line(line, "%c%c %ws %ws %lf %lf %lf %lf %lf %lf %x %x %x\n", '>', '3', cb->name,
                   name, six[0], six[1], six[2], six[3], six[4], six[5], first, second, third);
  return rc != TVR_OK ? rc : itvrTrailEmitLine(w, line);
}

TvrStatus itvrTrailWriteGeneric(TvrWindow* w, TvrCallback* cb, const wchar16* text,
                                int32_t value, double real) {
  wchar16 name[TVR_WINDOW_NAME_SIZE];
  TvrStatus rc = writer_start(w, cb, TVR_CB_TIME, name);
  if (rc != TVR_OK) return rc;
  if (!text) return TVR_FAILED;
  // Refuses a text that could not fit even without head and numbers; format_line then tests the
  // complete line.
  if (wlen(text) >= TVR_TRAIL_LINE_SIZE) return TVR_INVALID;
  wchar16 line[TVR_TRAIL_LINE_SIZE];
  rc = format_line(line, "%c%c %ws %ws \"%ws\" %d %lf\n", '>', 'G', cb->name, name, text, value,
                   real);
  return rc != TVR_OK ? rc : itvrTrailEmitLine(w, line);
}

// ---- Point coders ----

TvrStatus itvrTrailDefaultEncoder(TvrWindow* w, const double* point, int32_t* pixel,
                                  int32_t* mapping) {
  itvrTrailEncodeWindowPoint(w, point, pixel, mapping);
  return TVR_OK;
}

TvrStatus itvrTrailScalePoint(TvrWindow* w, const double* point, double width, double height,
                              double* out) {
  if (!w || !point || !out) return TVR_FAILED;
  if (!(width > 0.0) || !(height > 0.0)) return TVR_FAILED;
  double cw = w->matrices.extent[0], ch = w->matrices.extent[1];
  // Compares heights when the window is wider than tall, else widths. Recorded 400 by 300 and now
  // 800 by 600, k is 600 / 300 = 2 and the point (100, 50) becomes (200, 100). A height of 0 falls
  // back to widths instead of dividing by it.
  double k = (ch != 0.0 && cw / ch > 1.0) ? ch / height : cw / width;
  out[0] = point[0] * k;
  out[1] = point[1] * k;
  return TVR_OK;
}

TvrStatus itvrTrailDefaultDecoder(TvrWindow* w, double* point, const int32_t* pixel,
                                  const int32_t* mapping) {
  double rec[2], p[2];
  // p is in the recorded window's units, and rec receives that window's extents; scaling by them
  // brings the point to the present size.
  TvrStatus rc = itvrTrailDecodeWindowPoint(w, p, pixel, mapping, &rec[0], &rec[1]);
  if (rc != TVR_OK) return rc;
  return itvrTrailScalePoint(w, p, rec[0], rec[1], point);
}

TvrStatus itvrTrailEncodeWindowPoint(TvrWindow* w, const double* point, int32_t* pixel,
                                     int32_t* m) {
  if (!w || session_closed()) return TVR_FAILED;
  TvrStatus rc = itvrObjectCheckReadable(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  const TvrM4x4& d = w->matrices.to_device;
  for (int k = 0; k < 2; ++k) {
    // Points are row vectors, so the translation sits in row 3 of the matrix.
    double v = point[0] * d.matrix[0][k] + point[1] * d.matrix[1][k] + d.matrix[3][k];
    double r = 0.0;
    tvrRoundToDecimals(v, 0, &r);
    pixel[k] = static_cast<int32_t>(r);
  }
  const TvrScreenMap& s = w->screen_map;
  // Each pair is written with its second bound first. itvrTrailDecodeWindowPoint takes the pairs
  // back in this same order, so both must change together.
  m[0] = round_away(s.window_x[1]);
  m[1] = round_away(s.window_x[0]);
  m[2] = round_away(s.window_y[1]);
  m[3] = round_away(s.window_y[0]);
  m[4] = round_away(s.screen_x[1]);
  m[5] = round_away(s.screen_x[0]);
  m[6] = round_away(s.screen_y[1]);
  m[7] = round_away(s.screen_y[0]);
  // The physical width is cut, not rounded, and a result of 0 is refused by the decoder.
  m[8] = static_cast<int32_t>(s.phys_width);
  return TVR_OK;
}

TvrStatus itvrTrailDecodeWindowPoint(TvrWindow* w, double* point, const int32_t* pixel,
                                     const int32_t* m, double* extent_x, double* extent_y) {
  if (!w || session_closed()) return TVR_FAILED;
  TvrStatus rc = itvrObjectCheckReadable(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  // Every divisor of the recorded mapping comes from the line.
  if (m[4] == m[5] || m[6] == m[7] || m[8] == 0 || m[0] == m[1] || m[2] == m[3])
    return TVR_INVALID;
  const int32_t px[2] = {m[0], m[1]}, py[2] = {m[2], m[3]};
  const double ex[2] = {static_cast<double>(m[4]), static_cast<double>(m[5])};
  const double ey[2] = {static_cast<double>(m[6]), static_cast<double>(m[7])};
  double inverse[16];
  rc = itvrViewportMatricesFromBounds(px, py, ex, ey, m[8], extent_x, extent_y, nullptr, inverse);
  if (rc != TVR_OK) return rc;
  // The same row-vector product on a flat 4x4, where elements 12 and 13 are the translation.
  point[0] = pixel[0] * inverse[0] + pixel[1] * inverse[4] + inverse[12];
  point[1] = pixel[0] * inverse[1] + pixel[1] * inverse[5] + inverse[13];
  return TVR_OK;
}
