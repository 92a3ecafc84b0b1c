/*
 * Converts between calendar fields, text and the count of seconds held in m_seconds. Reading goes
 * through fromFields: parse splits a line into words, turns them into numbers and hands them over
 * as universal time. Writing goes the other way, from the seconds through a broken-down tm into
 * text. fromFields and parse answer false on failure and change their target only on success,
 * while format and httpDate answer an empty buffer.
 */
#include "basictk/baselib/ziz_time.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Words separated by runs of any of the delimiters; leading runs skipped.
std::vector<std::string> splitWords(const char* text, const char* delimiters) {
  std::vector<std::string> words;
  const char* p = text;
  while (*p) {
    p += std::strspn(p, delimiters);
    // Delimiters at the end of the text leave nothing to read, so no empty word is added: "a  b "
    // split at spaces gives two words.
    if (!*p) break;
    size_t n = std::strcspn(p, delimiters);
    words.emplace_back(p, n);
    p += n;
  }
  return words;
}

bool endsWith(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

void zizTime::now(zizTime& out) { out.m_seconds = static_cast<int64_t>(time(nullptr)); }

bool zizTime::fromFields(int year, int month, int day, int hour, int minute, int second, int daylight) {
  if (year < 70)
    year += 2000;
  else if (year < 100)
    year += 1900;
  tm fields;
  std::memset(&fields, 0, sizeof fields);
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  time_t t;
  // kUniversal is tested first because its -2 must not reach tm_isdst, where any negative value
  // lets the system decide.
  if (daylight == kUniversal) {
    t = timegm(&fields);
  } else {
    fields.tm_isdst = daylight;
    t = mktime(&fields);
  }
  if (t == static_cast<time_t>(-1)) return false;
  m_seconds = static_cast<int64_t>(t);
  return true;
}

bool zizTime::parse(const char* text, zizTime& out) {
  if (!text) return false;
  std::vector<std::string> words = splitWords(text, " ");
  if (words.size() < 5) return false;
  // In "Sun, 06 Nov 1994 08:49:37 GMT" words 1 to 4 are 06, Nov, 1994 and the clock. The weekday
  // and the zone are not examined.
  int day = std::atoi(words[1].c_str());
  int month = 0;
  for (int i = 0; i < 12; ++i)
    if (words[2] == kMonths[i]) month = i + 1;
  if (month == 0) return false;
  int year = std::atoi(words[3].c_str());
  std::vector<std::string> clock = splitWords(words[4].c_str(), ":");
  if (clock.size() != 2 && clock.size() != 3) return false;
  int hour = std::atoi(clock[0].c_str());
  int minute = std::atoi(clock[1].c_str());
  int second = clock.size() == 3 ? std::atoi(clock[2].c_str()) : 0;
  // atoi stops at the first character that is no digit, so the suffix does not disturb the last
  // number. 12:30AM gives hour 0, 12:30PM gives 12 and 01:30PM gives 13.
  const std::string& last = clock.back();
  if (endsWith(last, "AM"))
    hour %= 12;
  else if (endsWith(last, "PM"))
    hour = hour % 12 + 12;
  zizTime t;
  if (!t.fromFields(year, month, day, hour, minute, second, kUniversal)) return false;
  out = t;
  return true;
}

zizCSBuf zizTime::format(const zizTime& time, const char* format, bool universal) {
  time_t t = static_cast<time_t>(time.m_seconds);
  tm fields;
  if (!(universal ? gmtime_r(&t, &fields) : localtime_r(&t, &fields))) return zizCSBuf::empty();
  zizCSBuf fmt = format ? zizCSBuf(format) : defaultFormat();
  if (fmt.isEmptyBuf()) return zizCSBuf::empty();
  char buffer[1024];
  size_t n = strftime(buffer, sizeof buffer, fmt.c_str(), &fields);
  // strftime answers 0 both for an empty result and for one that does not fit, and the buffer's
  // content is then not to be used.
  if (n == 0 || n >= sizeof buffer) return zizCSBuf::empty();
  return zizCSBuf(buffer);
}

zizCSBuf zizTime::defaultFormat() {
  static const zizCSBuf kDefault("%a %b %d %H:%M:%S %y");
  return kDefault;
}

zizCSBuf zizTime::httpDate(const zizTime& time) {
  time_t t = static_cast<time_t>(time.m_seconds);
  tm f;
  if (!gmtime_r(&t, &f)) return zizCSBuf::empty();
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", kWeekdays[f.tm_wday], f.tm_mday,
                kMonths[f.tm_mon], f.tm_year + 1900, f.tm_hour, f.tm_min, f.tm_sec);
  return zizCSBuf(buffer);
}
