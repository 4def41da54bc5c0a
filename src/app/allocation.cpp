// The program's own allocation functions: the C runtime's heap, and the end of the process when it
// is exhausted, as every other failure inside the C++ library ends it (library_failures.cpp). The
// nothrow forms give back null in its place, as they promise.
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__GLIBCXX__)
// libstdc++'s own operator new throws std::bad_alloc, and its nothrow forms catch it: either brings
// the runtime's whole exception machinery (the throw, the unwinder, the personality routine and
// their type information) into a program that never throws. The forms of single objects and of
// arrays, sized, unsized and nothrow, are all defined here, so that none of the library's is linked
// whichever of them the code comes to use. The over-aligned forms are not: no type of the program
// asks for more than the heap's own alignment, and each of them would cost its share of the image
// whether used or not; a use would bring the library's, which the release test finds.
namespace {

void* Allocate(std::size_t size) noexcept {
  // A zero-sized request still gets a pointer of its own, as the language requires.
  return std::malloc(size == 0 ? 1 : size);
}

void* OrEnd(void* memory) {
  if (memory == nullptr) {
    std::abort();
  }
  return memory;
}

}  // namespace

void* operator new(std::size_t size) { return OrEnd(Allocate(size)); }
void* operator new[](std::size_t size) { return OrEnd(Allocate(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
#endif
