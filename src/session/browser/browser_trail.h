// The browser trail: what the user does in a browser window, as one-line
// texts for the window's trail callback, and the replay of such lines.
//
// Lines: "Click <path>", "Double Click <path>", "Set Attribute
// <path>.<attribute>=<value>", "Load URL <url>", "Protocol <url>", "Load
// Complete"; pages also write "Wait For <path>" and "JavaScript Record(...)"
// through the script command bridge; "Submit <path>" is replayed only and
// "Gecko ..." lines are ignored.
//
// An element path: the names of the frames that hold the element, each
// followed by ".", outermost first; then the first of "ID:" (its id),
// "Name:" (its name), "Type:" (its type) and "Tag:" (its tag name) whose
// attribute the element has, with the value, or "Dummy:NoId"; then "[n]"
// when the element is not the first of its document with that value (n is
// its 0-based rank) or the value holds '['. Replay finds elements through
// the document model by the same attribute, so a value is never read as
// script. Password fields are never recorded.
//
// One thread: the browser window's; replay waits pump messages, so the
// recorded events of replayed actions arrive during the replay.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "basictk/baselib/wchar16.h"
#include "platform/com/com.h"
#include "session/browser/browser_window.h"

// Element events of the window's page: the event object (may be null).
// kind 1 a click, 2 a double click.
void browser_trail_record_click(BrowserWindow* window, IDispatch* event, int kind);
void browser_trail_record_change(BrowserWindow* window, IDispatch* event);

// Replays one line: 0 when it was replayed, else non-zero (-1 not found or
// not a trail line, 1 a malformed "Set Attribute" or a "Protocol" line no
// handler took). A failure goes to the trail error callback of the host's
// record, or is reported as "OOS error!" without one.
int browser_trail(BrowserWindow* window, const wchar16* line);

// The key prefixes in the order the recorder tries them, with the
// attribute each reads (null: the tag name) and the path kind.
struct BrowserTrailKey {
  const char16_t* prefix;
  const char16_t* attribute;
  int kind;
};
inline constexpr BrowserTrailKey kBrowserTrailKeys[] = {
    {u"ID:", u"id", 0}, {u"Name:", u"name", 0}, {u"Type:", u"type", 1}, {u"Tag:", nullptr, 1}};
inline constexpr std::u16string_view kBrowserTrailDummy = u"Dummy:NoId";  // kind 2

// A path as the replay reads it: the frame names, the key (0 "ID:", 1
// "Name:", 2 "Type:", 3 "Tag:"), the value and the rank.
struct BrowserTrailPath {
  std::vector<std::u16string> frames;
  int key = 0;
  std::u16string value;
  int32_t rank = 0;
};
// False for a path that names no element: "Dummy:NoId", no key prefix, an
// empty value, a rank that is not up to six decimal digits, more than
// kBrowserTrailMaxFrames frames.
bool browser_trail_parse_path(std::u16string_view path, BrowserTrailPath* out);
// "n[,n...]": decimal indexes of up to six digits, at most
// kBrowserTrailMaxIndexes of them; false for anything else.
bool browser_trail_parse_indexes(std::u16string_view text, std::vector<int32_t>* out);
constexpr size_t kBrowserTrailMaxFrames = 16;
constexpr size_t kBrowserTrailMaxIndexes = 4096;

// The element path of an element as the recorder writes it (tests).
std::u16string browser_trail_element_path(IHTMLElement* element);

// Attempts of an element search and the wait after each failed one.
constexpr int kBrowserTrailFindAttempts = 120;
constexpr int kBrowserTrailFindWaitMs = 2000;
