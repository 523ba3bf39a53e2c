// The evaluator's nodes of the global constraints and statistics over collected maps: their truth
// ranges on data against plain reference checks of every small case, undecided ranges over unbound
// variables, the failures of posted violated constraints, and the errors of the Part's edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "evaluator_fixture.h"
#include "kiv/collected_map.h"
#include "kiv/collected_map_constraints.h"
#include "kiv/map.h"
#include "kiv/ranges.h"
#include "kiv/variables.h"

namespace {

using Values = std::vector<KivInt>;

// Tests build a constraint object over collected maps made by data() or vars(), hand it to
// truth(), and compare the answer with a plain C++ check or a number worked out by hand. The
// evaluator turns the object into a node, and the bounds of that node are the result.
class GlobalConstraintNodesTest : public EvaluatorTest {
protected:
  // The key arrays made by keys() are ended here and not earlier, so a test may go on using its
  // maps to the end of its body.
  ~GlobalConstraintNodesTest() override {
    for (KivQelObjectArray& a : held_) a.end();
  }

  // The values as a collected map over first..first+n-1.
  KivNumCollectedMapI* data(const Values& values, KivInt first = 0) {
    // An empty vector is allowed: the map then has no key and the loop below sets nothing.
    KivMapI* m = map(first, static_cast<KivInt>(values.size()), KivTagInt);
    // Position i goes to key first + i, so data({2, 1}, 1) holds 2 at key 1 and 1 at key 2.
    for (std::size_t i = 0; i < values.size(); ++i)
      m->setAt(keys({KivQelObject(first + static_cast<KivInt>(i))}), KivQelObject(values[i]));
    return new (env()) KivMapAsNumCollectedMapI(env(), m, KivNumCollectedMap::IntValues);
  }
  // Integer variables with the bounds, as a collected map of variables from key 0.
  KivNumCollectedMapI* vars(const std::vector<std::pair<KivInt, KivInt>>& bounds) {
    KivMapI* m = map(0, static_cast<KivInt>(bounds.size()), KivTagIntExpr);
    for (std::size_t i = 0; i < bounds.size(); ++i) {
      // Equal bounds give a fixed variable: {1, 1} can only be 1, while {0, 3} stays open.
      KivIntVar v(env_, static_cast<KivNum>(bounds[i].first), static_cast<KivNum>(bounds[i].second));
      m->setAt(keys({KivQelObject(static_cast<KivInt>(i))}), KivQelObject(KivIntExprArg(v)));
    }
    return new (env()) KivMapAsNumCollectedMapI(env(), m, KivNumCollectedMap::IntVars);
  }
  KivIntExprI* constant(KivInt value) { return KivIntExpr(env_, value).getImpl(); }

  // The truth range of the constraint: 1 true, 0 false, -1 undecided.
  KivInt truth(KivExtractableI* constraint) {
    // A constraint is read as an integer expression over 0..1: a minimum of 1 means it must hold,
    // a maximum of 0 that it cannot, and the range 0..1 gives -1.
    auto* node = static_cast<KivEvalIntExprI*>(evaluator->getNode(constraint));
    if (node->getIntMin() == 1) return 1;
    if (node->getIntMax() == 0) return 0;
    return -1;
  }

private:
  KivMapI* map(KivInt first, KivInt size, std::int32_t tag) {
    // The last key is first + size - 1: first 1 and size 2 give 1..2, and size 0 gives 0..-1 for
    // first 0, an empty range.
    auto* r = new (env()) KivIntRangeI(env(), first, first + size - 1);
    KivArray indexSets(env_, 0);
    indexSets.add(r);
    KivMapI* m = KivMapI::makeFromIndexSets(env(), indexSets, tag);
    indexSets.end();
    return m;
  }
  KivQelObjectArray keys(std::initializer_list<KivQelObject> values) {
    KivQelObjectArray array(env(), 0);
    for (const KivQelObject& v : values) array.add(v);
    // Kept so that the destructor can end the array; the caller of keys() never does it.
    held_.push_back(array);
    return array;
  }
  std::vector<KivQelObjectArray> held_;
};

// Every array of length 0..3 over the values 0..2.
std::vector<Values> smallArrays() {
  // Starts from the empty array, so the result has 1 + 3 + 9 + 27 = 40 arrays.
  std::vector<Values> all{{}};
  for (std::size_t length = 1; length <= 3; ++length) {
    const KivInt count = static_cast<KivInt>(std::pow(3, length));
    for (KivInt code = 0; code < count; ++code) {
      Values v;
      // The items are the base-3 digits of the code, lowest digit first: code 5 at length 3 gives
      // {2, 1, 0}.
      for (KivInt c = code, k = 0; k < static_cast<KivInt>(length); ++k, c /= 3) v.push_back(c % 3);
      all.push_back(v);
    }
  }
  return all;
}

// The set drops repeated values, so {1, 1} leaves one value against two items and fails; an empty
// array passes.
bool allDifferent(const Values& v) { return std::set<KivInt>(v.begin(), v.end()).size() == v.size(); }

// A distance of 0 accepts every array and a distance of 1 is the same as all different; arrays
// with fewer than two items have no pair to fail.
bool apart(const Values& v, KivInt d) {
  for (std::size_t i = 0; i < v.size(); ++i)
    for (std::size_t j = i + 1; j < v.size(); ++j)
      if (std::abs(v[i] - v[j]) < d) return false;
  return true;
}

bool inverse(const Values& f, const Values& g) {
  // The range test has to come first, because a[i] is then used as an index into b.
  auto points = [](const Values& a, const Values& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] < 0 || a[i] >= static_cast<KivInt>(b.size()) ||
          b[static_cast<std::size_t>(a[i])] != static_cast<KivInt>(i))
        return false;
    return true;
  };
  // One direction is not enough: {0} points correctly into {0, 0}, but item 1 of the second array
  // points back to 0, which holds 0 and not 1. Both directions together also rule out arrays of
  // different sizes.
  return points(f, g) && points(g, f);
}

TEST_F(GlobalConstraintNodesTest, PairwiseConstraintsAgreeWithReferenceOnEverySmallArray) {
  for (const Values& v : smallArrays()) {
    SCOPED_TRACE(::testing::PrintToString(v));
    EXPECT_EQ(truth(new (env()) KivAllDiffCollectedMapI(env(), data(v))), allDifferent(v) ? 1 : 0);
    for (KivInt d : {0, 1, 2}) {
      EXPECT_EQ(truth(new (env()) KivAllMinDistanceCollectedMapI(env(), data(v), constant(d))), apart(v, d) ? 1 : 0)
          << "distance " << d;
    }
    // On data the expected answer is true whatever the values are, so no reference check is
    // needed.
    EXPECT_EQ(truth(new (env()) KivStrongCollectedMapI(env(), data(v))), 1);
  }
}

TEST_F(GlobalConstraintNodesTest, InverseAndLexAgreeWithReferenceOnEveryPairOfSmallArrays) {
  const std::vector<Values> arrays = smallArrays();
  for (const Values& f : arrays) {
    for (const Values& g : arrays) {
      SCOPED_TRACE(::testing::PrintToString(f) + " " + ::testing::PrintToString(g));
      EXPECT_EQ(truth(new (env()) KivInverseCollectedMapI(env(), data(f), data(g))), inverse(f, g) ? 1 : 0);
      // Reading the truth of lex over different sizes throws, as the next test shows, so those
      // pairs are left out here; inverse takes them and is simply false.
      if (f.size() == g.size()) {
        // The reference is the lexicographic order of std::vector, where equal arrays also satisfy
        // the constraint.
        EXPECT_EQ(truth(new (env()) KivLexCollectedMapI(env(), data(f), data(g))), f <= g ? 1 : 0);
      }
    }
  }
  // Keys are shifted by the other map's first key.
  EXPECT_EQ(truth(new (env()) KivInverseCollectedMapI(env(), data({2, 1}, 1), data({2, 1}, 1))), 1);
  // The first map has 1 at key 0, which leads to key 1 of the second map; that key holds 1 and not
  // 0, so the pair is no inverse.
  EXPECT_EQ(truth(new (env()) KivInverseCollectedMapI(env(), data({1, 0}), data({1, 0}, 1))), 0);
}

TEST_F(GlobalConstraintNodesTest, LexOfDifferentSizesIsAnError) {
  EXPECT_THROW(truth(new (env()) KivLexCollectedMapI(env(), data({1, 2}), data({1, 2, 3}))),
               KivNumCollectedMapMismatchSizeException);
}

TEST_F(GlobalConstraintNodesTest, PackSumsTheWeightsOfEachBin) {
  // The load of a bin must equal the summed weights of the items placed in it: weights 1 and 2,
  // both in bin 0, need loads {3, 0}. An item placed in bin 5 of two bins adds to no load, so {1,
  // 0} holds there.
  struct Case {
    const char* what;
    Values load, where, weight;
    KivInt used;  // -1: no count of used bins
    KivInt expected;
  } cases[] = {
      {"both items in bin 0", {3, 0}, {0, 0}, {1, 2}, -1, 1}, {"one bin used", {3, 0}, {0, 0}, {1, 2}, 1, 1},
      {"two bins said used", {3, 0}, {0, 0}, {1, 2}, 2, 0},   {"loads differ", {2, 1}, {0, 0}, {1, 2}, -1, 0},
      {"one item per bin", {1, 2}, {0, 1}, {1, 2}, 2, 1},     {"item outside the bins", {1, 0}, {0, 5}, {1, 2}, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KivIntExprI* used = c.used >= 0 ? constant(c.used) : nullptr;
    EXPECT_EQ(truth(new (env()) KivPackCollectedMapI(env(), data(c.load), data(c.where), data(c.weight), used)),
              c.expected);
  }
  try {
    // One place for two weights: the sizes of these two arrays have to agree, whatever the loads
    // are.
    truth(new (env()) KivPackCollectedMapI(env(), data({3}), data({0}), data({1, 2})));
    ADD_FAILURE() << "no error";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "pack: wrong argument sizes");
  }
}

TEST_F(GlobalConstraintNodesTest, CountAndStandardDeviationOfData) {
  auto count = [&](const Values& v, KivInt value) {
    auto* node = static_cast<KivEvalIntExprI*>(
        evaluator->getNode(new (env()) KivCountCollectedMapI(env(), data(v), constant(value))));
    // Data leaves nothing open, so the range must have closed to one value before its minimum can
    // stand for the count.
    EXPECT_EQ(node->getIntMin(), node->getIntMax());
    return node->getIntMin();
  };
  EXPECT_EQ(count({4, 4, 5}, 4), 2);
  EXPECT_EQ(count({4, 4, 5}, 7), 0);
  EXPECT_EQ(count({}, 7), 0);
  auto deviation = [&](const Values& v) {
    auto* node = KivEvalAsNum(evaluator->getNode(new (env()) KivStandardDeviationCollectedMapI(env(), data(v))));
    EXPECT_EQ(node->getMin(), node->getMax());
    return node->getMin();
  };
  EXPECT_DOUBLE_EQ(deviation({}), 0.0);
  EXPECT_DOUBLE_EQ(deviation({1, 3}), 1.0);
  // The mean is 5 and the squared differences sum to 32; divided by all 8 items that is 4, with
  // root 2. Dividing by 7 would give another value, so this case fixes the divisor.
  EXPECT_DOUBLE_EQ(deviation({2, 4, 4, 4, 5, 5, 7, 9}), 2.0);
}

// Over variables the constraints decide only once every item is fixed.
TEST_F(GlobalConstraintNodesTest, VariablesLeaveTheConstraintsUndecidedUntilFixed) {
  EXPECT_EQ(truth(new (env()) KivAllDiffCollectedMapI(env(), vars({{1, 1}, {0, 3}}))), -1);
  EXPECT_EQ(truth(new (env()) KivAllDiffCollectedMapI(env(), vars({{1, 1}, {1, 1}}))), 0);
  EXPECT_EQ(truth(new (env()) KivAllDiffCollectedMapI(env(), vars({{1, 1}, {2, 2}}))), 1);
  auto* count = static_cast<KivEvalIntExprI*>(
      evaluator->getNode(new (env()) KivCountCollectedMapI(env(), vars({{1, 1}, {0, 3}}), constant(1))));
  // The second variable may or may not take the value 1, so the count can be 1 or 2 and its bounds
  // must differ.
  EXPECT_LT(count->getIntMin(), count->getIntMax());
}

// A violated constraint that must hold fails the evaluation; an undecided one does not.
TEST_F(GlobalConstraintNodesTest, PostedViolatedConstraintsFail) {
  // Posting goes through propagation instead of reading the range: false means the constraint
  // cannot hold, and true covers both satisfied and still undecided.
  auto posted = [&](KivExtractableI* constraint) {
    auto* node = static_cast<KivEvalConstraintI*>(evaluator->getNode(constraint));
    return evaluator->propagateConstraint(node);
  };
  EXPECT_FALSE(posted(new (env()) KivAllDiffCollectedMapI(env(), data({1, 1}))));
  EXPECT_TRUE(posted(new (env()) KivAllDiffCollectedMapI(env(), data({1, 2}))));
  EXPECT_TRUE(posted(new (env()) KivAllDiffCollectedMapI(env(), vars({{1, 1}, {0, 3}}))));
  // Posted, lex compares prefixes: [1] before [1, 5] holds, [1, 5] before [1] fails.
  EXPECT_TRUE(posted(new (env()) KivLexCollectedMapI(env(), data({1}), data({1, 5}))));
  EXPECT_FALSE(posted(new (env()) KivLexCollectedMapI(env(), data({1, 5}), data({1}))));
}

}  // namespace
