// Counted arrays: insert and delete with misuse checks.
#include "basictk/ctmemmgr/arr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "basictk/report/dbg_err.h"

namespace {

[[noreturn]] void misuse(const char* operation, const char* problem) {
  out_printf("%s %s \n", operation, problem);
  serious_error_exit();
  abort();  // crash-by-signal handler came back: nothing sane is left to do
}

// True when p lies in [lo, lo + len).
bool inside(const void* p, const char* lo, int64_t len) {
  auto a = reinterpret_cast<uintptr_t>(p);
  auto b = reinterpret_cast<uintptr_t>(lo);
  return len > 0 && a >= b && a < b + static_cast<uintptr_t>(len);
}

}  // namespace

void* arr_insert(void* elems, int elsize, int* count, int index, int n, const void* source) {
  int c = *count;
  if (c < 0 || index < 0 || index > c || n < 0) misuse("arr_insert", "wrong call.");
  char* base = static_cast<char*>(elems);
  char* at = base + static_cast<int64_t>(index) * elsize;
  if (n == 0) return at;
  if (source && inside(source, at, static_cast<int64_t>(c + n - index) * elsize))
    misuse("arr_insert", "bad data pointer.");
  int64_t bytes = static_cast<int64_t>(n) * elsize;
  memmove(at + bytes, at, static_cast<size_t>(static_cast<int64_t>(c - index) * elsize));
  *count = c + n;
  if (source)
    memcpy(at, source, static_cast<size_t>(bytes));
  else
    memset(at, 0, static_cast<size_t>(bytes));
  return at;
}

void* arr_delete(void* elems, int elsize, int* count, int index, int n, void* destination) {
  int c = *count;
  if (c < 0 || index < 0 || index > c || n < 0 || index + n > c)
    misuse("arr_delete", "wrong call.");
  char* base = static_cast<char*>(elems);
  char* at = base + static_cast<int64_t>(index) * elsize;
  if (n == 0) return at;
  if (destination && inside(destination, at, static_cast<int64_t>(c - index) * elsize))
    misuse("arr_delete", " bad data pointer.");
  int64_t bytes = static_cast<int64_t>(n) * elsize;
  if (destination) memcpy(destination, at, static_cast<size_t>(bytes));
  memmove(at, at + bytes, static_cast<size_t>(static_cast<int64_t>(c - index - n) * elsize));
  *count = c - n;
  return at;
}
