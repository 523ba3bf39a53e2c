/*
 * Exercises ZovKSRObjective, from tolerance arithmetic and value vectors up to whole searches run
 * under an objective filter. A sense of -1 marks a maximised quantity, which the objective handles
 * as its negative, so that smaller is better in either case. The small tests share the fixture's
 * manager and variables. The searching tests build a new manager for each case, add a constraint
 * that ties the criterion to the decision variables, attach the filter before the first call of
 * next, and compare the solutions with a plain enumeration.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "kiv/objective.h"
#include "kiv/solution.h"
#include "kiv/variables.h"
#include "test_support.h"

namespace {

constexpr double ObjectiveInf = std::numeric_limits<double>::infinity();

class ObjectiveTest : public ::testing::Test {
protected:
  ObjectiveTest() : x(&m, 0, 20), y(&m, 0, 20) {}
  ZovKSRObjective* simpleFloat() {
    // The objective takes its criteria as an integer array or a float array, with null for the one
    // not used. Here it is the float one.
    ZovKSRFloatExpI* criteria[] = {ZovKSRFloatVar(&m, -1000, 1000)};
    return m.make<ZovKSRObjective>(&m, ZovKSRObjective::Simple, 1, 1, nullptr, criteria);
  }
  ZovKSRObjective* simpleInt() {
    ZovKSRIntExpI* criteria[] = {&x};
    return m.make<ZovKSRObjective>(&m, ZovKSRObjective::Simple, 1, 1, criteria, nullptr);
  }
  ZovKSRObjectiveValue value(ZovKSRObjective* o, std::initializer_list<double> values) {
    ZovKSRObjectiveValue v;
    // The vector gets its length from the objective, so this must come before the writes below,
    // and the list must not hold more values than the objective has criteria.
    v.initForObjective(o);
    std::int64_t i = 0;
    for (double d : values) v[i++] = d;
    return v;
  }
  // Declared ahead of x and y, so the manager is constructed before they receive its address and
  // is destroyed after them.
  ZovManagerI m;
  TestIntVar x;
  TestIntVar y;
};

TEST_F(ObjectiveTest, ToleranceBounds) {
  ZovKSRObjective* f = simpleFloat();
  ZovKSRObjective* n = simpleInt();
  // The relative part, 1e-4 of 100, is 0.01 and outweighs the absolute 1e-9. At 0 the relative
  // part vanishes and the absolute one decides, giving -1e-9.
  EXPECT_DOUBLE_EQ(f->lowerByTolerance(0, 100, 1e-4, 1e-9), 99.99);
  EXPECT_DOUBLE_EQ(f->lowerByTolerance(0, 0, 1e-4, 1e-9), -1e-9);
  // An integer criterion moves by a whole unit even though the tolerance is only 0.01, since no
  // integer lies between 99 and 100.
  EXPECT_EQ(n->lowerByTolerance(0, 100, 1e-4, 1e-9), 99);
  // Raising uses the absolute part alone: the result is 100 + 1e-9 and not 100.01.
  EXPECT_DOUBLE_EQ(f->raiseByTolerance(0, 100, 1e-4, 1e-9), 100.000000001);
  EXPECT_EQ(n->raiseByTolerance(0, 100, 1e-4, 1e-9), 101);
  // With both tolerances zero the result is still strictly below 5, by one representable double.
  EXPECT_EQ(f->lowerByTolerance(0, 5, 0, 0), std::nextafter(5.0, 0.0));
  // Positive infinity comes down to the largest finite double, while negative infinity has nothing
  // below it and stays. Raising mirrors this at the other end.
  EXPECT_EQ(f->lowerByTolerance(0, ObjectiveInf, 0, 0), 1.7976931348623157e308);
  EXPECT_EQ(f->lowerByTolerance(0, -ObjectiveInf, 0, 0), -ObjectiveInf);
  EXPECT_EQ(f->raiseByTolerance(0, -ObjectiveInf, 0, 0), -1.7976931348623157e308);
  EXPECT_EQ(ZovGetFpuRoundingMode(), 1);  // put back
}

TEST_F(ObjectiveTest, ComparisonsAndValueArithmetic) {
  ZovKSRObjective* f = simpleFloat();
  // 99.995 is smaller than 100 but lies within the tolerance, so it does not count as an
  // improvement; 99.98 does.
  EXPECT_TRUE(f->failsToImprove(value(f, {99.995}), value(f, {100})));
  EXPECT_FALSE(f->failsToImprove(value(f, {99.98}), value(f, {100})));
  // Mind the argument order: the call is true when the second value is the greater one, as with 1
  // and 2.
  EXPECT_TRUE(f->isGreater(value(f, {1}), value(f, {2})));
  ZovKSRIntExpI* ints[] = {&x, &y};
  auto* lex = m.make<ZovKSRObjective>(&m, ZovKSRObjective::StaticLex, 1, 2, ints, nullptr);
  EXPECT_FALSE(lex->isGreater(value(lex, {1, 5}), value(lex, {1, 5})));
  // The first components tie, so 5 against 6 decides. In the next check 2 against 1 settles it at
  // once and the second components play no part.
  EXPECT_TRUE(lex->isGreater(value(lex, {1, 5}), value(lex, {1, 6})));
  EXPECT_FALSE(lex->isGreater(value(lex, {2, 0}), value(lex, {1, 6})));
  EXPECT_TRUE(lex->isEqual(value(lex, {1, 5}), value(lex, {1, 5})));
  ZovKSRObjective* n = simpleInt();
  // The midpoint of 0 and 5 is 2.5, which an integer criterion cannot take, so the flag chooses
  // between rounding up to 3 and down to 2.
  EXPECT_EQ(n->combineValues(value(n, {0}), value(n, {5}), true)[0], 3);
  EXPECT_EQ(n->combineValues(value(n, {0}), value(n, {5}), false)[0], 2);
  EXPECT_EQ(n->nextValue(value(n, {7}))[0], 8);
  // For a lexicographic objective the last component is the one that steps, here from 3 to 4.
  EXPECT_EQ(lex->nextValue(value(lex, {7, 3}))[1], 4);
  EXPECT_EQ(f->nextValue(value(f, {-ObjectiveInf}))[0], -1.7976931348623157e308);
  // The first component becomes 4 and the later one minus infinity, so the vector stands at the
  // lowest point among those that begin with 4.
  ZovKSRObjectiveValue lead = lex->makeLeadingValue(4, value(lex, {1, 1}));
  EXPECT_EQ(lead[0], 4);
  EXPECT_EQ(lead[1], -ObjectiveInf);
  std::ostringstream os;
  os << value(lex, {1, 2.5});
  lex->printKind(os);
  // A kind of 4 prints as Unknown. printKind writes no separator, which is why the expected text
  // runs together.
  m.make<ZovKSRObjective>(&m, 4, 1, 0, nullptr, nullptr)->printKind(os);
  EXPECT_EQ(os.str(), "[1, 2.5]StaticLexUnknown");
}

TEST_F(ObjectiveTest, ValueVectorsCopyAndAssign) {
  ZovKSRObjective* f = simpleFloat();
  ZovKSRObjectiveValue a = value(f, {3});
  ZovKSRObjectiveValue b(a);
  // Writing through the copy must leave the source alone, so the two vectors may not share
  // storage.
  b[0] = 4;
  EXPECT_EQ(a[0], 3);
  a = b;
  EXPECT_EQ(a[0], 4);
  ZovKSRObjectiveValue empty;
  // A default-constructed vector has no components, and assigning it must shrink the target rather
  // than keep its old length.
  a = empty;
  EXPECT_EQ(a.getCount(), 0);
  ZovKSRObjectiveValue inf = f->makeInfiniteValue();
  EXPECT_EQ(inf[0], ObjectiveInf);
  double out[1];
  inf.copySigned(out);
  EXPECT_EQ(out[0], ObjectiveInf);
}

// A solution stores objective values in the model's sense; the descriptor reads them back in its own
// (minimisation) form.
TEST_F(ObjectiveTest, ValuesOfASavedSolution) {
  KivEnv env;
  KivNumVar v(env, 0, 10);
  KivObjective model = KivMaximize(env, v);
  KivSolution solution(env);
  ZovKSRFloatExpI* criteria[] = {ZovKSRFloatVar(&m, -1000, 1000)};
  ZovKSRObjective* maximised = m.make<ZovKSRObjective>(&m, ZovKSRObjective::Simple, -1, 1, nullptr, criteria);
  // The solution does not hold this objective yet, and that is reported as an empty vector.
  // Callers have to check the count before they index.
  EXPECT_EQ(maximised->getValueOfSolution(solution, model).getCount(), 0);
  solution.add(model);
  solution.setObjectiveValue(model, 7.5);
  ZovKSRObjectiveValue stored = maximised->getValueOfSolution(solution, model);
  ASSERT_EQ(stored.getCount(), 1);
  // With sense -1 the stored 7.5 is read as -7.5; the objective with sense 1 in the next check
  // reads the same entry unchanged.
  EXPECT_EQ(stored[0], -7.5);
  EXPECT_EQ(simpleFloat()->getValueOfSolution(solution, model)[0], 7.5);
  env.end();
}

// Minimises and maximises a function of two variables through the objective filter, against brute force.
TEST_F(ObjectiveTest, FilteredSearchFindsTheBruteForceOptimum) {
  for (std::int32_t sense : {1, -1}) {
    ZovManagerI mm;
    TestIntVar a(&mm, 0, 6), b(&mm, 0, 6), c(&mm, 0, 20);
    // c = (5a + 3b + 7) mod 17, kept by a demon-free constraint: c fixed when a and b are.
    struct Link : ZovKSRConstraintI {
      Link(ZovManagerI* m, TestIntVar* a, TestIntVar* b, TestIntVar* c) : ZovKSRConstraintI(m), a(a), b(b), c(c) {}
      void post() override {
        // The constraint subscribes itself to both inputs, so a change to the bounds of either one
        // brings propagate back.
        a->whenRange(this);
        b->whenRange(this);
      }
      void propagate() override {
        // Nothing is deduced until both inputs are fixed. With a = 1 and b = 2 the sum is 5 + 6 +
        // 7 = 18, so c becomes 1.
        if (a->isFixed() && b->isFixed()) c->setValue((a->getValue() * 5 + b->getValue() * 3 + 7) % 17);
      }
      TestIntVar *a, *b, *c;
    };
    mm.add(mm.make<Link>(&mm, &a, &b, &c));
    ZovKSRIntExpI* criteria[] = {&c};
    auto* objective = mm.make<ZovKSRObjective>(&mm, ZovKSRObjective::Simple, sense, 1, criteria, nullptr);
    ZovKSRIntVarI* vars[] = {&a, &b, &c};
    ZovKSRSearchI* s = mm.startNewSearch(ZovKSRGenerate(ZovMakeIntVarArray(&mm, 3, vars)));
    s->addObjectiveFilter(objective);
    // Starts at the worst value for the sense, plus infinity when minimising and minus infinity
    // when maximising, so the first solution passes the comparison below.
    double last = sense * ObjectiveInf;
    std::int64_t solutions = 0;
    while (s->next()) {
      double v = static_cast<double>(c.getValue());
      EXPECT_TRUE(sense == 1 ? v < last : v > last);
      // Copied out at each solution because c no longer has to hold it once the search has ended.
      last = v;
      ++solutions;
    }
    s->end();
    // Both start values lie outside the possible results 0 to 16, so the first pair replaces them.
    std::int64_t best = sense == 1 ? 100 : -1;
    for (int i = 0; i <= 6; ++i)
      for (int j = 0; j <= 6; ++j) {
        std::int64_t v = (i * 5 + j * 3 + 7) % 17;
        best = sense == 1 ? std::min(best, v) : std::max(best, v);
      }
    EXPECT_EQ(last, best);
    // The pair a = 0, b = 0 gives 7, while the optima are 0 and 16, so a search that tries small
    // values first has to improve at least once.
    EXPECT_GT(solutions, 1);
  }
}

// A float criterion fixed only at the leaves, with an absolute tolerance of 0.5: the solutions found,
// before and after a restart in the middle, are those of a plain enumeration in the same order that
// keeps a solution when it beats the best by the tolerance (and, first after the restart, when it is
// at most the best).
TEST_F(ObjectiveTest, FilteredFloatSearchWithRestartFollowsTheEnumeration) {
  // For i = 2 and j = 1 this is (20 mod 17) * 0.25 + 0.25 = 1. Quarters and eighths are exact in
  // binary, which lets the vectors of doubles be compared for equality.
  auto leafValue = [](std::int64_t i, std::int64_t j) { return ((i * 5 + j * 3 + 7) % 17) * 0.25 + i * 0.125; };
  for (std::int32_t sense : {1, -1}) {
    SCOPED_TRACE(sense);
    ZovManagerI mm;
    TestIntVar a(&mm, 0, 6), b(&mm, 0, 6);
    ZovKSRFloatExpI* f = ZovKSRFloatVar(&mm, -1000, 1000);
    struct Leaf : ZovKSRConstraintI {
      Leaf(ZovManagerI* m, TestIntVar* a, TestIntVar* b, ZovKSRFloatExpI* f) : ZovKSRConstraintI(m), a(a), b(b), f(f) {}
      void post() override {
        a->whenRange(this);
        b->whenRange(this);
      }
      void propagate() override {
        // Repeats the formula of leafValue. The two have to be changed together, or the search and
        // the reference enumerate different functions.
        if (a->isFixed() && b->isFixed())
          f->setValue(((a->getValue() * 5 + b->getValue() * 3 + 7) % 17) * 0.25 + a->getValue() * 0.125);
      }
      TestIntVar *a, *b;
      ZovKSRFloatExpI* f;
    };
    mm.add(mm.make<Leaf>(&mm, &a, &b, f));
    ZovKSRFloatExpI* criteria[] = {f};
    // The relative tolerance is 0, so the step required of a new solution is the same at each
    // value and the reference can simply subtract 0.5.
    auto* objective = mm.make<ZovKSRObjective>(&mm, ZovKSRObjective::Simple, sense, 1, nullptr, criteria, 0.0, 0.5);
    ZovKSRIntVarI* vars[] = {&a, &b};
    ZovKSRSearchI* s = mm.startNewSearch(ZovKSRGenerate(ZovMakeIntVarArray(&mm, 2, vars)));
    s->addObjectiveFilter(objective);
    // The size is tested before next is called, so the search stops exactly at its second
    // solution. At a leaf f is fixed, and its minimum is its value.
    std::vector<double> found;
    while (found.size() < 2 && s->next()) found.push_back(f->getMin());
    ASSERT_EQ(found.size(), 2u);
    s->restart();
    while (s->next()) found.push_back(f->getMin());
    s->end();
    // The reference: the same order (a, then b, smallest values first) without any propagation.
    std::vector<double> expected;
    double best = ObjectiveInf;  // of the criterion, sense times the value
    bool bounded = false;        // first after the restart: at most the best
    // Round 0 stops after two solutions, like the search before its restart. Round 1 enumerates
    // from the start again but keeps the best value of round 0.
    for (int round = 0; round < 2; ++round) {
      for (std::int64_t i = 0; i <= 6 && (round == 1 || expected.size() < 2); ++i)
        for (std::int64_t j = 0; j <= 6 && (round == 1 || expected.size() < 2); ++j) {
          double c = sense * leafValue(i, j);
          // For sense 1, round 0 accepts 1.75 at (0, 0), rejects 2.5, 3.25 and 4, and accepts 0.5
          // at (0, 4). In round 1 the first value that is at most 0.5 is that same leaf, so it is
          // listed again, and no later leaf gets down to 0.
          if (bounded ? c <= best : c <= best - 0.5) {
            expected.push_back(leafValue(i, j));
            best = c;
            bounded = false;
          }
        }
      bounded = true;
    }
    EXPECT_EQ(found, expected);
    // The best leaf so far still meets the relaxed bound after the restart, so there is at least
    // one solution beyond the first two.
    EXPECT_GE(found.size(), 3u);
  }
}

// The bound constraints of an integer criterion (the variable times the sense) leave exactly the
// integers whose criterion value the bound admits: at most v, at least v, or strictly below v by
// the absolute tolerance; bounds beyond the integers a double holds exactly too.
TEST(ObjectiveBoundsTest, IntegerCriterionBoundsMatchTheirDefinition) {
  enum Kind { AtMost, AtLeast, Improving };
  struct Case {
    std::int32_t sense;
    Kind kind;
    double v, abs;
  };
  // A bound of at most 7.5 leaves x up to 7 for sense 1, but x from -7 for sense -1, since then -x
  // is what is bounded. Improving on 7 by 2.5 means at most 4.5, so x ends at 4. The huge bounds
  // must leave the whole range rather than overflow when turned into integers.
  const Case cases[] = {{1, AtMost, 7, 0},           {1, AtMost, 7.5, 0},       {1, AtMost, -3.2, 0},
                        {-1, AtMost, 7.5, 0},        {-1, AtMost, -3.2, 0},     {1, AtLeast, 7.5, 0},
                        {-1, AtLeast, -3.2, 0},      {-1, AtLeast, 4, 0},       {1, Improving, 7, 1e-9},
                        {1, Improving, 7, 2.5},      {-1, Improving, -7, 1e-9}, {-1, Improving, 7, 2.5},
                        {1, AtMost, 1e300, 0},       {1, AtLeast, -1e300, 0},   {-1, AtMost, 1e300, 0},
                        {1, Improving, 1e300, 1e-9}, {1, AtMost, 9.1e15, 0},    {-1, AtLeast, -9.1e15, 0}};
  for (const Case& c : cases) {
    ZovManagerI mm;
    // Outside edit mode the added constraint takes effect at once, so the bounds of x can be read
    // right after add.
    mm.leaveEditMode();
    TestIntVar x(&mm, -50, 50);
    ZovKSRIntExpI* criteria[] = {&x};
    auto* objective = mm.make<ZovKSRObjective>(&mm, ZovKSRObjective::Simple, c.sense, 1, criteria, nullptr, 0.0, c.abs);
    ZovKSRObjectiveValue v;
    v.initForObjective(objective);
    v[0] = c.v;
    ZovKSRConstraintI* bound = c.kind == AtMost    ? objective->makeUpperBoundConstraint(v)
                               : c.kind == AtLeast ? objective->makeLowerBoundConstraint(v)
                                                   : objective->makeImprovementConstraint(v);
    ASSERT_NE(bound, nullptr);
    // Starts as an inverted range. If no integer were admitted, lo would stay above hi and the
    // assertion below would stop the case.
    std::int64_t lo = 51, hi = -51;
    for (std::int64_t k = -50; k <= 50; ++k) {
      const long double criterion = static_cast<long double>(c.sense * k);
      const bool admitted = c.kind == AtMost    ? criterion <= c.v
                            : c.kind == AtLeast ? criterion >= c.v
                                                : criterion <= static_cast<long double>(c.v) - c.abs;
      // Each bound admits an unbroken run of integers, so its two ends describe the whole set and
      // are enough to compare with the domain of x.
      if (admitted) lo = std::min(lo, k), hi = std::max(hi, k);
    }
    SCOPED_TRACE(::testing::Message() << "sense " << c.sense << " kind " << c.kind << " v " << c.v);
    ASSERT_LE(lo, hi);
    mm.add(bound);
    EXPECT_EQ(x.getMin(), lo);
    EXPECT_EQ(x.getMax(), hi);
  }
}

// Small 0-1 knapsacks searched with an objective filter, the value (or a float image of it: half
// the value) as the criterion, maximised within the capacity or minimised over the covers of it.
// At every node the criterion's bounds and the bound vectors read the bounds of what the criterion
// stands for in minimisation form, every solution's objective value is the one of the items taken,
// each solution improves on the last and the last is the enumerated optimum.
struct KnapsackProbe {
  // The pointers are not owned. They refer to the manager, variables and objective of the running
  // test case, which fills them in before the search starts.
  ZovManagerI* m;
  std::vector<TestIntVar*> take;
  // Entry i of take, weight and value describes the same item, so the vectors must have equal
  // lengths.
  std::vector<std::int64_t> weight, value;
  std::int64_t capacity = 0;
  std::int32_t sense = 1;
  TestIntVar* total = nullptr;      // the value
  ZovKSRFloatExpI* half = nullptr;  // half the value, in the float case
  ZovKSRObjective* objective = nullptr;
  std::int64_t nodes = 0;
  std::vector<double> found;  // the objective's value at each solution, minimisation form

  // The bounds of the criterion's source, in minimisation form.
  void expectBounds() {
    double lo = half ? half->getMin() : static_cast<double>(total->getMin());
    double hi = half ? half->getMax() : static_cast<double>(total->getMax());
    if (sense == -1) {
      // The old lower bound is saved before it is overwritten, because negation swaps the ends:
      // [10, 25] becomes [-25, -10].
      const double opposite = -lo;
      lo = -hi;
      hi = opposite;
    }
    ZovKSRFloatExpI* c = objective->getCriterion(0);
    EXPECT_EQ(c->getMin(), lo);
    EXPECT_EQ(c->getMax(), hi);
    // The bound vectors are read separately from the criterion, so a disagreement between the two
    // paths shows up at the node where it arises.
    EXPECT_EQ(objective->getLowerBounds()[0], lo);
    EXPECT_EQ(objective->getUpperBounds()[0], hi);
    ++nodes;
  }
  void noteSolution() {
    std::int64_t v = 0;
    for (std::size_t i = 0; i < take.size(); ++i) v += value[i] * take[i]->getValue();
    // Taken items worth 30 in a maximising float case give -15, computed from the items alone and
    // not from total or half.
    const double expected = sense * (half ? 0.5 * static_cast<double>(v) : static_cast<double>(v));
    // A failed assertion leaves only this function: the solution is not recorded, and the calling
    // loop goes on.
    ASSERT_TRUE(objective->isFixed());
    EXPECT_EQ(objective->getCurrentValue()[0], expected);
    if (!found.empty()) {
      EXPECT_LT(expected, found.back());
    }
    found.push_back(expected);
  }
};

// The value sum's bounds (and half of them), and the capacity: at most it when maximising, at least
// it when minimising.
struct KnapsackProbeLink : ZovKSRConstraintI {
  explicit KnapsackProbeLink(KnapsackProbe* p) : ZovKSRConstraintI(p->m), p(p) {}
  void post() override {
    for (TestIntVar* x : p->take) x->whenRange(this);
  }
  void propagate() override {
    std::int64_t lo = 0, hi = 0, wlo = 0, whi = 0;
    for (std::size_t i = 0; i < p->take.size(); ++i) {
      // The lower sums count the items already taken, the upper ones also those still undecided.
      // With values 4, 9 and 2, the first taken and the last rejected, the range is 4 to 13.
      lo += p->value[i] * p->take[i]->getMin();
      hi += p->value[i] * p->take[i]->getMax();
      wlo += p->weight[i] * p->take[i]->getMin();
      whi += p->weight[i] * p->take[i]->getMax();
    }
    // When maximising, the node is dead once the taken items alone exceed the capacity; when
    // minimising, once even taking each undecided item falls short of it. Failing here makes the
    // search backtrack before the totals are narrowed.
    if (p->sense == -1 ? wlo > p->capacity : whi < p->capacity) manager_->fail();
    p->total->setRange(lo, hi);
    // Half of an integer of this size is exact in a double, so expectBounds can compare for
    // equality.
    if (p->half) p->half->setRange(0.5 * static_cast<double>(lo), 0.5 * static_cast<double>(hi));
  }
  KnapsackProbe* p;
};

// The labelling goal: it checks the bounds at the node and branches on the first undecided item.
// Its body comes after KnapsackProbeDecide because each of the two goals creates the other.
struct KnapsackProbeLabel : ZovKSRGoalI {
  explicit KnapsackProbeLabel(KnapsackProbe* p) : ZovKSRGoalI(p->m), p(p) {}
  ZovKSRGoalI* execute() override;
  KnapsackProbe* p;
};

struct KnapsackProbeDecide : ZovKSRGoalI {
  KnapsackProbeDecide(KnapsackProbe* p, TestIntVar* x, std::int64_t v) : ZovKSRGoalI(p->m), p(p), x(x), v(v) {}
  ZovKSRGoalI* execute() override {
    // The value is set before the next label goal runs, so that goal checks bounds which already
    // reflect the decision.
    x->setValue(v);
    return manager_->make<KnapsackProbeLabel>(p);
  }
  KnapsackProbe* p;
  TestIntVar* x;
  std::int64_t v;
};

ZovKSRGoalI* KnapsackProbeLabel::execute() {
  // Comes before the branching test, so leaves are checked and counted as well as inner nodes.
  p->expectBounds();
  // Taking the item is tried first, leaving it out on backtracking. When no item is undecided, the
  // null goal ends the branch as a solution.
  for (TestIntVar* x : p->take)
    if (!x->isFixed())
      return ZovOr(manager_->make<KnapsackProbeDecide>(p, x, 1), manager_->make<KnapsackProbeDecide>(p, x, 0));
  return nullptr;
}

TEST(ObjectiveReadsTest, KnapsackCriterionBoundsAndValuesMatchTheEnumeration) {
  for (unsigned seed : {1u, 7u, 42u}) {
    for (std::int32_t sense : {-1, 1}) {
      for (bool floating : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed << " sense " << sense << " float " << floating);
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> w(1, 20), v(1, 30);
        const int n = 7;
        KnapsackProbe p;
        std::int64_t weights = 0, values = 0;
        for (int i = 0; i < n; ++i) {
          p.weight.push_back(w(rng));
          p.value.push_back(v(rng));
          weights += p.weight.back();
          values += p.value.back();
        }
        // Half the total weight makes the limit bite in both directions: taking everything is too
        // heavy when maximising, and taking nothing is too light when minimising.
        p.capacity = weights / 2;
        p.sense = sense;
        // The optimum in minimisation form over every subset.
        double best = ObjectiveInf;
        // Bit i of set says whether item i is taken, so the 128 values cover the subsets of seven
        // items.
        for (std::uint32_t set = 0; set < (1u << n); ++set) {
          std::int64_t sw = 0, sv = 0;
          for (int i = 0; i < n; ++i)
            if (set & (1u << i)) sw += p.weight[i], sv += p.value[i];
          // The same limit as in KnapsackProbeLink, applied to complete choices. The empty set
          // passes when maximising and the full set when minimising, so best ends up finite.
          if (sense == -1 ? sw > p.capacity : sw < p.capacity) continue;
          best = std::min(best, sense * (floating ? 0.5 * static_cast<double>(sv) : static_cast<double>(sv)));
        }
        ZovManagerI mm;
        p.m = &mm;
        std::vector<TestIntVar> vars;
        // Reserving up front keeps the variables from being moved while the vector fills; take
        // then holds their addresses, so vars must not grow afterwards.
        vars.reserve(n);
        for (int i = 0; i < n; ++i) vars.emplace_back(&mm, 0, 1);
        for (TestIntVar& x : vars) p.take.push_back(&x);
        TestIntVar total(&mm, 0, values);
        p.total = &total;
        if (floating) p.half = ZovKSRFloatVar(&mm, 0, 0.5 * static_cast<double>(values));
        mm.add(mm.make<KnapsackProbeLink>(&p));
        ZovKSRIntExpI* ints[] = {&total};
        // In the integer case this entry is null, but the array itself is then not passed to the
        // objective.
        ZovKSRFloatExpI* floats[] = {p.half};
        p.objective = mm.make<ZovKSRObjective>(&mm, ZovKSRObjective::Simple, sense, 1, floating ? nullptr : ints,
                                               floating ? floats : nullptr, 0.0, 1e-9);
        ZovKSRSearchI* s = mm.startNewSearch(mm.make<KnapsackProbeLabel>(&p));
        s->addObjectiveFilter(p.objective);
        while (s->next()) p.noteSolution();
        s->end();
        ASSERT_FALSE(p.found.empty());
        EXPECT_EQ(p.found.back(), best);
        // The constraint fixes no items, so a first dive has to decide seven of them one by one
        // and visits eight nodes, counting the root.
        EXPECT_GT(p.nodes, n);
      }
    }
  }
}

TEST_F(ObjectiveTest, LexicographicImprovementConstraint) {
  ZovKSRIntExpI* ints[] = {&x, &y};
  auto* lex = m.make<ZovKSRObjective>(&m, ZovKSRObjective::StaticLex, 1, 2, ints, nullptr);
  m.leaveEditMode();
  // Only x can be bounded at this point: with x below 5 any y is an improvement, so y must keep
  // its full range until x is known to tie.
  m.add(lex->makeImprovementConstraint(value(lex, {5, 7})));
  EXPECT_EQ(x.getMax(), 5);
  x.setMin(5);  // then y must improve
  EXPECT_EQ(y.getMax(), 6);
  EXPECT_EQ(lex->makeImprovementConstraint(value(lex, {5, 7})) == nullptr, false);
  auto* dyn = m.make<ZovKSRObjective>(&m, ZovKSRObjective::DynamicLex, 1, 2, ints, nullptr);
  // The dynamic lexicographic kind offers neither a bound constraint nor a range goal and answers
  // null, so callers must test the result before using it.
  EXPECT_EQ(dyn->makeUpperBoundConstraint(value(dyn, {1, 1})), nullptr);
  EXPECT_EQ(dyn->makeRangeGoal(value(dyn, {1, 1}), value(dyn, {2, 2})), nullptr);
}

}  // namespace

namespace {

TEST(ObjectiveGoalsTest, InstantiationAndRangeGoals) {
  ZovManagerI m;
  ZovKSRFloatExpI* f0 = ZovKSRFloatVar(&m, 0, 1);
  ZovKSRFloatExpI* f1 = ZovKSRFloatVar(&m, -4, 4);
  ZovKSRFloatExpI* criteria[] = {f0, f1};
  auto* lex = m.make<ZovKSRObjective>(&m, ZovKSRObjective::StaticLex, 1, 2, nullptr, criteria);
  // The goal drives the criteria to their minima, 0 and then -4. The fixed state must outlast
  // solve, as the checks below read it.
  EXPECT_TRUE(m.solve(lex->makeGoal(), false));
  EXPECT_TRUE(lex->isFixed());
  EXPECT_NEAR(lex->getCurrentValue()[0], 0.0, 1e-9);
  EXPECT_NEAR(lex->getCurrentValue()[1], -4.0, 1e-9);
  ZovManagerI n;
  ZovKSRFloatExpI* g = ZovKSRFloatVar(&n, 0, 10);
  ZovKSRFloatExpI* single[] = {g};
  auto* simple = n.make<ZovKSRObjective>(&n, ZovKSRObjective::Simple, -1, 1, nullptr, single);
  ZovKSRObjectiveValue lo, hi;
  lo.initForObjective(simple);
  hi.initForObjective(simple);
  lo[0] = -7;  // minimisation form: the criterion is -g
  hi[0] = -3;
  // The range -7 to -3 on -g means 3 to 7 on g, so the lower bound of the objective sets the upper
  // bound of the variable. g is narrowed but not fixed.
  EXPECT_TRUE(n.solve(simple->makeRangeGoal(lo, hi), false));
  EXPECT_EQ(g->getMin(), 3);
  EXPECT_EQ(g->getMax(), 7);
}

}  // namespace
