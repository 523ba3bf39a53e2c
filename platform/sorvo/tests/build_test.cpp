// Building, changing and reading back a problem; the change cache.
#include "sorvo_fixture.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

TEST_F(SorvoTest, ColumnsRowsAndCoefficientsReadBack) {
  const char* colNames[] = {"x", "y", nullptr};
  double obj[] = {1, 2, 3}, lb[] = {0, -1, -1e30}, ub[] = {10, 1e25, 5};
  char types[] = {'C', 'I', 'B'};
  ASSERT_EQ(SVOLnewcols(env, lp, 3, obj, lb, ub, types, colNames), 0);
  EXPECT_EQ(SVOLgetprobtype(env, lp), SVO_PROB_MILP);  // integer columns make it mixed-integer
  double rhs[] = {4, 2, 1};
  char sense[] = {'L', 'G', 'E'};
  ASSERT_EQ(SVOLnewrows(env, lp, 3, rhs, sense, nullptr, nullptr), 0);
  int r[] = {0, 0, 1, 2, 2};
  int c[] = {0, 1, 1, 0, 2};
  double v[] = {1, 2, 3, 4, 5};
  ASSERT_EQ(SVOLchgcoeflist(env, lp, 5, r, c, v), 0);

  EXPECT_EQ(SVOLgetnumcols(env, lp), 3);
  EXPECT_EQ(SVOLgetnumrows(env, lp), 3);
  EXPECT_EQ(SVOLgetnumnz(env, lp), 5);
  EXPECT_EQ(SVOLgetnumint(env, lp), 1);
  EXPECT_EQ(SVOLgetnumbin(env, lp), 1);
  double got[3];
  ASSERT_EQ(SVOLgetlb(env, lp, got, 0, 2), 0);
  EXPECT_EQ(got[2], -kInf);  // bounds beyond the infinity are infinite
  ASSERT_EQ(SVOLgetub(env, lp, got, 0, 2), 0);
  EXPECT_EQ(got[1], kInf);
  char t[3];
  ASSERT_EQ(SVOLgetctype(env, lp, t, 0, 2), 0);
  EXPECT_EQ(std::string(t, 3), "CIB");
  double coef = 0;
  ASSERT_EQ(SVOLgetcoef(env, lp, 2, 0, &coef), 0);
  EXPECT_EQ(coef, 4);
  ASSERT_EQ(SVOLgetcoef(env, lp, 1, 0, &coef), 0);
  EXPECT_EQ(coef, 0);

  // Row-wise read back, first asking for the size.
  SVOSIZE nz = -1, surplus = 0, beg[3];
  EXPECT_EQ(SVOLgetrows(env, lp, &nz, beg, nullptr, nullptr, 0, &surplus, 0, 2), SVOERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(surplus, -5);
  int ind[5];
  double val[5];
  ASSERT_EQ(SVOLgetrows(env, lp, &nz, beg, ind, val, 5, &surplus, 0, 2), 0);
  EXPECT_EQ(nz, 5);
  EXPECT_EQ(surplus, 0);
  EXPECT_EQ(beg[1], 2);
  EXPECT_EQ(ind[2], 1);
  EXPECT_EQ(val[4], 5);

  // Names: given ones, generated ones for unnamed entries, lookup.
  char* names[3];
  char store[64];
  int nsurplus = 0;
  ASSERT_EQ(SVOLgetcolname(env, lp, names, store, sizeof(store), &nsurplus, 0, 2), 0);
  EXPECT_STREQ(names[0], "x");
  EXPECT_STREQ(names[2], "x3");
  EXPECT_EQ(SVOLgetcolname(env, lp, names, store, 2, &nsurplus, 0, 2), SVOERR_NEGATIVE_SURPLUS);
  EXPECT_LT(nsurplus, 0);
  int index = -1;
  EXPECT_EQ(SVOLgetcolindex(env, lp, "y", &index), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(SVOLgetcolindex(env, lp, "nope", &index), SVOERR_NAME_NOT_FOUND);
  const char* rowName[] = {"capacity"};
  int row = 0;
  ASSERT_EQ(SVOLchgrowname(env, lp, 1, &row, rowName), 0);
  ASSERT_EQ(SVOLgetrowname(env, lp, names, store, sizeof(store), &nsurplus, 0, 1), 0);
  EXPECT_STREQ(names[0], "capacity");
  EXPECT_STREQ(names[1], "c2");
  ASSERT_EQ(SVOLchgname(env, lp, 'c', 2, "z"), 0);
  EXPECT_EQ(SVOLgetcolindex(env, lp, "z", &index), 0);
  EXPECT_EQ(index, 2);
}

TEST_F(SorvoTest, RangesIncludingNegativeOnesKeepTheirValuesAndBounds) {
  addCols({1}, {-100}, {100});
  double rhs[] = {5, 5, 3};
  char sense[] = {'R', 'R', 'R'};
  double rng[] = {-105, 95, 0};
  ASSERT_EQ(SVOLnewrows(env, lp, 3, rhs, sense, rng, nullptr), 0);
  double got[3];
  ASSERT_EQ(SVOLgetrngval(env, lp, got, 0, 2), 0);
  EXPECT_EQ(got[0], -105);
  EXPECT_EQ(got[1], 95);
  double range = 0;
  ASSERT_EQ(SVOLgetcoef(env, lp, 0, -2, &range), 0);
  EXPECT_EQ(range, -105);
  // The row x in [-100, 5] (negative range) with objective min x gives x = -100;
  // max x gives 5.
  ASSERT_EQ(SVOLdelrows(env, lp, 1, 2), 0);
  int r0 = 0, c0 = 0;
  double one = 1;
  ASSERT_EQ(SVOLchgcoeflist(env, lp, 1, &r0, &c0, &one), 0);
  ASSERT_EQ(SVOLlpopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_STAT_OPTIMAL);
  EXPECT_NEAR(objval(), -100, 1e-9);
  ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
  ASSERT_EQ(SVOLlpopt(env, lp), 0);
  EXPECT_NEAR(objval(), 5, 1e-9);
  double slack = 0;
  ASSERT_EQ(SVOLgetslack(env, lp, &slack, 0, 0), 0);
  EXPECT_NEAR(slack, 0, 1e-9);  // rhs - a x
}

TEST_F(SorvoTest, InvalidInputIsRefusedWithoutChanges) {
  addCols({1, 1}, {0, 0}, {1, 1});
  addRow({0, 1}, {1, 1}, 'L', 1);
  char badType = 'X';
  int j = 0;
  EXPECT_EQ(SVOLchgctype(env, lp, 1, &j, &badType), SVOERR_BAD_CTYPE);
  char badSense = 'Q';
  double rhs = 0;
  EXPECT_EQ(SVOLnewrows(env, lp, 1, &rhs, &badSense, nullptr, nullptr), SVOERR_BAD_SENSE);
  EXPECT_EQ(SVOLgetnumrows(env, lp), 1);
  int badRow[] = {0, 5};
  int cols[] = {0, 1};
  double vals[] = {3, 4};
  EXPECT_EQ(SVOLchgcoeflist(env, lp, 2, badRow, cols, vals), SVOERR_ROW_INDEX_RANGE);
  double coef;
  ASSERT_EQ(SVOLgetcoef(env, lp, 0, 0, &coef), 0);
  EXPECT_EQ(coef, 1);  // nothing of the refused list was applied
  int idx[] = {0, 7};
  char lu[] = {'L', 'L'};
  double bd[] = {2, 2};
  EXPECT_EQ(SVOchgbds(env, lp, 2, idx, lu, bd), SVOERR_COL_INDEX_RANGE);
  char badLu = 'Z';
  EXPECT_EQ(SVOchgbds(env, lp, 1, idx, &badLu, bd), SVOERR_BAD_LUB);
  double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(SVOchgobj(env, lp, 1, idx, &nan), SVOERR_NAN);
  // With the data check off the value is taken.
  ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_DATACHECK, 0), 0);
  EXPECT_EQ(SVOchgobj(env, lp, 1, idx, &nan), 0);
  EXPECT_EQ(SVOLchgprobtype(env, lp, 42), SVOERR_BAD_ARGUMENT);
  EXPECT_EQ(SVOLchgprobtype(env, lp, SVO_PROB_FIXEDMILP), SVOERR_NOT_SUPPORTED);
  EXPECT_EQ(SVOLgetlb(env, lp, &coef, 1, 2), SVOERR_COL_INDEX_RANGE);
}

TEST_F(SorvoTest, BoundsSensesRhsAndObjectiveChange) {
  addCols({1, 1}, {0, 0}, {kInf, kInf});
  addRow({0, 1}, {1, 1}, 'L', 4);
  int idx[] = {0, 1, 1};
  char lu[] = {'B', 'L', 'U'};
  double bd[] = {2, 1, 3};
  ASSERT_EQ(SVOchgbds(env, lp, 3, idx, lu, bd), 0);
  double lb[2], ub[2];
  ASSERT_EQ(SVOLgetlb(env, lp, lb, 0, 1), 0);
  ASSERT_EQ(SVOLgetub(env, lp, ub, 0, 1), 0);
  EXPECT_EQ(lb[0], 2);
  EXPECT_EQ(ub[0], 2);
  EXPECT_EQ(lb[1], 1);
  EXPECT_EQ(ub[1], 3);
  int row = 0;
  char g = 'G';
  double rhs = 3.5;
  ASSERT_EQ(SVOchgsense(env, lp, 1, &row, &g), 0);
  ASSERT_EQ(SVOchgrhs(env, lp, 1, &row, &rhs), 0);
  char s;
  ASSERT_EQ(SVOLgetsense(env, lp, &s, 0, 0), 0);
  EXPECT_EQ(s, 'G');
  ASSERT_EQ(SVOLchgcoef(env, lp, 0, -1, 5.0), 0);  // column -1: the right-hand side
  ASSERT_EQ(SVOLgetrhs(env, lp, &rhs, 0, 0), 0);
  EXPECT_EQ(rhs, 5.0);
  ASSERT_EQ(SVOLchgcoef(env, lp, -1, 1, 7.0), 0);  // row -1: the objective
  double obj[2];
  ASSERT_EQ(SVOLgetobj(env, lp, obj, 0, 1), 0);
  EXPECT_EQ(obj[1], 7.0);
  ASSERT_EQ(SVOLchgobjoffset(env, lp, 2.5), 0);
  double off = 0;
  ASSERT_EQ(SVOLgetobjoffset(env, lp, &off), 0);
  EXPECT_EQ(off, 2.5);
  ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
  EXPECT_EQ(SVOLgetobjsen(env, lp), SVO_MAX);
  // A zero coefficient removes the entry.
  ASSERT_EQ(SVOLchgcoef(env, lp, 0, 0, 0.0), 0);
  EXPECT_EQ(SVOLgetnumnz(env, lp), 1);
  ASSERT_EQ(SVOLcopyobjname(env, lp, "cost"), 0);
  char buf[16];
  int surplus;
  ASSERT_EQ(SVOLgetobjname(env, lp, buf, sizeof(buf), &surplus), 0);
  EXPECT_STREQ(buf, "cost");
  ASSERT_EQ(SVOLchgprobname(env, lp, "renamed"), 0);
  ASSERT_EQ(SVOLgetprobname(env, lp, buf, sizeof(buf), &surplus), 0);
  EXPECT_STREQ(buf, "renamed");
  EXPECT_EQ(SVOLgetprobname(env, lp, buf, 3, &surplus), SVOERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(surplus, -5);
}

TEST_F(SorvoTest, DeletionsRenumberRowsColumnsAndTheirCoefficients) {
  addCols({1, 2, 3, 4}, {0, 0, 0, 0}, {1, 1, 1, 1}, "CICI");
  for (int i = 0; i < 4; ++i) addRow({0, 1, 2, 3}, {1.0 + i, 2.0 + i, 3.0 + i, 4.0 + i}, 'L', i);
  // Delete rows 1 and 2 by range, then columns 0 and 2 by set.
  ASSERT_EQ(SVOLdelrows(env, lp, 1, 2), 0);
  EXPECT_EQ(SVOLgetnumrows(env, lp), 2);
  double rhs[2];
  ASSERT_EQ(SVOLgetrhs(env, lp, rhs, 0, 1), 0);
  EXPECT_EQ(rhs[1], 3);
  int flags[] = {1, 0, 1, 0};
  ASSERT_EQ(SVOLdelsetcols(env, lp, flags), 0);
  EXPECT_EQ(flags[0], -1);
  EXPECT_EQ(flags[1], 0);
  EXPECT_EQ(flags[3], 1);
  EXPECT_EQ(SVOLgetnumcols(env, lp), 2);
  char t[2];
  ASSERT_EQ(SVOLgetctype(env, lp, t, 0, 1), 0);
  EXPECT_EQ(t[0], 'I');
  EXPECT_EQ(t[1], 'I');
  double coef;
  ASSERT_EQ(SVOLgetcoef(env, lp, 1, 1, &coef), 0);
  EXPECT_EQ(coef, 7.0);  // old row 3, old column 3
  int rowFlags[] = {0, 1};
  ASSERT_EQ(SVOLdelsetrows(env, lp, rowFlags), 0);
  EXPECT_EQ(SVOLgetnumrows(env, lp), 1);
  EXPECT_EQ(SVOLgetnumnz(env, lp), 2);
  EXPECT_EQ(SVOLdelcols(env, lp, 1, 5), SVOERR_COL_INDEX_RANGE);
  EXPECT_EQ(SVOLdelcols(env, lp, 0, -1), 0);  // empty range
}

TEST_F(SorvoTest, ProblemTypesFollowTheContent) {
  addCols({1, 1}, {0, 0}, {1, 1});
  EXPECT_EQ(SVOLgetprobtype(env, lp), SVO_PROB_LP);
  ASSERT_EQ(SVOchgqpcoef(env, lp, 0, 0, 1.0), 0);
  EXPECT_EQ(SVOLgetprobtype(env, lp), SVO_PROB_QP);
  EXPECT_EQ(SVOLgetnumquad(env, lp), 1);
  char types[] = {'I', 'C'};
  ASSERT_EQ(SVOLcopyctype(env, lp, types), 0);
  EXPECT_EQ(SVOLgetprobtype(env, lp), SVO_PROB_MIQP);
  ASSERT_EQ(SVOLchgprobtype(env, lp, SVO_PROB_QP), 0);
  // Types are kept while the problem is solved continuously.
  EXPECT_EQ(SVOLgetnumint(env, lp), 1);
  ASSERT_EQ(SVOchgqpcoef(env, lp, 0, 0, 0.0), 0);
  EXPECT_EQ(SVOLgetnumquad(env, lp), 0);
  ASSERT_EQ(SVOLchgprobtype(env, lp, SVO_PROB_LP), 0);
  EXPECT_EQ(SVOLgetprobtype(env, lp), SVO_PROB_LP);
}

TEST_F(SorvoTest, QuadraticObjectiveIsSymmetric) {
  addCols({0, 0}, {0, 0}, {1, 1});
  SVOSIZE beg[] = {0, 2};
  int cnt[] = {2, 2};
  int ind[] = {0, 1, 0, 1};
  double val[] = {2, 1, 1, 4};
  ASSERT_EQ(SVOLcopyquad(env, lp, beg, cnt, ind, val), 0);
  double asym[] = {2, 1, 3, 4};
  EXPECT_EQ(SVOLcopyquad(env, lp, beg, cnt, ind, asym), SVOERR_Q_NOT_SYMMETRIC);
  ASSERT_EQ(SVOchgqpcoef(env, lp, 0, 1, 5.0), 0);
  SVOSIZE nz, surplus, qbeg[2];
  int qind[4];
  double qval[4];
  ASSERT_EQ(SVOLgetquad(env, lp, &nz, qbeg, qind, qval, 4, &surplus, 0, 1), 0);
  EXPECT_EQ(nz, 4);
  EXPECT_EQ(qval[1], 5.0);  // column 0, row 1
  EXPECT_EQ(qval[2], 5.0);  // column 1, row 0
}

TEST_F(SorvoTest, ChangesDiscardTheSolution) {
  addCols({1}, {1}, {2});
  ASSERT_EQ(SVOLlpopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_STAT_OPTIMAL);
  int j = 0;
  char l = 'L';
  double b = 1.5;
  ASSERT_EQ(SVOchgbds(env, lp, 1, &j, &l, &b), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), 0);
  double v;
  EXPECT_EQ(SVOLgetx(env, lp, &v, 0, 0), SVOERR_NO_SOLUTION);
  // A change that changes nothing keeps it.
  ASSERT_EQ(SVOLlpopt(env, lp), 0);
  ASSERT_EQ(SVOLchgprobtype(env, lp, SVO_PROB_LP), 0);
  ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MIN), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_STAT_OPTIMAL);
  EXPECT_NEAR(objval(), 1.5, 1e-9);
}

TEST_F(SorvoTest, OwnCacheEntriesArePartOfTheProblem) {
  SVOcache* cache = SVOEgetCache(lp);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(SVOEgetCache(nullptr), nullptr);
  // A full cache is grown by the library's cache calls.
  double obj = 1, lb = 0, ub = 4;
  const char* name = "first";
  ASSERT_EQ(SVOLEcacheNewCols(env, lp, 1, &obj, &lb, &ub, nullptr, &name), 0);
  ASSERT_GT(cache->colspace, cache->colcnt);
  // Appending directly while there is room.
  int at = cache->colcnt;
  cache->colobj[at] = 2;
  cache->collb[at] = 0;
  cache->colub[at] = 3;
  cache->colcnt = at + 1;
  ASSERT_EQ(SVOEcacheAppendColName(env, cache, nullptr), 0);  // keeps names aligned
  double rhs = 5, rng = 0;
  char sense = 'L';
  ASSERT_EQ(SVOLEcacheNewRows(env, lp, 1, &rhs, &sense, &rng, nullptr), 0);
  int rows[] = {0, 0, 0};
  int cols[] = {0, 1, 0};
  double vals[] = {9, 1, 1};  // the later coefficient for (0, 0) replaces the earlier one
  ASSERT_EQ(SVOLEcacheNewNZsByNZ(env, lp, 3, rows, cols, vals), 0);
  EXPECT_EQ(cache->knowncols, 0);
  EXPECT_EQ(cache->colcnt, 2);
  // Any library call adds them.
  EXPECT_EQ(SVOLgetnumcols(env, lp), 2);
  EXPECT_EQ(cache->colcnt, 0);
  EXPECT_EQ(cache->knowncols, 2);
  EXPECT_EQ(cache->knownrows, 1);
  EXPECT_NE(cache->clean, 0);
  double coef;
  ASSERT_EQ(SVOLgetcoef(env, lp, 0, 0, &coef), 0);
  EXPECT_EQ(coef, 1);
  char* names[2];
  char store[32];
  int surplus;
  ASSERT_EQ(SVOLgetcolname(env, lp, names, store, sizeof(store), &surplus, 0, 1), 0);
  EXPECT_STREQ(names[0], "first");
  EXPECT_STREQ(names[1], "x2");
  ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
  ASSERT_EQ(SVOLlpopt(env, lp), 0);
  EXPECT_NEAR(objval(), 1 * 2 + 2 * 3, 1e-9);  // x0 + x1 <= 5, x0 <= 4, x1 <= 3
  // Pending entries with a bad index are refused and dropped.
  int badRow = 7, col = 0;
  double v = 1;
  ASSERT_EQ(SVOLEcacheNewNZsByNZ(env, lp, 1, &badRow, &col, &v), 0);
  EXPECT_EQ(SVOLgetnumnz(env, lp), 0);  // refused: the call fails and answers 0
  EXPECT_EQ(SVOLgetnumnz(env, lp), 2);
}

// Pending entries with a fault among many (or two faults, the first in the order columns, rows,
// coefficients being the one reported): the flush refuses the whole batch with the fault's code,
// wherever the fault lies, and the problem keeps what it had. The data check decides whether a value
// that is not a number is a fault. The codes are worked out by hand.
TEST_F(SorvoTest, PendingEntriesWithAFaultAreRefusedWithTheFirstFaultsCode) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The problem holds 5 columns and 3 rows; 50 columns, 20 rows and 300 coefficients are pending.
  constexpr int Cols = 50, Rows = 20, Coefs = 300, TotalCols = 55, TotalRows = 23;
  struct Case {
    const char* label;
    bool dataCheck;
    std::function<void(SVOcache&)> spoil;
    int code;
  };
  const Case cases[] = {
      {"no fault", true, [](SVOcache&) {}, 0},
      {"a column type", true, [](SVOcache& c) { c.colctype[30] = 'X'; }, SVOERR_BAD_CTYPE},
      {"the last column's type", false, [](SVOcache& c) { c.colctype[Cols - 1] = 0; }, SVOERR_BAD_CTYPE},
      {"a lower bound not a number", true, [&](SVOcache& c) { c.collb[10] = nan; }, SVOERR_NAN},
      {"a lower bound not a number, unchecked", false, [&](SVOcache& c) { c.collb[10] = nan; }, 0},
      {"a cost not a number", true, [&](SVOcache& c) { c.colobj[0] = nan; }, SVOERR_NAN},
      {"an upper bound not a number", true, [&](SVOcache& c) { c.colub[Cols - 1] = nan; }, SVOERR_NAN},
      {"a row sense", true, [](SVOcache& c) { c.rowsense[5] = 'Q'; }, SVOERR_BAD_SENSE},
      {"a right-hand side not a number", true, [&](SVOcache& c) { c.rowrhs[7] = nan; }, SVOERR_NAN},
      {"a range not a number", true, [&](SVOcache& c) { c.rowrng[Rows - 1] = nan; }, SVOERR_NAN},
      {"a range not a number, unchecked", false, [&](SVOcache& c) { c.rowrng[Rows - 1] = nan; }, 0},
      {"a negative row", true, [](SVOcache& c) { c.nzrow[200] = -1; }, SVOERR_ROW_INDEX_RANGE},
      {"a row one past the last", true, [](SVOcache& c) { c.nzrow[Coefs - 1] = TotalRows; }, SVOERR_ROW_INDEX_RANGE},
      {"a column one past the last", true, [](SVOcache& c) { c.nzcol[0] = TotalCols; }, SVOERR_COL_INDEX_RANGE},
      {"a negative column", true, [](SVOcache& c) { c.nzcol[150] = -5; }, SVOERR_COL_INDEX_RANGE},
      {"a huge column", true, [](SVOcache& c) { c.nzcol[151] = 2147483647; }, SVOERR_COL_INDEX_RANGE},
      {"a coefficient not a number", true, [&](SVOcache& c) { c.nzval[100] = nan; }, SVOERR_NAN},
      {"a coefficient not a number, unchecked", false, [&](SVOcache& c) { c.nzval[100] = nan; }, 0},
      {"a column before a row in the coefficients", true,
       [](SVOcache& c) {
         c.nzcol[50] = TotalCols + 3;
         c.nzrow[60] = -2;
       },
       SVOERR_COL_INDEX_RANGE},
      {"a row before a column in the coefficients", true,
       [](SVOcache& c) {
         c.nzcol[61] = TotalCols + 3;
         c.nzrow[60] = -2;
       },
       SVOERR_ROW_INDEX_RANGE},
      {"a row and a column of the same coefficient", true,
       [](SVOcache& c) {
         c.nzcol[70] = -1;
         c.nzrow[70] = TotalRows;
       },
       SVOERR_ROW_INDEX_RANGE},
      {"a coefficient's row and a later column type", true,
       [](SVOcache& c) {
         c.nzrow[3] = TotalRows + 9;
         c.colctype[Cols - 1] = 'Z';
       },
       SVOERR_BAD_CTYPE},
      {"a coefficient's column and a later sense", true,
       [](SVOcache& c) {
         c.nzcol[0] = -1;
         c.rowsense[Rows - 1] = 0;
       },
       SVOERR_BAD_SENSE},
      {"a type and a value not a number in the same column", true,
       [&](SVOcache& c) {
         c.colctype[4] = 'X';
         c.colub[4] = nan;
       },
       SVOERR_NAN},
      {"a value not a number before a type", true,
       [&](SVOcache& c) {
         c.colobj[3] = nan;
         c.colctype[4] = 'X';
       },
       SVOERR_NAN},
      {"a sense and a right-hand side not a number in the same row", true,
       [&](SVOcache& c) {
         c.rowsense[2] = 'Q';
         c.rowrhs[2] = nan;
       },
       SVOERR_NAN},
  };
  // The coefficients scattered, or row by row with rising columns (the order a take-over looks for).
  for (bool rowByRow : {false, true})
    for (const Case& test : cases) {
      SCOPED_TRACE(std::string(test.label) + (rowByRow ? ", row by row" : ", scattered"));
      int status = 0;
      SVOPROB p = SVOLcreateprob(env, &status, "pending");
      ASSERT_EQ(status, 0);
      ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_DATACHECK, test.dataCheck ? 1 : 0), 0);
      std::vector<double> zeros(5, 0.0), tens(5, 10.0), rhs(3, 1.0);
      std::vector<char> senses(3, 'L');
      ASSERT_EQ(SVOLnewcols(env, p, 5, zeros.data(), zeros.data(), tens.data(), nullptr, nullptr), 0);
      ASSERT_EQ(SVOLnewrows(env, p, 3, rhs.data(), senses.data(), nullptr, nullptr), 0);
      std::vector<double> obj(Cols), lb(Cols, 0.0), ub(Cols, 4.0), rowRhs(Rows, 2.0), rng(Rows, 0.0), vals(Coefs);
      std::vector<char> types(Cols), rowSenses(Rows);
      for (int j = 0; j < Cols; ++j) {
        obj[static_cast<size_t>(j)] = 1.0 + j;
        types[static_cast<size_t>(j)] = "CIB"[j % 3];
      }
      for (int i = 0; i < Rows; ++i) rowSenses[static_cast<size_t>(i)] = "LGER"[i % 4];
      // Distinct positions: the pairs (k mod 23, 7k mod 55) differ for k < 23 * 55; row k / 14 holds
      // columns 3 (k mod 14) + row mod 3, rising.
      std::vector<int> nzRows(Coefs), nzCols(Coefs);
      for (int k = 0; k < Coefs; ++k) {
        const int row = rowByRow ? k / 14 : k % TotalRows;
        nzRows[static_cast<size_t>(k)] = row;
        nzCols[static_cast<size_t>(k)] = rowByRow ? 3 * (k % 14) + row % 3 : 7 * k % TotalCols;
        vals[static_cast<size_t>(k)] = 1.0 + k;
      }
      ASSERT_EQ(SVOLEcacheNewCols(env, p, Cols, obj.data(), lb.data(), ub.data(), types.data(), nullptr), 0);
      ASSERT_EQ(SVOLEcacheNewRows(env, p, Rows, rowRhs.data(), rowSenses.data(), rng.data(), nullptr), 0);
      ASSERT_EQ(SVOLEcacheNewNZsByNZ(env, p, Coefs, nzRows.data(), nzCols.data(), vals.data()), 0);
      SVOcache* cache = SVOEgetCache(p);
      ASSERT_NE(cache, nullptr);
      ASSERT_EQ(cache->colcnt, Cols);
      ASSERT_NE(cache->colctype, nullptr);
      test.spoil(*cache);
      EXPECT_EQ(SVOLchgprobname(env, p, "flushed"), test.code);
      const bool taken = test.code == 0;
      EXPECT_EQ(SVOLgetnumcols(env, p), taken ? TotalCols : 5);
      EXPECT_EQ(SVOLgetnumrows(env, p), taken ? TotalRows : 3);
      EXPECT_EQ(SVOLgetnumnz(env, p), taken ? Coefs : 0);
      EXPECT_EQ(cache->colcnt + cache->rowcnt, 0);
      EXPECT_EQ(cache->nzcnt, 0);
      ASSERT_EQ(SVOLfreeprob(env, &p), 0);
    }
  errors.clear();
}

TEST_F(SorvoTest, FreeStandingCacheHoldsPendingEntriesAndNames) {
  SVOcache* cache = nullptr;
  ASSERT_EQ(SVOEcacheCreate(env, &cache, 0, 0), 0);
  ASSERT_NE(cache, nullptr);
  EXPECT_GT(cache->colspace, 0);
  for (int k = 0; k < 3; ++k) {
    if (cache->colcnt == cache->colspace) {
      ASSERT_EQ(_0a138d1bb7d2c77442ee84c5c5440867(env, cache, 1, 0.0), 0);
    }
    cache->colobj[cache->colcnt] = k;
    cache->collb[cache->colcnt] = 0;
    cache->colub[cache->colcnt] = 1;
    ++cache->colcnt;
  }
  // Naming the second pending column creates the name buffer.
  cache->knowncols = 10;
  int index = 11;
  const char* name = "b";
  ASSERT_EQ(_bbdad37d2917b48900206a0a422287b9(env, nullptr, cache, 13, 0, 1, &index, &name), 0);
  int known = 9;
  EXPECT_EQ(_bbdad37d2917b48900206a0a422287b9(env, nullptr, cache, 13, 0, 1, &known, &name), SVOERR_INDEX_RANGE);
  char** names = _66fbbe10bec8b20f04f5655550e72c8a(cache->colnames);
  ASSERT_NE(names, nullptr);
  EXPECT_STREQ(names[0], "");
  EXPECT_STREQ(names[1], "b");
  ASSERT_EQ(SVOLnewcols(env, lp, cache->colcnt, cache->colobj, cache->collb, cache->colub, cache->colctype, names), 0);
  ASSERT_EQ(_b1a2c50b8fcad580d088621f487d1e16(env, cache), 0);
  EXPECT_EQ(cache->colcnt, 0);
  EXPECT_EQ(cache->colnames->cnt, 0);
  EXPECT_EQ(SVOLgetnumcols(env, lp), 3);
  ASSERT_EQ(_86dafc818082a9f139259e37a18d6665(env, &cache), 0);
  EXPECT_EQ(cache, nullptr);
  EXPECT_EQ(SVOEcacheFree(env, &cache), 0);
}

TEST_F(SorvoTest, CopyLpReplacesTheContent) {
  addCols({5}, {0}, {1});
  double obj[] = {1, 1}, rhs[] = {2}, lb[] = {0, 0}, ub[] = {3, 3};
  char sense[] = {'G'};
  SVOSIZE beg[] = {0, 1};
  int cnt[] = {1, 1};
  int ind[] = {0, 0};
  double val[] = {1, 1};
  ASSERT_EQ(SVOLcopylp(env, lp, 2, 1, SVO_MIN, obj, rhs, sense, beg, cnt, ind, val, lb, ub, nullptr), 0);
  EXPECT_EQ(SVOLgetnumcols(env, lp), 2);
  ASSERT_EQ(SVOLlpopt(env, lp), 0);
  EXPECT_NEAR(objval(), 2, 1e-9);
}

TEST_F(SorvoTest, SpecialOrderedSetsAndOrdersReadBack) {
  addCols({1, 1, 1}, {0, 0, 0}, {1, 1, 1});
  char type = '1';
  SVOSIZE beg = 0;
  int ind[] = {0, 1, 2};
  double wt[] = {1, 2, 3};
  const char* name = "s";
  ASSERT_EQ(SVOLaddsos(env, lp, 1, 3, &type, &beg, ind, wt, &name), 0);
  EXPECT_EQ(SVOLgetnumsos(env, lp), 1);
  EXPECT_EQ(SVOLgetprobtype(env, lp), SVO_PROB_MILP);
  char bad = '3';
  EXPECT_EQ(SVOLaddsos(env, lp, 1, 3, &bad, &beg, ind, wt, &name), SVOERR_BAD_SOS_TYPE);
  SVOSIZE nz, surplus, b;
  int gotInd[3];
  double gotWt[3];
  char gotType;
  ASSERT_EQ(SVOLgetsos(env, lp, &nz, &gotType, &b, gotInd, gotWt, 3, &surplus, 0, 0), 0);
  EXPECT_EQ(nz, 3);
  EXPECT_EQ(gotType, '1');
  EXPECT_EQ(gotWt[2], 3);
  int pri[] = {5, 0, 1};
  int dir[] = {1, 0, -1};
  ASSERT_EQ(SVOLcopyorder(env, lp, 3, ind, pri, dir), 0);
  int count = 0, oind[3], opri[3], odir[3], osurplus;
  ASSERT_EQ(SVOLgetorder(env, lp, &count, oind, opri, odir, 3, &osurplus), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(oind[1], 2);
  EXPECT_EQ(odir[1], -1);
  ASSERT_EQ(SVOLdelcols(env, lp, 1, 1), 0);  // the set loses its member
  ASSERT_EQ(SVOLgetsos(env, lp, &nz, &gotType, &b, gotInd, gotWt, 3, &surplus, 0, 0), 0);
  EXPECT_EQ(nz, 2);
  EXPECT_EQ(gotInd[1], 1);
  ASSERT_EQ(SVOLdelsos(env, lp, 0, 0), 0);
  EXPECT_EQ(SVOLgetnumsos(env, lp), 0);
}

TEST_F(SorvoTest, QuadraticConstraintsAnswerNotSupported) {
  addCols({1, 1}, {0, 0}, {1, 1});
  int ind[] = {0, 1};
  double val[] = {1, 1};
  EXPECT_EQ(SVOLaddqconstr(env, lp, 2, 0, 1, 'L', ind, val, nullptr, nullptr, nullptr, "q"), SVOERR_NOT_SUPPORTED);
  EXPECT_EQ(SVOLgetnumqconstrs(env, lp), 0);
  EXPECT_EQ(SVOLgetnumusercuts(env, lp), 0);
  EXPECT_EQ(SVOLgetnumlazyconstraints(env, lp), 0);
  EXPECT_EQ(SVOLdelqconstrs(env, lp, 0, 0), SVOERR_INDEX_RANGE);
  EXPECT_EQ(SVOEdelgconstrs(env, lp, 6, 0, 0), SVOERR_INDEX_RANGE);
}
