/*
 * Converts revision records to and from text and compares them. Text enters through
 * ugc_rev_from_text, which cuts at the last point and gives the left part to ugc_rev_parse;
 * numbers pass whole_int and names pass first_word and set_name_narrow. ugc_rev_to_text goes the
 * other way on top of ugc_rev_format, while ugc_rev_display builds its shorter form itself. No
 * state is kept outside the caller's record.
 */
#include "ugc/ugc_rev.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "coretools/codeset.h"
#include "coretools/wstr.h"

namespace {

// A whole decimal int32 after optional blanks, nothing but blanks after it.
bool whole_int(const char* text, int32_t* out) {
  // strtol sets errno on overflow but does not clear it on success, so a stale value would make a
  // good number fail.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  // Where long has 64 bits, 3000000000 converts without an error and the int32 bounds reject it;
  // end == text means no digits were found.
  if (end == text || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0') return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// The first blank-separated word, at most UGC_REV_NAME_MAX bytes.
std::string first_word(const char* text, const char** rest) {
  while (*text == ' ' || *text == '\t') ++text;
  const char* e = text;
  while (*e && *e != ' ' && *e != '\t') ++e;
  if (rest) *rest = e;
  // The rest pointer already stands after the full word, so bytes beyond the 31st are dropped and
  // not taken for the next word.
  return std::string(text, static_cast<size_t>(e - text)).substr(0, UGC_REV_NAME_MAX);
}

void set_name_narrow(UgcRevision* rev, const std::string& name) {
  wchar16 wide[UGC_REV_NAME_MAX + 1];
  strtows(wide, name.c_str());
  ugc_rev_set_name(rev, wide);
}

}  // namespace

void ugc_rev_init(UgcRevision* rev) {
  if (!rev) return;
  rev->number = 0;
  rev->name[0] = 0;
  rev->iteration = 0;
}

void ugc_rev_copy(UgcRevision* to, const UgcRevision* from) {
  if (to && from && to != from) std::memcpy(to, from, sizeof *to);
}

void ugc_rev_set_number(UgcRevision* rev, int32_t number) {
  if (rev) rev->number = number;
}

void ugc_rev_set_name(UgcRevision* rev, const wchar16* name) {
  if (!rev) return;
  int n = 0;
  // A null name stops at n = 0; a long one stops at 31, which leaves the last slot for the
  // terminator.
  for (; name && name[n] && n < UGC_REV_NAME_MAX; ++n) rev->name[n] = name[n];
  rev->name[n] = 0;
}

void ugc_rev_set_iteration(UgcRevision* rev, int32_t iteration) {
  if (rev) rev->iteration = iteration;
}

void ugc_rev_next_iteration(UgcRevision* rev) {
  if (rev && rev->iteration < INT32_MAX) ++rev->iteration;
}

int ugc_rev_parse(UgcRevision* rev, const char* text) {
  if (!rev || !text) return 0;
  const char* bang = std::strrchr(text, '!');
  if (bang) {
    std::string copy(text);
    // Turning the last "!" into a blank lets first_word split the copy: "A!B!7" becomes "A!B 7",
    // name "A!B", number 7.
    copy[static_cast<size_t>(bang - text)] = ' ';
    const char* rest = nullptr;
    std::string name = first_word(copy.c_str(), &rest);
    if (name.empty()) return 0;
    // Stored before the number is tried, so "A!x" returns 0 with the name set and the number as it
    // was.
    set_name_narrow(rev, name);
    std::string number = first_word(rest, nullptr);
    int32_t v = 0;
    if (number.empty() || !whole_int(number.c_str(), &v)) return 0;
    rev->number = v;
    return 1;
  }
  rev->name[0] = 0;
  int32_t v = 0;
  if (whole_int(text, &v)) {
    rev->number = v;
    return 1;
  }
  std::string name = first_word(text, nullptr);
  if (name.empty()) return 0;
  set_name_narrow(rev, name);
  return 1;
}

int ugc_rev_from_text(const char* text, UgcRevision* rev) {
  if (!rev || !text) return 0;
  const char* point = std::strrchr(text, '.');
  if (!point) return 0;
  std::string left(text, static_cast<size_t>(point - text));
  // The result is held back so that a valid iteration is still stored when the revision part
  // fails.
  int ok = ugc_rev_parse(rev, left.c_str());
  int32_t it = 0;
  if (!whole_int(point + 1, &it)) return 0;
  rev->iteration = it;
  return ok;
}

void ugc_rev_format(const UgcRevision* rev, char* buffer) {
  if (!buffer) return;
  buffer[0] = 0;
  if (!rev) return;
  if (rev->name[0]) {
    char name[UGC_REV_NAME_MAX * 3 + 1];
    wstr_to_str(name, rev->name);
    std::snprintf(buffer, UGC_REV_TEXT_ROOM, "%s!%d", name, rev->number);
  } else {
    std::snprintf(buffer, UGC_REV_TEXT_ROOM, "%d", rev->number);
  }
}

void ugc_rev_to_text(char* buffer, const UgcRevision* rev) {
  if (!buffer) return;
  char revision[UGC_REV_TEXT_ROOM];
  // A null record gives an empty revision and so ".0". The cut below leaves 115 bytes; with the
  // point, the 11 characters of -2147483648 and the terminator that makes 128.
  ugc_rev_format(rev, revision);
  // Room for "." and any iteration number: a long revision is cut, never the number.
  std::snprintf(buffer, UGC_REV_TEXT_ROOM, "%.*s.%d", UGC_REV_TEXT_ROOM - 13, revision,
                rev ? rev->iteration : 0);
}

void ugc_rev_display(const UgcRevision* rev, wchar16* buffer) {
  if (!buffer) return;
  buffer[0] = 0;
  if (!rev) return;
  char text[UGC_REV_TEXT_ROOM];
  if (rev->name[0]) {
    char name[UGC_REV_NAME_MAX * 3 + 1];
    wstr_to_str(name, rev->name);
    std::snprintf(text, sizeof text, "%s.%d", name, rev->iteration);
  } else {
    std::snprintf(text, sizeof text, "%d.%d", rev->number, rev->iteration);
  }
  strtows(buffer, text);
}

int ugc_rev_is_negative(const UgcRevision* rev) { return rev && rev->number < 0 ? 1 : 0; }
int ugc_rev_is_positive(const UgcRevision* rev) { return rev && rev->number > 0 ? 1 : 0; }

int ugc_rev_is_empty(const UgcRevision* rev) {
  return rev && rev->number == 0 && rev->iteration == 0 && rev->name[0] == 0 ? 1 : 0;
}

void ugc_rev_negate(UgcRevision* rev) {
  // INT32_MIN has no positive counterpart in 32 bits and stays as it is.
  if (rev && rev->number != INT32_MIN) rev->number = -rev->number;
}

int ugc_rev_compare(const UgcRevision* a, const UgcRevision* b) {
  if (!a || !b) return 0;
  // Two empty names do not count as the same, so numbers decide there. "A!7.1" against "A!9.2"
  // skips the numbers and gives -1 by iteration.
  bool same_name = a->name[0] && b->name[0] && wstr_cmp(a->name, b->name) == 0;
  if (!same_name && a->number != b->number) return a->number > b->number ? 1 : -1;
  if (a->iteration == b->iteration) return 0;
  return a->iteration > b->iteration ? 1 : -1;
}
