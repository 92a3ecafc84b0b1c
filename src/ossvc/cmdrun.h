// Command runners: formatted commands run and waited for, background
// starts, processes with exit codes, a script runner, a version-check spawn
// and a runner that captures a command's output.
//
// Programs start with posix_spawn and an argument vector. Where the job is
// to run a command line its caller gives, the line goes to /bin/sh -c (a
// fixed path; no interpreter is taken from the environment). Scripts are
// written with mkstemp into a private folder made with mkdtemp and removed
// afterwards. Formatted commands are bounded: one longer than its buffer is
// refused ("resulting command string too long") and nothing runs.
//
// Every runner calls the before-start hook and the after-start hook around
// the start (the two os_start_process starters call neither). The hooks are
// plain process-wide words, set at start-up.
#pragma once

#include "fileaccess/hzw_proc.h"

enum {
  OS_CMD_ROOM = 512,         // formatted commands of most runners
  OS_CMD_LONG_ROOM = 2048,   // vyk_system_call and its kin: 2046 characters
  OS_CMD_LINE_MAX = 2079,    // command lines handed to the system
  OS_ENV_ROOM = 260,
  OS_MODE_BACKGROUND = 2,    // mode of os_run_command: start, do not wait
  OS_SYSTEM_CALL_FAILED = 100,
};

typedef void (*OsSpawnHook)();
void os_set_pre_spawn_hook(OsSpawnHook hook);   // null: the hook that does nothing
void os_set_post_spawn_hook(OsSpawnHook hook);

// ---- Public runners (formats as for vyk_vsprintf) ----
int Dcl_com(const char* text);  // text run as it is
// The command's exit code (-1 when it did not run or ended by a signal);
// mode 2 starts it in the background and answers 1 when started.
int vyk_exec_command(int mode, const char* format, ...);
// 0, or 100 when formatting failed or the result was negative. OUT
// *status (may be null): the result, -1 for a negative one.
int vyk_system_call(int* status, int mode, const char* format, ...);
// Through the toolkit's shell process; waits unless mode is 2. 1 when it
// ran (and, when waited for, exited with 0); 0 otherwise.
int vyk_system_script_call(int mode, const char* format, ...);
int vyk_exec_background_shell(const char* format, ...);  // 1 started
// The started child (the caller waits for and frees it), or null.
HzwChild* vyk_exec_background_shell_2(const char* format, ...);
int vyk_start_background_process(const char* format, ...);  // no shell; in the temp folder
int vyk_exec_command_new(int wait, const char* format, ...);  // 1 started; -1 bad format
// OUT *exit_code (may be null): the start flag, then the exit code once
// waited for. use_shell is forced to 0 when waiting.
int vyk_exec_command_new_2(int wait, int use_shell, int keep_shown, int use_temp_dir,
                           int* exit_code, const char* format, ...);
// The command is text (never a format). As vyk_system_call.
int vyk_system_call_win95(int* status, int mode, const char* command);
// Runs program with the null-terminated arguments and waits. 0, also when
// the child failed (reported); -1 when it could not be started.
int vyk_spawn_for_version_check(const char* program, const char* const* arguments);
int os_spawn_command_line(char* line);  // split at white space, in place
int os_run_batch(const char* command);   // the exit code, or -1
// OUT *exit_code (may be null): the script's exit code. 1 when it ran.
int os_run_batch_file(const char* command, int* exit_code);
// Up to *length bytes of the command's output into buffer, *length the
// count. -1 for a null buffer; a failed start's status; else the read's
// status, replaced by 4 once the child has been waited for.
int os_run_capture(const char* command, char* buffer, int* length);

// ---- Helpers ----
// "%NAME%" replaced by the variable's value; an unset name stays as it is.
// out: OS_ENV_ROOM bytes; the text is cut to fit.
void os_expand_env_refs(const char* text, char* out);
// OUT *out: a new copy (free with std::free), quoted when it holds a blank.
// 0; 2 for a null out or no memory.
int os_quote_program(const char* program, char** out);
int os_is_program_file(const char* path);  // an executable file, not a directory
// OUT *out (free with std::free): the command with its program quoted when
// the program's path holds blanks. 1 when no quoting was needed or the
// program was found; 0 (a plain copy) otherwise.
int os_quote_command(const char* command, char** out);
// Splits at blanks, a double-quoted run being one argument, into buffer;
// args gets pointers and a null. 0; -1 when they do not fit.
int os_split_args(const char* command, char* buffer, int buffer_size, char** args, int args_size);
// The runner: see vyk_exec_command. OUT *status (may be null).
int os_run_command(const char* command, int mode, int* status);
// Starters. use_shell: through /bin/sh -c; use_temp_dir: the child works
// in the temporary folder. Detached starts are not the caller's children.
int os_start_process(const char* command, int use_shell, int use_temp_dir);  // 1 started
HzwChild* os_start_process_handle(const char* command, int use_shell, int use_temp_dir);
int os_run_detached(const char* command, int wait, int use_shell, int use_temp_dir,
                    int* exit_code);
int os_run_process(const char* command, int wait, int use_shell, int keep_shown,
                   int use_temp_dir, int* exit_code, int hide_window);
