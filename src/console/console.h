// The interactive modes' whole conversation with the user: plain lines out, trimmed answers in,
// and the one fatal-error ending. Output goes straight to the standard output handle, one system
// call per line, so nothing ever waits in a buffer.
#pragma once

#include <string>
#include <string_view>

void PrintLine(std::wstring_view text);

// Writes text with no line feed and returns the next input line, trimmed (see TrimAnswer).
std::string Prompt(std::wstring_view text);

// Shows the message as an error, after an empty line, and nothing more.
void ShowError(std::wstring_view message);

// Shows the message as an error, with the line of the Windows error behind it (when not empty)
// right under it, waits for Enter when asked to, and gives back exitCode, for the mode to return
// from wmain: the process ends the one way every run ends, after the program has let go of COM,
// never from inside a mode while what the mode started may still be at work.
[[nodiscard]] int Fail(const std::wstring& message, int exitCode, const std::wstring& windowsError, bool waitForEnter);

// Reads one line of standard input without its line feed (a carriage return before it stays,
// for TrimAnswer); empty at the end of input. Input read ahead waits for the next call.
std::string ReadAnswerLine();

// Removes trailing CR, blank and tab, then leading blank and tab; a leading CR stays.
std::string TrimAnswer(std::string answer);
