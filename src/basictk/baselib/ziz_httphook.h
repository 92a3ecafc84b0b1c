// The browser-hook transport of the HTTP client: when the core runs inside
// a web browser, the browser side installs eight hooks and HttpHookConnection
// hands each request to them instead of opening a socket. The client gives
// the browser a URL, a few extra header lines and, for a POST, a file with
// the body; it polls for the status and the raw response head and pulls the
// body.
//
// Also here: the process-wide choice between the two transports
// (http_set_use_hooks, http_create_connection).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "basictk/baselib/wchar16.h"
#include "basictk/baselib/ziz_gensbuf.h"
#include "basictk/baselib/ziz_http.h"
#include "basictk/baselib/ziz_path.h"
#include "basictk/baselib/ziz_stream.h"

// A browser stream: opaque, owned by the browser side.
typedef void* HttpHookHandle;

// The hooks. Texts are 16-bit; results of the starting hooks are not used:
// a null handle means nothing was started.
typedef int (*HttpOpenHook)(const wchar16* url, const wchar16* extraHeaders, HttpHookHandle* handle);
typedef int (*HttpPostDataHook)(const wchar16* url, const wchar16* extraHeaders, const void* bytes,
                                int64_t count, HttpHookHandle* handle);
typedef int (*HttpPostFileHook)(const wchar16* url, const wchar16* extraHeaders, const wchar16* filePath,
                                HttpHookHandle* handle);
// Bytes delivered (> 0), 0 when none are available yet, -1 at the end of
// a whole body, kHttpPullFailed when the body ended badly (a reset, fewer
// bytes than announced, an abort): the reader then sees a broken stream.
typedef int (*HttpPullHook)(HttpHookHandle handle, char* buffer, int room);
constexpr int kHttpPullFailed = -2;
// 0 (and a null text) while the response has not arrived; else the HTTP
// status and a new copy of the raw response head (status line and header
// lines), which the free hook releases.
typedef int (*HttpStatusHook)(HttpHookHandle handle, wchar16** headText);
typedef int (*HttpCloseHook)(HttpHookHandle handle);
typedef int (*HttpHeadHook)(const wchar16* url, const wchar16* extraHeaders, HttpHookHandle* handle);
// Frees a text the status hook returned and nulls the pointer.
typedef void (*HttpFreeHook)(wchar16** text);

void http_set_open_hook(HttpOpenHook hook);
HttpOpenHook http_get_open_hook();
void http_set_post_data_hook(HttpPostDataHook hook);
HttpPostDataHook http_get_post_data_hook();
void http_set_post_file_hook(HttpPostFileHook hook);
HttpPostFileHook http_get_post_file_hook();
void http_set_pull_hook(HttpPullHook hook);
HttpPullHook http_get_pull_hook();
void http_set_status_hook(HttpStatusHook hook);
HttpStatusHook http_get_status_hook();
void http_set_close_hook(HttpCloseHook hook);
HttpCloseHook http_get_close_hook();
void http_set_head_hook(HttpHeadHook hook);
HttpHeadHook http_get_head_hook();
void http_set_free_hook(HttpFreeHook hook);
HttpFreeHook http_get_free_hook();
// All eight are set.
bool http_hooks_installed();
// Called by the browser side whenever one of its streams changes (its
// response head came, body bytes came, it ended), from any thread: a
// connection waiting on its stream wakes and asks the hooks again. A
// browser side that has never called it is asked again every 20 ms.
void http_hook_signal();

// The transport as an interface; the shared implementation forwards each
// operation to the hook of the same name, fetched at the time of the call
// (a missing hook answers as "nothing started" / -1 / 0).
class HttpHookTransport {
 public:
  virtual int open(const wchar16* url, const wchar16* extraHeaders, HttpHookHandle* handle) = 0;
  virtual int close(HttpHookHandle handle) = 0;
  virtual int postData(const wchar16* url, const wchar16* extraHeaders, const void* bytes, int64_t count,
                       HttpHookHandle* handle) = 0;
  virtual int postFile(const wchar16* url, const wchar16* extraHeaders, const wchar16* path,
                       HttpHookHandle* handle) = 0;
  virtual int pull(HttpHookHandle handle, char* buffer, int room) = 0;
  virtual int head(const wchar16* url, const wchar16* extraHeaders, HttpHookHandle* handle) = 0;
  virtual int status(HttpHookHandle handle, wchar16** headText) = 0;
  virtual void freeText(wchar16** text) = 0;
  virtual ~HttpHookTransport() = default;
};

// The process's one forwarding transport, made on first use.
HttpHookTransport* http_shared_hook_transport();

// The response body pulled from the browser through a 4096-byte area. A
// read answers the bytes that have come (it does not wait to fill its
// room); a pull that delivers nothing waits for http_hook_signal and asks
// again; a read gives up (end of the body, "timed out" set) when nothing
// came for the time-out, and the body ends so for good when it falls
// below the least rate.
// A failed pull ends the body with "failed" set and the owner's stream
// state broken.
class HttpStreamBuf : public zizIStreamBuf {
 public:
  // abort, when given, is watched between pulls: once it is set the body
  // ends. owner, when given, is the stream reading this buffer.
  HttpStreamBuf(HttpHookHandle handle, HttpHookTransport* transport, const std::atomic<bool>* abort = nullptr,
                zizDevice* owner = nullptr);
  int64_t readSome(char* buffer, int64_t n) override;

  void setTimeout(const zizTimeStamp& t) { m_timeout = t; }
  zizTimeStamp timeout() const { return m_timeout; }
  // From the first byte on, a body slower than this ends as timed out.
  void setLeastRate(int64_t bytesPerSecond, const zizTimeStamp& window) { m_rate.set(bytesPerSecond, window); }
  bool timedOut() const { return m_timedOut; }
  bool failed() const { return m_failed; }
  zizTime lastRead() const { return m_lastRead; }

 private:
  HttpHookHandle m_handle;
  HttpHookTransport* m_transport;
  const std::atomic<bool>* m_abort;
  zizDevice* m_owner;
  bool m_failed = false;
  zizTimeStamp m_timeout = zizTimeStamp::infinite();
  zizTime m_lastRead;
  HttpRateWatch m_rate;
  bool m_timedOut = false;
};

class HttpHookConnection : public HttpConnection {
 public:
  explicit HttpHookConnection(HttpHookTransport* transport);
  ~HttpHookConnection() override;

  // "http" and "https" (the browser carries TLS); the scheme of the URL
  // accepted last is the scheme of the target, also of one given later by
  // host and port alone.
  bool parseUrl(const char* url, zizCSBuf& host, int32_t& port, zizCSBuf& path) override;
  std::string scheme() const override { return m_scheme; }
  bool connect(const zizCSBuf& host, int32_t port) override;
  // Frees the head text, the body buffer and an unsent body file; closes
  // the browser stream. False when no browser stream was open.
  bool disconnect() override;
  // GET and HEAD start the browser stream; POST opens a new private
  // temporary file for the body (nothing reaches the browser yet).
  bool sendHead() override;
  // POST: closes the body file, hands it to the post-file hook, removes it.
  bool finishBody() override;
  bool waitResponse(const zizTimeStamp& timeout) override;
  bool readHead() override;
  std::streambuf* bodyStream() override;
  std::streambuf* requestBodyStream() override;
  // Ends a body that is being pulled in another thread after its current pull.
  void abort() override { m_aborted = true; }
  int transferFailure() override;

  // scheme "://" host ":" port path: the port is always written.
  zizCSBuf targetUrl() const;
  // "Content-Type: ..." and the extension headers, each ending in CR LF.
  zizCSBuf extraHeaders();
  const zizPath& bodyFilePath() const { return m_bodyFilePath; }

 private:
  void freeHeadText();
  void dropBodyFile();

  HttpHookHandle m_handle = nullptr;
  zizFileDevice m_bodyFile;
  wchar16* m_headText = nullptr;
  zizCSBuf m_host;
  int32_t m_port = 0;
  std::string m_scheme = "http";
  zizPath m_bodyFilePath;
  HttpStreamBuf* m_bodyBuffer = nullptr;
  HttpHookTransport* m_transport;
  std::atomic<bool> m_aborted{false};
};

// ---- Choosing the transport ----
// Set by the server session when the browser carries the exchanges.
void http_set_use_hooks(int flag);
bool http_use_hooks();
// A hook connection over the shared transport when the switch is on and
// all eight hooks are installed, else a socket connection. The caller owns it.
HttpConnection* http_create_connection();
