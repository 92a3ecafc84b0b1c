#include "fileaccess/ptime.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "basictk/report/dbg_err.h"

namespace {

// ---- Date text ----

wchar16 g_pattern[DATE_PATTERN_SIZE + 1] = u"%dd-%Mmm-%yy";

const char* const kMonthNames[12] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",
                                     "MAY",     "JUNE",     "JULY",      "AUGUST",
                                     "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
const char* const kMonthAbbrevs[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                       "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

void append_ascii(std::u16string* out, const char* s) {
  for (; *s; ++s) out->push_back(wchar16((unsigned char)*s));
}

void append_2(std::u16string* out, int v, bool blank_zero) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  if (blank_zero && b[0] == '0') b[0] = ' ';
  append_ascii(out, b);
}

bool starts(const std::u16string& s, const char* p) {
  size_t n = std::strlen(p);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (s[i] != wchar16((unsigned char)p[i])) return false;
  return true;
}

std::string month_word(int month, int lower_from) {
  std::string m = (month >= 1 && month <= 12) ? kMonthNames[month - 1] : "???";
  for (size_t i = size_t(lower_from); i < m.size(); ++i)
    if (m[i] >= 'A' && m[i] <= 'Z') m[i] = char(m[i] + 32);
  return m;
}

// Writes the field a piece selects and answers the characters it used, or 0.
size_t format_field(const std::u16string& piece, int year, int month, int day,
                    std::u16string* out) {
  char b[32];
  if (starts(piece, "yyyy")) {
    std::snprintf(b, sizeof b, "%d", year);
    append_ascii(out, b);
    return 4;
  }
  if (starts(piece, "yy")) {
    append_2(out, ((year % 100) + 100) % 100, false);
    return 2;
  }
  if (starts(piece, "dd")) {
    append_2(out, day, false);
    return 2;
  }
  if (starts(piece, "d")) {
    std::snprintf(b, sizeof b, "%d", day);
    append_ascii(out, b);
    return 1;
  }
  if (starts(piece, "MMM")) {
    append_ascii(out, month_abbrev(month));
    return 3;
  }
  if (starts(piece, "Mmm")) {
    append_ascii(out, month_word(month, 1).substr(0, 3).c_str());
    return 3;
  }
  if (starts(piece, "Month")) {
    append_ascii(out, month_word(month, 1).c_str());
    return 5;
  }
  if (starts(piece, "MONTH")) {
    append_ascii(out, month_name(month));
    return 5;
  }
  if (starts(piece, "mm")) {
    append_2(out, month, false);
    return 2;
  }
  if (starts(piece, "m")) {
    std::snprintf(b, sizeof b, "%d", month);
    append_ascii(out, b);
    return 1;
  }
  if (starts(piece, " d")) {
    append_2(out, day, true);
    return 2;
  }
  if (starts(piece, " m")) {
    append_2(out, month, true);
    return 2;
  }
  return 0;
}

void store_u16(const std::u16string& s, wchar16* out) {
  std::memcpy(out, s.data(), s.size() * sizeof(wchar16));
  out[s.size()] = 0;
}

// The C library's clock text of now ("Wed Jan  5 14:25:30 2003\n").
std::string ctime_now() {
  time_t now = time(nullptr);
  char buf[32] = {};
  tm t;
  localtime_r(&now, &t);
  std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y\n", &t);
  return buf;
}

void store_ascii_u16(const char* s, wchar16* out) {
  int i = 0;
  for (; s[i]; ++i) out[i] = wchar16((unsigned char)s[i]);
  out[i] = 0;
}

// ---- Portable time state ----

int64_t g_now_shift = 0;
int g_utc_daylight = -1;
int g_local_daylight = 0;

struct OffsetCache {
  int day = -1, mon = -1, year = -1;
  int daylight_plus_one = 0;  // 0: unusable
  int64_t offset = 0;
};
OffsetCache g_utc_cache;
OffsetCache g_local_cache;

bool cache_fits(const OffsetCache& c, const tm* t) {
  return c.daylight_plus_one != 0 && c.day == t->tm_mday && c.mon == t->tm_mon &&
         c.year == t->tm_year;
}

void cache_day(OffsetCache* c, const tm* t) {
  c->day = t->tm_mday;
  c->mon = t->tm_mon;
  c->year = t->tm_year;
}

int64_t read_as_local(const tm* fields, tm* normalised) {
  tm copy = *fields;
  time_t t = mktime(&copy);
  if (normalised) *normalised = copy;
  return int64_t(t);
}

tm* utc_breakdown(const time_t* t, tm* out) { return gmtime_r(t, out); }
tm* local_breakdown(const time_t* t, tm* out) { return localtime_r(t, out); }

void tm_to_ptime(const tm* t, ptime* out, int is_local) {
  out->tm_sec = t->tm_sec;
  out->tm_min = t->tm_min;
  out->tm_hour = t->tm_hour;
  out->tm_mday = t->tm_mday;
  out->tm_mon = t->tm_mon;
  out->tm_year = t->tm_year;
  out->tm_is_local = is_local;
}

}  // namespace

// ---- Date text ----

int date_pattern_set(void*, const wchar16* pattern) {
  if (!pattern) return 0;
  int i = 0;
  for (; i < DATE_PATTERN_SIZE && pattern[i]; ++i) g_pattern[i] = pattern[i];
  g_pattern[i] = 0;
  return 0;
}

int date_pattern_get(wchar16* out) {
  if (out) std::memcpy(out, g_pattern, sizeof g_pattern);
  return 0;
}

const wchar16* date_pattern() {
  static wchar16 copy[DATE_PATTERN_SIZE + 1];
  std::memcpy(copy, g_pattern, sizeof g_pattern);
  return copy;
}

int format_date_pattern(const wchar16* pattern, int year, int month, int day, int time_kind,
                        int hour, int minute, int second, wchar16* out) {
  std::u16string text;
  if (pattern) {
    std::u16string copy;
    for (int i = 0; i < DATE_PATTERN_SIZE && pattern[i]; ++i) copy.push_back(pattern[i]);
    // Pieces: before the first '%', then after each '%'; only four are used.
    std::u16string pieces[4];
    int count = 0;
    size_t start = 0;
    while (count < 4) {
      size_t pct = copy.find(u'%', start);
      pieces[count++] = copy.substr(start, pct == std::u16string::npos ? pct : pct - start);
      if (pct == std::u16string::npos) break;
      start = pct + 1;
    }
    for (int i = 0; i < count; ++i) {
      size_t used = format_field(pieces[i], year, month, day, &text);
      if (used) text += pieces[i].substr(used);
    }
  }
  if (time_kind != 0) {
    if (pattern) text.push_back(u' ');
    int h = time_kind == 12 ? hour % 12 : hour % 100;
    char b[32];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", h, minute, second);
    append_ascii(&text, b);
    if (time_kind == 12) append_ascii(&text, hour >= 12 ? " PM" : " AM");
  }
  if (out) store_u16(text, out);
  return (pattern || time_kind != 0) ? 1 : 0;
}

int format_date(const wchar16* pattern, int year, int month, int day, wchar16* out) {
  return format_date_pattern(pattern, year, month, day, 0, 0, 0, 0, out);
}

char* current_ctime(char* out) {
  std::string c = ctime_now();
  if (c.size() > 8 && c[8] == ' ') c[8] = '0';
  std::snprintf(out, 27, "%s", c.c_str());
  return out;
}

wchar16* current_date_string(wchar16* out) {
  std::string c = ctime_now();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%2.2s-%3.3s-%2.2s %8.8s", c.c_str() + 8, c.c_str() + 4,
                c.c_str() + 22, c.c_str() + 11);
  store_ascii_u16(buf, out);
  return out;
}

wchar16* current_stamp_string(wchar16* out) {
  char c[32];
  current_ctime(c);
  char mon[4] = {c[4], c[5], c[6], 0};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2s%.2d%.2s.%.2s%.2s%.2s", c + 22, month_from_name(mon), c + 8,
                c + 11, c + 14, c + 17);
  store_ascii_u16(buf, out);
  return out;
}

int current_ymd(int* year, int* month, int* day) {
  char c[32];
  current_ctime(c);
  char mon[4] = {c[4], c[5], c[6], 0};
  if (year) *year = std::atoi(c + 20);
  if (month) *month = month_from_name(mon);
  if (day) *day = std::atoi(c + 8);
  return 0;
}

int month_from_name(char* text) {
  if (!text) return 0;
  for (char* p = text; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = char(*p - 32);
  char c0 = text[0], c1 = c0 ? text[1] : 0, c2 = c1 ? text[2] : 0;
  switch (c0) {
    case 'A': return c1 == 'P' ? 4 : 8;
    case 'D': return 12;
    case 'F': return 2;
    case 'J': return c1 == 'A' ? 1 : (c2 == 'N' ? 6 : 7);
    case 'M': return c2 == 'R' ? 3 : 5;
    case 'N': return 11;
    case 'O': return 10;
    case 'S': return 9;
    default: return 0;
  }
}

const char* month_name(int n) { return n >= 1 && n <= 12 ? kMonthNames[n - 1] : "???"; }
const char* month_abbrev(int n) { return n >= 1 && n <= 12 ? kMonthAbbrevs[n - 1] : "???"; }

int is_leap_year(int year) {
  return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 1 : 0;
}

int day_of_year(int year_since_1900, int month, int day) {
  int m = month < 0 ? 0 : (month > 11 ? 11 : month);
  int n = 0;
  for (int i = 0; i < m; ++i) n += kMonthDays[i] + (i == 1 ? is_leap_year(year_since_1900 + 1900) : 0);
  return n + day - 1;
}

int days_before_year(int year) {
  auto leaps_before = [](int y) { return (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400; };
  return 365 * (year - 1970) + leaps_before(year) - leaps_before(1970);
}

// ---- Portable time ----

ptime* ptime_now(ptime* out, tm* (*breakdown)(const time_t*, tm*), int is_local) {
  static ptime fallback;
  time_t t = time_t(int64_t(time(nullptr)) + g_now_shift);
  if (t <= 0 || !breakdown) return nullptr;
  tm parts;
  if (!breakdown(&t, &parts)) return nullptr;
  ptime* r = out ? out : &fallback;
  tm_to_ptime(&parts, r, is_local);
  return r;
}

ptime* ptime_now_utc(ptime* out) {
  static ptime rec;
  return ptime_now(out ? out : &rec, utc_breakdown, 0);
}

ptime* ptime_now_local(ptime* out) {
  static ptime rec;
  return ptime_now(out ? out : &rec, local_breakdown, 1);
}

int ptime_set_shift(int64_t seconds) {
  g_now_shift = seconds;
  return 0;
}

ptime* ptime_from_time(ptime* out, int64_t t) {
  if (!out) return nullptr;
  time_t v = time_t(t);
  tm parts;
  if (!gmtime_r(&v, &parts)) return nullptr;
  tm_to_ptime(&parts, out, 0);
  return out;
}

ptime* ptime_from_tm(const tm* t, ptime* out, int is_local) {
  if (!out) return nullptr;
  tm zero = {};
  tm_to_ptime(t ? t : &zero, out, is_local);
  return out;
}

int ptime_copy(const ptime* from, ptime* to) {
  if (from && to) *to = *from;
  return 1;
}

int64_t ptime_seconds(const tm* t) {
  if (!t || t->tm_year < 70) return 0;
  return (int64_t(days_before_year(t->tm_year + 1900)) +
          day_of_year(t->tm_year, t->tm_mon, t->tm_mday)) * 86400 +
         int64_t(t->tm_hour) * 3600 + int64_t(t->tm_min) * 60 + t->tm_sec;
}

int ptime_day_of_year(int year, int month, int day) { return day_of_year(year, month, day); }

int64_t tm_utc_time(tm* t) {
  if (!t) return -1;
  if (cache_fits(g_utc_cache, t)) {
    t->tm_isdst = g_utc_cache.daylight_plus_one - 1;
    return ptime_seconds(t) + g_utc_cache.offset;
  }
  cache_day(&g_utc_cache, t);
  g_utc_cache.daylight_plus_one = 0;
  tm normal;
  int64_t t1 = read_as_local(t, &normal);
  if (t1 == -1) return -1;
  time_t v = time_t(t1);
  tm as_utc;
  if (!gmtime_r(&v, &as_utc)) return -1;
  as_utc.tm_isdst = t->tm_isdst;
  int64_t t2 = read_as_local(&as_utc, nullptr);
  if (t2 == -1) return -1;
  int64_t answer = t1 + (t1 - t2);
  t->tm_isdst = normal.tm_isdst;
  g_utc_cache.daylight_plus_one = t->tm_isdst + 1;
  g_utc_cache.offset = answer - ptime_seconds(t);
  return answer;
}

int64_t tm_local_time(tm* t) {
  if (!t) return -1;
  if (!cache_fits(g_local_cache, t)) {
    cache_day(&g_local_cache, t);
    g_local_cache.daylight_plus_one = 0;
    tm normal;
    int64_t v = read_as_local(t, &normal);
    if (v == -1) return -1;
    time_t tv = time_t(v);
    tm back;
    if (!localtime_r(&tv, &back)) return -1;
    g_local_cache.offset = v - ptime_seconds(&back);
    g_local_cache.daylight_plus_one = normal.tm_isdst + 1;
  }
  t->tm_isdst = g_local_cache.daylight_plus_one - 1;
  return ptime_seconds(t) + g_local_cache.offset;
}

int64_t tm_fill_derived(tm* t, int is_local) {
  if (!t) {
    static bool zone_ready = false;
    if (!zone_ready) {
      zone_ready = true;
      time_t now = time(nullptr);
      tm ignored;
      localtime_r(&now, &ignored);
    }
    return 0;
  }
  tm copy = *t;
  copy.tm_isdst = -1;
  int64_t v = read_as_local(&copy, &copy);
  if (v == -1) return -1;
  // Weekday and day of the year follow from the fields themselves.
  int64_t days = int64_t(days_before_year(t->tm_year + 1900)) +
                 day_of_year(t->tm_year, t->tm_mon, t->tm_mday);
  t->tm_wday = int(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  t->tm_yday = day_of_year(t->tm_year, t->tm_mon, t->tm_mday);
  t->tm_isdst = is_local ? copy.tm_isdst : 0;
  return v;
}

void ptime_to_tm(const ptime* record, tm* out, int skip_daylight) {
  if (!out) return;
  *out = tm{};
  if (record) {
    out->tm_sec = record->tm_sec;
    out->tm_min = record->tm_min;
    out->tm_hour = record->tm_hour;
    out->tm_mday = record->tm_mday;
    out->tm_mon = record->tm_mon;
    out->tm_year = record->tm_year;
  }
  bool local = record && record->tm_is_local;
  int* cache = local ? &g_local_daylight : &g_utc_daylight;
  if (*cache != -1) {
    out->tm_isdst = *cache;
  } else if (!skip_daylight) {
    tm_fill_derived(out, local ? 1 : 0);
    *cache = out->tm_isdst;
  }
}

int ptime_convert_with(const ptime* in, ptime* out, int64_t (*to_time)(tm*),
                       tm* (*breakdown)(const time_t*, tm*), int target_local) {
  if (!in || !out || !to_time || !breakdown) return 0;
  if (in->tm_is_local == target_local) {
    *out = *in;
    return 1;
  }
  tm fields;
  ptime_to_tm(in, &fields, 1);
  tm work = fields;
  int64_t v = to_time(&work);
  if (work.tm_isdst != fields.tm_isdst) {
    tm again = fields;
    again.tm_isdst = work.tm_isdst;
    v = to_time(&again);
  }
  if (v < 0) return 0;
  time_t tv = time_t(v);
  tm parts;
  if (!breakdown(&tv, &parts)) return 0;
  tm_to_ptime(&parts, out, target_local);
  return 1;
}

int ptime_convert(int kind, const ptime* in, ptime* out) {
  g_local_daylight = -1;
  if (!in || !out) return 0;
  if (in->tm_year < 70 || (in->tm_year == 70 && in->tm_mon == 0 && in->tm_mday == 1)) {
    *out = *in;
    if (kind == 1) out->tm_is_local = 1;
    else if (kind == 2) out->tm_is_local = 0;
    return kind == 1 || kind == 2 ? 1 : 0;
  }
  if (kind == 1) return ptime_convert_with(in, out, tm_utc_time, local_breakdown, 1);
  if (kind == 2) return ptime_convert_with(in, out, tm_local_time, utc_breakdown, 0);
  return 0;
}

int ptime_to_utc(const ptime* in, ptime* out) { return ptime_convert(2, in, out); }
int ptime_to_local(const ptime* in, ptime* out) { return ptime_convert(1, in, out); }

int64_t ptime_time(const ptime* record) {
  if (!record) return -1;
  tm fields;
  ptime_to_tm(record, &fields, 0);
  return record->tm_is_local ? tm_local_time(&fields) : tm_utc_time(&fields);
}

int64_t ptime_diff(const ptime* a, const ptime* b) {
  if (!a || !b) return 0;
  return ptime_time(a) - ptime_time(b);
}

int ptime_compare(const ptime* a, const ptime* b) {
  if (!a || !b) {
    report_fatal_error("ptime_compare", "bad parameters");
    return 0;
  }
  ptime wa = *a, wb = *b;
  if (wa.tm_is_local != wb.tm_is_local) {
    if (wa.tm_is_local) ptime_convert(2, a, &wa);
    else ptime_convert(2, b, &wb);
  }
  if (wa.tm_is_local != wb.tm_is_local) {
    report_fatal_error("ptime_compare", "tm_is_local should be the same for time1 and time2");
    return 0;
  }
  const int fa[6] = {wa.tm_year, wa.tm_mon, wa.tm_mday, wa.tm_hour, wa.tm_min, wa.tm_sec};
  const int fb[6] = {wb.tm_year, wb.tm_mon, wb.tm_mday, wb.tm_hour, wb.tm_min, wb.tm_sec};
  for (int i = 0; i < 6; ++i)
    if (fa[i] != fb[i]) return fa[i] - fb[i];
  return 0;
}

tm* gmtime_of(int64_t t) {
  static tm result;
  time_t v = time_t(t);
  return gmtime_r(&v, &result);
}

int int_diff(int a, int b) { return a - b; }
int int_sum(int a, int b) { return a + b; }

// ---- Packed time ----

int time_zone_setting() { return PACKED_ZONE_NONE; }

int tm_to_packed(const tm* t, packed_time* out) {
  if (!t || !out) return 0;
  out->sec = uint8_t(t->tm_sec);
  out->min = uint8_t(t->tm_min);
  out->hour = uint8_t(t->tm_hour);
  out->day = uint8_t(t->tm_mday);
  out->mon = uint8_t(t->tm_mon);
  out->dst = uint8_t(t->tm_isdst > 0 ? 1 : 0);
  out->year = int16_t(t->tm_year);
  out->zone = int16_t(time_zone_setting());
  return 1;
}

int packed_to_tm(const packed_time* p, tm* out) {
  if (!p || !out) return 0;
  *out = tm{};
  out->tm_sec = p->sec;
  out->tm_min = p->min;
  out->tm_hour = p->hour;
  out->tm_mday = p->day;
  out->tm_mon = p->mon;
  out->tm_isdst = p->dst;
  out->tm_year = p->year;
  out->tm_wday = -1;
  out->tm_yday = -1;
  return 1;
}

int local_time_parts(packed_time* out, int64_t* t) {
  if (!out) return 0;
  tzset();
  int64_t v = (t && *t) ? *t : int64_t(time(nullptr));
  if (v == 0) return 0;
  time_t tv = time_t(v);
  tm parts;
  if (!localtime_r(&tv, &parts)) return 0;
  tm_to_packed(&parts, out);
  if (t) *t = v;
  return 1;
}

int packed_time_text(const packed_time* p, char* out) {
  if (!p || !out) return 0;
  std::string mon = month_word(p->mon + 1, 1).substr(0, 3);
  std::sprintf(out, "%d-%3.3s-%2.2d %2.2d:%2.2d:%2.2d", p->day, mon.c_str(), p->year, p->hour,
               p->min, p->sec);
  return 0;
}

int packed_time_parse(const char* text, packed_time* out) {
  if (!text || !out) return 0;
  int day, year, hour, minute, second;
  char mon[4] = {};
  if (std::sscanf(text, "%2d-%3s-%2d %2d:%2d:%2d", &day, mon, &year, &hour, &minute, &second) != 6)
    return 0;
  int month = month_from_name(mon) - 1;
  *out = packed_time{};
  out->day = uint8_t(day);
  out->mon = uint8_t(month < 0 ? 0xFF : month);
  out->year = int16_t(year);
  out->hour = uint8_t(hour);
  out->min = uint8_t(minute);
  out->sec = uint8_t(second);
  out->zone = int16_t(time_zone_setting());
  return month >= 0 ? 1 : 0;
}

int64_t packed_time_seconds(const packed_time* p) {
  if (!p) return 0;
  int64_t s = (int64_t(days_before_year(p->year + 1900)) + day_of_year(p->year, p->mon, p->day)) *
                  86400 +
              int64_t(p->hour) * 3600 + int64_t(p->min) * 60 + p->sec;
  if (p->zone != PACKED_ZONE_NONE) s += int64_t(p->zone) * 60;
  return s;
}

int64_t packed_time_seconds_of(const packed_time* p) { return packed_time_seconds(p); }

// ---- Clock, randomness, waiting ----

int time_of_day(int64_t* seconds, int64_t* microseconds) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  if (seconds) *seconds = ts.tv_sec;
  if (microseconds) *microseconds = ts.tv_nsec / 1000;
  return 0;
}

double time_now_seconds() {
  int64_t s, us;
  time_of_day(&s, &us);
  return double(s) + double(us) * 1e-6;
}

namespace {
int process_time(int64_t* out, bool kernel) {
  if (!out) return 0;
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  const timeval& tv = kernel ? u.ru_stime : u.ru_utime;
  out[0] = tv.tv_sec;
  out[1] = tv.tv_usec;
  return 0;
}
}  // namespace

int process_kernel_time(int64_t* out) { return process_time(out, true); }
int process_user_time(int64_t* out) { return process_time(out, false); }

int time_unsupported() { return 13; }
int time_unsupported_2() { return 13; }
int time_unsupported_3() { return 13; }
int time_noop() { return 0; }

int64_t random_seed() {
  int64_t s, us;
  time_of_day(&s, &us);
  return (s % 100000) * 4096 + (us % 100000);
}

uint32_t random32() {
  static bool seeded = false;
  if (!seeded) {
    seeded = true;
    std::srand(unsigned(random_seed()));
  }
  // Unsigned: rand() gives 31 bits, and a signed shift would overflow.
  return (uint32_t(std::rand()) << 16) | uint32_t(std::rand());
}

int sleep_microseconds(int64_t microseconds) {
  if (microseconds >= 1000)
    std::this_thread::sleep_for(std::chrono::milliseconds(microseconds / 1000));
  return 1;
}

int sleep_sec_usec(int64_t seconds, int64_t microseconds) {
  if (seconds < 0 || microseconds < 0 || (seconds == 0 && microseconds == 0)) return 0;
  int64_t ms = (seconds < 1000000 ? seconds : 1000000) * 1000 + microseconds / 1000;
  if (ms < 1) ms = 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return 1;
}

int spg_delay(int tenths) {
  if (tenths < 0) return -1;
  if (tenths > 30) {
    if (!dbg_code_is_off()) out_printf("spg_delay: More than a 3 second delay requested.\n");
    tenths = 30;
  }
  if (dbg_code_is_9029_family()) return 0;
  int64_t target = dbg_code_is(73) ? (int64_t(tenths) * 1000 + 50) / 100
                                   : (int64_t(tenths) * 1000 + 5) / 10;
  OsDelayRecord r;
  os_delay_step(&r);
  int64_t first = r.elapsed_ms + r.clock_ms;
  for (;;) {
    if (os_delay_step(&r) < 0) return -1;
    if (r.elapsed_ms + r.clock_ms - first >= target) return 0;
  }
}

namespace {
std::atomic<int64_t> g_delay_origin{-1};
}  // namespace

int64_t os_delay_step(OsDelayRecord* record) {
  int64_t now = int64_t(time(nullptr));
  int64_t unset = -1;
  g_delay_origin.compare_exchange_strong(unset, now);  // the first reading sets the origin
  int64_t elapsed = (now - g_delay_origin.load()) * 1000;
  int64_t clock_ms = int64_t(std::clock()) * 1000 / CLOCKS_PER_SEC;
  if (record) {
    record->elapsed_ms = elapsed;
    record->clock_ms = clock_ms;
    record->spare1 = 0;
    record->spare2 = 0;
  }
  return elapsed;
}
