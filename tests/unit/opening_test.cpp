#include "setup/opening.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "product/build_config.h"
#include "setup/inputs.h"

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
  std::map<std::wstring, FileStart> codeFiles;
  std::vector<std::wstring> shown;

  OpeningCalls Calls() {
    return {[this](const std::wstring& line) { shown.push_back(line); },
            [this](const std::wstring& prompt) {
              shown.push_back(prompt);
              std::string answer = answers.empty() ? "" : answers.front();
              if (!answers.empty()) answers.pop_front();
              return answer;
            },
            [this](const std::wstring& path) { return files.count(path) != 0; },
            [this] { return look; },
            [this] { return domain; },
            [this](const std::wstring& path) {
              const auto file = codeFiles.find(path);
              return file == codeFiles.end() ? FileStart{false, "", {ERROR_FILE_NOT_FOUND, false}} : file->second;
            }};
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
    EXPECT_EQ(RunOpening(Layout, opening.Calls(), CommandLineOptions{}, inputs), c.failure);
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

TEST(RunOpening, WhatTheCommandLineAnswers) {
  const DataFolderLook trusted = {DataFolderState::Present, DataFolderVerdict::Trusted};
  const std::wstring codeFile = L"C:\\Deploy\\code.txt";
  const std::wstring badAddress = L"Give your server's address, like chat.example.com.";
  struct Case {
    const char* why;
    bool installed;
    bool quiet;
    std::wstring codeFile;  // given on the command line
    std::wstring address;   // given on the command line
    std::optional<FileStart> file;
    std::deque<std::string> answers;
    std::optional<std::string> domain;
    PhaseResult failure;
    SetupInputs inputs;
    size_t prompts;
  };
  const FileStart goodFile = {true, "\xEF\xBB\xBF  " + Code + " \r\nsecond line\n", {}};
  const Case cases[] = {
      {"a quiet first installation",
       false,
       true,
       codeFile,
       L"HTTPS://Chat.Example.COM/",
       goodFile,
       {},
       {},
       std::nullopt,
       {false, Code, "chat.example.com"},
       0},
      {"a code file, the address typed",
       false,
       false,
       codeFile,
       L"",
       goodFile,
       {"chat.example.com"},
       {},
       std::nullopt,
       {false, Code, "chat.example.com"},
       1},
      {"the code typed, the address given",
       false,
       false,
       L"",
       L"chat.example.com",
       {},
       {Code},
       {},
       std::nullopt,
       {false, Code, "chat.example.com"},
       1},
      {"quiet without a code file", false, true, L"", L"chat.example.com", {}, {Code}, {}, Refused(BadCode), {}, 0},
      {"quiet without an address",
       false,
       true,
       codeFile,
       L"",
       goodFile,
       {},
       {},
       Refused(badAddress),
       {false, Code, ""},
       0},
      {"a code file that cannot be read",
       false,
       true,
       codeFile,
       L"chat.example.com",
       FileStart{false, "", {ERROR_ACCESS_DENIED, false}},
       {},
       {},
       Failure{L"Couldn't read the setup code from " + codeFile + L".", RunStep::Opening, {ERROR_ACCESS_DENIED, false}},
       {},
       0},
      {"a code file that is no plain file",
       false,
       true,
       codeFile,
       L"chat.example.com",
       FileStart{false, "", {}},
       {},
       {},
       Refused(L"Couldn't read the setup code from " + codeFile + L"."),
       {},
       0},
      {"a code file whose first line is empty",
       false,
       true,
       codeFile,
       L"chat.example.com",
       FileStart{true, "\r\n" + Code + "\n", {}},
       {},
       {},
       Refused(BadCode),
       {},
       0},
      {"an empty code file",
       false,
       true,
       codeFile,
       L"chat.example.com",
       FileStart{true, "", {}},
       {},
       {},
       Refused(BadCode),
       {},
       0},
      {"a quiet update", true, true, L"", L"", {}, {Code}, "chat.example.com", std::nullopt, {true, "", ""}, 0},
      {"an update given its own address",
       true,
       true,
       L"",
       L"https://CHAT.example.com/",
       {},
       {},
       "Chat.Example.com",
       std::nullopt,
       {true, "", ""},
       0},
      {"an update given another address",
       true,
       false,
       codeFile,
       L"other.example.com",
       goodFile,
       {Code},
       "Chat.Example.com",
       Refused(L"This server is set up for chat.example.com, not other.example.com, so nothing was changed."),
       {true, "", ""},
       0},
      {"an update given an address, its settings naming none",
       true,
       true,
       L"",
       L"chat.example.com",
       {},
       {},
       {},
       Refused(L"Couldn't read this server's address from its settings."),
       {true, "", ""},
       0},
      {"an update given an address that is none",
       true,
       true,
       L"",
       L"localhost",
       {},
       {},
       "chat.example.com",
       Refused(badAddress),
       {true, "", ""},
       0},
      {"an update given a code file",
       true,
       false,
       codeFile,
       L"",
       goodFile,
       {},
       "chat.example.com",
       std::nullopt,
       {true, Code, "chat.example.com"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeOpening opening;
    opening.answers = c.answers;
    opening.look = c.installed ? trusted : DataFolderLook{DataFolderState::Absent, DataFolderVerdict::Trusted};
    opening.domain = c.domain;
    if (c.installed) opening.files.insert(Settings);
    if (c.file) opening.codeFiles[codeFile] = *c.file;
    CommandLineOptions options;
    options.quiet = c.quiet;
    options.codeFile = c.codeFile;
    options.address = c.address;
    SetupInputs inputs;
    EXPECT_EQ(RunOpening(Layout, opening.Calls(), options, inputs), c.failure);
    EXPECT_EQ(inputs.Update, c.inputs.Update);
    EXPECT_EQ(inputs.SetupCode, c.inputs.SetupCode);
    EXPECT_EQ(inputs.ServerAddress, c.inputs.ServerAddress);
    size_t prompts = 0;
    for (const std::wstring& line : opening.shown) prompts += !line.empty() && line.back() == L' ';
    EXPECT_EQ(prompts, c.prompts);
    // The code is never shown.
    for (const std::wstring& line : opening.shown) EXPECT_EQ(line.find(L"Abc123"), std::wstring::npos);
  }
}

TEST(SetupCodeFromFile, TheFirstLineTrimmedAsTyped) {
  const struct {
    std::string bytes;
    std::string code;
  } cases[] = {
      {"code", "code"},
      {"code\n", "code"},
      {"code\r\nnext", "code"},
      {"\xEF\xBB\xBF code\t\r\n", "code"},
      {"\xEF\xBB\xBF", ""},
      {"\xEF\xBB", "\xEF\xBB"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF=code", "\xEF\xBB\xBF=code"},  // only one mark is dropped
      {"\nlater", ""},
      {"", ""},
      {"\rcode", "\rcode"},  // a leading carriage return stays, as in a typed answer
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(SetupCodeFromFile(c.bytes), c.code);
  }
}
