/*
 * Exercises the file object from creation to freeing: path text is split into host, device,
 * directory, name, extension and version, changed part by part, and composed back. Objects live
 * either on the heap, often held by a FileHolder, or on the stack between hfz_make_fresh and
 * hfz_release_vyk_file. Apart from the test of the error names, each test first calls
 * ensure_test_locations, which the "tst:" paths depend on. Counters of that test location show
 * which calls reached it and with which version.
 */
#include "fileaccess/hfz.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fileaccess/ftype.h"
#include "fileaccess/hfz_seam.h"
#include "hfz_test_util.h"

namespace {

// The position in the table is the error code, so the order of the names matters. Codes 0 to 19
// have names, and the numbers just outside on both sides get the fallback text.
TEST(HfzErrors, NamesOfEveryCode) {
  const char* const kNames[] = {
      "HFZ_E_NO_ERROR",      "HFZ_E_ERROR",       "HFZ_E_NOT_FOUND",   "HFZ_E_CANT_OPEN",
      "HFZ_E_INVALID_NAME",  "HFZ_E_QUIT",        "HFZ_E_NO_SPACE",    "HFZ_E_NO_ACCESS",
      "HFZ_E_NOT_ALLOWED",   "HFZ_E_INVALID_INPUT", "HFZ_E_INACTIVE",  "HFZ_E_NOT_VALID",
      "HFZ_E_EXIST",         "HFZ_E_CANT_WRITE",  "HFZ_E_ROOT_DIR",    "HFZ_E_NET_TROUBLE",
      "HFZ_E_OUT_OF_MEMORY", "HFZ_E_ABORTED",     "HFZ_E_TOO_MANY_OPEN", "HFZ_E_NOT_CACHABLE",
  };
  for (int code = 0; code < 20; ++code) EXPECT_STREQ(hfz_error_name(code), kNames[code]) << code;
  EXPECT_STREQ(hfz_error_name(20), "HFZ_UNKNOWN_ERROR");
  EXPECT_STREQ(hfz_error_name(-1), "HFZ_UNKNOWN_ERROR");
}

// Walks through the states in which a free is refused: an open object, an already cleared
// variable, a released object and the shared current directory.
TEST(HfzLifecycle, FreshObjectsAndFreeingRules) {
  ensure_test_locations();
  VykFile* f = nullptr;
  ASSERT_EQ(hfz_alloc_vyk_file(&f), 0);
  EXPECT_EQ(f->magic, HFZ_MAGIC);
  EXPECT_STREQ(f->path, "");
  EXPECT_EQ(f->type, HFZ_TYPE_UNDETERMINED);
  EXPECT_EQ(f->location, HfzStdFilesystem);
  EXPECT_EQ(f->version, 0);
  EXPECT_EQ(f->flags, 0u);
  EXPECT_EQ(f->handle, nullptr);
  EXPECT_EQ(hfz_loc_type_is_registered(HfzUNC), 1);
  EXPECT_EQ(hfz_alloc_vyk_file(nullptr), HFZ_E_NOT_VALID);

  // The flag alone makes the object count as open. Its handle is still null, so the refusal below
  // does not depend on a real stream.
  f->flags |= HFZ_FLAG_OPEN;
  {
    ReportCapture reports;
    EXPECT_EQ(hfz_free_vyk_file(&f), HFZ_E_NOT_ALLOWED);
    EXPECT_TRUE(reports.saw("Attempting to free open file"));
  }
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(hfz_is_valid(f));
  // Cleared by hand because nothing was really opened. With the flag set, the free would be
  // refused again.
  f->flags &= ~HFZ_FLAG_OPEN;
  EXPECT_EQ(hfz_free_vyk_file(&f), 0);
  EXPECT_EQ(f, nullptr);
  // The successful free cleared the variable, so a second call finds null and reports an error
  // instead of freeing the memory twice.
  EXPECT_EQ(hfz_free_vyk_file(&f), HFZ_E_NOT_VALID);
  EXPECT_EQ(hfz_free_vyk_file(nullptr), HFZ_E_NOT_VALID);

  // A released object no longer counts as valid, although its memory still exists here on the
  // stack. Freeing it or giving it a path must be refused.
  VykFile stale;
  hfz_make_fresh(&stale);
  hfz_release_vyk_file(&stale);
  VykFile* stale_ptr = &stale;
  EXPECT_EQ(hfz_free_vyk_file(&stale_ptr), HFZ_E_NOT_VALID);
  EXPECT_EQ(hfz_set_path(&stale, "x"), HFZ_E_NOT_VALID);

  // This object is shared, so callers may neither free it nor point it elsewhere. The answer is
  // HFZ_E_INVALID_INPUT, unlike the HFZ_E_NOT_VALID of a dead object.
  VykFile* current = hfz_current_dir();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(hfz_free_vyk_file(&current), HFZ_E_INVALID_INPUT);
  EXPECT_EQ(hfz_set_path(current, "x"), HFZ_E_INVALID_INPUT);
}

// Recycling returns an object to its fresh state without giving up its memory, and allocates one
// if the variable is empty.
TEST(HfzLifecycle, RecycleReleaseAndCloseAndFree) {
  ensure_test_locations();
  EXPECT_EQ(hfz_recycle_vyk_file(nullptr), HFZ_E_NOT_VALID);
  VykFile* f = nullptr;
  ASSERT_EQ(hfz_recycle_vyk_file(&f), 0);  // an empty variable allocates
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(hfz_set_path(f, "tst:d/a.prt"), 0);
  // Gives the object attached data, so that the null attachments checked after recycling mean
  // something.
  ASSERT_EQ(hfz_set_content_hints(f, u"M", 1, 2), 0);
  int frees = test_loc_counters().frees;
  // Kept to show that recycling reuses the object: pointers to it stay good, but its path,
  // location and attachments are reset.
  VykFile* same = f;
  ASSERT_EQ(hfz_recycle_vyk_file(&f), 0);
  EXPECT_EQ(f, same);
  EXPECT_EQ(test_loc_counters().frees, frees + 1);  // the location's HfzFree
  EXPECT_EQ(f->attachments, nullptr);
  EXPECT_STREQ(f->path, "");
  EXPECT_EQ(f->location, HfzStdFilesystem);

  ASSERT_EQ(hfz_set_path(f, "tst:d/a.prt"), 0);
  ASSERT_EQ(hfz_open(f, 0, "r"), 0);
  EXPECT_NE(f->handle, nullptr);
  EXPECT_EQ(hfz_close_and_free(&f), 0);  // closes, then frees
  EXPECT_EQ(f, nullptr);
  // An empty variable counts as success here, whereas hfz_free_vyk_file answers HFZ_E_NOT_VALID
  // for it.
  EXPECT_EQ(hfz_close_and_free(&f), 0);
}

// One path and the parts expected from it. The directory is in neutral form, where "^" stands for
// the parent directory, and the version is a number rather than text.
struct ParseCase {
  const char* path;
  const char* dir;
  const char* name;
  const char* ext;
  int version;
  int type;
};

// The version is taken off the end first, then the extension: "part.prt.3" gives version 3,
// extension "prt" and name "part". A last piece that is not a plain version number, such as "03"
// or "-0", becomes the extension instead, and the text before it stays whole as the name
// "part.prt".
TEST(HfzParse, NamesExtensionsVersionsAndDirectories) {
  ensure_test_locations();
  const ParseCase kCases[] = {
      {"part.prt.3", "", "part", "prt", 3, 2},
      {"part.prt.03", "", "part.prt", "03", 0, HFZ_TYPE_NONE},  // no version, unknown "03"
      {"part.", "", "part", "", 0, HFZ_TYPE_ANY},
      {".cshrc", "", "", "cshrc", 0, HFZ_TYPE_NONE},
      {"a/b/", "a/b/", "", "", 0, HFZ_TYPE_DIRECTORY},
      {"/x/y/asm1.asm", "/x/y/", "asm1", "asm", 0, 1},
      {"draw.DRW.12", "", "draw", "DRW", 12, 4},
      {"part.prt.-2", "", "part", "prt", -2, 2},
      {"part.prt.-0", "", "part.prt", "-0", 0, HFZ_TYPE_NONE},
      {"part.prt.99999", "", "part.prt", "99999", 0, HFZ_TYPE_NONE},  // beyond 16 bits
      {".prt.3", "", ".prt", "3", 0, HFZ_TYPE_NONE},  // a dot file takes no version
      {"noext", "", "noext", "", 0, HFZ_TYPE_NONE},
      {"d/../f.prt", "d/^/", "f", "prt", 0, 2},
      {"d/..", "d/^/", "", "", 0, HFZ_TYPE_DIRECTORY},
      {"./g.asm", "", "g", "asm", 0, 1},
      {"notes.v1.txt", "", "notes.v1", "txt", 0, 146},  // free-form names may hold dots
      {"/////h///C/d/n.prt", "/d/", "n", "prt", 0, 2},
      {"////a/b.prt", "/a/", "b", "prt", 0, 2},
      {"^/x/f.prt", "^/x/", "f", "prt", 0, 2},
      {"d/.hidden.txt", "d/", ".hidden", "txt", 0, 146},
      {"d/.hidden.prt", "d/", ".hidden", "prt", 0, HFZ_TYPE_NONE},  // a part name has no dots
  };
  for (const ParseCase& c : kCases) {
    SCOPED_TRACE(c.path);
    VykFile f;
    hfz_make_fresh(&f);
    // With -1 the text is parsed in full. Unlike hfz_set_path, parsing alone leaves "part." with
    // the type HFZ_TYPE_ANY.
    ASSERT_EQ(hfz_parse_path(&f, -1, c.path), 0);
    EXPECT_EQ(f.location, HfzStdFilesystem);
    EXPECT_EQ(slice_text(&f, HFZ_PART_LOC3), c.dir);
    EXPECT_EQ(slice_text(&f, HFZ_PART_NAME), c.name);
    EXPECT_EQ(slice_text(&f, HFZ_PART_EXT), c.ext);
    // The version never stays in the text, not even for "part.prt.3". It lives only in the number
    // field.
    EXPECT_EQ(slice_text(&f, HFZ_PART_VERSION), "");
    EXPECT_EQ(f.version, c.version);
    EXPECT_EQ(f.type, c.type);
    // The second value of a part is an end offset, not a length: the version part is empty, yet
    // its value equals the length of the whole path buffer.
    EXPECT_EQ(f.parts[HFZ_PART_VERSION][1], static_cast<int>(std::strlen(f.path)));
    hfz_release_vyk_file(&f);
  }
}

// In "/////h///C/d/n.prt" the host follows five slashes and the device three. Composing the path
// has to bring back the same text.
TEST(HfzParse, NeutralHostDeviceAndRefusals) {
  ensure_test_locations();
  FileHolder f(hfz_new_from_path("/////h///C/d/n.prt"));
  ASSERT_NE(f.f, nullptr);
  EXPECT_EQ(slice_text(f.f, 0), "h");
  EXPECT_EQ(slice_text(f.f, 1), "C");
  EXPECT_EQ(hfz_is_absolute(f.f), 1);
  EXPECT_EQ(full_path(f.f), "/////h///C/d/n.prt");

  // A device name of 32 characters is refused, not shortened, and the constructor then returns
  // null.
  std::string long_device = "///" + std::string(32, 'D') + "/x";
  EXPECT_EQ(hfz_new_from_path(long_device.c_str()), nullptr);
  EXPECT_EQ(hfz_new_from_path("///|"), nullptr);
  std::string too_long(260, 'a');
  VykFile g;
  hfz_make_fresh(&g);
  EXPECT_EQ(hfz_set_path(&g, too_long.c_str()), HFZ_E_INVALID_INPUT);
  EXPECT_EQ(hfz_set_path(&g, nullptr), HFZ_E_INVALID_INPUT);
  EXPECT_EQ(hfz_parse_path(&g, -1, nullptr), HFZ_E_INVALID_INPUT);
  hfz_release_vyk_file(&g);
}

// A name of 40 characters is over the limit of the part type, so the parse succeeds but the type
// becomes HFZ_TYPE_NONE. With the instance flag set, the same text keeps type 2.
TEST(HfzParse, NameLengthAgainstTheTypeAndTheInstanceFlag) {
  ensure_test_locations();
  std::string long_name = std::string(40, 'n') + ".prt";
  VykFile f;
  hfz_make_fresh(&f);
  ASSERT_EQ(hfz_parse_path(&f, -1, long_name.c_str()), 0);
  EXPECT_EQ(f.type, HFZ_TYPE_NONE);
  hfz_set_instance_name(&f, 1);
  ASSERT_EQ(hfz_parse_path(&f, -1, long_name.c_str()), 0);
  EXPECT_EQ(f.type, 2);
  EXPECT_EQ(hfz_is_instance_name(&f), 1);
  // IGES allows 80 characters.
  std::string iges = std::string(70, 'n') + ".igs";
  // The flag is cleared first, so that the 70-character name passes by the limit of its own type
  // and not by the exemption.
  hfz_set_instance_name(&f, 0);
  ASSERT_EQ(hfz_set_path(&f, iges.c_str()), 0);
  EXPECT_EQ(f.type, 134);
  hfz_release_vyk_file(&f);
}

// The name check answers what a path with the name gets: an object of the
// type (numbered in versions) or an operating-system file, with the reason.
TEST(HfzParse, ObjectNameCheckAgreesWithThePathsType) {
  ensure_test_locations();
  const struct Case {
    const char* name;
    const char* reason;  // "" for an object name
  } kCases[] = {
      {"plain", ""},
      {"a-b_2", ""},
      {"UPPER", ""},
      {"abcdefghijabcdefghijabcdefghij1", ""},
      {"abcdefghijabcdefghijabcdefghij12", "it is too long for its type"},
      {"my part", "it holds a character other than ASCII letters, digits, \"_\" and \"-\""},
      {" x", "it holds a character"},
      {"\xc3\x89t\xc3\xa9", "it holds a character"},
      {"-a", "it begins with \"-\""},
      {".x", "it begins with \".\""},
      {"", "it is empty"},
  };
  // The names of 31 and 32 characters sit on either side of the limit: the first is an object
  // name, the second is too long for its type.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    char reason[160] = "unset";
    const int ok = hfz_object_name_check(2, c.name, reason, sizeof reason);
    EXPECT_EQ(ok, c.reason[0] == 0);
    // Searching backwards from position 0 tests for a prefix, so a row may give just the start of
    // the reason. An empty expected text matches whatever the buffer holds.
    EXPECT_EQ(std::string(reason).rfind(c.reason, 0), 0u) << reason;
    // An empty name would produce "/tmp/.prt", which has the form of a dot file, so that row ends
    // with the name check.
    if (!c.name[0]) continue;
    VykFile f;
    hfz_make_fresh(&f);
    ASSERT_EQ(hfz_parse_path(&f, -1, (std::string("/tmp/") + c.name + ".prt").c_str()), 0);
    // Both ways of asking must agree: the parsed path has the part type exactly when the check
    // accepted the name.
    EXPECT_EQ(f.type == 2, ok == 1) << f.type;
    hfz_release_vyk_file(&f);
  }
  // The reason is optional: a null buffer of size 0 still gets the answer.
  EXPECT_EQ(hfz_object_name_check(2, "x y", nullptr, 0), 0);
}

// Setting a path settles its type and gives the composed form. For "/a/B/Part.PRT.3" the name and
// extension turn to lower case while the directory keeps its "B". Text files keep their case.
TEST(HfzSetPath, TypesComeFromTheTableAndNamesAreNotExpanded) {
  ensure_test_locations();
  struct Case {
    const char* path;
    int type;
    const char* full;
  };
  // The variable has a real value, so an expansion would show up as "/expanded/p.prt" instead of
  // the unchanged text.
  setenv("ZOMT_HFZ_DIR", "/expanded", 1);
  const Case kCases[] = {
      {"/a/B/Part.PRT.3", 2, "/a/B/part.prt.3"},  // native: lower case on disk
      {"/a/Notes.TXT", 146, "/a/Notes.TXT"},
      {"/a/b/", HFZ_TYPE_DIRECTORY, "/a/b/"},
      {"", HFZ_TYPE_DIRECTORY, "./"},
      {"part.", HFZ_TYPE_NONE, "part"},
      {"x.qqq", HFZ_TYPE_NONE, "x.qqq"},
      {"$ZOMT_HFZ_DIR/p.prt", 2, "$ZOMT_HFZ_DIR/p.prt"},
      {"~other/p.prt", 2, "~other/p.prt"},
      {"~/p.prt", 2, "~/p.prt"},
      {"a/^/b.prt", 2, "b.prt"},
      {"^/x/f.prt", 2, "../x/f.prt"},
      {"/a/b/../c.asm", 1, "/a/c.asm"},
      {".cshrc", HFZ_TYPE_NONE, ".cshrc"},
  };
  // In "a/^/b.prt" the "^" cancels "a", leaving "b.prt". A leading "^" has nothing to cancel and
  // comes out as "..".
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    FileHolder f(hfz_new_from_path(c.path));
    ASSERT_NE(f.f, nullptr);
    EXPECT_EQ(f->type, c.type);
    EXPECT_EQ(full_path(f.f), c.full);
  }
  unsetenv("ZOMT_HFZ_DIR");
  // A folder found on disk becomes a directory object.
  FileHolder dir(hfz_new_from_path("/tmp"));
  ASSERT_NE(dir.f, nullptr);
  EXPECT_EQ(dir->type, HFZ_TYPE_DIRECTORY);
  VykFile g;
  hfz_make_fresh(&g);
  // The last argument decides instead of the disk: 1 makes a directory of a path that need not
  // exist, and 0 leaves even "/tmp" without a directory type.
  ASSERT_EQ(hfz_set_path_ex(&g, nullptr, "/no/such/dir", 1), 0);
  EXPECT_EQ(g.type, HFZ_TYPE_DIRECTORY);
  ASSERT_EQ(hfz_set_path_ex(&g, nullptr, "/tmp", 0), 0);
  EXPECT_EQ(g.type, HFZ_TYPE_NONE);
  hfz_release_vyk_file(&g);
}

// Bit n of the mask selects part n: 0x04 is the directory, 0x08 the name, 0x10 the extension and
// 0x20 the version. So 0x18 gives "part.prt" and 0x38 gives "part.prt.3". For a directory object
// the name bits give its last folder, "b".
TEST(HfzCompose, PathPartsByMask) {
  ensure_test_locations();
  FileHolder file(hfz_new_from_path("/a/b/Part.prt.3"));
  FileHolder dir(hfz_new_from_path("/a/b/"));
  ASSERT_NE(file.f, nullptr);
  ASSERT_NE(dir.f, nullptr);
  struct Case {
    const VykFile* f;
    int mask;
    const char* text;
  };
  const Case kCases[] = {
      {file.f, 0x04, "/a/b/"},       {file.f, 0x38, "part.prt.3"}, {file.f, 0x18, "part.prt"},
      {file.f, 0x3C, "/a/b/part.prt.3"}, {file.f, 0x0C, "/a/b/part"}, {file.f, 0x3F, "/a/b/part.prt.3"},
      {dir.f, 0x38, "b"},            {dir.f, 0x04, "/a/b/"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mask);
    // Filled beforehand, so that text appended to the buffer instead of replacing its content
    // would be noticed.
    char buffer[HFZ_PATH_MAX] = "junk";
    EXPECT_EQ(hfz_get_path_parts(c.f, c.mask, buffer), 0);
    EXPECT_STREQ(buffer, c.text);
  }
  EXPECT_STREQ(hfz_dir_name_static(dir.f), "b");
  EXPECT_EQ(hfz_dir_name_static(file.f), nullptr);
  char neutral[HFZ_PATH_MAX];
  EXPECT_EQ(hfz_get_neutral_name(file.f, neutral), 0);
  EXPECT_STREQ(neutral, "/a/b/part.prt.3");
  wchar16 wide[HFZ_PATH_MAX];
  EXPECT_EQ(hfz_get_full_path_w(file.f, wide), 0);
  EXPECT_EQ(std::u16string(wide), u"/a/b/part.prt.3");
  EXPECT_EQ(hfz_get_full_path_w(file.f, nullptr), HFZ_E_INVALID_INPUT);

  // Parts of another location: none or all three location parts.
  FileHolder tst(hfz_new_from_path("tst:d/e.prt"));
  ASSERT_NE(tst.f, nullptr);
  char buffer[HFZ_PATH_MAX];
  EXPECT_EQ(hfz_get_path_parts(tst.f, 0x3F, buffer), 0);
  EXPECT_STREQ(buffer, "tst:d/e.prt");
  EXPECT_EQ(hfz_get_path_parts(tst.f, 0x18, buffer), 0);
  EXPECT_STREQ(buffer, "e.prt");
  // 0x0C asks for the third location part without the first two, which this location cannot
  // answer.
  EXPECT_EQ(hfz_get_path_parts(tst.f, 0x0C, buffer), HFZ_E_INVALID_INPUT);

  // A listed name is used exactly as listed.
  FileHolder listed(hfz_new_from_path("/a/Mixed.PRT"));
  // With the flag set, the lower-casing of native names is skipped, so the path matches an entry
  // whose name has mixed case.
  listed->flags |= HFZ_FLAG_LISTED_NAME;
  EXPECT_EQ(full_path(listed.f), "/a/Mixed.PRT");
}

// The directory takes 252 characters and "abc.prt" 7, so the path of 259 is accepted. Version
// 12345 adds 6 more, and only composing the full text finds that it no longer fits.
TEST(HfzCompose, TextThatDoesNotFitAnswersOne) {
  ensure_test_locations();
  std::string dir = "/" + std::string(250, 'd') + "/";
  FileHolder f(hfz_new_from_path((dir + "abc.prt").c_str()));
  ASSERT_NE(f.f, nullptr);
  ASSERT_EQ(hfz_set_version(f.f, 12345), 0);
  char buffer[HFZ_PATH_MAX];
  EXPECT_EQ(hfz_get_path(f.f, buffer), 1);
  EXPECT_EQ(hfz_compose_path(f.f, nullptr, 0), HFZ_E_NOT_VALID);
}

// The neutral form keeps every step up as "^", while the native form cancels it against the folder
// before it. "a/../../" is stored as "a/^/^/", and natively "a" and the first "^" vanish, leaving
// "../".
TEST(HfzSetDir, NeutralFormAndNativeDirectories) {
  ensure_test_locations();
  struct Case {
    const char* input;
    const char* neutral;
    const char* native;
  };
  const Case kCases[] = {
      {"..\\a\\.\\b", "^/a/b/", "../a/b/"},
      {"./x", "x/", "x/"},
      {"a/b/../c", "a/b/^/c/", "a/c/"},
      {"../x/", "^/x/", "../x/"},
      {"/a/b/", "/a/b/", "/a/b/"},
      {"../../a", "^/^/a/", "../../a/"},
      {"a/../../", "a/^/^/", "../"},
      {"", "", ""},
      {"/", "/", "/"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    VykFile f;
    hfz_make_fresh(&f);
    ASSERT_EQ(hfz_set_dir(&f, c.input), 0);
    EXPECT_EQ(slice_text(&f, HFZ_PART_LOC3), c.neutral);
    char native[HFZ_PATH_MAX];
    ASSERT_EQ(hfz_get_os_dir(&f, native), 0);
    EXPECT_STREQ(native, c.native);
    hfz_release_vyk_file(&f);
  }
  VykFile f;
  hfz_make_fresh(&f);
  EXPECT_EQ(hfz_set_dir(&f, nullptr), HFZ_E_INVALID_INPUT);
  // Switching the location directly shows that setting a directory is not tied to the standard
  // file system.
  f.location = kTstType;  // has a directory slice too
  EXPECT_EQ(hfz_set_dir(&f, "q"), 0);
  EXPECT_EQ(slice_text(&f, 2), "q/");
  hfz_release_vyk_file(&f);
}

// Relative text is walked from "/a/b/": one ".." reaches "/a/", two reach the root, and a third
// answers HFZ_E_ROOT_DIR instead of stopping at the root.
TEST(HfzRelative, ResolveJoinAndChildren) {
  ensure_test_locations();
  FileHolder dir(hfz_new_from_path("/a/b/"));
  ASSERT_NE(dir.f, nullptr);
  struct Case {
    const char* text;
    int answer;
    const char* dir;
  };
  const Case kCases[] = {
      {"c", 0, "/a/b/c/"},
      {"../x", 0, "/a/x/"},
      {"../../x", 0, "/x/"},
      {"../../../x", HFZ_E_ROOT_DIR, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    VykFile target;
    hfz_make_fresh(&target);
    EXPECT_EQ(hfz_resolve_rel_text(dir.f, &target, c.text), c.answer);
    // The refused row has no directory to compare.
    if (c.dir) {
      EXPECT_EQ(slice_text(&target, HFZ_PART_LOC3), c.dir);
    }
    hfz_release_vyk_file(&target);
  }
  FileHolder rel(hfz_new_from_rel_path(dir.f, "sub/f.prt"));
  ASSERT_NE(rel.f, nullptr);
  EXPECT_EQ(full_path(rel.f), "/a/b/sub/f.prt");
  FileHolder up(hfz_new_from_rel_path(dir.f, "../g.asm"));
  ASSERT_NE(up.f, nullptr);
  EXPECT_EQ(full_path(up.f), "/a/g.asm");
  // An absolute path wins over the base directory, which is then ignored.
  FileHolder abs(hfz_new_from_rel_path(dir.f, "/z/h.drw"));
  ASSERT_NE(abs.f, nullptr);
  EXPECT_EQ(full_path(abs.f), "/z/h.drw");
  EXPECT_EQ(hfz_new_from_rel_path(dir.f, "../../../q.prt"), nullptr);
  // Without a base the relative text is kept as it is, not joined to the current directory.
  FileHolder bare(hfz_new_from_rel_path_w(nullptr, u"k.prt"));
  ASSERT_NE(bare.f, nullptr);
  EXPECT_EQ(full_path(bare.f), "k.prt");

  // One stack object receives the results of several calls below. It is made fresh once and
  // released once, after the last of them.
  VykFile child;
  hfz_make_fresh(&child);
  EXPECT_EQ(hfz_child_of_dir(dir.f, "kid", &child), 0);
  EXPECT_EQ(child.type, HFZ_TYPE_DIRECTORY);
  EXPECT_EQ(full_path(&child), "/a/b/kid/");
  // The base must be a directory, and rel is a file. The two calls report this with different
  // codes.
  EXPECT_EQ(hfz_child_of_dir(rel.f, "kid", &child), HFZ_E_NOT_VALID);
  EXPECT_EQ(hfz_resolve_rel_text(rel.f, &child, "x"), HFZ_E_INVALID_INPUT);  // not a directory
  EXPECT_EQ(hfz_resolve_rel(dir.f, abs.f), HFZ_E_ROOT_DIR);  // already absolute
  FileHolder other(hfz_new_from_path("/m/"));
  EXPECT_EQ(hfz_resolve_rel_dir(dir.f, other.f, &child), HFZ_E_ROOT_DIR);
  FileHolder reldir(hfz_new_from_path("n/"));
  EXPECT_EQ(hfz_resolve_rel_dir(dir.f, reldir.f, &child), 0);
  EXPECT_EQ(full_path(&child), "/a/b/n/");
  hfz_release_vyk_file(&child);

  // Another location resolves through its own claim.
  FileHolder tdir(hfz_new_from_path("tst:top/"));
  ASSERT_NE(tdir.f, nullptr);
  FileHolder tfile(hfz_new_from_rel_path(tdir.f, "e.prt"));
  ASSERT_NE(tfile.f, nullptr);
  EXPECT_EQ(tfile->location, kTstType);
  EXPECT_EQ(full_path(tfile.f), "tst:top/e.prt");
}

// The current directory is read at run time, so the test holds wherever it is started.
TEST(HfzRelative, FullPathsOfRelativeNamesJoinTheCurrentDirectory) {
  ensure_test_locations();
  char cwd[HFZ_PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  auto wide = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
  wchar16 buffer[HFZ_PATH_MAX];
  // Empty text gives the current directory itself, with no slash at the end.
  ASSERT_EQ(hfz_full_path_w(u"", buffer), 0);
  EXPECT_EQ(std::u16string(buffer), wide(cwd));
  ASSERT_EQ(hfz_full_path_w(u"sub/f.prt", buffer), 0);
  EXPECT_EQ(std::u16string(buffer), wide(std::string(cwd) + "/sub/f.prt"));
  ASSERT_EQ(hfz_full_path_w(u"/abs/g.prt", buffer), 0);
  EXPECT_EQ(std::u16string(buffer), u"/abs/g.prt");
  EXPECT_EQ(hfz_full_path_w(u"///|", buffer), HFZ_E_INVALID_INPUT);
  // A refused path empties the buffer, so the result of the previous call cannot be mistaken for
  // an answer.
  EXPECT_EQ(std::u16string(buffer), u"");
}

// One object is carried through the first long run of changes, so each step starts from the state
// the step before left behind. Moving or removing a line changes what the later ones should
// expect.
TEST(HfzSetters, TypesNamesExtensionsAndVersions) {
  ensure_test_locations();
  FileHolder f(hfz_new_from_path("/a/part.prt"));
  ASSERT_NE(f.f, nullptr);
  // Changing the type replaces the extension to match. A number that has no extension is refused.
  EXPECT_EQ(hfz_set_type(f.f, 1), 0);
  EXPECT_EQ(full_path(f.f), "/a/part.asm");
  EXPECT_EQ(hfz_set_type(f.f, 99999), HFZ_E_INVALID_INPUT);  // no extension
  EXPECT_EQ(hfz_set_type_strict(f.f, HFZ_TYPE_ANY), 0);
  EXPECT_EQ(f->type, HFZ_TYPE_NONE);
  EXPECT_EQ(hfz_set_type(f.f, HFZ_TYPE_UNDETERMINED), 0);
  EXPECT_EQ(f->type, HFZ_TYPE_UNDETERMINED);
  // The last argument chooses the case of the extension: 0 stores "DRW" in capitals, though the
  // native path still shows it in lower case.
  EXPECT_EQ(hfz_set_type_case(f.f, 4, 0), 0);
  EXPECT_EQ(slice_text(f.f, HFZ_PART_EXT), "DRW");

  // Becoming a directory folds the name and extension into the last folder, so "part" and "DRW"
  // become "/a/part.drw/".
  EXPECT_EQ(hfz_set_type(f.f, HFZ_TYPE_DIRECTORY), 0);
  EXPECT_EQ(f->type, HFZ_TYPE_DIRECTORY);
  EXPECT_EQ(full_path(f.f), "/a/part.drw/");
  EXPECT_EQ(hfz_set_type(f.f, 2), 0);  // the last directory becomes the name
  EXPECT_EQ(slice_text(f.f, HFZ_PART_LOC3), "/a/");
  EXPECT_EQ(slice_text(f.f, HFZ_PART_NAME), "part.drw");
  EXPECT_EQ(f->type, 2);
  // The old extension is now part of the name, and the new type adds its own behind it.
  EXPECT_EQ(full_path(f.f), "/a/part.drw.prt");

  EXPECT_EQ(hfz_set_name(f.f, "short"), 0);
  EXPECT_EQ(f->type, 2);
  // Setting a name checks it against the type, and 40 characters are too many for type 2, so the
  // type is dropped.
  EXPECT_EQ(hfz_set_name(f.f, std::string(40, 'x').c_str()), 0);
  EXPECT_EQ(f->type, HFZ_TYPE_NONE);
  EXPECT_EQ(hfz_set_extension(f.f, "asm"), 0);
  EXPECT_EQ(f->type, 1);  // a new extension does not check the name again
  EXPECT_EQ(hfz_set_name(f.f, "ok"), 0);
  EXPECT_EQ(hfz_set_extension(f.f, "asm"), 0);
  EXPECT_EQ(f->type, 1);
  EXPECT_EQ(hfz_set_extension(f.f, "dir"), 0);
  EXPECT_EQ(f->type, HFZ_TYPE_NONE);  // a file never takes the directory type
  EXPECT_EQ(hfz_set_extension(f.f, ""), 0);
  EXPECT_EQ(f->type, HFZ_TYPE_NONE);

  f->flags |= HFZ_FLAG_LISTED_NAME;
  EXPECT_EQ(hfz_set_version(f.f, 7), 0);
  EXPECT_EQ(f->version, 7);
  // The listed spelling belonged to the old version, so a new version number has to clear the
  // flag.
  EXPECT_EQ(f->flags & HFZ_FLAG_LISTED_NAME, 0u);
  EXPECT_EQ(hfz_set_encode(f.f, 3), 0);
  EXPECT_EQ(hfz_set_location_type(f.f, HfzZip), HFZ_E_INVALID_INPUT);
  EXPECT_EQ(hfz_set_location_type(f.f, kTstType), 0);
  EXPECT_EQ(hfz_set_host(f.f, "h"), HFZ_E_NOT_VALID);  // the test location has no host
  // Back to the standard file system, which has the host and device parts that the test location
  // lacks.
  f->location = HfzStdFilesystem;
  // 32 characters are too many for a host, as they are for a device.
  EXPECT_EQ(hfz_set_host(f.f, std::string(32, 'h').c_str()), HFZ_E_INVALID_INPUT);
  EXPECT_EQ(hfz_set_host(f.f, "host"), 0);
  EXPECT_EQ(hfz_set_device(f.f, "dev"), 0);
  EXPECT_EQ(slice_text(f.f, 0), "host");
  EXPECT_EQ(slice_text(f.f, 1), "dev");

  FileHolder dir(hfz_new_from_path("/d/"));
  EXPECT_EQ(hfz_set_encode(dir.f, 1), HFZ_E_INVALID_INPUT);
  EXPECT_EQ(hfz_set_name(nullptr, "x"), HFZ_E_NOT_VALID);

  FileHolder src(hfz_new_from_path("/s/Up.PRT.4"));
  FileHolder dst(hfz_new_from_path("tst:t/old.asm"));
  // Only name, extension and version move over. The target keeps its location and directory, so
  // "tst:t/old.asm" becomes "tst:t/up.prt.4".
  EXPECT_EQ(hfz_copy_name_type(src.f, dst.f, 0), 0);
  EXPECT_EQ(full_path(dst.f), "tst:t/up.prt.4");
  EXPECT_EQ(hfz_copy_name_type(src.f, dst.f, 2), 0);  // next free, from the location
  EXPECT_EQ(dst->version, 20);
  EXPECT_EQ(hfz_lower_name_ext(dst.f), 0);
  EXPECT_EQ(slice_text(dst.f, HFZ_PART_NAME), "up");
  EXPECT_EQ(hfz_lower_name_ext(nullptr), HFZ_E_INVALID_INPUT);
}

// The record holds each part as wide text in a field of its own. The name goes in as stored,
// "Name" with its capital, and the way back must give an equal path and the type again.
TEST(HfzRecords, RoundTripThroughTheWideRecord) {
  ensure_test_locations();
  FileHolder f(hfz_new_from_path("/////h///C/d/e/Name.prt.5"));
  ASSERT_NE(f.f, nullptr);
  HfzFileRecord record;
  ASSERT_EQ(hfz_to_record(f.f, &record), 0);
  EXPECT_EQ(std::u16string(record.host), u"h");
  EXPECT_EQ(std::u16string(record.device), u"C");
  EXPECT_EQ(std::u16string(record.directory), u"/d/e/");
  EXPECT_EQ(std::u16string(record.name), u"Name");
  EXPECT_EQ(std::u16string(record.extension), u"prt");
  EXPECT_EQ(record.version, 5);

  VykFile back;
  hfz_make_fresh(&back);
  ASSERT_EQ(hfz_from_record(&record, &back), 0);
  EXPECT_EQ(full_path(&back), full_path(f.f));
  EXPECT_EQ(back.type, 2);

  // The zeroed record supplies the terminators for the text copied into it. Its empty fields add
  // nothing to the path, so no dot follows the name.
  HfzFileRecord plain{};
  std::u16string dir = u"/p/q/";
  std::copy(dir.begin(), dir.end(), plain.directory);
  plain.name[0] = u'n';
  ASSERT_EQ(hfz_from_record(&plain, &back), 0);
  EXPECT_EQ(full_path(&back), "/p/q/n");
  hfz_release_vyk_file(&back);

  // A name too long for the record's field is refused, not cut.
  FileHolder long_name(hfz_new_from_path(("/d/" + std::string(90, 'x') + ".txt").c_str()));
  ASSERT_NE(long_name.f, nullptr);
  EXPECT_EQ(hfz_to_record(long_name.f, &record), HFZ_E_INVALID_INPUT);
}

// Expansion is a separate step for configuration values; setting a path leaves "$" and "~" alone.
TEST(HfzExpand, EnvironmentAndHomeInConfigurationValues) {
  ensure_test_locations();
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  setenv("ZOMT_A", "/alpha", 1);
  unsetenv("ZOMT_NONE");
  std::string home_dir = std::string(home) + (std::string(home).back() == '/' ? "" : "/");
  struct Case {
    const char16_t* path;
    int answer;
    std::u16string result;
  };
  auto wide = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
  // A variable name ends at "/" or ".", and its value is put in as it is, so "a/$ZOMT_A.b" becomes
  // "a//alpha.b" with the double slash kept. Unset variables stay as written. Only "~other"
  // answers 0, and its text is still copied.
  const Case kCases[] = {
      {u"$ZOMT_A/x", 1, u"/alpha/x"},
      {u"$ZOMT_A", 1, u"/alpha"},
      {u"a/$ZOMT_A.b/$ZOMT_A", 1, u"a//alpha.b//alpha"},
      {u"$ZOMT_NONE/x", 1, u"$ZOMT_NONE/x"},
      {u"x/$ZOMT_NONE", 1, u"x/$ZOMT_NONE"},
      {u"$/x", 1, u"$/x"},
      {u"~/cfg", 1, wide(home_dir + "cfg")},
      {u"~", 1, wide(home_dir)},
      {u"~other/cfg", 0, u"~other/cfg"},
      {u"plain", 1, u"plain"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
    wchar16 result[HFZ_PATH_MAX];
    EXPECT_EQ(hfz_expand_path_w(c.path, result, HFZ_PATH_MAX), c.answer);
    EXPECT_EQ(std::u16string(result), c.result);
  }
  // "/alpha/xyz" needs 10 units and a terminator. On failure the buffer holds the start of the
  // unexpanded input, cut to 7 units and terminated.
  wchar16 small[8];
  EXPECT_EQ(hfz_expand_path_w(u"$ZOMT_A/xyz", small, 8), 0);  // does not fit
  EXPECT_EQ(std::u16string(small), u"$ZOMT_A");
  unsetenv("ZOMT_A");
}

// The version handed to the location depends on the path and the mode: a number in the path is
// used as it is, otherwise reading takes the highest version and writing the next free one.
TEST(HfzConstructors, OpeningChoosesTheVersionKind) {
  ensure_test_locations();
  struct Case {
    const char* path;
    const char* mode;
    int version;  // what the location's open was given
  };
  const Case kCases[] = {
      {"tst:d/f.prt.3", "r", 3},  // the named version
      {"tst:d/f.prt", "r", 10},   // the highest
      {"tst:d/f.prt", "w", 20},   // the next free
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    FileHolder f(hfz_fopen(c.path, c.mode));
    ASSERT_NE(f.f, nullptr);
    EXPECT_TRUE(hfz_is_open(f.f));
    // Checks what the location was given, and the next line that the object carries the same
    // number after opening.
    EXPECT_EQ(test_loc_counters().last_open_version, c.version);
    EXPECT_EQ(f->version, c.version);
  }
  EXPECT_EQ(hfz_fopen("tst:d/f.prt", "rx"), nullptr);  // the location refuses
  EXPECT_EQ(hfz_open_path("tst:d/f.prt", "r", 2), nullptr);  // next free needs writing
  EXPECT_EQ(hfz_fopen("/no/streams/here.prt", "r"), nullptr);
  FileHolder w(hfz_fopen_w(u"tst:d/g.asm", "r"));
  ASSERT_NE(w.f, nullptr);
  char items[8] = {};
  // The test stream holds the object's path buffer, "tstd/gasm".
  EXPECT_EQ(hfz_fread(items, 4, 2, w.f), 2u);
  // The path buffer holds the parts without their separators, so neither ":" nor the dot before
  // the extension appears. Two items of 4 bytes use up 8 of its 9 characters.
  EXPECT_EQ(std::string(items, 8), "tstd/gas");
  EXPECT_EQ(hfz_fread(items, 4, 2, w.f), 0u);  // one byte left: no whole item
  // This constructor makes a directory object of the text although it has no slash at the end.
  FileHolder dir(hfz_new_dir_from_path("/a/b"));
  ASSERT_NE(dir.f, nullptr);
  EXPECT_EQ(dir->type, HFZ_TYPE_DIRECTORY);
  EXPECT_EQ(full_path(dir.f), "/a/b/");
  // The copy is an object of its own and is held separately from the original.
  FileHolder dup(hfz_dup(dir.f));
  ASSERT_NE(dup.f, nullptr);
  EXPECT_EQ(full_path(dup.f), "/a/b/");
  EXPECT_EQ(hfz_dup(nullptr), nullptr);
}

// The second argument is the object to be treated as the current directory. Passing the same one
// twice brings out the line that says so.
TEST(HfzDebug, ShowPrintsTheUsedFields) {
  ensure_test_locations();
  FileHolder f(hfz_new_from_path("/d/n.prt.2"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(hfz_dbg_show(f.f, f.f), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("This file represents the Current Directory\n"), std::string::npos);
  EXPECT_NE(out.find("      loc3: /d/\n"), std::string::npos);
  EXPECT_NE(out.find("      name: n\n"), std::string::npos);
  EXPECT_NE(out.find("       ext: prt\n"), std::string::npos);
  EXPECT_NE(out.find("   version:  2\n"), std::string::npos);
  EXPECT_NE(out.find("      type: 2\n"), std::string::npos);
  // Empty parts are left out of the listing, and this path has no host.
  EXPECT_EQ(out.find("loc1"), std::string::npos);
  EXPECT_NE(out.find("End of this file.\n\n"), std::string::npos);
}

}  // namespace
