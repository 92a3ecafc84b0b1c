// MIME part headers with parameters, multipart output and input streams,
// and random boundaries: the layer under the content loader's multipart
// transfers.
#pragma once

#include <cstdint>
#include <string>

#include "basictk/baselib/ds.h"
#include "basictk/baselib/ds_stringpair.h"
#include "basictk/baselib/ziz_mimebuf.h"
#include "basictk/baselib/ziz_stream.h"
#include "basictk/baselib/ziz_string.h"

// Limits on headers read from input.
constexpr int kMimeMaxHeaderLine = 8192;
constexpr int kMimeMaxHeaders = 128;

// One header: name, value and its parameters (owned, null when none).
struct MimeHeader {
  zizCSBuf name;
  zizCSBuf value;
  dsStringPairMap* params = nullptr;
};

// Headers in order of insertion.
class MimeHeaderList {
 public:
  MimeHeaderList();
  ~MimeHeaderList();  // clear
  MimeHeaderList(const MimeHeaderList&) = delete;
  MimeHeaderList& operator=(const MimeHeaderList&) = delete;

  // Appends a header; the list takes the parameter map.
  void add(const char* name, const char* value, dsStringPairMap* params);
  // The value of the first header whose name equals the given one, both in
  // lower case; null when none.
  const zizCSBuf* valueOf(const char* name) const;
  // The parameters of the first header of exactly that name, or null.
  dsStringPairMap* paramsOf(const char* name) const;
  // Adds the header of one "name: value; p=v; q=\"w\"" line; false (nothing
  // added) when the line has no ":".
  bool parseLine(const char* line);
  // Reads lines (up to LF, a trailing CR dropped) until one does not parse,
  // such as the empty line that ends a header block; true when the list
  // then holds at least one header. A line beyond kMimeMaxHeaderLine or
  // more than kMimeMaxHeaders headers end the reading with false.
  bool readFrom(zizIStream& in);
  // name ": " value, "; " name "=\"" value "\"" per parameter, CR LF.
  void writeTo(zizOStream& out) const;
  std::string text() const;
  void clear();

  int count() const { return m_entries.count(); }
  const MimeHeader& at(int i) const { return *static_cast<MimeHeader**>(m_entries.at(i))[0]; }
  MimeHeader& entry(int i) { return *static_cast<MimeHeader**>(m_entries.at(i))[0]; }

 private:
  dsArray m_entries;  // of MimeHeader*
};

// 40 characters from "A-Za-z0-9'()+,./:=?", drawn from the system's random
// source: two calls never give the same text.
zizCSBuf mime_random_boundary();

// Writes a multipart body: top headers once, then parts strictly one after
// another (beginPart, the body through this stream, endPart), the last
// endPart given last = true.
class MultipartOutputStream : public zizOStream {
 public:
  MultipartOutputStream() = default;
  ~MultipartOutputStream() override;

  // The raw stream must outlive this one. A null boundary: a random one.
  void open(zizOStream* raw, const char* boundary);
  const zizCSBuf& boundary() const { return m_boundary; }
  // Headers of the whole message, written before the first part; a
  // "content-type" header gets a "boundary" parameter unless it has one
  // (in any case). The list is not owned.
  void setTopHeaders(MimeHeaderList* headers) { m_topHeaders = headers; }

  // CR LF "--" boundary CR LF, the part headers (plus
  // "content-transfer-encoding: BASE64" when base64), CR LF; the body that
  // follows is Base64-encoded when asked. False when the raw stream failed.
  bool beginPart(MimeHeaderList* headers, bool base64);
  // Ends the encoding and, for the last part, writes CR LF "--" boundary
  // "--" CR LF and flushes. False when the raw stream failed.
  bool endPart(bool last);

 private:
  void toRaw();
  zizOStream* m_raw = nullptr;
  zizValueFormat* m_rawFormat = nullptr;
  zizCSBuf m_boundary;
  zizEncodedStreamBuf m_encoder;
  bool m_encoding = false;
  MimeHeaderList* m_topHeaders = nullptr;
  bool m_topWritten = false;
};

// Reads a multipart body one part at a time: after open (the preamble
// skipped) and after each nextPart the stream stands at the part's headers
// (MimeHeaderList::readFrom), then at its body, and ends at the part's end.
class MultipartInputStream : public zizIStream {
 public:
  MultipartInputStream() = default;

  // The raw stream must outlive this one. False when the body holds no part.
  bool open(zizIStream* raw, const char* boundary);
  // The rest of the current part is read through a Base64 decoder.
  void decodeBase64();
  // Skips what is left of the current part; false at the closing delimiter
  // or when the body ended before it.
  bool nextPart();
  bool truncated() const { return m_parts.truncated(); }
  bool skipping() const { return m_skipping; }

 private:
  void readPart();
  zizTextStreamBuf m_parts;
  zizEncodedStreamBuf m_decoder;
  bool m_skipping = false;
};
