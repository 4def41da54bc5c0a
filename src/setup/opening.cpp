#include "setup/opening.h"

#include <initializer_list>
#include <string_view>

#include "console/console.h"
#include "product/build_config.h"
#include "product/product.h"
#include "setup/inputs.h"
#include "sys/text_join.h"
#include "sys/utf8.h"
#include "winint/service_control.h"

namespace {

const wchar_t BadCodeMessage[] = L"That setup code doesn't look right. Copy it again from Korvale.";
const wchar_t UnreadableAddressMessage[] = L"Couldn't read this server's address from its settings.";

PhaseResult BadAddress() {
  return StepFailure(Join({L"Give your server's address, like ", ExampleServerAddress, L"."}), RunStep::Opening);
}

// The setup code: from the code file when one is given, else typed, else (quiet) empty. The
// failure when it does not look right; an update may leave it empty.
PhaseResult AnswerCode(const OpeningCalls& calls, const CommandLineOptions& options, const std::wstring& question,
                       bool mayBeEmpty, SetupInputs& inputs) {
  if (options.codeFile.empty()) {
    inputs.SetupCode = options.quiet ? std::string() : calls.prompt(calls.context, question);
  } else {
    const FileStart file = calls.readCodeFile(calls.context, options.codeFile);
    if (!file.read) {
      return StepFailure(Join({L"Couldn't read the setup code from ", options.codeFile, L"."}), RunStep::Opening,
                         file.error);
    }
    inputs.SetupCode = SetupCodeFromFile(file.bytes);
  }
  if ((mayBeEmpty && inputs.SetupCode.empty()) || IsValidSetupCode(inputs.SetupCode, SetupCodePrefix)) {
    return std::nullopt;
  }
  return StepFailure(BadCodeMessage, RunStep::Opening);
}

PhaseResult FirstInstallationDialogue(const OpeningCalls& calls, const CommandLineOptions& options,
                                      SetupInputs& inputs) {
  calls.print(calls.context,
              L"\nBefore you start: point your domain at this computer and open the ports in the guide:");
  calls.print(calls.context, L"  " + GuideUrl() + L"\n");
  if (auto failure = AnswerCode(calls, options, L"Setup code (Settings > Your servers on Korvale): ", false, inputs)) {
    return failure;
  }
  if (!options.address.empty()) {
    inputs.ServerAddress = WideToUtf8(options.address);
  } else if (!options.quiet) {
    inputs.ServerAddress =
        calls.prompt(calls.context, std::wstring(L"Your server's address, like ") + ExampleServerAddress + L": ");
  }
  if (!NormalizeServerAddress(inputs.ServerAddress)) {
    return BadAddress();
  }
  return std::nullopt;
}

// The address the installed server is set up for, when its settings name a plain one.
std::optional<std::string> ConfiguredAddress(const OpeningCalls& calls) {
  std::optional<std::string> domain = calls.configuredDomain(calls.context);
  if (!domain || !IsPlainHostName(*domain)) {
    return std::nullopt;
  }
  return domain;
}

// An update given an address goes on only for the address it is set up for.
PhaseResult CheckUpdateAddress(const OpeningCalls& calls, const CommandLineOptions& options) {
  if (options.address.empty()) {
    return std::nullopt;
  }
  std::optional<std::string> configured = ConfiguredAddress(calls);
  if (!configured) {
    return StepFailure(UnreadableAddressMessage, RunStep::Opening);
  }
  std::string given = WideToUtf8(options.address);
  if (!NormalizeServerAddress(given)) {
    return BadAddress();
  }
  // A plain host name normalises to itself lower-cased.
  static_cast<void>(NormalizeServerAddress(*configured));
  return CheckGivenAddress(*configured, given);
}

PhaseResult UpdateDialogue(const OpeningCalls& calls, const CommandLineOptions& options, SetupInputs& inputs) {
  calls.print(calls.context, L"Korvale Server is already set up here. This updates it to the latest version.");
  inputs.Update = true;
  if (auto failure = CheckUpdateAddress(calls, options)) {
    return failure;
  }
  if (auto failure = AnswerCode(
          calls, options, L"If you reset its key on Korvale, paste the new setup code. Otherwise just press Enter: ",
          true, inputs)) {
    return failure;
  }
  if (inputs.SetupCode.empty()) {
    return std::nullopt;
  }
  const std::optional<std::string> configured = ConfiguredAddress(calls);
  if (!configured) {
    return StepFailure(UnreadableAddressMessage, RunStep::Opening);
  }
  inputs.ServerAddress = *configured;
  return std::nullopt;
}

}  // namespace

PhaseResult CheckGivenAddress(const std::string& configured, const std::string& given) {
  if (configured == given) {
    return std::nullopt;
  }
  return StepFailure(Join({L"This server is set up for ", Utf8ToWide(configured), L", not ", Utf8ToWide(given),
                           L", so nothing was changed."}),
                     RunStep::Opening);
}

OpeningCalls SystemOpeningCalls(SystemOpeningContext& opening) {
  return {&opening,
          [](void*, const std::wstring& line) { PrintLine(line); },
          [](void*, const std::wstring& question) { return Prompt(question); },
          [](void*, const std::wstring& path) { return PathExists(path); },
          [](void* context) {
            return LookAtDataFolder(static_cast<SystemOpeningContext*>(context)->layout.dataFolder,
                                    ServiceAccountSid());
          },
          [](void* context) {
            return ReadConfiguredDomain(static_cast<SystemOpeningContext*>(context)->layout.dataFolder);
          },
          [](void*, const std::wstring& path) { return ReadPlainFileStart(path, CodeFileLimit); }};
}

PhaseResult RunOpening(const RunLayout& layout, const OpeningCalls& calls, const CommandLineOptions& options,
                       SetupInputs& inputs) {
  calls.print(calls.context, std::wstring(L"Korvale Server ") + ProductVersion + L" for Windows");
  calls.print(calls.context, std::wstring(32, L'-'));
  if (!calls.exists(calls.context, TarPath())) {
    return StepFailure(L"This needs Windows 10, Windows 11 or Windows Server 2019 or newer.", RunStep::Opening);
  }
  // The settings file decides the mode, so it counts only in a folder that an administrator
  // made and that nobody else may change.
  const DataFolderLook look = calls.lookAtDataFolder(calls.context);
  if (look.state == DataFolderState::Present && look.verdict != DataFolderResult::Ready) {
    return StepFailure(DataFolderRefusalMessage(look.verdict, layout.dataFolder), RunStep::Opening);
  }
  // The settings file alone marks an existing installation: a machine uninstalled with its data
  // kept is updated, and Enter reinstalls against that data without registering again.
  return calls.exists(calls.context, ServerSettingsPath(layout.dataFolder))
             ? UpdateDialogue(calls, options, inputs)
             : FirstInstallationDialogue(calls, options, inputs);
}
