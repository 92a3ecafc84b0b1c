// The viewer's glue to the data-management server: the server property map,
// the credentials source and the browser-stream transport.
//
// The server API object does not exist yet: none is made and the server
// names no model path (an empty one). The property map and the transport
// are real.
#pragma once

#include <string>

#include "basictk/baselib/wchar16.h"
#include "basictk/baselib/ziz_string.h"
#include "zaz/cipstd/xstring.h"

class dsStringPairMap;

// Longest list, name or value (a 260-character buffer with its end mark).
enum { kServerListSize = 260 };

// Sets name to value for each ';'-separated pair, stopping after the pair
// in which either list ends; nothing when either list is empty. Lists
// longer than kServerListSize - 1 characters are cut there.
void setServerProperties(const zizCSBuf& names, const zizCSBuf& values);
// The path of the model the server names, "%s" into buffer (size bytes
// with its end mark); "" while there is no server API object.
void getServerModelPath(char* buffer, int size);
// With flag not 0: installs the browser streams as the HTTP client's hook
// transport (browser_install_transport) and switches the hooks on.
// Answers 1.
int installBrowserTransport(int flag);

// The process-wide property map (made on first use, kept in key order).
dsStringPairMap& viewerServerProperties();
// The value of a property, or "" (for tests and the server layer).
std::string viewerServerProperty(const char* name);
// The server the properties name ("serverURL", else "server"), "" for none.
std::string viewerServerName();

// The credentials source of the server API object: asks
// Model::provideCredentials for the realm "Ravenlock" (flag 1).
class ViewerServerAuthenticator {
 public:
  // True with both texts on success; otherwise user is the null string.
  bool authenticate(xstring& user, xstring& password);
};
ViewerServerAuthenticator* viewerServerAuthenticator();
