// The "slicingCache" setting: a model generated with it off gives the rows it gives with it on,
// while its tuple sets make no request cache and no registry of cache tables.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kiv/adv_model_evaluator.h"
#include "kiv/sorvo.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_request.h"
#include "kivqel/element.h"
#include "kivqel/error_handler.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/settings.h"
#include "small_model_test_support.h"
#include "sorvo/sorvo.h"

namespace {

// Each cell's lower bound sums the costs of the links between its two nodes: a filter of two
// conditions on the generated tuples, sliced once per cell.
constexpr const char* LinksModel =
    "tuple Link { int o; int d; int c; }\n"
    "{Link} Links = {<1, 1, 2>, <1, 2, 3>, <2, 1, 4>, <1, 2, 5>, <2, 2, 1>, <3, 1, 6>};\n"
    "range R = 1..3;\n"
    "dvar float+ x[R][R];\n"
    "minimize sum(i in R, j in R) x[i][j];\n"
    "subject to {\n"
    "  forall(i in R, j in R) low: x[i][j] >= sum(<o, d, c> in Links : o == i && d == j) c;\n"
    "}\n";

struct Generated {
  std::vector<double> rhs;
  double objective = 0;
  bool evaluatorFlag = true;
  bool registries = false;
  // Cache tables registered on the set (they stay after the requests of the generation end).
  KivInt cacheTables = 0;
};

// Generates the model with the setting as given and reads what came of it.
Generated generateLinks(bool slicingCache) {
  Generated out;
  KivEnv env;
  KivSorvo sorvo(env);
  KivEnvI* e = env.getImpl();
  std::ostringstream messages;
  auto* handler = new (e) KivQelDefaultErrorHandlerI(e, messages);
  auto* source = new (e) KivQelModelSourceI(e, "links.mod");
  source->setStream(new std::istringstream(LinksModel));
  auto* settings = new (e) KivQelSettingsI(e, handler);
  KivQelSettingTable* table = settings->getTable();
  table->setBool(table->indexOf("slicingCache"), slicingCache);
  auto* definition = new (e) KivQelModelDefinitionI(source, settings);
  KivQelModelI* model = KivQelModel(KivQelModelDefinition(definition), sorvo).getImpl();
  model->generate();
  EXPECT_EQ(messages.str(), "");

  KivSorvoI* solver = sorvo.getImpl();
  out.rhs.resize(static_cast<std::size_t>(solver->getNrows()));
  if (!out.rhs.empty()) {
    EXPECT_EQ(SVOLgetrhs(solver->getSorvoEnv(), solver->getSorvoProblem(), out.rhs.data(), 0, solver->getNrows() - 1),
              0);
  }
  EXPECT_TRUE(sorvo.solve());
  out.objective = sorvo.getObjValue();
  ExpectPrintedModelReaches(model->getGeneratedModel(), out.objective);
  KivAdvModelEvaluatorI* evaluator = KivAdvModelEvaluatorI::DefaultOf(e);
  EXPECT_NE(evaluator, nullptr);
  out.evaluatorFlag = evaluator != nullptr && evaluator->getSlicingCache();
  KivTupleSetI* links = model->getElement("Links")->asTupleSet().getImpl();
  out.registries = links->getValueHashA() != nullptr || links->getValueHashB() != nullptr;
  if (links->getValueHashA() != nullptr) out.cacheTables += links->getValueHashA()->getSize();
  if (links->getValueHashB() != nullptr) out.cacheTables += links->getValueHashB()->getSize();
  delete model;
  delete definition;
  env.end();
  return out;
}

TEST(SlicingCacheSettingTest, OffGivesTheSameRowsWithoutRequestCaches) {
  const Generated on = generateLinks(true);
  const Generated off = generateLinks(false);
  // Lower bounds per cell (1,1) .. (3,3): 2, 8, 0, 4, 1, 0, 6, 0, 0.
  EXPECT_EQ(on.rhs, (std::vector<double>{2, 8, 0, 4, 1, 0, 6, 0, 0}));
  EXPECT_EQ(off.rhs, on.rhs);
  EXPECT_NEAR(on.objective, 21.0, 1e-9);
  EXPECT_NEAR(off.objective, on.objective, 1e-9);

  // The setting reaches the evaluator; only with it on do the tuple sets cache.
  EXPECT_TRUE(on.evaluatorFlag);
  EXPECT_TRUE(on.registries);
  EXPECT_EQ(on.cacheTables, 2);
  EXPECT_FALSE(off.evaluatorFlag);
  EXPECT_FALSE(off.registries);
  EXPECT_EQ(off.cacheTables, 0);
}

}  // namespace
