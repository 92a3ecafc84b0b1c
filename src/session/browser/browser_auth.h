// The authenticator that answers the platform's log-in requests with the
// stored log-in: only when both texts are stored and only for a URL of an
// origin named by browser_allow_login_origin. Standalone copies go to
// browser windows; each browser stream embeds its own.
#pragma once

#include <string>

#include "platform/urlmon/urlmon.h"
#include "session/browser/browser_embedding.h"

class BrowserAuthenticator final : public ComObject<IAuthenticateEx> {
 public:
  // For a window: it answers for the URL the engine names, else for the
  // window's location. With neither it answers no log-in. One reference.
  BrowserAuthenticator(BrowserWindow* window, BrowserWindowLocation location);
  BrowserAuthenticator(const BrowserAuthenticator&) = delete;
  BrowserAuthenticator& operator=(const BrowserAuthenticator&) = delete;

  // S_OK always; *window 0; *user and *password task-memory copies of the
  // stored log-in, or both null when it may not go to the URL.
  HRESULT Authenticate(HWND* window, wchar16** user, wchar16** password) override;
  HRESULT AuthenticateEx(HWND* window, wchar16** user, wchar16** password, const AUTHENTICATEINFO* info) override;

 private:
  ~BrowserAuthenticator() override = default;
  BrowserWindow* window_;
  BrowserWindowLocation location_;
};

// The answer of every authenticator: fills *user and *password (task
// memory) with the stored log-in when it may go to url (UTF-8), else nulls.
void browser_answer_login(const std::string& url, wchar16** user, wchar16** password);
