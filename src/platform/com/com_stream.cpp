#include "platform/com/com_stream.h"

#include <cstdlib>
#include <cstring>

namespace {
// The size lives in front of the block, so the handle stays the address.
constexpr size_t kHeader = 16;
}  // namespace

OLECHAR* com_task_text(const OLECHAR* text, size_t length) {
  auto* p = static_cast<OLECHAR*>(com_task_mem_alloc((length + 1) * sizeof(OLECHAR)));
  if (p) {
    if (length) std::memcpy(p, text, length * sizeof(OLECHAR));
    p[length] = 0;
  }
  return p;
}

HGLOBAL com_global_alloc(uint64_t size) {
  if (size > SIZE_MAX - kHeader) return nullptr;
  auto* raw = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size) + kHeader));
  if (!raw) return nullptr;
  std::memcpy(raw, &size, sizeof size);
  return raw + kHeader;
}

void com_global_free(HGLOBAL block) {
  if (block) std::free(static_cast<unsigned char*>(block) - kHeader);
}

uint64_t com_global_size(HGLOBAL block) {
  if (!block) return 0;
  uint64_t size = 0;
  std::memcpy(&size, static_cast<unsigned char*>(block) - kHeader, sizeof size);
  return size;
}

void com_release_stg_medium(STGMEDIUM* medium) {
  if (!medium) return;
  if (medium->pUnkForRelease) {
    medium->pUnkForRelease->Release();
  } else if (medium->tymed == TYMED_HGLOBAL) {
    com_global_free(medium->hGlobal);
  } else if (medium->tymed == TYMED_ISTREAM && medium->pstm) {
    medium->pstm->Release();
  }
  medium->tymed = TYMED_NULL;
  medium->hGlobal = nullptr;
  medium->pUnkForRelease = nullptr;
}
