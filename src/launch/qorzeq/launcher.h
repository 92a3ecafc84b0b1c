// The launcher: writes the viewer page for a location and opens it with
// the shell's "open", as the desktop's handler of model files.
#pragma once

// command_line: the program's whole command line (for the log); location:
// its argument, taken unchanged. Always answers 0; when no page was
// written, or the page could not be opened, one line says so on standard
// error.
int WinMain(const char* command_line, const char* location);
