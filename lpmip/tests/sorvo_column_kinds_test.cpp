// Columns of every kind of variable as the problem holds them: float, integer and 0-1 columns with
// finite, infinite, clamped and fixed bounds, named and unnamed, in a mix where every kind follows
// every other; more of them added after a solve, then columns and rows removed. After each step the
// bounds, types and names read back from the library are the ones worked out by hand, and the
// optimum is cbc's on the same problem written by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "cbc_reference.h"
#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "lpmip_test_support.h"
#include "sorvo/sorvo.h"

namespace {

constexpr double Inf = SVO_INFBOUND;

// A kind of variable, and the column the problem should hold for it.
struct SorvoColumnKindsKind {
  const char* label;
  KivInt type;
  KivNum lb, ub;
  bool named;
  char ctype;
  double columnLb, columnUb;
};

const SorvoColumnKindsKind kinds[] = {
    {"float", KivVarTypeFloat, 0.0, 10.0, false, 'C', 0.0, 10.0},
    {"free float, named", KivVarTypeFloat, -KivInfinity, KivInfinity, true, 'C', -Inf, Inf},
    {"fixed float", KivVarTypeFloat, 3.0, 3.0, false, 'C', 3.0, 3.0},
    {"integer, named", KivVarTypeInt, -2.0, 7.0, true, 'I', -2.0, 7.0},
    {"integer without bounds", KivVarTypeInt, -static_cast<KivNum>(KivIntMax), static_cast<KivNum>(KivIntMax), false,
     'I', -Inf, Inf},
    {"0-1", KivVarTypeBool, 0.0, 1.0, false, 'B', 0.0, 1.0},
    {"fixed integer, named", KivVarTypeInt, 2.0, 2.0, true, 'I', 2.0, 2.0},
    {"float beyond the library's infinity", KivVarTypeFloat, -5.0, 1e30, false, 'C', -5.0, Inf},
    {"0-1, named", KivVarTypeBool, 0.0, 1.0, true, 'B', 0.0, 1.0},
};
constexpr int ColumnKindCount = static_cast<int>(sizeof kinds / sizeof kinds[0]);

class SorvoColumnKindsTest : public SorvoEnvTest {
protected:
  struct Column {
    KivNumVar var;
    const SorvoColumnKindsKind* kind;
    std::string name;
    double cost;
    int row = -1;  // the index of its own row in `rows`
    bool removed = false;
  };
  struct Row {
    KivRange range;
    std::vector<size_t> columns;
    double lb, ub;
    bool removed = false;
  };

  // A new column of kind k, its own row -4 <= x <= 9 and a cost, in the model.
  void addColumn(int k) {
    const SorvoColumnKindsKind& kind = kinds[k];
    const size_t j = columns.size();
    const std::string name = kind.named ? "v" + std::to_string(j) : std::string();
    Column column{KivNumVar(env_, kind.lb, kind.ub, kind.type, kind.named ? name.c_str() : nullptr), &kind, name,
                  (j % 2 == 0 ? 1.0 : -1.0) * static_cast<double>(1 + j % 3)};
    columns.push_back(column);
    KivRange own = -4.0 <= columns[j].var <= 9.0;
    rows.push_back(Row{own, {j}, -4.0, 9.0});
    columns[j].row = static_cast<int>(rows.size() - 1);
    model.add(own);
  }
  // One row over every column present: their sum at most `ub`.
  void addSumRow(double ub) {
    KivNumExprArray terms(env_, 0);
    Row row{KivRange(), {}, -Inf, ub};
    for (size_t j = 0; j < columns.size(); ++j) {
      if (columns[j].removed) continue;
      terms.add(columns[j].var);
      row.columns.push_back(j);
    }
    row.range = KivSum(terms) <= ub;
    model.add(row.range);
    rows.push_back(row);
  }
  // The objective over the columns present, in place of the one before.
  void setObjective() {
    if (objective.getImpl() != nullptr) model.remove(objective);
    KivNumExprArray terms(env_, 0);
    for (const Column& c : columns)
      if (!c.removed) terms.add(c.cost * c.var);
    objective = KivMinimize(env_, KivSum(terms));
    model.add(objective);
  }

  // The problem in the LP file format: columns xj, rows rk.
  std::string written() const {
    std::ostringstream lp;
    lp << "Minimize\n obj:";
    for (size_t j = 0; j < columns.size(); ++j)
      if (!columns[j].removed) lp << " + " << columns[j].cost << " x" << j;
    lp << "\nSubject To\n";
    for (size_t k = 0; k < rows.size(); ++k) {
      const Row& row = rows[k];
      if (row.removed) continue;
      lp << " r" << k << ":";
      for (size_t j : row.columns)
        if (!columns[j].removed) lp << " + x" << j;
      if (row.lb > -Inf) lp << " >= " << row.lb << "\n r" << k << "u:";
      if (row.lb > -Inf)
        for (size_t j : row.columns)
          if (!columns[j].removed) lp << " + x" << j;
      lp << " <= " << row.ub << "\n";
    }
    lp << "Bounds\n";
    for (size_t j = 0; j < columns.size(); ++j) {
      const Column& c = columns[j];
      if (c.removed) continue;
      lp << " ";
      if (c.kind->columnLb <= -Inf)
        lp << "-inf";
      else
        lp << c.kind->columnLb;
      lp << " <= x" << j << " <= ";
      if (c.kind->columnUb >= Inf)
        lp << "+inf";
      else
        lp << c.kind->columnUb;
      lp << "\n";
    }
    lp << "General\n";
    for (size_t j = 0; j < columns.size(); ++j)
      if (!columns[j].removed && columns[j].kind->ctype != 'C') lp << " x" << j << "\n";
    lp << "End\n";
    return lp.str();
  }

  // The library's columns are the columns present, in order, as worked out by hand; the optimum is
  // cbc's.
  void expectColumnsAndOptimum(const char* step) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(sorvo.solve());
    const CbcOutcome expected = cbcSolve(written());
    ASSERT_EQ(expected.kind, CbcOutcome::Optimal);
    EXPECT_NEAR(sorvo.getObjValue(), expected.objective, 1e-6);
    SVOENV e = sorvo.getImpl()->getSorvoEnv();
    SVOPROB lp = sorvo.getImpl()->getSorvoProblem();
    std::vector<size_t> present;
    for (size_t j = 0; j < columns.size(); ++j)
      if (!columns[j].removed) present.push_back(j);
    const int n = SVOLgetnumcols(e, lp);
    ASSERT_EQ(n, static_cast<int>(present.size()));
    std::vector<double> lb(present.size()), ub(present.size()), obj(present.size());
    std::vector<char> ctype(present.size());
    ASSERT_EQ(SVOLgetlb(e, lp, lb.data(), 0, n - 1), 0);
    ASSERT_EQ(SVOLgetub(e, lp, ub.data(), 0, n - 1), 0);
    ASSERT_EQ(SVOLgetobj(e, lp, obj.data(), 0, n - 1), 0);
    ASSERT_EQ(SVOLgetctype(e, lp, ctype.data(), 0, n - 1), 0);
    std::vector<char*> names(present.size());
    std::vector<char> store(64 * present.size());
    int surplus = 0;
    ASSERT_EQ(SVOLgetcolname(e, lp, names.data(), store.data(), static_cast<int>(store.size()), &surplus, 0, n - 1), 0);
    for (size_t p = 0; p < present.size(); ++p) {
      const Column& c = columns[present[p]];
      SCOPED_TRACE(std::string(c.kind->label) + ", column " + std::to_string(present[p]));
      EXPECT_EQ(lb[p], c.kind->columnLb);
      EXPECT_EQ(ub[p], c.kind->columnUb);
      EXPECT_EQ(obj[p], c.cost);
      EXPECT_EQ(ctype[p], c.kind->ctype);
      // An unnamed column reads back under the library's own name for its position.
      EXPECT_EQ(std::string(names[p]), c.kind->named ? c.name : "x" + std::to_string(p + 1));
    }
  }

  KivModel model{env_};
  KivObjective objective;
  KivSorvo sorvo{env_};
  std::vector<Column> columns;
  std::vector<Row> rows;
};

TEST_F(SorvoColumnKindsTest, EveryKindInAnyOrderAddedAfterASolveAndRemoved) {
  // Every kind follows every other: kind k then kind (k + step) for steps 1, 2 and 4.
  for (int step : {1, 2, 4})
    for (int k = 0; k < ColumnKindCount; ++k) addColumn(k * step % ColumnKindCount);
  addSumRow(40.0);
  setObjective();
  sorvo.extract(model);
  expectColumnsAndOptimum("extracted at once");

  // Columns of every kind added to the extracted model (the problem already has its columns), a
  // named one first and an unnamed one first.
  for (int k = ColumnKindCount - 1; k >= 0; --k) addColumn(k);
  addColumn(1);
  addColumn(0);
  addSumRow(25.0);
  setObjective();
  expectColumnsAndOptimum("columns added after a solve");

  // Variables ended (their columns go, with the rows that name them but the sum) and rows removed.
  for (size_t j : {size_t{0}, size_t{4}, size_t{13}, columns.size() - 1}) {
    Column& c = columns[j];
    c.removed = true;
    rows[static_cast<size_t>(c.row)].removed = true;
    model.remove(rows[static_cast<size_t>(c.row)].range);
    c.var.end();
  }
  for (size_t k : {size_t{2}, size_t{7}}) {
    rows[k].removed = true;
    model.remove(rows[k].range);
  }
  expectColumnsAndOptimum("columns and rows removed");

  // And new columns again after the removals.
  for (int k = 0; k < ColumnKindCount; ++k) addColumn(k);
  addSumRow(30.0);
  setObjective();
  expectColumnsAndOptimum("columns added after the removals");
}

}  // namespace
