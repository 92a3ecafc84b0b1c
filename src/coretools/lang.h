// Language and locale selection: the active code-set mode (0-12, see
// codeset.h), chosen from VYK_LANG / LANG through a table of locale names,
// from a data file's recorded language, or forced to "C".
//
// The mode and its flags are one record of process settings, set up once
// (start-up, or the first query) and safe to read from any thread; the
// set-up from the environment is done by one thread while the others wait.
// Code that lets other threads read them registers them with the mt_share_*
// calls, after which a write is reported (and still done).
#pragma once

#include "basictk/baselib/wchar16.h"

// Code-set modes.
enum {
  LANG_USASCII = 0,
  LANG_JAPANESE = 1,
  LANG_FRENCH = 2,
  LANG_GERMAN = 3,
  LANG_RUSSIAN = 4,
  LANG_ITALIAN = 5,
  LANG_GENERIC = 6,     // generic multibyte locale
  LANG_SPANISH = 7,
  LANG_KOREAN = 8,
  LANG_CHINESE_TW = 9,
  LANG_CHINESE_CN = 10,
  LANG_GENERIC_SB = 11, // generic single-byte locale
  LANG_HEBREW = 12,
};

// One row of the locale table.
struct lang_locale_row {
  char name[64];
  int value;
};

// Mode properties (mode -1 means the active mode for the code page).
int lang_codepage_of_mode(int mode);   // 0 = the default ANSI page
int lang_mode_is_multibyte(int mode);
int lang_mode_is_hebrew(int mode);
int lang_mode_is_generic(int mode);
int lang_get_is_japanese(void);        // the EUC flag (mode == 1)

int lang_get_mode(void);               // reads the environment on first use
int lang_set_mode(int mode);           // returns the previous mode
int lang_init_from_env(void);          // table value of the name found, or 0
int lang_force_c(void);
int lang_forced_c(void);
int lang_force_default(void);

void lang_locale_init(void);
int lang_value_of_name(const char* name);  // -1 null/unknown, -2 blank
lang_locale_row lang_locale_find(int value);
int lang_locale_known(int value);
int lang_locale_count(void);
int lang_ext_language_value(const char* keyword);  // -1 when unknown

int lang_generic_mode(void);           // 6 or 11
int lang_generic_text_dir(char* dst);  // dst room: 32 bytes

int lang_switch_locale(int mode);      // 1 when switched
void lang_reset_c(void);
void lang_reset_c2(void);

int lang_check_file_load(int file_lang);
int lang_check_file_save(int file_lang);
int lang_set_file_lang(int lang);      // returns the previous value
int lang_get_file_lang(void);
int lang_set_keep_process_lang(int on); // returns the previous value

int lang_byte_is_hebrew(int byte, int only_in_mode);
int wchar_is_hebrew(wchar16 unit, int only_in_mode);

// Extra locale rows from a file with a [LOCALE] section and a {WINDOWS}
// block of "KEYWORD locale_name" lines. Returns 0, -1 when the file cannot
// be opened, E_ERROR (100) for a null path.
int langLoadExtTbl(const char* path, int add);
int lang_load_ext_default(int add);    // $VYK_DIRECTORY/text/vyk_i18n.res

void mt_share_lang_is_japanese(void);
void mt_unshare_lang_is_japanese(void);
void mt_share_preset_flag(void);
void mt_unshare_preset_flag(void);
void mt_share_language(void);
void mt_unshare_language(void);
void mt_share_generic_mb_checked(void);
void mt_unshare_generic_mb_checked(void);
void mt_share_generic_mb(void);
void mt_unshare_generic_mb(void);
