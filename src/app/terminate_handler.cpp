// What std::terminate does in this program: end the process at once, as the MSVC runtime's
// default handler does.
#include <cstdlib>
#include <exception>

#if defined(__GLIBCXX__)
// libstdc++'s default handler writes the exception's demangled type name to standard error first,
// which this program never writes to, and brings a name demangler and the C runtime's formatted
// output into the executable. The runtime names that handler wherever it needs its default, so a
// definition in the executable itself replaces it, and the runtime's own is not linked.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
#endif
