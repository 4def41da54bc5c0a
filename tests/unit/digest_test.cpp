#include "sys/digest.h"

#include <windows.h>
#include <bcrypt.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sys/sha256.h"
#include "unit/scratch.h"

TEST(DigestOfBytes, TheStandardDigestsOfEachAlgorithm) {
  EXPECT_EQ(LowerHex(DigestOfBytes(BCRYPT_SHA1_ALGORITHM, "abc")), L"a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(LowerHex(DigestOfBytes(BCRYPT_SHA256_ALGORITHM, "")),
            L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(DigestOfBytes(L"NO SUCH ALGORITHM", "abc"), "");
}

TEST(LowerHex, TwoLowerCaseDigitsABytePaddedWithZero) {
  EXPECT_EQ(LowerHex(std::string("\x00\x0f\xa0\xff", 4)), L"000fa0ff");
  EXPECT_EQ(LowerHex(""), L"");
}

namespace {

// Each attempt is refused with the scripted error in turn, repeating the last; an empty error
// opens the real file. The fake clock moves by each pause and by 10 ms for each attempt.
struct OpenRun {
  std::vector<SystemError> refusals;
  FileForDigest opened;
  int attempts = 0;
  std::vector<DWORD> pauses;
  ULONGLONG clock = 5000000;

  FileForDigest Attempt(const std::wstring& file) {
    const SystemError refusal = refusals[std::min<size_t>(static_cast<size_t>(attempts), refusals.size() - 1)];
    ++attempts;
    clock += 10;
    if (refusal) return FileForDigest{UniqueFileHandle(), refusal};
    const DigestOpenCalls real = SystemDigestOpenCalls();
    return real.open(real.context, file);
  }

  DigestOpenCalls Calls() {
    return {this, [](void* context, const std::wstring& file) { return static_cast<OpenRun*>(context)->Attempt(file); },
            [](void* context, DWORD ms) {
              auto& run = *static_cast<OpenRun*>(context);
              run.pauses.push_back(ms);
              run.clock += ms;
            },
            [](void* context) { return static_cast<OpenRun*>(context)->clock; }};
  }
};

}  // namespace

TEST(OpenForDigest, WaitsOutAScannersMomentaryHoldForAtMostFiveSeconds) {
  const ScratchFolder scratch;
  const std::wstring file = scratch.Write(L"package.zip", "abc");
  const SystemError sharing = {ERROR_SHARING_VIOLATION, false};
  const SystemError locked = {ERROR_LOCK_VIOLATION, false};
  const SystemError denied = {ERROR_ACCESS_DENIED, false};
  const SystemError missing = {ERROR_FILE_NOT_FOUND, false};
  const struct {
    const char* name;
    std::vector<SystemError> refusals;
    bool opened;
    SystemError error;
    size_t attempts;
  } cases[] = {
      {"opens at once", {{}}, true, {}, 1},
      {"a sharing violation twice, then open", {sharing, sharing, {}}, true, {}, 3},
      {"a lock violation, then access denied, then open", {locked, denied, {}}, true, {}, 3},
      {"refused for ever", {sharing}, false, sharing, 14},
      {"any other error at once", {missing}, false, missing, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenRun run;
    run.refusals = c.refusals;
    run.opened = OpenForDigest(file, run.Calls());
    EXPECT_EQ(static_cast<bool>(run.opened.file), c.opened);
    EXPECT_EQ(run.opened.error, c.error);
    EXPECT_EQ(static_cast<size_t>(run.attempts), c.attempts);
    EXPECT_EQ(run.pauses.size(), c.attempts - 1);
    EXPECT_LE(run.clock - 5000000, 5000u + 10u);
    if (c.opened) {
      EXPECT_EQ(Sha256OfHandle(run.opened.file.get()),
                L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    }
  }
}
