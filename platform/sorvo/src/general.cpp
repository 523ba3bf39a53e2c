// Linear statement of the general constraints for the mixed-integer optimiser.
#include "general.h"

#include "problem.h"

#include <CoinFinite.hpp>
#include <CoinPackedMatrix.hpp>
#include <CoinPackedVector.hpp>
#include <OsiSolverInterface.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace sorvo {
namespace {

bool infinite(double v) { return std::fabs(v) >= SVO_INFBOUND; }

// Adds one row lo <= terms <= hi, dropping zero coefficients.
void addRow(OsiSolverInterface& solver, const std::vector<std::pair<int, double>>& terms, double lo, double hi) {
  CoinPackedVector row;
  std::vector<std::pair<int, double>> merged;
  for (const auto& t : terms) {
    auto it = std::find_if(merged.begin(), merged.end(), [&](const auto& m) { return m.first == t.first; });
    if (it == merged.end())
      merged.push_back(t);
    else
      it->second += t.second;
  }
  for (const auto& t : merged)
    if (t.second != 0.0) row.insert(t.first, t.second);
  solver.addRow(row, lo, hi);
}

int addBinary(OsiSolverInterface& solver) {
  CoinPackedVector none;
  solver.addCol(none, 0.0, 1.0, 0.0);
  int z = solver.getNumCols() - 1;
  solver.setInteger(z);
  return z;
}

// Bounds of the solver's columns for the big-M values: the columns' own bounds, with infinite
// ones replaced by what the rows imply (a column defined by an equality over bounded columns is
// bounded itself) and by the range of the function whose value a column takes (the absolute
// value of a bounded column is bounded, and so is a maximum of bounded expressions).
struct Bounds {
  std::vector<double> lo, hi;

  Bounds(const OsiSolverInterface& solver, const SvoProblem& p) {
    int n = solver.getNumCols();
    lo.assign(solver.getColLower(), solver.getColLower() + n);
    hi.assign(solver.getColUpper(), solver.getColUpper() + n);
    // A function's value may bound a row, whose other columns may be the arguments of another
    // function: rows and functions in turn until nothing changes.
    for (int round = 0; round < 4; ++round) {
      imply(solver);
      if (!implyFunctions(p)) break;
    }
  }
  double lower(int j) const { return lo[static_cast<size_t>(j)]; }
  double upper(int j) const { return hi[static_cast<size_t>(j)]; }
  // Smallest and largest value of the expression; false when one needs an infinite bound.
  bool activity(const LinearExpr& e, double& low, double& high) const {
    low = high = 0;
    for (size_t k = 0; k < e.ind.size(); ++k) {
      double v = e.val[k];
      if (v == 0.0) continue;
      double l = lower(e.ind[k]);
      double u = upper(e.ind[k]);
      if (infinite(l) || infinite(u)) return false;
      low += v > 0 ? v * l : v * u;
      high += v > 0 ? v * u : v * l;
    }
    return true;
  }

private:
  // Replaces the infinite bounds of column j by [l, u] where those are finite.
  bool tighten(int j, double l, double u) {
    bool changed = false;
    size_t c = static_cast<size_t>(j);
    if (c >= lo.size()) return false;
    if (infinite(lo[c]) && !infinite(l)) {
      lo[c] = l;
      changed = true;
    }
    if (infinite(hi[c]) && !infinite(u)) {
      hi[c] = u;
      changed = true;
    }
    return changed;
  }

  // The range of each function over its arguments' bounds bounds the column of its value.
  bool implyFunctions(const SvoProblem& p) {
    bool changed = false;
    for (const auto& list : p.general) {
      for (const GeneralConstraint& g : list) {
        if (g.result < 0) continue;
        double l = 0, u = 0;
        if (!functionRange(g, l, u)) continue;
        changed = tighten(g.result, l, u) || changed;
      }
    }
    return changed;
  }

  // The values a minimum, maximum, absolute value or piecewise-linear function can take; false
  // when an argument is unbounded (or for an indicator, which has no value).
  bool functionRange(const GeneralConstraint& g, double& l, double& u) const {
    switch (g.type) {
      case GeneralConstraint::Minimum:
      case GeneralConstraint::Maximum: {
        bool isMax = g.type == GeneralConstraint::Maximum;
        bool any = false;
        auto add = [&](double a, double b) {
          l = !any ? a : (isMax ? std::max(l, a) : std::min(l, a));
          u = !any ? b : (isMax ? std::max(u, b) : std::min(u, b));
          any = true;
        };
        for (const LinearExpr& e : g.exprs) {
          double a, b;
          if (!activity(e, a, b)) return false;
          add(a, b);
        }
        if (!infinite(g.constant)) add(g.constant, g.constant);
        return any;
      }
      case GeneralConstraint::Absolute: {
        if (g.argument < 0) return false;
        double a = lower(g.argument);
        double b = upper(g.argument);
        if (infinite(a) || infinite(b)) return false;
        u = std::max(std::fabs(a), std::fabs(b));
        l = a >= 0 ? a : (b <= 0 ? -b : 0.0);
        return true;
      }
      case GeneralConstraint::Piecewise: {
        if (g.argument < 0) return false;
        double a = lower(g.argument);
        double b = upper(g.argument);
        if (infinite(a) || infinite(b)) return false;
        l = u = piecewiseValue(g, a, true);
        auto add = [&](double v) {
          l = std::min(l, v);
          u = std::max(u, v);
        };
        add(piecewiseValue(g, b, false));
        for (double x : g.breaks) {
          if (x <= a || x >= b) continue;
          add(piecewiseValue(g, x, false));
          add(piecewiseValue(g, x, true));
        }
        return true;
      }
      case GeneralConstraint::Indicator:
        break;
    }
    return false;
  }

  // A few rounds over the rows: each row gives the columns with an infinite bound the bound that
  // the other columns' finite bounds imply.
  void imply(const OsiSolverInterface& solver) {
    const CoinPackedMatrix* rows = solver.getMatrixByRow();
    const double* rowLo = solver.getRowLower();
    const double* rowHi = solver.getRowUpper();
    for (int round = 0; round < 4; ++round) {
      bool changed = false;
      for (int i = 0; i < solver.getNumRows(); ++i) {
        CoinShallowPackedVector row = rows->getVector(i);
        const int* ind = row.getIndices();
        const double* val = row.getElements();
        int count = row.getNumElements();
        // Activity bounds of the whole row: finite parts and the number of infinite contributions.
        double sumLo = 0, sumHi = 0;
        int infLo = 0, infHi = 0;
        auto contribution = [&](int m, double& l, double& u) {
          size_t c = static_cast<size_t>(ind[m]);
          double v = val[m];
          l = v > 0 ? v * lo[c] : v * hi[c];
          u = v > 0 ? v * hi[c] : v * lo[c];
          if (v > 0 ? infinite(lo[c]) : infinite(hi[c])) l = -COIN_DBL_MAX;
          if (v > 0 ? infinite(hi[c]) : infinite(lo[c])) u = COIN_DBL_MAX;
        };
        for (int m = 0; m < count; ++m) {
          double l, u;
          contribution(m, l, u);
          if (l <= -COIN_DBL_MAX)
            ++infLo;
          else
            sumLo += l;
          if (u >= COIN_DBL_MAX)
            ++infHi;
          else
            sumHi += u;
        }
        for (int k = 0; k < count; ++k) {
          size_t j = static_cast<size_t>(ind[k]);
          if (!infinite(lo[j]) && !infinite(hi[j])) continue;
          double l, u;
          contribution(k, l, u);
          // Activity of the other columns.
          bool finiteLo = infLo - (l <= -COIN_DBL_MAX ? 1 : 0) == 0;
          bool finiteHi = infHi - (u >= COIN_DBL_MAX ? 1 : 0) == 0;
          double otherLo = sumLo - (l <= -COIN_DBL_MAX ? 0.0 : l);
          double otherHi = sumHi - (u >= COIN_DBL_MAX ? 0.0 : u);
          double a = val[k];
          // a x_j in [rowLo - otherHi, rowHi - otherLo].
          double low = !infinite(rowLo[i]) && finiteHi ? rowLo[i] - otherHi : -COIN_DBL_MAX;
          double high = !infinite(rowHi[i]) && finiteLo ? rowHi[i] - otherLo : COIN_DBL_MAX;
          double newLo = a > 0 ? (low > -COIN_DBL_MAX ? low / a : -COIN_DBL_MAX)
                               : (high < COIN_DBL_MAX ? high / a : -COIN_DBL_MAX);
          double newHi =
              a > 0 ? (high < COIN_DBL_MAX ? high / a : COIN_DBL_MAX) : (low > -COIN_DBL_MAX ? low / a : COIN_DBL_MAX);
          if (infinite(lo[j]) && !infinite(newLo)) {
            lo[j] = newLo;
            changed = true;
          }
          if (infinite(hi[j]) && !infinite(newHi)) {
            hi[j] = newHi;
            changed = true;
          }
        }
      }
      if (!changed) break;
    }
  }
};

std::vector<std::pair<int, double>> termsOf(const LinearExpr& e, double factor = 1.0) {
  std::vector<std::pair<int, double>> terms;
  for (size_t k = 0; k < e.ind.size(); ++k) terms.emplace_back(e.ind[k], factor * e.val[k]);
  return terms;
}

int indicator(const GeneralConstraint& g, const Bounds& b, OsiSolverInterface& solver) {
  if (g.result < 0) return 0;
  // The indicator column is binary whatever its type.
  solver.setInteger(g.result);
  solver.setColLower(g.result, std::max(0.0, std::ceil(b.lower(g.result) - 1e-9)));
  solver.setColUpper(g.result, std::min(1.0, std::floor(b.upper(g.result) + 1e-9)));
  double lo, hi;
  if (!b.activity(g.linear, lo, hi)) return SVOERR_GC_INFINITE_BOUND;
  // Active when z = 1 (or z = 0 when complemented): the slack term is M (1 - z), or M z.
  double sign = g.complemented ? -1.0 : 1.0;
  if (g.sense == 'L' || g.sense == 'E') {
    double m = hi - g.rhs;
    if (m > 0) {
      auto terms = termsOf(g.linear);
      terms.emplace_back(g.result, sign * m);
      addRow(solver, terms, -COIN_DBL_MAX, g.complemented ? g.rhs : g.rhs + m);
    }
  }
  if (g.sense == 'G' || g.sense == 'E') {
    double m = g.rhs - lo;
    if (m > 0) {
      auto terms = termsOf(g.linear);
      terms.emplace_back(g.result, -sign * m);
      addRow(solver, terms, g.complemented ? g.rhs : g.rhs - m, COIN_DBL_MAX);
    }
  }
  return 0;
}

// r = max (or min) of the expressions and the constant.
int extremum(const GeneralConstraint& g, const Bounds& b, OsiSolverInterface& solver) {
  bool isMax = g.type == GeneralConstraint::Maximum;
  double s = isMax ? 1.0 : -1.0;  // in the maximum form, every value is s times the real one
  struct Arg {
    LinearExpr expr;
    double lo, hi;  // of s * expression
    bool constant;
    double value;
  };
  std::vector<Arg> args;
  for (const LinearExpr& e : g.exprs) {
    double lo, hi;
    if (!b.activity(e, lo, hi)) return SVOERR_GC_INFINITE_BOUND;
    args.push_back(Arg{e, isMax ? lo : -hi, isMax ? hi : -lo, false, 0});
  }
  if (!infinite(g.constant)) args.push_back(Arg{{}, s * g.constant, s * g.constant, true, g.constant});
  if (args.empty()) return SVOERR_BAD_ARGUMENT;
  double top = -COIN_DBL_MAX;
  for (const Arg& a : args) top = std::max(top, a.hi);
  // r >= each argument (maximum form), and r <= the argument chosen by a binary.
  std::vector<std::pair<int, double>> choice;
  for (const Arg& a : args) {
    auto terms = a.constant ? std::vector<std::pair<int, double>>{} : termsOf(a.expr, -1.0);
    terms.emplace_back(g.result, 1.0);
    if (isMax)
      addRow(solver, terms, a.constant ? a.value : 0.0, COIN_DBL_MAX);
    else
      addRow(solver, terms, -COIN_DBL_MAX, a.constant ? a.value : 0.0);
    int z = addBinary(solver);
    choice.emplace_back(z, 1.0);
    double m = top - a.lo;
    terms.emplace_back(z, isMax ? m : -m);
    // max: r - e + M z <= M ; min: r - e - M z >= -M.
    if (isMax)
      addRow(solver, terms, -COIN_DBL_MAX, (a.constant ? a.value : 0.0) + m);
    else
      addRow(solver, terms, (a.constant ? a.value : 0.0) - m, COIN_DBL_MAX);
  }
  addRow(solver, choice, 1.0, 1.0);
  return 0;
}

// r = |a|.
int absolute(const GeneralConstraint& g, const Bounds& b, OsiSolverInterface& solver) {
  int a = g.argument;
  double l = b.lower(a);
  double u = b.upper(a);
  if (infinite(l) || infinite(u)) return SVOERR_GC_INFINITE_BOUND;
  if (l >= 0) {
    addRow(solver, {{g.result, 1.0}, {a, -1.0}}, 0.0, 0.0);
    return 0;
  }
  if (u <= 0) {
    addRow(solver, {{g.result, 1.0}, {a, 1.0}}, 0.0, 0.0);
    return 0;
  }
  addRow(solver, {{g.result, 1.0}, {a, -1.0}}, 0.0, COIN_DBL_MAX);
  addRow(solver, {{g.result, 1.0}, {a, 1.0}}, 0.0, COIN_DBL_MAX);
  int z = addBinary(solver);
  // z = 1: r <= a; z = 0: r <= -a.
  addRow(solver, {{g.result, 1.0}, {a, -1.0}, {z, -2.0 * l}}, -COIN_DBL_MAX, -2.0 * l);
  addRow(solver, {{g.result, 1.0}, {a, 1.0}, {z, -2.0 * u}}, -COIN_DBL_MAX, 0.0);
  return 0;
}

// r = f(a) over the points of f inside the bounds of a: a convex combination of two neighbouring
// points, the segment chosen by binaries.
int piecewise(const GeneralConstraint& g, const Bounds& b, OsiSolverInterface& solver) {
  int a = g.argument;
  double l = b.lower(a);
  double u = b.upper(a);
  if (infinite(l) || infinite(u)) return SVOERR_GC_INFINITE_BOUND;
  std::vector<std::pair<double, double>> points;
  points.emplace_back(l, piecewiseValue(g, l, true));
  for (double x : g.breaks) {
    if (x <= l || x >= u) continue;
    double left = piecewiseValue(g, x, false);
    double right = piecewiseValue(g, x, true);
    points.emplace_back(x, left);
    if (right != left) points.emplace_back(x, right);
  }
  if (u > l) points.emplace_back(u, piecewiseValue(g, u, false));
  size_t n = points.size();
  if (n == 1) {
    addRow(solver, {{g.result, 1.0}}, points[0].second, points[0].second);
    return 0;
  }
  std::vector<int> lambda(n), segment(n - 1);
  CoinPackedVector none;
  for (size_t i = 0; i < n; ++i) {
    solver.addCol(none, 0.0, 1.0, 0.0);
    lambda[i] = solver.getNumCols() - 1;
  }
  for (size_t i = 0; i + 1 < n; ++i) segment[i] = addBinary(solver);
  std::vector<std::pair<int, double>> sumL, sumS, xs{{a, -1.0}}, ys{{g.result, -1.0}};
  for (size_t i = 0; i < n; ++i) {
    sumL.emplace_back(lambda[i], 1.0);
    xs.emplace_back(lambda[i], points[i].first);
    ys.emplace_back(lambda[i], points[i].second);
    // lambda_i <= segment_{i-1} + segment_i.
    std::vector<std::pair<int, double>> link{{lambda[i], 1.0}};
    if (i > 0) link.emplace_back(segment[i - 1], -1.0);
    if (i + 1 < n) link.emplace_back(segment[i], -1.0);
    addRow(solver, link, -COIN_DBL_MAX, 0.0);
  }
  for (int z : segment) sumS.emplace_back(z, 1.0);
  addRow(solver, sumL, 1.0, 1.0);
  addRow(solver, sumS, 1.0, 1.0);
  addRow(solver, xs, 0.0, 0.0);
  addRow(solver, ys, 0.0, 0.0);
  return 0;
}

}  // namespace

double piecewiseValue(const GeneralConstraint& g, double x, bool fromRight) {
  // Breakpoints b_0..b_{n-1}, slopes s_0..s_n: s_0 before b_0, s_{i+1} between b_i and b_{i+1}
  // (a jump when the two are equal), s_n after the last. Relative to f(b_0) = 0, then shifted so
  // that f passes through the anchor.
  const auto& bx = g.breaks;
  const auto& s = g.slopes;
  auto slope = [&](size_t i) { return i < s.size() ? s[i] : 0.0; };
  auto relative = [&](double t, bool right) {
    size_t n = bx.size();
    if (n == 0) return slope(0) * t;
    if (t < bx[0] || (t == bx[0] && !right)) return slope(0) * (t - bx[0]);
    double v = 0;
    for (size_t i = 0;; ++i) {
      if (t == bx[i] && !right) return v;
      if (i + 1 == n) return v + slope(n) * (t - bx[i]);
      double next = bx[i + 1];
      if (next == bx[i]) {
        v += slope(i + 1);
      } else if (t < next) {
        return v + slope(i + 1) * (t - bx[i]);
      } else {
        v += slope(i + 1) * (next - bx[i]);
      }
    }
  };
  double shift = g.anchorY - relative(g.anchorX, true);
  return relative(x, fromRight) + shift;
}

bool GeneralConstraint::remap(const int* flags) {
  auto one = [&](int& j) {
    if (j < 0) return true;
    j = flags[j];
    return j >= 0;
  };
  auto expr = [&](LinearExpr& e) {
    size_t out = 0;
    for (size_t k = 0; k < e.ind.size(); ++k) {
      if (flags[e.ind[k]] < 0) continue;
      e.ind[out] = flags[e.ind[k]];
      e.val[out] = e.val[k];
      ++out;
    }
    e.ind.resize(out);
    e.val.resize(out);
  };
  bool kept = one(result);
  if (argument >= 0) kept = one(argument) && kept;
  expr(linear);
  for (LinearExpr& e : exprs) expr(e);
  return kept;
}

int linearizeGeneral(const SvoProblem& p, OsiSolverInterface& solver) {
  Bounds bounds(solver, p);
  for (const auto& list : p.general) {
    for (const GeneralConstraint& g : list) {
      if (g.result < 0) continue;
      int rc = 0;
      switch (g.type) {
        case GeneralConstraint::Indicator:
          rc = indicator(g, bounds, solver);
          break;
        case GeneralConstraint::Minimum:
        case GeneralConstraint::Maximum:
          rc = extremum(g, bounds, solver);
          break;
        case GeneralConstraint::Absolute:
          rc = g.argument < 0 ? 0 : absolute(g, bounds, solver);
          break;
        case GeneralConstraint::Piecewise:
          rc = g.argument < 0 ? 0 : piecewise(g, bounds, solver);
          break;
      }
      if (rc) return rc;
    }
  }
  return 0;
}

}  // namespace sorvo
