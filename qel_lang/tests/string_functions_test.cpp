// The string functions build their expressions over texts; the evaluator computes them.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "../src/eval/nodes/string_nodes.h"
#include "function_call_support.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/expander.h"
#include "kiv/index_expr.h"
#include "kiv/symbol_const.h"
#include "kiv/symbol_functions.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

// Checks the string functions end to end: callFunction builds an expression from a function name
// and text arguments, and the evaluator's node for that expression gives the value. The fixture
// sets up the environment, the expander factory and the model evaluator, in that order, and both
// tests build on them. Known texts must yield bound nodes with a single value; an unknown text
// leaves its node open, and a malformed number or an impossible range throws.
class StringFunctionsTest : public ::testing::Test {
protected:
  // Members are initialised in declaration order, so env_ must stay declared before made, which is
  // built from it, and made before the reference factory, which is bound to *made.
  StringFunctionsTest() : made(std::make_unique<KivQelMadrigoFactory>(env_.getImpl())), factory(*made) {
    env()->setExpanderFactory(&KivMakeDefaultExpander);
    KivQelInstallModelEvaluator(env());
    evaluator = static_cast<KivQelModelEvaluatorI*>(KivAdvModelEvaluatorI::DefaultOf(env()));
  }
  // The factory ends before its environment.
  ~StringFunctionsTest() override {
    made.reset();
    env_.end();
  }

  KivEnvI* env() const { return env_.getImpl(); }
  KivExtractableI* call(const char* name, const char* types, std::initializer_list<KivQelValue> values) {
    KivQelValue v = callFunction(env(), factory, name, types, values);
    EXPECT_EQ(v.getKind(), KivQelValue::Object) << name;
    return static_cast<KivExtractableI*>(v.getObject());
  }
  KivEvalNumExprI* node(KivExtractableI* e) { return static_cast<KivEvalNumExprI*>(evaluator->getNode(e)); }

  KivEnv env_;
  std::unique_ptr<KivQelMadrigoFactory> made;
  KivQelMadrigoFactory& factory;
  KivQelModelEvaluatorI* evaluator;
};

TEST_F(StringFunctionsTest, ValuesOfTextExpressions) {
  struct Case {
    const char* name;
    const char* types;
    const char* a;
    const char* b;
    const char* built;
    // Held as KivNum for the integer functions too. matchAt counts from zero and gives the first
    // match: in banana the text na starts at 2 and again at 4, so 2 is expected, and -1 stands for
    // no match.
    KivNum value;
  } cases[] = {
      {"length", "string", "abc", nullptr, "KivSymbolExprLengthI", 3},
      {"length", "string", "", nullptr, "KivSymbolExprLengthI", 0},
      {"intValue", "string", "42", nullptr, "KivSymbolExprToIntValueI", 42},
      {"intValue", "string", "-7", nullptr, "KivSymbolExprToIntValueI", -7},
      {"floatValue", "string", "2.5", nullptr, "KivSymbolExprToFloatValueI", 2.5},
      {"floatValue", "string", "-infinity", nullptr, "KivSymbolExprToFloatValueI",
       -std::numeric_limits<KivNum>::infinity()},
      {"matchAt", "string,string", "banana", "na", "KivSymbolExprMatchAtI", 2},
      {"matchAt", "string,string", "banana", "x", "KivSymbolExprMatchAtI", -1},
  };
  for (const Case& c : cases) {
    KivExtractableI* e =
        c.b == nullptr ? call(c.name, c.types, {text(c.a)}) : call(c.name, c.types, {text(c.a), text(c.b)});
    EXPECT_STREQ(e->getClassName(), c.built) << c.name << "(" << c.a << ")";
    KivEvalNumExprI* n = node(e);
    // Stops the whole test here, since the minimum of an unbound node would be the end of an open
    // range and not the value.
    ASSERT_TRUE(n->isBound()) << c.name << "(" << c.a << ")";
    EXPECT_EQ(n->getMin(), c.value) << c.name << "(" << c.a << ")";
  }
}

TEST_F(StringFunctionsTest, UnboundTextsAndErrors) {
  // A text not yet known leaves the value open; a range imposed on it is recorded.
  auto* s = new (env()) KivSymbolIndexI(env(), "s");
  auto* length = new (env()) KivSymbolExprLengthI(env(), s);
  auto* n = static_cast<KivEvalIntExprI*>(node(length));
  EXPECT_FALSE(n->isBound());
  EXPECT_EQ(n->getIntMax(), 9007199254740991);
  // A text that is no number fails with the parser's error; the expressions refuse eval.
  auto* bad = new (env()) KivSymbolExprToIntValueI(env(), new (env()) KivSymbolConstI(env(), env()->makeSymbol("4x")));
  EXPECT_THROW(node(bad)->getMin(), KivException);
  try {
    length->eval(nullptr);
    ADD_FAILURE() << "evaluated";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "KivSymbolExprLengthI::eval");
  }
  // A known value checks an imposed range.
  auto* three = static_cast<KivEvalIntExprI*>(node(call("length", "string", {text("abc")})));
  // The node is fixed at 3, which lies outside 4..5, so the range cannot be met and the call
  // throws.
  EXPECT_THROW(three->setIntRange(4, 5), KivWongJump);
}

}  // namespace
