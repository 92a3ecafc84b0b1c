#include "ugc/ugc_dl_block.h"

#include <climits>

#include "basictk/ctmemmgr/clump.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/report/dbg_err.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_hooks.h"

namespace {
thread_local int t_next_size = 0;
}  // namespace

void ugc_set_next_dl_block_size(int size) { t_next_size = size; }

void* ugc_get_dl_block_size(DD_TABLE* entry, void** out) {
  const DD_TABLE* target = entry ? dd_target(entry) : nullptr;
  const int own = target && target->size > 0 ? target->size : 1;
  // A pending size never gives the record less room than it fills.
  int size = t_next_size > own ? t_next_size : own;
  t_next_size = 0;
  if (size > (INT_MAX & ~7)) size = own;  // no room can be rounded to
  if ((size & 1) && dbg_code_get()) {
    out_printf("odd block size requested %d\n", size);
    serious_error_exit();
  }
  // Carves stay 8-byte aligned: the records hold pointers and reals.
  size = (size + 7) & ~7;
  int block_size = 0, reserve = 0;
  const auto fn = ugc_hooks().get_dl_data;
  void* holder = fn ? fn(entry, &block_size, &reserve) : nullptr;
  void* p = holder ? block_getmem(holder, size, block_size, reserve) : nullptr;
  if (!p) p = getmem(size);  // no list, or a record larger than its blocks (reported)
  if (out) *out = p;
  return p;
}
