// Exact printed forms of set and collection expressions, tuple schemas and the scheduling objects.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/collection_expr.h"
#include "kiv/collection_item_expr.h"
#include "kiv/collection_operators.h"
#include "kiv/linear_expr.h"
#include "kiv/ranges.h"
#include "kiv/scheduling/adv_constraints.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_constraints.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/scheduling/state_function.h"
#include "kiv/symbol_const.h"
#include "kiv/symbol_functions.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_schema.h"
#include "kivqel/printer.h"
#include "qel_test_support.h"

namespace {

// Builds model objects directly on the environment, with no model text or loader, and compares
// what the printer makes of them. The helpers are public because the case lambdas reach them
// through a reference to this class, not to the test class around them, and C++ refuses protected
// access along that path.
class SchedulingFormsTest : public QelEnvTest {
public:
  using QelEnvTest::env;
  // A null name leaves the interval unnamed, and the printer then shows "?" in its place.
  KivIntervalVarI* interval(const char* name) {
    auto* a = new (env()) KivIntervalVarI(env());
    if (name != nullptr) a->setName(name);
    return a;
  }
  // The name goes on the inner range, not on the collection around it. A named set prints as its
  // name ("A"), an unnamed one as its bounds, so set(nullptr, 1, 3) gives "1..3".
  KivIntCollectionConstI* set(const char* name, KivInt lb, KivInt ub) {
    auto* range = new (env()) KivIntRangeI(env(), lb, ub);
    if (name != nullptr) range->setName(name);
    return new (env()) KivIntCollectionConstI(env(), range, 1);
  }
  KivIntExprI* number(KivInt value) { return new (env()) KivIntLinTermI(env(), value); }
  // The atom sits on an unnamed interval, which never shows in the expected texts: a cumul
  // function prints by its own name.
  KivCumulFunctionExprI* cumul(const char* name) {
    return new (env()) KivCumulAtomI(env(), interval(nullptr), 1, 1, false, false, name);
  }
  // The window 0..10 and the first level 1 are fixed; callers vary only the flags and the second
  // level. With flags 0 the second level picks the form: null gives "alwaysEqual(f,0,10,1)", 5
  // gives "alwaysIn(f,0,10,1,5)". The nonzero flags used below give comparisons such as "f >= 1",
  // which leave the window out.
  KivAlwaysInIntervalI* always(KivInt flags, bool twoLevels) {
    auto* c = new (env())
        KivAlwaysInIntervalI(env(), cumul("f"), number(0), number(10), number(1), twoLevels ? number(5) : nullptr);
    c->setOptions(flags);
    return c;
  }
  // Takes one more value than breakpoints, since the last value holds after the last breakpoint:
  // {10, 20} with {0, 5, 3} is 0 up to 10, 5 up to 20, then 3. No breakpoints and one value make a
  // constant.
  KivAdvPiecewiseFunctionI* stepwise(std::vector<KivNum> x, std::vector<KivNum> values) {
    KivNumArray xs(KivEnv(env()), 0);
    KivNumArray vs(KivEnv(env()), 0);
    for (KivNum v : x) xs.add(v);
    for (KivNum v : values) vs.add(v);
    auto* f = new (env()) KivAdvPiecewiseFunctionI(env(), xs, vs);
    // Both arrays end before the function is first printed, so the function must not depend on
    // these handles after its construction.
    xs.end();
    vs.end();
    return f;
  }

  // An array of the named intervals (null for a null name), on the environment (the objects that
  // take it keep their own copy).
  KivExtractableArray intervals(std::vector<const char*> names) {
    KivExtractableArray array(KivEnv(env()), 0);
    // A null name stores a null pointer that still takes up a position, so {nullptr, "c"} prints
    // as "[?, c]" and not "[c]".
    for (const char* name : names) array.addPointer(name != nullptr ? interval(name) : nullptr);
    // The handle is kept so that TearDown can end the array; the constraint that receives it is
    // not relied on to do so.
    arrays_.push_back(array);
    return array;
  }
  // The arrays were made on the environment, so they end first, before the base class does its own
  // teardown.
  void TearDown() override {
    for (KivExtractableArray& array : arrays_) array.end();
    QelEnvTest::TearDown();
  }

  // A new printer and stream per call keep one case's output from depending on the case before it.
  std::string print(const KivRttiEnvObjectI* object) {
    KivQelPrinterI printer(env());
    printer.setLabelConstraints(0);
    std::ostringstream os;
    printer.print(os, object);
    return os.str();
  }

private:
  std::vector<KivExtractableArray> arrays_;
};

using SchedulingPrinterFormsT = SchedulingFormsTest;

// Holds a recipe rather than an object: make runs only when the loop reaches the case, with the
// running fixture passed in, so the lambdas need no capture. The name serves only to identify a
// failing case.
struct SchedulingPrinterFormsFormCase {
  const char* name;
  std::function<const KivRttiEnvObjectI*(SchedulingPrinterFormsT&)> make;
  const char* expected;
};

TEST_F(SchedulingFormsTest, SetAndCollectionExpressions) {
  const SchedulingPrinterFormsFormCase cases[] = {
      {"Union",
       [](SchedulingPrinterFormsT& t) {
         return new (t.env()) KivIntCollectionUnionI(t.env(), t.set("A", 1, 3), t.set("B", 2, 5));
       },
       "A union B"},
      {"DiffInsideInter",
       [](SchedulingPrinterFormsT& t) {
         // A set operation used as an operand must come out in parentheses, while the outermost
         // one has none.
         auto* diff = new (t.env()) KivIntCollectionExcludeI(t.env(), t.set("A", 1, 3), t.set("B", 2, 5));
         return new (t.env()) KivIntCollectionInterI(t.env(), diff, t.set("C", 1, 2));
       },
       "(A diff B) inter C"},
      {"SymDiffOfRanges",
       [](SchedulingPrinterFormsT& t) {
         return new (t.env()) KivIntCollectionSymExcludeI(t.env(), t.set(nullptr, 1, 3), t.set(nullptr, 4, 9));
       },
       "1..3 symdiff 4..9"},
      {"Member",
       [](SchedulingPrinterFormsT& t) {
         return new (t.env()) KivIntCollectionExprMemberI(t.env(), t.number(2), t.set("A", 1, 3));
       },
       "2 is in A"},
      {"Card",
       [](SchedulingPrinterFormsT& t) { return new (t.env()) KivIntCollectionCardI(t.env(), t.set("A", 1, 3)); },
       "card(A)"},
      {"Last",
       [](SchedulingPrinterFormsT& t) { return new (t.env()) KivIntCollectionLastI(t.env(), t.set("A", 1, 3)); },
       "last(A)"},
      {"Ord",
       [](SchedulingPrinterFormsT& t) {
         return new (t.env()) KivIntCollectionOrdI(t.env(), t.set("A", 1, 3), t.number(2));
       },
       "ord(A,2)"},
      {"Item",
       [](SchedulingPrinterFormsT& t) {
         return new (t.env()) KivIntCollectionExprItemI(t.env(), t.set("A", 1, 3), t.number(0));
       },
       "item(A,0)"},
      {"NextCircular",
       [](SchedulingPrinterFormsT& t) {
         // The two closing arguments select the operator: 1, 1 prints "nextc", while 0, 0 in the
         // next case prints "prev". A null step is left out of the text, and a given one follows
         // as a third argument.
         return new (t.env()) KivIntCollectionExprOperatorI(t.env(), t.set("A", 1, 3), t.number(3), nullptr, 1, 1);
       },
       "nextc(A,3)"},
      {"PreviousWithStep",
       [](SchedulingPrinterFormsT& t) {
         return new (t.env()) KivIntCollectionExprOperatorI(t.env(), t.set("A", 1, 3), t.number(3), t.number(2), 0, 0);
       },
       "prev(A,3,2)"},
      {"SymbolLength",
       [](SchedulingPrinterFormsT& t) {
         auto* text = new (t.env()) KivSymbolConstI(t.env(), t.env()->getSymbolTable()->makeSymbol("abc"));
         return new (t.env()) KivSymbolExprLengthI(t.env(), text);
       },
       "length(\"abc\")"},
  };
  // EXPECT_EQ does not stop the loop, so one wrong form does not hide the results of the later
  // cases.
  for (const SchedulingPrinterFormsFormCase& c : cases) EXPECT_EQ(print(c.make(*this)), c.expected) << c.name;
}

TEST_F(SchedulingFormsTest, TupleSchemas) {
  auto* schema = new (env()) KivTupleSchemaI(env(), "T");
  schema->addIntColumn("a");
  schema->addSymbolColumn("b");
  // The key is named after its column has been added; the printed schema marks that column alone
  // with "key".
  schema->setKeyProperty("a");
  EXPECT_EQ(print(schema), "tuple T { key int a; string b; }");
  // A schema without columns prints as a fixed placeholder in which even its name "U" does not
  // appear.
  EXPECT_EQ(print(new (env()) KivTupleSchemaI(env(), "U")), "tuple ? {?}");
}

TEST_F(SchedulingFormsTest, SchedulingObjects) {
  const SchedulingPrinterFormsFormCase cases[] = {
      {"NamedInterval", [](SchedulingPrinterFormsT& t) { return t.interval("a"); }, "a"},
      {"UnnamedInterval", [](SchedulingPrinterFormsT& t) { return t.interval(nullptr); }, "?"},
      {"StartOf",
       [](SchedulingPrinterFormsT& t) {
         return new (t.env()) KivIntervalVarExprI(t.env(), t.interval("a"), KivStartTime, KivInt(0));
       },
       "startOf(a)"},
      {"Presence", [](SchedulingPrinterFormsT& t) { return new (t.env()) KivExecuteI(t.env(), t.interval("a")); },
       "presenceOf(a)"},
      {"Precedence",
       [](SchedulingPrinterFormsT& t) {
         // The delay 3 prints as a third argument. The line break belongs to the printed form
         // here, unlike for the status relation below.
         return new (t.env()) KivPrecedenceI(t.env(), t.interval("a"), KivEndBeforeStart, t.interval("b"), KivInt(3));
       },
       "endBeforeStart(a, b, 3)\n"},
      {"StatusRelation",
       [](SchedulingPrinterFormsT& t) {
         return new (t.env()) KivStatusRelationI(t.env(), KivImpliesNot, t.interval("a"), t.interval("b"));
       },
       "implies Not(a,b)"},
      {"CumulSum",
       [](SchedulingPrinterFormsT& t) { return new (t.env()) KivAddCumulFunctionsI(t.cumul("f"), t.cumul("g")); },
       "f+g"},
      {"CumulNegation", [](SchedulingPrinterFormsT& t) { return new (t.env()) KivNegateCumulFunctionI(t.cumul("f")); },
       "-f"},
      {"BetweenLevels", [](SchedulingPrinterFormsT& t) { return t.always(0x400000 | 0x100000, true); }, "1 <= f <= 5"},
      {"AtLeast", [](SchedulingPrinterFormsT& t) { return t.always(0x800000, false); }, "f >= 1"},
      {"AlwaysEqual", [](SchedulingPrinterFormsT& t) { return t.always(0, false); }, "alwaysEqual(f,0,10,1)"},
      {"AlwaysIn", [](SchedulingPrinterFormsT& t) { return t.always(0, true); }, "alwaysIn(f,0,10,1,5)"},
      {"Stepwise",
       [](SchedulingPrinterFormsT& t) {
         return t.stepwise({10, 20}, {0, 5, 3});
       },
       "stepwise{ 0 -> 10; 5 -> 20; 3 }"},
      {"ForbidStart",
       [](SchedulingPrinterFormsT& t) {
         // This class takes the interval before the kind, whereas KivForbidTimesI in the next test
         // takes the kind first. Both print the same text.
         return new (t.env()) KivAdvForbidTimesI(t.env(), t.interval("a"), KivForbidStart, t.stepwise({5}, {1, 0}));
       },
       "forbidStart(a,stepwise{ 1 -> 5; 0 })"},
  };
  for (const SchedulingPrinterFormsFormCase& c : cases) EXPECT_EQ(print(c.make(*this)), c.expected) << c.name;
}

// Line ends are part of the exact forms: alternative and synchronize close with two, span with
// one, and the forbid and isomorphism forms with none.
TEST_F(SchedulingFormsTest, ConstraintsOverIntervalArrays) {
  const SchedulingPrinterFormsFormCase cases[] = {
      {"Alternative",
       [](SchedulingPrinterFormsT& t) {
         return new (t.env()) KivAlternativeI(t.env(), t.interval("a"), t.intervals({"b", "c"}));
       },
       "alternative(a, [b, c])\n\n"},
      {"AlternativeWithCardinality",
       [](SchedulingPrinterFormsT& t) {
         // Neither the cardinality 2 nor the name "alt" reaches the text, which equals that of the
         // plain alternative above.
         return new (t.env()) KivAlternativeI(t.env(), t.interval("a"), t.intervals({"b", "c"}), t.number(2), "alt");
       },
       "alternative(a, [b, c])\n\n"},
      {"AlternativeOfNone",
       [](SchedulingPrinterFormsT& t) {
         return new (t.env()) KivAlternativeI(t.env(), t.interval("a"), t.intervals({}));
       },
       "alternative(a, [])\n\n"},
      {"Span",
       [](SchedulingPrinterFormsT& t) {
         return new (t.env()) KivSpanI(t.env(), t.interval("a"), t.intervals({"b", "c"}));
       },
       "span(a,[b, c])\n"},
      {"SpanOverUnnamed",
       [](SchedulingPrinterFormsT& t) {
         return new (t.env()) KivSpanI(t.env(), t.interval(nullptr), t.intervals({nullptr, "c"}));
       },
       "span(?,[?, c])\n"},
      {"Synchronize",
       [](SchedulingPrinterFormsT& t) {
         return new (t.env()) KivSynchronizeI(t.env(), t.interval("a"), t.intervals({"b"}));
       },
       "synchronize(a, [b])\n\n"},
      {"ForbidStart",
       [](SchedulingPrinterFormsT& t) {
         return new (t.env()) KivForbidTimesI(t.env(), KivForbiddenStart, t.interval("a"), t.stepwise({5}, {1, 0}));
       },
       "forbidStart(a,stepwise{ 1 -> 5; 0 })"},
      {"ForbidEnd",
       [](SchedulingPrinterFormsT& t) {
         return new (t.env()) KivForbidTimesI(t.env(), KivForbiddenEnd, t.interval("a"), t.stepwise({}, {1}));
       },
       "forbidEnd(a,stepwise{ 1 })"},
      {"ForbidExtent",
       [](SchedulingPrinterFormsT& t) {
         return new (t.env()) KivForbidTimesI(t.env(), KivForbiddenExtent, t.interval("a"), t.stepwise({2}, {0, 1}));
       },
       "forbidExtent(a,stepwise{ 0 -> 2; 1 })"},
      {"ForbidOfUnknownKind",
       [](SchedulingPrinterFormsT& t) {
         // An unknown kind prints nothing at all, whereas an unknown status relation still prints
         // its operands after a "?".
         return new (t.env()) KivForbidTimesI(t.env(), 3, t.interval("a"), t.stepwise({}, {1}));
       },
       ""},
      {"Isomorphism",
       [](SchedulingPrinterFormsT& t) {
         // The first number selects the word, 1 for "isomorphism" and 0 for "multipleSpan". With
         // an array handle that was never created and a last argument of 0, both are left out of
         // the text.
         return new (t.env())
             KivIntervalMapConstraintI(t.env(), 1, t.intervals({"a", "b"}), t.intervals({"c"}), KivIntExprArray(), 0);
       },
       "isomorphism([a, b],[c])"},
      {"MultipleSpanWithMap",
       [](SchedulingPrinterFormsT& t) {
         KivIntExprArray map(KivEnv(t.env()), 0);
         map.add(KivIntExprArg(t.number(1)));
         auto* c =
             new (t.env()) KivIntervalMapConstraintI(t.env(), 0, t.intervals({"a", "b"}), t.intervals({"c"}), map, 4);
         // The elements are released while the array still exists, then the array ends. The
         // constraint is printed only after this and must still show "[1]", so it cannot lean on
         // the local handle.
         map.releaseAll();
         map.end();
         return c;
       },
       "multipleSpan([a, b],[c],[1],4)"},
  };
  for (const SchedulingPrinterFormsFormCase& c : cases) EXPECT_EQ(print(c.make(*this)), c.expected) << c.name;
}

TEST_F(SchedulingFormsTest, PresenceRelationOfUnknownKind) {
  // 7 stands outside the relations the printer has a word for, so "?" replaces the word and the
  // operands print as usual.
  auto* prec = new (env()) KivStatusRelationI(env(), 7, interval("a"), interval("b"));
  EXPECT_EQ(print(prec), "?(a,b)");
}

}  // namespace
