// Expandable arrays: header, trailer, growth and the core operations.
#include "basictk/ctmemmgr/xar.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "basictk/ctmemmgr/clump.h"
#include "basictk/ctmemmgr/ct_sort.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/ctmemmgr_int.h"
#include "basictk/ctmemmgr/arr.h"
#include "basictk/report/dbg_err.h"

namespace {

// Sits directly in front of the first element, and the array pointer that callers hold points just
// past it. The block is header, elements, then trailer, with its whole size counted in 8-byte
// units.
struct XarHeader {
  uint32_t units_step;  // bits 0-18: block size in 8-byte units; 19-31: step
  uint16_t elsize;
  uint16_t mark;
};
// Occupies the last 8 bytes of the block, so it can only be found through the unit count in the
// header.
struct XarTrailer {
  uint16_t mark;
  int16_t zone;  // >= 0: memory area; < 0: default zone, -(1 + moves)
  int32_t count;
};
static_assert(sizeof(XarHeader) == 8 && sizeof(XarTrailer) == 8, "8-byte header and trailer");

constexpr uint32_t kUnitsMask = (1u << 19) - 1;

// Per thread. When set, XAR_ALLOC stores a step of 1 in new arrays; arrays that exist already keep
// the step in their header.
thread_local int t_ext_ignore = 0;
// Per thread. Read at each growth, so it acts on existing default-zone arrays too: their step is
// used without the growth factor, while the move count in the trailer goes on counting.
thread_local int t_reloc_ignore = 0;

// The environment is read on the first call only; a later change of the variable has no effect.
bool debug_xar() {
  static const bool on = getenv("DEBUG_XAR") != nullptr;
  return on;
}

[[noreturn]] void fatal(const char* operation, const char* problem) {
  xar_fatal_error(operation, problem);
  abort();  // serious_error_exit came back: the array cannot be used
}

// The abort keeps the noreturn promise should serious_error_exit come back.
[[noreturn]] void memory_error(const char* operation, const char* problem) {
  out_printf("%s:  %s\n", operation, problem);
  error_break("Memory error.");
  serious_error_exit();
  abort();
}

XarHeader* header_of(const void* data) {
  return const_cast<XarHeader*>(static_cast<const XarHeader*>(data) - 1);
}
int units_of(const XarHeader* h) { return static_cast<int>(h->units_step & kUnitsMask); }
int step_of(const XarHeader* h) { return static_cast<int>(h->units_step >> 19); }
XarTrailer* trailer_of(XarHeader* h) {
  return reinterpret_cast<XarTrailer*>(reinterpret_cast<char*>(h) + 8 * int64_t{units_of(h)} - 8);
}
// Elements that fit between header and trailer, which take 16 bytes together. With 7 units and
// 4-byte elements the room is 40 bytes, hence 10 elements. The element size must not be 0, which
// marks_ok has ruled out for a checked array.
int capacity_of(XarHeader* h) {
  const int room = units_of(h) * 8 - 16;
  const unsigned s = h->elsize;
  // The usual element sizes are powers of two: a shift, not a division.
  if (s != 0 && (s & (s - 1)) == 0 && room >= 0) return room >> std::countr_zero(s);
  return room / static_cast<int>(s);
}

// The order of the tests matters: the trailer's address comes from the unit count, so the header
// mark and the minimum of two units (header plus trailer) are tested before the trailer is read.
bool marks_ok(const void* data) {
  if (!data) return false;
  XarHeader* h = header_of(data);
  if (h->mark != XAR_HEADER_MARK || h->elsize == 0 || units_of(h) < 2) return false;
  return trailer_of(h)->mark == XAR_TRAILER_MARK;
}

// Header and trailer are each written as one 8-byte store: the inline
// appends read them back as whole words or in 4-byte parts, which stores of
// other shapes could not hand on without a stall.
void write_header(XarHeader* h, int units, int step, int elsize) {
  // The step has 13 bits in the header word; a larger one would lose its upper bits in the shift.
  if (step > XAR_MAX_STEP) step = XAR_MAX_STEP;
  // The shifts reproduce the field layout of XarHeader for a little-endian machine: units and step
  // in the low 4 bytes, then elsize, then the mark on top.
  const uint64_t word =
      ((static_cast<uint32_t>(units) & kUnitsMask) | (static_cast<uint32_t>(step) << 19)) |
      (uint64_t{static_cast<uint16_t>(elsize)} << 32) | (uint64_t{XAR_HEADER_MARK} << 48);
  memcpy(h, &word, sizeof word);
}

// Needs the header written first, since trailer_of reads the unit count from it. The cast of zone
// to 16 bits keeps the sign bits of a negative zone out of the count.
void write_trailer(XarHeader* h, int zone, int count) {
  const uint64_t word = uint64_t{XAR_TRAILER_MARK} | (uint64_t{static_cast<uint16_t>(zone)} << 16) |
                        (uint64_t{static_cast<uint32_t>(count)} << 32);
  memcpy(trailer_of(h), &word, sizeof word);
}

void** slot_of(void* holder, const char* operation) {
  if (!holder) fatal(operation, "invalid array");
  return static_cast<void**>(holder);
}

// The array behind a holder, checked; null content is allowed when asked.
XarHeader* checked(const void* holder, const char* operation, bool allow_null) {
  if (!holder) fatal(operation, "invalid array");
  void* data = *static_cast<void* const*>(holder);
  if (!data) {
    if (allow_null) return nullptr;
    fatal(operation, "invalid array");
  }
  if (!marks_ok(data)) fatal(operation, "invalid array");
  return header_of(data);
}

char* data_of(XarHeader* h) { return reinterpret_cast<char*>(h + 1); }

// Compares addresses as integers because p may point to unrelated memory. The range ends at the
// count, not at the capacity, so an empty array contains nothing and spare room does not count as
// inside.
bool inside_elements(XarHeader* h, const void* p) {
  auto a = reinterpret_cast<uintptr_t>(p);
  auto lo = reinterpret_cast<uintptr_t>(data_of(h));
  auto hi = lo + static_cast<uintptr_t>(trailer_of(h)->count) * h->elsize;
  return p && a >= lo && a < hi;
}

// A private copy of n elements that may lie inside the array about to grow.
class ElementCopy {
 public:
  ElementCopy(const void* source, int64_t bytes) {
    // Up to 256 bytes stay in the object itself; larger copies take a block from getmem, which the
    // destructor gives back.
    if (bytes <= static_cast<int64_t>(sizeof small_)) {
      data_ = small_;
    } else {
      data_ = getmem(static_cast<int>(bytes));
      owned_ = true;
    }
    memcpy(data_, source, static_cast<size_t>(bytes));
  }
  ~ElementCopy() {
    if (owned_) rlsmem(data_);
  }
  const void* data() const { return data_; }

 private:
  alignas(16) unsigned char small_[256];
  void* data_;
  bool owned_ = false;
};

// r is one more than the number of moves so far. From 5 on the factor grows by 15 percent each
// time: 2.3 for r = 5, 2.645 for r = 6.
double growth_factor_of(int r) {
  switch (r) {
    case 1: return 1.0;
    case 2: return 1.3;
    case 3: return 1.6;
    case 4: return 2.0;
    default: return 2.0 * std::pow(1.15, r - 4);
  }
}

// The factors of the first moves from a table made once, the same values.
double growth_factor(int r) {
  constexpr int kTabled = 64;
  static const auto table = [] {
    struct { double f[kTabled]; } t{};
    for (int i = 1; i < kTabled; ++i) t.f[i] = growth_factor_of(i);
    return t;
  }();
  return r > 0 && r < kTabled ? table.f[r] : growth_factor_of(r);
}

// The effective step of move r (r > 0) for a stored step: the stored step
// times the factor, truncated after adding 0.1. The floating-point chain lies
// on the path of every move, so the results of the first moves are kept per
// thread for the step last seen at each move count (the arrays of one kind
// share their step and move alike): a repeated case is one lookup.
struct StepMemo {
  // Also bounds the index: higher move counts are computed afresh each time.
  static constexpr int kMoves = 64;
  uint16_t step[kMoves];  // 0: nothing kept
  int32_t effective[kMoves];
};
constinit thread_local StepMemo t_step_memo{};

// For step 10 and r = 2 the product is about 13; adding 0.1 before the truncation keeps a product
// that falls a hair short of 13 from becoming 12.
int effective_step(int step, int r) {
  if (r == 1) return step;  // factor 1: the 0.1 never reaches the next integer
  // The range test on step keeps 0 free as the sign for an empty entry and makes sure the value
  // fits the 16-bit slot.
  const bool kept = r < StepMemo::kMoves && step > 0 && step <= XAR_MAX_STEP;
  if (kept && t_step_memo.step[r] == step) return t_step_memo.effective[r];
  const int effective = static_cast<int>(step * growth_factor(r) + 0.1);
  if (kept) {
    t_step_memo.step[r] = static_cast<uint16_t>(step);
    t_step_memo.effective[r] = effective;
  }
  return effective;
}

// Returns the capacity in elements for an array that must hold count + n. Example: capacity and
// count 10, stored step 10, one earlier move (zone -2), n = 5. The effective step is 13, one step
// is enough, and the result is 23. With n = 30 three steps are needed, giving 49.
int new_capacity(XarHeader* h, int count, int n) {
  XarTrailer* t = trailer_of(h);
  int s = h->elsize;
  // For the default zone this is 1 plus the moves so far. For a memory area it is 0 or negative,
  // so the growth factor is skipped and the stored step is used as it is.
  int r = -t->zone;
  if (t_reloc_ignore && t->zone < 0) r = 1;
  // Tests against the maximum count (XAR_MAX_BYTES / s) are made in bytes:
  // the division is left to the rare clamp.
  if ((int64_t{count} + n) * s > XAR_MAX_BYTES) memory_error(" XAR_PRE_RELOC", "too big array");
  int step = step_of(h);
  if (r > 0) step = effective_step(step, r);
  // Keeps the division below from dividing by zero.
  if (step < 1) step = 1;
  // n is at most max here, step at most 8191 x the factor: 32 bits suffice
  // for the rounding; one step, the usual case, needs no division.
  if (int64_t{step} * s > XAR_MAX_BYTES) step = XAR_MAX_BYTES / s;
  const int steps = n <= step ? 1 : (n + step - 1) / step;
  // Steps are added to the present capacity, not to the count. As the count never exceeds the
  // capacity, the result has room for count + n.
  int64_t cap = int64_t{capacity_of(h)} + int64_t{steps} * step;
  // Even the clamped capacity holds count + n, because the byte test at the top has already
  // refused larger requests.
  return cap * s > XAR_MAX_BYTES ? XAR_MAX_BYTES / s : static_cast<int>(cap);
}

}  // namespace

// Unlike fatal, this returns if serious_error_exit does, so callers that rely on not coming back
// go through fatal.
void xar_fatal_error(const char* operation, const char* problem) {
  out_printf("%s:  %s\n", operation, problem);
  serious_error_exit();
}

void xar_memory_error(const char* operation, const char* problem) {
  memory_error(operation, problem);
}

// A negative zone takes tagged memory from the general allocator; others take it from the memory
// area of that number. The result points past the header, at the first element. A count and step
// that are both 0 yield a null array rather than an error.
void* XAR_ALLOC(int zone, int count, int elsize, int step) {
  if (count == 0 && step == 0) return nullptr;
  if (count < 0 || elsize <= 0 || step <= 0) fatal("XAR_ALLOC", "invalid request");
  if (count == 0 && step == 1 && elsize < 128) step = 2;
  // Comes after the adjustment above so that the setting wins and the stored step really is 1.
  if (t_ext_ignore) step = 1;
  // An empty array normally gets room for one element. With DEBUG_XAR it gets none, so its very
  // first append has to go through growth.
  int room = count ? count : (debug_xar() ? 0 : 1);
  if (count > XAR_MAX_BYTES / elsize) fatal("XAR_ALLOC", "too big array");
  // Element bytes rounded up to whole units, plus one unit each for header and trailer. Three
  // 4-byte elements need 12 bytes, so 2 + 2 = 4 units; the rounding leaves a capacity of 4.
  int units = static_cast<int>((int64_t{elsize} * room + 7) / 8) + 2;
  void* block = zone < 0 ? getmem_tagged(units * 8, 1) : mem_area_getmem(zone, units * 8);
  if (!block) memory_error("XAR_ALLOC", "out of memory");
  auto* h = static_cast<XarHeader*>(block);
  write_header(h, units, step, elsize);
  // Any negative zone is stored as -1, meaning default zone with no moves yet.
  write_trailer(h, zone < 0 ? -1 : zone, count);
  return data_of(h);
}

void* xar_alloc(int count, int elsize, int step) {
  return XAR_ALLOC(XAR_DEFAULT_ZONE, count, elsize, step);
}

namespace {
// XAR_EXTEND past its checks: h is the holder's valid array, n > 0.
char* extend_checked(void* holder, XarHeader* h, int n) {
  XarTrailer* t = trailer_of(h);
  int count = t->count;
  int s = h->elsize;
  // count + n above the capacity, without dividing by the element size.
  if ((int64_t{count} + n) * s > int64_t{units_of(h)} * 8 - 16) {
    // Has to run before the trailer is cleared, as it reads the zone there. Zone, units and step
    // are also saved now because the old block may be gone after the reallocation.
    int cap = new_capacity(h, count, n);
    int zone = t->zone;
    int old_units = units_of(h);
    int step = step_of(h);
    memset(t, 0, sizeof *t);  // old trailer bytes reach the new block as zeros
    // Same as rounding the bytes up to units and adding two. For 23 elements of 4 bytes, 92 bytes
    // give 11 + 3 = 14 units, which leaves room for 24.
    int units = static_cast<int>((int64_t{s} * cap - 1) / 8) + 3;
    XarHeader* moved;
    if (zone < 0) {
      // relocmem grows the block in place when its frame has the room.
      moved = static_cast<XarHeader*>(relocmem_tagged(h, units * 8, 1));
    } else {
      // A memory area array is copied into a new block, and the old block stays with its area;
      // xar_release does not free such blocks either.
      moved = static_cast<XarHeader*>(mem_area_getmem(zone, units * 8));
      if (moved) memcpy(moved, h, static_cast<size_t>(old_units) * 8);
    }
    if (!moved) memory_error(" XAR_EXTEND", "out of memory");
    // The block copied across still carries the old unit count. The header must be renewed before
    // the trailer, whose place depends on it.
    write_header(moved, units, step, s);
    // Counts every growth as a move, even one done in place. It stops at -32768, the lowest value
    // of the 16-bit field; one further would wrap to a positive number and read as a memory area.
    if (zone < 0 && zone > -32768) zone -= 1;
    write_trailer(moved, zone, count);
    h = moved;
    *static_cast<void**>(holder) = data_of(h);
    // The old trailer pointer refers to the former block or to what is now element space.
    t = trailer_of(h);
  }
  // The count rises only once the room exists. The result is the first of the n new elements;
  // earlier pointers into the array may be stale after a growth.
  t->count = count + n;
  return data_of(h) + int64_t{count} * s;
}
}  // namespace

// The array must exist even for n = 0, which then returns null and changes nothing.
void* XAR_EXTEND(void* holder, int n) {
  XarHeader* h = checked(holder, "XAR_EXTEND", false);
  if (n < 0) fatal("XAR_EXTEND", "invalid request");
  if (n == 0) return nullptr;
  return extend_checked(holder, h, n);
}

void* xar_append_slow(void* holder, int n, const void* source) {
  // Appending nothing gives the current last element, or null if the array is empty or null.
  // XAR_EXTEND returns null for n = 0 instead.
  if (n == 0) return XAR_LAST(holder);
  XarHeader* h = checked(holder, "XAR_EXTEND", false);
  int s = h->elsize;
  const int64_t bytes = int64_t{n} * s;
  if (source && inside_elements(h, source)) {
    dbg_err_info("XAR_APPEND", ": don't ask for trouble. Use xar_replicate");
    // Growth may move the array: read the source before it does.
    ElementCopy copy(source, bytes);
    char* first = static_cast<char*>(XAR_EXTEND(holder, n));
    memcpy(first, copy.data(), static_cast<size_t>(bytes));
    return first;
  }
  if (n < 0) fatal("XAR_EXTEND", "invalid request");
  char* first = extend_checked(holder, h, n);
  // Without a source the new elements are left for the caller to fill.
  if (source) xar_copy_in(first, source, bytes);
  return first;
}

// Works on the array pointer by value, so the caller must store the returned array address back
// into its own variable. inside_offset is the byte offset of a source element lying in the array
// itself; a negative one means there is no such source, and the caller then fills the new element.
XarGrown xar_append_one_slow(char* data, int64_t inside_offset) {
  char* holder = data;
  XarHeader* h = checked(&holder, "XAR_EXTEND", false);
  if (inside_offset >= 0) {
    dbg_err_info("XAR_APPEND", ": don't ask for trouble. Use xar_replicate");
    // Growth may move the array: read the source before it does.
    const int s = h->elsize;
    ElementCopy copy(data + inside_offset, s);
    char* first = extend_checked(&holder, h, 1);
    memcpy(first, copy.data(), static_cast<size_t>(s));
    return {holder, first};
  }
  char* first = extend_checked(&holder, h, 1);
  return {holder, first};
}

// The block keeps its size, so the capacity stays and a later extension can use the room again.
// Returns the last remaining element, or null once the array is empty.
void* XAR_SHRINK(void* holder, int n) {
  XarHeader* h = checked(holder, "XAR_SHRINK", false);
  XarTrailer* t = trailer_of(h);
  if (n < 0 || t->count - n < 0) fatal("XAR_SHRINK", "invalid request");
  int count = t->count - n;
  // Cleared so that an extension which reuses this room finds zeros, not old elements.
  memset(data_of(h) + int64_t{count} * h->elsize, 0, static_cast<size_t>(int64_t{n} * h->elsize));
  t->count = count;
  return count > 0 ? data_of(h) + int64_t{count - 1} * h->elsize : nullptr;
}

// A null array can only be resized to 0: without a header there is no element size to allocate
// with.
int XAR_RESIZE(void* holder, int n) {
  XarHeader* h = checked(holder, "XAR_RESIZE", true);
  if (!h) {
    if (n == 0) return 0;
    fatal("XAR_RESIZE", "invalid array");
  }
  if (n < 0) fatal("XAR_RESIZE", "invalid request");
  int count = trailer_of(h)->count;
  if (n < count) XAR_SHRINK(holder, count - n);
  else if (n > count) XAR_EXTEND(holder, n - count);
  return 0;
}

// Answers a count above the byte limit with E_NO_SPACE, where XAR_RESIZE would end in a memory
// error during growth. Other bad input still takes the fatal path.
int xar_resize_checked(void* holder, int n) {
  XarHeader* h = checked(holder, "XAR_RESIZE", true);
  if (h && n > XAR_MAX_BYTES / h->elsize) return E_NO_SPACE;
  return XAR_RESIZE(holder, n);
}

int XAR_COUNT(const void* holder) {
  XarHeader* h = checked(holder, "XAR_COUNT", true);
  return h ? trailer_of(h)->count : 0;
}

void* XAR_LAST(const void* holder) {
  XarHeader* h = checked(holder, "XAR_LAST", true);
  if (!h) return nullptr;
  int count = trailer_of(h)->count;
  return count > 0 ? data_of(h) + int64_t{count - 1} * h->elsize : nullptr;
}

// Output pointers may be null. max_count is the limit set by XAR_MAX_BYTES, not the present
// capacity.
void XAR_PARAMS(const void* holder, int* elsize, int* step, int* count, int* max_count) {
  XarHeader* h = checked(holder, "XAR_PARAMS", false);
  if (elsize) *elsize = h->elsize;
  if (step) *step = step_of(h);
  if (count) *count = trailer_of(h)->count;
  if (max_count) *max_count = XAR_MAX_BYTES / h->elsize;
}

void xar_release(void* array) {
  // A null array stands for a null holder here: XAR_FREE lets null content
  // through before it calls.
  if (!array) fatal("XAR_FREE", "invalid array");
  XarHeader* h = checked(&array, "XAR_FREE", false);
  // Blocks from a memory area are left to that area. The array pointer came by value, so the
  // caller's variable still holds the old address.
  if (trailer_of(h)->zone < 0) rlsmem(h);
}

void* xar_insert(void* holder, int index, int n, const void* source) {
  XarHeader* h = checked(holder, "XAR_EXTEND", false);
  int s = h->elsize;
  // A local copy from before the extension: XAR_EXTEND raises the count in the trailer, while
  // arr_insert is given the number of elements that were there before.
  int count = trailer_of(h)->count;
  if (source && inside_elements(h, source)) {
    if (static_cast<const char*>(source) < data_of(h) + int64_t{index} * s)
      report_fatal_error("xar_insert", "xarray may be relocated.");
    // The source is copied out first because the array may move before the insertion reads it.
    ElementCopy copy(source, int64_t{n} * s);
    XAR_EXTEND(holder, n);
    return arr_insert(*static_cast<void**>(holder), s, &count, index, n, copy.data());
  }
  // May move the array, so the data address is read from the holder again afterwards.
  XAR_EXTEND(holder, n);
  return arr_insert(*static_cast<void**>(holder), s, &count, index, n, source);
}

void xar_remove(void* holder, int index, int n) {
  XarHeader* h = checked(holder, "XAR_SHRINK", false);
  int count = trailer_of(h)->count;
  // Must come before XAR_SHRINK, which clears the last n elements: the elements to keep have to be
  // moved down by then. It works on the local count, so the trailer is lowered once only.
  arr_delete(data_of(h), h->elsize, &count, index, n, nullptr);
  XAR_SHRINK(holder, n);
}

void XAR_REPLICATE(void* holder, int a, int b) {
  XarHeader* h = checked(holder, "XAR_REPLICATE", false);
  int count = trailer_of(h)->count;
  // b may equal count, which puts the duplicate at the end; a must name an existing element.
  if (a < 0 || a >= count || b < 0 || b > count) fatal("XAR_REPLICATE", "invalid request");
  // With a copy outside the array, xar_insert sees a foreign source and does not refuse an element
  // that lies before the insertion point.
  ElementCopy copy(data_of(h) + int64_t{a} * h->elsize, h->elsize);
  xar_insert(holder, b, 1, copy.data());
}

// Returns 1 for bad, 0 for good. A null array counts as bad here, though XAR_COUNT and XAR_LAST
// accept it.
int xar_check_bad(const void* holder) {
  if (!holder) return 1;
  const void* data = *static_cast<void* const*>(holder);
  return marks_ok(data) ? 0 : 1;
}

int xar_max_elems(int elsize) { return elsize > 0 ? XAR_MAX_BYTES / elsize : 0; }

// ---- Convenience operations ----

namespace {
// Reads the header without testing the marks, so callers run checked on the holder first.
void check_same_size(const char* operation, const void* holder, int elsize) {
  int old = header_of(*static_cast<void* const*>(holder))->elsize;
  if (old != elsize)
    dbg_err_crash(operation, "inconsistent size: old (%d) != request (%d) - SERIOUS ERROR.", old,
                  elsize);
}

int elsize_of(const void* data) { return header_of(data)->elsize; }
int count_of(const void* data) { return trailer_of(header_of(data))->count; }

[[noreturn]] void size_mismatch(const char* operation, int a, int b) {
  dbg_err_warn(operation, "different object size numbers %d - %d !!!", a, b);
  serious_error_exit();
  abort();
}
}  // namespace

// count is the wanted total, not an addition. elsize must match an existing array, whose own step
// stays in force.
void xar_alloc_or_resize(void* holder, int count, int elsize, int step) {
  void** slot = slot_of(holder, "xar_alloc_or_resize");
  if (!*slot) {
    *slot = xar_alloc(count, elsize, step);
    return;
  }
  checked(holder, "XAR_RESIZE", false);
  check_same_size("xar_alloc_or_resize", holder, elsize);
  XAR_RESIZE(holder, count);
}

// Returns the first added element, which for a newly made array is its start. With n = 0 an
// existing array gives null.
void* xar_alloc_or_extend(void* holder, int n, int elsize, int step) {
  void** slot = slot_of(holder, "xar_alloc_or_extend");
  if (!*slot) {
    *slot = xar_alloc(n, elsize, step);
    return *slot;
  }
  checked(holder, "XAR_EXTEND", false);
  check_same_size("xar_alloc_or_extend", holder, elsize);
  return XAR_EXTEND(holder, n);
}

void* xar_alloc_or_append(void* holder, int n, int elsize, int step, const void* source) {
  void** slot = slot_of(holder, "xar_alloc_or_append");
  // The array is made empty and then filled by the common append below. The step is raised to at
  // least 1, because XAR_ALLOC answers count 0 with step 0 by a null array.
  if (!*slot) {
    *slot = xar_alloc(0, elsize, step > 0 ? step : 1);
  } else {
    checked(holder, "XAR_EXTEND", false);
    check_same_size("xar_alloc_or_append", holder, elsize);
  }
  return XAR_APPEND(holder, n, source);
}

// The copy takes over element size and step but lives in the default zone with a fresh move count,
// wherever the source is. Room is made for the count, not for the source's spare capacity. A null
// source gives a null copy.
void* xar_copy(const void* src_holder, void* dst_holder) {
  XarHeader* h = src_holder ? checked(src_holder, "XAR_COUNT", true) : nullptr;
  void* copy = nullptr;
  if (h) {
    int count = trailer_of(h)->count;
    copy = xar_alloc(count, h->elsize, step_of(h));
    if (copy) memcpy(copy, data_of(h), static_cast<size_t>(int64_t{count} * h->elsize));
  }
  if (dst_holder) *static_cast<void**>(dst_holder) = copy;
  return copy;
}

void xar_clone(const void* src_holder, int elsize, int step, void* dst_holder) {
  void** dst = slot_of(dst_holder, "xar_clone");
  XarHeader* h = checked(src_holder, "XAR_COUNT", true);
  if (!h) {
    *dst = nullptr;
    return;
  }
  int count = trailer_of(h)->count;
  void* copy = xar_alloc(count, elsize, step);
  // Never read beyond the source's elements when its elements are smaller.
  int64_t bytes = int64_t{count} * (elsize < h->elsize ? elsize : h->elsize);
  if (copy) memcpy(copy, data_of(h), static_cast<size_t>(bytes));
  *dst = copy;
}

void xar_from_buffer(const void* buffer, int count, int elsize, int step, void* dst_holder) {
  void** dst = slot_of(dst_holder, "xar_from_buffer");
  void* array = xar_alloc(count, elsize, step);
  if (array && buffer) memcpy(array, buffer, static_cast<size_t>(int64_t{count} * elsize));
  *dst = array;
}

// second is the array itself, not a holder.
void xar_concat(void* holder, const void* second) {
  void** slot = slot_of(holder, "xar_concat");
  if (!second) return;
  if (!marks_ok(second)) fatal("xar_concat", "invalid array");
  if (!*slot) {
    // A null first array receives its own copy, so the two never share a block.
    xar_copy(&second, holder);
    return;
  }
  checked(holder, "XAR_EXTEND", false);
  int a = elsize_of(*slot), b = elsize_of(second);
  if (a != b) size_mismatch("xar_concat", a, b);
  XAR_APPEND(holder, count_of(second), second);
}

void xar_inject(void* holder, const void* second, int index) {
  void** slot = slot_of(holder, "xar_inject");
  if (!second) return;
  if (!marks_ok(second)) fatal("xar_inject", "invalid array");
  if (!*slot) {
    // With no elements yet, 0 is the only position there is.
    if (index != 0) {
      dbg_err_warn("xar_inject", "attempt to insert after index %d in empty xarray.", index);
      serious_error_exit();
      abort();
    }
    xar_copy(&second, holder);
    return;
  }
  checked(holder, "XAR_EXTEND", false);
  int a = elsize_of(*slot), b = elsize_of(second);
  if (a != b) size_mismatch("xar_inject", a, b);
  xar_insert(holder, index, count_of(second), second);
}

// The removed elements go to destination, if given, which is also the return value; it must have
// room for n elements.
void* xar_delete(void* holder, int index, int n, void* destination) {
  XarHeader* h = checked(holder, "XAR_COUNT", true);
  int count = h ? trailer_of(h)->count : 0;
  // The sum is formed in 64 bits so a large index and n cannot wrap past the test. A null array
  // has count 0, so only index 0 with n = 0 gets through, and the header is then not touched.
  if (index < 0 || n < 0 || int64_t{index} + n > count) {
    dbg_err_crash("xar_delete", "Invalid request");
    return nullptr;
  }
  if (destination && n > 0)
    memcpy(destination, data_of(h) + int64_t{index} * h->elsize,
           static_cast<size_t>(int64_t{n} * h->elsize));
  if (n > 0) xar_remove(holder, index, n);
  return destination;
}

// Takes the array rather than a holder, since a swap never moves the block.
void xar_swap(void* array, int i, int j) {
  XarHeader* h = checked(&array, "xar_swap", false);
  int count = trailer_of(h)->count;
  if (i < 0 || i >= count || j < 0 || j >= count) {
    dbg_err_crash("xar_swap", "Invalid request");
    return;
  }
  if (i == j) return;
  int s = h->elsize;
  char* a = data_of(h) + int64_t{i} * s;
  char* b = data_of(h) + int64_t{j} * s;
  // Going byte by byte works for any element size without a temporary buffer.
  for (int k = 0; k < s; ++k) {
    char c = a[k];
    a[k] = b[k];
    b[k] = c;
  }
}

int xar_move_elem(void* holder, int from, int to) {
  XarHeader* h = checked(holder, "XAR_COUNT", true);
  int count = h ? trailer_of(h)->count : 0;
  if (from < 0 || from >= count || to < 0 || to >= count) return E_INVALID_INPUT;
  // Moves by duplicating, then deleting the original. Moving 1 to 3 in A B C D: the duplicate goes
  // before position 4, giving A B C D B, and removing 1 leaves A C D B. Moving 3 to 1 gives A D B
  // C D, where the original has shifted to 4 and is removed there. The array is one longer in
  // between, so it may move.
  XAR_REPLICATE(holder, from, to + (from < to ? 1 : 0));
  xar_remove(holder, from >= to ? from + 1 : from, 1);
  return 0;
}

void xar_fill_append(void* holder, int n, const void* element) {
  XarHeader* h = checked(holder, "XAR_EXTEND", false);
  if (n <= 0) return;
  int s = h->elsize;
  // Taken before the extension, as element may lie in the array that is about to move.
  ElementCopy copy(element, s);
  char* first = static_cast<char*>(XAR_EXTEND(holder, n));
  for (int i = 0; i < n; ++i) memcpy(first + int64_t{i} * s, copy.data(), static_cast<size_t>(s));
}

void xar_reverse(void* array) {
  if (!array) return;
  int count = XAR_COUNT(&array);
  // For an odd count the middle element stays where it is.
  for (int i = 0; i < count / 2; ++i) xar_swap(array, i, count - 1 - i);
}

int xar_sort(void* holder, int (*compare)(const void*, const void*)) {
  XarHeader* h = checked(holder, "XAR_COUNT", true);
  if (!h) return 0;
  int count = trailer_of(h)->count;
  sort_elem_array(count, compare, data_of(h), h->elsize);
  return count;
}

// Returns 1 and fills the outputs that are not null, or 0 for an invalid array.
int debug_xar_hdr_memusage(const void* holder, int* elsize, int* count, int* capacity,
                           int* overhead) {
  const void* data = holder ? *static_cast<void* const*>(holder) : nullptr;
  if (!marks_ok(data)) {
    dbg_err_info("debug_xar_hdr_memusage", "invalid xarray!");
    return 0;
  }
  XarHeader* h = header_of(data);
  int cap = capacity_of(h);
  // Bytes not usable for elements: the remainder too small for one more, plus 16 for header and
  // trailer. With 7 units and 12-byte elements the capacity is 3, so 4 + 16 = 20. What the
  // allocator adds around the block is counted below.
  int over = units_of(h) * 8 - 16 - cap * h->elsize + 16;
  if (mem_kind_of(h) == MEM_KIND_CHAIN)
    over += static_cast<int>(mem_frame_size(units_of(h) * 8) - units_of(h) * 8);
  else {
    int prefix = 0;
    if (clump_object_info(h, nullptr, &prefix, nullptr, nullptr)) over += prefix;
  }
  if (elsize) *elsize = h->elsize;
  if (count) *count = trailer_of(h)->count;
  if (capacity) *capacity = cap;
  if (overhead) *overhead = over;
  return 1;
}

// Takes the start of a block, where the header would be, not an array pointer. Returns 0 if the
// block does not hold a valid array.
int xar_frame_info(const void* block_start, int* elsize, int* count, int* capacity) {
  if (!block_start) return 0;
  const void* data = static_cast<const XarHeader*>(block_start) + 1;
  if (!marks_ok(data)) return 0;
  XarHeader* h = header_of(data);
  XarTrailer* t = trailer_of(h);
  // The marks may still be intact in an area no longer in use, so they alone do not make the array
  // count.
  if (t->zone >= 0 && !mem_area_in_use(t->zone)) return 0;
  if (elsize) *elsize = h->elsize;
  if (count) *count = t->count;
  if (capacity) *capacity = capacity_of(h);
  return 1;
}

// Gives the stored value: an area number, or a negative number for the default zone that falls by
// one with each growth. An invalid array gives 0.
int xar_zone(const void* array) {
  return marks_ok(array) ? trailer_of(header_of(array))->zone : 0;
}

int xar_block_bytes(const void* array) {
  return marks_ok(array) ? units_of(header_of(array)) * 8 : 0;
}

// Returns the former setting so that a caller can restore it.
int xar_set_ext_ignore(int on) {
  int old = t_ext_ignore;
  t_ext_ignore = on;
  if (dbg_code_get()) out_printf("Xarray extension size is now %s.\n", on ? "ignored" : "valid");
  return old;
}
int xar_ext_ignored() { return t_ext_ignore; }

int xar_set_reloc_ignore(int on) {
  int old = t_reloc_ignore;
  t_reloc_ignore = on;
  if (dbg_code_get()) out_printf("Xarray reloc count is now %s.\n", on ? "ignored" : "valid");
  return old;
}
int xar_reloc_ignored() { return t_reloc_ignore; }

void report_print_int_xarray(VykFile* target, const char* label, const int* array) {
  report_printf(target, "%s", label ? label : "");
  if (!array) {
    report_printf(target, "<NULL>\n");
    return;
  }
  int elsize = 0;
  // The marks are tested first because XAR_PARAMS ends in a fatal error for an invalid array,
  // whereas this report should only print a note. The elements are read as ints, hence the size
  // test.
  if (xar_check_bad(&array) || (XAR_PARAMS(&array, &elsize, nullptr, nullptr, nullptr),
                                elsize != 4)) {
    report_printf(target, "<INVALID>\n");
    return;
  }
  report_print_int_list(target, "", array, XAR_COUNT(&array));
}
