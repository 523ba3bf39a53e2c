// Collected maps and maps indexed by decision variables in models of the modelling language,
// extracted through the language's La extractor and solved: the solutions against enumeration.
#include "qel_model_support.h"

namespace {

class QelMapsTest : public QelModelTest {};

TEST_F(QelMapsTest, AModelWithoutMapsIsExtractedAndSolved) {
  extract(
      "using CP;\n"
      "dvar int x in 0..3; dvar int y in 1..4;\n"
      "subject to { x + 2 * y == 7; x != 3; }\n");
  EXPECT_EQ(solutions({"x", "y"}),
            enumerate({{0, 3}, {1, 4}}, [](const auto& v) { return v[0] + 2 * v[1] == 7 && v[0] != 3; }));
}

TEST(QelLaExtractorInstall, ASolverTakesOnlyAnExtractorMadeForIt) {
  KivEnv env;
  {
    KivCP cp(env);
    KivCP other(env);
    EXPECT_THROW(cp.getImpl()->setLaExtractor(std::make_unique<KivLaQelExtractorI>(other.getImpl())),
                 KivCP::WrongUsage);
    EXPECT_THROW(cp.getImpl()->setLaExtractor(nullptr), KivCP::WrongUsage);
    EXPECT_FALSE(cp.getImpl()->getLaExtractor()->isQelContext());
    cp.getImpl()->setLaExtractor(std::make_unique<KivLaQelExtractorI>(cp.getImpl()));
    EXPECT_TRUE(cp.getImpl()->getLaExtractor()->isQelContext());
    other.end();
    cp.end();
  }
  env.end();
}

}  // namespace
