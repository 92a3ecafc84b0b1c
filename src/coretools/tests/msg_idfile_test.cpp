// ID-based message files: IDs split into file, class and index; lookups,
// misses and damaged files.
#include "coretools/msg_idfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "coretools/msg_fmt.h"
#include "msg_test_util.h"

namespace {

// Checks messages addressed by a number that packs file, class and index. The tests compile a
// source whose keys are message indexes, register it under a file ID, and read it back through
// msg_translate or the print and buffer calls built on the same IDs. The indexes here leave gaps
// on purpose, as 1 and 3 to 6 are unused.
const char kIds[] =
    "0\nzero\n#\n"
    "2\nSaved %0w.\n#\n"
    "7\nDisk %0d is full.\n#\n";

class MsgIdFile : public MsgTest {};

TEST_F(MsgIdFile, IdNamesFileClassAndIndex) {
  uint32_t id = msg_id_make(3, 'E', 7);
  // The index takes the low 12 bits, the class the 8 bits above them and the file the rest:
  // 3145728 + 282624 + 7 = 3428359.
  EXPECT_EQ(id, (3u << 20) | (69u << 12) | 7u);
  EXPECT_EQ(msg_id_file(id), 3);
  EXPECT_EQ(msg_id_class(id), 'E');
  EXPECT_EQ(msg_id_index(id), 7);
}

TEST_F(MsgIdFile, TranslatesMessagesOfRegisteredFiles) {
  Compile("idbased", kIds, "ids.txt", "--file-id 3");
  Compile("plain", "Saved\nSaved it\n#\n", "keys.txt");
  ASSERT_EQ(Init({"ids.txt", "keys.txt"}), 0);
  // The table is indexed by file ID, so registering ID 3 alone makes it four long, with 0 to 2
  // empty.
  EXPECT_EQ(msg_id_table_count(), 4);

  struct Case {
    const char* name;
    uint32_t id;
    int found;
    const wchar16* text;
  };
  // An unused index up to the highest one, 7, counts as found and gives an empty text; only 8 is a
  // miss. Message 7 is found under class E although the source names no class.
  const Case kCases[] = {
      {"message 7, class E", msg_id_make(3, 'E', 7), 1, u"Disk %0d is full."},
      {"message 0", msg_id_make(3, 0, 0), 1, u"zero"},
      {"unused index inside the count", msg_id_make(3, 0, 5), 1, u""},
      {"index above the count", msg_id_make(3, 0, 8), 0,
       u"msg_translate: ERROR: message 8 not found in message file 3"},
      {"file beyond the table", msg_id_make(9, 0, 1), 0,
       u"msg_translate: ERROR: message file 9 not found"},
      {"unregistered file inside the table", msg_id_make(1, 0, 1), 0,
       u"msg_translate: ERROR: message file 1 not found"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const wchar16* text = nullptr;
    EXPECT_EQ(msg_translate(c.id, &text), c.found);
    // A miss still sets the pointer, to a text that says what was not found.
    EXPECT_EQ(U(text), c.text);
    EXPECT_EQ(msg_translate_status(c.id, &text), c.found ? 0 : -1);
  }
  // The keyed file beside it is unaffected.
  EXPECT_EQ(U(msg_lookup_key(u"Saved", nullptr, 1)), u"Saved it");
}

TEST_F(MsgIdFile, ASecondFileWithTheSameIdReplacesTheFirst) {
  Compile("idbased", "1\nold one\n#\n", "a.txt", "--file-id 2");
  Compile("idbased", "1\nnew one\n#\n", "b.txt", "--file-id 2");
  // The repeated file ID is not an error: the load returns 0 and the file later in the list wins.
  ASSERT_EQ(Init({"a.txt", "b.txt"}), 0);
  const wchar16* text = nullptr;
  EXPECT_EQ(msg_translate(msg_id_make(2, 0, 1), &text), 1);
  EXPECT_EQ(U(text), u"new one");
}

TEST_F(MsgIdFile, DamagedFilesAreRefusedAndLongMessagesCut) {
  Compile("idbased", kIds, "ids.txt", "--file-id 1");
  const std::string good = Read("ids.txt");
  const size_t index_at = MSG_HEADER_SIZE;  // first offset line
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string beyond = good;
  // An offset line starts with a number ten characters wide. The replacements have that same
  // width, so the file keeps its length and only the number is wrong.
  beyond.replace(index_at, 10, "  99999999");
  std::string before = good;
  before.replace(index_at, 10, "         1");
  std::string not_a_number = good;
  not_a_number.replace(index_at, 10, "     xyzzy");
  const Case kCases[] = {
      {"offset beyond the text", beyond},
      {"offset before the text", before},
      {"index line without a number", not_a_number},
      {"text area cut short", good.substr(0, good.size() - 4)},
      {"header only", good.substr(0, MSG_HEADER_SIZE)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Reset();
    Write("bad.txt", c.bytes);
    Init({"bad.txt"});
    const wchar16* text = nullptr;
    EXPECT_EQ(msg_translate(msg_id_make(1, 0, 2), &text), 0);
    // The text complains about the message and not about the file, so a refused file still answers
    // to its ID but holds no messages.
    EXPECT_EQ(U(text), u"msg_translate: ERROR: message 2 not found in message file 1");
  }
  // Paths that name no readable file.
  Reset();
  // A directory left behind by an earlier run is accepted.
  ASSERT_EQ(mkdir("a-dir", 0755) == 0 || errno == EEXIST, true);
  EXPECT_EQ(msg_load_ID_file("a-dir", u"a-dir"), 0);
  EXPECT_EQ(msg_load_ID_file("no-such.txt", u"no-such.txt"), 0);
  rmdir("a-dir");

  Reset();
  std::string long_text(5000, 'x');
  Compile("idbased", "0\n" + long_text + "\n#\n", "long.txt", "--file-id 1");
  ASSERT_EQ(Init({"long.txt"}), 0);
  const wchar16* text = nullptr;
  ASSERT_EQ(msg_translate(msg_id_make(1, 0, 0), &text), 1);
  // A message of 5000 characters is cut to the limit and does not cause the file to be refused.
  EXPECT_EQ(U(text), std::u16string(MSG_ID_TEXT_MAX, u'x'));
}

TEST_F(MsgIdFile, PrintsAndFormatsById) {
  Compile("idbased", kIds, "ids.txt", "--file-id 3");
  ASSERT_EQ(Init({"ids.txt"}), 0);
  static int shown_class;
  static std::u16string shown;
  msg_set_putwstr([](const wchar16* text, int, int cls, int) {
    shown = text;
    shown_class = cls;
    return 0;
  });
  int disk = 4;
  EXPECT_EQ(msg_print(msg_id_make(3, 'E', 7), &disk), 0);
  EXPECT_EQ(shown, u"Disk 4 is full.");
  // The class shown comes from the ID, since the file itself stores none for this message.
  EXPECT_EQ(shown_class, 'E');
  EXPECT_EQ(msg_print(msg_id_make(3, 'E', 9), &disk), -1);

  wchar16 out[64];
  EXPECT_EQ(U(msg_sput(out, msg_id_make(3, 0, 2), u"a.prt")), u"Saved a.prt.");
  // Here a miss gives null, and the error text of msg_translate is not passed on as if it were the
  // message.
  EXPECT_EQ(msg_sput(out, msg_id_make(3, 0, 9)), nullptr);
}

}  // namespace
