// Calendar time: whole seconds since 1970-01-01 00:00:00 universal time,
// 64-bit. Construction from fields, comparison, formatting with strftime and
// the reading and writing of HTTP dates (RFC 1123, always GMT).
#pragma once

#include <cstdint>

#include "basictk/baselib/ziz_string.h"

class zizTime {
 public:
  zizTime() = default;
  explicit zizTime(int64_t seconds) : m_seconds(seconds) {}

  int64_t seconds() const { return m_seconds; }
  void setSeconds(int64_t s) { m_seconds = s; }

  static void now(zizTime& out);
  static void zizTimeCopy(zizTime& out, const zizTime& source) { out.m_seconds = source.m_seconds; }
  static bool greater(const zizTime& a, const zizTime& b) { return a.m_seconds > b.m_seconds; }
  static bool less(const zizTime& a, const zizTime& b) { return a.m_seconds < b.m_seconds; }
  static zizTime& plusSeconds(zizTime& out, const zizTime& a, int64_t span) {
    out.m_seconds = a.m_seconds + span;
    return out;
  }

  // Daylight modes of fromFields.
  static constexpr int kUniversal = -2;  // the fields are universal time
  static constexpr int kLetSystemDecide = -1;

  // Year below 70: 2000+, 70-99: 1900+, else as given. Month 1-12. Out-of-
  // range fields are normalised as mktime does. Daylight mode kUniversal
  // reads the fields as universal time; 0 as local standard time, positive
  // as local daylight time, -1 lets the system decide. False (time
  // unchanged) when the time cannot be represented.
  bool fromFields(int year, int month, int day, int hour, int minute, int second, int daylight);

  // Reads "weekday, day month year hh:mm[:ss][AM|PM] [zone]", the layout of
  // HTTP dates, as universal time (HTTP dates are GMT). False, with the
  // time untouched, for an unknown month name or a clock without two or
  // three ":"-separated fields.
  static bool parse(const char* text, zizTime& out);

  // strftime of the time broken down as universal (flag) or local time; a
  // null format means the default format. Empty for an empty result or one
  // of 1024 or more characters.
  static zizCSBuf format(const zizTime& time, const char* format, bool universal);
  static zizCSBuf defaultFormat();  // "%a %b %d %H:%M:%S %y"

  // "Sun, 06 Nov 1994 08:49:37 GMT": English names whatever the locale;
  // parse reads it back.
  static zizCSBuf httpDate(const zizTime& time);

 private:
  int64_t m_seconds = 0;
};
