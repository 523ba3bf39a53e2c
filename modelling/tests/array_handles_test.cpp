/*
 * Tests the array handles: integer, floating, untyped pointer and object arrays, their
 * constructors, searching, conversion and printing. A handle refers to an array that lives on an
 * environment's memory or on an allocator given to it, and copies of a handle share that array
 * until one of them ends it. Errors are checked by type and, where it matters, by exact text. The
 * fixture ends its environment after each test, so an array is ended by hand just where the ending
 * or the memory count is being tested.
 */
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kiv/array_handles.h"
#include "kiv/env.h"
#include "modelling_test_support.h"

namespace {

using kiv_test::messageOf;

template <class A>
std::string printed(const A& array) {
  std::ostringstream os;
  os << array;
  return os.str();
}

class ArrayHandlesTest : public ::testing::Test {
protected:
  void TearDown() override { env.end(); }
  KivEnv env;
};

TEST_F(ArrayHandlesTest, IntArrays) {
  KivIntArray a(env, 3);
  EXPECT_EQ(a.getSize(), 3);
  EXPECT_EQ(a[0], 0);
  a[1] = 4;
  // add returns the position of the new element, which is the size before the call.
  EXPECT_EQ(a.add(4), 3);
  a.add(9);
  EXPECT_TRUE(a.contains(4));
  EXPECT_FALSE(a.contains(5));
  // remove takes the last occurrence out.
  a[0] = 7;
  // Before the call the array is 7, 4, 0, 4, 9. The 4 at position 3 goes and the 9 moves down,
  // while the 4 at position 1 stays.
  a.remove(4);
  ASSERT_EQ(a.getSize(), 4);
  EXPECT_EQ(printed(a), "[7, 4, 0, 9]");
  // Removing a value that is not there changes nothing and raises no error.
  a.remove(123);
  EXPECT_EQ(a.getSize(), 4);
  // Copying the handle does not copy the array: the element added through shared is seen through
  // a. After a.end() shared must not be used.
  KivIntArray shared = a;
  shared.add(1);
  EXPECT_EQ(a.getSize(), 5);
  a.end();
  EXPECT_TRUE(a.isEmpty());
}

TEST_F(ArrayHandlesTest, EmptyHandles) {
  KivIntArray ints;
  KivNumArray nums;
  EXPECT_EQ(messageOf<KivWrongUsage>([&] { ints.contains(1); }), "Empty Handle in KivIntArray::contains");
  EXPECT_EQ(messageOf<KivWrongUsage>([&] { ints.remove(1); }), "Empty Handle in KivIntArray::remove");
  EXPECT_EQ(messageOf<KivEmptyHandleException>([&] { nums.contains(1.0); }), "Empty Handle in KivNumArray::contains");
  EXPECT_THROW(ints.getSize(), KivEmptyHandleException);
  EXPECT_THROW(ints.add(1), KivEmptyHandleException);
  EXPECT_THROW(ints.toNumArray(), KivEmptyHandleException);
  // An empty handle prints nothing at all, whereas an array without elements prints "[]".
  EXPECT_EQ(printed(ints), "");
  EXPECT_EQ(printed(nums), "");
  ints.end();  // nothing to end
}

TEST_F(ArrayHandlesTest, NumArrays) {
  KivNumArray a(env, 0);
  EXPECT_EQ(a.add(1.5), 0);
  EXPECT_EQ(a.add(std::nan("")), 1);
  EXPECT_EQ(a.add(-0.0), 2);
  EXPECT_TRUE(a.contains(1.5));
  EXPECT_TRUE(a.contains(0.0));
  // The search goes by equality, so the NaN stored at position 1 is not found, while the stored
  // -0.0 is found as 0.0.
  EXPECT_FALSE(a.contains(std::nan("")));
  EXPECT_FALSE(a.contains(2.0));
}

TEST_F(ArrayHandlesTest, SingleValueConstructors) {
  KivIntArray i(env, 1, KivInt(42));
  ASSERT_EQ(i.getSize(), 1);
  EXPECT_EQ(i[0], 42);
  KivNumArray n(env, 1, 2.5);
  ASSERT_EQ(n.getSize(), 1);
  EXPECT_EQ(n[0], 2.5);
  // The number after the environment is the element count, and this form insists on 1, so both 2
  // and 0 are refused.
  EXPECT_EQ(messageOf<KivWrongUsage>([&] { KivIntArray(env, 2, KivInt(1)); }), "KivIntArray::KivIntArray: n != 1");
  EXPECT_EQ(messageOf<KivWrongUsage>([&] { KivNumArray(env, 0, 1.0); }), "KivNumArray::KivNumArray: n != 1");
}

TEST_F(ArrayHandlesTest, ListConstructors) {
  // The count comes first and is followed by that many values, at least two. The large value is
  // 2^53 - 1, which a double still holds exactly, so a detour through a double would not show
  // here.
  KivIntArray i(env, 4, 1, KivInt(9007199254740991), 3, -4);
  EXPECT_EQ(printed(i), "[1, 9007199254740991, 3, -4]");
  KivNumArray n(env, 3, 1, 2.5, 4);
  EXPECT_EQ(printed(n), "[1, 2.5, 4]");
  KivNumArray pair(env, 2, 0, 0.25);
  EXPECT_EQ(printed(pair), "[0, 0.25]");
  EXPECT_EQ(messageOf<KivWrongUsage>([&] { KivIntArray(env, 1, 1, KivInt(2)); }),
            "KivIntArray::KivIntArray: n must be >= 2");
  EXPECT_EQ(messageOf<KivWrongUsage>([&] { KivNumArray(env, 1, 1, 2.0); }), "KivNumArray::KivNumArray: n must be >=2");
}

TEST_F(ArrayHandlesTest, ToNumArray) {
  KivIntArray i(env, 0);
  i.add(-3);
  i.add(KivIntMax);
  KivNumArray n = i.toNumArray();
  ASSERT_EQ(n.getSize(), 2);
  EXPECT_EQ(n[0], -3.0);
  EXPECT_EQ(n[1], 9007199254740991.0);
  // The result is a new array on the same memory manager, not another view of the integers.
  EXPECT_NE(n.getImpl(), i.getImpl());
  EXPECT_EQ(n.getMemoryManager(), env.getMemoryManager());

  CountingAllocator alloc;
  // An array made straight on an allocator has no environment behind it, and the conversion
  // refuses it. It is ended before the allocator is asked, so that the counts show nothing was
  // left over or wrongly freed by the refused call.
  KivIntArray foreign(KivMemoryManager(&alloc), 1);
  EXPECT_THROW(foreign.toNumArray(), KivEnv::IncompatibleMemoryManagerException);
  foreign.end();
  EXPECT_EQ(alloc.outstanding(), 0u);
  EXPECT_EQ(alloc.badFrees, 0);
}

TEST_F(ArrayHandlesTest, MadeOnAMemoryManager) {
  KivIntArray i(env.getMemoryManager(), 2);
  KivNumArray n(env.getMemoryManager(), 3);
  EXPECT_EQ(i.getSize(), 2);
  EXPECT_EQ(n.getSize(), 3);
  EXPECT_EQ(i.getImpl()->getMemoryManagerImpl(), env.getImpl()->getAllocator());
  // Neither an empty memory manager nor an environment without implementation offers any memory,
  // and both are refused alike.
  EXPECT_THROW(KivIntArray(KivMemoryManager(), 2), KivEmptyHandleException);
  EXPECT_THROW(KivIntArray(KivEnv(static_cast<KivEnvI*>(nullptr)), 2), KivEmptyHandleException);
}

TEST_F(ArrayHandlesTest, PrintingBreaksLinesAfterEveryTenth) {
  EXPECT_EQ(printed(KivIntArray(env, 0)), "[]");
  KivNumArray twelve(env, 0);
  // Between the tenth and eleventh element the separator is a comma and a line break, without the
  // usual blank.
  for (int k = 1; k <= 12; ++k) twelve.add(k);
  EXPECT_EQ(printed(twelve), "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10,\n11, 12]");
  KivIntArray one(env, 1, KivInt(5));
  EXPECT_EQ(printed(one), "[5]");
}

struct Shown {
  const char* text;
  void display(std::ostream& os) const { os << text; }
};

// A one-pointer handle over Shown.
struct ShownHandle {
  Shown* impl;
  Shown* getImpl() const { return impl; }
};

TEST_F(ArrayHandlesTest, ObjectArraysPrintThroughDisplay) {
  Shown a{"a"};
  Shown b{"b"};
  KivHandleArray<Shown*> pointers(env, 0);
  pointers.add(&a);
  // A null element prints as nothing but keeps its separators, so the positions can still be
  // counted in the output.
  pointers.add(nullptr);
  pointers.add(&b);
  std::ostringstream os;
  KivPrintExtractableArray(os, pointers);
  EXPECT_EQ(os.str(), "[a, , b]");

  // The same holds for handles: the printer goes through getImpl(), and a null there yields an
  // empty place.
  KivHandleArray<ShownHandle> handles(env, 0);
  handles.add(ShownHandle{&b});
  handles.add(ShownHandle{nullptr});
  std::ostringstream hs;
  KivPrintArray(hs, handles);
  EXPECT_EQ(hs.str(), "[b, ]");
}

TEST_F(ArrayHandlesTest, HandlesShareAndEndTheirArray) {
  KivEnvI* impl = env.getImpl();
  // Measured before any array exists and compared after both have ended, so any block not given
  // back shows up as a difference.
  KivInt before = impl->getMemoryUsage();
  KivArray pointers(env, 0);
  int x = 0;
  for (int k = 0; k < 100; ++k) pointers.add(&x);
  EXPECT_EQ(pointers[99], &x);
  KivHandleArray<void*> other(env, 0);
  other.add(nullptr);
  // Given another array, add appends its elements; the null pointer counts as one, which makes
  // 101.
  pointers.add(other);
  EXPECT_EQ(pointers.getSize(), 101);
  pointers.removeRange(0, 100);
  EXPECT_EQ(pointers.getSize(), 1);
  EXPECT_EQ(pointers[0], nullptr);
  pointers.end();
  other.end();
  EXPECT_EQ(impl->getMemoryUsage(), before);
}

}  // namespace
