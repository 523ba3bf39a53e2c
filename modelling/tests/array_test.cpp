/*
 * Tests the block array under the handles. Its elements lie in blocks of 2^shift elements, reached
 * through a table of 2^shift blocks, so the capacity is 4^shift; going past it raises the shift
 * and repacks the elements. The tests follow this geometry through creation, growth, shrinking,
 * removal, release, copying and appending, for several element sizes. Most run on a counting
 * allocator that must end with nothing outstanding, others on an environment's memory. The final
 * test runs random operations against a vector as model.
 */
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "env_test_support.h"
#include "kiv/array.h"
#include "kiv/env.h"
#include "modelling_test_support.h"

namespace {

class ArrayTest : public ::testing::Test {
protected:
  // Runs after each test and demands that the allocator got everything back, so a test has to
  // delete the arrays it makes.
  void TearDown() override {
    EXPECT_EQ(alloc.outstanding(), 0u);
    EXPECT_EQ(alloc.badFrees, 0);
  }
  // An array made on the test allocator the way the handles make them.
  KivArrayI* make(KivInt n, KivInt elementSize = 8) { return new (&alloc) KivArrayI(&alloc, n, elementSize); }

  CountingAllocator alloc;
};

TEST_F(ArrayTest, EmptyArrayHasOneBlockOfOne) {
  KivArrayI* a = make(0);
  EXPECT_EQ(a->getSize(), 0);
  EXPECT_EQ(a->getCapacity(), 1);
  EXPECT_EQ(a->getShift(), 0);
  EXPECT_NE(a->getBlock(0), nullptr);
  a->add(KivInt(5));
  EXPECT_EQ(a->getCapacity(), 1);
  // The second element exceeds the capacity of 1, so the shift goes from 0 to 1: two blocks of two
  // elements, capacity 4.
  a->add(KivInt(6));
  EXPECT_EQ(a->getCapacity(), 4);
  EXPECT_EQ(a->getBlockSize(), 2);
  EXPECT_EQ(a->get<KivInt>(0), 5);
  EXPECT_EQ(a->get<KivInt>(1), 6);
  delete a;
}

TEST_F(ArrayTest, CapacityGrowsByFourAndValuesSurvive) {
  KivArrayI* a = make(0);
  // Records the size at which each growth happened. Growth comes with the first element that does
  // not fit, for instance the 5th at capacity 4, and not one element earlier.
  std::vector<std::pair<KivInt, KivInt>> growth;  // (size, new capacity)
  KivInt capacity = a->getCapacity();
  for (KivInt i = 0; i < 300; ++i) {
    EXPECT_EQ(a->add(i * 3), i);
    if (a->getCapacity() != capacity) {
      capacity = a->getCapacity();
      growth.emplace_back(a->getSize(), capacity);
    }
  }
  EXPECT_EQ(growth, (std::vector<std::pair<KivInt, KivInt>>{{2, 4}, {5, 16}, {17, 64}, {65, 256}, {257, 1024}}));
  for (KivInt i = 0; i < 300; ++i) ASSERT_EQ(a->get<KivInt>(i), i * 3) << i;
  delete a;
}

TEST_F(ArrayTest, InitialGeometry) {
  struct Case {
    KivInt n, shift, capacity, blocks;
  };
  // The shift is the smallest with 4^shift at least n, and the table has room for more blocks than
  // are allocated. For n = 17 the shift is 3, because 16 is too small; blocks hold 8 elements, and
  // 17 of them need 3 blocks out of 8 places.
  const Case cases[] = {{1, 0, 1, 1}, {2, 1, 4, 1}, {5, 2, 16, 2}, {16, 2, 16, 4}, {17, 3, 64, 3}};
  for (const Case& c : cases) {
    KivArrayI* a = make(c.n);
    EXPECT_EQ(a->getShift(), c.shift) << c.n;
    EXPECT_EQ(a->getCapacity(), c.capacity) << c.n;
    // The mask has the low shift bits set, which is the part of an index that gives the position
    // inside a block.
    EXPECT_EQ(a->getMask(), (KivInt(1) << c.shift) - 1);
    EXPECT_EQ(a->getSize(), c.n);
    KivInt allocated = 0;
    for (KivInt b = 0; b < (KivInt(1) << c.shift); ++b) allocated += a->getBlock(b) != nullptr;
    EXPECT_EQ(allocated, c.blocks) << c.n;
    for (KivInt i = 0; i < c.n; ++i) EXPECT_EQ(a->get<KivInt>(i), 0);
    delete a;
  }
}

TEST_F(ArrayTest, SetSize) {
  KivArrayI* a = make(10);
  for (KivInt i = 0; i < 10; ++i) a->get<KivInt>(i) = i;
  a->setSize(3);
  EXPECT_EQ(a->getSize(), 3);
  // Three elements need just block 0 of four elements each, yet block 2 with the old elements 8
  // and 9 is still there.
  EXPECT_NE(a->getBlock(2), nullptr);  // blocks stay
  // Fourteen elements need blocks 0 to 3, and block 3 is the one missing so far.
  a->setSize(14);                      // within the capacity: only blocks are added
  EXPECT_EQ(a->getCapacity(), 16);
  EXPECT_NE(a->getBlock(3), nullptr);
  a->setSize(40);
  EXPECT_EQ(a->getCapacity(), 64);
  EXPECT_EQ(a->get<KivInt>(2), 2);
  // The 9 was written before the size went down to 3. Shrinking does not clear elements, so
  // growing again brings old values back, and callers must not count on zeros there.
  EXPECT_EQ(a->get<KivInt>(9), 9);
  a->get<KivInt>(39) = 39;
  // A negative size is refused before anything changes, as the size check that follows shows.
  EXPECT_THROW(a->setSize(-1), KivWrongUsage);
  EXPECT_EQ(a->getSize(), 40);
  delete a;
}

TEST_F(ArrayTest, RemoveRange) {
  KivArrayI* a = make(0);
  for (KivInt i = 0; i < 8; ++i) a->add(i);
  // Takes out positions 2, 3 and 4; the 5, 6 and 7 behind them close the gap in their order.
  a->removeRange(2, 3);
  ASSERT_EQ(a->getSize(), 5);
  std::vector<KivInt> left;
  for (KivInt i = 0; i < a->getSize(); ++i) left.push_back(a->get<KivInt>(i));
  EXPECT_EQ(left, (std::vector<KivInt>{0, 1, 5, 6, 7}));

  struct Bad {
    KivInt i, count;
    const char* message;
  };
  // The array has 5 elements. Position 4 with count 2 would end at 6, one past the end, and a
  // negative count gets the same message as one that is too large.
  const Bad bad[] = {{-1, 1, "invalid index for first element to remove"},
                     {4, 2, "Trying to remove too many elements"},
                     {0, 6, "Trying to remove too many elements"},
                     {1, -1, "Trying to remove too many elements"},
                     // i + count would overflow
                     {1, std::numeric_limits<KivInt>::max(), "Trying to remove too many elements"},
                     {5, std::numeric_limits<KivInt>::max(), "Trying to remove too many elements"}};
  for (const Bad& b : bad) {
    try {
      a->removeRange(b.i, b.count);
      ADD_FAILURE() << b.i << "," << b.count;
    } catch (const KivArrayError& e) {
      EXPECT_STREQ(e.getMessage(), b.message);
    }
    // A refused removal leaves size and elements alone; the last element would be the first to
    // show a partial move.
    EXPECT_EQ(a->getSize(), 5);
    EXPECT_EQ(a->get<KivInt>(4), 7);
  }
  // A count equal to the size is allowed and empties the array.
  a->removeRange(0, a->getSize());
  EXPECT_EQ(a->getSize(), 0);
  delete a;
}

TEST_F(ArrayTest, ReleaseThenReuse) {
  KivArrayI* a = make(20);
  a->release();
  EXPECT_EQ(a->getSize(), 0);
  EXPECT_EQ(a->getCapacity(), 0);
  EXPECT_EQ(alloc.outstanding(), 1u);  // only the array object itself
  // A released array has no blocks at all, so the first add has to set up a block again and starts
  // at capacity 1 like a new array.
  a->add(KivNum(2.5));
  EXPECT_EQ(a->getSize(), 1);
  EXPECT_EQ(a->getCapacity(), 1);
  EXPECT_EQ(a->get<KivNum>(0), 2.5);
  a->add(KivNum(3.5));
  EXPECT_EQ(a->get<KivNum>(1), 3.5);
  a->release();
  // Coming from capacity 0, setSize picks the same geometry as a new array of 5 elements would
  // have, which is capacity 16.
  a->setSize(5);
  EXPECT_EQ(a->getCapacity(), 16);
  delete a;
}

TEST_F(ArrayTest, CopyHasTheSameGeometryAndContents) {
  KivArrayI* a = make(0);
  for (KivInt i = 0; i < 21; ++i) a->add(i * i);
  KivArrayI* b = new (&alloc) KivArrayI(&alloc, *a);
  EXPECT_EQ(b->getSize(), 21);
  EXPECT_EQ(b->getCapacity(), a->getCapacity());
  EXPECT_EQ(b->getShift(), a->getShift());
  // Changed after copying, to show that the copy has blocks of its own; the add to b checks the
  // other direction.
  a->get<KivInt>(3) = -1;
  for (KivInt i = 0; i < 21; ++i) EXPECT_EQ(b->get<KivInt>(i), i * i);
  b->add(KivInt(7));
  EXPECT_EQ(a->getSize(), 21);
  delete a;
  delete b;
}

TEST_F(ArrayTest, Append) {
  KivArrayI* a = make(0);
  KivArrayI* b = make(0);
  for (KivInt i = 0; i < 3; ++i) a->add(i);
  for (KivInt i = 0; i < 20; ++i) b->add(100 + i);
  a->append(*b);
  ASSERT_EQ(a->getSize(), 23);
  EXPECT_EQ(a->get<KivInt>(2), 2);
  EXPECT_EQ(a->get<KivInt>(3), 100);
  EXPECT_EQ(a->get<KivInt>(22), 119);
  // Source and target are the same array, so the number of elements to append must be fixed before
  // the first one is added, or the end would keep moving away. Position 23 then repeats position
  // 0, and position 45 repeats position 22.
  a->append(*a);  // appending itself doubles it
  ASSERT_EQ(a->getSize(), 46);
  EXPECT_EQ(a->get<KivInt>(45), 119);
  EXPECT_EQ(a->get<KivInt>(23), 0);

  // Elements of 4 and 8 bytes cannot be appended to each other; the sizes are compared even though
  // the narrow array is empty.
  KivArrayI* narrow = make(0, 4);
  EXPECT_THROW(a->append(*narrow), KivWrongUsage);
  EXPECT_EQ(a->getSize(), 46);
  delete a;
  delete b;
  delete narrow;
}

TEST_F(ArrayTest, RecordsOfOtherSizes) {
  struct Record {
    KivInt a, b, c;
  };
  KivArrayI* records = make(0, sizeof(Record));
  for (KivInt i = 0; i < 40; ++i) {
    Record r{i, -i, i * 2};
    // The record is local to the loop, so addRecord has to copy its bytes and not keep the
    // address.
    records->addRecord(&r);
  }
  for (KivInt i = 0; i < 40; ++i) {
    Record r;
    // at() gives the address of the element's bytes, and memcpy reads them without assuming a type
    // or alignment there.
    std::memcpy(&r, records->at(i), sizeof r);
    EXPECT_EQ(r.b, -i);
    EXPECT_EQ(r.c, i * 2);
  }
  records->removeRange(0, 1);
  Record first;
  std::memcpy(&first, records->at(0), sizeof first);
  EXPECT_EQ(first.a, 1);

  KivArrayI* ints = make(0, 4);
  // A KivInt added to a 4-byte array is stored in 4 bytes, so it has to be read back as a 32-bit
  // value.
  for (KivInt i = 0; i < 10; ++i) ints->add(i + 1000);
  std::int32_t value;
  std::memcpy(&value, ints->at(9), 4);
  EXPECT_EQ(value, 1009);
  delete records;
  delete ints;
}

// A constructor that throws runs no destructor, so whatever it had allocated would stay behind;
// the count in TearDown covers that too.
TEST_F(ArrayTest, RefusesBadConstruction) {
  EXPECT_THROW(KivArrayI(&alloc, -1, 8), KivWrongUsage);
  EXPECT_THROW(KivArrayI(&alloc, 4, 0), KivWrongUsage);
  EXPECT_THROW(KivArrayI(&alloc, KivArrayI::MaxInitialCapacity + 1, 8), KivWrongUsage);
  EXPECT_THROW(KivArrayI(static_cast<KivGenAlloc*>(nullptr), 4, 8), KivEmptyHandleException);
}

TEST(ArrayOnEnvTest, GivesItsMemoryBack) {
  KivEnv env;
  KivEnvI* impl = env.getImpl();
  KivInt before = impl->getMemoryUsage();
  // The environment's allocator is both where the array object goes and where it takes its blocks
  // from, so the usage covers both.
  KivArrayI* a = new (impl->getAllocator()) KivArrayI(impl->getAllocator(), 0, 8);
  for (KivInt i = 0; i < 5000; ++i) a->add(i);
  EXPECT_EQ(a->get<KivInt>(4999), 4999);
  delete a;
  EXPECT_EQ(impl->getMemoryUsage(), before);
  env.end();
}

// Arrays on an environment start zero and grow with zero elements even where the environment's
// memory was used and given back dirty (pooled cells and large blocks, pooled or not).
TEST(ArrayOnEnvTest, ElementsStartZeroOnReusedMemory) {
  for (const char* noManager : {static_cast<const char*>(nullptr), "1"}) {
    // Set before the environment is made, and restored when the loop body ends, so that the two
    // rounds do not affect each other.
    ScopedEnvVar noManagerVar("KIV_NO_MEMORY_MANAGER", noManager);
    KivEnv env;
    KivEnvI* impl = env.getImpl();
    KivGenAlloc* allocator = impl->getAllocator();
    for (KivInt n : {KivInt{5}, KivInt{1000}, KivInt{70000}}) {
      SCOPED_TRACE(n);
      KivArrayI* dirty = new (allocator) KivArrayI(allocator, n, 8);
      // The values -1 - i are never zero, so any cell that the next array reuses without clearing
      // is noticed. Both arrays have the same size to make such reuse likely.
      for (KivInt i = 0; i < n; ++i) dirty->get<KivInt>(i) = -1 - i;
      delete dirty;
      KivArrayI* a = new (allocator) KivArrayI(allocator, n, 8);
      // Wrong elements are counted and checked once, which keeps a failure over 70000 elements to
      // a single report.
      KivInt nonZero = 0;
      for (KivInt i = 0; i < n; ++i) nonZero += a->get<KivInt>(i) != 0 ? 1 : 0;
      EXPECT_EQ(0, nonZero);
      // Growth past the capacity repacks into new blocks: the elements past the old ones are zero.
      for (KivInt i = 0; i < n; ++i) a->get<KivInt>(i) = i + 1;
      // The capacity is the smallest power of 4 that holds n, so it is below 4 * n, and this size
      // goes past it in all three cases: 23 against 16, 4003 against 1024, 280003 against 262144.
      a->setSize(4 * n + 3);
      // The old elements must have moved along with their values i + 1, and the rest must be 0.
      for (KivInt i = 0; i < 4 * n + 3; ++i) nonZero += a->get<KivInt>(i) != (i < n ? i + 1 : 0) ? 1 : 0;
      EXPECT_EQ(0, nonZero);
      delete a;
    }
    env.end();
  }
}

// A long run of mixed operations, checked against a vector after every step: the elements keep
// their values through every growth, repacking, removal, self-append and release.
TEST_F(ArrayTest, MixedOperationsKeepEveryElement) {
  // The fixed seed gives the same operations in every run, so the round and step printed on
  // failure can be reached again.
  std::mt19937_64 rng(12345);
  for (int round = 0; round < 20; ++round) {
    KivInt n0 = static_cast<KivInt>(rng() % 40);
    KivArrayI* a = make(n0);
    std::vector<KivInt> model(static_cast<std::size_t>(n0), 0);
    for (int step = 0; step < 300; ++step) {
      // Three of the eight outcomes add an element, so arrays tend to fill up between the other
      // operations.
      switch (rng() % 8) {
        case 0:
        case 1:
        case 2: {
          auto v = static_cast<KivInt>(rng());
          ASSERT_EQ(a->add(v), static_cast<KivInt>(model.size()));
          model.push_back(v);
          break;
        }
        case 3: {
          // The 30 lets the array grow by up to 29 elements, and it keeps the divisor above zero
          // when the model is empty.
          auto n = static_cast<KivInt>(rng() % (model.size() + 30));
          a->setSize(n);
          // Elements beyond the old size keep whatever their blocks hold.
          for (auto i = static_cast<KivInt>(model.size()); i < n; ++i) model.push_back(a->get<KivInt>(i));
          model.resize(static_cast<std::size_t>(n));
          break;
        }
        case 4:
          // An empty model would mean a remainder by zero in the next line.
          if (!model.empty()) {
            KivInt i = static_cast<KivInt>(rng() % model.size());
            // The + 1 makes the count run from 0 up to everything behind position i, so both the
            // removal of nothing and that of the whole tail occur.
            KivInt count = static_cast<KivInt>(rng() % (model.size() - static_cast<std::size_t>(i) + 1));
            a->removeRange(i, count);
            model.erase(model.begin() + i, model.begin() + i + count);
          }
          break;
        case 5:
          // Appending itself doubles the size; without this limit a few such steps in a row would
          // make the check after each step very slow.
          if (model.size() < 2000) {
            a->append(*a);
            // A vector must not insert a range of its own elements, so the model goes through a
            // copy, whereas the array has to manage without one.
            std::vector<KivInt> copy = model;
            model.insert(model.end(), copy.begin(), copy.end());
          }
          break;
        case 6: {
          KivArrayI* copy = new (&alloc) KivArrayI(&alloc, *a);
          ASSERT_EQ(copy->getSize(), static_cast<KivInt>(model.size()));
          for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(copy->get<KivInt>(static_cast<KivInt>(i)), model[i]);
          delete copy;
          break;
        }
        default:
          // Release happens in one of eight of these cases, about one step in 64, so that arrays
          // get the chance to grow large before being emptied.
          if (rng() % 8 == 0) {
            a->release();
            model.clear();
          }
          break;
      }
      // The size is compared first, as the loop below reads by the model's size and could
      // otherwise go past the array's elements.
      ASSERT_EQ(a->getSize(), static_cast<KivInt>(model.size()));
      ASSERT_LE(a->getSize(), a->getCapacity());
      for (std::size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(a->get<KivInt>(static_cast<KivInt>(i)), model[i]) << "round " << round << " step " << step;
    }
    delete a;
  }
}

}  // namespace
