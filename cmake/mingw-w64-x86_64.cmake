# Cross-build for 64-bit Windows with Debian's MinGW-w64, win32 thread model: the program starts no
# threads of its own, so it carries no threads library. That model's C++ library has no std::mutex,
# std::condition_variable or startable std::thread, so any use of them fails to compile; guarded
# statics still work, through the program's own guard functions (src/app/static_guards.cpp).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-win32)
set(CMAKE_CXX_COMPILER ${_triple}-g++-win32)
set(CMAKE_RC_COMPILER ${_triple}-windres)
# The objects hold GCC's intermediate code for the link-time optimisation (below), which only GCC's
# archiver and index writer know how to list.
set(CMAKE_AR ${_triple}-gcc-ar-win32)
set(CMAKE_RANLIB ${_triple}-gcc-ranlib-win32)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Small over fast, for every build with this toolchain, the unit tests' and the test bench's as much
# as the release's: the program spends its time waiting on downloads, child processes and the
# service control manager. -Oz in place of CMake's -O3 (given as the cache entry, because CMake
# appends -O3 to any default set here), with link-time optimisation; CMake hands the compile flags to
# the link as well, and the link alone takes -flto-partition=one, the one split of the program over
# which this GCC 12 optimises install_calls.cpp without an internal compiler error, and which clang,
# reading the compile commands for the source checks, would not know. No section of its own for
# each function and datum: the link-time optimisation sees the whole program and drops what nothing
# uses itself, while a section of its own aligns every function and every static to 16 bytes (3.5
# KB here); the linker still drops the unused sections of the libraries. No exception tables (the
# unwind tables stay) and no type information: the program's code neither throws nor catches nor asks a
# type, and what fails inside the C++ library ends the process (src/app/library_failures.cpp).
# docs/releasing.md (Size) says what each step saves.
# The last loop pass moves no invariant values out of loops, which costs code (0.5 KB here) and gains
# no time a user could notice: the program's loops wait on files, pipes and downloads. Set as GCC's
# parameter, which clang, reading the compile commands for the source checks, lets pass as an
# argument it does not use. (CMakeLists.txt adds one more for the program's own code.)
set(_size_params "--param=loop-invariant-max-bbs-in-loop=0 -Wno-unused-command-line-argument")
set(CMAKE_C_FLAGS_RELEASE "-Oz -flto ${_size_params} -DNDEBUG" CACHE STRING "Flags used by the C compiler during Release builds")
set(CMAKE_CXX_FLAGS_RELEASE "-Oz -flto ${_size_params} -DNDEBUG" CACHE STRING "Flags used by the C++ compiler during Release builds")
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions -fno-rtti")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--gc-sections -flto-partition=one")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,--gc-sections -flto-partition=one")
