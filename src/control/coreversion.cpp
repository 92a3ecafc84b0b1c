/*
 * Turns the core's build code into a four-part version, as numbers or as text. One function parses
 * a code given as an argument, and the others build on it.
 */
#include "control/coreversion.h"

#include <cstring>
#include <mutex>

#include "coretools/ct_startup.h"
#include "coretools/vyk_fmt.h"

namespace {

// The core runtime's build code (its name in the core: build_date_code).
const char* vyk_build_code() { return build_date_code(); }

}  // namespace

CoreVersion getCoreVersionOf(const char* build_code) {
  CoreVersion v{2, 0, -1, -1};
  int year = 0, week = 0, digit = 0;
  if (build_code && vyk_sscanf(build_code, "%04d%02d%1d", &year, &week, &digit) == 3) {
    // "2023071" reads as year 2023, week 7 and digit 1, giving build 2307 and the text
    // "2.0.2307.1".
    v.build = (year - 2000) * 100 + week;
    v.revision = digit;
  }
  return v;
}

CoreVersion getCoreVersion() { return getCoreVersionOf(vyk_build_code()); }

bool getCoreVersionTextOf(const char* build_code, char* out, int size) {
  if (!out || size < 1) return false;
  out[0] = '\0';
  CoreVersion v = getCoreVersionOf(build_code);
  if (v.build == -1) return false;
  char text[64];
  if (!vyk_sprintf(text, "%d.%d.%d.%d", v.major, v.minor, v.build, v.revision)) return false;
  // Equal length is refused too, as the terminating zero needs a byte: a text of ten characters
  // needs size 11.
  if (static_cast<int>(strlen(text)) >= size) return false;
  memcpy(out, text, strlen(text) + 1);
  return true;
}

const char* getCoreVersionText() {
  static char text[64];
  static bool have = false;
  static std::once_flag once;
  // Concurrent first callers wait here until the buffer is filled, so none sees half-written text.
  std::call_once(once, [] { have = getCoreVersionTextOf(vyk_build_code(), text, sizeof text); });
  return have ? text : nullptr;
}
