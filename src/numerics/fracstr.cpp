// Fraction text.
#include "numerics/fracstr.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "basictk/baselib/ziz_text.h"
#include "coretools/codeset.h"
#include "coretools/ct_status.h"
#include "numerics/fracstr_int.h"
#include "numerics/tol.h"
#include "basictk/report/dbg_err.h"
#include "basictk/bind/vyk_bind.h"

namespace {

using HostAnswer = int (*)();
// The same name serves the lookup and the report that the function is not bound.
constexpr char kHostName[] = "is_cur_dwg_version_attr_629843";

// Caches the looked-up function; null means that the next conversion must look it up.
std::atomic<HostAnswer> g_host{nullptr};
// Tells a real host function from the placeholder that vyk_func_not_bound returns, since the
// cached pointer is set in either case.
std::atomic<bool> g_host_bound{false};

void append_ascii(std::u16string &s, const char *text) {
  // The cast keeps bytes from 0x80 upward from being sign-extended into large 16-bit values.
  for (; *text; ++text) s.push_back(static_cast<unsigned char>(*text));
}

// Whole numbers are written from doubles: a value beyond the int range must
// not go through an int conversion.
void append_whole(std::u16string &s, double w) {
  // The largest double has 309 digits, so sign and terminator fit easily.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", w == 0.0 ? 0.0 : w);  // no "-0"
  append_ascii(s, buf);
}

void store(const std::u16string &s, wchar16 *out, int out_size) {
  if (out == nullptr || out_size <= 0) return;
  // Text that is too long is cut and still terminated: "12 1/2" with an out_size of 4 is stored as
  // "12 ".
  const size_t n = std::min(s.size(), static_cast<size_t>(out_size - 1));
  std::memcpy(out, s.data(), n * sizeof(wchar16));
  out[n] = 0;
}

std::u16string whole_part_text(double whole, int group, const std::u16string &sep,
                               int *ends_in_number, int mode) {
  std::u16string s;
  *ends_in_number = 0;
  if (whole == 0.0) return s;
  const double w = std::trunc(whole);
  // A group below 2 means no grouping, which also keeps zero out of the division below. Negative
  // values are less than group as well and are written undivided.
  if (group < 2 || w < group) {
    append_whole(s, w);
    *ends_in_number = 1;
    return s;
  }
  // With group 12, 27 splits into 2 and 3, written on either side of the separator.
  const double q = std::floor(w / group), r = w - q * group;
  append_whole(s, q);
  s += sep;
  if (r > 0) {
    append_whole(s, r);
    *ends_in_number = 1;
  } else if (mode != 1) {
    append_ascii(s, "0");
  }
  return s;
}

}  // namespace

// Only the cached pointer is cleared; the next decimal_to_fracstring repeats the lookup and sets
// the bound flag again.
void fracstr_forget_host_function() { g_host.store(nullptr); }

int split_fraction(double value, int denominator, double *whole, char *sign, int *numerator,
                   int *out_denominator) {
  const double sg = value >= 0 ? 1.0 : -1.0;
  const double a = std::fabs(value);
  const double w = std::floor(a);
  *whole = sg * w;
  if (sign) *sign = static_cast<char>(sg);
  int num = 0, den = denominator;
  int status = 0;
  const double f = a - w;
  if (f != 0.0 && std::isfinite(f)) {
    const double scaled = f * denominator;
    const double n = std::floor(scaled + 0.5);
    // Adding 1 to both sides keeps the relative comparison away from zero when the numerator
    // rounds to 0.
    if (!real_equal_rel(scaled + 1.0, n + 1.0)) status = E_NOT_EXACT;
    num = static_cast<int>(n);
    // Rounding can fill the whole unit: 1.99 in eighths gives 7.92, rounded to 8, so the whole
    // part becomes 2 and the fraction disappears.
    if (num == denominator) {
      *whole = sg * (w + 1.0);
      num = 0;
    }
    if (num > 0 && den > 0) {
      // Euclid's algorithm leaves the greatest common divisor in x. For 2.75 in eighths, 6 and 8
      // give 2, and the fraction becomes 3/4.
      int x = num, y = den;
      while (y != 0) {
        const int t = x % y;
        x = y;
        y = t;
      }
      num /= x;
      den /= x;
    }
  }
  if (numerator) *numerator = num;
  if (out_denominator) *out_denominator = den;
  return status;
}

void format_whole_part(double whole, int group, const wchar16 *group_separator,
                       int *ends_in_number, int mode, wchar16 *out, int out_size) {
  int flag = 0;
  // A null separator becomes an empty string, because a string must not be constructed from a null
  // pointer.
  const std::u16string sep = group_separator ? std::u16string(group_separator) : std::u16string();
  store(whole_part_text(whole, group, sep, &flag, mode), out, out_size);
  if (ends_in_number) *ends_in_number = flag;
}

int decimal_to_fracstring(double value, int denominator, int group, const char *group_separator,
                          const char *suffix, int mode, wchar16 *out, int out_size) {
  if (g_host.load() == nullptr) {
    const VykFunc fn = vyk_call(kHostName);
    // The flag is stored before the pointer, so a thread that finds the new pointer also finds the
    // flag that belongs to it.
    g_host_bound.store(fn != vyk_func_not_bound());
    g_host.store(reinterpret_cast<HostAnswer>(fn));
  }
  const std::u16string sep = wchar16_from_narrow(group_separator), suf = wchar16_from_narrow(suffix);
  std::u16string s;
  // These values have no fraction form. The plain decimal text is still stored, although the
  // status reports an abort.
  if (denominator == 0 || !std::isfinite(value)) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%lf", value);
    append_ascii(s, buf);
    store(s, out, out_size);
    return QOR_E_ABORT;
  }
  double whole = 0.0;
  int num = 0, den = 0;
  char sign = 1;
  const int status = split_fraction(value, denominator, &whole, &sign, &num, &den);
  int ends_in_number = 0;
  if (whole != 0.0 || num != 0) {
    // A negative value keeps its sign when only the fraction is written.
    if (whole == 0.0 && sign < 0 && num > 0) append_ascii(s, "-");
    s += whole_part_text(whole, group, sep, &ends_in_number, mode);
  } else {
    append_ascii(s, "0");
    // The suffix is added here because neither condition for adding it at the end holds for a bare
    // zero.
    s += suf;
  }
  bool fraction = false;
  if (num > 0) {
    // The joint follows any whole part: "-21/2" would read as another number.
    if (whole != 0.0) {
      if (mode == 1) {
        // This default applies if the report below returns: a hyphen is then written only after a
        // digit group.
        int answer = 1;
        if (g_host_bound.load())
          answer = g_host.load()();
        else
          dbg_err_crash("decimal_to_fracstring", "%s() not bound", kHostName);
        // With group 12 and separator ', 27.5 gives 2'3-1/2. For 24.5 the whole part ends in the
        // separator, so a nonzero answer gives 2'1/2 and an answer of 0 gives 2'-1/2.
        if (answer == 0 || ends_in_number) append_ascii(s, "-");
      } else {
        append_ascii(s, " ");
      }
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%d/%d", num, den);
    append_ascii(s, buf);
    fraction = true;
  }
  // A whole part that ends in the separator, such as 2' for 24 in mode 1, takes no suffix unless a
  // fraction follows.
  if ((ends_in_number || fraction) && !suf.empty()) s += suf;
  store(s, out, out_size);
  return status;
}
