// The server URL table: every command URL the client sends to the server
// is built from a command name. A server may publish its own path for a
// name in its property list, fetched once per server (the server-type
// probe); otherwise a built-in default path is used. A path holds markers
// "<%s>" that are filled from arguments, each by hand: a server's text is
// never a format. A relative path is joined to the server base.
//
// The property cache is process-wide and locked; one probe per base runs
// at a time, and a second lookup of that base waits for it.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "zaz/cipstd/xstring.h"

// Longest URL: a longer one is the null string, never cut. Longest template.
constexpr size_t kYkvMaxUrl = 2047;
constexpr size_t kYkvMaxTemplate = 1023;
// Bounds of a probe answer: longer ones are refused with 406.
constexpr size_t kYkvMaxProbeBody = 1 << 20;
constexpr size_t kYkvMaxProbeLine = 8192;

// The probe's failure: an HTTP status and its reason text.
class XHTTPError {
 public:
  XHTTPError(int32_t status, const xstring& reason) : m_status(status), m_reason(reason) {}
  int32_t status() const { return m_status; }
  const xstring& reason() const { return m_reason; }

 private:
  int32_t m_status;
  xstring m_reason;
};

// The built-in path of a command name, null for none ("KQZProperties"
// reads YKV_KQZ_PROPERTIES_URL first).
xstring ykvDefaultPath(const char* name);

// The URL of a command name: null when no template is known, when the
// template holds a marker other than "<%s>" (the default path is used
// instead of a server's such template), or when the URL would be longer
// than kYkvMaxUrl. Markers beyond the arguments are left empty.
xstring getYkvURL(const xstring& base, bool absolute, const xstring& name, const std::vector<std::string>& args);
xstring getYkvURLText(const char* base, bool absolute, const char* name, std::initializer_list<const char*> args = {});
// "alias:" base "," name ["?" argument] resolved; any other URL as given;
// a malformed alias the empty text.
xstring serverUrlResolveAlias(const char* url);

// The base under which the server's properties are cached, probed on first
// use; raises XHTTPError.
xstring ykvServerProperties(const xstring& base);
// The cached value of a key for the base (probing on first use); false when
// it has none or the probe fails.
[[nodiscard]] bool ykvServerProperty(const char* base, const char* key, std::string& value);

// Reads a probe answer: "key:value" lines (a later key replaces an earlier
// one); "CodebaseURL:" also gives *codebase. False with *status 500 for a
// "KQZProperties error:" line, 406 for a body or line over the bounds.
[[nodiscard]] bool ykvParseProperties(const std::string& body, std::map<std::string, std::string>& out,
                                      std::string* codebase, int32_t* status);

// Makes the content transfer resolve "alias:" URLs here (start-up calls it).
void ykvUrlTableInstall();
