// Inside the browser host: what its page side (the control's document
// model) and its site side (the OLE container site) hand each other.
//
// The two sides live in separate files because the site's declarations
// and the control's are written apart; only com types cross here.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "platform/com/com.h"
#include "platform/win32/win32.h"
#include "session/browser/browser_embedding.h"

class WSite;

namespace bhost {

// ---- The site side (browser_host_site.cpp) ----
// The wait cursor shows while one lives.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  void* cursor_;
};

// A site holding a new "Shell.Explorer" control, or null. The site's own
// callbacks deliver the control's events to on_site_event.
WSite* site_create();
void site_set_editing(WSite* site);
void site_place(WSite* site, HWND parent, const RECT& rect);
void site_set_rect(WSite* site, const RECT& rect);
void site_set_user_agent(WSite* site, const wchar16* text);
// Shows the control at the site's rectangle (again: moves its window there).
void site_show(WSite* site);
// The control's automation dispatch (a new reference), or null.
ComPtr<IDispatch> site_browser(WSite* site);
// The site's own dispatch, which turns every invocation into a site event.
ComPtr<IDispatch> site_dispatch(WSite* site);
// Takes the reference it is handed (null clears).
void site_set_service(WSite* site, IServiceProvider* provider);
// 1 when nobody took the message.
int site_translate_accelerator(WSite* site, MSG* msg);
void site_release(WSite* site);

// The control's client site: what it asks of its container. The site side
// hands each control one; it forwards context menus, the page's external
// object and services to the container site given.
IOleClientSite* make_control_site(IOleClientSite* container);
// The container site's context menu: S_OK when it showed (or refused) one.
HRESULT container_context_menu(IOleClientSite* container, uint32_t kind, POINT* point, IUnknown* target);

// ---- Log-ins (browser_host_auth.cpp) ----
// A service provider that answers IAuthenticate with the authenticator
// (its reference is taken). One reference.
IServiceProvider* auth_service(BrowserAuthenticator* authenticator);
// The same around a new authenticator for the window.
IServiceProvider* auth_service_for(BrowserWindow* window, BrowserWindowLocation location);

// ---- The page side (browser_host.cpp) ----
// A site event (kinds of the site): invocations (4) and context menus (5).
// True when handled.
bool on_site_event(WSite* site, int kind, uintptr_t v1, uintptr_t v2, uintptr_t v3);

}  // namespace bhost
