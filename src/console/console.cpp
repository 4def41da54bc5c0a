#include "console/console.h"

#include <windows.h>

#include "console/line_reader.h"
#include "sys/text_join.h"
#include "sys/utf8.h"

void PrintLine(std::wstring_view text) {
  std::wstring line(text);
  line += L'\n';
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  if (WriteConsoleW(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) {
    return;
  }
  // Not a console (a file or a pipe): write UTF-8 without a byte-order mark instead.
  const std::string utf8 = WideToUtf8(line);
  WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

namespace {

// One reader for the whole run, so that input read ahead and the end of input carry over from
// one prompt to the next. Empty at start, it needs no guard on first use.
LineReader Answers;

}  // namespace

std::string ReadAnswerLine() { return ReadLine(Answers, GetStdHandle(STD_INPUT_HANDLE)); }

std::string TrimAnswer(std::string answer) {
  while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ' || answer.back() == '\t')) {
    answer.pop_back();
  }
  size_t start = 0;
  while (start < answer.size() && (answer[start] == ' ' || answer[start] == '\t')) {
    ++start;
  }
  return answer.substr(start);
}

std::string Prompt(std::wstring_view text) {
  DWORD written = 0;
  WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  return TrimAnswer(ReadAnswerLine());
}

void ShowError(std::wstring_view message) { PrintLine(Join({L"\nError: ", message})); }

int Fail(const std::wstring& message, int exitCode, const std::wstring& windowsError, bool waitForEnter) {
  ShowError(message);
  if (!windowsError.empty()) {
    PrintLine(windowsError);
  }
  if (waitForEnter) {
    PrintLine(L"\nPress Enter to close.");
    ReadAnswerLine();
  }
  return exitCode;
}
