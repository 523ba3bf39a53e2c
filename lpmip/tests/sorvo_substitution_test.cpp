// Operands the model evaluator gives another value: a comparison's operand that the evaluator has
// extracted and stands for a variable or for another expression is extracted as that value, and
// its removal releases what the value took. Optima are checked against cbc on the substituted
// model.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "cbc_reference.h"
#include "kiv/comparison.h"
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

class SorvoSubstitutionTest : public SorvoEnvTest {
protected:
  KivInt columnUses(KivSorvoI* s, const KivNumVar& v) {
    KivLPExtractorManager::Entry* entry = s->getManager()->getColumnEntry(v.getImpl()->getId());
    return entry == nullptr ? 0 : entry->count;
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

}  // namespace
