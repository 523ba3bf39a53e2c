// The table-constraint models of the CP benches, generated with a fixed seed: a crossword (a square
// grid whose rows and columns are words of a random dictionary), a configuration problem (random
// ternary tables of allowed combinations), and the same configuration with the complements as
// forbidden tables; all solutions by the first unbound variable and its smallest value, in the
// engine and in Gecode (its extensional constraint).
#pragma once

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "kessor_bench_gecode.h"
#include "zovp/kessor.h"

#ifdef KIV_HAVE_GECODE
#include <gecode/int.hh>
#include <gecode/search.hh>
#endif

namespace kessor_bench {

using Tuple = std::vector<std::int64_t>;

struct Table {
  std::vector<int> scope;
  std::vector<Tuple> tuples;
  bool allowed;
};

struct TableModel {
  const char* name;
  int vars;
  std::int64_t lo, hi;
  std::vector<Table> tables;
};

// A side x side grid over an alphabet of letters; every row and column is one of the words.
inline TableModel crossword(int side, int letters, int words, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::set<Tuple> dictionary;
  while (static_cast<int>(dictionary.size()) < words) {
    Tuple w(static_cast<std::size_t>(side));
    for (auto& c : w) c = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(letters));
    dictionary.insert(w);
  }
  TableModel m{"crossword", side * side, 0, letters - 1, {}};
  std::vector<Tuple> list(dictionary.begin(), dictionary.end());
  for (int r = 0; r < side; ++r) {
    Table row{{}, list, true}, column{{}, list, true};
    for (int k = 0; k < side; ++k) {
      row.scope.push_back(r * side + k);
      column.scope.push_back(k * side + r);
    }
    m.tables.push_back(row);
    m.tables.push_back(column);
  }
  return m;
}

// n variables over 0 .. d-1 and t tables over random triples, each combination allowed with the
// given probability; forbidden: the same relations stated by their complements.
inline TableModel configuration(int n, int d, int t, double density, bool forbidden, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> coin(0, 1);
  TableModel m{forbidden ? "configuration (forbidden)" : "configuration", n, 0, d - 1, {}};
  for (int k = 0; k < t; ++k) {
    Table table{{}, {}, !forbidden};
    while (table.scope.size() < 3) {
      int v = static_cast<int>(rng() % static_cast<std::uint64_t>(n));
      bool fresh = true;
      for (int s : table.scope) fresh = fresh && s != v;
      if (fresh) table.scope.push_back(v);
    }
    for (std::int64_t a = 0; a < d; ++a)
      for (std::int64_t b = 0; b < d; ++b)
        for (std::int64_t c = 0; c < d; ++c)
          if ((coin(rng) < density) != forbidden) table.tuples.push_back({a, b, c});
    m.tables.push_back(table);
  }
  return m;
}

inline Result tableEngine(const TableModel& model) {
  ZovManagerI m;
  m.leaveEditMode();
  double t0 = threadSeconds();
  std::vector<ZovKSRIntVarI*> vars;
  for (int i = 0; i < model.vars; ++i) vars.push_back(ZovKSRIntVar(&m, model.lo, model.hi).getImpl());
  for (const Table& t : model.tables) {
    auto arity = static_cast<std::int64_t>(t.scope.size());
    auto* set = m.make<ZovTupleSet>(&m, arity);
    for (const Tuple& tuple : t.tuples) set->add(ZovKSRIntArray(&m, arity, tuple.data()).getImpl(), arity);
    set->close();
    std::vector<ZovKSRIntExpI*> scope;
    for (int v : t.scope) scope.push_back(vars[static_cast<std::size_t>(v)]);
    m.add(ZovTableConstraint(&m, arity, scope.data(), set, t.allowed));
  }
  ZovKSRSearchI* s =
      m.startNewSearch(ZovKSRGenerate(ZovMakeIntVarArray(&m, static_cast<std::int64_t>(vars.size()), vars.data())));
  Result r;
  while (s->next()) ++r.solutions;
  r.nodes = m.getNumberOfBranches();
  s->end();
  r.seconds = threadSeconds() - t0;
  return r;
}

#ifdef KIV_HAVE_GECODE
class TableSpace : public Gecode::Space {
public:
  explicit TableSpace(const TableModel& model)
      : x(*this, model.vars, static_cast<int>(model.lo), static_cast<int>(model.hi)) {
    for (const Table& t : model.tables) {
      Gecode::TupleSet set(static_cast<int>(t.scope.size()));
      for (const Tuple& tuple : t.tuples) {
        Gecode::IntArgs args(static_cast<int>(tuple.size()));
        for (std::size_t k = 0; k < tuple.size(); ++k) args[static_cast<int>(k)] = static_cast<int>(tuple[k]);
        set.add(args);
      }
      set.finalize();
      Gecode::IntVarArgs scope;
      for (int v : t.scope) scope << x[v];
      Gecode::extensional(*this, scope, set, t.allowed);
    }
    Gecode::branch(*this, x, Gecode::INT_VAR_NONE(), Gecode::INT_VAL_MIN());
  }
  TableSpace(TableSpace& other) : Gecode::Space(other) { x.update(*this, other.x); }
  Gecode::Space* copy() override { return new TableSpace(*this); }
  Gecode::IntVarArray x;
};

inline Result tableGecode(const TableModel& model) {
  double t0 = threadSeconds();
  auto* root = new TableSpace(model);
  Gecode::DFS<TableSpace> search(root);
  delete root;
  Result r;
  while (TableSpace* s = search.next()) {
    ++r.solutions;
    delete s;
  }
  r.nodes = static_cast<std::int64_t>(search.statistics().node);
  r.seconds = threadSeconds() - t0;
  return r;
}
#endif

}  // namespace kessor_bench
