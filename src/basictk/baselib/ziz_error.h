// Status codes of the base library, the translations of the calling thread's
// last system error (errno) into them, the socket library's lifetime, and
// the machine and user names.
//
// zizObject, the base of path, file-information, listing, device and
// process objects, lives here too: it carries one error word.
#pragma once

#include <cstdint>

#include "basictk/baselib/ziz_string.h"

// The base library's status numbers (zizErrorCode). 41 and 42 are unused.
#define ZIZ_ERROR_CODES(X)                                                              \
  X(zizErrInternal, 0, "Internal Error (0)")                                            \
  X(zizErrSuccess, 1, "Success")                                                        \
  X(zizErrNoChange, 2, "No Change")                                                     \
  X(zizErrEndOfFile, 3, "End of File")                                                  \
  X(zizErrTrap, 4, "Internal Error (Trap)")                                             \
  X(zizErrNotExist, 5, "Entry Does Not Exist")                                          \
  X(zizErrIO, 6, "IO Error")                                                            \
  X(zizErrExists, 7, "Entry Already Exists")                                            \
  X(zizErrAccessDenied, 8, "Access Denied")                                             \
  X(zizErrQuota, 9, "Quota Exhausted")                                                  \
  X(zizErrLinkLoop, 10, "Symbolic link loop")                                           \
  X(zizErrNameTooLong, 11, "Path/Name Too Long")                                        \
  X(zizErrDiskFull, 12, "Disk Full")                                                    \
  X(zizErrReadOnlyFS, 13, "Read-Only File System")                                      \
  X(zizErrNotDirectory, 14, "Entry Is Not a Directory")                                 \
  X(zizErrForkFailed, 15, "Fork Failed")                                                \
  X(zizErrInvalidArg, 16, "Internal Error (Invalid Arg)")                               \
  X(zizErrInvalidPtr, 17, "Internal Error (Invalid Ptr)")                               \
  X(zizErrTooManyProcesses, 18, "Too Many Processes or Open Files")                     \
  X(zizErrTooManyFiles, 19, "Too Many Open Files")                                      \
  X(zizErrNoMemory, 20, "Out of Memory")                                                \
  X(zizErrBadDescriptor, 21, "Internal Error (Bad Descriptor)")                         \
  X(zizErrSignal, 22, "Signal Issued")                                                  \
  X(zizErrLocked, 23, "Record Locked")                                                  \
  X(zizErrDeadLock, 24, "Dead Lock")                                                    \
  X(zizErrNFS, 25, "NFS File System")                                                   \
  X(zizErrNoLock, 26, "No Lock")                                                        \
  X(zizErrAddressInUse, 54, "The address is already in use")                            \
  X(zizErrFileTooBig, 27, "Too Big File")                                               \
  X(zizErrIsPipe, 28, "Is a Pipe")                                                      \
  X(zizErrRootHasNoParent, 29, "Root Directory Has No Parent")                          \
  X(zizErrNotOwner, 30, "Not Owner")                                                    \
  X(zizErrTextBusy, 31, "Text is Busy")                                                 \
  X(zizErrFileBusy, 32, "File is Busy")                                                 \
  X(zizErrNotEmpty, 33, "Directory Is Not Empty")                                       \
  X(zizErrPathNotFound, 34, "Cannot Find the Path Specified")                           \
  X(zizErrCrossDevice, 35, "Different File Systems")                                    \
  X(zizErrPipeAttached, 36, "o/iPipeStream is already attached to pipe")                \
  X(zizErrPipeNotCreated, 37, "Pipe was not created")                                   \
  X(zizErrThreadNotCreated, 38, "Thread was not created")                               \
  X(zizErrProcessNotStarted, 39, "Could not start a process")                           \
  X(zizErrSetIO, 40, "Could not set I/O")                                               \
  X(zizErrUnknownCommand, 43, "Command is unknown")                                     \
  X(zizErrAddressInUse2, 54, "Address Aleady in Use")                                   \
  X(zizErrServerExited, 56, "Server Exited before Connection")                          \
  X(zizErrConnectTimeout, 55, "Socket Connection Timeout")                              \
  X(zizErrNotSocket, 52, "Not Socket")                                                  \
  X(zizErrRemoteGone, 45, "Connection to remote machine for file no longer exists")     \
  X(zizErrServerCannotContinue, 46, "Server cannot continue")                           \
  X(zizErrNotImplemented, 47, "Not implemented")                                        \
  X(zizErrNoConnection, 48, "No connection to remote host established")                 \
  X(zizErrBadIoControl, 49, "Unknown IO control mode passed")                           \
  X(zizErrTooLarge, 50, "Too large to store in buffer")                                 \
  X(zizErrStaleHandle, 53, "A stale NFS file handle exists")                            \
  X(zizErrNeedHop, 44, "Need to Hop to multiple remote machines")                       \
  X(zizErrBadCommand, 57, "Unable to decipher Command")                                 \
  X(zizErrNoThreadToCancel, 51, "No Thread is found to cancel")                         \
  X(zizErrOpenRead, 58, "Can not Open file for reading")                                \
  X(zizErrOpenWrite, 59, "Can not Open file for writting")                              \
  X(zizErrRandomWrite, 60, "Can not Write in Random mode")                              \
  X(zizErrRandomRead, 61, "Can not Read in Random mode")                                \
  X(zizErrRandomSeek, 62, "Can not Seek in Random mode")                                \
  X(zizErrRandomTell, 63, "Can not Get File Position in Random mode")                   \
  X(zizErrRandomOpen, 64, "Open File (Random) operation failed")                        \
  X(zizErrNoStreamResource, 65, "No Stream resource or sream buffer deadlock")          \
  X(zizErrNotStreamSocket, 66, "Socket is not a SOCK_STREAM")                           \
  X(zizErrSocketsNotStarted, 67, "Winsock is not initialized")                          \
  X(zizErrNetworkDown, 68, "Network is down")                                           \
  X(zizErrSocketFailure, 69, "Socket is not connected or reset or some other failure")

typedef int32_t zizErrorCode;
enum : zizErrorCode {
#define ZIZ_ERROR_ENUM(name, value, text) name = value,
  ZIZ_ERROR_CODES(ZIZ_ERROR_ENUM)
#undef ZIZ_ERROR_ENUM
};

// The first text the table gives for a number; null for 41, 42 and numbers
// outside the table.
const char* zizErrorText(zizErrorCode code);
int zizErrorTextCount();  // pairs in the table (54 has two)

// Status words of the path operations (zizFileError).
typedef int32_t zizFileError;
enum : zizFileError {
  zizFileErrIO = 0x40000,
  zizFileErrQuota = 0x40001,
  zizFileErrDiskFull = 0x40002,
  zizFileErrSharing = 0x40004,   // also: name too long
  zizFileErrNotExist = 0x40005,
  zizFileErrExists = 0x40006,    // also: directory not empty
  zizFileErrAccess = 0x40008,
  zizFileErrSignal = 0x40009,
  zizFileErrOther = 0x4000a,
};

// Translate the calling thread's errno; call right after the failing call.
// An errno without a meaning here gives zizErrTrap / zizFileErrOther.
zizErrorCode zizMapSystemError();
zizFileError zizMapFileError();
// The same translations of a given errno value.
zizErrorCode zizMapErrno(int error);
zizFileError zizMapFileErrno(int error);

// The socket library needs no start-up on this platform; the started flag
// is kept so that callers may test it.
void zizSocketStartup();
void zizSocketTeardown();
bool zizSocketsStarted();

// Machine and user names. False leaves the buffer as it was.
bool zizGetComputerName(zizCSBuf& name);  // the node name
bool zizGetHostName(zizCSBuf& name);      // first label of the canonical name
bool zizGetUserName(zizCSBuf& name);      // the effective user's login name
// True with the value (possibly empty) when the variable is set.
bool zizGetEnv(const char* variable, zizCSBuf& value);
void zizSleepSeconds(int seconds);

// Common base: one error word (0 or a zizFileError / process status) that
// keeps the last failure until another failure overwrites it.
class zizObject {
 public:
  zizObject() = default;
  zizObject(const zizObject&) = default;
  zizObject& operator=(const zizObject&) = default;

  // Reports the message through zizFatalError.
  virtual void fatal(const char* message);
  virtual zizCSBuf name() const;  // empty here

  int32_t error() const { return m_error; }
  void setError(int32_t code) { m_error = code; }

 protected:
  ~zizObject() = default;  // never destroyed through the base
  int32_t m_error = 0;
};
