// Configuration files: lines of a keyword and its value, read into an
// option table (conftab.h). Faulty lines are reported with the file name and
// line number and skipped; MAPKEY and "#MULTILINE" values continue over
// lines that end with a backslash.
#pragma once

#include <string>

#include "basictk/baselib/wchar16.h"
#include "ossvc/conftab.h"

struct VykFile;

enum { CONF_LINE = 260, CONF_END = 162, CONF_FAULTY = 100, CONF_SKIP = 4 };

// 0 read to its end; 4 no such table, an empty one, or the file cannot be
// opened. Faulty lines do not stop the reading.
int config_read_table_file(int table, const wchar16* file_name, int report, int record);

// The file name as found in the configured places: the system directory's
// file, or with ZOM_CONFIG_FROM_CWD set (to anything but "" or "0") the
// current directory's. 1 and the path (260) when it exists; 0 otherwise.
int config_locate_file(const wchar16* name, wchar16* path);
// config_read_table_file of the located file; 4 when none was found.
int config_read_configured_file(int table, const wchar16* name, int report, int record);

int conf_read_next_option(VykFile* file, int applied, int* line_no, wchar16* file_name,
                          config_option_row* rows, int count, int report, int record, int table);
int parse_conf_keyword(VykFile* file, int applied, int* line_no, const wchar16* file_name,
                       int* value_id, std::u16string* value, wchar16* keyword,
                       const config_option_row* rows, int count, int* row_index, int report,
                       char* line, int session, int* user, int record);
int parse_conf_keyword_short(VykFile* file, int applied, int* line_no, const wchar16* file_name,
                             int* value_id, std::u16string* value, wchar16* keyword,
                             const config_option_row* rows, int count, int* row_index,
                             int report, char* line, int session, int record);
int process_conf_keyword_low(config_option_row* rows, int row_index, const wchar16* value,
                             int value_id, int file_index, const wchar16* keyword, int* line_no,
                             int user, const char* line, const wchar16* file_name, VykFile* file);

// keyword and values: CONF_LINE units each. 1 both; 2 keyword only; 3 none.
int conf_split_line(const wchar16* line, wchar16* keyword, wchar16* values, int quoted);
int conf_quote_class(wchar16 c);
int config_line_check(VykFile* messages, const wchar16* line, int line_no,
                      const wchar16* file_name, wchar16* values, wchar16* keyword,
                      const char* const* keywords, int* index, int quoted);
int keyword_list_index(const wchar16* keyword, const char* const* keywords);

// Reads the locked, system, home and current configuration files into table
// 0, then raises the configuration stage to 2 and clears the pending flag.
int config_load_all(int report);
// The standard files of a directory (outputs CONF_LINE units, may be null):
// the locked and configuration files, "config.win" with its highest version
// appended (".N"), "menu_def.vyk", "vykdev.dat" and "vyktk.dat". 1, or 0
// when a path could not be composed.
int config_file_paths(const wchar16* dir, const wchar16* subdir, wchar16* locked,
                      wchar16* config, wchar16* window_text, wchar16* menu, wchar16* development,
                      wchar16* toolkit);
void config_file_names_set(const wchar16* locked, const wchar16* config, const wchar16* declaration);
void config_file_names_get(wchar16* locked, wchar16* config, wchar16* declaration);
int config_locked_switch_set(int on);  // previous
// Newest first; *count gets their number.
const wchar16* const* config_files_read_list(int* count);

int config_declaration_dump(int table, const wchar16* file_name, const char* kind_word,
                            const char* access);
int config_values_dump(int table, const wchar16* file_name, ConfFilterFn filter);
int config_name_compare(const wchar16* a, const wchar16* b);
