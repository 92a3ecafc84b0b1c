// The buffer of an open data file: positions, fills, line reads, the write
// side with its block writer (compression, scrambling, enciphering), and
// the read-ahead thread.
//
// Block framing: while a stretch is compressed each flush writes the
// encoder's output for the buffer; a protected stretch that is not
// compressed is scrambled; the first block of a protected portion is
// enciphered (Twofish, ECB) from byte 4 over (min(length, 0x20000) - 4)
// rounded down to 16 bytes. The reader derives that span from the bytes it
// read, so it always reads the first block whole.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

struct ugc_file;

enum {
  UGC_E_CONTINUE = 137,       // block must wait for more bytes
  UGC_CIPHER_BLOCK = 0x20000,
  UGC_PUT_TEXT_LIMIT = 130815,
  UGC_SCRAMBLE_BYTE = 0xA5,   // format constant: never change
};

int ugc_alloc_buffer(ugc_file* file);
void ugc_free_buffers(ugc_file* file);
void ugc_reset_buffer(ugc_file* file);
int ugc_grow_buffer(ugc_file* file, int64_t n);
int ugc_read_buffer(ugc_file* file, int64_t size);
void ugc_temp_set_buffer_size(ugc_file* file, int64_t size, int* changed, int64_t* old);
void ugc_temp_restore_buffer_size(ugc_file* file, int64_t size, int changed, int64_t old);
void reset_ugc_buffer_size(ugc_file* file);
int ugc_tell(ugc_file* file, int64_t* position);  // 1
int64_t ugc_tell64(ugc_file* file);
int ugc_seek(ugc_file* file, int64_t offset);  // 1 on success
// Empties the buffer and puts the underlying position at offset, so that
// the next fill reads from there (portions read no byte before their start).
int ugc_seek_exact(ugc_file* file, int64_t offset);
int ugc_sync_position(ugc_file* file);
int ugc_seek_end(ugc_file* file);  // 1 on success
int ugc_truncate_file(ugc_file* file, int64_t length);  // 0 on success

// Underlying I/O of the record (file-access object or bound stream).
int ugc_raw_getpos(ugc_file* file, int64_t* pos);  // 0 on success
int ugc_raw_setpos(ugc_file* file, int64_t pos);
int64_t ugc_raw_read(ugc_file* file, void* dst, int64_t count);  // bytes, -1 error
int ugc_raw_write(ugc_file* file, const void* src, int64_t count);  // 0 on success
int ugc_raw_size(ugc_file* file, int64_t* size);
// Whether reads decode a compressed stretch; the bytes the input may still
// give at most (the file's size, as far as it may expand when compressed).
bool ugc_input_compressed(const ugc_file* file);
int64_t ugc_input_bound(ugc_file* file);
// Whether an array of so many elements of width bytes may be made while
// input_left bytes of input are left: runs let a few bytes stand for many
// equal elements (a repeat token of six bytes stands for up to 2^32), so an
// array takes at most kUgcArrayBytesPerByte bytes of memory per byte left,
// and kUgcArraySlackBytes more; a larger one is damage.
constexpr int64_t kUgcArrayBytesPerByte = 1024;
constexpr int64_t kUgcArraySlackBytes = int64_t(64) << 20;
bool ugc_array_fits(int64_t input_left, int64_t elements, int64_t width);
// The same against bound() bytes left, when at least at_hand bytes are:
// the bound, which asks the system for the file's size, is taken only when
// the bytes at hand do not already allow the array (most arrays).
template <class Bound>
bool ugc_array_fits_lazy(int64_t at_hand, int64_t elements, int64_t width, Bound bound) {
  return ugc_array_fits(at_hand, elements, width) || ugc_array_fits(bound(), elements, width);
}

// Reading.
int64_t ugc_refill(ugc_file* file, int* eof);
int64_t ugc_fill(ugc_file* file, const unsigned char* carry, int64_t carry_count);
int64_t ugc_read_bytes(ugc_file* file, void* dst, int64_t count, int peek);
// Next line (with its newline) into the record's line, any length; 1 when a
// newline ended it, 0 at the end (length: the text so far).
int ugc_bgets(ugc_file* file, int* eof, int64_t* length);
// Next line into dst of cap bytes (cut to fit, the rest of the line skipped).
// Null at the end of the data.
char* ugc_gets(ugc_file* file, char* dst, int cap, int64_t* length);
// Next line with no byte read beyond it; null when it does not fit.
char* ugc_gets_raw(ugc_file* file, char* dst, int max);
// Value of the next record line at a level (-1: the next raw line).
char* ugc_read_line(ugc_file* file, char* dst, int cap, int level);
int ugc_line_has_end_marker(const char* line);

// Writing.
int64_t ugc_put_text(ugc_file* file, const char* text);
int64_t ugc_put_bytes(ugc_file* file, const void* bytes, int64_t count);
void ugc_flush(ugc_file* file);
int ugc_write_block(ugc_file* file, int final_block);
int ugc_write_final_block(ugc_file* file);  // last block of a compressed stretch
int ugc_finish_blocks(ugc_file* file, int always);
int ugc_finish_compress(ugc_file* file);
void ugc_end_compress(ugc_file* file, int save_keys);
int64_t ugc_scramble(unsigned char* block, int64_t length, int skip4);
int64_t ugc_round16(int64_t n);
void ugc_update_sums(ugc_file* file, const unsigned char* bytes, int64_t count);
int ugc_comment(ugc_file* file, const char* text);  // "#" + text + newline

// Compression and cipher context.
int ugc_zctx_setup(ugc_file* file, int reading);
int ugc_start_compress_write(ugc_file* file, int compress);
int ugc_start_compress_read(ugc_file* file, int ratio);
// bits 128 or 256; key null switches the cipher off. 0 on success.
int ugc_set_cipher_key(ugc_file* file, int bits, const void* key, int encipher);
// Enciphers (or deciphers) the first block's span in place and switches the
// cipher off: one key covers one block. 0 on success.
int ugc_cipher_first_block(ugc_file* file, unsigned char* block, int64_t length);

// Read-ahead. The thread mode is a process setting: set at start-up (a test
// may set it between files), read by the fills of every file.
enum {
  UGC_THREAD_NEVER = 0,
  UGC_THREAD_WHEN_WORTH = 1,  // two processors, and a compressed, streamed, remote or large portion
  UGC_THREAD_ALWAYS = 2,
};
int ugc_set_thread_mode(int mode);  // previous
int ugc_get_thread_mode();
void ugc_maybe_start_thread(ugc_file* file);
// A large body read from a local file outside any portion (a whole file
// opened for input) is read ahead as well: the rest of the file becomes the
// portion while the body is read. False, nothing changed, where that is not
// worth a thread or the file is not such a file; after true, the end gives
// the file back as it would stand without the thread.
bool ugc_begin_rest_portion(ugc_file* file);
void ugc_end_rest_portion(ugc_file* file);
void ugc_stop_read_ahead(ugc_file* file);

// Debug channel: prints while a debug code is set and UGC_DEBUG is not "FALSE".
int ugc_debug(ugc_file* file, const char* message, const char* detail);
int ugc_report_read_error(ugc_file* file, const char* message, const char* detail);
