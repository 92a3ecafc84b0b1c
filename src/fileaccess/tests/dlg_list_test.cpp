// Dialog entry lists: directory listings with navigation items and type
// filters, merges of instance names, lists from menu files and from other
// lists, and dir_entry records.
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/wstr.h"
#include "fileaccess/dlg_list.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/tests/hfz_std_test_util.h"
#include "basictk/baselib/wchar16.h"
#include "basictk/bind/vyk_bind.h"

namespace {

std::u16string W(const std::string& s) { return wchar16_from_narrow(s.c_str()); }
// A null name becomes a text, so a missing item shows up as a failed comparison instead of a
// crash.
std::string N(const wchar16* w) { return w ? wchar16_to_narrow(w) : "(null)"; }

// Reads exactly count items. The terminator that follows them is checked on its own where it
// matters.
std::vector<std::string> names(const menu_list& l) {
  std::vector<std::string> out;
  for (int i = 0; i < l.count; ++i) out.push_back(N(l.names[i]));
  return out;
}

VykFile* dir_object(const std::string& path) {
  VykFile* d = hfz_new_dir_from_path(path.c_str());
  if (d) d->type = HFZ_TYPE_DIRECTORY;
  return d;
}

// The destructor frees the list even when an ASSERT leaves the test early. The zeroed start also
// lets a list that was never filled be freed. Do not copy a List: both copies would free the same
// arrays.
struct List {
  menu_list l{};
  ~List() { menu_list_free(&l); }
};

// The data-file type probe of these tests: the file's first byte as a digit.
int probe_first_digit(VykFile* f, int* type) {
  char path[HFZ_PATH_MAX];
  hfz_get_path(f, path);
  std::string text = read_file(path);
  // Returning 0 leaves *type unset, which tells the caller that the probe has no answer. A type
  // filter then keeps the file, as c.prt shows below.
  if (text.empty() || text[0] < '0' || text[0] > '9') return 0;
  *type = text[0] - '0';
  return 1;
}

}  // namespace

TEST(MenuListInit, TitlesAreCutWithABlank) {
  struct Case {
    const char* title;
    const char* stored;
  } kCases[] = {{"ABCDEFGHIJKLMNOP", "ABCDEFGHIJK "}, {"", ""}, {"short", "short "}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.title);
    List list;
    int wanted = 2;
    EXPECT_EQ(menu_list_init(&list.l, c.title, nullptr, &wanted, 3, 1), 1);
    EXPECT_EQ(N(list.l.title), c.stored);
    // The row count is the 2 wanted items plus the 3 extra rows passed in, so index 4 below is the
    // last row.
    EXPECT_EQ(XAR_COUNT(&list.l.names), 5);
    EXPECT_EQ(list.l.object_types[4], -1);
    // The start value -2 means that no data type was found; it is seen again below for a file
    // whose probe fails.
    EXPECT_EQ(list.l.data_types[0], -2);
  }
  List dummy;
  menu_list_init(&dummy.l, nullptr, nullptr, nullptr, 0, 0);
  EXPECT_EQ(N(dummy.l.title), "dummy ");
  // With the last argument 0 the array of object types is not made at all, so callers have to
  // check it for null.
  EXPECT_EQ(dummy.l.object_types, nullptr);
}

TEST(MenuListDirectory, NavigationItemsTrailAndDirectories) {
  TempDir dir;
  mkdir((dir / "sub").c_str(), 0700);
  write_file(dir / "a.prt", "");
  write_file(dir / "trail.txt", "");
  VykFile* d = dir_object(dir.path());
  file_dialog_state state{nullptr, d, 0, nullptr, nullptr};
  int mode = 0;
  struct Case {
    const char* pattern;
    std::vector<std::string> items;
  };
  // The pattern "Select Dir" asks for directories only and puts the item HERE in front. With "*"
  // the files come before the directories. The file trail.txt is in neither list.
  const Case kCases[] = {
      {"Select Dir", {"HERE", "sub"}},
      {"*", {"a.prt", "sub"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pattern);
    List list;
    int n = file_dialog_list(&state, nullptr, 0, &list.l, nullptr, 0, W(c.pattern).c_str(), &mode,
                             nullptr);
    EXPECT_EQ(n, static_cast<int>(c.items.size()));
    EXPECT_EQ(names(list.l), c.items);
    // The slot after the last item must exist: the name there is an empty string, while the label
    // is null.
    EXPECT_EQ(N(list.l.names[n]), "");  // the terminator
    EXPECT_EQ(list.l.labels[n], nullptr);
    for (int i = 0; i < n; ++i)
      if (N(list.l.names[i]) == "sub" || N(list.l.names[i]) == "HERE") {
        EXPECT_EQ(list.l.object_types[i], HFZ_TYPE_DIRECTORY);
      }
  }
  // With the always-UP flag the parent comes first and owns its object.
  state.always_up = 1;
  List up;
  file_dialog_list_files(&state, nullptr, 0, &up.l, nullptr, 0, u"*", &mode, nullptr);
  ASSERT_GE(up.l.count, 1);
  EXPECT_EQ(N(up.l.names[0]), "UP..");
  ASSERT_NE(up.l.files[0], nullptr);
  char parent[HFZ_PATH_MAX];
  hfz_get_path(up.l.files[0], parent);
  // The search for the slash starts at size - 2 to step over the final one. For "/tmp/ab/", of
  // length 8, it starts at index 6 and finds the slash at 4, so the first 5 characters, "/tmp/",
  // are the parent.
  std::string expect = dir.path().substr(0, dir.path().rfind('/', dir.path().size() - 2) + 1);
  EXPECT_EQ(std::string(parent), expect);
  hfz_free_vyk_file(&d);

  TempDir only_trail;
  write_file(only_trail / "trail.txt", "");
  VykFile* t = dir_object(only_trail.path());
  List empty;
  // The trail file is the only entry and is left out, so the directory counts as empty.
  EXPECT_EQ(menu_list_from_directory(t, nullptr, 0, 0, nullptr, 0, &empty.l, nullptr, 1, u"*",
                                     &mode, nullptr, 2),
            0);
  hfz_free_vyk_file(&t);
}

TEST(MenuListDirectory, TypeFilterRowsUseTheProbe) {
  // The filter rows reach the probe by this name, so it must be bound before the lists are built.
  vyk_bind_as("ugc_probe_hfz_type", &probe_first_digit);
  TempDir dir;
  write_file(dir / "a.prt", "7");
  write_file(dir / "b.prt", "3");
  write_file(dir / "c.prt", "x");  // the probe fails: kept
  VykFile* probe = hfz_new_from_path((dir / "a.prt").c_str());
  // The type number is taken from a real object, so the filter rows match however the types are
  // numbered.
  int prt = probe->type;
  hfz_free_vyk_file(&probe);
  const int32_t seven[] = {7};
  // A row applies to files of its own type and looks for the probed number in its list. For {7},
  // REFUSE drops a.prt and keeps b.prt, whose number is 3; ACCEPT does the reverse.
  const ugc_type_filter refuse[] = {{prt, UGC_FILTER_REFUSE, 1, seven}};
  const ugc_type_filter accept[] = {{prt, UGC_FILTER_ACCEPT, 1, seven}};
  VykFile* d = dir_object(dir.path());
  int mode = 0;
  List r;
  menu_list_from_directory(d, nullptr, 0, 0, refuse, 1, &r.l, nullptr, 0, u"*", &mode, nullptr, 2);
  EXPECT_EQ(names(r.l), (std::vector<std::string>{"b.prt", "c.prt"}));
  // The probed number is kept with the item: b.prt holds 3. For c.prt the probe failed and the
  // start value -2 remains.
  EXPECT_EQ(r.l.data_types[0], 3);
  EXPECT_EQ(r.l.data_types[1], -2);
  List a;
  menu_list_from_directory(d, nullptr, 0, 0, accept, 1, &a.l, nullptr, 0, u"*", &mode, nullptr, 2);
  EXPECT_EQ(names(a.l), (std::vector<std::string>{"a.prt", "c.prt"}));
  hfz_free_vyk_file(&d);
}

TEST(MergeNameList, FoundNamesJoinInNameOrder) {
  List list;
  // Two items plus three extra rows give room for the five names that the merge ends with.
  int wanted = 2;
  menu_list_init(&list.l, "t", nullptr, &wanted, 3, 1);
  menu_list_append(&list.l, u"a", nullptr, nullptr, 1);
  menu_list_append(&list.l, u"c", nullptr, nullptr, 1);
  // Marks the first item with its own type, to see that the merge moves each item's data along
  // with its name.
  list.l.object_types[0] = 11;
  // The found names are fixed-width, zero-filled rows in no order, and one of them, "c", is
  // already in the list.
  const wchar16 found[3][MENU_INSTANCE_NAME] = {{u'd'}, {u'b'}, {u'c'}};
  // The count is passed by the address of the list's own field, so the merge updates the list
  // directly. Equal names are not joined: 2 old and 3 found names give 5.
  merge_name_list("/x/", -1, &list.l.count, found, 3, &list.l);
  EXPECT_EQ(names(list.l), (std::vector<std::string>{"a", "b", "c", "c", "d"}));
  EXPECT_EQ(list.l.object_types[0], 11);  // old items keep their types
  EXPECT_EQ(list.l.files[2], nullptr);     // the old "c" comes before the found one
  ASSERT_NE(list.l.files[3], nullptr);
  EXPECT_TRUE(hfz_is_instance_name(list.l.files[3]));
  EXPECT_EQ(N(list.l.title), "t ");

  List empty;
  int none = 0;
  menu_list_init(&empty.l, nullptr, nullptr, &none, 3, 1);
  // Only the first two found names are offered, and with nothing to merge into they are taken as
  // they come.
  merge_name_list("/x/", -1, &empty.l.count, found, 2, &empty.l);
  EXPECT_EQ(names(empty.l), (std::vector<std::string>{"d", "b"}));  // order found
}

TEST(MenuListMenuFile, MenuEntriesMatchTheListing) {
  TempDir top;
  std::string dir = top / "lib";
  mkdir(dir.c_str(), 0700);
  write_file(dir + "/Gears.prt", "");
  write_file(dir + "/bolt.prt", "");
  write_file(dir + "/boss.prt", "");
  // An entry is a name line, a description and a closing "#"; the first one gives the title. A
  // leading slash asks for a whole name, so /GEARS.PRT takes the spelling Gears.prt. Without a
  // slash, BO fits any name that begins with it. Each match uses up a file: bolt and boss serve
  // two BO entries, and the third finds none left.
  write_file(dir + "/index.mnu",
             "% the library menu\n"
             "Library\nParts library\n#\n"
             "/GEARS.PRT\nThe gears\n#\n"
             "BO\nFirst BO name\n#\n"
             "BO\nSecond BO name\n#\n"
             "BO\nNo name left\n#\n"
             "MISSING\nNot in the directory\n#\n");
  VykFile* d = dir_object(dir + "/");
  VykFile* t = dir_object(top.path());
  // With the first directory set, UP.. appears although the always-UP flag is 0. In the navigation
  // test above that field is null and the flag is needed.
  file_dialog_state state{t, d, 0, nullptr, nullptr};
  List list;
  int n = menu_list_from_menu_file(&state, &list.l, 0, comp_d_name, nullptr, nullptr);
  EXPECT_EQ(names(list.l), (std::vector<std::string>{"UP..", "Gears.prt", "BO", "BO"}));
  ASSERT_EQ(n, 4);
  EXPECT_EQ(N(list.l.title), "LIBRARY");
  // Item 0 is UP.., so the descriptions of the menu entries begin at index 1.
  EXPECT_EQ(N(list.l.description_ptrs[1]), "The gears");
  EXPECT_EQ(N(list.l.description_ptrs[3]), "Second BO name");
  EXPECT_EQ(list.l.description_ptrs[4], nullptr);
  // This list ends with a null name, unlike the directory listing, which ends with an empty
  // string.
  EXPECT_EQ(list.l.names[4], nullptr);
  ASSERT_NE(list.l.files[1], nullptr);
  hfz_free_vyk_file(&d);
  hfz_free_vyk_file(&t);
}

TEST(MenuListFromList, CopiesNamesAndDescriptions) {
  List source;
  int wanted = 2;
  menu_list_init(&source.l, "src", nullptr, &wanted, 1, 0);
  // A name of 40 characters is longer than an item can hold and comes out cut to 31.
  std::string long_name(40, 'n');
  menu_list_append(&source.l, W(long_name).c_str(), nullptr, nullptr, 1);
  menu_list_append(&source.l, u"second", nullptr, nullptr, 1);
  List copy;
  // The title "fallback" is not used, because the source list has a title of its own.
  EXPECT_EQ(menu_list_from_list(u"fallback", &source.l, &copy.l, 0), 2);
  EXPECT_EQ(names(copy.l), (std::vector<std::string>{std::string(31, 'n'), "second"}));
  EXPECT_EQ(N(copy.l.title), "src  ");  // the source's title, cut again with a blank
  List none;
  // A missing source gives -1, which is distinct from the count 0 of an empty list.
  EXPECT_EQ(menu_list_from_list(u"t", nullptr, &none.l, 0), -1);
}

TEST(DialogHelpers, PointersPatternsAndListingMatches) {
  int x = 0;
  // The answers follow the order of a compare function: a null on the left sorts first, a null on
  // the right sorts last, and two nulls are equal.
  EXPECT_EQ(check_pointers(nullptr, &x), -1);
  EXPECT_EQ(check_pointers(&x, nullptr), 1);
  EXPECT_EQ(check_pointers(nullptr, nullptr), 0);
  const wchar16* a = u"abc";
  const wchar16* b = u"abd";
  // The function takes pointers to the name pointers, as qsort hands them to its compare function.
  EXPECT_LT(name_pointer_compare(&a, &b), 0);
  // The list is split at commas, one fitting pattern is enough and case is ignored. A null list
  // lets each name through.
  EXPECT_EQ(name_matches_pattern_list(u"PART.PRT", u"*.prt,*.asm"), 1);
  EXPECT_EQ(name_matches_pattern_list(u"PART.DRW", u"*.prt,*.asm"), 0);
  EXPECT_EQ(name_matches_pattern_list(u"x", nullptr), 1);

  vyk_dirent_release_all();
  vyk_dirent* listing[] = {vyk_dirent_new("Gear"), vyk_dirent_new("bolt")};
  // The name must be in a writable buffer, because an exact match rewrites it with the spelling
  // found in the listing.
  wchar16 exact[80];
  wstr_copy(exact, u"/GEAR");
  EXPECT_EQ(menu_name_matches_listing(exact, listing, 2), 1);
  EXPECT_EQ(N(exact), "/Gear");
  wchar16 prefix[80];
  wstr_copy(prefix, u"BO");
  EXPECT_EQ(menu_name_matches_listing(prefix, listing, 2), 1);
  wstr_copy(prefix, u"/BO");
  EXPECT_EQ(menu_name_matches_listing(prefix, listing, 2), 0);
  // The call returns the previous setting, so the second one both checks the first and turns the
  // search off again.
  EXPECT_EQ(instance_search_enable(1), 0);
  EXPECT_EQ(instance_search_enable(0), 1);
}

TEST(DirEntry, PackUnpackPathsAndVersions) {
  TempDir dir;
  write_file(dir / "w.prt.3", "");
  dir_entry* e = dir_entry_make_from_parts(W(dir.path()).c_str(), W(dir.path()).c_str(), u"w",
                                           u"prt");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(N(dir_entry_name_ext(e)), "w.prt");
  EXPECT_EQ(N(dir_entry_base_name(e)), "w");
  EXPECT_EQ(N(dir_entry_extension(e)), "prt");
  EXPECT_EQ(dir_entry_has_item_location(e), 1);
  EXPECT_EQ(dir_entry_set_version(e, 3), 1);
  EXPECT_EQ(dir_entry_version(e), 3);

  // Success is 0 here, while dir_entry_pack below answers 1. Unpacking fills the name, location
  // and version fields from the packed entry.
  EXPECT_EQ(dir_entry_unpack(e), 0);
  EXPECT_EQ(e->version, 3);
  EXPECT_EQ(N(e->name), "w.prt");
  EXPECT_EQ(N(e->location), dir.path());
  EXPECT_EQ(dir_entry_pack(e), 1);
  // Packing clears the separate name field. The version must still be readable through its
  // accessor, which works on the packed form.
  EXPECT_EQ(e->name, nullptr);
  EXPECT_EQ(dir_entry_version(e), 3);
  wchar16 full[HFZ_PATH_MAX];
  EXPECT_EQ(dir_entry_full_path(e, full), 1);
  EXPECT_EQ(N(full), dir / "w.prt.3");

  dir_entry* same = nullptr;
  EXPECT_EQ(dir_entry_set_path(&same, W(dir / "w.prt.3").c_str()), 1);
  // One entry was built from parts and the other from a full path. Both name w.prt.3, so they are
  // equal.
  EXPECT_EQ(dir_entry_equal(e, same), 1);
  EXPECT_EQ(dir_entry_equal(e, nullptr), 0);
  dir_entry* copy = nullptr;
  EXPECT_EQ(dir_entry_copy_files(e, &copy), 1);
  EXPECT_EQ(dir_entry_equal(copy, e), 1);

  char resolved[HFZ_PATH_MAX];
  // This entry has no directory and no version. Resolving it takes the directory passed in and
  // finds version 3 on disk.
  dir_entry* bare = dir_entry_make(nullptr, u"w.prt", nullptr);
  EXPECT_EQ(dir_entry_resolve_path(bare, W(dir.path()).c_str(), 1, resolved), 1);
  EXPECT_EQ(std::string(resolved), dir / "w.prt.3");

  // The name is given without a version, and the file w.prt.3 is enough for it to exist. A missing
  // directory, a relative one or null arguments all give 0.
  EXPECT_EQ(dir_entry_check_exists(W(dir.path()).c_str(), u"w.prt", e), 1);
  EXPECT_EQ(dir_entry_check_exists(W(dir / "nope/").c_str(), u"w.prt", e), 0);
  EXPECT_EQ(dir_entry_check_exists(u"../x", u"w.prt", e), 0);
  EXPECT_EQ(dir_entry_check_exists(nullptr, nullptr, e), 0);

  EXPECT_EQ(dir_entry_version(nullptr), DIR_ENTRY_NO_ITEM);
  EXPECT_EQ(dir_entry_free(&e), 1);
  EXPECT_EQ(e, nullptr);
  // The array holds the entry pointers themselves. Freeing it below also ends the entries, so
  // same, copy and bare are not freed one by one and must not be used afterwards.
  dir_entry** array = static_cast<dir_entry**>(xar_alloc(0, sizeof(dir_entry*), 4));
  XAR_APPEND(&array, 1, &same);
  XAR_APPEND(&array, 1, &copy);
  XAR_APPEND(&array, 1, &bare);
  EXPECT_EQ(dir_entry_array_free(&array), 1);
  EXPECT_EQ(array, nullptr);
}

TEST(DirEntry, RerootMovesItemsBelowANewContext) {
  TempDir dir;
  mkdir((dir / "sub").c_str(), 0700);
  write_file(dir / "sub/m.prt", "");
  dir_entry* below = nullptr;
  dir_entry_set_path(&below, W(dir / "sub/m.prt").c_str());
  dir_entry* elsewhere = nullptr;
  dir_entry_set_path(&elsewhere, u"/somewhere/else.prt");
  dir_entry* entries[] = {below, elsewhere};
  // The item below the new context becomes relative to it: sub/m.prt. The one outside cannot be
  // expressed that way and keeps its full path.
  EXPECT_EQ(dir_entry_array_reroot(entries, dir.path().c_str(), 2), 1);
  char item[HFZ_PATH_MAX] = "";
  hfz_get_path(below->item, item);
  EXPECT_EQ(std::string(item), "sub/m.prt");
  char resolved[HFZ_PATH_MAX];
  // No directory is passed in, so the entry has to supply its new context itself. The file found
  // must be the same one as before the move.
  EXPECT_EQ(dir_entry_resolve_path(below, nullptr, 0, resolved), 1);
  EXPECT_EQ(std::string(resolved), dir / "sub/m.prt");
  hfz_get_path(elsewhere->item, item);
  EXPECT_EQ(std::string(item), "/somewhere/else.prt");
  // A count of 0 is a valid request with nothing to do, while a negative count is refused.
  EXPECT_EQ(dir_entry_array_reroot(entries, dir.path().c_str(), 0), 1);
  EXPECT_EQ(dir_entry_array_reroot(entries, dir.path().c_str(), -1), 0);
  dir_entry_free(&below);
  dir_entry_free(&elsewhere);
}
