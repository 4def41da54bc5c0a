#include "uninstall/deferred_removal.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sys/files.h"
#include "sys/process.h"
#include "sys/system_paths.h"
#include "unit/scratch.h"

TEST(DeferredRemovalCommandLine, WrapsTheWholePayloadInOneMorePairOfQuotes) {
  EXPECT_EQ(DeferredRemovalCommandLine(L"C:\\Program Files\\Korvale Server.removed"),
            Quote(SystemToolPath(L"cmd.exe")) + L" /d /s /c \"" + Quote(SystemToolPath(L"ping.exe")) +
                L" -n 3 127.0.0.1 >nul & rmdir /s /q \"C:\\Program Files\\Korvale Server.removed\"\"");
}

TEST(StartDeferredRemoval, LeavesTheJobAndStaysInItWhereTheJobRefuses) {
  const SystemError refused = {ERROR_ACCESS_DENIED, false};
  const struct {
    const char* name;
    std::vector<bool> starts;  // what each start gives, in turn
    bool started;
    std::vector<bool> breakaways;
  } cases[] = {
      {"out of the job", {true}, true, {true}},
      {"the job refuses a breakaway", {false, true}, true, {true, false}},
      {"it cannot start at all", {false, false}, false, {true, false}},
  };
  // Records each start and gives what the row says for it.
  struct FakeLaunch {
    const std::vector<bool>& starts;
    SystemError refused;
    std::vector<bool> breakaways;

    Launched Launch(const LaunchOptions& options) {
      EXPECT_EQ(options.commandLine, DeferredRemovalCommandLine(L"C:\\P\\Korvale Server.removed"));
      EXPECT_EQ(options.workingDir, L"C:\\");
      EXPECT_TRUE(options.hidden);
      EXPECT_FALSE(options.wait);
      breakaways.push_back(options.breakawayFromJob);
      Launched launched;
      launched.started = starts[breakaways.size() - 1];
      if (!launched.started) launched.error = refused;
      return launched;
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLaunch fake{c.starts, refused, {}};
    const DeferredRemovalCalls calls = {&fake, [](void* context, const LaunchOptions& options) {
                                          return static_cast<FakeLaunch*>(context)->Launch(options);
                                        }};
    EXPECT_EQ(StartDeferredRemoval(L"C:\\P\\Korvale Server.removed", calls), c.started);
    EXPECT_EQ(fake.breakaways, c.breakaways);
  }
}

TEST(StartDeferredRemoval, RemovesTheFolderAboutTwoSecondsLater) {
  ScratchFolder scratch;
  // Blanks, parentheses and an ampersand: each would break the command if the quoting were off.
  const std::wstring target = scratch.Path() + L"\\Korvale Server (x) & more";
  scratch.Write(L"Korvale Server (x) & more\\bin\\node.exe", "MZ");
  scratch.Write(L"Korvale Server (x) & more\\KorvaleServer.exe", "MZ");
  const std::wstring sibling = scratch.Write(L"Korvale Server (x)\\keep.txt", "keep");

  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(StartDeferredRemoval(target, SystemDeferredRemovalCalls()));
  EXPECT_TRUE(PathExists(target)) << "removal must wait";
  while (PathExists(target) && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(PathExists(target));
  EXPECT_GE(elapsed, std::chrono::milliseconds(1500));
  EXPECT_TRUE(PathExists(sibling));
}
