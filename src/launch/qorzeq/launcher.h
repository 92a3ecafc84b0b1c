// The launcher: writes the viewer page for a location and opens it with
// the shell's "open", as the desktop's handler of model files.
#pragma once

// Exit statuses of the launcher program.
enum QorzeqExit : int {
  QORZEQ_EXIT_OPENED = 0,     // the page was written and its handler opened it
  QORZEQ_EXIT_NOT_OPENED = 1, // no page was written, or nothing opened it (no handler, no
                              // registry store, the handler reported failure)
  QORZEQ_EXIT_USAGE = 2,      // no location, an unknown option, more than one location
  QORZEQ_EXIT_NOT_MODEL = 3,  // a local location that is missing, a folder or no model file
};

// command_line: the program's whole command line (for the log); location:
// its argument, taken unchanged; server_name: the server of an "ozvws:"
// location (null or empty: ZEQ_SERVER). Answers QORZEQ_EXIT_OPENED, else
// QORZEQ_EXIT_NOT_OPENED with one line on standard error that says why.
int WinMain(const char* command_line, const char* location, const char* server_name = nullptr);

// The program: "qorzeq [--] LOCATION" or "qorzeq --help". Checks the
// command line and a local location (a path or a "file:" URL) before
// WinMain runs; every failure is one line on standard error.
int qorzeq_main(int argc, char** argv);
