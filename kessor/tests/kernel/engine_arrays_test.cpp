/*
 * Checks the integer, float and variable arrays made on a manager: their layout, queries, copies
 * and display. In the integer and integer variable arrays getImpl points at the first element and
 * the header words lie before it, so the tests read those at negative offsets. Float variable
 * arrays are objects that have a name and print their elements. A size of zero is accepted where
 * tried, but a negative one ends differently by type: a memory exception, a reported error or a
 * wrong-usage exception.
 */
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <vector>

#include "test_support.h"

namespace {

TEST(EngineArraysTest, IntArrayHeaderAndQueries) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntArray filled(&m, 3, std::int64_t{7});
  EXPECT_EQ(filled.getManager(), &m);
  EXPECT_EQ(filled.getSize(), 3);
  EXPECT_EQ(filled[2], 7);
  EXPECT_EQ(reinterpret_cast<ZovManagerI**>(filled.getImpl())[-2], &m);

  ZovKSRIntArray empty(&m, 0, std::int64_t{0});
  EXPECT_EQ(empty.getSize(), 0);
  EXPECT_FALSE(empty.contains(0));
  EXPECT_EQ(empty.countRepeated(), 0);
  // An empty array has no shared block; its shared copy is null.
  EXPECT_EQ(empty.makeShared(), nullptr);

  struct Case {
    std::vector<std::int64_t> values;
    std::int64_t repeated;
  };
  // countRepeated gives the elements beyond the first of each value, that is the size less the
  // number of distinct values: {3, 1, 3, 3} gives 4 - 2 = 2.
  const Case cases[] = {{{3, 1, 3, 3}, 2}, {{1, 2, 1, 2}, 2}, {{5}, 0}, {{4, 3, 2, 1}, 0}, {{0, 0, 0, 0, 0}, 4}};
  for (const Case& c : cases) {
    ZovKSRIntArray a(&m, static_cast<std::int64_t>(c.values.size()), c.values.data());
    EXPECT_EQ(a.countRepeated(), c.repeated);
    // Reference: positions whose value occurs again later.
    std::int64_t later = 0;
    for (std::size_t i = 0; i < c.values.size(); ++i)
      for (std::size_t j = i + 1; j < c.values.size(); ++j)
        if (c.values[i] == c.values[j]) {
          ++later;
          // One later match is enough. Without the break, position 0 of {3, 1, 3, 3} would count
          // twice and the total would be 3 instead of 2.
          break;
        }
    EXPECT_EQ(later, c.repeated);
    for (std::int64_t v : c.values) EXPECT_TRUE(a.contains(v));
    EXPECT_FALSE(a.contains(99));
  }
}

TEST(EngineArraysTest, SharedCopiesAreOnePerContent) {
  ZovManagerI m;
  m.leaveEditMode();
  std::int64_t values[] = {4, 8, 15};
  ZovKSRIntArray a(&m, 3, values);
  const std::int64_t* shared = a.makeShared();
  // The word before the first element holds the length.
  EXPECT_EQ(shared[-1], 3);
  EXPECT_EQ(shared[2], 15);
  EXPECT_EQ(ZovKSRIntArray::makeShared(&m, 3, values), shared);
  // The length is part of the content, so the prefix {4, 8} gets a block of its own.
  EXPECT_NE(ZovKSRIntArray::makeShared(&m, 2, values), shared);
  EXPECT_EQ(ZovKSRIntArray::makeShared(&m, 0, values), nullptr);
}

TEST(EngineArraysTest, IntVarArrayHeaderCopyAndBounds) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarArray nulls(&m, 4);
  EXPECT_EQ(nulls.getManager(), &m);
  EXPECT_EQ(nulls.getSize(), 4);
  // Steps back over a header of four 8-byte words, of which the first two start at zero.
  const auto* block = reinterpret_cast<const std::int64_t*>(nulls.getImpl()) - 4;
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[1], 0);
  for (ZovKSRIntExpI* e : nulls) EXPECT_EQ(e, nullptr);

  ZovKSRIntVarArray vars(&m, 3, 2, 9);
  for (ZovKSRIntExpI* e : vars) {
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getMin(), 2);
    EXPECT_EQ(e->getMax(), 9);
    EXPECT_EQ(e->getName(), nullptr);
  }
  EXPECT_NE(vars[0], vars[1]);
  // From here the ranges are 4..5, 2..9 and 3..7. The second index of the queries below is
  // exclusive, so maxOfMax(0, 1) looks only at the first variable and gives 5.
  vars[0]->setRange(4, 5);
  vars[2]->setRange(3, 7);
  EXPECT_EQ(vars.maxOfMax(0, 3), 9);
  EXPECT_EQ(vars.maxOfMax(0, 1), 5);
  EXPECT_EQ(vars.minOfMin(0, 3), 2);
  EXPECT_EQ(vars.minOfMin(2, 3), 3);
  // An empty index range gives the neutral bounds. The lower one is -max and not min(), which is
  // one less.
  EXPECT_EQ(vars.maxOfMax(1, 1), -std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(vars.minOfMin(1, 1), std::numeric_limits<std::int64_t>::max());

  ZovKSRIntVarArray copied = vars.copy();
  EXPECT_NE(copied.getImpl(), vars.getImpl());
  EXPECT_EQ(copied.getManager(), &m);
  EXPECT_EQ(copied.getSize(), 3);
  // The copy has its own block but holds the same variables, so narrowing one through either array
  // shows in both.
  for (std::int64_t i = 0; i < 3; ++i) EXPECT_EQ(copied[i], vars[i]);

  ZovKSRIntVarI* target = vars[1]->getIntVar();
  // target starts out non-null, which shows that an empty expression overwrites it with null.
  ZovKSRIntExp::getIntVarOrNull(target, ZovKSRIntExp());
  EXPECT_EQ(target, nullptr);
  ZovKSRIntExp::getIntVarOrNull(target, ZovKSRIntExp(vars[1]));
  EXPECT_EQ(target, vars[1]);
}

TEST(EngineArraysTest, OverflowingSizesFailInTheAllocator) {
  ZovManagerI m;
  m.leaveEditMode();
  // At 8 bytes an element this is 2^64 - 16 bytes, and a 16-byte header would wrap the sum to 0.
  // The constructors must throw instead of getting a tiny block.
  const std::int64_t huge = (std::int64_t{1} << 61) - 2;
  EXPECT_THROW(ZovKSRIntArray(&m, huge, std::int64_t{0}), KivMemoryException);
  EXPECT_THROW(ZovKSRIntVarArray(&m, huge), KivMemoryException);
  EXPECT_THROW(ZovKSRIntVarArray(&m, std::numeric_limits<std::int64_t>::max()), KivMemoryException);
  // Added to a two-word header, -1 and -2 leave one word and none, which could pass for small
  // valid requests.
  for (std::int64_t negative : {std::int64_t{-1}, std::int64_t{-2}, std::numeric_limits<std::int64_t>::min()}) {
    EXPECT_THROW(ZovKSRIntArray(&m, negative, std::int64_t{0}), KivMemoryException);
    EXPECT_THROW(ZovKSRIntVarArray(&m, negative), KivMemoryException);
  }
}

TEST(EngineArraysTest, FloatArrays) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRFloatArray a(&m, 3, 1.5);
  EXPECT_EQ(a.getSize(), 3);
  EXPECT_EQ(a.getManager(), &m);
  EXPECT_EQ(a[2], 1.5);
  a[1] = -2.0;
  EXPECT_EQ(a[1], -2.0);

  ZovKSRFloatArray b;
  b.init(&m, 2);
  EXPECT_EQ(b.getSize(), 2);
  // Written before it is read, because init is given no fill value.
  b[0] = 3.0;
  EXPECT_EQ(b[0], 3.0);

  ThrowingReporter reporter;
  m.setErrorReporter(&reporter);
  try {
    ZovKSRFloatArray bad(&m, -1, 0.0);
    FAIL() << "a negative size is reported";
  } catch (const ReportedError& e) {
    EXPECT_EQ(e.code, 5);
  }
}

TEST(EngineArraysTest, ValueAddressedArrays) {
  ZovManagerI m;
  m.leaveEditMode();
  // The braces make the argument an integer size; a bare 0 could also convert to the element
  // pointer that another constructor takes.
  ZovKSRFloatVarArray empty(&m, std::int64_t{0});
  EXPECT_EQ(empty.getSize(), 0);
  std::ostringstream os;
  os << *empty.getImpl();
  EXPECT_EQ(os.str(), "ZovFloatVarArrayI[]");
  empty.getImpl()->setName("xs");
  // Empties the stream, or the next text would be appended to the previous one.
  os.str("");
  os << *empty.getImpl();
  EXPECT_EQ(os.str(), "xs[]");

  auto* c = m.make<ZovKSRFloatConstI>(&m, 2.0);
  ZovKSRFloatVarArray one(&m, c);
  EXPECT_EQ(one.getSize(), 1);
  EXPECT_EQ(one.get(0), c);

  ZovKSRFloatVarArray three(&m, std::int64_t{3});
  three[1] = c;
  EXPECT_EQ(three.get(0), nullptr);
  EXPECT_EQ(three.get(1), c);
  EXPECT_EQ(three.getImpl()->getFirst(), 0);
  EXPECT_EQ(three.getImpl()->getStep(), 0);
  // The constant is displayed on its own first, so the expected text does not depend on how a
  // constant prints.
  std::ostringstream elem;
  c->display(elem);
  os.str("");
  os << *three.getImpl();
  EXPECT_EQ(os.str(), "ZovFloatVarArrayI[null " + elem.str() + " null]");

  try {
    ZovKSRFloatVarArray bad(&m, std::int64_t{-2});
    FAIL() << "a negative size throws";
  } catch (const KivCP::WrongUsage& e) {
    EXPECT_EQ(e.getCode(), -1);
    EXPECT_STREQ(e.getMessage(), "Bad array size on ZovFloatVarArray");
  }
}

}  // namespace
