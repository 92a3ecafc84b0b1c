// Thread-local keys, the statics lock and the registry of thread-safe statics.
//
// All keys are indexes into one per-thread pointer array, reached through a
// single platform thread-local slot. The key directory lives while at least
// one key exists; destroying a key clears its slot in every thread, so an
// index handed out again starts out null everywhere.
#pragma once

#include <cstdint>

#include "basictk/baselib/ds.h"
#include "basictk/baselib/thr.h"

class thrTlsKey : public thrBaseObject {
 public:
  thrTlsKey();
  ~thrTlsKey() override;
  thrTlsKey(const thrTlsKey&) = delete;
  thrTlsKey& operator=(const thrTlsKey&) = delete;
  thrTlsKey* asTlsKey() override { return this; }
  int index() const { return m_index; }

 private:
  int m_index;
};

thrTlsKey* thrCreateTlsKey();
int thrTlsSet(thrTlsKey* key, void* value);  // -> the key's index
void* thrTlsGet(thrTlsKey* key);             // null when this thread never set it
// Test access: entries in the calling thread's array (0 when it has none).
int thrTlsThreadSlots();

// Names of statics that must be locked while several threads run. Keys are
// the names' addresses; the texts must outlive their entries.
class thrMTSafeStaticsSet {
 public:
  thrMTSafeStaticsSet();
  ~thrMTSafeStaticsSet();  // reports every entry still present
  bool AddToMTSafeSet(const char* name);
  bool RemoveFromMTSafeSet(const char* name);
  bool IsInMTSafeSet(const char* name) const;
  int useCount(const char* name) const;  // 0 when absent

 private:
  dsDataMap m_map;
};

bool thrMTSafeStaticsAdd(const char* name);     // always true
bool thrMTSafeStaticsRemove(const char* name);  // false (and a warning) when absent
bool thrMTSafeStaticsFind(const char* name);

// The statics lock: non-recursive, taken by the thrMutex rules. Callers hold
// it around their own lazy set-up of process-wide objects.
thrMutex* zizStaticsLock();
void zizLockStatics();
void zizUnlockStatics();
