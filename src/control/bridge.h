// The control's link to its page and, through the page, to a CAD session:
// the host services over the hosting browser, and the server information
// handed to the core on the first draw.
#pragma once

#include <string>

#include "control/control_host.h"
#include "platform/com/com.h"

// The hosting browser of a client site: the site's service provider asked
// for the web browser service. OUT: a reference the caller releases; null
// when either step fails.
IWebBrowserApp* ctl_find_host_browser(IOleClientSite* site);

// Asks the browser to show the address in the frame "_TOP" without a
// history entry (navigation flag 2); true when it took the request.
bool ctl_open_link(IWebBrowserApp* browser, const char* address);
void ctl_set_status_text(IWebBrowserApp* browser, const char* text);
std::string ctl_get_status_text(IWebBrowserApp* browser);
// Looks the name up in the page's script object (the browser's document's
// script) and calls it with the argument as one text; the text answer,
// else empty text. A failing call writes "COleException Caught\n" or, for
// a script error, "CException Caught\n".
std::string ctl_call_page_function(IWebBrowserApp* browser, const char* name, const char* argument);

// The server information the first draw hands to the viewer core: the
// location lists, each extended by one entry (";connectionAddr", ";0").
struct CadServerInfo {
  std::string names;
  std::string values;
};
// With the CAD bridge on, first calls "DrovikCommand" with
// "getClientConnectorInfo" and then with "GetScript?GetDrovikZEQAdapter"
// (answers ignored). Then builds the server information and traces its
// names (values may carry a ticket and are not traced).
CadServerInfo ctl_connect_cad_session(ControlHost* host, bool cad_bridge, const char* loc_names,
                                      const char* loc_values);
