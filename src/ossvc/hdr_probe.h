// The header probe: the first bytes of a file, read through the file-access
// layer, so that callers can look at a file's header without opening it
// themselves.
#pragma once

enum {
  VYKDEVTEST_HEADER_READ = 80,  // bytes read at most
  VYKDEVTEST_HEADER_ROOM = 84,  // the buffer; the bytes past the read stay 0
};

// OUT *header: the calling thread's header buffer (overwritten by its next
// probe; zero past the bytes read), *count: the bytes read. 1 on success;
// 0 when a step failed (reported through dbg_err_warn), *header then null
// and *count 0. Outputs may be null.
int vykdevtest_get_header(const char* name, const char** header, int* count);
// 1 when the probe succeeds for the file, else 0.
int vykdevtest_header_readable(const char* name);
