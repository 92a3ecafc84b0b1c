// Bucket store: hash buckets of entries {key, data part}.
#include "coretools/bucket.h"

#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"

namespace {

// Byte permutation of the bucket hash. Stored bucket files and callers'
// bucket counts were tuned against it: entry 76 is 11, as is entry 121.
const unsigned char kHashTable[256] = {
    1,   87,  49,  12,  176, 178, 102, 166, 121, 193, 6,   84,  249, 230, 44,  163,
    14,  197, 213, 181, 161, 85,  218, 80,  64,  239, 24,  226, 236, 142, 38,  200,
    110, 177, 104, 103, 141, 253, 255, 50,  77,  101, 81,  18,  45,  96,  31,  222,
    25,  107, 190, 70,  86,  237, 240, 34,  72,  242, 20,  214, 244, 227, 149, 235,
    97,  234, 57,  22,  60,  250, 82,  175, 208, 5,   127, 199, 11,  62,  135, 248,
    174, 169, 211, 58,  66,  154, 106, 195, 245, 171, 17,  187, 182, 179, 0,   243,
    132, 56,  148, 75,  128, 133, 158, 100, 130, 126, 91,  13,  153, 246, 216, 219,
    119, 68,  223, 78,  83,  88,  201, 99,  122, 11,  92,  32,  136, 114, 52,  10,
    138, 30,  48,  183, 156, 35,  61,  26,  143, 74,  251, 94,  129, 162, 63,  152,
    170, 7,   115, 167, 241, 206, 3,   150, 55,  59,  151, 220, 90,  53,  23,  131,
    125, 173, 15,  238, 79,  95,  89,  16,  105, 137, 225, 224, 217, 160, 37,  123,
    118, 73,  2,   157, 46,  116, 9,   145, 134, 228, 207, 212, 202, 215, 69,  229,
    27,  188, 67,  124, 168, 252, 42,  4,   29,  108, 21,  247, 19,  205, 39,  203,
    233, 40,  186, 147, 198, 192, 155, 33,  164, 191, 98,  204, 165, 180, 117, 76,
    140, 36,  210, 172, 41,  54,  159, 8,   185, 232, 113, 196, 231, 47,  146, 120,
    51,  65,  28,  144, 254, 221, 93,  189, 194, 139, 112, 43,  71,  109, 184, 209,
};

// One switch for the whole process: while it is nonzero, lookups, additions and walks of every
// store print a line through out_printf.
int g_trace = 0;  // set from a debugger

bool is_text_kind(int kind) { return kind == BUCKET_KEY_WTEXT || kind == BUCKET_KEY_TEXT; }

// Bytes the key takes at the head of an entry. The int and real kinds ignore key_length; for
// 16-bit text it counts units, so a length of 10 gives 20 bytes there but 10 for narrow text or
// raw bytes.
int key_size_of(int kind, int key_length) {
  switch (kind) {
    case BUCKET_KEY_WTEXT: return 2 * key_length;
    case BUCKET_KEY_INT:
    case BUCKET_KEY_REAL: return 4;
    default: return key_length;
  }
}

// Only a to z change. Accented and other letters stay as they are, so two keys that differ in the
// case of such a letter remain different keys.
wchar16 upper16(wchar16 c) { return (c >= u'a' && c <= u'z') ? static_cast<wchar16>(c - 32) : c; }
char upper8(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Upper-case copy of a text key, cut to the key length (a longer key is a
// caller error; cutting keeps it inside the buffer).
enum { kKeyBufferUnits = 1024 };
struct KeyBuffer {
  union {
    wchar16 w[kKeyBufferUnits + 1];
    char c[2 * kKeyBufferUnits + 2];
  };
};

// The result points into buf and lives no longer than it; the caller's key is left untouched. The
// copy is terminated even when it was cut, which hash_key needs to find its end.
const void* upper_key(const void* key, int kind, int key_length, KeyBuffer* buf) {
  int limit = key_length < kKeyBufferUnits ? key_length : kKeyBufferUnits;
  if (kind == BUCKET_KEY_WTEXT) {
    const wchar16* s = static_cast<const wchar16*>(key);
    int i = 0;
    for (; i < limit && s[i]; ++i) buf->w[i] = upper16(s[i]);
    buf->w[i] = 0;
    return buf->w;
  }
  const char* s = static_cast<const char*>(key);
  int i = 0;
  for (; i < limit && s[i]; ++i) buf->c[i] = upper8(s[i]);
  buf->c[i] = 0;
  return buf->c;
}

// Folds the key to 0..255, so buckets past the first 256 stay empty. The text loops leave out the
// last character: "AB" and "AC" share a bucket, and an empty or one-character key hashes to 0.
// bucket_key_equal then tells such keys apart.
int hash_key(const void* key, int kind, int key_size) {
  unsigned h = 0;
  if (kind == BUCKET_KEY_WTEXT) {
    const wchar16* s = static_cast<const wchar16*>(key);
    // Only the low byte of each unit enters, which keeps the table index below 256.
    for (int i = 0; s[i] && s[i + 1]; ++i) h = kHashTable[h ^ (s[i] & 0xFF)];
  } else if (kind == BUCKET_KEY_TEXT) {
    const unsigned char* s = static_cast<const unsigned char*>(key);
    for (int i = 0; s[i] && s[i + 1]; ++i) h = kHashTable[h ^ s[i]];
  } else {
    const unsigned char* s = static_cast<const unsigned char*>(key);
    for (int i = 0; i < key_size; ++i) h = kHashTable[h ^ s[i]];
  }
  return static_cast<int>(h);
}

void* result_of(const BucketStore* store, char* entry) {
  return store->return_entry ? entry : entry + store->key_size;
}

}  // namespace

int bucket_store_trace_set(int on) {
  int old = g_trace;
  g_trace = on;
  return old;
}

BucketStore* bucket_store_create(int data_size, int bucket_count, int key_kind,
                                 BucketAlloc alloc, int key_length, int return_entry) {
  if (bucket_count < 1 || data_size < 0 || key_length < 0) return nullptr;
  auto* store = static_cast<BucketStore*>(xar_alloc(1, sizeof(BucketStore), 1));
  // The counts and entry pointers are not set here. The other functions rely on xar_alloc handing
  // out zeroed elements, since a count of 0 marks a bucket as unused.
  store->buckets =
      static_cast<BucketEntryList*>(xar_alloc(bucket_count, sizeof(BucketEntryList), 1));
  store->bucket_count = bucket_count;
  store->key_kind = key_kind;
  store->key_length = key_length;
  store->key_size = key_size_of(key_kind, key_length);
  // The data part follows the key without padding: an int key with 2 data bytes gives entries of 6
  // bytes, so the second key lies at offset 6. Int and real keys are therefore compared through
  // memcpy, not through a cast pointer.
  store->entry_size = store->key_size + data_size;
  store->alloc = alloc ? alloc : bucket_default_alloc;
  store->return_entry = return_entry;
  store->iter_bucket = 0;
  store->iter_index = 0;
  return store;
}

// Entry arrays are released with XAR_FREE whatever alloc the store was given, so a custom
// allocator must build the same kind of array. Memory that data parts point to is not released
// here.
void bucket_store_free(BucketStore* store) {
  if (!store) return;
  for (int i = 0; i < store->bucket_count; ++i)
    if (store->buckets[i].entries) XAR_FREE(&store->buckets[i].entries);
  XAR_FREE(&store->buckets);
  XAR_FREE(&store);
}

// Hashes the key as given. To get the bucket bucket_store_find_or_add uses, a text key must
// already be upper-case and no longer than the key length.
int bucket_of_key(const BucketStore* store, const void* key) {
  return hash_key(key, store->key_kind, store->key_size) % store->bucket_count;
}

void bucket_key_copy(void* dst, const void* key, int key_kind, int key_length) {
  switch (key_kind) {
    case BUCKET_KEY_WTEXT: {
      auto* d = static_cast<wchar16*>(dst);
      const auto* s = static_cast<const wchar16*>(key);
      int i = 0;
      for (; i < key_length && s[i]; ++i) d[i] = s[i];
      // A key that fills all key_length units is stored without a terminator, so whoever reads a
      // key from an entry must also stop at key_length. The same holds for strncpy below.
      if (i < key_length) d[i] = 0;
      break;
    }
    case BUCKET_KEY_TEXT: strncpy(static_cast<char*>(dst), static_cast<const char*>(key),
                                  static_cast<size_t>(key_length)); break;
    case BUCKET_KEY_INT:
    case BUCKET_KEY_REAL: memcpy(dst, key, 4); break;
    default: memcpy(dst, key, static_cast<size_t>(key_length)); break;
  }
}

// Letter case counts here. Lookups ignore it only because bucket_store_find_or_add upper-cases a
// text key before it searches or stores.
int bucket_key_equal(const void* a, const void* b, int key_kind, int key_length) {
  switch (key_kind) {
    case BUCKET_KEY_WTEXT: {
      const auto* x = static_cast<const wchar16*>(a);
      const auto* y = static_cast<const wchar16*>(b);
      for (int i = 0; i < key_length; ++i) {
        if (x[i] != y[i]) return 0;
        // Both keys end at this unit. Units behind the terminator must not be compared, as
        // bucket_key_copy leaves them unset.
        if (!x[i]) return 1;
      }
      return 1;
    }
    case BUCKET_KEY_TEXT:
      return strncmp(static_cast<const char*>(a), static_cast<const char*>(b),
                     static_cast<size_t>(key_length)) == 0;
    case BUCKET_KEY_INT: {
      int32_t x, y;
      memcpy(&x, a, 4);
      memcpy(&y, b, 4);
      return x == y;
    }
    case BUCKET_KEY_REAL: {
      float x, y;
      memcpy(&x, a, 4);
      memcpy(&y, b, 4);
      return !(x < y) && !(x > y);
    }
    default: return memcmp(a, b, static_cast<size_t>(key_length)) == 0;
  }
}

// The two directions treat the count differently: adding raises it here, while removing leaves it
// to bucket_store_find_or_add, which lowers it after the call. A custom allocator must keep to
// this split, or count and array drift apart.
void* bucket_default_alloc(int entry_size, BucketEntryList* bucket, int remove, int index) {
  if (remove) {
    xar_remove(&bucket->entries, index, 1);
    if (XAR_COUNT(&bucket->entries) == 0) XAR_FREE(&bucket->entries);
    return bucket->entries;
  }
  bucket->count += 1;
  if (!bucket->entries) {
    bucket->entries = static_cast<char*>(xar_alloc(1, entry_size, 1));
    return bucket->entries;
  }
  return XAR_EXTEND(&bucket->entries, 1);
}

// key_kind must be the kind the store was created with, because key size and entry layout were
// fixed then. BUCKET_ADD skips the search and can store a duplicate; a later find returns the
// first match in the bucket.
void* bucket_store_find_or_add(BucketStore* store, const void* key, int key_kind, int mode) {
  if (!store || !key) return nullptr;
  KeyBuffer buf;
  if (is_text_kind(key_kind)) key = upper_key(key, key_kind, store->key_length, &buf);
  int b = hash_key(key, key_kind, store->key_size) % store->bucket_count;
  BucketEntryList* bucket = &store->buckets[b];
  if (g_trace) out_printf("SA %d %d %d K(%d %d %d %d)\n", b, mode, bucket->count,
                          static_cast<const unsigned char*>(key)[0],
                          static_cast<const unsigned char*>(key)[1],
                          static_cast<const unsigned char*>(key)[2],
                          static_cast<const unsigned char*>(key)[3]);
  if (bucket->count > 0 && mode != BUCKET_ADD) {
    for (int i = 0; i < bucket->count; ++i) {
      char* entry = bucket->entries + static_cast<int64_t>(i) * store->entry_size;
      if (!bucket_key_equal(entry, key, key_kind, store->key_length)) continue;
      if (mode == BUCKET_REMOVE) {
        // Removal passes on the allocator's result, not an entry. With bucket_default_alloc it is
        // null once the bucket is empty, the same answer an absent key gets.
        void* r = store->alloc(store->entry_size, bucket, 1, i);
        bucket->count -= 1;
        if (bucket->count == 0) bucket->entries = nullptr;
        return r;
      }
      return result_of(store, entry);
    }
    if (mode == BUCKET_FIND || mode == BUCKET_REMOVE) return nullptr;
  }
  if (mode == BUCKET_FIND || mode == BUCKET_REMOVE) return nullptr;
  char* entry = static_cast<char*>(store->alloc(store->entry_size, bucket, 0, bucket->count));
  if (!entry) return nullptr;
  if (g_trace) out_printf("A %x %d\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(entry)),
                          bucket->count);
  // Only the key is written; the caller fills the data part through the returned pointer. Pointers
  // kept from earlier calls can go stale, as the bucket's array may move when it grows.
  bucket_key_copy(entry, key, key_kind, store->key_length);
  return result_of(store, entry);
}

void* bucket_store_iter_start(BucketStore* store) {
  if (!store) return nullptr;
  if (g_trace) out_printf("SI\n");
  store->iter_bucket = 0;
  store->iter_index = 0;
  return bucket_store_iter_next(store);
}

// The position is kept in the store, so one walk at a time is possible. It already points past the
// returned entry, and entries come bucket by bucket, not in order of insertion. After the last one
// the result stays null until bucket_store_iter_start.
void* bucket_store_iter_next(BucketStore* store) {
  if (!store) return nullptr;
  while (store->iter_bucket < store->bucket_count) {
    BucketEntryList* bucket = &store->buckets[store->iter_bucket];
    if (store->iter_index < bucket->count) {
      char* entry =
          bucket->entries + static_cast<int64_t>(store->iter_index) * store->entry_size;
      store->iter_index += 1;
      return result_of(store, entry);
    }
    store->iter_bucket += 1;
    store->iter_index = 0;
  }
  return nullptr;
}
