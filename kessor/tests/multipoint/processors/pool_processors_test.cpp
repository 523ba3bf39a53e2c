#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "multipoint/base/multipoint_test_support.h"
#include "zovp/multipoint/evaluators/selectors.h"
#include "zovp/multipoint/processors/pool_processors.h"
#include "zovp/search/model_goals.h"

namespace {

// An operator with a default name of its own, as the evolutionary operators have.
class PoolProcModelOperator : public KivKSRPoolOperatorI {
public:
  // Keeps the pointer without copying the text, so the string must outlive the operator; the tests
  // pass literals.
  PoolProcModelOperator(KivGenAlloc* m, const char* defaultName) : KivKSRPoolOperatorI(m), defaultName_(defaultName) {}
  const char* getDefaultName() const override { return defaultName_; }

private:
  const char* defaultName_;
};

class PoolProcModelLimit : public KivSearchLimitI {
public:
  // The tests need a limit only as an object to pass and compare by address, so there is no engine
  // limit to create.
  ZovKSRSearchLimitI* extract(KivCPI*) const override { return nullptr; }
};

// Captures what display writes, so that it can be compared with the expected name exactly.
std::string poolProcModelDisplay(const KivKSRPoolProcI* p) {
  std::ostringstream os;
  p->display(os);
  return os.str();
}

// Catches only the empty-handle exception. Any other exception escapes and fails the test instead
// of being compared as a message.
std::string poolProcModelError(const std::function<void()>& f) {
  try {
    f();
  } catch (const KivKSRIIMEmptyHandleException& e) {
    return e.getMessage();
  }
  return "no error";
}

TEST(MultipointPoolProcModelTest, MakersRejectEmptyArgumentsInOrder) {
  MpEnv guard;
  KivGenAlloc* m = guard.alloc();
  KivMemoryManager mm(m);
  KivKSRPoolOperator op = new (m) PoolProcModelOperator(m, "Mutation");
  KivKSRPoolProc proc = op.getImpl()->toProcessor();
  // A valid array handle, which lets a call get past the array check and reach the selector check.
  KivKSRPoolProcArray procs(mm, 1);
  KivRandomSelectorI<KivSolution, KivKSRSolutionPool> selector(m, nullptr);
  PoolProcModelLimit limit;
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  };
  // Rows with several empty arguments pin down the order of the checks, since only the first
  // failure is reported. For the select processor it is manager, array, selector; for the limited
  // operator it is manager, operator, limit. The texts are compared whole, including the quotes
  // that some of them carry.
  const std::vector<Case> cases = {
      {"tee", [] { KivKSRTee(KivKSRSolutionPool()); }, "\"KivKSRTee(KivSolutionPool)\": using empty handle"},
      {"chain first", [&] { makeChain(KivKSRPoolProc(), proc, "c"); }, "KivPoolProc: using empty handle"},
      {"chain second", [&] { makeChain(proc, KivKSRPoolProc(), "c"); }, "KivPoolProc: using empty handle"},
      {"at least", [] { makeAtLeast(KivKSRPoolProc(), 3, nullptr); }, "KivPoolProc: using empty handle"},
      {"at-least proc", [] { makeAtLeastPoolProc(KivMemoryManager(), 3, nullptr); },
       "KivMemoryManager: using empty handle"},
      {"to processor", [] { makeOperatorToProcessor(KivKSRPoolOperator(), nullptr); },
       "KivPoolOperator: using empty handle"},
      {"select: all empty", [] { makeSelectProcessor(KivMemoryManager(), KivKSRPoolProcArray(), nullptr, nullptr); },
       "\"KivEnv\": using empty handle"},
      {"select: manager and selector empty", [&] { makeSelectProcessor(KivMemoryManager(), procs, nullptr, nullptr); },
       "\"KivEnv\": using empty handle"},
      {"select: array", [&] { makeSelectProcessor(mm, KivKSRPoolProcArray(), nullptr, nullptr); },
       "\"KivPoolProcArray\": using empty handle"},
      {"select: selector", [&] { makeSelectProcessor(mm, procs, nullptr, nullptr); },
       "\"KivSelector\": using empty handle"},
      {"and first", [&] { makeAnd(KivKSRPoolOperator(), op); }, "KivPoolOperator: using empty handle"},
      {"and second", [&] { makeAnd(op, KivKSRPoolOperator()); }, "KivPoolOperator: using empty handle"},
      {"limited: all empty", [] { makeLimited(KivMemoryManager(), KivKSRPoolOperator(), nullptr, nullptr); },
       "KivMemoryManager: using empty handle"},
      {"limited: operator", [&] { makeLimited(mm, KivKSRPoolOperator(), nullptr, nullptr); },
       "KivPoolOperator: using empty handle"},
      {"limited: limit", [&] { makeLimited(mm, op, nullptr, nullptr); }, "KivSearchLimit: using empty handle"},
      {"goal", [] { makeGoalAsOperator(nullptr); }, "KivGoal: using empty handle"},
      {"factory", [] { makePoolOperatorFactory(KivMemoryManager()); }, "KivMemoryManager: using empty handle"},
      {"select solutions", [] { makeSelectSolutions(KivMemoryManager(), nullptr, nullptr); },
       "KivMemoryManager: using empty handle"},
  };
  for (const Case& c : cases) EXPECT_EQ(poolProcModelError(c.call), c.message) << c.what;
  (void)limit;
}

TEST(MultipointPoolProcModelTest, DefaultNamesAndDisplay) {
  MpEnv guard;
  KivGenAlloc* m = guard.alloc();
  KivMemoryManager mm(m);
  KivKSRSolutionPool pool(m, "population");
  KivKSRPoolOperator cross = new (m) PoolProcModelOperator(m, "Crossover");
  KivKSRPoolOperator goalOp = makeGoalAsOperator(KivKSRGoalTrue(guard.env.getImpl()));
  KivKSRPoolOperator plain = new (m) PoolProcModelOperator(m, "Mutation");
  PoolProcModelLimit limit;
  KivRandomSelectorI<KivSolution, KivKSRSolutionPool> selector(m, nullptr);
  KivKSRPoolProcArray procs(mm, 0);
  // Holds raw implementation pointers, several taken from temporary handles, so the table relies
  // on the objects outliving those handles.
  struct Case {
    const char* what;
    const KivKSRPoolProcI* proc;
    const char* defaultName;
  };
  KivKSRPoolProc tee = KivKSRTee(pool);
  // The select-solutions row is picked out by its position further down, so a row inserted before
  // it shifts that index.
  const std::vector<Case> procCases = {
      {"tee", tee.getImpl(), "KivKSRSolutionTeePoolProc"},
      {"chain", makeChain(tee, tee, nullptr).getImpl(), "KivKSRChainPoolProc"},
      {"at least", makeAtLeastPoolProc(mm, 2, nullptr).getImpl(), "KivKSRAtLeastPoolProc"},
      {"select processor", makeSelectProcessor(mm, procs, &selector, nullptr).getImpl(), "KivSelectProcessor"},
      {"select solutions", makeSelectSolutions(mm, &selector, nullptr).getImpl(), "KivPoolProc"},
      {"operator", makeOperatorToProcessor(cross, nullptr).getImpl(), "Crossover"},
  };
  for (const Case& c : procCases) {
    EXPECT_STREQ(c.proc->getDefaultName(), c.defaultName) << c.what;
    // None of these processors was given a name, so display falls back to the default one.
    EXPECT_EQ(poolProcModelDisplay(c.proc), c.defaultName) << c.what;
    // A new processor starts with an iteration limit of -1, whichever maker built it.
    EXPECT_EQ(c.proc->iterationLimit, -1) << c.what;
  }
  // Every processor answers to the processor's type but the select-solutions one.
  EXPECT_STREQ(tee.getImpl()->getClassName(), "KivKSRPoolProcI");
  // Index 4 is the "select solutions" row of the table above.
  const KivKSRPoolProcI* selectSolutions = procCases[4].proc;
  EXPECT_STREQ(selectSolutions->getClassName(), "KivKSRSelectSolutionsI");
  EXPECT_NE(selectSolutions->getTypeInfo(), tee.getImpl()->getTypeInfo());
  // Its type is distinct, but isType still accepts it as a processor, so code that tests for the
  // general type keeps working.
  EXPECT_TRUE(selectSolutions->isType(KivKSRPoolProcI::GetTypeInfo()));

  struct OpCase {
    const char* what;
    KivKSRPoolOperator op;
    const char* defaultName;
  };
  // A goal turned into an operator gives way in a conjunction: paired with a crossover, on either
  // side, the result reports "Crossover". Two goals report the goal's default name, and two real
  // operators fall back to the conjunction's own. A limited operator reports the name of the
  // operator it wraps.
  const std::vector<OpCase> opCases = {
      {"goal", goalOp, "KivGoalToOperator"},
      {"goal and crossover", makeAnd(goalOp, cross), "Crossover"},
      {"crossover and goal", makeAnd(cross, goalOp), "Crossover"},
      {"goal and goal", makeAnd(goalOp, goalOp), "KivGoalToOperator"},
      {"two operators", makeAnd(cross, plain), "KivKSRAndPoolOperator"},
      {"limited", makeLimited(mm, plain, &limit, nullptr), "Mutation"},
  };
  for (const OpCase& c : opCases) {
    EXPECT_STREQ(c.op.getImpl()->getDefaultName(), c.defaultName) << c.what;
    EXPECT_STREQ(c.op.getImpl()->getClassName(), "KivKSRPoolOperatorI") << c.what;
    // These makers leave the prototype null; in the tests here it is the factory that fills it in.
    EXPECT_EQ(c.op.getImpl()->prototype, nullptr) << c.what;
  }

  // A processor without a default name displays the class name; a name wins over both.
  KivKSRPoolProcI bare(m);
  EXPECT_EQ(poolProcModelDisplay(&bare), "KivKSRPoolProcI");
  KivKSRPoolProc named = makeChain(tee, tee, "pipeline");
  EXPECT_EQ(poolProcModelDisplay(named.getImpl()), "pipeline");
}

TEST(MultipointPoolProcModelTest, AtLeastAndToProcessorKeepTheNames) {
  MpEnv guard;
  KivGenAlloc* m = guard.alloc();
  // Kept as a raw pointer so that the processor can be shown to refer to this very operator.
  auto* op = new (m) PoolProcModelOperator(m, "Mutation");
  op->setName("mutate");
  KivKSRPoolProc proc = op->toProcessor();
  EXPECT_STREQ(proc.getImpl()->getName(), "mutate");
  // The cast is unchecked and relies on toProcessor returning this kind of processor; the same
  // holds for the casts to the chain and its second part below.
  auto* toProc = static_cast<KivKSROperatorToProcessorI*>(proc.getImpl());
  EXPECT_EQ(toProc->op, op);
  // Widening does not alter the processor. It builds a chain whose first part is the processor
  // itself and whose second part is an at-least step of width 3.
  KivKSRPoolProc wide = proc.getImpl()->atLeast(3);
  auto* chain = static_cast<KivKSRChainPoolProcI*>(wide.getImpl());
  EXPECT_STREQ(chain->getDefaultName(), "KivKSRChainPoolProc");
  EXPECT_STREQ(chain->getName(), "mutate");
  EXPECT_EQ(chain->first, proc.getImpl());
  auto* width = static_cast<KivKSRAtLeastPoolProcI*>(chain->second);
  EXPECT_EQ(width->width, 3);
  // The name goes to the chain as a whole, and the added at-least step stays unnamed.
  EXPECT_EQ(width->getName(), nullptr);
  EXPECT_EQ(width->getMemoryManagerImpl(), m);
  // An unnamed processor gives an unnamed chain.
  KivKSRPoolProc plain = makeAtLeast(makeAtLeastPoolProc(KivMemoryManager(m), 0, nullptr), 1, nullptr);
  EXPECT_EQ(plain.getImpl()->getName(), nullptr);
  // The limited operator takes the operator's name when given none.
  PoolProcModelLimit limit;
  EXPECT_STREQ(makeLimited(KivMemoryManager(m), op, &limit, nullptr).getImpl()->getName(), "mutate");
  EXPECT_STREQ(makeLimited(KivMemoryManager(m), op, &limit, "short").getImpl()->getName(), "short");
}

TEST(MultipointPoolProcModelTest, FactoryWrapsEveryOperator) {
  MpEnv guard;
  KivGenAlloc* m = guard.alloc();
  KivMemoryManager mm(m);
  auto* op = new (m) PoolProcModelOperator(m, "Crossover");
  auto* prefix = new (m) PoolProcModelOperator(m, "Improve");
  auto* suffix = new (m) PoolProcModelOperator(m, "Complete");
  KivSolution prototype(guard.env);
  PoolProcModelLimit limit;
  // The expected nesting: which operator sits on which side of the outer conjunction, once a limit
  // has been taken off.
  enum Shape { GoalFirst, PrefixOnly, SuffixOnly, Both };
  struct Case {
    bool prefix, suffix, limit, proto;
    const char* name;
    Shape shape;
  };
  const std::vector<Case> cases = {
      {false, false, false, false, nullptr, GoalFirst},
      {false, false, true, true, "wrapped", GoalFirst},
      {true, false, false, false, nullptr, PrefixOnly},
      {false, true, false, true, nullptr, SuffixOnly},
      {true, true, false, false, "x", Both},
      {true, true, true, true, nullptr, Both},
  };
  for (const Case& c : cases) {
    // Each case gets a new factory, so fields set by one row cannot carry over into the next.
    KivKSRPoolOperatorFactoryI* factory = makePoolOperatorFactory(mm);
    if (c.prefix) factory->prefix = prefix;
    if (c.suffix) factory->suffix = suffix;
    if (c.limit) factory->searchLimit = &limit;
    if (c.proto) factory->prototype = prototype.getImpl();
    KivKSRPoolOperatorI* made = factory->make(op, c.name).getImpl();
    // Even a factory with no fields set returns a wrapper and not the operator itself.
    ASSERT_NE(made, op);
    // With a null name the result must be null too, which holds because op has no name yet. Naming
    // op before this loop would break these rows.
    EXPECT_STREQ(made->getName(), c.name);
    // The prototype belongs on the outermost operator, the one the caller receives.
    EXPECT_EQ(made->prototype, c.proto ? prototype.getImpl() : nullptr);
    KivKSRPoolOperatorI* inner = made;
    // The limit is the outermost layer. The operator inside it must carry neither prototype nor
    // name, which shows that both were put on the wrapper alone.
    if (c.limit) {
      auto* limited = dynamic_cast<KivKSRLimitedPoolOperatorI*>(made);
      ASSERT_NE(limited, nullptr);
      EXPECT_EQ(limited->searchLimit, &limit);
      inner = limited->op;
      EXPECT_EQ(inner->prototype, nullptr);
      EXPECT_EQ(inner->getName(), nullptr);
    }
    auto* outer = dynamic_cast<KivKSRAndPoolOperatorI*>(inner);
    ASSERT_NE(outer, nullptr);
    switch (c.shape) {
      // With neither prefix nor suffix, a goal takes the first place. It does not affect the
      // default name, so the result still reports "Crossover".
      case GoalFirst:
        EXPECT_NE(dynamic_cast<KivKSRGoalAsPoolOperatorI*>(outer->first), nullptr);
        EXPECT_EQ(outer->second, op);
        EXPECT_STREQ(made->getDefaultName(), "Crossover");
        break;
      case PrefixOnly:
        EXPECT_EQ(outer->first, prefix);
        EXPECT_EQ(outer->second, op);
        break;
      case SuffixOnly:
        EXPECT_EQ(outer->first, op);
        EXPECT_EQ(outer->second, suffix);
        break;
      // The conjunction nests to the left: prefix and operator are joined first, and the suffix is
      // added around them.
      case Both: {
        EXPECT_EQ(outer->second, suffix);
        auto* left = dynamic_cast<KivKSRAndPoolOperatorI*>(outer->first);
        ASSERT_NE(left, nullptr);
        EXPECT_EQ(left->first, prefix);
        EXPECT_EQ(left->second, op);
        break;
      }
    }
    // A copy has the same four fields.
    KivKSRPoolOperatorFactoryI* copy = factory->copy(m);
    EXPECT_EQ(copy->prefix, factory->prefix);
    EXPECT_EQ(copy->suffix, factory->suffix);
    EXPECT_EQ(copy->searchLimit, factory->searchLimit);
    EXPECT_EQ(copy->prototype, factory->prototype);
  }
  // Without a name the made operator takes the given operator's.
  op->setName("cross");
  EXPECT_STREQ(makePoolOperatorFactory(mm)->make(op, nullptr).getImpl()->getName(), "cross");
}

}  // namespace

// A random selector of processors built without a visitor walks the start-up default visitor (one
// static instance without a memory manager): every processor of the array is drawn, nothing else,
// and an empty array or an empty handle selects nothing.
TEST(MultipointPoolProcModelTest, ARandomSelectorOfProcessorsWithoutAVisitorUsesTheDefaultOne) {
  MpEnv guard;
  KivGenAlloc* m = guard.alloc();
  KivMemoryManager mm(m);
  KivRandomSelectorI<KivKSRPoolProc, KivKSRPoolProcArray> selector(m, nullptr);
  // Compares addresses, so it proves that the shared instance is used and not another visitor of
  // the same kind.
  ASSERT_EQ(selector.getVisitor(), getDefaultPoolProcArrayVisitor());
  EXPECT_EQ(getDefaultPoolProcArrayVisitor()->getMemoryManagerImpl(), nullptr);
  // Cloning returns the shared instance itself even when an allocator is offered.
  EXPECT_EQ(getDefaultPoolProcArrayVisitor()->makeClone(m), getDefaultPoolProcArrayVisitor());
  KivKSRPoolProcArray procs(mm, 0);
  std::vector<KivKSRPoolProcI*> made;
  // The widths differ, but the draws are told apart by the pointers kept in made, in the same
  // order as the array.
  for (int width : {1, 2, 3}) {
    made.push_back(makeAtLeastPoolProc(mm, width, nullptr).getImpl());
    procs.add(KivKSRPoolProc(made.back()));
  }
  std::vector<int> drawn(made.size(), 0);
  // If each of the three is equally likely, one given processor is missed by all 300 draws with a
  // chance of (2/3)^300, about 10^-53, so a zero count points to a real error.
  for (int i = 0; i < 300; ++i) {
    KivKSRPoolProc chosen;
    ASSERT_TRUE(selector.select(chosen, procs, nullptr, nullptr));
    const auto at = std::find(made.begin(), made.end(), chosen.getImpl());
    // Has to stop the test: for an unknown processor the index computed next would be 3, past the
    // end of drawn.
    ASSERT_NE(at, made.end()) << "draw " << i << " chose a processor outside the array";
    ++drawn[static_cast<std::size_t>(at - made.begin())];
  }
  for (std::size_t i = 0; i < drawn.size(); ++i) EXPECT_GT(drawn[i], 0) << "processor " << i << " never drawn";
  // Starts out with a known processor, so the final check can tell that a failed selection leaves
  // the output argument as it was.
  KivKSRPoolProc untouched(made.front());
  // An array without elements and a handle without an array are separate cases, and both must
  // return false instead of throwing.
  EXPECT_FALSE(selector.select(untouched, KivKSRPoolProcArray(mm, 0), nullptr, nullptr));
  EXPECT_FALSE(selector.select(untouched, KivKSRPoolProcArray(), nullptr, nullptr));
  EXPECT_EQ(untouched.getImpl(), made.front());
}
