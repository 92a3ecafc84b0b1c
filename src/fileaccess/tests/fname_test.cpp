// The name grammar: splitting and building file names and paths.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fileaccess/fname.h"
#include "fileaccess/ftype.h"
#include "fileaccess/hfz_ospath.h"
#include "fileaccess/tests/hfz_test_util.h"
#include "testsupport/scratch_dir.h"

namespace {

// A null part reads as "(null)", so the tables can tell a part that is absent from one that is
// empty.
std::u16string str(const wchar16* w) { return w ? std::u16string(w) : u"(null)"; }

}  // namespace

TEST(FileNames, OsSplit) {
  struct Case {
    const char16_t* path;
    const char16_t *dir, *name, *ext, *ver;
  };
  // Digits after a last dot or semicolon are the version. If a name with two dots does not end in
  // digits, as in a.tar.gz, it is not split at all and stays whole in the name part. A leading dot
  // belongs to the name and starts no extension.
  const Case kCases[] = {
      {u"C:\\d\\a.prt.12", u"C:\\d\\", u"a", u"prt", u"12"},
      {u"/d/e/a.prt.3", u"/d/e/", u"a", u"prt", u"3"},
      {u"a.prt;2", u"(null)", u"a", u"prt", u"2"},
      {u"a.prt.x", u"(null)", u"a.prt.x", u"(null)", u"(null)"},
      {u"a.tar.gz", u"(null)", u"a.tar.gz", u"(null)", u"(null)"},
      {u".cshrc", u"(null)", u".cshrc", u"(null)", u"(null)"},
      {u"a.prt", u"(null)", u"a", u"prt", u"(null)"},
  };
  for (const Case& c : kCases) {
    // Narrows the path character by character for the trace text, which works because the paths in
    // the table are plain ASCII.
    SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)).c_str());
    const wchar16 *d, *n, *e, *v;
    ASSERT_EQ(parse_os_filename(c.path, &d, &n, &e, &v), 0);
    EXPECT_EQ(str(d), c.dir);
    EXPECT_EQ(str(n), c.name);
    EXPECT_EQ(str(e), c.ext);
    EXPECT_EQ(str(v), c.ver);
  }
  std::u16string longest(261, u'a');
  ReportCapture reports;
  // The length is checked although none of the parts is asked for, so null outputs do not turn the
  // check off.
  EXPECT_EQ(parse_os_filename(longest.c_str(), nullptr, nullptr, nullptr, nullptr), 11);
  EXPECT_TRUE(reports.saw("Filename too long"));
}

TEST(FileNames, ObjectSplitAndWorkspaceNames) {
  const wchar16 *l, *n, *e, *v;
  ASSERT_EQ(parse_filename(u"/d/bolt.prt.3", &l, &n, &e, &v), 0);
  EXPECT_EQ(str(l), u"/d/");
  EXPECT_EQ(str(n), u"bolt");
  EXPECT_EQ(str(e), u"prt");
  EXPECT_EQ(str(v), u"3");
  // A workspace prefix with its two bars takes the place of the directory. The two cannot be
  // combined: the prefix followed by a path is refused below with 11.
  ASSERT_EQ(parse_filename(u"ws1||bolt.prt", &l, &n, &e, &v), 0);
  EXPECT_EQ(str(l), u"ws1||");
  EXPECT_EQ(str(n), u"bolt");
  EXPECT_EQ(str(v), u"(null)");
  {
    ReportCapture reports;
    EXPECT_EQ(parse_filename(u"ws1||/d/bolt.prt", &l, &n, &e, &v), 11);
  }
  // The whole path is short enough here; it is the name part alone, with 70 letters, that breaks
  // its own smaller limit.
  std::u16string long_name = std::u16string(70, u'b') + u".prt";
  ReportCapture reports;
  EXPECT_EQ(parse_filename(long_name.c_str(), &l, &n, &e, &v), 11);
  EXPECT_TRUE(reports.saw("K_FAMILY_NAME_SIZE"));
}

// A name on another host keeps its host in the location, so it cannot be
// taken for a local file of the same name.
TEST(FileNames, OtherHostsKeepTheirLocation) {
  const wchar16 *l, *n, *e, *v;
  ASSERT_EQ(parse_filename(u"/////farhost///d/a.prt", &l, &n, &e, &v), 0);
  ASSERT_NE(l, nullptr);
  EXPECT_NE(std::u16string(l).find(u"farhost"), std::u16string::npos);
}

TEST(FileNames, InstanceSplits) {
  struct Case {
    const char16_t* path;
    int rc;
    const char16_t *generic, *object, *ext, *ver;
  };
  // The generic name stands before the brackets and the object name inside them. A name without
  // brackets is the object itself and has no generic. An unclosed bracket or a second closing one
  // is refused.
  const Case kCases[] = {
      {u"bolt<m10>.prt.3", 0, u"bolt", u"m10", u"prt", u"3"},
      {u"bolt", 0, u"(null)", u"bolt", u"(null)", u"(null)"},
      {u"bolt.prt", 0, u"(null)", u"bolt", u"prt", u"(null)"},
      {u"bolt<m10.prt", 11, u"(null)", u"(null)", u"(null)", u"(null)"},
      {u"bolt<m10>x>.prt", 11, u"(null)", u"(null)", u"(null)", u"(null)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)).c_str());
    const wchar16 *l, *g, *o, *e, *v;
    EXPECT_EQ(split_path_components(c.path, &l, &g, &o, &e, &v), c.rc);
    // After a refusal the parts are not compared, so the "(null)" entries in those rows claim
    // nothing about the outputs.
    if (c.rc != 0) continue;
    EXPECT_EQ(str(g), c.generic);
    EXPECT_EQ(str(o), c.object);
    EXPECT_EQ(str(e), c.ext);
    EXPECT_EQ(str(v), c.ver);
  }
  wchar16 out[HFZ_PATH_MAX];
  // The instance name replaces the generic one, while the directory, extension and version are
  // kept.
  ASSERT_EQ(instance_file_path(u"/d/bolt<m10>.prt.3", out), 0);
  EXPECT_EQ(str(out), u"/d/m10.prt.3");
  // Only brackets in the last component count; those in a directory name do not make an instance.
  EXPECT_EQ(has_instance_brackets(u"/d<x>/bolt.prt"), 0);
  EXPECT_EQ(has_instance_brackets(u"/d/bolt<x>.prt"), 1);
}

TEST(FileNames, Building) {
  wchar16 out[HFZ_PATH_MAX];
  format_object_name(u"bolt", u"m10", 2, out);
  std::u16string expected = u"bolt<m10>.";
  // Builds the upper-case extension from the type table: 'p' is 112, less 32 gives 80, which is
  // 'P'. Characters outside a to z are kept.
  for (const wchar16* p = obj_type_get_extension_w(2); *p; ++p)
    expected += *p >= u'a' && *p <= u'z' ? static_cast<wchar16>(*p - 32) : *p;
  EXPECT_EQ(str(out), expected);
  // An object with the same name as its generic is written once, without brackets. Type -1 adds no
  // extension.
  format_object_name(u"bolt", u"bolt", -1, out);
  EXPECT_EQ(str(out), u"bolt");
  format_object_name(nullptr, u"m10", -1, out);
  EXPECT_EQ(str(out), u"m10");

  // The builders here return 1 on success and 0 on failure, the reverse of the parsers above. A
  // missing delimiter is added and an existing one is not doubled. Version 0 writes no suffix.
  EXPECT_EQ(cat_dir_name_ext(u"/d", -1, u"a", u"prt", 3, out), 1);
  EXPECT_EQ(str(out), u"/d/a.prt.3");
  EXPECT_EQ(cat_dir_name(u"/d/", -1, u"a", 0, out), 1);
  EXPECT_EQ(str(out), u"/d/a");
  // The parts would give 258 characters, a slash and "a.prt", 264 in all, which is refused rather
  // than cut.
  std::u16string big(258, u'x');
  EXPECT_EQ(cat_dir_name_ext(big.c_str(), -1, u"a", u"prt", 0, out), 0);

  {
    ReportCapture reports;
    // With a server the drive letter becomes the share name c$. Compare make_os_path further down,
    // which writes the drive as given.
    EXPECT_EQ(vyk_cat_full_path_name(u"srv", u"c", u"\\data\\", u"part.prt", 0, out), 1);
    EXPECT_EQ(str(out), u"\\\\srv\\c$\\data\\part.prt");
  }
  EXPECT_EQ(vyk_cat_full_path_name(nullptr, nullptr, u"/d/", u"a.prt", 2, out), 1);
  EXPECT_EQ(str(out), u"/d/a.prt.2");
  // A workspace prefix already ends the location, so no slash goes between the bars and the name.
  EXPECT_EQ(vyk_cat_full_path_name_ext(nullptr, nullptr, u"ws||", u"a", u"prt", 0, out), 1);
  EXPECT_EQ(str(out), u"ws||a.prt");

  EXPECT_GT(format_system_id(out), 1);
  EXPECT_EQ(out[0], u'_');
}

TEST(FileNames, DelimitersAndComponents) {
  char p[16] = "abc/";
  // The delimiter is there already, so nothing is added and the answer is 0.
  EXPECT_EQ(add_dir_delim(p, 16, '/', 0), 0);
  char q[8] = "abc";
  {
    ReportCapture reports;
    // The three letters, the slash and the closing zero need 5 bytes, so a limit of 4 is refused.
    // The same call with 8 succeeds.
    EXPECT_EQ(add_dir_delim(q, 4, '/', 0), 0);
    EXPECT_TRUE(reports.saw("max len of 4 exceeded"));
  }
  EXPECT_EQ(add_dir_delim(q, 8, '/', 0), 1);
  EXPECT_STREQ(q, "abc/");
  char root[] = "C:\\";
  // A root keeps its delimiter, because "C:" or an empty string would no longer name the same
  // place.
  EXPECT_EQ(remove_dir_delim(root, 1), 0);
  char slash[] = "/";
  EXPECT_EQ(remove_dir_delim(slash, 1), 0);
  char dir[] = "/a/b/";
  EXPECT_EQ(remove_dir_delim(dir, 1), 1);
  EXPECT_STREQ(dir, "/a/b");

  struct Case {
    const char* path;
    const char* parent;
  };
  // A delimiter at the end is ignored before the last component is cut. The parent loses its own
  // delimiter too, as in "C:", except for the root "\", where nothing else would be left.
  const Case kCases[] = {{"C:\\a\\b\\", "C:\\a"}, {"C:\\a", "C:"}, {"\\a", "\\"}, {"a", ""},
                         {"/x/y", "/x"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    char out[HFZ_PATH_MAX];
    path_parent_dir(c.path, out);
    EXPECT_STREQ(out, c.parent);
  }
  char rel[HFZ_PATH_MAX];
  EXPECT_EQ(path_relative_to("/a/b", "/a/b/c/d", rel), 1);
  EXPECT_STREQ(rel, "c/d");
  // The shared letters must end at a component border: /a/bc begins with /a/b but does not lie
  // below it.
  EXPECT_EQ(path_relative_to("/a/b", "/a/bc", rel), 0);
  EXPECT_EQ(has_invalid_file_chars("a?b"), 1);
  EXPECT_EQ(has_invalid_file_chars("ab"), 0);
  char stripped[HFZ_PATH_MAX];
  // Here a leading dot does start an extension, so .cshrc is removed whole, while
  // parse_os_filename above keeps it as the name.
  strip_extension("/d/.cshrc", stripped);
  EXPECT_STREQ(stripped, "/d/");
  // The version goes together with the extension, and the dot in the directory name is left alone.
  strip_extension("/d.x/a.prt.2", stripped);
  EXPECT_STREQ(stripped, "/d.x/a");
}

TEST(FileNames, PathServices) {
  char out[HFZ_PATH_MAX];
  EXPECT_EQ(make_os_path("srv", "c", "\\data\\", "part", "prt", 0, out), 0);
  EXPECT_STREQ(out, "\\\\srv\\c\\data\\part.prt");
  // Without a server the drive is written with a colon, and the missing delimiter after \data is
  // added.
  EXPECT_EQ(make_os_path(nullptr, "c", "\\data", "part", "prt", 3, out), 0);
  EXPECT_STREQ(out, "c:\\data\\part.prt.3");
  EXPECT_EQ(make_os_path(nullptr, nullptr, "/data/", "part", nullptr, 0, out), 0);
  EXPECT_STREQ(out, "/data/part");
  EXPECT_EQ(make_os_path(nullptr, nullptr, nullptr, "a", nullptr, 0, nullptr), 3);

  struct Case {
    const char16_t* name;
    const char16_t* base;
    int version;
  };
  // In ".5" nothing stands before the dot, so the digits are the name and not a version.
  const Case kCases[] = {
      {u"a.prt.3", u"a.prt", 3}, {u"a.prt;2", u"a.prt", 2}, {u"a.prt", u"a.prt", 0}, {u".5", u".5", 0}};
  for (const Case& c : kCases) {
    wchar16 base[HFZ_PATH_MAX];
    // Starts at -1 so that the 0 of an unversioned name must have been written by the call.
    int v = -1;
    split_version_w(c.name, &v, base);
    EXPECT_EQ(str(base), c.base);
    EXPECT_EQ(v, c.version);
  }
  const char *d, *n, *e, *v;
  // The leading dot belongs to the name, and the next one starts the extension x. As x is not a
  // number, there is no version.
  ASSERT_EQ(split_path_static("C:\\dir\\.cshrc.x", &d, &n, &e, &v), 0);
  EXPECT_STREQ(d, "C:\\dir\\");
  EXPECT_STREQ(n, ".cshrc");
  EXPECT_STREQ(e, "x");
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(media_size_class(6), 5);
  EXPECT_EQ(media_size_class(22), 8);
  EXPECT_EQ(media_size_class(12), -1);
  EXPECT_EQ(media_size_class(3), 3);
  EXPECT_EQ(media_size_class(40), -1);
  HfzDriveInfo info;
  EXPECT_EQ(get_drive_info('c', &info, 1), 4);  // one root, no drives
  HfzDriveInfo* drives = nullptr;
  EXPECT_EQ(list_drives(&drives), 0);
  int count = 0;
  const int* list = nullptr;
  EXPECT_EQ(picture_type_list(1, &list, &count), 0);
  EXPECT_EQ(count, 13);
  // The same type is in list 0 and not in list 1, so the list number must be respected. An unknown
  // list number gives 100.
  EXPECT_EQ(picture_type_in_list(0, 580), 1);
  EXPECT_EQ(picture_type_in_list(1, 580), 0);
  EXPECT_EQ(picture_type_list(7, &list, &count), 100);
}

TEST(FileNames, CopyToAFolderKeepsTheNameInsideIt) {
  const testsupport::ScratchDir scratch("hfzcopy");
  const char* dir = scratch.path().c_str();
  const std::string source = std::string(dir) + "/source.bin";
  FILE* f = std::fopen(source.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("payload", f);
  std::fclose(f);
  std::u16string wsource(source.begin(), source.end()), wdir(dir, dir + std::strlen(dir));
  struct Case {
    const char16_t* name;
    int code;
  };
  // The name must be a single component. Empty names, the dot entries and names holding either
  // kind of slash are refused, so the copy cannot land outside the folder.
  const Case kCases[] = {
      {u"copy.prt", 0},     {u"copy.prt", 0},  // a second copy replaces the first
      {u"", HFZ_E_INVALID_INPUT},         {u".", HFZ_E_INVALID_INPUT},
      {u"..", HFZ_E_INVALID_INPUT},       {u"../escape.prt", HFZ_E_INVALID_INPUT},
      {u"sub/x.prt", HFZ_E_INVALID_INPUT}, {u"a\\b.prt", HFZ_E_INVALID_INPUT},
  };
  for (const Case& c : kCases) {
    const std::u16string name = c.name;
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    // Starts with a mark so that the check for an empty string shows that a refused call clears
    // the output.
    wchar16 out[HFZ_PATH_MAX] = {u'?'};
    EXPECT_EQ(hfz_copy_file_to_dir(wsource.c_str(), c.name, wdir.c_str(), out), c.code);
    if (c.code == 0) {
      EXPECT_EQ(str(out), wdir + u"/" + c.name);
    } else {
      EXPECT_EQ(out[0], 0);
    }
  }
  FILE* copy = std::fopen((std::string(dir) + "/copy.prt").c_str(), "rb");
  ASSERT_NE(copy, nullptr);
  // The buffer is zeroed and larger than the file, so the 7 bytes read are followed by a zero and
  // can be compared as a string.
  char text[16] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, copy), 7u);
  std::fclose(copy);
  EXPECT_STREQ(text, "payload");
  wchar16 out[HFZ_PATH_MAX];
  const std::u16string missing = wdir + u"/absent.bin";
  // A source that is not there has its own code, apart from the one for bad arguments, so callers
  // can tell the two cases apart.
  EXPECT_EQ(hfz_copy_file_to_dir(missing.c_str(), u"x.prt", wdir.c_str(), out), HFZ_E_CANT_OPEN);
  EXPECT_EQ(hfz_copy_file_to_dir(nullptr, u"x.prt", wdir.c_str(), out), HFZ_E_INVALID_INPUT);
  EXPECT_EQ(hfz_copy_file_to_dir(wsource.c_str(), u"x.prt", wdir.c_str(), nullptr), HFZ_E_INVALID_INPUT);
}
