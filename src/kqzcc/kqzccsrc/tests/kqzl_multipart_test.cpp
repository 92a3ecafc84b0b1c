// Multipart bodies: the exact bytes the writer produces, what the reader
// accepts (line ends, encodings, names, cut and malformed bodies), and two
// independent readers and writers: Python's email parser reads our bodies,
// and bodies that curl -F sends read back through our reader.
#include "kqzcc/kqzccsrc/kqzl_multipart.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "basictk/baselib/tests/http_peer.h"
#include "kqzcc/kqzccsrc/tests/kqzl_test_streams.h"
#include "testsupport/scratch_dir.h"

namespace {

using kqzltest::StringIn;
using kqzltest::StringOut;

// The writer puts two more dashes in front of this text in every delimiter, so the bodies show it
// as "\r\n--" plus kB.
const char kB[] = "---------------------------11415352332517";

// Builds the one header line expected per entry, with the file name before the name. A null
// fileName leaves the parameter out, while " " is kept as a file name of one space. The blank line
// that ends the headers is not included; callers append "\r\n" themselves.
std::string header(const std::string& name, const char* fileName) {
  std::string h = "content-disposition: form-data; ";
  if (fileName) h += std::string("filename=\"") + fileName + "\"; ";
  return h + "name=\"" + name + "\"\r\n";
}

TEST(KqzlMultipartWriter, GoldenBytes) {
  StringOut out;
  {
    MultipartWriter w(&out.stream(), kB);
    // close() reports whether it wrote a closing delimiter. Before the first entry it has none to
    // write, and the comparison at the end would show a stray byte at the front of the output.
    EXPECT_FALSE(w.close()) << "nothing open: nothing written";
    ASSERT_TRUE(w.beginEntry("REQUEST", " "));
    w.entryStream()->write("<xml/>", 6);
    // This entry gets no contents before the next one begins. In the expected text its blank line
    // is therefore followed directly by the line end of the next delimiter.
    ASSERT_TRUE(w.beginEntry("/UG/a//b", " "));
    ASSERT_TRUE(w.beginEntry("/UG/a//c", nullptr));
    w.entryStream()->write("de", 2);
    EXPECT_EQ(w.entryCount(), 3);
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.close()) << "closed once";
  }
  std::string b = kB;
  // The CR LF before each delimiter belongs to the delimiter and not to the contents, so "<xml/>"
  // stays 6 bytes long. The first delimiter has it too, which makes the body start with a line
  // end.
  std::string want = "\r\n--" + b + "\r\n" + header("REQUEST", " ") + "\r\n<xml/>" + "\r\n--" + b + "\r\n" +
                     header("/UG/a//b", " ") + "\r\n" + "\r\n--" + b + "\r\n" + header("/UG/a//c", nullptr) +
                     "\r\nde" + "\r\n--" + b + "--\r\n";
  EXPECT_EQ(out.text(), want);
}

TEST(KqzlMultipartWriter, DestructorClosesAndEmptyWriterWritesNothing) {
  StringOut empty;
  { MultipartWriter w(&empty.stream(), kB); }
  // The writer has already been destroyed by its inner block, so anything its destructor wrote
  // would show here.
  EXPECT_EQ(empty.text(), "");
  StringOut one;
  {
    MultipartWriter w(&one.stream(), "B");
    EXPECT_TRUE(w.beginEntry("x", nullptr));
    w.entryStream()->writeText("1");
  }
  // No close() was called. The final "--B--" comes from the destructor, which is why the output is
  // compared only after the writer's scope has ended.
  EXPECT_EQ(one.text(), "\r\n--B\r\n" + header("x", nullptr) + "\r\n1\r\n--B--\r\n");
}

TEST(KqzlMultipartWriter, RefusesUnsafeNamesAndFailedOutput) {
  StringOut out;
  MultipartWriter w(&out.stream(), kB);
  // A quote would end the quoted parameter early, and a CR or LF would end the header line and let
  // the rest pass as a header of its own. A CR or LF alone is refused as well as the pair. The
  // loop tries each text once as entry name and once as file name.
  const char* bad[] = {"a\"b", "a\r\nContent-Type: x", "line\n", "cr\r"};
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(w.beginEntry(name, " "));
    EXPECT_FALSE(w.beginEntry("ok", name));
  }
  EXPECT_EQ(w.entryCount(), 0) << "a refused name leaves the writer usable";
  EXPECT_FALSE(w.close()) << "no entry was begun";
  EXPECT_EQ(out.text(), "");

  StringOut broken;
  // The stream is broken before the writer sees it. Failed output gives an entry count of -1,
  // which callers can tell apart from the 0 left behind by refused names, and here ok() turns
  // false as well.
  broken.stream().setState(kZizStateBroken);
  MultipartWriter f(&broken.stream(), kB);
  EXPECT_FALSE(f.beginEntry("a", nullptr));
  EXPECT_EQ(f.entryCount(), -1);
  EXPECT_FALSE(f.ok());
  EXPECT_FALSE(f.close());
}

TEST(KqzlMultipart, NewBoundariesDifferAndNeedNoQuotes) {
  zizCSBuf a = mpNewBoundary(), b = mpNewBoundary();
  EXPECT_FALSE(a.equals(b));
  std::string s = a.c_str();
  // 51 characters are 27 dashes followed by 24 letters or digits. With nothing else in it, the
  // boundary can stand unquoted in a Content-Type parameter.
  ASSERT_EQ(s.size(), 51u);
  EXPECT_EQ(s.substr(0, 27), std::string(27, '-'));
  for (char c : s.substr(27)) EXPECT_TRUE(isalnum(static_cast<unsigned char>(c))) << c;
}

// The entries a reader finds: "name|filename|type|contents" per entry, with
// "!" after the contents when copying failed.
std::string readAll(const std::string& body, const char* boundary) {
  StringIn in(body);
  MultipartReader r(&in.stream(), boundary);
  std::string out;
  while (r.next()) {
    StringOut contents;
    // Contents are copied before the accessors are read, so the name, file name and type must
    // still be available after the entry's data has been consumed.
    bool copied = r.copyEntry(contents.stream());
    // Accessors return null for a value the entry does not have. It is printed as "-", so a
    // missing value differs from an empty one.
    auto t = [](const char* s) { return std::string(s ? s : "-"); };
    out += t(r.entryName()) + "|" + t(r.entryFileName()) + "|" + t(r.entryContentType()) + "|" + contents.text() +
           (copied ? "" : "!") + "\n";
  }
  // Calling next() again after the end must neither restart nor fail, and no name may linger from
  // the last entry.
  EXPECT_FALSE(r.next()) << "finished for good";
  EXPECT_EQ(r.entryName(), nullptr);
  return out;
}

TEST(KqzlMultipartReader, AcceptedBodies) {
  struct Case {
    const char* name;
    std::string body;
    // The text readAll must return, with one "\n" added after each entry; "" means that no entry
    // was found.
    std::string entries;
  };
  // A line end before a delimiter is not part of the contents: "1\n2\n--B" gives "1\n2". Text
  // before the first delimiter and after the last is skipped. A name can come from the
  // disposition, the content type or the content id, and of name="n"; NAME=m the first is used.
  // Header names match in any case, but the encoding is decoded only when spelled BASE64.
  const Case kCases[] = {
      {"as the server writes it",
       "preamble\r\n--B\r\ncontent-disposition: form-data; name=\"/UG/a//b/FILE\"; filename=\"f\"\r\n"
       "content-type: application/octet-stream\r\n\r\nabc\r\n--B\r\ncontent-disposition: form-data; "
       "name=CONFLICTS\r\n\r\n<x/>\r\n--B--\r\nepilogue",
       "/UG/a//b/FILE|f|application/octet-stream|abc\nCONFLICTS|-|-|<x/>\n"},
      {"line feeds only", "--B\ncontent-disposition: form-data; name=\"a\"\n\n1\n2\n--B\nContent-Disposition: x; name=b\n\n3\n--B--\n",
       "a|-|-|1\n2\nb|-|-|3\n"},
      {"named by the content type, header names in any case",
       "--B\r\nCONTENT-TYPE: text/plain; name=\"n\"; NAME=m\r\n\r\nz\r\n--B--", "n|-|text/plain|z\n"},
      {"named by the content id", "--B\r\ncontent-id: <part7>\r\n\r\nz\r\n--B--", "<part7>|-|-|z\n"},
      {"BASE64 is decoded", "--B\r\ncontent-id: e\r\ncontent-transfer-encoding: BASE64\r\n\r\naGVsbG8=\r\n--B--",
       "e|-|-|hello\n"},
      {"base64 in lower case is not", "--B\r\ncontent-id: e\r\ncontent-transfer-encoding: base64\r\n\r\naGVsbG8=\r\n--B--",
       "e|-|-|aGVsbG8=\n"},
      {"a delimiter only after a line end", "--B\r\ncontent-id: a\r\n\r\nx--B y--B\r\n--B--", "a|-|-|x--B y--B\n"},
      {"an entry cut by the end of input is a failed copy", "--B\r\ncontent-id: a\r\n\r\nhalf of it", "a|-|-|half of it!\n"},
      {"no header line ends the body", "--B\r\n\r\nbody\r\n--B--", ""},
      {"no delimiter at all", "just text", ""},
      {"an empty body", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readAll(c.body, "B"), c.entries);
  }
}

TEST(KqzlMultipartReader, HeadersBeyondLimitsEndTheBody) {
  // Apart from the length of its one header line the entry is well formed, so only the limit
  // explains the empty result.
  std::string longLine = "--B\r\ncontent-id: " + std::string(kMimeMaxHeaderLine + 10, 'x') + "\r\n\r\nz\r\n--B--";
  EXPECT_EQ(readAll(longLine, "B"), "");
  std::string many = "--B\r\n";
  // The loop runs to kMimeMaxHeaders inclusive and so writes one header more than the limit. The
  // content-id that would name the entry comes after that, and the reader gives up instead of
  // returning an entry without its name.
  for (int i = 0; i <= kMimeMaxHeaders; ++i) many += "x-h" + std::to_string(i) + ": v\r\n";
  many += "content-id: a\r\n\r\nz\r\n--B--";
  EXPECT_EQ(readAll(many, "B"), "");
}

TEST(KqzlMultipartReader, WithoutBoundaryUnusable) {
  // The body holds a complete entry, so the refusals below come from the null boundary and not
  // from the input.
  StringIn in("--B\r\ncontent-id: a\r\n\r\nz\r\n--B--");
  MultipartReader r(&in.stream(), nullptr);
  EXPECT_TRUE(r.isNotReady());
  EXPECT_FALSE(r.next());
  EXPECT_EQ(r.entryStream(), nullptr);
  StringOut sink;
  EXPECT_FALSE(r.copyEntry(sink.stream()));
}

TEST(KqzlMultipartReader, WrittenBodiesReadBack) {
  // Contents that look like delimiters of other boundaries, and bytes of
  // every value.
  std::string binary;
  // 7 has no common factor with 256, so any 256 consecutive steps produce every byte value once;
  // 5000 bytes go through the cycle more than 19 times.
  for (int i = 0; i < 5000; ++i) binary += static_cast<char>(i * 7 % 256);
  // The tail looks like a delimiter but carries another boundary, so the reader has to hand it
  // back as contents. Its closing CR LF stands right before the real delimiter's CR LF, and only
  // the latter may be removed.
  binary += "\r\n--" + std::string(kB) + "-x\r\n";
  zizCSBuf boundary = mpNewBoundary();
  StringOut out;
  {
    MultipartWriter w(&out.stream(), boundary.c_str());
    EXPECT_TRUE(w.beginEntry("REQUEST", " "));
    w.entryStream()->write(binary.data(), static_cast<int64_t>(binary.size()));
    EXPECT_TRUE(w.beginEntry("empty", " "));
    EXPECT_TRUE(w.beginEntry("last", nullptr));
    w.entryStream()->writeText("\n");
  }
  // The entry "last" holds one line feed and readAll adds another, hence the two at the end. The
  // file name " " returns as a space, and the one given as null returns as "-".
  EXPECT_EQ(readAll(out.text(), boundary.c_str()), "REQUEST| |-|" + binary + "\nempty| |-|\nlast|-|-|\n\n");
}

TEST(KqzlMultipartOracle, PythonEmailParserReadsOurBodies) {
  zizCSBuf boundary = mpNewBoundary();
  std::string bytes(3000, '\0');
  // Python turns a lone CR into a line feed; every other byte value goes.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 256 == 13 ? 14 : i % 256);
  StringOut out;
  {
    MultipartWriter w(&out.stream(), boundary.c_str());
    EXPECT_TRUE(w.beginEntry("REQUEST", " "));
    w.entryStream()->writeText("<?xml version=\"1.0\"?>\n<a/>");
    EXPECT_TRUE(w.beginEntry("/UGS/doc//model.prt/DESCR", " "));
    w.entryStream()->writeText("answer-1\n");
    EXPECT_TRUE(w.beginEntry("/ND/doc//ND_MODEL_R09/FILE", " "));
    w.entryStream()->write(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  const testsupport::ScratchDir scratch("kqzlmp");
  const std::string& dir = scratch.path();
  std::string file = dir + "/body";
  // The parser needs a whole message, so the headers that announce the boundary are put in front.
  // The body's own leading CR LF then falls before the first delimiter, where it is preamble.
  kqzltest::writeFile(file, "Content-Type: multipart/form-data;boundary=" + std::string(boundary.c_str()) +
                                "\r\nMIME-Version: 1.0\r\n\r\n" + out.text());
  // The assertion fails on any defect the parser recorded, even if it could still split the parts.
  // The file name is printed with repr so that a single space is visible. Length and byte sum
  // stand in for the contents, which may be binary.
  std::string script =
      "import sys, email, email.policy\n"
      "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.HTTP)\n"
      "assert m.is_multipart() and not m.defects, m.defects\n"
      "for p in m.iter_parts():\n"
      "    d = p.get_payload(decode=True)\n"
      "    print(p.get_param('name', header='content-disposition'), repr(p.get_param('filename', header='content-disposition')), len(d), sum(d))\n";
  kqzltest::writeFile(dir + "/read.py", script);
  int status = 0;
  // Standard error is merged into the output so that a Python traceback appears in the failure
  // message below.
  std::string got = kqzltest::run("python3 " + dir + "/read.py " + file + " 2>&1", &status);
  EXPECT_EQ(status, 0) << got;
  // Bytes are added as unsigned char because Python sums them as 0 to 255; a signed char would
  // count 0xFF as -1.
  auto sum = [](const std::string& t) {
    long n = 0;
    for (unsigned char c : t) n += c;
    return std::to_string(n);
  };
  EXPECT_EQ(got, "REQUEST ' ' 26 " + sum("<?xml version=\"1.0\"?>\n<a/>") + "\n/UGS/doc//model.prt/DESCR ' ' 9 " +
                     sum("answer-1\n") + "\n/ND/doc//ND_MODEL_R09/FILE ' ' 3000 " + sum(bytes) + "\n");
}

TEST(KqzlMultipartOracle, CurlBodiesReadBack) {
  if (access("/usr/bin/curl", X_OK) != 0) GTEST_SKIP() << "no curl";
  httptest::HttpPeer peer("\"*\": {\"raw\": \"HTTP/1.0 200 OK\\r\\nContent-Length: 0\\r\\n\\r\\n\"}");
  ASSERT_TRUE(peer.ok());
  const testsupport::ScratchDir scratch("kqzlmp");
  const std::string& dir = scratch.path();
  std::string file = dir + "/data.bin";
  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 31) % 256);
  kqzltest::writeFile(file, bytes);
  int status = 0;
  // The empty Expect header stops curl from waiting for a 100 Continue reply before it sends a
  // large body. --form-string sends "<x/>" literally, whereas -F would take the leading "<" as an
  // order to read a file.
  kqzltest::run("curl -sS -o /dev/null -H 'Expect:' --form-string 'REQUEST=<x/>' -F 'item=@" + file + "' " + peer.url("/up"), &status);
  ASSERT_EQ(status, 0);
  std::string request = peer.request(0);
  size_t split = request.find("\r\n\r\n");
  ASSERT_NE(split, std::string::npos);
  std::string head = request.substr(0, split), body = request.substr(split + 4);
  size_t at = head.find("boundary=");
  ASSERT_NE(at, std::string::npos);
  // 9 is the length of "boundary=". The value runs to the end of its header line. If that is the
  // last line of head, find returns npos, the count becomes very large and substr stops at the end
  // of the text.
  std::string boundary = head.substr(at + 9, head.find("\r\n", at) - at - 9);
  // The file name without its directory and the content type are curl's own additions for the
  // uploaded file; the plain string field gets neither.
  EXPECT_EQ(readAll(body, boundary.c_str()),
            "REQUEST|-|-|<x/>\nitem|data.bin|application/octet-stream|" + bytes + "\n");
}

}  // namespace
