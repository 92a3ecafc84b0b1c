// Callback lists and name-text predicates.
//
// A callback list is an expandable array (coretools/xar.h) of triples
// {function, first argument, second argument}; the owner keeps the data
// pointer, null while the list is unmade. In a match pattern the word
// CALLBACK_ANY matches every value in its position. Lists are not locked:
// one belongs to its owner's thread.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

struct CallbackEntry {
  uintptr_t fn;
  uintptr_t first;
  uintptr_t second;
};
constexpr uintptr_t CALLBACK_ANY = ~uintptr_t(0);

// The signatures the runners call the function word with.
typedef int (*callback_fn0)(uintptr_t first, uintptr_t second);
typedef int (*callback_fn1)(uintptr_t value, uintptr_t first, uintptr_t second);
typedef int (*callback_fn2)(uintptr_t value, uintptr_t value2, uintptr_t first, uintptr_t second);

// Removes every element matching the triple, then appends it (making the
// list, growth step 5, when *list is null). 0.
int callback_list_add(CallbackEntry** list, uintptr_t fn, uintptr_t first, uintptr_t second);
// Removes every matching element, last to first. 0.
int callback_list_remove(CallbackEntry** list, uintptr_t fn, uintptr_t first, uintptr_t second);
// Adds every element of source that matches the pattern to destination
// (once each); answers the destination's count.
int callback_list_select(CallbackEntry** destination, CallbackEntry* const* source, uintptr_t fn,
                         uintptr_t first, uintptr_t second);
// Last to first: call, and remove the element when the call answers non-zero. 0.
int callback_list_call(CallbackEntry** list);
int run_callback_list(CallbackEntry** list, uintptr_t value);
int callback_list_call2(CallbackEntry** list, uintptr_t value, uintptr_t value2);
int callback_list_count(CallbackEntry* const* list);
void callback_list_free(CallbackEntry** list);

// Name characters: ASCII letters, digits, '_' and '-'.
int is_name_char(wchar16 c);
int is_name_char_narrow(char c);
// A decimal 16-bit integer: [1-9][0-9]* or -[0-9]+ ("0" and "007" refused).
int str_is_version_number(const char* text);
// The empty text, or an optional '+' or '-' followed only by digits (a lone
// sign passes). Unlike wstr_is_integer of coretools/wstr.h: no blanks, and
// no digit is required.
int wstr_is_integer_text(const wchar16* text);
// Copies path to out and cuts the last component at its second dot
// ("dir\a.prt.3" -> "dir\a.prt"; a leading dot does not count). 1.
int strip_version_suffix(const char* path, char* out);

unsigned* mask_set_bit(unsigned* mask, int bit);   // bit from 1, modulo 32
unsigned mask_clear_bit(unsigned* mask, int bit);  // the new mask
int mask_test_bit(unsigned mask, int bit);
int always_true();
int always_false();
int unifs_return_true(const void* ignored);
