// New columns made one after the other for variables met in the order of their ids, where a batch of
// them could hide a fault: a run of ids interrupted by a variable extracted earlier, the next id
// already in the table, two arrays interleaved, an array met backwards, a variable met again right
// after its column was made, a variable of another class inside the run, a column removed and made again, the model
// extracted again after a bound change. After each step the library's columns are read back one by
// one (the variable at each position, bounds, type, name, cost, every coefficient of every row)
// against what is worked out by hand, and the optimum against the one worked out by hand (each
// variable at the bound its cost asks for, the rows never binding). The
// extraction table's run of appended ids is checked against a map on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "kiv/extraction_table.h"
#include "kiv/lp_extractor_manager.h"
#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "kiv/sorvo_index_set.h"
#include "lpmip_test_support.h"
#include "sorvo/sorvo.h"

namespace {

// ---- the table ----------------------------------------------------------------------------------

// Each case writes its ids in order through the manager's way (the runs first, the next id of the
// run appended, else a look-up outside the runs, then an entry added without another one), or
// through at() for every other id, and is checked against a map after every step and at the end.
TEST(ColumnRunsTable, AppendedRunsMatchAMap) {
  struct Case {
    const char* what;
    std::vector<KivInt> ids;
  };
  auto range = [](KivInt first, KivInt count, KivInt step = 1) {
    std::vector<KivInt> ids;
    for (KivInt k = 0; k < count; ++k) ids.push_back(first + k * step);
    return ids;
  };
  auto join = [](std::initializer_list<std::vector<KivInt>> parts) {
    std::vector<KivInt> ids;
    for (const auto& part : parts) ids.insert(ids.end(), part.begin(), part.end());
    return ids;
  };
  const std::vector<Case> cases = {
      {"one run across many groups and blocks", range(0, 5000)},
      {"a run from mid-group ended by a lower id", join({range(37, 3000), {5}, range(37, 3000)})},
      // (1010 in no run the table keeps by the time the run reaches it.)
      {"the next id added before the run reaches it", join({{1010}, range(2000, 3), range(1000, 40), range(1000, 40)})},
      {"a run ended by an id far beyond it, then taken up again", join({range(64, 700), {1u << 30}, range(764, 300)})},
      {"a run ended by one of the largest ids", join({range(0, 200), {0xFFFFFFFFll + 5}, range(200, 100)})},
      {"two runs interleaved",
       [] {
         std::vector<KivInt> ids;
         for (KivInt k = 0; k < 900; ++k) {
           ids.push_back(100 + k);
           ids.push_back(50000 + k);
         }
         return ids;
       }()},
      {"a run going down", range(4000, 3000, -1)},
      {"singles of the run's later groups first", join({{130, 200, 255, 256, 1023, 1024}, range(100, 1200)})},
      {"runs broken every few ids",
       [] {
         std::vector<KivInt> ids;
         for (KivInt k = 0; k < 3000; ++k) {
           ids.push_back(k);
           if (k % 97 == 0) ids.push_back(200000 + k);
         }
         return ids;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KivExtractionTable table;
    for (int round = 0; round < 2; ++round) {
      std::unordered_map<KivInt, KivExtractionEntry*> where;
      std::unordered_map<KivInt, std::int32_t> counts;
      std::vector<KivExtractionEntry*> order;
      KivInt step = 0;
      for (KivInt id : c.ids) {
        KivExtractionEntry* entry = nullptr;
        if (step++ % 2 == 0) {
          // The manager's way: an id the table takes as the next one of its run is appended at once
          // (it must have no entry), any other is looked up outside the runs.
          entry = table.findInRuns(id);
          if (entry == nullptr && table.appendsToRun(id)) {
            EXPECT_EQ(where.count(id), 0u) << id;
            entry = &table.appendToRun(id);
          } else {
            if (entry == nullptr) entry = table.findOutsideRuns(id);
            EXPECT_EQ(entry != nullptr, where.count(id) == 1) << id;
            if (entry == nullptr) entry = &table.addAbsent(id);
          }
        } else {
          entry = &table.at(id);
        }
        if (where.count(id) == 0) {
          EXPECT_EQ(entry->count(), 0) << id;
          EXPECT_EQ(entry->record(), nullptr) << id;
          where[id] = entry;
          order.push_back(entry);
        }
        ASSERT_EQ(entry, where[id]) << id;
        ++entry->count();
        ++counts[id];
      }
      EXPECT_EQ(table.getCount(), static_cast<KivInt>(where.size()));
      for (const auto& [id, entry] : where) {
        EXPECT_EQ(table.find(id), entry) << id;
        EXPECT_EQ(table.findOutsideRuns(id), entry) << id;
        EXPECT_EQ(&table.at(id), entry) << id;
        EXPECT_EQ(entry->count(), counts[id]) << id;
      }
      // Neighbours of every id written, never written themselves, are not found.
      for (const auto& [id, entry] : where)
        for (KivInt near : {id - 1, id + 1, id + 64})
          if (near >= 0 && where.count(near) == 0) {
            EXPECT_EQ(table.find(near), nullptr) << near;
          }
      std::size_t k = 0;
      table.forEach([&](KivExtractionEntry& entry) {
        ASSERT_LT(k, order.size());
        EXPECT_EQ(&entry, order[k]);
        ++k;
      });
      EXPECT_EQ(k, order.size());
      table.clear();
      for (const auto& [id, entry] : where) EXPECT_EQ(table.find(id), nullptr) << id;
    }
  }
}

// ---- the solver's columns ---------------------------------------------------------------------

constexpr int PoolSize = 24;

// The variable at a place of the pool: its kind and the column the problem should hold for it.
struct Kind {
  KivInt type;  // 0 for a semi-continuous variable
  double lb, ub;
  char ctype;
  bool named;
};

Kind kindAt(int i) {
  // A semi-continuous variable inside the first array, one of another class amid the run.
  if (i == 7) return {0, 2.0, 6.0, 'S', false};
  switch (i % 5) {
    case 0:
      return {KivVarTypeFloat, 1.0, 4.0, 'C', false};
    case 1:
      return {KivVarTypeInt, -2.0, 3.0, 'I', false};
    case 2:
      return {KivVarTypeBool, 0.0, 1.0, 'B', false};
    case 3:
      return {KivVarTypeFloat, 0.0, 2.5, 'C', true};
    default:
      return {KivVarTypeFloat, -1.0, 1.0, 'C', false};
  }
}

double costAt(int i) { return static_cast<double>((i * 7) % 5) - 1.5; }

class ColumnRunsTest : public SorvoEnvTest {
protected:
  struct Column {
    KivNumVar var;
    Kind kind;
    std::string name;
  };

  // Two arrays of PoolSize / 2 variables each, made one after the other (consecutive ids), and a
  // lone variable made after them.
  void makePool() {
    for (int i = 0; i < PoolSize; ++i) {
      Kind kind = kindAt(i);
      std::string name = kind.named ? "v" + std::to_string(i) : std::string();
      KivNumVar var = kind.type == 0
                          ? KivSemiContVar(env_, kind.lb, kind.ub, KivVarTypeFloat)
                          : KivNumVar(env_, kind.lb, kind.ub, kind.type, kind.named ? name.c_str() : nullptr);
      pool.push_back(Column{var, kind, name});
    }
    lone = Column{KivNumVar(env_, 0.0, 5.0, KivVarTypeFloat, nullptr), {KivVarTypeFloat, 0.0, 5.0, 'C', false}, ""};
  }

  // The problem's columns are `expected` in order; every row's coefficients are the ones of `rows`.
  void expectColumns(const std::vector<const Column*>& expected, const std::vector<std::vector<int>>& rowTerms,
                     const std::vector<double>& costs) {
    KivSorvoI* s = sorvo.getImpl();
    SVOENV e = s->getSorvoEnv();
    SVOPROB lp = s->getSorvoProblem();
    const int n = SVOLgetnumcols(e, lp);
    ASSERT_EQ(n, static_cast<int>(expected.size()));
    ASSERT_EQ(s->getNcols(), n);
    std::vector<double> lb(static_cast<std::size_t>(n)), ub(static_cast<std::size_t>(n)),
        obj(static_cast<std::size_t>(n));
    std::vector<char> ctype(static_cast<std::size_t>(n));
    ASSERT_EQ(SVOLgetlb(e, lp, lb.data(), 0, n - 1), 0);
    ASSERT_EQ(SVOLgetub(e, lp, ub.data(), 0, n - 1), 0);
    ASSERT_EQ(SVOLgetobj(e, lp, obj.data(), 0, n - 1), 0);
    ASSERT_EQ(SVOLgetctype(e, lp, ctype.data(), 0, n - 1), 0);
    std::vector<char*> names(static_cast<std::size_t>(n));
    std::vector<char> store(static_cast<std::size_t>(64 * n));
    int surplus = 0;
    ASSERT_EQ(SVOLgetcolname(e, lp, names.data(), store.data(), static_cast<int>(store.size()), &surplus, 0, n - 1), 0);
    for (int p = 0; p < n; ++p) {
      const Column& c = *expected[static_cast<std::size_t>(p)];
      const auto at = static_cast<std::size_t>(p);
      SCOPED_TRACE("column " + std::to_string(p));
      EXPECT_EQ(s->getColumnSet()->getExtractable(p), c.var.getImpl());
      EXPECT_EQ(*s->getManager()->getColumnSlot(c.var.getImpl()), p);
      EXPECT_EQ(lb[at], c.kind.lb);
      EXPECT_EQ(ub[at], c.kind.ub);
      EXPECT_EQ(ctype[at], c.kind.ctype);
      EXPECT_EQ(obj[at], costs[at]);
      EXPECT_EQ(std::string(names[at]), c.kind.named ? c.name : "x" + std::to_string(p + 1));
    }
    // Coefficient by coefficient: each row holds its variables with coefficient 1, nothing else.
    ASSERT_EQ(SVOLgetnumrows(e, lp), static_cast<int>(rowTerms.size()));
    for (int r = 0; r < static_cast<int>(rowTerms.size()); ++r) {
      for (int p = 0; p < n; ++p) {
        double coef = -7.0;
        ASSERT_EQ(SVOLgetcoef(e, lp, r, p, &coef), 0);
        const std::vector<int>& terms = rowTerms[static_cast<std::size_t>(r)];
        const bool in = std::find(terms.begin(), terms.end(), p) != terms.end();
        EXPECT_EQ(coef, in ? 1.0 : 0.0) << "row " << r << ", column " << p;
      }
    }
  }

  std::vector<Column> pool;
  Column lone;
  KivSorvo sorvo{env_};
};

// The problem's columns and optimum for each order in which the objective meets the variables.
TEST_F(ColumnRunsTest, ColumnsInTheOrderMetWithTheirBoundsTypesAndRows) {
  struct Case {
    const char* what;
    std::vector<int> early;  // variables with a row of their own, extracted before the objective
    std::vector<int> terms;  // the objective's terms, in order
  };
  auto upTo = [](int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
  };
  const int half = PoolSize / 2;
  const std::vector<Case> cases = {
      {"every variable in the order made", {}, upTo(0, PoolSize)},
      {"a run interrupted by variables extracted earlier", {5, 9, 13}, upTo(0, PoolSize)},
      {"the next id extracted before the run reaches it", {1, 12}, upTo(0, PoolSize)},
      {"two arrays interleaved",
       {},
       [&] {
         std::vector<int> v;
         for (int i = 0; i < half; ++i) {
           v.push_back(i);
           v.push_back(half + i);
         }
         return v;
       }()},
      {"the second array before the first",
       {},
       [&] {
         std::vector<int> v = upTo(half, PoolSize);
         for (int i : upTo(0, half)) v.push_back(i);
         return v;
       }()},
      {"an array met backwards",
       {},
       [&] {
         std::vector<int> v = upTo(0, PoolSize);
         std::reverse(v.begin(), v.end());
         return v;
       }()},
      {"variables met again right after their columns were made, and later", {0, 0, 1, 1, 3}, upTo(0, PoolSize)},
      {"every other variable, then the others",
       {},
       [] {
         std::vector<int> v;
         for (int i = 0; i < PoolSize; i += 2) v.push_back(i);
         for (int i = 1; i < PoolSize; i += 2) v.push_back(i);
         return v;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pool.clear();
    makePool();
    KivModel model(env_);
    // Rows: the lone variable's own row, one row per early variable, then a loose row over the pool.
    std::vector<std::vector<int>> rowVars;  // pool indexes (-1: the lone variable)
    KivRange loneRow = KivRange(env_, -100.0, KivNumExpr(lone.var), 100.0);
    model.add(loneRow);
    rowVars.push_back({-1});
    for (int k : c.early) {
      model.add(KivRange(env_, -100.0, KivNumExpr(pool[static_cast<std::size_t>(k)].var), 100.0));
      rowVars.push_back({k});
    }
    KivNumExpr objective(env_, 0.0);
    std::vector<double> coefficient(PoolSize, 0.0);
    for (int k : c.terms) {
      objective += costAt(k) * pool[static_cast<std::size_t>(k)].var;
      coefficient[static_cast<std::size_t>(k)] += costAt(k);
    }
    model.add(KivMinimize(env_, objective));
    KivNumExpr all(env_, 0.0);
    std::vector<int> allVars;
    for (int i = 0; i < PoolSize; ++i) {
      all += pool[static_cast<std::size_t>(i)].var;
      allVars.push_back(i);
    }
    model.add(KivRange(env_, -1000.0, all, 1000.0));
    rowVars.push_back(allVars);

    // The columns in the order the rows and the objective first meet their variables.
    std::vector<int> met;  // pool indexes (-1: lone)
    auto meet = [&](int v) {
      if (std::find(met.begin(), met.end(), v) == met.end()) met.push_back(v);
    };
    meet(-1);
    for (int k : c.early) meet(k);
    for (int k : c.terms) meet(k);
    for (int k : allVars) meet(k);
    auto columnsOf = [&](const std::vector<int>& order) {
      std::vector<const Column*> columns;
      std::vector<double> costs;
      for (int v : order) {
        columns.push_back(v < 0 ? &lone : &pool[static_cast<std::size_t>(v)]);
        costs.push_back(v < 0 ? 0.0 : coefficient[static_cast<std::size_t>(v)]);
      }
      return std::make_pair(columns, costs);
    };
    auto rowsOf = [&](const std::vector<int>& order) {
      std::vector<std::vector<int>> rows;
      for (std::size_t r = 0; r < rowVars.size(); ++r) {
        std::vector<int> positions;
        for (int v : rowVars[r])
          positions.push_back(static_cast<int>(std::find(order.begin(), order.end(), v) - order.begin()));
        rows.push_back(positions);
      }
      return rows;
    };
    // min sum c x over the boxes (the rows never bind): each variable at the bound its cost asks
    // for; a semi-continuous one at 0 or its upper bound.
    auto optimum = [&] {
      double value = 0.0;
      for (int i = 0; i < PoolSize; ++i) {
        const double cost = coefficient[static_cast<std::size_t>(i)];
        const Kind& kind = pool[static_cast<std::size_t>(i)].kind;
        if (kind.type == 0)
          value += cost < 0.0 ? cost * kind.ub : 0.0;
        else
          value += cost * (cost < 0.0 ? kind.ub : kind.lb);
      }
      return value;
    };

    sorvo.extract(model);
    {
      SCOPED_TRACE("extracted");
      auto [columns, costs] = columnsOf(met);
      expectColumns(columns, rowsOf(met), costs);
      ASSERT_TRUE(sorvo.solve());
      EXPECT_NEAR(sorvo.getObjValue(), optimum(), 1e-9);
    }

    // The columns met in the order, with the lone row (the first of the rows) added last.
    auto expectLoneRowLast = [&](const std::vector<int>& order) {
      std::vector<std::vector<int>> rows = rowsOf(order);
      rows.push_back(rows.front());
      rows.erase(rows.begin());
      auto [columns, costs] = columnsOf(order);
      expectColumns(columns, rows, costs);
    };

    // The lone variable's row removed: its column goes; added again: the column comes back last.
    model.remove(loneRow);
    {
      SCOPED_TRACE("lone row removed");
      std::vector<int> order(met.begin() + 1, met.end());
      std::vector<std::vector<int>> rows = rowsOf(order);
      rows.erase(rows.begin());
      auto [columns, costs] = columnsOf(order);
      expectColumns(columns, rows, costs);
    }
    model.add(loneRow);
    {
      SCOPED_TRACE("lone row added again");
      std::vector<int> order(met.begin() + 1, met.end());
      order.push_back(-1);
      expectLoneRowLast(order);
      ASSERT_TRUE(sorvo.solve());
      EXPECT_NEAR(sorvo.getObjValue(), optimum(), 1e-9);
    }

    // New bounds on a variable of each array, then the model extracted again: every column
    // made again, in the order met, with the new bounds.
    pool[0].var.setBounds(1.5, 3.0);
    pool[0].kind.lb = 1.5;
    pool[0].kind.ub = 3.0;
    Column& other = pool[static_cast<std::size_t>(half + 1)];
    ASSERT_EQ(other.kind.ctype, 'C');
    other.var.setBounds(0.5, 2.0);
    other.kind.lb = 0.5;
    other.kind.ub = 2.0;
    model.remove(loneRow);
    model.add(loneRow);
    sorvo.extract(model);
    {
      SCOPED_TRACE("extracted again after new bounds");
      std::vector<int> order;
      auto meetAgain = [&](int v) {
        if (std::find(order.begin(), order.end(), v) == order.end()) order.push_back(v);
      };
      for (int k : c.early) meetAgain(k);
      for (int k : c.terms) meetAgain(k);
      for (int k : allVars) meetAgain(k);
      meetAgain(-1);
      expectLoneRowLast(order);
      ASSERT_TRUE(sorvo.solve());
      EXPECT_NEAR(sorvo.getObjValue(), optimum(), 1e-9);
    }
    sorvo.clearExtracted();
    model.end();
  }
}

}  // namespace
