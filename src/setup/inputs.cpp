/*
 * Cuts file contents down to one value, leaving trimming to TrimAnswer and the domain search to
 * FindDomainValue.
 */
#include "setup/inputs.h"

#include "console/console.h"
#include "product/layout.h"
#include "sys/files.h"

std::string SetupCodeFromFile(const std::string& bytes) {
  constexpr char Bom[] = "\xEF\xBB\xBF";
  constexpr std::size_t BomSize = sizeof(Bom) - 1;
  const std::size_t start = bytes.compare(0, BomSize, Bom) == 0 ? BomSize : 0;
  const std::size_t end = bytes.find('\n', start);
  // A byte-order mark, then "AB\n", gives start 3, end 5 and length 2; without a line feed, the
  // rest is taken.
  return TrimAnswer(bytes.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

std::optional<std::string> ReadConfiguredDomain(const std::wstring& dataFolder) {
  return FindDomainValue(ReadWholeFile(ServerSettingsPath(dataFolder)));
}
