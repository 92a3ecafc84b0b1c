// Print commands: expansion, raw copies to the spooler, and print programs
// run from an argument vector without a shell.
#include "ossvc/print_cmd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/spooler/spooler.h"
#include "platform/spooler/tests/spooler_fixture.h"

using PrintCommands = SpoolerDirTest;

TEST_F(PrintCommands, ExpandPrintManagerAndOtherCommands) {
  spl_write_profile_string("windows", "device", "lp9,winspool,Ne00:");
  struct Case {
    const char* command;
    int answer;
    const char* out;
  };
  const Case kCases[] = {
      {"WINDOWS_PRINT_MANAGER DEFAULT", 1, "WINDOWS_PRINT_MANAGER !lp9! %s"},
      {"WINDOWS_PRINT_MANAGER", 1, "WINDOWS_PRINT_MANAGER !lp9! %s"},
      {"windows_print_manager   laser2", 1, "WINDOWS_PRINT_MANAGER !LASER2! %s"},
      {"lpr -P x %S", 1, "lpr -P x %s"},
      {"cat %s", 1, "cat %s"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    std::string text = c.command;
    const char* out = nullptr;
    EXPECT_EQ(print_command_expand(text.data(), &out), c.answer);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, c.out);
  }
  spl_write_profile_string("windows", "device", nullptr);
  std::string text = "WINDOWS_PRINT_MANAGER DEFAULT";
  const char* out = nullptr;
  EXPECT_EQ(print_command_expand(text.data(), &out), 0) << "no default printer";
  std::string too_long(300, 'x');
  EXPECT_EQ(print_command_expand(too_long.data(), &out), 0);
}

TEST_F(PrintCommands, PrintManagerCopiesTheFileRaw) {
  ASSERT_EQ(spl_add_printer("LP1"), 1);
  std::string file = dir_ + "/page one.ps";
  std::string bytes(10000, 'q');
  bytes += "end";
  std::ofstream(file, std::ios::binary) << bytes;
  std::string command = "WINDOWS_PRINT_MANAGER !LP1! " + file;
  EXPECT_EQ(print_command_run(command.c_str()), 1);
  EXPECT_EQ(slurp(dir_ + "/printers/LP1/job-1.prn"), bytes);
  EXPECT_EQ(slurp(dir_ + "/printers/LP1/job-1.doc"), file + "\nRAW\n");

  EXPECT_EQ(print_command_run_file("WINDOWS_PRINT_MANAGER !LP1! %s", file.c_str()), 1);
  EXPECT_EQ(slurp(dir_ + "/printers/LP1/job-2.prn"), bytes);

  EXPECT_EQ(print_command_run("WINDOWS_PRINT_MANAGER !NOPE! /x"), 0);
  std::string missing = "WINDOWS_PRINT_MANAGER !LP1! " + dir_ + "/missing";
  EXPECT_EQ(print_command_run(missing.c_str()), 0);
  EXPECT_EQ(print_command_run("WINDOWS_PRINT_MANAGER LP1"), 0) << "no printer marks";
}

TEST_F(PrintCommands, ProgramsGetTheFileAsOneArgument) {
  // A file name a shell would act on: it must reach the program untouched.
  std::string marker = "ran_by_a_shell";
  std::string file = dir_ + "/a b;touch " + marker + ";'q'.ps";
  std::ofstream(file) << "payload";
  std::string copy = dir_ + "/copy.out";
  std::string command = "cp %s " + copy;
  EXPECT_EQ(print_command_run_file(command.c_str(), file.c_str()), 1);
  EXPECT_EQ(slurp(copy), "payload");
  EXPECT_FALSE(std::filesystem::exists(marker));

  EXPECT_EQ(print_command_run("false"), 0) << "a failing program is a failure";
  EXPECT_EQ(print_command_run("true"), 1);
  EXPECT_EQ(print_command_run("no-such-program-here x"), 0);
  EXPECT_EQ(print_command_run(""), 0);
}
