/*
 * Supplies what the HTTP transfers of one loader share: requests, local files, XML conversion and
 * the recording of failures. Transfers made here stay in the loader's lists until they are
 * released, and releasing the last one empties the temporary directory. Contents move through
 * copyStream, and a file opened by openLocal ends in commitLocal or dropLocal. Failed steps report
 * through addConflict and return false or null, so callers test the result and find the reason in
 * the sequence. One mutex guards the temporary name counter and the conflict index; it is not
 * recursive, so code holding it must not call addConflict or nextTempName.
 */
#include "kqzcc/kqzccsrc/kqzl_loader_http.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "basictk/baselib/ds_stringpair.h"
#include "basictk/baselib/ziz_http.h"
#include "basictk/baselib/ziz_path.h"
#include "basictk/baselib/ziz_reason.h"
#include "kqzcc/kqzccsrc/kqzcc_codes.h"
#include "kqzcc/kqzccsrc/kqzl_cachedir.h"
#include "zaz/cipsoap/zazsoapcodec.h"
#include "zaz/cipsoap/zazxmlexception.h"
#include "zaz/cipstd/xany.h"

namespace {

// The key of each row is the spelling of the identifier in JZVCLD_LOADER_CODES, made by #code, so
// renaming a code there also changes the key it is looked up by.
const struct {
  const char* code;
  const char* message;
} kMessages[] = {
#define JZVCLD_MESSAGE_ROW(code, message) {#code, message},
    JZVCLD_LOADER_CODES(JZVCLD_MESSAGE_ROW)
#undef JZVCLD_MESSAGE_ROW
};

// Built once, on first use from any thread; destroyed at process exit.
const dsStringPairMap& messageTable() {
  // The rows are filled in by a constructor so that the table can be const and the initialization
  // of the local static covers the filling too; no thread sees a half-filled table.
  struct Table : dsStringPairMap {
    Table() {
      for (const auto& m : kMessages) set(zizCSBuf(m.code), zizCSBuf(m.message));
    }
  };
  static const Table table;
  return table;
}

// Creates missing parents first. With only "/a" present, "/a/b/c" recurses to "/a/b", then to
// "/a", which stat finds, and the two mkdir calls follow on the way back. The test slash > 0 ends
// the recursion below the root. EEXIST counts as success because another process may create the
// directory between stat and mkdir, and because a path ending in "/" was already made by the inner
// call.
bool makeDirs(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !makeDirs(path.substr(0, slash))) return false;
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

// A code that is not in the table gives null rather than an empty text, which lets a caller tell
// the two apart.
const char* jzvcld_table_message(const char* code) {
  if (!code) return nullptr;
  const dsStringPairMap& t = messageTable();
  return t.find(zizCSBuf(code)) ? t.lookup(code).c_str() : nullptr;
}

std::string jzvcld_display_url(const char* url) {
  std::string u = url ? url : "";
  size_t scheme = u.find("://");
  size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  size_t end = u.find_first_of("/?#", start);
  size_t at = u.rfind('@', end == std::string::npos ? std::string::npos : end);
  if (at != std::string::npos && at >= start) u.erase(start, at + 1 - start);
  return u;
}

xstring jzvcld_int_text(int32_t number) {
  xstring s;
  s.format("%d", number);
  return s;
}

// Absent parts still get their slash, so positions stay fixed: kind 2 with name "a", no subName
// and thirdName "c" gives "/ND/a//c". The range check must precede the use of kind as an index.
std::string jzvcld_item_path(int32_t kind, const char* name, const char* subName, const char* thirdName) {
  static const char* const kPrefixes[] = {"/UG", "/UGS", "/ND", "/SC"};
  if (kind < 0 || kind > 3) return std::string();
  return std::string(kPrefixes[kind]) + "/" + (name ? name : "") + "/" + (subName ? subName : "") + "/" +
         (thirdName ? thirdName : "");
}

// The caller owns the returned loader. The loader does not delete source, which must outlive its
// requests. Null strings are stored as empty ones, and a maxCollectionSize below 1 becomes 1.
jzvcldLoader* jzvcld_create_loader(KQZLConnectionSource* source, const char* uploadInitUrl,
                                   const char* uploadTransactUrl, const char* downloadUrl,
                                   const char* workspaceName, int32_t attempts, int32_t threads,
                                   int32_t maxCollectionSize, const char* tempDirectory) {
  return new jzvcldHttpLoader(source, uploadInitUrl, uploadTransactUrl, downloadUrl, workspaceName, attempts,
                              threads, maxCollectionSize, tempDirectory);
}

bool jzvcld_holds_slash(const char* part) { return part && std::strchr(part, '/'); }

// The flag any separates an empty line (true, out empty) from the end of the input (false), and a
// last line without LF still counts. The CR of a CR LF end counts towards the limit: 8192 bytes
// and LF pass, 8192 bytes and CR LF do not. After an overlong line the rest of it is still in the
// stream, so reading on would start in its middle.
bool jzvcld_read_line(zizIStream* in, std::string& out) {
  out.clear();
  char c;
  bool any = false;
  while (in && in->read(&c, 1) == 1) {
    any = true;
    if (c == '\n') break;
    if (static_cast<int64_t>(out.size()) >= kJzvcldMaxLine) return false;
    out += c;
  }
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return any;
}

bool jzvcldCurrentItem::begin(jzvcldHttpLoader* loader, jzvc::SeqConflict* conflicts, const char* name,
                              const char* subName, bool replace) {
  if (m_set && !replace) return false;
  // The names are checked before anything is stored, so a refused call leaves the earlier item
  // current, even with replace set.
  if (jzvcld_holds_slash(name) || jzvcld_holds_slash(subName)) {
    loader->addConflict(conflicts, kqzcc::JZVCLD_WRONG_DATA, nullptr);
    return false;
  }
  m_name = name ? name : "";
  m_subName = subName ? subName : "";
  m_set = true;
  return true;
}

bool jzvcldCurrentItem::end() {
  if (!m_set) return false;
  m_set = false;
  m_name.clear();
  m_subName.clear();
  return true;
}

// ---- The loader ----

jzvcldHttpLoader::jzvcldHttpLoader(KQZLConnectionSource* source, const char* uploadInitUrl,
                                   const char* uploadTransactUrl, const char* downloadUrl,
                                   const char* workspaceName, int32_t attempts, int32_t threads,
                                   int32_t maxCollectionSize, const char* tempDirectory)
    : m_source(source),
      m_uploadInitUrl(uploadInitUrl ? uploadInitUrl : ""),
      m_uploadTransactUrl(uploadTransactUrl ? uploadTransactUrl : ""),
      m_downloadUrl(downloadUrl ? downloadUrl : ""),
      m_workspaceName(workspaceName ? workspaceName : ""),
      m_tempDirectory(tempDirectory ? tempDirectory : ""),
      m_attempts(attempts),
      m_threads(threads),
      m_maxCollectionSize(std::max(maxCollectionSize, 1)) {}

// Deletes the transfers nobody released. This happens in the destructor body, while the loader's
// members still exist, because the transfers were given a pointer to this loader.
jzvcldHttpLoader::~jzvcldHttpLoader() {
  for (jzvcldDownloader* d : m_downloaders) delete d;
  for (jzvcldUploader* u : m_uploaders) delete u;
}

// The loader keeps ownership: the caller gives the pointer back through releaseDownloader and must
// not delete it. Without a temporary directory no transfer is made, so setTempDirectory has to
// come first if the constructor got none.
jzvcldDownloader* jzvcldHttpLoader::newDownloader(bool byWorkspace, xptr<stringseq> preferredLocations) {
  if (m_tempDirectory.empty()) return nullptr;
  jzvcldDownloader* d = jzvcld_new_http_downloader(this, byWorkspace, preferredLocations);
  m_downloaders.push_back(d);
  return d;
}

void jzvcldHttpLoader::releaseDownloader(jzvcldDownloader* downloader) {
  // A pointer that is not in the list, such as one already released, is ignored instead of being
  // deleted again.
  auto at = std::find(m_downloaders.begin(), m_downloaders.end(), downloader);
  if (at == m_downloaders.end()) return;
  m_downloaders.erase(at);
  delete downloader;
  // Runs after the delete, since a sequence still referenced by the transfer would have a count
  // above 1 and its index entry would stay.
  dropUnusedIndexes();
  emptyTempDirectoryIfUnused();
}

jzvcldUploader* jzvcldHttpLoader::newUploader(xptr<jzvc::DictDocNamingInstruction> namingInstructions,
                                              xptr<jzvc::SeqResolution> resolutions) {
  if (m_tempDirectory.empty()) return nullptr;
  jzvcldUploader* u = jzvcld_new_http_uploader(this, namingInstructions, resolutions);
  m_uploaders.push_back(u);
  return u;
}

void jzvcldHttpLoader::releaseUploader(jzvcldUploader* uploader) {
  auto at = std::find(m_uploaders.begin(), m_uploaders.end(), uploader);
  if (at == m_uploaders.end()) return;
  m_uploaders.erase(at);
  delete uploader;
  dropUnusedIndexes();
  emptyTempDirectoryIfUnused();
}

xstring jzvcldHttpLoader::tempDirectory() { return xstring(m_tempDirectory.c_str()); }

// Only the first non-empty path takes effect; later calls change nothing, so the directory cannot
// move while files are in it.
void jzvcldHttpLoader::setTempDirectory(const char* path) {
  if (m_tempDirectory.empty() && path) m_tempDirectory = path;
}

void jzvcldHttpLoader::emptyTempDirectoryIfUnused() {
  std::lock_guard<std::mutex> hold(m_lock);
  // m_tempCounter is -2 before the directory is made, -1 when it is made and no name has been
  // given out since, and otherwise the last number tried. A negative value therefore means there
  // is nothing to remove.
  if (!m_downloaders.empty() || !m_uploaders.empty() || m_tempCounter < 0) return;
  // The whole tree goes, not only the files named by nextTempName, so the directory must hold
  // nothing else worth keeping. Numbering then starts again at 0.
  zizRemoveTree(m_tempDirectory.c_str());
  makeDirs(m_tempDirectory);
  m_tempCounter = -1;
}

std::string jzvcldHttpLoader::nextTempName() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_tempCounter < -1) {
    makeDirs(m_tempDirectory);
    m_tempCounter = -1;
  }
  for (;;) {
    // Numbers run from 0 to 9999. At the limit the counter is set back to 10000, so each later
    // call fails the same way and the counter cannot overflow.
    if (++m_tempCounter >= 10000) {
      m_tempCounter = 10000;
      zizReasonSet("more than 10000 transfer files in %s: remove them", m_tempDirectory.c_str());
      return std::string();
    }
    char name[24];
    std::snprintf(name, sizeof name, "jzvcld%04d", static_cast<int>(m_tempCounter));
    std::string path = m_tempDirectory + "/" + name;
    struct stat st;
    // Uses lstat so that a dangling symbolic link also counts as taken. The path is only found
    // free here, not reserved; the exclusive open in openLocal claims it.
    if (lstat(path.c_str(), &st) != 0) return path;
  }
}

// A null text from the translator means it has none, and the table is asked instead; an empty text
// is accepted as the translation. A code unknown to both gives "".
xstring jzvcldHttpLoader::messageFor(const char* code) {
  if (m_translator) {
    xstring t = m_translator->translate(code);
    if (!t.isNull()) return t;
  }
  const char* m = jzvcld_table_message(code);
  return xstring(m ? m : "");
}

void jzvcldHttpLoader::addConflict(jzvc::SeqConflict* conflicts, const char* code, const char* itemText) {
  if (!conflicts || !code) return;
  // The translator is asked outside the lock; it may take its own.
  xstring message = messageFor(code);
  std::lock_guard<std::mutex> hold(m_lock);
  SequenceIndex& index = m_recorded[conflicts];
  if (!index.sequence) index.sequence = xptr<jzvc::SeqConflict>(conflicts);
  auto at = index.byCode.find(code);
  if (at == index.byCode.end()) {
    // Once per code: a conflict of it that others put into the sequence,
    // or a new one.
    Recorded recorded;
    // This scan of the sequence happens only the first time a code is recorded for it; afterwards
    // byCode finds the conflict directly.
    for (xint i = 0; i < conflicts->getarraysize() && !recorded.conflict; ++i) {
      xptr<jzvc::Conflict> c = conflicts->get(i);
      if (c && c->Code().equalsNarrow(code)) recorded.conflict = c;
    }
    if (!recorded.conflict) {
      recorded.conflict = xptr<jzvc::Conflict>(new jzvc::Conflict_i(
          3, xstring(code), message, xptr<stringseq>(stringseq::create()), xptr<jzvc::SeqResolOption>()));
      conflicts->append(recorded.conflict);
    }
    // Texts already present in an adopted conflict enter the set too, so recording one of them
    // again does not append a duplicate.
    xptr<stringseq> applies = recorded.conflict->AppliesTo();
    for (xint i = 0; applies && i < applies->count(); ++i) {
      const char* text = applies->get(i).narrowText();
      if (text) recorded.items.insert(text);
    }
    at = index.byCode.emplace(code, std::move(recorded)).first;
  }
  // A null text records just the code, while "" is an item text like any other. Recording a code
  // twice with "a" leaves one conflict whose AppliesTo holds "a" once.
  if (!itemText) return;
  xptr<stringseq> applies = at->second.conflict->AppliesTo();
  if (!applies || !at->second.items.insert(itemText).second) return;
  applies->append(xstring(itemText));
}

void jzvcldHttpLoader::dropUnusedIndexes() {
  std::lock_guard<std::mutex> hold(m_lock);
  for (auto it = m_recorded.begin(); it != m_recorded.end();) {
    // Only the index holds the sequence: nobody can record into it again.
    if (it->second.sequence && it->second.sequence->refCount() == 1) it = m_recorded.erase(it);
    else ++it;
  }
}

void jzvcldHttpLoader::countTimeOut(const HttpConnection* connection) {
  if (connection && connection->timedOut()) ++m_timeOuts;
}

bool jzvcldHttpLoader::openLocal(jzvc::SeqConflict* conflicts, const char* path, jzvcldCloseListener* listener,
                                 bool read, jzvcldLocalFile& out) {
  // Clears out first, so after a failure the caller holds no stream, path or replacement from an
  // earlier use.
  out = jzvcldLocalFile();
  std::string target = path && *path ? path : nextTempName();
  if (target.empty()) {
    addConflict(conflicts, kqzcc::JZVCLD_LOCAL_DISK, "");
    return false;
  }
  std::string writePath = target;
  std::shared_ptr<zizReplacement> replacement;
  int fd = -1;
  if (path && *path) {
    // The target keeps its bytes until the new ones are complete. A
    // ".part" left by an earlier failed run is ours to replace. The stream
    // reads and writes the temporary through a descriptor of its own.
    writePath = target + ".part";
    replacement = std::make_shared<zizReplacement>(target, writePath, 0600);
    if (replacement->ok()) fd = open(writePath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  } else {
    // O_EXCL makes the open fail if someone took the name after nextTempName looked, instead of
    // writing into a foreign file.
    fd = open(writePath.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
  }
  jzvcldFileStream* s = fd >= 0 ? new jzvcldFileStream(listener) : nullptr;
  if (!s || !s->openDescriptor(fd, writePath.c_str(), kZizOut | (read ? kZizIn : 0) | kZizBinary,
                               zizTextFormatBinary()) ||
      !s->good()) {
    if (s) {
      // The stream was never handed out, so its listener must not hear of the closing that
      // follows.
      s->setListener(nullptr);
      delete s;
    } else if (fd >= 0) {
      close(fd);
    }
    if (replacement)
      replacement->abandon();
    else if (fd >= 0)
      unlink(writePath.c_str());
    addConflict(conflicts, kqzcc::JZVCLD_LOCAL_DISK, target.c_str());
    return false;
  }
  out.stream = s;
  out.path = target;
  out.partPath = path && *path ? writePath : std::string();
  out.replacement = std::move(replacement);
  return true;
}

jzvcldBlockWriter::jzvcldBlockWriter(jzvcldFileStream* file)
    : m_fd(file ? file->writeHandle() : -1), m_block(static_cast<size_t>(1) << 18) {
  setp(m_block.data(), m_block.data() + m_block.size());
  zizStreamAttach(m_out, this, zizTextFormatBinary());
}

// Once a write has failed, m_failed stays set: later bytes are discarded and each further call
// returns false, so no data lands after a gap.
bool jzvcldBlockWriter::drain() {
  const int64_t n = pptr() - pbase();
  if (n > 0 && !m_failed) {
    // A short write may leave errno untouched. Clearing it keeps an older error from being
    // reported, and EIO then stands in.
    errno = 0;
    if (m_fd < 0 || zizWriteHandle(m_fd, pbase(), n) != n) {
      m_failed = true;
      m_error = errno != 0 ? errno : EIO;
    }
  } else if (n > 0) {
    m_failed = true;
  }
  setp(m_block.data(), m_block.data() + m_block.size());
  return !m_failed;
}

// After a successful drain the block is empty, so there is room for the one character that did not
// fit. An eof argument only asks for the draining.
jzvcldBlockWriter::int_type jzvcldBlockWriter::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int jzvcldBlockWriter::sync() { return drain() ? 0 : -1; }

// Has to be called before the writer is destroyed, because destruction does not write out the
// block. The flush reaches drain through sync; the second drain finds an empty block and returns
// the kept result.
bool jzvcldBlockWriter::finish() {
  m_out.flush();
  return drain() && m_out.good();
}

// A temporary file keeps its stream open on success, while a target's stream is closed before the
// replacement is committed, and a failing close prevents the commit. A file without a stream gives
// false with no conflict recorded.
bool jzvcldHttpLoader::commitLocal(jzvc::SeqConflict* conflicts, jzvcldLocalFile& file) {
  if (!file.stream) return false;
  file.stream->flush();
  // A target's new bytes reach the disk before they replace the old ones;
  // a temporary file lives only as long as the session.
  bool ok = file.stream->good() && (file.partPath.empty() || fsync(file.stream->writeHandle()) == 0);
  if (ok && file.replacement) ok = file.stream->close() && file.replacement->commit();
  if (!ok) {
    addConflict(conflicts, kqzcc::JZVCLD_LOCAL_DISK, file.path.c_str());
    dropLocal(file);
    return false;
  }
  return true;
}

// For a target, abandoning the replacement leaves the old contents in place; a temporary file is
// unlinked by its path. The final reset clears the stream pointer, so a second call cannot delete
// it again.
void jzvcldHttpLoader::dropLocal(jzvcldLocalFile& file) {
  if (file.stream) {
    // Never handed out: nobody is to be told.
    file.stream->setListener(nullptr);
    file.stream->close();
    delete file.stream;
  }
  if (file.replacement)
    file.replacement->abandon();
  else
    unlink(file.path.c_str());
  file = jzvcldLocalFile();
}

bool jzvcldHttpLoader::copyStream(jzvc::SeqConflict* conflicts, zizIStream* in, zizOStream* out,
                                  const char* itemText, int64_t expected, int64_t piece) {
  int64_t copied = 0;
  bool ok = in != nullptr;
  if (in) {
    std::vector<char> buffer(static_cast<size_t>(piece > 0 ? piece : 1024));
    for (;;) {
      int64_t n = in->read(buffer.data(), static_cast<int64_t>(buffer.size()));
      if (n <= 0) break;
      copied += n;
      if (out) {
        out->write(buffer.data(), n);
        if (!out->good()) break;
      }
    }
    if (out) out->flush();
    // A read of 0 or less ends the loop for both end of input and error, so the state is examined
    // afterwards. The byte count catches an input that merely stops early: with expected 5000 and
    // 4096 bytes copied, the copy fails although no stream is broken. An expected value of 0
    // demands an empty input.
    ok = !(in->state() & kZizStateBroken) && (!out || out->good()) && (expected < 0 || copied == expected);
  }
  if (!ok) addConflict(conflicts, kqzcc::JZVCLD_WRONG_STREAM, itemText);
  return ok;
}

// The caller owns the returned connection. A length of 0 is still a POST, and only a negative one
// is a GET. For a POST without body the caller writes the contents itself and then calls
// checkResponse.
HttpConnection* jzvcldHttpLoader::sendRequest(const char* url, bool withCredentials, const char* boundary,
                                              jzvc::SeqConflict* conflicts, int64_t length,
                                              const std::string* body) {
  std::string shown = jzvcld_display_url(url);
  HttpConnection* c = !m_source ? nullptr
                      : withCredentials ? m_source->createConnection(url)
                                        : m_source->createConnectionFor(url);
  if (c && boundary) mpSetFormDataContentType(c, boundary);
  bool sent = c && (length >= 0 ? c->startPost(length) : c->checkOk());
  if (!sent) {
    // Counted only when there is no connection object at all; a connection that was made but
    // failed goes through countTimeOut instead.
    if (!c) ++m_refusals;
    countTimeOut(c);
    addConflict(conflicts, kqzcc::JZVCLD_BAD_CONNECTION, shown.c_str());
    delete c;
    return nullptr;
  }
  if (body) {
    zizOStream* out = c->outputStream();
    if (out) out->write(body->data(), static_cast<int64_t>(body->size()));
    if (!out || !out->good()) {
      addConflict(conflicts, kqzcc::JZVCLD_WRONG_DATA, nullptr);
      delete c;
      return nullptr;
    }
    // checkResponse has already deleted the connection when it returns false, so there must be no
    // delete here.
    if (!checkResponse(c, conflicts, shown.c_str())) return nullptr;
  }
  return c;
}

// Takes the pointer by reference so that the caller's copy becomes null together with the delete.
// Only 200 passes; other success codes such as 204 count as failures.
bool jzvcldHttpLoader::checkResponse(HttpConnection*& connection, jzvc::SeqConflict* conflicts,
                                     const char* itemText) {
  connection->checkPosted(true);
  if (connection->resultCode() == 200) return true;
  countTimeOut(connection);
  std::string status = connection->resultCode() > 0 ? connection->response().reason.c_str()
                       : connection->timedOut()    ? "timed out"
                                                   : "no response";
  std::string text = std::string(itemText ? itemText : "") + ": " + status;
  addConflict(conflicts, kqzcc::JZVCLD_CONNECTION_FAILURE, text.c_str());
  delete connection;
  connection = nullptr;
  return false;
}

bool jzvcldHttpLoader::writeXml(jzvc::SeqConflict* conflicts, xobject* value, std::string& out) {
  std::stringbuf buf;
  zizOStream stream;
  zizStreamAttach(stream, &buf, zizTextFormatBinary());
  zazSoapSerializer* serializer = zazSoapSerializer::acquire();
  bool ok = true;
  try {
    serializer->serialize(stream, xanyFromObject(value));
    stream.flush();
  } catch (zazXMLSerializationException* e) {
    std::string text = "zazXMLSerializationException";
    if (e->text() && *e->text()) text += std::string(": ") + e->text();
    addConflict(conflicts, kqzcc::JZVCLD_ZAZ_EXCEPTION, text.c_str());
    delete e;
    ok = false;
  } catch (xobject* e) {
    // The exception arrives as a raw pointer; held takes over its reference and gives it up when
    // the handler ends.
    xrcptr held = xrcptr::adopting(e);
    xstring name;
    xobject::typeName(e, name);
    addConflict(conflicts, kqzcc::JZVCLD_ZAZ_EXCEPTION, name.narrowText());
    ok = false;
  }
  zazSoapSerializer::releaseToPool(serializer);
  // The stream is examined only if serializing succeeded, so one failure does not leave two
  // conflicts.
  if (ok && !stream.good()) {
    addConflict(conflicts, kqzcc::JZVCLD_WRONG_STREAM, nullptr);
    ok = false;
  }
  out = ok ? buf.str() : std::string();
  return ok;
}

// Null is returned for a null value, a value that is no object and a failure alike, so a caller
// that must tell them apart has to look at the conflicts. The whole text is collected before it is
// parsed.
xptr<xobject> jzvcldHttpLoader::readXml(jzvc::SeqConflict* conflicts, zizIStream* in) {
  std::string text;
  char piece[4096];
  while (in) {
    int64_t n = in->read(piece, sizeof piece);
    if (n <= 0) break;
    text.append(piece, static_cast<size_t>(n));
    // Checked after each piece, so at most 4096 bytes beyond the limit are ever held; a text of
    // exactly the limit is accepted.
    if (static_cast<int64_t>(text.size()) > zazSoapReplyLimit()) {
      addConflict(conflicts, kqzcc::JZVCLD_WRONG_DATA, nullptr);
      return xptr<xobject>();
    }
  }
  std::stringbuf buf(text);
  zizIStream stream;
  zizStreamAttach(stream, &buf, zizTextFormatBinary());
  zazSoapSerializer* serializer = zazSoapSerializer::acquire();
  xptr<xobject> result;
  try {
    xany value = serializer->deserialize(stream);
    // Kind 7: an object; a null value gives none.
    if (value.kind() == 7) {
      result = xptr<xobject>(value.toObject());
    } else if (value.kind() != 1) {
      // A value of another kind is reported on stderr only; no conflict is recorded for it.
      std::fprintf(stderr, "Can not convert xany to xobject.\n");
    }
  } catch (zazXMLSerializationException* e) {
    std::string t = "zazXMLSerializationException";
    if (e->text() && *e->text()) t += std::string(": ") + e->text();
    addConflict(conflicts, kqzcc::JZVCLD_ZAZ_EXCEPTION, t.c_str());
    delete e;
  } catch (xobject* e) {
    xrcptr held = xrcptr::adopting(e);
    xstring name;
    xobject::typeName(e, name);
    addConflict(conflicts, kqzcc::JZVCLD_ZAZ_EXCEPTION, name.narrowText());
  }
  zazSoapSerializer::releaseToPool(serializer);
  return result;
}
