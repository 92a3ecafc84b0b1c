/*
 * Translates errno values into the library's status numbers and texts, keeps the started flag for
 * sockets, and asks the system for machine, user and environment names. The text table expands
 * from the same macro list as the enum, so a row added there reaches both. The two mapping
 * switches depend only on their argument, while their wrappers read errno and so must run before
 * another call can change it. The name functions assign to the caller's buffer only after their
 * lookups have succeeded.
 */
#include "basictk/baselib/ziz_error.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_base.h"
#include "basictk/baselib/ziz_os.h"

namespace {

struct ErrorText {
  zizErrorCode code;
  const char* text;
};

const ErrorText kErrorTexts[] = {
#define ZIZ_ERROR_ROW(name, value, text) {value, text},
    ZIZ_ERROR_CODES(ZIZ_ERROR_ROW)
#undef ZIZ_ERROR_ROW
};

// Constant initialisation sets this to false before the start-up call below runs during load, so
// it cannot overwrite the true stored by that call.
bool g_socketsStarted = false;

// Started when the library is loaded, before any socket can be made.
const bool kSocketsStartedAtLoad = (zizSocketStartup(), true);

}  // namespace

// Searches in list order, which is not numeric order, and the first match wins. For 54 that is
// "The address is already in use", because its row stands before the second one with that number.
const char* zizErrorText(zizErrorCode code) {
  for (const ErrorText& e : kErrorTexts)
    if (e.code == code) return e.text;
  return nullptr;
}

int zizErrorTextCount() { return static_cast<int>(sizeof kErrorTexts / sizeof kErrorTexts[0]); }

// Translated by meaning: each errno goes to the status that says the same.
zizErrorCode zizMapErrno(int error) {
  switch (error) {
    case ENOENT: return zizErrNotExist;
    case EIO: return zizErrIO;
    case EEXIST: return zizErrExists;
    case EACCES: return zizErrAccessDenied;
    // Kept apart from EACCES here, whereas zizMapFileErrno folds both into zizFileErrAccess.
    case EPERM: return zizErrNotOwner;
    case EDQUOT: return zizErrQuota;
    case ELOOP: return zizErrLinkLoop;
    case ENAMETOOLONG: return zizErrNameTooLong;
    case ENOSPC: return zizErrDiskFull;
    case EROFS: return zizErrReadOnlyFS;
    case ENOTDIR: return zizErrNotDirectory;
    case EINVAL: return zizErrInvalidArg;
    case EFAULT: return zizErrInvalidPtr;
    // ENFILE is the system-wide limit on open files and EMFILE the limit of this process, hence
    // two statuses.
    case ENFILE: return zizErrTooManyProcesses;
    case EMFILE: return zizErrTooManyFiles;
    case ENOMEM: return zizErrNoMemory;
    case EBADF: return zizErrBadDescriptor;
    case EINTR: return zizErrSignal;
    case EDEADLK: return zizErrDeadLock;
    case ENOLCK: return zizErrNoLock;
    case EFBIG: return zizErrFileTooBig;
    case ESPIPE: return zizErrIsPipe;
    case ETXTBSY: return zizErrTextBusy;
    case EBUSY: return zizErrFileBusy;
    case ENOTEMPTY: return zizErrNotEmpty;
    case EXDEV: return zizErrCrossDevice;
    case ENOSYS: return zizErrNotImplemented;
    case ENOTTY: return zizErrBadIoControl;
    case EOVERFLOW: return zizErrTooLarge;
    case ESTALE: return zizErrStaleHandle;
    case ENOLINK: return zizErrRemoteGone;
    case ENOTSOCK: return zizErrNotSocket;
    case EADDRINUSE: return zizErrAddressInUse;
    case ETIMEDOUT: return zizErrConnectTimeout;
    // A refused connection and an unreachable host or network share one status, so callers cannot
    // tell them apart afterwards.
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH: return zizErrNoConnection;
    case ENOBUFS: return zizErrNoStreamResource;
    case EPROTOTYPE: return zizErrNotStreamSocket;
    case ENETDOWN: return zizErrNetworkDown;
    case ENOTCONN:
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE: return zizErrSocketFailure;
    // An errno of 0 also ends here, so the result says nothing about whether a call succeeded.
    default: return zizErrTrap;
  }
}

// Coarser than zizMapErrno: for example ENOMEM and EMFILE have no case and come out as
// zizFileErrOther.
zizFileError zizMapFileErrno(int error) {
  switch (error) {
    case EIO: return zizFileErrIO;
    case EDQUOT: return zizFileErrQuota;
    case ENOSPC: return zizFileErrDiskFull;
    case ENAMETOOLONG:
    case ETXTBSY:
    case EBUSY: return zizFileErrSharing;
    case ENOENT:
    case ENOTDIR: return zizFileErrNotExist;
    case EEXIST:
    case ENOTEMPTY: return zizFileErrExists;
    case EACCES:
    case EPERM:
    case EROFS: return zizFileErrAccess;
    case EINTR: return zizFileErrSignal;
    default: return zizFileErrOther;
  }
}

zizErrorCode zizMapSystemError() { return zizMapErrno(errno); }
zizFileError zizMapFileError() { return zizMapFileErrno(errno); }

void zizSocketStartup() {
  (void)kSocketsStartedAtLoad;
  g_socketsStarted = true;
}
void zizSocketTeardown() { g_socketsStarted = false; }
bool zizSocketsStarted() { return g_socketsStarted; }

bool zizGetComputerName(zizCSBuf& name) {
  utsname u;
  // An empty node name counts as a failure, so a true result always comes with some text.
  if (uname(&u) != 0 || u.nodename[0] == '\0') return false;
  name.assignText(u.nodename);
  return true;
}

bool zizGetHostName(zizCSBuf& name) {
  char host[256];
  if (gethostname(host, sizeof host) != 0) return false;
  // gethostname may leave a truncated name without a terminator, so one is forced into the last
  // byte.
  host[sizeof host - 1] = '\0';
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_flags = AI_CANONNAME;
  hints.ai_family = AF_UNSPEC;
  addrinfo* found = nullptr;
  // The lookup has to succeed even though the local name is already known; without it the answer
  // is false.
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
  const char* canonical = found->ai_canonname ? found->ai_canonname : host;
  const char* dot = std::strchr(canonical, '.');
  // The label is copied out before freeaddrinfo because canonical may point into the list being
  // freed. A canonical name of "node7.example.org" yields "node7", and a name without a dot is
  // taken whole.
  std::string first = dot ? std::string(canonical, static_cast<size_t>(dot - canonical)) : std::string(canonical);
  freeaddrinfo(found);
  name.assignText(first.c_str());
  return true;
}

bool zizGetUserName(zizCSBuf& name) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when the system states no limit, and then 16384 bytes are used. The strings
  // of entry point into this buffer, so it must live until the name has been assigned.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry;
  passwd* found = nullptr;
  // getpwuid_r returns 0 with a null result when the user has no entry, so the return value alone
  // does not prove success.
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
    return false;
  name.assignText(found->pw_name);
  return true;
}

bool zizGetEnv(const char* variable, zizCSBuf& value) {
  const char* v = nullptr;
  if (!zizGetEnvRaw(variable, &v)) return false;
  value.assignText(v);
  return true;
}

void zizSleepSeconds(int seconds) { zizTimeStamp::make(seconds, 0).sleepFor(); }

void zizObject::fatal(const char* message) { zizFatalError(message, "basictk\\baselib\\srcbase\\btkobject", 27); }

zizCSBuf zizObject::name() const { return zizCSBuf::empty(); }
