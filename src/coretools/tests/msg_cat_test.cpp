// Message catalogue: key hash and matching, loading each file form, growth
// of the key table, version and damage checks, load-time reports.
#include "coretools/msg_cat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "coretools/ct_hooks.h"
#include "coretools/ct_startup.h"
#include "coretools/ct_status.h"
#include "msg_test_util.h"
#include "basictk/bind/vyk_bind.h"
#include "ossvc/slots.h"

namespace {

// Checks the message catalogue from the key hash up to whole index loads. A test writes source
// text in plain or compiled form, loads it through Init or msg_init, and judges the load by
// lookups, return codes, reports and the table size. An entry in kSource is a key line, a message
// line and an optional translation line, with a lone # between entries. The catalogue, the debug
// code, the language switch and the hooks are shared by the whole process, so looping tests call
// Reset before each load and hook tests unbind what they bound.
const char kSource[] =
    "# a comment before the first key\n"
    "\n"
    "Open %0w file\n"
    "Opening %0w.\n"
    "#\n"
    "%CEdisk full\n"
    "The disk is full.\n"
    "#\n"
    "Saved\n"
    "Saved|||details\n"
    "Gesichert\n";

TEST(MsgKeyHash, WeightedSumOfLettersAndDigits) {
  // a: weight 18, b: weight 25; 97 x 18 + 98 x 25 = 4196.
  EXPECT_EQ(msg_hash(u"ab", 100), 96);
  EXPECT_EQ(msg_hash(u"AB", 100), 96);
  // The hyphen and exclamation mark add nothing to the sum, and b keeps weight 25 although a
  // hyphen now stands before it, so a skipped character does not use up a weight.
  EXPECT_EQ(msg_hash(u"a-b!", 100), 96);
  // A table that has not been filled yet has size 0, so the hash must answer 0 there instead of
  // dividing by the size.
  EXPECT_EQ(msg_hash(u"ab", 0), 0);
}

TEST(MsgKeyHash, MatchingIgnoresReferencesCaseAndPunctuation) {
  struct Case {
    const char* name;
    const wchar16* a;
    const wchar16* b;
    bool same_slot;
    bool match;
  };
  // Keys that match must share a slot, or a lookup would start probing in the wrong place. The
  // reverse does not hold: %0w and %0d land in the same slot, and only the comparison, which looks
  // at the conversion letter, tells them apart. A digit in ordinary text counts, as in file2,
  // while the digit of a reference does not.
  const Case kCases[] = {
      {"references skipped, letters compared", u"Open %0w file", u"open %1w FILE", true, true},
      {"conversion letters differ", u"Open %0w file", u"Open %0d file", true, false},
      {"extra digit", u"Open file2", u"Open file", false, false},
      {"punctuation ignored", u"Disk, full!", u"disk full", true, true},
      {"lone percent at the end", u"rate %", u"rate", true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(msg_hash(c.a, 97) == msg_hash(c.b, 97), c.same_slot);
    EXPECT_EQ(msg_key_equal(c.a, c.b), c.match ? 1 : 0);
    // The comparison is tried both ways round because the skipped parts may sit in either key.
    EXPECT_EQ(msg_key_equal(c.b, c.a), c.match ? 1 : 0);
  }
}

class MsgCatalogue : public MsgTest {};

TEST_F(MsgCatalogue, LooksUpKeysInEachForm) {
  struct Case {
    const char* form;
    const char* options;
  };
  // Three slots for three keys leave the compiled table without a free slot, so the search for a
  // missing key below cannot rely on meeting an empty one to stop.
  const Case kCases[] = {{"plain", ""}, {"compiled", ""}, {"compiled", "--slots 3"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.form) + " " + c.options);
    Reset();
    Compile(c.form, kSource, "one.txt", c.options);
    std::string name = std::string("one.") + (std::strcmp(c.form, "plain") ? "cmp" : "txt");
    // The source is compiled under one name in either form and then given the extension of its
    // form. For the plain form both names are equal, and renaming a file to itself does nothing.
    std::rename(Path("one.txt").c_str(), Path(name).c_str());
    ASSERT_EQ(Init({name}), 0);

    int cls = 0;
    // The key differs from the stored one in case and reference number, and the message comes back
    // as an unfilled template with its own %0w.
    EXPECT_EQ(U(msg_lookup_key(u"OPEN %3w FILE", &cls, 1)), u"Opening %0w.");
    EXPECT_EQ(cls, MSG_NO_CLASS);
    EXPECT_EQ(U(msg_lookup_key(u"disk full", &cls, 1)), u"The disk is full.");
    EXPECT_EQ(cls, 'E');
    // A caller that does not want the class may pass null. The part after the bars is still in the
    // result, since a lookup does not split it off.
    EXPECT_EQ(U(msg_lookup_key(u"Saved", nullptr, 1)), u"Saved|||details");
    EXPECT_EQ(msg_lookup_key(u"Open %0d file", &cls, 1), nullptr);
    // The class variable still held E from the earlier hit, so this shows that a miss overwrites
    // it.
    EXPECT_EQ(cls, MSG_NO_CLASS);
    EXPECT_STREQ(msg_lookup_str("disk full", &cls), "The disk is full.");
    // A file name that is already loaded is refused with E_EXIST. The name is plain ASCII, so
    // widening it character by character is enough.
    EXPECT_EQ(msg_addfile(std::u16string(name.begin(), name.end()).c_str(), 0), E_EXIST);
  }
}

TEST_F(MsgCatalogue, CompiledLayoutHoldsHeaderTextAndSlotRecords) {
  Compile("compiled", kSource, "one.cmp", "--slots 7");
  const std::string f = Read("one.cmp");
  // The header fields are read at fixed positions below, so a shorter file has to end the test
  // here.
  ASSERT_GT(f.size(), static_cast<size_t>(MSG_HEADER_SIZE));
  EXPECT_EQ(f.substr(0, 9), "#compiled");
  EXPECT_EQ(f[9], '\0');
  EXPECT_EQ(std::atoi(f.c_str() + 10), 6);  // strings: three pairs
  int units = std::atoi(f.c_str() + 30);
  EXPECT_EQ(std::atoi(f.c_str() + 50), 3 * 12);  // index bytes
  EXPECT_STREQ(f.c_str() + 70, "7 msgcomp");
  // The file is the header, then the text in two-byte units, then three records of 12 bytes. A
  // record holds the key offset, the message offset and the slot, four bytes apiece.
  ASSERT_EQ(f.size(), static_cast<size_t>(MSG_HEADER_SIZE + units * 2 + 36));
  // Assembles a little-endian number byte by byte. The casts to unsigned char keep a byte of 0x80
  // or more from being sign-extended into the higher bits.
  auto le32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(f[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(f[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(f[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(f[at + 3])) << 24;
  };
  // Offsets count two-byte units from the end of the header, hence the doubling. A text ends at a
  // unit whose two bytes are both zero; testing one byte would stop at the zero high byte of an
  // ordinary letter.
  auto unit_text = [&](uint32_t offset) {
    std::u16string t;
    for (size_t at = MSG_HEADER_SIZE + offset * 2; f[at] || f[at + 1]; at += 2)
      t += static_cast<char16_t>(static_cast<unsigned char>(f[at]) |
                                 static_cast<unsigned char>(f[at + 1]) << 8);
    return t;
  };
  const size_t records = MSG_HEADER_SIZE + static_cast<size_t>(units) * 2;
  const std::u16string keys[] = {u"Open %0w file", u"%CEdisk full", u"Saved"};
  // Replays the placement done by the compiler: keys are placed in source order, so a slot taken
  // by an earlier key pushes a later one onward.
  std::vector<bool> used(7, false);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(unit_text(le32(records + 12 * i)), keys[i]);
    // First free slot from the key's hash, class prefix left out.
    const wchar16* body = keys[i].c_str() + (keys[i][0] == u'%' ? 3 : 0);
    int slot = msg_hash(body, 7);
    while (used[slot]) slot = (slot + 1) % 7;
    used[slot] = true;
    EXPECT_EQ(le32(records + 12 * i + 8), static_cast<uint32_t>(slot));
  }
  EXPECT_EQ(unit_text(le32(records + 4)), u"Opening %0w.");
}

TEST_F(MsgCatalogue, TranslationsReplaceMessagesWhenLanguageTextIsOn) {
  Compile("plain", kSource, "one.txt");
  msg_lang_text_switch_set(1);
  ASSERT_EQ(Init({"one.txt"}), 0);
  EXPECT_EQ(U(msg_lookup_key(u"Saved", nullptr, 1)), u"Gesichert");
  // This entry has no translation line, so its message is used even with the switch on.
  EXPECT_EQ(U(msg_lookup_key(u"disk full", nullptr, 1)), u"The disk is full.");
}

TEST_F(MsgCatalogue, CompiledFilesFromAnIndexAndPlainFilesShareOneTable) {
  std::string many;
  for (int i = 0; i < 40; ++i)
    many += "key number " + std::to_string(i) + "\nmessage " + std::to_string(i) + "\n#\n";
  // A full compiled table: every later insert must grow it.
  Compile("compiled", "alpha\nfirst\n#\nbeta\nsecond\n#\n", "small.cmp", "--slots 2");
  Write("many.txt", many);
  // The order matters: the full two-slot table is loaded first, so the entries of the plain file
  // have to enlarge it.
  ASSERT_EQ(Init({"small.cmp", "many.txt"}), 0);
  // Two compiled entries and forty plain ones need at least 42 slots.
  EXPECT_GE(msg_table_size(), 42);
  EXPECT_EQ(U(msg_lookup_key(u"alpha", nullptr, 1)), u"first");
  EXPECT_EQ(U(msg_lookup_key(u"beta", nullptr, 1)), u"second");
  // A key's slot depends on the table size, so growing has to place the existing entries anew.
  // Looking up every key shows that none was lost on the way.
  for (int i = 0; i < 40; ++i) {
    std::string key = "key number " + std::to_string(i);
    EXPECT_STREQ(msg_lookup_str(key.c_str(), nullptr), ("message " + std::to_string(i)).c_str());
  }
  // A second index adds files to the loaded catalogue.
  Write("more.txt", "gamma\nthird\n#\n");
  Write("more.ndx", "more.txt\n");
  // The index is named without its .ndx extension.
  ASSERT_EQ(msg_load_index(Path("more").c_str(), 1), 0);
  EXPECT_EQ(U(msg_lookup_key(u"gamma", nullptr, 1)), u"third");
  EXPECT_EQ(U(msg_lookup_key(u"alpha", nullptr, 1)), u"first");
}

TEST_F(MsgCatalogue, InsertsGrowEmptyAndFullTables) {
  ASSERT_EQ(msg_table_size(), 0);
  // The insert has to create a table first, because a table of size 0 has no slot to return.
  int slot = msg_hash_insert(u"alpha", u"test", 1);
  EXPECT_GE(slot, 0);
  EXPECT_LT(slot, msg_table_size());
  // A one-slot table, then an added index with more keys than slots.
  ASSERT_EQ(msg_hash_resize(1), 0);
  Write("add.txt", "alpha\nfirst\n#\nbeta\nsecond\n#\ngamma\nthird\n#\n");
  Write("add.ndx", "add.txt\n");
  ASSERT_EQ(msg_load_index(Path("add").c_str(), 1), 0);
  EXPECT_GE(msg_table_size(), 3);
  EXPECT_EQ(U(msg_lookup_key(u"alpha", nullptr, 1)), u"first");
  EXPECT_EQ(U(msg_lookup_key(u"gamma", nullptr, 1)), u"third");
}

TEST_F(MsgCatalogue, VersionFieldMustNameThisCore) {
  struct Case {
    const char* version;
    bool loads;
  };
  const std::string with_code = std::string("'R7 build-") + build_version_code() + "-x'";
  // The cases keep bare pointers, so with_code has to live as long as this array. A version loads
  // when it is the word single or when it contains the code of the running core.
  const Case kCases[] = {
      {"single", true},
      {with_code.c_str(), true},
      {"'R7 build-999'", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version);
    Reset();
    Compile("compiled", kSource, "v.cmp", std::string("--version ") + c.version);
    // The result of Init is not checked, since one of the cases is meant to be refused; the lookup
    // below decides.
    Init({"v.cmp"});
    EXPECT_EQ(msg_lookup_key(u"Saved", nullptr, 1) != nullptr, c.loads);
  }
}

TEST_F(MsgCatalogue, DamagedCompiledFilesAreRefused) {
  Compile("compiled", kSource, "good.cmp");
  const std::string good = Read("good.cmp");
  struct Case {
    const char* name;
    size_t at;  // byte changed (from the end when from_end)
    bool from_end;
    char value;
    size_t cut;  // bytes dropped from the end
  };
  // The index is the last 36 bytes, so counting back 36 reaches the first byte of the first key
  // offset, and 0x7f makes that offset 127 units. Counting back 31 reaches the second byte of the
  // first message offset, where 0x40 stands for 64 x 256 = 16384 units.
  const Case kCases[] = {
      {"truncated index", 0, false, 0, 5},
      {"key offset beyond the text", 12 * 3, true, '\x7f', 0},
      {"message offset beyond the text", 12 * 3 - 5, true, '\x40', 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Reset();
    std::string bad = good.substr(0, good.size() - c.cut);
    // A value of 0 means that no byte is changed, which also keeps the truncated case, with its
    // position 0, from writing past the end.
    if (c.value) bad[bad.size() - c.at] = c.value;
    Write("bad.cmp", bad);
    Init({"bad.cmp"});
    // The changed bytes belong to the first record, yet Saved from the third is gone too: one bad
    // offset refuses the whole file.
    EXPECT_EQ(msg_lookup_key(u"Saved", nullptr, 1), nullptr);
  }
}

// Header counts that the file cannot hold: refused with the catalogue's
// report, never sizing the key table or the text block from them.
TEST_F(MsgCatalogue, HeaderCountsAreCheckedAgainstTheFile) {
  Compile("compiled", kSource, "good.cmp", "--slots 7");
  const std::string good = Read("good.cmp");
  // Overwrites one header field and pads it with blanks to its full width, so the fields behind it
  // and the file length stay as they were. The value must not be longer than the width, or the
  // subtraction wraps around.
  auto with_field = [&](size_t at, int width, const std::string& value) {
    std::string bad = good;
    std::string field = value + std::string(static_cast<size_t>(width) - value.size(), ' ');
    bad.replace(at, static_cast<size_t>(width), field);
    return bad;
  };
  struct Case {
    const char* name;
    size_t at;
    int width;
    const char* value;
  };
  // Each case spoils one field and leaves the others true. The last value is 2 to the power 26,
  // plus one.
  const Case kCases[] = {
      {"strings beyond the index", 10, 20, "999999999"},
      {"text beyond the file", 30, 20, "99999999"},
      {"index beyond the file", 50, 20, "999999999"},
      {"slot count far beyond the messages", 70, 22, "999999999 msgcomp"},
      {"slot count just over the table limit", 70, 22, "67108865 msgcomp"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Reset();
    Write("bad.cmp", with_field(c.at, c.width, c.value));
    report_set_log(1);
    testing::internal::CaptureStderr();
    Init({"bad.cmp"});
    std::string err = testing::internal::GetCapturedStderr();
    report_set_log(0);
    EXPECT_NE(err.find("Message file bad.cmp is damaged."), std::string::npos) << err;
    EXPECT_EQ(msg_lookup_key(u"Saved", nullptr, 1), nullptr);
    // A small table after the refusal shows that the false count was not used to size it first.
    EXPECT_LE(msg_table_size(), 1024);
  }
}

TEST_F(MsgCatalogue, LoadReportsGoToTheErrorFile) {
  struct Case {
    const char* name;
    const char* source;
    int debug_code;
    const char* logged;
    const wchar16* absent;
    const wchar16* alpha;  // expected message of "alpha"
  };
  const Case kCases[] = {
      {"file ends after a key", "alpha\nfirst\n#\nlonely\n", 0,
       "Missing Message (after key string): on line 4", u"lonely", u"first"},
      {"comment in place of the message", "lonely\n# no message\n", 0,
       "Missing Message (after key string): on line 2", u"lonely", nullptr},
      {"duplicate under a debug code", "alpha\nfirst\n#\nALPHA\nagain\n#\n", 5,
       "Duplicate Message: on line 4", nullptr, u"first"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Reset();
    // Removes the report of the case before, so that a text found below comes from this load.
    std::remove(Path("msgerror.txt").c_str());
    dbg_code_set(c.debug_code);
    Write("bad.txt", c.source);
    // A reported problem makes the load return -1, but the sound entries stay usable, as the
    // lookup of alpha shows.
    EXPECT_EQ(Init({"bad.txt"}), -1);
    msg_error_file_close();
    EXPECT_NE(Read("msgerror.txt").find(c.logged), std::string::npos) << Read("msgerror.txt");
    if (c.absent) {
      EXPECT_EQ(msg_lookup_key(c.absent, nullptr, 0), nullptr);
    }
    // The first message of a duplicated key is kept. Where alpha is not in the source, the
    // expected text is null and both sides pass through U.
    EXPECT_EQ(U(msg_lookup_key(u"alpha", nullptr, 0)), U(c.alpha));
  }
}

TEST_F(MsgCatalogue, TranslationProblemsAreReportedWithACaret) {
  Write("t.txt", "Open %0w file\nOpening %0w.\n%1z bad\n");
  msg_lang_text_switch_set(1);
  EXPECT_EQ(Init({"t.txt"}), -1);
  msg_error_file_close();
  std::string log = Read("msgerror.txt");
  EXPECT_NE(log.find("Compile Errors"), std::string::npos) << log;
  EXPECT_NE(log.find("Illegal conversion character\n   "), std::string::npos) << log;
  EXPECT_NE(log.find("(3): %1z bad\n"), std::string::npos) << log;
}

TEST_F(MsgCatalogue, MissingIndexAndUnloadedTable) {
  // A name with a directory is taken as it stands: it is then not opened.
  EXPECT_EQ(msg_init(Path("nothing").c_str()), E_CANT_OPEN);
  EXPECT_EQ(msg_lookup_key(u"Saved", nullptr, 1), nullptr);
  msg_error_file_close();
  EXPECT_NE(Read("msgerror.txt").find("Message DB wasn't loaded."), std::string::npos);
  // A path with a directory is opened directly and fails there, while a bare name is searched for
  // first, which gives a different code.
  EXPECT_EQ(msg_addfile(u"/no/such/file.txt", 1), E_CANT_OPEN);
  EXPECT_EQ(msg_addfile(u"nowhere.txt", 1), E_NOT_FOUND);
}

TEST_F(MsgCatalogue, FilesFoundAlongTheTextDirectorySlots) {
  // Neither the index nor its file is in the current directory: the
  // message layer finds them through the slots of its search orders.
  std::filesystem::create_directories(dir_ / "system_text");
  std::filesystem::create_directories(dir_ / "elsewhere");
  std::string text_dir = (dir_ / "system_text").string();
  Compile("plain", kSource, "system_text/one.txt");
  Write("system_text/cat.ndx", "one.txt\n");
  std::filesystem::current_path(dir_ / "elsewhere");
  std::u16string wide(text_dir.begin(), text_dir.end());
  vyk_search_component_set_simple(u"VYK_TEXT_DIR", wide.c_str());
  // The bare name is what starts the search; the index found that way then names one.txt, which is
  // searched for in turn.
  EXPECT_EQ(msg_init("cat"), 0);
  EXPECT_NE(msg_lookup_key(u"Saved", nullptr, 1), nullptr);
  vyk_search_component_set_simple(u"VYK_TEXT_DIR", u"");
}

TEST_F(MsgCatalogue, DumpListsEveryEntry) {
  Compile("plain", kSource, "one.txt");
  ASSERT_EQ(Init({"one.txt"}), 0);
  EXPECT_EQ(msg_dump_hash(), msg_table_size());
  std::string dump = Read("hshtbl.dat");
  // Searching backwards from position 0 can match only at the start, so this asks whether the dump
  // begins with the heading.
  EXPECT_EQ(dump.rfind("Hash table size:  ", 0), 0u);
  EXPECT_NE(dump.find("  Ref: %CEdisk full\n  For: The disk is full.\n"), std::string::npos);
  // Counts the stored entries, not the slots.
  EXPECT_NE(dump.find("Total number of entries: 3\n"), std::string::npos);
}

TEST_F(MsgCatalogue, DebugCodesChangeWhatLookupsGive) {
  Compile("compiled", kSource, "one.cmp");
  struct Case {
    int code;
    const wchar16* text;
  };
  const Case kCases[] = {
      {0, u"The disk is full."},
      {5, u"The disk is full."},  // also checks the compiled texts while loading
      {744, u"[Th\u00E9 d\u00EDsk \u00EDs f\u00FCll.!!]"},
      {6742571, u"E:The disk is full."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    Reset();
    // The code is set before the load because code 5 also acts while the file is read.
    dbg_code_set(c.code);
    ASSERT_EQ(Init({"one.cmp"}), 0);
    EXPECT_EQ(U(msg_lookup_key(u"disk full", nullptr, 1)), c.text);
  }
  // The caller's room bounds the pseudo-translation.
  wchar16 out[64];
  dbg_code_set(744);
  // Room 8 includes the terminator, so seven characters fit, and the brackets of the full form are
  // left out.
  EXPECT_EQ(U(msg_sput_room(0, 0, out, 8, "disk full", 0, MsgArgs{nullptr, 0})),
            u"Th\u00E9 d\u00EDs");
  set_crash_by_signal(0);  // the first pseudo-translation switched it on
}

TEST_F(MsgCatalogue, FoundKeysAreEchoedToTheTrail) {
  // A lambda turned into a plain function pointer cannot capture, so the record is static, and it
  // is cleared because it outlives the test.
  static std::vector<std::u16string> comments;
  comments.clear();
  vyk_rebind("trl_comment_ws", reinterpret_cast<VykFunc>(+[](const wchar16* text) {
               comments.push_back(text);
               return 0;
             }),
             nullptr);
  // Installing the hooks after a rebind is what makes the message layer use the new function; the
  // same pair of calls takes it away below.
  ct_hooks_install();
  setenv("MSG_DB_TO_TRAIL", "1", 1);
  Compile("plain", kSource, "one.txt");
  ASSERT_EQ(Init({"one.txt"}), 0);
  // The variable is removed before the lookups, which still echo: the setting was taken over by
  // the end of the load.
  unsetenv("MSG_DB_TO_TRAIL");
  msg_lookup_key(u"disk full", nullptr, 1);
  msg_lookup_key(u"no such key", nullptr, 1);
  vyk_rebind("trl_comment_ws", vyk_func_not_bound(), nullptr);
  ct_hooks_install();
  // Two comments mean that the missing key left no trace. The count is checked after unbinding, so
  // a wrong count does not leave the recorder in place.
  ASSERT_EQ(comments.size(), 2u);
  // The echo gives the key as stored, with its class prefix, and not as the caller wrote it.
  EXPECT_EQ(comments[0], u"MSG_DB KEY %CEdisk full");
  EXPECT_EQ(comments[1], u"MSG_DB MSG The disk is full.");
}

TEST_F(MsgCatalogue, DuplicatesCanBeMadeFatal) {
  Write("dup.txt", "alpha\nfirst\n#\nalpha\nagain\n#\n");
  Write("dup.ndx", "dup.txt\n");
  msg_dup_fatal_set(1);
  EXPECT_EQ(msg_dup_fatal_get(), 1);
  // The load runs in a child process that ends with code 2, so this process goes on with the
  // switch still set and must clear it itself.
  EXPECT_EXIT(msg_init(Path("dup").c_str()), ::testing::ExitedWithCode(2), "");
  msg_dup_fatal_set(0);
}

}  // namespace
