// The model writer's exact texts: generated models written back as QEL, with the items of collected
// arrays and the values read in tuple fields written as what they select at each instance.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "small_model_test_support.h"

namespace {

struct WrittenCase {
  const char* name;
  const char* model;
  // The data file's text, or null.
  const char* data;
  const char* written;
  KivNum objective;
};

class ModelWriterTest : public SmallModelTest, public ::testing::WithParamInterface<WrittenCase> {
protected:
  void TearDown() override {
    if (!dataFile_.empty()) std::filesystem::remove(dataFile_);
    SmallModelTest::TearDown();
  }

  // Generates the model, with the case's data file when it has one.
  bool generateWithData(const WrittenCase& c) {
    if (c.data == nullptr) return generate(c.model);
    dataFile_ = std::filesystem::temp_directory_path() /
                ("qel_writer_" + std::to_string(::getpid()) + "_" + std::string(c.name) + ".dat");
    std::ofstream(dataFile_) << c.data;
    dataPath_ = dataFile_.string();
    return generate(c.model);
  }

  std::filesystem::path dataFile_;
};

TEST_P(ModelWriterTest, WritesTheExactTextThatReachesTheOptimum) {
  const WrittenCase& c = GetParam();
  ASSERT_TRUE(generateWithData(c)) << out_.str();
  EXPECT_EQ(out_.str(), "");
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), c.objective, 1e-6);
  std::ostringstream written;
  KivQelWriteModel(written, model_->getGeneratedModel());
  EXPECT_EQ(written.str(), c.written);
  // Writing ends its own copies only: the model writes again to the same text.
  std::ostringstream again;
  KivQelWriteModel(again, model_->getGeneratedModel());
  EXPECT_EQ(again.str(), c.written);
  ExpectPrintedModelReaches(model_->getGeneratedModel(), c.objective);
}

const WrittenCase WrittenCases[] = {
    // A collected array of data read at a generator index: the items at 0, 1 and 2.
    {"DataItemsAtGeneratorIndexes",
     "int d[1..3] = [4, 5, 6];\ndvar float+ x[1..3] in 0..1;\n"
     "maximize sum(i in 1..3) (all(j in 1..3) d[j])[i - 1] * x[i];\n",
     nullptr,
     "dvar float v1 in 0..1;\ndvar float v2 in 0..1;\ndvar float v3 in 0..1;\nmaximize (4*v1+5*v2+6*v3);\n"
     "subject to {\n}\n",
     15.0},
    // Collected arrays of float and integer variables read at the indexes of foralls.
    {"VariableItemsAtForallIndexes",
     "dvar float+ x[1..3] in 0..10;\ndvar int k[1..2] in 0..3;\nmaximize sum(i in 1..3) x[i] + k[2];\n"
     "subject to { forall(j in 0..2) (all(i in 1..3) x[i])[j] <= j;\n"
     "  forall(j in 0..1) (all(i in 1..2) k[i])[j] <= 1; }\n",
     nullptr,
     "dvar int v1 in 0..3;\ndvar float v2 in 0..10;\ndvar float v3 in 0..10;\ndvar float v4 in 0..10;\n"
     "dvar int v5 in 0..3;\nmaximize v1+(v2+v3+v4);\n"
     "subject to {\n  v2 <= 0;\n  v3 <= 1;\n  v4 <= 2;\n  v5 <= 1;\n  v1 <= 1;\n}\n",
     4.0},
    // Items of expressions over data, and a scaled item of variables.
    {"ExpressionItemsAndScaledVariableItems",
     "float d[1..3] = [1, 2, 3];\ndvar float+ x[1..3] in 0..10;\n"
     "maximize sum(i in 1..3) d[i] * (all(j in 1..3) x[j])[i - 1] + sum(i in 1..2) (all(j in 1..2) (d[j] * 2))[i - "
     "1];\n"
     "subject to { forall(i in 1..3) x[i] <= i; }\n",
     nullptr,
     "dvar float v1 in 0..10;\ndvar float v2 in 0..10;\ndvar float v3 in 0..10;\n"
     "maximize (v1+2*v2+3*v3)+6;\nsubject to {\n  v1 <= 1;\n  v2 <= 2;\n  v3 <= 3;\n}\n",
     14.0 + 6.0},
    // Array fields of a tuple read at an index, of a tuple of a set and of a single tuple.
    {"TupleFieldsReadAtIndexes",
     "tuple U { key int x; float f[1..3]; }\n{U} S = ...;\nU t = ...;\n"
     "dvar float+ y[S][1..2];\n"
     "minimize sum(u in S, k in 1..2) y[u][k];\n"
     "subject to { forall(u in S, k in 1..2) y[u][k] >= u.f[k + 1] + t.f[3]; }\n",
     "S = {<1 [0.5 1.5 2]> <2 [1 1 1]>};\nt = <9 [0 0 3]>;\n",
     "dvar float v1 in 0..infinity;\ndvar float v2 in 0..infinity;\ndvar float v3 in 0..infinity;\n"
     "dvar float v4 in 0..infinity;\nminimize (v1+v2+v3+v4);\n"
     "subject to {\n  v1 >= 1.5+3;\n  v2 >= 2+3;\n  v3 >= 1+3;\n  v4 >= 1+3;\n}\n",
     4.5 + 5 + 4 + 4},
    // A decision-expression array of items, summed in the objective: writing twice gives the same
    // text (the items the sum reads stay as they are).
    {"DecisionExpressionItems",
     "range R = 1..3;\ndvar float+ x[R];\ndexpr float e[R] = [2 * x[1], 2 * x[2], 2 * x[3]];\n"
     "maximize sum(i in R) e[i];\nsubject to { forall(i in R) cap: x[i] <= i; }\n",
     nullptr,
     "dvar float v1 in 0..infinity;\ndvar float v2 in 0..infinity;\ndvar float v3 in 0..infinity;\n"
     "maximize (2*v1+2*v2+2*v3);\nsubject to {\n  v1 <= 1;\n  v2 <= 2;\n  v3 <= 3;\n}\n",
     12.0},
    // Nested foralls and an and-body: the instances of the inner foralls, first to last, and the
    // members of each instance of the and-body.
    {"NestedForallsAndAndBodies",
     "dvar float+ x[1..2][1..2] in 0..10;\nmaximize sum(i in 1..2, j in 1..2) x[i][j];\n"
     "subject to {\n  forall(i in 1..2) forall(j in 1..i) x[i][j] <= i + j;\n"
     "  forall(i in 1..2) { x[i][1] >= 0.5; x[i][2] <= 1; }\n}\n",
     nullptr,
     "dvar float v1 in 0..10;\ndvar float v2 in 0..10;\ndvar float v3 in 0..10;\ndvar float v4 in 0..10;\n"
     "maximize (v1+v2+v3+v4);\nsubject to {\n  v1 <= 1+1;\n  v3 <= 2+1;\n  v4 <= 2+2;\n  0.5 <= v1;\n  v2 <= 1;\n"
     "  0.5 <= v3;\n  v4 <= 1;\n}\n",
     7.0},
    // Positions and neighbours in a stored set, computed at each instance.
    {"PositionsAndNeighboursInSets",
     "{int} S = {3, 1, 2};\ndvar float+ x in 0..100;\nmaximize x;\n"
     "subject to { forall(v in S : v != last(S)) x <= next(S, v) + ord(S, v); }\n",
     nullptr, "dvar float v1 in 0..100;\nmaximize v1;\nsubject to {\n  v1 <= 1+0;\n  v1 <= 2+1;\n}\n", 1.0},
    // A piecewise-linear function scaled by a constant: the function is written in parentheses, so
    // that the factor scales its value and not its operand (read as f(-y) the model reaches 19.4).
    // The optimum -(f(5) - 0.8 * 5) = 4.5, by hand from the slopes -1, 0.5, 2 and breakpoints 2, 5.
    {"ScaledPiecewiseFunction",
     "dvar float y in 0..6;\nmaximize -(piecewise{-1 -> 2; 0.5 -> 5; 2} y - 0.8 * y);\nsubject to { y <= 6; }\n",
     nullptr,
     "dvar float v1 in 0..6;\nmaximize 0.8*v1+(piecewise { (-1) -> 2; 0.5 -> 5; 2 }(0,0) v1)*(-1);\n"
     "subject to {\n  v1 <= 6;\n}\n",
     4.5},
};

INSTANTIATE_TEST_SUITE_P(Cases, ModelWriterTest, ::testing::ValuesIn(WrittenCases),
                         [](const ::testing::TestParamInfo<WrittenCase>& info) { return info.param.name; });

}  // namespace
