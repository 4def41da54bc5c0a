// What a failure inside the C++ library does in this program: end the process at once, as the
// MSVC runtime's default terminate handler does. The program's code neither throws nor catches,
// so a failure there (out of memory, a string grown past its limit) could only ever end the
// process through std::terminate anyway.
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

// The library's inline code reports its failures through these functions, which the library
// keeps in one object together with the exception classes and the strings they carry; defined
// here, that object stays out of the executable. These are the ones the program's code uses; if
// the library ever needs its own object for another, the link fails on the duplicate names. The
// names are the library's own, reserved to it, and that is the point.
// NOLINTBEGIN(bugprone-reserved-identifier)
namespace std {
void __throw_bad_alloc() { std::abort(); }
void __throw_bad_array_new_length() { std::abort(); }
void __throw_bad_function_call() { std::abort(); }
void __throw_length_error(const char*) { std::abort(); }
void __throw_logic_error(const char*) { std::abort(); }
void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
}  // namespace std
// NOLINTEND(bugprone-reserved-identifier)
#endif
