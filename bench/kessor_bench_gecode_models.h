// Gecode models shared by the CP benchmarks: n queens (three distinct constraints over q, q + i and
// q - i), the Golomb ruler (differences of marks, all distinct, the first below the last, the last
// mark minimised), the magic square (all distinct, every row, column and both diagonals at the
// magic sum) and the warehouse location of kessor_bench_models.h (element constraints for the
// supply costs and the open suppliers, counts for the capacities, a linear total minimised). Each
// takes its branching: a variable and a value choice, by default the first unbound variable and
// its smallest value; for restarts, ties between variables can be broken at random.
#pragma once

#ifdef KIV_HAVE_GECODE
#include <gecode/int.hh>
#include <gecode/search.hh>

#include "kessor_bench_models.h"

namespace kessor_bench {

struct Branching {
  Gecode::IntVarBranch var = Gecode::INT_VAR_NONE();
  Gecode::IntValBranch val = Gecode::INT_VAL_MIN();
  // Ties between variables broken by a random choice seeded so (a variable choice other than the
  // first unbound variable, which has no ties).
  bool randomTies = false;
  unsigned seed = 1;

  void post(Gecode::Space& home, const Gecode::IntVarArgs& x) const {
    if (randomTies)
      Gecode::branch(home, x, Gecode::tiebreak(var, Gecode::INT_VAR_RND(Gecode::Rnd(seed))), val);
    else
      Gecode::branch(home, x, var, val);
  }
};

// Smallest domain first, smallest value: the fixed phase of the phase benches.
inline Branching smallestDomain() { return {Gecode::INT_VAR_SIZE_MIN(), Gecode::INT_VAL_MIN()}; }

class QueensSpace : public Gecode::Space {
public:
  QueensSpace(int n, Gecode::IntPropLevel ipl, const Branching& branching = {}) : q(*this, n, 0, n - 1) {
    Gecode::IntArgs up(n), down(n);
    for (int i = 0; i < n; ++i) {
      up[i] = i;
      down[i] = -i;
    }
    Gecode::distinct(*this, q, ipl);
    Gecode::distinct(*this, up, q, ipl);
    Gecode::distinct(*this, down, q, ipl);
    branching.post(*this, q);
  }
  QueensSpace(QueensSpace& other) : Gecode::Space(other) { q.update(*this, other.q); }
  Gecode::Space* copy() override { return new QueensSpace(*this); }
  Gecode::IntVarArray q;
};

// S E N D M O R Y all different, S and M not 0, SEND + MORE = MONEY.
class SendMoreSpace : public Gecode::Space {
public:
  explicit SendMoreSpace(const Branching& branching = {}) : l(*this, 8, 0, 9) {
    Gecode::IntVar s(l[0]), e(l[1]), n(l[2]), d(l[3]), m(l[4]), o(l[5]), r(l[6]), y(l[7]);
    Gecode::rel(*this, s, Gecode::IRT_NQ, 0);
    Gecode::rel(*this, m, Gecode::IRT_NQ, 0);
    Gecode::distinct(*this, l, Gecode::IPL_VAL);
    Gecode::IntArgs c({1000, 100, 10, 1, 1000, 100, 10, 1, -10000, -1000, -100, -10, -1});
    Gecode::IntVarArgs x({s, e, n, d, m, o, r, e, m, o, n, e, y});
    Gecode::linear(*this, c, x, Gecode::IRT_EQ, 0);
    branching.post(*this, l);
  }
  SendMoreSpace(SendMoreSpace& other) : Gecode::Space(other) { l.update(*this, other.l); }
  Gecode::Space* copy() override { return new SendMoreSpace(*this); }
  Gecode::IntVarArray l;
};

#ifdef KIV_HAVE_GECODE_MINIMODEL
}  // namespace kessor_bench
#include <gecode/minimodel.hh>
namespace kessor_bench {

class GolombSpace : public Gecode::IntMinimizeSpace {
public:
  explicit GolombSpace(int n, const Branching& branching = {}) : m(*this, n, 0, n * n) {
    Gecode::rel(*this, m[0], Gecode::IRT_EQ, 0);
    Gecode::rel(*this, m, Gecode::IRT_LE);
    int pairs = n * (n - 1) / 2;
    Gecode::IntVarArgs d(pairs);
    int k = 0;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        d[k] = Gecode::expr(*this, m[j] - m[i]);
        Gecode::rel(*this, d[k], Gecode::IRT_GQ, (j - i) * (j - i + 1) / 2);
        ++k;
      }
    Gecode::distinct(*this, d);
    Gecode::rel(*this, d[0], Gecode::IRT_LE, d[pairs - 1]);
    branching.post(*this, m);
  }
  GolombSpace(GolombSpace& other) : Gecode::IntMinimizeSpace(other) { m.update(*this, other.m); }
  Gecode::Space* copy() override { return new GolombSpace(*this); }
  Gecode::IntVar cost() const override { return m[m.size() - 1]; }
  Gecode::IntVarArray m;
};

class WarehouseSpace : public Gecode::IntMinimizeSpace {
public:
  // Branches on the suppliers with the branching given, then on the open warehouses.
  explicit WarehouseSpace(const Warehouse& d, const Branching& branching = {})
      : open(*this, d.warehouses, 0, 1), supplier(*this, d.stores, 0, d.warehouses - 1), total(*this, 0, 1 << 20) {
    Gecode::IntVarArgs supplyCost(d.stores);
    for (int s = 0; s < d.stores; ++s) {
      supplyCost[s] = Gecode::IntVar(*this, 0, 1000);
      Gecode::element(*this, Gecode::IntArgs(d.cost[s]), supplier[s], supplyCost[s]);
      Gecode::element(*this, open, supplier[s], 1);
    }
    for (int w = 0; w < d.warehouses; ++w) Gecode::count(*this, supplier, w, Gecode::IRT_LQ, d.capacity[w]);
    Gecode::IntArgs coefficients(d.warehouses + d.stores);
    Gecode::IntVarArgs terms(d.warehouses + d.stores);
    for (int w = 0; w < d.warehouses; ++w) {
      coefficients[w] = d.fixed[w];
      terms[w] = open[w];
    }
    for (int s = 0; s < d.stores; ++s) {
      coefficients[d.warehouses + s] = 1;
      terms[d.warehouses + s] = supplyCost[s];
    }
    Gecode::linear(*this, coefficients, terms, Gecode::IRT_EQ, total);
    branching.post(*this, supplier);
    Gecode::branch(*this, open, Gecode::INT_VAR_NONE(), Gecode::INT_VAL_MIN());
  }
  WarehouseSpace(WarehouseSpace& other) : Gecode::IntMinimizeSpace(other) {
    open.update(*this, other.open);
    supplier.update(*this, other.supplier);
    total.update(*this, other.total);
  }
  Gecode::Space* copy() override { return new WarehouseSpace(*this); }
  Gecode::IntVar cost() const override { return total; }
  Gecode::IntVarArray open, supplier;
  Gecode::IntVar total;
};

class MagicSpace : public Gecode::Space {
public:
  explicit MagicSpace(int n, const Branching& branching = smallestDomain()) : x(*this, n * n, 1, n * n) {
    Gecode::distinct(*this, x, Gecode::IPL_VAL);
    const int sum = n * (n * n + 1) / 2;
    Gecode::Matrix<Gecode::IntVarArray> m(x, n, n);
    for (int i = 0; i < n; ++i) {
      Gecode::linear(*this, m.row(i), Gecode::IRT_EQ, sum);
      Gecode::linear(*this, m.col(i), Gecode::IRT_EQ, sum);
    }
    Gecode::IntVarArgs d1(n), d2(n);
    for (int i = 0; i < n; ++i) d1[i] = m(i, i), d2[i] = m(n - 1 - i, i);
    Gecode::linear(*this, d1, Gecode::IRT_EQ, sum);
    Gecode::linear(*this, d2, Gecode::IRT_EQ, sum);
    branching.post(*this, x);
  }
  MagicSpace(MagicSpace& other) : Gecode::Space(other) { x.update(*this, other.x); }
  Gecode::Space* copy() override { return new MagicSpace(*this); }
  Gecode::IntVarArray x;
};
#endif

}  // namespace kessor_bench
#endif
