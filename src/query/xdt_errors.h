// The exceptions of the document queries, and the translation of a raised
// server error into one of them.
//
// All are thrown by value and caught by type. Only XDTInternalError is a
// public XDTException: a handler for XDTException receives it (and the base
// itself) but none of the other five, which callers catch by their own type
// or with a catch-all. Each holds one message text; copies share it.
#pragma once

#include "basictk/baselib/ziz_string.h"

class xobject;

class XDTException {
 public:
  explicit XDTException(const zizCSBuf& message) : m_message(message) {}
  const zizCSBuf& message() const { return m_message; }

 private:
  zizCSBuf m_message;
};

// Any server failure but the three named below, or a raised typed object
// that is no server configuration error.
class XDTInternalError : public XDTException {
 public:
  explicit XDTInternalError(const zizCSBuf& message) : XDTException(message) {}
};

#define XDT_PRIVATE_EXCEPTION(Name)                               \
  class Name : private XDTException {                             \
   public:                                                        \
    explicit Name(const zizCSBuf& message) : XDTException(message) {} \
    using XDTException::message;                                  \
  };

XDT_PRIVATE_EXCEPTION(XDTPartNotFound)                 // "PART_NOT_FOUND"
XDT_PRIVATE_EXCEPTION(XDTDocNotFound)                  // "DOC_NOT_FOUND", or a missing workspace document
XDT_PRIVATE_EXCEPTION(XDTWorkspaceNotFound)            // "NO_SUCH_WORKSPACE"
XDT_PRIVATE_EXCEPTION(XDTClientConnectorReaderFailed)  // reading a local model failed
XDT_PRIVATE_EXCEPTION(XDTClientConnectorUninitalized)  // the query needs a connector and has none
#undef XDT_PRIVATE_EXCEPTION

// The handler body of every query operation that calls the server: takes
// over the raised object's hold (released before the throw), writes its
// console lines on standard output and throws the matching exception.
// A jzvcconfig::XJZVConfig gives "XJZVConfig Exception (code=CODE" and
// "): CODE" (or "XJZVConfig Exception UNKNOWN code" for a null code), then
// XDTPartNotFound, XDTDocNotFound or XDTWorkspaceNotFound for the codes
// "PART_NOT_FOUND", "DOC_NOT_FOUND", "NO_SUCH_WORKSPACE" (exact case), else
// XDTInternalError, all with the localized message. Any other object gives
// "ZAZ exception: TYPE" and XDTInternalError carrying its type name ("nil"
// for none).
[[noreturn]] void xdtTranslateServerError(xobject* raised);
