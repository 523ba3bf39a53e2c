/*
 * Tests what parameters and encodings inherit from their base classes: display text, visiting,
 * type tests, refusal to make a saved element, parameter evaluators, and the joining of a
 * restriction to a made operator. The two local classes give minimal answers, a number for the
 * parameter and one fixed operator for the encoding, so the behaviour under test comes from the
 * base. Operators are compared by implementation pointer, which tells an untouched operator from a
 * wrapped one.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "multipoint/base/multipoint_test_support.h"
#include "zovp/multipoint/model/ea_objects.h"
#include "zovp/search/model_goals.h"

namespace {

// A parameter answering the solver's number of fails plus a constant.
class EaObjectsTestParam : public KivEAParamI {
public:
  EaObjectsTestParam(KivGenAlloc* m, const char* name, double offset) : KivEAParamI(m, name), offset(offset) {}
  double evaluate(const KivCP& solver) const override {
    ++evaluations;
    // The cast gives 1 for a solver with an implementation, so an offset of 2.5 evaluates to 3.5.
    return static_cast<double>(solver.getImpl() != nullptr) + offset;
  }
  double offset;
  mutable int evaluations = 0;
};

// An encoding whose makers give a fixed operator (or none).
class EaObjectsTestEncoding : public KivEAEvolvableEncodingI {
public:
  // Passing an empty handle as made models a maker that gives no operator, which the restriction
  // test needs.
  EaObjectsTestEncoding(KivGenAlloc* m, KivKSRPoolOperator made) : KivEAEvolvableEncodingI(m, nullptr), made(made) {}
  ZovEAEncodingI* extract(KivKSREASolverI*) override { return nullptr; }
  KivKSRPoolOperator makeRandomOperator(KivGenAlloc*) override { return made; }
  KivKSRPoolOperator makeMutationOperator(KivGenAlloc*) override { return made; }
  KivKSRPoolOperator makeCrossoverOperator(KivGenAlloc*) override { return made; }
  KivKSRPoolOperator makeLamarckOperator(KivGenAlloc*) override { return made; }
  KivKSRPoolOperator makeSynthesizeOperator(KivGenAlloc*, std::int64_t) override { return made; }
  void prepareSolution(KivKSREASolverI*, KivSolutionI*, bool) override {}
  KivKSRGoalI* makeExecuteGoal(KivKSREASolverI*) override { return nullptr; }
  void displaySolution(std::ostream&, KivSolutionI*) const override {}
  std::int64_t getNumberOfGenes(KivKSREASolverI*) const override { return 0; }
  double distance(KivSolutionI*, KivSolutionI*) const override { return 0; }
  std::int64_t getGenomeSize(KivSolutionI*) const override { return 0; }
  KivKSRPoolOperator made;
};

struct EaObjectsTestVisitor : KivEAVisitorI {
  void visitComponent(KivEAComponentI*) override { ++components; }
  void visitParam(KivEAParamI*) override { ++params; }
  int components = 0, params = 0;
};

std::string eaObjectText(const KivEAObjectI& object) {
  std::ostringstream os;
  object.display(os);
  return os.str();
}

TEST(MultipointEaObjectsTest, DisplayVisitAndSavedElements) {
  MpEnv guard;
  KivGenAlloc* m = guard.alloc();
  EaObjectsTestParam named(m, "weight", 0), unnamed(m, nullptr, 0);
  EXPECT_EQ(eaObjectText(named), "#<KivEAParamI weight>");
  std::ostringstream address;
  // An object without a name is shown by its address, so the expected text has to be built at run
  // time.
  address << "#<KivEAParamI " << static_cast<const void*>(&unnamed) << ">";
  EXPECT_EQ(eaObjectText(unnamed), address.str());
  EaObjectsTestEncoding encoding(m, KivKSRPoolOperator());
  EaObjectsTestVisitor visitor;
  named.accept(&visitor);
  encoding.accept(&visitor);
  // Each accept call reports its object once, under its own kind: the parameter is not counted as
  // a component, nor the encoding as a parameter.
  EXPECT_EQ(visitor.params, 1);
  EXPECT_EQ(visitor.components, 1);
  try {
    // EaObjectsTestParam does not override makeSavedElement, so this runs the inherited one, which
    // must throw. ADD_FAILURE reports a quiet return.
    named.makeSavedElement(m);
    ADD_FAILURE();
  } catch (const CannotCreateSavedElementException& e) {
    EXPECT_STREQ(e.getMessage(), "CannotCreateSavedElementException");
  }
  EXPECT_TRUE(encoding.isType(KivEAComponentI::GetTypeInfo()));
  EXPECT_FALSE(named.isType(KivEAComponentI::GetTypeInfo()));
}

TEST(MultipointEaObjectsTest, ParameterEvaluatorsReadTheirParameter) {
  MpEnv guard;
  KivGenAlloc* m = guard.alloc();
  KivCP cp(guard.env);
  EaObjectsTestParam param(m, "p", 2.5);
  KivEAParamEvaluatorI* evaluator = param.getEvaluator();
  ASSERT_NE(evaluator, nullptr);
  EXPECT_EQ(evaluator->getParam(), &param);
  EXPECT_EQ(evaluator->evaluate(cp, nullptr, nullptr), param.evaluate(cp));
  EXPECT_EQ(evaluator->evaluate(cp, nullptr, nullptr), 3.5);
  MpCountingAlloc other;
  // The clone is allocated from other but still refers to the same param, so param must outlive
  // it. Deleting it must bring other.held back to 0, which shows that the memory returned to the
  // allocator it came from.
  auto* clone = static_cast<KivEAParamEvaluatorI*>(evaluator->makeClone(&other));
  EXPECT_EQ(clone->getParam(), &param);
  EXPECT_EQ(clone->getMemoryManagerImpl(), &other);
  EXPECT_EQ(clone->evaluate(cp, nullptr, nullptr), 3.5);
  delete clone;
  EXPECT_EQ(other.held, 0);
  cp.end();
}

TEST(MultipointEaObjectsTest, RestrictionsJoinEveryOperator) {
  MpEnv guard;
  KivGenAlloc* m = guard.alloc();
  // made and restriction are separate objects of the same kind, so pointers can tell which side of
  // the conjunction each one ended up on.
  KivKSRPoolOperator made = makeGoalAsOperator(KivKSRGoalTrue(guard.env.getImpl()));
  KivKSRPoolOperator restriction = makeGoalAsOperator(KivKSRGoalTrue(guard.env.getImpl()));
  EaObjectsTestEncoding plain(m, made);
  // No restriction: the makers' operators unchanged.
  for (const KivKSRPoolOperator& op : {plain.makeRandom(m), plain.makeMutation(m), plain.makeCrossover(m),
                                       plain.makeLamarck(m), plain.makeSynthesize(m, 3)})
    EXPECT_EQ(op.getImpl(), made.getImpl());
  plain.setRestriction(restriction);
  KivKSRPoolOperator joined = plain.makeMutation(m);
  auto* conjunction = dynamic_cast<KivKSRAndPoolOperatorI*>(joined.getImpl());
  ASSERT_NE(conjunction, nullptr);
  EXPECT_EQ(conjunction->first, made.getImpl());
  EXPECT_EQ(conjunction->second, restriction.getImpl());
  // A maker that gives none: the restriction alone.
  EaObjectsTestEncoding none(m, KivKSRPoolOperator());
  none.setRestriction(restriction);
  EXPECT_EQ(none.makeRandom(m).getImpl(), restriction.getImpl());
  // With neither an operator nor a restriction, the result is an empty handle and not a
  // conjunction of nothing.
  EaObjectsTestEncoding empty(m, KivKSRPoolOperator());
  EXPECT_TRUE(empty.makeLamarck(m).isEmpty());
}

}  // namespace
