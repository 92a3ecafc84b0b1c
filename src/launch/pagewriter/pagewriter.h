// The viewer page writer shared by the launcher and the browser plug-in,
// the size rule, the user's temporary folder and the debug log.
//
// A viewer page is an HTML file "<folder>/zeq_<part>.html" in the user's
// temporary folder that embeds the browser control (and the Java applet as
// its fallback) for one model location. Every text placed into the page is
// HTML-escaped; pages are written to a temporary file and renamed over the
// old page, so a link planted under the page's name is replaced, never
// followed.
#pragma once

#include <cstddef>
#include <string>

// Allocation with which writeViewerPage makes its result (malloc for the
// launcher, the browser's memory service for the plug-in).
using ZeqAllocFn = void* (*)(size_t size);

// Version of the launcher and the plug-in, written "1.10".
constexpr double kZeqVersion = 1.1;

// The extensions of model files, as the plug-in registers them: the model
// types and the version numbers that follow a stored model's name.
constexpr const char* kZeqFileExtents =
    "prt asm drw pic lay frm dft dgm rep xpr 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 "
    "21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39";

// Writes the viewer page for location (a path, a "file:" URL or any other
// URL, kept as given). OUT: the page's path, made with allocate and owned by
// the caller; null when allocate is null, there is no temporary folder, the
// part name is too long for a file name, or the page cannot be written.
char* writeViewerPage(const char* location, const char* program, double version, int width,
                      int height, ZeqAllocFn allocate);

// Writes the viewer page of a server document (document: its name as the
// user gave it, for the page's name and title): the control names no file,
// only the location PARAMs "locParamNames" and "locParamValues" with the
// lists given. Null as writeViewerPage, and for empty lists.
char* writeServerViewerPage(const char* document, const char* names, const char* values, const char* program,
                            double version, int width, int height, ZeqAllocFn allocate);

// Writes the user's temporary folder into buf (no trailing "/"): $TMPDIR
// when set, else a folder of this user's own below /tmp, made 0700 and
// checked (a directory, not a link, owned by the user, closed to others).
// Returns buf, or null when there is no such folder or it does not fit.
char* getTempDir(char* buf, size_t size);

// The size rule: width 600..1600 from QORZEQ_WIDTH (default 600), height
// 570..1600 from QORZEQ_HEIGHT (default 570); leading digits count, none
// count as 0, long digit runs saturate. Either pointer may be null.
// Returns 1 when the width was filled, else 0.
int getWindowSize(int* width, int* height);

// Appends text unchanged to the debug log "npqorzeq.txt" (in ZEQ_INSTALL_DIR,
// else in the temporary folder), a null text as "NULL\n". ZEQ_DEBUG and
// ZEQ_INSTALL_DIR are read once per process. Returns 1 when written, 0 when
// logging is off or the log cannot be opened.
int debugLog(const char* text);

// ---- Helpers shared by the writer, the launcher and the plug-in ----------
namespace zeq {

// Part name of a location: the text after its last "/" or "\", or
// "pqorvwrtmp1" when it has neither.
std::string part_name(const std::string& location);

// A "file:" location as a local path: file:/p, file:///p and
// file://localhost/p give /p, percent-decoded. Every other location (other
// hosts, other schemes, a decoded NUL) comes back unchanged.
std::string convert_location(const std::string& location);

// The location with its last component replaced by the name the folder
// holds for it when only a case-insensitive match exists.
std::string stored_name(const std::string& path);

// & < > " ' as character references; everything else (also "%") kept.
std::string html_escape(const std::string& text);

// Whether a file name's extension (after its last ".", ASCII case
// ignored) is one of kZeqFileExtents.
bool is_model_name(const std::string& name);

// "file://" followed by the path with every byte outside the unreserved
// set and "/" percent-encoded.
std::string file_url(const std::string& path);

// A location for the log: the user information and the query of a URL
// replaced by "***".
std::string redact(const std::string& text);

// printf("%.2f") in the C locale, whatever the process's locale.
std::string fixed2(double value);

// Formats like printf into a string (no length limit).
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// debugLog for a string.
void log_text(const std::string& text);

// A folder "zeq-<uid>" below base for this user: made 0700 when missing,
// else accepted only as a directory (not a link) owned by the user, and
// then closed to others. Empty on failure.
std::string user_temp_dir(const std::string& base);

// Forgets what the debug log read from the environment (tests).
void debug_log_reset_for_tests();

}  // namespace zeq
