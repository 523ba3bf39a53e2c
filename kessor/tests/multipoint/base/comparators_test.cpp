#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kiv/env.h"
#include "multipoint/base/multipoint_test_support.h"
#include "zovp/multipoint/base/comparators.h"

namespace {

const double comparatorsTestNaN = std::numeric_limits<double>::quiet_NaN();

TEST(MultipointComparatorsTest, NaturalOrdersOfIntegersAndNumbers) {
  struct NumRow {
    double a, b;
    int expected;
  } numRows[] = {{1.0, 1.0, 0},
                 {1.0, 2.0, -1},
                 {2.0, 1.0, 1},
                 {comparatorsTestNaN, 1.0, 1},
                 {1.0, comparatorsTestNaN, 1},
                 {comparatorsTestNaN, comparatorsTestNaN, 1},
                 {-0.0, 0.0, 0}};
  for (const NumRow& r : numRows) {
    SCOPED_TRACE(std::to_string(r.a) + " " + std::to_string(r.b));
    EXPECT_EQ(KivKSRNumOrderComparator.compare(r.a, r.b, nullptr, nullptr), r.expected);
    EXPECT_EQ(KivKSRNumOrderComparator.compare(&r.a, &r.b, nullptr, nullptr), r.expected);
  }
  struct IntRow {
    long long a, b;
    int expected;
  } intRows[] = {{3, 3, 0}, {-5, 2, -1}, {2, -5, 1}, {std::numeric_limits<long long>::min(), 0, -1}};
  for (const IntRow& r : intRows) EXPECT_EQ(KivKSRIntOrderComparator.compare(r.a, r.b, nullptr, nullptr), r.expected);
}

// Laws on random values: antisymmetry of the value orders, inversion twice is the identity.
TEST(MultipointComparatorsTest, AntisymmetryAndDoubleInversionOnRandomValues) {
  MpCountingAlloc m;
  std::mt19937_64 rng(130);
  std::uniform_int_distribution<long long> ints(-5, 5);
  std::uniform_real_distribution<double> reals(-2.0, 2.0);
  KivKSRInvertedComparatorI<long long> once(&m, &KivKSRIntOrderComparator);
  auto* twice = static_cast<KivKSRAnyComparatorI*>(once.makeInverted());
  MpFunctionEvaluator square(&m, [](long long x) { return static_cast<double>(x * x); });
  KivKSRLessThanComparatorI<long long> less(&square);
  KivKSRGreaterThanComparatorI<long long> greater(&square);
  for (int i = 0; i < 500; ++i) {
    long long a = ints(rng), b = ints(rng);
    int natural = KivKSRIntOrderComparator.compare(a, b, nullptr, nullptr);
    EXPECT_EQ(natural, -KivKSRIntOrderComparator.compare(b, a, nullptr, nullptr));
    EXPECT_EQ(once.compare(a, b, nullptr, nullptr), -natural);
    EXPECT_EQ(twice->compare(&a, &b, nullptr, nullptr), natural);
    EXPECT_EQ(less.compare(a, b, nullptr, nullptr), -less.compare(b, a, nullptr, nullptr));
    EXPECT_EQ(less.compare(a, b, nullptr, nullptr), -greater.compare(a, b, nullptr, nullptr));
    int expectedLess = a * a < b * b ? -1 : (a * a > b * b ? 1 : 0);
    EXPECT_EQ(less.compare(a, b, nullptr, nullptr), expectedLess);
    double x = reals(rng), y = reals(rng);
    EXPECT_EQ(KivKSRNumOrderComparator.compare(x, y, nullptr, nullptr),
              x == y ? 0 : -KivKSRNumOrderComparator.compare(y, x, nullptr, nullptr));
  }
  EXPECT_EQ(twice->getMemoryManagerImpl(), &m);
  delete twice;
}

TEST(MultipointComparatorsTest, ValueComparatorsOrderByValueAndTieOnNaN) {
  MpCountingAlloc m;
  std::vector<double> values = {3.0, 5.0, comparatorsTestNaN};
  MpFunctionEvaluator e(&m, [&](long long i) { return values[static_cast<std::size_t>(i)]; });
  KivKSRLessThanComparatorI<long long> less(&e);
  KivKSRGreaterThanComparatorI<long long> greater(&e);
  EXPECT_EQ(less.getMemoryManagerImpl(), &m);
  struct Row {
    long long a, b;
    int less, greater;
  } rows[] = {{0, 1, -1, 1}, {1, 0, 1, -1}, {0, 0, 0, 0}, {0, 2, 0, 0}, {2, 1, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.a) + " " + std::to_string(r.b));
    e.order.clear();
    EXPECT_EQ(less.compare(r.a, r.b, nullptr, nullptr), r.less);
    EXPECT_EQ(e.order, (std::vector<long long>{r.a, r.b}));
    e.order.clear();
    EXPECT_EQ(greater.compare(r.a, r.b, nullptr, nullptr), r.greater);
    // Larger first: b is evaluated before a.
    EXPECT_EQ(e.order, (std::vector<long long>{r.b, r.a}));
    EXPECT_EQ(less.isBetterThan(&r.a, &r.b, nullptr, nullptr), r.less < 0);
    EXPECT_EQ(less.isEqual(&r.a, &r.b, nullptr, nullptr), r.less == 0);
    EXPECT_EQ(less.isWorseThan(&r.a, &r.b, nullptr, nullptr), r.less > 0);
    EXPECT_EQ(less.isNotWorseThan(&r.a, &r.b, nullptr, nullptr), r.less <= 0);
  }
  // The clone on another memory manager shares the evaluator and answers alike; deleting it
  // leaves the evaluator usable.
  MpCountingAlloc other;
  auto* clone = static_cast<KivKSRGreaterThanComparatorI<long long>*>(greater.makeClone(&other));
  EXPECT_EQ(clone->getMemoryManagerImpl(), &other);
  EXPECT_EQ(clone->getEvaluator(), &e);
  long long a = 0, b = 1;
  EXPECT_EQ(clone->compare(a, b, nullptr, nullptr), 1);
  delete clone;
  EXPECT_EQ(other.held, 0);
  EXPECT_EQ(greater.compare(a, b, nullptr, nullptr), 1);
  // Caches are forwarded to the evaluator.
  KivKSRCacheSet cacheSet(&m);
  cacheSet.addCache(&e, e.makeCache(&m, 0));
  less.compare(a, b, nullptr, &cacheSet);
  EXPECT_TRUE(less.clearCache(&cacheSet, &a));
  EXPECT_FALSE(greater.clearCache(&cacheSet, &a));
}

// Member results and what the composites answer; `called` is how many members were asked.
TEST(MultipointComparatorsTest, LexicographicAndParetoRules) {
  MpCountingAlloc m;
  struct Row {
    std::vector<int> members;
    int lexicographic;
    int lexicographicCalls;
    int pareto;
  } rows[] = {
      {{}, 0, 0, 0},     {{0, -1, 1}, -1, 2, 0}, {{-1, 0}, -1, 1, -1}, {{-1, 1}, -1, 1, 0},
      {{0, 0}, 0, 2, 0}, {{1, 0, 1}, 1, 1, 1},   {{0, 0, 1}, 1, 3, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.members));
    std::vector<MpScriptedComparator*> members;
    KivKSRLexicographicComparatorI<long long> lex(&m);
    KivKSRParetoComparatorI<long long> pareto(&m);
    for (int result : r.members) {
      members.push_back(new (&m) MpScriptedComparator(&m, result));
      lex.add(members.back());
      pareto.add(members.back());
    }
    long long a = 1, b = 2;
    EXPECT_EQ(lex.compare(a, b, nullptr, nullptr), r.lexicographic);
    int calls = 0;
    for (MpScriptedComparator* c : members) calls += c->calls;
    EXPECT_EQ(calls, r.lexicographicCalls);
    for (MpScriptedComparator* c : members) c->calls = 0;
    EXPECT_EQ(pareto.compare(a, b, nullptr, nullptr), r.pareto);
    for (MpScriptedComparator* c : members) EXPECT_EQ(c->calls, 1);
    for (MpScriptedComparator* c : members) delete c;
  }
  EXPECT_EQ(m.held, 0);
}

TEST(MultipointComparatorsTest, CompositesClearEveryMemberAndCloneTheirList) {
  MpCountingAlloc m, other;
  MpScriptedComparator first(&m, 0, true), second(&m, -1, false), third(&m, 1, false);
  KivKSRLexicographicComparatorI<long long> lex(&m);
  lex.add(&first);
  lex.add(&second);
  EXPECT_TRUE(lex.clearCache(nullptr, nullptr));
  EXPECT_EQ(first.clearCalls, 1);
  EXPECT_EQ(second.clearCalls, 1);
  KivKSRLexicographicComparatorI<long long> none(&m);
  none.add(&second);
  EXPECT_FALSE(none.clearCache(nullptr, nullptr));

  auto* clone = static_cast<KivKSRLexicographicComparatorI<long long>*>(lex.makeClone(&other));
  ASSERT_EQ(clone->getSize(), 2);
  EXPECT_EQ(clone->getMember(0), &first);
  EXPECT_EQ(clone->getMember(1), &second);
  for (int i = 0; i < 5; ++i) clone->add(&third);
  EXPECT_EQ(clone->getSize(), 7);
  EXPECT_EQ(lex.getSize(), 2);
  delete clone;
  EXPECT_EQ(other.held, 0);
  KivKSRParetoComparatorI<long long> pareto(&m);
  pareto.add(&third);
  auto* paretoClone = static_cast<KivKSRParetoComparatorI<long long>*>(pareto.makeClone(&other));
  long long a = 0, b = 1;
  EXPECT_EQ(paretoClone->compare(a, b, nullptr, nullptr), 1);
  delete paretoClone;
  EXPECT_EQ(other.held, 0);
  try {
    lex.getMember(2);
    FAIL();
  } catch (const KivException& e) {
    EXPECT_STREQ(e.getMessage(), "You tried to access elements of an array outside its bounds");
  }
}

TEST(MultipointComparatorsTest, InvertedComparatorsShareTheirInnerComparator) {
  MpCountingAlloc m, other;
  MpScriptedComparator inner(&m, -1, true);
  auto* inverted = static_cast<KivKSRInvertedComparatorI<long long>*>(inner.makeInverted());
  EXPECT_STREQ(inverted->getClassName(), "KivKSRInvertedComparatorI<KivObject>");
  EXPECT_EQ(inverted->getMemoryManagerImpl(), &m);
  auto* clone = static_cast<KivKSRInvertedComparatorI<long long>*>(inverted->makeClone(&other));
  EXPECT_EQ(clone->getInner(), &inner);
  EXPECT_TRUE(clone->clearCache(nullptr, nullptr));
  delete clone;
  EXPECT_EQ(other.held, 0);
  long long a = 1, b = 2;
  EXPECT_EQ(inverted->compare(a, b, nullptr, nullptr), -1);
  EXPECT_EQ(inner.calls, 1);
  // Each call makes a new object.
  KivKSRAnyComparatorI* again = inner.makeInverted();
  EXPECT_NE(again, inverted);
  delete again;
  delete inverted;
  // The untyped inversion reports the run-time type of the untyped comparator.
  KivKSRInvertedAnyComparatorI any(&m, &inner);
  EXPECT_STREQ(any.getClassName(), "KivKSRAnyComparatorI");
  EXPECT_EQ(any.compare(&a, &b, nullptr, nullptr), -1);
  auto* anyClone = static_cast<KivKSRInvertedAnyComparatorI*>(any.makeClone(&other));
  EXPECT_EQ(anyClone->getInner(), &inner);
  delete anyClone;
  EXPECT_EQ(m.held, 0);
  EXPECT_EQ(other.held, 0);
  // A static instance has no memory manager to put its inversion on.
  EXPECT_THROW(KivKSRIntOrderComparator.makeInverted(), KivWrongUsage);
}

// A better-than comparator that orders solutions by the address of their handles' objects, backwards.
class ComparatorsTestBackwards : public KivKSRIsBetterThanComparatorI<KivSolution> {
public:
  using KivKSRIsBetterThanComparatorI<KivSolution>::KivKSRIsBetterThanComparatorI;
  using KivKSRIsBetterThanComparatorI<KivSolution>::isBetterThan;
  bool isBetterThan(const KivSolution& a, const KivSolution& b, void*, KivKSRCacheSet*) const override {
    return a.getImpl() > b.getImpl();
  }
};

TEST(MultipointComparatorsTest, SolutionComparatorsOfIdentityAndBetterThan) {
  MpEnv guard;
  KivEnv& env = guard.env;
  KivSolution s1(env), s2(env);
  const KivKSRComparatorI<KivSolution>* identity = nullptr;
  KivKSRDefaultComparator::get(identity);
  ASSERT_EQ(identity, &KivKSRDefaultSolutionIdentityComparator);
  int order = s1.getImpl() < s2.getImpl() ? -1 : 1;
  EXPECT_EQ(identity->compare(s1, s1, nullptr, nullptr), 0);
  EXPECT_EQ(identity->compare(s1, s2, nullptr, nullptr), order);
  EXPECT_EQ(identity->compare(s2, s1, nullptr, nullptr), -order);
  EXPECT_TRUE(identity->isEqual(s1, KivSolution(s1.getImpl()), nullptr, nullptr));

  KivKSRIsBetterThanComparatorI<KivSolution> undefined(guard.alloc());
  try {
    undefined.compare(s1, s2, nullptr, nullptr);
    FAIL();
  } catch (const KivException& e) {
    EXPECT_STREQ(e.getMessage(), "KivKSRIsBetterThanComparatorI<KivObject>: isBetterThan should be defined");
  }
  EXPECT_THROW(undefined.makeClone(guard.alloc()), KivKSRCloneMethodNotImplementedException);
  ComparatorsTestBackwards backwards(guard.alloc());
  EXPECT_EQ(backwards.compare(s1, s2, nullptr, nullptr), -order);
  EXPECT_EQ(backwards.compare(s2, s2, nullptr, nullptr), 0);
  EXPECT_TRUE(backwards.isEqual(&s2, &s2, nullptr, nullptr));
  EXPECT_FALSE(backwards.isEqual(&s1, &s2, nullptr, nullptr));
  s1.end();
  s2.end();
}

TEST(MultipointComparatorsTest, HandleComparatorTiesOnlyOneObject) {
  MpEnv guard;
  KivEnv& env = guard.env;
  KivSolution s1(env), s2(env);
  KivHandleComparatorI<KivSolution> byHandle;
  EXPECT_EQ(byHandle.compare(s1, KivSolution(s1.getImpl()), nullptr, nullptr), 0);
  EXPECT_EQ(byHandle.compare(s1, s2, nullptr, nullptr), s1.getImpl() < s2.getImpl() ? -1 : 1);
  EXPECT_EQ(byHandle.makeClone(guard.alloc()), &byHandle);
  s1.end();
  s2.end();
}

TEST(MultipointComparatorsTest, AbstractFormsHaveNoCloneOperation) {
  MpCountingAlloc m;
  MpFunctionEvaluator e(&m, [](long long x) { return static_cast<double>(x); });
  KivKSRValueComparatorI<long long>* value = new (&m) KivKSRLessThanComparatorI<long long>(&e);
  EXPECT_NO_THROW(delete static_cast<KivKSRClonableObjectI*>(value->makeClone(&m)));
  delete value;
  MpScriptedComparator scripted(&m, 0);
  EXPECT_THROW(scripted.makeClone(&m), KivKSRCloneMethodNotImplementedException);
  EXPECT_EQ(m.held, 0);
}

}  // namespace
