// Inside the web-browser control: http: pages through the urlmon layer.
//
// A fetch runs on the urlmon engine's thread; when it ends it posts one
// message to the control's load window, so the page completes on the
// control's thread as it pumps, like every other load. No urlmon type
// shows here: the control's files see only this.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/com/com.h"
#include "platform/win32/win32.h"

namespace webbrowser {

struct HttpFetchState;

// One page's transfer. Owned by the control's pending load; dropping it
// aborts a transfer still running.
class HttpFetch {
 public:
  ~HttpFetch();
  HttpFetch(const HttpFetch&) = delete;
  HttpFetch& operator=(const HttpFetch&) = delete;

  // After the message came: S_OK with the body, or a failure
  // (INET_E_DOWNLOAD_FAILURE for a cut or oversized body, the engine's
  // code otherwise) with *message saying why.
  HRESULT result(std::string* bytes, std::string* message) const;

 private:
  friend std::unique_ptr<HttpFetch> http_fetch_begin(const std::u16string&, size_t, IUnknown*, HWND, UINT,
                                                     WPARAM, HRESULT*, std::string*);
  HttpFetch() = default;
  std::shared_ptr<HttpFetchState> state_;
};

// Starts the GET of url; bodies above budget bytes fail. service (may be
// null) is asked for IAuthenticate when the server wants a log-in. When the
// transfer ends, (msg, done_word, 0) is posted to window. Null when it
// cannot start: *status and *error then say why and nothing is posted.
std::unique_ptr<HttpFetch> http_fetch_begin(const std::u16string& url, size_t budget, IUnknown* service,
                                            HWND window, UINT msg, WPARAM done_word, HRESULT* status,
                                            std::string* error);

}  // namespace webbrowser
