// Message formatting, buffers, classes, colour marks, display and trail hooks.
#include "coretools/msg_fmt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basictk/baselib/thr.h"
#include "msg_test_util.h"
#include "basictk/bind/vyk_bind.h"
#include "coretools/ct_hooks.h"

namespace {

// Follows a message from template to screen. The MsgFmt tests hand templates, colour marks and
// class letters straight to the functions, without a catalogue. The MsgShow tests load a small key
// file and put recorders in place of the display and trail functions, so one print call can be
// checked from key lookup and filling to the text, class and repeat flag that arrive. The layer
// remembers the last message between calls, which the repeat, bell and extra-part tests depend on,
// and a rebound function takes effect once ct_hooks_install has run.
TEST(MsgFmt, FillsNumberedReferencesInAnyOrder) {
  int three = 3;
  double pi = 3.14159, half = 3.5, whole = 123456.7891, ragged = 123456.78912, tiny = 0.0;
  const char* narrow = "disk";
  struct Case {
    const char* name;
    const wchar16* tmpl;
    // Numbers are passed by address, while a string is passed as the pointer to its text.
    std::vector<const void*> args;
    int result;
    const wchar16* text;
  };
  // Without a specification a real is printed with four decimals if that loses nothing:
  // 123456.7891 stays as it is, but 123456.78912 has a fifth decimal and turns to exponent form. A
  // reference must carry a digit, lie within the argument count and end in a known letter. A
  // string letter does not accept a specification in brackets.
  const Case kCases[] = {
      {"in order", u"%0d files in %1w", {&three, u"abc"}, 0, u"3 files in abc"},
      {"reordered", u"%1w %0d", {&three, u"abc"}, 0, u"abc 3"},
      {"one argument twice", u"%0d and %0d", {&three}, 0, u"3 and 3"},
      {"width and precision", u"%0(6.2)f", {&pi}, 0, u"  3.14"},
      {"flags", u"[%0(-4)d]", {&three}, 0, u"[3   ]"},
      {"default real form", u"%0f", {&half}, 0, u"3.5000"},
      {"whole after four places", u"%0f", {&whole}, 0, u"123456.7891"},
      {"exponent form", u"%0f", {&ragged}, 0, u"1.2346e+05"},
      {"zero stays fixed", u"%0f", {&tiny}, 0, u"0.0000"},
      {"narrow string", u"<%0s>", {narrow}, 0, u"<disk>"},
      {"doubled percent", u"100%% sure", {}, 0, u"100% sure"},
      {"no digit", u"%d files", {&three}, -1, nullptr},
      {"reference beyond the arguments", u"%0d of %1d", {&three}, -1, nullptr},
      {"unknown letter", u"%0z", {&three}, -1, nullptr},
      {"unclosed specification", u"%0(6.2f", {&pi}, -1, nullptr},
      {"string letter after a specification", u"%0(6)w", {u"abc"}, -1, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    wchar16 out[MSG_FMT_ROOM];
    MsgArgs args{c.args.data(), static_cast<int>(c.args.size())};
    ASSERT_EQ(msg_fmt(out, MSG_FMT_ROOM, c.tmpl, args), c.result);
    // After a failure the buffer content is left unchecked, since only the result counts there.
    if (c.text) {
      EXPECT_EQ(U(out), c.text);
    }
  }
  wchar16 small[5];
  // Five units hold four characters and the terminator. Cutting the text is not an error, so the
  // result is still 0.
  EXPECT_EQ(msg_fmt_v(small, 5, u"%0w", u"abcdefgh"), 0);
  EXPECT_EQ(U(small), u"abcd");
}

TEST(MsgFmt, ColourSpecificationsBecomeMarks) {
  wchar16 out[64];
  ASSERT_EQ(msg_fmt_v(out, 64, u"%Qred %Qdefault %4qfour"), 0);
  // The leading %Q only switches colour handling on and leaves no mark. A later specification
  // becomes two units, the value 3 and a digit: %Q gives digit 2 and %4q gives digit 4.
  const wchar16 expected[] = {'r', 'e', 'd', ' ', 3,   '2', 'd', 'e', 'f', 'a', 'u',
                              'l', 't', ' ', 3,   '4', 'f', 'o', 'u', 'r', 0};
  EXPECT_EQ(U(out), expected);
  EXPECT_EQ(msg_has_colors(out), 1);
  int digit = 0;
  const wchar16* next = nullptr;
  // The mark starts at unit 4, after the three letters and the blank, and next points past both of
  // its units.
  EXPECT_EQ(msg_color_at(out + 4, &digit, &next), 1);
  EXPECT_EQ(digit, 2);
  EXPECT_EQ(next, out + 6);
  wchar16 plain[64];
  EXPECT_EQ(U(msg_strip_colors(out, plain)), u"red default four");
  EXPECT_EQ(msg_has_colors(plain), 0);
  // Without the leading mark the specifications stay as written.
  ASSERT_EQ(msg_fmt_v(out, 64, u"red %Q"), 0);
  EXPECT_EQ(U(out), u"red %Q");
}

TEST(MsgFmt, ClassTable) {
  struct Case {
    int letter;
    const char16_t* prefix;
    const char* name;
  };
  // The two last rows are the special ones: -1 has a name but an empty prefix, and a letter
  // outside the table gets the prefix U: and no name.
  const Case kCases[] = {
      {'P', u"P:", "Prompt"}, {'I', u"I:", "Info"},      {'W', u"W:", "Warning"},
      {'E', u"E:", "Error"},  {'C', u"C:", "Critical"},  {'D', u"D:", "Default"},
      {'L', u"L:", "Label"},  {-1, u"", "msgerror.txt"}, {'Z', u"U:", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.letter);
    wchar16 out[8];
    // The result is the length of the prefix written, so 2 for a letter and 0 for -1.
    EXPECT_EQ(msg_class_prefix(c.letter, out), static_cast<int>(std::u16string(c.prefix).size()));
    EXPECT_EQ(U(out), c.prefix);
    if (c.name) {
      EXPECT_STREQ(msg_class_name(c.letter), c.name);
      EXPECT_EQ(msg_class_code(c.name), c.letter);
    } else {
      EXPECT_EQ(msg_class_name(c.letter), nullptr);
    }
  }
  EXPECT_EQ(msg_class_code("Nothing"), 0);
}

TEST(MsgFmt, LineCleanAndExtraPart) {
  // The tab and the unit 0xA1A1 turn into blanks, and the newline ends the text, so d is dropped.
  wchar16 text[] = {'a', '\t', 'b', 0xA1A1, 'c', '\n', 'd', 0};
  EXPECT_EQ(U(msg_line_clean(text)), u"a b c");
  // Has to be a writable array, because the split puts a terminator where the bars begin and
  // returns a pointer to what follows them.
  wchar16 saved[] = u"Saved|||details";
  EXPECT_EQ(U(msg_split_extra(saved)), u"details");
  EXPECT_EQ(U(saved), u"Saved");
  EXPECT_EQ(msg_null_stub(), nullptr);
}

// Gives a test the loaded key file and the two recorders. The recorders are plain functions
// without access to the fixture object, so they write to static lists, which SetUp empties because
// they outlive a single test.
class MsgShow : public MsgTest {
 protected:
  struct Shown {
    std::u16string text;
    int cls;
    int repeat;
  };
  static std::vector<Shown>& shown() {
    static std::vector<Shown> v;
    return v;
  }
  static std::vector<std::u16string>& trail() {
    static std::vector<std::u16string> v;
    return v;
  }
  void SetUp() override {
    MsgTest::SetUp();
    shown().clear();
    trail().clear();
    // The entries cover an extra part, the classes L and I, a key without a class, and a message
    // holding a backslash and an n as two characters, which formatting later turns into a newline.
    Write("keys.txt",
          "Saved\nSaved|||details\n#\n"
          "%CLdialog title\nTitle\n#\n"
          "%CIopened\nOpened %0w\n#\n"
          "other\nOther text\n#\n"
          "path\nPath\\nnext\n#\n"
          "Save file\nSaved file\n#\n");
    ASSERT_EQ(Init({"keys.txt"}), 0);
    msg_set_putwstr([](const wchar16* text, int zero, int cls, int repeat) {
      EXPECT_EQ(zero, 0);
      shown().push_back({text, cls, repeat});
      return 0;
    });
    vyk_rebind("msg_put_in_trl", reinterpret_cast<VykFunc>(+[](const wchar16* text, int) {
                 trail().push_back(text);
                 return 0;
               }),
               nullptr);
    ct_hooks_install();
  }
  // Unbinds the trail recorder and installs the hooks again before the base class cleans up, so
  // later tests do not write to this list.
  void TearDown() override {
    vyk_rebind("msg_put_in_trl", vyk_func_not_bound(), nullptr);
    ct_hooks_install();
    MsgTest::TearDown();
  }
};

TEST_F(MsgShow, ExtraPartIsShownApartAndTrailedInBrackets) {
  ASSERT_EQ(msg_print_key("Saved"), 0);
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0].text, u"Saved");
  EXPECT_EQ(shown()[0].cls, MSG_NO_CLASS);
  ASSERT_EQ(trail().size(), 1u);
  EXPECT_EQ(trail()[0], u"Saved [details]");
  EXPECT_EQ(U(msg_last_extra()), u"details");
  // The remembered text is the whole message with its bars, whereas the copy of what was shown
  // stops before them.
  EXPECT_EQ(U(msg_last_text()), u"Saved|||details");
  wchar16 last[MSG_SHOW_ROOM];
  EXPECT_EQ(U(msg_copy_last_shown(last)), u"Saved");

  int cls = 0;
  ASSERT_EQ(msg_print_key("opened", u"a.prt"), 0);
  EXPECT_EQ(shown().back().text, u"Opened a.prt");
  EXPECT_EQ(shown().back().cls, 'I');
  EXPECT_EQ(trail().back(), u"Opened a.prt");
  // A message without an extra part clears the one remembered from the message before.
  EXPECT_EQ(msg_last_extra(), nullptr);
  (void)cls;
}

TEST_F(MsgShow, LabelClassReachesTheDisplayAsDefault) {
  for (int misclass : {0, 1}) {
    SCOPED_TRACE(misclass);
    msg_misclass_switch_set(misclass);  // on: reported, still shown
    ASSERT_EQ(msg_print_key("dialog title"), 0);
    EXPECT_EQ(shown().back().text, u"Title");
    EXPECT_EQ(shown().back().cls, 'D');
  }
  setenv("VYK_CRASH_ON_MISCLASSIFIED_MSGS", "yes", 1);
  // The variable is read afresh at the call, so removing it changes the next answer.
  EXPECT_EQ(msg_read_crash_switch(), 1);
  unsetenv("VYK_CRASH_ON_MISCLASSIFIED_MSGS");
  EXPECT_EQ(msg_read_crash_switch(), 0);
}

TEST_F(MsgShow, ClassPrefixIsShownUnderItsDebugCode) {
  dbg_code_set(674257);
  ASSERT_EQ(msg_print_key("opened", u"a"), 0);
  EXPECT_EQ(shown().back().text, u"I:Opened a");
}

TEST_F(MsgShow, RepeatFlagFollowsTheLastTemplate) {
  msg_print_key("Saved");
  msg_print_key("Saved");
  msg_print_key("other");
  msg_last_reset();
  msg_print_key("other");
  msg_last_clear();
  msg_print_key("Saved");
  ASSERT_EQ(shown().size(), 5u);
  // The flag is 1 when the template equals the remembered one or when none is remembered, as at
  // the start and after msg_last_clear. After msg_last_reset even the same template counts as new,
  // which gives the 0 for the second showing of other.
  const int expected[] = {1, 1, 0, 0, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(shown()[i].repeat, expected[i]) << i;
}

TEST_F(MsgShow, OutputSwitchAndMisses) {
  // Both switches return the setting they replace: 1 for on, then 0 for off.
  EXPECT_EQ(msg_output_off(), 1);
  // With output off the print still succeeds, so a caller cannot tell from the result that nothing
  // was shown.
  EXPECT_EQ(msg_print_key("Saved"), 0);
  EXPECT_TRUE(shown().empty());
  EXPECT_EQ(msg_output_on(), 0);
  EXPECT_EQ(msg_print_key("no such key"), -1);
  EXPECT_EQ(msg_print_key("opened"), -1);  // its reference has no argument
  EXPECT_TRUE(shown().empty());
}

TEST_F(MsgShow, BellShowsTheLastTextAgain) {
  static int beeps;
  beeps = 0;
  vyk_rebind("ui_beep", reinterpret_cast<VykFunc>(+[]() { return ++beeps; }), nullptr);
  ct_hooks_install();
  msg_print_key("other");
  msg_bell();
  vyk_rebind("ui_beep", vyk_func_not_bound(), nullptr);
  ct_hooks_install();
  ASSERT_EQ(shown().size(), 2u);
  EXPECT_EQ(shown()[1].text, u"Other text");
  // The message was printed without a class, but the bell shows it again as D and with the repeat
  // flag set.
  EXPECT_EQ(shown()[1].cls, 'D');
  EXPECT_EQ(shown()[1].repeat, 1);
  EXPECT_EQ(beeps, 1);
}

TEST_F(MsgShow, TrailRecordHookRunsUnderADebugCode) {
  static std::vector<std::string> records;
  records.clear();
  msg_set_trail_hook(
      [](const wchar16* text, const char* key, const wchar16* tmpl, int cls, int id) {
        records.push_back(std::string(key) + "|" + std::to_string(cls) + "|" + std::to_string(id) +
                          "|" + std::to_string(std::u16string(text).size()) + "|" +
                          std::to_string(std::u16string(tmpl).size()));
        return 0;
      });
  msg_print_key("Saved");
  EXPECT_TRUE(records.empty());
  dbg_code_set(5);
  msg_print_key("opened", u"x");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], "opened|73|-1|8|10");
}

TEST_F(MsgShow, HooksMayShowMessagesThemselves) {
  // With real locks, a hook that shows a message must not meet the message
  // lock still held by the message that called it.
  static int depth;
  depth = 0;
  msg_set_putwstr([](const wchar16* text, int, int cls, int repeat) {
    shown().push_back({text, cls, repeat});
    // Only the first call prints again; without the counter the hook would call itself without
    // end. It records its own text first, which fixes the order checked below.
    if (depth++ == 0) msg_print_key("other");
    return 0;
  });
  EXPECT_EQ(msg_print_key("Saved"), 0);
  ASSERT_EQ(shown().size(), 2u);
  EXPECT_EQ(shown()[0].text, u"Saved");
  EXPECT_EQ(shown()[1].text, u"Other text");
}

TEST_F(MsgShow, FormatsIntoBuffersAndFiles) {
  wchar16 out[MSG_FMT_ROOM];
  struct Case {
    const char* name;
    int room;
    const char* key;
    const wchar16* text;
  };
  // The room counts the terminator, so 5 leaves four characters of Saved file. A key that is not
  // in the catalogue is formatted as if it were the message, which is why its doubled percent
  // becomes one.
  const Case kCases[] = {
      {"fits", 40, "Save file", u"Saved file"},
      {"cut to the room", 5, "Save file", u"Save"},
      {"extra part dropped", 40, "Saved", u"Saved"},
      {"escaped newline", 40, "path", u"Path\nnext"},
      {"missing key is its own template", 40, "Not %%here", u"Not %here"},
      {"no limit", -1, "other", u"Other text"},
      {"room above the buffer", 5000, "other", u"Other text"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(U(msg_sput_key_v(out, c.room, c.key)), c.text);
  }
  EXPECT_EQ(U(msg_sput_key_all_v(out, "opened", u"b")), u"Opened b");
  EXPECT_EQ(msg_sput_key_v(out, 40, "opened"), nullptr);  // reference without argument
  EXPECT_EQ(msg_sput_key_v(nullptr, 40, "other"), nullptr);
  // Formatting into a buffer does not pass through the display hook, whether it succeeds or fails.
  EXPECT_TRUE(shown().empty());

  FILE* f = std::fopen(Path("out.txt").c_str(), "w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(msg_fput_key(f, "opened", u"c.prt"), 0);
  // No file is registered under ID 5, so the call fails, and the content read below shows that it
  // wrote nothing.
  EXPECT_EQ(msg_fput(f, msg_id_make(5, 0, 1)), -1);
  std::fclose(f);
  EXPECT_EQ(Read("out.txt"), "Opened c.prt");
}

TEST_F(MsgShow, KeyConversionsLookUpTheirText) {
  wchar16 out[64];
  // S takes a narrow key and W a wide one. An argument that is a known key is replaced by its
  // message, and one that is not, such as raw or disk, is inserted as it stands.
  ASSERT_EQ(msg_fmt_v(out, 64, u"%0S / %1W / %2W / %3S", "other", u"Save file", u"raw", "disk"),
            0);
  EXPECT_EQ(U(out), u"Other text / Saved file / raw / disk");
}

}  // namespace
