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
// handed to the waiting thread by whoever joins the two (the worker keeps
// the text with its result and sets it on the waiter's thread).
#pragma once

// Forgets the calling thread's reason.
void zizReasonClear();
// The cause, as the layer that met it knows it; replaces an earlier one.
// The text is cut at 511 bytes.
void zizReasonSet(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A general reason of a layer above: set only when none is there.
void zizReasonSetIfNone(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The calling thread's reason, "" when none; valid until the thread's
// next call here.
const char* zizReason();
