#include "sys/sha256.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "sys/digest.h"
#include "sys/handles.h"
#include "unit/scratch.h"

namespace {

// Bytes that differ from position to position, so a lost or repeated block changes the digest.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  return bytes;
}

UniqueFileHandle OpenElsewhere(const std::wstring& path, DWORD access, DWORD share) {
  return UniqueFileHandle(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr));
}

}  // namespace

TEST(Sha256OfFile, GivesTheStandardDigestAcrossTheReadBufferBoundary) {
  ScratchFolder dir;
  const struct {
    const wchar_t* name;
    std::string content;
    const wchar_t* digest;  // from an independent SHA-256
  } cases[] = {
      {L"empty", "", L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {L"abc", "abc", L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {L"one buffer", Pattern(1048576), L"172c15dc2e12b50e523d8e657cbe7fbb11c1053252bbf1e1431077d57d8128fd"},
      {L"one buffer and a byte", Pattern(1048577), L"75059752ce0b546127d584a3992627babb59950933c6d82d10ad46fec48e7c96"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sha256OfFile(dir.Write(c.name, c.content)).hex, c.digest);
  }
}

TEST(Sha256OfFile, IsEmptyWithTheOpensErrorForAMissingFileOrOneOpenForWriting) {
  ScratchFolder dir;
  const FileDigest missing = Sha256OfFile(dir.Path() + L"\\missing.zip");
  EXPECT_EQ(missing.hex, L"");
  EXPECT_EQ(missing.error, (SystemError{ERROR_FILE_NOT_FOUND, false}));
  EXPECT_EQ(Sha256OfFile(dir.Path()).hex, L"");  // a folder is no file to hash

  const std::wstring file = dir.Write(L"package.zip", "abc");
  {
    const UniqueFileHandle writer = OpenElsewhere(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(writer);
    const FileDigest held = Sha256OfFile(file);
    EXPECT_EQ(held.hex, L"");
    EXPECT_EQ(held.error, (SystemError{ERROR_SHARING_VIOLATION, false}));
  }
  {
    // Another reader that shares reading does not stand in the way.
    const UniqueFileHandle reader = OpenElsewhere(file, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(reader);
    EXPECT_EQ(Sha256OfFile(file).hex, L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  }
}

TEST(Sha256OfBytes, GivesTheStandardDigestOfBytesInMemory) {
  EXPECT_EQ(LowerHex(Sha256OfBytes("")), L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(LowerHex(Sha256OfBytes("abc")), L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}
