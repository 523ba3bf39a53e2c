// Ranges while the environment's normalisation is off: plain linear ranges go to their row as they
// are (repeated variables included) unless the NaN check is set, under which a range repeating a
// variable is refused; with normalisation on, repeated variables are merged.
#include <gtest/gtest.h>

#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "lpmip_test_support.h"

namespace {

class SorvoNormalizationTest : public SorvoEnvTest {
protected:
  // 1 + x + x + y as one linear term, whatever the normalisation does to it later.
  KivNumLinTermI* doubled(const KivNumVar& x, const KivNumVar& y) {
    KivEnvI* env = env_.getImpl();
    auto* term = new (env) KivNumLinTermI(env, 1.0);
    for (KivNumVarI* v : {x.getImpl(), x.getImpl(), y.getImpl()}) term->appendTerm(env->newTermCell(v, 1.0));
    term->normalize();
    return term;
  }
  // Number of terms of a linear expression.
  static KivInt termCount(const KivNumLinTermI* term) {
    KivInt n = 0;
    for (KivTermCell* c = term->getFirstTerm(); c != nullptr; c = c->next) ++n;
    return n;
  }
};

TEST_F(SorvoNormalizationTest, RepeatedVariablesPassAsTheyAreMergedOrRefused) {
  struct Case {
    bool off;
    KivInt check;
    bool extracted;
  };
  for (Case c : {Case{true, 0, true}, Case{true, 1, false}, Case{false, 0, true}, Case{false, 1, true}}) {
    SCOPED_TRACE(testing::Message() << "off " << c.off << " check " << c.check);
    env_.getImpl()->setNormalizationOff(c.off);
    KivNumVar x(env_, 0.0, 10.0, "x");
    KivNumVar y(env_, 0.0, 10.0, "y");
    KivNumLinTermI* term = doubled(x, y);
    auto* range = new (env_.getImpl()) KivRangeI(env_.getImpl(), -KivInfinity, term, 7.0, "r");
    EXPECT_EQ(termCount(term), c.off ? 3 : 2);
    KivModel model(env_);
    model.add(KivRange(range));
    model.add(KivMaximize(env_, 3 * x + y));
    KivSorvo sorvo(env_);
    sorvo.getImpl()->setRawIntParam(1056, c.check);
    if (!c.extracted) {
      EXPECT_THROW(sorvo.extract(model), KivAlgorithm::CannotExtractException);
      sorvo.end();
      model.end();
      continue;
    }
    sorvo.extract(model);
    ASSERT_TRUE(sorvo.solve());
    // 1 + 2x + y <= 7: x = 3, y = 0.
    EXPECT_NEAR(sorvo.getObjValue(), 9.0, 1e-6);
    EXPECT_NEAR(sorvo.getValue(x), 3.0, 1e-6);
    // Removing the range gives its column uses back: y, in no other row, leaves the problem when
    // the objective goes too.
    model.remove(KivRange(range));
    ASSERT_TRUE(sorvo.solve());
    EXPECT_NEAR(sorvo.getValue(x), 10.0, 1e-6);
    sorvo.end();
    model.end();
  }
  env_.getImpl()->setNormalizationOff(false);
}

}  // namespace
