#include "setup/opening.h"

#include <windows.h>

#include "console/console.h"
#include "product/build_config.h"
#include "product/layout.h"
#include "product/product.h"
#include "setup/data_folder_trust.h"
#include "setup/inputs.h"
#include "sys/files.h"
#include "winint/service_control.h"

namespace {

const wchar_t BadCodeMessage[] = L"That setup code doesn't look right. Copy it again from Korvale.";

SetupInputs FirstInstallationDialogue() {
  PrintLine(L"\nBefore you start: point your domain at this computer and open the ports in the guide:");
  PrintLine(L"  " + GuideUrl() + L"\n");
  SetupInputs inputs;
  inputs.SetupCode = Prompt(L"Setup code (Settings > Your servers on Korvale): ");
  if (!IsValidSetupCode(inputs.SetupCode, SetupCodePrefix)) {
    Fail(BadCodeMessage);
  }
  inputs.ServerAddress = Prompt(std::wstring(L"Your server's address, like ") + ExampleServerAddress + L": ");
  if (!NormalizeServerAddress(inputs.ServerAddress)) {
    Fail(std::wstring(L"Give your server's address, like ") + ExampleServerAddress + L".");
  }
  return inputs;
}

SetupInputs UpdateDialogue() {
  PrintLine(L"Korvale Server is already set up here. This updates it to the latest version.");
  SetupInputs inputs;
  inputs.Update = true;
  inputs.SetupCode = Prompt(L"If you reset its key on Korvale, paste the new setup code. Otherwise just press Enter: ");
  if (inputs.SetupCode.empty()) {
    return inputs;
  }
  if (!IsValidSetupCode(inputs.SetupCode, SetupCodePrefix)) {
    Fail(BadCodeMessage);
  }
  const auto domain = ReadConfiguredDomain();
  if (!domain || !IsPlainHostName(*domain)) {
    Fail(L"Couldn't read this server's address from its settings.");
  }
  inputs.ServerAddress = *domain;
  return inputs;
}

}  // namespace

SetupInputs RunOpening() {
  PrintLine(std::wstring(L"Korvale Server ") + ProductVersion + L" for Windows");
  PrintLine(std::wstring(32, L'-'));
  if (!PathExists(TarPath())) {
    Fail(L"This needs Windows 10, Windows 11 or Windows Server 2019 or newer.");
  }
  const std::wstring dataDir = DataDir();
  // The settings file decides the mode, so it counts only in a folder that an administrator
  // made and that nobody else may change.
  const DataFolderLook look = LookAtDataFolder(dataDir, ServiceAccountSid());
  if (look.state == DataFolderState::Present && look.verdict != DataFolderVerdict::Trusted) {
    Fail(UntrustedDataFolderMessage(look.verdict, dataDir));
  }
  // The settings file alone marks an existing installation: a machine uninstalled with its data
  // kept is updated, and Enter reinstalls against that data without registering again.
  return PathExists(ServerSettingsPath(dataDir)) ? UpdateDialogue() : FirstInstallationDialogue();
}
