// Set-valued fields of tuples ({int}, {float} and {string} columns) read by the set readers and
// operators (card, membership, first, last, ord, item, next, union) in objectives, filters,
// constraints and data: each field is a set operand like any other set, generated and solved.
#include <gtest/gtest.h>

#include <string>

#include "small_model_test_support.h"

namespace {

struct FieldCase {
  const char* name;
  // The declarations after the tuple set, then the objective and the constraints.
  const char* declarations;
  const char* objective;
  const char* constraints;
  KivNum optimum;
};

// Two tuples: a = <{2, 3}, {"u"}, {0.5}> and b = <{3, 4, 5}, {"v", "w"}, {1.5, 2.5}>; every x in
// 0..1 and their sum at most 10, so an objective sum(i) k[i] * x[i] with k >= 0 reaches the sum of
// the k. The optima are worked out by hand from the two tuples (stated beside each case).
std::string itemsModel(const FieldCase& c) {
  return std::string(
             "tuple Item { string name; {int} tags; {string} names; {float} fs; }\n"
             "{Item} Items = { <\"a\", {2, 3}, {\"u\"}, {0.5}>, <\"b\", {3, 4, 5}, {\"v\", \"w\"}, {1.5, 2.5}> };\n") +
         c.declarations + "\ndvar float+ x[Items] in 0..1;\nmaximize " + c.objective +
         ";\nsubject to {\n  sum(i in Items) x[i] <= 10;\n" + c.constraints + "\n}\n";
}

class SetValuedTupleFieldTest : public SmallModelTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(SetValuedTupleFieldTest, ReadsTheFieldOfEachTuple) {
  const FieldCase& c = GetParam();
  ASSERT_TRUE(generate(itemsModel(c))) << out_.str();
  EXPECT_EQ(out_.str(), "");
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), c.optimum, 1e-6);
}

const FieldCase FieldCases[] = {
    // The field as a generator's set: 2 + 3 and 3 + 4 + 5.
    {"GeneratorOverIntField", "", "sum(i in Items, j in i.tags) j * x[i]", "", 17},
    // 2 + 3 elements.
    {"CardOfIntField", "", "sum(i in Items) card(i.tags) * x[i]", "", 5},
    // 1 + 2.
    {"CardOfStringField", "", "sum(i in Items) card(i.names) * x[i]", "", 3},
    // 1 + 2.
    {"CardOfFloatField", "", "sum(i in Items) card(i.fs) * x[i]", "", 3},
    // Both tuples hold 3.
    {"IntMembershipFilter", "", "sum(i in Items: 3 in i.tags) x[i]", "", 2},
    // Only a holds "u".
    {"StringMembershipFilter", "", "sum(i in Items: \"u\" in i.names) x[i]", "", 1},
    // Only a holds 0.5.
    {"FloatMembershipFilter", "", "sum(i in Items: 0.5 in i.fs) x[i]", "", 1},
    // Only b lacks 2.
    {"NonMembershipFilter", "", "sum(i in Items: 2 not in i.tags) x[i]", "", 1},
    // 2 + 3.
    {"FirstOfIntField", "", "sum(i in Items) first(i.tags) * x[i]", "", 5},
    // 0.5 + 2.5.
    {"LastOfFloatField", "", "sum(i in Items) last(i.fs) * x[i]", "", 3},
    // 3 is at position 1 in a and 0 in b.
    {"OrdInIntField", "", "sum(i in Items) ord(i.tags, 3) * x[i]", "", 1},
    // Element 1: 3 in a, 4 in b.
    {"ItemOfIntField", "", "sum(i in Items) item(i.tags, 1) * x[i]", "", 7},
    // The element after the first: 3 in a, 4 in b.
    {"NextInIntField", "", "sum(i in Items) next(i.tags, first(i.tags)) * x[i]", "", 7},
    // {2, 3, 7} and {3, 4, 5, 7}.
    {"CardOfUnion", "", "sum(i in Items) card(i.tags union {3, 7}) * x[i]", "", 7},
    // "v" is first in b only.
    {"StringReaderCompared", "", "sum(i in Items) (first(i.names) == \"v\") * x[i]", "", 1},
    // x[a] <= 2/4 and x[b] <= 3/4.
    {"CardInConstraint", "", "sum(i in Items) x[i]", "forall(i in Items) x[i] <= card(i.tags) / 4;", 1.25},
    // t = 2 + 3 and the two x at 1.
    {"CardInData", "int t = sum(i in Items) card(i.tags);", "t + sum(i in Items) x[i]", "", 7},
    // u = 1 (only b holds 4) plus the two x.
    {"MembershipInData", "int u = sum(i in Items) (4 in i.tags);", "u + sum(i in Items) x[i]", "", 3},
};

INSTANTIATE_TEST_SUITE_P(Readers, SetValuedTupleFieldTest, ::testing::ValuesIn(FieldCases),
                         [](const ::testing::TestParamInfo<FieldCase>& info) { return info.param.name; });

}  // namespace
