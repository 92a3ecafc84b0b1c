/*
 * Gives files, pipes and sockets one buffered handle with status codes for results, and builds
 * line input, formatted output, copies, text replacement, transfers and checksums on it. One
 * buffer per handle serves both directions: hzw_fread fills it with read-ahead and hzw_fwrite
 * collects output in it, and the handle's state says which of the two it holds. Changing from one
 * to the other needs hzw_fseek or hzw_fflush in between, which returns the state to idle. Text
 * handles write '\n' as CR LF and drop CRs when reading. The list of open handles is guarded by a
 * mutex; the handles themselves are not.
 */
#include "fileaccess/hzw_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/vyk_fmt.h"
#include "basictk/ctmemmgr/xar.h"
#include "fileaccess/hfz_wrap.h"
#include "basictk/report/dbg_err.h"

namespace {

// The chunk size of the copies, the buffer size of the handles they open, and the bound on the
// search text in hzw_replace_string.
constexpr int kCopyBuffer = 512;
constexpr int kStackScratch = 8192;

// Guards both the switch and the list. The list holds bare pointers and owns nothing, so a handle
// has to leave it before it is freed.
std::mutex g_dbg_mu;
bool g_dbg_on = false;
std::vector<HzwHandle*> g_dbg_list;

// Bit 1 of the access grants reading and bit 2 writing: 7 allows both, 6 and 10 only writing. The
// detached value is ruled out first, so that its bits are not read as rights.
bool readable(const HzwHandle* h) { return h->access != HZW_ACCESS_DETACHED && (h->access & 1); }
bool writable(const HzwHandle* h) { return h->access != HZW_ACCESS_DETACHED && (h->access & 2); }

// The absolute form of a name: relative names join the current directory.
bool full_path(const char* name, std::string* out) {
  // The absolute name is kept in the handle, so the path it reports stays right after the process
  // changes its directory.
  if (name[0] == '/') {
    *out = name;
    return true;
  }
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return false;
  *out = std::string(cwd) + (cwd[strlen(cwd) - 1] == '/' ? "" : "/") + name;
  return true;
}

}  // namespace

// Must be called before any other call that may change errno. An error without an entry here
// becomes HZW_TRAP.
int hzw_errno_status() {
  switch (errno) {
    case EPERM: return HZW_NOT_OWNER;
    case ENOENT: return HZW_NO_ENTRY;
    case EINTR: return HZW_SIGNAL;
    case EIO: return HZW_IO_ERROR;
    case EBADF: return HZW_BAD_DESCRIPTOR;
    case EAGAIN: return HZW_LOCKED;
    case ENOMEM: return HZW_NO_MEMORY;
    case EACCES: return HZW_ACCESS;
    case EFAULT: return HZW_INVALID_PTR;
    case EBUSY: return HZW_FILE_BUSY;
    case EEXIST: return HZW_EXISTS;
    case EXDEV: return HZW_CROSS_DEVICE;
    case ENOTDIR: return HZW_NOT_DIR;
    case EISDIR: return HZW_NFS;
    case EINVAL: return HZW_INVALID_ARG;
    case ENFILE: return HZW_TOO_MANY_FILES;
    case EMFILE: return HZW_TOO_MANY_PROCS;
    case EFBIG: return HZW_TOO_BIG;
    case ENOSPC: return HZW_DISK_FULL;
    case ESPIPE: return HZW_IS_PIPE;
    case EROFS: return HZW_READ_ONLY_FS;
    case EDEADLK: return HZW_DEADLOCK;
    case ENAMETOOLONG: return HZW_TOO_LONG;
    case ENOLCK: return HZW_NO_LOCK;
    case ELOOP: return HZW_LINK_LOOP;
    case EDQUOT: return HZW_QUOTA;
    case ETXTBSY: return HZW_TEXT_BUSY;
    default: return HZW_TRAP;
  }
}

const char* hzw_status_to_msg(int code) {
  switch (code) {
#define HZW_CASE(name, value, text) \
  case value: return text;
    // Each entry of the status list expands to one case, so the codes and their texts come from
    // the same table.
    HZW_STATUS_LIST(HZW_CASE)
#undef HZW_CASE
    default:
      report_fatal_error("hzw_status_to_msg", "%s", "");
      return "UNDEFINED STATUS";
  }
}

// Answers a status, so a caller can report and return in one statement.
int hzw_null_handle(const char* operation) {
  report_fatal_error(operation, "NULL HZ_File_Ptr");
  return HZW_TRAP;
}

// out needs room for 2 * n bytes. CRs already in the input are dropped and made anew before each
// '\n', so "a\r\nb\n" becomes "a\r\nb\r\n" and no CR is doubled.
int hzw_text_to_crlf(const unsigned char* in, int n, unsigned char* out) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    if (in[i] == '\r') continue;
    if (in[i] == '\n') out[m++] = '\r';
    out[m++] = in[i];
  }
  return m;
}

// Two lengths come back, since dropped CRs use up input without giving output: "a\r\nb" with a
// limit of 2 returns 2 and sets *consumed to 3.
int hzw_strip_cr(const unsigned char* in, int n, unsigned char* out, int limit, int* consumed) {
  int m = 0, i = 0;
  for (; i < n && m < limit; ++i)
    if (in[i] != '\r') out[m++] = in[i];
  *consumed = i;
  return m;
}

// ---- Handles ----

void hzw_fdopen(int handle, int socket, const char* path, int access, int kind, int text_mode,
                int buffer_size, HzwHandle** out) {
  auto* h = static_cast<HzwHandle*>(calloc(1, sizeof(HzwHandle)));
  h->kind = kind;
  h->text_mode = text_mode;
  h->access = access;
  h->buffer_size = buffer_size;
  if (kind == HZW_INET_Socket) {
    // Exactly one of handle and socket carries the descriptor, chosen by kind; the other has to
    // arrive as its null value.
    if (handle != HZ_NULL_Handle)
      report_fatal_error("hzw_fdopen", "h_file != HZ_NULL_Handle, while type = HZW_INET_Socket");
    h->socket = socket;
    h->handle = HZ_NULL_Handle;
  } else {
    if (socket != HZ_NULL_Descriptor)
      report_fatal_error("hzw_fdopen",
                         "h_file != HZ_NULL_Descriptor, while type != HZW_INET_Socket");
    h->handle = handle;
    h->socket = HZ_NULL_Descriptor;
  }
  h->state = HZW_STATE_IDLE;
  // With a size of 0 or less the buffer stays null, and hzw_fread and hzw_fwrite go straight to
  // the system.
  if (buffer_size > 0) h->buffer = static_cast<unsigned char*>(malloc(static_cast<size_t>(buffer_size)));
  if (path != nullptr) h->path = strdup(path);
  // The handle is not entered in the debug list here. hzw_fopen does that itself; other callers
  // need hzw_add_to_dbg_list while the list is on, because hzw_fclose reports a handle it does not
  // find there.
  if (out != nullptr) *out = h;
}

int hzw_fopen(const char* name, int access, int text_mode, int buffer_size, HzwHandle** out) {
  // Cleared first, so a failed open leaves null behind.
  if (out != nullptr) *out = nullptr;
  char work[256] = "";
  if (name == nullptr || strlen(name) >= sizeof work)
    report_fatal_error("WSTRCOPY_X", "OVERFLOW.");
  else
    memcpy(work, name, strlen(name) + 1);
  if (text_mode != HZW_TEXT && text_mode != HZW_BINARY) {
    report_fatal_error("hzw_fopen", "Not text or binary file.");
    return HZW_TRAP;
  }
  int flags;
  // The access is a sum of bits: 1 read, 2 write, 4 truncate, 8 start at the end, 16 create only.
  // Sums not named here are refused.
  switch (access) {
    case 1: flags = HFZ_O_RDONLY; break;  // reads never create a file
    case 2: flags = HFZ_O_WRONLY | HFZ_O_CREAT; break;
    case 3: flags = HFZ_O_RDWR | HFZ_O_CREAT; break;
    case 6: flags = HFZ_O_WRONLY | HFZ_O_CREAT | HFZ_O_TRUNC; break;
    case 7: flags = HFZ_O_RDWR | HFZ_O_CREAT | HFZ_O_TRUNC; break;
    case 10: flags = HFZ_O_WRONLY | HFZ_O_CREAT; break;
    case 11: flags = HFZ_O_RDWR | HFZ_O_CREAT; break;
    case 16: flags = HFZ_O_WRONLY | HFZ_O_CREAT | HFZ_O_EXCL; break;
    default:
      report_fatal_error("hzw_fopen", "bad access %d", access);
      return HZW_TRAP;
  }
  // Access 16 yields no handle, so it alone may come without a place to put one.
  if (out == nullptr && access != 16) return HZW_INVALID_PTR;
  int fd = open_tracked(work, flags, (flags & HFZ_O_CREAT) != 0 ? 0666 : 0);
  if (fd < 0) return hzw_errno_status();
  // Programs started by exec do not inherit the descriptor.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  // The file was created by the open itself, and O_EXCL made that fail if the name existed;
  // nothing is left to do but close it.
  if (access == 16) {
    close(fd);
    return HZW_SUCCESS;
  }
  std::string path;
  if (!full_path(work, &path)) {
    // The status is taken before close, which may overwrite errno.
    int rc = hzw_errno_status();
    close(fd);
    return rc;
  }
  hzw_fdopen(fd, HZ_NULL_Descriptor, path.c_str(), access, HZW_File, text_mode, buffer_size, out);
  {
    std::lock_guard<std::mutex> lock(g_dbg_mu);
    if (g_dbg_on) g_dbg_list.push_back(*out);
  }
  // Appending is one seek at opening, not O_APPEND, so a later hzw_fseek can move the place of
  // writing. If this seek fails, *out already holds the open handle and still has to be closed.
  if (access == 10 || access == 11) return hzw_fseek(*out, 0, 2);
  return HZW_SUCCESS;
}

int hzw_fflush(HzwHandle* h) {
  if (h == nullptr) return hzw_null_handle("hzw_fflush");
  if (h->state == HZW_STATE_IDLE) return HZW_SUCCESS;
  int rc = HZW_SUCCESS;
  // In the write state count is the end of the collected bytes and offset the part already sent.
  if (h->state == HZW_STATE_WRITE && h->count > h->offset) {
    int written = 0;
    rc = hzw_write_internal(h, h->count - h->offset, h->buffer + h->offset, &written);
    // After a partial write the offset moves on, so another flush sends only the rest: with 100
    // bytes collected and 60 written, 40 remain.
    h->offset += written;
  }
  // In the read state this simply forgets the read-ahead and does not move the system pointer
  // back; hzw_fseek allows for that before it calls here.
  if (rc == HZW_SUCCESS) {
    h->state = HZW_STATE_IDLE;
    h->count = 0;
    h->offset = 0;
  }
  return rc;
}

int hzw_fclose(HzwHandle** handle) {
  if (handle == nullptr || *handle == nullptr) return HZW_NO_CHANGE;
  HzwHandle* h = *handle;
  // The handle is closed and freed even if this flush fails; its status is the only sign that
  // output was lost.
  int rc = hzw_fflush(h);
  // A detached handle gives up its memory but leaves the descriptor open.
  if (h->access != HZW_ACCESS_DETACHED) {
    if (h->kind == HZW_INET_Socket) {
      if (h->socket >= 0) close(h->socket);
    } else if (h->handle >= 0) {
      close(h->handle);
    }
  }
  bool listed;
  {
    // The lock ends with this block, because hzw_remove_from_dbg_list takes the same mutex, which
    // cannot be locked twice by one thread.
    std::lock_guard<std::mutex> lock(g_dbg_mu);
    listed = g_dbg_on;
  }
  if (listed) hzw_remove_from_dbg_list(h);
  free(h->path);
  free(h->buffer);
  free(h);
  *handle = nullptr;
  return rc;
}

void hzw_get_path(HzwHandle* h, char* out) {
  if (out == nullptr) return;
  out[0] = '\0';
  if (h == nullptr || h->kind != HZW_File || h->path == nullptr) {
    report_fatal_error("hzw_get_path", "Not a disk file.");
    return;
  }
  // out must have room for 4096 bytes; a longer path is cut to fit.
  snprintf(out, 4096, "%s", h->path);
}

// ---- System reads and writes ----

int hzw_write_internal(HzwHandle* h, int length, const void* data, int* count) {
  if (count != nullptr) *count = 0;
  if (!writable(h)) {
    report_fatal_error("hzw_write_internal", "write to a file which is not write-open.");
    return HZW_TRAP;
  }
  int done = 0;
  const char* p = static_cast<const char*>(data);
  int rc = HZW_SUCCESS;
  // A single call may take only part of the data, so this goes on until everything is out or an
  // error comes.
  while (done < length) {
    // With MSG_NOSIGNAL a peer that has closed gives an error code here; without it SIGPIPE could
    // end the process.
    ssize_t w = h->kind == HZW_INET_Socket
                    ? send(h->socket, p + done, static_cast<size_t>(length - done), MSG_NOSIGNAL)
                    : write(h->handle, p + done, static_cast<size_t>(length - done));
    if (w < 0 && errno == EINTR) continue;
    // A result of 0 counts as an I/O error, since trying again without progress could loop
    // forever.
    if (w <= 0) {
      rc = w < 0 ? hzw_errno_status() : HZW_IO_ERROR;
      break;
    }
    done += static_cast<int>(w);
  }
  // Set on failure too: hzw_fflush needs it to know how much is left.
  if (count != nullptr) *count = done;
  return rc;
}

int hzw_read_internal(HzwHandle* h, int size, int* count, void* buffer) {
  *count = 0;
  if (!readable(h)) {
    report_fatal_error("hzw_read_internal", "read from a file which is not read-open.");
    return HZW_TRAP;
  }
  ssize_t r;
  // One successful system read, which may give fewer bytes than asked; only interrupted calls are
  // repeated.
  do {
    r = h->kind == HZW_INET_Socket ? recv(h->socket, buffer, static_cast<size_t>(size), 0)
                                   : read(h->handle, buffer, static_cast<size_t>(size));
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    if (errno == EPIPE) r = 0;  // the writing end is gone: the end of the data
    else return hzw_errno_status();
  }
  *count = static_cast<int>(r);
  return r == 0 ? HZW_EOF : HZW_SUCCESS;
}

namespace {

// Unbuffered read of a request into the caller's memory. Text handles drop
// CRs here too, so a large text read gives the same bytes as a small one.
int read_direct(HzwHandle* h, int wanted, int* count, unsigned char* dest) {
  *count = 0;
  if (h->text_mode != HZW_TEXT) return hzw_read_internal(h, wanted, count, dest);
  unsigned char stack[kStackScratch];
  std::vector<unsigned char> heap;
  // Raw bytes land in scratch memory first, on the stack up to 8192 bytes and on the heap beyond
  // that.
  unsigned char* scratch = stack;
  if (wanted > kStackScratch) {
    heap.resize(static_cast<size_t>(wanted));
    scratch = heap.data();
  }
  int rc = HZW_SUCCESS;
  while (*count < wanted) {
    int got = 0;
    // No more raw bytes are read than the caller still lacks, so the strip below takes them all
    // and nothing has to be kept for the next call.
    rc = hzw_read_internal(h, wanted - *count, &got, scratch);
    if (rc != HZW_SUCCESS) break;
    int used = 0;
    *count += hzw_strip_cr(scratch, got, dest + *count, wanted - *count, &used);
    // Files and pipes answer what they have: one pass, as a binary read would.
    if (h->kind != HZW_INET_Socket && *count > 0) break;
  }
  // An end that comes after some data is reported by the next read, not by this one.
  if (rc == HZW_EOF && *count > 0) rc = HZW_SUCCESS;
  return rc;
}

// Delivers buffered read-ahead; returns bytes delivered.
int deliver(HzwHandle* h, unsigned char* dest, int n) {
  // Bytes used and bytes made differ in text mode. With "a\r\nb" buffered and n = 2, the caller
  // gets 2 bytes while count falls by 3 to 1.
  int used = 0, made;
  if (h->text_mode == HZW_TEXT) {
    made = hzw_strip_cr(h->buffer + h->offset, h->count, dest, n, &used);
  } else {
    made = used = std::min(n, h->count);
    memcpy(dest, h->buffer + h->offset, static_cast<size_t>(made));
  }
  // In the read state count is the number of unread bytes and offset the place of the first of
  // them.
  h->count -= used;
  h->offset += used;
  return made;
}

}  // namespace

int hzw_fread(HzwHandle* h, int wanted, int* count, void* destination) {
  if (count != nullptr) *count = 0;
  if (h == nullptr) return hzw_null_handle("hzw_fread");
  if (!readable(h)) {
    report_fatal_error("hzw_fread", "read from a file which is not read-open.");
    return HZW_TRAP;
  }
  // The buffer still holds output here; refilling it would overwrite those bytes.
  if (h->state == HZW_STATE_WRITE) {
    report_fatal_error("hzw_fread", "attempt to read after write without an fseek");
    return HZW_TRAP;
  }
  if (wanted < 0 || count == nullptr || (destination == nullptr && wanted > 0))
    return HZW_INVALID_ARG;
  auto* dest = static_cast<unsigned char*>(destination);
  int done = 0;
  // Read-ahead goes first, since those bytes come before whatever the system delivers next.
  if (h->state == HZW_STATE_READ) {
    while (h->count > 0 && done < wanted) done += deliver(h, dest + done, wanted - done);
    if (done == wanted) {
      *count = done;
      return HZW_SUCCESS;
    }
    h->offset = 0;
  }
  int rest = wanted - done;
  // The buffer is empty at this point, so a large request can bypass it without changing the
  // order. With a 512-byte buffer, a rest of 257 or more is read directly and one of 256 goes
  // through the buffer.
  if (h->buffer == nullptr || rest > h->buffer_size / 2) {
    int got = 0;
    int rc = read_direct(h, rest, &got, dest + done);
    *count = done + got;
    if (rc == HZW_EOF && *count > 0) rc = HZW_SUCCESS;
    return rc;
  }
  // Refill until the request is met or the data ends: a text buffer of CRs
  // alone delivers nothing and must not look like the end.
  int rc = HZW_SUCCESS;
  while (done < wanted) {
    int got = 0;
    rc = hzw_read_internal(h, h->buffer_size, &got, h->buffer);
    if (rc != HZW_SUCCESS) break;
    h->state = HZW_STATE_READ;
    h->count = got;
    h->offset = 0;
    done += deliver(h, dest + done, wanted - done);
  }
  *count = done;
  // Any status other than the end is returned as it is, with *count still telling how many bytes
  // arrived before it.
  if (rc == HZW_EOF && done > 0) rc = HZW_SUCCESS;
  return rc;
}

int hzw_fwrite(HzwHandle* h, int length, const void* data) {
  if (h == nullptr) return hzw_null_handle("hzw_fwrite");
  if (!writable(h)) {
    report_fatal_error("hzw_fwrite", "write to a file which is not write-open.");
    return HZW_TRAP;
  }
  if (h->state == HZW_STATE_READ) {
    report_fatal_error("hzw_fwrite", "attempt to write after reading without fseek.");
    return HZW_TRAP;
  }
  if (length < 0 || (data == nullptr && length > 0)) return HZW_INVALID_ARG;
  const auto* in = static_cast<const unsigned char*>(data);
  // A text byte may grow to two, so only half of the free space counts, in binary mode as well.
  // With a size of 512 and 100 bytes collected, 206 bytes still fit; 207 force a flush first.
  if (h->buffer != nullptr && (h->buffer_size - h->count) / 2 < length) {
    int rc = hzw_fflush(h);
    if (rc != HZW_SUCCESS) return rc;
  }
  if (h->buffer != nullptr && (h->buffer_size - h->count) / 2 >= length) {
    if (h->text_mode == HZW_TEXT) {
      h->count += hzw_text_to_crlf(in, length, h->buffer + h->count);
    } else {
      memcpy(h->buffer + h->count, in, static_cast<size_t>(length));
      h->count += length;
    }
    h->state = HZW_STATE_WRITE;
    return HZW_SUCCESS;
  }
  // Too long even for an empty buffer. The flush above has already sent the older bytes, so the
  // order holds.
  if (h->text_mode != HZW_TEXT) return hzw_write_internal(h, length, in, nullptr);
  unsigned char stack[kStackScratch];
  std::vector<unsigned char> heap;
  unsigned char* scratch = stack;
  // The scratch must hold twice the input, the worst case when every byte is '\n'.
  if (length > kStackScratch / 2) {
    heap.resize(static_cast<size_t>(length) * 2);
    scratch = heap.data();
  }
  int n = hzw_text_to_crlf(in, length, scratch);
  return hzw_write_internal(h, n, scratch, nullptr);
}

int hzw_fseek(HzwHandle* h, int64_t distance, int origin) {
  if (h == nullptr) return hzw_null_handle("hzw_fseek");
  if (h->kind != HZW_File) {
    report_fatal_error("hzw_fseek", "attempt to seek on pipe");
    return HZW_TRAP;
  }
  // The system pointer is ahead of the caller by the unread read-ahead.
  if (origin == 1 && h->state == HZW_STATE_READ) distance -= h->count;
  // Sends pending output and returns the state to idle, which lets the caller change between
  // reading and writing.
  int rc = hzw_fflush(h);
  if (rc != HZW_SUCCESS) return rc;
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
  if (whence < 0) return HZW_INVALID_ARG;
  if (lseek(h->handle, distance, whence) < 0) return hzw_errno_status();
  return HZW_SUCCESS;
}

int64_t hzw_ftell(HzwHandle* h) {
  if (h == nullptr) {
    hzw_null_handle("hzw_ftell");
    return -1;
  }
  if (h->kind == HZW_Pipe) {
    report_fatal_error("hzw_ftell", "attempt to call on pipe.");
    return -1;
  }
  if (h->kind != HZW_File) return -1;
  // This is the system's position; the two corrections below turn it into the caller's.
  off_t pos = lseek(h->handle, 0, SEEK_CUR);
  if (pos < 0) return -1;
  // With 512 bytes read ahead and 412 unread, the caller stands at 100. CRs still in the buffer
  // count, as positions are in bytes of the file.
  if (h->state == HZW_STATE_READ) pos -= h->count;
  // Output not yet sent counts as written, with the CRs already added to it.
  if (h->state == HZW_STATE_WRITE) pos += h->count - h->offset;
  return pos;
}

int hzw_ftruncate(HzwHandle* h, int64_t length) {
  if (h == nullptr) return hzw_null_handle("hzw_ftruncate");
  if (h->kind == HZW_INET_Socket) {
    report_fatal_error("hzw_ftruncate", "file must be text or binary");
    return HZW_TRAP;
  }
  if (!writable(h)) {
    report_fatal_error("hzw_ftruncate", "file must be open for write");
    return HZW_TRAP;
  }
  // Buffered output goes out first, so it cannot land past the new end.
  int rc = hzw_fflush(h);
  if (rc != HZW_SUCCESS) return rc;
  // Also leaves the position at the new end, so the next write continues there.
  if (lseek(h->handle, length, SEEK_SET) < 0 || ftruncate(h->handle, length) != 0)
    return hzw_errno_status();
  return HZW_SUCCESS;
}

// ---- Characters, lines, formatting ----

int hzw_getc(HzwHandle* h, int* c) {
  unsigned char b = 0;
  int n = 0;
  int rc = hzw_fread(h, 1, &n, &b);
  if (rc == HZW_SUCCESS && n == 0) rc = HZW_EOF;
  // Bytes are passed as 0 to 255, so a byte of 0xFF stays distinct from the -1 given on the end or
  // an error.
  if (c != nullptr) *c = rc == HZW_SUCCESS ? b : -1;
  return rc;
}

int hzw_putc(HzwHandle* h, int c) {
  unsigned char b = static_cast<unsigned char>(c);
  return hzw_fwrite(h, 1, &b);
}

int hzw_puts(HzwHandle* h, const char* text) {
  if (text == nullptr) return HZW_INVALID_ARG;
  // The terminating NUL is not written.
  return hzw_fwrite(h, static_cast<int>(strlen(text)), text);
}

int hzw_gets(HzwHandle* h, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return HZW_INVALID_ARG;
  int n = 0;
  // One place is kept for the terminator.
  while (n < size - 1) {
    int c = 0;
    int rc = hzw_getc(h, &c);
    // A last line without '\n' arrives together with HZW_EOF, so the buffer may hold text even
    // then.
    if (rc != HZW_SUCCESS) {
      buffer[n] = '\0';
      return rc;
    }
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') {
      buffer[n] = '\0';
      return HZW_SUCCESS;
    }
  }
  buffer[n] = '\0';
  // The rest of the line stays unread for the next call: "hello\n" with size 5 gives "hell" and
  // this status, then "o\n" with success.
  return HZW_TOO_LONG;
}

int hzw_vfprintf(HzwHandle* h, const char* format, va_list args) {
  // The whole text is formatted before anything is written, so a failure here writes nothing.
  const char* text = vyk_vsprintf(nullptr, format, args);
  if (text == nullptr) {
    report_fatal_error("hzw_vfprintf", "vyk_vsprintf () failed.");
    return HZW_TRAP;
  }
  return hzw_puts(h, text);
}

int hzw_printf(HzwHandle* h, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int rc = hzw_vfprintf(h, format, args);
  va_end(args);
  return rc;
}

// ---- Copies ----

int hzw_fcopy(HzwHandle* from, HzwHandle* to, int64_t count, int64_t* copied) {
  unsigned char buf[kCopyBuffer];
  int64_t total = 0;
  int rc = HZW_SUCCESS;
  for (;;) {
    // A negative count means up to the end of the source; otherwise the last chunk is cut to what
    // is still missing.
    int want = count < 0 ? kCopyBuffer : static_cast<int>(std::min<int64_t>(kCopyBuffer, count - total));
    if (want == 0) break;
    int got = 0;
    rc = hzw_fread(from, want, &got, buf);
    if (rc != HZW_SUCCESS && rc != HZW_EOF) break;
    if (got > 0) {
      int wrc = hzw_fwrite(to, got, buf);
      if (wrc != HZW_SUCCESS) {
        rc = wrc;
        break;
      }
    }
    // Reached only after the chunk was accepted by the target, so bytes of a failed write are not
    // counted.
    total += got;
    if (rc == HZW_EOF || got == 0) {
      // Running out is the normal end of an unlimited copy but a shortfall for a counted one: 1000
      // wanted from a source of 700 gives *copied 700 and HZW_EOF.
      rc = count < 0 ? HZW_SUCCESS : HZW_EOF;
      break;
    }
  }
  if (copied != nullptr) *copied = total;
  return rc;
}

namespace {

// Opens a source (access 1) and a target (access 6), binary, 512 bytes.
int open_pair(const char* source, const char* target, HzwHandle** in, HzwHandle** out) {
  // The source is opened first, because opening the target empties it; a missing source leaves the
  // target as it was.
  int rc = hzw_fopen(source, 1, HZW_BINARY, kCopyBuffer, in);
  if (rc != HZW_SUCCESS) return rc;
  rc = hzw_fopen(target, 6, HZW_BINARY, kCopyBuffer, out);
  if (rc != HZW_SUCCESS) hzw_fclose(in);
  return rc;
}

int close_pair(HzwHandle** in, HzwHandle** out, int rc) {
  hzw_fclose(in);
  // Closing the target flushes its last bytes, so its status matters, but an earlier error takes
  // precedence.
  int crc = hzw_fclose(out);
  return rc != HZW_SUCCESS ? rc : crc;
}

}  // namespace

int hzw_copy_contents(const char* source, const char* target) {
  HzwHandle *in = nullptr, *out = nullptr;
  int rc = open_pair(source, target, &in, &out);
  if (rc != HZW_SUCCESS) return rc;
  unsigned char buf[kCopyBuffer];
  for (;;) {
    int got = 0;
    rc = hzw_fread(in, kCopyBuffer, &got, buf);
    if (rc != HZW_SUCCESS && rc != HZW_EOF) break;
    if (got == 0) {
      rc = HZW_SUCCESS;
      break;
    }
    rc = hzw_fwrite(out, got, buf);
    if (rc != HZW_SUCCESS) break;
  }
  return close_pair(&in, &out, rc);
}

int hzw_replace_string(const char* old_text, const char* new_text, const char* source,
                       const char* target) {
  size_t old_len = old_text != nullptr ? strlen(old_text) : 0;
  // At most 511 bytes may be sought. The carried tail is then at most 510 bytes, and the read
  // below, of 512 - 1 - carry, still asks for at least one.
  if (old_len >= kCopyBuffer) {
    report_fatal_error("hzw_replace_string", "string is too long");
    return HZW_TRAP;
  }
  if (old_len == 0) return hzw_copy_contents(source, target);  // nothing to find
  size_t new_len = new_text != nullptr ? strlen(new_text) : 0;
  HzwHandle *in = nullptr, *out = nullptr;
  int rc = open_pair(source, target, &in, &out);
  if (rc != HZW_SUCCESS) return rc;
  // Work area: a carried tail, then new bytes. Matching is by bytes, so a
  // NUL in the source is copied like any other byte.
  unsigned char work[kCopyBuffer];
  size_t carry = 0;
  for (;;) {
    int got = 0;
    rc = hzw_fread(in, static_cast<int>(kCopyBuffer - 1 - carry), &got, work + carry);
    if (rc != HZW_SUCCESS && rc != HZW_EOF) break;
    rc = HZW_SUCCESS;
    if (got == 0) break;
    size_t len = carry + static_cast<size_t>(got);
    size_t pos = 0;
    for (;;) {
      // The search resumes behind the bytes just replaced, and the new text goes only to the
      // target, so a replacement is not itself searched.
      const void* hit = memmem(work + pos, len - pos, old_text, old_len);
      if (hit == nullptr) break;
      size_t at = static_cast<size_t>(static_cast<const unsigned char*>(hit) - work);
      if ((rc = hzw_fwrite(out, static_cast<int>(at - pos), work + pos)) != HZW_SUCCESS ||
          (rc = hzw_fwrite(out, static_cast<int>(new_len), new_text)) != HZW_SUCCESS)
        break;
      pos = at + old_len;
    }
    if (rc != HZW_SUCCESS) break;
    size_t r = len - pos;
    // The last old_len - 1 bytes may be the start of a match that the next read completes. Seeking
    // "abc" in "xxab", "xx" is written and "ab" kept; when "cd" follows, the match is found in
    // "abcd".
    size_t keep = r < old_len ? r : old_len - 1;
    if ((rc = hzw_fwrite(out, static_cast<int>(r - keep), work + pos)) != HZW_SUCCESS) break;
    memmove(work, work + len - keep, keep);
    carry = keep;
  }
  // The tail left at the end is shorter than the search text, so it cannot hold a match and goes
  // out unchanged.
  if (rc == HZW_SUCCESS && carry > 0) rc = hzw_fwrite(out, static_cast<int>(carry), work);
  return close_pair(&in, &out, rc);
}

int hzw_fsend(HzwHandle* from, HzwHandle* to) {
  for (;;) {
    int c = 0;
    int rc = hzw_getc(from, &c);
    // Byte 4 marks the end of the text for hzw_freceive, so the receiver can stop without the
    // connection being closed.
    if (rc == HZW_EOF) return hzw_putc(to, 4);
    if (rc != HZW_SUCCESS) return rc;
    // As data this byte would make the receiver stop early, so it is refused; what came before it
    // has already been passed to the target.
    if (c == 4) {
      report_fatal_error("hzw_fsend", "'\\^D' is not permitted in text files");
      return HZW_TRAP;
    }
    if ((rc = hzw_putc(to, c)) != HZW_SUCCESS) return rc;
  }
}

int hzw_freceive(HzwHandle* from, HzwHandle* to) {
  for (;;) {
    int c = 0;
    int rc = hzw_getc(from, &c);
    // An end of input before the mark comes back as HZW_EOF, which tells a broken transfer from a
    // complete one.
    if (rc != HZW_SUCCESS) return rc;
    if (c == 4) return HZW_SUCCESS;
    if ((rc = hzw_putc(to, c)) != HZW_SUCCESS) return rc;
  }
}

int hzw_fsend_file(const char* path, HzwHandle* to) {
  HzwHandle* f = nullptr;
  int rc = hzw_fopen(path, 1, HZW_TEXT, kCopyBuffer, &f);
  if (rc != HZW_SUCCESS) return rc;
  rc = hzw_fsend(f, to);
  hzw_fclose(&f);
  return rc;
}

int hzw_freceive_file(HzwHandle* from, const char* path) {
  HzwHandle* f = nullptr;
  int rc = hzw_fopen(path, 6, HZW_TEXT, kCopyBuffer, &f);
  if (rc != HZW_SUCCESS) return rc;
  rc = hzw_freceive(from, f);
  // The last bytes reach the file only at this close, so its failure fails the transfer unless an
  // earlier error is already being returned.
  int crc = hzw_fclose(&f);
  return rc != HZW_SUCCESS ? rc : crc;
}

int hzw_fchecksum(HzwHandle* h, uint32_t* word) {
  int rc = hzw_fseek(h, 0, 0);
  if (rc != HZW_SUCCESS) return rc;
  uint32_t count = 0, sum = 0, x = 0;
  for (;;) {
    int c = 0;
    rc = hzw_getc(h, &c);
    if (rc == HZW_EOF) break;
    if (rc != HZW_SUCCESS) return rc;
    // The high half counts the bytes modulo 65536, the next byte is their sum modulo 256 and the
    // lowest their exclusive or. The bytes 1, 2, 3 give 3, 6 and 0, so the word is 0x00030600.
    count = (count + 1) & 0xFFFF;
    sum = (sum + static_cast<uint32_t>(c)) & 0xFF;
    x ^= static_cast<uint32_t>(c);
  }
  if (word != nullptr) *word = count << 16 | sum << 8 | x;
  return HZW_SUCCESS;
}

int hzw_checksum_file(const char* path, uint32_t* word) {
  HzwHandle* f = nullptr;
  // Opened as binary so that CRs are counted; hzw_fchecksum on a text handle skips them and can
  // give another word for the same file.
  int rc = hzw_fopen(path, 1, HZW_BINARY, kCopyBuffer, &f);
  if (rc != HZW_SUCCESS) return rc;
  rc = hzw_fchecksum(f, word);
  hzw_fclose(&f);
  return rc;
}

// ---- Debug list ----

void hzw_set_dbg_list(int on) {
  std::lock_guard<std::mutex> lock(g_dbg_mu);
  g_dbg_on = on != 0;
  // Cleared on both switching on and switching off. Handles opened earlier are then unknown, and
  // hzw_fclose reports them while the list is on.
  g_dbg_list.clear();
}

void hzw_add_to_dbg_list(HzwHandle* h) {
  std::lock_guard<std::mutex> lock(g_dbg_mu);
  if (g_dbg_on) g_dbg_list.push_back(h);
}

void hzw_remove_from_dbg_list(HzwHandle* h) {
  std::unique_lock<std::mutex> lock(g_dbg_mu);
  auto it = std::find(g_dbg_list.begin(), g_dbg_list.end(), h);
  if (it != g_dbg_list.end()) {
    g_dbg_list.erase(it);
    return;
  }
  // Released first, so the report runs without the mutex and could itself use calls that take it.
  lock.unlock();
  report_fatal_error("hzw_remove_from_dbg_list", "open file is not in dbg. list.");
}

char** hzw_open_file_names() {
  std::lock_guard<std::mutex> lock(g_dbg_mu);
  if (!g_dbg_on) return nullptr;
  char** names = static_cast<char**>(xar_alloc(0, sizeof(char*), 4));
  for (HzwHandle* h : g_dbg_list) {
    const char* p = h->path != nullptr ? h->path : "";
    // The names are copied while the lock is held, so the result stays valid after the handles are
    // closed. With the list off the answer is null.
    auto* copy = static_cast<char*>(getmem(static_cast<int>(strlen(p) + 1)));
    memcpy(copy, p, strlen(p) + 1);
    xar_alloc_or_append(&names, 1, sizeof(char*), 4, &copy);
  }
  return names;
}
