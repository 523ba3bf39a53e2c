// Labelled constraints: the model object's label callback installed on the solver object through
// its bridge while the model is extracted, the reports it hears (label, indexes, keys, position)
// and the storage of the constraints in their label elements, named in key or index form; script
// thunks attached to a model object, compiled once and run.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kiv/adv_model_evaluator.h"
#include "kiv/comparison.h"
#include "kiv/forall.h"
#include "kiv/map.h"
#include "kiv/operators.h"
#include "kiv/qel_object.h"
#include "kiv/sorvo.h"
#include "kiv/symbol_table.h"
#include "kiv/variables.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/model_label_callback.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/source_marks.h"
#include "kivqel/script/scripting.h"
#include "kivqel/settings.h"
#include "small_model_test_support.h"

namespace {

// Generates small models from text and checks how labelled constraints are reported, named and
// stored, and how script thunks bind to a model. During generation the solver reports each label
// to a bridge kept in its "__ForAll_Callback" property; the bridge passes it to the model's label
// callback, and the constraint ends up in the label's element. Some tests let generated() drive
// all this, others install a callback and feed its bridge by hand. The model, its definition and
// the solver are shared through the fixture, so a test that generates twice must release the first
// pair itself.
class LabelsAndThunksTest : public ::testing::Test {
protected:
  void TearDown() override {
    // The round trip is skipped after a failure, when the model may not be in the state it
    // expects.
    if (!HasFailure()) ExpectSolvedModelRoundTrip(model_, sorvo_);
    // The model was built from the definition, so it is deleted first, and both go before the
    // environment ends.
    delete model_;
    model_ = nullptr;
    delete definition_;
    definition_ = nullptr;
    env_.end();
  }

  // Builds settings, source, definition and model in that order and runs the generation. A
  // negative threshold leaves the setting untouched. The earlier model_ and definition_ are
  // overwritten, not deleted. Errors are written to out_, where a test can read them.
  KivQelModelI* generated(const std::string& text, KivInt bigMapThreshold = -1, bool names = true,
                          KivQelLabelCallbackI* callback = nullptr) {
    ExpectRoundTripBeforeNextModel(model_, sorvo_);
    KivEnvI* env = env_.getImpl();
    auto* handler = new (env) KivQelDefaultErrorHandlerI(env, out_);
    settings_ = new (env) KivQelSettingsI(env, handler);
    settings_->getTable()->setBool(KivQelSettingNames, names);
    if (bigMapThreshold >= 0) settings_->getTable()->setInt(KivQelSettingBigMapThreshold, bigMapThreshold);
    auto* source = new (env) KivQelModelSourceI(env, "m.mod");
    source->setStream(new std::istringstream(text));
    definition_ = new (env) KivQelModelDefinitionI(source, settings_);
    model_ = KivQelModel(KivQelModelDefinition(definition_), sorvo_).getImpl();
    // Has to come before generate(), because the labels are reported while the model is extracted
    // there.
    if (callback != nullptr) model_->setLabelCallback(callback);
    model_->generate();
    return model_;
  }

  // The constraint in cell p of the one-dimensional label map.
  KivExtractableI* cell(const char* label, KivInt p) {
    // Works for one index only: in a map with two indexes the first level holds further maps, and
    // the last cast, which is unchecked, would be wrong.
    const KivQelValue& value = model_->getElementTable()->get(label);
    auto* map = static_cast<KivMapI*>(static_cast<KivRttiEnvObjectI*>(value.getObject()));
    return static_cast<KivExtractableI*>(map->getAtAbsoluteIndex(p).getPointer());
  }

  KivEnv env_;
  KivSorvo sorvo_{env_};
  std::ostringstream out_;
  KivQelSettingsI* settings_ = nullptr;
  KivQelModelDefinitionI* definition_ = nullptr;
  KivQelModelI* model_ = nullptr;
};

// S has three strings, so c and d each become a map of three cells, "b" being cell 1.
const char* const Labelled =
    "{string} S = {\"a\", \"b\", \"c\"};\n"
    "dvar float+ x[S];\n"
    "minimize sum(s in S) x[s];\n"
    "subject to {\n"
    "  forall(s in S) c: x[s] >= 1;\n"
    "  forall(s in S) d: x[s] <= 5;\n"
    "}\n";

TEST_F(LabelsAndThunksTest, LabelledInstancesKnowTheirPositionAndNames) {
  generated(Labelled);
  for (const char* label : {"c", "d"}) {
    for (KivInt p = 0; p < 3; ++p) {
      KivExtractableI* constraint = cell(label, p);
      ASSERT_NE(constraint, nullptr) << label << p;
      // The count starts again for each label: the first instance of d is at 0, not 3.
      EXPECT_EQ(KivQelGetPosition(constraint), p) << label;
    }
  }
  EXPECT_STREQ(cell("c", 1)->getName(), "c(b)");
}

TEST_F(LabelsAndThunksTest, BigLabelMapsNameTheirCellsByPosition) {
  // The map has three cells and the threshold is 3, so reaching the threshold is enough to switch
  // from c(c) to c#2.
  generated(Labelled, 3);
  EXPECT_STREQ(cell("c", 2)->getName(), "c#2");
}

TEST_F(LabelsAndThunksTest, ThunksCompileThroughTheirModelAndHoldTheirLocations) {
  generated("int n = 21;\n");
  KivEnvI* env = env_.getImpl();
  KivQelScriptThunkI thunk(env, nullptr, "_thunkReturn = n * 2; _thunkReturn;", nullptr);
  EXPECT_STREQ(thunk.getName(), "anonymous");
  // A thunk has no model until it is attached, and asking for it is an error, not a null result.
  EXPECT_THROW(thunk.getModel(), KivQelAssertFailed);
  try {
    thunk.compile();
    ADD_FAILURE() << "compiled without model";
  } catch (const KivQelException& e) {
    EXPECT_NE(std::string(e.getMessage()).find("anonymous"), std::string::npos) << e.getMessage();
  }
  KivQelLocationFactory* locations = KivQelGetLocationFactory(env);
  thunk.attach(model_);
  // Attaching the same model again changes nothing: the count below is 1, and a single detach
  // brings it to 0.
  thunk.attach(model_);
  // Adding 0 leaves the reference count as it is and returns it, so this only reads how many
  // references the thunk holds on its location file.
  EXPECT_EQ(locations->addFileReference(thunk.getName(), 0), 1);
  EXPECT_EQ(thunk.getModel(), model_);
  // The one explicit compile() failed for lack of a model, so the script is compiled on the way
  // here. It reads n from the model: 21 * 2 = 42.
  EXPECT_EQ(thunk.execute(), 42);
  thunk.detach(model_);
  EXPECT_EQ(locations->addFileReference(thunk.getName(), 0), 0);
  EXPECT_THROW(thunk.getModel(), KivQelAssertFailed);
}

// What the model object's label callback hears, one entry per report.
struct Report {
  std::string label;
  bool indexed;
  // The key texts in index order, each in brackets, such as "[2][b]"; empty for a plain label.
  std::string keys;
  KivInt position;
  // Not owned; it can be used only as long as the model or handle that holds the constraint lives.
  KivExtractableI* constraint;
};

// Handles the two key kinds the models here use, integers and strings; another tag becomes "?" and
// fails the comparison visibly.
std::string keyText(const KivQelObject& key) {
  if (key.getTag() == KivTagInt) return std::to_string(key.getWord());
  if (key.getTag() == KivTagSymbol) return static_cast<KivSymbolI*>(key.getPointer())->getName();
  return "?";
}

// Records each report (the callback itself ends with the extraction).
class RecordingLabelCallback : public KivQelLabelCallbackI {
public:
  // The vector is held by reference and must outlive the callback.
  RecordingLabelCallback(KivEnvI* env, std::vector<Report>& reports)
      : KivQelLabelCallbackI(env, nullptr, nullptr), reports_(reports) {}
  // Only records and does not call the base method. Constraints are still stored in their labels
  // when this class is used, so the storing does not depend on this override.
  void label(const char* name) override {
    Report report{name, isIndexed(), "", getPosition(), nullptr};
    // Keys and the indexed constraint are read only for a label with indexes; a plain one has its
    // constraint in getConstraint().
    if (report.indexed) {
      for (const KivQelObject& key : getKeys()) report.keys += "[" + keyText(key) + "]";
      report.constraint = getIndexedConstraint();
    } else {
      report.constraint = getConstraint();
    }
    reports_.push_back(report);
  }

private:
  std::vector<Report>& reports_;
};

TEST_F(LabelsAndThunksTest, ExtractionReportsEachLabelledConstraintWithItsKeysAndStoresIt) {
  std::vector<Report> reports;
  auto* callback = new (env_.getImpl()) RecordingLabelCallback(env_.getImpl(), reports);
  int previous = 0;
  // The address of a local serves as a recognizable earlier value, to see that it is put back
  // after the extraction.
  sorvo_.getImpl()->setAnyProperty("__ForAll_Callback", &previous);
  generated(
      "{string} S = {\"a\", \"b\"};\n"
      "dvar float+ x[1..2][S];\n"
      "minimize sum(i in 1..2, s in S) x[i][s];\n"
      "subject to {\n"
      "  forall(i in 1..2, s in S : i == 2) c: x[i][s] >= i;\n"
      "  p: x[1][\"a\"] + x[2][\"a\"] >= 3;\n"
      "  forall(s in S) d: x[1][s] <= 9;\n"
      "}\n",
      -1, true, callback);
  std::string heard;
  for (const Report& report : reports) heard += report.label + report.keys + " ";
  // An ASSERT, since the lines below index the reports; on failure it shows the labels heard and
  // any generation errors.
  ASSERT_EQ(reports.size(), 5u) << heard << out_.str();
  // The condition i == 2 drops the instances for 1, so c is heard twice, not four times.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"c", "[2][a]"}, {"c", "[2][b]"}, {"p", ""}, {"d", "[a]"}, {"d", "[b]"}};
  // A position counts the reports of one label, not its cells: [2][a] is the first c reported and
  // has position 0, though it lies in the second row.
  const std::vector<KivInt> positions = {0, 1, 0, 0, 1};
  for (std::size_t k = 0; k < reports.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(reports[k].label, expected[k].first);
    EXPECT_EQ(reports[k].keys, expected[k].second);
    EXPECT_EQ(reports[k].indexed, !expected[k].second.empty());
    EXPECT_EQ(reports[k].position, positions[k]);
  }
  // The instances are their forall ranges, stored in their cells; the plain label holds its
  // constraint.
  KivQelElementTable* table = model_->getElementTable();
  auto* c = static_cast<KivMapI*>(static_cast<KivRttiEnvObjectI*>(table->get("c").getObject()));
  auto* first = static_cast<KivMapI*>(c->getAtAbsoluteIndex(0).getPointer());
  auto* second = static_cast<KivMapI*>(c->getAtAbsoluteIndex(1).getPointer());
  // The filtered instance for 1 and "b" leaves its cell empty.
  EXPECT_EQ(first->getAtAbsoluteIndex(1).getPointer(), nullptr);
  EXPECT_EQ(second->getAtAbsoluteIndex(1).getPointer(), reports[1].constraint);
  EXPECT_TRUE(reports[1].constraint->isType(KivForAllRangeI::GetTypeInfo()));
  EXPECT_EQ(KivQelGetPosition(reports[1].constraint), 1);
  EXPECT_STREQ(reports[1].constraint->getName(), "c(2)(b)");
  EXPECT_EQ(table->get("p").getObject(), reports[2].constraint);
  EXPECT_STREQ(reports[2].constraint->getName(), "p");
  // The callback ended with the extraction and the solver's earlier property came back.
  EXPECT_EQ(model_->getLabelCallback(), nullptr);
  EXPECT_EQ(sorvo_.getImpl()->getAnyProperty("__ForAll_Callback"), &previous);
  // The property now points to a local int, not to a callback, so it is taken out before solve()
  // could read it as one.
  sorvo_.getImpl()->removeProperty("__ForAll_Callback");
  ASSERT_TRUE(sorvo_.solve());
  // x[2]["a"] and x[2]["b"] are at least 2 each, and p asks for one more from the "a" pair: 2 + 2
  // + 1 = 5.
  EXPECT_NEAR(sorvo_.getObjValue(), 2 + 2 + 1, 1e-9);
}

TEST_F(LabelsAndThunksTest, ALabelMapNamesItsCellsOnlyWithNamesOnAndMultiByteKeysByPosition) {
  const char* const model =
      "{string} S = {\"\xC3\xA9t\xC3\xA9\", \"b\"};\n"
      "dvar float+ x[S];\n"
      "minimize sum(s in S) x[s];\n"
      "subject to {\n"
      "  forall(s in S) c: x[s] >= 1;\n"
      "  p: x[\"b\"] >= 2;\n"
      "}\n";
  generated(model);
  // This key has multi-byte characters, so its cell is named by position although the map is below
  // the threshold. The choice is made cell by cell: the next one keeps its key.
  EXPECT_STREQ(cell("c", 0)->getName(), "c#0");
  EXPECT_STREQ(cell("c", 1)->getName(), "c(b)");
  delete model_;
  delete definition_;
  // Cleared so that generated() and TearDown() do not touch the deleted objects.
  model_ = nullptr;
  definition_ = nullptr;
  KivSorvo other(env_);
  // The second model gets a solver of its own instead of adding to the one that holds the first.
  sorvo_ = other;
  generated(model, -1, false);
  EXPECT_EQ(cell("c", 0)->getName(), nullptr);
  auto* plain = static_cast<KivExtractableI*>(model_->getElementTable()->get("p").getObject());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->getName(), nullptr);
}

TEST_F(LabelsAndThunksTest, ABridgeHoldsTheSolversForAllCallbackWhileInstalled) {
  generated("int n = 1;\n");
  KivEnvI* env = env_.getImpl();
  KivSorvoI* solver = sorvo_.getImpl();
  std::vector<Report> reports;
  RecordingLabelCallback callback(env, reports);
  // The bridge exists only while the callback is installed; before that, asking for it or making a
  // key is refused.
  EXPECT_THROW(callback.getBridge(), KivQelAssertFailed);
  EXPECT_THROW(callback.makeKey(KivQelObject(KivInt{1})), KivQelAssertFailed);
  int previous = 0;
  solver->setAnyProperty("__ForAll_Callback", &previous);
  callback.install(solver);
  EXPECT_THROW(callback.install(solver), KivQelAssertFailed);
  // The property holds the bridge as a label callback: the one protocol of its readers.
  auto* held = static_cast<KivLabelCallbackI*>(solver->getAnyProperty("__ForAll_Callback"));
  EXPECT_EQ(held, callback.getBridge());
  EXPECT_TRUE(held->isType(KivAdvLabelCallbackI::GetTypeInfo()));
  // Three reports labelled "c" in a row count 0, 1, 2; a "d" in between starts at 0.
  KivNumVar x(env_, 0, 1, "x");
  KivConstraint constraint = x >= 0.0;
  held->update(constraint.getImpl());
  for (const char* label : {"c", "c", "d", "c"}) held->onLabel(label);
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[2].position, 0);
  EXPECT_EQ(reports[3].position, 2);
  // No forall context was pushed on the bridge, so the label counts as plain and the constraint is
  // the one given to update().
  EXPECT_FALSE(reports[0].indexed);
  EXPECT_EQ(reports[0].constraint, constraint.getImpl());
  callback.uninstall();
  EXPECT_EQ(solver->getAnyProperty("__ForAll_Callback"), &previous);
  // Removed so that the block below starts without an earlier value, and because it points to a
  // local.
  solver->removeProperty("__ForAll_Callback");
  // Without an earlier value the property goes when the callback ends.
  {
    // There is no uninstall() in this block: the destructor has to take the property out, or the
    // solver would keep a pointer to a dead bridge.
    RecordingLabelCallback second(env, reports);
    second.install(solver);
    EXPECT_TRUE(solver->hasProperty("__ForAll_Callback"));
  }
  EXPECT_FALSE(solver->hasProperty("__ForAll_Callback"));
}

TEST_F(LabelsAndThunksTest, AConstraintStoredTwiceUnderOneLabelIsRefused) {
  generated(Labelled);
  KivEnvI* env = env_.getImpl();
  KivSorvoI* solver = sorvo_.getImpl();
  KivQelElementTable* table = model_->getElementTable();
  KivNumVar x(env_, 0, 1, "x");
  KivConstraint constraint = x >= 0.0;
  // Joins the message key and the text, so a test can look for the error's identity and its
  // arguments in one string. The cast to a reference throws if the exception is of another class.
  auto message = [](const KivQelException& e) {
    return std::string(dynamic_cast<const KivQelExceptionImpl&>(e).getMessageImpl().getKey()->key) + " " +
           e.getMessage();
  };
  std::vector<Report> reports;
  RecordingLabelCallback callback(env, reports);
  // Gives the callback the table to store into. The bridge is fetched only after install(), which
  // creates it.
  callback.enable(table);
  callback.install(solver);
  LabelCallbackBridge* bridge = callback.getBridge();
  // A plain label: stored once, refused the second time with the name and an empty text.
  KivQelValue empty;
  // A null object of constraint type marks the label as declared but not yet filled.
  empty.setObject(nullptr);
  empty.setType(&KivQelTypeConstraint);
  table->defineLabel("plain", empty, false);
  bridge->update(constraint.getImpl());
  bridge->onLabel("plain");
  EXPECT_EQ(table->get("plain").getObject(), constraint.getImpl());
  try {
    bridge->onLabel("plain");
    ADD_FAILURE() << "stored twice";
  } catch (const KivQelException& e) {
    EXPECT_NE(message(e).find("GENERATE_211"), std::string::npos) << message(e);
    EXPECT_NE(message(e).find("plain"), std::string::npos) << message(e);
  }
  // An array-slot label: its recorded index value selects the cell ("b"), which is filled already.
  std::vector<KivQelObject> slot = {KivQelObject(env->makeSymbol("b"))};
  table->registerLabeledSlot("c", slot);
  // Registering takes the index values out of the caller's vector; the refused call below empties
  // its vector as well, so a caller cannot reuse it after an error.
  EXPECT_TRUE(slot.empty());
  std::vector<KivQelObject> again = {KivQelObject(KivInt{1})};
  EXPECT_THROW(table->registerLabeledSlot("c", again), KivQelException);
  EXPECT_TRUE(again.empty());
  bridge->setEvaluator(dynamic_cast<KivAdvModelEvaluatorI*>(solver->getModelEvaluator()));
  // Label c has an index, so the bridge needs a forall context and a current instance before
  // onLabel(). The context is popped by hand further down, because the exception leaves it pushed.
  bridge->pushContext(constraint.getImpl());
  bridge->setCurrent(constraint.getImpl(), constraint.getImpl());
  try {
    bridge->onLabel("c");
    ADD_FAILURE() << "cell stored twice";
  } catch (const KivQelException& e) {
    EXPECT_NE(message(e).find("GENERATE_211"), std::string::npos) << message(e);
    EXPECT_NE(message(e).find("[\"b\"]"), std::string::npos) << message(e);
  }
  bridge->popContext(constraint.getImpl());
  // A label that is no element.
  bridge->update(constraint.getImpl());
  EXPECT_THROW(bridge->onLabel("nowhere"), KivQelException);
  // The cell name forms: keys below the threshold, positions from it on.
  KivQelObjectArray keys(env, 1);
  // The key "c" is the third string of S, hence position 2 in the names below.
  keys.set(0, KivQelObject(env->makeSymbol("c")));
  auto* map = static_cast<KivMapI*>(static_cast<KivRttiEnvObjectI*>(table->get("c").getObject()));
  // The extraction named cell "c" already: a name made again is made unique.
  EXPECT_STREQ(table->makeSlotName("c", keys, map), "c(c)~1");
  // Asking for a name also reserves it, so each further call with the same key gets the next
  // number.
  EXPECT_STREQ(table->makeSlotName("c", keys, map), "c(c)~2");
  settings_->getTable()->setInt(KivQelSettingBigMapThreshold, 3);
  // The table reads the threshold when it makes the name, so a change after generation takes
  // effect at once.
  EXPECT_STREQ(table->makeSlotName("c", keys, map), "c#2");
  // The map is required, since its size decides between the two forms.
  EXPECT_THROW(table->makeSlotName("c", keys, nullptr), KivWrongUsage);
  keys.end();
}

TEST_F(LabelsAndThunksTest, TheExtractCallbackInstallsTheModelsLabelCallbackOnce) {
  generated(Labelled);
  KivSorvoI* solver = sorvo_.getImpl();
  // The model is already extracted, so the hook is made by hand and its begin and end are called
  // directly, without a real extraction.
  auto* hook = new (env_.getImpl()) KivQelExtractCallbackI(env_.getImpl(), model_);
  solver->setExtractCallback(hook);
  hook->beginExtract();
  KivQelLabelCallbackI* first = model_->getLabelCallback();
  // A second begin during the same extraction keeps the first callback instead of replacing it.
  hook->beginExtract();
  EXPECT_TRUE(hook->isDone());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(model_->getLabelCallback(), first);
  EXPECT_EQ(first->getElementTable(), model_->getElementTable());
  EXPECT_EQ(first->getContext()->isEnabled(), 1);
  EXPECT_EQ(static_cast<KivLabelCallbackI*>(solver->getAnyProperty("__ForAll_Callback")), first->getBridge());
  // The label callback ends with the extraction, and a later one installs none.
  hook->endExtract();
  EXPECT_EQ(model_->getLabelCallback(), nullptr);
  EXPECT_FALSE(solver->hasProperty("__ForAll_Callback"));
  // The hook stays done after endExtract(), which is why this begin has no effect.
  hook->beginExtract();
  EXPECT_EQ(model_->getLabelCallback(), nullptr);
  // Deleting the hook also detaches it from the solver, so no stale pointer stays behind.
  delete hook;
  EXPECT_EQ(solver->getExtractCallback(), nullptr);
}

TEST_F(LabelsAndThunksTest, ArraySlotLabelsFillTheCellsOfDeclaredConstraintArrays) {
  generated(
      "range I = 1..3;\n"
      "{string} S = {\"a\", \"b\"};\n"
      "dvar float+ x[I];\n"
      "dvar float+ y[I][S];\n"
      "constraint ct[I];\n"
      "constraint two[I][S];\n"
      "minimize sum(i in I) x[i] + sum(i in I, s in S) y[i][s];\n"
      "subject to {\n"
      "  forall(i in I) ct[i]: x[i] >= i;\n"
      "  forall(i in I, s in S : s == \"b\") two[i][s]: y[i][s] >= 1;\n"
      "  two[1][\"a\"]: y[1][\"a\"] >= 4;\n"
      "}\n");
  // Nothing was reported, so labels on cells of declared arrays generate without errors or
  // warnings.
  EXPECT_EQ(out_.str(), "");
  for (KivInt p = 0; p < 3; ++p) {
    ASSERT_NE(cell("ct", p), nullptr) << p;
    EXPECT_EQ(KivQelGetPosition(cell("ct", p)), p);
  }
  // The name shows the index value 2, not the cell number 1.
  EXPECT_STREQ(cell("ct", 1)->getName(), "ct(2)");
  auto* two = static_cast<KivMapI*>(static_cast<KivRttiEnvObjectI*>(model_->getElementTable()->get("two").getObject()));
  auto* third = static_cast<KivMapI*>(two->getAtAbsoluteIndex(2).getPointer());
  // The forall covers only "b", and the separate label fills "a" for index 1 alone, so "a" stays
  // empty for index 3.
  EXPECT_EQ(third->getAtAbsoluteIndex(0).getPointer(), nullptr);
  auto* filled = static_cast<KivExtractableI*>(third->getAtAbsoluteIndex(1).getPointer());
  ASSERT_NE(filled, nullptr);
  EXPECT_STREQ(filled->getName(), "two(3)(b)");
  // A slot label outside any forall fills its cell at once.
  auto* outside = static_cast<KivMapI*>(two->getAtAbsoluteIndex(0).getPointer());
  auto* single = static_cast<KivExtractableI*>(outside->getAtAbsoluteIndex(0).getPointer());
  ASSERT_NE(single, nullptr);
  EXPECT_STREQ(single->getName(), "two(1)(a)");
  ASSERT_TRUE(sorvo_.solve());
  // The x values are 1, 2 and 3, the three y for "b" are 1 each, and y[1]["a"] is 4, which makes
  // 13.
  EXPECT_NEAR(sorvo_.getObjValue(), 1 + 2 + 3 + 3 + 4, 1e-9);
}

}  // namespace
