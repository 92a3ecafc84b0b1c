/*
 * Checks where dictionary keys land, when the slot table changes size, and who holds the string
 * values. On a dictionary, count() is the number of slots, while storage().used() is the number of
 * entries. A key hashes to a start and a step, and probes 0, 1, 2 and so on name its slots in
 * turn. Size expectations come from truncated integer percentages set against a lower and an upper
 * limit. SlotModel repeats these rules on a plain vector, and a random test compares it with the
 * real table slot by slot.
 */
#include "zaz/cipstd/xdict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_strbuf.h"
#include "zaz/cipstd/tests/xtest_types.h"

using namespace xtest;

namespace {

std::string key(int i) { return "key" + std::to_string(i); }

// The slot of a key in a 32-slot table holding no other key.
uint32_t firstSlot(const char* k) {
  uint32_t h, step;
  xdictStorage::hash(k, &h, &step);
  return xdictStorage::probe(h, step, 0, 32);
}

TEST(XDictHash, ProbeSequencesVisitEverySlot) {
  const char* const kKeys[] = {"", "a", "abc", "\xff\x80\x01\x7f", "key0001", "key4095"};
  for (const char* k : kKeys) {
    SCOPED_TRACE(k);
    uint32_t h, step;
    xdictStorage::hash(k, &h, &step);
    // The slot counts below are powers of two, and an odd step has no factor in common with them,
    // so stepping can reach every slot before it returns to the start.
    EXPECT_EQ(step % 2, 1u);
    for (uint32_t slots : {32u, 64u, 1024u}) {
      std::vector<bool> seen(slots, false);
      for (uint32_t i = 0; i < slots; ++i) seen[xdictStorage::probe(h, step, i, slots)] = true;
      EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(slots));
    }
  }
  uint32_t h, step;
  xdictStorage::hash("", &h, &step);  // the empty key
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(step, 1u);
}

TEST(XDictHash, KeysThatShareTheirEndsSpreadOut) {
  // Generated names differ only inside; every byte must count.
  std::vector<uint32_t> hashes;
  for (int i = 0; i < 4096; ++i) {
    char k[16];
    std::snprintf(k, sizeof k, "key%04dx", i);
    uint32_t h, step;
    xdictStorage::hash(k, &h, &step);
    hashes.push_back(h & 4095u);
  }
  std::sort(hashes.begin(), hashes.end());
  // std::unique drops only neighbouring duplicates, hence the sort. For 4096 keys over 4096
  // values, 63% is about 2580, so the bound of 2000 leaves room for chance.
  long distinct = std::unique(hashes.begin(), hashes.end()) - hashes.begin();
  EXPECT_GT(distinct, 2000);  // a fair spread puts about 63% of them apart
}

TEST(XDictHash, KeysLandOnTheirProbes) {
  xptr<intdict> d(intdict::create());
  d->set("abc", 1);
  xstring k;
  const uint32_t at = firstSlot("abc");
  EXPECT_TRUE(d->keyAt(at, k));
  EXPECT_TRUE(k.equalsNarrow("abc"));
  EXPECT_FALSE(d->keyAt((at + 1) % 32, k));
}

TEST(XDictGrowth, DoublesAboveNinetyAndHalvesBelowSeventy) {
  xptr<intdict> d(intdict::create());
  // There are no slots until the first set, and keyAt(0) on such a table answers false instead of
  // raising.
  EXPECT_EQ(d->count(), 0);
  xstring k;
  EXPECT_FALSE(d->keyAt(0, k));
  d->set(key(0).c_str(), 0);
  EXPECT_EQ(d->count(), 32);
  // The fill is tested before a new key goes in, so that key is not counted: 29 * 100 / 32
  // truncates to 90, which is not above 90, and the 30th key leaves 32 slots.
  for (int i = 1; i < 30; ++i) d->set(key(i).c_str(), i);
  EXPECT_EQ(d->count(), 32);  // the 30th key: 29 used, fill 90
  d->set(key(30).c_str(), 30);
  EXPECT_EQ(d->count(), 64);  // the 31st: 30 used, fill 93
  EXPECT_EQ(d->storage().used(), 31u);
  for (int i = 0; i <= 30; ++i) {
    xint v = -1;
    ASSERT_TRUE(d->get(key(i).c_str(), v));
    EXPECT_EQ(v, i);
  }
  EXPECT_FALSE(d->remove("absent"));
  EXPECT_EQ(d->count(), 64);
  // Shrinking looks at the fill the table would have at half its size. With 31 keys in 64 slots
  // that is 31 * 100 / 32 = 96, and it must drop below 70 first.
  int next = 0;
  while (d->storage().used() > 23) EXPECT_TRUE(d->remove(key(next++).c_str()));
  EXPECT_EQ(d->count(), 64);  // 23 left: 23*100/32 = 71
  d->remove(key(next++).c_str());
  EXPECT_EQ(d->count(), 32);  // 22 left: 68
  while (d->storage().used() > 0) d->remove(key(next++).c_str());
  EXPECT_EQ(d->count(), 32);  // a 32-slot table never shrinks
}

TEST(XDictGrowth, LimitsGivenAtCreation) {
  xptr<intdict> d(intdict::create(10, 50));
  EXPECT_EQ(d->storage().lowerLimit(), 10u);
  EXPECT_EQ(d->storage().upperLimit(), 50u);
  for (int i = 0; i < 17; ++i) d->set(key(i).c_str(), i);
  EXPECT_EQ(d->count(), 32);  // 16 used: fill 50
  d->set(key(17).c_str(), 17);
  EXPECT_EQ(d->count(), 64);  // 17 used: fill 53
}

TEST(XDictGrowth, DeletedSlotsNeverExhaustTheTable) {
  // Churn: insert and remove distinct keys at a steady fill; without counting
  // deleted slots the table would run out of empty ones.
  xtest::FatalCatcher fatal;
  xptr<intdict> d(intdict::create());
  for (int i = 0; i < 20; ++i) d->set(key(i).c_str(), i);
  for (int i = 20; i < 2000; ++i) {
    d->set(key(i).c_str(), i);
    EXPECT_TRUE(d->remove(key(i - 20).c_str()));
    // At most 21 keys are held at once, so 32 slots suffice and the bound is 28 + 1 = 29. Used and
    // deleted slots together may reach 29 * 100 / 32 = 90; 30 would give 93 and force a rebuild
    // that clears the deleted ones.
    ASSERT_LE(d->storage().used() + d->storage().deleted(), d->count() * 90 / 100 + 1);
  }
  EXPECT_TRUE(fatal.reports().empty());
  xint v = 0;
  EXPECT_FALSE(d->get(key(5).c_str(), v));  // an absent key still ends its search
  EXPECT_TRUE(d->get(key(1999).c_str(), v));
  EXPECT_EQ(v, 1999);
}

// The slots as the table's rules place keys, with one plain vector of
// slots: where each key lands (which is the order dictionaries are written
// in) must not depend on how the storage keeps its entries.
class SlotModel {
 public:
  // The rehash comes after the lookup, so setting a key already present moves nothing, and before
  // the claim, so the fill is judged without the new key. It also makes the first 32 slots, which
  // claim needs.
  void set(const std::string& k) {
    if (find(k) >= 0) return;
    rehash();
    claim(k);
  }
  void remove(const std::string& k) {
    const long s = find(k);
    if (s < 0) return;
    // Marked deleted, not empty: find stops at an empty slot, so emptying this one would hide keys
    // that had probed past it.
    m_slots[static_cast<size_t>(s)] = kDeleted;
    --m_used;
    ++m_deleted;
    rehash();
  }
  // The key of a slot; "" for an empty or deleted one (no test key is "").
  std::string at(size_t s) const { return m_slots[s] == kEmpty || m_slots[s] == kDeleted ? "" : m_slots[s]; }
  size_t size() const { return m_slots.size(); }

 private:
  static inline const std::string kEmpty = "(empty)", kDeleted = "(deleted)";
  uint32_t probe(const std::string& k, uint32_t i) const {
    uint32_t h, step;
    xdictStorage::hash(k.c_str(), &h, &step);
    return xdictStorage::probe(h, step, i, static_cast<uint32_t>(m_slots.size()));
  }
  long find(const std::string& k) const {
    for (uint32_t i = 0; i < m_slots.size(); ++i) {
      const std::string& v = m_slots[probe(k, i)];
      if (v == kEmpty) return -1;
      if (v == k) return probe(k, i);
    }
    return -1;
  }
  // Expects an absent key and at least one free slot. Reusing a deleted slot keeps the sum of
  // m_used and m_deleted unchanged.
  void claim(const std::string& k) {
    for (uint32_t i = 0; i < m_slots.size(); ++i) {
      std::string& v = m_slots[probe(k, i)];
      if (v != kEmpty && v != kDeleted) continue;
      if (v == kDeleted) --m_deleted;
      v = k;
      ++m_used;
      return;
    }
  }
  void rebuild(size_t slots) {
    std::vector<std::string> old = std::move(m_slots);
    m_slots.assign(slots, kEmpty);
    m_used = m_deleted = 0;
    // Keys go back in slot order, not in the order they were set. Of two keys that want the same
    // slot, the earlier one in the old table gets it.
    for (const std::string& v : old)
      if (v != kEmpty && v != kDeleted) claim(v);
  }
  // Makes at most one change per call. A table that has just grown does not fall back: 30 keys in
  // 32 slots give 93 and double it, and halving would need 30 * 100 / 32 to be under 70. The last
  // check rebuilds at the same size, for example with 20 used and 10 deleted in 32.
  void rehash() {
    const size_t n = m_slots.size();
    if (n == 0) return rebuild(32);
    if (m_used * 100 / n > 90) return rebuild(n * 2);
    if (n > 32 && m_used * 100 / (n / 2) < 70) return rebuild(n / 2);
    if ((m_used + m_deleted) * 100 / n > 90) rebuild(n);
  }
  std::vector<std::string> m_slots;
  size_t m_used = 0, m_deleted = 0;
};

TEST(XDictSlots, KeysLandWhereTheRulesPutThem) {
  // Short keys and keys too long to lie in their entry, set and removed at
  // random through growth, shrinking and rebuilds over deleted slots.
  xptr<stringdict> d(stringdict::create());
  SlotModel model;
  uint32_t seed = 12345;
  // Unsigned overflow wraps, so the fixed seed repeats the same run. The shift drops the low bits,
  // which cycle quickly in such a generator and would skew the remainders taken below.
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int op = 0; op < 6000; ++op) {
    const uint32_t r = next();
    std::string k = (r % 3 == 0 ? "a rather long property name " : "k") + std::to_string(next() % 300);
    if (r % 5 < 3) {
      d->set(k.c_str(), xstring(k.c_str()));
      model.set(k);
    } else {
      d->remove(k.c_str());
      model.remove(k);
    }
    if (op % 50 != 0) continue;
    ASSERT_EQ(static_cast<size_t>(d->count()), model.size()) << op;
    for (size_t s = 0; s < model.size(); ++s) {
      xstring key, value;
      const bool held = d->keyAt(static_cast<xint>(s), key);
      ASSERT_EQ(held ? std::string(key.narrowText()) : std::string(), model.at(s)) << op << " slot " << s;
      if (held) {
        ASSERT_TRUE(d->valueAt(static_cast<xint>(s), value));
        EXPECT_TRUE(value.equalsNarrow(key.narrowText()));
      }
    }
  }
}

TEST(XDictSlots, SlotOperations) {
  xptr<booldict> d(booldict::create());
  d->set("abc", 1);
  xbool b = 0;
  const int at = static_cast<int>(firstSlot("abc")), other = (at + 1) % 32;
  EXPECT_FALSE(d->setAt(other, 1));  // empty slot: nothing changes
  EXPECT_TRUE(d->setAt(at, 0));
  EXPECT_TRUE(d->valueAt(at, b));
  EXPECT_EQ(b, 0);
  EXPECT_FALSE(d->valueAt(other, b));
  // Slot 32 is one past the end. Reading there answers false, while setAt and removeAt raise, as
  // checked below.
  EXPECT_FALSE(d->valueAt(32, b));
  EXPECT_FALSE(d->removeAt(other));
  EXPECT_TRUE(d->removeAt(at));
  EXPECT_FALSE(d->get("abc", b));

  xrcptr caught = catchTyped([&] { d->setAt(32, 1); });
  ciplib::XInvalidDictIndex* e = as<ciplib::XInvalidDictIndex>(caught);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Index(), 32);
  EXPECT_EQ(e->Object().toObject(), static_cast<xobject*>(d.get()));
  caught = catchTyped([&] { d->removeAt(32); });
  EXPECT_NE(as<ciplib::XInvalidDictIndex>(caught), nullptr);
  xstring k;
  // The unary plus turns each lambda into a plain function pointer; without it the four types
  // would differ and the list could not be deduced.
  for (auto op : {+[](booldict* x, xstring& s) { x->keyAt(-1, s); },
                  +[](booldict* x, xstring&) { xbool v; x->valueAt(-1, v); },
                  +[](booldict* x, xstring&) { x->setAt(-1, 0); },
                  +[](booldict* x, xstring&) { x->removeAt(-1); }}) {
    caught = catchTyped([&] { op(d.get(), k); });
    ASSERT_NE(as<ciplib::XNegativeIndex>(caught), nullptr);
  }
  caught.release();
  d->clear();
  EXPECT_EQ(d->count(), 0);
  EXPECT_EQ(d->refCount(), 1);
}

TEST(XDictStrings, SharesAreBalanced) {
  xstring text("value");
  {
    xptr<stringdict> d(stringdict::create());
    for (int i = 0; i < 100; ++i) d->set(key(i).c_str(), text);  // several rehashes
    // One share for text and one for each of the 100 entries. A rebuild that took new shares
    // without giving back the old ones would raise this number.
    EXPECT_EQ(text.rep()->count(), 101);
    d->set(key(0).c_str(), xstring("other"));
    EXPECT_EQ(text.rep()->count(), 100);
    // Removes 59 keys, leaving 40 entries with this text besides text itself. On the way the table
    // halves from 128 slots, once 44 keys are left: 44 * 100 / 64 = 68.
    for (int i = 1; i < 60; ++i) d->remove(key(i).c_str());
    EXPECT_EQ(text.rep()->count(), 41);
    xstring out;
    EXPECT_TRUE(d->get(key(0).c_str(), out));
    EXPECT_TRUE(out.equalsNarrow("other"));
  }
  EXPECT_EQ(text.rep()->count(), 1);
}

// A value moved in lands where a copied one does, through the same
// rehashes, and takes the caller's share with it.
TEST(XDictStrings, TakenValuesLandAsCopiedOnes) {
  xptr<stringdict> copied(stringdict::create()), taken(stringdict::create());
  xstring text("value");
  for (int i = 0; i < 100; ++i) {
    copied->set(key(i).c_str(), text);
    xstring mine(text);
    taken->setTaking(key(i).c_str(), mine);
    EXPECT_TRUE(mine.isNull());
  }
  xstring replaced("other");
  taken->setTaking(key(3).c_str(), replaced);
  copied->set(key(3).c_str(), xstring("other"));
  EXPECT_EQ(text.rep()->count(), 1 + 99 + 99);
  ASSERT_EQ(taken->count(), copied->count());
  for (xint i = 0; i < copied->count(); ++i) {
    xstring a, b;
    ASSERT_EQ(copied->keyAt(i, a), taken->keyAt(i, b)) << i;
    EXPECT_TRUE(a.isNull() ? b.isNull() : b.equalsNarrow(a.narrowText())) << i;
    xstring va, vb;
    if (copied->valueAt(i, va)) {
      ASSERT_TRUE(taken->valueAt(i, vb));
      EXPECT_TRUE(vb.equalsNarrow(va.narrowText())) << i;
    }
  }
}

TEST(XDictDescriptors, FunctionsAndCasts) {
  xptr<intdict> d(intdict::create());
  // A null value is still an entry: the descriptor's get answers true for it and hands back a null
  // tagged value.
  d->set("n", XINT_NULL);
  d->set("abc", 7);
  xrttidictionary* r = intdict::_rtti();
  EXPECT_EQ(xrtti::findType("intdict"), r);
  EXPECT_EQ(r->valueType(), xrttibasic::intType());
  EXPECT_EQ(r->count(d.get()), 32);
  xany v;
  EXPECT_TRUE(r->get(d.get(), "n", v));
  EXPECT_EQ(v.kind(), xany::kNull);
  EXPECT_FALSE(r->get(d.get(), "absent", v));
  xstring k;
  int at = -1, empty = -1;
  for (int i = 0; i < 32; ++i) {
    if (!r->keyAt(d.get(), i, k)) empty = i;
    else if (k.equalsNarrow("abc")) at = i;
  }
  ASSERT_GE(at, 0);
  ASSERT_GE(empty, 0);
  EXPECT_TRUE(r->valueAt(d.get(), at, v));
  EXPECT_EQ(v.toInt(), 7);
  EXPECT_FALSE(r->valueAt(d.get(), empty, v));

  EXPECT_EQ(intdict::_narrow(d.get()), d.get());
  // The error names the type asked for, not the type of the object passed in.
  xrcptr caught = catchTyped([&] { realdict::_narrow(d.get()); });
  ciplib::XTypeMismatch* tm = as<ciplib::XTypeMismatch>(caught);
  ASSERT_NE(tm, nullptr);
  EXPECT_TRUE(tm->TypeName().equalsNarrow("realdict"));
  xptr<realdict> rd(realdict::create());
  rd->set("x", XREAL_UNSET);
  EXPECT_EQ(realdict::_rtti()->get(rd.get(), "x", v), true);
  EXPECT_EQ(v.kind(), xany::kUnset);
}

}  // namespace
