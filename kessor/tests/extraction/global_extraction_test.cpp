// The extraction of the global constraints of the modelling layer, of tuple sets and table
// constraints, of custom constraints, and of remainders and powers with a constant: the La objects
// they become, their arguments in order and what they share.
#include "extraction_test_support.h"
#include "kiv/global_constraints.h"
#include "kiv/int_tuple_set.h"
#include "zovp/extraction/custom_constraint.h"
#include "zovp/kessor.h"

namespace {

// Modelling objects are built, pushed through the fixture's extractor and compared with the La
// objects that come back, mostly as the text from shapeOf. What that text leaves out (scalar
// parameters, constraint names, object identity, creation order) is read from the La objects
// directly. Each test has its own La model, and objects accumulate in it from one extraction to
// the next, so indexes and op-code counts depend on what the test extracted earlier. Refused
// arguments are checked while the modelling object is being built, before any extraction.
struct GlobalExtraction : ExtractionTest {
  // The expression array holds the variables themselves, so its elements still print under their
  // own names, as in ObjectArray(x0, x1).
  KivIntExprArray exprs(const KivIntVarArray& a) {
    KivIntExprArray e(env, 0);
    for (KivInt i = 0; i < a.getSize(); ++i) e.add(a[i]);
    return e;
  }
};

TEST_F(GlobalExtraction, GlobalConstraintsBecomeTheirLaCalls) {
  // The variables need names because shapeOf prints an unnamed one as "v" and its index, which
  // would tie the expected texts to the order of the cases.
  KivIntVarArray x = vars(2, 0, 3, "x");
  KivIntVarArray c = vars(2, 0, 2, "c");
  KivIntVar used(env, 0, 2, "used");
  KivIntVar mean(env, 0, 3, "mean");
  KivNumVar deviation(env, 0, 2, 2, "dev");
  struct Case {
    const char* what;
    std::function<KivExtractable()> make;
    const char* shape;
  };
  const Case cases[] = {
      {"distribute over the indexes", [&] { return KivExtractable(KivDistribute(env, c, x)); },
       "Distribute(ObjectArray(c0, c1), ObjectArray(x0, x1))"},
      {"distribute over values",
       [&] {
         // The values keep the order given, 4 before 1, and 4 appears although x only ranges over
         // 0..3.
         return KivExtractable(KivDistribute(env, c, values({4, 1}), x));
       },
       "Distribute(ObjectArray(c0, c1), [4 1], ObjectArray(x0, x1))"},
      {"distribute over an empty value array",
       [&] { return KivExtractable(KivDistribute(env, c, KivIntArray(env, 0), x)); },
       "Distribute(ObjectArray(c0, c1), ObjectArray(x0, x1))"},
      {"pack with a used-bin count",
       [&] {
         return KivExtractable(KivPack(env, exprs(c), exprs(x), values({2, 3}), used));
       },
       "Pack(ObjectArray(c0, c1), ObjectArray(x0, x1), [2 3], used)"},
      {"pack without",
       [&] {
         return KivExtractable(KivPack(env, exprs(c), exprs(x), values({2, 3})));
       },
       "Pack(ObjectArray(c0, c1), ObjectArray(x0, x1), [2 3])"},
      {"sequence",
       [&] {
         // The leading 1, 2 and 3 are not arguments of the La object, so they are missing from the
         // text; the next test reads them through getParameter.
         return KivExtractable(KivSequence(env, 1, 2, 3, x, values({0, 2}), c));
       },
       "Sequence(ObjectArray(x0, x1), [0 2], ObjectArray(c0, c1))"},
      {"spread", [&] { return KivExtractable(KivSpread(env, exprs(x), mean, deviation)); },
       "Spread(ObjectArray(x0, x1), mean, dev)"},
      {"abstraction", [&] { return KivExtractable(KivAbstraction(env, c, x, values({1}), 7)); },
       "Abstraction(ObjectArray(c0, c1), ObjectArray(x0, x1), [1])"},
      {"0-1 abstraction", [&] { return KivExtractable(KivBoolAbstraction(env, c, x, values({1}))); },
       "BoolAbstraction(ObjectArray(c0, c1), ObjectArray(x0, x1), [1])"},
      {"strong", [&] { return KivExtractable(KivStrong(env, x)); }, "Strong(ObjectArray(x0, x1))"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // The constraint is built only here, inside its trace, so a failure names its case.
    EXPECT_EQ(shape(test.make()), test.shape);
  }
}

TEST_F(GlobalExtraction, ParametersAndOrderOfExtraction) {
  KivIntVarArray x = vars(3, 0, 3, "x");
  KivIntVarArray c = vars(1, 0, 3, "c");
  auto* sequence = static_cast<ZovLaSequence*>(extract(KivSequence(env, 1, 2, 3, x, values({1}), c)));
  EXPECT_EQ(sequence->getParameter(0), 1);
  EXPECT_EQ(sequence->getParameter(1), 2);
  EXPECT_EQ(sequence->getParameter(2), 3);
  auto* abstraction = static_cast<ZovLaAbstraction*>(extract(KivAbstraction(env, c, c, values({1}), -4)));
  EXPECT_EQ(abstraction->getValue(), -4);
  // Spread: the mean and the deviation before the array's elements.
  KivIntVar mean(env, 0, 3, "m");
  // Fresh variables are needed: one that was already extracted would keep its earlier index and
  // say nothing about this order.
  KivIntVar deviation(env, 0, 3, "d");
  KivIntVarArray y = vars(2, 0, 3, "y");
  extract(KivSpread(env, exprs(y), mean, deviation));
  // A lower index means earlier creation. Spread has already extracted these variables, so extract
  // only looks them up; calling it on them before Spread would itself fix the order.
  EXPECT_LT(extract(mean)->getIndex(), extract(y[0])->getIndex());
  EXPECT_LT(extract(deviation)->getIndex(), extract(y[0])->getIndex());
  // Distribute: the cardinalities before the variables.
  KivIntVarArray cards = vars(2, 0, 3, "k");
  KivIntVarArray z = vars(2, 0, 3, "z");
  extract(KivDistribute(env, cards, z));
  // The last cardinality is compared with the first variable, which also rules out interleaving
  // such as k0, z0, k1, z1.
  EXPECT_LT(extract(cards[1])->getIndex(), extract(z[0])->getIndex());
}

TEST_F(GlobalExtraction, TableConstraintsShareTheirTupleSet) {
  KivIntVarArray x = vars(2, 0, 3, "x");
  KivIntTupleSet tuples(env, 2, "pairs");
  tuples.add(values({0, 1}));
  tuples.add(values({2, 3}));
  tuples.add(values({0, 1}));
  ZovLaObject* allowed = extract(KivAllowedAssignments(env, x, tuples, "allowed"));
  ZovLaObject* forbidden = extract(KivForbiddenAssignments(env, x, tuples));
  EXPECT_EQ(allowed->getOpCode(), ZovLaOp_AllowedAssignments);
  EXPECT_EQ(forbidden->getOpCode(), ZovLaOp_ForbiddenAssignments);
  // Pointer equality shows that both constraints refer to one La object; the count below shows
  // that no second tuple set was made.
  EXPECT_EQ(allowed->getArgument(1), forbidden->getArgument(1));
  EXPECT_EQ(la.getOpCodeCount(ZovLaOp_TupleSet), 1u);
  // shapeOf prints names for variables only, so a constraint's name has to be read from the model.
  EXPECT_STREQ(la.getName(*allowed), "allowed");
  // The tuples in the set's storage order.
  std::set<std::string> tupleShapes;
  ZovLaObject* set = allowed->getArgument(1);
  for (std::int64_t i = 0; i < set->getArgumentCount(); ++i) tupleShapes.insert(shapeOf(set->getArgument(i)));
  // Comparing as sets ignores storage order and repetition, so the pair (0, 1) added twice above
  // is expected once.
  EXPECT_EQ(tupleShapes, (std::set<std::string>{"[0 1]", "[2 3]"}));
}

TEST_F(GlobalExtraction, HandlesRefuseEmptyAndMismatchedArguments) {
  KivIntVarArray x = vars(2, 0, 3, "x");
  KivIntVarArray holed(env, 2);
  KivIntTupleSet triples(env, 3);
  // The explicit std::string return type copies the text before the exception is destroyed, and
  // makes EXPECT_EQ compare contents instead of pointers. A call that raises nothing yields a
  // marker that matches no expected message.
  const auto message = [](const std::function<void()>& f) -> std::string {
    try {
      f();
    } catch (const KivException& e) {
      return e.getMessage() ? e.getMessage() : "";
    }
    return "<nothing raised>";
  };
  EXPECT_EQ(message([&] { KivDistribute(env, holed, x); }), "KivDistribute: empty handle in array");
  EXPECT_EQ(message([&] { KivStrong(env, holed); }), "KivStrong: empty handle in array");
  EXPECT_EQ(message([&] { KivAllowedAssignments(env, x, triples); }),
            "KivAllowedAssignments: number of variables differs from the arity");
  // Both faults are present here, empty handles and 2 variables against arity 3; the expected
  // message shows that the handles are checked first.
  EXPECT_EQ(message([&] { KivForbiddenAssignments(env, holed, triples); }),
            "KivForbiddenAssignments: empty handle in array");
  EXPECT_EQ(message([&] { triples.add(values({1, 2})); }), "KivIntTupleSet::add: tuple size differs from the arity");
  EXPECT_EQ(message([&] { KivIntTupleSet(env, 0); }), "KivIntTupleSet: arity must be positive");
  // Here the array handle itself is empty, not an element of it, and the exception type is checked
  // instead of the message.
  EXPECT_THROW(KivPack(env, exprs(x), exprs(x), KivIntArray()), KivEmptyHandleException);
  EXPECT_THROW(KivSpread(env, exprs(x), KivNumExprArg(), x[0]), KivEmptyHandleException);
}

TEST_F(GlobalExtraction, RemaindersAndPowersWithAConstant) {
  KivIntVar x(env, 0, 9, "x");
  // Constants print without trailing zeros: 3 becomes "3.000000", then "3.", then "3", while 2.5
  // stays "2.5".
  EXPECT_EQ(shape(x % 3), "Mod(x, 3)");
  EXPECT_EQ(shape(3 % x), "Mod(3, x)");
  EXPECT_EQ(shape(KivPower(2.5, x)), "Power(2.5, x)");
  EXPECT_EQ(shape(KivPower(x, 2.5)), "Power(x, 2.5)");
  // The zero divisor is refused by the operator itself, since nothing is extracted here.
  EXPECT_THROW(x % 0, KivWrongUsage);
}

// x[0] != x[1] as a custom engine constraint.
class DifferentI final : public KivKSRCPConstraintI {
public:
  using KivKSRCPConstraintI::KivKSRCPConstraintI;
  // Reads vars[0] and vars[1], so the constraint must be given at least two variables; further
  // ones would have no effect.
  ZovKSRConstraintI* makeEngineConstraint(ZovManagerI*, const ZovKSRIntVarArray& vars) const override {
    return ZovKSRNeq(vars[0], vars[1]);
  }
};

TEST_F(GlobalExtraction, CustomConstraintsKeepTheirVariables) {
  KivIntVarArray x = vars(2, 0, 3, "x");
  ZovLaObject* custom = extract(new (env.getImpl()) DifferentI(env.getImpl(), x, "custom"));
  // The arguments hold just the variable array; the inequality itself does not show in the La
  // object's text.
  EXPECT_EQ(shapeOf(custom), "CustomConstraint(ObjectArray(x0, x1))");
  EXPECT_STREQ(la.getName(*custom), "custom");
}

}  // namespace
