// Tests of variable type conversions, special ordered sets and difference constraints: building,
// display, copies, visiting and the removal of ended variables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "funcs_test_support.h"

using namespace funcs_test;

namespace {

// Adds to the shared fixture two helpers that turn arrays into vectors, so whole contents can be
// compared in one expectation.
class ConversionSosTest : public FuncsTest {
protected:
  // Compares by object identity, so an equal-looking copy of a variable does not pass for the
  // variable itself.
  std::vector<KivExtractableI*> elements(const KivExtractableArray& a) {
    std::vector<KivExtractableI*> out;
    for (KivInt i = 0; i < a.getSize(); ++i) out.push_back(a.getPointer(i));
    return out;
  }
  std::vector<KivNum> numbers(const KivNumArray& a) {
    std::vector<KivNum> out;
    for (KivInt i = 0; i < a.getSize(); ++i) out.push_back(a[i]);
    return out;
  }
  // Base classes are constructed before members, so impl() can already be used in this
  // initialiser.
  ValueAlgorithm alg{impl()};
};

TEST_F(ConversionSosTest, ConversionKeepsItsVariablesAndDropsEndedOnesSilently) {
  KivNumVar x = numVar(0, 1, "x");
  KivNumVar y = numVar(0, 1, "y");
  KivNumVarArray vars(env, 0);
  vars.add(x);
  vars.add(y);
  // x is listed twice on purpose: when it ends, both entries must go, leaving just y.
  vars.add(x);
  KivConversion conversion(env, vars, KivVarTypeFloat, "relax");
  KivConversionI* c = conversion.getImpl();
  EXPECT_EQ(c->getType(), KivVarTypeFloat);
  // The conversion works on its own array, so dropping a variable there cannot change the
  // caller's.
  EXPECT_NE(c->getVars().getImpl(), vars.getImpl());
  // Cleared so that the list holds just the notifications sent while x ends.
  listener->names.clear();
  static_cast<KivNumVarI*>(x.getImpl())->end();
  EXPECT_FALSE(c->isEnded());
  EXPECT_EQ(elements(c->getVars()), (std::vector<KivExtractableI*>{y.getImpl()}));
  for (const std::string& name : listener->names) EXPECT_NE(name, "KivConversionRemoveVar");
  EXPECT_EQ(vars.getSize(), 3);  // the caller's array is untouched
  vars.end();
}

TEST_F(ConversionSosTest, ConversionDisplayCopyAndHooks) {
  KivNumVar x = numVar(0, 1, "x");
  KivConversion single(env, x, KivVarTypeInt);
  KivConversionI* c = single.getImpl();
  std::ostringstream list;
  // The expected text is printed from the conversion's own array, and an unnamed conversion shows
  // its identity number where a named one shows its name.
  KivPrintArray(list, c->getVars());
  EXPECT_EQ(Show(c), "KivConversionI (" + std::to_string(c->getId()) + ")\n  vars " + list.str() + "\n  type 1\n");
  KivConversion named(env, x, KivVarTypeBool, "b");
  EXPECT_EQ(Show(named).substr(0, 18), "KivConversionI (b)");

  KivEnv target;
  auto* copy = static_cast<KivConversionI*>(target.getImpl()->getCopy(named.getImpl()));
  // The name is not carried over, although the source is called "b".
  EXPECT_EQ(copy->getName(), nullptr);
  EXPECT_EQ(copy->getType(), KivVarTypeBool);
  ASSERT_EQ(copy->getVars().getSize(), 1);
  EXPECT_EQ(copy->getVars().getPointer(0)->getEnv(), target.getImpl());
  target.end();

  EXPECT_THROW(c->extractHook(&alg, nullptr), KivAlgorithm::ExtractFailure);
  EXPECT_THROW(c->removeHook(&alg, nullptr), KivAlgorithm::RemoveFailure);
  // The removal record is built by hand here. Applying it to an algorithm that does not support
  // the change must raise an exception.
  KivConversionRemoveVar record(static_cast<KivNumVarI*>(x.getImpl()), c);
  EXPECT_THROW(record.applyTo(&alg, nullptr), KivAlgorithm::CannotChangeException);
  EXPECT_EQ(record.getChangedExtractable(), c);
  EXPECT_THROW(KivConversion(env, KivNumVar(), 1), KivEmptyHandleException);
}

TEST_F(ConversionSosTest, SosDisplaysItsArraysAndKeepsThemAligned) {
  KivNumVar a = numVar(0, 1, "a");
  KivNumVar b = numVar(0, 1, "b");
  KivNumVar c = numVar(0, 1, "c");
  KivNumVarArray vars(env, 0);
  vars.add(a);
  vars.add(b);
  vars.add(c);
  KivNumArray weights(env, 3, 1, 2.0, 3);
  KivConstraint sos1 = KivSOS1(env, vars, weights);
  auto* s1 = static_cast<KivSOS1I*>(sos1.getImpl());
  std::ostringstream varText;
  std::ostringstream weightText;
  KivPrintArray(varText, s1->getVars());
  KivPrintArray(weightText, s1->getWeights());
  EXPECT_EQ(Show(sos1), "KivSOS1I (" + std::to_string(s1->getId()) + ")\n  _varArray " + varText.str() +
                            "\n  _valArray " + weightText.str() + "\n");
  EXPECT_TRUE(s1->isConstraint());

  KivConstraint sos2 = KivSOS2(env, vars, weights, "s2");
  auto* s2 = static_cast<KivSOS2I*>(sos2.getImpl());
  EXPECT_EQ(Show(sos2).substr(0, 14), "KivSOS2I (s2)\n");
  // The variable in the middle ends, and its weight must go with it: a, b, c with 1, 2, 3 becomes
  // a, c with 1, 3. Removing the variable alone would pair c with the weight 2.
  static_cast<KivNumVarI*>(b.getImpl())->end();
  EXPECT_FALSE(s2->isEnded());
  EXPECT_EQ(elements(s2->getVars()), (std::vector<KivExtractableI*>{a.getImpl(), c.getImpl()}));
  EXPECT_EQ(numbers(s2->getWeights()), (std::vector<KivNum>{1, 3}));
  EXPECT_EQ(vars.getSize(), 3);

  // Copies leave the source arrays alone.
  KivEnv target;
  auto* copy = static_cast<KivSOS2I*>(target.getImpl()->getCopy(s2));
  EXPECT_EQ(copy->getName(), nullptr);
  EXPECT_EQ(copy->getVars().getSize(), 2);
  EXPECT_EQ(copy->getVars().getPointer(0)->getEnv(), target.getImpl());
  EXPECT_EQ(numbers(copy->getWeights()), (std::vector<KivNum>{1, 3}));
  // The copy needs its own weight array, because a later removal in one set would otherwise shift
  // the weights of the other.
  EXPECT_NE(copy->getWeights().getImpl(), s2->getWeights().getImpl());
  EXPECT_EQ(s2->getVars().getSize(), 2);
  target.end();

  // One weight for three variables breaks the pairing and is refused at construction.
  KivNumArray shortWeights(env, 1, 1.0);
  EXPECT_THROW(KivSOS1(env, vars, shortWeights), KivWrongUsage);
  EXPECT_THROW(KivSOS1(env, KivNumVarArray(), weights), KivEmptyHandleException);
  vars.end();
}

TEST_F(ConversionSosTest, DifferenceConstraint) {
  KivNumVar x = numVar(0, 9, "x");
  KivNumVar y = numVar(0, 9, "y");
  KivNumExpr left = x + 1.0;
  // Remembered to show that the constraint takes exactly one reference on its left operand and
  // gives it back when it ends.
  KivInt before = left.getImpl()->getReferenceCount();
  KivConstraint diff = KivDiff(env, left, y);
  EXPECT_EQ(left.getImpl()->getReferenceCount(), before + 1);
  // The left side is x + 1 = 3, so y = 3 makes the sides equal and gives 0, while y = 4 gives 1.
  alg.set(x, 2);
  alg.set(y, 3);
  EXPECT_EQ(diff.getImpl()->eval(&alg), 0.0);
  alg.set(y, 4);
  EXPECT_EQ(diff.getImpl()->eval(&alg), 1.0);
  // NaN differs from any number, so the constraint counts as met.
  alg.set(y, std::nan(""));
  EXPECT_EQ(diff.getImpl()->eval(&alg), 1.0);

  const std::string L = Show(left);
  const std::string Y = Show(y);
  EXPECT_EQ(Show(diff), L + " != " + Y);
  // The verbose form starts with "c" and the identity number when there is no name, and with the
  // name otherwise. The plain form of a named constraint is just its name.
  EXPECT_EQ(ShowVerbose(impl(), [&](std::ostream& os) { diff.getImpl()->display(os); }),
            "c" + std::to_string(diff.getImpl()->getId()) + ": KivDiff(" + L + " != " + Y + ") ");
  KivConstraint named = KivDiff(env, x, y, "d");
  EXPECT_EQ(Show(named), "d ");
  EXPECT_EQ(ShowVerbose(impl(), [&](std::ostream& os) { named.getImpl()->display(os); }),
            "d: KivDiff(" + Show(x) + " != " + Y + ") ");

  KivEnv target;
  auto* copy = static_cast<KivDiffI*>(target.getImpl()->getCopy(diff.getImpl()));
  // Both operands must be copied into the target, not shared with the source.
  EXPECT_EQ(copy->getLeft()->getEnv(), target.getImpl());
  EXPECT_EQ(copy->getRight()->getEnv(), target.getImpl());
  target.end();

  diff.end();
  EXPECT_EQ(left.getImpl()->getReferenceCount(), before);
  KivEnv other;
  // The right operand belongs to another environment, which is refused when the constraint is
  // built.
  EXPECT_THROW(KivDiff(env, x, KivNumVar(other, 0, 1)), KivWrongUsage);
  other.end();
}

}  // namespace
