#include "setup/inputs.h"

#include "app/layout.h"
#include "console/files.h"

std::optional<std::string> ReadConfiguredDomain() { return FindDomainValue(ReadWholeFile(DataDir() + L"\\config.json")); }
