// A declared array whose value is a whole array ("int b[I] = a"): b holds a copy of a's items at
// its keys, for every kind of item, index set and number of dimensions, with a's items given in
// the model or read from data; index sets of other sizes end in the named error of unequal sizes,
// an index set of the same size with other keys in the named error of a key a does not have. The
// model is generated, solved and post-processed; b is printed item by item and compared with the
// items written out here.
#include <gtest/gtest.h>

#include <string>

#include "script_test_support.h"

namespace {

struct WholeArrayCopyCase {
  const char* name;
  const char* declarations;
  const char* data;
  // The dimensions of b, printed item by item after the solve (which loads b).
  int dimensions;
  // What the post-processing block prints for b, or the text of the named error.
  const char* expected;
};

class WholeArrayCopyTest : public KivQelScriptTest, public ::testing::WithParamInterface<WholeArrayCopyCase> {};

TEST_P(WholeArrayCopyTest, CopiesTheItemsOrEndsInTheNamedError) {
  const WholeArrayCopyCase& c = GetParam();
  dataText_ = c.data;
  std::string text = std::string(c.declarations) + "dvar float+ x in 0..1;\nmaximize x;\nsubject to {}\n";
  if (c.dimensions == 1)
    text += "execute { for (var k in b) writeln(k, \": \", b[k]); }\n";
  else
    text += "execute { for (var k in b) for (var l in b[k]) writeln(k, \" \", l, \": \", b[k][l]); }\n";
  const std::string output = run(text);
  EXPECT_NE(output.find(c.expected), std::string::npos) << output;
  EXPECT_EQ(output.find("Internal error"), std::string::npos) << output;
}

const WholeArrayCopyCase WholeArrayCopyCases[] = {
    {"Integers", "int a[1..2] = [1, 2];\nint b[1..2] = a;\n", "", 1, "1: 1\n2: 2\n"},
    {"Floats", "float a[1..3] = [1.5, -2, 0.25];\nfloat b[1..3] = a;\n", "", 1, "1: 1.5\n2: -2\n3: 0.25\n"},
    {"IntegersIntoFloats", "int a[1..2] = [3, 4];\nfloat b[1..2] = a;\n", "", 1, "1: 3\n2: 4\n"},
    {"Strings", "string a[1..2] = [\"x\", \"y z\"];\nstring b[1..2] = a;\n", "", 1, "1: x\n2: y z\n"},
    {"Tuples", "tuple P { int i; string s; }\nP a[1..2] = [<1, \"u\">, <2, \"v\">];\nP b[1..2] = a;\n", "", 1,
     "1: <1 \"u\">\n2: <2 \"v\">\n"},
    {"Sets", "{int} a[1..2] = [{1}, {2, 3}];\n{int} b[1..2] = a;\n", "", 1, "1: {1}\n2: {2 3}\n"},
    {"OverStrings", "{string} S = {\"p\", \"q\"};\nint a[S] = [3, 4];\nint b[S] = a;\n", "", 1, "p: 3\nq: 4\n"},
    {"OverANamedRange", "range R = 0..1;\nint a[0..1] = [5, 6];\nint b[R] = a;\n", "", 1, "0: 5\n1: 6\n"},
    {"OverTuples", "tuple K { int i; int j; }\n{K} T = {<1, 2>, <3, 4>};\nint a[T] = [7, 8];\nint b[T] = a;\n", "", 1,
     "<1 2>: 7\n<3 4>: 8\n"},
    {"TwoDimensions", "int a[1..2][1..3] = [[1, 2, 3], [4, 5, 6]];\nint b[1..2][1..3] = a;\n", "", 2,
     "1 1: 1\n1 2: 2\n1 3: 3\n2 1: 4\n2 2: 5\n2 3: 6\n"},
    {"ThreeDimensions", "int a[1..2][0..0][1..2] = [[[1, 2]], [[3, 4]]];\nint b[1..2][0..0][1..2] = a;\n", "", 2,
     "1 0: [1 2]\n2 0: [3 4]\n"},
    {"SameKeysInAnotherOrder", "{int} S = {2, 1};\n{int} T = {1, 2};\nint a[T] = [5, 6];\nint b[S] = a;\n", "", 1,
     "2: 6\n1: 5\n"},
    {"FromData", "int a[1..2] = ...;\nint b[1..2] = a;\n", "a = [7, 8];\n", 1, "1: 7\n2: 8\n"},
    {"FloatsFromData", "{string} S = ...;\nfloat a[S] = ...;\nfloat b[S] = a;\n",
     "S = {\"m\", \"n\"};\na = [2.5, 3];\n", 1, "m: 2.5\nn: 3\n"},
    {"MoreKeys", "int a[1..2] = [1, 2];\nint b[1..3] = a;\n", "", 1, "Sizes do not match: b has 3 items, a has 2."},
    {"FewerKeys", "int a[1..3] = [1, 2, 3];\nint b[1..2] = a;\n", "", 1, "Sizes do not match: b has 2 items, a has 3."},
    {"MoreKeysInTheSecondDimension", "int a[1..2][1..2] = [[1, 2], [3, 4]];\nint b[1..2][1..3] = a;\n", "", 2,
     "Sizes do not match: b has 3 items, a has 2."},
    {"TuplesOfOtherSizes", "tuple P { int i; }\nP a[1..2] = [<1>, <2>];\nP b[1..1] = a;\n", "", 1,
     "Sizes do not match: b has 1 items, a has 2."},
    {"OtherKeys", "int a[1..2] = [1, 2];\nint b[2..3] = a;\n", "", 1, "Index out of bounds for a: 3."},
};

INSTANTIATE_TEST_SUITE_P(Copies, WholeArrayCopyTest, ::testing::ValuesIn(WholeArrayCopyCases),
                         [](const ::testing::TestParamInfo<WholeArrayCopyCase>& info) { return info.param.name; });

}  // namespace
