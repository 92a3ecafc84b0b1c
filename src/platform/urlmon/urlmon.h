// The urlmon layer: the web-browser download services the browser streams
// use, as our own small platform layer.
//
// Two libraries, found by name like any system library ("urlmon.dll" and
// "wininet.dll", any case), hand out five entry points by name:
// URLOpenStreamW, URLOpenPullStreamW, URLDownloadToFileW and
// ObtainUserAgentString of urlmon, InternetSetCookieW of wininet.
//
// Behind them a binding engine speaks HTTP/1.0 over its own sockets, one
// thread per binding, https with TLS through OpenSSL (the certificate
// verified against the system's trust store and the host name; see
// urlmon_int.h), through the forward proxy that http_proxy or https_proxy
// names unless no_proxy excludes the host (a tunnel by CONNECT for https),
// and tells the caller's bind-status callback what
// happens, from that thread: OnStartBinding (a failure answer aborts),
// GetBindInfo (verb and body), BeginningTransaction and OnResponse of
// IHttpNegotiate (extra request headers; status and raw response head),
// OnProgress, OnDataAvailable with the body as an IStream that grows, and
// OnStopBinding with the real result: S_OK only for a body that arrived
// whole, INET_E_DOWNLOAD_FAILURE for a reset or a body shorter than its
// Content-Length, E_ABORT after IBinding::Abort, INET_E_CANNOT_CONNECT for
// a server or proxy that cannot be reached (or a proxy that refuses the
// tunnel), INET_E_INVALID_CERTIFICATE for a certificate that does not
// verify, INET_E_SECURITY_PROBLEM for another TLS failure; with a failure
// the error text, when there is one, says why ("the certificate of h is
// not trusted: certificate has expired").
//
// A 401 asks the callback's IAuthenticate (IAuthenticateEx first, which is
// told the URL) at most kUrlmonMaxAuthTries times, and the request goes
// again only with credentials other than the refused ones; redirects are followed
// at most kUrlmonMaxRedirects times, and a redirect to another origin drops
// the log-in and any Authorization or Cookie line of the caller's headers;
// a redirect from https to http is not followed (the 3xx is the answer).
// Cookies that servers set (and InternetSetCookieW) live in one jar per
// process, kept per host and sent only to that host. The agent text is
// fixed: kUrlmonUserAgent.
#pragma once

#include <cstdint>
#include <string>

#include "basictk/baselib/wchar16.h"
#include "platform/com/com.h"
#include "platform/com/com_stream.h"

constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);
// https: a handshake that failed, and a certificate that did not verify
// (chain, validity or name).
constexpr HRESULT INET_E_SECURITY_PROBLEM = static_cast<HRESULT>(0x800C000E);
constexpr HRESULT INET_E_INVALID_CERTIFICATE = static_cast<HRESULT>(0x800C0019);

constexpr int kUrlmonMaxRedirects = 10;
constexpr int kUrlmonMaxAuthTries = 3;
// What ObtainUserAgentString answers: the browser's text, fixed once.
constexpr const char kUrlmonUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Linux x86_64)";

// ---- Binding -----------------------------------------------------------------
constexpr uint32_t BINDF_ASYNCHRONOUS = 0x1;
constexpr uint32_t BINDF_ASYNCSTORAGE = 0x2;
constexpr uint32_t BINDF_GETNEWESTVERSION = 0x10;
constexpr uint32_t BINDF_PULLDATA = 0x80;

constexpr uint32_t BINDVERB_GET = 0;
constexpr uint32_t BINDVERB_POST = 1;
constexpr uint32_t BINDVERB_PUT = 2;
constexpr uint32_t BINDVERB_CUSTOM = 3;

constexpr uint32_t BINDSTATUS_CONNECTING = 2;
constexpr uint32_t BINDSTATUS_REDIRECTING = 3;
constexpr uint32_t BINDSTATUS_BEGINDOWNLOADDATA = 4;
constexpr uint32_t BINDSTATUS_DOWNLOADINGDATA = 5;
constexpr uint32_t BINDSTATUS_ENDDOWNLOADDATA = 6;
constexpr uint32_t BINDSTATUS_SENDINGREQUEST = 11;

constexpr uint32_t BSCF_FIRSTDATANOTIFICATION = 0x1;
constexpr uint32_t BSCF_INTERMEDIATEDATANOTIFICATION = 0x2;
constexpr uint32_t BSCF_LASTDATANOTIFICATION = 0x4;

// What GetBindInfo fills. The engine releases it (urlmon_release_bind_info).
struct BINDINFO {
  STGMEDIUM stgmedData;    // the request body: TYMED_HGLOBAL or TYMED_ISTREAM
  uint64_t cbstgmedData;   // its length in bytes
  uint32_t grfBindInfoF;
  uint32_t dwBindVerb;     // BINDVERB_*
  wchar16* szCustomVerb;   // task memory; the verb of BINDVERB_CUSTOM
};
// Frees the custom verb and releases the medium.
void urlmon_release_bind_info(BINDINFO* info);

class IBinding : public IUnknown {
 public:
  // Ends the transfer soon: the callback then gets OnStopBinding(E_ABORT).
  // Safe from any thread; never waits for the engine.
  virtual HRESULT Abort() = 0;

 protected:
  ~IBinding() = default;
};

class IBindStatusCallback : public IUnknown {
 public:
  virtual HRESULT OnStartBinding(uint32_t reserved, IBinding* binding) = 0;
  virtual HRESULT GetPriority(int32_t* priority) = 0;
  virtual HRESULT OnLowResource(uint32_t reserved) = 0;
  virtual HRESULT OnProgress(uint64_t progress, uint64_t maximum, uint32_t status, const wchar16* text) = 0;
  virtual HRESULT OnStopBinding(HRESULT result, const wchar16* error) = 0;
  virtual HRESULT GetBindInfo(uint32_t* bindf, BINDINFO* info) = 0;
  // medium: TYMED_ISTREAM, the body so far; a failure answer aborts.
  virtual HRESULT OnDataAvailable(uint32_t bscf, uint64_t size, FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT OnObjectAvailable(REFIID iid, IUnknown* object) = 0;

 protected:
  ~IBindStatusCallback() = default;
};

class IHttpNegotiate : public IUnknown {
 public:
  // OUT *additional: header lines (each ending CR LF) in task memory that
  // the engine frees, or null.
  virtual HRESULT BeginningTransaction(const wchar16* url, const wchar16* headers, uint32_t reserved,
                                       wchar16** additional) = 0;
  // headers: the status line and header lines of the final response.
  virtual HRESULT OnResponse(uint32_t code, const wchar16* headers, const wchar16* requestHeaders,
                             wchar16** additional) = 0;

 protected:
  ~IHttpNegotiate() = default;
};

class IAuthenticate : public IUnknown {
 public:
  // OUT *window, *user, *password: user and password in task memory (the
  // engine frees them), null for none.
  virtual HRESULT Authenticate(HWND* window, wchar16** user, wchar16** password) = 0;

 protected:
  ~IAuthenticate() = default;
};

// What the engine tells IAuthenticateEx: the URL that answered 401.
struct AUTHENTICATEINFO {
  uint32_t dwFlags;
  const wchar16* url;
};
class IAuthenticateEx : public IAuthenticate {
 public:
  virtual HRESULT AuthenticateEx(HWND* window, wchar16** user, wchar16** password,
                                 const AUTHENTICATEINFO* info) = 0;

 protected:
  ~IAuthenticateEx() = default;
};

inline constexpr IID IID_IBinding = com_guid("{79EAC9C0-BAF9-11CE-8C82-00AA004BA90B}");
inline constexpr IID IID_IBindStatusCallback = com_guid("{79EAC9C1-BAF9-11CE-8C82-00AA004BA90B}");
inline constexpr IID IID_IHttpNegotiate = com_guid("{79EAC9D2-BAF9-11CE-8C82-00AA004BA90B}");
inline constexpr IID IID_IAuthenticate = com_guid("{79EAC9D0-BAF9-11CE-8C82-00AA004BA90B}");
inline constexpr IID IID_IAuthenticateEx = com_guid("{2AD1EDAF-D83D-48B5-9ADF-03DBE19F53BD}");
template <>
struct ComInterface<IBinding> : ComExtends<IUnknown, IID_IBinding> {};
template <>
struct ComInterface<IBindStatusCallback> : ComExtends<IUnknown, IID_IBindStatusCallback> {};
template <>
struct ComInterface<IHttpNegotiate> : ComExtends<IUnknown, IID_IHttpNegotiate> {};
template <>
struct ComInterface<IAuthenticate> : ComExtends<IUnknown, IID_IAuthenticate> {};
template <>
struct ComInterface<IAuthenticateEx> : ComExtends<IAuthenticate, IID_IAuthenticateEx> {};

// ---- The entry points ----------------------------------------------------------
// Start a binding and return at once: S_OK, or INET_E_INVALID_URL /
// INET_E_UNKNOWN_PROTOCOL (only "http" and "https" are spoken) / E_INVALIDARG, after
// which the callback hears nothing. The pull form is the same transfer.
using UrlmonOpenStreamFn = HRESULT (*)(IUnknown* caller, const wchar16* url, uint32_t reserved,
                                       IBindStatusCallback* callback);
// Downloads into the file and returns when done: S_OK for a 2xx body that
// arrived whole, else a failure (the file may hold a part). callback may
// be null; it hears the same notifications save OnDataAvailable.
using UrlmonDownloadToFileFn = HRESULT (*)(IUnknown* caller, const wchar16* url, const wchar16* file,
                                           uint32_t reserved, IBindStatusCallback* callback);
// kUrlmonUserAgent into buffer; *size in: its room, out: the length with
// the terminator. E_OUTOFMEMORY (and the needed size) when it is too small.
using UrlmonUserAgentFn = HRESULT (*)(uint32_t option, char* buffer, uint32_t* size);
// Stores a cookie for the URL's host: "name=data" with a name, else data
// is "name=value[; attributes]". 1 on success, 0 for a bad URL or cookie.
using UrlmonSetCookieFn = BOOL (*)(const wchar16* url, const wchar16* name, const wchar16* data);

using UrlmonLibrary = const void*;
// "urlmon.dll" or "wininet.dll" in any case; null for any other name.
UrlmonLibrary urlmon_load_library(const char* name);
// An entry point by its name (cast it to its type above), null when the
// library has none or it is withdrawn.
void* urlmon_get_proc_address(UrlmonLibrary library, const char* name);
// Withdraws (or restores) an entry point, as an older platform lacks it.
void urlmon_set_entry_withdrawn(const char* library, const char* entry, bool withdrawn);

// Empties the cookie jar.
void urlmon_clear_cookies();
// Aborts every running binding and waits (at most the given milliseconds)
// until their bindings have ended; answers how many still run. The threads
// themselves are joined by the row that owns them (the transport's), after
// this.
int urlmon_stop_all(int waitMilliseconds);
// The library unloads, after the stop: the engine and the remembered
// unanswered origins go. A binding that outlived the stop's wait reaches the
// engine at its end, so no stop frees it.
void urlmon_unload();
