/*
 * Answers the file transfer requests of the loopback server: downloads, upload preparation,
 * uploads and the transaction that completes them. zomTransferAnswer picks the handler by method
 * and path; most routes have two, one that answers from fixture files and one that works on an
 * imitation database. With a database, uploaded bytes are first kept in a temporary folder under
 * tokens, and the later transaction turns those tokens back into files and hands them to the
 * database's uploader. That folder and the token counter are shared by all requests and guarded by
 * one lock; zomTransferEnd removes the folder.
 */
#include "transfer.h"

#include <dirent.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "basictk/baselib/ziz_fileops.h"
#include "basictk/baselib/ziz_stream.h"
#include "kqzctst/kqzctstsrc/kqzctst_loader.h"
#include "servertypes/jzvc/jzvc.h"
#include "servertypes/ozvupload/ozvupload.h"
#include "zaz/cipsoap/zazsoapcodec.h"
#include "zaz/cipsoap/zazxmlexception.h"

namespace {

// The content type, each part and the closing delimiter must all use this same text, or the client
// cannot split the reply.
constexpr const char kBoundary[] = "zomserver-transfer-7c1d";

// Fails only when the file does not open, and then leaves out as it was; an empty file counts as
// read.
bool readFile(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::stringstream s;
  s << f.rdbuf();
  out = s.str();
  return true;
}

// A file of the fixture folder; none without a fixture folder.
bool fixtureFile(const std::string& fixture, const std::string& name, std::string& out) {
  return !fixture.empty() && readFile(fixture + "/" + name, out);
}

// Replaces every mark, 6 characters at a time: with port 8080, "a:@PORT@/b" becomes "a:8080/b".
// The digits put in can never form a new mark, so the loop ends.
std::string withPort(std::string text, int port) {
  for (size_t at; (at = text.find("@PORT@")) != std::string::npos;) text.replace(at, 6, std::to_string(port));
  return text;
}

// A name without a folder part: fixture files only.
bool plainName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// The query is cut off first, so "/servlet/UploadInit?3" still ends with "/UploadInit". Without a
// '?' the whole path is compared.
bool endsWith(const std::string& path, const char* tail) {
  std::string p = path.substr(0, path.find('?'));
  size_t n = std::strlen(tail);
  return p.size() >= n && p.compare(p.size() - n, n, tail) == 0;
}

// The result is a standalone SOAP message, the same form that readValue takes apart.
std::string serialize(xobject* value) {
  zazSoapSerializer serializer;
  return serializer.serializeText(xanyFromObject(value));
}

// The leading line end belongs to the delimiter and closes the part before it, so nothing is added
// after the contents.
std::string part(const std::string& name, const std::string& contents) {
  return "\r\n--" + std::string(kBoundary) + "\r\ncontent-disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
         contents;
}

// Points into the body given to entries instead of copying from it, so it is of use only with that
// same body.
struct Entry {
  std::string name;
  size_t offset, size;  // of the contents in the body
};

// The entries of a multipart request body (boundary from the head).
std::vector<Entry> entries(const std::string& head, const std::string& body) {
  std::vector<Entry> out;
  size_t at = head.find("boundary=");
  if (at == std::string::npos) return out;
  // 9 is the length of "boundary=". When no line end follows, the count becomes very large and
  // substr cuts it at the end of the head.
  std::string b = head.substr(at + 9, head.find("\r\n", at) - at - 9);
  // Counting the line end as part of the delimiter keeps it out of the contents. It also means
  // that the first delimiter is found only after a line end, which is how part writes it.
  std::string delimiter = "\r\n--" + b;
  size_t pos = body.find(delimiter);
  while (pos != std::string::npos) {
    size_t start = pos + delimiter.size();
    // Two dashes straight after the boundary mark the end of the whole body.
    if (body.compare(start, 2, "--") == 0) break;
    size_t headers = body.find("\r\n\r\n", start);
    if (headers == std::string::npos) break;
    std::string h = body.substr(start, headers - start);
    // This text also occurs inside "filename=", where the character before it is 'e'; the loop
    // below moves on to a match that follows a space or a semicolon.
    size_t n = h.find("name=\"");
    std::string name;
    // The name parameter, not the filename one before it.
    while (n != std::string::npos && n > 0 && h[n - 1] != ' ' && h[n - 1] != ';') n = h.find("name=\"", n + 1);
    if (n != std::string::npos) name = h.substr(n + 6, h.find('"', n + 6) - n - 6);
    size_t next = body.find(delimiter, headers + 4);
    // An entry counts only when another delimiter follows it; a body that is cut short loses its
    // last entry.
    if (next == std::string::npos) break;
    // With the blank line found at 100 and the next delimiter at 150, the contents start at 104
    // and are 46 bytes long. An entry without a name is kept with an empty one, so positions in
    // the list still match the body.
    out.push_back({name, headers + 4, next - headers - 4});
    pos = next;
  }
  return out;
}

// Builds the reply from a script of lines "kind name rest". FILE adds the contents of the fixture
// file called rest, TEXT adds rest itself, and URLS adds rest with the port filled in; lines of
// another kind are skipped. Without a script the answer is 404.
void download(const std::string& fixture, int port, zomTransferReply& reply) {
  std::string script;
  if (!fixtureFile(fixture, "DownloadND.txt", script)) {
    reply.status = "404 Not Found";
    return;
  }
  std::istringstream lines(script);
  std::string body;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind, name, rest;
    words >> kind >> name;
    // Takes everything after the name, so the rest may contain spaces.
    std::getline(words >> std::ws, rest);
    if (kind == "FILE" && plainName(rest)) {
      std::string contents;
      fixtureFile(fixture, rest, contents);
      body += part(name, contents);
    } else if (kind == "TEXT") {
      body += part(name, rest);
    } else if (kind == "URLS") {
      body += part(name, withPort(rest, port) + "\n");
    }
  }
  reply.type = std::string("multipart/form-data; boundary=") + kBoundary;
  reply.body = body + "\r\n--" + kBoundary + "--\r\n";
}

// The value of type T a SOAP text holds, or null.
template <class T>
xptr<T> readValue(const std::string& text) {
  std::stringbuf buf(text);
  zizIStream in;
  zizStreamAttach(in, &buf, zizTextFormatBinary());
  zazSoapSerializer* s = zazSoapSerializer::acquire();
  xptr<T> out;
  // Failures are swallowed here and show only as a null result, which the callers answer with a
  // status.
  try {
    xany v = s->deserialize(in);
    xptr<xobject> value(v.kind() == 7 ? v.toObject() : nullptr);
    if (value) out = xptr<T>(T::_narrow(value.get()));
  } catch (zazXMLSerializationException* e) {
    delete e;
  } catch (xobject* e) {
    xrcptr held = xrcptr::adopting(e);
  }
  // Reached after success and after either handler, so the pooled serializer always goes back.
  zazSoapSerializer::releaseToPool(s);
  return out;
}

// An item path "/UG/name/sub/third" (prefix by kind, as the client writes
// it) split into its parts; false for any other text.
bool itemParts(const std::string& path, int32_t& kind, std::string& name, std::string& sub, std::string& third) {
  // The position in this list is the kind number handed to openItem and addFile, so the order must
  // not change.
  static const char* const kPrefixes[] = {"/UG/", "/UGS/", "/ND/", "/SC/"};
  for (int32_t k = 0; k < 4; ++k) {
    const size_t n = std::strlen(kPrefixes[k]);
    if (path.compare(0, n, kPrefixes[k]) != 0) continue;
    const size_t a = path.find('/', n), b = a == std::string::npos ? a : path.find('/', a + 1);
    // Exactly three parts are accepted. The middle one may be empty: "/UGS/a//c" gives kind 1,
    // name "a", an empty sub and third "c".
    if (b == std::string::npos || path.find('/', b + 1) != std::string::npos) return false;
    kind = k;
    name = path.substr(n, a - n);
    sub = path.substr(a + 1, b - a - 1);
    third = path.substr(b + 1);
    return true;
  }
  return false;
}

// The items of the request that the database's workspace documents (or,
// with an identifier table, the documents of those identifiers) hold, as
// FILE entries; items it lacks are left out, as a server leaves them.
void imitationDownload(jzvcTestDB* db, const std::string& body, zomTransferReply& reply) {
  // Here the whole body is the SOAP text of the request, not a multipart body.
  xptr<ozvupload::DownloadRequest> request = readValue<ozvupload::DownloadRequest>(body);
  if (!request) {
    reply.status = "400 Bad Request";
    return;
  }
  const xstring workspace = request->WSName();
  jzvcTestLoader loader(db, workspace.isNull() ? nullptr : workspace.narrowText());
  // The first argument is true when the request has no identifier table, which selects the
  // workspace's documents.
  jzvcldDownloader* down = loader.newDownloader(!request->IDTable(), xptr<stringseq>());
  if (!down) {
    reply.status = "500 Internal Server Error";
    return;
  }
  // The names have to be registered before the loop below begins any item. Pairs lacking a name or
  // an identifier are passed over.
  if (xptr<ozvupload::NameToIDTable> ids = request->IDTable()) {
    for (xint i = 0; i < ids->getarraysize(); ++i) {
      xptr<ozvupload::NameToIDCorrespondence> c = ids->get(i);
      if (c && !c->Name().isNull() && !c->ObjID().isNull())
        down->registerName(c->ObjID().narrowText(), c->Name().narrowText(), nullptr);
    }
  }
  std::string out;
  xptr<stringseq> items = request->Items();
  // A request without an item list gives a reply that holds only the closing delimiter.
  for (xint i = 0; items && i < items->count(); ++i) {
    const std::string path = items->get(i).narrowText();
    int32_t kind = 0;
    std::string name, sub, third;
    // Skipping is right here because no item has been begun; once beginItem succeeds, endItem
    // below must run, even if openItem finds nothing.
    if (!itemParts(path, kind, name, sub, third) || !down->beginItem(name.c_str(), sub.c_str())) continue;
    if (zizFileDevice* f = down->openItem(third.c_str(), kind, nullptr)) {
      std::string contents;
      char piece[65536];
      for (int64_t n; (n = f->read(piece, sizeof piece)) > 0;) contents.append(piece, static_cast<size_t>(n));
      f->close();
      delete f;
      // The entry name is the requested path plus "/FILE", the same ending that imitationTransact
      // accepts for contents sent to it.
      out += part(path + "/FILE", contents);
    }
    down->endItem();
  }
  loader.releaseDownloader(down);
  reply.type = std::string("multipart/form-data; boundary=") + kBoundary;
  reply.body = out + "\r\n--" + kBoundary + "--\r\n";
}

// Contents that Upload2 received for an imitation database, kept in a
// folder of their own until the transaction stores them; each answer line
// names its file ("U<n>").
struct Received {
  // Guards both members below, as requests may arrive on several connections at once.
  std::mutex lock;
  std::string folder;  // made on first use
  // Not reset by zomTransferEnd, so a token is not given out twice during one run.
  uint64_t next = 0;
};
// The object is made at the first call, and the language guarantees that this happens once even
// when threads arrive together.
Received& received() {
  static Received r;
  return r;
}

// A new file holding the bytes; its token, or "" when it cannot be written.
std::string keep(const char* bytes, size_t n) {
  Received& r = received();
  std::lock_guard<std::mutex> hold(r.lock);
  if (r.folder.empty()) {
    std::string pattern = zizTempFolder() + "/zomserver-received.XXXXXX";
    // mkdtemp writes the final name over the X characters in place. The folder is recorded only on
    // success, so after a failure the next call tries again.
    if (mkdtemp(pattern.data()) == nullptr) return std::string();
    r.folder = pattern;
  }
  const std::string token = "U" + std::to_string(r.next++);
  std::ofstream f(r.folder + "/" + token, std::ios::binary);
  f.write(bytes, static_cast<std::streamsize>(n));
  // Closing before the test makes a failure to write out the last buffered bytes count too.
  f.close();
  return f ? token : std::string();
}

// The file of a token the server gave, or "" for any other text.
std::string keptFile(const std::string& token) {
  // Only 'U' followed by digits passes, so "U12" is accepted while "U", "U1a" and "../U1" are not,
  // and no text from a request can name a path outside the folder. Whether the file exists is left
  // to the caller.
  if (token.size() < 2 || token[0] != 'U' || token.find_first_not_of("0123456789", 1) != std::string::npos)
    return std::string();
  Received& r = received();
  std::lock_guard<std::mutex> hold(r.lock);
  return r.folder.empty() ? std::string() : r.folder + "/" + token;
}

// Upload2 for an imitation database: each file is kept, and its answer line
// ends with the token the transaction names it by.
void imitationUpload2(const std::string& head, const std::string& body, zomTransferReply& reply) {
  std::vector<Entry> files = entries(head, body);
  // The leading request entry is no file and gets no answer line.
  if (!files.empty() && files[0].name == "REQUEST") files.erase(files.begin());
  reply.type = "text/plain";
  for (const Entry& e : files) {
    const std::string token = keep(body.data() + e.offset, e.size);
    if (token.empty()) {
      reply.status = "500 Internal Server Error";
      // Drops the lines already written, so the client does not get tokens for part of its files.
      reply.body.clear();
      return;
    }
    // A 12-byte entry "A" may give "A 12 U0". The token stands last because imitationTransact
    // takes what follows the final space, so spaces in the name do no harm.
    reply.body += e.name + " " + std::to_string(e.size) + " " + token + "\n";
  }
}

// UploadNDTransact for an imitation database: the items the request names
// (by their Upload2 answers, or as FILE entries) stored through the
// database's own uploader; its Result is the answer. A request that names
// an item the server does not hold is refused whole.
void imitationTransact(jzvcTestDB* db, const std::string& head, const std::string& body, zomTransferReply& reply) {
  const std::vector<Entry> all = entries(head, body);
  if (all.empty() || all[0].name != "REQUEST") {
    reply.status = "400 Bad Request";
    return;
  }
  xptr<ozvupload::UploadRequest> request =
      readValue<ozvupload::UploadRequest>(body.substr(all[0].offset, all[0].size));
  if (!request) {
    reply.status = "400 Bad Request";
    return;
  }
  struct Item {
    int32_t kind;
    std::string name, sub, third, file;
  };
  std::vector<Item> items;
  // Lists only what this request itself brought. If the request is refused these files are
  // deleted, while files from an earlier Upload2 stay.
  std::vector<std::string> made;  // FILE entries kept for the uploader
  bool good = true;
  for (size_t i = 1; good && i < all.size(); ++i) {
    const Entry& e = all[i];
    const size_t slash = e.name.rfind('/');
    const std::string tail = slash == std::string::npos ? std::string() : e.name.substr(slash + 1);
    Item item;
    // "/UG/a/b/c/DESCR" splits into the ending "DESCR" and the item path "/UG/a/b/c". A name
    // without a slash has an empty tail and fails before the path is looked at.
    good = (tail == "DESCR" || tail == "FILE") && itemParts(e.name.substr(0, slash), item.kind, item.name, item.sub, item.third);
    if (!good) break;
    if (tail == "DESCR") {
      std::string answer = body.substr(e.offset, e.size);
      while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
      // Without a space rfind gives npos, and adding 1 wraps it to 0, so the whole text is then
      // taken as the token.
      item.file = keptFile(answer.substr(answer.rfind(' ') + 1));
    } else {
      const std::string token = keep(body.data() + e.offset, e.size);
      item.file = token.empty() ? std::string() : keptFile(token);
      if (!item.file.empty()) made.push_back(item.file);
    }
    // keptFile only builds a path, so this is where a token whose file is not there gets noticed.
    // Nothing has reached the database yet.
    good = !item.file.empty() && ::access(item.file.c_str(), R_OK) == 0;
    items.push_back(item);
  }
  if (!good) {
    for (const std::string& f : made) ::unlink(f.c_str());
    reply.status = "400 Bad Request";
    return;
  }
  const xstring workspace = request->WSName();
  jzvcTestLoader loader(db, workspace.isNull() ? nullptr : workspace.narrowText());
  jzvcldUploader* up = loader.newUploader(request->NamingInstructions(), request->Resolutions());
  for (size_t i = 0; up && i < items.size(); ++i) {
    const Item& it = items[i];
    // One begun item per document: consecutive entries of one name and sub-name.
    if (i == 0 || it.name != items[i - 1].name || it.sub != items[i - 1].sub) {
      if (i > 0) up->endItem();
      up->beginItem(it.name.c_str(), it.sub.empty() ? nullptr : it.sub.c_str());
    }
    up->addFile(it.third.c_str(), it.kind, it.file.c_str());
  }
  xptr<jzvc::Result> result;
  if (up) {
    // The loop ends an item only when the next one begins, so the last one is ended here, before
    // run.
    if (!items.empty()) up->endItem();
    result = up->run();
    loader.releaseUploader(up);
  }
  // Stored: the kept contents are the database's now.
  for (const Item& it : items) ::unlink(it.file.c_str());
  if (!result) {
    reply.status = "500 Internal Server Error";
    return;
  }
  reply.type = "text/xml; charset=utf-8";
  reply.body = serialize(result.get());
}

void uploadInit(const std::string& fixture, int port, const std::string& path, zomTransferReply& reply) {
  // The count is the query's number ("?3" or "?fileno=3").
  size_t q = path.find('?');
  // Starts at the '?' so that digits in the path itself are not taken for the count; without a
  // digit the count is 0.
  if (q != std::string::npos) q = path.find_first_of("0123456789", q);
  int slots = q == std::string::npos ? 0 : std::atoi(path.c_str() + q);
  std::string scripted;
  // A scripted count wins over the one the client asked for.
  if (fixtureFile(fixture, "UploadInit.slots", scripted)) slots = std::atoi(scripted.c_str());
  std::string replica;
  if (!fixtureFile(fixture, "replica.txt", replica)) replica = "http://127.0.0.1:@PORT@/servlet/Upload2";
  while (!replica.empty() && (replica.back() == '\n' || replica.back() == '\r')) replica.pop_back();
  xptr<stringseq> ids(stringseq::create()), names(stringseq::create());
  // The upper limit bounds the size of the reply whatever number was asked for. Both lists grow
  // together, so S0 belongs to F0.
  for (int i = 0; i < slots && i < 100000; ++i) {
    ids->append(xstring(("S" + std::to_string(i)).c_str()));
    names->append(xstring(("F" + std::to_string(i)).c_str()));
  }
  xptr<ozvupload::XMLCacheDescriptor> d(new ozvupload::XMLCacheDescriptor_i(
      withPort(replica, port).c_str(), "master", "vault", "folder", ids, names));
  reply.type = "text/xml; charset=utf-8";
  reply.body = serialize(d.get());
}

void upload2(const std::string& fixture, const std::string& head, const std::string& body, zomTransferReply& reply) {
  std::vector<Entry> files = entries(head, body);
  if (!files.empty() && files[0].name == "REQUEST") files.erase(files.begin());
  std::string scripted;
  size_t lines = files.size();
  // The script may ask for fewer or more lines than there are files: with two files and a count of
  // 3, the third line reads "extra".
  if (fixtureFile(fixture, "Upload2.lines", scripted)) lines = static_cast<size_t>(std::atoi(scripted.c_str()));
  reply.type = "text/plain";
  for (size_t i = 0; i < lines; ++i)
    reply.body += (i < files.size() ? files[i].name + " " + std::to_string(files[i].size) : "extra") + "\n";
}

void transact(const std::string& fixture, const std::string& head, const std::string& body, zomTransferReply& reply) {
  reply.type = "text/xml; charset=utf-8";
  // The fixture's text is sent as it stands, without being parsed, so a test can send any answer
  // it likes.
  if (fixtureFile(fixture, "UploadNDTransact.xml", reply.body)) return;
  std::vector<Entry> all = entries(head, body);
  // The first entry is taken to be the request and not counted: four entries give 3, an empty body
  // gives 0.
  int count = static_cast<int>(all.size()) - (all.empty() ? 0 : 1);
  xptr<jzvc::Result> r(new jzvc::Result_i(count, xptr<jzvc::SeqDXRDocInfo>(), xptr<jzvc::SeqConflict>()));
  reply.body = serialize(r.get());
}

}  // namespace

// The return value says whether the path is a transfer route, not whether the transfer worked; a
// failure is told by reply.status with true returned. A null imitation selects the fixture
// handlers.
bool zomTransferAnswer(const std::string& fixture, int port, jzvcTestDB* imitation, const std::string& method,
                       const std::string& path, const std::string& head, const std::string& body,
                       zomTransferReply& reply) {
  size_t files = path.find("/files/");
  if (method == "GET" && files != std::string::npos) {
    // 7 is the length of "/files/". The rest of the path must be a plain name, so a further slash
    // gives 404.
    std::string name = path.substr(files + 7);
    if (!plainName(name) || !fixtureFile(fixture, name, reply.body)) reply.status = "404 Not Found";
    reply.type = "application/octet-stream";
    return true;
  }
  if (method == "POST" && (endsWith(path, "/DownloadND") || endsWith(path, ".DownloadND/download"))) {
    if (imitation)
      imitationDownload(imitation, body, reply);
    else
      download(fixture, port, reply);
    return true;
  }
  // The plain routes and those of the server's own URL table.
  if (method == "GET" && (endsWith(path, "/UploadInit") || endsWith(path, ".UploadInit/getCacheDescriptor"))) {
    // This route has no database variant: the fixture's slot count and replica address apply with
    // an imitation database too.
    uploadInit(fixture, port, path, reply);
    return true;
  }
  if (method == "POST" && endsWith(path, "/Upload2")) {
    if (imitation)
      imitationUpload2(head, body, reply);
    else
      upload2(fixture, head, body, reply);
    return true;
  }
  if (method == "POST" && (endsWith(path, "/UploadNDTransact") || endsWith(path, ".UploadNDTransact/upload"))) {
    if (imitation)
      imitationTransact(imitation, head, body, reply);
    else
      transact(fixture, head, body, reply);
    return true;
  }
  return false;
}

// Call it when no request is running, since the paths from keptFile are used after the lock has
// been released. Calling it again, or without any upload, does nothing.
void zomTransferEnd() {
  Received& r = received();
  std::lock_guard<std::mutex> hold(r.lock);
  if (r.folder.empty()) return;
  if (DIR* d = ::opendir(r.folder.c_str())) {
    // Skipping names that begin with a dot leaves out the folder's own two entries. Kept files
    // begin with 'U', so they are all removed, and rmdir needs the folder empty.
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ::unlink((r.folder + "/" + e->d_name).c_str());
    ::closedir(d);
  }
  ::rmdir(r.folder.c_str());
  // Lets a later keep make a new folder instead of writing into the removed one.
  r.folder.clear();
}
