// The program's allocation functions (src/app/allocation.cpp): the nothrow forms give back null
// for a request the heap cannot meet, and an empty request still gets a pointer of its own.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>

TEST(Allocation, NothrowFormsGiveBackNullForWhatTheHeapCannotMeet) {
  // More than the address space holds, so no heap can meet it.
  const std::size_t impossible = static_cast<std::size_t>(-1) / 2;
  void* single = ::operator new(impossible, std::nothrow);
  void* array = ::operator new[](impossible, std::nothrow);
  EXPECT_EQ(single, nullptr);
  EXPECT_EQ(array, nullptr);
  ::operator delete(single, std::nothrow);
  ::operator delete[](array, std::nothrow);

  void* small = ::operator new(64, std::nothrow);
  EXPECT_NE(small, nullptr);
  ::operator delete(small, std::nothrow);
}

TEST(Allocation, EmptyRequestsGetPointersOfTheirOwn) {
  void* first = ::operator new(0);
  void* second = ::operator new(0);
  void* array = ::operator new[](0);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(first, second);
  EXPECT_NE(array, nullptr);
  EXPECT_NE(array, first);
  ::operator delete(first);
  ::operator delete(second);
  ::operator delete[](array);
}
