/*
 * Checks how system errors become library codes and texts, and how host, user and environment
 * values are read. The mapping functions take no argument and read errno, so a test sets errno
 * right before each call. The text table is looked up by number and gives null for a number it
 * lacks. The readers fill a caller's buffer and return whether they succeeded; on failure the old
 * content has to survive.
 */
#include "basictk/baselib/ziz_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

namespace {

TEST(ZizErrorMap, ErrnoByMeaning) {
  // One errno value gives two results: a detailed code and a coarser file error.
  struct Case {
    int error;
    zizErrorCode code;
    zizFileError file;
  };
  // Several codes share a file error: ENOENT and ENOTDIR differ in detail but both count as not
  // existing. Values without a match of their own, such as 0, fall back to zizErrTrap and
  // zizFileErrOther.
  const Case kCases[] = {
      {0, zizErrTrap, zizFileErrOther},
      {ENOENT, zizErrNotExist, zizFileErrNotExist},
      {ENOTDIR, zizErrNotDirectory, zizFileErrNotExist},
      {EEXIST, zizErrExists, zizFileErrExists},
      {ENOTEMPTY, zizErrNotEmpty, zizFileErrExists},
      {EACCES, zizErrAccessDenied, zizFileErrAccess},
      {EPERM, zizErrNotOwner, zizFileErrAccess},
      {EROFS, zizErrReadOnlyFS, zizFileErrAccess},
      {ENAMETOOLONG, zizErrNameTooLong, zizFileErrSharing},
      {EBUSY, zizErrFileBusy, zizFileErrSharing},
      {ENOSPC, zizErrDiskFull, zizFileErrDiskFull},
      {EDQUOT, zizErrQuota, zizFileErrQuota},
      {EIO, zizErrIO, zizFileErrIO},
      {EINTR, zizErrSignal, zizFileErrSignal},
      {EBADF, zizErrBadDescriptor, zizFileErrOther},
      {ENOMEM, zizErrNoMemory, zizFileErrOther},
      {EXDEV, zizErrCrossDevice, zizFileErrOther},
      {ELOOP, zizErrLinkLoop, zizFileErrOther},
      {EADDRINUSE, zizErrAddressInUse, zizFileErrOther},
      {ETIMEDOUT, zizErrConnectTimeout, zizFileErrOther},
      {ECONNRESET, zizErrSocketFailure, zizFileErrOther},
      {ENOBUFS, zizErrNoStreamResource, zizFileErrOther},
      {EWOULDBLOCK, zizErrTrap, zizFileErrOther},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.error);
    errno = c.error;
    EXPECT_EQ(zizMapSystemError(), c.code);
    // Set again, because the first mapping or the check may have changed errno.
    errno = c.error;
    EXPECT_EQ(zizMapFileError(), c.file);
  }
}

TEST(ZizErrorText, TableHoldsEveryNumberOnce) {
  EXPECT_EQ(zizErrorTextCount(), 69);  // 0-69 without 41 and 42, 54 twice
  EXPECT_STREQ(zizErrorText(1), "Success");
  // 54 is in the table twice, and the lookup has to return this text.
  EXPECT_STREQ(zizErrorText(54), "The address is already in use");
  EXPECT_STREQ(zizErrorText(69), "Socket is not connected or reset or some other failure");
  EXPECT_EQ(zizErrorText(41), nullptr);
  EXPECT_EQ(zizErrorText(42), nullptr);
  EXPECT_EQ(zizErrorText(70), nullptr);
  for (int n = 0; n < 70; ++n)
    if (n != 41 && n != 42) {
      EXPECT_NE(zizErrorText(n), nullptr) << n;
    }
}

TEST(ZizSystemNames, NamesAndEnvironment) {
  // Filled beforehand, so an untouched buffer can be told from a written one.
  zizCSBuf name("unchanged");
  EXPECT_TRUE(zizGetComputerName(name));
  EXPECT_FALSE(name.isEmptyBuf());
  EXPECT_TRUE(zizGetUserName(name));
  EXPECT_FALSE(name.isEmptyBuf());
  zizCSBuf host("unchanged");
  // The host name may be unavailable on the test machine, so both outcomes are accepted, each with
  // its own rule for the buffer.
  if (zizGetHostName(host)) {
    EXPECT_FALSE(host.isEmptyBuf());
    EXPECT_EQ(host.find("."), -1);  // the first label only
  } else {
    EXPECT_STREQ(host.c_str(), "unchanged");
  }

  setenv("ZIZ_ERROR_TEST_VAR", "", 1);
  zizCSBuf value("old");
  // A variable that is set but empty is a success and clears the old text; an unset one returns
  // false and leaves "kept" alone.
  EXPECT_TRUE(zizGetEnv("ZIZ_ERROR_TEST_VAR", value));
  EXPECT_TRUE(value.isEmptyBuf());
  unsetenv("ZIZ_ERROR_TEST_VAR");
  value.assignText("kept");
  EXPECT_FALSE(zizGetEnv("ZIZ_ERROR_TEST_VAR", value));
  EXPECT_STREQ(value.c_str(), "kept");

  zizSleepSeconds(0);
  zizSocketStartup();
  EXPECT_TRUE(zizSocketsStarted());
}

}  // namespace
