// Browser streams: the HTTP client's hook transport over the web browser's
// download services (the urlmon layer), so that requests go out with the
// browser's agent text, cookies and log-ins.
//
// The start-up code installs open, post data, post file, read, status,
// close and head as the client's hooks; the free hook belongs to the
// installer and frees with the core allocator's release. browser_stream_pull
// and browser_stream_size have the same form and are not installed.
//
// Threads: streams are polled from any thread while the platform notifies
// from its own; each stream has a lock, its count is atomic, and the
// process-wide settings are locked.
//
// Texts are 16-bit. Results are 0 for success and -1 for failure unless
// said otherwise. Every open stores a stream in *stream before it returns,
// also on failure (then finished with status 500); the caller reads status
// and data from it and must close it.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

typedef void* BrowserStreamHandle;

// What browser_stream_read answers for a transfer that ended badly (reset,
// short body, abort) once nothing more is left; -1 is the whole end.
constexpr int kBrowserReadFailed = -2;

[[nodiscard]] int browser_stream_open(const wchar16* url, const wchar16* extraHeaders, BrowserStreamHandle* stream);
[[nodiscard]] int browser_stream_pull(const wchar16* url, const wchar16* extraHeaders, BrowserStreamHandle* stream);
[[nodiscard]] int browser_stream_head(const wchar16* url, const wchar16* extraHeaders, BrowserStreamHandle* stream);
// length 0: bytes is NUL-terminated narrow text and its length is taken (an
// empty text: no body, a GET).
[[nodiscard]] int browser_stream_post_data(const wchar16* url, const wchar16* extraHeaders, const void* bytes,
                                           int64_t length, BrowserStreamHandle* stream);
// The file is read as the request goes out (any size); one that cannot be
// opened fails the open with status 500.
[[nodiscard]] int browser_stream_post_file(const wchar16* url, const wchar16* extraHeaders, const wchar16* path,
                                           BrowserStreamHandle* stream);
// Bytes placed in buffer; 0 while nothing is available and the transfer
// runs; -1 once it finished whole and nothing is left (again on every
// further read); kBrowserReadFailed once it ended badly and nothing is left.
[[nodiscard]] int browser_stream_read(BrowserStreamHandle stream, char* buffer, int capacity);
// 0 while the response has not begun; then the HTTP status (500 for a
// transfer that ended without one). OUT *headText: a new copy of the
// response head (core allocator, the caller frees it), or null.
[[nodiscard]] int browser_stream_status(BrowserStreamHandle stream, wchar16** headText);
// 0; aborts a running transfer and releases the stream.
int browser_stream_close(BrowserStreamHandle stream);
// The expected size, -1 while unknown.
int64_t browser_stream_size(BrowserStreamHandle stream);

// Installs the seven as the HTTP client's hook transport, freeBrowserText as
// its free hook, and switches the hooks on.
void browser_install_transport();
// The transport's end, at the stop of its start-up row: the download
// services' bindings stop (up to 5 s each), the stream log is written.
void browser_end_transport();
// The library unloads: the stream log and the download services' engine,
// which a stream or binding that outlived the transport's stop may still
// reach while the library is loaded, go.
void browser_unload();
// Frees a text another hook handed out (core allocator) and clears it.
void freeBrowserText(wchar16** text);

// ---- Settings ---------------------------------------------------------------
// 0; replaces the product tag of the agent text (null restores "Glimmerfall").
int browser_set_agent_tag(const wchar16* tag);
// 0; replaces both log-in texts. When this makes the pair complete, every
// open browser window gets a new authenticator.
int browser_set_credentials(const wchar16* user, const wchar16* password);
// The stored texts (the caller's copies, core allocator), or null.
wchar16* browser_get_auth_user();
wchar16* browser_get_auth_password();
// Names a server origin the stored log-in may go to ("scheme://host[:port]",
// the rest of a URL ignored): 0, -1 for a URL that does not parse. The
// log-in goes to no other origin, and never after a redirect to another one.
int browser_allow_login_origin(const wchar16* url);
// Whether the log-in may go to the URL.
bool browser_login_allowed_for(const wchar16* url);
// InternetSetCookieW with the three texts: 0 on success, -1 when it fails
// or cannot be found.
int browser_set_cookie(const wchar16* url, const wchar16* name, const wchar16* data);
int browser_set_cookie_text(const wchar16* url, const wchar16* data);
// Entry points of "urlmon.dll" and "wininet.dll" by name, or null; each
// library is loaded once, a failed load not tried again.
void* browser_urlmon_entry(const char* name);
void* browser_wininet_entry(const char* name);
// The agent text: the browser's own without its closing parenthesis, then
// "; ", the product tag and ")". The caller must not free it; it stays
// valid until the tag changes.
const wchar16* browser_user_agent();
// The same as narrow text, for comparisons and logs.
const char* browser_user_agent_narrow();
