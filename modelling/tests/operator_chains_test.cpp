// Long chains of operator nodes (products, quotients, integer divisions and remainders, minima,
// maxima and nested functions), left-deep and right-deep: built, displayed in both forms,
// evaluated, tested for integer values, copied into another environment and ended without one
// level of calls per link. Each result is checked against a reference written out link by link.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "funcs_test_support.h"
#include "kiv/modelling.h"
#include "modelling_test_support.h"

namespace {

// Enough links to overflow any stack with one frame per link under the sanitizers.
constexpr int Links = 100000;

// Answers for each variable the value set for its name, so that copies in another environment
// get the values of their originals.
class NamedValues : public funcs_test::ValueAlgorithm {
public:
  using ValueAlgorithm::getValue;
  using ValueAlgorithm::ValueAlgorithm;
  KivNum getValue(KivNumVarI* var) override { return named.at(var->getName()); }

  std::map<std::string, KivNum> named;
};

// A text written around a chain link by link: each link adds a piece before everything so far and
// one after it (kept apart, so that the text is built in linear time).
struct Text {
  std::vector<std::string> before;  // the last piece comes first
  std::string after;

  void wrap(const std::string& front, const std::string& back) {
    before.push_back(front);
    after += back;
  }
  std::string str() const {
    std::string text;
    for (auto it = before.rbegin(); it != before.rend(); ++it) text += *it;
    return text + after;
  }
};

// The reference: the chain's display in both forms and its value, built up with the same links.
struct Reference {
  Text language;
  Text model;
  KivNum value = 0.0;

  // The chain as the left operand of "chain sep b".
  void left(const char* modelSep, const std::string& b, const char* languageSep) {
    language.wrap("", languageSep + b);
    model.wrap("( ", modelSep + b + ") ");
  }
  // The chain as the right operand of "a sep chain".
  void right(const std::string& a, const char* modelSep, const char* languageSep) {
    language.wrap(a + languageSep, "");
    model.wrap("( " + a + modelSep, ") ");
  }
  // name(chain), name(chain, b) or name(a, chain).
  void call(const char* modelName, const char* languageName, const std::string& a = "", const std::string& b = "") {
    const std::string open = a.empty() ? "(" : "(" + a + ", ";
    const std::string close = b.empty() ? ")" : ", " + b + ")";
    language.wrap(languageName + open, close);
    model.wrap(modelName + open, close + " ");
  }
};

struct Operand {
  KivNumExprI* expr;
  std::string text;
  KivNum value;
};

struct ChainCase {
  const char* name;
  std::vector<KivNum> values;  // of the variables v0, v1, ...: integer variables when whole
  // Link i: the new expression over the chain so far and the operand, and the reference's update.
  std::function<KivNumExprArg(KivNumExprI* chain, const Operand& operand, int i)> link;
  std::function<void(Reference& r, const Operand& operand, int i)> reference;
  bool integerValued;
};

std::string num(KivNum x) {
  std::ostringstream os;
  os << x;
  return os.str();
}

KivNum factor(int i) { return i % 2 == 0 ? 2.0 : 0.5; }

const std::vector<KivNum> Reals = {1.5, -0.75, 2.0, 0.5, -1.25};
const std::vector<KivNum> Integers = {3, -2, 5, 7, -3};
// All of one magnitude, so that no quotient of the chain is 0.
const std::vector<KivNum> Thirties = {30, -30, 30, 30, -30};

const std::vector<ChainCase>& Cases() {
  static const std::vector<ChainCase> cases = {
      {"leftProducts", Reals,
       [](KivNumExprI* c, const Operand& o, int) { return KivNumExprArg(c) * KivNumExprArg(o.expr); },
       [](Reference& r, const Operand& o, int) {
         r.left(" * ", o.text, " * ");
         r.value = r.value * o.value;
       },
       false},
      {"rightQuotients", Reals,
       [](KivNumExprI* c, const Operand& o, int) { return KivNumExprArg(o.expr) / KivNumExprArg(c); },
       [](Reference& r, const Operand& o, int) {
         r.right(o.text, "/ ", " / ");
         r.value = o.value / r.value;
       },
       false},
      {"quotientsByConstants", Reals,
       [](KivNumExprI* c, const Operand&, int i) { return KivNumExprArg(c) / factor(i); },
       [](Reference& r, const Operand&, int i) {
         r.left("/ ", num(factor(i)), "/ ");
         r.value = r.value / factor(i);
       },
       false},
      {"constantsOverChain", Reals, [](KivNumExprI* c, const Operand&, int i) { return factor(i) / KivNumExprArg(c); },
       [](Reference& r, const Operand&, int i) {
         r.right(num(factor(i)), "/ ", " / ");
         r.value = factor(i) / r.value;
       },
       false},
      {"productsWithConstants", Reals,
       [](KivNumExprI* c, const Operand& o, int i) {
         return i % 2 == 0 ? KivNumExprArg(c) * KivNumExprArg(o.expr) : KivNumExprArg(c) * 3.0;
       },
       [](Reference& r, const Operand& o, int i) {
         if (i % 2 == 0) {
           r.left(" * ", o.text, " * ");
           r.value = r.value * o.value;
         } else {
           r.left("* ", "3", " * ");
           r.value = r.value * 3.0;
         }
       },
       false},
      {"integerProductsAndRemainders", Integers,
       [](KivNumExprI* c, const Operand& o, int i) {
         KivIntExprArg chain(static_cast<KivIntExprI*>(c));
         KivIntExprArg operand(static_cast<KivIntExprI*>(o.expr));
         return i % 2 == 0 ? KivIntExprArg(chain * operand) : KivIntExprArg(chain % operand);
       },
       [](Reference& r, const Operand& o, int i) {
         if (i % 2 == 0) {
           r.left("* ", o.text, " * ");
           r.value = r.value * o.value;
         } else {
           r.left("% ", o.text, " % ");
           r.value = static_cast<KivNum>(static_cast<KivInt>(r.value) % static_cast<KivInt>(o.value));
         }
       },
       true},
      {"integerDivisions", Thirties,
       [](KivNumExprI* c, const Operand& o, int i) {
         KivIntExprArg chain(static_cast<KivIntExprI*>(c));
         if (i % 3 == 0) return KivDiv(30, chain);
         if (i % 3 == 1) return KivDiv(chain, -1);
         return KivDiv(KivIntExprArg(static_cast<KivIntExprI*>(o.expr)), chain);
       },
       [](Reference& r, const Operand& o, int i) {
         auto divisor = static_cast<KivInt>(r.value);
         if (i % 3 == 0) {
           r.right("30", "/ ", " / ");
           r.value = static_cast<KivNum>(30 / divisor);
         } else if (i % 3 == 1) {
           r.left("/ ", "-1", " / ");
           r.value = static_cast<KivNum>(divisor / -1);
         } else {
           r.right(o.text, "/ ", " / ");
           r.value = static_cast<KivNum>(static_cast<KivInt>(o.value) / divisor);
         }
       },
       true},
      {"minimaAndMaxima", Reals,
       [](KivNumExprI* c, const Operand& o, int i) -> KivNumExprArg {
         KivEnvI* env = c->getEnv();
         if (i % 3 == 0) return new (env) KivNumMinI(env, c, o.expr);
         if (i % 3 == 1) return new (env) KivNumMaxI(env, o.expr, c);
         return new (env) KivNumMaxCstI(env, c, -0.25);
       },
       [](Reference& r, const Operand& o, int i) {
         if (i % 3 == 0) {
           r.call("KivMin", "minl", "", o.text);
           r.value = o.value < r.value ? o.value : r.value;
         } else if (i % 3 == 1) {
           r.call("KivMax", "maxl", o.text, "");
           r.value = r.value > o.value ? r.value : o.value;
         } else {
           r.call("KivMax", "maxl", "", "-0.25");
           r.value = -0.25 > r.value ? -0.25 : r.value;
         }
       },
       false},
      {"nestedFunctions", Reals,
       [](KivNumExprI* c, const Operand&, int i) {
         return i % 2 == 0 ? KivAbs(KivNumExprArg(c)) : KivFloor(KivNumExprArg(c));
       },
       [](Reference& r, const Operand&, int i) {
         r.call(i % 2 == 0 ? "KivAbs" : "KivFloor", i % 2 == 0 ? "abs" : "floor");
         r.value = i % 2 == 0 ? std::fabs(r.value) : std::floor(r.value);
       },
       false},
  };
  return cases;
}

class OperatorChainTest : public ::testing::TestWithParam<ChainCase> {
protected:
  void TearDown() override {
    target_.end();
    env_.end();
  }

  std::string show(const KivExtractableI* e, bool model) {
    KivEnvI* env = e->getEnv();
    if (model) env->flags |= 0x20;
    std::string text = displayed(e);
    env->flags &= ~KivInt(0x20);
    return text;
  }

  KivEnv env_;
  KivEnv target_;
};

TEST_P(OperatorChainTest, LongChainsWalkWithoutRecursion) {
  const ChainCase& c = GetParam();
  // A few named variables, used in turn; none is 0 so that quotients stay finite.
  const std::vector<KivNum>& values = c.values;
  const bool integers = std::all_of(values.begin(), values.end(), [](KivNum v) { return v == std::floor(v); });
  NamedValues algorithm(env_.getImpl());
  NamedValues copyAlgorithm(target_.getImpl());
  std::vector<KivNumExpr> vars;
  for (std::size_t k = 0; k < values.size(); ++k) {
    std::string name = "v" + std::to_string(k);
    vars.push_back(integers ? KivNumExpr(KivIntVar(env_, -100, 100, name.c_str()))
                            : KivNumExpr(KivNumVar(env_, -100, 100, name.c_str())));
    algorithm.named[name] = copyAlgorithm.named[name] = values[k];
  }
  // The chain starts with a node of its own, so that no link folds into a quadratic term.
  KivNumExpr chain = integers ? KivNumExprArg(KivDiv(KivIntExprArg(static_cast<KivIntExprI*>(vars[0].getImpl())), 1))
                              : KivAbs(vars[0]);
  // A variable writes its name and bounds.
  std::vector<std::string> texts;
  for (const KivNumExpr& v : vars) texts.push_back(displayed(v.getImpl()));
  Reference r{{{}, texts[0]}, {{}, texts[0]}, values[0]};
  if (integers) {
    r.left("/ ", "1", " / ");
  } else {
    r.value = std::fabs(values[0]);
    r.call("KivAbs", "abs");
  }
  for (int i = 1; i <= Links; ++i) {
    const std::size_t k = static_cast<std::size_t>(i) % values.size();
    const Operand operand{vars[k].getImpl(), texts[k], values[k]};
    chain = c.link(chain.getImpl(), operand, i);
    c.reference(r, operand, i);
  }
  KivNumExprI* e = chain.getImpl();
  const std::string language = r.language.str();
  EXPECT_EQ(show(e, false), language);
  EXPECT_EQ(show(e, true), r.model.str());
  EXPECT_EQ(e->eval(&algorithm), r.value);
  EXPECT_EQ(e->isIntegerValued(), c.integerValued);
  EXPECT_TRUE(e->hasDecisionVar());

  auto* copy = static_cast<KivNumExprI*>(target_.getImpl()->getCopy(e));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getEnv(), target_.getImpl());
  EXPECT_EQ(show(copy, false), language);
  EXPECT_EQ(copy->eval(&copyAlgorithm), r.value);
  EXPECT_EQ(target_.getImpl()->getCopyCount(), 0);

  // Ended piece by piece through the environment's destruction.
  chain.end();
  EXPECT_EQ(vars[1].getImpl()->getEnv(), env_.getImpl());
}

INSTANTIATE_TEST_SUITE_P(Kinds, OperatorChainTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Short chains keep the displays and values they always had.
TEST(OperatorChainShortTest, DisplaysAndValues) {
  KivEnv env;
  {
    KivNumVar x(env, 0, 10, "x");
    KivNumVar y(env, 0, 10, "y");
    KivIntVar i(env, 0, 10, "i");
    KivIntVar j(env, 1, 10, "j");
    NamedValues values(env.getImpl());
    values.named = {{"x", 3.0}, {"y", 4.0}, {"i", 7}, {"j", 2}};
    struct Row {
      KivNumExprArg e;
      const char* language;
      const char* model;
      KivNum value;
    };
    const std::vector<Row> rows = {
        {x * y * x / (y * 2.0), "(1 * y * x) * x[0..10]  / 2 * y ", "( ( (1 * y * x) * x[0..10] ) / 2 * y ) ",
         36.0 / 8.0},
        {2.0 / (x * y) / 4.0, "2 / (1 * y * x)/ 4", "( ( 2/ (1 * y * x)) / 4) ", 2.0 / 12.0 / 4.0},
        {KivDiv(i * j % j, 3) * 5, "(1 * j * i) % j[1..10]  / 3 * 5", "( ( ( (1 * j * i)% j[1..10] ) / 3) * 5) ", 0.0},
        {KivAbs(x * y) + KivFloor(x / y * y), "abs((1 * y * x)) + floor(x[0..10]  / y[0..10]  * y[0..10] )",
         "KivAbs((1 * y * x))  + KivFloor(( ( x[0..10] / y[0..10] )  * y[0..10] ) ) ", 15.0},
    };
    for (const Row& row : rows) {
      EXPECT_EQ(displayed(row.e.getImpl()), row.language);
      env.getImpl()->flags |= 0x20;
      EXPECT_EQ(displayed(row.e.getImpl()), row.model);
      env.getImpl()->flags &= ~KivInt(0x20);
      EXPECT_EQ(row.e.getImpl()->eval(&values), row.value);
    }
  }
  env.end();
}

}  // namespace
