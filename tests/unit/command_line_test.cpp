#include "rules/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::wstring SetupTakes =
    L". Setup takes --quiet, --code-file <file>, --address <host> and --release-folder <folder>.";
const std::wstring UninstallTakes = L". The uninstall takes --quiet and --delete-data.";

CommandLineOptions Options(bool quiet, std::wstring codeFile, std::wstring address, std::wstring releaseFolder,
                           bool deleteData) {
  CommandLineOptions options;
  options.quiet = quiet;
  options.codeFile = std::move(codeFile);
  options.address = std::move(address);
  options.releaseFolder = std::move(releaseFolder);
  options.deleteData = deleteData;
  return options;
}

}  // namespace

TEST(ParseCommandLine, ModesOptionsAndRefusals) {
  struct Case {
    std::vector<std::wstring> arguments;
    Mode mode;
    CommandLineOptions options;
    std::wstring refusal;
  };
  const CommandLineOptions none;
  const Case cases[] = {
      // The modes, and the words that still mean setup.
      {{}, Mode::Setup, none, L""},
      {{L""}, Mode::Setup, none, L""},
      {{L"anything"}, Mode::Setup, none, L""},
      {{L"uninstall2"}, Mode::Setup, none, L""},
      {{L"service "}, Mode::Setup, none, L""},
      {{L"service"}, Mode::Service, none, L""},
      {{L"service", L"--bogus", L"x"}, Mode::Service, none, L""},
      {{L"uninstall"}, Mode::Uninstall, none, L""},
      // Setup's options, in any order, a value being the next argument whatever it holds.
      {{L"--quiet"}, Mode::Setup, Options(true, L"", L"", L"", false), L""},
      {{L"--code-file", L"C:\\code.txt", L"--quiet", L"--address", L"Chat.Example.com"},
       Mode::Setup,
       Options(true, L"C:\\code.txt", L"Chat.Example.com", L"", false),
       L""},
      {{L"--release-folder", L"\\\\share\\rel", L"--address", L"a.b"},
       Mode::Setup,
       Options(false, L"", L"a.b", L"\\\\share\\rel", false),
       L""},
      {{L"--code-file", L"--quiet"}, Mode::Setup, Options(false, L"--quiet", L"", L"", false), L""},
      {{L"--address", L""}, Mode::Setup, none, L""},
      {{L"install", L"--quiet"}, Mode::Setup, Options(true, L"", L"", L"", false), L""},
      // The uninstall's.
      {{L"uninstall", L"--quiet"}, Mode::Uninstall, Options(true, L"", L"", L"", false), L""},
      {{L"uninstall", L"--delete-data", L"--quiet"}, Mode::Uninstall, Options(true, L"", L"", L"", true), L""},
      // Refusals.
      {{L"--Quiet"}, Mode::Setup, none, L"Unknown option --Quiet" + SetupTakes},
      {{L"/quiet"}, Mode::Setup, none, L"Unknown option /quiet" + SetupTakes},
      {{L"-q"}, Mode::Setup, none, L"Unknown option -q" + SetupTakes},
      {{L"Service"}, Mode::Setup, none, L"Unknown option Service" + SetupTakes},
      {{L"UNINSTALL"}, Mode::Setup, none, L"Unknown option UNINSTALL" + SetupTakes},
      {{L"--quiet", L"uninstall"}, Mode::Setup, none, L"Unknown option uninstall" + SetupTakes},
      {{L"install", L"service"}, Mode::Setup, none, L"Unknown option service" + SetupTakes},
      {{L"--quiet", L"stray"}, Mode::Setup, none, L"Unknown option stray" + SetupTakes},
      {{L"--delete-data"}, Mode::Setup, none, L"Unknown option --delete-data" + SetupTakes},
      {{L"--address"}, Mode::Setup, none, L"--address needs a value."},
      {{L"--quiet", L"--code-file"}, Mode::Setup, none, L"--code-file needs a value."},
      {{L"--quiet", L"--quiet"}, Mode::Setup, none, L"--quiet is given twice."},
      {{L"--address", L"a.b", L"--address", L"a.b"}, Mode::Setup, none, L"--address is given twice."},
      {{L"uninstall", L"--address", L"a.b"}, Mode::Uninstall, none, L"Unknown option --address" + UninstallTakes},
      {{L"uninstall", L"uninstall"}, Mode::Uninstall, none, L"Unknown option uninstall" + UninstallTakes},
      {{L"uninstall", L"--quiet", L"--quiet"}, Mode::Uninstall, none, L"--quiet is given twice."},
      {{L"uninstall", L"--delete-data"}, Mode::Uninstall, none, L"--delete-data needs --quiet."},
      // The first refusal met is the one given.
      {{L"--bogus", L"--address"}, Mode::Setup, none, L"Unknown option --bogus" + SetupTakes},
      {{L"uninstall", L"--delete-data", L"--bogus"}, Mode::Uninstall, none, L"Unknown option --bogus" + UninstallTakes},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::wstring& argument : c.arguments) trace += "[" + std::string(argument.begin(), argument.end()) + "]";
    SCOPED_TRACE(trace);
    const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
    EXPECT_EQ(parsed.mode, c.mode);
    EXPECT_EQ(parsed.refusal, c.refusal);
    if (c.refusal.empty()) {
      EXPECT_EQ(parsed.options.quiet, c.options.quiet);
      EXPECT_EQ(parsed.options.codeFile, c.options.codeFile);
      EXPECT_EQ(parsed.options.address, c.options.address);
      EXPECT_EQ(parsed.options.releaseFolder, c.options.releaseFolder);
      EXPECT_EQ(parsed.options.deleteData, c.options.deleteData);
    }
  }
}
