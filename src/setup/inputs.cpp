#include "setup/inputs.h"

#include "product/layout.h"
#include "sys/files.h"

std::optional<std::string> ReadConfiguredDomain(const std::wstring& dataDir) {
  return FindDomainValue(ReadWholeFile(ServerSettingsPath(dataDir)));
}
