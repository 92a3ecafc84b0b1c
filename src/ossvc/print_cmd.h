// Print commands: the raw-printing command "WINDOWS_PRINT_MANAGER" and
// other configured print programs.
//
// A print command is configuration text with "%s" standing for the file to
// print. "WINDOWS_PRINT_MANAGER [printer|DEFAULT]" expands to
// "WINDOWS_PRINT_MANAGER !printer! %s" and copies the file to the printer
// raw; any other command names a program and its arguments. Programs are
// started from an argument vector (posix_spawn), never through a shell:
// the file name is one argument whatever characters it holds.
#pragma once

enum {
  PRINT_COMMAND_MAX = 255,     // bytes of the expansion buffer, terminator included
  PRINT_COMMAND_MAX_ARGS = 64,
};

// *out: the expanded command (a process-wide buffer for the print-manager
// form, else the command itself, whose first "%S" becomes "%s"). 1; 0 when
// the default printer is asked for and none is known, or the command does
// not fit the buffer.
int print_command_expand(char* command, const char** out);

// Runs a command whose file name is already in place. The print-manager
// form answers the printer's close status (0 when it cannot start); another
// command is split at blanks into a program and its arguments and run to
// its end: 1 when it ended with status 0, else 0.
int print_command_run(const char* command);

// Runs an expanded command for file: "%s" (alone or inside an argument) is
// replaced by the file name as part of that one argument. Answers as
// print_command_run.
int print_command_run_file(const char* expanded, const char* file);
