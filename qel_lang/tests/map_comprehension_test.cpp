// Arrays defined by comprehension: cells computed per combination of the generators at computed
// keys, integers stored as numbers in float maps, partial maps of modelling objects refused with
// the failing cell named; and the flattening of maps into arrays in row-major order.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kiv/array_handles.h"
#include "kiv/collection_expr.h"
#include "kiv/collection_handles.h"
#include "kiv/env.h"
#include "kiv/expr.h"
#include "kiv/extractable.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/map.h"
#include "kiv/operators.h"
#include "kiv/qel_object.h"
#include "kiv/ranges.h"
#include "kiv/sorvo.h"
#include "kivqel/error_handler.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/private/loader.h"
#include "kivqel/private/map_helper.h"
#include "kivqel/settings.h"

namespace {

// Checks comprehension-filled maps by running them through the map helper and reading the cells
// back. SetUp generates a tiny model only because the helper needs its loader, and its error
// handler writes into out_, so refusals are read as text. fill ties the pieces together: a
// generator over an integer range, one key expression and one value expression go to
// InitMapComprehension, which stores one cell per index value. The model must be deleted before
// its definition, and the environment ended last, because both were made from it.
class MapComprehensionTest : public ::testing::Test {
protected:
  void SetUp() override {
    KivEnvI* env = env_.getImpl();
    handler_ = new (env) KivQelDefaultErrorHandlerI(env, out_);
    auto* settings = new (env) KivQelSettingsI(env, handler_);
    auto* source = new (env) KivQelModelSourceI(env, "m.mod");
    source->setStream(new std::istringstream("int n = 3;\n"));
    definition_ = new (env) KivQelModelDefinitionI(source, settings);
    model_ = KivQelModel(KivQelModelDefinition(definition_), sorvo_).getImpl();
    model_->generate();
  }
  void TearDown() override {
    delete model_;
    delete definition_;
    env_.end();
  }

  KivEnvI* env() const { return env_.getImpl(); }
  KivIntRangeI* range(KivInt lb, KivInt ub) { return new (env()) KivIntRangeI(env(), lb, ub); }
  KivGeneratorI* over(KivIntIndex& index, KivInt lb, KivInt ub) {
    return index.getImpl()->makeGenerator(new (env()) KivIntCollectionConstI(env(), range(lb, ub), 1));
  }
  // Fills the map with value at keys index for each i of lb..ub.
  void fill(KivMapI* map, KivIntIndex& i, KivInt lb, KivInt ub, const KivQelObject& key, const KivQelObject& value) {
    // The array starts at size 0 and gets its one generator through add, while the key array is
    // made at size 1 and set by position. Adding to an array of size 1 would leave an empty first
    // slot.
    KivExtractableArray generators(env_, 0);
    generators.add(KivExtractable(over(i, lb, ub)));
    KivQelObjectArray keys(env(), 1);
    keys.set(0, key);
    KivQelMapHelper::InitMapComprehension(*model_->getLoader(), nullptr, map, generators, keys, value);
    keys.end();
  }

  KivEnv env_;
  KivSorvo sorvo_{env_};
  std::ostringstream out_;
  KivQelErrorHandlerI* handler_ = nullptr;
  KivQelModelDefinitionI* definition_ = nullptr;
  KivQelModelI* model_ = nullptr;
};

TEST_F(MapComprehensionTest, FloatCellsAreComputedPerCombinationAndStoredAsNumbers) {
  KivArray indexers(env_, 1);
  indexers[0] = range(2, 6);
  KivMapI* map = KivMapI::makeFromIndexSets(env(), indexers, KivTagNum);
  map->setName("a");
  KivIntIndex i(env_, "i");
  // a[i + 1] = 3 * i for i in 1..5: keys 2..6.
  fill(map, i, 1, 5, KivQelObject(KivIntExprArg(i + 1)), KivQelObject(KivIntExprArg(3 * i)));
  EXPECT_EQ(handler_->getErrorCount(), 0) << out_.str();
  // Position p holds key p + 2, which is reached with i = p + 1. For example p = 4 is key 6,
  // written at i = 5, so it reads 15.0.
  for (KivInt p = 0; p < 5; ++p) {
    EXPECT_EQ(map->getAtAbsoluteIndex(p).getTag(), KivTagNum) << p;
    EXPECT_DOUBLE_EQ(map->getAtAbsoluteIndex(p).getNumWord(), 3.0 * (p + 1)) << p;
  }
  delete map;
}

TEST_F(MapComprehensionTest, APartialMapOfObjectsIsRefusedNamingTheLastCell) {
  KivArray indexers(env_, 1);
  indexers[0] = range(1, 3);
  KivMapI* map = KivMapI::makeFromIndexSets(env(), indexers);
  map->setName("x");
  KivIntIndex i(env_, "i");
  // The map has keys 1..3 but i stops at 2, so x[3] gets no value. The message names x[2], the
  // last cell stored, and not the missing one.
  fill(map, i, 1, 2, KivQelObject(i), KivQelObject(KivIntExprArg(2 * i)));
  const std::string text = out_.str();
  EXPECT_NE(text.find("GENERATE_214"), std::string::npos) << text;
  EXPECT_NE(text.find("x[2]"), std::string::npos) << text;
  // The cause comes first, then the cell.
  EXPECT_LT(text.find("GENERATE_214"), text.find("GENERATE_118")) << text;
  // The cells stored before the failure stay, each an expression of its own index value.
  for (KivInt p = 0; p < 2; ++p) {
    // The pointer is first taken as the common base and then checked with dynamic_cast, so a
    // modelling object of another kind gives null and stops the test before eval.
    auto* cell = dynamic_cast<KivNumExprI*>(static_cast<KivExtractableI*>(map->getAtAbsoluteIndex(p).getPointer()));
    ASSERT_NE(cell, nullptr) << p;
    // The index i has no value any more and eval gets no evaluator, so this works only if each
    // cell had its own i put in when it was stored: 2 * 1 and 2 * 2.
    EXPECT_DOUBLE_EQ(cell->eval(nullptr), 2.0 * (p + 1)) << p;
  }
  delete map;

  // Over an empty domain nothing is stored and the count is 0.
  out_.str("");
  KivMapI* none = KivMapI::makeFromIndexSets(env(), indexers);
  KivIntIndex j(env_, "j");
  // The bounds 1..0 make an empty range. The map still has the three keys of indexers, so it
  // counts as partial and is refused like the one above.
  fill(none, j, 1, 0, KivQelObject(j), KivQelObject(KivIntExprArg(2 * j)));
  EXPECT_NE(out_.str().find("GENERATE_214"), std::string::npos) << out_.str();
  delete none;
}

TEST_F(MapComprehensionTest, FlatteningWalksTheCellsInRowMajorOrder) {
  KivArray indexers(env_, 3);
  indexers[0] = range(1, 2);
  indexers[1] = range(1, 2);
  indexers[2] = range(1, 3);
  KivMapI* map = KivMapI::makeFromIndexSets(env(), indexers, KivTagInt);
  KivInt next = 0;
  for (KivInt a = 0; a < 2; ++a) {
    auto* second = static_cast<KivMapI*>(static_cast<KivAbstractMapI*>(map->getAtAbsoluteIndex(a).getPointer()));
    for (KivInt b = 0; b < 2; ++b) {
      auto* third = static_cast<KivMapI*>(static_cast<KivAbstractMapI*>(second->getAtAbsoluteIndex(b).getPointer()));
      // The last dimension runs fastest, so cell (a, b, c) holds 6a + 3b + c. Position (1, 0, 2)
      // holds 8 and must come out as values[8].
      for (KivInt c = 0; c < 3; ++c) third->setAt(c, KivQelObject(next++));
    }
  }
  KivIntArray values(env_, 0);
  KivQelMapHelper::flattenValues(map, values);
  ASSERT_EQ(values.getSize(), 12);
  for (KivInt k = 0; k < 12; ++k) EXPECT_EQ(values[k], k);
  values.end();
  delete map;
}

}  // namespace
