// Tests of solutions and their two element kinds: the element list and its hash index, copies,
// comparisons, display, the solver operations through the solution manager, saved variables
// (bounds, tolerance, domains, setters) and saved objectives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "funcs_test_support.h"
#include "kiv/allocation_stack.h"

using namespace funcs_test;

namespace {

// Stands for an absent bound of a float variable and for the limit case of the nearness test.
constexpr KivNum solutionKInf = std::numeric_limits<KivNum>::infinity();

// An element kind that counts the hook calls of the default operations.
class CountingElement : public KivSolutionElementI {
public:
  // The counters are borrowed and optional. A null pointer means that the hook does nothing, and
  // the ints must outlive the element and its clones.
  CountingElement(KivGenAlloc* alloc, KivExtractableI* e, int* restores = nullptr, int* stores = nullptr,
                  bool feasible = true)
      : KivSolutionElementI(alloc, e), restores_(restores), stores_(stores), feasible_(feasible) {}
  // Only the value is taken over; the target keeps its own counters and feasibility. The cast
  // relies on both elements being of this kind.
  void copyFrom(const KivSolutionElementI* other) override {
    value = static_cast<const CountingElement*>(other)->value;
  }
  bool isEqual(const KivSolutionElementI* other) const override {
    return value == static_cast<const CountingElement*>(other)->value;
  }
  // A clone keeps the counter pointers, so hooks called on it add to the same totals as those of
  // the original.
  KivSolutionElementI* makeClone(KivGenAlloc* alloc) const override {
    auto* c = new (alloc) CountingElement(alloc, extractable_, restores_, stores_, feasible_);
    c->value = value;
    return c;
  }
  bool isFeasible(KivAlgorithmI*) override { return feasible_; }
  void restore(KivAlgorithmI*) override {
    if (restores_ != nullptr) ++*restores_;
  }
  void store(KivAlgorithmI*) override {
    if (stores_ != nullptr) ++*stores_;
  }
  int value = 0;

private:
  int* restores_;
  int* stores_;
  bool feasible_;
};

// Goes through the stream operator of the handle, so the tests check the text a user would print.
std::string Text(const KivSolution& s) {
  std::ostringstream os;
  os << s;
  return os.str();
}

class SolutionTest : public FuncsTest {
protected:
  KivGenAlloc* alloc() const { return impl()->getAllocator(); }
};

// ---- container ---------------------------------------------------------------------------------------

TEST_F(SolutionTest, IndexIsBuiltAtTheFourteenthElementAndGrows) {
  // Thirteen elements are searched without an index. The fourteenth creates 16 buckets, which
  // still serve the sixteenth element, and the seventeenth doubles them to 32.
  KivSolution s(env, "s");
  std::vector<KivNumVar> vars;
  for (int i = 0; i < 17; ++i) vars.push_back(numVar(0, 10));
  for (int i = 0; i < 13; ++i) s.add(vars[i]);
  EXPECT_EQ(s.getImpl()->getIndexBucketCount(), 0);
  s.add(vars[13]);
  EXPECT_EQ(s.getImpl()->getIndexBucketCount(), 16);
  s.add(vars[14]);
  s.add(vars[15]);
  EXPECT_EQ(s.getImpl()->getIndexBucketCount(), 16);
  s.add(vars[16]);
  EXPECT_EQ(s.getImpl()->getIndexBucketCount(), 32);
  // Elements added before the index existed must be found as well, so building and growing it has
  // to enter the whole list.
  for (const KivNumVar& v : vars) EXPECT_TRUE(s.contains(v));
  EXPECT_FALSE(s.contains(numVar(0, 1)));
  // Insertion order is kept.
  int i = 0;
  for (KivSolution::Iterator it(s); it.ok(); ++it, ++i) EXPECT_EQ((*it).getImpl(), vars[i].getImpl());
  EXPECT_EQ(i, 17);
  s.end();
}

TEST_F(SolutionTest, AddingTwiceRaisesAndKeepsTheCount) {
  KivSolution s(env);
  KivIntVar x = intVar(0, 5, "x");
  s.add(x);
  try {
    // A second handle on the same implementation object counts as the same extractable: presence
    // is decided by the object, not by the handle.
    s.add(KivNumVar(x.getImpl()));
    FAIL() << "no exception";
  } catch (KivSolution::AlreadyPresentException& e) {
    EXPECT_STREQ(e.getMessage(), "Extractable already present in solution");
    EXPECT_EQ(e.getExtractable(), x.getImpl());
  }
  EXPECT_EQ(s.getSize(), 1);
  // Also with the index in place.
  for (int i = 0; i < 20; ++i) s.add(numVar(0, 1));
  // With x and twenty more elements the hash index is in use, so this takes the other lookup path
  // than the first attempt.
  EXPECT_THROW(s.add(x), KivSolution::AlreadyPresentException);
  EXPECT_EQ(s.getSize(), 21);
  s.end();
}

TEST_F(SolutionTest, LookupsOfAbsentObjectsAndKindMismatch) {
  KivSolution s(env);
  KivNumVar x = numVar(0, 1, "x");
  KivObjective obj = KivMinimize(env, x, "obj");
  try {
    s.getElement(x);
    FAIL() << "no exception";
  } catch (KivSolution::NotPresentException& e) {
    EXPECT_STREQ(e.getMessage(), "Extractable not present in solution");
  }
  // getSavedNumVar answers null for an absent variable, while getElement, getMin and activate
  // throw. Callers have to check the pointer in the first case only.
  EXPECT_EQ(s.getSavedNumVar(x), nullptr);
  EXPECT_THROW(s.getMin(x), KivSolution::NotPresentException);
  EXPECT_THROW(s.activate(x), KivSolution::NotPresentException);
  s.add(obj);
  // An objective element is not a saved variable.
  EXPECT_EQ(dynamic_cast<KivSavedNumVarI*>(s.getElement(obj)), nullptr);
  EXPECT_NE(s.getSavedObjective(obj), nullptr);
  // A default-constructed handle has no implementation, which raises a different exception from a
  // lookup that finds nothing.
  KivSolution empty;
  EXPECT_THROW(empty.getSize(), KivEmptyHandleException);
  s.end();
}

// A stored variable or objective that ends leaves the solution (list, index and objective), so that
// nothing reads it afterwards.
TEST_F(SolutionTest, EndedExtractablesLeaveTheSolution) {
  for (int size : {3, 20}) {  // without and with the hash index
    SCOPED_TRACE(size);
    KivSolution s(env, "s");
    std::vector<KivNumVar> vars;
    for (int i = 0; i < size; ++i) {
      // The trailing underscore keeps the searches below exact: with 20 variables, looking for
      // "v1" would also match "v10", but "v1_" does not.
      vars.push_back(numVar(0, 9, ("v" + std::to_string(i) + "_").c_str()));
      s.add(vars.back());
    }
    KivObjective obj = KivMinimize(env, vars[0], "obj");
    s.add(obj);
    // The copy is taken before anything ends, so it has to watch the extractables itself and
    // cannot rely on the original being told.
    KivSolution copy = s.makeClone(env.getImpl()->getMemoryManager());
    vars[1].end();
    obj.end();
    for (KivSolution* each : {&s, &copy}) {
      // Each solution held size + 1 elements, the variables and the objective, and two of them
      // have ended. For size 3 that leaves 4 - 2 = 2.
      EXPECT_EQ(each->getSize(), size - 1);
      EXPECT_EQ(each->getImpl()->getObjective(), nullptr);
      EXPECT_EQ(Text(*each).find("v1_"), std::string::npos);
      EXPECT_NE(Text(*each).find("v2_"), std::string::npos);
      for (int i = 0; i < size; ++i) {
        if (i != 1) {
          EXPECT_TRUE(each->contains(vars[i]));
        }
      }
    }
    // With the objective gone, this variable is the tail of the list. Removing the tail and then
    // the head covers both ends, after the removal from the middle above.
    vars[size - 1].end();  // the last node
    vars[0].end();         // the first node
    // Three of the variables have ended by now. For size 3 the list is empty, so the next add
    // starts it afresh.
    EXPECT_EQ(s.getSize(), size - 3);
    EXPECT_EQ(Text(s).find("v0_"), std::string::npos);
    KivNumVar late = numVar(0, 1, "late");
    s.add(late);
    copy.add(late);
    // The new element can only be last if the tail pointer was corrected when the old tail was
    // removed.
    EXPECT_EQ(s.getImpl()->getLast()->element->getExtractable()->getName(), std::string("late"));
    copy.end();
    s.end();
    // The solutions stopped watching when they ended.
    late.end();
  }
}

TEST_F(SolutionTest, DisplayListsElementsAndObjectiveValues) {
  KivSolution s(env, "best");
  KivIntVar x = intVar(0, 9, "x");
  KivNumVar y = numVar(0, 9, "y");
  // A lexicographic objective over two expressions has two values, set by index and printed
  // separated by commas.
  KivObjective obj = KivMinimize(env, KivStaticLex(env, x, y), "obj");
  s.add(x);
  s.add(y);
  s.add(obj);
  s.setValue(x, 4);
  s.getSavedNumVar(y)->setValue(2.5);
  KivSavedObjectiveI* saved = s.getSavedObjective(obj);
  saved->setValue(0, 3);
  saved->setValue(1, 7);
  // The objective's values appear twice, once in its element and once in the closing "(Obj = ...)"
  // part. Whole numbers are printed without a decimal point.
  EXPECT_EQ(Text(s), "best[ x[4] y[2.5] obj{Min} [3, 7] ] (Obj = 3, 7)");
  saved->setValue(1, 2.5);
  EXPECT_EQ(Text(s).substr(Text(s).find(" (Obj")), " (Obj = 3, 2.5)");

  KivSolution unnamed(env);
  // Without a name the class name stands in, and without an objective the closing part is left
  // out.
  EXPECT_EQ(Text(unnamed), "KivSolution[ ]");
  unnamed.end();
  s.end();
}

TEST_F(SolutionTest, ObjectiveValuesSingleAndMultiCriterion) {
  KivNumVar x = numVar(0, 9, "x");
  KivNumVar y = numVar(0, 9, "y");
  KivObjective single = KivMaximize(env, x, "single");
  KivObjective multi = KivMinimize(env, KivStaticLex(env, x, y), "multi");
  KivSolution s(env);
  s.add(single);
  s.add(multi);
  // The first objective added becomes the solution's objective; adding the second one stores its
  // element but does not replace it.
  EXPECT_EQ(s.getImpl()->getObjective(), single.getImpl());
  s.setObjectiveValue(single, 12);
  EXPECT_EQ(s.getObjectiveValue(single), 12);
  try {
    // The accessors without an index work for one criterion only. With two criteria they refuse
    // both reading and writing instead of picking the first.
    s.getObjectiveValue(multi);
    FAIL() << "no exception";
  } catch (KivNotAllowedWithMultiCriterionException& e) {
    EXPECT_STREQ(e.getMessage(), "KivSavedObjective::getValue");
  }
  try {
    s.setObjectiveValue(multi, 1);
    FAIL() << "no exception";
  } catch (KivNotAllowedWithMultiCriterionException& e) {
    EXPECT_STREQ(e.getMessage(), "KivSavedObjective::setValue");
  }
  std::ostringstream os;
  s.getSavedObjective(single)->display(os);
  EXPECT_EQ(os.str(), "single{Max} [12]");
  s.end();
}

TEST_F(SolutionTest, CopyMergesElementsTakesTheObjectiveAndTheManager) {
  KivNumVar x = numVar(0, 9, "x");
  KivNumVar y = numVar(0, 9, "y");
  KivObjective obj = KivMinimize(env, x);
  KivSolution a(env, "a");
  KivSolution b(env, "b");
  a.add(x);
  a.add(obj);
  a.getSavedNumVar(x)->setValue(3.0);
  a.getSavedNumVar(x)->deactivate();
  // The auxiliary pointer is only compared later, so any distinct address will do.
  a.getSavedNumVar(x)->setAuxiliary(&a);
  b.add(y);
  // b already holds x, with 8.0, so the copy must merge into that element rather than raise the
  // exception for duplicates.
  b.add(KivNumVar(x.getImpl()));
  b.getSavedNumVar(x)->setValue(8.0);

  ValueAlgorithm alg(impl());
  KivSolutionManagerI::InstallSolutionManager(&alg, "copy-test");
  auto* manager = new (impl()) KivSolutionManagerI(impl());
  manager->setOperations(5, new (alloc()) KivDefaultSolutionOperationsI(alloc(), 5, 0));
  // The false makes the solution the owner of the manager, so the test does not delete it.
  a.getImpl()->setSolutionManager(manager, false);

  b.copy(a);
  // y stays, x is merged and the objective is new, which makes three elements. A plain append
  // would give four.
  EXPECT_EQ(b.getSize(), 3);
  EXPECT_EQ(b.getValue(x), 3.0);                          // copied into the existing element
  EXPECT_EQ(b.getImpl()->getObjective(), obj.getImpl());  // taken since b had none
  ASSERT_NE(b.getImpl()->getSolutionManager(), nullptr);
  // The manager is cloned, so a and b each end with one of their own.
  EXPECT_NE(b.getImpl()->getSolutionManager(), manager);
  EXPECT_EQ(b.getImpl()->getSolutionManager()->getOperations(5)->getTypeIndex(), 5);

  KivSolution c(env, "c");
  c.copy(a);
  KivSavedNumVarI* cx = c.getSavedNumVar(x);
  EXPECT_FALSE(cx->isActive());  // flags and auxiliary pointer travel with a clone
  EXPECT_EQ(cx->getAuxiliary(), &a);
  EXPECT_TRUE(c.isEqual(a));
  // b still holds y, which a and c lack; equal values for the shared variable are not enough.
  EXPECT_FALSE(c.isEqual(b));

  KivSolution clone = a.makeClone(env.getMemoryManager());
  EXPECT_STREQ(clone.getName(), "a");
  EXPECT_TRUE(clone.isEqual(a));
  // Changing the clone must leave the original at 3.0, and the lost equality shows that they share
  // no element.
  clone.getSavedNumVar(x)->setValue(4.0);
  EXPECT_FALSE(clone.isEqual(a));

  KivSolutionManagerI::RemoveSolutionManager(&alg, "copy-test");
  clone.end();
  c.end();
  b.end();
  a.end();
}

TEST_F(SolutionTest, BetterThanFollowsSenseAndLexicographicOrder) {
  KivNumVar x = numVar(0, 9);
  KivNumVar y = numVar(0, 9);
  KivObjective minObj = KivMinimize(env, x);
  KivObjective maxObj = KivMaximize(env, x);
  // Builds a solution holding just the given objective, with the values written by criterion
  // index. The caller has to end it, as the loop at the end of the test does.
  auto make = [&](const KivObjective& o, std::vector<KivNum> values) {
    KivSolution s(env);
    s.add(o);
    for (std::size_t i = 0; i < values.size(); ++i) s.getSavedObjective(o)->setValue(static_cast<KivInt>(i), values[i]);
    return s;
  };
  KivSolution a = make(minObj, {1});
  KivSolution b = make(minObj, {2});
  EXPECT_TRUE(a.isBetterThan(b));
  EXPECT_FALSE(b.isBetterThan(a));
  // Better means strictly better, so a solution never beats itself.
  EXPECT_FALSE(a.isBetterThan(a));
  KivSolution c = make(maxObj, {1});
  KivSolution d = make(maxObj, {2});
  EXPECT_TRUE(d.isBetterThan(c));
  // Values are only compared between solutions of the same objective; here one minimizes and the
  // other maximizes, and the answer is false.
  EXPECT_FALSE(a.isBetterThan(d));  // different objectives

  KivObjective lex = KivMinimize(env, KivStaticLex(env, x, y));
  KivSolution e = make(lex, {1, 9});
  KivSolution f = make(lex, {1, 5});
  KivSolution g = make(lex, {1, 5});
  // The first criterion ties at 1, so the second decides: 5 is below 9 under minimization.
  EXPECT_TRUE(f.isBetterThan(e));
  EXPECT_FALSE(e.isBetterThan(f));
  EXPECT_FALSE(f.isBetterThan(g));
  KivNumExprArray criteria(env, 0);
  criteria.add(x);
  criteria.add(y);
  KivObjective dyn = KivMinimize(env, KivDynamicLex(env, criteria));
  KivSolution h = make(dyn, {0, 0});
  KivSolution k = make(dyn, {5, 5});
  // Although 0, 0 is lower than 5, 5 in both criteria, solutions of a dynamic lexicographic
  // objective are not ranked by their saved values, so the answer is false.
  EXPECT_FALSE(h.isBetterThan(k));
  for (KivSolution* s : {&a, &b, &c, &d, &e, &f, &g, &h, &k}) s->end();
}

TEST_F(SolutionTest, SolverOperationsGoThroughTheAlgorithmsManager) {
  KivNumVar x = numVar(0, 9);
  KivNumVar y = numVar(0, 9);
  int restores = 0;
  int stores = 0;
  KivSolution s(env);
  // Elements made by hand bypass the choice of a standard element kind. The solution takes them
  // over, and both report to the same two counters.
  s.addElement(new (alloc()) CountingElement(alloc(), x.getImpl(), &restores, &stores));
  auto* yElement = new (alloc()) CountingElement(alloc(), y.getImpl(), &restores, &stores, false);
  s.addElement(yElement);

  ValueAlgorithm alg(impl());
  // The operations are looked up in the algorithm's manager, so one has to be installed before any
  // store, restore or feasibility call.
  EXPECT_THROW(s.store(&alg), KivSolution::Exception);  // no manager
  KivSolutionManagerI::InstallSolutionManager(&alg, "ops-test");

  s.store(&alg);
  EXPECT_EQ(stores, 2);
  yElement->deactivate();
  s.store(&alg);  // inactive elements are stored too
  EXPECT_EQ(stores, 4);
  s.restore(&alg);
  EXPECT_EQ(restores, 1);  // only the active one
  // The element of y answers false but is inactive at this point, so it is not asked. Once
  // activated it makes the whole solution infeasible.
  EXPECT_TRUE(s.isFeasible(&alg));
  yElement->activate();
  EXPECT_FALSE(s.isFeasible(&alg));
  // This form asks about one extractable only, so the infeasible y does not matter.
  EXPECT_TRUE(s.getImpl()->isFeasible(x.getImpl(), &alg));

  // Restoring while another solution holds every extractable restores nothing.
  KivSolution other(env);
  other.add(x);
  other.add(y);
  restores = 0;
  // The second solution lists what to leave out. It holds both x and y, so the counter stays at 0.
  s.restore(&alg, other);
  EXPECT_EQ(restores, 0);
  KivSolution partial(env);
  partial.add(x);
  // Only x is left out now. y was activated again above, so exactly one element is restored.
  s.restore(&alg, partial);
  EXPECT_EQ(restores, 1);

  KivSolutionManagerI::RemoveSolutionManager(&alg, "ops-test");
  EXPECT_EQ(alg.getSolutionManager(), nullptr);
  partial.end();
  other.end();
  s.end();
}

TEST_F(SolutionTest, UnsupportedOperationPrintsOperationAndClass) {
  KivSolution::OperationNotSupportedException plain(nullptr, "restore");
  KivSolution::OperationNotSupportedException withClass(nullptr, "isFeasible", "KivNumVar");
  // getMessage gives a fixed text, while print builds the sentence with the operation and, when
  // one was given, the class.
  EXPECT_STREQ(plain.getMessage(), "Solution operation unsupported by this algorithm");
  std::ostringstream a;
  std::ostringstream b;
  plain.print(a);
  withClass.print(b);
  EXPECT_EQ(a.str(), "Solution operation restore not supported by this algorithm");
  EXPECT_EQ(b.str(), "Solution operation isFeasible not supported by this algorithm for KivNumVar");
}

TEST_F(SolutionTest, ObjectIteratorFiltersByClassAndObjectiveVariable) {
  KivNumVar x = numVar(0, 9);
  KivNumVar y = numVar(0, 9);
  KivObjective obj = KivMinimize(env, x);
  KivSolution s(env);
  s.add(x);
  s.add(obj);
  s.add(y);
  std::vector<KivExtractableI*> vars;
  // The objective sits between the two variables, so the iterator has to skip over a non-matching
  // element and not stop at it.
  for (KivSolution::ObjectIterator it(s, KivNumVarI::GetTypeInfo()); it.ok(); ++it) vars.push_back((*it).getImpl());
  EXPECT_EQ(vars, (std::vector<KivExtractableI*>{x.getImpl(), y.getImpl()}));
  KivSolution::ObjectIterator objectives(s, KivObjectiveI::GetTypeInfo());
  ASSERT_TRUE(objectives.ok());
  EXPECT_EQ((*objectives).getImpl(), obj.getImpl());

  // A linear expression in one variable still yields that variable, 3x + 1 giving x. A sum of two
  // variables or a lexicographic objective, even with a single criterion, yields null.
  EXPECT_EQ(KivSolution::getObjectiveVariable(KivMinimize(env, 3.0 * x + 1.0).getImpl()), x.getImpl());
  EXPECT_EQ(KivSolution::getObjectiveVariable(KivMinimize(env, x + y).getImpl()), nullptr);
  EXPECT_EQ(KivSolution::getObjectiveVariable(KivMinimize(env, KivStaticLex(env, x)).getImpl()), nullptr);
  s.end();
}

// ---- saved variables ---------------------------------------------------------------------------------

TEST_F(SolutionTest, SavedFloatVariableToleranceAndMean) {
  // Infinite bounds are displayed with round brackets, finite ones with square brackets, as the
  // two display checks show.
  KivNumVar x = numVar(-solutionKInf, solutionKInf, "x");
  KivSolution s(env);
  s.add(x);
  KivSavedNumVarI* saved = s.getSavedNumVar(x);
  std::ostringstream fresh;
  saved->display(fresh);
  EXPECT_EQ(fresh.str(), "x(-inf..inf)");
  EXPECT_FALSE(saved->isBound());

  // The width is 5e-11, below the tolerance of 1e-10, so the variable counts as bound with that
  // tolerance but not without one.
  saved->setBounds(2, 2.00000000005);
  EXPECT_TRUE(saved->isBound(1e-10));
  EXPECT_FALSE(s.isBound(x));  // not exactly
  // Within the tolerance the value is the middle of the interval: 2 + 5e-11 / 2 = 2.000000000025.
  EXPECT_DOUBLE_EQ(saved->getValue(1e-10), 2.000000000025);
  saved->setBounds(0.5, 0.7);
  try {
    saved->getValue(1e-10);
    FAIL() << "no exception";
  } catch (KivSolution::Exception& e) {
    EXPECT_STREQ(e.getMessage(), "KivSavedNumVarI::getValue - saved domain not bound");
  }
  EXPECT_THROW(saved->getIntValue(), KivSolution::Exception);
  EXPECT_TRUE(saved->contains(0.6));
  EXPECT_FALSE(saved->contains(0.8));
  // A size is a count of integer values, so a float variable reports 0 even when its interval is
  // not empty.
  EXPECT_EQ(saved->getSize(), 0);
  std::ostringstream os;
  saved->display(os);
  EXPECT_EQ(os.str(), "x[0.5..0.7]");

  EXPECT_TRUE(KivSavedNumVarI::Near(1e308, solutionKInf, 1e-10) == false);
  // The largest finite double counts as near infinity, but 1e308, though of the same order of
  // magnitude, does not.
  EXPECT_TRUE(KivSavedNumVarI::Near(std::numeric_limits<KivNum>::max(), solutionKInf, 1e-10));
  EXPECT_TRUE(KivSavedNumVarI::Near(0.5, 0.5 + 1e-11, 1e-10));
  EXPECT_FALSE(KivSavedNumVarI::Near(0.5, 0.5 + 1e-9, 1e-10));
  s.end();
}

TEST_F(SolutionTest, SavedIntegerVariableBoundsAndClamping) {
  KivIntVar x = intVar(0, 100, "x");
  KivSolution s(env);
  s.add(x);
  KivSavedNumVarI* saved = s.getSavedNumVar(x);
  EXPECT_TRUE(saved->isIntTyped());
  // A freshly added variable is saved as unbounded: its lower bound is not the 0 of the variable's
  // own domain.
  EXPECT_EQ(saved->getIntLower(), -KivIntMax);
  saved->setBounds(-1e300, 1e300);
  EXPECT_EQ(saved->getIntLower(), -KivIntMax);
  EXPECT_EQ(saved->getIntUpper(), KivIntMax);
  // The number of values between the clamped bounds would overflow a KivInt, so the size is capped
  // at KivIntMax.
  EXPECT_EQ(saved->getSize(), KivIntMax);
  // Fractional bounds are rounded inwards for an integer variable: 1.2 becomes 2 and 3.8 becomes
  // 3, so no integer outside the interval gets in.
  saved->setBounds(1.2, 3.8);
  EXPECT_EQ(s.getMin(x), 2);
  EXPECT_EQ(s.getMax(x), 3);
  EXPECT_TRUE(saved->contains(2.9));
  EXPECT_FALSE(saved->contains(4));
  std::ostringstream os;
  saved->display(os);
  EXPECT_EQ(os.str(), "x[2..3]");
  saved->setValue(7.9);  // truncated
  EXPECT_EQ(s.getIntValue(x), 7);
  EXPECT_TRUE(s.isBound(x));
  KivIntSet domain = s.getDomain(x);
  EXPECT_EQ(domain.getSize(), 1);
  EXPECT_EQ(domain.getImpl()->getValue(0), 7);
  // getDomain lists every value in a set, so it refuses a range of this width instead of trying to
  // allocate it.
  saved->setBounds(-KivIntMax, KivIntMax);
  try {
    s.getDomain(x);
    FAIL() << "no exception";
  } catch (KivSolution::Exception& e) {
    EXPECT_STREQ(e.getMessage(), "KivSolution::getDomain(KivIntVar) - domain is too large to build");
  }
  // A lower bound above the upper one means an empty domain. It gives an empty set, but counts as
  // not bound when a value is asked for.
  saved->setBounds(5, 4);
  EXPECT_EQ(saved->getIntDomainSet().getSize(), 0);
  try {
    saved->getIntValue();
    FAIL() << "no exception";
  } catch (KivSolution::Exception& e) {
    EXPECT_STREQ(e.getMessage(), "KivSolution::getValue - saved domain not bound");
  }
  // The handle setters add the variable with integer bounds when it is absent.
  KivIntVar z = intVar(0, 10, "z");
  s.setMin(z, 3);
  s.setMax(z, 6);
  EXPECT_EQ(s.getMin(z), 3);
  EXPECT_EQ(s.getMax(z), 6);
  s.end();
}

TEST_F(SolutionTest, SetMinAndSetMaxOnAnIntegerDomain) {
  KivIntVar x = intVar(0, 10, "x");
  KivSolution s(env);
  s.add(x);
  KivSavedNumVarI* saved = s.getSavedNumVar(x);
  // Dropping the old domain first makes getIntDomain create an empty one. Adding values does not
  // keep the bounds up to date, so storeIntBounds must follow with the smallest and largest value.
  auto fill = [&](std::initializer_list<KivInt> values, KivInt lower, KivInt upper) {
    saved->setIntDomain(nullptr);
    for (KivInt v : values) saved->getIntDomain()->add(v);
    saved->storeIntBounds(lower, upper);
  };
  fill({1, 2, 5}, 1, 5);
  // Of 1, 2 and 5 only 5 reaches the new minimum, so the lower bound becomes 5 and not the
  // requested 3.
  saved->setMin(3);
  EXPECT_EQ(saved->getIntLower(), 5);
  EXPECT_EQ(saved->getIntDomainIfAny(), nullptr);  // one value left: back to the bounds

  fill({2, 4}, 2, 4);
  // Lowering the minimum adds the values between it and the old bound: 0 and 1 join 2 and 4. The
  // hole at 3 was inside the old bounds and stays.
  saved->setMin(0);
  ASSERT_NE(saved->getIntDomainIfAny(), nullptr);
  EXPECT_EQ(saved->getIntLower(), 0);
  EXPECT_EQ(saved->getIntDomainIfAny()->getSize(), 4);
  EXPECT_TRUE(saved->getIntDomainIfAny()->contains(1));
  EXPECT_FALSE(saved->getIntDomainIfAny()->contains(3));
  std::ostringstream os;
  saved->display(os);
  EXPECT_EQ(os.str(), "x[0 1 2 4]");
  // A bound that would list more values than memory holds is refused; the domain is unchanged.
  EXPECT_THROW(saved->setMin(-1e300), KivMemoryException);
  EXPECT_THROW(saved->setMax(1e300), KivMemoryException);
  EXPECT_EQ(saved->getIntLower(), 0);
  EXPECT_EQ(saved->getIntDomainIfAny()->getSize(), 4);

  fill({1, 4, 8, 9}, 1, 9);
  // Here 9 drops out and three values remain, so the explicit domain is kept.
  saved->setMax(8);
  EXPECT_EQ(saved->getIntUpper(), 8);
  EXPECT_EQ(saved->getIntDomainIfAny()->getSize(), 3);
  // Raising the maximum from 8 to 10 fills in 9 and 10, bringing back the 9 removed a moment ago.
  saved->setMax(10);
  EXPECT_EQ(saved->getIntUpper(), 10);
  EXPECT_TRUE(saved->getIntDomainIfAny()->contains(9));
  EXPECT_TRUE(saved->getIntDomainIfAny()->contains(10));
  saved->setMax(0);  // nothing left
  EXPECT_EQ(saved->getIntUpper(), 0);
  EXPECT_EQ(saved->getIntDomainIfAny(), nullptr);
  s.end();
}

TEST_F(SolutionTest, RefusalsForAnyTypedAndDiscreteFloatVariables) {
  int object = 0;
  // The domain carries the address of a local object, and the refusals below report this variable
  // as KivAnyVar. Bounds have no meaning for addresses, so setting them is refused.
  auto* anyVar = new (impl()) KivNumVarI(impl(), new (impl()) KivIntVarDomainI(0, 10, &object), "a");
  KivNumArray values(env, 2, 1, 2.5);
  // The domain is built from an array with the values 1 and 2.5, which makes the float variable
  // discrete.
  auto* discrete = new (impl()) KivNumVarI(impl(), new (impl()) KivNumVarDomainI(values.getImpl()), "d");
  KivSolution s(env);
  s.add(KivNumVar(anyVar));
  s.add(KivNumVar(discrete));
  KivSavedNumVarI* a = s.getSavedNumVar(KivNumVar(anyVar));
  KivSavedNumVarI* d = s.getSavedNumVar(KivNumVar(discrete));
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  // The calls are wrapped in lambdas so that one loop can check the exact text of each refusal;
  // the messages tell callers what to use instead.
  std::vector<Case> cases = {
      {[&] { a->setBounds(0, 1); }, "KivSolution::setDomain(min, max) forbidden for KivAnyVar"},
      {[&] { a->setMin(1); }, "KivSolution::setMin forbidden for KivAnyVar"},
      {[&] { a->setMax(1); }, "KivSolution::setMax forbidden for KivAnyVar"},
      {[&] { d->setMin(1); },
       "KivSolution::setMin not supported for discrete floating point variables - Use either "
       "KivSolution::setDomain(KivNumVar, KivNumSet) or KivSolution::setDomain(KivNumVar, KivNum, KivNum)"},
      {[&] { d->setMax(1); },
       "KivSolution::setMax not supported for discrete floating point variables - Use either "
       "KivSolution::setDomain(KivNumVar, KivNumSet) or KivSolution::setDomain(KivNumVar, KivNum, KivNum)"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no exception for " << c.message;
    } catch (KivSolution::Exception& e) {
      EXPECT_STREQ(e.getMessage(), c.message);
    }
  }
  // An any-typed value is an object address kept in an integer domain.
  a->setValue(reinterpret_cast<KivInt>(&object));
  EXPECT_EQ(a->getIntValue(), reinterpret_cast<KivInt>(&object));
  std::ostringstream os;
  a->display(os);
  std::ostringstream address;
  // The expected text is produced by the same stream output of a void pointer, because the form of
  // an address depends on the platform.
  address << static_cast<void*>(&object);
  EXPECT_EQ(os.str(), "a[" + address.str() + "]");

  // A discrete float variable gives its saved domain as a set; a continuous one refuses.
  d->setValue(2.5);
  KivNumSet set = d->getNumDomainSet();
  ASSERT_EQ(set.getSize(), 1);
  EXPECT_EQ(set.getImpl()->getValue(0), 2.5);
  KivSolution t(env);
  KivNumVar c = numVar(0, 1);
  t.add(c);
  try {
    t.getDomain(c);
    FAIL() << "no exception";
  } catch (KivSolution::Exception& e) {
    EXPECT_STREQ(e.getMessage(), "KivSolution::getDomain not supported for variables with non-discrete domain");
  }
  t.end();
  s.end();
}

TEST_F(SolutionTest, SavedVariableMakesItsFixingConstraint) {
  KivIntVar x = intVar(0, 10, "x");
  KivSolution s(env);
  s.add(x);
  KivSavedNumVarI* saved = s.getSavedNumVar(x);
  ValueAlgorithm alg(impl());
  saved->setBounds(2, 4);
  KivConstraintI* between = saved->makeConstraint();
  ASSERT_NE(between, nullptr);
  // Bounds of 2 and 4 leave several values, so the constraint is a conjunction. A bound variable
  // needs only a single range, as checked further down.
  EXPECT_TRUE(between->isType(KivAndI::GetTypeInfo()));
  alg.set(x, 3);
  EXPECT_EQ(between->eval(&alg), 1.0);
  alg.set(x, 5);
  EXPECT_EQ(between->eval(&alg), 0.0);
  saved->setValue(KivInt(5));
  KivConstraintI* fixed = saved->makeConstraint();
  EXPECT_TRUE(fixed->isType(KivRangeI::GetTypeInfo()));
  // The algorithm still gives x the value 5 from the step before, which matches the saved value.
  EXPECT_EQ(fixed->eval(&alg), 1.0);
  saved->deactivate();
  // An inactive element fixes nothing, so callers must expect null here.
  EXPECT_EQ(saved->makeConstraint(), nullptr);
  s.end();
}

TEST_F(SolutionTest, ElementCopiesKeepDomainsIndependent) {
  KivIntVar x = intVar(0, 10, "x");
  KivSolution a(env);
  KivSolution b(env);
  a.add(x);
  b.add(x);
  KivSavedNumVarI* sa = a.getSavedNumVar(x);
  sa->getIntDomain()->add(3);
  sa->getIntDomain()->add(6);
  // The bounds are stored by hand because values added directly to the domain do not move them.
  sa->storeIntBounds(3, 6);
  b.copy(x, a);
  KivSavedNumVarI* sb = b.getSavedNumVar(x);
  ASSERT_NE(sb->getIntDomainIfAny(), nullptr);
  // Each element needs its own domain object: adding 4 to the copy must break the equality while
  // the source keeps its two values.
  EXPECT_NE(sb->getIntDomainIfAny(), sa->getIntDomainIfAny());
  EXPECT_TRUE(sb->isEqual(sa));
  sb->getIntDomainIfAny()->add(4);
  EXPECT_FALSE(sb->isEqual(sa));
  EXPECT_EQ(sa->getIntDomainIfAny()->getSize(), 2);
  b.end();
  a.end();
}

// Data of the multi-point search that counts its deletions.
class TrackedData : public KivEASolutionDataI {
public:
  // The counter belongs to the test and has to outlive the data, as the destructor writes to it.
  explicit TrackedData(int* deleted) : deleted_(deleted) {}
  ~TrackedData() override { ++*deleted_; }

private:
  int* deleted_;
};

TEST_F(SolutionTest, SolutionDeletesItsEvolutionaryDataAndOnlyTheManagerItOwns) {
  int deleted = 0;
  KivSolution s(env);
  s.getImpl()->setEvolutionaryData(new TrackedData(&deleted));
  s.getImpl()->setEvolutionaryData(new TrackedData(&deleted));  // the first one goes
  EXPECT_EQ(deleted, 1);

  // A borrowed manager outlives the copy that replaces it and the solution itself.
  auto* borrowed = new (impl()) KivSolutionManagerI(impl());
  borrowed->setOperations(1, new (alloc()) KivDefaultSolutionOperationsI(alloc(), 1, 0));
  // The true marks the manager as borrowed, so the solution must not delete it, neither on
  // replacement nor at its end.
  s.getImpl()->setSolutionManager(borrowed, true);
  EXPECT_TRUE(s.getImpl()->isManagerBorrowed());
  KivSolution source(env);
  auto* owned = new (impl()) KivSolutionManagerI(impl());
  owned->setOperations(2, new (alloc()) KivDefaultSolutionOperationsI(alloc(), 2, 0));
  source.getImpl()->setSolutionManager(owned, false);
  // The copy swaps the borrowed manager for a clone of the source's, which s now owns. The flag
  // has to change with the pointer, or the clone would never be deleted.
  s.copy(source);
  EXPECT_FALSE(s.getImpl()->isManagerBorrowed());
  EXPECT_NE(s.getImpl()->getSolutionManager(), borrowed);
  EXPECT_NE(s.getImpl()->getSolutionManager(), owned);
  s.end();
  EXPECT_EQ(deleted, 2);
  // Index 1 needs two slots, hence the length of 2. Reading it after s has ended also touches the
  // manager's memory.
  EXPECT_EQ(borrowed->getLength(), 2);  // still alive (the sanitizers watch)
  delete borrowed;
  source.end();  // deletes its own manager
}

TEST_F(SolutionTest, CopyingAManagerNeedsAnEnvironmentAllocator) {
  KivNumVar x = numVar(0, 9, "x");
  KivSolution source(env);
  source.add(x);
  source.getImpl()->setSolutionManager(new (impl()) KivSolutionManagerI(impl()), false);

  KivAllocationStack stack;
  stack.init();
  KivStackGenAlloc allocator(&stack);
  // This solution lives on an allocation stack that belongs to no environment, while cloning a
  // manager needs an environment's allocator.
  auto* onStack = new (&allocator) KivSolutionI(&allocator);
  // The copy is not undone by the exception: the element stays and only the manager is missing, so
  // a caller that catches it holds a partly filled solution.
  EXPECT_THROW(onStack->copy(source.getImpl()), KivEnv::IncompatibleMemoryManagerException);
  EXPECT_EQ(onStack->getSize(), 1);  // the elements came over before the manager was refused
  EXPECT_EQ(onStack->getSolutionManager(), nullptr);
  source.getImpl()->setSolutionManager(nullptr, false);
  // x is already there from the failed attempt, so its element is updated and the size stays at 1.
  onStack->copy(source.getImpl());  // without a manager to copy, any allocator does
  EXPECT_EQ(onStack->getSize(), 1);
  delete onStack;
  source.end();
}

}  // namespace
