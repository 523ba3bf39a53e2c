/*
 * Checks evaluators, objects that map a solver, a solution, a pool or an index to a double, by
 * comparing them with values worked out by hand. Small constant and table evaluators serve as
 * operands, so that each result can be traced to known numbers. Most evaluators hold pointers to
 * operands that the test owns, and clones share these pointers. An optional cache set sits between
 * a call to evaluate and the computation, and clearCache passes through a compound evaluator to
 * its operands. The goal test at the end of the first block ties a rank table to a pool and a
 * comparator.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "multipoint/base/multipoint_test_support.h"
#include "zovp/kernel/callback_list.h"
#include "zovp/multipoint/evaluators/evaluators.h"
#include "zovp/solver/solver.h"

namespace {

// Returns the same number whatever object it is given, which makes the operands of the arithmetic
// tests predictable. The using declaration keeps the base class's other compute overloads visible,
// as the override would otherwise hide them.
template <class T>
class EvaluatorsTestConstant : public KivKSREvaluatorI<T> {
public:
  EvaluatorsTestConstant(KivGenAlloc* m, double value) : KivKSREvaluatorI<T>(m), value(value) {}
  using KivKSREvaluatorI<T>::compute;
  double compute(const T&, void*, KivKSRCacheSet*) const override { return value; }
  double value;
};

TEST(MultipointEvaluatorsTest, ArithmeticOfEvaluators) {
  MpEnv guard;
  KivGenAlloc* m = guard.alloc();
  KivCP cp(guard.env);
  const double inf = std::numeric_limits<double>::infinity();
  // The expected quotients 0.25 and -0.5 are exact in binary, so plain equality works. Division of
  // 1 by 0 gives infinity and is not treated as an error.
  struct Row {
    double e;
    double oneOver;
  } rows[] = {{4.0, 0.25}, {0.0, inf}, {-2.0, -0.5}};
  for (const Row& r : rows) {
    EvaluatorsTestConstant<KivCP> e(m, r.e);
    // The number is the numerator here: for e = 4 the result is 1 / 4 = 0.25.
    KivDivEvaluatorI<KivCP>* div = KivDivEvaluator::create(1.0, &e);
    EXPECT_EQ(div->evaluate(cp, nullptr, nullptr), r.oneOver);
    EXPECT_STREQ(div->getClassName(), "KivDivEvaluatorI<KivObject>");
    EXPECT_THROW(div->makeClone(m), KivKSRCloneMethodNotImplementedException);
    delete div;
    // With the flag false the constant divides and the operand may be null: 4 / 8 = 0.5.
    KivDivEvaluatorI<KivCP> byConstant(&e, nullptr, 8.0, false);
    EXPECT_EQ(byConstant.evaluate(cp, nullptr, nullptr), r.e / 8.0);
    EvaluatorsTestConstant<KivCP> two(m, 2.0);
    // With the flag true the operand divides and the 8 is ignored: 4 / 2 = 2.
    KivDivEvaluatorI<KivCP> byOperand(&e, &two, 8.0, true);
    EXPECT_EQ(byOperand.evaluate(cp, nullptr, nullptr), r.e / 2.0);
  }
  KivKSRSolutionPool pool(m, nullptr);
  EvaluatorsTestConstant<KivKSRSolutionPool> three(m, 3.0), five(m, 5.0);
  auto* product = KivMultEvaluator::create(&three, &five);
  EXPECT_EQ(product->evaluate(pool, nullptr, nullptr), 15.0);
  // A null second operand leaves the constant as the factor: 3 * 0.5 = 1.5.
  KivMultEvaluatorI<KivKSRSolutionPool> scaled(&three, nullptr, 0.5);
  EXPECT_EQ(scaled.evaluate(pool, nullptr, nullptr), 1.5);
  // clearCache goes to the operands.
  KivKSRCacheSet cacheSet(m);
  // No cache is registered in the set yet, so there is nothing to clear and the answer is false.
  EXPECT_FALSE(product->clearCache(&cacheSet, nullptr));
  cacheSet.addCache(&five, five.makeCache(m, 0));
  // Evaluating through the set fills the cache of this one operand. The first clear through the
  // product then reports true, and the second false because the entry is gone.
  five.evaluate(pool, nullptr, &cacheSet);
  EXPECT_TRUE(product->clearCache(&cacheSet, &pool));
  EXPECT_FALSE(product->clearCache(&cacheSet, &pool));
  // Both operands are local variables, so deleting the product must leave them alone.
  delete product;
  delete pool.getImpl();
  cp.end();
}

TEST(MultipointEvaluatorsTest, ConstantsSizesArraysAndTranslations) {
  MpEnv guard;
  KivGenAlloc* m = guard.alloc();
  // Counts what clones take from it, so that a held count of 0 after a delete shows that all
  // memory came back.
  MpCountingAlloc other;
  KivKSRSolutionPool pool(m, nullptr);
  auto* size = KivSolutionPoolSizeEvaluator::create(m);
  EXPECT_EQ(size->evaluate(pool, nullptr, nullptr), 0.0);
  std::vector<KivSolution> s;
  for (int i = 0; i < 3; ++i) {
    s.emplace_back(guard.env);
    pool.getImpl()->add(s.back());
  }
  // The same evaluator that gave 0 now gives 3, because the size is read from the pool at each
  // call.
  EXPECT_EQ(size->evaluate(pool, nullptr, nullptr), 3.0);
  auto* sizeClone = static_cast<KivSolutionPoolSizeEvaluatorI*>(size->makeClone(&other));
  EXPECT_EQ(sizeClone->getMemoryManagerImpl(), &other);
  EXPECT_EQ(sizeClone->evaluate(pool, nullptr, nullptr), 3.0);
  EXPECT_STREQ(sizeClone->getClassName(), "KivSolutionPoolSizeEvaluatorI");
  delete sizeClone;
  EXPECT_EQ(other.held, 0);
  auto* constant = KivConstantSolutionPoolEvaluator::create(m, 0.25);
  EXPECT_EQ(constant->evaluate(pool, nullptr, nullptr), 0.25);

  std::int64_t ints[] = {4, -7};
  double nums[] = {0.5, 1.5};
  auto* intLookup = ZovKSRIntArrayEvaluator::create(m, ints);
  auto* numLookup = ZovKSRFloatArrayEvaluator::create(m, nums);
  long long one = 1;
  // Indices start at 0, so index 1 reads the second element, and the integer -7 comes back as a
  // double.
  EXPECT_EQ(intLookup->evaluate(one, nullptr, nullptr), -7.0);
  EXPECT_EQ(numLookup->evaluate(one, nullptr, nullptr), 1.5);

  // Index -> solution -> value, with the solution values from a table.
  struct ByTable : KivKSREvaluatorI<KivSolution> {
    explicit ByTable(KivGenAlloc* m) : KivKSREvaluatorI<KivSolution>(m) {}
    using KivKSREvaluatorI<KivSolution>::compute;
    // The lookup throws for a solution without an entry, so a wrong translation cannot pass
    // unnoticed.
    double compute(const KivSolution& x, void*, KivKSRCacheSet*) const override { return table.at(x.getImpl()); }
    std::map<KivSolutionI*, double> table;
  } byTable(m);
  for (int i = 0; i < 3; ++i) byTable.table[s[static_cast<std::size_t>(i)].getImpl()] = 10.0 * i;
  KivIndexingTranslatorI* translator = KivIndexingTranslator::create(m, pool);
  EXPECT_STREQ(translator->getClassName(), "KivIndexingTranslatorI<KivObjectOut,KivCollection,KivObjectIn>");
  // Chains two steps: index 2 becomes the pool's third solution, whose table value is 10 * 2 = 20.
  KivKSRTransEvaluatorI trans(translator, &byTable);
  long long two = 2;
  EXPECT_EQ(trans.evaluate(two, nullptr, nullptr), 20.0);
  auto* transClone = static_cast<KivKSRTransEvaluatorI*>(trans.makeClone(&other));
  // The clone is a new object that shares the translator and the inner evaluator, so deleting it
  // must not delete either of them.
  EXPECT_EQ(transClone->getTranslator(), translator);
  EXPECT_EQ(transClone->getInner(), &byTable);
  EXPECT_EQ(transClone->evaluate(one, nullptr, nullptr), 10.0);
  delete transClone;
  for (KivRttiMemoryManagerObjectI* o :
       std::initializer_list<KivRttiMemoryManagerObjectI*>{size, constant, intLookup, numLookup, translator})
    delete o;
  delete pool.getImpl();
  for (KivSolution& x : s) x.end();
}

TEST(MultipointEvaluatorsTest, RandomElementsAndTheRankRefreshGoal) {
  MpEnv guard;
  KivGenAlloc* m = guard.alloc();
  KivCP cp(guard.env);
  KivNumArray values(guard.env, 3);
  values[0] = 1.0;
  values[1] = 2.0;
  values[2] = 3.0;
  auto* pick = KivEvaluateRandomElement::create(m, values);
  ZovKSRRandomI* random = cp.getImpl()->getRandom();
  // The same seed is set again before the check below, which replays the draws. The values agree
  // if each evaluation takes one getInt(3) from the solver's generator and nothing else.
  random->reSeed(9);
  std::vector<double> picked;
  for (int i = 0; i < 20; ++i) picked.push_back(pick->evaluate(cp, nullptr, nullptr));
  random->reSeed(9);
  for (double v : picked) EXPECT_EQ(v, values[random->getInt(3)]);
  delete pick;

  // The goal forgets the stale entries and ranks the pool again.
  struct ByTable : KivKSRComparatorI<KivSolution> {
    ByTable() : KivKSRComparatorI<KivSolution>(nullptr) {}
    using KivKSRComparatorI<KivSolution>::compare;
    // A smaller value gives -1, which ranks as better, so the solution with value 0 comes out on
    // top.
    int compare(const KivSolution& a, const KivSolution& b, void*, KivKSRCacheSet*) const override {
      double x = table.at(a.getImpl()), y = table.at(b.getImpl());
      return x < y ? -1 : (y < x ? 1 : 0);
    }
    std::map<KivSolutionI*, double> table;
  } order;
  KivKSRSolutionPool pool(m, nullptr);
  std::vector<KivSolution> s;
  for (int i = 0; i < 3; ++i) {
    s.emplace_back(guard.env);
    order.table[s.back().getImpl()] = i;
    pool.getImpl()->add(s.back());
  }
  KivKSRRankEvaluatorI* ranks = KivKSRRankEvaluator::create(guard.env, &order);
  KivSolution stale(guard.env);
  // This solution is not in the pool, so its entry has to disappear when the goal runs.
  ranks->setEvaluation(stale, 99.0);
  ZovUpdateMultiEvalGoalI goal(cp.getImpl()->getManager(), ranks, pool);
  // A null return means that the goal leaves no further goal to execute.
  EXPECT_EQ(goal.execute(), nullptr);
  EXPECT_EQ(ranks->getCount(), 3);
  EXPECT_EQ(ranks->find(stale), -1);
  // The table values are 0, 1 and 2, and the best solution gets the highest rank: 3, 2, 1.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ranks->evaluate(s[static_cast<std::size_t>(i)], nullptr, nullptr), 3.0 - i);
  delete ranks;
  delete pool.getImpl();
  stale.end();
  for (KivSolution& x : s) x.end();
  values.end();
  cp.end();
}

}  // namespace

namespace {

// Combines the data a solution can carry with the slots that hold the crowding distance, so that
// the evaluator can find the value through the solution.
struct EvaluatorsTestData : KivEASolutionDataI, KivKSRSolutionDataSlots {};

TEST(MultipointEvaluatorsTest, CrowdingDistanceComesFromTheSolutionData) {
  MpEnv guard;
  KivSolution with(guard.env), without(guard.env);
  auto* data = new EvaluatorsTestData;
  data->crowdingDistance = 2.5;
  with.getImpl()->setEvolutionaryData(data);
  ZovKSRCrowdingDistanceEvaluatorI* crowding = ZovKSRCrowdingDistanceEvaluator::create(guard.alloc());
  EXPECT_EQ(crowding->evaluate(with, nullptr, nullptr), 2.5);
  // A solution without such data raises an error instead of getting a default distance.
  EXPECT_THROW(crowding->evaluate(without, nullptr, nullptr), KivKSRIIM::RawException);
  EXPECT_STREQ(crowding->getClassName(), "ZovKSRCrowdingDistanceEvaluatorI");
  delete crowding;
  with.end();
  without.end();
}

}  // namespace
