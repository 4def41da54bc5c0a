// The start of a setup run: banner, Windows check, the data folder's trust, and the dialogue of a
// first installation or of an update.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "product/layout.h"
#include "rules/command_line.h"
#include "setup/data_folder_trust.h"
#include "sys/files.h"
#include "winint/run_record.h"

struct SetupInputs {
  bool Update = false;        // the data folder holds the settings of an installed server
  std::string SetupCode;      // empty when an update runs without a new code
  std::string ServerAddress;  // empty exactly when SetupCode is
};

// What the opening asks of the machine and of the administrator, handed in so that its answers
// and refusals can be tested with fakes.
struct OpeningCalls {
  std::function<void(const std::wstring&)> print;
  std::function<std::string(const std::wstring&)> prompt;  // the trimmed answer
  std::function<bool(const std::wstring&)> exists;
  std::function<DataFolderLook()> lookAtDataFolder;
  std::function<std::optional<std::string>()> configuredDomain;     // of the server's settings
  std::function<FileStart(const std::wstring& path)> readCodeFile;  // its first bytes, as ReadPlainFileStart
};

// The opening's refusal of an update given an address (normalised, lower-cased) other than the
// one the installed server is set up for; nothing when they are the same.
PhaseResult CheckGivenAddress(const std::string& configured, const std::string& given);

OpeningCalls SystemOpeningCalls(const RunLayout& layout);

// Fills inputs from the dialogue; the failure for a Windows too old, a data folder that may not
// be used, or an answer that does not do. What the command line gives (a code file, an address)
// answers its question, which is then not asked; quiet asks nothing and takes an empty answer for
// every question left. An address given on an update must be the one the server is set up for.
[[nodiscard]] PhaseResult RunOpening(const RunLayout& layout, const OpeningCalls& calls,
                                     const CommandLineOptions& options, SetupInputs& inputs);
