#include "setup/inputs.h"

#include "product/layout.h"
#include "sys/files.h"

std::optional<std::string> ReadConfiguredDomain() {
  return FindDomainValue(ReadWholeFile(ServerSettingsPath(DataDir())));
}
