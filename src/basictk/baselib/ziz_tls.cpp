// Thread-local keys over one platform slot, the statics lock and the
// registry of thread-safe statics.
#include "basictk/baselib/ziz_tls.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>

#include "basictk/baselib/ziz_unload_int.h"

namespace {

// The key directory: exists while at least one key exists.
struct KeyDirectory {
  // Holds the calling thread's dsArray pointer, or null while that thread has set nothing.
  pthread_key_t slot;
  // One above the highest index in use or waiting in released, so every entry of released is below
  // it.
  int nextIndex = 0;
  // Number of living keys; the destructor that brings it to 0 takes the whole directory down.
  int users = 0;
  dsArray released{static_cast<int>(sizeof(int))};
  dsArray arrays{static_cast<int>(sizeof(dsArray*))};  // every thread's array
};

// constinit makes the lock ready before any static constructor runs, so a key may be created
// during static initialisation.
constinit std::mutex g_dirLock;  // the directory's critical section
std::atomic<KeyDirectory*> g_dir{nullptr};

dsArray* threadArray(KeyDirectory* dir) {
  return dir ? static_cast<dsArray*>(pthread_getspecific(dir->slot)) : nullptr;
}

void* entry(dsArray* a, int i) {
  // The array stores pointers as plain bytes, so they are copied in and out with memcpy.
  void* v;
  std::memcpy(&v, a->at(i), sizeof v);
  return v;
}

void setEntry(dsArray* a, int i, void* v) { std::memcpy(a->at(i), &v, sizeof v); }

}  // namespace

// Takes the most recently released index if there is one, else the next new one. The first key
// also makes the directory and the platform slot, and publishes the directory only once its slot
// exists.
thrTlsKey::thrTlsKey() {
  std::lock_guard<std::mutex> g(g_dirLock);
  KeyDirectory* dir = g_dir.load();
  if (!dir) {
    dir = new KeyDirectory;
    // No destructor is registered for the slot: a thread's array stays listed in the directory
    // when the thread ends, and is freed with the last key.
    pthread_key_create(&dir->slot, nullptr);
    g_dir.store(dir);
  }
  ++dir->users;
  if (dir->released.count() > 0) {
    int last = dir->released.count() - 1;
    std::memcpy(&m_index, dir->released.at(last), sizeof m_index);
    dir->released.removeAt(last, 1);
  } else {
    m_index = dir->nextIndex++;
  }
}

thrTlsKey::~thrTlsKey() {
  std::lock_guard<std::mutex> g(g_dirLock);
  KeyDirectory* dir = g_dir.load();
  if (!dir) return;
  --dir->users;
  if (dir->users > 0) {
    // Clear this key's value in every thread, so that the index starts out
    // null when it is handed out again.
    for (int i = 0; i < dir->arrays.count(); ++i) {
      dsArray* a;
      std::memcpy(&a, dir->arrays.at(i), sizeof a);
      if (m_index < a->count()) setEntry(a, m_index, nullptr);
    }
    // The highest index is given back by lowering nextIndex, any other through released. With
    // nextIndex 3, destroying key 2 lowers it to 2, while destroying key 0 appends 0 to released.
    if (m_index == dir->nextIndex - 1) {
      --dir->nextIndex;
    } else {
      dir->released.append(&m_index);
    }
    return;
  }
  // The last key is going, so the arrays of all threads are freed. The values stored in them are
  // not; they belong to whoever set them.
  for (int i = 0; i < dir->arrays.count(); ++i) {
    dsArray* a;
    std::memcpy(&a, dir->arrays.at(i), sizeof a);
    delete a;
  }
  pthread_key_delete(dir->slot);
  g_dir.store(nullptr);
  delete dir;
}

thrTlsKey* thrCreateTlsKey() { return new thrTlsKey(); }

// Stores the value in the calling thread's own array, which is made at the thread's first set and
// grown when the key's index lies beyond its end. The key must be alive, since its index and the
// directory are used unchecked.
int thrTlsSet(thrTlsKey* key, void* value) {
  KeyDirectory* dir = g_dir.load();
  int index = key->index();
  dsArray* a = threadArray(dir);
  if (!a || a->count() <= index) {
    // Making or growing the array happens under the lock, since a key being
    // destroyed walks every thread's array.
    std::lock_guard<std::mutex> g(g_dirLock);
    if (!a) {
      a = new dsArray(index + 1, static_cast<int>(sizeof(void*)));
      dir->arrays.append(&a);
      pthread_setspecific(dir->slot, a);
    }
    // Entries up to the index are filled with null, so keys not yet set in this thread read as
    // null. Setting index 3 in an empty array appends four nulls, and the last is then
    // overwritten.
    void* null = nullptr;
    while (a->count() <= index) a->append(&null);
  }
  setEntry(a, index, value);
  return index;
}

void* thrTlsGet(thrTlsKey* key) {
  dsArray* a = threadArray(g_dir.load());
  // An array too short for the index means that this thread never set the key.
  if (!a || key->index() >= a->count()) return nullptr;
  return entry(a, key->index());
}

int thrTlsThreadSlots() {
  dsArray* a = threadArray(g_dir.load());
  return a ? a->count() : 0;
}

// ---- Statics ----

namespace {
// The key is the address of a name pointer, which is why callers pass &name, while the element is
// a pair whose key holds the name pointer itself. Texts are compared, not addresses, so two copies
// of one name share an entry.
int32_t compareNames(const void* key, const void* element) {
  const char* a = *static_cast<const char* const*>(key);
  const char* b = reinterpret_cast<const char*>(static_cast<const dsPair*>(element)->key);
  int r = std::strcmp(a, b);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

thrMTSafeStaticsSet& staticsSet() {
  static thrMTSafeStaticsSet set;
  return set;
}
}  // namespace

thrMTSafeStaticsSet::thrMTSafeStaticsSet() : m_map(&compareNames) {}

thrMTSafeStaticsSet::~thrMTSafeStaticsSet() {
  for (int i = 0; i < m_map.count(); ++i) {
    dsPair* p = m_map.pairAt(i);
    std::printf("thrMTSafeStaticsSet::~thrMTSafeStaticsSet: WARNING:\n\tstatic variable %s is still in the lock set, count=%i\n",
                reinterpret_cast<const char*>(p->key), static_cast<int>(p->value));
  }
}

// Adds are counted per name. The pointer of the first add is the one stored; later adds of an
// equal text only raise the count.
bool thrMTSafeStaticsSet::AddToMTSafeSet(const char* name) {
  int index;
  if (m_map.search(&name, &index)) {
    ++m_map.pairAt(index)->value;
  } else {
    // After a miss, index is the place where the new pair goes.
    dsPair p{reinterpret_cast<uintptr_t>(name), 1};
    m_map.insertAt(index, &p, 1);
  }
  return true;
}

bool thrMTSafeStaticsSet::RemoveFromMTSafeSet(const char* name) {
  int index;
  if (!m_map.search(&name, &index)) {
    std::printf("thrMTSafeStaticsSet::RemoveFromMTSafeSet: WARNING: %s is not in Lock Set!\n", name);
    return false;
  }
  dsPair* p = m_map.pairAt(index);
  // The entry goes when its count reaches 0: a name added twice is still in the set after one
  // removal.
  if (--p->value < 1) m_map.removeAt(index, 1);
  return true;
}

bool thrMTSafeStaticsSet::IsInMTSafeSet(const char* name) const {
  int index;
  return m_map.search(&name, &index);
}

int thrMTSafeStaticsSet::useCount(const char* name) const {
  int index;
  return m_map.search(&name, &index) ? static_cast<int>(m_map.pairAt(index)->value) : 0;
}

bool thrMTSafeStaticsAdd(const char* name) { return staticsSet().AddToMTSafeSet(name); }
bool thrMTSafeStaticsRemove(const char* name) { return staticsSet().RemoveFromMTSafeSet(name); }
bool thrMTSafeStaticsFind(const char* name) { return staticsSet().IsInMTSafeSet(name); }

namespace {
// Returns a reference to the pointer itself, so that zizStaticsRelease can null it.
thrMutex*& staticsLockSlot() {
  // Made on first use and never destroyed: any static initialiser or
  // late destructor may take it. Only the library's unload frees it.
  static thrMutex* m = new thrMutex(false);
  return m;
}
}  // namespace

thrMutex* zizStaticsLock() { return staticsLockSlot(); }

// The slot's initialiser runs only once, so the lock is not made again after this and must no
// longer be taken.
void zizStaticsRelease() {
  delete staticsLockSlot();
  staticsLockSlot() = nullptr;
}

namespace {
// Makes the lock and the set during static initialisation.
struct MakeStaticsLock {
  MakeStaticsLock() { zizStaticsLock(); staticsSet(); }
} s_makeStaticsLock;
}  // namespace

void zizLockStatics() { zizStaticsLock()->lock(); }
void zizUnlockStatics() { zizStaticsLock()->unlock(); }
