#include "fileaccess/callback_list.h"

#include <climits>
#include <cstring>

#include "basictk/ctmemmgr/xar.h"

namespace {

constexpr int kGrowthStep = 5;

bool word_matches(uintptr_t value, uintptr_t pattern) {
  return pattern == CALLBACK_ANY || value == pattern;
}

bool matches(const CallbackEntry& e, uintptr_t fn, uintptr_t first, uintptr_t second) {
  return word_matches(e.fn, fn) && word_matches(e.first, first) && word_matches(e.second, second);
}

// Walks last to first; each element whose call answers non-zero is removed.
template <class Call>
int run_list(CallbackEntry** list, Call call) {
  if (!list || !*list) return 0;
  for (int i = XAR_COUNT(list) - 1; i >= 0; --i) {
    if (i >= XAR_COUNT(list)) continue;  // a callback removed elements
    CallbackEntry e = (*list)[i];
    if (call(e) != 0 && *list && i < XAR_COUNT(list) && std::memcmp(&(*list)[i], &e, sizeof e) == 0)
      xar_remove(list, i, 1);
  }
  return 0;
}

}  // namespace

int callback_list_count(CallbackEntry* const* list) { return list && *list ? XAR_COUNT(list) : 0; }

void callback_list_free(CallbackEntry** list) {
  if (list && *list) XAR_FREE(list);
}

int callback_list_remove(CallbackEntry** list, uintptr_t fn, uintptr_t first, uintptr_t second) {
  if (!list || !*list) return 0;
  for (int i = XAR_COUNT(list) - 1; i >= 0; --i)
    if (matches((*list)[i], fn, first, second)) xar_remove(list, i, 1);
  return 0;
}

int callback_list_add(CallbackEntry** list, uintptr_t fn, uintptr_t first, uintptr_t second) {
  if (!list) return 0;
  callback_list_remove(list, fn, first, second);
  CallbackEntry e = {fn, first, second};
  xar_alloc_or_append(list, 1, int(sizeof(CallbackEntry)), kGrowthStep, &e);
  return 0;
}

int callback_list_select(CallbackEntry** destination, CallbackEntry* const* source, uintptr_t fn,
                         uintptr_t first, uintptr_t second) {
  if (!destination) return 0;
  if (source && *source) {
    for (int i = XAR_COUNT(source) - 1; i >= 0; --i) {
      CallbackEntry e = (*source)[i];
      // The matching element itself, not the pattern.
      if (matches(e, fn, first, second)) callback_list_add(destination, e.fn, e.first, e.second);
    }
  }
  return callback_list_count(destination);
}

int callback_list_call(CallbackEntry** list) {
  return run_list(list, [](const CallbackEntry& e) {
    return reinterpret_cast<callback_fn0>(e.fn)(e.first, e.second);
  });
}

int run_callback_list(CallbackEntry** list, uintptr_t value) {
  return run_list(list, [value](const CallbackEntry& e) {
    return reinterpret_cast<callback_fn1>(e.fn)(value, e.first, e.second);
  });
}

int callback_list_call2(CallbackEntry** list, uintptr_t value, uintptr_t value2) {
  return run_list(list, [value, value2](const CallbackEntry& e) {
    return reinterpret_cast<callback_fn2>(e.fn)(value, value2, e.first, e.second);
  });
}

int is_name_char(wchar16 c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
         c == u'_' || c == u'-';
}

int is_name_char_narrow(char c) { return is_name_char(wchar16((unsigned char)c)); }

int str_is_version_number(const char* text) {
  if (!text) return 0;
  const char* p = text;
  if (*p == '-') {
    ++p;
    if (!(*p >= '0' && *p <= '9')) return 0;
  } else if (!(*p >= '1' && *p <= '9')) {
    return 0;
  }
  long value = 0;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    value = value * 10 + (*p - '0');
    if (value > 32768) return 0;
  }
  return text[0] == '-' ? value <= 32768 : value <= SHRT_MAX;
}

int wstr_is_integer_text(const wchar16* text) {
  if (!text) return 0;
  const wchar16* p = text;
  if (*p == u'+' || *p == u'-') ++p;
  for (; *p; ++p)
    if (*p < u'0' || *p > u'9') return 0;
  return 1;
}

int strip_version_suffix(const char* path, char* out) {
  if (!path || !out) return 0;
  std::memmove(out, path, std::strlen(path) + 1);
  char* last = std::strrchr(out, '\\');
  char* comp = last ? last + 1 : out;
  char* dot = std::strchr(comp[0] == '.' ? comp + 1 : comp, '.');
  if (dot) {
    char* next = std::strchr(dot + 1, '.');
    if (next) *next = 0;
  }
  return 1;
}

unsigned* mask_set_bit(unsigned* mask, int bit) {
  if (mask) *mask |= 1u << (unsigned(bit - 1) % 32);
  return mask;
}

unsigned mask_clear_bit(unsigned* mask, int bit) {
  if (!mask) return 0;
  *mask &= ~(1u << (unsigned(bit - 1) % 32));
  return *mask;
}

int mask_test_bit(unsigned mask, int bit) { return (mask >> (unsigned(bit - 1) % 32)) & 1u; }

int always_true() { return 1; }
int always_false() { return 0; }
int unifs_return_true(const void*) { return 1; }
