// Operands the model evaluator gives another value: a comparison's operand that the evaluator has
// extracted and stands for a variable or for another expression is extracted as that value, and
// its removal releases what the value took. Optima are checked against cbc on the substituted
// model. An expression whose node the evaluator calls plain is asked about once per parse.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "cbc_reference.h"
#include "kiv/arith_expr.h"
#include "kiv/comparison.h"
#include "kiv/expr_parser.h"
#include "kiv/lp_extractor_manager.h"
#include "kiv/lpmip.h"
#include "kiv/model_evaluator.h"
#include "kiv/modelling.h"
#include "lpmip_test_support.h"

namespace {

// An evaluator whose substitutions the test sets.
class Substituting : public KivModelEvaluatorI {
public:
  explicit Substituting(KivEnvI* env) : KivModelEvaluatorI(env) {}
  bool hasVariableNode(KivExtractableI* e) override { return values.count(e) != 0; }
  KivExtractableI* getValueObject(KivExtractableI* e) override {
    auto it = values.find(e);
    return it == values.end() ? nullptr : it->second;
  }
  std::map<KivExtractableI*, KivExtractableI*> values;
};

KivAlgorithmI* makeSubstituting(KivEnvI* env, KivAlgorithmI*) { return new Substituting(env); }

// An evaluator that answers the parser's one question from tables the test sets and counts the
// questions; it may forget its nodes (a new node epoch) at every question.
class Classifying : public KivModelEvaluatorI {
public:
  explicit Classifying(KivEnvI* env) : KivModelEvaluatorI(env) {}
  KivExtractableI* getExtractedValueObject(KivExtractableI* e, bool& plain) override {
    ++asked[e];
    if (forgetsNodes) ++nodeEpoch_;
    auto it = values.find(e);
    plain = it == values.end() && plainOnes.count(e) != 0;
    return it == values.end() ? nullptr : it->second;
  }
  std::map<KivExtractableI*, int> asked;
  std::set<KivExtractableI*> plainOnes;
  std::map<KivExtractableI*, KivExtractableI*> values;
  bool forgetsNodes = false;
};

KivAlgorithmI* makeClassifying(KivEnvI* env, KivAlgorithmI*) { return new Classifying(env); }

class SorvoSubstitutionTest : public SorvoEnvTest {
protected:
  KivInt columnUses(KivSorvoI* s, const KivNumVar& v) {
    KivLPExtractorManager::Entry* entry = s->getManager()->getColumnEntry(v.getImpl()->getId());
    return entry == nullptr ? 0 : entry->count();
  }
};

TEST_F(SorvoSubstitutionTest, AComparisonOperandIsExtractedAsTheValueTheEvaluatorGives) {
  env_.getImpl()->setEvaluatorFactory(&makeSubstituting);
  // min x + y + z + u with x + y >= w (w fixed at 6): the evaluator says x + y stands for 2 z
  // (an expression) in the first round and for u (a variable) in the second.
  KivNumVar x(env_, 0, 10), y(env_, 0, 10), z(env_, 0, 10), u(env_, 0, 10), w(env_, 6, 6);
  struct Case {
    bool variable;
    double reference;
  };
  const Case cases[] = {
      {false, cbcSolve("Minimize\n obj: x + y + z + u\nSubject To\n c: 2 z >= 6\nEnd\n").objective},
      {true, cbcSolve("Minimize\n obj: x + y + z + u\nSubject To\n c: u >= 6\nEnd\n").objective},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(std::isnan(c.reference));
    KivModel model(env_);
    model.add(KivMinimize(env_, x + y + z + u));
    KivSorvo sorvo(env_);
    sorvo.extract(model);
    KivSorvoI* s = sorvo.getImpl();
    auto* evaluator = dynamic_cast<Substituting*>(s->getModelEvaluator());
    ASSERT_NE(evaluator, nullptr);
    KivConstraint ge = x + y >= w;
    auto* comparison = dynamic_cast<KivBinaryNumConstraintI*>(ge.getImpl());
    ASSERT_NE(comparison, nullptr);
    KivNumExprI* operand = comparison->getLeft();
    KivExpr twice = 2 * z;
    KivExtractableI* value = c.variable ? static_cast<KivExtractableI*>(u.getImpl()) : twice.getImpl();
    evaluator->values[operand] = value;
    evaluator->extractOne(operand);
    const KivInt before[4] = {columnUses(s, x), columnUses(s, y), columnUses(s, z), columnUses(s, u)};

    model.add(ge);
    ASSERT_TRUE(sorvo.solve());
    EXPECT_NEAR(sorvo.getObjValue(), c.reference, 1e-6) << c.variable;
    // The operand's own terms are not parsed: only the value's column gains a use.
    EXPECT_EQ(columnUses(s, x), before[0]);
    EXPECT_EQ(columnUses(s, y), before[1]);
    EXPECT_EQ(columnUses(s, z), before[2] + (c.variable ? 0 : 1));
    EXPECT_EQ(columnUses(s, u), before[3] + (c.variable ? 1 : 0));

    // Removal gives back what the value took.
    model.remove(ge);
    EXPECT_EQ(columnUses(s, x), before[0]);
    EXPECT_EQ(columnUses(s, y), before[1]);
    EXPECT_EQ(columnUses(s, z), before[2]);
    EXPECT_EQ(columnUses(s, u), before[3]);
    ASSERT_TRUE(sorvo.solve());
    EXPECT_NEAR(sorvo.getObjValue(), 0, 1e-9);
    evaluator->values.clear();
    sorvo.end();
  }
  env_.getImpl()->setEvaluatorFactory(nullptr);
}

TEST_F(SorvoSubstitutionTest, APlainExpressionIsAskedAboutOncePerParse) {
  env_.getImpl()->setEvaluatorFactory(&makeClassifying);
  KivNumVar x(env_, 0, 10), u(env_, 0, 10);
  KivSorvo sorvo(env_);
  KivSorvoI* s = sorvo.getImpl();
  auto* evaluator = dynamic_cast<Classifying*>(s->getModelEvaluator());
  ASSERT_NE(evaluator, nullptr);
  KivExprParser* parser = s->getExprParser();
  const int cx = *parser->getColumn(x.getImpl());
  const int cu = *parser->getColumn(u.getImpl());
  // (x + 1)(x + 1): one operand object met twice in a parse.
  KivExpr operand = x + 1.0;
  KivExtractableI* e = operand.getImpl();
  KivNumExprI* square = new (env_.getImpl()) KivNumTimesI(env_.getImpl(), operand.getImpl(), operand.getImpl());
  struct Case {
    const char* what;
    bool plain;
    bool substituted;
    bool forgetsNodes;
    int asksPerParse;
  } cases[] = {
      {"plain", true, false, false, 1},
      {"not plain", false, false, false, 2},
      {"standing for u", false, true, false, 2},
      {"plain, the nodes forgotten at each question", true, false, true, 2},
  };
  for (const Case& c : cases) {
    evaluator->asked.clear();
    evaluator->plainOnes.clear();
    evaluator->values.clear();
    if (c.plain) evaluator->plainOnes.insert(e);
    if (c.substituted) evaluator->values[e] = u.getImpl();
    evaluator->forgetsNodes = c.forgetsNodes;
    // Each parse asks afresh.
    for (int round = 0; round < 2; ++round) {
      const int before = evaluator->asked[e];
      parser->parse(square, nullptr);
      EXPECT_EQ(evaluator->asked[e] - before, c.asksPerParse) << c.what;
      // x^2 + 2x + 1 (the two terms of x not merged yet), or u^2.
      ASSERT_EQ(parser->getQuadraticCount(), 1) << c.what;
      EXPECT_EQ(*parser->getQuadraticColumn1(0), c.substituted ? cu : cx) << c.what;
      EXPECT_EQ(*parser->getQuadraticColumn2(0), c.substituted ? cu : cx) << c.what;
      EXPECT_DOUBLE_EQ(parser->getQuadraticCoef(0), 1.0) << c.what;
      EXPECT_DOUBLE_EQ(parser->getConstant(), c.substituted ? 0.0 : 1.0) << c.what;
      ASSERT_EQ(parser->getLinearCount(), c.substituted ? 0 : 2) << c.what;
      for (KivInt t = 0; t < parser->getLinearCount(); ++t) {
        EXPECT_EQ(*parser->getLinearColumn(t), cx) << c.what;
        EXPECT_DOUBLE_EQ(parser->getLinearCoef(t), 1.0) << c.what;
      }
      parser->releaseExpr(square);
    }
  }
  sorvo.end();
  env_.getImpl()->setEvaluatorFactory(nullptr);
}

// Two plain operands whose notes go to the same entry of the parser's table, met in turn in one
// parse (a x b, then a x b again): each is asked about once, whatever their addresses.
TEST_F(SorvoSubstitutionTest, PlainOperandsSharingAnEntryAreEachAskedOncePerParse) {
  env_.getImpl()->setEvaluatorFactory(&makeClassifying);
  KivNumVar x(env_, 0, 10);
  KivSorvo sorvo(env_);
  KivSorvoI* s = sorvo.getImpl();
  auto* evaluator = dynamic_cast<Classifying*>(s->getModelEvaluator());
  ASSERT_NE(evaluator, nullptr);
  KivExprParser* parser = s->getExprParser();
  // Operands x + k until two share the first entry of their notes.
  std::vector<KivExpr> operands;
  std::map<std::size_t, KivNumExprI*> bySlot;
  KivNumExprI* a = nullptr;
  KivNumExprI* b = nullptr;
  for (int k = 1; b == nullptr && k < 100000; ++k) {
    operands.push_back(x + static_cast<double>(k));
    KivNumExprI* e = operands.back().getImpl();
    auto [it, fresh] = bySlot.emplace(KivExprParser::plainSlot(e), e);
    if (!fresh) {
      a = it->second;
      b = e;
    }
  }
  ASSERT_NE(b, nullptr);
  evaluator->plainOnes = {a, b};
  KivNumExprI* ab = new (env_.getImpl()) KivNumTimesI(env_.getImpl(), a, b);
  for (int round = 0; round < 2; ++round) {
    evaluator->asked.clear();
    parser->parse(ab, ab);
    EXPECT_EQ(1, evaluator->asked[a]) << round;
    EXPECT_EQ(1, evaluator->asked[b]) << round;
    parser->releaseExpr(ab);
  }
  sorvo.end();
  env_.getImpl()->setEvaluatorFactory(nullptr);
}

}  // namespace
