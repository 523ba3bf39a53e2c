// Tests of the constraints and expressions built on collected maps.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kiv/collected_map_constraints.h"
#include "kiv/extractable_visitor.h"
#include "kiv/map.h"
#include "kiv/model_evaluator.h"
#include "kiv/operators.h"
#include "kiv/ranges.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/symbol_const.h"
#include "kiv/variables.h"
#include "map_test_support.h"

namespace {

// Keeps the children in the order of the visit. An array shows up as a null followed by its
// elements, so {nullptr, x} means an array holding x while {x} means a plain child. Expected lists
// therefore tell the two kinds of visit apart.
class ChildRecorder : public KivExtractableVisitor {
public:
  void visitChild(KivExtractableI*, KivExtractableI* child) override { children.push_back(child); }
  void visitArray(KivExtractableI*, const KivExtractableArray& array) override {
    children.push_back(nullptr);  // marks an array
    for (KivInt i = 0; i < array.getSize(); ++i) children.push_back(array.getPointer(i));
  }
  std::vector<KivExtractableI*> children;
};

// The text of a pointer, null included, depends on the standard library. Expected displays are
// built through the same stream operator rather than with a fixed format.
std::string address(const void* p) {
  std::ostringstream os;
  os << p;
  return os.str();
}

class CollectedMapConstraintTest : public MapFixture {
protected:
  // Each call makes a new object over a new map with indices 0 and 1 and no items set. The tests
  // compare these maps by address, so two calls must not return the same one.
  KivNumCollectedMapI* map() {
    return new (envI())
        KivMapAsNumCollectedMapI(envI(), mapOf({range(0, 1)}, KivTagInt), KivNumCollectedMap::IntValues);
  }
};

TEST_F(CollectedMapConstraintTest, DisplaysListTheMembersInDeclarationOrder) {
  KivNumCollectedMapI* load = map();
  KivNumCollectedMapI* where = map();
  KivNumCollectedMapI* weight = map();
  // The bin count is left out here, and the display still lists it, with a null address, instead
  // of dropping the line.
  auto* pack = new (envI()) KivPackCollectedMapI(envI(), load, where, weight, "p");
  EXPECT_EQ(displayed(pack), "KivPackCollectedMapI (p)\n  _load " + address(load) + "\n  _where " + address(where) +
                                 "\n  _weight " + address(weight) + "\n  _numBinUsed " + address(nullptr) + "\n");

  KivIntVar i(env, 0, 3, "i");
  // Built without a name, so the display puts the object's id in the parentheses. The last
  // argument, the origin 1, does not appear in the text.
  auto* element = new (envI()) KivElementCollectedMapIntExprI(envI(), load, i.getImpl(), 1);
  EXPECT_EQ(displayed(element), "KivElementCollectedMapIntExprI (" + std::to_string(element->getId()) +
                                    ")\n  _collectedMap " + address(load) + "\n  _index " + address(i.getImpl()) +
                                    "\n");
  auto* lex = new (envI()) KivLexCollectedMapI(envI(), load, where, "lex");
  EXPECT_EQ(displayed(lex), "KivLexCollectedMapI (lex)\n  _collectedMap1 " + address(load) + "\n  _collectedMap2 " +
                                address(where) + "\n");

  KivIntVarArray vars(env, 2, 0, 1);
  KivNumExprArray exprs(env, 0);
  exprs.add(KivIntExprArg(vars[0].getImpl()));
  exprs.add(KivIntExprArg(vars[1].getImpl()));
  auto* values = new (envI()) KivSymbolConstI(envI(), sym("v"));
  // The 0 passed here is what the display ends with as _compatible.
  auto* forbidden = new (envI()) KivTableConstraintMapI(envI(), exprs, values, 0, "t");
  std::string text = displayed(forbidden);
  // The head is 26 characters: 22 for the class name, one space and three for "(t)". Only the
  // head, the _values line and the tail are compared, so the part that shows the expressions may
  // change without failing this test.
  EXPECT_EQ(text.substr(0, 26), "KivTableConstraintMapI (t)");
  EXPECT_NE(text.find("  _values " + address(values) + "\n"), std::string::npos);
  const std::string last = "\n  _compatible 0\n";
  EXPECT_EQ(text.substr(text.size() - last.size()), last) << text;
}

// A table and the interval of one of its expressions ended together: the start of the interval,
// which uses it, ends with them and is deleted before the table, which then gives back its
// reference to it without reading it (nor casting what is left of it).
TEST_F(CollectedMapConstraintTest, ATableEndedWithTheIntervalOfItsExpressionGivesItsReferencesBack) {
  KivIntervalVarI* a = KivIntervalVar(env, "a").getImpl();
  KivIntVar j(env, 0, 3, "j");
  // The start expression is reachable from both sides: it uses the interval and is an element of
  // the table's array.
  auto* start = new (envI()) KivIntervalVarExprI(envI(), a, KivStartTime, KivInt{0});
  // The table adopts the array.
  KivNumExprArray exprs(env, 0);
  exprs.add(KivIntExprArg(start));
  exprs.add(KivIntExprArg(j.getImpl()));
  auto* values = new (envI()) KivSymbolConstI(envI(), sym("v"));
  // Because the table takes the array over, exprs is not ended here, unlike the array given to
  // KivStrongExprArrayI in the tests below.
  auto* table = new (envI()) KivTableConstraintMapI(envI(), exprs, values, 1, "t");
  // The ids are taken while the objects live, since nothing may be read from them once they have
  // ended.
  const KivInt ids[] = {start->getId(), table->getId(), a->getId()};
  KivExtractableArray ended(env, 0);
  ended.add(KivExtractable(table));
  ended.add(KivExtractable(a));
  ended.endElements();
  // The start expression was never put in the ended array; its id is free only because it ended
  // along with the interval.
  for (KivInt id : ids) EXPECT_TRUE(envI()->getIdTable()->isFree(id)) << id;
  // The table held j but was not its owner: ending the table gives back one reference and leaves
  // the variable registered.
  EXPECT_FALSE(envI()->getIdTable()->isFree(j.getImpl()->getId()));
}

TEST_F(CollectedMapConstraintTest, VisitsFollowTheTableOfChildren) {
  KivNumCollectedMapI* load = map();
  KivNumCollectedMapI* where = map();
  KivNumCollectedMapI* weight = map();
  KivIntVar n(env, 0, 3, "n");
  // A new recorder for each call, so one object's children do not run into the next one's.
  auto visit = [](KivExtractableI* object) {
    ChildRecorder recorder;
    object->visitSubExtractables(&recorder);
    return recorder.children;
  };
  using V = std::vector<KivExtractableI*>;
  // The map given as weight is not among the visited children, although the display lists it. A
  // visitor that has to reach it cannot count on this visit.
  EXPECT_EQ(visit(new (envI()) KivPackCollectedMapI(envI(), load, where, weight)), (V{load, where}));
  EXPECT_EQ(visit(new (envI()) KivPackCollectedMapI(envI(), load, where, weight, n.getImpl())),
            (V{load, where, n.getImpl()}));
  // The value comes before the map here, the reverse of the constructor's order, so the expected
  // list must not be copied from the arguments.
  EXPECT_EQ(visit(new (envI()) KivCountCollectedMapI(envI(), load, n.getImpl())), (V{n.getImpl(), load}));
  // An absent distance is skipped; it does not reach the recorder as a null, which would read as
  // the mark of an array.
  EXPECT_EQ(visit(new (envI()) KivAllMinDistanceCollectedMapI(envI(), load, nullptr)), (V{load}));
  EXPECT_EQ(visit(new (envI()) KivAllMinDistanceCollectedMapI(envI(), load, n.getImpl())), (V{n.getImpl(), load}));
  EXPECT_EQ(visit(new (envI()) KivElementCollectedMapNumExprI(envI(), load, n.getImpl(), 0)), (V{n.getImpl(), load}));
  EXPECT_EQ(visit(new (envI()) KivInverseCollectedMapI(envI(), load, where)), (V{load, where}));
  EXPECT_EQ(visit(new (envI()) KivAllDiffCollectedMapI(envI(), load)), (V{load}));
  EXPECT_EQ(visit(new (envI()) KivStandardDeviationCollectedMapI(envI(), load)), (V{load}));
  KivExtractableArray exprs(env, 0);
  exprs.addPointer(n.getImpl());
  // The expressions arrive through visitArray, hence the null in front of n.
  EXPECT_EQ(visit(new (envI()) KivStrongExprArrayI(envI(), exprs)), (V{nullptr, n.getImpl()}));
  // The strong constraint does not take the array over, so the caller ends it.
  exprs.end();
}

TEST_F(CollectedMapConstraintTest, ConstructorRefusalsAndCountedMembers) {
  KivNumCollectedMapI* m = map();
  // The value is required by this constructor, whereas the distance of
  // KivAllMinDistanceCollectedMapI above may be null.
  EXPECT_THROW_TEXT(new (envI()) KivCountCollectedMapI(envI(), m, nullptr), KivWrongUsage,
                    "KivCountCollectedMapI constructor, value empty");
  EXPECT_THROW_TEXT(new (envI()) KivElementCollectedMapIntExprI(envI(), m, nullptr, 0), KivWrongUsage,
                    "KivElementCollectedMapIntExprI constructor :index empty");
  EXPECT_THROW_TEXT(new (envI()) KivElementCollectedMapNumExprI(envI(), m, nullptr, 0), KivWrongUsage,
                    "KivElementCollectedMapNumtExprI constructor :index empty");

  KivIntVar n(env, 0, 3, "n");
  KivIntExpr e = n + 1;
  // The count is compared with a starting value because the handle e already holds a reference.
  KivInt before = e.getImpl()->getReferenceCount();
  auto* count = new (envI()) KivCountCollectedMapI(envI(), m, e.getImpl());
  auto* distance = new (envI()) KivAllMinDistanceCollectedMapI(envI(), m, e.getImpl());
  // One reference for each of the two new objects; deleting both has to bring the count back to
  // where it began.
  EXPECT_EQ(e.getImpl()->getReferenceCount(), before + 2);
  delete count;
  delete distance;
  EXPECT_EQ(e.getImpl()->getReferenceCount(), before);

  auto* element = new (envI()) KivElementCollectedMapIntExprI(envI(), m, n.getImpl(), 1);
  // Evaluation of the element expressions is refused outright; unlike the count and the deviation
  // in the next test, they are given no hook here.
  EXPECT_THROW_TEXT(element->eval(nullptr), KivNotImplemented,
                    "KivElementCollectedMapIntExprI::eval(const KivAlgorithm alg)");
  auto* numElement = new (envI()) KivElementCollectedMapNumExprI(envI(), m, n.getImpl(), 0);
  EXPECT_THROW_TEXT(numElement->eval(nullptr), KivNotImplemented,
                    "KivElementCollectedMapNumExprI::eval(const KivAlgorithm alg)");
}

TEST_F(CollectedMapConstraintTest, CountAndDeviationEvaluateThroughTheirHooks) {
  KivNumCollectedMapI* m = map();
  KivIntVar n(env, 0, 3, "n");
  auto* count = new (envI()) KivCountCollectedMapI(envI(), m, n.getImpl());
  auto* deviation = new (envI()) KivStandardDeviationCollectedMapI(envI(), m);
  // No hook and no default evaluator with a solution getter: the not-implemented failure.
  EXPECT_THROW_TEXT(count->eval(nullptr), KivNotImplemented,
                    "KivCountCollectedMapI::eval(const KivAlgorithm) const not implemented");
  EXPECT_THROW_TEXT(deviation->eval(nullptr), KivNotImplemented,
                    "KivStandardDeviationCollectedMapI::eval(const KivAlgorithm) const not implemented");

  // Static so that the lambda can write to it without a capture.
  static KivExtractableI* seen = nullptr;
  KivCountCollectedMapI::EvalHook = [](KivAlgorithmI*, KivExtractableI* e) -> KivNum {
    seen = e;
    return 4.0;
  };
  // A hook that throws shows that eval lets the failure through as it is, and does not turn it
  // into the not-implemented one.
  KivStandardDeviationCollectedMapI::EvalHook = [](KivAlgorithmI*, KivExtractableI*) -> KivNum {
    throw KivWrongUsage("hook failed");
  };
  EXPECT_EQ(count->eval(nullptr), 4.0);
  // The hook receives the very object being evaluated, so one function can serve every instance of
  // the class.
  EXPECT_EQ(seen, count);
  EXPECT_THROW_TEXT(deviation->eval(nullptr), KivWrongUsage, "hook failed");
  // The hooks are static members shared by the whole program. Left set, they would change what
  // eval does in tests that run later. The checks above are EXPECT ones, which do not leave the
  // test when they fail, so these resets are still reached.
  KivCountCollectedMapI::EvalHook = nullptr;
  KivStandardDeviationCollectedMapI::EvalHook = nullptr;
}

TEST_F(CollectedMapConstraintTest, ClonesCopyTheirMembersIntoTheOtherEnvironment) {
  KivIntVar a(env, 0, 3, "a"), b(env, 0, 3, "b");
  KivExtractableArray exprs(env, 0);
  exprs.addPointer(a.getImpl());
  exprs.addPointer(b.getImpl());
  auto* strong = new (envI()) KivStrongExprArrayI(envI(), exprs);
  exprs.end();
  EXPECT_TRUE(strong->hasDecisionVar());

  KivEnv other;
  // The copy is asked of the target environment and returned under a general type, hence the cast.
  // The source object stays where it is.
  auto* copy = static_cast<KivStrongExprArrayI*>(other.getImpl()->getCopy(strong));
  // ASSERT, because the loop below would index past the end of a shorter array.
  ASSERT_EQ(copy->getExprs().getSize(), 2);
  for (KivInt i = 0; i < 2; ++i) {
    KivNumExprI* element = copy->getExprs()[i].getImpl();
    EXPECT_EQ(element->getEnv(), other.getImpl());
    // Only the copied array refers to the copied variable. A higher count would mean a reference
    // that nobody gives back.
    EXPECT_EQ(element->getReferenceCount(), 1);
  }

  KivNumCollectedMapI* m = map();
  auto* element = new (envI()) KivElementCollectedMapNumExprI(envI(), m, a.getImpl(), 1, "e");
  auto* elementCopy = static_cast<KivElementCollectedMapNumExprI*>(other.getImpl()->getCopy(element));
  // The origin travels with the copy, but the name "e" does not: the copy is unnamed.
  EXPECT_EQ(elementCopy->getOrigin(), 1);
  EXPECT_EQ(elementCopy->getName(), nullptr);
  EXPECT_EQ(elementCopy->getCollectedMap()->getEnv(), other.getImpl());
  EXPECT_EQ(elementCopy->getIndex()->getEnv(), other.getImpl());
  auto* pack = new (envI()) KivPackCollectedMapI(envI(), m, m, m);
  auto* packCopy = static_cast<KivPackCollectedMapI*>(other.getImpl()->getCopy(pack));
  // An optional member that was null stays null in the copy.
  EXPECT_EQ(packCopy->getNumBinUsed(), nullptr);
  // One map was given for all three members, and they still share one in the copy: an object met
  // several times is copied once per target environment.
  EXPECT_EQ(packCopy->getLoad(), packCopy->getWeight());
  other.end();
}

}  // namespace
