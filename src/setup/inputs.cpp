#include "setup/inputs.h"

#include "console/console.h"
#include "product/layout.h"
#include "sys/files.h"

std::string SetupCodeFromFile(const std::string& bytes) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::size_t start = bytes.compare(0, bom.size(), bom) == 0 ? bom.size() : 0;
  const std::size_t end = bytes.find('\n', start);
  return TrimAnswer(bytes.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

std::optional<std::string> ReadConfiguredDomain(const std::wstring& dataFolder) {
  return FindDomainValue(ReadWholeFile(ServerSettingsPath(dataFolder)));
}
