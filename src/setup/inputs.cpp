#include "setup/inputs.h"

#include "app/layout.h"
#include "sys/files.h"

std::optional<std::string> ReadConfiguredDomain() {
  return FindDomainValue(ReadWholeFile(ServerSettingsPath(DataDir())));
}
