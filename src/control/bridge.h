// The control's link to its page and, through the page, to a CAD session:
// the host services over the hosting browser, the two hooks through which
// the viewer core calls the page, and the connection made on the first
// draw.
#pragma once

#include <string>

#include "control/controlhost.h"
#include "platform/com/com.h"

// The host services of one control, over the browser that hosts its page.
// The browser is found through the control's client site once and kept.
class PageBridge : public ControlHost {
 public:
  PageBridge() = default;
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;
  virtual ~PageBridge() = default;

  // The control's client site (may be null); the kept browser stays.
  void setClientSite(IOleClientSite* site);
  // The hosting browser: the kept one, else asked of the client site's
  // service provider for the web browser service. Null when either step
  // fails. The bridge keeps the reference.
  IWebBrowserApp* findHostBrowser();

  bool openLink(const char* address) override;
  void setStatusText(const char* text) override;
  std::string getStatusText() override;
  // Looks the name up in the page's script object and calls it with the
  // argument as one text; the text answer, else empty text. A failing call
  // writes "COleException Caught\n" or, for a script error,
  // "CException Caught\n".
  std::string callPageFunction(const char* name, const char* argument) override;

 private:
  ComPtr<IOleClientSite> site_;
  ComPtr<IWebBrowserApp> browser_;
};

// Size of the core's answer buffer, terminating zero included.
constexpr int kPageAnswerSize = 512;

// The viewer window's string hook: "zeqSelection" goes to that page
// function and answers false; any other function goes to "DrovikCommand"
// as function?argument, and a non-empty answer is copied into answer, cut
// to 511 characters and a zero, answering true. Without host false.
bool ctl_page_string_hook(ControlHost* host, const char* function, const char* argument,
                          char answer[kPageAnswerSize]);
// The void hook: "DrovikCommandVoid" with function?argument (the function
// alone for an empty argument); true when a host was there to call.
bool ctl_page_void_hook(ControlHost* host, const char* function, const char* argument);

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
