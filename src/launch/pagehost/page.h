// The page host's reading of a viewer page: the first OBJECT element of an
// HTML page, its class identifier, its size and its PARAMs.
//
// A page is outside input. It is read whole only up to kPageMaxBytes; the
// scan is one pass over the text (tags, quoted values, comments), so its
// cost stays linear in the page. Element and attribute names compare
// without regard to ASCII case; values may be quoted ("..." or '...') or
// bare; character references (&amp; &lt; &gt; &quot; &apos; &#N; &#xH;) are
// decoded and any other "&" text is kept as it stands. The contents of
// COMMENT, NOEMBED, SCRIPT and STYLE elements and of "<!-- -->" comments
// are skipped, as are EMBED elements: the host creates the control, never
// the applet, and runs no script.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum PagehostPageStatus : int {
  PAGEHOST_PAGE_OK = 0,
  PAGEHOST_PAGE_E_UNREADABLE = 1,   // no such file, not a file, or a read error
  PAGEHOST_PAGE_E_TOO_LARGE = 2,    // more than kPageMaxBytes
  PAGEHOST_PAGE_E_NO_OBJECT = 3,    // no OBJECT element
  PAGEHOST_PAGE_E_BAD_CLASSID = 4,  // CLASSID missing or not "CLSID:" and a class identifier
  PAGEHOST_PAGE_E_BAD_SIZE = 5,     // WIDTH or HEIGHT missing or outside 1..kPageMaxSide
  PAGEHOST_PAGE_E_TOO_MANY_PARAMS = 6,
};

constexpr size_t kPageMaxBytes = size_t{1} << 20;
constexpr int kPageMaxSide = 4096;
constexpr size_t kPageMaxParams = 256;
constexpr size_t kPageMaxTitle = 1024;

struct PagehostParam {
  std::string name;   // as written (decoded)
  std::string value;  // decoded
};

struct PagehostPage {
  std::string path;   // the page file that was read (empty for a parsed text)
  std::string clsid;  // "7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17": upper case, no braces
  int width = 0;
  int height = 0;
  std::vector<PagehostParam> params;  // in page order
  // The text of the first TITLE element before the OBJECT, decoded, its
  // white space trimmed, at most kPageMaxTitle bytes; empty when none.
  std::string title;

  // The value of the first PARAM of that name (ASCII case ignored), or null.
  const std::string* param(std::string_view name) const;
};

// Reads the first OBJECT element of text. OUT *page: filled on success,
// unchanged otherwise. PAGEHOST_PAGE_OK, E_TOO_LARGE, E_NO_OBJECT,
// E_BAD_CLASSID, E_BAD_SIZE, E_TOO_MANY_PARAMS.
int pagehost_parse_page(std::string_view text, PagehostPage* page);

// Reads the page at location: a path or a "file:" URL (file:/p, file:///p,
// file://localhost/p). OUT *page as above, with path set. Adds
// PAGEHOST_PAGE_E_UNREADABLE to the statuses of pagehost_parse_page.
int pagehost_read_page(const std::string& location, PagehostPage* page);

// The path a location names: a "file:" URL as its local path, anything else
// as given.
std::string pagehost_page_path(const std::string& location);

// A short text for a status, for the host's one line on standard error.
const char* pagehost_page_status_text(int status);

// Decodes the character references of text (see above); a reference that
// names no character, or a number outside Unicode or a NUL, stays as text.
// UTF-8 for numeric references.
std::string pagehost_decode_entities(std::string_view text);
