// SOAP HTTP channel.
#include "zaz/cipsoap/zazhttpchannel.h"

#include <atomic>
#include <cstring>

#include "basictk/baselib/ziz_http.h"
#include "basictk/baselib/ziz_memstream.h"
#include "basictk/baselib/ziz_reason.h"
#include "zaz/cipsoap/zazsoapcodec.h"
#include "zaz/cipsoap/zazxmlexception.h"

namespace {

// An HTTP status the call cannot go on with is the cause as the server
// gave it, named with the URL it answered for; a refused log-in is named
// by the session, a transfer that failed by the transport.
void answered(const HttpConnection& c) {
  const int32_t status = c.resultCode();
  if (status < 300 || status == 401) return;
  zizCSBuf url = http_make_url(c.host().c_str(), c.port(), c.path().c_str());
  zizReasonSetIfNone("the server answered %d %s for %s", static_cast<int>(status), c.response().reason.c_str(),
                     url.c_str());
}

std::atomic<zazHttpConnectionSource> g_source{nullptr};

const char* textOf(const xstring& s) {
  const char* t = s.narrowText();
  return t ? t : "";
}
bool isEmpty(const xstring& s) { return *textOf(s) == '\0'; }

// 200 and 201 both mean the call was taken; every step treats them alike.
bool accepted(int32_t status) { return status == 200 || status == 201; }

}  // namespace

void zazSetHttpConnectionSource(zazHttpConnectionSource source) { g_source.store(source); }
zazHttpConnectionSource zazHttpConnectionSourceInstalled() { return g_source.load(); }

zazHTTPChannel::zazHTTPChannel(zazHTTPCredentials* owner, int32_t value) : m_owner(owner), m_value(value) {}

zazHTTPChannel::~zazHTTPChannel() {
  delete m_requestBuffer;
  delete m_connection;
}

bool zazHTTPChannel::setURL(const xstring& url) {
  if (m_state != kNew) return false;
  m_url = url;
  m_state = kReady;
  return true;
}

zizOStream* zazHTTPChannel::beginOutput() {
  if (m_state != kReady && m_state != kClosed)
    zazThrowSerialization(xstring("Failed to begin output: wrong state"));
  delete m_requestBuffer;
  m_requestBuffer = new zizMemoryStream;
  m_requestBuffer->open(zizTextFormat());
  m_state = kWriting;
  return m_requestBuffer;
}

int zazHTTPChannel::endOutput() {
  if (m_state != kWriting || m_requestBuffer == nullptr)
    zazThrowSerialization(xstring("Failed to end output: wrong state"));
  zazHttpConnectionSource source = g_source.load();
  HttpConnection* c = source ? source(textOf(m_url)) : nullptr;
  if (c == nullptr) zazThrowSerialization(xstring("Failed to open HTTP connection to ") + m_url);
  delete m_connection;
  m_connection = c;
  m_responseStream = nullptr;

  if (isEmpty(m_user) && m_owner != nullptr) {
    m_user = m_owner->user();
    m_password = m_owner->password();
  }
  if (!isEmpty(m_user)) c->setCredentials(textOf(m_user), textOf(m_password));
  if (!c->open(textOf(m_url), m_requestBuffer->size()))
    zazThrowSerialization(xstring("Failed to open HTTP connection to ") + m_url);
  zizOStream* out = c->outputStream();
  if (out == nullptr) zazThrowSerialization(xstring("Failed to get HTTP request stream"));
  m_requestBuffer->seek(0, std::ios_base::in);
  m_requestBuffer->copyTo(*out);
  out->flush();
  delete m_requestBuffer;
  m_requestBuffer = nullptr;

  bool posted = c->checkPosted(true);
  m_state = kSent;
  if (!posted) answered(*c);
  if (c->resultCode() != 401) return posted ? 0 : 1;
  zazHTTPReauthenticator* r = m_owner ? m_owner->reauthenticator() : nullptr;
  if (r == nullptr) return 1;
  r->reauthenticate(m_user, m_password);
  return isEmpty(m_user) ? 1 : 2;
}

int zazHTTPChannel::statusCode() {
  if (m_state != kSent || m_connection == nullptr)
    zazThrowSerialization(xstring("Failed to get HTTP status code: wrong state"));
  return m_connection->resultCode();
}

xstring zazHTTPChannel::reason() {
  if (m_state != kSent || m_connection == nullptr)
    zazThrowSerialization(xstring("Failed to get HTTP reason: wrong state"));
  return xstring(m_connection->response().reason.c_str());
}

zizIStream* zazHTTPChannel::beginInput() {
  if (m_state != kSent || m_connection == nullptr)
    zazThrowSerialization(xstring("Failed to begin input: wrong state"));
  int32_t status = m_connection->resultCode();
  if (!accepted(status)) {
    answered(*m_connection);
    xstring why = reason();
    if (isEmpty(why)) why.format("%d", static_cast<int>(status));
    zazThrowSerialization(xstring("Failed to begin input: HTTP status = ") + why);
  }
  zizIStream* in = m_connection->inputStream();
  if (in == nullptr) zazThrowSerialization(xstring("Failed to get HTTP response stream"));
  // An answer that says it is too large fails before a byte of it is read.
  int64_t length = 0;
  if (m_connection->response().lengthGiven && m_connection->response().entity.contentLength.get(length) &&
      length > zazSoapReplyLimit())
    zazThrowSerialization(zazSoapTooLargeText(length));
  m_responseStream = in;
  m_state = kReading;
  return in;
}

bool zazHTTPChannel::close() {
  delete m_requestBuffer;
  m_requestBuffer = nullptr;
  delete m_connection;
  m_connection = nullptr;
  m_responseStream = nullptr;
  m_state = kClosed;
  return true;
}

bool zazHTTPChannel::abort() {
  m_state = kAborted;
  return true;
}
