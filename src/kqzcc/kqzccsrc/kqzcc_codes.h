// The conflict codes of the connector ("KQZCC_"), of the local cache
// ("KQZL_") and of the content loader ("JZVCLD_") with their messages, each
// list in the order of its table. The code texts go to the host and into
// reports, so a code and its message stand together in one row here and
// nowhere else.
//
// Lookup is by exact code text and the first row wins. "KQZL_EXIT" stands
// twice in the cache's table; its second row (SHADOWED) is never given and
// gets no name of its own.
#pragma once

// The list is a macro that applies X to each row; whoever expands it decides what a row becomes.
// Here a row becomes a named constant, in kqzcc_codes.cpp a table entry, so one new row supplies
// both. Each row but the last must end in a backslash with the next row directly below. A //
// comment inside the list would swallow the rest of it, because lines are joined before comments
// are removed. A code given twice through X would define its constant twice and not compile.
#define KQZCC_CONNECTOR_CODES(X)                                                                        \
  X(KQZCC_BAD, "Internal error: client connector is in an unstable state")                              \
  X(KQZCC_BAD_SET, "Client connector entering unstable state by an external request")                   \
  X(KQZCC_MIDDLEWARE, "Middleware exception")                                                           \
  X(KQZCC_DEADLOCK, "Operation timed out waiting for a parallel operation")                             \
  X(KQZCC_NAME_CONFLICT, "Name conflict: instance belongs to another generic document")                 \
  X(KQZCC_NOT_ACTIVE, "Operation failed because client connector is terminating")                       \
  X(KQZCC_NOT_FOUND, "Document(s) not found")                                                           \
  X(KQZCC_NOT_SATISFY, "Operation not applicable to document(s), see other conflicts for details")      \
  X(KQZCC_NOWS, "Internal error: workspace is not assigned")                                            \
  X(KQZCC_NO_CACHE, "File content not cached in current mode")                                          \
  X(KQZCC_NO_CONNECTION, "Operation failed: not connected to server")                                   \
  X(KQZCC_NO_ID, "Internal error: document not found by DB ID")                                         \
  X(KQZCC_NO_SERVER, "Internal error: server is not assigned")                                          \
  X(KQZCC_RDONLY, "Document is read only")                                                              \
  X(KQZCC_RD_IT, "Content not found on read")                                                           \
  X(KQZCC_RD_LOC, "Failed to cache or read an internal file")                                           \
  X(KQZCC_RD_ORD, "Internal error: wrong sequence of calls on read")                                    \
  X(KQZCC_RD_RQ, "Download/read request failed")                                                        \
  X(KQZCC_SV_DUP, "Internal error: duplicate content on save")                                          \
  X(KQZCC_SV_DIRECT, "Current caching mode inappropriate for this operation (unable to seek)")          \
  X(KQZCC_SV_G_GEN, "Internal error: attempt to save non-ghost instance of a ghost document")           \
  X(KQZCC_SV_LOC, "Failed to handle an internal file")                                                  \
  X(KQZCC_SV_NAME_CONFL, "Name conflict on save: instance belongs to another generic document")         \
  X(KQZCC_SV_NO_G_GEN, "Internal error: attempt to save ghost instance of a non-ghost document")        \
  X(KQZCC_SV_ORD, "Internal error: wrong sequence of calls on save")                                    \
  X(KQZCC_SV_RQ, "Save/Upload request failed")                                                          \
  X(KQZCC_OUT_OF_SET, "Internal error: document is not in control list on save")                        \
  X(KQZCC_TOO_BAD, "Internal error: client connector entering unstable state because of prior errors")  \
  X(KQZCC_UNPREDICT, "Internal error: unpredicted document on save")                                    \
  X(KQZCC_WS_CREATED, "Warning: workspace created on server")                                           \
  X(KQZCC_WS_CONNECT, "Warning: wrong client connection ID on server")

// Takes two row macros, because the second KQZL_EXIT row needs other treatment where names are
// made: through X it would define the same constant again. An expansion that builds a table passes
// the same macro for both. The order of the two KQZL_EXIT rows matters, since looking up
// "KQZL_EXIT" gives "Exiting after serious errors" from the upper one; swapping them would change
// the message that callers get.
#define KQZL_CACHE_CODES(X, SHADOWED)                                                    \
  X(KQZL_CACHE_INCOMPL, "Warning: updating cache")                                       \
  X(KQZL_DIR_CREATE, "Fatal error: Cannot create disk cache directory")                  \
  X(KQZL_DIR_LOCATE, "Fatal error: Cannot find disk cache directory")                    \
  X(KQZL_DOC_HAS_FOLDER, "Document target folder is assigned")                           \
  X(KQZL_DOC_IS_CACHED, "Document is cached")                                            \
  X(KQZL_DOC_IS_GHOST, "Document is a ghost")                                            \
  X(KQZL_DOC_IS_NEW, "Document is new")                                                  \
  X(KQZL_DOC_IS_PRIVATE, "Read only document is modified")                               \
  X(KQZL_DOC_IS_REMOTE, "Document exists on server")                                     \
  X(KQZL_DOC_MODIFIABLE, "Document is writeable")                                        \
  X(KQZL_DOC_MODINWS, "Document is modified on server")                                  \
  X(KQZL_DOC_MODLOC, "Document is modified locally (upload required)")                   \
  X(KQZL_DOC_NEEDSDOWNL, "Document needs download")                                      \
  X(KQZL_DOC_NONEED_DOWNL, "Document does not need download")                            \
  X(KQZL_DOC_NOT_MODINWS, "Document is not modified on server")                          \
  X(KQZL_DOC_NOT_MODLOC, "Document is not modified locally")                             \
  X(KQZL_DOC_NOT_NEW, "Document is not new")                                             \
  X(KQZL_DOC_NOT_REMOTE, "Document does not exist on server")                            \
  X(KQZL_DOC_NO_CACHED, "Document is not cached")                                        \
  X(KQZL_DOC_NO_FOLDER, "Document target folder is not assigned")                        \
  X(KQZL_DOC_NO_GHOST, "Document is not a ghost")                                        \
  X(KQZL_DOC_NO_PRIVATE, "Document is not modified illegally")                           \
  X(KQZL_DOC_READONLY, "Document is read only")                                          \
  X(KQZL_DROP_FILE, "Internal error: failed to drop saved content (opened reader)")      \
  X(KQZL_DUP_INIT, "Internal error: double attempt to initialize disk cache directory")  \
  X(KQZL_DUPL_NAMES, "Fatal error: unresolved name/ID collision")                        \
  X(KQZL_EMPTY_CACHE, "Cache folder created")                                            \
  X(KQZL_ERROR_OLDCACHE, "Fatal error: Unable to back up corrupt cache directory")       \
  X(KQZL_EXIT, "Exiting after serious errors")                                           \
  X(KQZL_FAIL_TO_KEEP, "Fatal error: failed to save cache index file")                   \
  X(KQZL_FILE_ERASE, "Warning: file erase operation failed in disk cache")               \
  X(KQZL_FILE_EXISTS, "Warning: internal file is lost, data may be lost")                \
  X(KQZL_FILE_MOVE, "Warning: file move operation failed in disk cache")                 \
  X(KQZL_INIT, "Fatal error: failed to initialize disk cache")                           \
  SHADOWED(KQZL_EXIT, "Exit by user request")                                            \
  X(KQZL_OLDCACHE, "Warning: corrupt cache directory backed up")                         \
  X(KQZL_RECREATE_CACHE, "Disk cache directory recreated")                               \
  X(KQZL_UNDER_OP, "Operation failed because of conflict with a parallel operation")

// The content loader's codes ("JZVCLD_"), sorted by code; codes are unique.
#define JZVCLD_LOADER_CODES(X)                                                              \
  X(JZVCLD_BAD_CONNECTION, "Unable to establish connection")                                \
  X(JZVCLD_CONNECTION_FAILURE, "Connection failed")                                         \
  X(JZVCLD_DOWN1_FAILED, "Download stage 1 failed")                                         \
  X(JZVCLD_DOWN_FAILED, "Failed to download content")                                       \
  X(JZVCLD_LOCAL_DISK, "Unable to open internal file")                                      \
  X(JZVCLD_NO_REG_ID, "Internal error: unregistered container ID on download")              \
  X(JZVCLD_WRONG_DATA, "Internal error: unexpected data on upload or download")             \
  X(JZVCLD_WRONG_DATA_DOWN, "Internal error: unexpected data on download stage 1")          \
  X(JZVCLD_WRONG_DATA_UP2, "Internal error: unexpected data on upload stage 2")             \
  X(JZVCLD_WRONG_ORDER, "Internal error: wrong sequence of items on download")              \
  X(JZVCLD_WRONG_STREAM, "Error copying streams on upload or download (check disk space)")  \
  X(JZVCLD_ZAZ_EXCEPTION, "Exception")

// The codes as texts: kqzcc::KQZCC_BAD is "KQZCC_BAD". A misspelt code is a
// compile error.
namespace kqzcc {
// The # turns the code's spelling into the text, so name and text cannot drift apart; the message
// is not used here. With inline, the source files that include this header share one array per
// code. Each constant is an array, not a pointer: sizeof KQZCC_BAD is 10, nine characters and the
// terminator. The semicolon belongs to the macro, which is why the rows carry none.
#define KQZCC_CODE_NAME(code, message) inline constexpr const char code[] = #code;
// Expands to nothing, so a row passed to it leaves no constant behind. It still has to accept both
// arguments, because the list hands over a code and a message.
#define KQZCC_CODE_NO_NAME(code, message)
// The three lists open into the same namespace, so a code must be unique across all of them and
// not just within its own; the differing prefixes keep them apart. The two helper macros are
// undefined right after use, while the list macros stay defined because kqzcc_codes.cpp expands
// them again for the tables.
KQZCC_CONNECTOR_CODES(KQZCC_CODE_NAME)
KQZL_CACHE_CODES(KQZCC_CODE_NAME, KQZCC_CODE_NO_NAME)
JZVCLD_LOADER_CODES(KQZCC_CODE_NAME)
#undef KQZCC_CODE_NO_NAME
#undef KQZCC_CODE_NAME
}  // namespace kqzcc

// The tables fill a row by position, code first and then message. Both fields have the same type,
// so changing their order here would still compile but would make lookup compare against messages
// and answer codes.
struct kqzccCodeMessage {
  // Null marks the end of a table. The scan stops at the first null it meets, so a row with a null
  // code in the middle would hide the rows below it.
  const char* code;
  // Points to a string literal, which lives as long as the program. Lookup answers this pointer
  // itself, so callers must not release or change it.
  const char* message;
};

// The connector's and the cache's tables, expanded from the lists above and
// ended by a null code (the loader keeps its own, jzvcld_table_message).
extern const kqzccCodeMessage kqzccConnectorCodes[];
// The size is not part of this declaration, so sizeof cannot give the number of rows to other
// source files; they have to walk to the null code. The extern here also matters for the
// definitions: a const array at namespace scope would otherwise be private to its source file, so
// kqzcc_codes.cpp must include this header before it defines the tables. The loader's codes are in
// neither table, and looking one up here gives null.
extern const kqzccCodeMessage kqzccCacheCodes[];

// The message of the first row whose code equals code; null when none does.
const char* kqzccTableMessage(const kqzccCodeMessage* table, const char* code);
