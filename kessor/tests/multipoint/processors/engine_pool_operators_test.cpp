/*
 * Tests the engine's pool operators and processors from inside running searches. A test wraps a
 * C++ function in a goal and solves it, since the engine objects are made through the solver's
 * manager; what the function finds is copied to plain variables and checked after the search. The
 * tests go from single composite operators over empty arguments and the translation of model
 * operators to processors that save solutions, and end with a network that solves a real model.
 * Goals and operators hold their functions by address, so these must outlive the search.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../../modelling_runs.h"
#include "kiv/all_diff.h"
#include "multipoint/base/multipoint_test_support.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/multipoint/processors/engine_pool_operators.h"
#include "zovp/search/model_goals.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_var.h"

namespace {

// A goal running a test function (held by address: engine goals are never destroyed one by one).
class EngineOpsTestGoal final : public ZovKSRGoalI {
public:
  EngineOpsTestGoal(ZovManagerI* m, std::function<ZovKSRGoalI*()>* body) : ZovKSRGoalI(m), body_(body) {}
  ZovKSRGoalI* execute() override { return (*body_)(); }

private:
  std::function<ZovKSRGoalI*()>* body_;
};

// Runs the function as a goal of one search of the solver; the operators it makes live in it.
bool engineOpsTestSolve(ZovManagerI* m, std::function<ZovKSRGoalI*()> body) {
  // The search runs to its end inside this call, so the address of the parameter stays valid as
  // long as the goal can run.
  return m->solve(m->make<EngineOpsTestGoal>(m, &body), false);
}

// An operator of the tests: its name, needed parents, prototype and goal are given.
class EngineOpsTestOperator : public ZovKSRPoolOperatorI {
public:
  EngineOpsTestOperator(KivCPI* solver, const char* className, std::int64_t need, KivSolutionI* prototype,
                        std::function<ZovKSRGoalI*(EngineOpsTestOperator*)>* body = nullptr)
      : ZovKSRPoolOperatorI(solver, nullptr), className_(className), need_(need), prototype_(prototype), body_(body) {}
  // Without a given name the operator shows the default of its base class.
  const char* getName() const override { return className_ ? className_ : ZovKSRPoolOperatorI::getName(); }
  KivSolutionI* getPrototype() const override { return prototype_; }
  // The number asked for is ignored; a test operator needs the same count of parents whatever it
  // is asked.
  std::int64_t getRequiredInput(std::int64_t) const override { return need_; }
  ZovKSRGoalI* operate() override { return body_ ? (*body_)(this) : nullptr; }
  // Copies the pointers in pool order at the moment of the call, so a test can compare them after
  // the search is over.
  std::vector<void*> parents() const {
    std::vector<void*> out;
    for (std::int64_t i = 0; i < getInputPool()->getSize(); ++i) out.push_back(getInputPool()->get(i));
    return out;
  }

private:
  const char* className_;
  std::int64_t need_;
  KivSolutionI* prototype_;
  std::function<ZovKSRGoalI*(EngineOpsTestOperator*)>* body_;
};

// The members are initialised in the order they are declared, and each relies on an earlier one:
// cp on guard, solver on cp, m on solver. Keep that order when adding fields.
struct EngineOpsSetup {
  MpEnv guard;
  KivCP cp{guard.env};
  KivCPI* solver = cp.getImpl();
  ZovManagerI* m = solver->getManager();
  KivSolutionI* p1 = new (guard.alloc()) KivSolutionI(guard.alloc());
  KivSolutionI* p2 = new (guard.alloc()) KivSolutionI(guard.alloc());
  // The body runs before the members are destroyed, so the allocator of guard still exists when
  // the two solutions are deleted.
  ~EngineOpsSetup() {
    delete p1;
    delete p2;
    cp.end();
  }
};

// Name, prototype and parents needed of and-operators, for every pairing of a goal operator, a
// crossover (2 parents, its own prototype) and a mutation (1 parent, a prototype given in its field).
TEST(MultipointEnginePoolOperatorsTest, AndOperatorNamePrototypeAndInput) {
  EngineOpsSetup s;
  struct Case {
    char first, second;
    const char* name;
    int prototype;  // 0 none, 1 the crossover's, 2 the mutation's
    std::int64_t need;
  };
  // The rules behind the table: the second operand's prototype wins if it has one, else the
  // first's is used. The need is the larger of the two, not the sum, as both see the same parents:
  // crossover and mutation need 2, not 3. A goal operator yields its name to the other operand,
  // and two operands with names of their own give the general name.
  const Case cases[] = {{'g', 'c', "Cross", 1, 2},
                        {'c', 'g', "Cross", 1, 2},
                        {'c', 'm', "ZovAndPoolOperator", 2, 2},
                        {'m', 'c', "ZovAndPoolOperator", 1, 2},
                        {'g', 'g', "ZovGoalToOperator", 0, 0},
                        {'m', 'g', "Mutate", 2, 1}};
  int checked = 0;
  EXPECT_TRUE(engineOpsTestSolve(s.m, [&]() -> ZovKSRGoalI* {
    auto make = [&](char kind) -> ZovKSRPoolOperatorI* {
      if (kind == 'g') return ZovMakeGoalAsPoolOperator(ZovGoalTrue(s.m), nullptr);
      if (kind == 'c') return s.m->make<EngineOpsTestOperator>(s.solver, "Cross", 2, s.p1);
      ZovKSRPoolOperatorI* mutate = s.m->make<EngineOpsTestOperator>(s.solver, "Mutate", 1, nullptr);
      // Sets the field of the base class, while getPrototype of this test class still returns the
      // null given to its constructor. The expected p2 thus shows that the and-operator looks at
      // the field too.
      mutate->setPrototype(s.p2);
      return mutate;
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(1, c.first) + c.second);
      ZovKSRPoolOperatorI* op = ZovMakeAndPoolOperator(make(c.first), make(c.second), nullptr);
      EXPECT_STREQ(op->getName(), c.name);
      // No own name was passed to the maker, and getName above is derived from the operands.
      EXPECT_EQ(op->getOwnName(), nullptr);
      KivSolutionI* const expected[] = {nullptr, s.p1, s.p2};
      EXPECT_EQ(op->getPrototype(), expected[c.prototype]);
      EXPECT_EQ(op->getRequiredInput(-1), c.need);
      // The operator processor asks its input for the operator's parents.
      ZovKSRPoolProcI* proc = ZovMakeOperatorToPoolProc(op, "step");
      // The need comes from the operator and not from the 5 solutions asked for.
      EXPECT_EQ(proc->getRequiredInput(5), c.need);
      EXPECT_STREQ(proc->getName(), "step");
      ++checked;
    }
    return nullptr;
  }));
  // Proves that the goal really went through all the cases; the checks inside it would say nothing
  // if it had not run.
  EXPECT_EQ(checked, 6);
}

// Both operands of an and-operator see the same parents, the first runs first and the second starts
// from the state it left; a limited operator hands its parents on and fails when its limit is hit.
TEST(MultipointEnginePoolOperatorsTest, CompositeOperatorsShareParentsAndState) {
  EngineOpsSetup s;
  std::int64_t state = 0;
  std::vector<std::string> log;
  std::vector<void*> firstSaw, secondSaw;
  std::int64_t stateSeen = -1;
  std::function<ZovKSRGoalI*(EngineOpsTestOperator*)> first = [&](EngineOpsTestOperator* op) -> ZovKSRGoalI* {
    log.push_back("first");
    firstSaw = op->parents();
    // Saved before it is written, so that the search can put the old value back when it undoes
    // this goal.
    s.m->saveValue(&state);
    state = 7;
    return nullptr;
  };
  std::function<ZovKSRGoalI*(EngineOpsTestOperator*)> second = [&](EngineOpsTestOperator* op) -> ZovKSRGoalI* {
    log.push_back("second");
    secondSaw = op->parents();
    stateSeen = state;
    return nullptr;
  };
  EXPECT_TRUE(engineOpsTestSolve(s.m, [&]() -> ZovKSRGoalI* {
    auto* a = s.m->make<EngineOpsTestOperator>(s.solver, "A", 1, nullptr, &first);
    auto* b = s.m->make<EngineOpsTestOperator>(s.solver, "B", 2, nullptr, &second);
    // Stale parents of an operand are replaced, not kept.
    b->getInputPool()->add(s.p1);
    ZovKSRPoolOperatorI* both = ZovMakeAndPoolOperator(a, b, "both");
    both->getInputPool()->add(s.p2);
    both->getInputPool()->add(s.p1);
    return ZovKSRPoolOperatorCallOperateWithEvents(both);
  }));
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
  const std::vector<void*> parents{s.p2, s.p1};
  EXPECT_EQ(firstSaw, parents);
  EXPECT_EQ(secondSaw, parents);
  EXPECT_EQ(stateSeen, 7);

  // Limited: the inner goal fails once before it succeeds; a limit of one fail stops it.
  std::function<ZovKSRGoalI*(EngineOpsTestOperator*)> failOnce = [&](EngineOpsTestOperator* op) -> ZovKSRGoalI* {
    firstSaw = op->parents();
    // The first branch fails and the second succeeds, so the goal costs exactly one fail when
    // nothing stops it.
    return ZovOr(ZovGoalFail(s.m), ZovGoalTrue(s.m));
  };
  // Here -1 means that no limited operator is put around the inner one. With a limit of 1 the
  // first fail ends the attempt before the succeeding branch is tried.
  for (std::int64_t limit : {-1, 1}) {
    SCOPED_TRACE(limit);
    firstSaw.clear();
    const bool ok = engineOpsTestSolve(s.m, [&]() -> ZovKSRGoalI* {
      auto* inner = s.m->make<EngineOpsTestOperator>(s.solver, "Inner", 3, s.p1, &failOnce);
      inner->setName("inner");
      ZovKSRPoolOperatorI* op = inner;
      if (limit >= 0) {
        op = ZovMakeLimitedPoolOperator(inner, ZovKSRSingleCountLimit(s.m, limit), nullptr);
        // The limited operator got no name of its own, and it answers for the inner one in all
        // four questions: name, own name, prototype and need.
        EXPECT_STREQ(op->getName(), "Inner");
        EXPECT_STREQ(op->getOwnName(), "inner");
        EXPECT_EQ(op->getPrototype(), s.p1);
        EXPECT_EQ(op->getRequiredInput(0), 3);
      }
      // Given to the outer operator; the inner one must see the same parent, also in the run that
      // fails.
      op->getInputPool()->add(s.p2);
      return ZovKSRPoolOperatorCallOperateWithEvents(op);
    });
    EXPECT_EQ(ok, limit < 0);
    EXPECT_EQ(firstSaw, std::vector<void*>{s.p2});
  }
}

// Empty arguments of the makers and of the translation, each reported before anything is made.
TEST(MultipointEnginePoolOperatorsTest, EmptyHandles) {
  EngineOpsSetup s;
  std::vector<std::string> messages;
  EXPECT_TRUE(engineOpsTestSolve(s.m, [&]() -> ZovKSRGoalI* {
    ZovKSRPoolOperatorI* op = s.m->make<EngineOpsTestOperator>(s.solver, nullptr, 1, nullptr);
    ZovKSRSearchLimitI* limit = ZovKSRSingleCountLimit(s.m, 3);
    const std::vector<std::function<void()>> calls = {
        [&] { ZovMakeAndPoolOperator(nullptr, op, nullptr); },
        [&] { ZovMakeAndPoolOperator(op, nullptr, nullptr); },
        [&] { ZovMakeLimitedPoolOperator(nullptr, limit, nullptr); },
        [&] { ZovMakeLimitedPoolOperator(op, nullptr, nullptr); },
        [&] { ZovMakeGoalAsPoolOperator(nullptr, nullptr); },
        [&] { ZovMakeOperatorToPoolProc(nullptr, nullptr); },
        [&] { KivKSRIIM().extract(KivKSRPoolOperator()); },
        [&] { KivKSRIIM::get(s.solver).extract(KivKSRPoolOperator()); },
        [&] { KivKSRIIM::get(nullptr); },
    };
    for (const auto& call : calls) {
      try {
        call();
        // A call that does not throw leaves an entry too, so the messages stay aligned with the
        // calls.
        messages.emplace_back("none");
      } catch (const KivKSRIIMEmptyHandleException& e) {
        messages.emplace_back(e.getMessage());
      }
    }
    return nullptr;
  }));
  // The message tells which argument was empty, so a null limit reads differently from a null
  // operator. In the seventh call both the KivKSRIIM and the operator are empty, and the former is
  // reported first.
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "ZovKSRPoolOperator: using empty handle", "ZovKSRPoolOperator: using empty handle",
                          "ZovKSRPoolOperator: using empty handle", "ZovSearchLimit: using empty handle",
                          "ZovGoal: using empty handle", "ZovKSRPoolOperator: using empty handle",
                          "KivKSRIIM: using empty handle", "KivPoolOperator: using empty handle",
                          "\"KivKSRIIM::KivKSRIIM\": using empty handle"}));
}

// A model operator standing for a test operator.
class EngineOpsTestModelOperator : public KivKSRPoolOperatorI {
public:
  EngineOpsTestModelOperator(KivGenAlloc* a, const char* className, std::int64_t need)
      : KivKSRPoolOperatorI(a), className_(className), need_(need) {}
  ZovKSRPoolOperatorI* extract(KivCPI* solver) const override {
    // Makes a new engine operator in the solver's manager at every call, without a prototype.
    return solver->getManager()->make<EngineOpsTestOperator>(solver, className_, need_, nullptr);
  }
  const char* getDefaultName() const override { return "TestOp"; }

private:
  const char* className_;
  std::int64_t need_;
};

class EngineOpsTestModelLimit : public KivSearchLimitI {
public:
  ZovKSRSearchLimitI* extract(KivCPI* solver) const override { return ZovKSRSingleCountLimit(solver->getManager(), 2); }
};

// Model operators become engine operators of the same shape, with their names, prototypes and origin.
TEST(MultipointEnginePoolOperatorsTest, TranslationOfModelOperators) {
  EngineOpsSetup s;
  KivGenAlloc* a = s.guard.alloc();
  KivMemoryManager mm(a);
  EngineOpsTestModelOperator cross(a, "Cross", 2);
  EngineOpsTestModelLimit modelLimit;
  KivKSRGoalI* modelTrue = KivKSRGoalTrue(s.guard.env.getImpl());
  KivKSRPoolOperator goalOp = makeGoalAsOperator(modelTrue);
  KivKSRPoolOperator both = makeAnd(goalOp, &cross);
  both.getImpl()->setName("both");
  // Set on the model operator; the translation has to carry it to the prototype field of the
  // engine operator.
  both.getImpl()->prototype = s.p2;
  KivKSRPoolOperator limited = makeLimited(mm, &cross, &modelLimit, "limited");
  KivKSRPoolProc proc = limited.getImpl()->toProcessor();
  std::string rawMessage;
  EXPECT_TRUE(engineOpsTestSolve(s.m, [&]() -> ZovKSRGoalI* {
    ZovKSRPoolOperatorI* engine = KivKSRIIM::get(s.solver).extract(both);
    auto* andOp = dynamic_cast<ZovKSRAndPoolOperatorI*>(engine);
    EXPECT_NE(andOp, nullptr);
    // The goal operand yields its name to the crossover, while the name set on the model operator
    // becomes the own name.
    EXPECT_STREQ(engine->getName(), "Cross");
    EXPECT_STREQ(engine->getOwnName(), "both");
    EXPECT_EQ(engine->getModelOperator(), both.getImpl());
    EXPECT_EQ(engine->getPrototypeField(), s.p2);
    EXPECT_EQ(engine->getRequiredInput(1), 2);
    // EXPECT_NE does not stop the test, so a failed cast must not be used here.
    if (andOp) {
      EXPECT_NE(dynamic_cast<ZovKSRGoalAsPoolOperatorI*>(andOp->getFirst()), nullptr);
      EXPECT_EQ(andOp->getFirst()->getModelOperator(), goalOp.getImpl());
      EXPECT_EQ(andOp->getSecond()->getModelOperator(), &cross);
    }
    ZovKSRPoolOperatorI* lim = KivKSRIIM::get(s.solver).extract(limited);
    EXPECT_NE(dynamic_cast<ZovKSRLimitedPoolOperatorI*>(lim), nullptr);
    EXPECT_STREQ(lim->getOwnName(), "limited");
    // The limited model operator was given no prototype, and the field stays null.
    EXPECT_EQ(lim->getPrototypeField(), nullptr);
    ZovKSRPoolProcI* engineProc = KivKSRIIM::get(s.solver).extract(proc);
    auto* opProc = dynamic_cast<ZovKSROperatorToPoolProcI*>(engineProc);
    EXPECT_NE(opProc, nullptr);
    EXPECT_STREQ(engineProc->getName(), "limited");
    // The need of 2 comes from the crossover, through the limited operator and the processor
    // around it.
    EXPECT_EQ(engineProc->getRequiredInput(-1), 2);
    EXPECT_EQ(engineProc->getModelProcessor(), proc.getImpl());
    // Two translations give two engine objects.
    EXPECT_NE(KivKSRIIM::get(s.solver).extract(both), engine);
    // An operator class without an engine counterpart.
    KivKSRBinaryPoolOperatorI binary(a, &cross, &cross);
    try {
      // The exception is caught within the goal, so the search can finish normally and the message
      // is checked after it.
      KivKSRIIM::get(s.solver).extract(KivKSRPoolOperator(&binary));
    } catch (const KivKSRIIM::RawException& e) {
      rawMessage = e.getMessage();
    }
    return nullptr;
  }));
  EXPECT_EQ(rawMessage, "this pool operator has no engine counterpart");
}

// Makes a fixed solution and counts its calls.
class EngineOpsTestFactory : public KivKSRSolutionFactoryI {
public:
  explicit EngineOpsTestFactory(KivSolutionI* made) : made_(made) {}
  // Wraps the same object at every call, so the test can recognise the factory's product by its
  // address.
  KivSolution makeSolution(const KivSolution&, KivCPI*) override {
    ++calls;
    return KivSolution(made_);
  }
  int calls = 0;

private:
  KivSolutionI* made_;
};

// The operator processor asked for one solution: failed attempts leave the output as it was, the
// saved solution is a clone of the prototype or the factory's product, and without a prototype
// the save step reports it. A search that throws is not ended: each case has a solver of its own.
TEST(MultipointEnginePoolOperatorsTest, OperatorProcessorSavesOneSolution) {
  struct Case {
    int failures;
    bool prototype;
    bool factory;
    const char* error;
  };
  const Case cases[] = {{0, true, false, nullptr},
                        {2, true, false, nullptr},
                        {1, true, true, nullptr},
                        {0, false, false, "ZovKSROperatorToPoolProcI::getPrototype() - cannot find a prototype"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failures);
    EngineOpsSetup s;
    KivSolutionI* made = new (s.guard.alloc()) KivSolutionI(s.guard.alloc());
    EngineOpsTestFactory factory(made);
    // The factory is attached to the prototype, and the save step finds it from there.
    if (c.factory) setSolutionFactory(KivSolution(s.p1), &factory);
    int attempts = 0;
    std::vector<std::int64_t> outputSizes;
    // Assigned inside the goal below, before the operator can run; the functions capture it by
    // reference and so see the final value.
    ZovKSRPoolProcI* proc = nullptr;
    std::function<ZovKSRGoalI*(EngineOpsTestOperator*)> body = [&](EngineOpsTestOperator*) -> ZovKSRGoalI* {
      // Looks at the output at the start of every attempt. It must be empty each time, as a failed
      // attempt may leave nothing behind.
      outputSizes.push_back(proc->getOutputPort()->getReservoir()->getSize());
      // A plain C++ counter that backtracking does not undo. With 2 failures the attempts numbered
      // 0 and 1 fail, number 2 succeeds, and the counter ends at 3.
      return attempts++ < c.failures ? ZovGoalFail(s.m) : ZovGoalTrue(s.m);
    };
    std::vector<void*> out;
    std::function<ZovKSRGoalI*()> read = [&]() -> ZovKSRGoalI* {
      KivKSRAnyPoolI* pool = proc->getOutputPort()->getReservoir();
      for (std::int64_t i = 0; i < pool->getSize(); ++i) out.push_back(pool->get(i));
      return nullptr;
    };
    std::string message;
    try {
      engineOpsTestSolve(s.m, [&]() -> ZovKSRGoalI* {
        auto* op = s.m->make<EngineOpsTestOperator>(s.solver, nullptr, 0, c.prototype ? s.p1 : nullptr, &body);
        proc = ZovMakeOperatorToPoolProc(op, nullptr);
        // The reading goal comes second in the same search, so it finds the output pool while the
        // request's result still stands.
        return ZovAnd(proc->getOutputPort()->ask(1), s.m->make<EngineOpsTestGoal>(s.m, &read));
      });
    } catch (const KivException& e) {
      message = e.getMessage();
    }
    if (c.error) {
      EXPECT_EQ(message, c.error);
      delete made;
      continue;
    }
    EXPECT_EQ(message, "");
    EXPECT_EQ(attempts, c.failures + 1);
    EXPECT_EQ(outputSizes, std::vector<std::int64_t>(static_cast<std::size_t>(c.failures + 1), 0));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(factory.calls, c.factory ? 1 : 0);
    if (c.factory) {
      EXPECT_EQ(out[0], made);
    } else {
      // A clone is neither the prototype nor the object meant for the factory.
      EXPECT_NE(out[0], s.p1);
      EXPECT_NE(out[0], made);
      // The clone outlives the search and is not ended with it, so it is deleted here, while the
      // allocator of the setup still exists.
      delete static_cast<KivSolutionI*>(out[0]);
    }
    delete made;
  }
}

// Labels the variables in order, trying the values of [0, 2] from (shift + index) mod 3 on; the
// root takes a new shift at each run, so successive runs reach different solutions.
class EngineOpsTestLabel final : public ZovKSRGoalI {
public:
  EngineOpsTestLabel(ZovManagerI* m, const std::vector<ZovKSRIntVarI*>* vars, std::size_t index, std::int64_t shift,
                     std::int64_t* counter)
      : ZovKSRGoalI(m), vars_(vars), index_(index), shift_(shift), counter_(counter) {}
  ZovKSRGoalI* execute() override {
    ZovManagerI* m = getManager();
    // The root does no labelling of its own: it takes the next shift and passes on without the
    // counter. The increment is not undone by the search, so a later run gets another shift.
    if (counter_) return m->make<EngineOpsTestLabel>(m, vars_, 0, (*counter_)++, nullptr);
    // Skips variables that propagation has fixed already; when none is left, the goal succeeds.
    std::size_t i = index_;
    while (i < vars_->size() && (*vars_)[i]->isFixed()) ++i;
    if (i == vars_->size()) return nullptr;
    ZovKSRIntVarI* x = (*vars_)[i];
    std::int64_t v = 0;
    // With shift 1 the variable at index 1 tries 2, 0, 1. A variable that is not fixed still has a
    // value in its domain, so within [0, 2] the loop ends at one that is possible.
    for (std::int64_t j = 0; j < 3; ++j) {
      v = (shift_ + static_cast<std::int64_t>(i) + j) % 3;
      if (x->isInDomain(v)) break;
    }
    // Either x takes v and the labelling moves to the next variable, or v is removed and the same
    // index is tried again, since x may still have several values. The two branches together lose
    // no solution.
    return ZovOr(
        ZovAnd(m->make<EngineOpsTestSet>(m, x, v, true), m->make<EngineOpsTestLabel>(m, vars_, i + 1, shift_, nullptr)),
        ZovAnd(m->make<EngineOpsTestSet>(m, x, v, false), m->make<EngineOpsTestLabel>(m, vars_, i, shift_, nullptr)));
  }

private:
  // Changes the variable when it is executed, not when it is made. Both branches are built in
  // advance, so an earlier change would affect the other branch.
  class EngineOpsTestSet final : public ZovKSRGoalI {
  public:
    EngineOpsTestSet(ZovManagerI* m, ZovKSRIntVarI* x, std::int64_t v, bool set)
        : ZovKSRGoalI(m), x_(x), v_(v), set_(set) {}
    ZovKSRGoalI* execute() override {
      if (set_)
        x_->setValue(v_);
      else
        x_->removeValue(v_);
      return nullptr;
    }

  private:
    ZovKSRIntVarI* x_;
    std::int64_t v_;
    bool set_;
  };
  const std::vector<ZovKSRIntVarI*>* vars_;
  std::size_t index_;
  std::int64_t shift_;
  std::int64_t* counter_;
};

// A network seeded from a pool: a tee feeds an operator processor whose operator (one parent, the
// prototype) makes each solution by a nested labelling search, and an at-least processor asks it
// for three. Every saved solution is a solution of the model (checked against enumeration), and
// the three differ.
TEST(MultipointEnginePoolOperatorsTest, NetworkMakesSolutionsOfTheModel) {
  modelling_runs::ModelRun r;
  KivIntVarArray a = r.array(3, 0, 2);
  r.model.add(KivAllDiff(r.env, modelling_runs::ModelRun::exprs(r.env, r.pick(a, {0, 1}))));
  r.model.add(a[2] <= a[0]);
  KivCPI* solver = r.cp.getImpl();
  solver->extract(r.model.getImpl());
  ZovManagerI* m = solver->getManager();
  std::vector<ZovKSRIntVarI*> engineVars;
  // Looked up after the extraction, which gives the model's variables their counterparts in the
  // engine.
  for (const KivIntVar& x : r.vars) engineVars.push_back(solver->getIntVar(x.getImpl()));
  KivGenAlloc* alloc = r.env.getImpl()->getAllocator();
  KivKSRSolutionPoolI seed(alloc, "seed");
  // Has the variables but no stored values. It is the seed's only element, so it becomes the
  // single parent, and the operator itself is given no prototype.
  KivSolution proto(r.env);
  for (const KivIntVar& x : r.vars) proto.add(x);
  seed.add(proto);
  // Gives every run its own shift and is not undone by the search. Shift 0 leads to (0, 1, 0),
  // shift 1 to (1, 2, 0) and shift 2 to (2, 0, 1), all solutions of the model and all different.
  std::int64_t runs = 0;
  std::vector<std::vector<void*>> parentsSeen;
  std::function<ZovKSRGoalI*(EngineOpsTestOperator*)> body = [&](EngineOpsTestOperator* op) -> ZovKSRGoalI* {
    parentsSeen.push_back(op->parents());
    return m->make<EngineOpsTestLabel>(m, &engineVars, 0, 0, &runs);
  };
  std::vector<KivSolutionI*> made;
  ZovKSRPoolProcI* top = nullptr;
  std::function<ZovKSRGoalI*()> read = [&]() -> ZovKSRGoalI* {
    KivKSRAnyPoolI* out = top->getOutputPort()->getReservoir();
    for (std::int64_t i = 0; i < out->getSize(); ++i) made.push_back(static_cast<KivSolutionI*>(out->get(i)));
    return nullptr;
  };
  EXPECT_TRUE(engineOpsTestSolve(m, [&]() -> ZovKSRGoalI* {
    auto* op = m->make<EngineOpsTestOperator>(solver, nullptr, 1, nullptr, &body);
    ZovKSRPoolProcI* step =
        ZovChain(ZovMakeTeePoolProc(solver, &seed, nullptr), ZovMakeOperatorToPoolProc(op, nullptr), nullptr);
    // The at-least processor is last in the chain, so the request for three solutions goes from it
    // back to the operator processor.
    top = ZovChain(step, ZovMakeAtLeastPoolProc(solver, 3, nullptr), nullptr);
    // Reading is a second goal, run after the network but before the search ends and its state is
    // undone.
    return ZovAnd(ZovExecuteProcessor(top, nullptr), m->make<EngineOpsTestGoal>(m, &read));
  }));
  const modelling_runs::Solutions expected =
      r.enumerate([](const modelling_runs::Values& v) { return v[0] != v[1] && v[2] <= v[0]; });
  ASSERT_EQ(made.size(), 3u);
  std::set<modelling_runs::Values> distinct;
  for (KivSolutionI* sol : made) {
    EXPECT_NE(sol, proto.getImpl());
    modelling_runs::Values v;
    // Read from the stored solutions, as the engine's variables are unfixed again by now.
    for (const KivIntVar& x : r.vars) v.push_back(static_cast<KivInt>(KivSolution(sol).getValue(KivNumVar(x))));
    EXPECT_EQ(expected.count(v), 1u);
    distinct.insert(v);
  }
  EXPECT_EQ(distinct.size(), 3u);
  for (const auto& parents : parentsSeen) EXPECT_EQ(parents, std::vector<void*>{proto.getImpl()});
  // At least three, since a run that yields no saved solution would add an entry as well.
  EXPECT_GE(parentsSeen.size(), 3u);
  // The search state is restored after the network ran.
  for (ZovKSRIntVarI* x : engineVars) EXPECT_FALSE(x->isFixed());
  // The saved solutions are separate objects that the test must delete; proto is ended through the
  // seed pool that holds it.
  for (KivSolutionI* sol : made) delete sol;
  seed.endElements();
}

}  // namespace
