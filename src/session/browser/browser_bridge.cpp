/*
 * Two static tables, one for commands that answer and one for void commands, get their handlers by
 * registration and are searched for each command a page sends. Script text passes from
 * browser_script_call to browser_exec_command, which finds the window, logs the text and uses the
 * group mark to choose exec_command or browser_exec_void_command. The URL forms join at those two
 * runners, with unmarked text read from the input element. For table commands both runners match
 * the name, ask the host for access and then call the handler. The tables and the call counter
 * have no lock.
 */
#include "session/browser/browser_bridge.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basictk/baselib/ziz_text.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/report/dbg_err.h"

namespace {

// One row shape serves both handler signatures, so register_row can fill either table. While
// name_length is still 0 a row would match an empty command, so the runners test handler before
// they call matches.
template <class Fn>
struct Row {
  Fn handler;  // none until registered
  // Passed unchanged to the host's cmd_access_cb; nothing here interprets it.
  int32_t kind;
  const wchar16* name;
  size_t name_length;  // set at registration
  void* user;
};
using CmdRow = Row<BrowserCmdFn>;
using VoidRow = Row<BrowserVoidCmdFn>;

// Registration only fills rows and never adds one, so a new command needs a row here first. Names
// are distinct and must match up to the end or '?', so the order of rows does not affect which one
// runs.
CmdRow g_cmds[] = {
    {nullptr, 2, u"GetScript", 0, nullptr},
    {nullptr, 2, u"listConsole", 0, nullptr},
    {nullptr, 2, u"getTask", 0, nullptr},
    {nullptr, 2, u"getTaskProgress", 0, nullptr},
    {nullptr, 2, u"removeConsoleTask", 0, nullptr},
    {nullptr, 2, u"getClientConnectorInfo", 0, nullptr},
    {nullptr, 2, u"clientConnectorFileRequest", 0, nullptr},
    {nullptr, 2, u"getDrovikCheckinDocs", 0, nullptr},
    {nullptr, 2, u"JSOpenModalWindow", 0, nullptr},
    {nullptr, 2, u"modelInDrovikSession", 0, nullptr},
    {nullptr, 2, u"ExecuteScriptResult", 0, nullptr},
    {nullptr, 2, u"DeleteLocalCacheForWS", 0, nullptr},
    {nullptr, 2, u"TrlRead", 0, nullptr},
    {nullptr, 2, u"getKqzBrowserEnv", 0, nullptr},
    {nullptr, 8, u"dbg_simplecopy", 0, nullptr},
};

VoidRow g_voids[] = {
    {nullptr, 1, u"FC_ActivateFile", 0, nullptr},
    {nullptr, 1, u"FC_ShowOpts", 0, nullptr},
    {nullptr, 1, u"MCMsgSend", 0, nullptr},
    {nullptr, 4, u"conn_add_instance", 0, nullptr},
    {nullptr, 4, u"conn_add_connection", 0, nullptr},
    {nullptr, 4, u"conn_remove_connection", 0, nullptr},
    {nullptr, 4, u"RegisterServer", 0, nullptr},
    {nullptr, 4, u"JSOpenWindow", 0, nullptr},
    {nullptr, 4, u"JSCloseWindow", 0, nullptr},
    {nullptr, 2, u"OpenInDrovik", 0, nullptr},
    {nullptr, 2, u"CancelCheckoutCommand", 0, nullptr},
    {nullptr, 2, u"cleanConsole", 0, nullptr},
    {nullptr, 2, u"KQZCHECKIN", 0, nullptr},
    {nullptr, 2, u"KQZUPLOAD", 0, nullptr},
    {nullptr, 2, u"RemoveFromWs", 0, nullptr},
    {nullptr, 2, u"PropagateReviseInfo", 0, nullptr},
    {nullptr, 2, u"modifyAttribute", 0, nullptr},
    {nullptr, 2, u"addAttribute", 0, nullptr},
    {nullptr, 2, u"removeAttribute", 0, nullptr},
    {nullptr, 2, u"UpdateCommand", 0, nullptr},
    {nullptr, 2, u"OpenModel", 0, nullptr},
    {nullptr, 2, u"srchtab", 0, nullptr},
    {nullptr, 2, u"ExecuteScript", 0, nullptr},
    {nullptr, 2, u"ExecuteScriptPageRendered", 0, nullptr},
    {nullptr, 2, u"TrlWrite", 0, nullptr},
    {nullptr, 2, u"TrlOOS", 0, nullptr},
    {nullptr, 2, u"RefreshCCInfo", 0, nullptr},
};

// Raised after a script call's command has run, so the logs of one call share a number: the first
// writes cmd_0_.log, then cmd_0_params.log and cmd_0_ret.log where there is something to write.
int g_script_calls = 0;

size_t length(const wchar16* s) {
  size_t n = 0;
  while (s && s[n]) ++n;
  return n;
}

// Copies exactly n characters, even past an embedded null, and adds the terminator. The memory
// comes from getmem because callers release it with rlsmem.
wchar16* copy_text(const wchar16* s, size_t n) {
  auto* out = static_cast<wchar16*>(getmem(static_cast<int>((n + 1) * sizeof(wchar16))));
  std::memcpy(out, s, n * sizeof(wchar16));
  out[n] = 0;
  return out;
}

bool same(const wchar16* a, const wchar16* b) { return std::u16string_view(a) == std::u16string_view(b); }

// The row's name starts the command and ends it or is followed by '?'
// (so "OpenModel" never runs "OpenModelX").
bool matches(const wchar16* name, size_t name_length, const wchar16* command) {
  // substr clips at the end of the command, so a command shorter than the name fails here and the
  // index below reaches the terminator at most. For "OpenModel?x=1" the name length is 9 and the
  // character at 9 is '?'.
  if (std::u16string_view(command).substr(0, name_length) != std::u16string_view(name, name_length)) return false;
  wchar16 next = command[name_length];
  return next == 0 || next == u'?';
}

// Without a cmd_access_cb the answer is no, so a host that never sets one gets no table commands
// run. The callback sees the whole command, parameters included, and the window's current
// location.
bool allowed(BrowserWindow* window, const wchar16* command, int32_t kind) {
  BrowserEmbeddingAPI api{};
  browser_getEmbeddingAPI(&api);
  return api.cmd_access_cb && api.cmd_access_cb(command, kind, window->location.c_str()) != 0;
}

bool ends_with(std::u16string_view s, std::u16string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

void log_command(const wchar16* text) {
  size_t n = length(text);
  write_js_buffer_to_file("", text, n * sizeof(wchar16));
  std::u16string_view t(text, n);
  // "1TrlRead?a?b" is split at its first '?', which gives the params log "a?b".
  size_t q = t.find(u'?');
  if (q != std::u16string_view::npos)
    write_js_buffer_to_file("params", text + q + 1, (n - q - 1) * sizeof(wchar16));
}

void set_output(BrowserWindow* window, const wchar16* answer) {
  ComPtr<IHTMLDocument2> doc = browser_window_document(window);
  if (!doc) return;
  ComPtr<IHTMLElement> out;
  doc->getElementById(u"DrovikCommandOutput", out.out());
  if (!out) return;
  VARIANT v;
  v.vt = VT_BSTR;
  // A missing answer is written as an empty text, so the page does not read the answer of an
  // earlier command.
  v.bstrVal = com_bstr_alloc(answer ? answer : u"");
  out->setAttribute(u"value", &v);
  com_variant_clear(&v);
}

}  // namespace

namespace {
// Gives a row of the group its handler (both groups register alike; only
// their reports' wording differs).
template <class Row, class Fn, size_t N>
int register_row(Row (&rows)[N], const wchar16* name, Fn handler, void* user, const char* where,
                 const char* what) {
  // The whole name must be equal here, unlike the match for calls, so a name with parameters
  // registers nothing. A second registration is refused and the first handler stays.
  for (auto& row : rows) {
    if (!name || !same(row.name, name)) continue;
    if (row.handler) {
      dbg_err_crash(where, "%s '%s' is already registered!", what, wchar16_to_narrow(name).c_str());
      return -1;
    }
    row.handler = handler;
    row.user = user;
    row.name_length = length(row.name);
    return 0;
  }
  dbg_err_crash(where, "%s '%s' is not registered!", what, wchar16_to_narrow(name).c_str());
  return -1;
}
}  // namespace

int browser_register_cmd_cb(const wchar16* name, BrowserCmdFn handler, void* user) {
  return register_row(g_cmds, name, handler, user, "browser_register_cmd_cb", "command");
}

int browser_register_void_cmd_cb(const wchar16* name, BrowserVoidCmdFn handler, void* user) {
  return register_row(g_voids, name, handler, user, "browser_register_void_cmd_cb", "void command");
}

void browser_script_call(WSite* site, const DISPPARAMS* args, VARIANT* result) {
  wchar16* answer = nullptr;
  const wchar16* text = u"qor";  // lets a page test for the bridge
  if (args && args->cArgs >= 1) {
    VARIANT t;
    com_variant_init(&t);
    // COM passes arguments in reverse order, so the page's first one is last in the array: with
    // two arguments it is rgvarg[1]. If the conversion fails, answer stays null and the page gets
    // VT_EMPTY, not "qor".
    if (SUCCEEDED(com_variant_change_type(&t, &args->rgvarg[args->cArgs - 1], VT_BSTR)))
      answer = browser_exec_command(site, t.bstrVal ? t.bstrVal : u"");
    com_variant_clear(&t);
    text = answer;
  }
  ++g_script_calls;
  if (result) {
    com_variant_init(result);
    if (text) {
      result->vt = VT_BSTR;
      result->bstrVal = com_bstr_alloc(text);
    }
  }
  // text may point at answer, so the release waits until the BSTR copy is made. When text is the
  // literal, answer is still null.
  rlsmem(answer);
}

wchar16* browser_exec_command(WSite* site, const wchar16* text) {
  if (!text) return nullptr;
  dbg_err_info("browser_exec_command_", "%s", wchar16_to_narrow(text).c_str());
  BrowserWindow* window = browser_window_of_site(site);
  if (!window) return nullptr;
  log_command(text);
  // The text is logged before this choice, so one with an unknown mark leaves a log although
  // nothing runs.
  if (text[0] == u'0') {
    browser_exec_void_command(window, text + 1);
    return nullptr;
  }
  if (text[0] != u'1') return nullptr;
  wchar16* answer = exec_command(window, text + 1);
  if (answer) write_js_buffer_to_file("ret", answer, length(answer) * sizeof(wchar16));
  return answer;
}

wchar16* exec_command(BrowserWindow* window, const wchar16* command) {
  if (!window || !command) return nullptr;
  for (size_t i = std::size(g_cmds); i > 0; --i) {
    CmdRow& row = g_cmds[i - 1];
    if (!row.handler || !matches(row.name, row.name_length, command)) continue;
    // A refusal ends the search and returns null, which the caller cannot tell from an unknown
    // command.
    if (!allowed(window, command, row.kind)) return nullptr;
    // Starts as null so that a handler which sets nothing is noticed; that is reported, and the
    // null is still returned.
    wchar16* answer = nullptr;
    row.handler(window, command, &answer, row.user);
    if (!answer) dbg_err_info("exec_command", "DrovikCommand is required to return a value.");
    return answer;
  }
  return nullptr;
}

void browser_exec_void_command(BrowserWindow* window, const wchar16* command) {
  if (!window || !command) return;
  std::u16string_view c(command);
  if (c.rfind(u"JavaScript Record(", 0) == 0 || c.rfind(u"Wait For", 0) == 0) {
    // Page-written trail lines skip the access check, so they must not
    // smuggle further lines into the trail.
    if (c.find_first_of(u"\r\n") != std::u16string_view::npos) {
      dbg_err_crash("browser_exec_void_command", "trail line from the page holds a line break");
      return;
    }
    // Trail texts end here even when the window has no trail callback; they never reach the table.
    if (window->trail_cb) window->trail_cb(window, command, window->trail_user);
    return;
  }
  for (size_t i = std::size(g_voids); i > 0; --i) {
    VoidRow& row = g_voids[i - 1];
    if (!row.handler || !matches(row.name, row.name_length, command)) continue;
    if (!allowed(window, command, row.kind)) return;
    row.handler(window, command, row.user);
    return;
  }
}

int exec_command_from_url(BrowserWindow* window, const wchar16* url) {
  // A URL ending in "?DrovikCommandVoid" does not end in "?DrovikCommand", so the two URL
  // functions never claim the same one. Once claimed, the result is 1 even if no command could be
  // read.
  if (!url || !ends_with(url, u"?DrovikCommand")) return 0;
  dbg_err_crash("exec_command_from_url", "This version of the javascript bridge is depreciated");
  wchar16* command = browser_get_cmd(window);
  wchar16* answer = command ? exec_command(window, command) : nullptr;
  set_output(window, answer);
  rlsmem(command);
  rlsmem(answer);
  return 1;
}

int exec_void_command_from_url(BrowserWindow* window, const wchar16* url) {
  if (!url || !ends_with(url, u"?DrovikCommandVoid")) return 0;
  dbg_err_crash("exec_void_command_from_url", "This version of the javascript bridge is depreciated");
  wchar16* command = browser_get_cmd(window);
  if (command) browser_exec_void_command(window, command);
  rlsmem(command);
  return 1;
}

wchar16* browser_get_cmd(BrowserWindow* window) {
  ComPtr<IHTMLDocument2> doc = browser_window_document(window);
  ComPtr<IHTMLElement> input;
  if (doc) doc->getElementById(u"DrovikCommandInput", input.out());
  VARIANT v;
  // The variant starts empty, so a missing document, a missing element and a value that is not
  // text all end in the one failure branch below.
  com_variant_init(&v);
  if (input) input->getAttribute(u"value", &v);
  if (v.vt != VT_BSTR) {
    com_variant_clear(&v);
    dbg_err_crash("browser_get_cmd_", "JavaScript Bridge failure.");
    return nullptr;
  }
  // An empty input gives an empty text, not null, which is kept for failure. The copy must come
  // before the clear, which frees the BSTR.
  wchar16* out = copy_text(v.bstrVal ? v.bstrVal : u"", com_bstr_len(v.bstrVal));
  com_variant_clear(&v);
  return out;
}

void write_js_buffer_to_file(const char* name_part, const void* data, size_t bytes) {
  if (!std::getenv("QOR_JS_COMMAND_LOG") || !data || bytes == 0) return;
  char name[512];
  std::snprintf(name, sizeof name, "cmd_%d_%s.log", g_script_calls, name_part ? name_part : "");
  // Exclusive and private: a log never follows a link or opens a file
  // someone else made, and only the user reads what the page sent.
  int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    dbg_err_crash("write_js_buffer_to_file", " Could not open file ");
    return;
  }
  const char* p = static_cast<const char*>(data);
  size_t left = bytes;
  while (left > 0) {
    // write may take fewer bytes than asked, so the loop moves on by what was taken. An error ends
    // it and leaves a partial file.
    ssize_t n = write(fd, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  close(fd);
}

int browser_script_call_count() { return g_script_calls; }
