// The script command bridge: pages of an embedded browser window call the
// host application through a fixed table of named commands.
//
// A page calls "window.external.qor(text)" (the site's dispatch id 13579)
// or, in the deprecated form, navigates to a URL ending in
// "?DrovikCommand" or "?DrovikCommandVoid" with the text in the element
// "DrovikCommandInput". The text's first character picks the group ('1'
// commands answer a text, '0' void commands); the rest is the command: a
// name, then optionally '?' and parameters. A command runs the row whose
// name ends the text or is followed by '?', only when the host's
// cmd_access_cb allows it; its handler gets the whole command text.
//
// Handlers come from the host (browser_register_cmd_cb and
// browser_register_void_cmd_cb); each row takes one handler, once.
// Answers are 16-bit texts from the core allocator (getmem), released by
// whoever receives them last (the bridge, after passing them to the page).
//
// One thread: the browser windows' thread, inside the control's events.
#pragma once

#include <cstddef>
#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "platform/com/com.h"
#include "session/browser/browser_window.h"

// OUT *answer: a new text (getmem), or null for none.
typedef void (*BrowserCmdFn)(BrowserWindow* window, const wchar16* command, wchar16** answer, void* user);
typedef void (*BrowserVoidCmdFn)(BrowserWindow* window, const wchar16* command, void* user);

constexpr DISPID kBrowserScriptCallId = 13579;  // the member "qor" of the site's dispatch

// 0, or -1 (reported under "browser_register_cmd_cb") when no row of the
// answering group has exactly this name or its handler is already set.
int browser_register_cmd_cb(const wchar16* name, BrowserCmdFn handler, void* user);
// The same for the void group (under "browser_register_void_cmd_cb").
int browser_register_void_cmd_cb(const wchar16* name, BrowserVoidCmdFn handler, void* user);

// The site's script call (event 13579): the first argument's text is run
// with browser_exec_command; no argument answers "qor". *result (may be
// null) becomes a new text of the answer, VT_EMPTY for none.
void browser_script_call(WSite* site, const DISPPARAMS* args, VARIANT* result);
// Runs a group-marked text for the window of the site. The answer (getmem)
// or null.
wchar16* browser_exec_command(WSite* site, const wchar16* text);
// Runs a command of the answering group (without the group mark).
wchar16* exec_command(BrowserWindow* window, const wchar16* command);
// Runs a void command; "JavaScript Record(" and "Wait For" texts go to
// the window's trail callback instead, without an access check, when they
// are one line.
void browser_exec_void_command(BrowserWindow* window, const wchar16* command);
// The deprecated URL form: 1 when the URL was a bridge URL (handled).
int exec_command_from_url(BrowserWindow* window, const wchar16* url);
int exec_void_command_from_url(BrowserWindow* window, const wchar16* url);
// The "value" of the element "DrovikCommandInput" of the window's
// document (a copy, getmem), or null.
wchar16* browser_get_cmd(BrowserWindow* window);
// With QOR_JS_COMMAND_LOG set and data not empty: writes the bytes to a new
// file "cmd_<counter>_<name part>.log" in the current folder, readable by
// the user only, never over an existing file.
void write_js_buffer_to_file(const char* name_part, const void* data, size_t bytes);
// The script calls counted so far (the counter of the log's names).
int browser_script_call_count();
