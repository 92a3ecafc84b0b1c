// Wildcard matching of names, wildcard renaming and name checks.
//
// Matchers answer 1 for a match, 0 otherwise:
//   star only          wstr_match_star
//   "*" and "?"        str_glob_match_star, *_glob_match_simple
//   full patterns      vyk_glob_match(_w): "*", "?", sets "[a-c]" / "[!x]",
//                      alternatives "{ab,cd}", "\" escapes; with the
//                      leading-dot flag a "." that starts the text is only
//                      matched literally.
// Names may hold a switchable set of extra characters (process-wide, empty
// at start); with pattern mode on, "<...>" groups are allowed too.
#pragma once

#include "basictk/baselib/wchar16.h"

enum { WILDCARD_IGNORE_CASE = 1 };  // flag bit of wstr_match_star
enum { WILDCARD_MAX_PATTERN = 127 };  // longest pattern wstr_wildcard_rename takes

int wstr_match_star(const wchar16* pattern, const wchar16* text, int flags);
int str_glob_match_star(const char* text, const char* pattern);
int wstr_glob_match_simple(const wchar16* text, const wchar16* pattern);  // null matches
int str_glob_match_simple(const char* text, const char* pattern);
int vyk_glob_match(const char* pattern, const char* text, int leading_dot);
int vyk_glob_match_w(const wchar16* pattern, const wchar16* text, int leading_dot);

int str_has_wildcards(const char* s);       // 0 for null
int str_has_wildcard_chars(const char* s);  // s must not be null
int glob_has_wildcards(const wchar16* w);
const char* str_first_wildcard(const char* s);
const wchar16* wstr_first_wildcard(const wchar16* w);
int str_is_all_stars(const char* s, int flag);
int wstr_find(const wchar16* text, const wchar16* sub);  // index, -1 empty sub, -2 absent

// Maps name, matched by the star pattern source, onto the stars of target.
// out needs room for the target plus the name. 1, or 0 when the name does
// not fit, the star counts differ or a pattern is longer than
// WILDCARD_MAX_PATTERN.
int wstr_wildcard_rename(const wchar16* source, const wchar16* target, const wchar16* name,
                         wchar16* out);

int glob_set_special_chars(void);  // set "*?$", pattern mode on; previous mode
// old_set (may be null) receives the previous set (room: 64 units).
int glob_set_special_chars_to(const wchar16* set, wchar16* old_set);
void glob_reset_special_chars(void);
int name_special_char(wchar16 c);
int name_valid_prefix_len(const wchar16* name);
int name_has_invalid_char(const wchar16* name);
int char_is_name_char(int c);
int wname_has_bad_char(const wchar16* w);
int wname_has_bad_char_ext(const wchar16* w);
