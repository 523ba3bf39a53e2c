// Data forms of typical LP/MIP models (sets and tuple sets, membership filters, arrays read at
// their keys): the data they compute and the models they make on the LP/MIP solver object.
#include <gtest/gtest.h>

#include <string>

#include "kivqel/model.h"
#include "kivqel/private/element_table.h"
#include "small_model_test_support.h"
#include "sorvo/sorvo.h"

namespace {

using DataFormsTest = SmallModelTest;

constexpr const char* Declarations =
    "tuple U { int i; int j; }\n{U} Us = {<1,1>, <2,3>};\n{int} S = {3};\n"
    "{int} Succ[1..2] = [{2, 3}, {3}];\n{int} A = {1, 2};\n"
    "tuple K { key int id; key string s; float w; }\n{K} Ks = {<1, \"a\", 2.5>, <2, \"b\", 4>, <3, \"a\", 0.5>};\n"
    "int kv[k in Ks] = k.id * 10;\ndvar float+ y[k in Ks] in 0..k.w;\n";

// The value of the integer "s", computed after the declarations above.
struct DataFormsSmokeDataCase {
  const char* name;
  const char* declaration;
  KivInt value;
};

class DataFormsDataTest : public DataFormsTest, public ::testing::WithParamInterface<DataFormsSmokeDataCase> {};

TEST_P(DataFormsDataTest, ComputesTheValue) {
  const DataFormsSmokeDataCase& c = GetParam();
  const std::string text =
      std::string(Declarations) + c.declaration + "\ndvar float+ x in 0..1;\nmaximize x;\nsubject to {}\n";
  ASSERT_TRUE(generate(text)) << out_.str();
  EXPECT_EQ(model_->getElementTable()->get("s").getInt(), c.value) << out_.str();
}

// A membership filter reads the index of the generator it follows, not only the outer ones: it
// is tested at each value of that index.
const DataFormsSmokeDataCase DataCases[] = {
    {"MembershipOfTheOnlyIndex", "int s = sum(j in 1..3 : j in S) 1;", 1},
    {"MembershipOfTheInnerIndex", "int s = sum(i in 1..2, j in 1..3 : j in S) 1;", 2},
    {"MembershipOfTheOuterIndex", "int s = sum(i in 1..3, j in 1..3 : i in S) 1;", 3},
    {"MembershipOfBothIndexes", "int s = sum(i in 1..3, j in 1..3 : i in S && j in S) 1;", 1},
    {"NonMembershipOfTheInnerIndex", "int s = sum(i in 1..2, j in 1..3 : j not in S) 1;", 4},
    {"MembershipInANestedSum", "int s = sum(i in 1..2) sum(j in 1..3 : j in S) 1;", 2},
    {"MembershipInASetReadAtTheOuterIndex", "int s = sum(i in 1..2, j in 1..3 : j in Succ[i]) 1;", 3},
    {"InnerIndexInATupleOfData", "int s = sum(i in 1..2, j in 1..3 : <1, j> in Us) 1;", 2},
    {"BothIndexesInATuple", "int s = sum(i in 1..2, j in 1..3 : <i, j> in Us) 1;", 2},
    {"BothIndexesInATupleOfReversedGenerators", "int s = sum(j in 1..3, i in 1..2 : <i, j> in Us) 1;", 2},
    {"BothIndexesNotInATuple", "int s = sum(i in 1..2, j in 1..3 : <i, j> not in Us) 1;", 4},
    {"TupleOverADependentRange", "int s = sum(i in 1..2, j in i..3 : <i, j> in Us) 1;", 2},
    // A tuple written with its key components alone stands for the tuple of the set with that key.
    {"CellAtAKey", "int s = kv[<2, \"b\">];", 20},
    {"CellAtAWholeTuple", "int s = kv[<2, \"b\", 4>];", 20},
    {"CellsAtKeysOfAnIndex", "int s = sum(k in 1..3 : k != 2) kv[<k, \"a\">];", 40},
    {"MembershipInASetComprehension", "{int} u = {j | i in 1..2, j in 1..3 : j in Succ[i]};\nint s = card(u);", 2},
};

INSTANTIATE_TEST_SUITE_P(Forms, DataFormsDataTest, ::testing::ValuesIn(DataCases),
                         [](const ::testing::TestParamInfo<DataFormsSmokeDataCase>& info) { return info.param.name; });

using ModelCase = ThreeVariableCase;

class DataFormsModelTest : public DataFormsTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(DataFormsModelTest, GeneratesTheRowsAndSolves) { expectRowsAndOptimum(GetParam()); }

const ModelCase ModelCases[] = {
    {"ForallFilteredByATupleOfBothIndexes", Declarations, "forall(i in 1..2, j in 1..3 : <i, j> in Us) z[j] <= 0.5;", 2,
     11},
    {"ForallFilteredByMembershipOfTheInnerIndex", Declarations, "forall(i in 1..2, j in 1..3 : j in S) z[j] <= i;", 2,
     21},
    {"SumFilteredByMembershipOfTheInnerIndex", Declarations, "sum(i in 1..2, j in 1..3 : j in Succ[i]) z[j] <= 4;", 1,
     14},
    {"DataAtKeysOfAnIndex", Declarations, "forall(k in 1..3 : k != 2) z[k] <= kv[<k, \"a\">] / 10;", 2, 14},
    {"VariablesAtKeysOfAnIndex", Declarations, "forall(k in 1..3 : k != 2) z[k] <= y[<k, \"a\">];", 2, 13},
    {"VariableAtAKey", Declarations, "z[2] <= y[<2, \"b\">] - 1;", 1, 23},
    // Generators over set operators.
    {"ForallOverAUnion", Declarations, "forall(j in A union S) z[j] <= 2;", 3, 6},
    {"ForallOverADifference", Declarations, "forall(j in A diff {1}) z[j] <= 1;", 1, 21},
    {"ForallOverAnIntersection", Declarations, "forall(j in A inter Succ[1]) z[j] <= 1;", 1, 21},
    {"SumOverASymmetricDifference", Declarations, "sum(j in A symdiff S) z[j] <= 4;", 1, 4},
    {"ForallUpToACardinality", Declarations, "forall(j in 1..card(A union S) : j != last(A)) z[j] <= 3;", 2, 16},
};

INSTANTIATE_TEST_SUITE_P(Forms, DataFormsModelTest, ::testing::ValuesIn(ModelCases),
                         [](const ::testing::TestParamInfo<ModelCase>& info) { return info.param.name; });

// A tuple that is no key of the array it indexes fails the generation, and the report names it
// (the tuple is the evaluation's own, which is gone once the report is written).
struct MissingKeyCase {
  const char* name;
  const char* constraints;
  const char* message;
};

class DataFormsMissingKeyTest : public DataFormsTest, public ::testing::WithParamInterface<MissingKeyCase> {};

TEST_P(DataFormsMissingKeyTest, ReportsTheTuple) {
  const MissingKeyCase& c = GetParam();
  const std::string declarations = std::string(Declarations) + "dvar float+ w[i in Us] in 0..1;\n";
  EXPECT_FALSE(generate(threeVariableModel(declarations.c_str(), c.constraints)));
  EXPECT_NE(out_.str().find(c.message), std::string::npos) << out_.str();
}

const MissingKeyCase MissingKeyCases[] = {
    {"WholeTupleOfAnIndex", "forall(k in 1..2) z[k] <= w[<k, 1>];", "Index out of bounds for w: <2,1>."},
    {"KeyOfAnIndex", "forall(k in 1..2) z[k] <= y[<k, \"a\">];", "Index out of bounds for y: <2,\"a\">."},
};

INSTANTIATE_TEST_SUITE_P(Forms, DataFormsMissingKeyTest, ::testing::ValuesIn(MissingKeyCases),
                         [](const ::testing::TestParamInfo<MissingKeyCase>& info) { return info.param.name; });

}  // namespace
