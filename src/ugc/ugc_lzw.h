// The compress stream (.Z, LZW with 9- to 16-bit codes).
//
// The encoder takes one buffer after another and appends codes to an output
// area the caller gives (at least 2 * length + 256 bytes). A stream whose
// first buffer is shorter than 128000 bytes keeps the plain form (header
// byte 0x10, never a clear code), byte for byte what `compress -C -b16`
// writes; kind 2 on a larger first buffer writes block mode (0x90) and may
// send clear codes once the dictionary is full and the ratio drops.
//
// The decoder takes compressed bytes piece by piece, cut anywhere; it keeps
// its dictionary as prefix links in one pooled block (constant memory), and
// writes into a caller's output block that it grows through callbacks.
// Lengths are 64-bit. A broken stream answers -1, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>

struct LzwEncoder;
struct LzwDecoder;

// Size of a block (0 for null) and growth of a block (null: a new zero-filled
// one); the decoder's callbacks over the caller's output block.
typedef size_t (*LzwSizeFn)(void* block, void* user);
typedef void* (*LzwGrowFn)(void* block, size_t size, void* user);

enum {
  LZW_KIND_FIXED = 0,     // fixed alphabet, not block mode
  LZW_KIND_FREQUENT = 1,  // most frequent bytes, not block mode
  LZW_KIND_BLOCK = 2,     // most frequent bytes, block mode
  LZW_SMALL_LIMIT = 128000,
  LZW_POOL_BLOCK = 1048576,
};

int lzw_compression_enabled();
int lzw_set_compression(int value);  // previous

// Bytes written from the start of out by this call; -1 for bad arguments.
int64_t lzw_compress_buffer(unsigned char** out, const unsigned char* input, LzwEncoder** state,
                            int64_t length, int kind);
// Last codes; frees the state and clears *state. 0 without state.
int64_t lzw_compress_finish(unsigned char** out, LzwEncoder** state);

// The most decoded bytes a compressed stretch of this many bytes may give:
// a multiple of its size, never more than an absolute cap (1 GiB). A
// stream that decodes to more is damage; one decoder call is given at most
// kLzwDecodePiece bytes, so that no call's output grows far (each code
// gives at most 64 KiB).
constexpr int64_t kLzwExpandRatio = 256;
constexpr int64_t kLzwExpandCap = int64_t{1} << 30;
constexpr int64_t kLzwDecodePiece = 64;
int64_t lzw_expansion_bound(int64_t compressed);

// Decoded bytes written from the start of *out by this call, or -1.
// table: the caller's pointer table (65537 entries, must be given); memory:
// the decoder's pooled block (taken from the pool when *memory is null).
int64_t uncompress_buffer(const unsigned char* input, int64_t length, unsigned char** out,
                          LzwDecoder** state, unsigned char** table, unsigned char** memory,
                          LzwSizeFn size_fn, LzwGrowFn grow_fn, void* user);
// Decodes a carried incomplete group, frees the state and gives the memory
// back to the pool. Bytes written by the final step.
int64_t lzw_decode_finish(unsigned char** out, LzwDecoder** state, unsigned char** table,
                          unsigned char** memory, LzwSizeFn size_fn, LzwGrowFn grow_fn,
                          void* user);

// Output blocks for the decoder: a size header in front of the bytes.
void* lzw_mem_realloc(void* block, size_t size, void* user);
size_t lzw_mem_release(void* block, void* user);  // the block's size
void lzw_mem_free(void* holder);                   // holder: address of a block pointer

// Pool of decoder blocks (LZW_POOL_BLOCK bytes, never released).
void lzw_arena_get(unsigned char** out);
void lzw_decoder_free(unsigned char** memory);

// One call: a whole buffer compressed / decompressed into a new vector-like
// block (lzw_mem_realloc), its length through *length. Null on failure.
unsigned char* lzw_compress_all(const unsigned char* input, int64_t length, int kind,
                                int64_t* out_length);
unsigned char* lzw_uncompress_all(const unsigned char* input, int64_t length,
                                  int64_t* out_length);

// Binds the whole-file compression calls in the named-function registry, in
// the forms their callers use (see ugc_lzw.cpp): 32-bit lengths, the state
// as void**, callbacks (user, block[, size]), an output block of 1,572,864
// bytes for the decoder.
void lzw_bind_names();
// The registry decoder forms, for tests.
int host_lzw_uncompress_for_test(const unsigned char* input, int length, unsigned char** output,
                                 void** state, void** memory);
int host_lzw_finish_for_test(unsigned char** output, void** state, void** memory);
