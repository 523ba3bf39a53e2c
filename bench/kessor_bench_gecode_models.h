// Gecode models shared by the CP benchmarks: n queens (three distinct constraints over q, q + i and
// q - i) and the Golomb ruler (differences of marks, all distinct, the first below the last, the
// last mark minimised), both branching on the first unbound variable, smallest value.
#pragma once

#ifdef KIV_HAVE_GECODE
#include <gecode/int.hh>
#include <gecode/search.hh>

namespace kessor_bench {

class QueensSpace : public Gecode::Space {
public:
  QueensSpace(int n, Gecode::IntPropLevel ipl) : q(*this, n, 0, n - 1) {
    Gecode::IntArgs up(n), down(n);
    for (int i = 0; i < n; ++i) {
      up[i] = i;
      down[i] = -i;
    }
    Gecode::distinct(*this, q, ipl);
    Gecode::distinct(*this, up, q, ipl);
    Gecode::distinct(*this, down, q, ipl);
    Gecode::branch(*this, q, Gecode::INT_VAR_NONE(), Gecode::INT_VAL_MIN());
  }
  QueensSpace(QueensSpace& other) : Gecode::Space(other) { q.update(*this, other.q); }
  Gecode::Space* copy() override { return new QueensSpace(*this); }
  Gecode::IntVarArray q;
};

#ifdef KIV_HAVE_GECODE_MINIMODEL
}  // namespace kessor_bench
#include <gecode/minimodel.hh>
namespace kessor_bench {

class GolombSpace : public Gecode::IntMinimizeSpace {
public:
  explicit GolombSpace(int n) : m(*this, n, 0, n * n) {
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
    Gecode::branch(*this, m, Gecode::INT_VAR_NONE(), Gecode::INT_VAL_MIN());
  }
  GolombSpace(GolombSpace& other) : Gecode::IntMinimizeSpace(other) { m.update(*this, other.m); }
  Gecode::Space* copy() override { return new GolombSpace(*this); }
  Gecode::IntVar cost() const override { return m[m.size() - 1]; }
  Gecode::IntVarArray m;
};
#endif

}  // namespace kessor_bench
#endif
