// Lines of standard input, read through ReadFile into a buffer of the program's own. What a
// read brings beyond the first line feed (answers typed or piped ahead) waits for the next line,
// and the end of input, once seen, is the end for the rest of the run.
#pragma once

#include <windows.h>

#include <string>

struct LineReader {
  std::string pending;  // bytes read but not yet handed out
  bool ended = false;   // the input reported its end (or failed): nothing more is read
};

// Moves the bytes before the first line feed of pending into line and drops that line feed.
// False, with nothing moved, when pending holds no line feed yet.
bool TakeLine(std::string& pending, std::string& line);

// The next line of input without its line feed. At the end of input the bytes left over form
// the last line; after them every line is empty.
std::string ReadLine(LineReader& reader, HANDLE input);
