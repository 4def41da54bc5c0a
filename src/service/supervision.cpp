#include "service/supervision.h"

#include <cwchar>
#include <iterator>

#include "product/layout.h"
#include "sys/process.h"
#include "sys/text_join.h"

namespace {

// Compares the way Windows looks environment names up: ordinal, ignoring case.
bool IsStopOnStdinEntry(const wchar_t* entry, size_t length) {
  // A leading "=" belongs to the name (the per-drive folder entries such as "=C:=C:\").
  const wchar_t* equals = length > 1 ? std::wmemchr(entry + 1, L'=', length - 1) : nullptr;
  if (equals == nullptr) {
    return false;
  }
  return CompareStringOrdinal(entry, static_cast<int>(equals - entry), StopOnStdinVariable, -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

std::wstring ProgramDirOf(const std::wstring& modulePath) {
  const size_t slash = modulePath.rfind(L'\\');
  return slash == std::wstring::npos ? modulePath : modulePath.substr(0, slash);
}

std::wstring ServerCommandLine(const std::wstring& programDir, const std::wstring& dataFolder) {
  return Join({Quote(ServerRuntimePath(programDir)), L" ", Quote(ServerScriptPath(programDir)), L" run --data ",
               Quote(dataFolder)});
}

std::wstring ServerEnvironmentBlock(const wchar_t* inherited) {
  std::wstring block;
  for (const wchar_t* entry = inherited; entry != nullptr && *entry != L'\0';) {
    const size_t length = std::wcslen(entry);
    // With the NUL that ends it in the inherited block.
    if (!IsStopOnStdinEntry(entry, length)) {
      block.append(entry, length + 1);
    }
    entry += length + 1;
  }
  // The variable's value with the NUL that ends its entry, then the empty string that ends the
  // block: the literal's own terminating NUL.
  constexpr wchar_t ValueAndBlockEnd[] = L"=1\0";
  block += StopOnStdinVariable;
  block.append(ValueAndBlockEnd, std::size(ValueAndBlockEnd));
  return block;
}
