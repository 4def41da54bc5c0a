#include "winint/administrator_check.h"

#include <gtest/gtest.h>

TEST(RunsAsAdministrator, OnlyAnElevatedTokenInTheAdministratorsGroup) {
  const struct {
    const char* name;
    TokenStanding token;
    bool runs;
  } cases[] = {
      {"an elevated administrator", {true, true}, true},
      {"an administrator not elevated (the group for denying only)", {false, false}, false},
      {"elevated, but not in the group", {true, false}, false},
      {"in the group, but not elevated", {false, true}, false},
      {"the elevation cannot be read", {std::nullopt, true}, false},
      {"the group cannot be asked", {true, std::nullopt}, false},
      {"nothing can be read", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunsAsAdministrator(c.token), c.runs);
  }
}

TEST(ProcessTokenStanding, ReadsBothAnswersOfThisProcess) {
  // The unit tests run as the test Windows' administrator, elevated.
  const TokenStanding token = ProcessTokenStanding();
  EXPECT_EQ(token.elevated, true);
  EXPECT_EQ(token.inAdministrators, true);
  EXPECT_TRUE(RunsAsAdministrator(token));
}
