// Atoms, types, casts, classes, objects, members, arrays and links.
#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "basictk/ctmemmgr/xar.h"
#include "coretools/wstr.h"
#include "session/ole/tests/wdb_test_support.h"

namespace {

using wdbtest::ObjectDb;
using Reports = std::vector<std::string>;

// Runs the object database through its calls, one topic to a test: names as atoms, typed members,
// arrays, casts, registered types, classes, whole objects and links. The fixture starts a database
// before each test and shuts it down after, which also releases the objects a test leaves behind.
// Values cross the calls by address: a scalar by pointer to itself, a text by pointer to its
// pointer, while wdb_member_place gives the address of the stored slot. A refused call answers -1
// and can leave a report; taken() hands the reports over and empties the list, so a check sees
// just those since the last one.
TEST_F(ObjectDb, AtomsAreNumberedNamesAndANameIsAddedOnce) {
  const WdbAtom first = wdb_atom_find("Int");
  ASSERT_NE(first, 0);
  EXPECT_EQ(wdb_atom_add("Int"), first);
  EXPECT_EQ(taken(), Reports{"WdbAssert: trying to add existing atom"});
  const WdbAtom fresh = wdb_atom_add("Fresh");
  EXPECT_GT(fresh, first);
  EXPECT_STREQ(wdb_atom_name(fresh), "Fresh");
  EXPECT_EQ(wdb_atom_find("Fresh"), fresh);
  EXPECT_EQ(wdb_atom_find("Missing"), 0);
  EXPECT_EQ(wdb_atom_name(0), nullptr);
  EXPECT_EQ(wdb_atom_name(fresh + 1), nullptr);
  EXPECT_TRUE(taken().empty());
}

// The fixture has already called wdb_init, so the call here is the second one. Creating and
// deleting an object afterwards shows that the refusal left the running database as it was.
TEST_F(ObjectDb, InitTwiceIsRefusedAndTheDatabaseStaysUsable) {
  EXPECT_EQ(wdb_init(), -1);
  EXPECT_EQ(taken(), Reports{"WdbAssert: Duplicate initialization of vyk db"});
  WdbObject* o = wdb_object_create(0);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(wdb_object_delete(o), 0);
}

TEST_F(ObjectDb, ShutdownLetsTheDatabaseStartAgain) {
  WdbObject* o = wdb_object_create(0);
  const char* text = "kept";
  ASSERT_EQ(wdb_member_add(o, atom("String"), atom("name"), &text), 0);
  wdb_shutdown();  // frees the object and its text (the leak check sees it)
  // Looked up with wdb_atom_find and not with atom(), which would add the missing name and hide
  // that it was forgotten.
  EXPECT_EQ(wdb_atom_find("name"), 0);
  ASSERT_EQ(wdb_init(), 0);
  // Nobody registers this name in the test, so the new start must have brought the built-in types
  // back.
  EXPECT_NE(wdb_atom_find("XSelect3d"), 0);
}

// One member of each scalar type: the value comes back, equal values
// compare 0 and order follows the values, not a truncated difference.
TEST_F(ObjectDb, ScalarMembersKeepTheirValuesAndCompareBySign) {
  // In each row high must sort above low; the test adds high, then sets low.
  struct Case {
    const char* type;
    WdbValue low, high;
  };
  // The whole WdbValue is zeroed before the few bytes of x go in, because the loop compares
  // complete values with memcmp. Stray bytes behind a 2-byte Short would make equal values differ.
  auto v = [](auto x) {
    WdbValue r;
    memset(&r, 0, sizeof r);
    memcpy(&r, &x, sizeof x);
    return r;
  };
  // The pairs are picked to break a careless compare. INT_MAX minus INT_MIN overflows an int, 0.5f
  // minus 0.2f truncates to 0, and 0xFFFF or UINTPTR_MAX would fall below the low value if read as
  // signed.
  const Case kCases[] = {
      {"Int", v(int32_t{INT_MIN}), v(int32_t{INT_MAX})},
      {"Atom", v(int32_t{1}), v(int32_t{2})},
      {"Short", v(int16_t{-3}), v(int16_t{7})},
      {"Long", v(int32_t{-2000000000}), v(int32_t{2000000000})},
      {"Float", v(0.2f), v(0.5f)},
      {"Double", v(1.25), v(1.5)},
      {"Boolean", v(static_cast<unsigned char>(0)), v(static_cast<unsigned char>(1))},
      {"Char", v('a'), v('b')},
      {"WChar", v(char16_t{u'a'}), v(char16_t{0xFFFF})},
      {"Unknown", v(uintptr_t{1}), v(UINTPTR_MAX)},
  };
  WdbObject* o = wdb_object_create(0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    // One object carries all the rows, so each member needs its own name, such as m_Int or
    // m_Short.
    const WdbAtom m = atom((std::string("m_") + c.type).c_str());
    ASSERT_EQ(wdb_member_add(o, atom(c.type), m, &c.high), 0);
    WdbValue out;
    // Zeroed for the same memcmp: bytes that a short type's get does not write must match the
    // zeros in c.high.
    memset(&out, 0, sizeof out);
    ASSERT_EQ(wdb_member_get(o, m, &out, 0), 0);
    EXPECT_EQ(memcmp(&out, &c.high, sizeof out), 0);
    EXPECT_EQ(wdb_member_compare(o, m, &c.high, 0), 0);
    // The sign is that of the stored value against the given one: high is stored here, so
    // comparing with low gives more than 0. Once low is set, comparing with high gives less than
    // 0.
    EXPECT_GT(wdb_member_compare(o, m, &c.low, 0), 0);
    ASSERT_EQ(wdb_member_set(o, m, &c.low), 0);
    EXPECT_LT(wdb_member_compare(o, m, &c.high, 0), 0);
    WdbAtom type = 0;
    ASSERT_EQ(wdb_member_type(o, m, &type), 0);
    EXPECT_EQ(type, atom(c.type));
  }
  EXPECT_TRUE(taken().empty());
}

// Unknown must carry a full uintptr_t. If a 64-bit address were cut to 32 bits on the way, reading
// the 42 back through it would fail.
TEST_F(ObjectDb, AHeapPointerPassesThroughUnknownWhole) {
  auto cell = std::make_unique<int64_t>(42);
  const auto word = reinterpret_cast<uintptr_t>(cell.get());
  WdbObject* o = wdb_object_create(0);
  ASSERT_EQ(wdb_member_add(o, atom("Unknown"), atom("ptr"), &word), 0);
  uintptr_t out = 0;
  ASSERT_EQ(wdb_member_get(o, atom("ptr"), &out, 0), 0);
  EXPECT_EQ(*reinterpret_cast<int64_t*>(out), 42);
  // The same for the word arrays: elements hold whole pointers.
  const uintptr_t words[2] = {word, UINTPTR_MAX};
  ASSERT_EQ(wdb_member_add(o, atom("XUnknown"), atom("words"), nullptr), 0);
  ASSERT_EQ(wdb_array_append(o, atom("words"), 2, words), 0);
  void* place = nullptr;
  ASSERT_EQ(wdb_member_place(o, atom("words"), &place), 0);
  // The slot of an array member holds the pointer to the elements, so place is dereferenced once
  // to reach them.
  const auto* stored = *static_cast<uintptr_t* const*>(place);
  EXPECT_EQ(stored[0], word);
  EXPECT_EQ(stored[1], UINTPTR_MAX);
}

TEST_F(ObjectDb, TextMembersAreCopiedAndCompareAsTexts) {
  WdbObject* o = wdb_object_create(0);
  char text[] = "same";
  // Text calls take the address of a char pointer, hence p, as the array itself has no pointer
  // variable to point at.
  const char* p = text;
  ASSERT_EQ(wdb_member_add(o, atom("String"), atom("s"), &p), 0);
  text[0] = 'X';  // the member holds its own copy
  const char* same = "same";
  EXPECT_EQ(wdb_member_compare(o, atom("s"), &same, 0), 0);
  const char* later = "zzz";
  EXPECT_LT(wdb_member_compare(o, atom("s"), &later, 0), 0);
  char* out = nullptr;
  ASSERT_EQ(wdb_member_get(o, atom("s"), &out, 0), 0);
  EXPECT_STREQ(out, "same");
  // The text from wdb_member_get belongs to the caller, who gives it back through wdb_value_free
  // with the value's type. That call also clears the pointer.
  EXPECT_EQ(wdb_value_free(0, atom("String"), &out), 0);
  EXPECT_EQ(out, nullptr);

  const wchar16* wide = u"wide";
  ASSERT_EQ(wdb_member_add(o, atom("WString"), atom("w"), &wide), 0);
  const wchar16* equal = u"wide";
  EXPECT_EQ(wdb_member_compare(o, atom("w"), &equal, 0), 0);
  // A text member starts as none and is set from its own place.
  ASSERT_EQ(wdb_member_add(o, atom("String"), atom("empty"), nullptr), 0);
  void* place = nullptr;
  ASSERT_EQ(wdb_member_place(o, atom("s"), &place), 0);
  // Source and target are the same slot here. The new copy has to be made before the old text is
  // freed, or the copy would read released memory.
  ASSERT_EQ(wdb_member_set(o, atom("s"), place), 0);
  EXPECT_EQ(wdb_member_compare(o, atom("s"), &same, 0), 0);
  // Two String members with equal texts in two objects compare 0.
  WdbObject* a = wdb_object_create(0);
  WdbObject* b = wdb_object_create(0);
  const char* t1 = "equal";
  // A std::string puts the second text at another address than the literal, so comparing pointers
  // instead of characters could not give 0.
  std::string t2_text = "equal";
  const char* t2 = t2_text.c_str();
  ASSERT_EQ(wdb_member_add(a, atom("String"), atom("s"), &t1), 0);
  ASSERT_EQ(wdb_member_add(b, atom("String"), atom("s"), &t2), 0);
  EXPECT_EQ(wdb_object_compare(a, b), 0);
}

// The refused calls run in the order of the expected reports, and taken() compares the list as a
// whole. Moving one call means moving its report.
TEST_F(ObjectDb, MemberMisuseIsReportedAndRefused) {
  WdbObject* o = wdb_object_create(0);
  int32_t one = 1;
  ASSERT_EQ(wdb_member_add(o, atom("Int"), atom("n"), &one), 0);
  EXPECT_EQ(wdb_member_add(o, atom("Int"), atom("n"), &one), -1);
  // atom() adds the name NoType, so this is a valid atom that no type is registered under.
  EXPECT_EQ(wdb_member_add(o, atom("NoType"), atom("m"), nullptr), -1);
  EXPECT_EQ(wdb_member_set(o, atom("absent"), &one), -1);
  EXPECT_EQ(wdb_member_remove(o, atom("absent")), -1);
  EXPECT_EQ(taken(), (Reports{"WdbAssert: member exists", "WdbAssert: unknown type",
                              "WdbAssert: member not found", "WdbAssert: member not found"}));
  EXPECT_EQ(wdb_member_has(o, atom("n"), atom("Int"), 0), 1);
  // The member is there but has another type, so the answer is 0. A type of 0, as used below, asks
  // for the name alone. Neither a mismatch nor an absent member makes a report.
  EXPECT_EQ(wdb_member_has(o, atom("n"), atom("Short"), 0), 0);
  EXPECT_EQ(wdb_member_remove(o, atom("n")), 0);
  EXPECT_EQ(wdb_member_has(o, atom("n"), 0, 0), 0);
  EXPECT_TRUE(taken().empty());
}

TEST_F(ObjectDb, ArrayMembersGrowShrinkAndFireChange) {
  // Static, because the listener is a plain function pointer: its lambda may not capture, and a
  // static needs no capture. It is set to 0 separately since a static is initialised just once,
  // even if the test is repeated in one process.
  static int changes;
  changes = 0;
  WdbObject* o = wdb_object_create(0);
  ASSERT_EQ(wdb_member_add(o, atom("XInt"), atom("a"), nullptr), 0);
  // The listener returns the running count, which is not 0, yet the array calls still answer 0 and
  // later changes still reach it.
  const WdbListener l{atom("Change"), 0, [](WdbObject*) { return ++changes; }, 0, 0};
  ASSERT_EQ(wdb_listen(o, atom("a"), &l), 0);
  EXPECT_EQ(wdb_array_count(o, atom("a")), 0);
  const int32_t v[] = {1, 2, 3};
  ASSERT_EQ(wdb_array_append(o, atom("a"), 3, v), 0);
  // Static for the same reason as the counter: the lambdas in kBad take its address without
  // capturing it.
  static const int32_t mid = 9;
  ASSERT_EQ(wdb_array_insert(o, atom("a"), 1, 1, &mid), 0);
  // The array goes from 1 2 3 to 1 9 2 3 with the insert at index 1, and then loses the one
  // element at index 3, which leaves 1 9 2. Each of the three calls fires Change once.
  ASSERT_EQ(wdb_array_remove(o, atom("a"), 3, 1), 0);
  EXPECT_EQ(changes, 3);
  void* place = nullptr;
  ASSERT_EQ(wdb_member_place(o, atom("a"), &place), 0);
  // Fetched after the last successful change, as growing an array may move its elements.
  const int32_t* e = *static_cast<int32_t* const*>(place);
  ASSERT_EQ(wdb_array_count(o, atom("a")), 3);
  EXPECT_EQ(e[0], 1);
  EXPECT_EQ(e[1], 9);
  EXPECT_EQ(e[2], 2);
  struct Bad {
    const char* name;
    int (*call)(WdbObject*, WdbAtom);
  };
  // The array holds three elements at this point. Removing 2 from index 2 would need a fourth, and
  // index 4 lies beyond the end at 3. The negative index and count must be caught before they
  // reach any size arithmetic.
  const Bad kBad[] = {
      {"remove past the end", [](WdbObject* x, WdbAtom a) { return wdb_array_remove(x, a, 2, 2); }},
      {"negative index", [](WdbObject* x, WdbAtom a) { return wdb_array_remove(x, a, -1, 1); }},
      {"insert past the end",
       [](WdbObject* x, WdbAtom a) { return wdb_array_insert(x, a, 4, 1, &mid); }},
      {"negative count", [](WdbObject* x, WdbAtom a) { return wdb_array_append(x, a, -1, &mid); }},
  };
  for (const Bad& b : kBad) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(b.call(o, atom("a")), -1);
    EXPECT_EQ(taken(), Reports{"WdbAssert: bad array range"});
  }
  EXPECT_EQ(wdb_array_count(o, atom("a")), 3);
  // Still 3: a refused call neither alters the array nor fires Change.
  EXPECT_EQ(changes, 3);
  // A scalar is no array.
  ASSERT_EQ(wdb_member_add(o, atom("Int"), atom("n"), nullptr), 0);
  EXPECT_EQ(wdb_array_append(o, atom("n"), 1, &mid), -1);
  EXPECT_EQ(taken(), Reports{"WdbAssert: not an array member"});
}

TEST_F(ObjectDb, TextArraysOwnTheirTexts) {
  WdbObject* o = wdb_object_create(0);
  ASSERT_EQ(wdb_member_add(o, atom("XString"), atom("names"), nullptr), 0);
  char a[] = "alpha";
  char b[] = "beta";
  const char* in[] = {a, b};
  ASSERT_EQ(wdb_array_append(o, atom("names"), 2, in), 0);
  a[0] = 'X';
  char** copy = nullptr;
  ASSERT_EQ(wdb_member_get(o, atom("names"), &copy, 0), 0);
  // XAR_COUNT takes the address of the array pointer, not the array pointer itself.
  ASSERT_EQ(XAR_COUNT(&copy), 2);
  EXPECT_STREQ(copy[0], "alpha");
  EXPECT_STREQ(copy[1], "beta");
  ASSERT_EQ(wdb_array_remove(o, atom("names"), 0, 1), 0);  // frees "alpha"
  EXPECT_STREQ(copy[0], "alpha");                          // the copy is deep
  // Freeing by the array type releases the texts in the copy as well as the array, and clears the
  // pointer.
  EXPECT_EQ(wdb_value_free(0, atom("XString"), &copy), 0);
  EXPECT_EQ(copy, nullptr);

  ASSERT_EQ(wdb_member_add(o, atom("XWString"), atom("wide"), nullptr), 0);
  const wchar16* w[] = {u"one", u"two"};
  ASSERT_EQ(wdb_array_append(o, atom("wide"), 2, w), 0);
  void* place = nullptr;
  ASSERT_EQ(wdb_member_place(o, atom("wide"), &place), 0);
  wchar16** stored = *static_cast<wchar16***>(place);
  // A different address from the one passed in shows that the array made its own copy; the next
  // check shows that the copy has the same characters.
  EXPECT_NE(stored[1], w[1]);
  EXPECT_EQ(wstr_cmp(stored[1], u"two"), 0);
  // The object's texts go with it (the leak check sees them).
}

TEST_F(ObjectDb, PointerArraysHoldWholePointers) {
  WdbObject* o = wdb_object_create(0);
  WdbObject* p = wdb_object_create(0);
  WdbObject* q = wdb_object_create(0);
  ASSERT_EQ(wdb_member_add(o, atom("XObject"), atom("objs"), nullptr), 0);
  WdbObject* in[] = {p, q};
  ASSERT_EQ(wdb_array_append(o, atom("objs"), 2, in), 0);
  void* place = nullptr;
  ASSERT_EQ(wdb_member_place(o, atom("objs"), &place), 0);
  WdbObject** held = *static_cast<WdbObject***>(place);
  EXPECT_EQ(held[0], p);
  EXPECT_EQ(held[1], q);
  // The element size is read from the array itself. With 4-byte elements on a 64-bit build, the
  // second pointer would overwrite half of the first.
  int elsize = 0;
  XAR_PARAMS(place, &elsize, nullptr, nullptr, nullptr);
  EXPECT_EQ(elsize, static_cast<int>(sizeof(WdbObject*)));

  // Selection records keep the pointers they carry.
  ASSERT_EQ(wdb_member_add(o, atom("XSelect3d"), atom("sel"), nullptr), 0);
  WdbSelect3d rec[2] = {};
  rec[0].words[0] = reinterpret_cast<uintptr_t>(p);
  // The two pointers sit in different records and at different word indexes, so a wrong record
  // size or words cut short would lose one of them.
  rec[1].words[57] = reinterpret_cast<uintptr_t>(q);
  ASSERT_EQ(wdb_array_append(o, atom("sel"), 2, rec), 0);
  ASSERT_EQ(wdb_member_place(o, atom("sel"), &place), 0);
  const WdbSelect3d* got = *static_cast<WdbSelect3d* const*>(place);
  EXPECT_EQ(got[0].words[0], reinterpret_cast<uintptr_t>(p));
  EXPECT_EQ(got[1].words[57], reinterpret_cast<uintptr_t>(q));
}

// The added 0.5 is a mark: 7 turns into 7.5, which an ordinary conversion to double would not
// give, so the result proves this function ran.
int int_to_double(WdbObject*, const void* value, void* out) {
  *static_cast<double*>(out) = *static_cast<const int32_t*>(value) + 0.5;
  return 0;
}
// Writes -1 whatever the input, so the result tells at once which of the two casts the database
// kept.
int int_to_double_other(WdbObject*, const void*, void* out) {
  *static_cast<double*>(out) = -1;
  return 0;
}

TEST_F(ObjectDb, CastsAreRegisteredOncePerTarget) {
  const WdbAtom i = atom("Int"), d = atom("Double"), s = atom("String");
  ASSERT_EQ(WdbRegisterCast(i, d, int_to_double), 0);
  EXPECT_EQ(WdbRegisterCast(i, d, int_to_double_other), -1);
  EXPECT_EQ(taken(), Reports{"WdbRegisterCast: multiple registry for cast"});
  const int32_t seven = 7;
  double out = 0;
  ASSERT_EQ(wdb_cast(nullptr, i, &seven, d, &out), 0);
  EXPECT_EQ(out, 7.5);  // the first cast stays
  int32_t same = 0;
  // No cast from Int to Int is registered; a cast to the same type works without one.
  ASSERT_EQ(wdb_cast(nullptr, i, &seven, i, &same), 0);
  EXPECT_EQ(same, 7);
  char* text = nullptr;
  // Nothing is registered for this pair, so the cast fails and leaves the output as it was.
  EXPECT_EQ(wdb_cast(nullptr, i, &seven, s, &text), -1);
  EXPECT_EQ(text, nullptr);
}

// Counts the calls of counting_free, and is a global because the callback is a plain function
// pointer.
int g_frees;
// The comma expression counts the call and then answers 0 for success. A double owns no memory, so
// there is nothing to release.
int counting_free(WdbObject*, void*) { return ++g_frees, 0; }
// Orders doubles backwards: for 2 against 1 it gives 0 - 1, that is -1, where the usual order
// gives a positive result.
int reversed_compare(WdbObject*, const void* a, const void* b) {
  const double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
  return (x < y) - (x > y);
}

TEST_F(ObjectDb, ARegisteredTypeStartsFromItsBase) {
  g_frees = 0;
  // The entries left null are taken over from the base type, so Meters copies as Double does but
  // frees and compares its own way.
  const WdbCallbacks mine{0, nullptr, counting_free, reversed_compare, nullptr, nullptr};
  ASSERT_EQ(wdb_type_register(atom("Meters"), atom("Double"), &mine), 0);
  EXPECT_EQ(wdb_type_register(atom("Meters"), 0, nullptr), -1);
  EXPECT_EQ(wdb_type_register(atom("Feet"), atom("NoSuchBase"), nullptr), -1);
  // Drops whatever the two refused registrations reported, so that the check for Opaque sees its
  // own report alone.
  taken();
  WdbObject* o = wdb_object_create(0);
  const double two = 2;
  ASSERT_EQ(wdb_member_add(o, atom("Meters"), atom("len"), &two), 0);  // Double's copy
  const double one = 1;
  EXPECT_LT(wdb_member_compare(o, atom("len"), &one, 0), 0);  // its own compare
  ASSERT_EQ(wdb_member_remove(o, atom("len")), 0);
  EXPECT_EQ(g_frees, 1);
  // A type over an array type is an array type.
  ASSERT_EQ(wdb_type_register(atom("Ids"), atom("XInt"), nullptr), 0);
  ASSERT_EQ(wdb_member_add(o, atom("Ids"), atom("ids"), nullptr), 0);
  const int32_t ids[] = {4, 5};
  ASSERT_EQ(wdb_array_append(o, atom("ids"), 2, ids), 0);
  EXPECT_EQ(wdb_array_count(o, atom("ids")), 2);
  // A type with nothing to copy a value with refuses a value.
  ASSERT_EQ(wdb_type_register(atom("Opaque"), 0, nullptr), 0);
  EXPECT_EQ(wdb_member_add(o, atom("Opaque"), atom("op"), &one), -1);
  EXPECT_EQ(taken(), Reports{"WdbAssert: value not copied"});
  // Without a value there is nothing to copy, so the add succeeds. It also shows that the refused
  // add left no member named op behind, which would have made this one a duplicate.
  EXPECT_EQ(wdb_member_add(o, atom("Opaque"), atom("op"), nullptr), 0);
}

TEST_F(ObjectDb, ClassesGiveTheirObjectsInitialisedMembers) {
  const WdbAtom point = atom("Point"), line = atom("Line");
  ASSERT_EQ(wdb_class_register(point), 0);
  EXPECT_EQ(wdb_class_register(point), -1);
  ASSERT_EQ(wdb_class_add_member(point, atom("Double"), atom("x")), 0);
  ASSERT_EQ(wdb_class_add_member(point, atom("XInt"), atom("tags")), 0);
  ASSERT_EQ(wdb_class_register(line), 0);
  // Line now holds a Point. The last row of kBad depends on it: giving Point a Line member would
  // close the circle Point, Line, Point, and creating either object would never come to an end.
  ASSERT_EQ(wdb_class_add_member(line, point, atom("from")), 0);
  struct Bad {
    const char* name;
    WdbAtom cls, type, member;
    const char* report;
  };
  const Bad kBad[] = {
      {"unknown class", atom("NoClass"), atom("Int"), atom("y"), "WdbAssert: unknown class"},
      {"a type is no class", atom("Int"), atom("Int"), atom("y"), "WdbAssert: unknown class"},
      {"unknown type", point, atom("NoType"), atom("y"), "WdbAssert: unknown type"},
      {"member exists", point, atom("Int"), atom("x"), "WdbAssert: member exists"},
      {"holds itself", point, point, atom("self"), "WdbAssert: class would hold itself"},
      {"holds itself through another", point, line, atom("back"),
       "WdbAssert: class would hold itself"},
  };
  for (const Bad& b : kBad) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(wdb_class_add_member(b.cls, b.type, b.member), -1);
    EXPECT_EQ(taken(), Reports{b.report});
  }
  WdbObject* l = wdb_object_create(line);
  ASSERT_NE(l, nullptr);
  WdbObject* from = nullptr;
  void* place = nullptr;
  ASSERT_EQ(wdb_member_place(l, atom("from"), &place), 0);
  // The slot is read as a WdbValue, whose object field holds the pointer to the Point made
  // together with the Line.
  from = static_cast<WdbValue*>(place)->object;
  ASSERT_NE(from, nullptr);  // a member of a class type holds a new object
  EXPECT_EQ(wdb_array_count(from, atom("tags")), 0);
  EXPECT_EQ(wdb_member_has(from, atom("x"), atom("Double"), 0), 1);
  // Int is a type but no class. The 0 used elsewhere is accepted and makes an object that starts
  // without class members.
  EXPECT_EQ(wdb_object_create(atom("Int")), nullptr);
  EXPECT_EQ(taken(), Reports{"WdbAssert: unknown class"});
  // Deleting the line deletes the point it holds.
  ASSERT_EQ(wdb_object_delete(l), 0);
  // from still has the old address, but its object went with the line, so the lookup answers 0 and
  // reports it.
  EXPECT_EQ(wdb_member_has(from, atom("x"), 0, 0), 0);
  EXPECT_EQ(taken(), Reports{"WdbAssert: object not found in database"});
}

TEST_F(ObjectDb, ObjectsCopyAndCompareMemberByMember) {
  WdbObject* a = wdb_object_create(0);
  const int32_t one = 1, two = 2;
  const char* text = "t";
  ASSERT_EQ(wdb_member_add(a, atom("Int"), atom("n"), &one), 0);
  ASSERT_EQ(wdb_member_add(a, atom("String"), atom("s"), &text), 0);
  // Added without a value, yet it must get an object: if the slots of a and b both stayed null,
  // the check that they differ would fail.
  ASSERT_EQ(wdb_member_add(a, atom("Object"), atom("child"), nullptr), 0);
  WdbObject* b = nullptr;
  ASSERT_EQ(wdb_object_copy(&b, a), 0);
  // The children are separate objects, so a result of 0 means that they are compared by content
  // and not by address.
  EXPECT_EQ(wdb_object_compare(a, b), 0);
  void* pa = nullptr;
  void* pb = nullptr;
  ASSERT_EQ(wdb_member_place(a, atom("child"), &pa), 0);
  ASSERT_EQ(wdb_member_place(b, atom("child"), &pb), 0);
  EXPECT_NE(static_cast<WdbValue*>(pa)->object, static_cast<WdbValue*>(pb)->object);
  ASSERT_EQ(wdb_member_set(b, atom("n"), &two), 0);
  EXPECT_LT(wdb_object_compare(a, b), 0);
  EXPECT_GT(wdb_object_compare(b, a), 0);
  // Equal members up to the smaller count: the counts decide.
  WdbObject* c = wdb_object_create(0);
  ASSERT_EQ(wdb_member_add(c, atom("Int"), atom("n"), &one), 0);
  // a has three members and c has one. Their n members are equal, so the larger count puts a after
  // c.
  EXPECT_GT(wdb_object_compare(a, c), 0);
  EXPECT_LT(wdb_object_compare(c, a), 0);
  // Members of different types never read one value as the other.
  WdbObject* d = wdb_object_create(0);
  ASSERT_EQ(wdb_member_add(d, atom("String"), atom("n"), &text), 0);
  // Just the difference is checked; which of the two types sorts first is left open.
  EXPECT_NE(wdb_object_compare(c, d), 0);
}

uintptr_t g_extra_sum;
// Adds value * a + b to the sum, so the total depends on the member's value, on both arguments and
// on the number of calls.
int add_extra(WdbObject*, void* place, uintptr_t a, uintptr_t b) {
  g_extra_sum += static_cast<uintptr_t>(*static_cast<int32_t*>(place)) * a + b;
  return 0;
}

TEST_F(ObjectDb, ExtraReachesEveryMemberThatHasIt) {
  g_extra_sum = 0;
  const WdbCallbacks cb{0, nullptr, nullptr, nullptr, nullptr, add_extra};
  ASSERT_EQ(wdb_type_register(atom("Counted"), atom("Int"), &cb), 0);
  WdbObject* o = wdb_object_create(0);
  const int32_t two = 2, three = 3;
  ASSERT_EQ(wdb_member_add(o, atom("Counted"), atom("a"), &two), 0);
  ASSERT_EQ(wdb_member_add(o, atom("Int"), atom("plain"), &two), 0);  // no extra
  ASSERT_EQ(wdb_member_add(o, atom("Counted"), atom("b"), &three), 0);
  ASSERT_EQ(wdb_object_extra_all(o, 10, 1), 0);
  // With a = 10 and b = 1, the member of value 2 adds 21 and the one of value 3 adds 31, together
  // 52. Had the plain Int been visited too, the sum would be 73.
  EXPECT_EQ(g_extra_sum, 52u);
  int32_t v = 0;
  EXPECT_EQ(wdb_value_free(0, atom("NoType"), &v), -1);
}

TEST_F(ObjectDb, DeletingAnObjectTwiceIsReported) {
  WdbObject* o = wdb_object_create(0);
  ASSERT_EQ(wdb_object_delete(o), 0);
  EXPECT_EQ(wdb_object_delete(o), -1);
  EXPECT_EQ(taken(), Reports{"WdbAssert: object not found in database"});
}

// Lookups with links: first-searched links, the object, then the others.
TEST_F(ObjectDb, LinkSearchOrderAndCycles) {
  WdbObject* o = wdb_object_create(0);
  WdbObject* before = wdb_object_create(0);
  WdbObject* after = wdb_object_create(0);
  // Four different values, so the number that comes back names the object it was found in.
  const int32_t own = 1, pre = 2, post = 3, only_after = 4;
  ASSERT_EQ(wdb_member_add(o, atom("Int"), atom("v"), &own), 0);
  ASSERT_EQ(wdb_member_add(before, atom("Int"), atom("v"), &pre), 0);
  ASSERT_EQ(wdb_member_add(after, atom("Int"), atom("v"), &post), 0);
  ASSERT_EQ(wdb_member_add(after, atom("Int"), atom("w"), &only_after), 0);
  // The last argument places the linked object in the search: 0 puts it after the object's own
  // members, 1 before them.
  ASSERT_EQ(wdb_link_add(o, after, 0), 0);
  ASSERT_EQ(wdb_link_add(o, before, 1), 0);
  // Links back to the object and between the links: every object once.
  ASSERT_EQ(wdb_link_add(before, o, 1), 0);
  ASSERT_EQ(wdb_link_add(after, before, 0), 0);
  ASSERT_EQ(wdb_link_add(after, after, 1), 0);
  int32_t got = 0;
  // before is searched ahead of o and gives 2, although its own first link leads back to o. The 1
  // at the end of wdb_member_get turns the link search on.
  ASSERT_EQ(wdb_member_get(o, atom("v"), &got, 1), 0);
  EXPECT_EQ(got, 2);
  ASSERT_EQ(wdb_member_get(o, atom("v"), &got, 0), 0);
  EXPECT_EQ(got, 1);
  ASSERT_EQ(wdb_member_get(o, atom("w"), &got, 1), 0);
  EXPECT_EQ(got, 4);
  EXPECT_EQ(wdb_member_has(o, atom("w"), 0, 0), 0);
  EXPECT_EQ(wdb_member_has(o, atom("none"), 0, 1), 0);  // ends despite the cycles
  // Linking again changes the flag: o's own member comes first now.
  ASSERT_EQ(wdb_link_add(o, before, 0), 0);
  ASSERT_EQ(wdb_member_get(o, atom("v"), &got, 1), 0);
  EXPECT_EQ(got, 1);
  // Set searches links and changes the linked object's member.
  const int32_t nine = 9;
  // wdb_member_set has no argument for links and follows them by itself. The read below goes to
  // after with links off, so the 9 must have been stored there and not in a new member of o.
  ASSERT_EQ(wdb_member_set(o, atom("w"), &nine), 0);
  ASSERT_EQ(wdb_member_get(after, atom("w"), &got, 0), 0);
  EXPECT_EQ(got, 9);
  // A deleted object is no longer searched.
  ASSERT_EQ(wdb_object_delete(after), 0);
  EXPECT_EQ(wdb_member_has(o, atom("w"), 0, 1), 0);
  // Deleting after also took away the link to it, so there is nothing left to remove and this is
  // the one call that reports.
  EXPECT_EQ(wdb_link_remove(o, after), -1);
  ASSERT_EQ(wdb_link_remove(o, before), 0);
  EXPECT_EQ(taken(), Reports{"WdbAssert: link not found"});
}

// A long chain of links is walked without recursion.
TEST_F(ObjectDb, ALongLinkChainIsSearched) {
  std::vector<WdbObject*> chain;
  for (int i = 0; i < 20000; ++i) chain.push_back(wdb_object_create(0));
  // The flag 1 puts each linked object ahead of the one that holds the link, so the search has to
  // go down to the last object before it can look into the first. A recursive walk would need
  // 20000 nested calls.
  for (size_t i = 0; i + 1 < chain.size(); ++i) ASSERT_EQ(wdb_link_add(chain[i], chain[i + 1], 1), 0);
  const int32_t deep = 5;
  // Just the last object has this member, so finding it proves that the whole chain was walked.
  ASSERT_EQ(wdb_member_add(chain.back(), atom("Int"), atom("deep"), &deep), 0);
  int32_t got = 0;
  ASSERT_EQ(wdb_member_get(chain.front(), atom("deep"), &got, 1), 0);
  EXPECT_EQ(got, 5);
}

}  // namespace
