/*
 * Exercises the path object from raw text editing up to location questions. A path is one string
 * cut into slices, so an edit of one slice moves the bounds of those behind it, and most checks
 * here read slices back after such edits. Tests that parse a path call ensure_test_locations
 * first, and the "tst:" prefix then gives a second location type to set against the standard one.
 * Steps inside a test build on each other: a file edited early is the input of later lines, so
 * their order matters.
 */
#include "fileaccess/hfz_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "fileaccess/ftype.h"
#include "hfz_test_util.h"

namespace {

// In the table, -1 for from, to or src_len selects the default, which is the whole source. A
// refused splice answers 0 and leaves dst as it was.
TEST(HfzSplice, RangesDefaultsAndRefusals) {
  struct Case {
    const char* name;
    const char* src;
    // from and to are a half-open range: 2 to 4 of "012345" yields "23". src_len limits the source
    // from its start, so 3 yields "012".
    int from, to, src_len;
    const char* dst;
    // capacity counts the NUL. "ab" plus "c" needs 4 bytes and fits in 4, while "ab" plus "cd"
    // needs 5 and is refused.
    int position, remove, capacity;
    int answer;
    const char* result;
  };
  const Case kCases[] = {
      {"insert", "XY", -1, -1, -1, "abcd", 2, 0, 260, 1, "abXYcd"},
      {"replace", "XY", -1, -1, -1, "abcd", 1, 2, 260, 1, "aXYd"},
      {"part of source", "012345", 2, 4, -1, "ab", 2, 0, 260, 1, "ab23"},
      {"explicit length", "012345", -1, -1, 3, "", 0, 0, 260, 1, "012"},
      {"remove only", "", -1, -1, -1, "abcd", 0, 4, 260, 1, ""},
      {"fits exactly", "c", -1, -1, -1, "ab", 2, 0, 4, 1, "abc"},
      {"too long", "cd", -1, -1, -1, "ab", 2, 0, 4, 0, "ab"},
      {"position beyond", "x", -1, -1, -1, "ab", 3, 0, 260, 0, "ab"},
      {"from beyond", "ab", 3, -1, -1, "q", 0, 0, 260, 0, "q"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    char dst[32];
    std::strcpy(dst, c.dst);
    // A length of -1 tells the call nothing about dst, so it has to find the length itself; the
    // insert row then gets 6 back for "abXYcd".
    int len = -1;
    EXPECT_EQ(hfz_str_splice(c.src, c.from, c.to, c.src_len, dst, c.position, c.remove, &len,
                             c.capacity),
              c.answer);
    EXPECT_STREQ(dst, c.result);
    // Only an accepted splice promises a length; after a refusal the value is not looked at.
    if (c.answer) { EXPECT_EQ(len, static_cast<int>(std::strlen(c.result))); }
  }
  char dst[8] = "ab";
  EXPECT_EQ(hfz_str_splice(nullptr, 0, 0, 0, dst, 0, 0, nullptr, 8), 0);
  // This time the true length goes in, and the append writes at that offset and moves it from 2 to
  // 4.
  int len = 2;
  EXPECT_EQ(hfz_str_append("cd", dst, &len), 1);
  EXPECT_STREQ(dst, "abcd");
  EXPECT_EQ(len, 4);
}

TEST(HfzSlices, EditsShiftLaterSlicesAndRefuseWhatDoesNotFit) {
  ensure_test_locations();
  FileHolder f(hfz_new_from_path("/dir/name.prt.4"));
  ASSERT_NE(f.f, nullptr);
  // The replacement is seven characters longer than "/dir/", so the name, extension and version
  // slices all have to move by 7.
  ASSERT_EQ(hfz_set_part_str(f.f, HFZ_PART_LOC3, "/longer/dir/"), 0);
  EXPECT_EQ(slice_text(f.f, HFZ_PART_NAME), "name");
  EXPECT_EQ(slice_text(f.f, HFZ_PART_EXT), "prt");
  // The slices lie back to back without the dots, and the version number is not part of this text.
  // 12 characters of directory, 4 of name and 3 of extension make the 19 checked below.
  EXPECT_STREQ(f->path, "/longer/dir/nameprt");
  EXPECT_EQ(f->parts[HFZ_PART_VERSION][1], 19);

  std::string before = f->path;
  // 250 characters between the 12 of the directory and the 3 of the extension would make 265. The
  // edit is refused as a whole, so the path must still equal the copy taken before it.
  std::string huge(250, 'x');
  EXPECT_EQ(hfz_set_part_str(f.f, HFZ_PART_NAME, huge.c_str()), HFZ_E_INVALID_INPUT);
  EXPECT_EQ(f->path, before);
  // A null text is an error and not a way to empty a slice; the empty string does that.
  EXPECT_EQ(hfz_set_part_str(f.f, HFZ_PART_NAME, nullptr), HFZ_E_INVALID_INPUT);
  EXPECT_EQ(hfz_set_part(f.f, 6, "x", 1, 0), HFZ_E_INVALID_INPUT);

  // Setting an empty slice to "" changes nothing, the listed mark stays.
  f->flags |= HFZ_FLAG_LISTED_NAME;
  ASSERT_EQ(hfz_set_part_str(f.f, HFZ_PART_LOC1, ""), 0);
  EXPECT_NE(f->flags & HFZ_FLAG_LISTED_NAME, 0u);
  // Any other edit clears it and drops the attachments, hints included.
  ASSERT_EQ(hfz_set_content_hints(f.f, u"m", 1, 1), 0);
  ASSERT_EQ(hfz_set_part_str(f.f, HFZ_PART_NAME, "other"), 0);
  EXPECT_EQ(f->flags & HFZ_FLAG_LISTED_NAME, 0u);
  const HfzContentHints* hints = nullptr;
  int dependency = 0, flags = 0;
  EXPECT_EQ(hfz_get_content_hints(f.f, &hints, &dependency, &flags), HFZ_E_NOT_FOUND);

  ASSERT_EQ(hfz_part_append(f.f, HFZ_PART_NAME, "_v"), 0);
  ASSERT_EQ(hfz_part_append_char(f.f, HFZ_PART_NAME, '2'), 0);
  EXPECT_EQ(slice_text(f.f, HFZ_PART_NAME), "other_v2");
  char c = 0;
  EXPECT_EQ(hfz_part_first_char(f.f, HFZ_PART_NAME, &c), 0);
  EXPECT_EQ(c, 'o');
  EXPECT_EQ(hfz_part_last_char(f.f, HFZ_PART_LOC3, &c), 0);
  EXPECT_EQ(c, '/');
  // An empty slice has no first character and answers "not found", which callers can tell from the
  // "not valid" of a null file.
  EXPECT_EQ(hfz_part_first_char(f.f, HFZ_PART_LOC1, &c), HFZ_E_NOT_FOUND);
  EXPECT_EQ(hfz_part_first_char(nullptr, 0, &c), HFZ_E_NOT_VALID);
  EXPECT_EQ(hfz_part_len(f.f, HFZ_PART_EXT), 3);
  // A part number out of range counts as length 0 here, although hfz_set_part reports such a
  // number as an error.
  EXPECT_EQ(hfz_part_len(f.f, 9), 0);
  EXPECT_TRUE(hfz_part_present(f.f, HFZ_PART_EXT));
  int location = -5;
  EXPECT_TRUE(hfz_has_location(f.f, &location));
  EXPECT_EQ(location, HfzStdFilesystem);
}

// The two files differ in the case of the name and in one more directory level. The later steps
// copy parts between them, so the comparisons have to come first.
TEST(HfzSlices, ComparisonsPrefixesAndComponents) {
  ensure_test_locations();
  FileHolder a(hfz_new_from_path("/a/b/Name.prt"));
  FileHolder b(hfz_new_from_path("/a/b/c/name.prt"));
  ASSERT_NE(a.f, nullptr);
  ASSERT_NE(b.f, nullptr);
  EXPECT_EQ(hfz_part_cmp(a.f, HFZ_PART_NAME, "Name", -1), 0);
  EXPECT_LT(hfz_part_cmp(a.f, HFZ_PART_NAME, "Names", -1), 0);  // shorter first
  EXPECT_NE(hfz_part_cmp(a.f, HFZ_PART_NAME, "name", -1), 0);
  EXPECT_EQ(hfz_part_cmp_nocase(a.f, HFZ_PART_NAME, "NAME", -1), 0);
  // An explicit length cuts the text to compare: the first 4 characters of "Namexx" are "Name".
  // With -1 the whole text counts.
  EXPECT_EQ(hfz_part_cmp(a.f, HFZ_PART_NAME, "Namexx", 4), 0);
  EXPECT_EQ(hfz_parts_cmp_nocase(a.f, b.f, HFZ_PART_NAME), 0);
  EXPECT_NE(hfz_parts_cmp(a.f, b.f, HFZ_PART_NAME), 0);
  // "/a/b/" begins "/a/b/c/" but not the other way round, so the order of the two files decides
  // the answer.
  EXPECT_TRUE(hfz_part_is_prefix(a.f, b.f, HFZ_PART_LOC3));
  EXPECT_FALSE(hfz_part_is_prefix(b.f, a.f, HFZ_PART_LOC3));
  EXPECT_TRUE(hfz_part_is_prefix(a.f, b.f, HFZ_PART_LOC1));  // empty

  char buffer[HFZ_PATH_MAX];
  // The slice is "/a/b/c/". A separator at its end closes the last component and does not start an
  // empty one, so the answer is "c".
  EXPECT_EQ(hfz_get_part_last_component(b.f, HFZ_PART_LOC3, '/', buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "c");
  struct Case {
    const char* text;
    const char* component;
  };
  const Case kCases[] = {{"a/b/c/", "c"}, {"a/b/c", "c"}, {"abc", "abc"}, {"/", ""}, {"", ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    int s = -1, e = -1;
    int n = static_cast<int>(std::strlen(c.text));
    // The return value tells whether there is a component at all; "/" and the empty text have
    // none.
    EXPECT_EQ(str_last_component(c.text, 0, n, '/', &s, &e), c.component[0] != '\0');
    // s and e are a half-open range within the text: for "a/b/c/" they are 4 and 5.
    EXPECT_EQ(std::string(c.text + s, e - s), c.component);
  }
  // The search runs backwards inside a half-open range. Over 0 to 5 it meets the slash at 3 first;
  // the range 2 to 3 holds only "b", so neither slash beside it counts.
  EXPECT_EQ(str_find_back("a/b/c", 0, 5, '/'), 3);
  EXPECT_EQ(str_find_back("a/b/c", 2, 3, '/'), -1);

  // The source comes first and the target second, here and in hfz_copy_location.
  EXPECT_EQ(hfz_copy_part(a.f, b.f, HFZ_PART_NAME), 0);
  EXPECT_EQ(slice_text(b.f, HFZ_PART_NAME), "Name");
  FileHolder t(hfz_new_from_path("tst:q/r.asm"));
  // Only the location moves: a takes over the type and directory of t and keeps its own name and
  // extension.
  ASSERT_EQ(hfz_copy_location(t.f, a.f), 0);
  EXPECT_EQ(a->location, kTstType);
  EXPECT_EQ(full_path(a.f), "tst:q/name.prt");  // native: lower case
  // An open file must not have its location changed, so the copy is refused with 1. The flag is
  // set by hand with no stream behind it, and is taken off again before b goes out of scope.
  b->flags |= HFZ_FLAG_OPEN;
  EXPECT_EQ(hfz_copy_location(t.f, b.f), 1);
  b->flags &= ~HFZ_FLAG_OPEN;

  int part = 0;
  // "Name" needs 5 bytes with its NUL, one more than the 4 offered.
  EXPECT_EQ(hfz_get_part(a.f, HFZ_PART_NAME, buffer, 4), 1);  // does not fit
  int position = 0;
  buffer[0] = '\0';
  // position is both the offset to write at and the result: it starts at 0 and ends behind the 4
  // characters written, ready for another part.
  EXPECT_EQ(hfz_get_part_at_lower(a.f, HFZ_PART_NAME, buffer, &position, sizeof buffer, 1), 0);
  EXPECT_STREQ(buffer, "name");
  EXPECT_EQ(position, 4);
  (void)part;
}

TEST(HfzQueries, BaseNamesExtensionsAndFixedFields) {
  ensure_test_locations();
  FileHolder dir(hfz_new_from_path("/a/bc/"));
  FileHolder file(hfz_new_from_path("/a/bc/part.prt"));
  char buffer[HFZ_PATH_MAX];
  // A directory path has an empty name slice, so the last directory component stands in for it.
  // For "/" there is none, and the result is an empty text with success.
  EXPECT_EQ(hfz_get_base_name(dir.f, buffer), 0);
  EXPECT_STREQ(buffer, "bc");
  EXPECT_EQ(hfz_get_base_name(file.f, buffer), 0);
  EXPECT_STREQ(buffer, "part");
  FileHolder root(hfz_new_from_path("/"));
  EXPECT_EQ(hfz_get_base_name(root.f, buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(hfz_get_base_name(nullptr, buffer), HFZ_E_NOT_VALID);

  // A five-letter extension needs a type that has one that long.
  VykFile f;
  hfz_make_fresh(&f);
  ASSERT_EQ(hfz_set_part_str(&f, HFZ_PART_EXT, "abcde"), 0);
  // The extension slice stays "abcde" throughout; only the type changes, and it alone decides
  // whether the same five letters are accepted.
  f.type = HFZ_TYPE_UNDETERMINED;
  EXPECT_EQ(hfz_get_extension(&f, buffer), HFZ_E_NOT_VALID);
  f.type = HFZ_TYPE_NONE;
  EXPECT_EQ(hfz_get_extension(&f, buffer), 0);
  EXPECT_STREQ(buffer, "abcde");
  f.type = 838;  // "XMT_TXT"
  EXPECT_EQ(hfz_get_extension(&f, buffer), 0);
  hfz_release_vyk_file(&f);

  // ext has room for three letters and the NUL, which is why an extension such as "html" cannot be
  // returned in it.
  char loc1[32], loc2[32], d[260], name[32], ext[4];
  ASSERT_EQ(hfz_get_fixed_fields(file.f, loc1, loc2, d, name, ext), 0);
  EXPECT_STREQ(d, "/a/bc/");
  EXPECT_STREQ(name, "part");
  EXPECT_STREQ(ext, "prt");
  FileHolder longer(hfz_new_from_path("/a/notes.html"));
  ASSERT_EQ(hfz_get_fixed_fields(longer.f, loc1, loc2, d, name, ext), 0);
  EXPECT_STREQ(d, "/a/notes.html");  // the name goes with the directory

  VykFile g;
  hfz_make_fresh(&g);
  // With name and extension both empty, the directory text is parsed as a full path and its last
  // component is split into "y" and "drw". In the second call a name is given, so "/x/" stays a
  // directory.
  ASSERT_EQ(hfz_set_fixed_fields(&g, "", "", "/x/y.drw", "", ""), 0);
  EXPECT_EQ(slice_text(&g, HFZ_PART_LOC3), "/x/");
  EXPECT_EQ(slice_text(&g, HFZ_PART_NAME), "y");
  EXPECT_EQ(slice_text(&g, HFZ_PART_EXT), "drw");
  ASSERT_EQ(hfz_set_fixed_fields(&g, "", "", "/x/", "n", "asm"), 0);
  EXPECT_EQ(slice_text(&g, HFZ_PART_NAME), "n");
  EXPECT_EQ(slice_text(&g, HFZ_PART_EXT), "asm");
  hfz_release_vyk_file(&g);

  EXPECT_EQ(hfz_get_obj_type(nullptr), -1);
  EXPECT_EQ(hfz_get_version(nullptr), -1);
  EXPECT_EQ(hfz_get_encode(nullptr), 0);
  EXPECT_EQ(hfz_get_obj_type(file.f), 2);
  EXPECT_TRUE(hfz_is_directory(dir.f));
  EXPECT_FALSE(hfz_is_open(file.f));
  EXPECT_TRUE(hfz_is_location_type(file.f, HfzStdFilesystem));
  // The starting value 9 is none of the expected indexes, so an output that is not written shows
  // up.
  int host = 9, device = 9, dir_idx = 9;
  ASSERT_EQ(hfz_location_part_indexes(file.f, &host, &device, &dir_idx), 0);
  EXPECT_EQ(host, 0);
  EXPECT_EQ(device, 1);
  EXPECT_EQ(dir_idx, 2);
}

TEST(HfzQueries, SplitWidePathAndLocationTexts) {
  ensure_test_locations();
  wchar16 location[HFZ_PATH_MAX], base[HFZ_PATH_MAX], ext[HFZ_PATH_MAX];
  int type = -1, version = -1;
  // The wide split keeps the case of "Name" even for the tst type, whose native path text is lower
  // case.
  ASSERT_EQ(hfz_split_wide_path(u"tst:d/e/Name.asm.7", location, &type, base, ext, &version), 0);
  EXPECT_EQ(std::u16string(location), u"tst:d/e/");
  EXPECT_EQ(type, kTstType);
  EXPECT_EQ(std::u16string(base), u"Name");
  EXPECT_EQ(std::u16string(ext), u"asm");
  EXPECT_EQ(version, 7);
  EXPECT_EQ(hfz_split_wide_path(nullptr, location, &type, base, ext, &version), HFZ_E_INVALID_INPUT);

  FileHolder f(hfz_new_from_path("/p/q/r.prt"));
  char text[HFZ_PATH_MAX];
  int loc = 0;
  EXPECT_EQ(hfz_get_location_string(f.f, text, &loc), 0);
  EXPECT_STREQ(text, "/p/q/");
  EXPECT_EQ(loc, HfzStdFilesystem);
  // The type output is optional and may be null.
  EXPECT_EQ(hfz_get_neutral_location(f.f, text, nullptr), 0);
  EXPECT_STREQ(text, "/p/q/");
  EXPECT_EQ(hfz_get_location_string(nullptr, text, nullptr), HFZ_E_NOT_VALID);
  // The buffer still held "/p/q/" from the call before, so this shows that a failure clears it.
  EXPECT_STREQ(text, "");
}

TEST(HfzContentHints, SetReadCopyAndReplace) {
  ensure_test_locations();
  FileHolder f(hfz_new_from_path("tst:d/m.asm"));
  ASSERT_NE(f.f, nullptr);
  // A pointer value that is neither null nor usable proves that the failing call resets its
  // outputs; the two fives serve the same end.
  const HfzContentHints* hints = reinterpret_cast<const HfzContentHints*>(1);
  int dependency = 5, flags = 5;
  EXPECT_EQ(hfz_get_content_hints(f.f, &hints, &dependency, &flags), HFZ_E_NOT_FOUND);
  EXPECT_EQ(hints, nullptr);
  EXPECT_EQ(dependency, 0);
  EXPECT_EQ(flags, 0);

  // The counter is shared by all users of the test location and may already have moved, so only
  // its growth is compared.
  int told = test_loc_counters().hint_calls;
  ASSERT_EQ(hfz_set_content_hints(f.f, nullptr, 8, 2), 0);
  EXPECT_EQ(test_loc_counters().hint_calls, told + 1);
  EXPECT_EQ(hfz_get_content_hints(f.f, &hints, &dependency, &flags), 0);
  EXPECT_EQ(hints, nullptr);  // no model given
  EXPECT_EQ(dependency, 8);
  EXPECT_EQ(flags, 2);

  ASSERT_EQ(hfz_set_content_hints(f.f, u"Top_ASM", 10, 0), 0);
  ASSERT_EQ(hfz_get_content_hints(f.f, &hints, &dependency, &flags), 0);
  ASSERT_NE(hints, nullptr);
  // The model name is stored in lower case.
  EXPECT_EQ(std::u16string(hints->model), u"top_asm");
  // A null model means "keep the one there is", while dependency and flags are replaced on every
  // call.
  ASSERT_EQ(hfz_set_content_hints(f.f, nullptr, 3, 0), 0);  // the model stays
  ASSERT_EQ(hfz_get_content_hints(f.f, &hints, &dependency, &flags), 0);
  EXPECT_EQ(std::u16string(hints->model), u"top_asm");
  EXPECT_EQ(dependency, 3);

  told = test_loc_counters().hint_calls;
  FileHolder copy(hfz_dup(f.f));
  ASSERT_NE(copy.f, nullptr);
  EXPECT_EQ(test_loc_counters().hint_calls, told + 1);  // the copy's location is told
  const HfzContentHints* copied = nullptr;
  ASSERT_EQ(hfz_get_content_hints(copy.f, &copied, &dependency, &flags), 0);
  ASSERT_NE(copied, nullptr);
  // The copy has its own hints record. Sharing one would let an edit of either file change or drop
  // the hints of the other.
  EXPECT_NE(copied, hints);
  EXPECT_EQ(std::u16string(copied->model), u"top_asm");

  // An over-long model name is cut to the field, NUL included, and not refused as an over-long
  // path slice is.
  std::u16string long_model(400, u'm');
  ASSERT_EQ(hfz_set_content_hints(f.f, long_model.c_str(), 0, 0), 0);
  ASSERT_EQ(hfz_get_content_hints(f.f, &hints, &dependency, &flags), 0);
  EXPECT_EQ(std::u16string(hints->model).size(), static_cast<size_t>(HFZ_MODEL_NAME_MAX - 1));
  EXPECT_EQ(hfz_get_content_hints(f.f, nullptr, &dependency, &flags), HFZ_E_INVALID_INPUT);
  EXPECT_EQ(hfz_set_content_hints(nullptr, nullptr, 0, 0), HFZ_E_INVALID_INPUT);

  int kind = hfz_plain_attachment_kind();
  // Asking for the kind again must give the same number, or a slot stored under it could not be
  // found later.
  EXPECT_EQ(kind, hfz_plain_attachment_kind());
  // The last argument 1 makes the slot when the file has none of this kind yet; the lookup on the
  // copy below passes 0.
  void** slot = hfz_get_attachment(f.f, kind, 1);
  ASSERT_NE(slot, nullptr);
  *slot = reinterpret_cast<void*>(42);
  FileHolder second(hfz_dup(f.f));
  void** copied_slot = hfz_get_attachment(second.f, kind, 0);
  ASSERT_NE(copied_slot, nullptr);
  // The stored value is a number and no address. A plain attachment is therefore duplicated as a
  // bare pointer and must not be followed.
  EXPECT_EQ(*copied_slot, reinterpret_cast<void*>(42));
  EXPECT_EQ(hfz_get_attachment(nullptr, kind, 1), nullptr);
}

TEST(HfzLocation, LocalHostSameLocationAndOrdering) {
  ensure_test_locations();
  char me[64] = "";
  // The array starts zeroed and its last byte is withheld from the call, so the name ends in a NUL
  // even if it was cut.
  ASSERT_EQ(gethostname(me, sizeof me - 1), 0);
  struct Case {
    const char* host;
    int local;
  };
  // The expectation for "q" is computed, because the machine running the test could bear that very
  // name.
  const Case kCases[] = {{"", 1}, {me, 1}, {"q", std::strcmp(me, "q") == 0 ? 1 : 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.host);
    VykFile f;
    hfz_make_fresh(&f);
    ASSERT_EQ(hfz_set_host(&f, c.host), 0);
    EXPECT_EQ(hfz_is_local_host(&f), c.local);
    hfz_release_vyk_file(&f);
  }
  FileHolder other(hfz_new_from_path("tst:x/y.prt"));
  EXPECT_EQ(hfz_is_local_host(other.f), 1);
  EXPECT_EQ(hfz_is_local_host(nullptr), -1);

  FileHolder plain(hfz_new_from_path("/a/b/f.prt"));
  FileHolder named(hfz_new_from_path("/a/b/g.prt"));
  ASSERT_EQ(hfz_set_host(named.f, me), 0);
  // An empty host and this machine's own name mean the same place. File names play no part, f and
  // g differ.
  EXPECT_TRUE(hfz_same_location(plain.f, named.f));
  FileHolder elsewhere(hfz_new_from_path("/a/c/f.prt"));
  EXPECT_FALSE(hfz_same_location(plain.f, elsewhere.f));
  FileHolder upper(hfz_new_from_path("/A/B/f.prt"));
  EXPECT_FALSE(hfz_same_location(plain.f, upper.f));  // case-sensitive names
  EXPECT_FALSE(hfz_same_location(plain.f, other.f));

  EXPECT_EQ(hfz_compare(nullptr, nullptr), 0);
  // Null sorts before every file and equals only itself, which keeps the order usable for lists
  // with gaps.
  EXPECT_LT(hfz_compare(nullptr, plain.f), 0);
  EXPECT_GT(hfz_compare(plain.f, nullptr), 0);
  EXPECT_LT(hfz_compare(plain.f, other.f), 0);  // by location type first
  EXPECT_LT(hfz_compare(plain.f, elsewhere.f), 0);
  FileHolder v2(hfz_new_from_path("/a/b/f.prt.2"));
  FileHolder v3(hfz_new_from_path("/a/b/f.prt.3"));
  // Location and name are equal here, so the version number decides.
  EXPECT_LT(hfz_compare(v2.f, v3.f), 0);
  EXPECT_EQ(hfz_compare(v2.f, v2.f), 0);
}

TEST(HfzLocation, FlagsAndSmallLocationQuestions) {
  ensure_test_locations();
  FileHolder f(hfz_new_from_path("tst:x/y.prt"));
  EXPECT_EQ(hfz_remote_mount_cached(f.f), 0);
  EXPECT_EQ(hfz_is_remote_mounted(f.f), -1);  // the location cannot say
  // A cached answer takes precedence over the location's, and a cached 0 is a real "no", distinct
  // from the -1 given while nothing is cached.
  EXPECT_EQ(hfz_set_remote_mount_cache(f.f, 1), 1);
  EXPECT_EQ(hfz_is_remote_mounted(f.f), 1);
  EXPECT_EQ(hfz_set_remote_mount_cache(f.f, 0), 1);
  EXPECT_EQ(hfz_is_remote_mounted(f.f), 0);
  // The setter returns the mark as it was before: 0 at first, then 1 when it is cleared.
  EXPECT_EQ(hfz_set_folder_mark(f.f, 1), 0);
  EXPECT_EQ(hfz_set_folder_mark(f.f, 0), 1);
  EXPECT_EQ(hfz_has_folder_mark(f.f), 0);
  EXPECT_EQ(hfz_loc_is_transient(f.f), 0);
  EXPECT_EQ(hfz_ugc_tag_control(f.f, nullptr), 0);
  EXPECT_EQ(hfz_quick_subclass_check(f.f, nullptr), HFZ_E_NOT_FOUND);
  EXPECT_EQ(hfz_loc_versioning(f.f), 1);
  EXPECT_FALSE(hfz_is_windows_path(f.f));
  EXPECT_EQ(hfz_get_2nd_content_msg(f.f, nullptr, nullptr, nullptr, nullptr), 0);
  FileHolder std_file(hfz_new_from_path("/y.prt"));
  EXPECT_TRUE(hfz_is_windows_path(std_file.f));
  EXPECT_EQ(hfz_loc_versioning(std_file.f), 0);
  EXPECT_EQ(hfz_loc_case_sensitive(std_file.f), 1);

  // Held by a raw pointer and not a FileHolder, because the call below disposes of the file and
  // sets the caller's pointer to null.
  VykFile* doomed = hfz_new_from_path("/z.prt");
  ASSERT_NE(doomed, nullptr);
  // The file is marked open without any stream behind it; the release has to cope with that.
  doomed->flags |= HFZ_FLAG_OPEN;
  EXPECT_EQ(hfz_discouraged_rel_from_file(&doomed), 0);
  EXPECT_EQ(doomed, nullptr);
  EXPECT_EQ(hfz_discouraged_rel_from_file(nullptr), HFZ_E_INVALID_INPUT);
}

}  // namespace
