// Collected maps and maps indexed by decision variables in models of the modelling language,
// extracted through the language's La extractor and solved: the solutions against enumeration.
#include "zovp/extraction/qel/qel_maps.h"
#include "kiv/collected_map.h"
#include "kiv/collected_map_constraints.h"
#include "qel_model_support.h"
#include "zovp/catalog/catalog_record.h"
#include "zovp/la/la_model.h"

namespace {

// The fixture adds nothing of its own: extract, load, restart, solutions and expectSolutions are
// used as inherited or supplied by the support header, and the derived name keeps these tests in
// one suite.
class QelMapsTest : public QelModelTest {};

// The single solution is x = 1, y = 3. With y = 2 the equation needs the excluded x = 3, and y = 1
// or y = 4 would need x = 5 or x = -1, both outside 0..3.
TEST_F(QelMapsTest, AModelWithoutMapsIsExtractedAndSolved) {
  extract(
      "using CP;\n"
      "dvar int x in 0..3; dvar int y in 1..4;\n"
      "subject to { x + 2 * y == 7; x != 3; }\n");
  // The names and the box entries follow the same order, because the predicate sees a bare vector:
  // v[0] is x and v[1] is y.
  expectSolutions({"x", "y"},
                  enumerate({{0, 3}, {1, 4}}, [](const auto& v) { return v[0] + 2 * v[1] == 7 && v[0] != 3; }));
}

// The 3 x 4 map of the cases below: m[i][j] = 10 i + j + 1 (rows 0..2, columns 0..3).
const char* const Grid = "int m[0..2][0..3] = [[1, 2, 3, 4], [11, 12, 13, 14], [21, 22, 23, 24]];\n";
// Repeats the data of Grid as a formula, for example grid(1, 2) = 13, so the two must change
// together. It checks no range and returns a number for cells the map lacks, such as grid(0, 5) =
// 6.
KivInt grid(KivInt i, KivInt j) { return 10 * i + j + 1; }
// Must be tested before grid wherever an index can leave the map. Without it the enumeration would
// accept i = 0, j = 5, v = 6, since 6 lies in the range of v although there is no such cell.
bool inGrid(KivInt i, KivInt j) { return i >= 0 && i <= 2 && j >= 0 && j <= 3; }

// Maps of values read at decision-variable indexes: each case's solutions over (i, j, v) against
// the enumeration of the same box.
TEST_F(QelMapsTest, MapsOfValuesAtDecisionIndexesGiveTheEnumeratedSolutions) {
  // A case holds the text of a model and, separately, the box and predicate that describe the same
  // model. The box has to repeat the declared ranges, as the enumeration does not read them from
  // the text.
  struct Case {
    const char* what;
    const char* declarations;
    const char* constraint;
    std::vector<std::pair<KivInt, KivInt>> box;  // i, j, v
    std::function<bool(const std::vector<KivInt>&)> accept;
    // Passed on to expectSolutions; set for the case whose predicate rejects everything, so that
    // an empty result has to be announced and cannot slip through from a mistaken predicate.
    bool none = false;
  };
  // Worked results: indexes reaching beyond the map leave rows 0..2 and columns 2..3, six
  // solutions. The sum of two reads is (10 i + j + 1) + (10 (2 - i) + (3 - j) + 1) = 25 for all
  // twelve cells, so v is constant there while both reads still vary.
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
    // The cases declare i, j and v again with other ranges, so each starts from a restarted
    // fixture before its text is extracted.
    restart();
    // The declaration of v is shared here, which is why the third range of the boxes is 0..30.
    // That covers the largest cell, 24, and the constant sum 25, so the range of v removes no
    // cell.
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
  // The expected shapes are texts in which a variable prints as v whatever its name, so i, j and a
  // fresh index look alike and are told apart by their place in the expression.
  struct Case {
    const char* what;
    const char* declarations;
    const char* constraint;
    std::vector<std::string> elements;
    std::vector<std::string> members;
  };
  // The cells in row-major order, which makes the linear index (j - 0) + (i - 0) * 4. For m[2][1]
  // it is 1 + 8 = 9, and the item at position 9, counted from 0, is 22.
  const std::string all = "[1 2 3 4 11 12 13 14 21 22 23 24]";
  // In the box case one fresh index reads two arrays in step: at 2 it gives the value 12 and the
  // position 5, and 5 = 1 + 1 * 4 ties it to i = 1, j = 1. The member constraint keeps the linear
  // index to the four positions of the box.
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
    // Elements are checked by containment, so further elements in the model do not fail the test.
    // The members below are compared as a whole list, so the cases with an empty list also demand
    // that no member constraint is made.
    for (const std::string& shape : c.elements)
      EXPECT_NE(std::find(elements.begin(), elements.end(), shape), elements.end())
          << shape << " among " << ::testing::PrintToString(elements);
    EXPECT_EQ(shapes(ZovLaOp_IntMember), c.members);
  }
}

TEST_F(QelMapsTest, MapsOverSetsAndShiftedRangesAtDecisionIndexes) {
  // The variables are k and v with the same ranges in all the models, so the box is written once
  // in the loop and the cases carry a predicate alone.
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
         // Values of k between the set's items, such as 15, have no cell and must yield no
         // solution, although they lie between its smallest and largest item.
         return (s[0] == 10 && s[1] == 7) || (s[0] == 20 && s[1] == 5) || (s[0] == 30 && s[1] == 9);
       }},
      {"an index over 5..9 becomes the index minus 5",
       "int b[5..9] = [3, 1, 4, 1, 5];\ndvar int k in 0..40; dvar int v in 0..10;\nsubject to { v == b[k]; }\n",
       [](const auto& s) {
         const KivInt b[] = {3, 1, 4, 1, 5};
         // The range test comes first, so the array is indexed with 0..4 and never with a k
         // outside 5..9. For k = 7 the item is b[2] = 4.
         return s[0] >= 5 && s[0] <= 9 && s[1] == b[s[0] - 5];
       }},
      {"a set index in the first of two dimensions",
       "{int} S = {10, 20, 30}; int a[S][0..1] = [[7, 1], [5, 2], [9, 3]];\ndvar int k in 0..40; dvar int v in 0..10;\n"
       "subject to { v == a[k][1] + a[k][0]; }\n",
       [](const auto& s) {
         // The row sums are 8, 7 and 12. As v stops at 10, the last alternative is never met in
         // the box, and k = 30 has no solution although its row exists.
         return (s[0] == 10 && s[1] == 8) || (s[0] == 20 && s[1] == 7) || (s[0] == 30 && s[1] == 12);
       }},
      {"floats read at a variable index",
       "float f[0..3] = [0.5, 1.5, 2.5, 4.0];\ndvar int k in 0..40; dvar int v in 0..10;\n"
       "subject to { v == 2 * f[k]; }\n",
       [](const auto& s) {
         // The floats doubled, which makes them the whole numbers 1, 3, 5 and 8 that the integer v
         // can equal.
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
  // The order of the ranges is the order of the names given to expectSolutions, with the six items
  // of x first, so i, j and k are at 6, 7 and 8.
  box.insert(box.end(), {{0, 1}, {1, 2}, {0, 5}});
  expectSolutions({"x", "i", "j", "k"}, enumerate(box, [](const std::vector<KivInt>& s) {
                    // Reads the flattened map by row and column: x(1, 0) is s[3], the first item
                    // of the second row.
                    auto x = [&](KivInt r, KivInt c) { return s[3 * r + c]; };
                    const KivInt i = s[6], j = s[7], k = s[8];
                    // The bounds on k come from the two reads together: x[0][k] needs k <= 2 and
                    // x[1][k - 1] needs k >= 1. They stand before the sum so that no item is read
                    // outside its row.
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
                    // Both y[k] and y[k + 1] must exist, which leaves k in 3..5. The map starts at
                    // 3, so y[k] is s[k - 3] and y[k + 1] is s[k - 2]; the range tests come first
                    // to keep these positions inside y.
                    return k >= 3 && k + 1 <= 6 && s[k - 3] == 3 && s[k - 2] <= 1;
                  }));
}

// A map of float decision expressions read at a decision index is one float element over the
// items (the catalog's element over a float expression array); the solutions are the enumeration's.
TEST_F(QelMapsTest, FloatExpressionMapsAtADecisionIndexAreFloatElements) {
  extract(
      "using CP;\n"
      "float w[2..4] = [0.5, 2.25, 1.5];\n"
      "dvar int x[2..4] in 0..2; dvar int k in 0..9;\n"
      "dexpr float f[i in 2..4] = w[i] * x[i] - 0.25;\n"
      "subject to { f[k] >= 1; f[k] <= 3; }\n");
  // The linear model is inspected right after extraction and before any solve, so the loop sees
  // the form that the extractor produced.
  ZovLaModel* model = solver().getImpl()->getLaExtractor()->getModel();
  ASSERT_NE(model, nullptr);
  int elements = 0;
  for (ZovLaModel::ObjectIterator it(*model, ZovLaOp_ObjectElement); it.ok(); ++it) {
    ++elements;
    EXPECT_EQ((*it)->getTypeCode(), ZovLaType_FloatExpr);
    EXPECT_EQ((*it)->getArgument(1)->getTypeCode(), ZovLaType_FloatExprArray);
    // A fatal check, because the next line dereferences the record to read its signature.
    ASSERT_NE((*it)->findCatalogRecord(), nullptr);
    EXPECT_STREQ((*it)->findCatalogRecord()->signature, "floatExpr element(intExpr, floatExprArray)");
  }
  // Without this the loop above would pass on a model that holds no such element at all.
  EXPECT_GT(elements, 0);
  const double w[3] = {0.5, 2.25, 1.5};
  std::vector<std::pair<KivInt, KivInt>> box(3, {0, 2});
  box.push_back({0, 9});
  expectSolutions({"x", "k"}, enumerate(box, [&](const std::vector<KivInt>& s) {
                    const KivInt k = s[3];
                    if (k < 2 || k > 4) return false;
                    // The constants are exact in binary, so the comparisons have no rounding. For
                    // k = 2 the greatest value is 0.75 and nothing fits; k = 3 needs x[3] = 1
                    // (value 2); k = 4 takes x[4] = 1 (1.25) or 2 (2.75).
                    const double f = w[k - 2] * static_cast<double>(s[static_cast<std::size_t>(k - 2)]) - 0.25;
                    return f >= 1 && f <= 3;
                  }));
}

// The model has to load without error, as the sizes 3 and 4 are refused during extraction. The
// solver's extraction is therefore called directly, where the typed exception can be caught and
// its two sizes read.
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

// The global constraints over collected maps: each case's solutions over x (and the other
// variables named) against the enumeration of its box.
TEST_F(QelMapsTest, ConstraintsOverCollectedMapsGiveTheEnumeratedSolutions) {
  // The solution vector joins the items of the named maps in the order of names, so for "f" and
  // "g" of three items each, g starts at s[3].
  struct Case {
    const char* what;
    const char* model;
    std::vector<const char*> names;
    std::vector<std::pair<KivInt, KivInt>> box;
    std::function<bool(const std::vector<KivInt>&)> accept;
    // Kept as a function pointer and called in the loop once the model is extracted, to look up
    // the class there.
    KivTypeToken (*type)();  // the class the model holds
  };
  // A set drops repeats, so the sizes differ as soon as a value occurs twice: {0, 2, 0} gives 2
  // against 3.
  const auto distinct = [](const std::vector<KivInt>& s) {
    return std::set<KivInt>(s.begin(), s.end()).size() == s.size();
  };
  const Case cases[] = {
      {"all different",
       "dvar int x[1..3] in 0..2;\nsubject to { allDifferent(x); }\n",
       {"x"},
       {{0, 2}, {0, 2}, {0, 2}},
       distinct,
       &KivAllDiffCollectedMapI::GetTypeInfo},
      {"all different over a set-indexed map",
       "{string} L = {\"a\", \"b\", \"c\"}; dvar int x[L] in 1..3;\n"
       "subject to { allDifferent(x); x[\"a\"] < x[\"c\"]; }\n",
       {"x"},
       {{1, 3}, {1, 3}, {1, 3}},
       [&](const auto& s) { return distinct(s) && s[0] < s[2]; },
       &KivAllDiffCollectedMapI::GetTypeInfo},
      {"count of a value",
       "dvar int x[0..3] in 0..2;\nsubject to { count(x, 1) == 2; }\n",
       {"x"},
       std::vector<std::pair<KivInt, KivInt>>(4, {0, 2}),
       [](const auto& s) { return std::count(s.begin(), s.end(), 1) == 2; },
       &KivCountCollectedMapI::GetTypeInfo},
      {"minimal distance",
       "dvar int x[1..3] in 0..4;\nsubject to { allMinDistance(x, 2); }\n",
       {"x"},
       std::vector<std::pair<KivInt, KivInt>>(3, {0, 4}),
       [](const auto& s) {
         // Compares all pairs, not just neighbours. Three values in 0..4 at least 2 apart can only
         // be 0, 2 and 4, which leaves their six orders.
         for (std::size_t i = 0; i < s.size(); ++i)
           for (std::size_t j = i + 1; j < s.size(); ++j)
             if (std::abs(s[i] - s[j]) < 2) return false;
         return true;
       },
       &KivAllMinDistanceCollectedMapI::GetTypeInfo},
      {"inverse over maps indexed from 1",
       "dvar int f[1..3] in 1..3; dvar int g[1..3] in 1..3;\n"
       "subject to { inverse(f, g); f[1] != 1; }\n",
       {"f", "g"},
       std::vector<std::pair<KivInt, KivInt>>(6, {1, 3}),
       [](const auto& s) {
         // Checks g[f[i]] == i with indexes from 1: s[i] - 1 turns the value of f into an offset
         // in g, and i + 1 is the index in the language. Of the six permutations, f[1] != 1 leaves
         // four.
         for (int i = 0; i < 3; ++i)
           if (s[3 + s[i] - 1] != i + 1) return false;
         return s[0] != 1;
       },
       &KivInverseCollectedMapI::GetTypeInfo},
      {"lexicographic order",
       "dvar int a[1..2] in 0..2; dvar int b[1..2] in 0..2;\nsubject to { lex(a, b); }\n",
       {"a", "b"},
       std::vector<std::pair<KivInt, KivInt>>(4, {0, 2}),
       [](const auto& s) {
         // The vector comparison is itself lexicographic and accepts equality, so (0, 2) comes
         // before (1, 0) and (1, 1) is in order with itself.
         return std::vector<KivInt>{s[0], s[1]} <= std::vector<KivInt>{s[2], s[3]};
       },
       &KivLexCollectedMapI::GetTypeInfo},
      {"packing into bins indexed from 1",
       "int w[1..3] = [2, 3, 1]; dvar int load[1..2] in 0..4; dvar int where[1..3] in 1..2;\n"
       "subject to { pack(load, where, w); }\n",
       {"load", "where"},
       {{0, 4}, {0, 4}, {1, 2}, {1, 2}, {1, 2}},
       [](const auto& s) {
         const KivInt w[] = {2, 3, 1};
         KivInt loads[2] = {0, 0};
         // The bins are numbered from 1, hence the - 1. The weights sum to 6 and a load stops at
         // 4, so where = (1, 1, 2) with loads 5 and 1 is rejected, while (1, 2, 1) gives 3 and 3.
         for (int i = 0; i < 3; ++i) loads[s[2 + i] - 1] += w[i];
         return loads[0] == s[0] && loads[1] == s[1];
       },
       &KivPackCollectedMapI::GetTypeInfo},
      {"element over a collected map",
       "dvar int x[1..3] in 0..2; dvar int k in 1..3;\n"
       "subject to { element(x, k) == 2; allDifferent(x); }\n",
       {"x", "k"},
       {{0, 2}, {0, 2}, {0, 2}, {1, 3}},
       [&](const auto& s) {
         // Only the three items of x have to differ; k may equal one of them. As x is then a
         // permutation of 0..2, k is forced to the position of the 2.
         return distinct({s[0], s[1], s[2]}) && s[s[3] - 1] == 2;
       },
       &KivElementCollectedMapIntExprI::GetTypeInfo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    try {
      extract(std::string("using CP;\n") + c.model);
      // A fatal assertion inside extract leaves that helper but not this test, so it is asked for
      // here before the model is used.
      if (HasFatalFailure()) continue;
      // Right solutions could also come from an equivalent set of simpler constraints. This check
      // asks that the model really holds the collected-map class.
      EXPECT_NE(findBelowMembers(c.type()), nullptr);
      expectSolutions(c.names, enumerate(c.box, c.accept));
    } catch (const KivException& e) {
      ADD_FAILURE() << "raised " << (e.getMessage() ? e.getMessage() : "") << " " << out_.str();
    }
  }
}

// Decision expressions stand for their defining expressions, also as items of a map read at a
// decision-variable index.
TEST_F(QelMapsTest, DecisionExpressionsStandForTheirExpressions) {
  extract(
      "using CP;\n"
      "dvar int x[0..2] in 0..3; dvar int k in 0..2;\n"
      "dexpr int total = x[0] + x[1] + x[2];\n"
      "dexpr int shifted[i in 0..2] = x[i] + 1;\n"
      "subject to { total == 4; shifted[k] == 3; x[2] >= 1; }\n");
  std::vector<std::pair<KivInt, KivInt>> box(3, {0, 3});
  box.push_back({0, 2});
  expectSolutions({"x", "k"}, enumerate(box, [](const std::vector<KivInt>& s) {
                    // The map starts at 0, so the value of k serves directly as a position in s.
                    // One solution is x = (1, 2, 1) with k = 1: the total is 4 and x[1] + 1 is 3.
                    return s[0] + s[1] + s[2] == 4 && s[s[3]] + 1 == 3 && s[2] >= 1;
                  }));
}

// A conditional expression whose condition is data stands for the chosen branch.
TEST_F(QelMapsTest, AConditionalExpressionWithAGroundConditionIsItsChosenBranch) {
  for (int c : {0, 1}) {
    SCOPED_TRACE(c);
    restart();
    // The constraint a + b >= 0 always holds; it names the branch that is not chosen, so that both
    // variables occur in the constraints and their values can be read. With c = 1 the solutions
    // are a = 2 with b free, four in all.
    extract("using CP;\nint c = " + std::to_string(c) +
            ";\ndvar int a in 0..3; dvar int b in 0..3;\n"
            "subject to { (c == 1 ? a : b) == 2; a + b >= 0; }\n");
    expectSolutions({"a", "b"},
                    enumerate({{0, 3}, {0, 3}}, [&](const auto& s) { return (c == 1 ? s[0] : s[1]) == 2; }));
  }
}

// A count whose counted value depends on decision variables fails to extract; the model's walk
// reports the objects that failed.
TEST_F(QelMapsTest, ACountOfAVariableValueIsRefused) {
  // Loading must succeed, so that the exception can be credited to the extraction below.
  ASSERT_TRUE(load("using CP;\ndvar int x[0..3] in 0..2; dvar int v in 0..2;\nsubject to { count(x, v) == 2; }\n"))
      << out_.str();
  EXPECT_THROW(solver().getImpl()->extract(model_->getGeneratedModel()), KivAlgorithm::CannotExtractException);
}

TEST_F(QelMapsTest, QueensByPairsCountTheKnownSolutions) {
  for (int n : {4, 6, 8}) {
    SCOPED_TRACE(n);
    restart();
    extract("using CP;\nint n = " + std::to_string(n) +
            ";\nrange R = 1..n;\ndvar int q[R] in R;\n"
            "subject to { forall(i in R, j in R : i < j) { q[i] != q[j]; q[i] + i != q[j] + j; q[i] - i != q[j] - j; } "
            "}\n");
    // Indexed by n, and read at 4, 6 and 8 alone. The right number of distinct boards, with each
    // board checked below, fixes the whole set without enumerating up to 8^8 assignments.
    const std::size_t expected[] = {0, 0, 0, 0, 2, 0, 4, 0, 92};
    std::set<std::vector<KivInt>> found = solutions({"q"});
    EXPECT_EQ(found.size(), expected[n]);
    for (const std::vector<KivInt>& q : found)
      for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
          EXPECT_NE(q[i], q[j]);
          // The differences restate the diagonals: q[i] - q[j] == j - i means q[i] + i == q[j] +
          // j, and the next line covers the other direction.
          EXPECT_NE(q[i] - q[j], j - i);
          EXPECT_NE(q[i] - q[j], i - j);
        }
  }
}

TEST_F(QelMapsTest, WalkersRefuseEmptyMapsWithTheirTexts) {
  auto* x = static_cast<KivLaQelExtractorI*>(solver().getImpl()->getLaExtractor());
  // Turns the outcome into a text: the message of the usage error, an empty string if it has none,
  // or a marker that equals no expected text when nothing is raised.
  auto message = [](const std::function<void()>& f) -> std::string {
    try {
      f();
    } catch (const KivWrongUsage& e) {
      return e.getMessage() ? e.getMessage() : "";
    }
    return "<nothing raised>";
  };
  EXPECT_EQ(message([&] { KivLaQelMaps::extractCollectedMapItems(*x, nullptr, nullptr); }),
            "ASSERT FAILED: Using empty KivNumCollectedMap handle");
  EXPECT_EQ(message([&] { KivLaQelMaps::extractCollectedMapIntValues(*x, nullptr, nullptr); }),
            "ASSERT FAILED: Using empty KivNumCollectedMap handle");
  // The array draws on the extractor's allocator and is released by hand at the end of the test.
  ZovLaPtrArray items(&x->getAllocator());
  EXPECT_EQ(message([&] { KivLaQelMaps::collectExtractableItems(*x, items, nullptr, nullptr); }),
            "ASSERT FAILED: Using empty KivExtractableCollectedMap handle");
  items.release();
}
