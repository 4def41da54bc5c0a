#include "sys/system_error.h"

#include "sys/decimal_text.h"
#include "sys/handles.h"

namespace {

std::wstring HexText(DWORD value) {
  static const wchar_t digits[] = L"0123456789ABCDEF";
  std::wstring text = L"0x";
  for (int shift = 28; shift >= 0; shift -= 4) {
    text += digits[(value >> shift) & 0xF];
  }
  return text;
}

// The system's own sentence for the code, without its line end; empty when it has none.
std::wstring SystemText(DWORD code) {
  UniqueLocalMemory<wchar_t> text;
  DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<LPWSTR>(text.put()), 0, nullptr);
  if (length == 0 || !text) {
    return {};
  }
  const wchar_t* const sentence = text.get();
  while (length > 0 &&
         (sentence[length - 1] == L'\n' || sentence[length - 1] == L'\r' || sentence[length - 1] == L' ')) {
    --length;
  }
  return std::wstring(sentence, length);
}

}  // namespace

std::wstring SystemErrorText(const SystemError& error) {
  std::wstring text = L"Windows error ";
  text += error.isHresult ? HexText(error.code) : DecimalText(error.code);
  if (const std::wstring sentence = SystemText(error.code); !sentence.empty()) {
    text += L": ";
    text += sentence;
  }
  return text;
}
