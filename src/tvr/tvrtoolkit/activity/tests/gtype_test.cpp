// The graphics type, its debug override, named device functions, the
// driver frame's start, colour packs and the sine and cosine tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "basictk/bind/vyk_bind.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorpack.h"
#include "tvr/tvrtoolkit/activity/tvr_gtype.h"
#include "tvr/tvrtoolkit/appearance/tvr_scheme_color.h"
#include "tvr/tvrtoolkit/activity/tvr_activity_startup.h"

namespace {

// TVR_DEBUG_GRAPHICS for the length of a scope (null: unset).
class EnvGraphics {
 public:
  explicit EnvGraphics(const char* value) {
    if (value)
      setenv("TVR_DEBUG_GRAPHICS", value, 1);
    else
      unsetenv("TVR_DEBUG_GRAPHICS");
  }
  // The variable is unset rather than put back to an earlier value, so a TVR_DEBUG_GRAPHICS given
  // from outside is gone after the first EnvGraphics of the process.
  ~EnvGraphics() { unsetenv("TVR_DEBUG_GRAPHICS"); }
};

// The override is read when a type is set: "0" turns a request for 7 or 9 into 0, and "8" turns 9
// into 8. Values out of range ("-1", "10") or not a number ("opengl") leave the request as it is.
TEST(GraphicsType, DebugOverrideOfEverySet) {
  struct Case {
    const char* value;
    int32_t requested;
    int32_t expected;
  };
  const Case kCases[] = {
      {nullptr, 9, 9}, {"-1", 9, 9}, {"10", 9, 9}, {"opengl", 9, 9},
      {"0", 9, 0},     {"0", 7, 0},  {"8", 9, 8},  {"", 7, 7},
  };
  int32_t saved = tvri_get_graphics_type();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    EnvGraphics env(c.value);
    int32_t before = tvri_get_graphics_type();
    // The setter answers the type that was in force before the call, not the one it has just
    // stored.
    EXPECT_EQ(tvri_set_graphics_type(c.requested), before);
    EXPECT_EQ(tvri_get_graphics_type(), c.expected);
  }
  // The last row's EnvGraphics is already gone here, so no override can replace the type being
  // restored.
  tvri_set_graphics_type(saved);
}

TEST(GraphicsType, NamesAndKinds) {
  EXPECT_STREQ(tvri_graphics_type_name(0), "NO_GRAPHICS");
  EXPECT_STREQ(tvri_graphics_type_name(8), "X_WINDOWS");
  EXPECT_EQ(tvri_graphics_type_name(5), nullptr);
  EXPECT_EQ(tvri_default_graphics_type(), 7);
  EXPECT_EQ(tvri_lookup_graphics_type("win32_gdi"), 9);
  EXPECT_EQ(tvri_lookup_graphics_type("X_WINDOWS"), -1);  // not of this platform
  EXPECT_EQ(tvri_lookup_graphics_type("bogus"), -1);

  struct Kind {
    int32_t type;
    TvrStatus rc;
    int32_t kind;
  };
  // Types 0, 7, 8 and 9 map to kinds 0 to 3. Type 5 has none: the call answers 1001 and must leave
  // its output alone, which the preset -7 shows.
  const Kind kKinds[] = {{0, 0, 0}, {7, 0, 1}, {8, 0, 2}, {9, 0, 3}, {5, 1001, -7}};
  int32_t saved = tvri_get_graphics_type();
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.type);
    tvri_set_graphics_type(k.type);
    int32_t kind = -7;
    EXPECT_EQ(itvrDeviceKindForGraphicsType(&kind), k.rc);
    EXPECT_EQ(kind, k.kind);
    // The two conversions must be inverses, so each kind that was found has to lead back to its
    // type.
    if (k.rc == TVR_OK) {
      int32_t back = -1;
      EXPECT_EQ(itvrGraphicsTypeForDeviceKind(k.kind, &back), TVR_OK);
      EXPECT_EQ(back, k.type);
    }
  }
  int32_t out = 0;
  EXPECT_EQ(itvrGraphicsTypeForDeviceKind(4, &out), TVR_FAILED);
  tvri_set_graphics_type(saved);
}

// Index 900 is half a turn, so one step is 0.2 degrees: entry 150 is 30 degrees (sine 0.5) and
// entry 450 is 90 degrees (sine 1). Entry 1800, the full turn, is readable as well.
TEST(GraphicsType, ArcTables) {
  const double* s = tvri_sin_table();
  const double* c = tvri_cos_table();
  EXPECT_EQ(s[0], 0.0);
  EXPECT_NEAR(s[900], 0.0, 1e-12);
  EXPECT_NEAR(s[450], 1.0, 1e-15);
  EXPECT_NEAR(s[150], 0.5, 1e-15);
  EXPECT_EQ(c[0], 1.0);
  EXPECT_NEAR(c[1800], 1.0, 1e-15);
  EXPECT_NEAR(c[900], -1.0, 1e-15);
}

// A test driver for the GDI type: counts its configuration checks and
// answers what the case asks.
int g_checks;
int g_check_answer;
int g_initializes;
// The outputs come as height, then width, then planes. The test below relies on that order when it
// expects 1024 in w2 and 1280 in w3.
int test_chk_config(void*, int32_t*, int32_t* height, int32_t* width, int32_t* planes) {
  ++g_checks;
  *height = 1024;
  *width = 1280;
  *planes = g_check_answer ? 24 : 2;
  return g_check_answer;
}
int test_initialize() {
  ++g_initializes;
  return 1;
}
// The functions are stored under one generic pointer type, so whoever calls an entry must cast it
// back to its real signature. The middle entry names a function this driver does not supply.
const TvriDeviceFunction kTestTable[] = {
    {"tvri_dep_chk_config", reinterpret_cast<VykFunc>(test_chk_config)},
    {"tvri_dep_get_default_menu_cons", nullptr},
    {"tvri_dep_initialize", reinterpret_cast<VykFunc>(test_initialize)},
};
// The count must be kept equal to the number of rows in kTestTable.
const TvriDeviceFunction* test_getter(int32_t* count) {
  *count = 3;
  return kTestTable;
}

// Starts the library under session flags; stops it and clears the flags.
class StartUnder {
 public:
  // The flags have to be set before itvrLibraryStart, because the graphics type is chosen during
  // the start.
  StartUnder(int16_t no_graphics, int16_t gdi) {
    tvrSetSessionFlag(TVR_FLAG_NO_GRAPHICS, no_graphics);
    tvrSetSessionFlag(TVR_FLAG_GDI_TYPE, gdi);
    itvrActivityRegister();
    rc_ = itvrLibraryStart("zomtest", 0);
  }
  ~StartUnder() {
    // A pending status of up to 2000 is cleared first, so that a row which fails on purpose can
    // still expect TVR_OK from the termination. Higher statuses stay and are not hidden.
    if (tvrGetStatus() != TVR_OK && tvrGetStatus() <= 2000) tvrSetStatus(TVR_OK, nullptr);
    EXPECT_EQ(TvrLibraryTerminate(), TVR_OK);
    tvrSetSessionFlag(TVR_FLAG_NO_GRAPHICS, 0);
    tvrSetSessionFlag(TVR_FLAG_GDI_TYPE, 0);
  }
  TvrStatus rc() const { return rc_; }

 private:
  TvrStatus rc_;
};

// Each row starts and stops the library once with the test driver registered for type 9. When a
// choice cannot be used the type falls back to 0, but only the failed driver check makes the start
// itself answer an error, 1012.
TEST(GraphicsToolkit, ChoiceBindsTheTypesTable) {
  TempCwd cwd;
  tvri_set_device_table_getter(9, test_getter);
  struct Case {
    const char* name;
    int16_t no_graphics, gdi;
    const char* env;
    int answer;
    TvrStatus rc;
    int32_t type;
    int checks;
  };
  const Case kCases[] = {
      {"flag 3: no graphics", 1, 0, nullptr, 1, 0, 0, 0},
      {"flag 1: the GDI type", 0, 1, nullptr, 1, 0, 9, 1},
      {"OpenGL unavailable: default, then no graphics", 0, 0, nullptr, 1, 0, 0, 0},
      {"override 8 has no driver", 0, 1, "8", 1, 0, 0, 0},
      {"override 0 wins over flag 1", 0, 1, "0", 1, 0, 0, 0},
      {"failed check: 1012 and type 0", 0, 1, nullptr, 0, 1012, 0, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EnvGraphics env(c.env);
    g_checks = 0;
    g_initializes = 0;
    g_check_answer = c.answer;
    {
      // The inner block stops the library before the row's EnvGraphics goes and before the next
      // row resets the counters.
      StartUnder start(c.no_graphics, c.gdi);
      EXPECT_EQ(start.rc(), c.rc);
      EXPECT_EQ(tvri_get_graphics_type(), c.type);
      EXPECT_EQ(g_checks, c.checks);
      // The bound names are the chosen table's.
      int32_t w1, w2, w3, planes;
      // g_checks was compared before this call, so the count of 1 expected again below proves that
      // the answer comes from what the start had kept.
      int kept = tvri_check_graphics_config(&w1, &w2, &w3, &planes);
      EXPECT_NE(kept, 0) << "after a failed check the no-graphics table is bound";
      if (c.type == 9) {
        EXPECT_EQ(g_initializes, 1);
        EXPECT_EQ(planes, 24);
        EXPECT_EQ(w2, 1024);
        EXPECT_EQ(w3, 1280);
        EXPECT_EQ(g_checks, 1) << "a second check does not ask the driver again";
        EXPECT_EQ(vyk_call("tvri_dep_chk_config"), reinterpret_cast<VykFunc>(test_chk_config));
      } else {
        EXPECT_EQ(vyk_call("tvri_dep_chk_config"),
                  reinterpret_cast<VykFunc>(tvri_nodev_chk_config));
        EXPECT_NE(tvri_nodev_get_display(), nullptr);
      }
      EXPECT_EQ(itvrPackCount(), 3000) << "the colour packs are built";
    }
  }
  // The getter outlives the library's stop, so it is removed here to keep later tests from meeting
  // the test driver.
  tvri_set_device_table_getter(9, nullptr);
}

int g_pack_reports;
// Reports from other functions are ignored, so they cannot disturb the count expected of
// tvri_get_pack.
int count_pack_report(const char* name, const char*) {
  if (std::string(name) == "tvri_get_pack") ++g_pack_reports;
  return 0;
}

TEST(ColorPacks, CellsAliasesAndGrowth) {
  tvri_init_color_packs();
  // The standard colours, each in the cell of its id.
  const TvrSystemColor* table = tvri_get_color_table();
  ASSERT_NE(table, nullptr);
  for (int i = 0; i < TVR_SYSTEM_COLOR_COUNT; ++i) {
    SCOPED_TRACE(table[i].id);
    double rgb[3];
    tvri_get_pack_rgb(table[i].id, rgb);
    // A channel is kept in 8 bits, so it may be off by half a step of 1/255.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(rgb[k], table[i].rgb[k], 0.5 / 255 + 1e-12);
    EXPECT_NE(tvri_get_pack(table[i].id) & TVRI_PACK_COLOR_FLAG, 0);
  }
  const double red[3] = {1.0, 0.0, 0.0};
  const double grey[3] = {0.5, 0.5, 0.5};
  itvrPackSetColor(8, grey);
  itvrPackSetColor(0, red);
  // 0.5 x 255 is 127.5, which is stored as 128, hence 0x80 in each channel.
  const int32_t kGrey = 0x20000000 | 0x808080;
  const int32_t kRed = 0x20000000 | 0xFF0000;
  struct Case {
    int32_t index;
    int32_t cell;
    int reports;
  };
  // Index 11 reads cell 8, and 13 and 14 read cell 0, although only cells 8 and 0 were written.
  const Case kCases[] = {
      {8, kGrey, 0},  {11, kGrey, 0}, {13, kRed, 0}, {14, kRed, 0},
      {30, TVRI_PACK_UNSET, 0}, {kRed, kRed, 0},  // a colour passes through
      {3000, TVRI_PACK_UNSET, 1}, {-5, TVRI_PACK_UNSET, 1},
  };
  itvrPackSetColor(3, grey);  // what an out-of-range index yields
  DbgErrCrashCallback old = dbg_err_set_crash_callback(count_pack_report);
  int old_reports = dbg_err_reports_enabled();
  int old_code = dbg_code_get();
  dbg_code_set(1);
  dbg_err_set_stop_mode(1);
  dbg_err_set_reports(1);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.index);
    g_pack_reports = 0;
    // For the rows that report, the cell column is not compared; they must yield the grey just put
    // in cell 3.
    int32_t expected = c.reports ? kGrey : c.cell;
    EXPECT_EQ(tvri_get_pack(c.index), expected);
    EXPECT_EQ(g_pack_reports, c.reports);
  }
  dbg_err_set_crash_callback(old);
  dbg_err_set_reports(old_reports);
  dbg_err_set_stop_mode(-1);  // undecided again, as at start
  dbg_code_set(old_code);

  // A colour given to an alias lands in the cell it names.
  itvrPackSetColor(13, grey);
  EXPECT_EQ(tvri_get_pack(0), kGrey);
  double rgb[3];
  tvri_get_pack_rgb(14, rgb);
  EXPECT_NEAR(rgb[0], 128 / 255.0, 1e-12);

  // Pack 4 covers cells 65 to 2864, which fits the initial 3000.
  EXPECT_EQ(itvrPackStart(4), 65);
  EXPECT_EQ(itvrPackSize(4), 2800);
  EXPECT_EQ(itvrPackStart(5), -1);
  EXPECT_TRUE(itvrPackContains(1, 44));
  EXPECT_FALSE(itvrPackContains(1, 45));
  EXPECT_FALSE(itvrPackContains(7, 1));

  // Cell 4499 is the last one after growth, and new cells start unset.
  EXPECT_EQ(itvrPackGrow(), 4500);
  EXPECT_EQ(itvrPackCount(), 4500);
  EXPECT_EQ(tvri_get_pack(4499), TVRI_PACK_UNSET);
  EXPECT_EQ(tvri_get_pack(11), kGrey) << "growth keeps cells and aliases";
  // Freeing also takes the count back to 3000, so later tests do not inherit the grown table.
  tvri_free_pack_table();
  EXPECT_EQ(itvrPackCount(), 3000);
}

}  // namespace
