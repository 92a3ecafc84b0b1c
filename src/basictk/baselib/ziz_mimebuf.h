// Filtering stream buffers layered over another stream buffer:
// zizTextStreamBuf delivers one body part of a MIME multipart body and ends
// at the part's boundary delimiter; zizEncodedStreamBuf writes what it is
// given as Base64 text and reads Base64 text back as bytes.
//
// Neither owns the buffer it is layered over; that buffer must outlive it.
#pragma once

#include <cstdint>
#include <streambuf>
#include <string>

#include "basictk/baselib/ziz_string.h"

class zizTextStreamBuf : public std::streambuf {
 public:
  zizTextStreamBuf() = default;
  ~zizTextStreamBuf() override = default;
  zizTextStreamBuf(const zizTextStreamBuf&) = delete;
  zizTextStreamBuf& operator=(const zizTextStreamBuf&) = delete;

  // Reads parts of the source separated by "--" boundary delimiters: the
  // first part may open with the delimiter itself, every later one is
  // ended by CR LF (or a bare LF), "--" and the boundary.
  void open(std::streambuf* source, const char* boundary);
  // After the current part (whatever of it was not read is skipped): true
  // and positioned after the delimiter's line when another part follows,
  // false at the closing delimiter ("--" after the boundary) or when the
  // source ended before it.
  bool nextPart();
  bool partEnded() const { return m_ended; }
  // The source ended before the closing delimiter.
  bool truncated() const { return m_truncated; }

 protected:
  int_type underflow() override;
  int_type overflow(int_type) override { return traits_type::eof(); }

 private:
  bool fill(size_t want);  // false when the source has no more
  void compact();
  // Where the delimiter starts at or after from, or npos; *sure false when a
  // delimiter might start at the returned place but more input is needed.
  size_t findDelimiter(size_t from, bool* sure);
  void endPart(size_t at);

  std::streambuf* m_source = nullptr;
  std::string m_boundary;  // "--" + boundary
  std::string m_data;      // bytes read from the source, from m_pos on unread
  size_t m_pos = 0;
  bool m_sourceEnded = false;
  bool m_ended = false;
  bool m_final = false;
  bool m_truncated = false;
  bool m_atStart = true;  // nothing of the body delivered yet
};

class zizEncodedStreamBuf : public std::streambuf {
 public:
  zizEncodedStreamBuf() = default;
  // Encodes what is still waiting (finish); the sink must still exist.
  ~zizEncodedStreamBuf() override;
  zizEncodedStreamBuf(const zizEncodedStreamBuf&) = delete;
  zizEncodedStreamBuf& operator=(const zizEncodedStreamBuf&) = delete;

  // Layers over the source or sink with chunks of k = (n - 1) / 3 + 1
  // groups: 3k raw bytes are written as 4k characters at a time.
  void open(std::streambuf* sourceOrSink, int chunkSize);
  // Writes every waiting byte, the last group padded with "=", and syncs
  // the sink. False when the sink refused.
  bool finish();
  // Bytes waiting to be encoded.
  int64_t pending() const { return pptr() - pbase(); }

 protected:
  int_type overflow(int_type c) override;  // eof: finish
  int_type underflow() override;
  // Writes the whole groups that are waiting; a partial group stays.
  int sync() override;

 private:
  bool encode(int64_t count);  // the first count waiting bytes
  std::streambuf* m_other = nullptr;
  int64_t m_groups = 0;
  std::string m_raw;      // put area: 3k bytes
  std::string m_encoded;  // 4k characters + terminator
  std::string m_decoded;  // get area
  std::string m_carry;    // characters of an unfinished group
  bool m_bad = false;
};
