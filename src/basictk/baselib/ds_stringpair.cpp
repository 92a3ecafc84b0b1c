#include "basictk/baselib/ds_stringpair.h"

void dsStringPairMap::set(const zizCSBuf& key, const zizCSBuf& value) {
  dsStringPair pair(key, value);
  int index = 0;
  // The pair's first member is its key, so the pair's address is the key's.
  if (search(&pair.key, &index)) {
    setAt(index, &pair);
  } else {
    insertAt(index, &pair, 1);
  }
}

const zizCSBuf* dsStringPairMap::find(const zizCSBuf& key) const {
  int index = 0;
  if (!search(&key, &index)) return nullptr;
  return &entry(index)->value;
}

const zizCSBuf& dsStringPairMap::lookup(const char* key) const {
  const zizCSBuf* value = find(zizCSBuf(key ? key : ""));
  return value ? *value : zizCSBuf::emptyStringBuf();
}
