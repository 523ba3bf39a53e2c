// The element handles a model object keeps: one per name until the element changes, ends or the
// caches are cleared; and the lookup indexes sets drop with "_memoryEmphasis".
#include <string>

#include "kiv/ordered_set.h"
#include "kiv/tuple_collection.h"
#include "kivqel/element.h"
#include "kivqel/exception.h"
#include "kivqel/private/element_table.h"
#include "kivqel/script/scripting.h"
#include "kivqel/script/values.h"
#include "script_test_support.h"

namespace {

class ModelElementCacheTest : public KivQelScriptTest {
protected:
  // The message of the exception getElement raises, or "" when it answers.
  static std::string refusal(KivQelModelI* model, const char* name) {
    try {
      model->getElement(name);
    } catch (const KivQelException& e) {
      return e.getMessage();
    }
    return "";
  }
};

constexpr const char* SmallModel =
    "int k = 2;\n{int} S = {1, 2};\ndvar float+ x[S];\n"
    "minimize sum(i in S) x[i];\nsubject to {\n  c: sum(i in S) x[i] >= k;\n}\n";

TEST_F(ModelElementCacheTest, TheModelKeepsOneHandlePerNameUntilTheElementChanges) {
  KivQelModelI* model = makeModel(std::string(SmallModel) + "execute { k = 5; }\n");
  model->generate();
  KivQelElementI* k = model->getElement("k");
  EXPECT_EQ(model->getElement("k"), k);
  EXPECT_EQ(k->asInt(), 2);
  // A handle read before the solve reads the solution after it.
  KivQelElementI* x = model->getElement("x");
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_EQ(model->getElement("x"), x);
  // The post-processing block assigns k: the model hears of it and the kept handle goes.
  model->postProcess();
  EXPECT_EQ(model->getElement("k")->asInt(), 5);

  // Dropping a handle makes the next request make a new one; an unknown name is no error.
  model->dropElement("nothing");
  model->dropElement("S");
  EXPECT_EQ(model->getElement("S")->asIntSet().getSize(), 2);
  // An ended element is gone for good.
  EXPECT_NE(model->getElement("c"), nullptr);
  model->endElement("c");
  EXPECT_NE(refusal(model, "c").find("\"c\""), std::string::npos) << refusal(model, "c");
  EXPECT_NE(refusal(model, "nothing"), "");
}

TEST_F(ModelElementCacheTest, ScriptValuesUseTheModelsHandles) {
  KivQelModelI* model = makeModel(SmallModel);
  model->generate();
  KivQelScriptContext& context = model->getScripting()->getContext();
  WuxHValuePtr proxy;
  context.wrap(KivQelScriptNames::Model, model, proxy);
  WuxHValuePtr symbol;
  context.getVM()->makeSymbol("S", symbol);
  WuxHValuePtr value;
  ASSERT_EQ(proxy->getNamedProperty(symbol.as<WuxHSymbol>(), value), WUX_STAT_OK);
  auto* read = dynamic_cast<KivQelScriptHProxy*>(value.val());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->getElement(), model->getElement("S"));
  // Once the model dropped its handle, the value answers the new one.
  model->clearCaches(false);
  EXPECT_EQ(read->getElement(), model->getElement("S"));
  EXPECT_STREQ(read->getElement()->getName(), "S");
}

TEST_F(ModelElementCacheTest, AnotherModelOnTheSolverEndsOnlyTheSolverElements) {
  KivQelModelI* first = makeModel(SmallModel);
  first->generate();
  KivQelElementI* k = first->getElement("k");
  KivQelElementI* set = first->getElement("S");
  first->getElement("c");
  KivQelModelI* second = makeModel(SmallModel);
  second->generate();
  // Data keeps its handles; the constraint of the first model ended.
  EXPECT_EQ(first->getElement("k"), k);
  EXPECT_EQ(first->getElement("S"), set);
  EXPECT_NE(refusal(first, "c"), "");
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 2.0, 1e-9);
  EXPECT_EQ(second->getElement("c")->getElementType(), 20);
}

TEST_F(ModelElementCacheTest, MemoryEmphasisKeepsTheSetsContents) {
  KivQelSettingTable* table = settings()->getTable();
  table->setBool(table->indexOf("_memoryEmphasis"), true);
  KivQelModelI* model = makeModel(
      "tuple E { key int i; int w; }\n{E} es = {<1, 3>, <2, 5>};\n{int} S = {1, 2};\n"
      "dvar float+ x[S];\nminimize sum(e in es) e.w * x[e.i];\n"
      "subject to {\n  forall(i in S) x[i] >= i;\n}\n"
      "execute { writeln(\"w \", es.get(2).w, \" \", S.size); }\n");
  model->generate();
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 3 + 10, 1e-9);
  out_.str("");
  model->postProcess();
  EXPECT_NE(out_.str().find("w 5 2"), std::string::npos) << out_.str();
  // Ending an element with the setting on drops the indexes again; the sets still answer.
  model->endElement("x");
  EXPECT_EQ(model->getElement("S")->asIntSet().getSize(), 2);
}

}  // namespace
