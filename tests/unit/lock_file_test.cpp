#include "sys/lock_file.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "unit/scratch.h"

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

TEST(TakeFileLock, OneHolderAtATimeAndTheFileGoesWithIt) {
  const ScratchFolder scratch;
  const std::wstring path = scratch.Path() + L"\\run.lock";

  FileLock first = TakeFileLock(path);
  ASSERT_TRUE(first) << SystemErrorText(first.error);
  EXPECT_TRUE(Exists(path));

  // A held lock file: the second claim is refused as held, and changes nothing.
  const FileLock second = TakeFileLock(path);
  EXPECT_FALSE(second);
  EXPECT_EQ(second.error, (SystemError{ERROR_SHARING_VIOLATION, false}));
  EXPECT_TRUE(IsHeldElsewhere(second.error));
  EXPECT_TRUE(first);
  EXPECT_TRUE(Exists(path));

  first.file.reset();
  EXPECT_FALSE(Exists(path));
  FileLock again = TakeFileLock(path);
  EXPECT_TRUE(again) << SystemErrorText(again.error);
  again.file.reset();
  EXPECT_FALSE(Exists(path));
}

TEST(TakeFileLock, AFileLeftBehindIsTakenOverAndAMissingFolderIsNotAHeldLock) {
  const ScratchFolder scratch;
  const std::wstring left = scratch.Write(L"left.lock", "from a copy by hand");
  FileLock lock = TakeFileLock(left);
  EXPECT_TRUE(lock) << SystemErrorText(lock.error);
  lock.file.reset();
  EXPECT_FALSE(Exists(left));

  const FileLock nowhere = TakeFileLock(scratch.Path() + L"\\missing\\run.lock");
  EXPECT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error, (SystemError{ERROR_PATH_NOT_FOUND, false}));
  EXPECT_FALSE(IsHeldElsewhere(nowhere.error));
}
