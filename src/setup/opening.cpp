#include "setup/opening.h"

#include "console/console.h"
#include "product/build_config.h"
#include "product/product.h"
#include "setup/inputs.h"
#include "sys/files.h"
#include "winint/service_control.h"

namespace {

const wchar_t BadCodeMessage[] = L"That setup code doesn't look right. Copy it again from Korvale.";

Failure Refused(const std::wstring& message) { return {message, RunStep::Opening, {}}; }

PhaseResult FirstInstallationDialogue(const OpeningCalls& calls, SetupInputs& inputs) {
  calls.print(L"\nBefore you start: point your domain at this computer and open the ports in the guide:");
  calls.print(L"  " + GuideUrl() + L"\n");
  inputs.SetupCode = calls.prompt(L"Setup code (Settings > Your servers on Korvale): ");
  if (!IsValidSetupCode(inputs.SetupCode, SetupCodePrefix)) {
    return Refused(BadCodeMessage);
  }
  inputs.ServerAddress = calls.prompt(std::wstring(L"Your server's address, like ") + ExampleServerAddress + L": ");
  if (!NormalizeServerAddress(inputs.ServerAddress)) {
    return Refused(std::wstring(L"Give your server's address, like ") + ExampleServerAddress + L".");
  }
  return std::nullopt;
}

PhaseResult UpdateDialogue(const OpeningCalls& calls, SetupInputs& inputs) {
  calls.print(L"Korvale Server is already set up here. This updates it to the latest version.");
  inputs.Update = true;
  inputs.SetupCode =
      calls.prompt(L"If you reset its key on Korvale, paste the new setup code. Otherwise just press Enter: ");
  if (inputs.SetupCode.empty()) {
    return std::nullopt;
  }
  if (!IsValidSetupCode(inputs.SetupCode, SetupCodePrefix)) {
    return Refused(BadCodeMessage);
  }
  const auto domain = calls.configuredDomain();
  if (!domain || !IsPlainHostName(*domain)) {
    return Refused(L"Couldn't read this server's address from its settings.");
  }
  inputs.ServerAddress = *domain;
  return std::nullopt;
}

}  // namespace

OpeningCalls SystemOpeningCalls(const RunLayout& layout) {
  return {PrintLine, Prompt, PathExists,
          [dataDir = layout.dataDir] { return LookAtDataFolder(dataDir, ServiceAccountSid()); },
          [dataDir = layout.dataDir] { return ReadConfiguredDomain(dataDir); }};
}

PhaseResult RunOpening(const RunLayout& layout, const OpeningCalls& calls, SetupInputs& inputs) {
  calls.print(std::wstring(L"Korvale Server ") + ProductVersion + L" for Windows");
  calls.print(std::wstring(32, L'-'));
  if (!calls.exists(TarPath())) {
    return Refused(L"This needs Windows 10, Windows 11 or Windows Server 2019 or newer.");
  }
  // The settings file decides the mode, so it counts only in a folder that an administrator
  // made and that nobody else may change.
  const DataFolderLook look = calls.lookAtDataFolder();
  if (look.state == DataFolderState::Present && look.verdict != DataFolderVerdict::Trusted) {
    return Refused(UntrustedDataFolderMessage(look.verdict, layout.dataDir));
  }
  // The settings file alone marks an existing installation: a machine uninstalled with its data
  // kept is updated, and Enter reinstalls against that data without registering again.
  return calls.exists(ServerSettingsPath(layout.dataDir)) ? UpdateDialogue(calls, inputs)
                                                          : FirstInstallationDialogue(calls, inputs);
}
