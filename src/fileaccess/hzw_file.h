// Portable file handles: one buffered handle record over a disk file, a
// pipe end or a connected TCP socket, with text-mode line-end translation
// (CR LF on output, CR dropped on input) and one status set of 36 codes.
//
// Files are plain descriptors (open(2), read(2), write(2)); a socket is
// read with recv and written with send. Descriptors are opened close-on-exec:
// a child gets only the ends it is handed explicitly. The stored path of a
// file is its absolute path with "/" separators.
//
// A handle belongs to one thread at a time; the debug list of open handles
// is locked.
#pragma once

#include <cstdarg>
#include <cstdint>

#define HZW_STATUS_LIST(X)                            \
  X(HZW_INTERNAL_ERROR, 0, "Internal Error (0)")      \
  X(HZW_SUCCESS, 1, "Success")                        \
  X(HZW_NO_CHANGE, 2, "No Change")                    \
  X(HZW_EOF, 3, "End of File")                        \
  X(HZW_TRAP, 4, "Internal Error (Trap)")             \
  X(HZW_NO_ENTRY, 5, "Entry Does Not Exist")          \
  X(HZW_IO_ERROR, 6, "IO Error")                      \
  X(HZW_EXISTS, 7, "Entry Already Exists")            \
  X(HZW_ACCESS, 8, "Access Denied")                   \
  X(HZW_QUOTA, 9, "Quota Exhausted")                  \
  X(HZW_LINK_LOOP, 10, "Symbolic Link Loop")          \
  X(HZW_TOO_LONG, 11, "Path/Name Too Long")           \
  X(HZW_DISK_FULL, 12, "Disk Full")                   \
  X(HZW_READ_ONLY_FS, 13, "Read-Only File System")    \
  X(HZW_NOT_DIR, 14, "Entry Is Not a Directory")      \
  X(HZW_FORK_FAILED, 15, "Fork Failed")               \
  X(HZW_INVALID_ARG, 16, "Internal Error (Invalid Arg)") \
  X(HZW_INVALID_PTR, 17, "Internal Error (Invalid Ptr)") \
  X(HZW_TOO_MANY_PROCS, 18, "Too Many Processes or Open Files") \
  X(HZW_TOO_MANY_FILES, 19, "Too Many Open Files")    \
  X(HZW_NO_MEMORY, 20, "Out of Memory")               \
  X(HZW_BAD_DESCRIPTOR, 21, "Internal Error (Bad Descriptor)") \
  X(HZW_SIGNAL, 22, "Signal Issued")                  \
  X(HZW_LOCKED, 23, "Record Locked")                  \
  X(HZW_DEADLOCK, 24, "Dead Lock")                    \
  X(HZW_NFS, 25, "NFS File System")                   \
  X(HZW_NO_LOCK, 26, "No Lock")                       \
  X(HZW_TOO_BIG, 27, "Too Big File")                  \
  X(HZW_IS_PIPE, 28, "Is a Pipe")                     \
  X(HZW_ROOT_NO_PARENT, 29, "Root Directory Has No Parent") \
  X(HZW_NOT_OWNER, 30, "Not Owner")                   \
  X(HZW_TEXT_BUSY, 31, "Text is Busy")                \
  X(HZW_FILE_BUSY, 32, "File is Busy")                \
  X(HZW_CROSS_DEVICE, 33, "Different File Systems")   \
  X(HZW_TABLE_BROKEN, 34, "Table Integrity is Broken") \
  X(HZW_TRANS_BOMB, 35, "Trans-Bomb Exploded")

enum HzwStatus : int {
#define HZW_ENUM(name, value, text) name = value,
  HZW_STATUS_LIST(HZW_ENUM)
#undef HZW_ENUM
};

enum HzwKind : int { HZW_File = 1, HZW_Pipe = 2, HZW_INET_Socket = 3 };
enum HzwTextMode : int { HZW_TEXT = 1, HZW_BINARY = 2 };
enum HzwState : int { HZW_STATE_READ = 1, HZW_STATE_WRITE = 2, HZW_STATE_IDLE = 3 };

constexpr int HZ_NULL_Handle = -1;      // no file or pipe descriptor
constexpr int HZ_NULL_Descriptor = -1;  // no socket
constexpr int HZW_ACCESS_DETACHED = 32;  // closing leaves the descriptor open

struct HzwHandle {
  int kind;
  int text_mode;
  char* path;  // owned; null for pipes and sockets
  int access;  // bit 1 readable, bit 2 writable
  unsigned char* buffer;
  int count;   // write: bytes buffered; read: unread bytes left
  int offset;  // write: bytes already written; read: next unread byte
  int buffer_size;
  int state;
  int handle;  // file or pipe descriptor
  int socket;
};
using HZ_File_Ptr = HzwHandle*;

// ---- Handles ----
// Access: 1 read (existing files only), 2 write, 3 read and write (made
// when missing), 6/7 the same emptied, 10/11 append, 16 create only (fails
// when the file exists; no handle is made).
int hzw_fopen(const char* name, int access, int text_mode, int buffer_size, HzwHandle** out);
void hzw_fdopen(int handle, int socket, const char* path, int access, int kind, int text_mode,
                int buffer_size, HzwHandle** out);
int hzw_fclose(HzwHandle** handle);  // status of the final flush; 2 for null
int hzw_fflush(HzwHandle* handle);
void hzw_get_path(HzwHandle* handle, char* out);  // out: 4096 bytes

// ---- Reading and writing ----
int hzw_fread(HzwHandle* h, int wanted, int* count, void* destination);
int hzw_fwrite(HzwHandle* h, int length, const void* data);
int hzw_read_internal(HzwHandle* h, int size, int* count, void* buffer);
int hzw_write_internal(HzwHandle* h, int length, const void* data, int* count);
int hzw_fseek(HzwHandle* h, int64_t distance, int origin);
int64_t hzw_ftell(HzwHandle* h);
int hzw_ftruncate(HzwHandle* h, int64_t length);
int hzw_getc(HzwHandle* h, int* c);
int hzw_putc(HzwHandle* h, int c);
int hzw_puts(HzwHandle* h, const char* text);
int hzw_gets(HzwHandle* h, char* buffer, int size);
int hzw_vfprintf(HzwHandle* h, const char* format, va_list args);
int hzw_printf(HzwHandle* h, const char* format, ...);

// ---- Copies and checks ----
int hzw_fcopy(HzwHandle* from, HzwHandle* to, int64_t count, int64_t* copied);
int hzw_copy_contents(const char* source, const char* target);
int hzw_replace_string(const char* old_text, const char* new_text, const char* source,
                       const char* target);
int hzw_fsend(HzwHandle* from, HzwHandle* to);
int hzw_fsend_file(const char* path, HzwHandle* to);
int hzw_freceive(HzwHandle* from, HzwHandle* to);
int hzw_freceive_file(HzwHandle* from, const char* path);
int hzw_fchecksum(HzwHandle* h, uint32_t* word);
int hzw_checksum_file(const char* path, uint32_t* word);

// ---- Status and debugging ----
int hzw_errno_status();
const char* hzw_status_to_msg(int code);
int hzw_null_handle(const char* operation);
void hzw_set_dbg_list(int on);
void hzw_add_to_dbg_list(HzwHandle* h);
void hzw_remove_from_dbg_list(HzwHandle* h);
char** hzw_open_file_names();  // xar of getmem'ed copies; null when the list is off

// Text translation: CR dropped and LF written as CR LF; returns bytes made
// (out needs 2n). strip_cr drops CRs, stops at limit; *consumed the bytes used.
int hzw_text_to_crlf(const unsigned char* in, int n, unsigned char* out);
int hzw_strip_cr(const unsigned char* in, int n, unsigned char* out, int limit, int* consumed);
