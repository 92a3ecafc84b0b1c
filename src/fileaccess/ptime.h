// Dates, time stamps and delays: a configurable date pattern, clock
// stamps, month names, the portable time record with local/universal
// conversion and per-day offset caches, the packed time record and its text,
// process times, a seeded random number, sleeps and a busy-wait delay.
//
// Dates are Gregorian; time values are seconds since 1970-01-01 UTC. State
// (pattern, caches, static records) is process-wide and not locked.
#pragma once

#include <cstdint>
#include <ctime>

#include "basictk/baselib/wchar16.h"

// ---- Date text ----
enum { DATE_PATTERN_SIZE = 80 };
int date_pattern_set(void* spare, const wchar16* pattern);  // 0
int date_pattern_get(wchar16* out);                         // 0; out holds 81 units
const wchar16* date_pattern();  // "%dd-%Mmm-%yy" until set
// time_kind: 0 no time, 12 twelve-hour clock, else 24-hour. 1 when anything
// was formatted. A null pattern uses no date fields.
int format_date_pattern(const wchar16* pattern, int year, int month, int day, int time_kind,
                        int hour, int minute, int second, wchar16* out);
int format_date(const wchar16* pattern, int year, int month, int day, wchar16* out);
wchar16* current_date_string(wchar16* out);   // "dd-Mon-yy hh:mm:ss"
wchar16* current_stamp_string(wchar16* out);  // "yymmdd.hhmmss"
char* current_ctime(char* out);               // 27 bytes
int current_ymd(int* year, int* month, int* day);  // 0
// The text is turned to capitals in place; 1-12, or 0.
int month_from_name(char* text);
const char* month_name(int n);    // "JANUARY"... , "???"
const char* month_abbrev(int n);  // "JAN"... , "???"
// The pieces of a date after formatting, for callers that format alone.
int is_leap_year(int year);                       // full year
int day_of_year(int year_since_1900, int month, int day);  // month 0-11, from 0
int days_before_year(int year);                   // days from 1970 to 1 January of year

// ---- Portable time ----
struct ptime {
  int tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year;
  int tm_is_local;  // 1 local, 0 universal
};

ptime* ptime_now_utc(ptime* out);    // null out: a static record
ptime* ptime_now_local(ptime* out);
ptime* ptime_now(ptime* out, struct tm* (*breakdown)(const time_t*, struct tm*), int is_local);
int ptime_set_shift(int64_t seconds);  // 0
ptime* ptime_from_time(ptime* out, int64_t t);  // universal
ptime* ptime_from_tm(const struct tm* tm, ptime* out, int is_local);
int ptime_copy(const ptime* from, ptime* to);  // 1
int ptime_to_utc(const ptime* in, ptime* out);
int ptime_to_local(const ptime* in, ptime* out);
int ptime_convert(int kind, const ptime* in, ptime* out);  // 1 to local, 2 to universal
int ptime_convert_with(const ptime* in, ptime* out, int64_t (*to_time)(struct tm*),
                       struct tm* (*breakdown)(const time_t*, struct tm*), int target_local);
void ptime_to_tm(const ptime* record, struct tm* out, int skip_daylight);
int64_t ptime_time(const ptime* record);  // -1 for null
int64_t ptime_diff(const ptime* a, const ptime* b);
int ptime_compare(const ptime* a, const ptime* b);
int64_t ptime_seconds(const struct tm* tm);
int ptime_day_of_year(int year, int month, int day);
int64_t tm_utc_time(struct tm* tm);
int64_t tm_local_time(struct tm* tm);
int64_t tm_fill_derived(struct tm* tm, int is_local);
struct tm* gmtime_of(int64_t t);  // a static record
int int_diff(int a, int b);
int int_sum(int a, int b);

// ---- Packed time ----
struct packed_time {
  uint8_t sec, min, hour, day, mon, dst;
  int16_t year;  // since 1900
  int16_t zone;  // minutes; 9999 none
};
enum { PACKED_ZONE_NONE = 9999 };
int local_time_parts(packed_time* out, int64_t* t);
int tm_to_packed(const struct tm* tm, packed_time* out);
int packed_to_tm(const packed_time* p, struct tm* out);
int packed_time_text(const packed_time* p, char* out);  // 0; "5-Jan-103 14:25:30"
int packed_time_parse(const char* text, packed_time* out);
int64_t packed_time_seconds(const packed_time* p);
int64_t packed_time_seconds_of(const packed_time* p);
int time_zone_setting();  // 9999

// ---- Clock, randomness, waiting ----
int time_of_day(int64_t* seconds, int64_t* microseconds);  // 0
double time_now_seconds();
int process_kernel_time(int64_t* seconds_and_micro);  // out[0] seconds, out[1] microseconds; 0
int process_user_time(int64_t* seconds_and_micro);
int time_unsupported();    // 13
int time_unsupported_2();  // 13
int time_unsupported_3();  // 13
int time_noop();           // 0
int64_t random_seed();
// Not for keys or anything secret: cipher keys come from the strong random
// numbers of libgcrypt.
uint32_t random32();
int sleep_microseconds(int64_t microseconds);  // 1
int sleep_sec_usec(int64_t seconds, int64_t microseconds);  // 1, or 0
int spg_delay(int tenths);  // 0, or -1

// Delay reading: whole seconds since the first reading times 1000, the
// processor clock (milliseconds of process time), two zero fields.
struct OsDelayRecord {
  int64_t elapsed_ms;
  int64_t clock_ms;
  int64_t spare1;
  int64_t spare2;
};
int64_t os_delay_step(OsDelayRecord* record);  // elapsed milliseconds
