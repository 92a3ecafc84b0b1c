// The channel through which the SOAP client sends a call and receives the
// reply, and the process-wide factory that makes channels.
//
// endOutput answers 0 when the call was sent, 1 when it failed (the status
// and reason tell why) and 2 when the server asked for authentication and
// new credentials were obtained: the caller then closes the channel and
// sends the whole call again. Failures are zazXMLSerializationException*.
#pragma once

#include "zaz/cipstd/xstring.h"

class zizIStream;
class zizOStream;

class zazHTTPBinding {
 public:
  virtual ~zazHTTPBinding() = default;
  // Only in a new channel; false otherwise (the first URL stays).
  virtual bool setURL(const xstring& url) = 0;
  // The stream that receives the request.
  virtual zizOStream* beginOutput() = 0;
  virtual int endOutput() = 0;
  virtual int statusCode() = 0;
  virtual xstring reason() = 0;
  // The reply body.
  virtual zizIStream* beginInput() = 0;
  virtual bool close() = 0;
  virtual bool abort() = 0;
};

class zazHTTPBindingFactory {
 public:
  virtual ~zazHTTPBindingFactory() = default;
  // A new channel, owned by the caller.
  virtual zazHTTPBinding* create() = 0;
};

// A copy of the text without its trailing "/" and "\" characters.
xstring zazStripTrailingSlashes(const char* text);
