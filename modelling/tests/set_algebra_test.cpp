/*
 * Exercises union, intersection, difference and symmetric difference on integer, float and symbol
 * collections, along with the array merge beneath the sorted intersections and collection
 * equality. Operands are built by the fixture's helpers, an operation is passed to run as a member
 * pointer, and its result is read back by position. Sort kinds appear as numbers throughout: 10 is
 * plain, 11 ascending and 12 descending. Small tables with worked results come first; two larger
 * tests then compare many combinations with std::set, using fixed seeds so that a failure repeats.
 * The fixture owns operands and results and releases them before the environment is torn down.
 */
#include "kiv/set_algebra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "collection_test_support.h"
#include "kiv/ordered_set.h"
#include "kiv/owned.h"
#include "kiv/ranges.h"
#include "kiv/sort_kind.h"
#include "kiv/symbol_set.h"

namespace {

using Ints = std::vector<KivInt>;
using Op = KivDiscreteDataCollectionI* (KivDiscreteDataCollectionI::*)(KivDiscreteDataCollectionI*, int);

class SetAlgebraTest : public CollectionTest {
protected:
  void TearDown() override {
    // The collections were created in env, so they are released before the base class's teardown
    // runs.
    owned_.clear();
    CollectionTest::TearDown();
  }
  // A set of a sort kind filled in the given order (sorted sets place each element).
  KivIntSetI* ints(const Ints& values, std::int32_t sortKind = 10) {
    KivIntSetI* set = KivIntSet(env, sortKind).getImpl();
    // Values go in one at a time, so a repeated value leaves the set as it was; the randomized
    // test below passes lists with repeats.
    for (KivInt v : values) set->add(v);
    return own(set);
  }
  KivNumSetI* nums(const std::vector<KivNum>& values, std::int32_t sortKind = 10) {
    KivNumSetI* set = KivNumSet(env, sortKind).getImpl();
    for (KivNum v : values) set->add(v);
    return own(set);
  }
  KivAnySetI* symbols(const std::vector<std::string>& texts, std::int32_t sortKind = 10) {
    KivAnySetI* set = KivSymbolSet(env, sortKind).getImpl();
    // The set stores symbols, not strings, so each text is first turned into a symbol of the same
    // environment.
    for (const std::string& t : texts) set->add(envI()->makeSymbol(t.c_str()));
    return own(set);
  }
  template <class T>
  T* own(T* collection) {
    // Takes over the collection and hands the same pointer back with its own type, so a creation
    // can be wrapped in place. The pointer is valid until owned_ is cleared.
    owned_.emplace_back(collection);
    return collection;
  }
  // Reads by position, so a comparison with a list checks the order as well as the contents.
  static Ints values(const KivDiscreteDataCollectionI* c) {
    Ints v;
    for (KivInt i = 0; i < c->getSize(); ++i) v.push_back(c->getIntValue(i));
    return v;
  }
  static std::vector<std::string> texts(const KivDiscreteDataCollectionI* c) {
    std::vector<std::string> v;
    // The cast holds only for collections of symbols; callers must not pass another kind.
    for (KivInt i = 0; i < c->getSize(); ++i) v.push_back(static_cast<KivSymbolI*>(c->getAnyValue(i))->getText());
    return v;
  }
  // Runs an operation and keeps its result for the end of the test.
  KivDiscreteDataCollectionI* run(Op op, KivDiscreteDataCollectionI* l, KivDiscreteDataCollectionI* r, int k) {
    // The left operand is the object the operation is called on, the right one its argument, and k
    // the sort kind asked for the result.
    return own((l->*op)(r, k));
  }

  // Holds operands and results through their common base. The largest test also empties it between
  // combinations.
  std::vector<KivOwned<KivDiscreteDataCollectionI>> owned_;
};

TEST_F(SetAlgebraTest, PlainOperationsKeepOperandOrder) {
  struct Case {
    Op op;
    Ints left, right, expected;
  };
  // Left elements come first in their own order, then what the right adds. In the first row 3 and
  // 1 are kept and only 2 is appended; in the second, 3 is in both and drops out, leaving 1 from
  // the left and 2 from the right. An intersection follows the left, hence 3 before 2.
  const Case cases[] = {
      {&KivDiscreteDataCollectionI::makeIntUnion, {3, 1}, {2, 3}, {3, 1, 2}},
      {&KivDiscreteDataCollectionI::makeIntSymExclude, {3, 1}, {2, 3}, {1, 2}},
      {&KivDiscreteDataCollectionI::makeIntExclude, {3, 1}, {2, 3}, {1}},
      {&KivDiscreteDataCollectionI::makeIntInter, {3, 1, 2}, {2, 3}, {3, 2}},
      {&KivDiscreteDataCollectionI::makeIntUnion, {}, {2, 3}, {2, 3}},
  };
  for (const Case& c : cases) {
    KivDiscreteDataCollectionI* result = run(c.op, ints(c.left), ints(c.right), 10);
    EXPECT_EQ(values(result), c.expected);
    EXPECT_EQ(getSortKind(result), 10);
  }
  // Ascending operands whose ranges do not overlap: every element of the left.
  EXPECT_EQ(values(run(&KivDiscreteDataCollectionI::makeIntExclude, ints({1, 2}, 11), ints({5, 6}, 11), 10)),
            (Ints{1, 2}));
}

TEST_F(SetAlgebraTest, PlainResultsWithAnEmptyOperandAreClonesOfTheOther) {
  // Filled as 4, 2, 9 but stored as 2, 4, 9, which makes the order of a clone recognizable.
  KivIntSetI* sorted = ints({4, 2, 9}, 11);
  // Although plain is requested, the result stays ascending because it is a clone of the non-empty
  // operand. Callers cannot assume that asking for 10 returns a set of kind 10.
  KivDiscreteDataCollectionI* u = run(&KivDiscreteDataCollectionI::makeIntUnion, ints({}), sorted, 10);
  KivDiscreteDataCollectionI* d = run(&KivDiscreteDataCollectionI::makeIntExclude, sorted, ints({}), 10);
  for (auto* result : {u, d}) {
    // It must be a new object: the caller owns the result separately from the operand.
    EXPECT_NE(result, sorted);
    EXPECT_TRUE(result->isAscSorted());
    EXPECT_EQ(values(result), (Ints{2, 4, 9}));
  }
}

TEST_F(SetAlgebraTest, SortKindsOtherThanPlainAndAscendingAreDescending) {
  // 12 is the regular descending kind; 0 and 99 show that a value other than 10 and 11 is treated
  // like it.
  for (int k : {0, 12, 99}) {
    for (Op op : {&KivDiscreteDataCollectionI::makeIntUnion, &KivDiscreteDataCollectionI::makeIntInter,
                  &KivDiscreteDataCollectionI::makeIntExclude, &KivDiscreteDataCollectionI::makeIntSymExclude}) {
      KivDiscreteDataCollectionI* result = run(op, ints({3, 1, 7}), ints({7, 5}), k);
      EXPECT_TRUE(result->isDescSorted()) << k;
    }
  }
  // 7 is in both and drops out; 3 and 1 from the left and 5 from the right are then put in
  // ascending order.
  EXPECT_EQ(values(run(&KivDiscreteDataCollectionI::makeIntSymExclude, ints({3, 1, 7}), ints({7, 5}), 11)),
            (Ints{1, 3, 5}));
  EXPECT_EQ(values(run(&KivDiscreteDataCollectionI::makeIntExclude, ints({3, 1, 7}), ints({7, 5}), 12)), (Ints{3, 1}));
}

TEST_F(SetAlgebraTest, SortedIntersections) {
  struct Case {
    Ints left;
    std::int32_t leftKind;
    Ints right;
    std::int32_t rightKind;
    int k;
    Ints expected;
  };
  // The rows choose different paths through the intersection, depending on whether both operands
  // are already in the requested order and whether their ranges overlap. The outcome must not
  // depend on the path.
  const Case cases[] = {
      {{1, 2, 3}, 11, {3, 4}, 11, 11, {3}},           // merge
      {{1, 2}, 11, {3, 4}, 11, 11, {}},               // apart: no merge
      {{1, 2, 3, 4}, 11, {4, 2, 9}, 11, 12, {4, 2}},  // both against the order: general path
      {{5, 1, 3}, 11, {3, 5}, 12, 11, {3, 5}},        // mixed directions
      {{5, 4, 3}, 12, {6, 5, 3}, 12, 12, {5, 3}},     // descending merge
      {{}, 11, {1}, 11, 11, {}},
  };
  for (const Case& c : cases) {
    KivDiscreteDataCollectionI* result =
        run(&KivDiscreteDataCollectionI::makeIntInter, ints(c.left, c.leftKind), ints(c.right, c.rightKind), c.k);
    EXPECT_EQ(values(result), c.expected);
    // Even an empty result must carry the requested sort kind.
    EXPECT_EQ(getSortKind(result), c.k);
    // The index was refreshed: every element is found at its position.
    for (KivInt i = 0; i < result->getSize(); ++i) EXPECT_EQ(result->getIndex(result->getIntValue(i)), i);
  }
}

TEST_F(SetAlgebraTest, MergeKernelSkipsTheLargerPrefixByBinarySearch) {
  // The values 1 to 499 lie below the smallest value of the other array and can be skipped in one
  // search. After the match at 500, the value 2000 lies past the end of the large array, so one
  // common element is left.
  KivIntArray large(env, 0);
  for (KivInt v = 1; v <= 1000; ++v) large.add(v);
  KivIntArray small(env, 0);
  small.add(500);
  small.add(2000);
  KivIntArray common = intersectSortedArrays(envI(), small, large, false);
  // On these arrays isEmpty asks whether the handle has an array at all, not whether its size is
  // 0. It is checked first because the size may only be read when there is one.
  ASSERT_FALSE(common.isEmpty());
  EXPECT_EQ(common.getSize(), 1);
  EXPECT_EQ(common[0], 500);
  common.end();
  // No common element, and arrays apart: no array at all.
  KivIntArray none(env, 0);
  none.add(3000);
  // 3000 is above the largest value 1000, so the ranges do not meet.
  EXPECT_TRUE(intersectSortedArrays(envI(), large, none, false).isEmpty());
  // A handle without an array is accepted as an operand and counts as having no elements.
  EXPECT_TRUE(intersectSortedArrays(envI(), large, KivIntArray(), false).isEmpty());
  large.end();
  small.end();
  none.end();

  KivNumArray a(env, 0), b(env, 0);
  // NaN compares as neither smaller, larger nor equal. The merge has to step past it and still
  // find 1.0 behind it, so the result has the two elements 2.0 and 1.0.
  for (KivNum v : {3.0, 2.0, std::nan(""), 1.0}) a.add(v);
  for (KivNum v : {2.0, 1.0}) b.add(v);
  KivNumArray descending = intersectSortedArrays(envI(), a, b, true);
  ASSERT_FALSE(descending.isEmpty());
  EXPECT_EQ(descending.getSize(), 2);
  descending.end();
  a.end();
  b.end();
}

TEST_F(SetAlgebraTest, SortedUnions) {
  struct Case {
    Ints left, right;
    Ints expected;
  };
  // In turn: the right wholly after the left, the right wholly before it, the ranges interleaved,
  // and an empty left. The 4, 3 of the last row are already stored as 3, 4, since both operands
  // are ascending sets.
  const Case cases[] = {
      {{1, 2}, {5}, {1, 2, 5}},
      {{5}, {1, 2}, {1, 2, 5}},
      {{1, 5}, {2}, {1, 2, 5}},
      {{}, {4, 3}, {3, 4}},
  };
  for (const Case& c : cases) {
    KivDiscreteDataCollectionI* result =
        run(&KivDiscreteDataCollectionI::makeIntUnion, ints(c.left, 11), ints(c.right, 11), 11);
    EXPECT_EQ(values(result), c.expected);
    EXPECT_TRUE(result->isAscSorted());
  }
  // Plain operands in a descending union; a range that has to be copied is refused.
  EXPECT_EQ(values(run(&KivDiscreteDataCollectionI::makeIntUnion, ints({1, 5}), ints({2, 5}), 12)), (Ints{5, 2, 1}));
  // The range runs upward from 1 to 3, so a descending union cannot take it as it is.
  KivIntRangeI* range = own(new (envI()) KivIntRangeI(envI(), 1, 3));
  // Called directly and not through run, because the exception means there is no result to own.
  EXPECT_THROW_TEXT(range->makeIntUnion(ints({2, 9}), 12), KivWrongUsage, "Mixing sets and arrays in tuples.");
  // A range in the operands' order takes the filling path.
  EXPECT_EQ(values(run(&KivDiscreteDataCollectionI::makeIntUnion, range, ints({7, 8}, 11), 11)), (Ints{1, 2, 3, 7, 8}));
}

// Overlapping operands of every sort kind against a reference (a sorted std::set): each element
// once, in the result's order, each found at its position.
TEST_F(SetAlgebraTest, SortedUnionsOfOverlappingSetsMatchAReference) {
  // A fixed start value makes the sequence of operands the same on each run.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    // Unsigned arithmetic wraps around by definition, which the generator depends on.
    seed = seed * 1664525u + 1013904223u;
    // Drops the low eight bits, the least random ones of such a generator, and keeps values from 0
    // to 399. These have at most three digits, which the text padding below needs.
    return static_cast<KivInt>((seed >> 8) % 400);
  };
  for (std::int32_t leftKind : {10, 11, 12})
    for (std::int32_t rightKind : {10, 11, 12})
      for (std::int32_t k : {11, 12})
        for (KivInt size : {0, 1, 40, 300}) {
          Ints left, right;
          for (KivInt i = 0; i < size; ++i) left.push_back(next());
          // The added 1 keeps the right side non-empty: size 0 gives one value and size 300 gives
          // 151. With 400 possible values, the larger sizes produce many repeats and overlaps.
          for (KivInt i = 0; i < size / 2 + 1; ++i) right.push_back(next());
          // std::set removes the repeats and sorts, so it yields the expected ascending list
          // directly.
          std::set<KivInt> all(left.begin(), left.end());
          all.insert(right.begin(), right.end());
          Ints expected(all.begin(), all.end());
          if (k == 12) std::reverse(expected.begin(), expected.end());
          KivDiscreteDataCollectionI* result =
              run(&KivDiscreteDataCollectionI::makeIntUnion, ints(left, leftKind), ints(right, rightKind), k);
          // Names the combination in the failure message, since the loops alone would not tell
          // which one failed.
          const std::string at = std::to_string(leftKind) + "/" + std::to_string(rightKind) + " into " +
                                 std::to_string(k) + ", size " + std::to_string(size);
          ASSERT_EQ(values(result), expected) << at;
          // The position lookup must agree with the final order, not with the order in which
          // elements were added.
          for (KivInt i = 0; i < result->getSize(); ++i) ASSERT_EQ(result->getIndex(expected[i]), i) << at;
          // Floats and symbols take the same paths.
          std::vector<KivNum> leftNums(left.begin(), left.end()), rightNums(right.begin(), right.end());
          KivDiscreteDataCollectionI* floats =
              run(&KivDiscreteDataCollectionI::makeNumUnion, nums(leftNums, leftKind), nums(rightNums, rightKind), k);
          ASSERT_EQ(floats->getSize(), static_cast<KivInt>(expected.size())) << at;
          // Exact comparison is fine here because whole numbers this small are represented exactly
          // as floats.
          for (KivInt i = 0; i < floats->getSize(); ++i)
            ASSERT_EQ(floats->getNumValue(i), static_cast<KivNum>(expected[i])) << at;
          // Pads to three digits so that text order equals numeric order: 40 becomes "040" and
          // sorts after "007", whereas "40" would sort before "7".
          auto text = [](KivInt v) {
            std::string t = std::to_string(v);
            return std::string(3 - t.size(), '0') + t;
          };
          std::vector<std::string> leftTexts, rightTexts, expectedTexts;
          for (KivInt v : left) leftTexts.push_back(text(v));
          for (KivInt v : right) rightTexts.push_back(text(v));
          for (KivInt v : expected) expectedTexts.push_back(text(v));
          ASSERT_EQ(texts(run(&KivDiscreteDataCollectionI::makeSymbolUnion, symbols(leftTexts, leftKind),
                              symbols(rightTexts, rightKind), k)),
                    expectedTexts)
              << at;
        }
}

// Every operation, operand sort kind and result sort kind against std::set, with the operands
// filled in an order other than sorted (shuffled, or one ascending and one descending), for
// integers, floats and symbols. A result in a sort order lists each element once in that order; a
// plain result holds the same elements; every result large enough keeps its lookup table, so that
// finding its elements does not scan it.
TEST_F(SetAlgebraTest, EveryOperationAndSortKindMatchesAReference) {
  // One row per operation: its variant for each element type and the std::set function that
  // computes the reference.
  struct Operation {
    const char* name;
    Op ints, nums, symbols;
    // A plain function pointer, so the lambdas stored here must not capture anything.
    std::set<KivInt> (*expected)(const std::set<KivInt>&, const std::set<KivInt>&);
  };
  // Turns an algorithm over two sorted ranges into a function from two sets to a set. The
  // algorithms are templates and cannot be passed by name alone, so each is wrapped in a lambda.
  const auto merged = [](auto how) {
    return [how](const std::set<KivInt>& a, const std::set<KivInt>& b) {
      std::set<KivInt> out;
      how(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
      return out;
    };
  };
  // Static, so that the lambdas in the table can use these without capturing them; a capture would
  // prevent their conversion to a function pointer.
  static const auto unite = merged([](auto... x) { return std::set_union(x...); });
  static const auto inter = merged([](auto... x) { return std::set_intersection(x...); });
  static const auto exclude = merged([](auto... x) { return std::set_difference(x...); });
  static const auto symExclude = merged([](auto... x) { return std::set_symmetric_difference(x...); });
  const Operation operations[] = {
      {"union", &KivDiscreteDataCollectionI::makeIntUnion, &KivDiscreteDataCollectionI::makeNumUnion,
       &KivDiscreteDataCollectionI::makeSymbolUnion, [](const auto& a, const auto& b) { return unite(a, b); }},
      {"inter", &KivDiscreteDataCollectionI::makeIntInter, &KivDiscreteDataCollectionI::makeNumInter,
       &KivDiscreteDataCollectionI::makeSymbolInter, [](const auto& a, const auto& b) { return inter(a, b); }},
      {"exclude", &KivDiscreteDataCollectionI::makeIntExclude, &KivDiscreteDataCollectionI::makeNumExclude,
       &KivDiscreteDataCollectionI::makeSymbolExclude, [](const auto& a, const auto& b) { return exclude(a, b); }},
      {"symExclude", &KivDiscreteDataCollectionI::makeIntSymExclude, &KivDiscreteDataCollectionI::makeNumSymExclude,
       &KivDiscreteDataCollectionI::makeSymbolSymExclude,
       [](const auto& a, const auto& b) { return symExclude(a, b); }},
  };
  std::uint32_t seed = 4711;
  // Shuffles a copy, swapping each position from the last down with one at or before it. The seed
  // is captured by reference, so successive calls continue the sequence and give different orders.
  auto shuffled = [&seed](Ints v) {
    for (std::size_t i = v.size(); i > 1; --i) {
      seed = seed * 1664525u + 1013904223u;
      std::swap(v[i - 1], v[(seed >> 8) % i]);
    }
    return v;
  };
  // Four digits here, because the values go up to 5039; 138 becomes "0138" and text order again
  // equals numeric order.
  auto text = [](KivInt v) {
    std::string t = std::to_string(v);
    return std::string(4 - t.size(), '0') + t;
  };
  // Fillings: both shuffled; the left ascending and the right descending (the order of a set read
  // back from another set); apart; one empty.
  struct Filling {
    Ints left, right;
  };
  std::vector<Filling> fillings;
  Ints multiplesOf2, multiplesOf3;
  // Gives 0 to 138 in steps of 2; the next line gives 0 to 147 in steps of 3. They share the 24
  // multiples of 6 up to 138, so the union has 96 elements, the difference 46 and the symmetric
  // difference 72.
  for (KivInt i = 0; i < 70; ++i) multiplesOf2.push_back(2 * i);
  for (KivInt i = 0; i < 50; ++i) multiplesOf3.push_back(3 * i);
  Ints descending3(multiplesOf3.rbegin(), multiplesOf3.rend());
  Ints high;
  // These 40 values lie far above the multiples of 3, so the two ranges never meet and the
  // intersection is empty.
  for (KivInt i = 0; i < 40; ++i) high.push_back(5000 + i);
  fillings.push_back({shuffled(multiplesOf2), shuffled(multiplesOf3)});
  fillings.push_back({multiplesOf2, descending3});
  fillings.push_back({shuffled(high), shuffled(multiplesOf3)});
  // Only the left is empty here, so intersection and difference give nothing, while the two unions
  // give the right side.
  fillings.push_back({{}, shuffled(multiplesOf2)});
  for (const Filling& filling : fillings)
    for (const Operation& operation : operations)
      for (std::int32_t leftKind : {10, 11, 12})
        for (std::int32_t rightKind : {10, 11, 12})
          for (std::int32_t k : {10, 11, 12}) {
            // The reference is computed from the raw lists, independently of the sort kinds of the
            // operands.
            const std::set<KivInt> a(filling.left.begin(), filling.left.end());
            const std::set<KivInt> b(filling.right.begin(), filling.right.end());
            const std::set<KivInt> reference = operation.expected(a, b);
            Ints expected(reference.begin(), reference.end());
            if (k == 12) std::reverse(expected.begin(), expected.end());
            const std::string at = std::string(operation.name) + " " + std::to_string(leftKind) + "/" +
                                   std::to_string(rightKind) + " into " + std::to_string(k) + ", sizes " +
                                   std::to_string(a.size()) + "/" + std::to_string(b.size());
            // Shared by the three element types: read fetches the element at a position as an
            // integer, and table tells whether the lookup table exists. A failing ASSERT leaves
            // only this lambda, so the loops carry on with the next check.
            auto check = [&](KivDiscreteDataCollectionI* result, auto read, auto table) {
              ASSERT_EQ(result->getSize(), static_cast<KivInt>(expected.size())) << at;
              std::vector<KivInt> got;
              for (KivInt i = 0; i < result->getSize(); ++i) got.push_back(read(i));
              // The element order of a plain result varies with the operands, so both sides are
              // compared sorted. The sort kind is not checked here, because an empty operand can
              // make the result a clone that keeps the other's order.
              if (k == 10) {
                std::sort(got.begin(), got.end());
                ASSERT_EQ(got, Ints(reference.begin(), reference.end())) << at;
              } else {
                ASSERT_EQ(got, expected) << at;
                ASSERT_EQ(getSortKind(result), k) << at;
              }
              // Smaller results need no table: the 24 common elements of the first filling are not
              // checked for one, while its union of 96 is.
              if (result->getSize() > 30) {
                ASSERT_TRUE(table()) << at;
              }
            };
            KivDiscreteDataCollectionI* intResult =
                run(operation.ints, ints(filling.left, leftKind), ints(filling.right, rightKind), k);
            check(
                intResult, [&](KivInt i) { return intResult->getIntValue(i); },
                [&] { return static_cast<KivIntSetI*>(intResult)->getIndexHashIfAny() != nullptr; });
            // Looking up each element checks that the table also points to the right positions,
            // not just that it exists.
            for (KivInt i = 0; i < intResult->getSize(); ++i)
              ASSERT_EQ(intResult->getIndex(intResult->getIntValue(i)), i) << at;

            std::vector<KivNum> leftNums(filling.left.begin(), filling.left.end());
            std::vector<KivNum> rightNums(filling.right.begin(), filling.right.end());
            KivDiscreteDataCollectionI* numResult =
                run(operation.nums, nums(leftNums, leftKind), nums(rightNums, rightKind), k);
            // The cast back to an integer loses nothing, since the operands were whole numbers.
            check(
                numResult, [&](KivInt i) { return static_cast<KivInt>(numResult->getNumValue(i)); },
                [&] { return static_cast<KivNumSetI*>(numResult)->getIndexHashIfAny() != nullptr; });

            std::vector<std::string> leftTexts, rightTexts;
            for (KivInt v : filling.left) leftTexts.push_back(text(v));
            for (KivInt v : filling.right) rightTexts.push_back(text(v));
            KivDiscreteDataCollectionI* symbolResult =
                run(operation.symbols, symbols(leftTexts, leftKind), symbols(rightTexts, rightKind), k);
            // Parsing the padded text restores the number, "0138" giving 138, so the integer
            // reference serves for symbols too.
            check(
                symbolResult,
                [&](KivInt i) { return std::stoll(static_cast<KivSymbolI*>(symbolResult->getAnyValue(i))->getText()); },
                [&] { return static_cast<KivAnySetI*>(symbolResult)->getIndexHashIfAny() != nullptr; });
            // Releases the six operands and three results of this combination. Without it they
            // would pile up over all the loops; the result pointers above must not be used after
            // this.
            owned_.clear();
          }
}

TEST_F(SetAlgebraTest, FloatOperations) {
  KivNumSetI* a = nums({2.5, 0.5, 1.5});
  KivNumSetI* b = nums({1.5, 3.5});
  auto show = [](const KivDiscreteDataCollectionI* c) {
    std::vector<KivNum> v;
    for (KivInt i = 0; i < c->getSize(); ++i) v.push_back(c->getNumValue(i));
    return v;
  };
  // Plain order: the left's 2.5, 0.5, 1.5 as filled, then 3.5, the one value the right adds.
  EXPECT_EQ(show(run(&KivDiscreteDataCollectionI::makeNumUnion, a, b, 10)), (std::vector<KivNum>{2.5, 0.5, 1.5, 3.5}));
  // 1.5 is in both and disappears; the other three come out ascending.
  EXPECT_EQ(show(run(&KivDiscreteDataCollectionI::makeNumSymExclude, a, b, 11)), (std::vector<KivNum>{0.5, 2.5, 3.5}));
  EXPECT_EQ(show(run(&KivDiscreteDataCollectionI::makeNumInter, a, b, 12)), (std::vector<KivNum>{1.5}));
  EXPECT_EQ(show(run(&KivDiscreteDataCollectionI::makeNumExclude, a, b, 10)), (std::vector<KivNum>{2.5, 0.5}));
}

TEST_F(SetAlgebraTest, SymbolOperationsFollowTheCollation) {
  // The capital in "Banana" matters: in sorted results it comes before "apple", so the collation
  // does not ignore case. A plain union keeps the order of filling instead.
  KivAnySetI* left = symbols({"apple", "Banana", "cherry"});
  KivAnySetI* right = symbols({"cherry", "date"});
  EXPECT_EQ(texts(run(&KivDiscreteDataCollectionI::makeSymbolUnion, left, right, 11)),
            (std::vector<std::string>{"Banana", "apple", "cherry", "date"}));
  EXPECT_EQ(texts(run(&KivDiscreteDataCollectionI::makeSymbolUnion, left, right, 10)),
            (std::vector<std::string>{"apple", "Banana", "cherry", "date"}));
  EXPECT_EQ(texts(run(&KivDiscreteDataCollectionI::makeSymbolInter, left, right, 10)),
            (std::vector<std::string>{"cherry"}));
  // "cherry" is shared and drops out; the descending order is the reverse of the collation, which
  // puts "Banana" last.
  EXPECT_EQ(texts(run(&KivDiscreteDataCollectionI::makeSymbolSymExclude, left, right, 12)),
            (std::vector<std::string>{"date", "apple", "Banana"}));
  KivDiscreteDataCollectionI* difference = run(&KivDiscreteDataCollectionI::makeSymbolExclude, left, right, 10);
  EXPECT_EQ(texts(difference), (std::vector<std::string>{"apple", "Banana"}));
  EXPECT_EQ(difference->getDataType(), 3);
  EXPECT_EQ(texts(run(&KivDiscreteDataCollectionI::makeSymbolInter, symbols({"b", "a", "c"}, 11),
                      symbols({"c", "b"}, 11), 11)),
            (std::vector<std::string>{"b", "c"}));
}

// A null right operand is reported by an exception that names the set type of the operation, even
// where, as for symbols, the implementing class has another name.
TEST_F(SetAlgebraTest, MissingOperandsAreRefused) {
  KivIntSetI* set = ints({1});
  EXPECT_THROW_TEXT(set->makeIntExclude(nullptr, 11), KivEmptyHandleException, "Using empty KivIntSet handle.");
  EXPECT_THROW_TEXT(nums({1.0})->makeNumSymExclude(nullptr, 10), KivEmptyHandleException,
                    "Using empty KivNumSet handle.");
  EXPECT_THROW_TEXT(symbols({"a"})->makeSymbolExclude(nullptr, 10), KivEmptyHandleException,
                    "Using empty KivSymbolSet handle.");
}

TEST_F(SetAlgebraTest, CollectionEquality) {
  KivIntRangeI* range = own(new (envI()) KivIntRangeI(envI(), 1, 3));
  KivIntSetI* shuffled = ints({3, 1, 2});
  // Two plain sets with the same elements in a different order are not equal.
  EXPECT_FALSE(KivCollectionsEqual(KivIntCollection(ints({1, 2})), KivIntCollection(ints({2, 1}))));
  // The order of the two arguments matters. With the range on the left, the filling order of the
  // set on the right does not count; with the set on the left, as in the next check, it does.
  EXPECT_TRUE(KivCollectionsEqual(KivIntCollection(range), KivIntCollection(shuffled)));
  EXPECT_FALSE(KivCollectionsEqual(KivIntCollection(shuffled), KivIntCollection(range)));
  KivNumSetI* withNaN = nums({1.0, std::numeric_limits<double>::quiet_NaN()});
  // NaN is not equal to itself, yet a collection compared with itself is equal. Its clone holds
  // the same values in the same order and still differs because of the NaN.
  EXPECT_TRUE(KivCollectionsEqual(KivNumCollection(withNaN), KivNumCollection(withNaN)));
  EXPECT_FALSE(KivCollectionsEqual(KivNumCollection(withNaN), KivNumCollection(own(withNaN->makeClone()))));
  // Collections of different element types are not equal, even though 1 and 1.0 are the same
  // number.
  EXPECT_FALSE(KivCollectionsEqual(KivIntCollection(ints({1})), KivNumCollection(nums({1.0}))));
  // Two separately built sets are equal when they hold the same symbols in the same order.
  EXPECT_TRUE(KivCollectionsEqual(KivAnyCollection(symbols({"x", "y"})), KivAnyCollection(symbols({"x", "y"}))));
}

}  // namespace
