// The browser host's log-ins: a window's site offers the stored log-in to
// the control as a service.
#include "session/browser/browser_auth.h"
#include "session/browser/browser_host_int.h"

namespace bhost {

namespace {

class AuthService final : public ComObject<IServiceProvider> {
 public:
  explicit AuthService(BrowserAuthenticator* authenticator) : auth_(authenticator) {}
  HRESULT QueryService(REFGUID service, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (service != IID_IAuthenticate && service != IID_IAuthenticateEx) return E_NOINTERFACE;
    return auth_->QueryInterface(iid, out);
  }

 private:
  ~AuthService() override { auth_->Release(); }
  BrowserAuthenticator* auth_;  // one reference
};

}  // namespace

IServiceProvider* auth_service(BrowserAuthenticator* authenticator) { return new AuthService(authenticator); }

IServiceProvider* auth_service_for(BrowserWindow* window, BrowserWindowLocation location) {
  return new AuthService(new BrowserAuthenticator(window, location));
}

}  // namespace bhost
