// The cleanup program: deletes the viewer pages ("zeq_*.html", names
// compared with case) in the user's temporary folder, without descending
// into sub-folders. One line per page on standard output; the success
// lines also go to the debugger output.
#pragma once

// Answers 1 when at least one page was deleted, else -1 (no temporary
// folder, no page, or every deletion failed). As a process exit code -1
// reaches the parent as 255.
int cleanupWinMain();
