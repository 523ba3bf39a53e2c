// Collected maps and maps indexed by decision variables in models of the modelling language,
// extracted through the language's La extractor and solved: the solutions against enumeration.
#include "kiv/collected_map.h"
#include "qel_model_support.h"

namespace {

class QelMapsTest : public QelModelTest {};

TEST_F(QelMapsTest, AModelWithoutMapsIsExtractedAndSolved) {
  extract(
      "using CP;\n"
      "dvar int x in 0..3; dvar int y in 1..4;\n"
      "subject to { x + 2 * y == 7; x != 3; }\n");
  expectSolutions({"x", "y"},
                  enumerate({{0, 3}, {1, 4}}, [](const auto& v) { return v[0] + 2 * v[1] == 7 && v[0] != 3; }));
}

// The 3 x 4 map of the cases below: m[i][j] = 10 i + j + 1 (rows 0..2, columns 0..3).
const char* const Grid = "int m[0..2][0..3] = [[1, 2, 3, 4], [11, 12, 13, 14], [21, 22, 23, 24]];\n";
KivInt grid(KivInt i, KivInt j) { return 10 * i + j + 1; }
bool inGrid(KivInt i, KivInt j) { return i >= 0 && i <= 2 && j >= 0 && j <= 3; }

// Maps of values read at decision-variable indexes: each case's solutions over (i, j, v) against
// the enumeration of the same box.
TEST_F(QelMapsTest, MapsOfValuesAtDecisionIndexesGiveTheEnumeratedSolutions) {
  struct Case {
    const char* what;
    const char* declarations;
    const char* constraint;
    std::vector<std::pair<KivInt, KivInt>> box;  // i, j, v
    std::function<bool(const std::vector<KivInt>&)> accept;
    bool none = false;
  };
  const Case cases[] = {
      {"both indexes free: the whole map",
       "dvar int i in 0..2; dvar int j in 0..3;",
       "v == m[i][j];",
       {{0, 2}, {0, 3}, {0, 30}},
       [](const auto& s) { return s[2] == grid(s[0], s[1]); }},
      {"indexes reaching beyond the map are bounded to it",
       "dvar int i in -1..3; dvar int j in 2..6;",
       "v == m[i][j];",
       {{-1, 3}, {2, 6}, {0, 30}},
       [](const auto& s) { return inGrid(s[0], s[1]) && s[2] == grid(s[0], s[1]); }},
      {"first index fixed: one row",
       "dvar int i in 1..1; dvar int j in 0..3;",
       "v == m[1][j] && i == 1;",
       {{1, 1}, {0, 3}, {0, 30}},
       [](const auto& s) { return s[2] == grid(1, s[1]); }},
      {"a box inside the map: positions 1, 2, 5, 6",
       "dvar int i in 0..1; dvar int j in 1..2;",
       "v == m[i][j];",
       {{0, 1}, {1, 2}, {0, 30}},
       [](const auto& s) { return s[2] == grid(s[0], s[1]); }},
      {"a box of one column",
       "dvar int i in 0..2; dvar int j in 3..3;",
       "v == m[i][j];",
       {{0, 2}, {3, 3}, {0, 30}},
       [](const auto& s) { return s[2] == grid(s[0], 3); }},
      {"an index that reaches no row: no solution",
       "dvar int i in 5..7; dvar int j in 0..3;",
       "v == m[i][j];",
       {{5, 7}, {0, 3}, {0, 30}},
       [](const auto&) { return false; },
       true},
      {"a sum of two reads",
       "dvar int i in 0..2; dvar int j in 0..3;",
       "v == m[i][j] + m[2 - i][3 - j];",
       {{0, 2}, {0, 3}, {0, 30}},
       [](const auto& s) { return s[2] == grid(s[0], s[1]) + grid(2 - s[0], 3 - s[1]); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    std::string text = std::string("using CP;\n") + Grid + c.declarations + " dvar int v in 0..30;\nsubject to { " +
                       c.constraint + " }\n";
    extract(text);
    expectSolutions({"i", "j", "v"}, enumerate(c.box, c.accept), c.none);
  }
}

// The La forms of the cases above: the element over the whole map with the linear index, the
// element over one row at the column's position, the fresh index over the cells of a box, the
// index fixed at -1 of an empty box.
TEST_F(QelMapsTest, ReadsAtDecisionIndexesBecomeElementsOverTheReachableCells) {
  struct Case {
    const char* what;
    const char* declarations;
    const char* constraint;
    std::vector<std::string> elements;
    std::vector<std::string> members;
  };
  const std::string all = "[1 2 3 4 11 12 13 14 21 22 23 24]";
  const Case cases[] = {
      {"the whole map",
       "dvar int i in 0..2; dvar int j in 0..3;",
       "v == m[i][j];",
       {"IntElement(Plus(Minus(v, 0), Times(Minus(v, 0), 4)), " + all + ")"},
       {}},
      {"one row", "dvar int j in 0..3;", "v == m[1][j];", {"IntElement(Minus(v, 0), [11 12 13 14])"}, {}},
      {"a box: positions 1, 2, 5, 6",
       "dvar int i in 0..1; dvar int j in 1..2;",
       "v == m[i][j];",
       {"IntElement(v, [2 3 12 13])", "IntElement(v, [1 2 5 6])"},
       {"IntMember(Plus(Minus(v, 0), Times(Minus(v, 0), 4)), [1 2 5 6])"}},
      {"an empty box", "dvar int i in 5..7; dvar int j in 0..3;", "v == m[i][j];", {"IntElement(v, [0])"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    extract(std::string("using CP;\n") + Grid + c.declarations + " dvar int v in 0..30;\nsubject to { " + c.constraint +
            " }\n");
    std::vector<std::string> elements = shapes(ZovLaOp_IntElement);
    for (const std::string& shape : c.elements)
      EXPECT_NE(std::find(elements.begin(), elements.end(), shape), elements.end())
          << shape << " among " << ::testing::PrintToString(elements);
    EXPECT_EQ(shapes(ZovLaOp_IntMember), c.members);
  }
}

TEST_F(QelMapsTest, OneDimensionalMapsOverSetsAndShiftedRanges) {
  struct Case {
    const char* what;
    const char* model;
    std::function<bool(const std::vector<KivInt>&)> accept;  // k, v
  };
  const Case cases[] = {
      {"an index over the set {10, 20, 30} becomes its position",
       "{int} S = {10, 20, 30}; int a[S] = [7, 5, 9];\ndvar int k in 0..40; dvar int v in 0..10;\n"
       "subject to { v == a[k]; }\n",
       [](const auto& s) {
         return (s[0] == 10 && s[1] == 7) || (s[0] == 20 && s[1] == 5) || (s[0] == 30 && s[1] == 9);
       }},
      {"an index over 5..9 becomes the index minus 5",
       "int b[5..9] = [3, 1, 4, 1, 5];\ndvar int k in 0..40; dvar int v in 0..10;\nsubject to { v == b[k]; }\n",
       [](const auto& s) {
         const KivInt b[] = {3, 1, 4, 1, 5};
         return s[0] >= 5 && s[0] <= 9 && s[1] == b[s[0] - 5];
       }},
      {"floats read at a variable index",
       "float f[0..3] = [0.5, 1.5, 2.5, 4.0];\ndvar int k in 0..40; dvar int v in 0..10;\n"
       "subject to { v == 2 * f[k]; }\n",
       [](const auto& s) {
         const KivInt twice[] = {1, 3, 5, 8};
         return s[0] >= 0 && s[0] <= 3 && s[1] == twice[s[0]];
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    extract(std::string("using CP;\n") + c.model);
    expectSolutions({"k", "v"}, enumerate({{0, 40}, {0, 10}}, c.accept));
  }
}

TEST_F(QelMapsTest, MapsOfVariablesAtDecisionIndexes) {
  extract(
      "using CP;\n"
      "dvar int x[0..1][0..2] in 0..2; dvar int i in 0..1; dvar int j in 1..2; dvar int k in 0..5;\n"
      "subject to { x[i][j] == 2; x[1 - i][0] == 1; x[0][k] + x[1][k - 1] >= 3; }\n");
  // x row-major (x[0][0] .. x[1][2]), then i, j, k.
  std::vector<std::pair<KivInt, KivInt>> box(6, {0, 2});
  box.insert(box.end(), {{0, 1}, {1, 2}, {0, 5}});
  expectSolutions({"x", "i", "j", "k"}, enumerate(box, [](const std::vector<KivInt>& s) {
                    auto x = [&](KivInt r, KivInt c) { return s[3 * r + c]; };
                    const KivInt i = s[6], j = s[7], k = s[8];
                    return x(i, j) == 2 && x(1 - i, 0) == 1 && k >= 1 && k <= 2 && x(0, k) + x(1, k - 1) >= 3;
                  }));
}

TEST_F(QelMapsTest, OneDimensionalMapOfVariablesAtAVariableIndex) {
  extract(
      "using CP;\n"
      "dvar int y[3..6] in 0..3; dvar int k in 0..9;\n"
      "subject to { y[k] == 3; y[k + 1] <= 1; }\n");
  std::vector<std::pair<KivInt, KivInt>> box(4, {0, 3});
  box.push_back({0, 9});
  expectSolutions({"y", "k"}, enumerate(box, [](const std::vector<KivInt>& s) {
                    const KivInt k = s[4];
                    return k >= 3 && k + 1 <= 6 && s[k - 3] == 3 && s[k - 2] <= 1;
                  }));
}

TEST_F(QelMapsTest, LexicographicOrderOverMapsOfDifferentSizesIsRefusedNamingBoth) {
  ASSERT_TRUE(
      load("using CP;\n"
           "dvar int a[1..3] in 0..1; dvar int b[1..4] in 0..1;\n"
           "subject to { lex(a, b); }\n"))
      << out_.str();
  try {
    solver().getImpl()->extract(model_->getGeneratedModel());
    ADD_FAILURE() << "nothing raised";
  } catch (const KivNumCollectedMapMismatchSizeException& e) {
    EXPECT_EQ(e.getFirstSize(), 3);
    EXPECT_EQ(e.getSecondSize(), 4);
    std::ostringstream os;
    e.print(os);
    EXPECT_NE(os.str().find(" mismatch size between the two maps. 3 and 4."), std::string::npos) << os.str();
  }
}

}  // namespace
