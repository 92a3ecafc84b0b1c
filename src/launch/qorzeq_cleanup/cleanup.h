// The cleanup program: deletes the viewer pages ("zeq_*.html", names
// compared with case) in the user's temporary folder, without descending
// into sub-folders. One line per page on standard output; the success
// lines also go to the debugger output.
#pragma once

enum CleanupExit : int {
  CLEANUP_EXIT_OK = 0,      // every page found was deleted, also when there was none
  CLEANUP_EXIT_FAILED = 1,  // no temporary folder, or a page could not be deleted
  CLEANUP_EXIT_USAGE = 2,   // an argument (the program takes none but --help)
};

// One run over the temporary folder: CLEANUP_EXIT_OK or CLEANUP_EXIT_FAILED.
int cleanupWinMain();

// The program: "qorzeq_cleanup" or "qorzeq_cleanup --help".
int cleanup_main(int argc, char** argv);
