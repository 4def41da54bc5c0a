// The start of a setup run: banner, Windows check, the data folder's trust, and the dialogue of a
// first installation or of an update.
#pragma once

#include <optional>
#include <string>

#include "product/failure.h"
#include "product/layout.h"
#include "rules/command_line.h"
#include "setup/data_folder_trust.h"
#include "setup/inputs.h"
#include "sys/files.h"

// What the opening asks of the machine and of the administrator, handed in so that its answers
// and refusals can be tested with fakes. The context is the caller's: for SystemOpeningCalls a
// SystemOpeningContext, for a test its fake; it outlives the calls.
struct OpeningCalls {
  void* context;
  void (*print)(void* context, const std::wstring& line);
  std::string (*prompt)(void* context, const std::wstring& question);  // the trimmed answer
  bool (*exists)(void* context, const std::wstring& path);
  DataFolderLook (*lookAtDataFolder)(void* context);
  std::optional<std::string> (*configuredDomain)(void* context);       // of the server's settings
  FileStart (*readCodeFile)(void* context, const std::wstring& path);  // its first bytes, as ReadPlainFileStart
};

// The opening's refusal of an update given an address (normalised, lower-cased) other than the
// one the installed server is set up for; nothing when they are the same.
PhaseResult CheckGivenAddress(const std::string& configured, const std::string& given);

// What this machine's calls work on: the run's layout, which the caller keeps for the whole opening.
struct SystemOpeningContext {
  const RunLayout& layout;
};

OpeningCalls SystemOpeningCalls(SystemOpeningContext& opening);

// Fills inputs from the dialogue; the failure for a Windows too old, a data folder that may not
// be used, or an answer that does not do. What the command line gives (a code file, an address)
// answers its question, which is then not asked; quiet asks nothing and takes an empty answer for
// every question left. An address given on an update must be the one the server is set up for.
[[nodiscard]] PhaseResult RunOpening(const RunLayout& layout, const OpeningCalls& calls,
                                     const CommandLineOptions& options, SetupInputs& inputs);
