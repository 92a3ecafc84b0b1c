/*
 * Loads the built plug-in library into NpHarness, which plays the browser, and drives it through
 * table exchange, instances, streams, windows and shutdown. Results are read from the geturl calls
 * and allocation counts the harness records, from the procedure and property of simulated windows,
 * and from the files written to the temporary folder. The fixture resets the window system around
 * each test and registers a window class whose procedure counts messages. Tests that need
 * instances exchange the tables first, mostly through start().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launch/pagewriter/pagewriter.h"
#include "launch/pagewriter/tests/page_fixture.h"
#include "platform/npapi/npapi.h"
#include "platform/win32/win32.h"

namespace {

// The browser's own window procedure: counts what reaches it.
int g_paints = 0;
int g_user_messages = 0;

// The 42 for WM_USER is a recognisable answer: the plug-in's procedure returns 1 when it has no
// record, so 42 proves that a message was forwarded. Paints are counted and still passed on for
// default handling.
LRESULT browser_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_PAINT) ++g_paints;
  if (msg == WM_USER) {
    ++g_user_messages;
    return 42;
  }
  return w32_def_window_proc(hwnd, msg, w, l);
}

class PluginTest : public PageDirTest {
 protected:
  void SetUp() override {
    PageDirTest::SetUp();
    w32_test_reset();
    g_paints = g_user_messages = 0;
    WNDCLASSA wc{};
    wc.lpfnWndProc = &browser_proc;
    wc.lpszClassName = "BrowserView";
    ASSERT_NE(w32_register_class(&wc), 0);
    ASSERT_TRUE(np_.load(ZOM_NPQORZEQ_LIB)) << np_.error();
  }
  void TearDown() override {
    w32_test_reset();
    PageDirTest::TearDown();
  }
  // Uses EXPECT because ASSERT returns from the function without a value, which a function
  // returning a handle cannot do.
  HWND window() {
    HWND hwnd = w32_create_window_ex(0, "BrowserView", "", WS_VISIBLE, 0, 0, 600, 570, 0, 0, 0,
                                     nullptr);
    EXPECT_NE(hwnd, 0u);
    return hwnd;
  }
  // Entry points come first because NP_Initialize writes urlnotify and javaClass into the table
  // they registered. A failed ASSERT leaves only this helper, not the calling test.
  void start() {
    ASSERT_EQ(np_.get_entry_points(), NPERR_NO_ERROR);
    ASSERT_EQ(np_.initialize(), NPERR_NO_ERROR);
  }
  static WNDPROC proc_of(HWND hwnd) {
    return reinterpret_cast<WNDPROC>(w32_get_window_long_ptr(hwnd, GWLP_WNDPROC));
  }
  NpHarness np_;
};

TEST_F(PluginTest, RegistersForModelFiles) {
  const NpRegistration* r = np_.registration();
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->mime_type, "application/x-qor-part");
  EXPECT_STREQ(r->file_extents,
               "prt asm drw pic lay frm dft dgm rep xpr 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 "
               "18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39");
  EXPECT_STREQ(r->file_open_name, "QOR Viewable File");
  EXPECT_STREQ(r->file_version, "1, 1, 0, 0");
}

TEST_F(PluginTest, OneNavigationWhicheverComesFirst) {
  struct Case {
    const char* name;
    bool stream_first;
  } const kCases[] = {{"stream then window", true}, {"window then stream", false}};
  start();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both cases share one harness, whose list of calls keeps growing, so each case counts from
    // where it began.
    const size_t before = np_.get_url_calls().size();
    // Starts as a value that is not success, so a harness that never fills it in fails the check
    // below.
    NPError rc = -1;
    NPP inst = np_.new_instance(NP_EMBED, &rc);
    ASSERT_EQ(rc, NPERR_NO_ERROR);
    HWND hwnd = window();
    if (c.stream_first) {
      ASSERT_EQ(np_.deliver_stream(inst, "http://models.example.com/parts/gear.prt"), 0);
      EXPECT_EQ(np_.get_url_calls().size(), before) << "no window yet";
      ASSERT_EQ(np_.set_window(inst, hwnd), NPERR_NO_ERROR);
    } else {
      ASSERT_EQ(np_.set_window(inst, hwnd), NPERR_NO_ERROR);
      EXPECT_EQ(np_.get_url_calls().size(), before) << "no page yet";
      ASSERT_EQ(np_.deliver_stream(inst, "http://models.example.com/parts/gear.prt"), 0);
    }
    const std::string page = tmp_ + "/zeq_gear.prt.html";
    ASSERT_EQ(np_.get_url_calls().size(), before + 1);
    const NpHarness::GetUrlCall& call = np_.get_url_calls().back();
    EXPECT_EQ(call.instance, inst);
    EXPECT_EQ(call.url, "file://" + page);
    EXPECT_EQ(call.target, "_current");
    const std::string text = slurp(page);
    EXPECT_NE(text.find("VALUE=\"http://models.example.com/parts/gear.prt\""), std::string::npos);
    EXPECT_NE(text.find("content=\"npqorzeq.dll 1.10\""), std::string::npos);

    // Both halves arrive again. The known handle takes the repaint branch, and the stream replaces
    // the page address, but navigated already holds the second load back.
    ASSERT_EQ(np_.set_window(inst, hwnd), NPERR_NO_ERROR);
    ASSERT_EQ(np_.deliver_stream(inst, "http://models.example.com/parts/gear.prt"), 0);
    EXPECT_EQ(np_.get_url_calls().size(), before + 1) << "never a second navigation";
    ASSERT_EQ(np_.destroy(inst), NPERR_NO_ERROR);
    // Destroying the instance, with its window still alive, must hand the window back to the
    // browser's procedure.
    EXPECT_EQ(proc_of(hwnd), &browser_proc);
    EXPECT_EQ(np_.outstanding_allocations(), 0u) << "memory balanced";
  }
  EXPECT_EQ(np_.bad_frees(), 0u);
}

TEST_F(PluginTest, WindowChangesRepaintOrMoveTheProcedureWithoutNavigatingAgain) {
  start();
  NPError rc = -1;
  NPP inst = np_.new_instance(NP_FULL, &rc);
  ASSERT_EQ(rc, NPERR_NO_ERROR);
  // Empty descriptions first: nothing was replaced, so nothing is put back.
  EXPECT_EQ(np_.set_no_window(inst), NPERR_NO_ERROR);
  EXPECT_EQ(np_.set_window(inst, 0), NPERR_NO_ERROR);
  HWND first = window();
  ASSERT_EQ(np_.set_window(inst, first), NPERR_NO_ERROR);
  EXPECT_NE(proc_of(first), &browser_proc);
  EXPECT_NE(w32_get_prop(first, "instance->pdata"), 0u);
  EXPECT_EQ(w32_send_message(first, WM_USER, 0, 0), 42) << "messages pass to the old procedure";
  EXPECT_EQ(g_user_messages, 1);

  // The window is already attached, so this stream completes the pair and sets off the one
  // navigation.
  ASSERT_EQ(np_.deliver_stream(inst, "/models/gear.prt"), 0);
  ASSERT_EQ(np_.get_url_calls().size(), 1u);
  // Attaching the window has already painted it, so only an increase from here shows that the
  // repeated call repaints.
  const int paints = g_paints;
  ASSERT_EQ(np_.set_window(inst, first), NPERR_NO_ERROR);
  EXPECT_GT(g_paints, paints) << "the same handle repaints";

  HWND second = window();
  // Moving to another handle restores the first window before the second one's procedure is
  // replaced, so exactly one window carries the record.
  ASSERT_EQ(np_.set_window(inst, second), NPERR_NO_ERROR);
  EXPECT_EQ(proc_of(first), &browser_proc);
  EXPECT_EQ(w32_get_prop(first, "instance->pdata"), 0u);
  EXPECT_NE(proc_of(second), &browser_proc);
  EXPECT_EQ(np_.get_url_calls().size(), 1u) << "a new handle does not navigate again";

  // A description without a handle detaches the current window and attaches nothing, which leaves
  // the later destroy no procedure to restore.
  ASSERT_EQ(np_.set_window(inst, 0), NPERR_NO_ERROR);
  EXPECT_EQ(proc_of(second), &browser_proc);
  EXPECT_EQ(w32_get_prop(second, "instance->pdata"), 0u);

  EXPECT_EQ(np_.print(inst, NP_FULL).print.fullPrint.pluginPrinted, 0);
  EXPECT_EQ(np_.destroy(inst), NPERR_NO_ERROR);
  EXPECT_EQ(np_.outstanding_allocations(), 0u);
}

TEST_F(PluginTest, TablesAndVersionsAreChecked) {
  // One byte short is enough to be refused; the full size on the next call is accepted.
  EXPECT_EQ(np_.get_entry_points(sizeof(NPPluginFuncs) - 1), NPERR_INVALID_FUNCTABLE_ERROR);
  ASSERT_EQ(np_.get_entry_points(), NPERR_NO_ERROR);
  EXPECT_EQ(np_.plugin_funcs().version, 9);
  EXPECT_EQ(np_.plugin_funcs().event, nullptr);
  // The version here is acceptable, so the refusal can come only from the table's size.
  EXPECT_EQ(np_.initialize(0x0013, sizeof(NPNetscapeFuncs) - 1), NPERR_INVALID_FUNCTABLE_ERROR);
  EXPECT_EQ(np_.initialize(0x0100), NPERR_INCOMPATIBLE_VERSION_ERROR);
  // Minor 8 has to be tried before 9: both calls work on the same plug-in table, and NP_Initialize
  // does not clear urlnotify once it is set.
  EXPECT_EQ(np_.initialize(0x0008), NPERR_NO_ERROR);
  EXPECT_EQ(np_.plugin_funcs().urlnotify, nullptr) << "minor 8 knows no URL notification";
  EXPECT_EQ(np_.initialize(0x0009), NPERR_NO_ERROR);
  EXPECT_NE(np_.plugin_funcs().urlnotify, nullptr);
  EXPECT_EQ(np_.plugin_funcs().javaClass, nullptr);

  // Calls go straight through the table, so null instances reach the plug-in's own checks.
  const NPPluginFuncs& f = np_.plugin_funcs();
  EXPECT_EQ(f.newp(nullptr, nullptr, NP_EMBED, 0, nullptr, nullptr, nullptr),
            NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(f.setwindow(nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(f.newstream(nullptr, nullptr, nullptr, 0, nullptr), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(f.destroy(nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
  // A real instance with null pdata passes the first check and fails the second, which gives the
  // other error code.
  NPP_t bare{};
  EXPECT_EQ(f.setwindow(&bare, nullptr), NPERR_GENERIC_ERROR) << "no record";
  EXPECT_EQ(f.destroy(&bare, nullptr), NPERR_GENERIC_ERROR);

  np_.fail_allocations(true);
  NPError rc = -1;
  NPP inst = np_.new_instance(NP_EMBED, &rc);
  EXPECT_EQ(rc, NPERR_OUT_OF_MEMORY_ERROR);
  np_.fail_allocations(false);
  // The failed NPP_New stored no record, so destroying the instance reports an error and has
  // nothing to free.
  EXPECT_EQ(np_.destroy(inst), NPERR_GENERIC_ERROR);
  EXPECT_EQ(np_.outstanding_allocations(), 0u);
}

TEST_F(PluginTest, PageAddressIsPercentEncodedAndAFailedPageNavigatesNowhere) {
  const std::string spaced = dir_ + "/my tmp";
  std::filesystem::create_directory(spaced);
  setenv("TMPDIR", spaced.c_str(), 1);
  start();
  NPError rc = -1;
  NPP inst = np_.new_instance(NP_EMBED, &rc);
  ASSERT_EQ(np_.set_window(inst, window()), NPERR_NO_ERROR);
  ASSERT_EQ(np_.deliver_stream(inst, "http://h/a#b.prt"), 0);
  ASSERT_EQ(np_.get_url_calls().size(), 1u);
  EXPECT_EQ(np_.get_url_calls()[0].url, zeq::file_url(spaced + "/zeq_a#b.prt.html"));
  // The check above uses the same zeq::file_url as the plug-in and would agree with it even on a
  // wrong encoding. This one spells the result out: the space becomes %20 and the # becomes %23.
  EXPECT_NE(np_.get_url_calls()[0].url.find("my%20tmp/zeq_a%23b.prt.html"), std::string::npos);
  np_.destroy(inst);

  // With a temporary folder that does not exist no page is written. The stream still reports
  // success, the window then finds no address, and the count stays at the first instance's single
  // navigation.
  setenv("TMPDIR", (dir_ + "/missing").c_str(), 1);
  inst = np_.new_instance(NP_EMBED, &rc);
  ASSERT_EQ(np_.deliver_stream(inst, "http://h/b.prt"), 0);
  ASSERT_EQ(np_.set_window(inst, window()), NPERR_NO_ERROR);
  EXPECT_EQ(np_.get_url_calls().size(), 1u);
  np_.destroy(inst);
  EXPECT_EQ(np_.outstanding_allocations(), 0u);
}

TEST_F(PluginTest, EveryStepWritesItsTraceLine) {
  // Turns on the trace that is read back from npqorzeq.txt below.
  setenv("ZEQ_DEBUG", "1", 1);
  start();
  NPError rc = -1;
  NPP inst = np_.new_instance(NP_EMBED, &rc);
  ASSERT_EQ(np_.deliver_stream(inst, "/models/gear.prt"), 0);
  ASSERT_EQ(np_.set_window(inst, window()), NPERR_NO_ERROR);
  np_.print(inst, NP_FULL);
  ASSERT_EQ(np_.destroy(inst), NPERR_NO_ERROR);
  ASSERT_EQ(np_.shutdown(), NPERR_NO_ERROR);
  const std::string log = slurp(tmp_ + "/npqorzeq.txt");
  const std::string page = zeq::file_url(tmp_ + "/zeq_gear.prt.html");
  // Order matters as well as content. The stream is delivered before the window here, so the
  // geturl line belongs to NPP_SetWindow, and NPP_DestroyStream appears before the window steps.
  const std::string kInOrder[] = {
      "NPP_GetJavaClass\n", "NPP_Initialize\n", "NPP_New start\n", "NPP_New returning\n",
      "NPP_NewStream\n", "npqorzeq.dll Version 1.10. width 600, height 570.\n",
      "Done Creating HTML file.\n\n", "NPP_DestroyStream\n", "NPP_SetWindow start\n",
      "NPP_SetWindow setting props\n", "NPP_SetWindow calling NPN_GetURL:\n" + page + "\n",
      "NPP_SetWindow returning\n", "NPP_Print\n", "NPP_Destroy\n\n\n", "NPP_Shutdown\n",
  };
  size_t at = 0;
  for (const std::string& line : kInOrder) {
    SCOPED_TRACE(line);
    size_t found = log.find(line, at);
    // Stops at the first missing line: adding a length to npos would wrap round to a small offset
    // and let later searches start again near the top.
    ASSERT_NE(found, std::string::npos);
    // The next search begins after this match, so lines must appear in sequence but other output
    // may stand between them.
    at = found + line.size();
  }
}

}  // namespace
