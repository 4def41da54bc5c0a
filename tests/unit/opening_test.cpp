#include "setup/opening.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "product/build_config.h"

namespace {

const RunLayout Layout = RunLayoutOf(L"C:\\Program Files\\Korvale Server", L"C:\\ProgramData\\Korvale Server");
const std::wstring Settings = Layout.dataDir + L"\\config.json";
const std::string Code = std::string(SetupCodePrefix) + "Abc123_-xyz7890abcdefgh";
const std::wstring BadCode = L"That setup code doesn't look right. Copy it again from Korvale.";

// The administrator's answers, the files there are, the data folder's look and the settings'
// domain, and what the opening printed and asked.
struct FakeOpening {
  std::deque<std::string> answers;
  std::set<std::wstring> files = {TarPath()};
  DataFolderLook look = {DataFolderState::Absent, DataFolderVerdict::Trusted};
  std::optional<std::string> domain;
  std::vector<std::wstring> shown;

  OpeningCalls Calls() {
    return {[this](const std::wstring& line) { shown.push_back(line); },
            [this](const std::wstring& prompt) {
              shown.push_back(prompt);
              std::string answer = answers.empty() ? "" : answers.front();
              if (!answers.empty()) answers.pop_front();
              return answer;
            },
            [this](const std::wstring& path) { return files.count(path) != 0; }, [this] { return look; },
            [this] { return domain; }};
  }
};

Failure Refused(const std::wstring& message) { return {message, RunStep::Opening, {}}; }

}  // namespace

TEST(RunOpening, TheAnswersItTakesAndEveryRefusal) {
  const DataFolderLook planted = {DataFolderState::Present, DataFolderVerdict::NotAnAdministratorsFolder};
  const DataFolderLook open = {DataFolderState::Present, DataFolderVerdict::OthersMayChangeIt};
  const DataFolderLook trusted = {DataFolderState::Present, DataFolderVerdict::Trusted};
  struct Case {
    const char* why;
    bool installed;  // the settings file is there
    bool tar;
    DataFolderLook look;
    std::deque<std::string> answers;
    std::optional<std::string> domain;
    PhaseResult failure;
    SetupInputs inputs;
    size_t prompts;  // how many questions were asked
  };
  const Case cases[] = {
      {"a first installation",
       false,
       true,
       {},
       {Code, "HTTPS://Chat.Example.COM/"},
       {},
       std::nullopt,
       {false, Code, "chat.example.com"},
       2},
      {"an update without a new code", true, true, trusted, {""}, {}, std::nullopt, {true, "", ""}, 1},
      {"an update with a new code",
       true,
       true,
       trusted,
       {Code},
       "chat.example.com",
       std::nullopt,
       {true, Code, "chat.example.com"},
       1},
      {"an old Windows",
       false,
       false,
       {},
       {},
       {},
       Refused(L"This needs Windows 10, Windows 11 or Windows Server 2019 or newer."),
       {},
       0},
      {"a data folder someone else made",
       true,
       true,
       planted,
       {},
       {},
       Refused(L"The folder " + Layout.dataDir +
               L" wasn't made by an administrator, so it wasn't used. Move it out of the way and run this again."),
       {},
       0},
      {"a data folder others may change",
       false,
       true,
       open,
       {},
       {},
       Refused(L"The folder " + Layout.dataDir +
               L" can be changed by other users, so it wasn't used. Make it private to administrators or move it "
               L"out of the way, and run this again."),
       {},
       0},
      // The address is not asked for after a bad code.
      {"a bad code", false, true, {}, {"kvs_short"}, {}, Refused(BadCode), {false, "kvs_short", ""}, 1},
      {"a bad address",
       false,
       true,
       {},
       {Code, "localhost"},
       {},
       Refused(L"Give your server's address, like chat.example.com."),
       {false, Code, "localhost"},
       2},
      {"the end of input", false, true, {}, {}, {}, Refused(BadCode), {}, 1},
      {"a bad new code", true, true, trusted, {"nope"}, "chat.example.com", Refused(BadCode), {true, "nope", ""}, 1},
      {"settings without an address",
       true,
       true,
       trusted,
       {Code},
       std::nullopt,
       Refused(L"Couldn't read this server's address from its settings."),
       {true, Code, ""},
       1},
      {"settings with an odd address",
       true,
       true,
       trusted,
       {Code},
       "chat example",
       Refused(L"Couldn't read this server's address from its settings."),
       {true, Code, ""},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeOpening opening;
    opening.answers = c.answers;
    opening.look = c.look;
    opening.domain = c.domain;
    if (c.installed) opening.files.insert(Settings);
    if (!c.tar) opening.files.erase(TarPath());
    SetupInputs inputs;
    EXPECT_EQ(RunOpening(Layout, opening.Calls(), inputs), c.failure);
    EXPECT_EQ(inputs.Update, c.inputs.Update);
    EXPECT_EQ(inputs.SetupCode, c.inputs.SetupCode);
    EXPECT_EQ(inputs.ServerAddress, c.inputs.ServerAddress);
    // The banner comes first whatever follows.
    ASSERT_GE(opening.shown.size(), 2u);
    EXPECT_EQ(opening.shown[0], std::wstring(L"Korvale Server ") + ProductVersion + L" for Windows");
    size_t prompts = 0;
    for (const std::wstring& line : opening.shown) prompts += !line.empty() && line.back() == L' ';
    EXPECT_EQ(prompts, c.prompts);
  }
}
