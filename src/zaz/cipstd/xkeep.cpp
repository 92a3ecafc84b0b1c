// The kept list of the typed-object runtime.
#include "zaz/cipstd/xkeep.h"

#include <mutex>
#include <new>

namespace {

// One lock for the list; constant-initialised, so it is there before any
// static initialiser makes a descriptor and after every static destructor.
std::mutex g_lock;
xkept* g_objects = nullptr;  // the last kept first

struct Block {
  void* block;
  void (*release)(void*);
  Block* next;  // the one kept before
};
Block* g_blocks = nullptr;
std::size_t g_count = 0;

// The blocks the class's operator new made on this thread whose objects are
// not constructed yet: the arguments of one constructor may make others
// (an attribute's type is built while the attribute is being made). An
// object made past the deepest nesting here is not kept, and not freed.
struct Made {
  const char* begin;
  std::size_t size;
};
constexpr int kMostPending = 64;
thread_local Made t_pending[kMostPending];
thread_local int t_pendingCount = 0;

// Forgets the pending block that holds p; false when none does.
bool takePending(const char* p) {
  for (int i = t_pendingCount - 1; i >= 0; --i) {
    if (p >= t_pending[i].begin && p < t_pending[i].begin + t_pending[i].size) {
      t_pending[i] = t_pending[--t_pendingCount];
      return true;
    }
  }
  return false;
}

}  // namespace

void* xkept::operator new(std::size_t size) {
  void* block = ::operator new(size);
  if (t_pendingCount < kMostPending) t_pending[t_pendingCount++] = {static_cast<const char*>(block), size};
  return block;
}

void xkept::operator delete(void* block) {
  takePending(static_cast<const char*>(block));  // a constructor threw
  ::operator delete(block);
}

xkept::xkept() {
  if (!takePending(reinterpret_cast<const char*>(this))) return;
  std::lock_guard<std::mutex> hold(g_lock);
  m_kept = true;
  m_keptNext = g_objects;
  if (g_objects != nullptr) g_objects->m_keptPrev = this;
  g_objects = this;
  ++g_count;
}

xkept::~xkept() {
  if (!m_kept) return;
  std::lock_guard<std::mutex> hold(g_lock);
  if (m_keptPrev != nullptr) m_keptPrev->m_keptNext = m_keptNext;
  if (m_keptNext != nullptr) m_keptNext->m_keptPrev = m_keptPrev;
  if (g_objects == this) g_objects = m_keptNext;
  --g_count;
}

void xkeepBlock(void* block, void (*release)(void*)) {
  if (block == nullptr) return;
  Block* b = new Block{block, release, nullptr};
  std::lock_guard<std::mutex> hold(g_lock);
  b->next = g_blocks;
  g_blocks = b;
  ++g_count;
}

void xkeepUnload() {
  // Objects first: a descriptor's destructor reads nothing of another, and
  // none reads the blocks.
  for (;;) {
    xkept* o = nullptr;
    {
      std::lock_guard<std::mutex> hold(g_lock);
      o = g_objects;
    }
    if (o == nullptr) break;
    delete o;  // leaves the list in its destructor
  }
  for (;;) {
    Block* b = nullptr;
    {
      std::lock_guard<std::mutex> hold(g_lock);
      b = g_blocks;
      if (b == nullptr) break;
      g_blocks = b->next;
      --g_count;
    }
    b->release(b->block);
    delete b;
  }
}

std::size_t xkeepCount() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_count;
}
