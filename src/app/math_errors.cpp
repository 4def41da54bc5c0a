// What the C runtime's math functions do on a domain or range error in this program: return their
// result, as they do whenever no handler is installed. MinGW-w64's startup names the runtime's
// default handler, which prints the error to standard error, but installs it only in a debugging
// build of its own; defined here, that handler and the formatted output it carries stay out of the
// executable.
#if defined(__MINGW32__)
// The names are the runtime's own, reserved to it and spelled its way, and that is the point.
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)
struct _exception;

extern "C" int _matherr(_exception*) { return 0; }
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)
#endif
