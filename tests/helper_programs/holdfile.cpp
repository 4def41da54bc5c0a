// Keeps a file open the way a program that is using it does: without delete sharing, so the
// system refuses to delete it or the folders it is in. Creates the file (not its folders) when
// missing, prints "held" once it is open, and closes it when a line (or the end) of input comes.
// Exit 2 when the file cannot be opened.
#include <windows.h>

#include "hold_until_input.h"
#include "sys/handles.h"

int wmain(int argc, wchar_t* argv[]) {
  if (argc != 2) {
    return 16;
  }
  return HoldUntilInput(
      UniqueFileHandle(CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
}
