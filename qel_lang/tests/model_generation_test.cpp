// Small models generated against the LP/MIP solver object: the rows and columns they produce, the
// element table's lazy resolution and its reports, and the element handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <unistd.h>

#include "kiv/collected_map.h"
#include "kiv/collected_map_constraints.h"
#include "kiv/collection_expr.h"
#include "kiv/comparison.h"
#include "kiv/forall.h"
#include "kiv/index_expr.h"
#include "kiv/linear_expr.h"
#include "kiv/map.h"
#include "kiv/model.h"
#include "kiv/ordered_set.h"
#include "kiv/range_expr.h"
#include "kiv/ranges.h"
#include "kiv/slot_in_tuple_expr.h"
#include "kiv/sorvo.h"
#include "kiv/sub_map_expr.h"
#include "kiv/symbol_const.h"
#include "kiv/tuple.h"
#include "kiv/tuple_map.h"
#include "kiv/variables.h"
#include "kivqel/data_source.h"
#include "kivqel/element.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_exceptions.h"
#include "kivqel/model_source.h"
#include "kivqel/printer.h"
#include "kivqel/private/data_loader.h"
#include "kivqel/private/element.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/initializer.h"
#include "kivqel/private/loader.h"
#include "kivqel/private/loader_exceptions.h"
#include "kivqel/private/map_helper.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/source_marks.h"
#include "kivqel/refcount.h"
#include "kivqel/settings.h"
#include "small_model_test_support.h"
#include "sorvo/sorvo.h"

namespace {

class ModelGenerationTest : public ::testing::Test {
protected:
  void TearDown() override {
    if (!HasFailure()) ExpectSolvedModelRoundTrip(model_, sorvo_);
    if (!dataFile_.empty()) std::filesystem::remove(dataFile_);
    delete model_;
    model_ = nullptr;
    delete definition_;
    definition_ = nullptr;
    env_.end();
  }

  // Writes the data text to a file of the test's own that the model reads.
  void setData(const std::string& text) {
    dataFile_ = std::filesystem::temp_directory_path() /
                ("qel_generation_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dat");
    std::ofstream(dataFile_) << text;
  }
  void addDataFile(const std::string& path) { dataFiles_.push_back(path); }

  // Generates the model text; answers whether generate succeeded.
  bool generate(const std::string& text) {
    ExpectRoundTripBeforeNextModel(model_, sorvo_);
    KivEnvI* env = env_.getImpl();
    handler_ = new (env) KivQelDefaultErrorHandlerI(env, out_);
    auto* source = new (env) KivQelModelSourceI(env, "m.mod");
    source->setStream(new std::istringstream(text));
    settings_ = new (env) KivQelSettingsI(env, handler_);
    if (configure_) configure_(settings_);
    definition_ = new (env) KivQelModelDefinitionI(source, settings_);
    model_ = KivQelModel(KivQelModelDefinition(definition_), sorvo_).getImpl();
    if (!dataFile_.empty()) addDataFile(dataFile_.string());
    for (const std::string& file : dataFiles_)
      model_->addDataSource(new (env) KivQelDataFileReaderI(env, file.c_str()));
    try {
      model_->generate();
      return true;
    } catch (const KivException& e) {
      out_ << "raised: " << e.getMessage() << "\n";
      return false;
    }
  }
  KivSorvoI* sorvo() const { return sorvo_.getImpl(); }

  KivEnv env_;
  KivSorvo sorvo_{env_};
  std::ostringstream out_;
  KivQelErrorHandlerI* handler_ = nullptr;
  KivQelSettingsI* settings_ = nullptr;
  KivQelModelDefinitionI* definition_ = nullptr;
  KivQelModelI* model_ = nullptr;
  std::filesystem::path dataFile_;
  std::vector<std::string> dataFiles_;
  // Changes the settings before generation.
  std::function<void(KivQelSettingsI*)> configure_;
};

TEST_F(ModelGenerationTest, SmallLinearProgramGivesItsRowsAndColumns) {
  ASSERT_TRUE(
      generate("int n = 4;\n"
               "float c = 2 * 1.5;\n"
               "dvar float+ x;\n"
               "dvar float y in 0..10;\n"
               "maximize c * x + 2 * y;\n"
               "subject to {\n"
               "  cap: x + y <= n;\n"
               "  x + 3 * y <= 6;\n"
               "}\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(sorvo()->getNcols(), 2);
  EXPECT_EQ(sorvo()->getNrows(), 2);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 12.0, 1e-9);

  // Element handles: typed values and type codes.
  KivQelElementI* n = model_->getElement("n");
  EXPECT_STREQ(n->getName(), "n");
  EXPECT_EQ(n->asNum(), 4.0);
  KivQelElementTable* table = model_->getElementTable();
  EXPECT_EQ(KivQelElementTypeCode(table->get("n").getType()), 1);
  EXPECT_EQ(KivQelElementTypeCode(table->get("c").getType()), 2);
  EXPECT_EQ(KivQelElementTypeCode(table->get("x").getType()), 2);
  // A decision variable answers its value in the solution.
  KivQelElementI* x = model_->getElement("x");
  EXPECT_NEAR(x->asNum(), 4.0, 1e-9);
  EXPECT_THROW(x->asNumVarMap(), KivQelException);
  // The model keeps the handle: the same name answers the same handle.
  EXPECT_EQ(model_->getElement("x"), x);
  EXPECT_THROW(model_->getElement("nothing"), KivQelException);

  // A second generate only warns.
  model_->generate();
  EXPECT_NE(out_.str().find("INTERFACE_009"), std::string::npos) << out_.str();
}

TEST_F(ModelGenerationTest, IntegerVariablesMakeAMixedIntegerProgram) {
  ASSERT_TRUE(
      generate("dvar int a in 0..10;\ndvar boolean b;\n"
               "minimize a - 3 * b;\n"
               "subject to { 2 * a >= 3; a + b <= 5; }\n"))
      << out_.str();
  EXPECT_EQ(sorvo()->getNcols(), 2);
  EXPECT_EQ(sorvo()->getNrows(), 2);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), -1.0, 1e-9);
}

TEST_F(ModelGenerationTest, ChainedComparisonsBecomeRangesOrFoldOverData) {
  // One two-sided row, a labelled one inside a forall, one over data only (true, so no row), and
  // a strict chain (two comparisons).
  ASSERT_TRUE(
      generate("int lo = 1;\n"
               "dvar float z[1..2] in 0..10;\n"
               "maximize z[1] + z[2];\n"
               "subject to {\n"
               "  r1: lo <= z[1] + 2 * z[2] <= 8;\n"
               "  forall(i in 1..2) r2: 0 <= z[i] <= 5;\n"
               "  0 <= lo <= 3;\n"
               "  7 >= z[2] >= 1;\n"
               "}\n"))
      << out_.str();
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 5 + 1.5, 1e-9);
}

TEST_F(ModelGenerationTest, AChainedComparisonOverDataThatIsFalseMakesTheModelInfeasible) {
  ASSERT_TRUE(generate("int lo = 4;\ndvar float x;\nminimize x;\nsubject to { 0 <= lo <= 3; x >= 0; }\n"))
      << out_.str();
  EXPECT_FALSE(sorvo_.solve());
}

TEST_F(ModelGenerationTest, OnlyElementsInUseAreBuilt) {
  ASSERT_TRUE(
      generate("int unused = 1;\nint used = 2;\ndvar float+ z;\nminimize z;\n"
               "subject to { z >= used; }\n"))
      << out_.str();
  KivQelElementTable* table = model_->getElementTable();
  EXPECT_TRUE(table->isResolved("used"));
  EXPECT_TRUE(table->isPending("unused"));
  EXPECT_EQ(sorvo()->getNcols(), 1);
  table->reportNeverUsed();
  EXPECT_NE(out_.str().find("WARNING[GENERATE_207]"), std::string::npos) << out_.str();
}

TEST_F(ModelGenerationTest, FailingConstraintIsReportedAndTheWalkGoesOn) {
  // d never gets its data: the constraint that reads it fails, the next one is still built.
  EXPECT_FALSE(generate("int d = ...;\ndvar float+ x;\nminimize x;\nsubject to { x >= d; x <= 5; }\n"));
  const std::string text = out_.str();
  EXPECT_NE(text.find("ERROR[GENERATE_217]"), std::string::npos) << text;
  const auto unresolved = text.find("ERROR[GENERATE_202]");
  const auto failed = text.find("ERROR[GENERATE_101]");
  ASSERT_NE(unresolved, std::string::npos) << text;
  ASSERT_NE(failed, std::string::npos) << text;
  EXPECT_LT(unresolved, failed);
  EXPECT_NE(text.find("raised: "), std::string::npos) << text;
  EXPECT_FALSE(model_->isGenerated());
}

TEST_F(ModelGenerationTest, WrongEngineIsRefused) {
  EXPECT_FALSE(generate("using CP;\ndvar int x in 0..3;\nsubject to { x >= 1; }\n"));
  EXPECT_NE(out_.str().find("raised: The model declares engine CP, not SORVO."), std::string::npos) << out_.str();
  EXPECT_EQ(model_->getElementTable(), nullptr);
}

TEST_F(ModelGenerationTest, UnsuppliedExternalDataIsReportedInDeclarationOrder) {
  EXPECT_FALSE(
      generate("int b = ...;\nint a = ...;\ndvar float+ x;\nminimize x;\n"
               "subject to { x >= 1; }\n"));
  const std::string text = out_.str();
  const auto first = text.find("GENERATE_217");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_LT(text.find("\"b\"", first) == std::string::npos ? text.find("b", first) : text.find("\"b\"", first),
            text.find("GENERATE_217", first + 1))
      << text;
}

TEST_F(ModelGenerationTest, DataFileFillsArraysOverRangesStringAndTupleSets) {
  setData(
      "n = 3; w = [2 5 4];\n"
      "S = { \"a\" \"b\" };\n"
      "cap = #[ \"a\": 1.5 \"b\": 2 ]#;\n"
      "Pairs = { <\"a\" 1 0.5> <\"b\" 3 2> };\n");
  ASSERT_TRUE(
      generate("int n = ...;\nrange R = 1..n;\nint w[R] = ...;\n"
               "{string} S = ...;\nfloat cap[S] = ...;\n"
               "tuple P { key string s; int i; float f; }\n{P} Pairs = ...;\n"
               "int size = card(Pairs);\n"
               "dvar int x[R] in 0..3;\ndvar boolean u[R];\ndvar float+ y[S][R];\n"
               "maximize sum(i in R) w[i] * x[i] + sum(p in Pairs) p.f * y[p.s][p.i];\n"
               "subject to {\n"
               "  forall(i in R : w[i] > 2) link: x[i] <= 3 * u[i];\n"
               "  kinds: sum(i in R) u[i] <= 1;\n"
               "  forall(s in S) capped: sum(i in R) y[s][i] <= cap[s];\n"
               "  forall(p in Pairs : p.s == \"b\") y[p.s][p.i] <= size;\n"
               "}\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  // Columns: x, u and y over S x R; rows: two links (w > 2), kinds, two caps, one pair.
  EXPECT_EQ(sorvo()->getNcols(), 3 + 3 + 6);
  EXPECT_EQ(sorvo()->getNrows(), 2 + 1 + 2 + 1);
  ASSERT_TRUE(sorvo_.solve());
  // x[2] = 3 with u[2] (15), x[1] = 3 without a link (6), y[a][1] = 1.5 (0.75), y[b][3] = 2 (4).
  EXPECT_NEAR(sorvo_.getObjValue(), 15 + 6 + 0.75 + 4, 1e-6);
  KivQelElementI* size = model_->getElement("size");
  EXPECT_EQ(size->asNum(), 2.0);
}

TEST_F(ModelGenerationTest, ArraysAreGeneratedCellByCell) {
  ASSERT_TRUE(
      generate("{string} S = {\"b\", \"a\", \"b\"};\n"
               "{int} T = {i * 2 | i in 1..4 : i >= 3};\n"
               "int sizes[1..2] = [card(S), card(T)];\n"
               "float a[i in S] = sizes[1];\n"
               "int b[1..3] = [1, 2, 3];\n"
               "int c[S];\n"
               "int d[i in 1..2][j in S] = i;\n"
               "dvar float+ x[i in S] in 0..sum(t in T) t - 12;\n"
               "dexpr float e[s in S] = a[s] * x[s];\n"
               "maximize sum(s in S) e[s] + sum(i in 1..2, j in S) d[i][j] + c[\"a\"];\n"
               "subject to { forall(s in S) x[s] <= b[3] - b[1] + d[2][s]; }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(sorvo()->getNcols(), 2);
  EXPECT_EQ(sorvo()->getNrows(), 2);
  ASSERT_TRUE(sorvo_.solve());
  // x at its bound b[2] = 2, e = 4 each, d sums to 6, c is zero.
  EXPECT_NEAR(sorvo_.getObjValue(), 8 + 6, 1e-9);
  EXPECT_TRUE(model_->getElementTable()->isDecisionExpression("e"));
}

// An array extension fills its array level by level: too many items at a level are refused, too
// few leave the rest at zero, said as a warning with the setting "warnings".
TEST_F(ModelGenerationTest, ArrayExtensionOfTheWrongSizeFails) {
  EXPECT_FALSE(generate("int b[1..3] = [1, 2, 3, 4];\ndvar float+ x;\nminimize x;\nsubject to { x >= b[1]; }\n"));
  EXPECT_NE(out_.str().find("Sizes do not match: b has 3 items"), std::string::npos) << out_.str();
}

struct ArrayExtensionSizeCase {
  const char* declaration;
  const char* sum;   // an expression over b
  KivNum expected;   // its value
  bool warnings;     // the setting "warnings"
  const char* said;  // the warning given ("" for none)
};

class ArrayExtensionSizeTest : public ModelGenerationTest,
                               public ::testing::WithParamInterface<ArrayExtensionSizeCase> {};

TEST_P(ArrayExtensionSizeTest, ShortExtensionsKeepTheirZeros) {
  const ArrayExtensionSizeCase& c = GetParam();
  const bool warnings = c.warnings;
  configure_ = [warnings](KivQelSettingsI* settings) { settings->setWarnings(warnings); };
  ASSERT_TRUE(generate(std::string(c.declaration) + "\nfloat s = " + c.sum +
                       ";\ndvar float+ x;\nminimize x;\nsubject to { x >= s; }\n"))
      << out_.str();
  const KivQelValue s = model_->getElementTable()->get("s");
  EXPECT_EQ(s.getKind() == KivQelValue::Number ? s.getNum() : static_cast<KivNum>(s.getInt()), c.expected);
  if (*c.said == '\0') {
    EXPECT_EQ(out_.str(), "");
  } else {
    // A warning at the extension, on the declaration's line.
    EXPECT_EQ(out_.str().rfind("*** WARNING[GENERATE_214] at 1:", 0), 0U) << out_.str();
    EXPECT_NE(out_.str().find(c.said), std::string::npos) << out_.str();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArrayExtensionSizeTest,
    ::testing::Values(ArrayExtensionSizeCase{"int b[1..3] = [1, 2];", "100 * b[1] + 10 * b[2] + b[3]", 120, false, ""},
                      ArrayExtensionSizeCase{"int b[1..3] = [1, 2];", "100 * b[1] + 10 * b[2] + b[3]", 120, true,
                                             "Array b has 3 items but only 2 were given."},
                      ArrayExtensionSizeCase{"float b[1..3] = [1.5];", "b[1] + b[2] + b[3]", 1.5, true,
                                             "Array b has 3 items but only 1 were given."},
                      ArrayExtensionSizeCase{"string b[1..3] = [\"a\"];",
                                             "(b[1] == \"a\") + (b[2] == \"\") + (b[3] == \"\")", 3, false, ""},
                      // A short row keeps its own zeros: the next row does not move up.
                      ArrayExtensionSizeCase{"int b[1..2][1..3] = [[1], [4, 5, 6]];",
                                             "100 * b[1][1] + 10 * b[1][2] + b[2][1]", 104, false, ""},
                      ArrayExtensionSizeCase{"int b[1..2][1..3] = [[1, 2, 3]];", "b[1][3] + b[2][1]", 3, true,
                                             "Array b has 2 items but only 1 were given."},
                      ArrayExtensionSizeCase{"int b[1..3] = [1, 2, 3];", "b[1] + b[2] + b[3]", 6, true, ""}));

TEST_F(ModelGenerationTest, ArrayComprehensionsFillArraysAtTheirKeys) {
  // Keys from the range in brackets, else from 0; the items of data are values, those of decision
  // variables the variables themselves.
  ASSERT_TRUE(
      generate("range R = 1..3;\n"
               "float c[R] = [1.5, 2, 4];\n"
               "float d[R] = all[R](i in R) (c[i] * 2);\n"
               "int sq[0..2] = all(i in R) (i * i);\n"
               "dvar float x[R] in 0..10;\n"
               "dexpr float e[R] = all[R](i in R) x[i];\n"
               "maximize sum(i in R) e[i];\n"
               "subject to { forall(i in R) x[i] <= d[i] + sq[i - 1]; }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(sorvo()->getNcols(), 3);
  ASSERT_TRUE(sorvo_.solve());
  // Bounds 3 + 1, 4 + 4 and 8 + 9 (cut to 10).
  EXPECT_NEAR(sorvo_.getObjValue(), 4 + 8 + 10, 1e-9);
}

TEST_F(ModelGenerationTest, KeyValueComprehensionsStoreTheirCellsAtTheirKeys) {
  // Nested levels fix one dimension each; a filter leaves cells at zero; keys may be texts; an
  // integer value in a float array is a number.
  ASSERT_TRUE(
      generate("range R = 1..3;\n{string} S = {\"u\", \"v\"};\n"
               "int m[R][1..2] = [ i : [ j : i * 10 + j | j in 1..2 ] | i in R ];\n"
               "float f[R] = [ i : i | i in R : i >= 2 ];\n"
               "string t[R] = [ i : \"w\" | i in R ];\n"
               "int by[S] = [ s : ord(S, s) + 1 | s in S ];\n"
               "dvar float+ x;\nmaximize x;\nsubject to { x <= m[3][2] + f[1] + f[2] + by[\"v\"]; }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 32 + 0 + 2 + 2, 1e-9);
  KivQelElementTable* table = model_->getElementTable();
  auto* f = static_cast<KivMapI*>(static_cast<KivRttiEnvObjectI*>(table->get("f").getObject()));
  EXPECT_EQ(f->getAtAbsoluteIndex(2).getTag(), KivTagNum);
  EXPECT_DOUBLE_EQ(f->getAtAbsoluteIndex(2).getNumWord(), 3.0);
  auto* t = static_cast<KivMapI*>(static_cast<KivRttiEnvObjectI*>(table->get("t").getObject()));
  EXPECT_STREQ(t->getAtAbsoluteIndex(1).getSymbol()->getName(), "w");
}

TEST_F(ModelGenerationTest, KeyValueComprehensionsReportAKeyOutsideTheArrayAndTheCell) {
  EXPECT_FALSE(
      generate("int g[1..2] = [ i : i | i in 1..3 ];\ndvar float+ x;\nmaximize x;\nsubject to { x <= g[1]; }\n"));
  // The cause first, then the cell being computed.
  const std::string text = out_.str();
  EXPECT_NE(text.find("GENERATE_102"), std::string::npos) << text;
  EXPECT_NE(text.find("Cannot initialise an item of array \"g[3]\""), std::string::npos) << text;
  EXPECT_LT(text.find("GENERATE_102"), text.find("GENERATE_118")) << text;
}

TEST_F(ModelGenerationTest, KeyValueComprehensionsOfDecisionExpressionsAreNotBuilt) {
  EXPECT_FALSE(
      generate("range R = 1..2;\ndvar float+ x[R] in 0..1;\ndexpr float e[R] = [ i : 2 * x[i] | i in R ];\n"
               "maximize sum(i in R) e[i];\nsubject to { x[1] <= 1; }\n"));
  EXPECT_NE(out_.str().find("dexpr generic indexed array"), std::string::npos) << out_.str();
}

TEST_F(ModelGenerationTest, KeyValueComprehensionsFillArraysOfTuplesWithPatterns) {
  // Each cell is written from its pattern, with the generator's value in the first field; a
  // constant pattern writes the same tuple into every cell.
  ASSERT_TRUE(
      generate("tuple P { int a; int b; }\n"
               "P t[1..3] = [ i : <i, 2 * i + 1> | i in 1..3 ];\n"
               "P c[1..2] = [ i : <5, 6> | i in 1..2 ];\n"
               "dvar float x[1..3] in 0..10;\n"
               "minimize sum(i in 1..3) t[i].b * x[i];\n"
               "subject to { forall(i in 1..3) x[i] >= t[i].a; }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 1 * 3 + 2 * 5 + 3 * 7, 1e-9);
  auto* c =
      static_cast<KivTupleMapI*>(static_cast<KivRttiEnvObjectI*>(model_->getElementTable()->get("c").getObject()));
  for (KivInt row = 0; row < 2; ++row) {
    const KivQelObject cell = c->getAtRow(row);
    auto* tuple = static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(cell.getPointer()));
    EXPECT_EQ(tuple->getIntValue(0), 5);
    EXPECT_EQ(tuple->getIntValue(1), 6);
    delete tuple;
  }
}

TEST_F(ModelGenerationTest, KeyValueComprehensionsFillArraysOfTuplesWithTupleExpressions) {
  // The value is a tuple expression, not a pattern: each cell is a copy of the set's tuple, which
  // stays the set's (run with KIV_NO_MEMORY_MANAGER=1, a tuple freed twice shows under ASan).
  ASSERT_TRUE(
      generate("tuple P { int a; int b; }\n"
               "{P} S = {<1,2>, <3,4>};\n"
               "P t[1..2] = [ i : item(S, i-1) | i in 1..2 ];\n"
               "dvar float+ x[1..2];\n"
               "minimize sum(i in 1..2) t[i].a * x[i];\n"
               "subject to { forall(i in 1..2) x[i] >= 1; }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 1 + 3, 1e-9);
  auto* t =
      static_cast<KivTupleMapI*>(static_cast<KivRttiEnvObjectI*>(model_->getElementTable()->get("t").getObject()));
  const KivQelObject cell = t->getAtRow(1);
  auto* tuple = static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(cell.getPointer()));
  EXPECT_EQ(tuple->getIntValue(0), 3);
  EXPECT_EQ(tuple->getIntValue(1), 4);
  delete tuple;
}

TEST_F(ModelGenerationTest, ArraysOfTuplesAreReadAtIndexKeys) {
  ASSERT_TRUE(
      generate("tuple P { int a; float cost; }\n"
               "P t[1..3] = [<1, 2.5>, <2, 3.5>, <3, 1.0>];\n"
               "dvar float x[1..3] in 0..10;\n"
               "minimize sum(i in 1..3) t[i].cost * x[i];\n"
               "subject to { forall(i in 1..3) x[i] >= t[i].a; }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 1 * 2.5 + 2 * 3.5 + 3 * 1.0, 1e-9);
}

TEST_F(ModelGenerationTest, ArrayComprehensionKeysOutsideTheArrayAreRefused) {
  EXPECT_FALSE(
      generate("float d[1..3] = all(i in 1..3) (i * 2);\ndvar float+ x;\nminimize x;\n"
               "subject to { x >= d[1]; }\n"));
  EXPECT_NE(out_.str().find("Index out of bounds for d: 0."), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("Cannot initialise element \"d\"."), std::string::npos) << out_.str();
}

TEST_F(ModelGenerationTest, ArraysOverOffsetRangesAreReadAtTheirKeys) {
  // Data and variables over ranges that start below zero and above one, read at plain subscripts
  // and at subscript expressions.
  ASSERT_TRUE(
      generate("range R = -2..2;\nrange S = 3..5;\n"
               "float c[i in R][j in S] = 10 * i + j + 30;\n"
               "int w[S] = [1, 2, 3];\n"
               "dvar float x[R][S] in 0..1;\n"
               "maximize sum(i in R, j in S) c[i][j] * x[i][j] + sum(j in S : j > 3) w[j - 1] * x[-2][j];\n"
               "subject to { forall(i in R) sum(j in S) x[i][j] <= 1; }\n"))
      << out_.str();
  // Each row takes one cell: the best of c[i][j] plus, in row -2, the bonus w[j - 1].
  double expected = 0;
  for (int i = -2; i <= 2; ++i) {
    double best = -1e9;
    for (int j = 3; j <= 5; ++j) best = std::max(best, 10.0 * i + j + 30 + (i == -2 && j > 3 ? j - 3 : 0));
    expected += std::max(best, 0.0);
  }
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), expected, 1e-9);
}

class OffsetRangeBoundsTest : public ModelGenerationTest,
                              public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

// A subscript one step past either end of a range that starts at 3 is no position of the array.
TEST_P(OffsetRangeBoundsTest, ASubscriptJustOutsideTheRangeIsOutOfBounds) {
  const auto& [subscript, key] = GetParam();
  EXPECT_FALSE(generate(std::string("range S = 3..5;\nfloat d[S] = [1, 2, 3];\ndvar float+ x[S];\n"
                                    "minimize sum(i in S) x[i];\nsubject to { forall(i in S) x[i] >= d[") +
                        subscript + "]; }\n"));
  EXPECT_NE(out_.str().find(std::string("Index out of bounds for d: ") + key + "."), std::string::npos) << out_.str();
}

INSTANTIATE_TEST_SUITE_P(Ends, OffsetRangeBoundsTest,
                         ::testing::Values(std::make_pair("i + 1", "6"), std::make_pair("i - 1", "2")));

TEST_F(ModelGenerationTest, AStringArrayReadAtAnIndexExpressionFiltersAnAggregate) {
  // The key depends on the aggregate's index: the array is read per instance. names[4 - i] is "a"
  // for i = 1 and 3; names[i] is in S for i = 2 only.
  ASSERT_TRUE(
      generate("string names[1..3] = [\"a\", \"b\", \"a\"];\n"
               "{string} S = {\"b\", \"c\"};\n"
               "dvar float x[1..3] in 0..10;\n"
               "maximize sum(i in 1..3 : names[4 - i] == \"a\") x[i]\n"
               "       + sum(i in 1..3 : names[i] in S) 10 * x[i];\n"
               "subject to { forall(i in 1..3) x[i] <= i; }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 1 + 3 + 10 * 2, 1e-9);
}

class StringArrayFormTest : public ModelGenerationTest,
                            public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

// Forms that would pick a string from an array by a decision, or test membership in an array of
// strings, are refused by the type checker under the LP/MIP engine.
TEST_P(StringArrayFormTest, IsRefusedByTheTypeChecker) {
  const auto& [body, message] = GetParam();
  EXPECT_FALSE(generate(std::string("string names[1..3] = [\"a\", \"b\", \"a\"];\n"
                                    "{string} S = {\"a\", \"c\"};\n"
                                    "dvar int k in 1..3;\n"
                                    "dvar float x[1..3] in 0..10;\n") +
                        body));
  EXPECT_NE(out_.str().find(message), std::string::npos) << out_.str();
}

INSTANTIATE_TEST_SUITE_P(Forms, StringArrayFormTest,
                         ::testing::Values(std::pair{"maximize k;\nsubject to { names[k] == \"a\"; }\n",
                                                     "Array \"names\" cannot be indexed by dvar int with this engine."},
                                           std::pair{"maximize sum(s in S : s in names) x[1];\n",
                                                     "Operator IN not available for string and string[range]."},
                                           std::pair{"maximize sum(i in 1..3 : element(names, i) == \"a\") x[i];\n",
                                                     "cannot take arguments of types string[range], int."}));

// The name of the constraint in the cell of a label map (keys given as positions).
const char* cellName(const KivQelValue& label, std::initializer_list<KivInt> positions) {
  auto* level = static_cast<KivMapI*>(label.getObject());
  void* item = nullptr;
  for (KivInt position : positions) {
    item = level->getAtAbsoluteIndex(position).getPointer();
    level = static_cast<KivMapI*>(item);
  }
  return item != nullptr ? static_cast<KivExtractableI*>(item)->getName() : "(empty)";
}

TEST_F(ModelGenerationTest, LabelledConstraintsAreStoredInTheirElements) {
  const std::string model =
      "{string} S = {\"a\", \"b\"};\n"
      "dvar float+ x[S];\n"
      "minimize sum(s in S) x[s];\n"
      "subject to {\n"
      "  forall(s in S) low: x[s] >= 1;\n"
      "  forall(i in 1..2, s in S : i == 1) pair: x[s] <= 5;\n"
      "  total: sum(s in S) x[s] <= 10;\n"
      "}\n";
  struct Case {
    bool names;
    KivInt threshold;
    const char* low;
    const char* pair;
    const char* total;
  };
  const Case cases[] = {
      {false, 100, "", "", ""},
      {true, 100, "low(b)", "pair(1)(a)", "total"},
      {true, 2, "low#1", "pair#0#0", "total"},  // maps of 2 and 4 cells: index form
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.names) + " " + std::to_string(c.threshold));
    TearDown();
    env_ = KivEnv();
    sorvo_ = KivSorvo(env_);
    out_.str("");
    configure_ = [&c](KivQelSettingsI* settings) {
      KivQelSettingTable* table = settings->getTable();
      table->setBool(table->indexOf("names"), c.names);
      table->setInt(table->indexOf("bigMapThreshold"), c.threshold);
    };
    ASSERT_TRUE(generate(model)) << out_.str();
    KivQelElementTable* table = model_->getElementTable();
    EXPECT_EQ(KivQelElementTypeCode(table->get("total").getType()), 20);
    auto name = [](const char* text) { return std::string(text != nullptr ? text : ""); };
    EXPECT_EQ(name(static_cast<KivExtractableI*>(table->get("total").getObject())->getName()), c.total);
    EXPECT_EQ(name(cellName(table->get("low"), {1})), c.low);
    EXPECT_EQ(name(cellName(table->get("pair"), {0, 0})), c.pair);
    // Filtered-out instances leave their cells empty.
    EXPECT_STREQ(cellName(table->get("pair"), {1, 0}), "(empty)");
    EXPECT_EQ(sorvo()->getNrows(), 2 + 2 + 1);
    if (!c.names) continue;
    // The rows of the instances carry the names of their cells.
    ASSERT_TRUE(sorvo_.solve());
    char* names[5];
    char store[256];
    int surplus = 0;
    ASSERT_EQ(
        SVOLgetrowname(sorvo()->getSorvoEnv(), sorvo()->getSorvoProblem(), names, store, sizeof(store), &surplus, 0, 4),
        0);
    std::set<std::string> rows(names, names + 5);
    EXPECT_EQ(rows.count(c.low), 1u);
    EXPECT_EQ(rows.count(c.pair), 1u);
    EXPECT_EQ(rows.count(c.total), 1u);
  }
  configure_ = nullptr;
}

TEST_F(ModelGenerationTest, DataErrorsAreReportedWithTheirElements) {
  struct Case {
    const char* data;
    const char* key;
  };
  const Case cases[] = {
      {"S = {\"a\"}; v = #[ \"z\": 1 ]#;", "DATA_002"},      // an index outside the set
      {"S = {\"a\"}; v = [1]; other = 2;", "GENERATE_200"},  // not declared
      {"S = {\"a\"}; v = [1]; k = 3;", "GENERATE_208"},      // declared with a value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    TearDown();
    env_ = KivEnv();
    sorvo_ = KivSorvo(env_);
    model_ = nullptr;
    definition_ = nullptr;
    out_.str("");
    setData(c.data);
    dataFiles_.clear();
    EXPECT_FALSE(
        generate("{string} S = ...;\nint v[S] = ...;\nint k = 1;\ndvar float+ x;\nminimize x;\n"
                 "subject to { x >= k; }\n"));
    EXPECT_NE(out_.str().find(c.key), std::string::npos) << out_.str();
  }
}

// Foralls and aggregates reach the solver object as forall and aggregate objects over generators,
// which its extractors walk instance by instance; data read through them (sums, set
// comprehensions, conditionals over an index) is evaluated by the model evaluator.
TEST_F(ModelGenerationTest, ForallsAndAggregatesAreGeneratedAsObjectsOverGenerators) {
  ASSERT_TRUE(
      generate("range R = 1..4;\n"
               "int w[R] = [3, 0, 2, 5];\n"
               "int total = sum(i in R) w[i];\n"
               "{int} odd = {i | i in R : i mod 2 == 1};\n"
               "int big = max(i in R) w[i];\n"
               "dvar float+ x[R];\n"
               "minimize sum(i in R : w[i] > 0) w[i] * x[i];\n"
               "subject to {\n"
               "  forall(i in R) low: x[i] >= (i == 2 ? 7 : 1);\n"
               "  forall(i in odd, j in R : j == i + 1) x[i] + x[j] >= total - big;\n"
               "}\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  KivQelElementTable* table = model_->getElementTable();
  EXPECT_EQ(table->get("total").getInt(), 10);
  EXPECT_EQ(table->get("big").getInt(), 5);
  EXPECT_EQ(static_cast<KivIntSetI*>(table->get("odd").getObject())->getSize(), 2);
  // Two forall objects and the objective: nothing expanded into plain rows by the loader.
  KivInt foralls = 0;
  const KivExtractableList& members = model_->getGeneratedModel()->getMembers();
  for (const KivExtractableList::Node* node = members.getFirst(); node != nullptr; node = node->next)
    if (node->member != nullptr && node->member->isType(KivForAllI::GetTypeInfo())) ++foralls;
  EXPECT_EQ(foralls, 2);
  // The instances: four bounds, then the pairs (1,2) and (3,4).
  EXPECT_EQ(sorvo()->getNrows(), 4 + 2);
  ASSERT_TRUE(sorvo_.solve());
  // x = (1, 7, 4, 1): x[1] + x[2] >= 5 holds by the bounds, x[3] + x[4] >= 5 is met by the cheaper
  // x[3]; x[2] costs nothing (filtered out of the objective).
  EXPECT_NEAR(sorvo_.getObjValue(), 3 * 1 + 2 * 4 + 5 * 1, 1e-6);
  // The instances of the labelled forall are in their cells.
  EXPECT_STRNE(cellName(table->get("low"), {1}), "(empty)");
}

// Tuple patterns bind the components of the tuples they walk: new names become indexes of their
// components, known names and values select the tuples that match them.
TEST_F(ModelGenerationTest, TuplePatternsInGeneratorsBindAndMatchComponents) {
  setData(
      "Arcs = { <\"a\" \"b\" 2> <\"a\" \"c\" 3> <\"b\" \"c\" 1> };\n"
      "Routes = { <1 2> <2 3> <1 3> };\n");
  ASSERT_TRUE(
      generate("tuple Arc { string p; string q; float c; }\n{Arc} Arcs = ...;\n"
               "tuple Route { int i; int j; }\n{Route} Routes = ...;\n"
               "{string} Nodes = {\"a\", \"b\", \"c\"};\n"
               "float fromA = sum(<\"a\", q, c> in Arcs) c;\n"
               "dvar float+ f[Arcs];\n"
               "dvar float+ x[1..3];\n"
               "minimize sum(<p, q, c> in Arcs) c * f[<p, q, c>] + sum(<i, j> in Routes) x[j];\n"
               "subject to {\n"
               "  forall(<i, j> in Routes) x[j] >= x[i] + j - i;\n"
               "  forall(n in Nodes, <n, q, c> in Arcs) out: f[<n, q, c>] >= 1;\n"
               "}\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  EXPECT_NEAR(model_->getElementTable()->get("fromA").getNum(), 5.0, 1e-9);
  // One row per route and one per arc (each arc starts at exactly one node).
  EXPECT_EQ(sorvo()->getNrows(), 3 + 3);
  ASSERT_TRUE(sorvo_.solve());
  // Arcs: 2 + 3 + 1; routes: x = (0, 1, 2) gives x[2] + x[3] + x[3] = 5.
  EXPECT_NEAR(sorvo_.getObjValue(), 6 + 5, 1e-6);
  // The label of the forall over a pattern: a map over Nodes and Arcs, one cell per instance.
  KivQelElementTable* table = model_->getElementTable();
  EXPECT_STRNE(cellName(table->get("out"), {0, 1}), "(empty)");  // a, <a c 3>
  EXPECT_STRNE(cellName(table->get("out"), {1, 2}), "(empty)");  // b, <b c 1>
  EXPECT_STREQ(cellName(table->get("out"), {1, 0}), "(empty)");
}

// Tuple equalities in aggregate filters (sliced where a field of the inner generator meets an outer
// tuple), tuple-valued pattern names and nested patterns: the sums the filters define.
TEST_F(ModelGenerationTest, TupleEqualitiesAndNestedPatternsFilterAggregates) {
  setData("Links = { <<\"a\" \"b\"> 3> <<\"a\" \"c\"> 5> <<\"c\" \"a\"> 2> };\n");
  ASSERT_TRUE(
      generate("tuple Arc { string o; string d; int c; }\n"
               "{Arc} Arcs = {<\"a\", \"b\", 3>, <\"a\", \"c\", 5>, <\"b\", \"c\", 7>, <\"c\", \"a\", 2>};\n"
               "tuple Pair { string o; string d; }\n{Pair} Pairs = {<\"a\", \"b\">, <\"c\", \"a\">};\n"
               "tuple Link { Pair k; int c; }\n{Link} Links = ...;\n"
               "int s1 = sum(p in Pairs, a in Arcs : <a.o, a.d> == p) a.c;\n"
               "int s2 = sum(p in Pairs, l in Links : l.k == p) l.c;\n"
               "int s3 = sum(p in Pairs, <k, c> in Links : k == p) c;\n"
               "int s4 = sum(a in Arcs, b in Arcs : a == b) b.c;\n"
               "int s5 = sum(p in Pairs, a in Arcs : p == <a.o, a.d>) a.c;\n"
               "int s6 = sum(l in Links, p in Pairs : p == l.k) l.c;\n"
               "int s7 = sum(<<o, d>, c> in Links : o == \"a\") c;\n"
               "int s8 = sum(<k, c> in Links) c;\n"
               "dvar float+ x;\nminimize x;\nsubject to { x >= 0; }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  const std::pair<const char*, KivInt> expected[] = {{"s1", 5}, {"s2", 5}, {"s3", 5}, {"s4", 17},
                                                     {"s5", 5}, {"s6", 5}, {"s7", 8}, {"s8", 10}};
  for (const auto& [name, value] : expected) EXPECT_EQ(model_->getElementTable()->get(name).getInt(), value) << name;
}

// A tuple pattern compared with a pattern of another generator's cells, and nested tuple constants
// written in the model (the same data a data file gives).
TEST_F(ModelGenerationTest, PatternEqualitiesAndNestedTupleConstantsInTheModel) {
  ASSERT_TRUE(
      generate("tuple Arc { string o; string d; int c; }\n"
               "{Arc} Arcs = {<\"a\", \"b\", 3>, <\"a\", \"c\", 5>, <\"b\", \"c\", 7>, <\"c\", \"a\", 2>};\n"
               "tuple Pair { string o; string d; }\n{Pair} Pairs = {<\"a\", \"b\">, <\"c\", \"a\">};\n"
               "tuple Link { Pair k; int c; }\n"
               "{Link} Links = {<<\"a\", \"b\">, 3>, <<\"a\", \"c\">, 5>, <<\"c\", \"a\">, 2>};\n"
               "int s1 = sum(<o, d> in Pairs, a in Arcs : <o, d> == <a.o, a.d>) a.c;\n"
               "int s2 = sum(<<o, d>, c> in Links : o == \"a\") c;\n"
               "dvar float+ x[Links] in 0..1;\n"
               "maximize sum(l in Links, p in Pairs : l.k == p) l.c * x[l];\n"
               "subject to { sum(l in Links) x[l] <= 1; }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(model_->getElementTable()->get("s1").getInt(), 5);
  EXPECT_EQ(model_->getElementTable()->get("s2").getInt(), 8);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 3.0, 1e-9);
}

// Tuple elements and arrays of tuples and of sets are read from the data into a tuple buffer, a
// map of tuples and a map of sets.
TEST_F(ModelGenerationTest, DataFileFillsTuplesArraysOfTuplesAndArraysOfSets) {
  setData(
      "origin = <\"a\" 3>;\n"
      "best = [ <\"x\" 1> <\"y\" 4> ];\n"
      "groups = [ {1 2} {3} ];\n");
  ASSERT_TRUE(
      generate("tuple T { string s; int v; }\nT origin = ...;\nT best[1..2] = ...;\n"
               "{int} groups[1..2] = ...;\n"
               "int v = origin.v + best[2].v;\n"
               "int g = card(groups[1]);\n"
               "dvar float+ x;\n"
               "maximize x;\n"
               "subject to { x <= v + g; }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  KivQelElementTable* table = model_->getElementTable();
  EXPECT_EQ(table->get("v").getInt(), 7);
  EXPECT_EQ(table->get("g").getInt(), 2);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 9.0, 1e-9);
}

// With a reference-count manager, the data a collection copies from a model stays alive after the
// model ends: the collection's elements hold their sets and maps, the loader only its reference.
TEST_F(ModelGenerationTest, DataElementsKeepTheCountedDataTheyCopyFromAModel) {
  KivQelCreateRefCountManager(env_.getImpl());
  setData("S = {4 5 6};\nw = [1 2 3];\n");
  ASSERT_TRUE(
      generate("{int} S = ...;\nint w[S] = ...;\ndvar float+ x[S] in 0..1;\n"
               "maximize sum(s in S) w[s] * x[s];\nsubject to { sum(s in S) x[s] <= 2; }\n"))
      << out_.str();
  KivEnvI* env = env_.getImpl();
  auto* copy = new (env) KivQelDataElementsI(env);
  struct Release {
    KivQelDataElementsI* elements;
    ~Release() { delete elements; }
  } release{copy};
  for (const char* name : {"S", "w"}) {
    KivQelElementI* element = model_->getElement(name);
    copy->add(*element);
  }
  auto* set = static_cast<KivIntSetI*>(copy->getElement("S")->getValue().getObject());
  KivQelRefCountManager* manager = KivQelGetRefCountManager(env);
  // The loader, the element table, the copy and the two maps it indexes (w and x) hold the set.
  ASSERT_NE(manager->find(set), nullptr);
  EXPECT_EQ(manager->find(set)->getCount(), 5);
  delete model_;
  model_ = nullptr;
  EXPECT_EQ(set->getSize(), 3);
  KivIntMap w = copy->getElement("w")->asIntMap();
  EXPECT_EQ(static_cast<KivMapI*>(w.getImpl())->getAtAbsoluteIndex(2).getWord(), 3);
}

// A file reader answers where it reads while the parse runs, the unknown location before and after.
TEST(DataSourceTest, FileReaderAnswersItsPositionWhileReading) {
  KivEnv env;
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("qel_reader_" + std::to_string(::getpid()) + ".dat");
  std::ofstream(file) << "a = 1;\n\nb = 2;\n";
  std::ostringstream out;
  auto* handler = new (env.getImpl()) KivQelDefaultErrorHandlerI(env.getImpl(), out);
  auto* reader = new (env.getImpl()) KivQelDataFileReaderI(env.getImpl(), file.string().c_str());
  class Recorder : public KivQelDataDefaultLoader {
  public:
    Recorder(KivEnvI* e, KivQelDataSourceI* source) : KivQelDataDefaultLoader(e), source_(source) {}
    void startElement(const char*, bool) override { lines.push_back(source_->getLocation()->getStartLine()); }
    void endElement() override {}
    void addInt(KivInt) override {}
    void endDataSource(KivQelDataSourceI*) override {}
    std::vector<int> lines;

  private:
    KivQelDataSourceI* source_;
  } recorder(env.getImpl(), reader);
  EXPECT_EQ(reader->getLocation(), &KivQelUnknownLocation);
  reader->read(handler, &recorder);
  EXPECT_EQ(recorder.lines, (std::vector<int>{1, 3}));
  EXPECT_EQ(reader->getLocation(), &KivQelUnknownLocation);
  EXPECT_FALSE(reader->isReadIncomplete());
  std::filesystem::remove(file);
  delete reader;
  env.end();
}

// A file reader is one more holder of the locations in its file: the locations of the elements it
// read stay when another holder of the file lets go, also after the reader is destroyed; a reader
// whose read raised gives its hold back when it is destroyed.
TEST(DataSourceTest, FileReaderHoldsTheLocationsOfItsFile) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("qel_reader_hold_" + std::to_string(::getpid()) + ".dat");
  std::ofstream(file) << "a = 1;\nb = 2;\n";
  const std::string name = file.string();
  for (bool raises : {false, true}) {
    SCOPED_TRACE(raises ? "read raises" : "read completes");
    KivEnv env;
    KivEnvI* e = env.getImpl();
    auto holders = [&] { return KivQelGetLocationFactory(e)->addFileReference(e->intern(name.c_str()), 0); };
    std::ostringstream out;
    auto* handler = new (e) KivQelDefaultErrorHandlerI(e, out);
    auto* reader = new (e) KivQelDataFileReaderI(e, name.c_str());
    class Recorder : public KivQelDataDefaultLoader {
    public:
      Recorder(KivEnvI* env, KivQelDataSourceI* source, bool raises)
          : KivQelDataDefaultLoader(env), source_(source), raises_(raises) {}
      void startElement(const char*, bool) override {
        const KivQelLocationI* at = source_->getLocation();
        locations.push_back({at, at->getStartLine(), at->getStartColumn(), at->getEndLine(), at->getEndColumn()});
        if (raises_ && locations.size() == 2) throw KivWrongUsage("stop");
      }
      void endElement() override {}
      void addInt(KivInt) override {}
      void endDataSource(KivQelDataSourceI*) override {}
      struct Seen {
        const KivQelLocationI* location;
        std::int32_t startLine, startColumn, endLine, endColumn;
      };
      std::vector<Seen> locations;

    private:
      KivQelDataSourceI* source_;
      bool raises_;
    } recorder(e, reader, raises);
    EXPECT_EQ(holders(), 0);
    if (raises) {
      EXPECT_THROW(reader->read(handler, &recorder), KivWrongUsage);
    } else {
      reader->read(handler, &recorder);
    }
    EXPECT_EQ(reader->isReadIncomplete(), raises);
    EXPECT_EQ(holders(), 1);
    ASSERT_EQ(recorder.locations.size(), 2U);
    // Another holder of the file comes and goes.
    KivQelRetainLocations(e, name.c_str());
    KivQelReleaseLocations(e, name.c_str());
    delete reader;
    EXPECT_EQ(holders(), raises ? 0 : 1);
    if (!raises) {
      // The locations are still the file's own: the same span gives the same location.
      for (const auto& seen : recorder.locations)
        EXPECT_EQ(KivQelMakeLocation(e, seen.startLine, seen.startColumn, seen.endLine, seen.endColumn, name.c_str()),
                  seen.location);
    }
    env.end();
  }
  std::filesystem::remove(file);
}

// An empty set among the cells of an array extension is an empty cell.
TEST_F(ModelGenerationTest, EmptySetsInAnArrayExtensionAreEmptyCells) {
  ASSERT_TRUE(
      generate("{int} s[1..3] = [{1}, {}, {2, 3}];\n"
               "dvar float+ x;\nmaximize x;\n"
               "subject to { x <= 10 * card(s[1]) + 100 * card(s[2]) + card(s[3]); }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 12.0, 1e-9);
}

// A set declared as another set element is a copy of it; one declared by an expression keeps the
// set the expression made.
TEST_F(ModelGenerationTest, SetsDeclaredAsAnotherSetAreCopied) {
  ASSERT_TRUE(
      generate("{int} A = {1, 2};\n{int} B = A;\n{int} C = {i | i in A};\nrange R = 1..2;\nrange Q = R;\n"
               "dvar float+ x;\nmaximize x;\nsubject to { x <= card(B) + card(C) + card(Q); }\n"))
      << out_.str();
  KivQelElementTable* table = model_->getElementTable();
  auto* a = static_cast<KivIntSetI*>(table->get("A").getObject());
  auto* b = static_cast<KivIntSetI*>(table->get("B").getObject());
  EXPECT_NE(a, b);
  EXPECT_NE(table->get("R").getObject(), table->get("Q").getObject());
  b->add(3);
  EXPECT_EQ(a->getSize(), 2);
  EXPECT_EQ(b->getSize(), 3);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 6.0, 1e-9);
}

// Tuples of data written in the model: tuple elements, tuple keys and arrays of tuples generated
// cell by cell, all living in their type's hidden set.
TEST_F(ModelGenerationTest, TuplesOfDataAreBuiltFromTheirComponents) {
  ASSERT_TRUE(
      generate("tuple P { string s; int v; }\n"
               "P origin = <\"a\", 2 + 1>;\n"
               "{P} Ps = {<\"a\", 3>, <\"b\", 5>};\n"
               "float w[Ps] = [1.5, 2.5];\n"
               "P doubled[i in 1..3] = <\"d\", 2 * i>;\n"
               "P listed[1..2] = [<\"x\", 7>, <\"y\", 8>];\n"
               "float fromKey = w[<\"b\", 5>] + w[origin];\n"
               "int total = origin.v + doubled[3].v + listed[2].v;\n"
               "dvar float+ x;\nmaximize x;\nsubject to { x <= total + fromKey; }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  KivQelElementTable* table = model_->getElementTable();
  EXPECT_EQ(table->get("total").getInt(), 3 + 6 + 8);
  EXPECT_NEAR(table->get("fromKey").getNum(), 4.0, 1e-9);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 21.0, 1e-9);
}

// An array of sets read with an index is a collection slot that the generators walk per instance.
TEST_F(ModelGenerationTest, ArraysOfSetsAreReadThroughCollectionSlots) {
  setData("groups = [ {1 2} {3} ];\nnames = [ {\"a\"} {\"b\" \"c\"} ];\n");
  ASSERT_TRUE(
      generate("{int} groups[1..2] = ...;\n{string} names[1..2] = ...;\n"
               "dvar float+ x[1..3];\ndvar float+ y[{\"a\", \"b\", \"c\"}];\n"
               "maximize sum(j in 1..3) x[j] + sum(s in {\"a\", \"b\", \"c\"}) y[s];\n"
               "subject to {\n"
               "  forall(i in 1..2) sum(j in groups[i]) x[j] <= i;\n"
               "  forall(i in 1..2) sum(s in names[i]) y[s] <= 10 * i;\n"
               "}\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(sorvo()->getNrows(), 4);
  ASSERT_TRUE(sorvo_.solve());
  // x[1] + x[2] <= 1, x[3] <= 2, y[a] <= 10, y[b] + y[c] <= 20.
  EXPECT_NEAR(sorvo_.getObjValue(), 1 + 2 + 10 + 20, 1e-6);
}

// Every cell of an array of decision variables is a variable of its own with the declared domain,
// whether the domain is one for all cells or given at the cell's keys, over one level or several.
TEST_F(ModelGenerationTest, EveryCellOfADecisionVariableArrayIsItsOwnVariable) {
  ASSERT_TRUE(
      generate("dvar int y[i in 1..3][j in 1..4] in 0..i + j;\n"
               "dvar float x[1..3][1..4][1..2] in 0..1;\n"
               "dvar float+ z[1..5];\n"
               "maximize sum(i in 1..3, j in 1..4) y[i][j]\n"
               "  + sum(i in 1..3, j in 1..4, k in 1..2) (i * j + k) * x[i][j][k] - sum(c in 1..5) c * z[c];\n"
               "subject to { forall(c in 1..5) z[c] >= c; }\n"))
      << out_.str();
  EXPECT_EQ(sorvo()->getNcols(), 12 + 24 + 5);
  ASSERT_TRUE(sorvo_.solve());
  // y at i + j: 4 * 6 + 3 * 10; x at 1: 2 * (1 + 2 + 3) * (1 + 2 + 3 + 4) + 12 * 3; z at c: 1 + 4 + 9 + 16 + 25.
  EXPECT_NEAR(sorvo_.getObjValue(), 54 + 156 - 55, 1e-9);
}

TEST_F(ModelGenerationTest, ArraysOfSetsWrittenInTheModelAreFilledCellByCell) {
  // Cells of an array of sets read at a generator's index inside filters: card, last and membership.
  ASSERT_TRUE(
      generate("{int} A[1..2] = [{1, 2}, {3}];\n"
               "{string} B[i in 1..2] = i == 1 ? {\"a\"} : {\"b\", \"c\"};\n"
               "dvar float x[1..2][1..3] in 0..10;\n"
               "maximize sum(i in 1..2, j in 1..3) x[i][j];\n"
               "subject to {\n"
               "  forall(i in 1..2, j in 1..3 : j <= card(A[i])) x[i][j] <= 1;\n"
               "  forall(i in 1..2, j in 1..3 : j == last(A[i])) x[i][j] <= 2;\n"
               "  forall(i in 1..2, j in 1..3 : j > card(A[i])) x[i][j] <= 4 * card(B[i]);\n"
               "}\n"))
      << out_.str();
  ASSERT_TRUE(sorvo_.solve());
  // Row 1: 1 + 1 + 4; row 2: 1 + 8 + 2.
  EXPECT_NEAR(sorvo_.getObjValue(), 6 + 11, 1e-9);
  EXPECT_FALSE(generate("{int} A[1..2] = [{1}];\ndvar float x;\nminimize x;\nsubject to { x >= card(A[2]); }\n"));
}

// Set and text elements declared by expressions of data hold the values those expressions have.
TEST_F(ModelGenerationTest, SetAndTextElementsOfDataAreSnapshots) {
  ASSERT_TRUE(
      generate("{int} S = {1, 2};\n{int} U = {2, 5};\n{int} T = S union U;\n{int} D = T diff {1};\n"
               "{string} N = {\"a\", \"b\"};\nstring f = first(N);\n"
               "int n = card(T) + card(D);\n"
               "dvar float+ x[T];\nmaximize sum(i in D) x[i];\nsubject to { forall(i in T) x[i] <= i; }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  KivQelElementTable* table = model_->getElementTable();
  EXPECT_EQ(table->get("n").getInt(), 3 + 2);
  EXPECT_STREQ(table->get("f").getText(), "a");
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 2 + 5, 1e-6);
}

// Element handles answer their type codes and typed values, and refuse the wrong kind of question
// with the key of the failed check; the iterator lists the resolved elements.
TEST_F(ModelGenerationTest, ElementHandlesCheckTheirKindAndIterateTheResolvedElements) {
  ASSERT_TRUE(
      generate("int n = 3;\n"
               "float f = 1.5;\n"
               "string s = \"a\";\n"
               "{string} S = {\"a\", \"b\"};\n"
               "range R = 1..n;\n"
               "int w[R] = [1, 2, 3];\n"
               "dvar int+ x[R] in 0..5;\n"
               "dvar float+ y;\n"
               "dexpr float e = y + 1;\n"
               "minimize e + sum(i in R) w[i] * x[i];\n"
               "subject to { ct: y >= f; }\n"))
      << out_.str();
  ASSERT_TRUE(sorvo_.solve());
  struct Case {
    const char* name;
    KivInt code;
  };
  for (const Case& c : {Case{"n", 1}, Case{"f", 2}, Case{"s", 3}, Case{"S", 15}, Case{"R", 18}, Case{"w", 6},
                        Case{"x", 6}, Case{"y", 2}, Case{"e", 2}, Case{"ct", 20}}) {
    SCOPED_TRACE(c.name);
    KivQelElementI* element = model_->getElement(c.name);
    EXPECT_EQ(element->getElementType(), c.code);
  }
  auto refusal = [this](const char* name, const std::function<void(KivQelElementI&)>& ask) {
    KivQelElementI* element = model_->getElement(name);
    try {
      ask(*element);
    } catch (const KivQelException& error) {
      return std::string(error.getQelMessage()->getCode());
    }
    return std::string("no refusal");
  };
  EXPECT_NE(refusal("f", [](KivQelElementI& e) { e.asInt(); }).find("GENERATE_204"), std::string::npos);
  EXPECT_NE(refusal("w", [](KivQelElementI& e) { e.asNumMap(); }).find("GENERATE_204"), std::string::npos);
  EXPECT_NE(refusal("w", [](KivQelElementI& e) { e.asIntVarMap(); }).find("GENERATE_205"), std::string::npos);
  EXPECT_NE(refusal("y", [](KivQelElementI& e) { e.asDecisionExpression(); }).find("GENERATE_213"), std::string::npos);
  EXPECT_NE(refusal("e", [](KivQelElementI& e) { e.asNumVar(); }).find("GENERATE_205"), std::string::npos);
  // Values: data as it is, decisions under the solution, collections named after their element.
  KivQelElementI* n = model_->getElement("n");
  EXPECT_EQ(n->asInt(), 3);
  EXPECT_EQ(n->asNum(), 3.0);
  KivQelElementI* e = model_->getElement("e");
  EXPECT_TRUE(e->isDecisionExpression());
  EXPECT_FALSE(e->isDecisionVariable());
  EXPECT_NEAR(e->asNum(), 2.5, 1e-9);
  KivQelElementI* set = model_->getElement("S");
  EXPECT_EQ(set->asStringSet().getSize(), 2);
  EXPECT_STREQ(set->asCollection().getName(), "S");
  KivQelElementI* x = model_->getElement("x");
  KivNumVarArray variables = x->asVarArray();
  EXPECT_EQ(variables.getSize(), 3);
  // The cells of a uniform array share one domain record.
  auto* first = static_cast<KivNumVarI*>(variables[0].getImpl());
  EXPECT_NE(first->getDomain(), nullptr);
  EXPECT_EQ(static_cast<KivNumVarI*>(variables[2].getImpl())->getDomain(), first->getDomain());
  EXPECT_EQ(first->getUB(), 5.0);
  variables.end();
  KivQelElementI* s = model_->getElement("s");
  EXPECT_STREQ(s->asString(), "a");
  // The iterator: every resolved element once, in resolution order.
  KivQelElementTableIterator it(env_.getImpl(), model_->getElementTable(), true, nullptr);
  std::vector<std::string> seen;
  for (; it.ok(); it.next()) seen.push_back(it.get()->getName());
  EXPECT_EQ(seen.size(), model_->getElementTable()->getResolvedNames().size());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "w"), seen.end());
}

// A collection of data elements supplies the model's external data like a data file; a name added
// again keeps its place with the new value; the elements answer only their own kind.
TEST_F(ModelGenerationTest, DataElementCollectionsSupplyExternalData) {
  KivEnvI* env = env_.getImpl();
  auto* elements = new (env) KivQelDataElementsI(env);
  elements->addDataElement(elements->makeIntElement("n", 1));
  elements->addDataElement(elements->makeNumElement("cap", 2.5));
  elements->addDataElement(elements->makeIntElement("n", 3));
  EXPECT_EQ(elements->getNames().size(), 2u);
  EXPECT_STREQ(elements->getNames()[0], "n");
  EXPECT_EQ(elements->getElement("n")->asInt(), 3);
  EXPECT_EQ(elements->findElement("other"), nullptr);
  try {
    elements->getElement("other");
    ADD_FAILURE() << "no refusal";
  } catch (const KivQelException& error) {
    EXPECT_STREQ(error.getQelMessage()->getCode(), "INTERFACE_054");
  }
  try {
    elements->getElement("n")->asNum();
    ADD_FAILURE() << "no refusal";
  } catch (const KivQelException& error) {
    EXPECT_STREQ(error.getQelMessage()->getCode(), "GENERATE_204");
  }
  std::unique_ptr<KivQelElementIteratorI> it(elements->makeIterator());
  std::vector<std::string> names;
  for (; it->ok(); it->next()) names.push_back(it->get()->getName());
  EXPECT_EQ(names, (std::vector<std::string>{"n", "cap"}));

  dataFiles_.clear();
  struct Release {
    KivQelDataElementsI* elements;
    ~Release() { delete elements; }
  } release{elements};
  bool generated = false;
  {
    KivEnvI* e = env_.getImpl();
    handler_ = new (e) KivQelDefaultErrorHandlerI(e, out_);
    auto* source = new (e) KivQelModelSourceI(e, "m.mod");
    source->setStream(new std::istringstream(
        "int n = ...;\nfloat cap = ...;\ndvar float+ x;\nmaximize x;\nsubject to { x <= n * cap; }\n"));
    settings_ = new (e) KivQelSettingsI(e, handler_);
    definition_ = new (e) KivQelModelDefinitionI(source, settings_);
    model_ = KivQelModel(KivQelModelDefinition(definition_), sorvo_).getImpl();
    model_->addDataSource(elements);
    model_->generate();
    generated = model_->isGenerated();
  }
  ASSERT_TRUE(generated) << out_.str();
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 7.5, 1e-9);
  // Copying a solved model's elements into a collection: a variable gives its solution value.
  KivQelDataElementsI copy(env);
  KivQelElementI* x = model_->getElement("x");
  copy.add(*x);
  EXPECT_NEAR(copy.getElement("x")->asNum(), 7.5, 1e-9);
  EXPECT_FALSE(copy.getElement("x")->isDecisionVariable());
  EXPECT_TRUE(copy.getElement("x")->isExternalData());
}

// The solver-bound model object answers its own engine after the model's engine check, refuses
// the other one, and reports a failed generation with its exception class.
TEST_F(ModelGenerationTest, SolverBoundModelObjectsCheckTheirEngine) {
  struct Case {
    const char* header;
    bool sorvo;  // whether getSorvo answers
    const char* declared;
  };
  for (const Case& c :
       {Case{"", true, "SORVO(default)"}, Case{"using SORVO;\n", true, "SORVO"}, Case{"using CP;\n", false, "CP"}}) {
    SCOPED_TRACE(c.header);
    KivEnvI* env = env_.getImpl();
    auto* handler = new (env) KivQelDefaultErrorHandlerI(env, out_);
    auto* source = new (env) KivQelModelSourceI(env, "m.mod");
    source->setStream(new std::istringstream(std::string(c.header) + "dvar int x in 0..3;\n"));
    auto* settings = new (env) KivQelSettingsI(env, handler);
    auto* definition = new (env) KivQelModelDefinitionI(source, settings);
    std::unique_ptr<KivQelSorvoModelI> model(KivQelSorvoModelI::create(settings, definition, sorvo_));
    EXPECT_TRUE(model->isSorvoModel());
    EXPECT_FALSE(model->isCPModel());
    if (c.sorvo) {
      EXPECT_EQ(model->getSorvo().getImpl(), sorvo());
    } else {
      try {
        model->getSorvo();
        ADD_FAILURE() << "no refusal";
      } catch (const KivQelException& error) {
        EXPECT_NE(std::string(error.getMessage()).find("CP"), std::string::npos) << error.getMessage();
      }
    }
    try {
      model->getCP();
      ADD_FAILURE() << "no refusal";
    } catch (const KivQelAlgorithmMismatch& error) {
      EXPECT_NE(std::string(error.getMessage()).find(c.declared), std::string::npos) << error.getMessage();
    }
    model.reset();
    delete definition;
  }
  EXPECT_THROW(KivQelSorvoModelI::create(nullptr, nullptr, sorvo_), KivQelImplMissing);
  // A failed generation, and a second one after it, raise the exception class of their key.
  EXPECT_FALSE(generate("int d = ...;\ndvar float+ x;\nminimize x;\nsubject to { x >= d; }\n"));
  EXPECT_NE(out_.str().find("raised: "), std::string::npos);
  EXPECT_THROW(model_->generate(), KivQelCannotGenerate);
}

// A variable the solver object never received answers the least value of its domain. (An integer
// variable over float bounds is a type error: the model would not load.)
TEST_F(ModelGenerationTest, UnextractedVariablesAnswerTheLeastValueOfTheirDomain) {
  ASSERT_TRUE(
      generate("float lo = 2.7;\n"
               "dvar int k in 3..10;\n"
               "dvar float u in lo..10;\n"
               "dvar float+ y;\n"
               "dexpr float both = k + u;\n"
               "minimize y;\n"
               "subject to { y >= 1; }\n"))
      << out_.str();
  ASSERT_TRUE(sorvo_.solve());
  KivQelElementI* k = model_->getElement("k");
  EXPECT_EQ(k->asNum(), 3.0);
  EXPECT_EQ(k->asInt(), 3);
  KivQelElementI* u = model_->getElement("u");
  EXPECT_EQ(u->asNum(), 2.7);
  KivQelElementI* y = model_->getElement("y");
  EXPECT_NEAR(y->asNum(), 1.0, 1e-9);
}

// Generated names are sanitised ("+" to "#", "-" to "_", other characters to ".", at most 255
// characters); two cells whose sanitised names meet get distinct names.
TEST_F(ModelGenerationTest, GeneratedNamesAreSanitisedAndUnique) {
  EXPECT_EQ(KivQelSanitizeName("a b-x+y"), "a.b_x#y");
  EXPECT_EQ(KivQelSanitizeName(std::string(300, 'n')).size(), 255u);
  configure_ = [](KivQelSettingsI* settings) {
    KivQelSettingTable* table = settings->getTable();
    table->setBool(table->indexOf("names"), true);
  };
  ASSERT_TRUE(
      generate("{string} S = {\"a b\", \"a.b\", \"c-d\"};\n"
               "dvar float+ x[S];\n"
               "minimize sum(s in S) x[s];\n"
               "subject to { forall(s in S) x[s] >= 1; }\n"))
      << out_.str();
  KivQelElementI* x = model_->getElement("x");
  KivNumVarArray variables = x->asVarArray();
  std::set<std::string> names;
  for (KivInt i = 0; i < variables.getSize(); ++i) names.insert(variables[i].getImpl()->getName());
  variables.end();
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(names.count("x(a.b)"), 1u);
  EXPECT_EQ(names.count("x(a.b)~1"), 1u);
  EXPECT_EQ(names.count("x(c_d)"), 1u);
  configure_ = nullptr;
}

// Nested foralls make one forall object over all their generators; a labelled body fills the
// two-dimensional label map cell by cell, filtered combinations leaving their cells empty.
TEST_F(ModelGenerationTest, NestedForallsFillTheirLabelMapCellByCell) {
  configure_ = [](KivQelSettingsI* settings) {
    KivQelSettingTable* table = settings->getTable();
    table->setBool(table->indexOf("names"), true);
  };
  ASSERT_TRUE(
      generate("range R = 1..2;\n"
               "dvar float+ x[R][R];\n"
               "minimize sum(i in R, j in R) x[i][j];\n"
               "subject to {\n"
               "  forall(i in R) forall(j in R : j >= i) low: x[i][j] >= i + j;\n"
               "}\n"))
      << out_.str();
  configure_ = nullptr;
  KivInt foralls = 0;
  const KivExtractableList& members = model_->getGeneratedModel()->getMembers();
  for (const KivExtractableList::Node* node = members.getFirst(); node != nullptr; node = node->next)
    if (node->member != nullptr && node->member->isType(KivForAllI::GetTypeInfo())) ++foralls;
  EXPECT_EQ(foralls, 1);
  EXPECT_EQ(sorvo()->getNrows(), 3);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 2 + 3 + 4, 1e-9);
  KivQelElementTable* table = model_->getElementTable();
  EXPECT_STREQ(cellName(table->get("low"), {0, 1}), "low(1)(2)");
  EXPECT_STREQ(cellName(table->get("low"), {1, 1}), "low(2)(2)");
  EXPECT_STREQ(cellName(table->get("low"), {1, 0}), "(empty)");
}

TEST_F(ModelGenerationTest, ExampleModelsGenerateAndSolveToTheirObjectives) {
  const std::filesystem::path examples = "/work/shared/examples";
  if (!std::filesystem::exists(examples)) GTEST_SKIP() << "no example models";
  struct Expected {
    double objective;
    KivInt columns;  // of the map z
    double c;        // the element c after the solve
  };
  const std::map<std::string, Expected> expected = {
      {"transport", {1707.5, 2, 1707.5}}, {"knapsack", {39, 5, 5}}, {"mincost", {58.5, 5, 5}}};
  for (const auto& [name, want] : expected) {
    SCOPED_TRACE(name);
    KivEnv env;
    {
      KivSorvo sorvo(env);
      std::ostringstream out;
      KivEnvI* e = env.getImpl();
      auto* handler = new (e) KivQelDefaultErrorHandlerI(e, out);
      auto* source = new (e) KivQelModelSourceI(e, (examples / name / "model.mod").c_str());
      std::ifstream in(examples / name / "model.mod");
      std::stringstream text;
      text << in.rdbuf();
      source->setStream(new std::istringstream(text.str()));
      auto* settings = new (e) KivQelSettingsI(e, handler);
      auto* definition = new (e) KivQelModelDefinitionI(source, settings);
      KivQelModelI* model = KivQelModel(KivQelModelDefinition(definition), sorvo).getImpl();
      auto* data = new (e) KivQelDataFileReaderI(e, (examples / name / "data.dat").c_str());
      model->addDataSource(data);
      try {
        model->generate();
      } catch (const KivException& error) {
        ADD_FAILURE() << error.getMessage() << "\n" << out.str();
      }
      if (model->isGenerated()) {
        EXPECT_EQ(out.str(), "");
        ASSERT_TRUE(sorvo.solve()) << out.str();
        EXPECT_NEAR(sorvo.getObjValue(), want.objective, 1e-6);
        // What the runner reads after the solve: the variables of z and the value of c.
        KivQelElementI* z = model->getElement("z");
        EXPECT_EQ(z->asVarArray().getSize(), want.columns);
        KivQelElementI* c = model->getElement("c");
        EXPECT_NEAR(c->asNum(), want.c, 1e-6);
      }
      delete model;
      delete data;
      delete definition;
    }
    env.end();
  }
}

// The items of a set element in iteration order, as text.
std::string itemsOf(KivQelModelI* model, const char* name) {
  KivQelElementI* element = model->getElement(name);
  KivDiscreteDataCollectionI* collection = element->asCollection().getImpl();
  std::ostringstream out;
  for (KivInt i = 0; i < collection->getSize(); ++i) {
    const KivObjectBase item = collection->getValueAt(i);
    if (i > 0) out << " ";
    if (item.getTag() == KivTagInt) {
      out << item.getWord();
    } else {
      out << static_cast<KivSymbolI*>(item.getPointer())->getName();
    }
  }
  return out.str();
}

// Sets take the order their declaration asks for, whether given by an extension, by another set
// (copied) or by the data; a set field of a tuple keeps a copy of the set it is given.
TEST_F(ModelGenerationTest, SetsTakeTheOrderTheirDeclarationAsks) {
  setData("E = {3 1 2};\nq = <4 {6 5} {}>;\n");
  ASSERT_TRUE(
      generate("{int} A = {3, 1, 2};\n"
               "sorted {int} B = A;\n"
               "reversed {int} C = {3, 1, 5};\n"
               "ordered {int} D = C;\n"
               "sorted {int} E = ...;\n"
               "sorted {string} F = {\"b\", \"c\", \"a\"};\n"
               "reversed {int} G = {i | i in A : i >= 2};\n"
               "tuple P { int a; sorted {int} s; {int} t; }\n"
               "P p = <1, A, A>;\n"
               "P q = ...;\n"
               "int high = last(q.s);\n"
               "int low = first(p.s);\n"
               "int size = card(p.t);\n"
               "dvar float+ x;\nminimize x;\nsubject to { x >= low + size + high; }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  const struct {
    const char* name;
    const char* items;
  } cases[] = {{"A", "3 1 2"}, {"B", "1 2 3"}, {"C", "5 3 1"}, {"D", "5 3 1"},
               {"E", "1 2 3"}, {"F", "a b c"}, {"G", "3 2"}};
  for (const auto& c : cases) EXPECT_EQ(itemsOf(model_, c.name), c.items) << c.name;
  KivQelElementTable* table = model_->getElementTable();
  EXPECT_NE(table->get("B").getObject(), table->get("A").getObject());
  // The tuple's set fields are copies, the sorted one in ascending order.
  auto* tuple = static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(table->get("p").getObject()));
  EXPECT_NE(static_cast<void*>(tuple->getIntCollectionValue(2)), table->get("A").getObject());
  EXPECT_EQ(table->get("low").getInt(), 1);
  EXPECT_EQ(table->get("size").getInt(), 3);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 4.0 + 6.0, 1e-9);
}

// Only the data: the external elements are filled, nothing is generated and nothing is reported,
// not even the externals the data leaves out.
TEST_F(ModelGenerationTest, LoadingOnlyTheDataBuildsNoRowsOrColumns) {
  setData("n = 3;\n");
  KivEnvI* env = env_.getImpl();
  handler_ = new (env) KivQelDefaultErrorHandlerI(env, out_);
  auto* source = new (env) KivQelModelSourceI(env, "m.mod");
  source->setStream(
      new std::istringstream("int n = ...;\nint m = ...;\ndvar float+ x;\nminimize x;\nsubject to { x >= n; }\n"
                             "execute { writeln(\"post\"); }\n"));
  settings_ = new (env) KivQelSettingsI(env, handler_);
  definition_ = new (env) KivQelModelDefinitionI(source, settings_);
  model_ = KivQelModel(KivQelModelDefinition(definition_), sorvo_).getImpl();
  model_->addDataSource(new (env) KivQelDataFileReaderI(env, dataFile_.string().c_str()));
  ASSERT_TRUE(model_->loadData()) << out_.str();
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(model_->getElementTable()->get("n").getInt(), 3);
  EXPECT_TRUE(model_->getElementTable()->isUnsupplied("m"));
  EXPECT_EQ(model_->getLoader()->getObjective(), nullptr);
  EXPECT_EQ(sorvo()->getNcols(), 0);
  EXPECT_FALSE(model_->isGenerated());
}

// A name declared after the element that reads it is not available to it; the order property of
// sorted set expressions is never cloned.
TEST_F(ModelGenerationTest, LoaderExceptionsAndTheSortOrderProperty) {
  ElementNotAvailable missing("b", nullptr);
  EXPECT_STREQ(missing.getMessage(), "Element \"b\" is not available.");
  EXPECT_STREQ(missing.getQelMessage()->getCode(), "GENERATE_210");
  EXPECT_STREQ(DataOnlyException().getMessage(), "");

  KivEnvI* env = env_.getImpl();
  auto* term = new (env) KivIntLinTermI(env, 4);
  KivQelSetSortOrder(term, 11);
  KivQelSetSortOrder(term, 12);
  auto* property = dynamic_cast<KivSortSetPropertyI*>(term->getProperty("SortSet"));
  ASSERT_NE(property, nullptr);
  EXPECT_EQ(property->getOrder(), 12);
  std::ostringstream shown;
  property->display(shown);
  EXPECT_EQ(shown.str(), "SortSet");
  try {
    property->makeClone(env->getAllocator());
    ADD_FAILURE() << "cloned";
  } catch (const KivWrongUsage& error) {
    EXPECT_STREQ(error.getMessage(), "can not clone this property");
  }
  delete term;
}

// A declared range never widens the type of a variable: "int+" starts at 0, a boolean stays in 0..1;
// integers without a range hold every integer a number holds exactly. Ranges of data elements,
// integer or float, serve as domains too.
TEST_F(ModelGenerationTest, DeclaredRangesAreClampedToTheVariableType) {
  ASSERT_TRUE(generate(
      "dvar int+ n in -3..5;\ndvar boolean b in -3..5;\ndvar float+ f in -2..4;\n"
      "dvar int i in -3..5;\ndvar int j;\ndvar int+ k;\n"
      "range R = -2..4;\nrange float F = 1.5..2.5;\nrange float G = F;\n"
      "dvar int+ r in R;\ndvar float g in G;\nminimize n + b + f + i;\nsubject to { n + b + f + i >= -10; }\n"))
      << out_.str();
  const struct {
    const char* name;
    KivNum lb;
    KivNum ub;
  } cases[] = {{"n", 0, 5},
               {"b", 0, 1},
               {"f", 0, 4},
               {"i", -3, 5},
               {"j", -9007199254740991.0, 9007199254740991.0},
               {"k", 0, 9007199254740991.0},
               {"r", 0, 4},
               {"g", 1.5, 2.5}};
  for (const auto& c : cases) {
    const KivNumVar var(
        static_cast<KivNumVarI*>(static_cast<KivRttiEnvObjectI*>(model_->getElementTable()->get(c.name).getObject())));
    EXPECT_EQ(var.getLB(), c.lb) << c.name;
    EXPECT_EQ(var.getUB(), c.ub) << c.name;
  }
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), -3.0, 1e-9);
}

// Number arrays in tuples are collection columns over the array's index set; the data fills them
// cell by cell, for a tuple element and for a set of tuples alike.
TEST_F(ModelGenerationTest, TuplesHoldNumberArraysReadFromData) {
  setData("t = <1 [2 3]>;\nS = {<1 [2 3] [0.5 1.5 2]> <2 [4 5] [1 1 1]>};\n");
  ASSERT_TRUE(
      generate("range R = 1..3;\n"
               "tuple T { int x; int a[1..2]; }\n"
               "tuple U { key int x; int a[1..2]; float f[R]; }\n"
               "T t = ...;\n{U} S = ...;\n"
               "int n = card(S);\n"
               "dvar float+ y;\nminimize y;\nsubject to { y >= n + t.x; }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  KivQelElementTable* table = model_->getElementTable();
  auto* t = static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(table->get("t").getObject()));
  KivIntCollectionI* a = t->getIntCollectionValue(1);
  ASSERT_EQ(a->getSize(), 2);
  EXPECT_EQ(a->getIntValue(0), 2);
  EXPECT_EQ(a->getIntValue(1), 3);
  KivQelElementI* s = model_->getElement("S");
  KivTupleSetI* tuples = s->asTupleSet().getImpl();
  ASSERT_EQ(tuples->getSize(), 2);
  std::unique_ptr<KivTupleI> second(tuples->makeTuple(1));
  KivNumCollectionI* f = second->getNumCollectionValue(2);
  ASSERT_EQ(f->getSize(), 3);
  EXPECT_EQ(f->getNumValue(0), 1.0);
  EXPECT_EQ(second->getIntCollectionValue(1)->getIntValue(1), 5);
  // The column knows the array's index set.
  EXPECT_EQ(tuples->getSchema()->getColumnDimensions(2).getSize(), 1);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 3.0, 1e-9);
}

// Sets of tuples made by comprehension hold the tuples that listing them gives: integers in a
// float column become numbers, keyed and nested schemas keep their columns.
TEST_F(ModelGenerationTest, TupleComprehensionsHoldTheTuplesTheirListingGives) {
  ASSERT_TRUE(
      generate("tuple T { int a; float b; string c; }\n"
               "{T} A = { <i, i, \"x\"> | i in 1..3 };\n"
               "{T} B = { <1, 1.0, \"x\">, <2, 2.0, \"x\">, <3, 3.0, \"x\"> };\n"
               "tuple K { key int a; float b; }\n"
               "{K} C = { <i, 2 * i> | i in 1..3 };\n"
               "tuple N { T t; int n; }\n"
               "{N} D = { <<i, i, \"y\">, 10 * i> | i in 1..2 };\n"
               "float sumA = sum(t in A) t.b;\n"
               "dvar float+ y;\nminimize y;\nsubject to { y >= sumA; }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  KivTupleSetI* a = model_->getElement("A")->asTupleSet().getImpl();
  KivTupleSetI* b = model_->getElement("B")->asTupleSet().getImpl();
  ASSERT_EQ(a->getSize(), 3);
  ASSERT_EQ(b->getSize(), 3);
  for (KivInt i = 0; i < 3; ++i) {
    std::unique_ptr<KivTupleI> made(a->makeTuple(i));
    std::unique_ptr<KivTupleI> listed(b->makeTuple(i));
    EXPECT_EQ(made->getIntValue(0), listed->getIntValue(0)) << i;
    EXPECT_EQ(made->getNumValue(1), listed->getNumValue(1)) << i;
    EXPECT_EQ(made->getNumValue(1), static_cast<KivNum>(i + 1)) << i;
  }
  KivTupleSetI* c = model_->getElement("C")->asTupleSet().getImpl();
  ASSERT_EQ(c->getSize(), 3);
  std::unique_ptr<KivTupleI> last(c->makeTuple(2));
  EXPECT_EQ(last->getIntValue(0), 3);
  EXPECT_EQ(last->getNumValue(1), 6.0);
  KivTupleSetI* d = model_->getElement("D")->asTupleSet().getImpl();
  ASSERT_EQ(d->getSize(), 2);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 6.0, 1e-9);
}

// A comprehension keeps one row per tuple in the order of its combinations, whether its
// combinations can meet a tuple twice or not; keys met twice are refused. Arrays over such sets
// are read by patterns in either loop order (z[<p, m>] under m, then p).
TEST_F(ModelGenerationTest, TupleComprehensionsKeepOneRowPerTupleInCombinationOrder) {
  ASSERT_TRUE(
      generate("tuple Arc { int p; int m; }\n"
               "{Arc} A = { <p, m> | p in 1..3, m in 1..2 };\n"
               "{Arc} R = { <p, 1> | p in 1..3, m in 1..2 };\n"
               "{Arc} S = { <m, p> | p in 1..3, m in 1..2 };\n"
               "dvar float+ z[A];\nmaximize sum(a in A) z[a];\n"
               "subject to { forall(m in 1..2, p in 1..3) z[<p, m>] <= 10 * p + m + card(R) - 3; }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  using Pairs = std::vector<std::pair<KivInt, KivInt>>;
  auto rows = [this](const char* name) {
    KivTupleSetI* set = model_->getElement(name)->asTupleSet().getImpl();
    Pairs pairs;
    for (KivInt i = 0; i < set->getSize(); ++i) {
      std::unique_ptr<KivTupleI> t(set->makeTuple(i));
      pairs.emplace_back(t->getIntValue(0), t->getIntValue(1));
    }
    return pairs;
  };
  EXPECT_EQ(rows("A"), (Pairs{{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {3, 2}}));
  EXPECT_EQ(rows("R"), (Pairs{{1, 1}, {2, 1}, {3, 1}}));
  EXPECT_EQ(rows("S"), (Pairs{{1, 1}, {2, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}}));
  ASSERT_TRUE(sorvo_.solve());
  // Each z[<p, m>] at its bound 10 p + m: 10 (1 + 2 + 3) 2 + (1 + 2) 3.
  EXPECT_NEAR(sorvo_.getObjValue(), 129.0, 1e-9);
  EXPECT_FALSE(
      generate("tuple K { key int a; int b; }\n{K} E = { <p, m> | p in 1..2, m in 1..2 };\n"
               "dvar float+ x;\nminimize x;\nsubject to { x >= card(E); }\n"));
  EXPECT_NE(out_.str().find("Duplicate key in E: <1>"), std::string::npos) << out_.str();
}

// A transportation model over a tuple set of arcs against the same model over ranges: the set is
// sorted and built in reverse (its rows are not its positions), some arcs are missing (lookups of
// z[<p, m>] meet rows they did not guess), the walks read integer, float and text fields, and both
// constraint families read z[<p, m>], along rows and down columns.
TEST_F(ModelGenerationTest, TupleIndexedTransportMatchesTheRangeIndexedOne) {
  const std::string data =
      "int P = 5;\nint M = 4;\n"
      "float cost[p in 1..P][m in 1..M] = (p * 7 + m * 3) mod 11 + 1;\n"
      "float supply[p in 1..P] = 10 + p;\nfloat demand[m in 1..M] = 6 + 2 * m;\n";
  struct Outcome {
    KivNum objective = 0;
    KivInt rows = 0;
    std::vector<KivNum> costs;
  };
  auto run = [&](const std::string& model) {
    Outcome outcome;
    EXPECT_TRUE(generate(data + model)) << out_.str();
    EXPECT_EQ(out_.str(), "");
    if (!sorvo_.solve()) {
      ADD_FAILURE() << "no optimum";
      return outcome;
    }
    outcome.objective = sorvo_.getObjValue();
    outcome.rows = sorvo()->getNrows();
    for (int c = 0; c < sorvo()->getNcols(); ++c) outcome.costs.push_back(sorvo()->getObjCoef(c));
    std::sort(outcome.costs.begin(), outcome.costs.end());
    return outcome;
  };
  const Outcome ranges =
      run("dvar float+ z[1..P][1..M];\n"
          "minimize sum(p in 1..P, m in 1..M : (p + m) mod 3 != 0) (cost[p][m] + 0.5 * p) * z[p][m];\n"
          "subject to {\n"
          "  forall(p in 1..P) sum(m in 1..M : (p + m) mod 3 != 0) z[p][m] <= supply[p];\n"
          "  forall(m in 1..M) sum(p in 1..P : (p + m) mod 3 != 0) z[p][m] >= demand[m];\n"
          "  forall(p in 1..P, m in 1..M : (p + m) mod 3 == 0) z[p][m] == 0;\n"
          "}\n");
  // Arc <p', m'> = <P + 1 - p, M + 1 - m>: p' + m' = P + M + 2 - (p + m), and (P + M + 2) mod 3 = 2.
  const Outcome tuples =
      run("tuple Arc { int p; int m; }\n"
          "sorted {Arc} Arcs = { <P + 1 - p, M + 1 - m> | p in 1..P, m in 1..M : (p + m) mod 3 != 2 };\n"
          "tuple Lane { string tag; float w; int p; }\n"
          "{Lane} Lanes = { <\"t\", 0.5 * p, p> | p in 1..P };\n"
          "dvar float+ z[Arcs];\n"
          "minimize sum(a in Arcs, l in Lanes : l.p == a.p && l.tag == \"t\") (cost[a.p][a.m] + l.w) * z[a];\n"
          "subject to {\n"
          "  forall(p in 1..P) sum(m in 1..M : (p + m) mod 3 != 0) z[<p, m>] <= supply[p];\n"
          "  forall(m in 1..M) sum(p in 1..P : (p + m) mod 3 != 0) z[<p, m>] >= demand[m];\n"
          "}\n");
  // The range model holds every cell, fixed at 0 where there is no arc (7 of them).
  EXPECT_NEAR(tuples.objective, ranges.objective, 1e-9);
  EXPECT_EQ(tuples.rows, ranges.rows - 7);
  std::vector<KivNum> used;
  for (KivNum c : ranges.costs)
    if (c != 0) used.push_back(c);
  EXPECT_EQ(tuples.costs, used);
}

// A comprehension whose tuple lists its generators' names, in any order, holds one row per
// combination, the last generator turning fastest: the rows against nested loops over the same
// items (one generator, fields in and out of generator order, three generators, an empty one).
TEST_F(ModelGenerationTest, IndexComprehensionsHoldEveryCombinationInOrder) {
  struct Case {
    const char* tuple;
    const char* set;
    std::vector<std::vector<KivInt>> generators;
    // Per field, the generator it takes its item from.
    std::vector<std::size_t> fields;
  };
  const std::vector<Case> cases = {
      {"tuple T { int a; }", "{ <p> | p in 2..4 }", {{2, 3, 4}}, {0}},
      {"tuple T { int a; int b; }", "{ <p, m> | p in 1..3, m in 1..2 }", {{1, 2, 3}, {1, 2}}, {0, 1}},
      {"tuple T { int a; int b; }", "{ <m, p> | p in 1..3, m in 1..2 }", {{1, 2, 3}, {1, 2}}, {1, 0}},
      {"tuple T { int a; int b; int c; }",
       "{ <b, c, a> | a in 1..2, b in {3, 5, 8}, c in 7..9 }",
       {{1, 2}, {3, 5, 8}, {7, 8, 9}},
       {1, 2, 0}},
      {"tuple T { int a; int b; int c; }",
       "{ <c, a, b> | a in -1..1, b in 4..4, c in 0..3 }",
       {{-1, 0, 1}, {4}, {0, 1, 2, 3}},
       {2, 0, 1}},
      {"tuple T { int a; int b; }", "{ <p, m> | p in 1..3, m in 1..0 }", {{1, 2, 3}, {}}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    ASSERT_TRUE(generate(std::string(c.tuple) + "\n{T} S = " + c.set +
                         ";\ndvar float+ y;\nminimize y;\nsubject to { y >= card(S); }\n"))
        << out_.str();
    EXPECT_EQ(out_.str(), "");
    std::vector<std::vector<KivInt>> expected;
    std::vector<std::size_t> at(c.generators.size(), 0);
    bool any = true;
    for (const auto& items : c.generators) any = any && !items.empty();
    for (bool more = any; more;) {
      std::vector<KivInt> row;
      for (std::size_t g : c.fields) row.push_back(c.generators[g][at[g]]);
      expected.push_back(row);
      std::size_t g = at.size();
      for (; g > 0 && ++at[g - 1] == c.generators[g - 1].size(); --g) at[g - 1] = 0;
      more = g > 0;
    }
    KivTupleSetI* set = model_->getElement("S")->asTupleSet().getImpl();
    std::vector<std::vector<KivInt>> rows;
    for (KivInt i = 0; i < set->getSize(); ++i) {
      std::unique_ptr<KivTupleI> t(set->makeTuple(i));
      std::vector<KivInt> row;
      for (std::size_t f = 0; f < c.fields.size(); ++f) row.push_back(t->getIntValue(static_cast<KivInt>(f)));
      rows.push_back(row);
    }
    EXPECT_EQ(rows, expected);
  }
  // Text items keep their order too.
  ASSERT_TRUE(
      generate("tuple T { string s; int p; }\n{T} S = { <s, p> | s in {\"x\", \"y\"}, p in 1..2 };\n"
               "dvar float+ y;\nminimize y;\nsubject to { y >= card(S); }\n"))
      << out_.str();
  KivTupleSetI* set = model_->getElement("S")->asTupleSet().getImpl();
  std::vector<std::pair<std::string, KivInt>> rows;
  for (KivInt i = 0; i < set->getSize(); ++i) {
    std::unique_ptr<KivTupleI> t(set->makeTuple(i));
    rows.emplace_back(t->getSymbolValue(0).getName(), t->getIntValue(1));
  }
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, KivInt>>{{"x", 1}, {"x", 2}, {"y", 1}, {"y", 2}}));
}

// Integer and float fields read in place through the rows a tuple walk binds: a plain set, a
// sorted one built in reverse (rows are not positions) and a filtered one, each sum against the
// sum of the same items computed by hand; then walks over two sets of one tuple type.
TEST_F(ModelGenerationTest, FieldsReadInPlaceFollowTheWalkedSet) {
  struct Case {
    const char* sets;
    KivNum expected;
  };
  // The weights of p in 1..4 (i in 1..3) are (p * 10 + i) and the float field is p / 2.
  // Sum over p, i of (10 p + i) = 3 * 100 + 4 * 6 = 324; of p / 2 = 3 * 5 = 15.
  const std::vector<Case> cases = {
      {"{Arc} A = { <p, i, 0.5 * p> | p in 1..4, i in 1..3 };\n", 324 + 15},
      {"sorted {Arc} A = { <5 - p, 4 - i, 0.5 * (5 - p)> | p in 1..4, i in 1..3 };\n", 324 + 15},
      {"{Arc} A = { <p, i, 0.5 * p> | p in 1..4, i in 1..3 : p != 2 };\n", 324 - 66 + 15 - 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sets);
    ASSERT_TRUE(generate(std::string("tuple Arc { int p; int i; float w; }\n") + c.sets +
                         "float k[p in 1..4][i in 1..3] = 10 * p + i;\n"
                         "dvar float+ y;\nminimize y;\n"
                         "subject to { y >= sum(a in A) (k[a.p][a.i] + a.w); }\n"))
        << out_.str();
    EXPECT_EQ(out_.str(), "");
    ASSERT_TRUE(sorvo_.solve());
    EXPECT_NEAR(sorvo_.getObjValue(), c.expected, 1e-9);
  }
  // Walks over two sets of the same tuple, each read from its own set.
  ASSERT_TRUE(
      generate("tuple Arc { int p; int i; float w; }\n"
               "{Arc} A = { <p, i, 0.5 * p> | p in 1..4, i in 1..3 };\n"
               "{Arc} B = { <5 - p, 1, 1.0> | p in 1..2 };\n"
               "float k[p in 1..4][i in 1..3] = 10 * p + i;\n"
               "dvar float+ y[1..2];\nminimize y[1] + y[2];\n"
               "subject to {\n  y[1] >= sum(a in A) (k[a.p][a.i] + a.w);\n"
               "  y[2] >= sum(b in B) (k[b.p][b.i] + b.w);\n}\n"))
      << out_.str();
  ASSERT_TRUE(sorvo_.solve());
  // B: (41 + 1) + (31 + 1).
  EXPECT_NEAR(sorvo_.getObjValue(), 324 + 15 + 74, 1e-9);
}

// Patterns with a constant field, a repeated index and computed fields read along a walk find
// their rows: the optima worked out by hand (each bound met by the cheapest arc it names).
TEST_F(ModelGenerationTest, PatternsWithConstantAndRepeatedFieldsFindTheirRows) {
  struct Case {
    const char* constraints;
    KivNum optimum;
  };
  const std::vector<Case> cases = {
      // z[<p, 2>] = p at cost 10 p + 2: 12 + 44 + 96 + 168.
      {"forall(p in 1..4) z[<p, 2>] >= p;", 320},
      // m = 1: 2 z[<1, 1>] >= 1 (11 / 2); m = 2, 3: the arc <1, m> (12, 13).
      {"forall(m in 1..3) z[<1, m>] + z[<m, m>] >= 1;", 30.5},
      // Each row p' = 5 - p met by its cheapest arc <p', 1>: 11 + 21 + 31 + 41.
      {"forall(p in 1..4) sum(m in 1..3) z[<5 - p, 4 - m>] >= 1;", 104},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.constraints);
    ASSERT_TRUE(generate(std::string("tuple Arc { int p; int m; }\n{Arc} A = { <p, m> | p in 1..4, m in 1..3 };\n"
                                     "dvar float+ z[A];\nminimize sum(a in A) (a.p * 10 + a.m) * z[a];\n"
                                     "subject to {\n  ") +
                         c.constraints + "\n}\n"))
        << out_.str();
    EXPECT_EQ(out_.str(), "");
    ASSERT_TRUE(sorvo_.solve());
    EXPECT_NEAR(sorvo_.getObjValue(), c.optimum, 1e-9);
  }
}

// Integer patterns over a set of pairs, read along the rows, down the columns and mirrored (items
// computed from the indexes): the same optimum as the model over ranges; a pair the set lacks is
// still reported after lookups that found their rows.
TEST_F(ModelGenerationTest, PairPatternsFindTheirRowsAndReportMissingPairs) {
  auto optimum = [&](const std::string& declarations, const char* cell) {
    auto at = [&](const std::string& p, const std::string& m) {
      std::string text = cell;
      text.replace(text.find("P"), 1, p);
      text.replace(text.find("M"), 1, m);
      return text;
    };
    EXPECT_TRUE(generate(declarations + "subject to {\n  forall(p in 1..4) sum(m in 1..3) " + at("p", "m") +
                         " >= p;\n  forall(m in 1..3) sum(p in 1..4) " + at("p", "m") + " + sum(p in 1..4) " +
                         at("5 - p", "4 - m") + " >= 2 * m + 1;\n  forall(m in 1..3) " + at("1", "m") + " + " +
                         at("4", "4 - m") + " >= 1;\n}\n"))
        << out_.str();
    EXPECT_EQ(out_.str(), "");
    return sorvo_.solve() ? sorvo_.getObjValue() : -1.0;
  };
  const KivNum ranges = optimum(
      "dvar float+ z[1..4][1..3];\n"
      "minimize sum(p in 1..4, m in 1..3) (p * 10 + m) * z[p][m];\n",
      "z[P][M]");
  const KivNum tuples = optimum(
      "tuple Arc { int p; int m; }\n{Arc} A = { <p, m> | p in 1..4, m in 1..3 };\n"
      "dvar float+ z[A];\nminimize sum(a in A) (a.p * 10 + a.m) * z[a];\n",
      "z[<P, M>]");
  EXPECT_GT(ranges, 0);
  EXPECT_NEAR(tuples, ranges, 1e-9);
  EXPECT_FALSE(
      generate("tuple Arc { int p; int m; }\n"
               "{Arc} A = { <p, m> | p in 1..3, m in 1..3 : p != 2 || m != 2 };\n"
               "dvar float+ z[A];\nminimize sum(a in A) z[a];\n"
               "subject to { forall(p in 1..3) sum(m in 1..3) z[<p, m>] >= 1; }\n"));
  EXPECT_NE(out_.str().find("Index out of bounds for z: <2,2>."), std::string::npos) << out_.str();
}

// Cells of maps over a tuple set read through tuple keys along a walk (the objective's sums): the
// walk's own set, a filtered subset, the same tuples in another order or in a sorted set, a map
// over a sorted set, cells read twice, patterns along the rows, down the columns and mirrored, and
// patterns of a walk's fields. Every cell z[a] is bounded below by a.p and costs 10 a.p + a.m, read
// through the row's fields where the walk is not over the map's set, so a cell read at another
// position changes the optimum (worked out by hand: over every arc, the sum of (10 p + m) p is
// 456; over m != 2, 304).
TEST_F(ModelGenerationTest, TupleKeysReadTheirOwnCellsWhateverSetTheWalkGoesOver) {
  struct Case {
    const char* sets;
    const char* objective;
    const char* constraints;
    KivNum optimum;
  };
  const char* plain = "{Arc} A = { <p, m> | p in 1..3, m in 1..3 };\n";
  const char* sortedA = "sorted {Arc} A = { <4 - p, 4 - m> | p in 1..3, m in 1..3 };\n";
  const char* bounds = "forall(a in A) z[a] >= a.p;";
  const std::vector<Case> cases = {
      {plain, "sum(a in A) c[a] * z[a]", bounds, 456},
      {sortedA, "sum(a in A) c[a] * z[a]", bounds, 456},
      {plain, "sum(a in A) c[a] * (z[a] + z[a])", bounds, 2 * 456},
      {"{Arc} A = { <p, m> | p in 1..3, m in 1..3 };\n{Arc} B = { a | a in A : a.m != 2 };\n",
       "sum(b in B) k[b.p][b.m] * z[b]", bounds, 304},
      {"{Arc} A = { <p, m> | p in 1..3, m in 1..3 };\n{Arc} B = { <p, m> | m in 1..3, p in 1..3 };\n",
       "sum(b in B) k[b.p][b.m] * z[b]", bounds, 456},
      {"{Arc} A = { <p, m> | p in 1..3, m in 1..3 };\nsorted {Arc} B = { <4 - p, 4 - m> | p in 1..3, m in 1..3 };\n",
       "sum(b in B) k[b.p][b.m] * z[b]", bounds, 456},
      {"sorted {Arc} A = { <4 - p, 4 - m> | p in 1..3, m in 1..3 };\n{Arc} B = { a | a in A : a.m != 2 };\n",
       "sum(b in B) k[b.p][b.m] * (z[b] + z[b])", bounds, 2 * 304},
      {plain, "sum(p in 1..3, m in 1..3) k[p][m] * z[<p, m>]", bounds, 456},
      {sortedA, "sum(p in 1..3, m in 1..3) k[p][m] * z[<p, m>]", bounds, 456},
      {plain, "sum(m in 1..3, p in 1..3) k[p][m] * z[<p, m>]", bounds, 456},
      {sortedA, "sum(m in 1..3, p in 1..3) k[p][m] * z[<p, m>]", bounds, 456},
      {plain, "sum(p in 1..3, m in 1..3) k[4 - p][m] * (z[<4 - p, m>] + z[<4 - p, m>])", bounds, 2 * 456},
      {"{Arc} A = { <p, m> | p in 1..3, m in 1..3 };\n{Arc} B = { a | a in A : a.m != 2 };\n",
       "sum(b in B) c[<b.p, b.m>] * z[<b.p, b.m>]", bounds, 304},
      // Patterns in a constraint's sum, down the columns: each column met by its arc p = 1 (11 +
      // 24 + 39).
      {plain, "sum(a in A) c[a] * z[a]", "forall(m in 1..3) sum(p in 1..3) z[<p, m>] >= m;", 74},
      {sortedA, "sum(a in A) c[a] * z[a]", "forall(m in 1..3) sum(p in 1..3) z[<p, m>] >= m;", 74},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sets) + c.objective + "; " + c.constraints);
    ASSERT_TRUE(generate(std::string("tuple Arc { int p; int m; }\n") + c.sets +
                         "float k[p in 1..3][m in 1..3] = 10 * p + m;\n"
                         "float c[a in A] = 10 * a.p + a.m;\n"
                         "dvar float+ z[A];\nminimize " +
                         c.objective + ";\nsubject to {\n  " + c.constraints + "\n}\n"))
        << out_.str();
    EXPECT_EQ(out_.str(), "");
    ASSERT_TRUE(sorvo_.solve());
    EXPECT_NEAR(sorvo_.getObjValue(), c.optimum, 1e-9);
  }
}

// Tuple keys the map's set lacks are reported after keys read in place found their cells, in a
// sum and in a constraint: a row of another set, a pattern past the last row, a pattern between
// rows of a filtered set.
TEST_F(ModelGenerationTest, TupleKeysOutsideTheMapAreReportedAfterKeysReadInPlace) {
  struct Case {
    const char* sets;
    const char* objective;
    const char* constraints;
    const char* message;
  };
  const char* other = "{Arc} A = { <p, m> | p in 1..3, m in 1..3 };\n{Arc} B = { <1, 1>, <2, 2>, <4, 4> };\n";
  const char* plain = "{Arc} A = { <p, m> | p in 1..3, m in 1..3 };\n";
  const char* filtered = "{Arc} A = { <p, m> | p in 1..3, m in 1..3 : p != 3 || m != 2 };\n";
  const std::vector<Case> cases = {
      {other, "sum(b in B) z[b]", "forall(a in A) z[a] >= 1;", "Index out of bounds for z: <4,4>."},
      {other, "sum(a in A) z[a]", "forall(b in B) z[b] >= 1;", "Index out of bounds for z: <4,4>."},
      {plain, "sum(p in 1..4, m in 1..3) z[<p, m>]", "forall(a in A) z[a] >= 1;", "Index out of bounds for z: <4,1>."},
      {plain, "sum(a in A) z[a]", "forall(p in 1..4) sum(m in 1..3) z[<p, m>] >= 1;",
       "Index out of bounds for z: <4,1>."},
      {filtered, "sum(p in 1..3, m in 1..3) z[<p, m>]", "forall(a in A) z[a] >= 1;",
       "Index out of bounds for z: <3,2>."},
      {filtered, "sum(a in A) z[a]", "forall(m in 1..3) sum(p in 1..3) z[<p, m>] >= 1;",
       "Index out of bounds for z: <3,2>."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.objective) + "; " + c.constraints);
    EXPECT_FALSE(generate(std::string("tuple Arc { int p; int m; }\n") + c.sets + "dvar float+ z[A];\nminimize " +
                          c.objective + ";\nsubject to {\n  " + c.constraints + "\n}\n"));
    EXPECT_NE(out_.str().find(c.message), std::string::npos) << out_.str();
  }
}

// Tuples with a text field read through the walk's rows and through patterns of the text and the
// number: each bound met by its own cell (costs 1, 2 for "x" and 10, 20 for "y").
TEST_F(ModelGenerationTest, TupleKeysWithTextFieldsReadTheirOwnCells) {
  const std::string declarations =
      "tuple Arc { string s; int p; }\n"
      "{Arc} A = { <s, p> | s in {\"x\", \"y\"}, p in 1..2 };\n"
      "float c[a in A] = (a.s == \"x\" ? 1 : 10) * a.p;\n"
      "dvar float+ z[A];\n";
  // z[<s, p>] >= p at its cost: 1 + 4 + 10 + 40.
  for (const char* model :
       {"minimize sum(a in A) c[a] * z[a];\nsubject to { forall(a in A) z[a] >= a.p; }\n",
        "minimize sum(a in A) c[<a.s, a.p>] * z[<a.s, a.p>];\nsubject to { forall(a in A) z[a] >= a.p; }\n",
        "minimize sum(s in {\"x\", \"y\"}, p in 1..2) c[<s, p>] * z[<s, p>];\n"
        "subject to { forall(s in {\"x\", \"y\"}, p in 1..2) sum(k in 1..2) z[<s, p>] >= 2 * p; }\n"}) {
    SCOPED_TRACE(model);
    ASSERT_TRUE(generate(declarations + model)) << out_.str();
    EXPECT_EQ(out_.str(), "");
    ASSERT_TRUE(sorvo_.solve());
    EXPECT_NEAR(sorvo_.getObjValue(), 55, 1e-9);
  }
}

// Patterns whose components read text and float fields (and text constants) find their rows; a
// pattern that names no row says which.
TEST_F(ModelGenerationTest, PatternsOfTextAndFloatFieldsFindTheirRows) {
  const std::string declarations =
      "tuple Arc { int p; string n; float w; }\n"
      "{Arc} A = { <1, \"a\", 0.5>, <2, \"b\", 1.5>, <3, \"c\", 2.5> };\n"
      "dvar float+ z[A];\nminimize sum(a in A) a.w * z[a];\n";
  ASSERT_TRUE(generate(declarations + "subject to {\n  forall(a in A) z[<a.p, a.n, a.w>] >= a.p;\n"
                                      "  z[<2, \"b\", 1.5>] >= 4;\n}\n"))
      << out_.str();
  ASSERT_TRUE(sorvo_.solve());
  // z = 1, 4, 3 against the weights 0.5, 1.5, 2.5.
  EXPECT_NEAR(sorvo_.getObjValue(), 0.5 * 1 + 1.5 * 4 + 2.5 * 3, 1e-9);
  EXPECT_FALSE(generate(declarations + "subject to { forall(a in A) z[<1, a.n, 0.5>] >= 1; }\n"));
  EXPECT_NE(out_.str().find("Index out of bounds for z: <1,\"b\",0.5>."), std::string::npos) << out_.str();
}

// A filtered comprehension over text and number fields holds the tuples of its combinations in
// order, whether its body is a pattern (read into the set's columns directly) or an index of
// another set; the array over it is read through the set's tuples.
TEST_F(ModelGenerationTest, FilteredTupleComprehensionsHoldEveryField) {
  ASSERT_TRUE(
      generate("tuple Arc { int p; string n; float w; }\n"
               "string names[1..5] = [\"a\", \"b\", \"c\", \"d\", \"e\"];\n"
               "{Arc} A = { <p, names[m], p * 0.5 + m> | p in 1..6, m in 1..5 : p != m };\n"
               "{Arc} B = { a | a in A : a.p > 3 };\n"
               "dvar float+ z[A];\nmaximize sum(a in A) a.w * z[a];\n"
               "subject to { forall(a in A) z[a] <= card(B) - 12; }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  struct Row {
    KivInt p;
    std::string n;
    KivNum w;
  };
  auto rows = [this](const char* name) {
    KivTupleSetI* set = model_->getElement(name)->asTupleSet().getImpl();
    std::vector<Row> out;
    for (KivInt i = 0; i < set->getSize(); ++i) {
      std::unique_ptr<KivTupleI> t(set->makeTuple(i));
      out.push_back({t->getIntValue(0), t->getStringValue(1), t->getNumValue(2)});
    }
    return out;
  };
  const char* const names[] = {"a", "b", "c", "d", "e"};
  std::vector<Row> wantA, wantB;
  KivNum sumW = 0;
  for (KivInt p = 1; p <= 6; ++p)
    for (KivInt m = 1; m <= 5; ++m) {
      if (p == m) continue;
      Row row{p, names[m - 1], static_cast<KivNum>(p) * 0.5 + static_cast<KivNum>(m)};
      wantA.push_back(row);
      if (p > 3) wantB.push_back(row);
      sumW += row.w;
    }
  for (const auto& [name, want] : {std::pair{"A", wantA}, std::pair{"B", wantB}}) {
    const std::vector<Row> got = rows(name);
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].p, want[i].p) << name << " row " << i;
      EXPECT_EQ(got[i].n, want[i].n) << name << " row " << i;
      EXPECT_EQ(got[i].w, want[i].w) << name << " row " << i;
    }
  }
  // card(B) - 12 = 1: every z at 1.
  ASSERT_EQ(wantB.size(), 13u);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), sumW, 1e-9);
}

// A set-valued field computed for each combination of a comprehension (or of an array of tuples)
// is kept by its own row: every row reads its own set, not the last combination's nor a freed one.
// The optima are the sums worked out by hand from the rows listed with each case.
TEST_F(ModelGenerationTest, SetFieldsComputedPerCombinationBelongToTheirRows) {
  struct Case {
    const char* model;
    KivNum objective;
  } const cases[] = {
      // {1,2} {2,3} {3,4}: 15.
      {"tuple T { int a; {int} s; }\n{T} X = { <p, {p, p + 1}> | p in 1..3 };\n"
       "minimize x; subject to { x >= sum(t in X, v in t.s) v; }",
       15},
      // p = 1, 3, 5: {1,2} {3,4} {5,6}: 21.
      {"tuple T { int a; {int} s; }\n{T} X = { <p, {p, p + 1}> | p in 1..5 : p mod 2 == 1 };\n"
       "minimize x; subject to { x >= sum(t in X, v in t.s) v; }",
       21},
      // {0.5,1.5} {1,3} {1.5,4.5}: 12.
      {"tuple F { int a; {float} s; }\n{F} X = { <p, {p * 0.5, p * 1.5}> | p in 1..3 };\n"
       "minimize x; subject to { x >= sum(t in X, v in t.s) v; }",
       12},
      // {1} {1,2} {1,2,3} {1,2,3,4}: 20.
      {"tuple T { int a; {int} s; }\n{T} X = { <p, {q | q in 1..p}> | p in 1..4 };\n"
       "minimize x; subject to { x >= sum(t in X, v in t.s) v; }",
       20},
      // Combinations that repeat a tuple keep it once: <1,{1}> <0,{0}>; 1 + 10 * 2.
      {"tuple T { int a; {int} s; }\n{T} X = { <p mod 2, {p mod 2}> | p in 1..4 };\n"
       "minimize x; subject to { x >= sum(t in X, v in t.s) v + 10 * card(X); }",
       21},
      // Sets read from an array: {1} {2,3} {}; 6 + 3 rows.
      {"tuple T { int a; {int} s; }\n{int} S[1..3] = [{1}, {2, 3}, {}];\n"
       "{T} X = { <p, S[p]> | p in 1..3 };\n"
       "minimize x; subject to { x >= sum(t in X, v in t.s) v + card(X); }",
       9},
      // The rows of a filtered copy: {2,3} {3,4}: 12.
      {"tuple T { int a; {int} s; }\n{T} X = { <p, {p, p + 1}> | p in 1..3 };\n"
       "{T} Y = { t | t in X : t.a >= 2 };\n"
       "minimize x; subject to { x >= sum(t in Y, v in t.s) v; }",
       12},
      // Text sets: {a,z} {b,z} {c,z}; cards 6 and the row holding "b" (2) times 10.
      {"tuple S { int a; {string} s; }\nstring names[1..3] = [\"a\", \"b\", \"c\"];\n"
       "{S} X = { <p, {names[p], \"z\"}> | p in 1..3 };\n"
       "minimize x; subject to { x >= sum(t in X) card(t.s) + sum(t in X : \"b\" in t.s) 10 * t.a; }",
       26},
      // A set written out in every row: {1,2} times 1 + 2 + 3.
      {"tuple T { int a; {int} s; }\n{T} X = { <p, {1, 2}> | p in 1..3 };\n"
       "minimize x; subject to { x >= sum(t in X, v in t.s) v * t.a; }",
       18},
      // An array of tuples: {1,2} {2,3} {3,4}: 15.
      {"tuple T { int a; {int} s; }\nT t[p in 1..3] = <p, {p, p + 1}>;\n"
       "minimize x; subject to { x >= sum(p in 1..3, v in t[p].s) v; }",
       15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    ASSERT_TRUE(generate(std::string("dvar float+ x;\n") + c.model)) << out_.str();
    EXPECT_EQ(out_.str(), "");
    ASSERT_TRUE(sorvo_.solve());
    EXPECT_NEAR(sorvo_.getObjValue(), c.objective, 1e-9);
  }
}

// A tuple's set-valued field is a set operand like any other: card, first, last, ord and the set
// operators read the field of each row. The optima are worked out by hand from the rows listed.
TEST_F(ModelGenerationTest, SetValuedFieldsAreOperandsOfSetReadersAndOperators) {
  struct Case {
    const char* constraint;
    KivNum objective;
  } const cases[] = {
      // X: {1} {1,2} {1,2,3} {1,2,3,4}; Z: {2,1} {3,2} {4,3}; F: {0.5,1.5} {1,3} {1.5,4.5}.
      {"x >= sum(t in X) card(t.s);", 10},
      {"x >= sum(t in Z) first(t.s);", 9},
      {"x >= sum(t in X) (last(t.s) + 10 * ord(t.s, 1));", 10},
      {"x >= sum(t in F) (card(t.s) + last(t.s));", 15},
      {"x >= sum(t in X) card(t.s inter {2, 3});", 5},
      // Y: card 2 * 1 + 3 * 2, and the second row's first is "c".
      {"x >= sum(t in Y) (card(t.s) * t.a + (first(t.s) == \"c\"));", 9},
      // A named set in insertion order 7, 4, 9: 7 + 9 + 9.
      {"x >= first(K) + last(K) + next(K, 4);", 25},
      // {a,b,z} and {c,d,e,a,z}.
      {"x >= sum(t in Y) card(t.s union {\"a\", \"z\"});", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.constraint);
    ASSERT_TRUE(generate(std::string("tuple T { int a; {int} s; }\ntuple G { int a; {float} s; }\n"
                                     "tuple S { int a; {string} s; }\n"
                                     "{T} X = { <p, {q | q in 1..p}> | p in 1..4 };\n"
                                     "{T} Z = { <p, {p + 1, p}> | p in 1..3 };\n"
                                     "{G} F = { <p, {p * 0.5, p * 1.5}> | p in 1..3 };\n"
                                     "{int} K = {7, 4, 9};\n"
                                     "{S} Y = {<1, {\"a\", \"b\"}>, <2, {\"c\", \"d\", \"e\"}>};\n"
                                     "dvar float+ x;\nminimize x;\nsubject to { ") +
                         c.constraint + " }\n"))
        << out_.str();
    EXPECT_EQ(out_.str(), "");
    ASSERT_TRUE(sorvo_.solve());
    EXPECT_NEAR(sorvo_.getObjValue(), c.objective, 1e-9);
  }
}

// Comprehensions of more tuples than are gathered at once hold the tuples of their combinations in
// order: a pattern of the indexes (written into the set's columns a batch at a time, filtered or
// not), tuples with computed fields, a set whose combinations repeat tuples (kept once, first come)
// and one whose items are another set's tuples.
TEST_F(ModelGenerationTest, LargeTupleComprehensionsHoldTheirCombinationsInOrder) {
  ASSERT_TRUE(
      generate("tuple Pair { int p; int m; }\n"
               "{Pair} C = { <p, m> | p in 1..700, m in 1..7 : (p + m) mod 5 != 0 };\n"
               "{Pair} F = { <p, m> | p in 1..300, m in 1..9 };\n"
               "tuple Arc { int p; string n; float w; int q; }\n"
               "string names[1..7] = [\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\"];\n"
               "{Arc} A = { <p, names[m], p * 0.25 + m, p div 2> | p in 1..700, m in 1..7 : (p + m) mod 5 "
               "!= 0 };\n"
               "{Arc} R = { <p mod 9, names[m], 1.5, 0> | p in 1..400, m in 1..7 };\n"
               "{Arc} B = { a | a in A : a.p mod 2 == 1 };\n"
               "dvar float+ z[C];\nminimize sum(c in C) (c.p + 0.5 * c.m) * z[c];\n"
               "subject to { forall(c in C : c.p == 1) z[c] >= card(B) + card(R) + card(F) + card(A); }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  auto rows = [this](const char* name, KivInt width) {
    KivTupleSetI* set = model_->getElement(name)->asTupleSet().getImpl();
    std::vector<std::string> out;
    for (KivInt i = 0; i < set->getSize(); ++i) {
      std::unique_ptr<KivTupleI> t(set->makeTuple(i));
      std::string row = std::to_string(t->getIntValue(0));
      if (width == 4)
        row += " " + std::string(t->getStringValue(1)) + " " + std::to_string(t->getNumValue(2)) + " " +
               std::to_string(t->getIntValue(3));
      else
        row += " " + std::to_string(t->getIntValue(1));
      out.push_back(row);
    }
    return out;
  };
  const char* const names[] = {"a", "b", "c", "d", "e", "f", "g"};
  auto arc = [&](KivInt p, KivInt m, KivNum w, KivInt q) {
    return std::to_string(p) + " " + names[m - 1] + " " + std::to_string(w) + " " + std::to_string(q);
  };
  std::vector<std::string> wantC, wantF, wantA, wantB, wantR;
  for (KivInt p = 1; p <= 700; ++p)
    for (KivInt m = 1; m <= 7; ++m) {
      if ((p + m) % 5 == 0) continue;
      wantC.push_back(std::to_string(p) + " " + std::to_string(m));
      wantA.push_back(arc(p, m, static_cast<KivNum>(p) * 0.25 + static_cast<KivNum>(m), p / 2));
      if (p % 2 == 1) wantB.push_back(wantA.back());
    }
  for (KivInt p = 1; p <= 300; ++p)
    for (KivInt m = 1; m <= 9; ++m) wantF.push_back(std::to_string(p) + " " + std::to_string(m));
  for (KivInt p = 1; p <= 400; ++p)
    for (KivInt m = 1; m <= 7; ++m)
      if (std::find(wantR.begin(), wantR.end(), arc(p % 9, m, 1.5, 0)) == wantR.end())
        wantR.push_back(arc(p % 9, m, 1.5, 0));
  ASSERT_GT(wantC.size(), 3000u);
  for (const auto& [name, width, want] :
       {std::tuple{"C", 2, wantC}, std::tuple{"F", 2, wantF}, std::tuple{"A", 4, wantA}, std::tuple{"B", 4, wantB},
        std::tuple{"R", 4, wantR}}) {
    const std::vector<std::string> got = rows(name, width);
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << name << " row " << i;
  }
  // z at card(B) + card(R) + card(F) + card(A) for the pairs of p = 1, at 0 elsewhere.
  const auto bound = static_cast<KivNum>(wantB.size() + wantR.size() + wantF.size() + wantA.size());
  KivNum expected = 0;
  for (KivInt m = 1; m <= 7; ++m)
    if ((1 + m) % 5 != 0) expected += (1 + 0.5 * static_cast<KivNum>(m)) * bound;
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), expected, 1e-6);
}

// A tuple of the generators' names over data collections (read from the collections directly) holds
// the tuples the same comprehension with a filter keeping every combination gives through the
// evaluator: sets in their order (sorted or not), texts, numbers, fields in another order than the
// generators, an integer generator for a float field, an empty collection (beside a large one).
TEST_F(ModelGenerationTest, IndexTuplesOfDataCollectionsAreTheEvaluatedOnes) {
  ASSERT_TRUE(
      generate("{int} S = {5, 2, 9};\nsorted {int} T = {7, 3, 4};\n{string} W = {\"y\", \"x\"};\n"
               "{float} G = {2.5, 0.5};\n{int} E = {};\nint n = 3;\n"
               "tuple U { string w; int s; float f; int t; }\n"
               "{U} Fast = { <w, s, f, t> | s in S, t in T, w in W, f in G };\n"
               "{U} Slow = { <w, s, f, t> | s in S, t in T, w in W, f in G : s + t > 0 };\n"
               "tuple V { float a; int b; }\n"
               "{V} FastV = { <b, a> | a in 1..n, b in 4..5 };\n"
               "{V} SlowV = { <b, a> | a in 1..n, b in 4..5 : a + b > 0 };\n"
               "{V} None = { <a, b> | a in S, b in E };\n"
               "{V} Wide = { <a, b> | a in 1..2000000000, b in E };\n"
               "dvar float+ x;\nminimize x;\n"
               "subject to { x >= card(Fast) + card(Slow) + card(FastV) + card(SlowV) + card(None); }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  auto set = [this](const char* name) { return model_->getElement(name)->asTupleSet().getImpl(); };
  for (const auto& [fast, slow, size] : {std::tuple{"Fast", "Slow", 36}, std::tuple{"FastV", "SlowV", 6}}) {
    SCOPED_TRACE(fast);
    ASSERT_EQ(set(fast)->getSize(), size);
    ASSERT_EQ(set(slow)->getSize(), size);
    for (KivInt row = 0; row < size; ++row) {
      std::unique_ptr<KivTupleCellArrayI> want(set(slow)->getTupleCells(row));
      std::unique_ptr<KivTupleCellArrayI> got(set(fast)->getTupleCells(row));
      EXPECT_TRUE(got->isEqual(*want)) << "row " << row << ": " << *got << " against " << *want;
      EXPECT_EQ(set(fast)->find(want.get()), row);
    }
  }
  EXPECT_EQ(set("None")->getSize(), 0);
  // Nothing of a large collection is read when another is empty.
  EXPECT_EQ(set("Wide")->getSize(), 0);
  std::unique_ptr<KivTupleI> first(set("Fast")->makeTuple(0));
  EXPECT_STREQ(first->getStringValue(0), "y");
  EXPECT_EQ(first->getIntValue(1), 5);
  EXPECT_EQ(first->getNumValue(2), 2.5);
  EXPECT_EQ(first->getIntValue(3), 3);
  std::unique_ptr<KivTupleI> last(set("FastV")->makeTuple(5));
  EXPECT_EQ(last->getNumValue(0), 5.0);
  EXPECT_EQ(last->getIntValue(1), 3);
}

// Elements declared without value hold the zero of their type until something assigns them.
TEST_F(ModelGenerationTest, ElementsDeclaredWithoutValueHoldTheirZero) {
  ASSERT_TRUE(
      generate("int n;\nfloat f;\nstring s;\nrange R;\n{int} S;\nsorted {string} W;\nconstraint k;\n"
               "tuple T { int a; float b; string c; {int} d; }\nT t;\n"
               "int check = (s == \"\") + card(R) + card(S) + card(W) + t.a + (t.c == \"\") + card(t.d);\n"
               "dvar float+ x;\nminimize x;\nsubject to { x >= check + n + f; }\n"))
      << out_.str();
  KivQelElementTable* table = model_->getElementTable();
  EXPECT_EQ(table->get("check").getInt(), 2);
  EXPECT_STREQ(table->get("s").getText(), "");
  EXPECT_EQ(table->get("k").getObject(), nullptr);
  KivQelElementI* set = model_->getElement("S");
  EXPECT_STREQ(set->asCollection().getImpl()->getName(), "S");
  EXPECT_TRUE(set->asCollection().getImpl()->isIntSet());
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 2.0, 1e-9);
}

// An initializer that asks the table for the named element while it runs.
class LookupInitializer : public KivQelInitializer {
public:
  LookupInitializer(KivEnvI* env, KivQelElementTable& table, const char* other)
      : KivQelInitializer(env, &KivQelTypeInt), table_(table), other_(other) {}
  void initialize(KivQelValue& out) override {
    out.setInt(other_ != nullptr ? table_.get(other_).getInt() + 1 : 1);
    KivQelInitializer::initialize(out);
  }

private:
  KivQelElementTable& table_;
  const char* other_;
};

TEST(ElementTableTest, ResolutionIsLazyAndCyclesAreReported) {
  KivEnv envHandle;
  KivEnvI* env = envHandle.getImpl();
  std::ostringstream out;
  {
    auto* handler = new (env) KivQelDefaultErrorHandlerI(env, out);
    KivQelElementTable table(env, handler, nullptr);
    // Registered in this order; key order of the names differs from declaration order.
    table.registerElement("zeta", new (env) LookupInitializer(env, table, "alpha"), false);
    table.registerElement("alpha", new (env) LookupInitializer(env, table, nullptr), false);
    table.registerElement("self", new (env) LookupInitializer(env, table, "self"), false);
    table.registerElement("loopA", new (env) LookupInitializer(env, table, "loopB"), false);
    table.registerElement("loopB", new (env) LookupInitializer(env, table, "loopA"), false);
    EXPECT_TRUE(table.isPending("zeta"));
    EXPECT_EQ(table.get("zeta").getInt(), 2);
    EXPECT_TRUE(table.isResolved("alpha"));
    EXPECT_EQ((table.getResolvedNames()),
              (std::vector<const char*>{table.getDeclaredNames()[1], table.getDeclaredNames()[0]}));

    // A self-reference is a cycle, not an unknown name.
    EXPECT_EQ(table.find("self"), nullptr);
    EXPECT_NE(out.str().find("ERROR[GENERATE_203]"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("ERROR[GENERATE_209]"), std::string::npos) << out.str();
    EXPECT_THROW(table.get("self"), KivQelException);

    out.str("");
    table.registerElement("late", new (env) LookupInitializer(env, table, nullptr), false);
    table.registerElement("early", new (env) LookupInitializer(env, table, nullptr), false);
    table.reportNeverUsed();
    // Never-used reports follow declaration order: loopA, loopB, late, early.
    const std::string text = out.str();
    EXPECT_LT(text.find("\"late\""), text.find("\"early\"")) << text;
    EXPECT_LT(text.find("\"loopA\""), text.find("\"loopB\"")) << text;
    // A two-element loop fails both ways round.
    out.str("");
    EXPECT_EQ(table.find("loopA"), nullptr);
    EXPECT_NE(out.str().find("GENERATE_203"), std::string::npos) << out.str();
  }
  envHandle.end();
}

TEST(ElementTableTest, ALabelIsDefinedOnce) {
  KivEnv envHandle;
  KivEnvI* env = envHandle.getImpl();
  std::ostringstream out;
  {
    auto* handler = new (env) KivQelDefaultErrorHandlerI(env, out);
    KivQelElementTable table(env, handler, nullptr);
    table.registerElement("n", new (env) LookupInitializer(env, table, nullptr), false);
    KivQelValue value;
    value.setObject(nullptr);
    value.setType(&KivQelTypeConstraint);
    table.defineLabel("plain", value, false);
    EXPECT_TRUE(table.isResolved("plain"));
    struct Case {
      const char* name;
      bool indexed;
      const char* text;
    };
    const Case cases[] = {
        {"plain", false, "GENERATE_211"},
        {"plain", true, "GENERATE_212"},
        {"n", false, "GENERATE_211"},
    };
    for (const Case& c : cases) {
      try {
        table.defineLabel(c.name, value, c.indexed);
        ADD_FAILURE() << c.name << " defined twice";
      } catch (const KivQelException& e) {
        EXPECT_NE(std::string(e.getMessage()).find(c.name), std::string::npos) << e.getMessage();
        EXPECT_NE(std::string(dynamic_cast<const KivQelExceptionImpl&>(e).getMessageImpl().getKey()->key).find(c.text),
                  std::string::npos);
      }
    }
  }
  envHandle.end();
}

}  // namespace

// An array field of a tuple read at an index is the evaluable slot in the tuple, which the evaluator
// reads per instance; a set field serves as a generator's set; a data tuple's array field is its map.
TEST_F(ModelGenerationTest, ArrayFieldsOfTuplesAreReadAtIndexesInsideExpressions) {
  setData("S = {<1 [2 3] [0.5 1.5 2] {4 5}> <2 [4 5] [1 1 1] {6}>};\nt = <9 [7 8] [0 0 3] {}>;\n");
  ASSERT_TRUE(
      generate("range R = 1..3;\n"
               "tuple U { key int x; int a[1..2]; float f[R]; {int} s; }\n"
               "{U} S = ...;\nU t = ...;\n"
               "int second = t.a[2];\n"
               "dvar float+ y[S][1..2];\n"
               "dvar float+ z[S];\n"
               "minimize sum(u in S, k in 1..2) u.a[k] * y[u][k] + sum(u in S) z[u];\n"
               "subject to {\n"
               "  forall(u in S, k in 1..2) y[u][k] >= u.f[k + 1] + t.f[3] + second - 8;\n"
               "  forall(u in S, i in u.s) z[u] >= i;\n"
               "}\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(model_->getElementTable()->get("second").getInt(), 8);
  ASSERT_TRUE(sorvo_.solve());
  // y[u][k] = f[k+1] + 3: <1> gives 2 * 4.5 + 3 * 5, <2> gives 4 * 4 + 5 * 4; z = max(s): 5 + 6.
  EXPECT_NEAR(sorvo_.getObjValue(), 24.0 + 36.0 + 11.0, 1e-9);

  // The slot made for an index key is the evaluable map slot of the field's item kind.
  KivQelLoader* loader = model_->getLoader();
  ASSERT_NE(loader, nullptr);
  KivEnvI* env = env_.getImpl();
  auto* u = new (env) KivTupleIndexI(env, "u");
  auto* k = new (env) KivIntIndexI(env, "k");
  const KivQelType* tupleType = model_->getElementTable()->get("t").getType();
  const KivQelType* intsType = tupleType->asTuple()->getComponentType(1);
  const KivQelType* floatsType = tupleType->asTuple()->getComponentType(2);
  KivQelValue keyValue;
  keyValue.setObject(static_cast<KivExtractableI*>(k));
  keyValue.setType(&KivQelTypeInt);
  const KivQelValue ints = loader->makeTupleColumnExpr(u, "a", intsType);
  const KivQelValue floats = loader->makeTupleColumnExpr(u, "f", floatsType);
  const KivQelValue intSlot = loader->makeArraySlot(&KivQelTypeInt, ints, keyValue);
  const KivQelValue floatSlot = loader->makeArraySlot(&KivQelTypeFloat, floats, keyValue);
  auto* intItem = dynamic_cast<KivEvaluableIntMapSlotInTuple*>(KivQelMadrigoFactory::objectOf(intSlot));
  ASSERT_NE(intItem, nullptr);
  EXPECT_EQ(intItem->getHeldExtractable(), k);
  EXPECT_NE(dynamic_cast<KivEvaluableNumMapSlotInTuple*>(KivQelMadrigoFactory::objectOf(floatSlot)), nullptr);
  // A key of data becomes a constant expression key.
  KivQelValue two;
  two.setInt(2);
  auto* constant = dynamic_cast<KivEvaluableIntMapSlotInTuple*>(
      KivQelMadrigoFactory::objectOf(loader->makeArraySlot(&KivQelTypeInt, ints, two)));
  ASSERT_NE(constant, nullptr);
  EXPECT_NE(dynamic_cast<KivIntLinTermI*>(constant->getHeldExtractable()), nullptr);
}

// Slots the loader cannot build are internal errors naming the case; a tuple's column that its
// schema lacks names the column, the collection and the schema.
TEST_F(ModelGenerationTest, UnsupportedArraySlotsAndUnknownColumnsAreRefused) {
  setData("t = <1 2>;\n");
  ASSERT_TRUE(
      generate("tuple P { int a; int b; }\nP t = ...;\n"
               "dvar float+ x[1..3];\nminimize sum(i in 1..3) x[i] + t.a;\n"))
      << out_.str();
  KivQelLoader* loader = model_->getLoader();
  KivEnvI* env = env_.getImpl();
  const KivQelValue x = model_->getElementTable()->get("x");
  auto* i = new (env) KivIntIndexI(env, "i");
  KivQelValue key;
  key.setObject(static_cast<KivExtractableI*>(i));
  key.setType(&KivQelTypeInt);
  const KivQelValue slot = loader->makeArraySlot(x.getType()->asArray()->getItemType(), x, key);
  EXPECT_NE(dynamic_cast<KivNumExprSubMapExprI*>(KivQelMadrigoFactory::objectOf(slot)), nullptr);
  auto message = [](const std::function<void()>& action) {
    try {
      action();
    } catch (const KivException& error) {
      return std::string(error.getMessage());
    }
    return std::string("nothing raised");
  };
  const KivQelValue t = model_->getElementTable()->get("t");
  // A tuple item, a key of no key kind, a target that is neither a map nor a slot of its kind.
  EXPECT_NE(message([&] { loader->makeArraySlot(t.getType(), x, key); }).find("unbound tuple map slot"),
            std::string::npos);
  KivQelValue tupleKey = key;
  tupleKey.setType(&KivQelTypeString);
  EXPECT_NE(message([&] { loader->makeArraySlot(&KivQelTypeFloat, x, tupleKey); }).find("unsupported array slot index"),
            std::string::npos);
  EXPECT_NE(message([&] { loader->makeArraySlot(&KivQelTypeString, slot, key); }).find("unsupported array slot target"),
            std::string::npos);

  auto* tuple = dynamic_cast<KivTupleI*>(KivQelMadrigoFactory::objectOf(t));
  ASSERT_NE(tuple, nullptr);
  EXPECT_EQ(loader->readTupleColumn(tuple, 1, "b", &KivQelTypeInt).getInt(), 2);
  const std::string unknown = message([&] { loader->readTupleColumn(tuple, -1, "c", &KivQelTypeInt); });
  // The tuple read from data lives in an unnamed set of its own.
  ASSERT_EQ(tuple->getCollection()->getName(), nullptr);
  EXPECT_EQ(unknown, std::string("Unknown column c in ? with schema ") + tuple->getSchema()->getName());
}

// A key of data outside the array is reported once, where the slot is written; the constraint is
// reported failed and dropped, and the walk goes on.
TEST_F(ModelGenerationTest, AKeyOutsideTheArrayIsReportedOnceAtTheSlot) {
  EXPECT_FALSE(
      generate("int c[1..3] = [1, 2, 3];\n"
               "dvar float+ x[1..3];\n"
               "minimize sum(i in 1..3) x[i];\n"
               "subject to {\n"
               "  x[1] >= c[4];\n"
               "  x[2] >= c[2];\n"
               "}\n"));
  const std::string text = out_.str();
  const std::size_t first = text.find("GENERATE_102");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("GENERATE_102", first + 1), std::string::npos) << text;
  // At the slot c[4], then the constraint's own failure.
  EXPECT_NE(text.find("GENERATE_102] at 5:11-15 m.mod"), std::string::npos) << text;
  EXPECT_NE(text.find("GENERATE_101] at 5:3-16 m.mod"), std::string::npos) << text;
}

// Snapshots of values through the model's evaluator: plain values are copies, expressions their
// current constants by the routine their class and declared type choose; the routine handed back
// evaluates further values of its kind.
TEST_F(ModelGenerationTest, ValueSnapshotsChooseTheirRoutineByClassAndType) {
  ASSERT_TRUE(generate("int n = 4;\ndvar float+ x;\nminimize x;\n")) << out_.str();
  KivQelMadrigoFactory& factory = model_->getLoader()->getFactory();
  ASSERT_NE(factory.getEvaluator(), nullptr);
  KivEnvI* env = env_.getImpl();
  auto value = [](KivExtractableI* object, const KivQelType* type) {
    KivQelValue v;
    v.setObject(object);
    v.setType(type);
    return v;
  };
  KivQelMadrigoFactory::SnapshotRoutine routine = nullptr;
  KivQelValue out;

  // A plain value is copied, location included, and no routine is chosen.
  KivQelValue text;
  text.setText("abc");
  text.setType(&KivQelTypeString);
  text.setLocation(&KivQelUnknownLocation);
  factory.evaluateValue(out, text, nullptr, &routine);
  EXPECT_STREQ(out.getText(), "abc");
  EXPECT_EQ(out.getLocation(), &KivQelUnknownLocation);
  EXPECT_EQ(routine, nullptr);

  // Integer and float variables: kind 0 and kind 1; the integer routine applies to another value.
  auto* three = new (env) KivNumVarI(env, 3, 3, KivVarTypeInt);
  auto* half = new (env) KivNumVarI(env, 2.5, 2.5, KivVarTypeFloat);
  factory.evaluateValue(out, value(three, &KivQelTypeInt), nullptr, &routine);
  EXPECT_EQ(out.getKind(), KivQelValue::Integer);
  EXPECT_EQ(out.getInt(), 3);
  EXPECT_EQ(out.getType(), &KivQelTypeInt);
  EXPECT_EQ(out.getLocation(), nullptr);
  ASSERT_NE(routine, nullptr);
  auto* seven = new (env) KivIntLinTermI(env, 7);
  KivQelValue again;
  routine(again, factory, value(seven, &KivQelTypeInt), nullptr);
  EXPECT_EQ(again.getInt(), 7);
  factory.evaluateValue(out, value(half, &KivQelTypeFloat));
  EXPECT_EQ(out.getKind(), KivQelValue::Number);
  EXPECT_EQ(out.getNum(), 2.5);

  // A range expression of data: a new range between its current bounds, released when not the
  // value's own object.
  auto* range = new (env) KivIntRangeExprI(env, new (env) KivIntLinTermI(env, 2), seven);
  const KivQelValue rangeValue = value(range, &KivQelTypeRange);
  factory.evaluateValue(out, rangeValue);
  auto* made = dynamic_cast<KivIntRangeI*>(KivQelMadrigoFactory::objectOf(out));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getLB(), 2);
  EXPECT_EQ(made->getUB(), 7);
  factory.releaseSnapshot(rangeValue, out);
  // An integer-family object under a set type is evaluated as a collection, a new one.
  auto* numbers = new (env) KivIntSetI(env, true);
  numbers->add(1);
  numbers->add(3);
  auto* constant = new (env) KivIntCollectionConstI(env, numbers);
  const KivQelValue setValue = value(constant, &KivQelTypeIntSet);
  KivQelMadrigoFactory::SnapshotRoutine asSet = nullptr;
  factory.evaluateValue(out, setValue, nullptr, &asSet);
  EXPECT_NE(asSet, routine);
  auto* items = dynamic_cast<KivIntCollectionI*>(KivQelMadrigoFactory::objectOf(out));
  ASSERT_NE(items, nullptr);
  EXPECT_NE(items, numbers);
  EXPECT_EQ(items->getSize(), 2);
  EXPECT_EQ(items->getIntValue(1), 3);
  factory.releaseSnapshot(setValue, out);

  // A text expression is read as a text only where a text is declared; elsewhere it is refused.
  auto* symbol = new (env) KivSymbolConstI(env, env->makeSymbol("s"));
  factory.evaluateValue(out, value(symbol, &KivQelTypeString));
  EXPECT_STREQ(out.getText(), "s");
  try {
    factory.evaluateValue(out, value(symbol, &KivQelTypeInt));
    ADD_FAILURE() << "no refusal";
  } catch (const KivQelException& error) {
    EXPECT_NE(std::string(error.getMessage()).find("unsupported snapshot"), std::string::npos) << error.getMessage();
  }
}

// Elements are replaced keeping their type and location, ended for good by name, and externals
// are resolved on request.
TEST_F(ModelGenerationTest, ElementsAreRedefinedEndedAndSuppliedByName) {
  setData("a = 5;\n");
  ASSERT_TRUE(
      generate("int a = ...;\nint b = 2;\n{int} s = {1, 2};\n{int} t = s;\n"
               "dvar float+ x;\nminimize x + b;\n"))
      << out_.str();
  KivQelElementTable* table = model_->getElementTable();
  auto message = [](const std::function<void()>& action) {
    try {
      action();
    } catch (const KivException& error) {
      const auto* qel = dynamic_cast<const KivQelException*>(&error);
      const char* code = qel != nullptr ? qel->getQelMessage()->getCode() : nullptr;
      return std::string(code != nullptr ? code : "") + " " + error.getMessage();
    }
    return std::string("nothing raised");
  };
  EXPECT_TRUE(table->hasName("b"));
  EXPECT_FALSE(table->hasName("nothing"));
  EXPECT_EQ(table->getResolvedType("b"), table->get("b").getType());
  // An element resolved already is no pending one; an unknown name is undefined.
  EXPECT_EQ(message([&] { table->getPending("b"); }).substr(0, 12), "GENERATE_208");
  EXPECT_EQ(message([&] { table->getPending("nothing"); }).substr(0, 12), "GENERATE_200");
  EXPECT_EQ(table->getPendingOrLocal("b").getInt(), 2);

  // A replacement keeps the element's location; a value of a type the element does not accept is
  // refused.
  const KivQelLocationI* location = table->get("b").getLocation();
  KivQelValue three;
  three.setInt(3);
  three.setType(&KivQelTypeInt);
  table->redefineElement("b", three);
  EXPECT_EQ(table->get("b").getInt(), 3);
  EXPECT_EQ(table->get("b").getLocation(), location);
  KivQelValue text;
  text.setText("x");
  text.setType(&KivQelTypeString);
  EXPECT_EQ(message([&] { table->redefineElement("b", text); }),
            " Element \"b\" of type int cannot take a value of type string.");
  EXPECT_EQ(message([&] { table->redefineElement("nothing", three); }).substr(0, 12), "GENERATE_200");

  // Ended for good: reading or ending it again is refused, and it is no name any more.
  EXPECT_EQ(table->endNamedElement("b"), 1);
  EXPECT_EQ(message([&] { table->get("b"); }).substr(0, 12), "GENERATE_216");
  EXPECT_EQ(message([&] { table->endNamedElement("b"); }).substr(0, 12), "GENERATE_216");
  EXPECT_EQ(message([&] { table->endNamedElement("nothing"); }).substr(0, 12), "GENERATE_200");
}

// Asserts written among the declarations run once with the pre-processing: one that does not hold
// on the data is reported where it is written and generation goes on; "skipAssert" skips them all
// with one warning.
TEST_F(ModelGenerationTest, AssertsOfTheDeclarationsRunWithThePreProcessing) {
  const std::string model =
      "int n = 3;\nint c[1..3] = [1, 2, 3];\n"
      "assert n == 3;\n"
      "assert forall(i in 1..3) c[i] >= 2;\n"
      "assert c[1] + c[2] == n;\n"
      "dvar float+ x;\nminimize x + n;\n";
  generate(model);
  const std::string text = out_.str();
  const std::size_t first = text.find("GENERATE_100");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("GENERATE_100", first + 1), std::string::npos) << text;
  EXPECT_NE(text.find("GENERATE_100] at 4:"), std::string::npos) << text;
}

TEST_F(ModelGenerationTest, SkippedAssertsWarnOnce) {
  configure_ = [](KivQelSettingsI* settings) {
    KivQelSettingTable* table = settings->getTable();
    table->setBool(table->indexOf("skipAssert"), true);
  };
  ASSERT_TRUE(
      generate("int n = 3;\nassert n == 4;\nassert n == 5;\nassert n == 6;\n"
               "dvar float+ x;\nminimize x;\n"))
      << out_.str();
  const std::string text = out_.str();
  const std::size_t first = text.find("INTERFACE_053");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("INTERFACE_053", first + 1), std::string::npos) << text;
  EXPECT_EQ(text.find("GENERATE_100"), std::string::npos) << text;
}

namespace {

// A collected array ("all") read at a key of data gives its item now; read at an index it is the
// element expression over the index.
TEST_F(ModelGenerationTest, CollectedArraysAreReadAtTheirKeys) {
  ASSERT_TRUE(
      generate("int c[1..3] = [4, 5, 6];\n"
               "float v = (all(i in 1..3) (c[i] * 1.5))[2];\n"
               "dvar float+ x[1..3] in 0..10;\n"
               "maximize sum(i in 1..3) x[i];\n"
               "subject to { (all(i in 1..3) x[i])[1] <= v; (all(i in 2..3) x[i])[1] <= 3; }\n"))
      << out_.str();
  // The items are keyed by their numbers from 0.
  EXPECT_DOUBLE_EQ(model_->getElementTable()->get("v").getNum(), 9.0);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 10 + 9 + 3, 1e-6);
}

TEST_F(ModelGenerationTest, ACollectedArrayKeyWithoutItemIsReportedAtTheSlot) {
  EXPECT_FALSE(
      generate("int c[1..3] = [4, 5, 6];\nint w = (all(i in 1..3) c[i])[3];\n"
               "dvar float+ x;\nmaximize x;\nsubject to { x <= w; }\n"));
  EXPECT_NE(out_.str().find("GENERATE_102] at 2:9-33 m.mod: Index out of bounds for Unnamed: 3."), std::string::npos)
      << out_.str();
}

TEST_F(ModelGenerationTest, ACollectedArrayReadAtAnIndexIsAnElementExpression) {
  // The loader builds the element of the map's item kind over the index.
  ASSERT_TRUE(
      generate("dvar float+ x[1..3] in 0..10;\ndvar int k[1..2] in 0..3;\nmaximize sum(i in 1..3) x[i];\n"
               "subject to { forall(j in 0..2) (all(i in 1..3) x[i])[j] <= j;\n"
               "  forall(j in 0..1) (all(i in 1..2) k[i])[j] <= 1; }\n"))
      << out_.str();
  std::vector<KivConstraintI*> bodies;
  const KivExtractableList& members = model_->getGeneratedModel()->getMembers();
  for (const KivExtractableList::Node* node = members.getFirst(); node != nullptr; node = node->next)
    if (auto* forall = dynamic_cast<KivForAllI*>(node->member)) bodies.push_back(forall->getBody());
  ASSERT_EQ(bodies.size(), 2u) << out_.str();
  // The float items give the float element over the index, the integer items the integer one.
  const char* expected[] = {"KivElementCollectedMapNumExprI", "KivElementCollectedMapIntExprI"};
  for (std::size_t i = 0; i < 2; ++i) {
    std::ostringstream shown;
    bodies[i]->display(shown);
    EXPECT_NE(shown.str().find(expected[i]), std::string::npos) << shown.str();
  }
}

// A collected array read at a generator index is evaluated by the model evaluator: of data, of
// expressions over data, and of variables (alone and scaled); an index without item is an invalid
// index.
TEST_F(ModelGenerationTest, CollectedArraysAreReadAtGeneratorIndexes) {
  struct Case {
    const char* model;
    double objective;
  } cases[] = {
      {"int d[1..3] = [4, 5, 6];\ndvar float+ x[1..3] in 0..1;\n"
       "maximize sum(i in 1..3) (all(j in 1..3) d[j])[i - 1] * x[i];\n",
       15.0},
      {"float d[1..3] = [0.5, 1.5, 2.5];\ndvar float+ x[1..3] in 0..2;\n"
       "maximize sum(i in 1..3) (all(j in 1..3) (d[j] * 2))[i - 1] * x[i];\n",
       18.0},
      {"dvar float+ x[1..3] in 0..10;\ndvar int+ k[1..3] in 0..4;\n"
       "maximize sum(i in 1..3) (x[i] + k[i]);\n"
       "subject to { forall(i in 1..3) (all(j in 1..3) x[j])[i - 1] <= i;\n"
       "  forall(i in 1..3) (all(j in 1..3) k[j])[i - 1] <= i + 1; }\n",
       6.0 + 9.0},
      {"float d[1..3] = [1, 2, 3];\ndvar float+ x[1..3] in 0..10;\n"
       "maximize sum(i in 1..3) d[i] * (all(j in 1..3) x[j])[i - 1];\n"
       "subject to { forall(i in 1..3) x[i] <= i; }\n",
       1.0 + 4.0 + 9.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    ASSERT_TRUE(generate(c.model)) << out_.str();
    ASSERT_TRUE(sorvo_.solve());
    EXPECT_NEAR(sorvo_.getObjValue(), c.objective, 1e-6);
    ExpectPrintedModelReaches(model_->getGeneratedModel(), c.objective);
  }
}

TEST_F(ModelGenerationTest, ACollectedArrayReadOutsideItsKeysIsAnInvalidIndex) {
  EXPECT_FALSE(
      generate("int d[1..3] = [4, 5, 6];\ndvar float+ x[1..3] in 0..1;\n"
               "maximize sum(i in 1..3) (all(j in 1..3) d[j])[i] * x[i];\n"));
  EXPECT_NE(out_.str().find("GENERATE_107"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("Invalid index 3 for Unnamed."), std::string::npos) << out_.str();
}

}  // namespace

namespace {

// "forall(...) ct[i] = ..." fills the declared constraint array cell by cell; a block of constraints
// is one constraint over its items.
TEST_F(ModelGenerationTest, ForallAssignmentsFillTheirConstraintArrayAndBlocksHoldTheirItems) {
  configure_ = [](KivQelSettingsI* settings) {
    KivQelSettingTable* table = settings->getTable();
    table->setBool(table->indexOf("names"), true);
  };
  ASSERT_TRUE(
      generate("dvar float+ x[1..3] in 0..10;\n"
               "constraint ct[1..3];\n"
               "constraint cm[1..2][1..2];\n"
               "maximize sum(j in 1..3) x[j];\n"
               "subject to {\n"
               "  forall(j in 1..3) ct[j] = x[j] <= j;\n"
               "  forall(i in 1..2, j in 1..2 : i < j) cm[i][j] = x[i] + x[j] <= 2;\n"
               "  { x[1] >= 0.5; x[3] >= 2; 1 <= 2; }\n"
               "  { x[2] >= 0.25; }\n"
               "}\n"))
      << out_.str();
  configure_ = nullptr;
  ASSERT_TRUE(sorvo_.solve());
  // x1 + x2 <= 2 binds the first two, x3 <= 3.
  EXPECT_NEAR(sorvo_.getObjValue(), 2 + 3, 1e-9);
  KivQelElementTable* table = model_->getElementTable();
  EXPECT_STREQ(cellName(table->get("ct"), {0}), "ct(1)");
  EXPECT_STREQ(cellName(table->get("ct"), {2}), "ct(3)");
  EXPECT_STREQ(cellName(table->get("cm"), {0, 1}), "cm(1)(2)");
  EXPECT_STREQ(cellName(table->get("cm"), {1, 0}), "(empty)");
}

TEST_F(ModelGenerationTest, AForallAssignmentFillsTheCellItsKeysSelect) {
  configure_ = [](KivQelSettingsI* settings) {
    KivQelSettingTable* table = settings->getTable();
    table->setBool(table->indexOf("names"), true);
  };
  ASSERT_TRUE(
      generate("dvar float+ x[1..2] in 0..10;\nconstraint cm[1..2][1..2];\nmaximize x[1];\n"
               "subject to { forall(i in 1..2, j in 1..2 : i < j) cm[j][i] = x[i] + x[j] <= 7; }\n"))
      << out_.str();
  configure_ = nullptr;
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NE(std::string(cellName(model_->getElementTable()->get("cm"), {1, 0})), "(empty)");
  EXPECT_STREQ(cellName(model_->getElementTable()->get("cm"), {0, 1}), "(empty)");
}

}  // namespace

// Filters that join comparisons with ||, && and !: an equality on one side of || must not slice the
// generator it names, and every combination keeps exactly the pairs the filter holds for.
TEST_F(ModelGenerationTest, LogicalFiltersKeepExactlyThePairsTheyHoldFor) {
  ASSERT_TRUE(
      generate("{string} S = {\"a\", \"b\"};\n"
               "int s1 = sum(i in 1..2, s in S : i == 2 || s == \"b\") 1;\n"
               "int s2 = sum(i in 1..2, s in S : s == \"b\" || i == 2) 1;\n"
               "int s3 = sum(i in 1..2, s in S : !(i == 1) || s == \"a\") 1;\n"
               "int s4 = sum(i in 1..2, s in S : i == 2 && s == \"b\") 1;\n"
               "int s5 = sum(i in 1..2, s in S : !(i == 2 || s == \"b\")) 1;\n"
               "int s6 = sum(i in 1..2, s in S : (i == 1 && s == \"a\") || (i == 2 && s == \"b\")) 1;\n"
               "int s7 = sum(i in 1..2, s in S : i == 2 || i == 1) 1;\n"
               "int s8 = sum(i in 1..2, s in S : s == \"b\" && !(i == 1)) 1;\n"
               "dvar float+ x[1..2][S];\n"
               "minimize sum(i in 1..2, s in S) x[i][s];\n"
               "subject to {\n"
               "  forall(i in 1..2, s in S : i == 2 || s == \"b\") x[i][s] >= i;\n"
               "}\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  const std::pair<const char*, KivInt> expected[] = {{"s1", 3}, {"s2", 3}, {"s3", 3}, {"s4", 1},
                                                     {"s5", 1}, {"s6", 2}, {"s7", 4}, {"s8", 1}};
  for (const auto& [name, value] : expected) EXPECT_EQ(model_->getElementTable()->get(name).getInt(), value) << name;
  // (1,b), (2,a), (2,b): 1 + 2 + 2.
  EXPECT_EQ(sorvo()->getNrows(), 3);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 5.0, 1e-6);
}

namespace {

// Which operand marks a constraint carries: "l", "m", "r" in that order.
std::string operandMarks(const KivExtractableI* object) {
  std::string marks;
  if (object->hasProperty("__QEL_left")) marks += "l";
  if (object->hasProperty("__QEL_mid")) marks += "m";
  if (object->hasProperty("__QEL_right")) marks += "r";
  return marks;
}

}  // namespace

// The top comparison of a labelled constraint keeps its sides as numeric expressions; a labelled
// range keeps all three. Unlabelled constraints and comparisons below an aggregate keep none. The
// marks give their references back when the model ends (the leak check runs over both memory
// managers).
TEST_F(ModelGenerationTest, LabelledComparisonsKeepTheirOperands) {
  ASSERT_TRUE(
      generate("int two = 2;\ndvar float+ x;\ndvar float+ y;\nminimize x + y;\nsubject to {\n"
               "  c1: x + 1 <= two * y;\n"
               "  c2: 1 <= x <= 4;\n"
               "  x + y >= 1;\n"
               "  c3: forall(i in 1..2) x >= i;\n"
               "  c4: sum(i in 1..2) (x >= i) >= 1;\n"
               "  c5: y >= 3;\n"
               "  c6: 1 <= two;\n"
               "  forall(i in 1..2) c7: y <= 10 * i;\n"
               "}\n"))
      << out_.str();
  std::map<std::string, std::string> marks;
  std::vector<std::string> unlabelled;
  const KivExtractableList& members = model_->getGeneratedModel()->getMembers();
  for (const KivExtractableList::Node* node = members.getFirst(); node != nullptr; node = node->next) {
    const KivExtractableI* member = node->member;
    if (member == nullptr || !member->isConstraint()) continue;
    if (auto* forall = dynamic_cast<const KivForAllI*>(member)) {
      const char* label = forall->getBody()->hasProperty("__QEL_label")
                              ? forall->getBody()->getStringPropertyValue("__QEL_label")
                              : "forall";
      marks[std::string(label) + " body"] = operandMarks(forall->getInnermostBody());
      continue;
    }
    const char* label = KivQelGetLabel(member);
    if (label == nullptr) {
      unlabelled.push_back(operandMarks(member));
    } else {
      marks[label] = operandMarks(member);
    }
  }
  EXPECT_EQ(marks["c1"], "lr");
  EXPECT_EQ(marks["c2"], "lmr");
  EXPECT_EQ(marks["c3"], "");
  EXPECT_EQ(marks["c4"], "lr");
  EXPECT_EQ(marks["c5"], "lr");
  // A comparison over data is the constant constraint of its truth, marked all the same.
  EXPECT_EQ(marks["c6"], "lr");
  EXPECT_EQ(marks["c7 body"], "lr");
  EXPECT_EQ(unlabelled, std::vector<std::string>{""});
  // The left side of c1 is x + 1 as a numeric expression.
  for (const KivExtractableList::Node* node = members.getFirst(); node != nullptr; node = node->next) {
    if (node->member == nullptr || KivQelGetLabel(node->member) == nullptr ||
        std::string(KivQelGetLabel(node->member)) != "c1")
      continue;
    auto* left = static_cast<KivExtractableI*>(node->member->getAnyPropertyValue("__QEL_left"));
    EXPECT_NE(dynamic_cast<KivNumExprI*>(left), nullptr);
  }
  EXPECT_EQ(sorvo()->getNrows(), 10);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 2 + 3, 1e-6);
}

// A data source whose reading asks the run to stop.
class AbortingDataSource : public KivQelDataSourceI {
public:
  explicit AbortingDataSource(KivEnvI* env) : KivQelDataSourceI(env, "aborting") {}
  void read(KivQelErrorHandlerI* errorHandler, KivQelDataHandlerI*) override { errorHandler->requestAbort(); }
};

// An abort asked for while the data is read stops the walk at the next statement: the constraints
// after it are not generated (the failing one reports nothing).
TEST_F(ModelGenerationTest, AnAbortAskedForWhileReadingStopsTheWalk) {
  KivEnvI* env = env_.getImpl();
  handler_ = new (env) KivQelDefaultErrorHandlerI(env, out_);
  auto* source = new (env) KivQelModelSourceI(env, "m.mod");
  source->setStream(
      new std::istringstream("int a[1..2] = [1, 2];\ndvar float+ x;\nminimize x;\n"
                             "subject to {\n  x >= a[3];\n  x >= 1;\n}\n"));
  settings_ = new (env) KivQelSettingsI(env, handler_);
  definition_ = new (env) KivQelModelDefinitionI(source, settings_);
  model_ = KivQelModel(KivQelModelDefinition(definition_), sorvo_).getImpl();
  model_->addDataSource(new (env) AbortingDataSource(env));
  EXPECT_THROW(model_->generate(), KivException);
  EXPECT_NE(out_.str().find("GENERAL_007"), std::string::npos) << out_.str();
  EXPECT_EQ(out_.str().find("GENERATE_10"), std::string::npos) << out_.str();
}
// An array extension fills a declared array only; anywhere else it is refused at the extension.
TEST_F(ModelGenerationTest, AnArrayExtensionOutsideAnArrayDeclarationIsRefused) {
  EXPECT_FALSE(generate(
      "tuple T { int a; int b[1..2]; }\nT t = <1, [2, 3]>;\ndvar float+ x;\nminimize x;\nsubject to { x >= t.a; }\n"));
  EXPECT_EQ(out_.str().rfind("*** ERROR at 2:11-17 m.mod: Not yet supported: array extension\n", 0), 0U) << out_.str();
  EXPECT_EQ(out_.str().find("INTERNAL"), std::string::npos) << out_.str();
}
// Standalone tuples of a type with keys are values of their own: two that share a key (two
// elements, a zero tuple and a literal) both keep their components; a set of equal tuples holds one.
TEST_F(ModelGenerationTest, TuplesSharingAKeyAreSeparateValues) {
  ASSERT_TRUE(
      generate("tuple T { key int a; int b; }\nT t1 = <1, 2>;\nT t2 = <1, 3>;\nT z;\nT t0 = <0, 4>;\n"
               "{T} U = {<1, 2>, <1, 2>};\nint n = 1000 * t1.b + 100 * t2.b + 10 * (z.b + t0.b) + card(U);\n"
               "dvar float+ x;\nminimize x;\nsubject to { x >= n; }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(model_->getElementTable()->get("n").getInt(), 2341);
}

// A set declared with tuples that share a key is refused under the element's name.
TEST_F(ModelGenerationTest, ADuplicateKeyInADeclaredSetNamesTheElement) {
  EXPECT_FALSE(
      generate("tuple T { key int a; int b; }\n{T} S = {<1, 2>, <1, 3>};\ndvar float+ x;\nminimize x;\n"
               "subject to { x >= card(S); }\n"));
  EXPECT_EQ(out_.str().rfind("*** ERROR[INTERFACE_055] at 2:9-25 m.mod: Duplicate key in S: <1>.\n", 0), 0U)
      << out_.str();
}
// A template in a model of its own generates nothing: its declarations are no elements of the
// model and its constraints no rows; its element holds the template's definition.
TEST_F(ModelGenerationTest, ATemplateIsADefinitionNotPartOfTheModel) {
  ASSERT_TRUE(generate(
      "template T { dvar float+ y; subject to { y >= 5; } }\ndvar float+ x;\nminimize x;\nsubject to { x >= 1; }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(sorvo()->getNrows(), 1);
  EXPECT_EQ(sorvo()->getNcols(), 1);
  KivQelElementTable* table = model_->getElementTable();
  EXPECT_FALSE(table->hasName("y"));
  const KivQelValue t = table->get("T");
  EXPECT_EQ(t.getType(), &KivQelTypeTemplate);
  auto* definition = dynamic_cast<KivQelTemplateDefinitionI*>(static_cast<KivRttiEnvObjectI*>(t.getObject()));
  ASSERT_NE(definition, nullptr);
  EXPECT_STREQ(definition->getTemplateName(), "T");
  EXPECT_EQ(definition->getModel(), model_);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 1.0, 1e-9);
}

// Nodes that the statements holding them evaluate are internal errors when the walk meets them.
TEST_F(ModelGenerationTest, TheWalkRefusesNodesItNeverVisitsAlone) {
  ASSERT_TRUE(generate("dvar float+ x;\nminimize x;\nsubject to { x >= 1; }\n")) << out_.str();
  KivQelLoader* loader = model_->getLoader();
  KivEnvI* env = env_.getImpl();
  KivQelDynamicCompositeNode piece(env);
  KivQelDimensionNode dimension(env, nullptr, false, false);
  const struct {
    const char* text;
    std::function<void()> visit;
  } cases[] = {
      {"KivQelLoader::visitDimension", [&] { loader->visitDimension(dimension); }},
      {"visitPiece", [&] { loader->visitPiece(piece); }},
      {"visitOffset", [&] { loader->visitOffset(piece); }},
  };
  for (const auto& c : cases) {
    try {
      c.visit();
      ADD_FAILURE() << c.text << " passed";
    } catch (const KivQelInternal& e) {
      const std::vector<std::string> arguments = e.getMessageImpl().getArguments();
      ASSERT_EQ(arguments.size(), 3U) << c.text;
      EXPECT_EQ(arguments[0], c.text);
      EXPECT_EQ(arguments[1], "src/loader");
    }
  }
}
// A set of tuples declared with a value and a "with" clause holds only tuples whose referencing
// components name items of the referenced sets.
TEST_F(ModelGenerationTest, DeclaredSetsCheckTheirReferences) {
  const std::string head = "tuple T { int a; int b; }\n{int} A = {1, 2};\n";
  const std::string tail = "dvar float+ x;\nminimize x;\nsubject to { x >= n; }\n";
  ASSERT_TRUE(generate(head +
                       "{T} S with a in A = {<2, 1>, <1, 2>};\n{T} Z with a in A;\n"
                       "T m[1..2] with a in A = [<2, 1>, <1, 2>];\nint n = card(S) + card(Z) + 10 * m[1].a;\n" +
                       tail))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(model_->getElementTable()->get("n").getInt(), 22);
  KivQelElementI* s = model_->getElement("S");
  EXPECT_STREQ(s->asTupleSet().getImpl()->getName(), "S");
}

struct UnknownReferenceCase {
  const char* declaration;  // the third line of the model
  const char* reported;     // the first line written
};

class UnknownReferenceTest : public ModelGenerationTest, public ::testing::WithParamInterface<UnknownReferenceCase> {};

TEST_P(UnknownReferenceTest, IsRefusedAtTheDeclaration) {
  EXPECT_FALSE(generate(std::string("tuple T { int a; int b; }\n{int} A = {1, 2};\n") + GetParam().declaration +
                        "\nint n = card(s);\ndvar float+ x;\nminimize x;\nsubject to { x >= n; }\n"));
  EXPECT_EQ(out_.str().rfind(GetParam().reported, 0), 0U) << out_.str();
}

INSTANTIATE_TEST_SUITE_P(
    Declarations, UnknownReferenceTest,
    ::testing::Values(UnknownReferenceCase{"{T} s with a in A = {<3, 1>, <1, 2>};",
                                           "*** ERROR[INTERFACE_056] at 3:21-37 m.mod: a: 3 is not in A.\n"},
                      UnknownReferenceCase{"T m[1..2] with a in A = [<1, 1>, <3, 2>];\n{T} s = {m[2]};",
                                           "*** ERROR[INTERFACE_056] at 3:1-42 m.mod: a: 3 is not in A.\n"}));

// The names of the decision variables: none with the setting "names" off (the default); with it on,
// the element's name for a scalar and the element's name followed by "(" key ")" per dimension for a
// cell, where the key text keeps the key's value (numbers in full precision, tuple texts quoted) so
// that distinct keys never give one name (sanitised: "<" and ">" read "."). The library's columns, the exported LP and
// MPS files and the displayed form carry those names.
TEST_F(ModelGenerationTest, DecisionVariablesAreNamedOnlyWithTheSettingNames) {
  const std::string model =
      "tuple Pair { string a; string b; }\n"
      "{Pair} Pairs = { <\"a,b\", \"c\">, <\"a\", \"b,c\"> };\n"
      "tuple Weight { string tag; float w; }\n"
      "{Weight} Weights = { <\"s\", 1 + i / 1e7> | i in 1..3 };\n"
      "{float} Fractions = { 1.0000001, 1.0000002 };\n"
      "dvar float y;\n"
      "dvar float+ x[1..2][{\"p\", \"q\"}];\n"
      "dvar float+ v[Pairs];\n"
      "dvar float+ w[Weights];\n"
      "dvar float+ f[Fractions];\n"
      "minimize y + sum(i in 1..2, s in {\"p\", \"q\"}) x[i][s] + sum(p in Pairs) v[p] + sum(k in Weights) w[k]\n"
      "  + sum(r in Fractions) f[r];\n"
      "subject to { y >= 1; }\n";
  const std::set<std::string> expected = {"y",
                                          "x(1)(p)",
                                          "x(1)(q)",
                                          "x(2)(p)",
                                          "x(2)(q)",
                                          "v(.\"a,b\",\"c\".)",
                                          "v(.\"a\",\"b,c\".)",
                                          "w(.\"s\",1.0000001.)",
                                          "w(.\"s\",1.0000002.)",
                                          "w(.\"s\",1.0000003.)",
                                          "f(1.0000001)",
                                          "f(1.0000002)"};
  for (const bool names : {false, true}) {
    SCOPED_TRACE(names ? "names on" : "names off");
    TearDown();
    env_ = KivEnv();
    sorvo_ = KivSorvo(env_);
    out_.str("");
    configure_ = [names](KivQelSettingsI* settings) {
      KivQelSettingTable* table = settings->getTable();
      table->setBool(table->indexOf("names"), names);
    };
    ASSERT_TRUE(generate(model)) << out_.str();
    KivQelElementTable* table = model_->getElementTable();
    // The variables of the elements, through their maps.
    std::vector<KivExtractableI*> variables{static_cast<KivExtractableI*>(table->get("y").getObject())};
    for (const char* element : {"x", "v", "w", "f"}) {
      KivNumVarArray cells = model_->getElement(element)->asVarArray();
      for (KivInt i = 0; i < cells.getSize(); ++i) variables.push_back(cells[i].getImpl());
      cells.end();
    }
    ASSERT_EQ(variables.size(), expected.size());
    std::set<std::string> given;
    for (KivExtractableI* variable : variables) {
      if (!names) {
        EXPECT_EQ(variable->getName(), nullptr);
        continue;
      }
      ASSERT_NE(variable->getName(), nullptr);
      given.insert(variable->getName());
    }
    if (!names) continue;
    // Distinct keys give distinct names, with no suffix added to tell them apart.
    EXPECT_EQ(given, expected);
    // The columns of the library and the exported files carry the names as the library writes them.
    const int columns = SVOLgetnumcols(sorvo()->getSorvoEnv(), sorvo()->getSorvoProblem());
    ASSERT_EQ(columns, static_cast<int>(expected.size()));
    std::vector<char*> columnNames(static_cast<std::size_t>(columns));
    char store[2048];
    int surplus = 0;
    ASSERT_EQ(SVOLgetcolname(sorvo()->getSorvoEnv(), sorvo()->getSorvoProblem(), columnNames.data(), store,
                             sizeof(store), &surplus, 0, columns - 1),
              0);
    EXPECT_EQ(std::set<std::string>(columnNames.begin(), columnNames.end()), expected);
    for (const char* extension : {".lp", ".mps"}) {
      const std::filesystem::path file =
          std::filesystem::temp_directory_path() / ("qel_names_" + std::to_string(::getpid()) + extension);
      sorvo()->exportModel(file.string().c_str());
      std::ifstream in(file);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::filesystem::remove(file);
      for (const char* name : {"x(2)(q)", "f(1.0000002)"}) EXPECT_NE(text.find(name), std::string::npos) << extension;
    }
    // Messages and solution displays show "(" ")" as "[" "]".
    std::ostringstream shown;
    KivQelPrintName(shown, "x(2)(q)");
    EXPECT_EQ(shown.str(), "x[2][q]");
  }
  configure_ = nullptr;
}

// A tuple pattern subscript of an array over a tuple set is found among the set's tuples by its
// cells: patterns of the set's own columns, an integer standing for a float column, patterns of
// the key columns only and patterns holding a text; a pattern the set does not hold is out of the
// array's bounds.
TEST_F(ModelGenerationTest, TuplePatternSubscriptsFindTheirCellsInTheArraysTupleSet) {
  // Each array: arcs p -> m for p != m in 1..3 with value p + 2 m, rows at most 5 + p, columns at
  // most 4. Column 3 takes 4 on <2,3> (32), column 2 4 on <3,2> (28), column 1 the 4 that row 3
  // has left on <3,1> (20): 80 each.
  std::string text;
  const char* const forms[][3] = {
      {"A", "int p; int m;", ""}, {"F", "float p; int m;", ""}, {"K", "key int p; key int m; string s;", ", \"a\""}};
  std::string objective = "maximize 0";
  for (const auto& form : forms) {
    const std::string t = form[0];
    const std::string all = std::string("<p, m") + form[2] + ">";
    text += "tuple " + t + " { " + form[1] + " }\n{" + t + "} S" + t + " = { " + all +
            " | p in 1..3, m in 1..3 : p != m };\ndvar float+ z" + t + "[S" + t + "] in 0..10;\n";
    objective += " + sum(a in S" + t + ") (a.p + 2 * a.m) * z" + t + "[a]";
  }
  text += objective + ";\nsubject to {\n";
  for (const auto& form : forms) {
    const std::string t = form[0];
    // The keyed set is read by its key columns and by whole tuples.
    const std::string columnKey = t == "K" ? "<p, m, \"a\">" : "<p, m>";
    text += "  forall(p in 1..3) sum(m in 1..3 : m != p) z" + t + "[<p, m>] <= 5 + p;\n";
    text += "  forall(m in 1..3) sum(p in 1..3 : p != m) z" + t + "[" + columnKey + "] <= 4;\n";
  }
  text += "}\n";
  ASSERT_TRUE(generate(text)) << text << out_.str();
  EXPECT_EQ(out_.str(), "");
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 3 * 80.0, 1e-9);
}

// A tuple of the array's own set stands at its position; a tuple of another set of the same type
// is found by its fields (text, number and integer), and one the array's set does not hold is out
// of the array's bounds.
TEST_F(ModelGenerationTest, TupleSubscriptsOfAnotherSetAreFoundByTheirFields) {
  const std::string head =
      "tuple R { string s; float f; int i; }\n"
      "{R} S = { <\"a\", 0.5, 1>, <\"b\", 1.5, 2>, <\"c\", 2.5, 3> };\n"
      "{R} T = { <\"c\", 2.5, 3>, <\"a\", 0.5, 1> };\n"
      "{R} U = { <\"a\", 0.5, 2> };\n"
      "dvar float+ z[S] in 0..10;\n";
  // Coefficients a: 1 - 1, b: 2, c: 3 - 1, each z at most its f: 2 * 1.5 + 2 * 2.5.
  ASSERT_TRUE(generate(head + "maximize sum(r in S) r.i * z[r] - sum(t in T) z[t];\n"
                              "subject to { forall(r in S) z[r] <= r.f; }\n"))
      << out_.str();
  EXPECT_EQ(out_.str(), "");
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 8.0, 1e-9);
  EXPECT_FALSE(generate(head + "maximize sum(u in U) z[u];\n"));
  EXPECT_NE(out_.str().find("Index out of bounds for z"), std::string::npos) << out_.str();
}

// A transportation model over a tuple set of arcs built by a comprehension (read by patterns row
// by row and column by column, with and without holes in the set) has the optimum of the same
// model over ranges.
TEST_F(ModelGenerationTest, TupleIndexedTransportHasTheOptimumOfTheRangeIndexedOne) {
  const std::string data =
      "range P = 1..7;\nrange M = 1..5;\n"
      "float cost[p in P][m in M] = (3 * p + 5 * m) % 7 + 1;\n"
      "float supply[p in P] = 10 + p;\nfloat demand[m in M] = 8 + m;\n";
  // Optima by an independent LP solver on the same models.
  const std::pair<std::string, KivNum> cases[] = {{"", 57.0}, {" : (p + m) % 4 != 1", 100.0}, {" : p != m", 57.0}};
  for (const auto& [filter, optimum] : cases) {
    SCOPED_TRACE("filter '" + filter + "'");
    ASSERT_TRUE(generate(data + "dvar float+ x[P][M];\n" + "minimize sum(p in P, m in M" + filter +
                         ") cost[p][m] * x[p][m];\n" + "subject to {\n  forall(p in P) sum(m in M" + filter +
                         ") x[p][m] <= supply[p];\n" + "  forall(m in M) sum(p in P" + filter +
                         ") x[p][m] >= demand[m];\n}\n"))
        << out_.str();
    ASSERT_TRUE(sorvo_.solve());
    EXPECT_NEAR(sorvo_.getObjValue(), optimum, 1e-9);
    ASSERT_TRUE(generate(data + "tuple Arc { int p; int m; }\n{Arc} Arcs = { <p, m> | p in P, m in M" + filter +
                         " };\n" + "dvar float+ z[Arcs];\n" + "minimize sum(a in Arcs) cost[a.p][a.m] * z[a];\n" +
                         "subject to {\n  forall(p in P) sum(m in M" + filter + ") z[<p, m>] <= supply[p];\n" +
                         "  forall(m in M) sum(p in P" + filter + ") z[<p, m>] >= demand[m];\n}\n"))
        << out_.str();
    EXPECT_EQ(out_.str(), "");
    ASSERT_TRUE(sorvo_.solve());
    EXPECT_NEAR(sorvo_.getObjValue(), optimum, 1e-9);
  }
}

// Integer fields of a tuple generator's index as subscripts (a.p read from the row the generator
// walks): maps over ranges and over a set of integers, arrays, a sorted set whose rows are not in
// its order, and a decision expression whose index is bound to a tuple; a field value the map or
// array lacks is reported as the lookup reports it.
TEST_F(ModelGenerationTest, FieldSubscriptsReadTheWalkedRowAndReportKeysOutsideTheMap) {
  const std::string head = "tuple Arc { int p; int m; }\n";
  ASSERT_TRUE(generate(head + "sorted {Arc} Arcs = { <4 - p, 3 - m> | p in 1..3, m in 1..2 };\n"
                              "{int} Ps = {3, 1, 2};\n"
                              "float cost[Ps][1..2] = [[1, 2], [3, 4], [5, 6]];\n"
                              "float price[1..3][1..2] = [[7, 8], [9, 10], [11, 12]];\n"
                              "int w[1..2] = [10, 20];\n"
                              "dvar float+ z[Arcs] in 0..100;\n"
                              "dexpr float d[a in Arcs] = price[a.p][a.m] * z[a];\n"
                              "minimize sum(a in Arcs) (cost[a.p][a.m] + w[a.m]) * z[a] + sum(a in Arcs) d[a];\n"
                              "subject to { forall(a in Arcs) z[a] >= 10 * a.p + a.m; }\n"))
      << out_.str();
  ASSERT_TRUE(sorvo_.solve());
  // Sum over p in 1..3, m in 1..2 of (cost + w + price) * (10 p + m), worked out by hand.
  EXPECT_NEAR(sorvo_.getObjValue(), 3670.0, 1e-9);

  const std::pair<std::string, std::string> outside[] = {
      {"{Arc} Arcs = { <p, m> | p in 1..4, m in 1..2 };\nfloat cost[1..3][1..2] = [[1, 2], [3, 4], [5, 6]];\n",
       "Index out of bounds for cost: 4."},
      {"{Arc} Arcs = { <p, m> | p in 1..3, m in 0..2 };\nfloat cost[1..3][1..2] = [[1, 2], [3, 4], [5, 6]];\n",
       "Index out of bounds for Unnamed: 0."},
      {"{Arc} Arcs = { <p, m> | p in 1..3, m in 1..2 };\n{int} Ps = {3, 1};\n"
       "float cost[Ps][1..2] = [[1, 2], [3, 4]];\n",
       "Index out of bounds for cost: 2."},
  };
  for (const auto& [declarations, report] : outside) {
    SCOPED_TRACE(declarations);
    out_.str("");
    EXPECT_FALSE(generate(head + declarations +
                          "dvar float+ z[Arcs] in 0..1;\nminimize sum(a in Arcs) cost[a.p][a.m] * z[a];\n"));
    EXPECT_NE(out_.str().find("*** ERROR[GENERATE_102]: " + report), std::string::npos) << out_.str();
  }
  out_.str("");
  EXPECT_FALSE(generate(head + "{Arc} Arcs = { <p, m> | p in 1..3, m in 1..3 };\nint w[1..2] = [10, 20];\n"
                               "dvar float+ z[Arcs] in 0..1;\nminimize sum(a in Arcs) w[a.m] * z[a];\n"));
  EXPECT_NE(out_.str().find("*** ERROR[GENERATE_102]: Index out of bounds for w: 3."), std::string::npos) << out_.str();
}

TEST_F(ModelGenerationTest, ATuplePatternOutsideTheArraysTupleSetIsOutOfBounds) {
  EXPECT_FALSE(
      generate("tuple Arc { int p; int m; }\n{Arc} Arcs = { <p, m> | p in 1..3, m in 1..3 : p != m };\n"
               "dvar float+ z[Arcs] in 0..10;\nmaximize sum(a in Arcs) z[a];\n"
               "subject to { forall(p in 1..3) sum(m in 1..3) z[<p, m>] <= 5; }\n"));
  EXPECT_NE(out_.str().find("*** ERROR[GENERATE_102]: Index out of bounds for z: <1,1>."), std::string::npos)
      << out_.str();
}
