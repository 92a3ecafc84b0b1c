// Memory debugging aids: chain check, dumps, statistics, kept released
// frames, numbered allocations and memory loops.
#include "coretools/mem_debug.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "coretools/chunk_array.h"
#include "basictk/baselib/ziz_fileops.h"
#include "basictk/ctmemmgr/clump.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/ctmemmgr_int.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"

namespace {

// index_mark in a frame's tail packs two things: the low 31 bits hold an allocation or loop
// number, with 0x7FFFFFFF for none, and the top bit marks an expandable array.
constexpr uint32_t kIndexBits = 0x7FFFFFFFu;
constexpr uint32_t kArrayBit = 0x80000000u;
constexpr unsigned char kFillByte = 0xFF;
const char kBlanks[] = "               ";  // 15

unsigned long as_number(const void* p) {
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p));
}

MemFrameHead* next_frame(MemFrameHead* f) { return mem_frame_tail(f)->next; }

bool is_chain_block(const void* p) { return mem_block_check(p, nullptr) == 0; }

uint32_t tail_index(const void* user) {
  return mem_frame_tail(mem_user_frame(user))->index_mark & kIndexBits;
}
void set_tail_index(void* user, uint32_t index) {
  MemFrameTail* t = mem_frame_tail(mem_user_frame(user));
  // The array bit is carried over, so giving a number to a block does not change its kind: mark
  // 0x80000005 with index 9 becomes 0x80000009.
  t->index_mark = (t->index_mark & kArrayBit) | (index & kIndexBits);
}

// The bytes between the user size and the tail are zeroed by the manager;
// anything else there was written past the end of the block.
bool padding_clear(const void* user) {
  const MemFrameHead* f = mem_user_frame(user);
  const auto* b = static_cast<const unsigned char*>(user);
  // With 13 user bytes rounded up to 16, bytes 13, 14 and 15 are looked at. A size that needs no
  // rounding has no padding, and the answer is true.
  for (int64_t i = f->len; i < mem_round8(f->len); ++i)
    if (b[i] != 0) return false;
  return true;
}

// Installs the hooks in the memory manager; every mode that needs the
// manager's allocations and releases calls it when switched on.
void mem_debug_attach();

[[noreturn]] void end_program(int status) {
  serious_error_exit();
  exit(status);
}

}  // namespace

// ---- Chain check and block facts ----

int mem_block_info(const void* p, MemBlockInfo* info) {
  if (!p || !info) return 0;
  memset(info, 0, sizeof *info);
  // Clump objects are dealt with first because their facts come from the clump code; the frame
  // arithmetic further down fits chain blocks.
  if (clump_is_object(p)) {
    info->is_clump = 1;
    info->alloc_index = MEMDEBUG_NO_INDEX;
    return clump_object_info(p, &info->size, &info->overhead, &info->loop_index,
                             &info->array_mark);
  }
  if (!is_chain_block(p)) return 0;
  MemFrameHead* f = mem_user_frame(p);
  MemFrameHead* next = next_frame(f);
  info->prev = f->prev ? mem_frame_user(f->prev) : nullptr;
  info->next = next ? mem_frame_user(next) : nullptr;
  info->size = f->len;
  info->overhead = static_cast<int>(mem_frame_size(f->len) - f->len);
  uint32_t mark = mem_frame_tail(f)->index_mark;
  info->alloc_index = static_cast<int>(mark & kIndexBits);
  info->array_mark = (mark & kArrayBit) ? 1 : 0;
  // Numbered allocations and memory loops share the index bits in the tail. For a chain block the
  // number is given as alloc_index, and loop_index stays -1 even if a loop wrote it.
  info->loop_index = -1;
  return 1;
}

void* mem_first_block() {
  MemFrameHead* h = mem_chain_head();
  return h ? mem_frame_user(h) : nullptr;
}

// Returns 0 for a good block and 1 for a bad or null one, the reverse of mem_block_info. A clump
// object gives 0 without being examined or printed.
int mem_block_dump(const void* p, int print) {
  if (!p) return 1;
  if (clump_is_object(p)) return 0;
  bool good = is_chain_block(p) && padding_clear(p);
  if (!print) return good ? 0 : 1;
  out_printf(" Memory block : User pointer - %lu ", as_number(p));
  out_printf(good ? "          looks good \n" : "          LOOKS BAD \n");
  // The lines below read the head and tail, so a pointer that is not a chain block has to leave
  // here.
  if (mem_kind_of(p) != MEM_KIND_CHAIN) return 1;
  MemFrameHead* f = mem_user_frame(p);
  MemFrameTail* t = mem_frame_tail(f);
  out_printf(" %s Header starts at     %lu \n", kBlanks, as_number(f));
  out_printf(" %s Number of user bytes %u \n", kBlanks, static_cast<unsigned>(f->len));
  out_printf(" %s Tail starts at       %lu \n", kBlanks, as_number(t));
  out_printf(" %s Previous memory area %lu \n", kBlanks,
             as_number(f->prev ? mem_frame_user(f->prev) : nullptr));
  out_printf(" %s Next memory area     %lu \n", kBlanks,
             as_number(t->next ? mem_frame_user(t->next) : nullptr));
  out_printf(" %s Memory loop index    %d \n", kBlanks, static_cast<int>(t->index_mark & kIndexBits));
  out_printf(" %s Xarray usage flag    %d \n", kBlanks, (t->index_mark & kArrayBit) ? 1 : 0);
  return good ? 0 : 1;
}

// Follows the link in each tail from the head of the chain. A block is checked before its link is
// used, and a bad one ends the program with status 2, so a return means that the chain passed.
int checkmem_chain() {
  int blocks = 0;
  int64_t user = 0, system = 0, clump_block_bytes = 0;
  for (MemFrameHead* f = mem_chain_head(); f; f = next_frame(f)) {
    void* p = mem_frame_user(f);
    MemBlockInfo info;
    if (!mem_block_info(p, &info)) {
      dbg_err_info("checkmem_chain", " Invalid block found\n");
      mem_block_dump(p, 1);
      if (f->prev) mem_block_dump(mem_frame_user(f->prev), 1);
      end_program(2);
    }
    if (info.array_mark && !xar_frame_info(p, nullptr, nullptr, nullptr)) {
      dbg_err_info("checkmem_chain", "Found a memory block containing invalid expandable array.\n");
      mem_block_dump(p, 1);
      end_program(2);
    }
    if (clump_is_clump_block(p)) clump_block_bytes += f->len;
    ++blocks;
    user += f->len;
    system += mem_frame_size(f->len);
  }
  int64_t useful = 0, overhead = 0;
  checkmem_chain_clump(&useful, &overhead);
  // Clump blocks are user bytes to the chain but partly bookkeeping. With 1000 user bytes, 400 of
  // them in clump blocks that hold 300 useful ones, the application has 1000 - (400 - 300) = 900.
  int64_t application = user - (clump_block_bytes - useful);
  dbg_err_info("checkmem_chain", " The chain of %d areas checks OK. \n", blocks);
  dbg_err_info("checkmem_chain", " Total application size %d \n", static_cast<int>(application));
  dbg_err_info("checkmem_chain", " Total system size %d \n", static_cast<int>(system));
  return 0;
}

void mem_print_debug_settings() {
  int autos = clump_auto(), no_ext = xar_ext_ignored(), no_reloc = xar_reloc_ignored();
  int force = mem_force_realloc();
  // Disabled clumps alone print nothing; their line appears when one of the four settings tested
  // here is on.
  if (!autos && !no_ext && !no_reloc && !force) return;
  out_printf("************** Memory debug settings ************\n");
  out_printf("Standard mem clumps are %s.\n", clumps_off() ? "disabled" : "enabled");
  if (autos) out_printf("Automatic clumps are enabled.\n");
  if (no_ext) out_printf("Xarrays will have no extensions.\n");
  if (no_reloc) out_printf("Xarrays will have no reloc adjustment feature.\n");
  if (force) out_printf("Reallocations will always move memory.\n");
  out_printf("************** End Memory debug settings ********\n");
}

// ---- Usage statistics ----

namespace {

void section_add(MemStatSection* s, int size, int count, int64_t bytes) {
  if (s->rows == 0) s->rows = 1;  // row 0 collects further sizes
  for (int i = 1; i < s->rows; ++i) {
    if (s->row[i].size == size) {
      s->row[i].count += count;
      s->row[i].bytes += bytes;
      return;
    }
  }
  // A new size takes the next free row. When the rows are used up it is added to row 0, whose size
  // is left alone because that row stands for several sizes.
  MemStatRow* r = s->rows < MEM_STAT_ROWS ? &s->row[s->rows++] : &s->row[0];
  if (r != &s->row[0]) r->size = size;
  r->count += count;
  r->bytes += bytes;
}

void section_sort(MemStatSection* s) {
  // Insertion sort by falling size. It starts at 2 because row 0 is the collector and must keep
  // its place: sizes 8, 64, 16 in rows 1 to 3 end as 64, 16, 8.
  for (int i = 2; i < s->rows; ++i) {
    MemStatRow r = s->row[i];
    int j = i - 1;
    for (; j >= 1 && s->row[j].size < r.size; --j) s->row[j + 1] = s->row[j];
    s->row[j + 1] = r;
  }
}

const MemStatRow* section_find(const MemStatSection* s, int size) {
  for (int i = 1; i < s->rows; ++i)
    if (s->row[i].size == size) return &s->row[i];
  return nullptr;
}

// Sizes in newer are set against older first, then sizes that have gone are added with negative
// numbers. Size 16 going from 3 objects to 5 gives 2 and 32 bytes; size 32 losing its 2 objects
// gives -2 and -64. A size whose byte total is unchanged gets no row.
void section_diff(const MemStatSection* older, const MemStatSection* newer, MemStatSection* out) {
  memset(out, 0, sizeof *out);
  out->rows = 1;
  out->row[0].count = newer->row[0].count - older->row[0].count;
  out->row[0].bytes = newer->row[0].bytes - older->row[0].bytes;
  for (int i = 1; i < newer->rows; ++i) {
    const MemStatRow& n = newer->row[i];
    const MemStatRow* o = section_find(older, n.size);
    if (!o) {
      section_add(out, n.size, n.count, n.bytes);
    } else if (n.bytes != o->bytes) {
      section_add(out, n.size, n.count - o->count, n.bytes - o->bytes);
    }
  }
  for (int i = 1; i < older->rows; ++i) {
    const MemStatRow& o = older->row[i];
    if (!section_find(newer, o.size)) section_add(out, o.size, -o.count, -o.bytes);
  }
}

int section_objects(const MemStatSection* s) {
  int n = 0;
  // Row 0 is included, so objects whose size found no row of its own are counted too.
  for (int i = 0; i < s->rows; ++i) n += s->row[i].count;
  return n;
}

// Two snapshots used in turn and kept once allocated. g_last_snapshot is the slot of the newest
// complete one, or -1 before the first.
MemUsageStats* g_snapshots[2];
int g_last_snapshot = -1;

}  // namespace

int mem_usage_collect(MemUsageStats* stats) {
  if (!stats) return 1;
  memset(stats, 0, sizeof *stats);
  stats->plain.rows = stats->arrays.rows = stats->clumps.rows = 1;
  for (MemFrameHead* f = mem_chain_head(); f; f = next_frame(f)) {
    void* p = mem_frame_user(f);
    // The walk cannot go on through a damaged block, as the link to the next one is in its tail.
    // stats is then partly filled, and callers must go by the result of 1.
    if (!is_chain_block(p)) {
      out_printf(" Memory corruption detected.\n");
      return 1;
    }
    int64_t frame_overhead = mem_frame_size(f->len) - f->len;
    stats->chain_overhead += frame_overhead;
    int elsize = 0, count = 0, capacity = 0;
    if ((mem_frame_tail(f)->index_mark & kArrayBit) &&
        xar_frame_info(p, &elsize, &count, &capacity)) {
      // The block's length divides into three parts. For 10 elements of 8 bytes with room for 16
      // in a block of 160, the data is 80, the reserve 6 * 8 = 48 and the overhead 160 - 128 = 32.
      int64_t data = int64_t{count} * elsize;
      section_add(&stats->arrays, elsize, 1, data);
      stats->array_data_bytes += data;
      stats->array_reserve += int64_t{capacity - count} * elsize;
      stats->array_overhead += f->len - int64_t{elsize} * capacity;
      if (count == 0) stats->empty_arrays += 1;
      stats->array_caused_overhead += frame_overhead;
    } else if (clump_is_clump_block(p)) {
      // Just the frame is counted here. The contents come from clump_usage_stats below, and a
      // plain row for this block would count them twice.
      stats->clump_caused_overhead += frame_overhead;
    } else {
      section_add(&stats->plain, f->len, 1, f->len);
      stats->plain_bytes += f->len;
    }
  }
  int sizes[CLUMP_MAX_ROWS], objects[CLUMP_MAX_ROWS];
  int64_t bytes[CLUMP_MAX_ROWS];
  int rows = clump_usage_stats(CLUMP_MAX_ROWS, sizes, objects, bytes, &stats->clump_useful,
                               &stats->clump_overhead);
  for (int r = 0; r < rows; ++r)
    if (objects[r] > 0) section_add(&stats->clumps, sizes[r], objects[r], bytes[r]);
  section_sort(&stats->plain);
  section_sort(&stats->arrays);
  section_sort(&stats->clumps);
  return 0;
}

void mem_usage_diff(const MemUsageStats* older, const MemUsageStats* newer, MemUsageStats* out) {
  // Built in a local, so out may be the same object as older or newer.
  MemUsageStats r;
  section_diff(&older->plain, &newer->plain, &r.plain);
  section_diff(&older->arrays, &newer->arrays, &r.arrays);
  section_diff(&older->clumps, &newer->clumps, &r.clumps);
#define MEM_DIFF(field) r.field = newer->field - older->field
  MEM_DIFF(plain_bytes);
  MEM_DIFF(chain_overhead);
  MEM_DIFF(array_caused_overhead);
  MEM_DIFF(clump_caused_overhead);
  MEM_DIFF(array_data_bytes);
  MEM_DIFF(array_overhead);
  MEM_DIFF(array_reserve);
  MEM_DIFF(empty_arrays);
  MEM_DIFF(clump_useful);
  MEM_DIFF(clump_overhead);
#undef MEM_DIFF
  section_sort(&r.plain);
  section_sort(&r.arrays);
  section_sort(&r.clumps);
  *out = r;
}

void mem_usage_report(const MemUsageStats* s, FILE* file) {
  if (!s) return;
  FILE* o = file ? file : stdout;
  auto d = [](int64_t v) { return static_cast<int>(v); };
  fprintf(o, "\n ************* Memory usage statistics ******** \n");
  fprintf(o, "\n ** Getmem (!xarray & !clump) memory blocks **\n");
  fprintf(o, "|%10s |%10s |%10s |\n", "  SIZE    ", "   COUNT  ", "   BYTES  ");
  for (int i = 1; i < s->plain.rows; ++i)
    fprintf(o, "|%10d |%10d |%10d |\n", s->plain.row[i].size, s->plain.row[i].count,
            d(s->plain.row[i].bytes));
  if (s->plain.row[0].bytes)
    fprintf(o, "|%10s |%10d |%10d |\n", "  other   ", s->plain.row[0].count, d(s->plain.row[0].bytes));
  // chain_overhead covers the frames of all three kinds of block; taking off the array and clump
  // shares leaves what the plain blocks cost.
  int64_t plain_overhead = s->chain_overhead - s->array_caused_overhead - s->clump_caused_overhead;
  fprintf(o, " %d objects of %d sizes tracked.\n", section_objects(&s->plain), s->plain.rows - 1);
  fprintf(o, " ** Subcategory total - %d bytes; Overhead - %d bytes. **\n", d(s->plain_bytes),
          d(plain_overhead));
  fprintf(o, " **   %d bytes of getmem overhead are caused by xarrays\n", d(s->array_caused_overhead));
  fprintf(o, " **   %d bytes of getmem overhead are caused by clumps\n", d(s->clump_caused_overhead));
  fprintf(o, "\n ** Xarray memory usage\n");
  fprintf(o, "|%10s |%10s |%10s |%10s |\n", " OBJ_SIZE ", " N_ARRAYS ", "DATA_BYTES", " OBJinARR ");
  for (int i = 1; i < s->arrays.rows; ++i) {
    const MemStatRow& r = s->arrays.row[i];
    // Mean number of elements in an array: 80 bytes of 8-byte elements in 2 arrays give 80 / 8 / 2
    // = 5. The test for 0 is needed because a row made by mem_usage_diff can have a count of 0.
    double avg = (r.count && r.size) ? static_cast<double>(r.bytes) / r.size / r.count : 0.0;
    fprintf(o, "|%10d |%10d |%10d| %10g |\n", r.size, r.count, d(r.bytes), avg);
  }
  if (s->arrays.row[0].bytes)
    fprintf(o, "|%10s |%10d |%10d %s |\n", "  other   ", s->arrays.row[0].count,
            d(s->arrays.row[0].bytes), " ");
  fprintf(o, " %d xarrays of %d object sizes tracked.\n", section_objects(&s->arrays),
          s->arrays.rows - 1);
  fprintf(o, " Total memory used by valid data in xarrays: %d bytes\n", d(s->array_data_bytes));
  fprintf(o, " Additional memory reserved for xarray expansions: %d bytes\n", d(s->array_reserve));
  fprintf(o, " %d expandable arrays are empty\n", s->empty_arrays);
  fprintf(o, " Overhead imposed by xarrays - %d bytes\n", d(s->array_overhead));
  fprintf(o, "\n ** Clump memory usage\n");
  fprintf(o, "|%10s |%10s |%10s |\n", " OBJ_SIZE ", " N_OBJECT ", "DATA_BYTES");
  for (int i = 1; i < s->clumps.rows; ++i)
    fprintf(o, "|%10d |%10d |%10d |\n", s->clumps.row[i].size, s->clumps.row[i].count,
            d(s->clumps.row[i].bytes));
  fprintf(o, " %d objects in clumps of %d object sizes tracked.\n", section_objects(&s->clumps),
          s->clumps.rows - 1);
  fprintf(o, " Total useful memory in clumps %d bytes\n", d(s->clump_useful));
  fprintf(o, " Total clump overhead is %d bytes\n", d(s->clump_overhead));
  if (s->clump_overhead < 0)
    fprintf(o, "%5s A negative value of clump overhead indicates overhead reduction\n", " ");
  int64_t useful = s->plain_bytes + s->array_data_bytes + s->clump_useful;
  int64_t overhead = plain_overhead + s->array_reserve + s->array_overhead + s->clump_overhead;
  fprintf(o, "\n ** Memory usage summary: \n");
  fprintf(o, " %10s useful = %d + %d + %d = %d\n", " ", d(s->plain_bytes), d(s->array_data_bytes),
          d(s->clump_useful), d(useful));
  fprintf(o, " %10s overhead = %d + %d + %d + %d = %d\n", " ", d(plain_overhead),
          d(s->array_reserve), d(s->array_overhead), d(s->clump_overhead), d(overhead));
  fprintf(o, " %10s total = %d + %d = %d\n", " ", d(useful), d(overhead), d(useful + overhead));
  fprintf(o, "\n ********************************************** \n");
  fflush(o);
}

void mem_usage_report_now() {
  auto* s = static_cast<MemUsageStats*>(malloc(sizeof(MemUsageStats)));
  if (!s) return;
  if (mem_usage_collect(s) == 0) {
    printf(" *** MEMORY USAGE STATISTICS REPORT *** \n");
    mem_usage_report(s, nullptr);
  }
  free(s);
}

void mem_usage_report_last() {
  if (g_last_snapshot < 0) return;
  printf(" *** MEMORY USAGE STATISTICS REPORT *** \n");
  mem_usage_report(g_snapshots[g_last_snapshot], nullptr);
}

void mem_usage_increment_report() {
  // Picks the slot that does not hold the last snapshot, which is still needed below as the older
  // side of the comparison.
  int slot = g_last_snapshot == 0 ? 1 : 0;
  // Snapshots come from the system heap so that taking them does not
  // change the chain they describe.
  if (!g_snapshots[slot])
    g_snapshots[slot] = static_cast<MemUsageStats*>(calloc(1, sizeof(MemUsageStats)));
  // On failure g_last_snapshot stays as it was, so the next report still compares with the last
  // complete snapshot and fills this slot afresh.
  if (!g_snapshots[slot] || mem_usage_collect(g_snapshots[slot]) != 0) return;
  printf(" *** MEMORY USAGE INCREMENT REPORT *** \n");
  if (g_last_snapshot < 0) {
    mem_usage_report(g_snapshots[slot], nullptr);
  } else {
    auto* d = static_cast<MemUsageStats*>(malloc(sizeof(MemUsageStats)));
    if (d) {
      mem_usage_diff(g_snapshots[g_last_snapshot], g_snapshots[slot], d);
      mem_usage_report(d, nullptr);
      free(d);
    }
  }
  g_last_snapshot = slot;
}

// ---- Kept released frames ----

namespace {

struct KeptFrame {
  void* frame;
  int64_t size;
};
KeptFrame* g_kept = nullptr;  // chunked array (outer data pointer)

// A function without parameters that returns a pointer to the heap's free function. Setting a heap
// returns the one in force, so an empty heap is set to learn the current one, which is put back at
// once.
void (*system_free())(void*) {
  MemSystemHeap heap = mem_set_system_heap(MemSystemHeap{nullptr, nullptr, nullptr});
  mem_set_system_heap(heap);
  return heap.free;
}

// The list owns the frames handed to mem_keep_released_block. They go back through the system
// heap's own free function, and the list is emptied but not freed, ready for further frames.
void free_kept() {
  if (!g_kept) return;
  void (*release)(void*) = system_free();
  int n = har_count(&g_kept);
  for (int i = 0; i < n; ++i) {
    auto* k = static_cast<KeptFrame*>(har_locate(&g_kept, i, nullptr, nullptr));
    if (k && k->frame) release(k->frame);
  }
  har_resize(&g_kept, 0);
}

int check_kept(int number, int64_t* bytes) {
  auto* k = static_cast<KeptFrame*>(har_locate(&g_kept, number, nullptr, nullptr));
  if (!k) return 0;
  const auto* b = static_cast<const unsigned char*>(k->frame);
  for (int64_t i = 0; i < k->size; ++i) {
    // A kept frame must hold the fill byte from end to end. Another value means that something
    // wrote to the memory after its release, and the program stops here with the block's place in
    // the list.
    if (b[i] != kFillByte) {
      out_printf("Released memory block %d has been overwritten.\n", number);
      end_program(2);
    }
  }
  if (bytes) *bytes += k->size;
  return 1;
}

}  // namespace

void mem_keep_released_on() {
  mem_debug_attach();
  if (!g_kept) {
    // Keeping is off while the list is allocated, so that memory released on the way is not sent
    // to the list that is still being made.
    int was = mem_keep_released_set(0);
    g_kept = static_cast<KeptFrame*>(har_alloc(sizeof(KeptFrame), 1000));
    mem_keep_released_set(was);
  }
  free_kept();
  mem_keep_released_set(1);
}

void mem_keep_released_off() {
  // Switched off first, since emptying the list can release memory that must not be kept in its
  // turn.
  mem_keep_released_set(0);
  free_kept();
}

void mem_keep_released_block(void* frame, int64_t size) {
  if (!frame) return;
  // Appending can move the list and release its old storage, which would call this function again
  // while the list is changing. The earlier setting comes back once the entry is in.
  int was = mem_keep_released_set(0);
  // Keep-released may have been switched on by the manager's own switch.
  if (!g_kept) g_kept = static_cast<KeptFrame*>(har_alloc(sizeof(KeptFrame), 1000));
  KeptFrame k{frame, size};
  har_append(&g_kept, 1, &k);
  mem_keep_released_set(was);
}

int mem_kept_count() { return g_kept ? har_count(&g_kept) : 0; }

int mem_check_released_fill() {
  int n = mem_kept_count();
  int64_t bytes = 0;
  // check_kept ends the program at the first damaged frame, so reaching the message below means
  // that none was found.
  for (int i = 0; i < n; ++i) check_kept(i, &bytes);
  out_printf("No overwrite for %d blocks and %d bytes.\n", n, static_cast<int>(bytes));
  return n;
}

int mem_check_released_block(int number) {
  // A number outside the list gives 0; an intact block gives 1.
  if (number < 0 || number >= mem_kept_count()) return 0;
  return check_kept(number, nullptr);
}

// ---- Numbered allocations ----

namespace {

// Finds leaks over two runs. Without a list file a run is in mode 1: it numbers its allocations,
// and memdebug_write_unreleased saves the number and size of those still held. A run that finds
// the file is in mode 2 and reports an allocation with a listed number at the moment it is made.
// The numbers agree as long as both runs allocate in the same order.
struct Numbering {
  int env_read = 0;
  int env_set = 0;
  int mode = 0;
  FILE* file = nullptr;
  uint32_t counter = 0;
  int expected_index = MEMDEBUG_EXHAUSTED;
  int expected_size = 0;
};
Numbering g_num;

const char kLocalFile[] = "./unreleased.memory";
const char kTmpFile[] = "/tmp/unreleased.memory";

void read_env() {
  // Asked once, so the file read at the start and the one written at the end have the same name
  // even if the environment changes in between.
  if (g_num.env_read) return;
  g_num.env_read = 1;
  g_num.env_set = getenv("REG_MEM_DEBUG") != nullptr;
}

}  // namespace

const char* memdebug_file_name() {
  read_env();
  return g_num.env_set ? kLocalFile : kTmpFile;
}

void memdebug_init() {
  mem_debug_attach();
  read_env();
  g_num.file = fopen(memdebug_file_name(), "r");
  if (g_num.file) {
    g_num.mode = 2;
    memdebug_read_next();
  } else {
    g_num.mode = 1;
  }
}

int memdebug_mode() { return g_num.mode; }
void memdebug_set_mode(int mode) {
  if (mode > 0) mem_debug_attach();
  g_num.mode = mode;
}

void memdebug_read_next() {
  int index = 0, size = 0;
  // The end of the list and a malformed line are treated alike: the exhausted mark is set and its
  // remaining records are not used.
  if (!g_num.file || fscanf(g_num.file, "%d %d\n", &index, &size) != 2) {
    g_num.expected_index = MEMDEBUG_EXHAUSTED;
    return;
  }
  // One record is held at a time, so the numbers in the file have to rise. A number that the
  // counter has already passed would hold up the records after it.
  g_num.expected_index = index;
  g_num.expected_size = size;
}

void memdebug_alloc(void* user) {
  // A block turned away here does not use up a number, so the count covers chain blocks allocated
  // while numbering is on.
  if (g_num.mode <= 0 || !user || !is_chain_block(user)) return;
  set_tail_index(user, g_num.counter);
  if (g_num.mode == 2 && static_cast<int>(g_num.counter) == g_num.expected_index) {
    int size = mem_user_frame(user)->len;
    out_printf("memdebug_alloc: %u bytes at %lx won't get released.\n",
               static_cast<unsigned>(size), as_number(user));
    // Another size under the same number shows that the two runs have drifted apart, so later
    // matches may name the wrong allocations too.
    if (size != g_num.expected_size) {
      out_printf("memdebug_alloc WARNING:  ");
      out_printf("sizes have changed. Memory loop is NOT VALID!!!\n");
    }
    memdebug_read_next();
  }
  g_num.counter = (g_num.counter + 1) & kIndexBits;
  if (g_num.counter == kIndexBits) g_num.counter = 0;  // the "none" mark is never handed out
}

int memdebug_write_unreleased() {
  const char* name = memdebug_file_name();
  std::string text;
  int written = 0;
  for (MemFrameHead* h = mem_chain_head(); h; h = next_frame(h)) {
    uint32_t index = mem_frame_tail(h)->index_mark & kIndexBits;
    // A block without a number, such as one allocated before numbering began, could not be matched
    // in the next run.
    if (index == kIndexBits) continue;
    char line[32];
    snprintf(line, sizeof line, "%d %u\n", static_cast<int>(index), static_cast<unsigned>(h->len));
    text += line;
    ++written;
  }
  if (strcmp(name, kTmpFile) == 0) {
    // A shared directory: a private new file moved into place, so that a
    // planted file or link under the name is never written through.
    zizReplacement file(name, std::string(kTmpFile) + ".XXXXXX");
    return file.write(text) && file.commit() ? written : -1;
  }
  FILE* f = fopen(name, "w");
  if (!f) return -1;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  // Text may still be in the stream's buffer until now, so a full disk can show up first in
  // fclose.
  if (fclose(f) != 0) ok = false;
  return ok ? written : -1;
}

void memdebug_close() {
  if (g_num.mode == 2 && g_num.file) {
    fclose(g_num.file);
    g_num.file = nullptr;
  }
  g_num.mode = 0;
}

// ---- Memory loops ----

namespace {

// How a record reaches the allocation number kept in its blocks.
struct LoopOps {
  void (*set_index)(void* p, int index);
  int (*get_index)(const void* p);  // -1 none
  int (*size_of)(const void* p);
};

const LoopOps kChainOps = {
    [](void* p, int index) { set_tail_index(p, static_cast<uint32_t>(index)); },
    [](const void* p) {
      uint32_t index = tail_index(p);
      // The tail's mark for none becomes the -1 that mem_loop_release tests for.
      return index == kIndexBits ? -1 : static_cast<int>(index);
    },
    [](const void* p) { return static_cast<int>(mem_user_frame(p)->len); },
};

const LoopOps kClumpOps = {
    [](void* p, int index) { clump_object_set_loop_index(p, index); },
    [](const void* p) {
      int index = -1;
      clump_object_info(p, nullptr, nullptr, &index, nullptr);
      return index;
    },
    [](const void* p) {
      int size = clump_object_size(p);
      if (size < 0) end_program(2);
      return size;
    },
};

struct LoopRecord {
  // Set by mem_loop_step for the chain and the clump rows that exist at that moment. A row that
  // appears later is not counted until the next step.
  int active;
  int previous_count;
  int count;
  // Entry i is the block that allocation i of the first loop returned, or null once that block has
  // been released.
  void** recorded;  // chunked array of pointers by allocation number
};

struct Loops {
  // 0 is off, 1 records the first loop, 2 counts the second, and 3 reports in the third; a further
  // step goes back to 1. If a loop allocates three blocks and keeps the second, B, recorded is
  // {null, B, null} after two loops, and allocation number 1 of the third loop is reported.
  int state = 0;
  int saved_state = 0;
  int size_filter = -1;
  void (*not_released)(void*, int) = nullptr;
  LoopRecord chain{};
  LoopRecord rows[CLUMP_MAX_ROWS]{};
};
Loops g_loops;

struct LoopTarget {
  LoopRecord* record;
  const LoopOps* ops;
};

// The record a block or object counts in; none for anything else.
LoopTarget target_of(const void* p) {
  if (clump_is_object(p)) {
    int row = clump_row_of(p);
    // Objects of a row beyond the fixed array have no record and are not followed; for_each_record
    // stops at the same limit.
    if (row < 0 || row >= CLUMP_MAX_ROWS) return {nullptr, nullptr};
    return {&g_loops.rows[row], &kClumpOps};
  }
  if (is_chain_block(p)) return {&g_loops.chain, &kChainOps};
  return {nullptr, nullptr};
}

void loop_record_clear(LoopRecord* r) {
  int held = g_loops.state;
  g_loops.state = 0;  // releasing the record's own array is not counted
  if (r->recorded) har_free(&r->recorded);
  *r = LoopRecord{};
  g_loops.state = held;
}

// Runs f on the chain's record, then on each clump row's.
template <typename F>
void for_each_record(F f) {
  f(g_loops.chain);
  int rows = clump_row_count();
  for (int i = 0; i < rows && i < CLUMP_MAX_ROWS; ++i) f(g_loops.rows[i]);
}

// -1 lets sizes through unfiltered. Allocation and release both use this test, so a size left out
// of the count is also left alone on release.
bool passes_filter(int size) { return g_loops.size_filter == -1 || size == g_loops.size_filter; }

}  // namespace

int mem_loop_state() { return g_loops.state; }
int mem_debug_active() { return g_loops.state > 0; }
void mem_loop_set_size_filter(int size) { g_loops.size_filter = size; }
void mem_set_not_released_hook(void (*hook)(void* p, int size)) { g_loops.not_released = hook; }

void mem_loop_cancel() {
  // Has to come first: loop_record_clear puts back the state it found, which must be 0 by then.
  g_loops.state = 0;
  loop_record_clear(&g_loops.chain);
  for (LoopRecord& r : g_loops.rows) loop_record_clear(&r);
}

void mem_loop_suspend() {
  // One level is saved. A second suspend before the resume would save 0 and leave the loop off, so
  // these calls must not nest.
  g_loops.saved_state = g_loops.state;
  g_loops.state = 0;
}

void mem_loop_resume() { g_loops.state = g_loops.saved_state; }

// Forgets one record together with its active flag, so nothing more is counted there until the
// next mem_loop_step. Numbers outside the rows are ignored.
void mem_loop_clear(int row) {
  // The chain's record is row -1.
  if (row == -1) {
    loop_record_clear(&g_loops.chain);
  } else if (row >= 0 && row < CLUMP_MAX_ROWS) {
    loop_record_clear(&g_loops.rows[row]);
  }
}

void mem_loop_step() {
  mem_debug_attach();
  if (g_loops.state == 2) {
    bool differ = false;
    // previous_count is from the first loop and count from the second. Numbers can be matched
    // between loops when both made the same number of allocations, so 40 against 41 in a single
    // record cancels the handling for them all.
    for_each_record([&](LoopRecord& r) { differ = differ || r.previous_count != r.count; });
    if (differ) {
      out_printf("Two previous loops had different numbers of memory allocations.\n");
      out_printf("Cancelling memory loop handling.  Try again.\n");
      mem_loop_cancel();
      return;
    }
  }
  int held = g_loops.state;
  g_loops.state = 0;  // emptying the recorded pointers is not counted
  for_each_record([&](LoopRecord& r) {
    r.previous_count = r.count;
    r.count = 0;
    r.active = 1;
    // A new round begins, so the old pointers go and positions start at 0 again together with
    // count. On the steps into the second and third loop they have to survive, as those loops work
    // on them.
    if (held == 3 && r.recorded) har_resize(&r.recorded, 0);
  });
  g_loops.state = held == 3 ? 1 : held + 1;
}

void debug_memory_loop_alloc(void* p) {
  if (!p || g_loops.state <= 0) return;
  LoopTarget t = target_of(p);
  if (!t.record || !t.record->active) return;
  LoopRecord& r = *t.record;
  int size = t.ops->size_of(p);
  if (!passes_filter(size)) return;
  if (g_loops.state == 3) {
    // Looks up the allocation of the same number in the first loop. No entry means that this loop
    // allocates more than the first did, and the comparison is given up.
    void** entry =
        r.recorded ? static_cast<void**>(har_locate(&r.recorded, r.count, nullptr, nullptr)) : nullptr;
    if (!entry) {
      out_printf("debug_memory_loop_alloc: too many allocations.");
      out_printf(" Cancelling memory loop.\n");
      // Resets the record that r refers to, so the function must leave without touching the count.
      mem_loop_cancel();
      return;
    }
    // Still set when the block of this number was released in neither of the first two loops; p,
    // its counterpart in this loop, is expected to stay as well.
    if (*entry) {
      out_printf("debug_memory_not_released: %u bytes at %lx won't get released.\n",
                 static_cast<unsigned>(size), as_number(p));
      if (g_loops.not_released) g_loops.not_released(p, size);
    }
  }
  // The number is the position that the pointer gets in recorded, so it is taken before count goes
  // up. mem_loop_release finds the entry by it without a search.
  t.ops->set_index(p, r.count);
  if (g_loops.state == 1) {
    int held = g_loops.state;
    // Both xarray debug switches are off while the record is allocated and extended, so they do
    // not act on it. The state is 0 for the same stretch, or the record's own allocations would
    // come back here and be counted.
    int ext = xar_set_ext_ignore(0), reloc = xar_set_reloc_ignore(0);
    g_loops.state = 0;
    if (!r.recorded) r.recorded = static_cast<void**>(har_alloc(sizeof(void*), 300));
    har_append(&r.recorded, 1, &p);
    g_loops.state = held;
    xar_set_ext_ignore(ext);
    xar_set_reloc_ignore(reloc);
  }
  r.count += 1;
}

void mem_loop_release(void* p) {
  // Releases matter in the first two loops. In the third the entries are the list of what to
  // report and have to stay as they are.
  if (!p || (g_loops.state != 1 && g_loops.state != 2)) return;
  LoopTarget t = target_of(p);
  if (!t.record || !t.record->recorded) return;
  if (!passes_filter(t.ops->size_of(p))) return;
  int index = t.ops->get_index(p);
  if (index < 0) return;
  void** entry = static_cast<void**>(har_locate(&t.record->recorded, index, nullptr, nullptr));
  // The address is compared because a number alone is not unique: a block of the second loop has
  // the same number as one of the first, and a chain block may have its number from
  // memdebug_alloc. Clearing by number would lose the entry of a block that is still held.
  if (entry && *entry == p) *entry = nullptr;
}

// ---- Hooks in the memory manager ----

namespace {

void on_allocated(void* p) {
  // The number goes into the tail of a chain block, so clump objects are left out. A loop that
  // counts the same block afterwards writes its own number over this one, since both use the same
  // bits.
  if (!clump_is_object(p)) memdebug_alloc(p);
  debug_memory_loop_alloc(p);
}

// The manager is given the address of this table, so it needs static storage.
const MemDebugHooks kHooks = {on_allocated, mem_loop_release, mem_loop_clear,
                              mem_keep_released_block};

void mem_debug_attach() {
  // Comparing addresses makes repeated calls harmless: the hooks are set when they are not already
  // these.
  if (mem_debug_hooks() != &kHooks) mem_set_debug_hooks(&kHooks);
}

}  // namespace
