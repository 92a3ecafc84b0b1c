// Data files under names beyond ASCII: the open, the link's target and the
// copy written back over a compressed original all reach the file the OS
// holds under the name's bytes, in the C locale and in a UTF-8 one.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "basictk/baselib/ziz_text.h"
#include "coretools/lang.h"
#include "fileaccess/hfz.h"
#include "ugc/ugc_buf.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_startup.h"
#include "ugc/ugc_tag.h"
#include "ugc_test_util.h"

using namespace ugctest;

namespace {

std::string command_output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class Locale {
 public:
  explicit Locale(const char* name) : old_(std::setlocale(LC_ALL, nullptr)) {
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~Locale() { std::setlocale(LC_ALL, old_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string old_;
  bool ok_;
};

// The name as a host holding the OS's bytes passes it.
std::u16string wide_name(const std::string& bytes) { return wchar16_from_narrow(bytes); }

TEST(UgcNames, OpenLinkAndCopyBackUnderNonAsciiNames) {
  ugc_startup();
  // "À" is C3 80 in UTF-8, a byte the process's rule widens to U+20AC;
  // the folder holds letters beyond Latin-1.
  const std::string folder = make_run_dir("Zahnr\xC3\xA4" "der-\xE6\xA8\xA1\xE5\x9E\x8B");
  for (const char* locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    Locale l(locale);
    ASSERT_TRUE(l.ok());
    const std::string part = folder + "/Teil \xC3\x80 " + locale + ".ugc";
    const std::string link = folder + "/Verweis " + std::string(locale) + ".ugc";
    const std::string target = "Ziel-\xC3\x80\xE6\xA8\xA1-" + std::string(locale) + ".ugc";

    ugc_file* f = ugc_open_output(wide_name(part).c_str(), 4, 1268, nullptr, nullptr, nullptr);
    ASSERT_NE(f, nullptr);
    const std::string body(20000, 'k');
    ASSERT_EQ(ugc_write_binary_tag_low(f, u"A", body.data(), static_cast<int64_t>(body.size()), 0, 0), 0);
    ASSERT_EQ(ugc_close_write(f), 0);
    const std::string written = read_all(part);
    ASSERT_FALSE(written.empty()) << "the file is under the name's bytes";

    ugc_file* r = ugc_open_input(wide_name(part).c_str(), 4, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    ugc_close(r);

    // A link whose target is a name beside it, relative to the link's folder.
    ugc_file* t = ugc_open_output(wide_name(folder + "/" + target).c_str(), 7, 1268, nullptr, nullptr, nullptr);
    ASSERT_NE(t, nullptr);
    ugc_put_text(t, "1 0\n");
    t->struct_written = 1;
    ASSERT_EQ(ugc_close_write(t), 0);
    ASSERT_EQ(ugc_write_link_file(wide_name(link).c_str(), 7, wide_name(target).c_str()), 0);
    EXPECT_NE(read_all(link).find(target), std::string::npos) << "the target as its bytes";
    r = ugc_open_input(wide_name(link).c_str(), 7, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(r, nullptr) << "the link is followed";
    if (r) ugc_close(r);

    // Compressed, edited in its expanded copy and written back over itself.
    const std::string z = command_output("compress -c < '" + part + "'");
    ASSERT_GT(z.size(), 2u);
    write_all(part, z);
    VykFile* v = hfz_new_from_cpath(wide_name(part).c_str());
    ASSERT_NE(v, nullptr);
    ugc_file* e = ugc_hfz_open_edit(v, 4, 0);
    hfz_free_vyk_file(&v);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->flags & UGC_F_EXPANDED, 0u);
    EXPECT_EQ(ugc_close_edit(e), 1);
    const std::string back = read_all(part);
    ASSERT_GT(back.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(back[0]), 0x1F) << "compressed again, in place";
    EXPECT_EQ(command_output("uncompress -c < '" + part + "'"), written);
  }
}

// A name in the OS's form opens as its bytes; a '|' refuses it only as a
// character, not as the second byte of a double-byte one.
TEST(UgcNames, APathOpensAsItsBytes) {
  ugc_startup();
  const std::string folder = make_run_dir("path-bytes");
  const int old = lang_set_mode(10);  // code page 936: U+4E85 is 81 7C
  const std::u16string trail = wchar16_from_narrow(folder) + u"/Teil-\u4e85.ugc";
  ugc_file* f = ugc_open_output(trail.c_str(), 7, 1268, nullptr, nullptr, nullptr);
  ASSERT_NE(f, nullptr);
  ugc_put_text(f, "1 0\n");
  f->struct_written = 1;
  ASSERT_EQ(ugc_close_write(f), 0);
  const HfzPath path = HfzPath::from_wide(trail.c_str());
  ASSERT_NE(std::string(path.c_str()).find("\x81|"), std::string::npos);
  const std::string bytes = read_all(path.c_str());
  ASSERT_FALSE(bytes.empty()) << "written under the code page's bytes";
  ugc_file* r = ugc_open_input_path(path, 7, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(r, nullptr);
  if (r) ugc_close(r);

  // The same file under a name holding the character.
  const std::string bar = folder + "/Teil|1.ugc";
  write_all(bar, bytes);
  EXPECT_EQ(ugc_open_input_path(HfzPath::from_os(bar), 7, nullptr, nullptr, nullptr, nullptr), nullptr);
  lang_set_mode(old);
}

}  // namespace
