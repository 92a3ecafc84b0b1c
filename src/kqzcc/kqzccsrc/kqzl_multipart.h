// Multipart/form-data bodies of the content loader: MultipartWriter writes
// named entries one after another onto an output stream; MultipartReader
// splits a response body into its entries, each with its names and its
// contents as a stream. Both stream their entries and hold none whole.
//
// Neither throws or prints: failures show in their results and stream
// states. A writer or reader belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <streambuf>

#include "basictk/baselib/ziz_mime.h"
#include "basictk/baselib/ziz_mimebuf.h"
#include "basictk/baselib/ziz_stream.h"
#include "basictk/baselib/ziz_string.h"

class HttpConnection;

// A new boundary for one body: 27 "-" and then random letters and digits,
// so that no file can be made to hold it by chance, and so that it stands
// in a Content-Type parameter without quotes (no character there needs
// them).
zizCSBuf mpNewBoundary();

// Sets the request's Content-Type to "multipart/form-data;boundary=" and the
// boundary.
void mpSetFormDataContentType(HttpConnection* connection, const char* boundary);

// Writes entries: beginEntry, then the contents through this stream, and
// so on; close writes the closing delimiter.
class MultipartWriter : public zizOStream {
 public:
  // The output must outlive the writer.
  MultipartWriter(zizOStream* output, const char* boundary);
  // close(), so an open entry gets its closing delimiter.
  ~MultipartWriter() override;
  MultipartWriter(const MultipartWriter&) = delete;
  MultipartWriter& operator=(const MultipartWriter&) = delete;

  // Ends an open entry (no delimiter yet: the next one separates) and
  // begins the next: CR LF "--" boundary CR LF, the "content-disposition:
  // form-data" header with the filename (unless null) and name parameters,
  // CR LF. False when the writer has failed, when the output fails (the
  // writer has failed then), and for a name or file name holding CR, LF or
  // a double quote (nothing is written).
  [[nodiscard]] bool beginEntry(const char* name, const char* fileName);
  // Flushes and writes CR LF "--" boundary "--" CR LF once, when an entry
  // is open and the writer has not failed; false otherwise.
  [[nodiscard]] bool close();
  // The stream of the current entry's contents: the writer itself.
  zizOStream* entryStream() { return this; }
  bool ok() const { return m_output->good() && good(); }
  // Entries begun, or -1 once the writer has failed.
  int32_t entryCount() const { return m_entryCount; }
  const zizCSBuf& boundary() const { return m_boundary; }

 private:
  // The 4096-byte buffer in front of the output.
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(zizOStream* output);
    bool flushOut();

   protected:
    int_type overflow(int_type c) override;
    int sync() override { return flushOut() ? 0 : -1; }
    std::streamsize xsputn(const char* s, std::streamsize n) override;

   private:
    zizOStream* m_output;
    char m_data[4096];
  };
  bool flushEntry();
  void writeRaw(const char* text);

  zizOStream* m_output;
  Buffer m_buffer;
  zizCSBuf m_boundary;
  int32_t m_entryCount = 0;
  bool m_entryOpen = false;
};

// Reads entries: next() moves to the following entry and reads its headers;
// the contents are then read through entryStream() or copyEntry().
class MultipartReader {
 public:
  // input: the response body (not owned; it must outlive the reader). A
  // null or empty boundary makes the reader unusable.
  MultipartReader(zizIStream* input, const char* boundary);
  // Drains and closes the current entry.
  ~MultipartReader();
  MultipartReader(const MultipartReader&) = delete;
  MultipartReader& operator=(const MultipartReader&) = delete;

  // The next entry: header names are matched in any case, parameter names
  // exactly. False at the closing delimiter, at the end of the input,
  // for an entry without header lines, for headers beyond the base
  // library's limits, and for a bad stream; the reader is finished then and
  // every later next() answers false.
  [[nodiscard]] bool next();
  // Reads and drops what is left of the current entry.
  void closeEntry();
  // Copies the rest of the current entry to the output in 1024-byte pieces.
  // False without an open entry, when the output fails, and when the input
  // ended before the entry's delimiter (a cut body).
  [[nodiscard]] bool copyEntry(zizOStream& output);
  // The current entry's contents (base64-decoded when its
  // content-transfer-encoding is "BASE64"), or null without an open entry.
  zizIStream* entryStream() { return m_entryOpen ? &m_entry : nullptr; }
  // True when the current entry's contents ended at a delimiter rather
  // than at the end of the input.
  bool entryComplete() const { return !m_parts.truncated(); }
  bool ok() const { return m_input && m_input->good(); }
  bool entryOpen() const { return m_entryOpen; }
  bool isNotReady() const { return m_position != 0; }
  // The texts of the current entry, or null when empty, without an open
  // entry, or when the reader cannot be used.
  const char* entryName() const { return text(m_name); }
  const char* entryFileName() const { return text(m_fileName); }
  const char* entryContentType() const { return text(m_contentType); }

 private:
  const char* text(const zizCSBuf& t) const;
  void finish() { m_position = -1; }
  void attachEntry(std::streambuf* contents);

  zizIStream* m_input;
  zizTextStreamBuf m_parts;
  zizEncodedStreamBuf m_decoder;
  zizIStream m_entry;
  int32_t m_position = 0;  // 0 ready, -1 finished, -2 unusable
  bool m_entryOpen = false;
  zizCSBuf m_name, m_fileName, m_contentType;
};

// A reader over the response body of the connection, with the boundary of
// its Content-Type ("content-type: " and the value read as a header line).
MultipartReader* mpOpenResponseReader(HttpConnection* connection);
// A writer over the output with the boundary.
MultipartWriter* mpOpenWriter(zizOStream* output, const char* boundary);
