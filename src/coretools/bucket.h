// Bucket store: a small hash table keyed by text (16-bit or narrow, letter
// case ignored), int, real or raw bytes. Every entry is its key followed by
// the caller's data part; a bucket is an expandable array of entries. No
// locks: a store belongs to its owner.
#pragma once

#include <cstdint>

enum {
  BUCKET_KEY_WTEXT = 0,
  BUCKET_KEY_TEXT = 1,
  BUCKET_KEY_INT = 2,
  BUCKET_KEY_REAL = 3,
  BUCKET_KEY_BYTES = 4,
};
// Modes of bucket_store_find_or_add.
enum { BUCKET_FIND = 0, BUCKET_FIND_OR_ADD = 1, BUCKET_ADD = 2, BUCKET_REMOVE = 3 };

struct BucketEntryList {
  int count;
  char* entries;  // expandable array of entry-size elements, null when empty
};

// Add (remove 0): grows the bucket by one entry and returns it. Remove
// (remove 1): removes the entry at index and returns the bucket's array
// (null once emptied).
typedef void* (*BucketAlloc)(int entry_size, BucketEntryList* bucket, int remove, int index);

struct BucketStore {
  BucketEntryList* buckets;  // expandable array of bucket_count
  int bucket_count;
  int key_kind;
  int key_length;
  int key_size;
  int entry_size;
  BucketAlloc alloc;
  int return_entry;
  int iter_bucket;
  int iter_index;
};

BucketStore* bucket_store_create(int data_size, int bucket_count, int key_kind,
                                 BucketAlloc alloc, int key_length, int return_entry);
void bucket_store_free(BucketStore* store);
void* bucket_store_find_or_add(BucketStore* store, const void* key, int key_kind, int mode);
void* bucket_store_iter_start(BucketStore* store);
void* bucket_store_iter_next(BucketStore* store);
int bucket_of_key(const BucketStore* store, const void* key);
void bucket_key_copy(void* dst, const void* key, int key_kind, int key_length);
int bucket_key_equal(const void* a, const void* b, int key_kind, int key_length);
void* bucket_default_alloc(int entry_size, BucketEntryList* bucket, int remove, int index);
int bucket_store_trace_set(int on);  // previous
