// Why the calling thread's last operation failed, in words a user reads
// ("log-in refused by http://host:8080", "cannot connect to host:8080").
//
// A failure is often met several layers below the one that reports it: the
// transport knows the socket error, the HTTP status or the refused log-in,
// the drive knows the missing document, and the loader above them only that
// nothing opened. The layer that meets the cause sets it; the layers above
// add their own, more general reason only when none was given below; the
// reporter reads it once the operation failed. Whoever starts an operation
// whose failure it reports clears the reason first.
//
// The text belongs to the calling thread: a failure met on a worker is
// handed to the waiting thread by whoever joins the two (the worker takes
// its ZizFailure with its result and puts it on the waiter's thread).
//
// This is the one failure channel of the server road: status codes,
// HRESULTs and exceptions in between carry no words of their own; the
// road's outer boundaries (SOAP exceptions, COM results, the viewer's
// status) are made from it, and the programs print it on standard error.
// Libraries write the detail a developer wants (a SOAP fault's text, the
// URL of a failed stream) to the debug report, never to standard output.
#pragma once

#include <string>

// What kind of cause a reason names, for a layer that acts on it (a
// server out of reach lets the connector work from its cache).
enum : int {
  kZizReasonOther = 0,
  kZizReasonUnreachable = 1,  // no connection to the server could be made
};

// Forgets the calling thread's reason.
void zizReasonClear();
// The cause, as the layer that met it knows it; replaces an earlier one.
// The text is cut at 511 bytes. Its kind is kZizReasonOther.
void zizReasonSet(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same with its kind.
void zizReasonSetKind(int kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A general reason of a layer above: set only when none is there.
void zizReasonSetIfNone(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The calling thread's reason, "" when none; valid until the thread's
// next call here.
const char* zizReason();
int zizReasonKind();  // kZizReasonOther also when there is none

// A failure as one value: the status of the layer that met it (0 when it
// gave none), the kind and the first cause's text; empty text is no
// failure.
struct ZizFailure {
  int status = 0;
  int kind = kZizReasonOther;
  std::string text;
  bool failed() const { return !text.empty(); }
};
// The calling thread's failure, to carry across threads or layers.
[[nodiscard]] ZizFailure zizFailure();
// Puts a failure met elsewhere (a worker's) on the calling thread, unless
// this thread already has its own cause: the first cause stays.
void zizFailurePut(const ZizFailure& failure);
// Sets the status of the thread's failure (the layer's code for it).
void zizFailureSetStatus(int status);

// The debug report: detail of a failure for a developer, one line each
// (a SOAP fault's text, the stream that failed), written to standard error
// only while ZEQ_DEBUG is set; the reason is what a user reads.
void zizDebugReport(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A note on an operation that succeeded otherwise than asked (a document
// shown from the cache because its server is out of reach), kept for the
// thread until cleared; the first one set stays (the document asked for,
// not the parts it brings after it).
void zizNoteClear();
void zizNoteSet(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* zizNote();
