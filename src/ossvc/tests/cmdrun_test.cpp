// Command runners: quoting, bounded formatting, waits, background starts,
// scripts and captured output.
#include "ossvc/cmdrun.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "coretools/vyk_fmt.h"
#include "testsupport/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

class CmdRun : public testing::Test {
 protected:
  void SetUp() override {
    vyk_fmt_install_report_hooks();
    setenv("TMP", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TMP");
    os_set_pre_spawn_hook(nullptr);
    os_set_post_spawn_hook(nullptr);
  }
  std::string p(const std::string& rel) const { return dir_ + "/" + rel; }
  static std::string read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Background children finish on their own time.
  static bool wait_for(const std::string& path) {
    for (int i = 0; i < 200 && !fs::exists(path); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return fs::exists(path);
  }
  void make_program(const std::string& rel) const {
    std::ofstream(p(rel)) << "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/args.out\"\n";
    fs::permissions(p(rel), fs::perms::owner_all);
  }
  testsupport::ScratchDir scratch_{"cmdrun"};
  const std::string dir_ = scratch_.path();
};

TEST_F(CmdRun, QuotingFindsProgramsWithBlanks) {
  fs::create_directories(p("my tools"));
  make_program("my tools/run me");
  std::string prog = p("my tools/run me");
  struct Case {
    const char* name;
    std::string command;
    int answer;
    std::string out;
  } const kCases[] = {
      {"program with blanks, then an option", prog + " -v", 1, "\"" + prog + "\" -v"},
      {"already quoted", "\"" + prog + "\" -v", 1, "\"" + prog + "\" -v"},
      {"no blank", "ls", 1, "ls"},
      {"no program found", "nothing here -x", 0, "nothing here -x"},
      {"the whole command is the program", prog, 1, "\"" + prog + "\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    char* out = nullptr;
    EXPECT_EQ(os_quote_command(c.command.c_str(), &out), c.answer);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out), c.out);
    std::free(out);
  }
  EXPECT_EQ(os_is_program_file(p("my tools").c_str()), 0) << "a directory";
  std::ofstream(p("plain.txt")) << "x";
  chmod(p("plain.txt").c_str(), 0644);
  EXPECT_EQ(os_is_program_file(p("plain.txt").c_str()), 0);

  // And the quoted program runs with its option.
  EXPECT_EQ(vyk_exec_command(1, "%s -v", prog.c_str()), 0);
  EXPECT_EQ(read(p("my tools/args.out")), "-v\n");
}

TEST_F(CmdRun, SplitArgs) {
  char buffer[64];
  char* args[8];
  ASSERT_EQ(os_split_args("  a \"b c\"  d", buffer, sizeof buffer, args, 8), 0);
  EXPECT_STREQ(args[0], "a");
  EXPECT_STREQ(args[1], "b c");
  EXPECT_STREQ(args[2], "d");
  EXPECT_EQ(args[3], nullptr);
  EXPECT_EQ(os_split_args("a b c d e f g h i", buffer, sizeof buffer, args, 8), -1);
  EXPECT_EQ(os_split_args(std::string(100, 'x').c_str(), buffer, sizeof buffer, args, 8), -1);
}

TEST_F(CmdRun, WaitedCommandsAnswerTheirExitCode) {
  int status = 99;
  EXPECT_EQ(vyk_system_call(&status, 1, "exit %d", 3), 0);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(vyk_exec_command(1, "exit 5"), 5);
  // A line break is read as the next line of a script.
  EXPECT_EQ(vyk_exec_command(1, "echo one > %s\necho two >> %s", p("lines").c_str(),
                             p("lines").c_str()),
            0);
  EXPECT_EQ(read(p("lines")), "one\ntwo\n");
  // Percent signs in a print command are text.
  EXPECT_EQ(Dcl_com(("echo '%d%s' > " + p("pct")).c_str()), 0);
  EXPECT_EQ(read(p("pct")), "%d%s\n");
  EXPECT_EQ(vyk_system_call_win95(&status, 1, ("echo 100%% > " + p("w95")).c_str()), 0);
  EXPECT_EQ(read(p("w95")), "100%%\n");
  EXPECT_EQ(vyk_system_script_call(1, "exit 0"), 1);
  EXPECT_EQ(vyk_system_script_call(1, "exit 2"), 0);
}

TEST_F(CmdRun, OverlongAndBadCommandsRunNothing) {
  std::string marker = p("ran");
  std::string tail = "; touch " + marker;
  struct Case {
    const char* name;
    int length;  // characters of the formatted command
    int answer;
  } const kCases[] = {
      {"2046 characters run", 2046, 0},
      {"2047 characters refused", 2047, OS_SYSTEM_CALL_FAILED},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove(marker);
    std::string cmd = "true " + std::string(c.length - 5 - tail.size(), 'x') + tail;
    ASSERT_EQ(static_cast<int>(cmd.size()), c.length);
    int status = 42;
    EXPECT_EQ(vyk_system_call(&status, 1, "%s", cmd.c_str()), c.answer);
    EXPECT_EQ(fs::exists(marker), c.answer == 0);
    if (c.answer != 0) {
      EXPECT_EQ(status, -1);
    }
  }
  std::string cmd512 = "true " + std::string(507, 'y') + tail;
  fs::remove(marker);
  EXPECT_EQ(vyk_exec_command(1, "%s", cmd512.c_str()), -1);
  EXPECT_EQ(vyk_exec_background_shell("%s", cmd512.c_str()), 0);
  EXPECT_EQ(vyk_exec_command_new(1, "%s", cmd512.c_str()), -1);
  EXPECT_FALSE(fs::exists(marker));
  int status = 0;
  EXPECT_EQ(vyk_system_call(&status, 1, nullptr), OS_SYSTEM_CALL_FAILED);
  EXPECT_EQ(status, -1);
}

int g_pre_calls = 0, g_post_calls = 0;

TEST_F(CmdRun, BackgroundStartsAndHooks) {
  g_pre_calls = g_post_calls = 0;
  os_set_pre_spawn_hook([] { ++g_pre_calls; });
  os_set_post_spawn_hook([] { ++g_post_calls; });
  EXPECT_EQ(vyk_exec_command(2, "sleep 0.05; touch %s", p("bg1").c_str()), 1);
  EXPECT_FALSE(fs::exists(p("bg1"))) << "did not wait";
  EXPECT_TRUE(wait_for(p("bg1")));
  EXPECT_EQ(g_pre_calls, 1);
  EXPECT_EQ(g_post_calls, 1);

  EXPECT_EQ(vyk_exec_background_shell("touch %s", p("bg2").c_str()), 1);
  EXPECT_TRUE(wait_for(p("bg2")));
  EXPECT_EQ(g_pre_calls, 1) << "the plain starters call no hook";

  // Without a shell, in the temporary folder.
  EXPECT_EQ(vyk_start_background_process("touch bg3"), 1);
  EXPECT_TRUE(wait_for(p("bg3")));

  HzwChild* child = vyk_exec_background_shell_2("exit 7");
  ASSERT_NE(child, nullptr);
  int code = -1;
  EXPECT_EQ(vyk_wait_for_subproc(1, &child, &code), 0);
  EXPECT_EQ(code, 7);
  hzw_free_child(&child);

  code = -5;
  EXPECT_EQ(vyk_exec_command_new_2(1, 1, 0, 1, &code, "sh -c \"exit 4\""), 1);
  EXPECT_EQ(code, 4);
  EXPECT_EQ(vyk_exec_command_new(1, "exit 0"), 1);
  EXPECT_EQ(vyk_exec_command_new(0, "no-such-program-zom"), 1) << "the shell started";
  EXPECT_EQ(os_start_process("/no/such/program", 0, 0), 1) << "a detached start cannot tell";
}

TEST_F(CmdRun, VersionCheckSpawn) {
  const char* const ok_args[] = {"-c", "exit 0", nullptr};
  EXPECT_EQ(vyk_spawn_for_version_check("\"/bin/sh\"", ok_args), 0);
  const char* const bad_args[] = {"-c", "exit 3", nullptr};
  testing::internal::CaptureStderr();
  EXPECT_EQ(vyk_spawn_for_version_check("/bin/sh", bad_args), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("SPAWNED PROCESS DID NOT EXIT NORMALLY"), std::string::npos) << err;
  testing::internal::CaptureStderr();
  EXPECT_EQ(vyk_spawn_for_version_check("/no/such/program", ok_args), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("SPAWN FAILED"), std::string::npos);

  std::string line = "/bin/sh -c true";
  EXPECT_EQ(os_spawn_command_line(line.data()), 0);
}

TEST_F(CmdRun, ScriptsLeaveNothingBehind) {
  EXPECT_EQ(os_run_batch(("echo scripted > " + p("script.out") + "; exit 6").c_str()), 6);
  EXPECT_EQ(read(p("script.out")), "scripted\n");
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().rfind("zom-run-", 0), std::string::npos)
        << e.path();
}

TEST_F(CmdRun, CaptureOutput) {
  char buffer[64] = {};
  int length = sizeof buffer;
  EXPECT_EQ(os_run_capture("printf 'hello'", buffer, &length), HZW_TRAP) << "waited for";
  EXPECT_EQ(length, 5);
  EXPECT_EQ(std::string(buffer, length), "hello");

  // More output than asked for: the rest is dropped and nothing hangs.
  char small[4];
  length = sizeof small;
  os_run_capture("yes | head -c 1000000", small, &length);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(std::string(small, 4), "y\ny\n");
  EXPECT_EQ(os_run_capture("true", nullptr, &length), -1);
}

TEST(CmdRunEnv, ExpandReferences) {
  setenv("ZOM_CMD_A", "alpha", 1);
  unsetenv("ZOM_CMD_NONE");
  struct Case {
    const char* in;
    const char* out;
  } const kCases[] = {
      {"x %ZOM_CMD_A% y", "x alpha y"},
      {"%ZOM_CMD_NONE%/z", "%ZOM_CMD_NONE%/z"},
      {"50% off", "50% off"},
      {"%ZOM_CMD_A%%ZOM_CMD_A%", "alphaalpha"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    char out[OS_ENV_ROOM];
    os_expand_env_refs(c.in, out);
    EXPECT_STREQ(out, c.out);
  }
  char out[OS_ENV_ROOM];
  os_expand_env_refs(std::string(400, 'q').c_str(), out);
  EXPECT_EQ(std::string(out).size(), OS_ENV_ROOM - 1u);
}

}  // namespace
