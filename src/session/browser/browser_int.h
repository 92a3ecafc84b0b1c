// Inside the browser streams: what the stream, settings and log files share.
#pragma once

#include <cstdint>
#include <string>

#include "basictk/baselib/wchar16.h"

class BrowserStream;

// UTF-8 of a 16-bit text (null gives "").
std::u16string browser_wide(const std::string& utf8);
// A core-allocator copy (null for null).
wchar16* browser_core_copy(const std::u16string& text);
// "scheme://host:port" in lower case, the scheme's port filled in; "" for a
// URL that does not parse.
std::string browser_origin(const std::string& url);
// Calls the embedding record's init_cb with 1 once, before the first
// stream; tried again on later opens while no init_cb is set.
void browser_init_streams_once();

// ---- The stream log (QOR_DBG_STREAM_LOG) ----
// The switch, read once: 0 off, 1 heads, 2 heads and data.
int browser_log_level();
// Registers a new stream (no reference: the caller closes it) and answers the handle to
// hand out: the log record.
void* browser_log_register(BrowserStream* stream, const wchar16* url, const char* operation,
                           const wchar16* postedFile);
// The real stream of a handle (the handle itself while logging is off).
BrowserStream* browser_log_stream(void* handle);
void browser_log_data(void* handle, const char* bytes, int count);
void browser_log_response(void* handle, const wchar16* text);
void browser_log_closed(void* handle);
// Writes the log files and empties the list (once; later calls do nothing
// until new records come).
void browser_log_write(int status);
void browser_log_unload();  // the library unloads
