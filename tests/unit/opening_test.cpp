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
const std::wstring Settings = Layout.dataFolder + L"\\config.json";
const std::string Code = std::string(SetupCodePrefix) + "Abc123_-xyz7890abcdefgh";
const std::wstring BadCode = L"That setup code doesn't look right. Copy it again from Korvale.";

// The administrator's answers, the files there are, the data folder's look and the settings'
// domain, and what the opening printed and asked.
struct FakeOpening {
  std::deque<std::string> answers;
  std::set<std::wstring> files = {TarPath()};
  DataFolderLook look = {DataFolderState::Absent, DataFolderResult::Ready};
  std::optional<std::string> domain;
  std::map<std::wstring, FileStart> codeFiles;
  std::vector<std::wstring> shown;

  std::string Answer(const std::wstring& prompt) {
    shown.push_back(prompt);
    std::string answer = answers.empty() ? "" : answers.front();
    if (!answers.empty()) answers.pop_front();
    return answer;
  }
  FileStart CodeFile(const std::wstring& path) const {
    const auto file = codeFiles.find(path);
    return file == codeFiles.end() ? FileStart{false, "", {ERROR_FILE_NOT_FOUND, false}} : file->second;
  }

  static FakeOpening& Of(void* context) { return *static_cast<FakeOpening*>(context); }

  OpeningCalls Calls() {
    return {this,
            [](void* context, const std::wstring& line) { Of(context).shown.push_back(line); },
            [](void* context, const std::wstring& prompt) { return Of(context).Answer(prompt); },
            [](void* context, const std::wstring& path) { return Of(context).files.count(path) != 0; },
            [](void* context) { return Of(context).look; },
            [](void* context) { return Of(context).domain; },
            [](void* context, const std::wstring& path) { return Of(context).CodeFile(path); }};
  }
};

Failure Refused(const std::wstring& message) { return {message, RunStep::Opening, {}}; }

}  // namespace

TEST(RunOpening, TheAnswersItTakesAndEveryRefusal) {
  const DataFolderLook planted = {DataFolderState::Present, DataFolderResult::NotAnAdministratorsFolder};
  const DataFolderLook open = {DataFolderState::Present, DataFolderResult::OthersMayChangeIt};
  const DataFolderLook trusted = {DataFolderState::Present, DataFolderResult::Ready};
  struct Case {
    const char* why = "";
    bool installed = false;  // the settings file is there
    bool tar = true;
    DataFolderLook look = {};
    std::deque<std::string> answers = {};
    std::optional<std::string> domain = std::nullopt;
    PhaseResult failure = std::nullopt;
    SetupInputs inputs = {};
    size_t prompts = 0;  // how many questions were asked
  };
  const Case cases[] = {
      {.why = "a first installation",
       .answers = {Code, "HTTPS://Chat.Example.COM/"},
       .inputs = {false, Code, "chat.example.com"},
       .prompts = 2},
      {.why = "an update without a new code",
       .installed = true,
       .look = trusted,
       .answers = {""},
       .inputs = {true, "", ""},
       .prompts = 1},
      {.why = "an update with a new code",
       .installed = true,
       .look = trusted,
       .answers = {Code},
       .domain = "chat.example.com",
       .inputs = {true, Code, "chat.example.com"},
       .prompts = 1},
      {.why = "an old Windows",
       .tar = false,
       .failure = Refused(L"This needs Windows 10, Windows 11 or Windows Server 2019 or newer.")},
      {.why = "a data folder someone else made",
       .installed = true,
       .look = planted,
       .failure = Refused(L"The folder " + Layout.dataFolder +
                          L" wasn't made by an administrator, so it wasn't used. Move it out of the way and run this "
                          L"again.")},
      {.why = "a data folder others may change",
       .look = open,
       .failure = Refused(L"The folder " + Layout.dataFolder +
                          L" can be changed by other users, so it wasn't used. Make it private to administrators or "
                          L"move it out of the way, and run this again.")},
      // The address is not asked for after a bad code.
      {.why = "a bad code",
       .answers = {"kvs_short"},
       .failure = Refused(BadCode),
       .inputs = {false, "kvs_short", ""},
       .prompts = 1},
      {.why = "a bad address",
       .answers = {Code, "localhost"},
       .failure = Refused(L"Give your server's address, like chat.example.com."),
       .inputs = {false, Code, "localhost"},
       .prompts = 2},
      {.why = "the end of input", .failure = Refused(BadCode), .prompts = 1},
      {.why = "a bad new code",
       .installed = true,
       .look = trusted,
       .answers = {"nope"},
       .domain = "chat.example.com",
       .failure = Refused(BadCode),
       .inputs = {true, "nope", ""},
       .prompts = 1},
      {.why = "settings without an address",
       .installed = true,
       .look = trusted,
       .answers = {Code},
       .failure = Refused(L"Couldn't read this server's address from its settings."),
       .inputs = {true, Code, ""},
       .prompts = 1},
      {.why = "settings with an odd address",
       .installed = true,
       .look = trusted,
       .answers = {Code},
       .domain = "chat example",
       .failure = Refused(L"Couldn't read this server's address from its settings."),
       .inputs = {true, Code, ""},
       .prompts = 1},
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
  const DataFolderLook trusted = {DataFolderState::Present, DataFolderResult::Ready};
  const std::wstring codeFile = L"C:\\Deploy\\code.txt";
  const std::wstring badAddress = L"Give your server's address, like chat.example.com.";
  struct Case {
    const char* why = "";
    bool installed = false;
    bool quiet = false;
    std::wstring codeFile = L"";  // given on the command line
    std::wstring address = L"";   // given on the command line
    std::optional<FileStart> file = std::nullopt;
    std::deque<std::string> answers = {};
    std::optional<std::string> domain = std::nullopt;
    PhaseResult failure = std::nullopt;
    SetupInputs inputs = {};
    size_t prompts = 0;
  };
  const FileStart goodFile = {true, "\xEF\xBB\xBF  " + Code + " \r\nsecond line\n", {}};
  const Case cases[] = {
      {.why = "a quiet first installation",
       .quiet = true,
       .codeFile = codeFile,
       .address = L"HTTPS://Chat.Example.COM/",
       .file = goodFile,
       .inputs = {false, Code, "chat.example.com"}},
      {.why = "a code file, the address typed",
       .codeFile = codeFile,
       .file = goodFile,
       .answers = {"chat.example.com"},
       .inputs = {false, Code, "chat.example.com"},
       .prompts = 1},
      {.why = "the code typed, the address given",
       .address = L"chat.example.com",
       .answers = {Code},
       .inputs = {false, Code, "chat.example.com"},
       .prompts = 1},
      {.why = "quiet without a code file",
       .quiet = true,
       .address = L"chat.example.com",
       .answers = {Code},
       .failure = Refused(BadCode)},
      {.why = "quiet without an address",
       .quiet = true,
       .codeFile = codeFile,
       .file = goodFile,
       .failure = Refused(badAddress),
       .inputs = {false, Code, ""}},
      {.why = "a code file that cannot be read",
       .quiet = true,
       .codeFile = codeFile,
       .address = L"chat.example.com",
       .file = FileStart{false, "", {ERROR_ACCESS_DENIED, false}},
       .failure = Failure{L"Couldn't read the setup code from " + codeFile + L".",
                          RunStep::Opening,
                          {ERROR_ACCESS_DENIED, false}}},
      {.why = "a code file that is no plain file",
       .quiet = true,
       .codeFile = codeFile,
       .address = L"chat.example.com",
       .file = FileStart{false, "", {}},
       .failure = Refused(L"Couldn't read the setup code from " + codeFile + L".")},
      {.why = "a code file whose first line is empty",
       .quiet = true,
       .codeFile = codeFile,
       .address = L"chat.example.com",
       .file = FileStart{true, "\r\n" + Code + "\n", {}},
       .failure = Refused(BadCode)},
      {.why = "an empty code file",
       .quiet = true,
       .codeFile = codeFile,
       .address = L"chat.example.com",
       .file = FileStart{true, "", {}},
       .failure = Refused(BadCode)},
      {.why = "a quiet update",
       .installed = true,
       .quiet = true,
       .answers = {Code},
       .domain = "chat.example.com",
       .inputs = {true, "", ""}},
      {.why = "an update given its own address",
       .installed = true,
       .quiet = true,
       .address = L"https://CHAT.example.com/",
       .domain = "Chat.Example.com",
       .inputs = {true, "", ""}},
      {.why = "an update given another address",
       .installed = true,
       .codeFile = codeFile,
       .address = L"other.example.com",
       .file = goodFile,
       .answers = {Code},
       .domain = "Chat.Example.com",
       .failure =
           Refused(L"This server is set up for chat.example.com, not other.example.com, so nothing was changed."),
       .inputs = {true, "", ""}},
      {.why = "an update given an address, its settings naming none",
       .installed = true,
       .quiet = true,
       .address = L"chat.example.com",
       .failure = Refused(L"Couldn't read this server's address from its settings."),
       .inputs = {true, "", ""}},
      {.why = "an update given an address that is none",
       .installed = true,
       .quiet = true,
       .address = L"localhost",
       .domain = "chat.example.com",
       .failure = Refused(badAddress),
       .inputs = {true, "", ""}},
      {.why = "an update given a code file",
       .installed = true,
       .codeFile = codeFile,
       .file = goodFile,
       .domain = "chat.example.com",
       .inputs = {true, Code, "chat.example.com"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeOpening opening;
    opening.answers = c.answers;
    opening.look = c.installed ? trusted : DataFolderLook{DataFolderState::Absent, DataFolderResult::Ready};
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
