// The linearizer's mirror of a converted model: the node each call's record makes, read through the
// objective and the constraints that the pass leaves in the solver's linearizer.
#include <gtest/gtest.h>

#include <string>

#include "convert_test_support.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/sched/lp/linearizer.h"
#include "zovp/sched/lp/linearizer_nodes.h"

namespace {

using LinNode = ZovsLinearizerI::TermI;

// A converted model, with one interval in it unless asked otherwise.
struct LinearizeCallsHarness {
  // One harness serves one conversion: the objects are added to the model first, then objectiveOf,
  // firstConstraint or h.convert() converts all of them together. The tests below therefore build
  // a new harness for each case.
  ConvertHarness h;
  ZovLaModel* m = h.la();
  // Null when the harness is built without scheduling, so a case that reads this field needs the
  // default constructor argument.
  ZovLaObject* interval = nullptr;

  // The parameter is set here, before a test can reach any convert() call. Passing false leaves
  // the model without an interval, which is the situation the first test checks.
  explicit LinearizeCallsHarness(bool scheduling = true) {
    h.solver->setParameterValue(ZovParamPresolve, 0);
    if (scheduling) interval = laInterval(nullptr);
  }
  // The intervals of these tests share one set of bounds and differ only in their intensity, where
  // null means none.
  ZovLaObject* laInterval(ZovLaObject* intensity) {
    return ZovLaIntervalVar::make(m, 0, 10, 0, 20, 1, 5, 1, 5, true, true, intensity, 100);
  }
  ZovLaObject* var(std::int64_t lo, std::int64_t hi) { return m->addIntVar(lo, hi); }
  ZovLaObject* cst(double v) { return ZovLaConstant::make(m, v); }
  ZovLaObject* array(std::initializer_list<ZovLaObject*> xs) {
    std::vector<ZovLaObject*> v(xs);
    return m->makeArray(static_cast<std::int64_t>(v.size()), v.data());
  }
  ZovsLinearizerI* linearizer() { return h.solver->getLinearizer(); }
  // The objective node after minimising (or maximising) the expression.
  LinNode* objectiveOf(ZovLaObject* e, int minimise = 1) {
    // The objective is added and the model converted at once, so everything else that the case
    // needs must already be in the model. A null result is a legitimate answer: the test without
    // an interval expects it.
    m->addObject(ZovLaObjective::makeSimple(m, minimise, e));
    // EXPECT is used because the ASSERT macros return from a void function, and this one returns a
    // node.
    EXPECT_TRUE(h.convert());
    return linearizer()->objective;
  }
  // Converts the model as it stands and reads the head of the constraint list. An empty list gives
  // null, so callers assert on the result before they look into the node.
  LinNode* firstConstraint() {
    EXPECT_TRUE(h.convert());
    return linearizer()->constraints ? linearizer()->constraints->node : nullptr;
  }
  // Gives the engine expression that a La object was converted to. The comparison test uses its
  // address to tell which variable an opaque node mirrors.
  ZovKSRIntExpI* engineOf(ZovLaObject* x) { return h.converter.getIntExpr(x); }
};

// The description of a node: its class and what matters of its fields.
std::string linDescribe(LinNode* n) {
  using L = ZovsLinearizerI;
  // A missing node gets a text of its own, so a lost objective shows up as a readable mismatch.
  // The casts below run in order and the first match wins, so a derived class has to be tested
  // before its base.
  if (!n) return "none";
  if (auto* c = dynamic_cast<L::ConstExpI*>(n)) return "const(" + std::to_string(static_cast<int>(c->value)) + ")";
  if (dynamic_cast<L::UnboundExpI*>(n)) return "unbound";
  // Two texts for one class: the length flag separates a size that is kept opaque from an ordinary
  // integer expression.
  if (dynamic_cast<L::IntExpI*>(n)) return n->has(L::InvolvesLength) ? "opaque-size" : "opaque";
  if (dynamic_cast<L::FloatExpI*>(n)) return "opaque-float";
  // The node stands for constant minus operand: 3 - x reads opp(3,opaque) and -x reads
  // opp(0,opaque).
  if (auto* p = dynamic_cast<L::OppI*>(n))
    return "opp(" + std::to_string(static_cast<int>(p->constant2)) + "," + linDescribe(p->operand) + ")";
  // Both classes are read through PlusCstI, so this test must stay ahead of the PlusCstI one;
  // otherwise max(x, 4) could come out as plusc(opaque,4). The constant is printed last whichever
  // side it had in the call, so min(4, x) gives minc(opaque,4).
  if (dynamic_cast<L::MinCstI*>(n) || dynamic_cast<L::MaxCstI*>(n)) {
    auto* p = static_cast<L::PlusCstI*>(n);
    return std::string(dynamic_cast<L::MinCstI*>(n) ? "minc(" : "maxc(") + linDescribe(p->operand) + "," +
           std::to_string(static_cast<int>(p->constant2)) + ")";
  }
  if (auto* p = dynamic_cast<L::PlusCstI*>(n))
    return "plusc(" + linDescribe(p->operand) + "," + std::to_string(static_cast<int>(p->constant2)) + ")";
  // The factor is cut to four characters, sign included: 2 prints as 2.00, -1 as -1.0 and the
  // natural logarithm of 2, 0.693147, as 0.69.
  if (auto* p = dynamic_cast<L::TimesCstI*>(n))
    return "timesc(" + linDescribe(p->operand) + "," + std::to_string(p->factor).substr(0, 4) + ")";
  if (auto* p = dynamic_cast<L::IntDivCstI*>(n))
    return "divc(" + linDescribe(p->operand) + "," + std::to_string(static_cast<int>(p->divisor)) + ")";
  // Only the operand is printed; the dividend of 2 / f does not appear in the text.
  if (auto* p = dynamic_cast<L::RecDivCstI*>(n)) return "recdiv(" + linDescribe(p->operand) + ")";
  if (auto* p = dynamic_cast<L::PowerIntCstI*>(n))
    return "pow(" + linDescribe(p->operand) + "," + std::to_string(p->exponent) + ")";
  if (auto* p = dynamic_cast<L::LogI*>(n)) return "log(" + linDescribe(p->operand) + ")";
  if (auto* p = dynamic_cast<L::ExpI*>(n)) return "exp(" + linDescribe(p->operand) + ")";
  if (auto* p = dynamic_cast<L::SquareI*>(n)) return "square(" + linDescribe(p->operand) + ")";
  if (auto* p = dynamic_cast<L::AbsI*>(n)) return "abs(" + linDescribe(p->operand) + ")";
  if (auto* p = dynamic_cast<L::TimesI*>(n)) return "times(" + linDescribe(p->a) + "," + linDescribe(p->b) + ")";
  if (auto* p = dynamic_cast<L::MinI*>(n)) return "min(" + linDescribe(p->a) + "," + linDescribe(p->b) + ")";
  if (auto* p = dynamic_cast<L::MaxI*>(n)) return "max(" + linDescribe(p->a) + "," + linDescribe(p->b) + ")";
  if (auto* p = dynamic_cast<L::PlusI*>(n)) return "plus(" + linDescribe(p->a) + "," + linDescribe(p->b) + ")";
  if (auto* p = dynamic_cast<L::MinusI*>(n)) return "minus(" + linDescribe(p->a) + "," + linDescribe(p->b) + ")";
  if (dynamic_cast<L::LengthExpI*>(n)) return "length";
  if (dynamic_cast<L::EndExpI*>(n)) return "end";
  if (auto* s = dynamic_cast<L::StartExpI*>(n))
    return "start(" + std::to_string(static_cast<int>(s->absentValue)) + ")";
  // The two order nodes are tested before EqI because they can also be cast to EqI, as the
  // comparison test does. With EqI first, each of them would read as eq.
  if (auto* p = dynamic_cast<L::LowerThanI*>(n)) return "lt(" + linDescribe(p->a) + "," + linDescribe(p->b) + ")";
  if (auto* p = dynamic_cast<L::LowerEqI*>(n)) return "le(" + linDescribe(p->a) + "," + linDescribe(p->b) + ")";
  if (auto* p = dynamic_cast<L::EqI*>(n)) return "eq(" + linDescribe(p->a) + "," + linDescribe(p->b) + ")";
  // Sums and linear terms show only their number of terms. In sum(x, 2, y) the constant counts as
  // a term, which gives sum3.
  if (auto* p = dynamic_cast<L::SumI*>(n)) return "sum" + std::to_string(p->count);
  if (auto* p = dynamic_cast<L::LinTermI*>(n)) return "linterm" + std::to_string(p->count);
  return "other";
}

TEST(LinearizeCalls, AModelWithoutSchedulingObjectsRunsNoPass) {
  LinearizeCallsHarness t(false);
  ZovLaObject* x = t.var(0, 10);
  // With an interval in the model the same x - 3 gives plusc(opaque,-3), as the next test expects.
  // Here the conversion still has to succeed, but the linearizer stays empty.
  EXPECT_EQ(t.objectiveOf(ZovLaMinus::make(t.m, x, t.cst(3))), nullptr);
  EXPECT_EQ(t.linearizer()->nodes, nullptr);
  EXPECT_EQ(t.linearizer()->constraints, nullptr);
}

// The objective's node for expressions over x in [-7, 7] (y in [1, 9], f in [0.5, 4] a float).
TEST(LinearizeCalls, ArithmeticNodesByWhichOperandIsConstant) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas of the table cannot capture anything; the harness
    // and the three operands come in as arguments.
    ZovLaObject* (*build)(LinearizeCallsHarness& t, ZovLaObject* x, ZovLaObject* y, ZovLaObject* f);
    const char* expected;
  };
  using H = LinearizeCallsHarness;
  using O = ZovLaObject;
  // Some expected texts are rewritten forms. Dividing by -2 is a division by 2 times -1; f ^ 0.5
  // is exp(0.5 * log f); 2 ^ f is exp(f * log 2), hence the factor 0.69. Dividing by the constant
  // 0 or by a variable expects a single opaque node, and the conversion must still report success.
  const Case cases[] = {
      {"x - 3", [](H& t, O* x, O*, O*) -> O* { return ZovLaMinus::make(t.m, x, t.cst(3)); }, "plusc(opaque,-3)"},
      {"3 - x", [](H& t, O* x, O*, O*) -> O* { return ZovLaMinus::make(t.m, t.cst(3), x); }, "opp(3,opaque)"},
      {"x + 3", [](H& t, O* x, O*, O*) -> O* { return ZovLaPlus::make(t.m, x, t.cst(3)); }, "plusc(opaque,3)"},
      {"3 + x", [](H& t, O* x, O*, O*) -> O* { return ZovLaPlus::make(t.m, t.cst(3), x); }, "plusc(opaque,3)"},
      {"x + y", [](H& t, O* x, O* y, O*) -> O* { return ZovLaPlus::make(t.m, x, y); }, "plus(opaque,opaque)"},
      {"x - y", [](H& t, O* x, O* y, O*) -> O* { return ZovLaMinus::make(t.m, x, y); }, "minus(opaque,opaque)"},
      {"-x", [](H& t, O* x, O*, O*) -> O* { return ZovLaUnaryMinus::make(t.m, x); }, "opp(0,opaque)"},
      {"x * 0", [](H& t, O* x, O*, O*) -> O* { return ZovLaTimes::make(t.m, x, t.cst(0)); }, "const(0)"},
      {"2 * x", [](H& t, O* x, O*, O*) -> O* { return ZovLaTimes::make(t.m, t.cst(2), x); }, "timesc(opaque,2.00)"},
      {"x * y", [](H& t, O* x, O* y, O*) -> O* { return ZovLaTimes::make(t.m, x, y); }, "times(opaque,opaque)"},
      {"x div 1", [](H& t, O* x, O*, O*) -> O* { return ZovLaIntDiv::make(t.m, x, t.cst(1)); }, "opaque"},
      {"x div 3", [](H& t, O* x, O*, O*) -> O* { return ZovLaIntDiv::make(t.m, x, t.cst(3)); }, "divc(opaque,3)"},
      {"x div -2", [](H& t, O* x, O*, O*) -> O* { return ZovLaIntDiv::make(t.m, x, t.cst(-2)); },
       "timesc(divc(opaque,2),-1.0)"},
      {"x div 0", [](H& t, O* x, O*, O*) -> O* { return ZovLaIntDiv::make(t.m, x, t.cst(0)); }, "opaque"},
      {"x div y", [](H& t, O* x, O* y, O*) -> O* { return ZovLaIntDiv::make(t.m, x, y); }, "opaque"},
      {"f / 4", [](H& t, O*, O*, O* f) -> O* { return ZovLaFloatDiv::make(t.m, f, t.cst(4)); },
       "timesc(opaque-float,0.25)"},
      {"2 / f", [](H& t, O*, O*, O* f) -> O* { return ZovLaFloatDiv::make(t.m, t.cst(2), f); }, "recdiv(opaque-float)"},
      {"f ^ 2", [](H& t, O*, O*, O* f) -> O* { return ZovLaPower::make(t.m, f, t.cst(2)); }, "square(opaque-float)"},
      {"f ^ 3", [](H& t, O*, O*, O* f) -> O* { return ZovLaPower::make(t.m, f, t.cst(3)); }, "pow(opaque-float,3)"},
      {"f ^ 0.5", [](H& t, O*, O*, O* f) -> O* { return ZovLaPower::make(t.m, f, t.cst(0.5)); },
       "exp(timesc(log(opaque-float),0.50))"},
      {"2 ^ f", [](H& t, O*, O*, O* f) -> O* { return ZovLaPower::make(t.m, t.cst(2), f); },
       "exp(timesc(opaque-float,0.69))"},
      {"max(x, 4)", [](H& t, O* x, O*, O*) -> O* { return ZovLaBinaryMax::make(t.m, x, t.cst(4)); }, "maxc(opaque,4)"},
      {"min(4, x)", [](H& t, O* x, O*, O*) -> O* { return ZovLaBinaryMin::make(t.m, t.cst(4), x); }, "minc(opaque,4)"},
      {"abs(x)", [](H& t, O* x, O*, O*) -> O* { return ZovLaAbs::make(t.m, x); }, "abs(opaque)"},
      {"startOf(a, 7)",
       [](H& t, O*, O*, O*) -> O* { return ZovLaIntervalExpr::make(t.m, ZovLaIntervalExpr::Start, t.interval, 7); },
       "start(7)"},
      {"sizeOf(a) without intensity",
       [](H& t, O*, O*, O*) -> O* { return ZovLaIntervalExpr::make(t.m, ZovLaIntervalExpr::Size, t.interval, 0); },
       "length"},
      {"sizeOf(b) with an intensity",
       [](H& t, O*, O*, O*) -> O* {
         // The interval b is a second one beside t.interval. With an intensity its size is no
         // longer the same thing as its length, so the expected node is the opaque one instead of
         // length.
         const std::int64_t points[] = {0, 5};
         const std::int64_t values[] = {50, 100};
         O* b = t.laInterval(ZovLaStepFunction::make(t.m, 2, points, values));
         return ZovLaIntervalExpr::make(t.m, ZovLaIntervalExpr::Size, b, 0);
       },
       "opaque-size"},
      {"sum(x, 2, y)",
       [](H& t, O* x, O* y, O*) -> O* {
         return ZovLaSum::make(t.m, t.array({x, t.cst(2), y}));
       },
       "sum3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LinearizeCallsHarness t;
    // The three operands are made for every case, used or not. The range of y leaves out 0, so x
    // div y is defined, and f stays positive, so 2 / f and the logarithm in f ^ 0.5 are defined
    // too.
    ZovLaObject* x = t.var(-7, 7);
    ZovLaObject* y = t.var(1, 9);
    ZovLaObject* f = t.m->addFloatVar(0.5, 4);
    EXPECT_EQ(linDescribe(t.objectiveOf(c.build(t, x, y, f))), c.expected);
  }
}

// Order nodes put the smaller side first, so y > x becomes lt(x,y). On floats the strict
// comparisons are expected as le, while on integers they stay lt.
TEST(LinearizeCalls, ComparisonsAndTheirOrder) {
  struct Case {
    const char* what;
    bool floats;
    int op;  // 0 y > x, 1 y >= x, 2 y < x, 3 y == x
    const char* expected;
  };
  // For the equality the expected text says that the node's a is not argument 0 of the constraint
  // and that its b is.
  const Case cases[] = {
      {"y > x on integers", false, 0, "lt(x,y)"},  {"y > x on floats", true, 0, "le(x,y)"},
      {"y >= x on integers", false, 1, "le(x,y)"}, {"y < x on integers", false, 2, "lt(y,x)"},
      {"y < x on floats", true, 2, "le(y,x)"},     {"y == x on integers", false, 3, "eq(second,first)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LinearizeCallsHarness t;
    // The casts give both arms of the conditional one type, since addFloatVar and var return
    // different pointer types; the constraint below needs them for the same reason.
    ZovLaObject* x = c.floats ? static_cast<ZovLaObject*>(t.m->addFloatVar(0, 5)) : t.var(0, 5);
    ZovLaObject* y = c.floats ? static_cast<ZovLaObject*>(t.m->addFloatVar(0, 5)) : t.var(0, 5);
    ZovLaObject* ct = c.op == 0   ? static_cast<ZovLaObject*>(ZovLaGreater::make(t.m, y, x))
                      : c.op == 1 ? static_cast<ZovLaObject*>(ZovLaGreaterOrEqual::make(t.m, y, x))
                      : c.op == 2 ? static_cast<ZovLaObject*>(ZovLaLess::make(t.m, y, x))
                                  : static_cast<ZovLaObject*>(ZovLaEqual::make(t.m, y, x));
    t.m->addObject(ct);
    LinNode* n = t.firstConstraint();
    ASSERT_NE(n, nullptr);
    // Nodes of all three kinds pass this cast, so a and b are read the same way for lt, le and eq.
    auto* cmp = dynamic_cast<ZovsLinearizerI::EqI*>(n);
    ASSERT_NE(cmp, nullptr);
    // Name the operands by the variables they mirror.
    // An equality takes its operands in the order of the call (first and second).
    const bool equality = c.op == 3;
    // An operand is recognised by the address of its engine expression. In an equality, whatever
    // does not match argument 0 is called second.
    auto name = [&](LinNode* operand) -> std::string {
      if (equality) {
        auto* e = dynamic_cast<ZovsLinearizerI::IntExpI*>(operand);
        return e && e->expr == t.engineOf(ct->getArgument(0)) ? "first" : "second";
      }
      // An integer or float node that is not x is taken for y, as the model has only these two
      // variables. A node of another class gives a question mark, which matches no expected text.
      if (auto* e = dynamic_cast<ZovsLinearizerI::IntExpI*>(operand)) return e->expr == t.engineOf(x) ? "x" : "y";
      if (auto* e = dynamic_cast<ZovsLinearizerI::FloatExpI*>(operand))
        return e->expr == t.h.converter.getFloatExpr(x) ? "x" : "y";
      return "?";
    };
    // The derived kinds are asked first; eq is what remains, since the cast to EqI has already
    // succeeded.
    std::string kind = dynamic_cast<ZovsLinearizerI::LowerThanI*>(n) ? "lt"
                       : dynamic_cast<ZovsLinearizerI::LowerEqI*>(n) ? "le"
                                                                     : "eq";
    EXPECT_EQ(kind + "(" + name(cmp->a) + "," + name(cmp->b) + ")", c.expected);
  }
}

// The first criterion of a lexicographic objective is the linearizer's objective, with the
// direction of the objective's code.
TEST(LinearizeCalls, LexicographicObjectiveTakesItsFirstCriterion) {
  struct Case {
    int subKind;
    int minimize;
  };
  // Odd codes minimise and even ones maximise. Codes 0 and 1 get one criterion, the others three.
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 0}, Case{3, 1}, Case{4, 0}, Case{5, 1}}) {
    SCOPED_TRACE(c.subKind);
    LinearizeCallsHarness t;
    ZovLaObject* f = t.var(0, 9);
    ZovLaObject* g = t.var(0, 9);
    ZovLaObject* h = t.var(0, 9);
    // Only the first criterion is a sum with a constant. If g or h were taken instead, the
    // description would read opaque and not plusc(opaque,1).
    ZovLaObject* criteria = t.array({ZovLaPlus::make(t.m, f, t.cst(1)), g, h});
    if (c.subKind < 2) {
      // The simple forms over an array of one criterion.
      criteria = t.array({ZovLaPlus::make(t.m, f, t.cst(1))});
    }
    ZovLaObjective* o = ZovLaObjective::make(t.m, c.subKind, criteria);
    // Checked before the objective is added, so that a refused combination of code and array ends
    // the test here.
    ASSERT_NE(o, nullptr);
    t.m->addObject(o);
    ASSERT_TRUE(t.h.convert());
    EXPECT_EQ(linDescribe(t.linearizer()->objective), "plusc(opaque,1)");
    EXPECT_EQ(t.linearizer()->minimize, c.minimize);
  }
}

// A precedence with a variable delay marks the delay's node; a constant delay marks nothing; the
// precedence itself leaves no node.
TEST(LinearizeCalls, PrecedenceMarksAVariableDelay) {
  // The constant delay is the control run: the objective is the same d + 1 in both runs, so a mark
  // that appears only in the variable run must come from the precedence.
  for (bool variable : {false, true}) {
    SCOPED_TRACE(variable);
    LinearizeCallsHarness t;
    ZovLaObject* b = t.laInterval(nullptr);
    ZovLaObject* d = t.var(0, 3);
    ZovLaObject* delayExpr = ZovLaPlus::make(t.m, d, t.cst(1));
    // The precedence goes in before objectiveOf, which converts the model; added later it would
    // not take part in that conversion.
    t.m->addObject(ZovLaPrecedence::make(t.m, 2, t.interval, b, variable ? delayExpr : t.cst(2)));
    // The delay is also the objective, so that its node can be read.
    LinNode* n = t.objectiveOf(delayExpr);
    ASSERT_NE(n, nullptr);
    // This relies on d + 1 having one node for both uses, as delay and as objective.
    EXPECT_EQ(n->has(ZovsLinearizerI::InvolvesPresence), variable);
    EXPECT_EQ(t.linearizer()->constraints, nullptr);
  }
}

}  // namespace
