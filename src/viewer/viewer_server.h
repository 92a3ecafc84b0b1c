// The viewer's glue to the data-management server: the server property map
// the page fills, the one server API object, the model path a load without
// a name asks for, the credentials source of every server session and the
// browser-stream transport.
#pragma once

#include <string>

#include "basictk/baselib/ziz_string.h"
#include "session/server/jzv_session.h"
#include "zaz/cipstd/xstring.h"

class dsStringPairMap;
class ykvZEQAPI;

// Sets name to value for each ';'-separated pair, stopping after the pair
// in which either list ends; nothing when either list is empty. Lists and
// items are kept whole, however long. The first call that stores a pair
// creates the server API object, which lives until the process ends: its
// end (at exit, or on the core's exit path) tears down its drive sets.
void setServerProperties(const zizCSBuf& names, const zizCSBuf& values);
// The model path the server API object answers for the property map, into
// buffer (size bytes with its end mark). False with "" in buffer when there
// is no API object, it names no path, or the path does not fit: a path cut
// short would name another file.
bool getServerModelPath(char* buffer, int size);
// With on not 0: installs the browser streams as the HTTP client's hooks
// and freeBrowserText as its free hook. Then switches the hooks to on.
// Answers 1.
int installBrowserTransport(int on);

// The process-wide property map (made on first use, kept in key order).
// Changed only through setServerProperties; tests reset it.
dsStringPairMap& viewerServerProperties();
// The value of a property, or "".
std::string viewerServerProperty(const char* name);
// The server the properties name ("serverURL", else "server"), "" for none.
std::string viewerServerName();
// The server API object, null until setServerProperties made it and again
// once the process has ended it.
ykvZEQAPI* viewerServerApi();

// The credentials source of every server session: asks
// Model::provideCredentials for the realm "Ravenlock" (flag 1).
class ykvViewerAuthenticator : public ykvAuthenticator {
 public:
  // True with both texts; otherwise user is the null string and password
  // stays as it was.
  bool getCredentials(xstring& user, xstring& password) override;
};
ykvViewerAuthenticator* viewerServerAuthenticator();
