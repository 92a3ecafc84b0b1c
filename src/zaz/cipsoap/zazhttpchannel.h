// The SOAP HTTP channel: a call carried as an HTTP POST through an
// HttpConnection, and its factory zazHTTPCredentials, which holds the user
// name and password for the calls and an optional re-authenticator that is
// asked for new credentials after HTTP 401.
//
// Connections come from the connection source that the content-transfer
// layer installs at start-up (it knows the server's URL aliases, the
// transport and the stored credentials). Until one is installed every send
// fails with "Failed to open HTTP connection to " and the URL.
//
// States: new -> (setURL) ready -> (beginOutput) writing -> (endOutput)
// sent -> (beginInput) reading -> (close) closed -> (beginOutput) ...;
// abort only marks the channel. Failures are zazXMLSerializationException*
// and leave the state as it was.
#pragma once

#include <cstdint>

#include "zaz/cipsoap/zazhttpbinding.h"

class HttpConnection;
class zizMemoryStream;

// A new connection for the URL, owned by the caller; null when none can be
// made.
typedef HttpConnection* (*zazHttpConnectionSource)(const char* url);
void zazSetHttpConnectionSource(zazHttpConnectionSource source);
zazHttpConnectionSource zazHttpConnectionSourceInstalled();

// Asked after HTTP 401 to fill in new credentials (for example from the
// user); the answer is not used, only whether a user name came back.
class zazHTTPReauthenticator {
 public:
  virtual ~zazHTTPReauthenticator() = default;
  virtual bool reauthenticate(xstring& user, xstring& password) = 0;
};

class zazHTTPCredentials;

class zazHTTPChannel : public zazHTTPBinding {
 public:
  enum State { kNew, kReady, kWriting, kSent, kReading, kClosed, kAborted };

  zazHTTPChannel(zazHTTPCredentials* owner, int32_t value);
  ~zazHTTPChannel() override;

  bool setURL(const xstring& url) override;
  zizOStream* beginOutput() override;
  int endOutput() override;
  int statusCode() override;
  xstring reason() override;
  zizIStream* beginInput() override;
  bool close() override;
  bool abort() override;

  State state() const { return m_state; }
  int32_t value() const { return m_value; }
  const xstring& user() const { return m_user; }

 private:
  zazHTTPCredentials* m_owner;
  int32_t m_value;
  xstring m_url, m_user, m_password;
  HttpConnection* m_connection = nullptr;
  zizMemoryStream* m_requestBuffer = nullptr;
  zizIStream* m_responseStream = nullptr;
  State m_state = kNew;
};

class zazHTTPCredentials : public zazHTTPBindingFactory {
 public:
  explicit zazHTTPCredentials(int32_t value) : m_value(value) {}

  void set(const char* user, const char* password) {
    m_user = user;
    m_password = password;
  }
  // The multibyte texts of user and password.
  void texts(const char** user, const char** password) const {
    if (user) *user = m_user.narrowText();
    if (password) *password = m_password.narrowText();
  }
  void setReauthenticator(zazHTTPReauthenticator* r) { m_reauthenticator = r; }
  zazHTTPReauthenticator* reauthenticator() const { return m_reauthenticator; }
  const xstring& user() const { return m_user; }
  const xstring& password() const { return m_password; }
  int32_t value() const { return m_value; }

  zazHTTPBinding* create() override { return new zazHTTPChannel(this, m_value); }

 private:
  xstring m_user, m_password;
  zazHTTPReauthenticator* m_reauthenticator = nullptr;
  int32_t m_value;
};
