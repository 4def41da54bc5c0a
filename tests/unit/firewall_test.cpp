#include "winint/firewall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product/layout.h"
#include "setup/data_folder.h"
#include "sys/process.h"
#include "sys/system_paths.h"

namespace {

// The tool's bare name in the expected text is replaced by its quoted full path, which is the
// only way the program's lines may differ from the usual netsh and icacls commands.
std::wstring WithToolPath(const std::wstring& bareName, const std::wstring& fileName, const std::wstring& line) {
  EXPECT_EQ(line.rfind(bareName + L" ", 0), 0u) << "expected text must begin with the tool name";
  return Quote(SystemToolPath(fileName.c_str())) + line.substr(bareName.size());
}

}  // namespace

TEST(FirewallCommandLines, EachRuleIsDeletedThenAddedInTableOrder) {
  // Each add line is written in two pieces, joined by the compiler.
  // NOLINTBEGIN(bugprone-suspicious-missing-comma)
  const std::vector<std::wstring> expected = {
      L"netsh advfirewall firewall delete rule name=\"Korvale Server (web)\"",
      L"netsh advfirewall firewall add rule name=\"Korvale Server (web)\" dir=in action=allow protocol=TCP "
      L"localport=80,443",
      L"netsh advfirewall firewall delete rule name=\"Korvale Server (voice TCP)\"",
      L"netsh advfirewall firewall add rule name=\"Korvale Server (voice TCP)\" dir=in action=allow protocol=TCP "
      L"localport=7881",
      L"netsh advfirewall firewall delete rule name=\"Korvale Server (voice UDP)\"",
      L"netsh advfirewall firewall add rule name=\"Korvale Server (voice UDP)\" dir=in action=allow protocol=UDP "
      L"localport=50000-60000",
  };
  // NOLINTEND(bugprone-suspicious-missing-comma)
  struct Case {
    bool add;
    std::vector<size_t> lines;
  };
  const Case cases[] = {{true, {0, 1, 2, 3, 4, 5}}, {false, {0, 2, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.add ? "add" : "remove");
    const std::vector<std::wstring> actual = FirewallCommandLines(c.add);
    ASSERT_EQ(actual.size(), c.lines.size());
    for (size_t i = 0; i < actual.size(); ++i) {
      EXPECT_EQ(actual[i], WithToolPath(L"netsh", L"netsh.exe", expected[c.lines[i]]));
    }
  }
}

TEST(FirewallCommandLines, NetshIsNamedByAFullPathInTheSystemFolder) {
  const std::wstring line = FirewallCommandLines(false).front();
  EXPECT_EQ(line.rfind(L'"', 0), 0u);
  EXPECT_NE(line.find(L":\\"), std::wstring::npos);
  EXPECT_NE(line.find(L"\\netsh.exe\" advfirewall "), std::wstring::npos);
}
