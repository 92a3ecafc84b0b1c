// Core start-up, process-wide values, build identification, numbered debug
// flags and small helpers every part of the core uses.
//
// The process values are plain stored values; what they mean is settled by
// their readers. None of them is locked: they are set during start-up on the
// host's thread.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

// ---- Start-up ----
// Timing, language, signal defaults, sockets, threading, the memory manager
// and the standard clump rows; with flag set also the standard directory
// slots. 0.
int primary_tool_init(int flag);
void Initialize_Core_system();
// Stores the system name and sets up the standard directories; with no
// directory the one named by "<system>_DIRECTORY" is used, and its absence
// ends the program with status 4. The directory set-up's status.
int Initialize_Toolkit_File_Man(const char* system_name, const char* directory);
void core_timing_start();  // only when VYK_DISPLAY_TIMING is set
void core_timing_mark(const char* label, const char* text);
void core_timing_now(const char* label);
int core_timing_on();

// ---- Trail version of the trail being replayed (0: not replaying) ----
void trl_input_version_set(int version);
int trl_input_version();
int trl_vers_is_less(int v);          // 1 when a version is set and below v
int trl_vers_ge_lt(int low, int high);  // 1 when low <= version < high
int trl_vers_in_range(int low, int high);
int trl_input_version_known();
int trl_input_version_get(int* out);  // 0
int trl_vers_check_report(int on);    // previous

// ---- String holders: holder is the address of a variable holding a getmem
// block (or null). A null text releases the block. ----
void wstr_assign(wchar16** holder, const wchar16* text);
void str_assign(char** holder, const char* text);
void wstr_assign_n(wchar16** holder, const wchar16* text, int n);
void str_assign_n(char** holder, const char* text, int n);

// ---- Process values ----
void core_switch_set(int value);
int core_switch();
int config_switch_set(int value);  // previous
int config_switch();
int config_first_time();
void config_first_time_clear();
int core_switch_a_set(int value);  // previous
int core_switch_a();
int core_switch_b_set(int value);
int core_switch_b();
int core_switch_c_set(int value);
int core_switch_c();
enum { CORE_NAME_MAX = 32 };
int core_name1_set(const wchar16* name);  // 0, or E_ERROR (100) when too long
int core_name2_set(const wchar16* name);
const wchar16* core_name1();
const wchar16* core_name2();
typedef int (*CoreObjectHook)(void* object);
void core_hook1_set(CoreObjectHook hook);
void core_hook2_set(CoreObjectHook hook);
void core_hook3_set(CoreObjectHook hook);
int core_hook1_call(void* object);  // 1 when no hook is installed
int core_hook2_call(void* object);
int core_hook3_call(void* object);
void core_app_info_set(int count, char** vector, const char* name);
void core_app_data_set(void* data);
int core_app_count();
char** core_app_vector();
const char* core_app_name();
void* core_app_data();
// 0, or -1 when the text is not a number above 0; ignored while threading
// is off; values above 4 become 4.
int worker_count_set(const wchar16* text);
int worker_count();

// Appends text to the file named by VYK_TUTORIAL_INHOUSE_REGTEST; 1 when that
// variable is set, else 0.
int regtest_log(const char* text);

// ---- Build identification (opaque constants) ----
enum { MACHINE_TYPE_CODE = 29 };
int machine_type_get();
const char* machine_type_name(int code);  // "" for an unknown code
const char* release_code();
const char* release_version_text();
const char* release_code_copy();
const char* build_date_code();     // "%04d%02d%1d", or "INVALID"
const char* build_version_code();  // "240" followed by the date code
// The date-code rule on any text: out receives at least 8 bytes.
const char* build_date_code_of(const char* text, char* out, int size);

// ---- Numbered debug flags ----
int get_debug_flag(int n, const char* name);
int set_debug_flag(int n, int value);  // previous
void debug_flag_toggle(int n);
void debug_flags_print();
void debug_flags_free();

// ---- Small helpers ----
void get_time_of_day(int32_t* seconds, int32_t* microseconds);
void memset_big(void* dst, int byte, int64_t n);
void swap_memory(void* a, void* b, int64_t n);
void swap_doubles(double* a, double* b);
void swap_ints(int* a, int* b);
void swap_pointer(void** a, void** b);
int wstr_is_int_text(const wchar16* text);
int ptr_array_index(void* const* array, int count, const void* p);
typedef int (*OffsetListFilter)(const char* buffer, int offset);
int offset_list_count(const char* buffer, int first, OffsetListFilter filter);
int offset_list_last(const char* buffer, int first);  // 0 for an empty list
int offset_list_has(const char* buffer, int first, int offset);
int os_get_computer_name(char* buffer, int size);
int str_copy_checked(const char* text, int size, char* buffer);  // 0 copied, 1 did not fit
void path_convert_delims(char* path, int kind);
