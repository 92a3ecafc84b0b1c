// Key/value pairs of base-library strings, and a map of them kept in key
// order (the parameter lists of MIME headers).
#pragma once

#include "basictk/baselib/ds.h"
#include "basictk/baselib/ziz_string.h"

// Two shared copies, key first; destruction destroys the value, then the key.
struct dsStringPair {
  dsStringPair(const zizCSBuf& k, const zizCSBuf& v) : key(k), value(v) {}
  zizCSBuf key;
  zizCSBuf value;
};
static_assert(sizeof(dsStringPair) == sizeof(dsPair), "a pair fills one map slot");

// A dsDataMap whose entries are dsStringPair, ordered by the key compare
// given to the constructor: compare(key address, entry address), where the
// key is a zizCSBuf (zizCSBufKeyCompare orders byte-wise).
class dsStringPairMap : public dsDataMap {
 public:
  explicit dsStringPairMap(Compare keyCompare = &zizCSBufKeyCompare) : dsDataMap(keyCompare) {}
  dsStringPairMap(const dsStringPairMap&) = delete;
  dsStringPairMap& operator=(const dsStringPairMap&) = delete;
  ~dsStringPairMap() override { destroyAll(); }

  void copyElement(void* destination, const void* source) override {
    new (destination) dsStringPair(*static_cast<const dsStringPair*>(source));
  }
  void destroyElement(void* element) override { static_cast<dsStringPair*>(element)->~dsStringPair(); }

  // Replaces the entry of an equal key, else inserts the pair in key order.
  void set(const zizCSBuf& key, const zizCSBuf& value);
  // The value of the key, or null.
  const zizCSBuf* find(const zizCSBuf& key) const;
  // The value of a key the caller put in; the empty text for any other.
  const zizCSBuf& lookup(const char* key) const;
  dsStringPair* entry(int index) const { return static_cast<dsStringPair*>(at(index)); }
};
