// Translation checks and pseudo-translation of messages.
#include "coretools/msg_trans.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "coretools/wstr.h"
#include "basictk/report/dbg_err.h"

namespace {

const char* const kProblemText[] = {
    "Use '%%' to display a '%'",
    "Missing argument index in format",
    "Missing precision specifier in format",
    "Missing ')' in format width/precision specifier",
    "Empty format width/precision specifier",
    "Missing conversion character",
    "Illegal conversion character",
    "Message color spec should start message",
    "Format is not Drovik/E compliant",
};

thread_local MsgConvRecord t_problems[MSG_CONV_MAX_PROBLEMS];
thread_local int t_recorded = 0;

struct Checker {
  int found = 0;
  void add(int problem, int column) {
    if (t_recorded < MSG_CONV_MAX_PROBLEMS) t_problems[t_recorded++] = {problem, column};
    ++found;
  }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int msg_check_conversions(const char* text, int strict) {
  t_recorded = 0;
  Checker c;
  if (!text) return 0;
  const char* s = text;
  for (const char* p = s; *p;) {
    if (*p != '%') {
      ++p;
      continue;
    }
    if (p[1] == '%') {
      p += 2;
      continue;
    }
    int col = static_cast<int>(p - s) + 1;
    const char* q = p + 1;
    if (std::isspace(static_cast<unsigned char>(*q))) {
      c.add(MSG_CONV_PERCENT_BLANK, col);
      p = q;
      continue;
    }
    if (*q == 'Q') {
      if (p != s) c.add(MSG_CONV_COLOR_NOT_FIRST, col);
      p = q + 1;
      continue;
    }
    int digits = 0;
    while (is_digit(*q)) ++q, ++digits;
    if (digits == 0) c.add(MSG_CONV_NO_INDEX, col);
    bool outside_spec = false;
    if (*q == '(') {
      ++q;
      while (*q == ' ') ++q;
      const char* open = q;
      if (*q == '-' || *q == '+') ++q;
      while (is_digit(*q)) ++q;
      if (*q == '.') {
        ++q;
        if (!is_digit(*q)) c.add(MSG_CONV_NO_PRECISION, static_cast<int>(q - s) + 1);
        while (is_digit(*q)) ++q;
      }
      if (*q == ')') {
        if (q == open) c.add(MSG_CONV_EMPTY_SPEC, static_cast<int>(q - s) + 1);
        ++q;
      } else {
        c.add(MSG_CONV_NO_CLOSE, static_cast<int>(q - s) + 1);
      }
    } else if (*q == '.') {  // width or precision outside parentheses
      outside_spec = true;
      ++q;
      while (is_digit(*q)) ++q;
    }
    bool ws = false;
    if (*q == 0 || *q == ' ') {
      c.add(MSG_CONV_NO_LETTER, static_cast<int>(q - s) + 1);
    } else {
      if (*q == 'w' && q[1] == 's') ws = true;
      if (!std::strchr("fdswegpSW", *q)) c.add(MSG_CONV_BAD_LETTER, static_cast<int>(q - s) + 1);
      q += ws ? 2 : 1;
    }
    if (strict && (digits != 1 || outside_spec || ws)) c.add(MSG_CONV_NOT_COMPLIANT, col);
    p = q;
  }
  return c.found;
}

const MsgConvRecord* msg_conv_problems(int* recorded) {
  if (recorded) *recorded = t_recorded;
  return t_problems;
}

const char* msg_conv_problem_text(int problem) {
  if (problem < 0 || problem > MSG_CONV_NOT_COMPLIANT) return nullptr;
  return kProblemText[problem];
}

// ---- Pseudo-translation ----

namespace {

bool g_pig_started = false;
wchar16 g_pad = '!';

wchar16 accented(wchar16 u) {
  switch (u) {
    case 'a':
      return 0x00E1;
    case 'i':
      return 0x00ED;
    case 'o':
      return 0x00F5;
    case 'u':
      return 0x00FC;
    case 'e':
      return 0x00E9;
    case 'A':
      return 0x00C1;
    case 'I':
      return 0x00CD;
    case 'U':
      return 0x00DC;
    case 'O':
      return 0x00D6;
    case 'E':
      return 0x00C9;
    default:
      return u;
  }
}

bool word_break(wchar16 u) { return u == ' ' || u == '\t' || u == '\n'; }

bool same(const wchar16* a, const char* b) { return wstr_cmp_str(a, b) == 0; }

}  // namespace

int msg_piglatin_translate(wchar16* out, const wchar16* message, int room) {
  if (!g_pig_started) {
    g_pig_started = true;
    set_crash_by_signal(1);
    const char* tail = std::getenv("PIGLATIN_TAIL");
    if (tail && *tail) g_pad = static_cast<unsigned char>(*tail);
  }
  if (room < 1 || !out) return 0;
  if (!message) message = u"";
  const char* answer = nullptr;
  if (same(message, "yes") || same(message, "YES") || same(message, "SPG ANSWER YES"))
    answer = "YES";
  else if (same(message, "no") || same(message, "NO") || same(message, "SPG ANSWER NO"))
    answer = "NO";
  if (answer) {
    int i = 0;
    for (; answer[i] && i < room - 1; ++i) out[i] = static_cast<wchar16>(answer[i]);
    out[i] = 0;
    return 0;
  }
  int len = wstr_len(message);
  int extra_at = wstr_find_any(message, u"|||");
  int head = extra_at >= 0 ? extra_at : len;
  bool bracket = room >= len + 3;
  int lead = bracket ? 1 : 0;
  int n = 0;  // units of the message copied
  int limit = room - 1 - lead;
  wchar16* body = out + lead;
  bool literal_word = false;
  for (; n < len && n < limit; ++n) {
    wchar16 u = message[n];
    if (n >= head) {
      body[n] = u;
      continue;
    }
    if (word_break(u)) literal_word = false;
    if (!literal_word &&
        ((u == '<' && message[n + 1] != ' ') || (u == '%' && message[n + 1] != '%')))
      literal_word = true;
    if (!literal_word && u == '%' && message[n + 1] == '%') {  // "%%" stays as it is
      if (n + 1 >= limit) break;  // the pair is not split at the limit
      body[n] = u;
      body[n + 1] = message[n + 1];
      ++n;
      continue;
    }
    body[n] = literal_word ? u : accented(u);
  }
  body[n] = 0;
  if (!bracket) return 1;
  out[0] = '[';
  int pad = (len + 1) * 20 / 100;
  if (pad < 1) pad = 1;
  if (pad > 10) pad = 10;
  if (pad > room - 1 - (len + 1)) pad = room - 1 - (len + 1);
  wchar16 closing[12];
  for (int i = 0; i < pad - 1; ++i) closing[i] = g_pad;
  closing[pad - 1] = ']';
  if (extra_at < 0) {
    for (int i = 0; i < pad; ++i) body[len + i] = closing[i];
    body[len + pad] = 0;
  } else {
    std::memmove(body + head + pad, body + head, static_cast<size_t>(len - head + 1) * 2);
    for (int i = 0; i < pad; ++i) body[head + i] = closing[i];
  }
  return 1;
}
