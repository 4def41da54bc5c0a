#include "winint/data_acl.h"

#include "app/layout.h"
#include "app/product.h"
#include "sys/process.h"

std::wstring DataDirAclCommandLine(const std::wstring& dataDir) {
  return Quote(SystemToolPath(L"icacls.exe")) + L" " + Quote(dataDir) +
         L" /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F " +
         Quote(std::wstring(L"NT SERVICE\\") + ServiceName) + L":(OI)(CI)M /T /Q";
}
