#include "rules/input_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "product/build_config.h"

namespace {

std::string Code(size_t length, char fill = 'a') { return SetupCodePrefix + std::string(length - 4, fill); }

}  // namespace

TEST(IsValidSetupCode, LengthPrefixAndByteRules) {
  struct Case {
    std::string code;
    bool valid;
  };
  const std::string prefix = SetupCodePrefix;
  std::string wrongCase = Code(30);
  wrongCase[0] = static_cast<char>(wrongCase[0] - 'a' + 'A');
  const Case cases[] = {
      {Code(23), false},
      {Code(24), true},
      {Code(200), true},
      {Code(201), false},
      {"", false},
      {prefix, false},
      {prefix.substr(0, 3), false},
      {wrongCase, false},
      {"xyz_" + std::string(26, 'a'), false},
      {prefix + "AZaz09_-" + std::string(20, 'k'), true},
      {prefix + std::string(20, 'k') + " ", false},
      {prefix + std::string(20, 'k') + ".", false},
      {prefix + std::string(20, 'k') + "\xC3\xA9", false},
      {prefix + std::string(20, 'k') + "\x80", false},
      {prefix + std::string(20, 'k') + "/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("code [" + c.code + "] length " + std::to_string(c.code.size()));
    EXPECT_EQ(IsValidSetupCode(c.code, SetupCodePrefix), c.valid);
  }
}

TEST(NormalizeServerAddress, NormalFormAndRejections) {
  struct Case {
    std::string typed;
    bool valid;
    std::string normal;  // checked when valid
  };
  const std::string label63(63, 'a');
  const std::string host253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  const Case cases[] = {
      {"HTTPS://Chat.Example.COM/", true, "chat.example.com"},
      {"hTtPs://chat.example.com", true, "chat.example.com"},
      {"chat.example.com", true, "chat.example.com"},
      {"a.bc", true, "a.bc"},
      {"a.b", false, ""},
      {"192.168.10.20", true, "192.168.10.20"},
      {"a..b.c", true, "a..b.c"},
      {"a-.b-", true, "a-.b-"},
      {"x.y-", true, "x.y-"},
      {"https://" + host253 + "/", true, host253},
      {host253 + "b", false, ""},
      {"http://chat.example.com", false, ""},
      {"chat.example.com:8443", false, ""},
      {"chat.example.com/path", false, ""},
      {"chat example.com", false, ""},
      {"chat_server.example.com", false, ""},
      {"chat.example.com//", false, ""},
      {"localhost", false, ""},
      {".chat.example.com", false, ""},
      {"chat.example.com.", false, ""},
      {"-chat.example.com", false, ""},
      {"https://", false, ""},
      {"https:///", false, ""},
      {"", false, ""},
      {"ch\xC3\xA4t.example.com", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("typed [" + c.typed + "]");
    std::string address = c.typed;
    EXPECT_EQ(NormalizeServerAddress(address), c.valid);
    if (c.valid) {
      EXPECT_EQ(address, c.normal);
    }
  }
}

TEST(FindDomainValue, ByteSearchOfTheSettingsText) {
  struct Case {
    std::string settings;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {R"({"domain": "chat.example.com", "key": "s"})", "chat.example.com"},
      {R"({"domain":"","x":1})", ""},
      {R"({"domain": null, "secret": "abc"})", "secret"},
      {R"({"domain": 42, "other": "v"})", "other"},
      {R"({"domain": "a\"b.com"})", "a\\"},
      {R"({"domain" "chat.example.com"})", std::nullopt},
      {R"({"domain": 1})", std::nullopt},
      {R"({"domain": "unterminated)", std::nullopt},
      {R"({domain: "chat.example.com"})", std::nullopt},
      {R"({"name":"x","domain":"first.example","domain":"second.example"})", "first.example"},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("settings [" + c.settings + "]");
    EXPECT_EQ(FindDomainValue(c.settings), c.value);
  }
}

TEST(IsPlainHostName, LettersDigitsDashAndDotOnly) {
  EXPECT_TRUE(IsPlainHostName("Chat-1.Example.com"));
  EXPECT_FALSE(IsPlainHostName(""));
  EXPECT_FALSE(IsPlainHostName("chat example.com"));
  EXPECT_FALSE(IsPlainHostName("chat\x80.com"));
  EXPECT_FALSE(IsPlainHostName("a\\"));
}
