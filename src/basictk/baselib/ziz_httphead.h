// HTTP/1.0 heads: the request line or status line and the four header
// groups (general, request or response, entity, extension), their wire
// text, and the reading of a received head.
//
// Each group knows the header names of its kind and keeps the few values the
// system uses; a recognised name that is not kept is accepted and dropped.
// Header names are compared in lower case. Nothing here throws.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "basictk/baselib/ziz_stream.h"
#include "basictk/baselib/ziz_string.h"
#include "basictk/baselib/ziz_time.h"

// Limits on a received head: longer lines or more lines fail the head.
constexpr int kHttpMaxHeadLine = 8192;
constexpr int kHttpMaxHeadLines = 128;

// The user agent every request sends.
extern const char kHttpUserAgent[];

// One optional value: set() assigns it and marks it present.
template <class T>
class HttpOptional {
 public:
  void set(const T& v) {
    m_value = v;
    m_present = true;
  }
  void clear() {
    m_value = T();
    m_present = false;
  }
  bool get(T& out) const {
    if (m_present) out = m_value;
    return m_present;
  }
  bool present() const { return m_present; }
  const T& value() const { return m_value; }

 private:
  T m_value{};
  bool m_present = false;
};

class HttpGeneralHeaders {
 public:
  void reset();
  // True when the (lower-case) name belongs to this group.
  bool parse(const zizCSBuf& name, const zizCSBuf& value);
  void appendTo(std::string& out) const;

  HttpOptional<zizTime> date;
  HttpOptional<zizCSBuf> pragma;
  HttpOptional<zizCSBuf> transferEncoding;
};

class HttpRequestHeaders {
 public:
  void reset();
  bool parse(const zizCSBuf& name, const zizCSBuf& value);
  void appendTo(std::string& out) const;

  void setAuthorization(const zizCSBuf& user, const zizCSBuf& password);
  void clearAuthorization();
  bool hasAuthorization() const { return m_authorization; }
  const zizCSBuf& user() const { return m_user; }
  const zizCSBuf& password() const { return m_password; }

  HttpOptional<zizCSBuf> host;
  HttpOptional<zizCSBuf> userAgent;

 private:
  zizCSBuf m_user, m_password;
  bool m_authorization = false;
};

class HttpResponseHeaders {
 public:
  void reset();
  bool parse(const zizCSBuf& name, const zizCSBuf& value);
  void appendTo(std::string& out) const;

  HttpOptional<zizCSBuf> location;
  HttpOptional<zizCSBuf> server;
  HttpOptional<zizCSBuf> realm;  // of a Basic challenge
};

class HttpEntityHeaders {
 public:
  void reset();
  // A content length that is negative or too large fails the header (and
  // with it the head): false with *bad set.
  bool parse(const zizCSBuf& name, const zizCSBuf& value, bool* bad = nullptr);
  void appendTo(std::string& out) const;

  HttpOptional<int64_t> contentLength;
  HttpOptional<zizCSBuf> contentType;
  HttpOptional<zizTime> lastModified;
};

// Headers no group knows, in order of arrival.
class HttpHeaderList {
 public:
  void append(const zizCSBuf& name, const zizCSBuf& value) { m_items.emplace_back(name, value); }
  void appendTo(std::string& out) const;
  void clear() { m_items.clear(); }
  int count() const { return static_cast<int>(m_items.size()); }
  const zizCSBuf& nameAt(int i) const { return m_items[static_cast<size_t>(i)].first; }
  const zizCSBuf& valueAt(int i) const { return m_items[static_cast<size_t>(i)].second; }
  // The value of the first header of that (lower-case) name, or null.
  const zizCSBuf* find(const char* name) const;

 private:
  std::vector<std::pair<zizCSBuf, zizCSBuf>> m_items;
};

// Splits "name: value": the name is the text before the first ":" in lower
// case, the value the rest without leading and trailing blanks and colons.
// False when the line does not hold two ":"-separated words.
bool http_split_header_line(const zizCSBuf& line, zizCSBuf& name, zizCSBuf& value);

class HttpRequest {
 public:
  HttpRequest();
  virtual ~HttpRequest() = default;

  // "METHOD PATH VERSION"; true when a version was found.
  virtual bool parseFirstLine(const zizCSBuf& line);
  // General, request, entity group in turn, else the extension list; false
  // only for a value the head must refuse.
  virtual bool parseHeader(const zizCSBuf& name, const zizCSBuf& value);
  virtual void reset();  // all groups emptied, the extension list cleared

  // The head as it goes on the wire: request line, the present headers of
  // each group in order, the extension headers, an empty line; CR LF after
  // every line.
  std::string headText() const;
  void writeTo(zizOStream& out) const;

  HttpGeneralHeaders general;
  HttpRequestHeaders request;
  HttpEntityHeaders entity;
  HttpHeaderList extensions;
  zizCSBuf method;
  zizCSBuf path;
  zizCSBuf version;
};

class HttpResponse {
 public:
  HttpResponse();
  virtual ~HttpResponse() = default;

  // version = word 0, status = word 1 (0 when not a number), reason = the
  // rest; true when the status is not 0.
  virtual bool parseStatusLine(const zizCSBuf& line);
  virtual bool parseHeader(const zizCSBuf& name, const zizCSBuf& value);
  virtual void reset();  // status 0, groups emptied, list cleared

  // Reads a whole head from the stream's input buffer: the status line and
  // header lines (each up to LF, without its CR) until an empty line. False
  // for a read that ends early, a status of 0, a line without two
  // ":"-separated words, a bad content length, or a head beyond the limits.
  bool readFrom(zizIStream& in);

  HttpGeneralHeaders general;
  HttpResponseHeaders response;
  HttpEntityHeaders entity;
  HttpHeaderList extensions;
  zizCSBuf version;
  int32_t status = 0;
  zizCSBuf reason;
  // The head carried a Content-Length (the connection reports 0 for a
  // length that was not sent).
  bool lengthGiven = false;
};
