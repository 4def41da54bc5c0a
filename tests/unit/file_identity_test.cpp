#include "sys/file_identity.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "setup/data_folder_trust.h"
#include "sys/handles.h"
#include "unit/scratch.h"

TEST(ReadFileIdentity, TheSameFolderWhateverItsNameAndNoOther) {
  ScratchFolder dir;
  dir.Write(L"one\\x", "x");
  dir.Write(L"two\\x", "x");
  const auto identity = [](const std::wstring& path) {
    FileIdentity read;
    const UniqueFileHandle handle = OpenObjectItself(path, FILE_READ_ATTRIBUTES);
    EXPECT_TRUE(handle && ReadFileIdentity(handle.get(), read)) << GetLastError();
    return read;
  };
  const FileIdentity one = identity(dir.Path() + L"\\one");
  EXPECT_EQ(identity(dir.Path() + L"\\one"), one);
  EXPECT_NE(identity(dir.Path() + L"\\two"), one);
  ASSERT_TRUE(MoveFileExW((dir.Path() + L"\\one").c_str(), (dir.Path() + L"\\renamed").c_str(), 0));
  EXPECT_EQ(identity(dir.Path() + L"\\renamed"), one);
  EXPECT_NE(one, FileIdentity{}) << "an ID was read";
}
