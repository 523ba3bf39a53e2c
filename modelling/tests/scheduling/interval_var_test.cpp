// Tests of interval variables: defaults and display, bound and status changes with their kinds,
// intensity functions, the earliest placement, copies and the scheduling global extractable.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scheduling/sched_exceptions.h"
#include "kiv/scheduling/segmented_function.h"
#include "sched_test_support.h"

using namespace sched_test;

namespace {

// Drives interval variables through their setters and checks the resulting bounds, displays,
// change notices and earliest placement. The fixture builds step functions that serve as
// intensity, keeps them in a list and deletes those still listed when a test is over. The earliest
// end comes from the start minimum, the size minimum and the intensity, where a value equal to the
// granularity means full speed. Intervals register as users of their function, so several tests
// change, replace or delete a function and then look at which intervals heard of it.
constexpr double IntervalVarInf = std::numeric_limits<double>::infinity();
// The decimal text of KivIntervalMax, as displays print it for an upper bound that was not set.
const std::string Max = "4503599627370494";
const std::string Min = "-4503599627370494";

class IntervalVarTest : public SchedTest {
protected:
  ~IntervalVarTest() override {
    // A test that deletes a function itself must first erase it from this list, or it would be
    // deleted twice.
    for (KivSegmentedFunctionI* f : functions) delete f;
  }
  KivIntervalVarI* interval(const char* name = nullptr) { return KivIntervalVar(env, name).getImpl(); }
  // v holds one value more than x: v[0] applies before the first step and v[i] from x[i - 1] on.
  // With x = {12} and v = {100, 50} the value is 100 until 12 and 50 from there.
  KivSegmentedFunctionI* steps(std::vector<double> x, std::vector<double> v, double xmin = -IntervalVarInf,
                               double xmax = IntervalVarInf) {
    KivSegmentedFunctionI* f = KivSegmentedFunctionI::Make(impl(), xmin, xmax, 0, "F");
    KivNumArray xs(env, 0), vs(env, 0);
    for (double d : x) xs.add(d);
    for (double d : v) vs.add(d);
    f->setSteps(xs, vs);
    functions.push_back(f);
    return f;
  }
  std::vector<KivSegmentedFunctionI*> functions;
};

TEST_F(IntervalVarTest, DisplayOfStatusesAndBounds) {
  KivIntervalVarI* a = interval("a");
  // The parts are the status, the start range, the size range in parentheses, the length range and
  // the end range.
  EXPECT_EQ(displayed(a), "a[1: 0.." + Max + " -- (0.." + Max + ")0.." + Max + " --> " + Min + ".." + Max + "]");
  KivIntervalVarI* unnamed = interval();
  // A range with equal limits is shown as one number, here "(5)".
  unnamed->setSizeRange(5, 5);
  EXPECT_EQ(displayed(unnamed), "KivIntervalVar(" + std::to_string(unnamed->getId()) + ")[1: 0.." + Max + " -- (5)0.." +
                                    Max + " --> " + Min + ".." + Max + "]");
  a->setOptional();
  // The two arguments are the earliest start and the latest end, so the display changes in the
  // first and the last number while the start maximum and end minimum keep their defaults.
  a->setStartEndRange(3, 3);
  EXPECT_EQ(displayed(a), "a[0..1: 3.." + Max + " -- (0.." + Max + ")0.." + Max + " --> " + Min + "..3]");
  // An absent interval shows its status alone, although its bounds were set before.
  a->setStatusWord(KivIntervalVarI::Absent);
  EXPECT_EQ(displayed(a), "a[0]");
}

TEST_F(IntervalVarTest, ChangesAreAnnouncedWithTheirKinds) {
  KivIntervalVarI* a = interval("a");
  // Drops whatever was recorded so far, so that the list matches the steps one to one.
  kinds.clear();
  struct Step {
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*apply)(KivIntervalVarI*);
    int kind;
  } steps[] = {
      {[](KivIntervalVarI* i) { i->setBoundMin(KivIntervalVarI::SizeMin, 3); }, 0},
      {[](KivIntervalVarI* i) { i->setBoundMin(KivIntervalVarI::SizeMin, 3); }, 2},
      {[](KivIntervalVarI* i) { i->setBoundMin(KivIntervalVarI::SizeMin, 1); }, 2},
      {[](KivIntervalVarI* i) { i->setBoundMax(KivIntervalVarI::EndMax, 50); }, 0},
      {[](KivIntervalVarI* i) { i->setBoundMax(KivIntervalVarI::EndMax, 60); }, 2},
      {[](KivIntervalVarI* i) { i->setOptional(); }, 2},
      {[](KivIntervalVarI* i) { i->setPresent(); }, 0},
      {[](KivIntervalVarI* i) {
         // Writing the status word directly adds no notice, so this step records a single one,
         // from setPresent(). Coming from absent it is kind 2, unlike the step before, which came
         // from optional.
         i->setStatusWord(KivIntervalVarI::Absent);
         i->setPresent();
       },
       2},
  };
  std::vector<int> expected;
  for (const Step& s : steps) {
    s.apply(a);
    expected.push_back(s.kind);
  }
  EXPECT_EQ(kinds, expected);
  EXPECT_EQ(a->getBoundA(0), 0);
  EXPECT_EQ(a->getSizeMin(), 1);
  EXPECT_EQ(a->getEndMax(), 60);
  EXPECT_EQ(a->getSizeMax(), KivIntervalMax);
  EXPECT_TRUE(a->isDeclaredPresent());
}

TEST_F(IntervalVarTest, DefaultsOfTheMissingTables) {
  KivIntervalVarI* a = interval();
  // No table of these bounds exists until one is set, and the getters answer with defaults
  // meanwhile.
  EXPECT_FALSE(a->hasBoundsA());
  struct Case {
    KivInt value, expected;
  } cases[] = {{a->getStartMin(), 0},
               {a->getStartMax(), KivIntervalMax},
               {a->getEndMin(), KivIntervalMin},
               {a->getEndMax(), KivIntervalMax},
               {a->getSizeMin(), 0},
               {a->getSizeMax(), KivIntervalMax},
               {a->getLengthMin(), 0},
               {a->getLengthMax(), KivIntervalMax},
               {a->getBoundA(1), KivIntervalMin}};
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected);
}

TEST_F(IntervalVarTest, EarliestEndThroughIntensity) {
  // Each case starts at 10 with 4 units of work. At 50% throughout they take 8, giving 18. With
  // the step at 12, two units are done by then and the other two take 4, giving 16. With a gap
  // from 11 to 13, one unit is done before it and three after it, also giving 16.
  struct Case {
    std::vector<double> x, v;
    KivInt expected;
  } cases[] = {{{}, {50}, 18}, {{12}, {100, 50}, 16}, {{}, {100}, 14}, {{11, 13}, {100, 0, 100}, 16}};
  for (const Case& c : cases) {
    KivIntervalVarI* a = interval();
    a->setBoundMin(KivIntervalVarI::StartMin, 10);
    a->setBoundMin(KivIntervalVarI::SizeMin, 4);
    // Without an intensity the work runs at full speed, so the end is 10 + 4.
    EXPECT_EQ(a->getObsoleteEndInternal(), 14);
    a->setIntensity(steps(c.x, c.v), 100);
    EXPECT_EQ(a->getObsoleteEndInternal(), c.expected);
    EXPECT_EQ(a->computeEarliestEnd(), c.expected);
    EXPECT_EQ(a->getEarliestLength(), c.expected - 10);
  }
}

TEST_F(IntervalVarTest, IntervalThatCannotFit) {
  KivIntervalVarI* a = interval();
  // Start at 10 or later and end by 13 leave room for 3, but the size is 4.
  a->setStartEndRange(10, 13);
  a->setSizeRange(4, 4);
  EXPECT_TRUE(a->cannotFit());
  EXPECT_FALSE(a->isPresent());
  // An interval that must be present but cannot fit answers 0 to these queries, not its stored
  // bounds of 10 and 4.
  EXPECT_EQ(a->getStartMinIfPresent(), 0);
  EXPECT_EQ(a->getSizeMinIfPresent(), 0);
  EXPECT_EQ(a->computeEarliestEnd(), 0);
  a->setOptional();
  // The same bounds are no contradiction for an optional interval, which may be left out, and the
  // stored start minimum is reported again.
  EXPECT_FALSE(a->cannotFit());
  EXPECT_EQ(a->getStartMinIfPresent(), 10);
}

TEST_F(IntervalVarTest, EarliestEndErrors) {
  KivIntervalVarI* a = interval("a");
  // An interval variable is accepted as the intensity expression when it is set. The error comes
  // when the end is computed.
  a->setIntensityExpr(interval("notAFunction"), 100);
  EXPECT_THROW_TEXT(a->getObsoleteEndInternal(), KivObsoleteIntervalVarException,
                    ("Cannot access values of obsolete variable: " + displayed(a)).c_str());
  KivIntervalVarI* b = interval("b");
  b->setBoundMin(KivIntervalVarI::StartMin, 10);
  // The function is defined from 20 to 100, but the interval may start at 10, so reading the
  // intensity there fails.
  b->setIntensity(steps({}, {100}, 20, 100), 100);
  EXPECT_THROW_TEXT(b->getObsoleteEndInternal(), KivParameterI::Exception,
                    "Cannot create cursor out of function definition interval");
  // The expression takes precedence over the function.
  KivNumArray xs(env, 0), vs(env, 1);
  // No steps and one value give 50% everywhere.
  vs[0] = 50;
  auto* half = new (impl()) KivAdvPiecewiseFunctionI(impl(), xs, vs);
  b->setIntensityExpr(half, 100);
  b->setBoundMin(KivIntervalVarI::SizeMin, 4);
  // Four units at 50% take 8, so the end is 10 + 8. Had the function been read, its domain
  // starting at 20 would have raised the error above again.
  EXPECT_EQ(b->getObsoleteEndInternal(), 18);
  EXPECT_TRUE(b->hasIntensityExpr());
}

TEST_F(IntervalVarTest, IntensityUsersAndCopies) {
  KivIntervalVarI* a = interval("a");
  KivSegmentedFunctionI* f = steps({}, {100});
  kinds.clear();
  a->setIntensity(f, 100);
  a->setIntensity(f, 100);  // nothing changes
  a->setIntensity(f, 50);
  // The first call is announced with 0, the repeated one not at all, and the change of granularity
  // alone with 2.
  EXPECT_EQ(kinds, (std::vector<int>{0, 2}));
  // The clone becomes a second user of f, with the same granularity but without the name.
  auto* copy = static_cast<KivIntervalVarI*>(a->makeClone(impl()));
  EXPECT_EQ(copy->getIntensity(), f);
  EXPECT_EQ(copy->getGranularity(), 50);
  EXPECT_EQ(copy->getName(), nullptr);
  kinds.clear();
  f->addValueAndNotify(0, 10, 5, 0);
  EXPECT_EQ(kinds, (std::vector<int>{2, 2}));  // both users
  // A replaced function no longer reaches the interval.
  KivSegmentedFunctionI* g = steps({}, {50});
  copy->setIntensity(g, 50);
  // Replacing the function may itself be announced, so the list is emptied before f changes.
  kinds.clear();
  f->addValueAndNotify(0, 10, 5, 0);
  EXPECT_EQ(kinds.size(), 1u);
  // A destroyed function is forgotten.
  functions.erase(std::find(functions.begin(), functions.end(), f));
  kinds.clear();
  delete f;
  EXPECT_EQ(a->getIntensity(), nullptr);
  // Losing the function clears the pointer but leaves the granularity at its last value.
  EXPECT_EQ(a->getGranularity(), 50);
  EXPECT_EQ(kinds, std::vector<int>{2});
  copy->end();  // withdraws from g
  kinds.clear();
  g->notifyUsers();
  EXPECT_TRUE(kinds.empty());
}

TEST_F(IntervalVarTest, CopyIntoAnotherEnvironment) {
  KivIntervalVarI* a = interval("a");
  a->setOptional();
  a->setStartEndRange(2, 40);
  a->setSizeRange(3, 7);
  KivEnv other;
  auto* copy = static_cast<KivIntervalVarI*>(other.getImpl()->getCopy(a));
  EXPECT_EQ(copy->getEnv(), other.getImpl());
  // Copies carry no name, and an unnamed interval would show its id, so the name is added before
  // the displays are compared.
  copy->storeName("a");
  EXPECT_EQ(displayed(copy), displayed(a));
  EXPECT_NE(KivSchedGlobalExtractableI::Get(other.getImpl()), nullptr);
  other.end();
  EXPECT_EQ(a->getEndMax(), 40);
}

// A copy in another environment uses the same intensity function and leaves it when that
// environment ends: the function's later changes and its destruction reach the original alone.
TEST_F(IntervalVarTest, CopyLeavesTheIntensityFunctionWithItsEnvironment) {
  KivIntervalVarI* a = interval("a");
  a->setSizeRange(6, 6);
  // 100% until 4, then 50%: six units of work end at 4 + 2 / 0.5 = 8.
  KivSegmentedFunctionI* f = steps({4}, {100, 50});
  a->setIntensity(f, 100);
  // The first pass leaves f attached until the other environment ends, and the second detaches the
  // copy beforehand. Both must leave the same single user.
  for (bool withIntensity : {true, false}) {
    SCOPED_TRACE(withIntensity);
    KivEnv other;
    auto* copy = static_cast<KivIntervalVarI*>(other.getImpl()->getCopy(a));
    ASSERT_EQ(copy->getIntensity(), f);
    EXPECT_EQ(copy->computeEarliestEnd(), 8);
    // A copy that replaces the function by another leaves f at once.
    if (!withIntensity) copy->setIntensity(steps({}, {100}), 100);
    other.end();
    // The original alone is left among the function's users.
    KivInt users = 0;
    for (KivParameterUserLink* link = f->getUsers(); link != nullptr; link = link->next) {
      // The cast gives the address of the user part of a, which is the type that the links store.
      EXPECT_EQ(link->user, static_cast<KivParameterUser*>(a));
      ++users;
    }
    EXPECT_EQ(users, 1);
    kinds.clear();
    // No work until 2: two units by 4, the other four at 50% end at 4 + 8 = 12.
    f->addValueAndNotify(0, 2, -100, 0);
    EXPECT_EQ(kinds, std::vector<int>{2});
    EXPECT_EQ(a->computeEarliestEnd(), 12);
    // Adding the 100 back restores the function, so the second pass starts from the same values as
    // the first.
    f->addValueAndNotify(0, 2, 100, 0);
    EXPECT_EQ(a->computeEarliestEnd(), 8);
  }
  functions.erase(std::find(functions.begin(), functions.end(), f));
  kinds.clear();
  delete f;
  EXPECT_EQ(kinds, std::vector<int>{2});
  EXPECT_EQ(a->getIntensity(), nullptr);
}

TEST_F(IntervalVarTest, GlobalExtractableAndHooks) {
  KivIntervalVarI* a = interval();
  KivSchedGlobalExtractableI* global = KivSchedGlobalExtractableI::Get(impl());
  ASSERT_NE(global, nullptr);
  interval();
  // A further interval in the same environment finds the existing global object and does not
  // replace it.
  EXPECT_EQ(KivSchedGlobalExtractableI::Get(impl()), global);
  EXPECT_THROW(a->extractHook(nullptr, nullptr), KivAlgorithm::ExtractFailure);
  EXPECT_THROW(a->removeHook(nullptr, nullptr), KivAlgorithm::RemoveFailure);
  EXPECT_THROW(a->removeHook2(nullptr, nullptr), KivAlgorithm::RemoveFailure);
  EXPECT_TRUE(a->isIntervalVar());
  EXPECT_STREQ(a->getClassName(), "KivIntervalVarI");
  EXPECT_TRUE(a->isType(KivIntervalExprI::GetTypeInfo()));
}

}  // namespace
