// The extraction of array expressions and global constraints, of objectives, and of whole models:
// what the La model holds after extracting them.
#include <map>

#include "extraction_test_support.h"

namespace {

// Feeds modelling expressions and whole models through the extractor and inspects the resulting La
// model, often as shape strings that spell out op codes, names and arguments. Tests of single
// expressions compare a shape or the numbers a shape leaves out; tests of models count objects by
// op code and walk the added ones. The La model accumulates over a test, so counts and index
// comparisons also cover what was extracted earlier in it. Two helpers scan the complete model.
struct ArrayExtraction : ExtractionTest {
  KivEnvI* e = env.getImpl();
  // Counts of the La model's objects by op code name.
  std::map<std::string, std::int64_t> census() {
    std::map<std::string, std::int64_t> counts;
    // Visits nested objects such as arrays and constants too, not just top-level constraints. An
    // op code that does not occur has no entry, and reading it with operator[] gives 0.
    for (ZovLaModel::ObjectIterator it(la); it.ok(); ++it) ++counts[ZovLaOpCodeName((*it)->getOpCode())];
    return counts;
  }
  // Every object of the La model was accepted by the catalog (has a type).
  void expectAllTyped() {
    for (ZovLaModel::ObjectIterator it(la); it.ok(); ++it)
      EXPECT_NE((*it)->getTypeCode(), ZovLaType_Unknown) << shapeOf(*it);
  }
};

TEST_F(ArrayExtraction, ArrayExpressions) {
  KivIntVarArray x = vars(3, 0, 5, "x");
  KivIntVar i(env, 0, 2, "i");
  KivIntExprArray exprs(env, 0);
  // x2 goes in before x0 so that the expected shapes show the array's own order being kept, not
  // the order in which the variables were made.
  exprs.add(x[2]);
  exprs.add(x[0]);
  KivNumArray floats(env, 0);
  floats.add(0.5);
  floats.add(-1.0);
  struct Case {
    const char* what;
    std::function<KivExtractable()> make;
    const char* shape;
  };
  // The shapes of Count and AllMinDistance leave out their numbers, here 3 and 2;
  // ParametersOfTheArrayCalls reads such numbers through typed accessors. An all-different over
  // nothing still yields an object, with an empty array.
  const Case cases[] = {
      {"element of values",
       [&] {
         // The values come first in the call, but the La object has the index at argument 0 and
         // the values at argument 1.
         return KivExtractable(KivElement(values({4, 2, 9}), i));
       },
       "IntElement(i, [4 2 9])"},
      {"element of floats", [&] { return KivExtractable(KivElement(floats, i)); }, "FloatElement(i, [0.5 -1])"},
      {"member",
       [&] {
         return KivExtractable(KivMember(i, values({1, 2})));
       },
       "IntMember(i, [1 2])"},
      {"minimum", [&] { return KivExtractable(KivMin(exprs)); }, "Min(ObjectArray(x2, x0))"},
      {"maximum", [&] { return KivExtractable(KivMax(exprs)); }, "Max(ObjectArray(x2, x0))"},
      {"count", [&] { return KivExtractable(KivCount(exprs, 3)); }, "Count(ObjectArray(x2, x0))"},
      {"count different", [&] { return KivExtractable(KivCountDifferent(exprs)); },
       "CountDifferent(ObjectArray(x2, x0))"},
      {"all different", [&] { return KivExtractable(KivAllDiff(env, x)); }, "Alldiff(ObjectArray(x0, x1, x2))"},
      {"all different over nothing", [&] { return KivExtractable(KivAllDiff(env, KivIntVarArray(env, 0))); },
       "Alldiff(ObjectArray())"},
      {"all min distance", [&] { return KivExtractable(KivAllMinDistance(env, exprs, 2)); },
       "AllMinDistance(ObjectArray(x2, x0))"},
      {"inverse", [&] { return KivExtractable(KivInverse(env, x, vars(3, 0, 2, "y"))); },
       "Inverse(ObjectArray(x0, x1, x2), ObjectArray(y0, y1, y2))"},
      {"lexicographic", [&] { return KivExtractable(KivLexicographic(env, exprs, exprs)); },
       "Lexicographic(ObjectArray(x2, x0), ObjectArray(x2, x0))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shape(c.make()), c.shape);
  }
  expectAllTyped();
}

TEST_F(ArrayExtraction, ParametersOfTheArrayCalls) {
  KivIntVarArray x = vars(2, 0, 5, "x");
  KivIntExprArray exprs(env, 0);
  exprs.add(x[0]);
  exprs.add(x[1]);
  auto* count = static_cast<ZovLaCount*>(extract(KivCount(exprs, 3)));
  EXPECT_EQ(count->getValue(), 3);
  auto* distance = static_cast<ZovLaAllMinDistance*>(extract(KivAllMinDistance(env, exprs, 4)));
  EXPECT_EQ(distance->getValue(), 4);
  auto* deviation = static_cast<ZovLaStandardDeviation*>(extract(KivStandardDeviation(exprs, 1.5, 7.0)));
  EXPECT_EQ(deviation->getFirst(), 1.5);
  EXPECT_EQ(deviation->getSecond(), 7.0);
}

// The element of an expression array: the elements first, then the index.
TEST_F(ArrayExtraction, ElementOfExpressions) {
  KivIntVarArray x = vars(2, 0, 5, "x");
  KivIntVar i(env, 0, 1, "i");
  KivNumExprArray exprs(env, 0);
  exprs.add(x[1]);
  exprs.add(x[0] + 1);
  ZovLaObject* element = extract(KivElement(exprs, i));
  EXPECT_EQ(shapeOf(element), "ObjectElement(i, ObjectArray(x1, Plus(x0, 1)))");
  // The shape puts the index first, yet the La numbering shows the order of extraction: x0, an
  // operand inside the second element, has a lower index than i. Extracting both again returns the
  // existing objects.
  EXPECT_LT(extract(x[0])->getIndex(), extract(i)->getIndex());
}

TEST_F(ArrayExtraction, ElementsOverOneValueArrayShareTheLaArray) {
  KivIntVar i(env, 0, 2, "i");
  KivIntVar j(env, 0, 2, "j");
  KivIntArray shared = values({3, 1, 4});
  ZovLaObject* first = extract(KivElement(shared, i));
  ZovLaObject* second = extract(KivElement(shared, j));
  EXPECT_EQ(first->getArgument(1), second->getArgument(1));
  EXPECT_EQ(la.getOpCodeCount(ZovLaOp_IntArray), 1u);
  // Another pass converts the values again.
  extractor.finishPass();
  // i + 1 is a new index expression over the same array handle; finishPass() ended the sharing, so
  // argument 1 is now a different La array.
  ZovLaObject* third = extract(KivElement(shared, i + 1));
  EXPECT_NE(third->getArgument(1), first->getArgument(1));
}

TEST_F(ArrayExtraction, NumericMembershipNeedsIntegers) {
  KivIntVar i(env, 0, 9, "i");
  KivNumArray integral(env, 0);
  integral.add(1.0);
  integral.add(3.0);
  EXPECT_EQ(shape(KivMember(i, integral)), "IntMember(i, [1 3])");
  const char* message = "Expression KivMember supports only integer expressions.";
  KivNumArray fractional(env, 0);
  fractional.add(1.0);
  fractional.add(2.5);
  KivNumVar f(env, 0, 9, "f");
  KivNumArray huge(env, 0);
  // This is 2^53, one above the largest accepted integer 2^53 - 1; the value is whole, so it is
  // refused for its size alone.
  huge.add(9007199254740992.0);
  struct Case {
    const char* what;
    KivConstraint member;
  };
  // The constraints are built here, outside the try block: construction accepts them and the
  // refusal comes on extraction. One message serves a bad value and a non-integer expression
  // alike.
  const Case cases[] = {
      {"value 2.5", KivMember(i, fractional)},
      {"value beyond 2^53-1", KivMember(i, huge)},
      {"float expression", KivMember(f, integral)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      extract(c.member);
      ADD_FAILURE() << "expected KivWrongUsage";
    } catch (const KivWrongUsage& error) {
      EXPECT_STREQ(error.getMessage(), message);
    }
  }
}

TEST_F(ArrayExtraction, MultiCriterionObjective) {
  KivIntVar x(env, 0, 9, "x");
  KivIntVar y(env, 0, 9, "y");
  KivNumExprArray criteria(env, 0);
  criteria.add(x);
  criteria.add(y);
  struct Case {
    const char* what;
    std::function<KivObjective()> make;
    int subKind;
  };
  // The sub-kind is twice the lexicographic kind (static 1, dynamic 2, none 0) plus 1 when
  // minimising: static minimise gives 3, dynamic maximise 4. A static order over the single
  // criterion x becomes a plain objective, 0 + 1 = 1.
  const Case cases[] = {
      {"static, minimise", [&] { return KivMinimize(env, KivStaticLex(env, criteria)); }, 2 * 1 + 1},
      {"dynamic, maximise", [&] { return KivMaximize(env, KivDynamicLex(env, criteria)); }, 2 * 2},
      {"single criterion", [&] { return KivMinimize(env, KivStaticLex(env, x)); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One objective per solver.
    extractor.setObjective(nullptr);
    ZovLaObject* objective = extract(c.make());
    ASSERT_NE(objective, nullptr);
    EXPECT_EQ(objective->getOpCode(), ZovLaOp_Objective);
    EXPECT_EQ(objective->getSubKind(), c.subKind);
  }
}

// n-queens of 8 written with three all-different constraints.
TEST_F(ArrayExtraction, QueensModel) {
  const KivInt n = 8;
  KivIntVarArray q = vars(n, 0, n - 1, "q");
  extract(queensModel(env, q));
  std::map<std::string, std::int64_t> counts = census();
  EXPECT_EQ(counts["IntVar"], n);
  EXPECT_EQ(counts["Alldiff"], 3);
  EXPECT_EQ(counts["ObjectArray"], 3);
  // q[0] + 0 and q[0] - 0 are q[0] itself; the others a sum with a constant each.
  EXPECT_EQ(counts["Plus"] + counts["Minus"], 2 * (n - 1));
  // For n = 8 this is 14, seven offsets for either diagonal. The check before it adds Plus and
  // Minus together, so it holds whichever of the two a difference becomes.
  EXPECT_EQ(counts["Constant"], 2 * (n - 1));
  EXPECT_EQ(la.countTopLevelConstraints(), 3);
  std::vector<std::string> alldiffs;
  for (ZovLaModel::AddedObjectIterator it(la, ZovLaOp_Alldiff); it.ok(); ++it) alldiffs.push_back(shapeOf(*it));
  ASSERT_EQ(alldiffs.size(), 3u);
  EXPECT_EQ(alldiffs[0], "Alldiff(ObjectArray(q0, q1, q2, q3, q4, q5, q6, q7))");
  for (ZovLaModel::AddedObjectIterator it(la, ZovLaOp_IntVar); it.ok(); ++it) {
    auto* var = static_cast<ZovLaIntVar*>(*it);
    EXPECT_EQ(var->getMin(), 0);
    EXPECT_EQ(var->getMax(), n - 1);
  }
  expectAllTyped();
}

// A small linear model with an objective: maximise 3x + 2y with 2x + 3y <= 12, x - y >= 1.
TEST_F(ArrayExtraction, LinearModelWithObjective) {
  KivModel model(env);
  KivIntVar x(env, 0, 10, "x");
  KivIntVar y(env, 0, 10, "y");
  model.add(2 * x + 3 * y <= 12);
  model.add(x - y >= 1);
  KivObjective objective = KivMaximize(env, 3 * x + 2 * y, "profit");
  model.add(objective);
  extract(model);
  // The objective is added to the model as well but is not among the constraints counted.
  EXPECT_EQ(la.countTopLevelConstraints(), 2);
  EXPECT_EQ(la.getOpCodeCount(ZovLaOp_IntVar), 2u);
  ZovLaObject* laObjective = nullptr;
  for (ZovLaModel::AddedObjectIterator it(la, ZovLaOp_Objective); it.ok(); ++it) laObjective = *it;
  ASSERT_NE(laObjective, nullptr);
  EXPECT_STREQ(la.getName(*laObjective), "profit");
  EXPECT_EQ(laObjective->getSubKind() & 1, 0);  // maximise
  ASSERT_EQ(laObjective->getArgumentCount(), 1);
  ZovLaObject* criterion = laObjective->getArgument(0);
  // 3 * x + 2 * y arrives as one scalar product instead of a sum of two products.
  EXPECT_EQ(criterion->getOpCode(), ZovLaOp_ScalProd);
  // The extractor also remembers the modelling-side objective, which MultiCriterionObjective
  // resets before extracting its next one.
  EXPECT_EQ(extractor.getObjective(), objective.getImpl());
  expectAllTyped();
  // Every top-level member is owned by the modelling object that produced it.
  for (ZovLaModel::AddedObjectIterator it(la); it.ok(); ++it)
    EXPECT_NE(extractor.getExtractableOf((*it)->getIndex()), nullptr) << shapeOf(*it);
}

}  // namespace
