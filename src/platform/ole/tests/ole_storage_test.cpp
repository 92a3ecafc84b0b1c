// Compound files: our writer against our reader and against Python's
// olefile, damaged bytes, and storages over files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/ole/ole.h"
#include "platform/ole/ole_cfb.h"
#include "testsupport/scratch_dir.h"

namespace {

// Checks compound files by taking known content through a writer and comparing what a reader gets
// back. The Cfb tests work in memory, where cfb_write turns a CfbEntry tree into bytes and
// cfb_read turns bytes into a tree; the Storage tests reach the same format through IStorage and
// IStream over a scratch file. Longer contents come from pattern(), so the expected bytes can be
// rebuilt from a length and a seed. The olefile tests run a small script in a child process and
// compare its printed listing with one built here, and they skip when the module cannot be
// imported.
constexpr GUID kClass = com_guid("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");

CfbEntry stream(const std::u16string& name, std::string data) {
  CfbEntry e;
  e.name = name;
  e.type = CfbEntry::kStream;
  e.data = std::move(data);
  return e;
}

// Byte i is i * 131 + seed, cut to eight bits: seed 1 gives 1, 132, 7 and so on. Two streams with
// different seeds differ at each position, so a mix-up between them shows.
std::string pattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + static_cast<size_t>(seed)) & 0xFF);
  return s;
}

// A tree with small (mini stream) and large streams, an empty one and a
// nested storage with a class of its own.
CfbEntry sample_tree() {
  CfbEntry root;
  root.type = CfbEntry::kRoot;
  root.clsid = kClass;
  root.children.push_back(stream(u"Contents", pattern(100, 1)));
  root.children.push_back(stream(u"\u0001Ole", pattern(20, 2)));
  // 70000 bytes take 137 sectors of 512. One allocation sector holds 128 entries, so this stream
  // alone forces a second one.
  root.children.push_back(stream(u"Big", pattern(70000, 3)));
  root.children.push_back(stream(u"Empty", ""));
  // No type is set here: the tree relies on a new CfbEntry being a storage.
  CfbEntry sub;
  sub.name = u"Sheets";
  sub.clsid = com_guid("{11111111-2222-3333-4444-555555555555}");
  // Sizes run from 4096 to 4104. The format keeps streams below 4096 bytes in the mini stream, so
  // 4096 is the first size in ordinary sectors; it fills exactly eight, and 4097 needs a ninth for
  // one byte.
  for (int i = 0; i < 9; ++i) sub.children.push_back(stream(u"S" + std::u16string(1, u'0' + i), pattern(4096 + i, i)));
  root.children.push_back(std::move(sub));
  return root;
}

// Children are matched by name, so the reader may return them in another order. Equal counts plus
// a partner for each child of a leave no room for extra ones in b. A failed ASSERT leaves only the
// current level of the recursion.
void expect_same(const CfbEntry& a, const CfbEntry& b) {
  EXPECT_TRUE(a.clsid == b.clsid);
  EXPECT_EQ(a.data, b.data);
  ASSERT_EQ(a.children.size(), b.children.size());
  for (const CfbEntry& c : a.children) {
    // child() cannot be called on a const entry; the result is only read.
    const CfbEntry* other = const_cast<CfbEntry&>(b).child(c.name);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->type, c.type);
    expect_same(c, *other);
  }
}

std::string temp_path(const char* tag) {
  // mkstemp replaces the six X characters in place and creates the file, so the name stays taken
  // until the caller unlinks it.
  std::string p = testsupport::process_scratch_dir().at(std::string("ole_") + tag + "_XXXXXX");
  const int fd = mkstemp(p.data());
  close(fd);
  return p;
}

// Debian's interpreter, which python3-olefile installs into; empty when
// the oracle is missing.
std::string olefile_python() {
  const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  // A missing interpreter and a missing module both end in a nonzero status, so one check covers
  // both.
  if (std::system((python + " -c 'import olefile' 2>/dev/null").c_str()) != 0) return {};
  return python;
}

// What olefile reads of a file: the root class, each stream (sorted, with
// its size and digest) and each storage's class; "failed" when it refuses.
std::string olefile_listing(const std::string& python, const std::string& path) {
  const std::string script = path + ".py";
  {
    // The block closes the script, and so flushes it, before Python is started on it.
    std::ofstream s(script);
    // With this defect level olefile raises an error on incorrect structures that it would
    // otherwise read past, so a sloppy file fails and is not quietly accepted.
    s << "import olefile, sys, hashlib\n"
         "o = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)\n"
         "print('root', o.root.clsid)\n"
         "for e in sorted(o.listdir(streams=True, storages=False)):\n"
         "    d = o.openstream(e).read()\n"
         "    print('/'.join(e).replace('\\x01', '^A'), len(d), hashlib.md5(d).hexdigest())\n"
         "for e in sorted(o.listdir(streams=False, storages=True)):\n"
         "    print('/'.join(e), o.getclsid(e))\n";
  }
  // Error output is joined to the listing, so a Python traceback appears in the test's failure
  // message.
  FILE* p = popen((python + " " + script + " " + path + " 2>&1").c_str(), "r");
  std::string out;
  if (p) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    // pclose waits for the script and gives its status. The prefix keeps partial output of a
    // failed run from matching an expected listing.
    if (pclose(p) != 0) out = "failed: " + out;
  }
  unlink(script.c_str());
  return out;
}

// Takes the digest from the md5sum tool, which prints 32 hex digits before the file name. If the
// tool gives nothing the result is empty and matches no digest.
std::string md5(const std::string& d) {
  const std::string f = temp_path("md5");
  // The temporary stream is destroyed at the end of this statement, so the bytes are in the file
  // before md5sum reads it.
  std::ofstream(f, std::ios::binary).write(d.data(), static_cast<std::streamsize>(d.size()));
  FILE* q = popen(("md5sum " + f).c_str(), "r");
  char line[128] = {};
  if (q) {
    if (!fgets(line, sizeof line, q)) line[0] = 0;
    pclose(q);
  }
  unlink(f.c_str());
  return std::string(line).substr(0, 32);
}

TEST(Cfb, WritesAndReadsBackTheTree) {
  std::string bytes;
  ASSERT_TRUE(cfb_write(sample_tree(), &bytes));
  EXPECT_EQ(bytes.size() % 512, 0u);
  CfbEntry back;
  std::string why;
  ASSERT_TRUE(cfb_read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &back, &why)) << why;
  expect_same(sample_tree(), back);

  CfbEntry empty;
  empty.type = CfbEntry::kRoot;
  ASSERT_TRUE(cfb_write(empty, &bytes));
  // back still holds the first tree here, so an empty child list also shows that a read replaces
  // old content.
  ASSERT_TRUE(cfb_read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &back, &why)) << why;
  EXPECT_TRUE(back.children.empty());
}

TEST(Cfb, RefusesWhatItCannotWrite) {
  CfbEntry root;
  root.type = CfbEntry::kRoot;
  // A directory entry has 64 bytes for the name with its closing null, so 31 characters fit and 32
  // do not.
  root.children.push_back(stream(std::u16string(32, u'x'), "a"));
  std::string bytes;
  EXPECT_FALSE(cfb_write(root, &bytes));  // name too long
  root.children.clear();
  root.children.push_back(stream(u"Same", "a"));
  // Names in one storage are compared without case, so these two collide.
  root.children.push_back(stream(u"SAME", "b"));
  EXPECT_FALSE(cfb_write(root, &bytes));  // one name twice
}

TEST(Cfb, DamagedBytesGiveNoTree) {
  std::string good;
  ASSERT_TRUE(cfb_write(sample_tree(), &good));
  auto read = [](const std::string& b) {
    CfbEntry t;
    // The reason is not wanted here, so null is passed for it.
    return cfb_read(reinterpret_cast<const uint8_t*>(b.data()), b.size(), &t, nullptr);
  };
  // Writes the value with its lowest byte first, as the format stores numbers: 1000000 (0xF4240)
  // becomes 40 42 0F 00. There is no range check, so the caller keeps at + 4 within the string.
  auto put32 = [](std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", ""});
  // The header is whole, but the sectors it points to are gone.
  cases.push_back({"header only", good.substr(0, 512)});
  cases.push_back({"cut in half", good.substr(0, good.size() / 2)});
  std::string b = good;
  b[0] = 'X';
  cases.push_back({"signature", b});
  b = good;
  // Offset 44 holds the number of allocation sectors; a million of them is far more than the file
  // contains.
  put32(b, 44, 1000000);
  cases.push_back({"allocation count", b});
  b = good;
  // Offset 48 holds the first directory sector. Multiplied by 512 this number no longer fits in 32
  // bits, so it also tries the reader's offset arithmetic.
  put32(b, 48, 0x7FFFFFF0);
  cases.push_back({"directory start", b});
  // Every allocation entry pointing at itself: chains loop.
  b = good;
  {
    // The header lists the allocation sectors from offset 76 on. Two of the four bytes are enough
    // for a file this small. Sector n starts at 512 + n * 512, because the header takes the first
    // 512 bytes.
    const uint32_t fatSector = static_cast<uint8_t>(b[76]) | (static_cast<uint8_t>(b[77]) << 8);
    const size_t at = 512 + static_cast<size_t>(fatSector) * 512;
    for (uint32_t i = 0; i < 128; ++i)
      if (at + i * 4 + 4 <= b.size()) put32(b, at + i * 4, i);
  }
  cases.push_back({"looping chains", b});
  // A stream size past its chain.
  b = good;
  {
    const uint32_t dirStart = static_cast<uint8_t>(b[48]) | (static_cast<uint8_t>(b[49]) << 8);
    const size_t dir = 512 + static_cast<size_t>(dirStart) * 512;
    // Directory entries are 128 bytes long with the stream size at offset 120. Entry 0 is the
    // root, so entries 1 to 3 are the rest of the first directory sector.
    for (size_t e = 1; e < 4; ++e) put32(b, dir + e * 128 + 120, 0x7FFFFFFF);
  }
  cases.push_back({"stream sizes", b});
  // A directory whose entries point at each other.
  b = good;
  {
    const uint32_t dirStart = static_cast<uint8_t>(b[48]) | (static_cast<uint8_t>(b[49]) << 8);
    const size_t dir = 512 + static_cast<size_t>(dirStart) * 512;
    // Offsets 68, 72 and 76 hold the left sibling, right sibling and child. Entry 1 becomes its
    // own sibling on both sides, entry 2 leads back to 1, and entry 3 takes the root as its child.
    put32(b, dir + 1 * 128 + 68, 1);
    put32(b, dir + 1 * 128 + 72, 1);
    put32(b, dir + 2 * 128 + 68, 1);
    put32(b, dir + 3 * 128 + 76, 0);
  }
  cases.push_back({"directory cycle", b});
  for (const Case& c : cases) EXPECT_FALSE(read(c.bytes)) << c.what;
}

TEST(Cfb, PythonOlefileReadsOurFiles) {
  const std::string python = olefile_python();
  if (python.empty()) GTEST_SKIP() << "python3-olefile is missing";
  std::string bytes;
  ASSERT_TRUE(cfb_write(sample_tree(), &bytes));
  const std::string path = temp_path("py");
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const std::string out = olefile_listing(python, path);
  unlink(path.c_str());

  // The same digests from our side, in olefile's order (sorted paths).
  auto name = [](const std::u16string& n) {
    std::string s;
    // Character 1 is written as the script prints it; the rest are cut to one byte, which is
    // enough for the ASCII names of the sample.
    for (char16_t ch : n) s += ch == 1 ? std::string("^A") : std::string(1, static_cast<char>(ch));
    return s;
  };
  const CfbEntry tree = sample_tree();
  std::vector<std::pair<std::string, std::string>> rows;
  // Goes two levels down, the full depth of the sample tree; a deeper storage would be missing
  // from the rows.
  for (const CfbEntry& c : tree.children) {
    if (c.type == CfbEntry::kStream) {
      rows.push_back({name(c.name), std::to_string(c.data.size()) + " " + md5(c.data)});
    } else {
      for (const CfbEntry& g : c.children)
        rows.push_back({name(c.name) + "/" + name(g.name), std::to_string(g.data.size()) + " " + md5(g.data)});
    }
  }
  // The caret sorts after capital letters but character 1 before them, so the key puts the
  // original character back. The order is then ^AOle, Big, Contents, Empty, Sheets/S0 to
  // Sheets/S8.
  std::sort(rows.begin(), rows.end(), [](auto& a, auto& b) {
    // olefile sorts lists of path parts; "\x01Ole" sorts first.
    auto key = [](const std::string& s) { return s.rfind("^A", 0) == 0 ? "\x01" + s.substr(2) : s; };
    return key(a.first) < key(b.first);
  });
  std::ostringstream want;
  want << "root 0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9\n";
  for (auto& r : rows) want << r.first << " " << r.second << "\n";
  // Storages follow the streams because the script prints them in a second loop.
  want << "Sheets 11111111-2222-3333-4444-555555555555\n";
  EXPECT_EQ(out, want.str());
}

TEST(Storage, PythonOlefileReadsCommittedStorages) {
  const std::string python = olefile_python();
  if (python.empty()) GTEST_SKIP() << "python3-olefile is missing";
  const std::string path = temp_path("stgpy");
  {
    // The block lets go of the storage before Python opens the file.
    ComPtr<IStorage> stg;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_TRANSACTED | STGM_READWRITE | STGM_CREATE, stg.out()), S_OK);
    ASSERT_EQ(WriteClassStg(stg.get(), kClass), S_OK);
    ComPtr<IStream> s;
    ASSERT_EQ(stg->CreateStream(u"Contents", STGM_READWRITE, s.out()), S_OK);
    // 9000 bytes go to ordinary sectors and the four of "note" below to the mini stream, so
    // olefile reads both kinds.
    const std::string big = pattern(9000, 5);
    ASSERT_EQ(s->Write(big.data(), static_cast<uint32_t>(big.size()), nullptr), S_OK);
    ComPtr<IStorage> sub;
    ASSERT_EQ(stg->CreateStorage(u"Inner", STGM_READWRITE, sub.out()), S_OK);
    ASSERT_EQ(sub->CreateStream(u"Note", STGM_READWRITE, s.out()), S_OK);
    ASSERT_EQ(s->Write("note", 4, nullptr), S_OK);
    // Only the root is committed, yet Inner and its stream must reach the file with it.
    ASSERT_EQ(stg->Commit(0), S_OK);
  }
  const std::string out = olefile_listing(python, path);
  unlink(path.c_str());
  EXPECT_EQ(out, "root 0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9\n"
                 "Contents 9000 " + md5(pattern(9000, 5)) + "\n"
                 "Inner/Note 4 " + md5("note") + "\n"
                 "Inner \n");  // no class: olefile prints none
}

TEST(Storage, FilesCommitRevertAndReopen) {
  const std::string path = temp_path("stg");
  {
    ComPtr<IStorage> stg;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE,
                               stg.out()),
              S_OK);
    ComPtr<IStream> s;
    ASSERT_EQ(stg->CreateStream(u"Contents", STGM_READWRITE, s.out()), S_OK);
    ASSERT_EQ(s->Write("hello", 5, nullptr), S_OK);
    ASSERT_EQ(WriteClassStg(stg.get(), kClass), S_OK);
    // S_FALSE is a success code too, so the two answers are told apart by exact comparison.
    EXPECT_EQ(stg->IsDirty(), S_OK);
    ASSERT_EQ(stg->Commit(0), S_OK);
    EXPECT_EQ(stg->IsDirty(), S_FALSE);
    // An uncommitted change goes on revert and never reaches the file.
    ASSERT_EQ(s->Write(" world", 6, nullptr), S_OK);
    ComPtr<IStorage> sub;
    ASSERT_EQ(stg->CreateStorage(u"Later", STGM_READWRITE, sub.out()), S_OK);
    ASSERT_EQ(stg->Revert(), S_OK);
    uint32_t got = 0;
    char buf[16] = {};
    // The stream was opened before the revert and stays usable after it. The writes moved its
    // position, so it goes back to the start before reading.
    ASSERT_EQ(s->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(s->Read(buf, sizeof buf, &got), S_OK);
    EXPECT_EQ(std::string(buf, got), "hello");
    // Cut short, uncommitted: the file keeps its five bytes.
    ASSERT_EQ(s->SetSize(4), S_OK);
    uint64_t size = 0;
    // The open stream already shows the cut to 4 bytes. The block then ends without a commit, and
    // the file opened below must still give all of "hello".
    ASSERT_EQ(s->Stat(&size), S_OK);
    EXPECT_EQ(size, 4u);
    // Later was created after the last commit, so the revert took it away.
    EXPECT_EQ(stg->OpenStorage(u"Later", STGM_READ, sub.out()), STG_E_FILENOTFOUND);
    EXPECT_EQ(stg->CreateStream(u"a/b", STGM_READWRITE, s.out()), STG_E_INVALIDNAME);
  }
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // mkstemp creates files with mode 0600, so this shows that a commit does not loosen the rights.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ComPtr<IStorage> again;
  ASSERT_EQ(StgOpenStorage(path.c_str(), STGM_READ | STGM_SHARE_EXCLUSIVE, again.out()), S_OK);
  CLSID c{};
  ASSERT_EQ(ReadClassStg(again.get(), &c), S_OK);
  EXPECT_TRUE(c == kClass);
  ComPtr<IStream> s;
  ASSERT_EQ(again->OpenStream(u"CONTENTS", STGM_READ, s.out()), S_OK);  // names ignore case
  char buf[16] = {};
  uint32_t got = 0;
  // Sixteen bytes are asked for and five arrive, still with S_OK. S_FALSE comes from the next
  // read, which starts at the end and gets nothing.
  ASSERT_EQ(s->Read(buf, sizeof buf, &got), S_OK);
  EXPECT_EQ(std::string(buf, got), "hello");
  // The end, as every stream of the com layer answers it.
  EXPECT_EQ(s->Read(buf, sizeof buf, &got), S_FALSE);
  EXPECT_EQ(got, 0u);
  // The stream was opened with STGM_READ, so both ways of changing it are refused.
  EXPECT_EQ(s->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
  EXPECT_EQ(s->SetSize(1), STG_E_ACCESSDENIED);
  EXPECT_TRUE(s.query<ISequentialStream>(IID_ISequentialStream));

  // Damaged files open as nothing.
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << "not a compound file at all";
  }
  EXPECT_EQ(StgOpenStorage(path.c_str(), STGM_READ, again.out()), STG_E_INVALIDHEADER);
  // again held a storage before the failed open and must not keep it.
  EXPECT_EQ(again.get(), nullptr);
  // Without STGM_CREATE an existing file is not replaced, even one that is no compound file.
  EXPECT_EQ(StgCreateDocfile(path.c_str(), STGM_READWRITE, again.out()), STG_E_FILEALREADYEXISTS);
  unlink(path.c_str());
  EXPECT_EQ(StgOpenStorage(path.c_str(), STGM_READ, again.out()), STG_E_FILENOTFOUND);
}

}  // namespace
