// Loads a DLL by bare name with the standard search order, which looks in the program's own
// folder first: the tests' proof that a planted DLL would be found there. Usage: dllprobe NAME;
// exit 0 when it loaded, 1 when not.
#include <windows.h>

int wmain(int argc, wchar_t* argv[]) {
  if (argc != 2) {
    return 16;
  }
  return LoadLibraryW(argv[1]) != nullptr ? 0 : 1;
}
