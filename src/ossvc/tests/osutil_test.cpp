#include "ossvc/osutil.h"
#include "testsupport/scratch_dir.h"

#include <gtest/gtest.h>
#include <gcrypt.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

TEST(RcpToUnc, HostDrivePathsBecomeNetworkPaths) {
  struct Case {
    const char* path;
    const char* want;
    bool same_pointer;  // no translation: the argument itself
  };
  const Case kCases[] = {
      {"host:C:dir\\file", "\\\\host\\C$\\dir\\file", false},
      {"host:c:\\dir", "\\\\host\\c$\\dir", false},
      {"plain\\path", "plain\\path", true},
      {"host:path", "host:path", true},
      {"C:\\models\\a", "C:\\models\\a", false},
      {"host:CD:x", "host:CD:x", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    const char* r = rcp_to_unc(c.path);
    EXPECT_STREQ(r, c.want);
    EXPECT_EQ(r == c.path, c.same_pointer);
  }
  // A translation longer than the buffer is refused with a cut copy.
  std::string longpath = "h:C:" + std::string(2000, 'x');
  const char* r = rcp_to_unc(longpath.c_str());
  EXPECT_EQ(std::strlen(r), size_t(RCP_UNC_SIZE - 1));
  EXPECT_EQ(std::string(r, 4), "h:C:");
}

TEST(SmallUtilities, Table) {
  EXPECT_EQ(os_lowest_bit(12), 3);
  EXPECT_EQ(os_lowest_bit(1), 1);
  EXPECT_EQ(os_lowest_bit(0x80000000u), 32);
  EXPECT_EQ(os_lowest_bit(0), 0);
  EXPECT_EQ(os_round(-1.7), -1.0);
  EXPECT_EQ(os_round(2.5), 3.0);
  EXPECT_EQ(os_round(2.4), 2.0);
  const double c1[3] = {1.0, 0.5, 0.0};
  EXPECT_EQ(os_pack_rgb(c1), 0xFF8000);
  const double c2[3] = {0.0, 0.0, 1.0};
  EXPECT_EQ(os_pack_rgb(c2), 0x0000FF);
  int a = 5, b = 6;
  os_clear_pair(&a, nullptr);
  EXPECT_EQ(a, 0);
  os_clear_pair(nullptr, &b);
  EXPECT_EQ(b, 0);
  char buf[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(mem_zero(buf, 2), buf);
  EXPECT_EQ(buf[0] | buf[1], 0);
  EXPECT_EQ(buf[2], 'c');
  char dst[3] = {};
  EXPECT_EQ(mem_copy("xy", dst, 3), dst);
  EXPECT_STREQ(dst, "xy");
  EXPECT_EQ(os_stricmp("ABC", "abc"), 0);
  EXPECT_LT(os_stricmp("abc", "abd"), 0);
  EXPECT_STREQ(os_empty_text(), "");
  EXPECT_EQ(os_stub_true() + os_stub_one() + os_stub_minus_one() + os_stub_zero(7), 1);
  EXPECT_EQ(is_bad_japanese_server() + dummy_putxyres(nullptr, nullptr, nullptr, nullptr) +
                dummy_getpid() + dummy_getpid_2(),
            0);
  EXPECT_GT(os_process_id(), 0);
}

class ReleaseNumber : public ::testing::Test {
 protected:
  std::string write(const std::string& content) {
    std::string name = scratch_.at("relnum_XXXXXX.txt");
    int fd = mkstemps(name.data(), 4);
    EXPECT_GE(fd, 0);
    FILE* f = fdopen(fd, "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    paths_.push_back(name);
    return name;
  }
  testsupport::ScratchDir scratch_{"relnum"};
  std::vector<std::string> paths_;
};

TEST_F(ReleaseNumber, MarkerAnywhereInTheFile) {
  struct Case {
    const char* name;
    std::string content;
    double want;
  };
  const Case kCases[] = {
      {"at start", "QOR/*RLSE19.1 rest", 19.1},
      {"no marker", std::string(10000, 'x'), 17.0},
      {"across the window", std::string(4090, 'y') + "QOR/*RLSE23.5xx", 23.5},
      {"digits cut by window", std::string(4096 - 11, 'z') + "QOR/*RLSE24.25zz", 24.25},
      {"far in", std::string(20000, 'Q') + "QOR/*RLSE8.0", 8.0},
      {"marker at end", std::string(100, 'a') + "QOR/*RLSE", 0.0},
      {"empty", "", 17.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(os_file_release_number(write(c.content).c_str()), c.want);
  }
  EXPECT_EQ(os_file_release_number("/nonexistent/zom/file"), 0.0);
}

std::string unscramble(const std::string& hex, const char* key) {
  gcry_cipher_hd_t h;
  EXPECT_EQ(gcry_cipher_open(&h, GCRY_CIPHER_DES, GCRY_CIPHER_MODE_ECB, 0), 0u);
  gcry_cipher_setkey(h, key, 8);
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
  std::string plain(bytes.size(), 0);
  gcry_cipher_decrypt(h, plain.data(), plain.size(), bytes.data(), bytes.size());
  gcry_cipher_close(h);
  return plain;
}

TEST(ScramblePassword, BlocksOfEightAsHex) {
  struct Case {
    const char* text;
    size_t hex_len;
    const char* plain;  // blank-filled
  };
  const Case kCases[] = {
      {"", 0, ""},
      {"abc", 16, "abc     "},
      {"exactly8", 16, "exactly8"},
      {"ninechars", 32, "ninechars       "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    char out[80];
    os_scramble_password(c.text, out);
    EXPECT_EQ(std::strlen(out), c.hex_len);
    EXPECT_EQ(std::string(out).find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(unscramble(out, os_scramble_key()), c.plain);
  }
  // The key is a setting: another key gives another scramble.
  char first[40], second[40];
  os_scramble_password("secret", first);
  std::string old = os_scramble_key();
  EXPECT_EQ(os_scramble_key_set("short"), 0);
  ASSERT_EQ(os_scramble_key_set("OtherKey"), 1);
  os_scramble_password("secret", second);
  EXPECT_STRNE(first, second);
  EXPECT_EQ(unscramble(second, "OtherKey"), "secret  ");
  os_scramble_key_set(old.c_str());
}

}  // namespace
