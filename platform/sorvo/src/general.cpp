// Statement of the general constraints as rows, columns and special ordered sets.
#include "general.h"

#include "problem.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sorvo {
namespace {

constexpr double Inf = SVO_INFBOUND;

bool infinite(double v) { return std::fabs(v) >= Inf; }

using Terms = std::vector<std::pair<int, double>>;

Terms termsOf(const LinearExpr& e, double factor = 1.0) {
  Terms terms;
  for (size_t k = 0; k < e.ind.size(); ++k) terms.emplace_back(e.ind[k], factor * e.val[k]);
  return terms;
}

// Bounds of the problem's columns for the big-M values and the choice of a statement: the
// columns' own bounds tightened by what the rows imply, and by the range of the function whose
// value a column takes (the absolute value of a bounded column is bounded, and so is a maximum of
// bounded expressions). Infinite bounds stay where nothing bounds a column.
class Bounds {
public:
  Bounds(const SvoProblem& q, const std::vector<std::vector<GeneralConstraint>>& lists) {
    lo_.assign(q.lb.begin(), q.lb.end());
    hi_.assign(q.ub.begin(), q.ub.end());
    for (size_t j = 0; j < lo_.size(); ++j) {
      char t = q.ctype[j];
      // A semi-continuous column may also be 0.
      if (t == 'S' || t == 'N') lo_[j] = std::min(lo_[j], 0.0);
    }
    const std::vector<double> ownLo = lo_, ownHi = hi_;
    rows_ = rowsOf(q);
    for (int round = 0; round < 4; ++round) {
      bool changed = imply(q);
      changed = implyFunctions(lists) || changed;
      if (!changed) break;
    }
    // Crossed bounds prove the problem infeasible, and the rounds over such a problem drive the
    // bounds apart without limit (far enough for a function's value there to be infinite). The
    // statement then keeps to the columns' own bounds and leaves the proof to the solver.
    for (size_t j = 0; j < lo_.size(); ++j) {
      if (lo_[j] > hi_[j]) {
        lo_ = ownLo;
        hi_ = ownHi;
        break;
      }
    }
  }
  double lower(int j) const { return lo_[static_cast<size_t>(j)]; }
  double upper(int j) const { return hi_[static_cast<size_t>(j)]; }
  // Smallest and largest value of the terms (infinite ends as +-Inf).
  void activity(const Terms& terms, double& low, double& high) const {
    low = high = 0;
    bool lowInf = false, highInf = false;
    for (const auto& [j, v] : terms) {
      if (v == 0.0) continue;
      double l = v > 0 ? lower(j) : upper(j);
      double u = v > 0 ? upper(j) : lower(j);
      if (infinite(l))
        lowInf = true;
      else
        low += v * l;
      if (infinite(u))
        highInf = true;
      else
        high += v * u;
    }
    if (lowInf) low = -Inf;
    if (highInf) high = Inf;
  }
  // The values a minimum, maximum, absolute value or piecewise-linear function can take over its
  // arguments' bounds (infinite ends where an argument is unbounded).
  void functionRange(const GeneralConstraint& g, double& l, double& u) const {
    l = -Inf;
    u = Inf;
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
          activity(termsOf(e), a, b);
          add(a, b);
        }
        if (!infinite(g.constant)) add(g.constant, g.constant);
        if (!any) l = -Inf, u = Inf;
        return;
      }
      case GeneralConstraint::Absolute: {
        double a = lower(g.argument);
        double b = upper(g.argument);
        u = std::max(std::fabs(a), std::fabs(b));
        l = a >= 0 ? a : (b <= 0 ? -b : 0.0);
        return;
      }
      case GeneralConstraint::Piecewise: {
        double a = lower(g.argument);
        double b = upper(g.argument);
        if (infinite(a) || infinite(b)) return;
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
        return;
      }
      case GeneralConstraint::Indicator:
        return;
    }
  }

private:
  // Narrows column j to [l, u] where that is tighter by more than a small margin (so that the
  // rounds end). The bounds themselves are not widened: a big-M coefficient a hair above the
  // activity range it covers is one that Cbc's preprocessing strengthens into a row that cuts off
  // feasible points (rounding errors stay far inside the feasibility tolerance).
  bool tighten(int j, double l, double u) {
    bool changed = false;
    size_t c = static_cast<size_t>(j);
    if (c >= lo_.size()) return false;
    auto margin = [](double v) { return 1e-9 * std::max(1.0, std::fabs(v)); };
    if (!infinite(l) && l - margin(l) > lo_[c] + margin(lo_[c])) {
      lo_[c] = l;
      changed = true;
    }
    if (!infinite(u) && u + margin(u) < hi_[c] - margin(hi_[c])) {
      hi_[c] = u;
      changed = true;
    }
    return changed;
  }

  bool implyFunctions(const std::vector<std::vector<GeneralConstraint>>& lists) {
    bool changed = false;
    for (const auto& list : lists) {
      for (const GeneralConstraint& g : list) {
        if (g.result < 0 || g.type == GeneralConstraint::Indicator) continue;
        if (g.type != GeneralConstraint::Minimum && g.type != GeneralConstraint::Maximum && g.argument < 0) continue;
        double l, u;
        functionRange(g, l, u);
        changed = tighten(g.result, l, u) || changed;
      }
    }
    return changed;
  }

  // A few rounds over the rows: each row bounds each of its columns by what the row's bounds and
  // the other columns' bounds imply.
  bool imply(const SvoProblem& q) {
    bool any = false;
    for (int round = 0; round < 4; ++round) {
      bool changed = false;
      for (int i = 0; i < q.nrows(); ++i) {
        double rowLo, rowHi;
        q.rowBounds(i, rowLo, rowHi);
        const std::vector<Entry>& row = rows_[static_cast<size_t>(i)];
        // Activity bounds of the whole row: finite parts and the number of infinite contributions.
        double sumLo = 0, sumHi = 0;
        int infLo = 0, infHi = 0;
        auto contribution = [&](const Entry& e, double& l, double& u) {
          size_t c = static_cast<size_t>(e.ind);
          double a = e.val > 0 ? lo_[c] : hi_[c];
          double b = e.val > 0 ? hi_[c] : lo_[c];
          l = infinite(a) ? -Inf : e.val * a;
          u = infinite(b) ? Inf : e.val * b;
        };
        for (const Entry& e : row) {
          double l, u;
          contribution(e, l, u);
          if (l <= -Inf)
            ++infLo;
          else
            sumLo += l;
          if (u >= Inf)
            ++infHi;
          else
            sumHi += u;
        }
        for (const Entry& e : row) {
          double l, u;
          contribution(e, l, u);
          bool otherLoFinite = infLo - (l <= -Inf ? 1 : 0) == 0;
          bool otherHiFinite = infHi - (u >= Inf ? 1 : 0) == 0;
          double otherLo = sumLo - (l <= -Inf ? 0.0 : l);
          double otherHi = sumHi - (u >= Inf ? 0.0 : u);
          // a x_j in [rowLo - otherHi, rowHi - otherLo].
          double low = !infinite(rowLo) && otherHiFinite ? rowLo - otherHi : -Inf;
          double high = !infinite(rowHi) && otherLoFinite ? rowHi - otherLo : Inf;
          double a = e.val;
          double newLo = a > 0 ? (infinite(low) ? -Inf : low / a) : (infinite(high) ? -Inf : high / a);
          double newHi = a > 0 ? (infinite(high) ? Inf : high / a) : (infinite(low) ? Inf : low / a);
          changed = tighten(e.ind, newLo, newHi) || changed;
        }
      }
      any = any || changed;
      if (!changed) break;
    }
    return any;
  }

  std::vector<double> lo_, hi_;
  std::vector<std::vector<Entry>> rows_;
};

// Which way the rest of the problem pushes a function's value column: +1 when any feasible point
// stays feasible and no worse with the value lowered, -1 when raised, 0 otherwise. Only a
// continuous column that no other constraint than its own function reads can be pushed.
int pressure(const SvoProblem& q, const GeneralConstraint& own, const std::vector<int>& uses) {
  int r = own.result;
  size_t c = static_cast<size_t>(r);
  if (q.ctype[c] != 'C' || uses[c] != 1) return 0;
  if (!q.q.empty() && !q.q[c].empty()) return 0;
  // down: lowering r must not break a row nor raise the objective.
  bool down = infinite(q.lb[c]);
  bool up = infinite(q.ub[c]);
  double cost = q.objsen == SVO_MAX ? -q.obj[c] : q.obj[c];
  if (cost < 0) down = false;
  if (cost > 0) up = false;
  for (const Entry& e : q.cols[c]) {
    double lo, hi;
    q.rowBounds(e.ind, lo, hi);
    // Lowering r lowers the row's activity when its coefficient is positive.
    bool lowerSideFree = infinite(lo), upperSideFree = infinite(hi);
    if (e.val > 0) {
      down = down && lowerSideFree;
      up = up && upperSideFree;
    } else {
      down = down && upperSideFree;
      up = up && lowerSideFree;
    }
  }
  return down ? 1 : (up ? -1 : 0);
}

// How many times each column is read by the general constraints and special ordered sets.
std::vector<int> columnUses(const SvoProblem& q, const std::vector<std::vector<GeneralConstraint>>& lists) {
  std::vector<int> uses(static_cast<size_t>(q.ncols()), 0);
  auto use = [&](int j) {
    if (j >= 0) ++uses[static_cast<size_t>(j)];
  };
  for (const auto& list : lists) {
    for (const GeneralConstraint& g : list) {
      use(g.result);
      use(g.argument);
      for (int j : g.linear.ind) use(j);
      for (const LinearExpr& e : g.exprs)
        for (int j : e.ind) use(j);
    }
  }
  for (const SosSet& s : q.sos)
    for (int j : s.ind) use(j);
  return uses;
}

// The pieces of a continuous piecewise-linear function (slope, a point on it); false when the
// function jumps.
bool piecesOf(const GeneralConstraint& g, std::vector<std::pair<double, std::pair<double, double>>>& pieces) {
  const auto& b = g.breaks;
  const auto& s = g.slopes;
  size_t n = b.size();
  if (n == 0) {
    pieces.push_back({s[0], {0.0, piecewiseValue(g, 0.0, true)}});
    return true;
  }
  pieces.push_back({s[0], {b[0], piecewiseValue(g, b[0], false)}});
  for (size_t i = 1; i < n; ++i) {
    if (b[i] == b[i - 1]) {
      if (s[i] != 0.0) return false;
      continue;
    }
    pieces.push_back({s[i], {b[i - 1], piecewiseValue(g, b[i - 1], true)}});
  }
  pieces.push_back({s[n], {b[n - 1], piecewiseValue(g, b[n - 1], true)}});
  return true;
}

// 1 when the function is convex, -1 when concave, 0 otherwise (a line is both: 1).
int curvature(const std::vector<std::pair<double, std::pair<double, double>>>& pieces) {
  bool convex = true, concave = true;
  for (size_t k = 1; k < pieces.size(); ++k) {
    if (pieces[k].first < pieces[k - 1].first) convex = false;
    if (pieces[k].first > pieces[k - 1].first) concave = false;
  }
  return convex ? 1 : (concave ? -1 : 0);
}

// Collects what a statement adds to the problem and adds it in one batch at the end.
class Statement {
public:
  Statement(SvoProblem& q, double limit, GeneralStatement& out) : q_(q), limit_(limit), out_(out) {
    first_ = q.ncols();
  }
  int column(double lb, double ub, char type, const std::string& name) {
    int j = first_ + static_cast<int>(lb_.size());
    if (infinite(ub)) {
      ub = out_.rayBound;
      out_.rays.push_back(j);
    }
    lb_.push_back(lb);
    ub_.push_back(ub);
    type_.push_back(type);
    colName_.push_back(name);
    return first_ + static_cast<int>(lb_.size()) - 1;
  }
  int binary(const std::string& name) { return column(0, 1, 'B', name); }
  // One row lo <= terms <= hi, equal columns merged and zero coefficients dropped.
  void row(const Terms& terms, double lo, double hi, const std::string& name) {
    Terms merged = terms;
    std::stable_sort(merged.begin(), merged.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t out = 0;
    for (size_t k = 0; k < merged.size(); ++k) {
      if (out > 0 && merged[out - 1].first == merged[k].first)
        merged[out - 1].second += merged[k].second;
      else
        merged[out++] = merged[k];
    }
    merged.resize(out);
    int i = q_.nrows() + static_cast<int>(rhs_.size());
    for (const auto& [j, v] : merged) {
      if (v == 0.0) continue;
      nzRow_.push_back(i);
      nzCol_.push_back(j);
      nzVal_.push_back(v);
    }
    if (infinite(lo)) {
      sense_.push_back('L');
      rhs_.push_back(hi);
      rng_.push_back(0);
    } else if (infinite(hi)) {
      sense_.push_back('G');
      rhs_.push_back(lo);
      rng_.push_back(0);
    } else if (lo == hi) {
      sense_.push_back('E');
      rhs_.push_back(lo);
      rng_.push_back(0);
    } else {
      sense_.push_back('R');
      rhs_.push_back(lo);
      rng_.push_back(hi - lo);
    }
    rowName_.push_back(name);
  }
  void set(char type, const std::vector<int>& members, const std::string& name) {
    SosSet s;
    s.type = type;
    s.ind = members;
    for (size_t k = 0; k < members.size(); ++k) s.wt.push_back(static_cast<double>(k + 1));
    s.name = name;
    q_.sos.push_back(std::move(s));
  }
  // Whether M may be written as a big-M coefficient; notes the largest one.
  bool bigM(double m) {
    if (infinite(m) || m > limit_) return false;
    out_.largestM = std::max(out_.largestM, m);
    return true;
  }
  void hull(const GeneralConstraint& g) { out_.hulls.push_back(g); }
  void finish() {
    auto names = [](const std::vector<std::string>& v) {
      std::vector<const char*> p;
      for (const std::string& s : v) p.push_back(s.c_str());
      return p;
    };
    std::vector<const char*> colNames = names(colName_), rowNames = names(rowName_);
    q_.addCols(static_cast<int>(lb_.size()), nullptr, lb_.data(), ub_.data(), type_.data(), colNames.data());
    q_.addRows(static_cast<int>(rhs_.size()), rhs_.data(), sense_.data(), rng_.data(), rowNames.data());
    q_.setCoefs(static_cast<long long>(nzVal_.size()), nzRow_.data(), nzCol_.data(), nzVal_.data());
  }

private:
  SvoProblem& q_;
  double limit_;
  GeneralStatement& out_;
  int first_ = 0;
  std::vector<double> lb_, ub_;
  std::vector<char> type_;
  std::vector<std::string> colName_;
  std::vector<double> rhs_, rng_;
  std::vector<char> sense_;
  std::vector<std::string> rowName_;
  std::vector<int> nzRow_, nzCol_;
  std::vector<double> nzVal_;
};

std::string named(const std::string& base, const char* suffix) { return base.empty() ? base : base + suffix; }

// z = 1 (z = 0 when complemented) forces terms (sense) rhs. A side whose big-M would be small
// enough is one row with M (1 - z); otherwise a slack column that only z = 0 lets be non-zero (a
// special ordered set of type 1 over the slack and the column that is 1 when the constraint is
// active), which needs no bound at all. A side that the bounds show to hold whatever z is has no
// row, unless those bounds rest on the row itself (own: the terms hold the value column of a
// function whose range bounded it, as the choice rows of a minimum or maximum do); then it is the
// row without z.
void indicatorRows(Statement& st, const Bounds& b, int z, bool complemented, const Terms& terms, char sense, double rhs,
                   const std::string& name, bool own = false) {
  double lo, hi;
  b.activity(terms, lo, hi);
  double sign = complemented ? -1.0 : 1.0;
  int active = -1;  // the column that is 1 when the constraint holds
  auto activeColumn = [&] {
    if (active >= 0) return active;
    if (!complemented) return active = z;
    active = st.column(0, 1, 'C', named(name, ".active"));
    st.row({{active, 1.0}, {z, 1.0}}, 1.0, 1.0, named(name, ".active"));
    return active;
  };
  auto side = [&](bool upper) {
    double m = upper ? hi - rhs : rhs - lo;
    if (m <= 0) {
      if (!own) return;  // the side holds whatever z is
      if (upper)
        st.row(terms, -Inf, rhs, named(name, ".up"));
      else
        st.row(terms, rhs, Inf, named(name, ".low"));
      return;
    }
    if (st.bigM(m)) {
      // upper: terms + sign M z <= rhs + M (z = 1 active), or rhs (complemented); lower mirrors.
      Terms t = terms;
      t.emplace_back(z, (upper ? sign : -sign) * m);
      double bound = complemented ? rhs : (upper ? rhs + m : rhs - m);
      if (upper)
        st.row(t, -Inf, bound, named(name, ".up"));
      else
        st.row(t, bound, Inf, named(name, ".low"));
      return;
    }
    int s = st.column(0, infinite(m) ? Inf : m, 'C', named(name, upper ? ".upslack" : ".lowslack"));
    Terms t = terms;
    t.emplace_back(s, upper ? -1.0 : 1.0);
    if (upper)
      st.row(t, -Inf, rhs, named(name, ".up"));
    else
      st.row(t, rhs, Inf, named(name, ".low"));
    st.set('1', {s, activeColumn()}, named(name, upper ? ".upsos" : ".lowsos"));
  };
  if (sense == 'L' || sense == 'E') side(true);
  if (sense == 'G' || sense == 'E') side(false);
}

void indicator(Statement& st, const Bounds& b, SvoProblem& q, const GeneralConstraint& g) {
  // The indicator column is binary whatever its type.
  size_t c = static_cast<size_t>(g.result);
  q.ctype[c] = 'B';
  q.lb[c] = std::max(0.0, std::ceil(b.lower(g.result) - 1e-9));
  q.ub[c] = std::min(1.0, std::floor(b.upper(g.result) + 1e-9));
  indicatorRows(st, b, g.result, g.complemented != 0, termsOf(g.linear), g.sense, g.rhs, g.name);
}

// r = max (or min) of the expressions and the constant: r above (below) every argument, and a
// binary per argument, one of them 1, whose argument r equals. When only a lower (higher) value
// of r helps the rest of the problem, the first rows are enough.
void extremum(Statement& st, const Bounds& b, int push, const GeneralConstraint& g) {
  bool isMax = g.type == GeneralConstraint::Maximum;
  // Arguments as terms r - e (the constant as r alone, with that right-hand side).
  std::vector<std::pair<Terms, double>> args;
  for (const LinearExpr& e : g.exprs) {
    Terms t = termsOf(e, -1.0);
    t.emplace_back(g.result, 1.0);
    args.emplace_back(std::move(t), 0.0);
  }
  if (!infinite(g.constant)) args.emplace_back(Terms{{g.result, 1.0}}, g.constant);
  for (const auto& [t, c] : args) {
    if (isMax)
      st.row(t, c, Inf, named(g.name, ".ge"));
    else
      st.row(t, -Inf, c, named(g.name, ".le"));
  }
  if (push == (isMax ? 1 : -1)) {
    st.hull(g);
    return;
  }
  Terms choice;
  for (const auto& [t, c] : args) {
    int z = st.binary(named(g.name, ".choice"));
    choice.emplace_back(z, 1.0);
    indicatorRows(st, b, z, false, t, isMax ? 'L' : 'G', c, g.name, true);
  }
  st.row(choice, 1.0, 1.0, named(g.name, ".choice"));
}

// r = |a|.
void absolute(Statement& st, const Bounds& b, int push, const GeneralConstraint& g) {
  int a = g.argument;
  int r = g.result;
  double l = b.lower(a);
  double u = b.upper(a);
  if (l >= 0) {
    st.row({{r, 1.0}, {a, -1.0}}, 0.0, 0.0, g.name);
    return;
  }
  if (u <= 0) {
    st.row({{r, 1.0}, {a, 1.0}}, 0.0, 0.0, g.name);
    return;
  }
  if (push == 1) {
    st.row({{r, 1.0}, {a, -1.0}}, 0.0, Inf, named(g.name, ".pos"));
    st.row({{r, 1.0}, {a, 1.0}}, 0.0, Inf, named(g.name, ".neg"));
    st.hull(g);
    return;
  }
  if (st.bigM(-2.0 * l) && st.bigM(2.0 * u)) {
    st.row({{r, 1.0}, {a, -1.0}}, 0.0, Inf, named(g.name, ".pos"));
    st.row({{r, 1.0}, {a, 1.0}}, 0.0, Inf, named(g.name, ".neg"));
    int z = st.binary(named(g.name, ".sign"));
    // z = 1: r <= a; z = 0: r <= -a.
    st.row({{r, 1.0}, {a, -1.0}, {z, -2.0 * l}}, -Inf, -2.0 * l, named(g.name, ".upos"));
    st.row({{r, 1.0}, {a, 1.0}, {z, -2.0 * u}}, -Inf, 0.0, named(g.name, ".uneg"));
    return;
  }
  // a = p - n and r = p + n, at most one of p and n non-zero.
  int pos = st.column(0, infinite(u) ? Inf : u, 'C', named(g.name, ".pos"));
  int neg = st.column(0, infinite(l) ? Inf : -l, 'C', named(g.name, ".neg"));
  st.row({{a, 1.0}, {pos, -1.0}, {neg, 1.0}}, 0.0, 0.0, named(g.name, ".split"));
  st.row({{r, 1.0}, {pos, -1.0}, {neg, -1.0}}, 0.0, 0.0, g.name);
  st.set('1', {pos, neg}, named(g.name, ".sos"));
}

// r = f(a). A convex f whose value only helps lower (a concave one higher) is the rows of its
// pieces. Otherwise r and a are a convex combination of two neighbouring points of f inside the
// bounds of a, continued by the end slopes beyond the last point on a side where a is unbounded;
// the neighbours are chosen by binaries, or by a special ordered set of type 2 when f has a ray.
void piecewise(Statement& st, const Bounds& b, int push, const GeneralConstraint& g) {
  int a = g.argument;
  int r = g.result;
  std::vector<std::pair<double, std::pair<double, double>>> pieces;
  bool continuous = piecesOf(g, pieces);
  int curve = continuous ? curvature(pieces) : 0;
  if (curve != 0 && push == curve) {
    // convex: r >= s a + (y0 - s x0) for every piece; concave: <=.
    for (const auto& [s, pt] : pieces) {
      double c = pt.second - s * pt.first;
      if (curve > 0)
        st.row({{r, 1.0}, {a, -s}}, c, Inf, named(g.name, ".piece"));
      else
        st.row({{r, 1.0}, {a, -s}}, -Inf, c, named(g.name, ".piece"));
    }
    st.hull(g);
    return;
  }
  double l = b.lower(a);
  double u = b.upper(a);
  bool leftRay = infinite(l), rightRay = infinite(u);
  std::vector<std::pair<double, double>> points;
  if (!leftRay) points.emplace_back(l, piecewiseValue(g, l, true));
  for (size_t k = 0; k < g.breaks.size(); ++k) {
    double x = g.breaks[k];
    // A repeated breakpoint is one jump.
    if ((!leftRay && x <= l) || (!rightRay && x >= u) || (k > 0 && x == g.breaks[k - 1])) continue;
    double left = piecewiseValue(g, x, false);
    double right = piecewiseValue(g, x, true);
    points.emplace_back(x, left);
    if (right != left) points.emplace_back(x, right);
  }
  if (!rightRay && (leftRay || u > l)) points.emplace_back(u, piecewiseValue(g, u, false));
  if (points.empty()) {
    // A line over the whole axis.
    double s = g.slopes[0];
    st.row({{r, 1.0}, {a, -s}}, piecewiseValue(g, 0.0, true), piecewiseValue(g, 0.0, true), g.name);
    return;
  }
  size_t n = points.size();
  if (n == 1 && !leftRay && !rightRay) {
    st.row({{r, 1.0}}, points[0].second, points[0].second, g.name);
    return;
  }
  std::vector<int> weights;  // the columns of the combination, in the order of the axis
  Terms xs{{a, -1.0}}, ys{{r, -1.0}}, sum;
  if (leftRay) {
    int m = st.column(0, Inf, 'C', named(g.name, ".left"));
    weights.push_back(m);
    xs.emplace_back(m, -1.0);
    ys.emplace_back(m, -g.slopes.front());
  }
  std::vector<int> lambda;
  for (const auto& [x, y] : points) {
    int k = st.column(0, 1, 'C', named(g.name, ".lambda"));
    lambda.push_back(k);
    weights.push_back(k);
    xs.emplace_back(k, x);
    ys.emplace_back(k, y);
    sum.emplace_back(k, 1.0);
  }
  if (rightRay) {
    int m = st.column(0, Inf, 'C', named(g.name, ".right"));
    weights.push_back(m);
    xs.emplace_back(m, 1.0);
    ys.emplace_back(m, g.slopes.back());
  }
  st.row(sum, 1.0, 1.0, named(g.name, ".sum"));
  st.row(xs, 0.0, 0.0, named(g.name, ".x"));
  st.row(ys, 0.0, 0.0, named(g.name, ".y"));
  // The two points of a jump are no segment: f takes one of the two values there.
  auto jump = [&](size_t i) { return points[i].first == points[i + 1].first; };
  if (leftRay || rightRay) {
    st.set('2', weights, named(g.name, ".sos"));
    for (size_t i = 0; i + 1 < n; ++i)
      if (jump(i)) st.set('1', {lambda[i], lambda[i + 1]}, named(g.name, ".jump"));
    return;
  }
  // lambda_i <= segment_{i-1} + segment_i, one segment chosen.
  std::vector<int> segment(n - 1, -1);
  Terms segments;
  for (size_t i = 0; i + 1 < n; ++i) {
    if (jump(i)) continue;
    segment[i] = st.binary(named(g.name, ".segment"));
    segments.emplace_back(segment[i], 1.0);
  }
  for (size_t i = 0; i < n; ++i) {
    Terms link{{lambda[i], 1.0}};
    if (i > 0 && segment[i - 1] >= 0) link.emplace_back(segment[i - 1], -1.0);
    if (i + 1 < n && segment[i] >= 0) link.emplace_back(segment[i], -1.0);
    st.row(link, -Inf, 0.0, named(g.name, ".link"));
  }
  st.row(segments, 1.0, 1.0, named(g.name, ".segment"));
}

// The value of a function at x.
double functionValue(const GeneralConstraint& g, const std::vector<double>& x) {
  auto at = [&](int j) { return x[static_cast<size_t>(j)]; };
  switch (g.type) {
    case GeneralConstraint::Absolute:
      return std::fabs(at(g.argument));
    case GeneralConstraint::Piecewise:
      return piecewiseValue(g, at(g.argument), true);
    case GeneralConstraint::Minimum:
    case GeneralConstraint::Maximum: {
      bool isMax = g.type == GeneralConstraint::Maximum;
      double v = infinite(g.constant) ? (isMax ? -Inf : Inf) : g.constant;
      for (const LinearExpr& e : g.exprs) {
        double s = 0;
        for (size_t k = 0; k < e.ind.size(); ++k) s += e.val[k] * at(e.ind[k]);
        v = isMax ? std::max(v, s) : std::min(v, s);
      }
      return v;
    }
    case GeneralConstraint::Indicator:
      break;
  }
  return at(g.result);
}

}  // namespace

double bigMLimit(double feasibilityTolerance) { return feasibilityTolerance / MinIntegerTolerance; }

bool functionsHold(const SvoProblem& p, const std::vector<double>& x, double tolerance) {
  for (const auto& list : p.general)
    for (const GeneralConstraint& g : list) {
      if (g.type == GeneralConstraint::Indicator) continue;
      double v = functionValue(g, x);
      if (std::fabs(x[static_cast<size_t>(g.result)] - v) > tolerance * (1 + std::fabs(v))) return false;
    }
  return true;
}

bool GeneralStatement::atRayBound(const double* x) const {
  return std::any_of(rays.begin(), rays.end(), [&](int j) { return x[j] >= rayBound * (1 - 1e-6); });
}

void GeneralStatement::settle(std::vector<double>& x) const {
  for (const GeneralConstraint& g : hulls) x[static_cast<size_t>(g.result)] = functionValue(g, x);
}

void stateGeneral(SvoProblem& q, double limit, GeneralStatement& statement) {
  std::vector<std::vector<GeneralConstraint>> lists = std::move(q.general);
  q.general.assign(GeneralKinds, {});
  if (std::all_of(lists.begin(), lists.end(), [](const auto& list) { return list.empty(); })) return;
  Bounds bounds(q, lists);
  std::vector<int> uses = columnUses(q, lists);
  Statement st(q, limit, statement);
  for (const auto& list : lists) {
    for (const GeneralConstraint& g : list) {
      if (g.result < 0) continue;
      switch (g.type) {
        case GeneralConstraint::Indicator:
          indicator(st, bounds, q, g);
          break;
        case GeneralConstraint::Minimum:
        case GeneralConstraint::Maximum:
          extremum(st, bounds, pressure(q, g, uses), g);
          break;
        case GeneralConstraint::Absolute:
          if (g.argument >= 0) absolute(st, bounds, pressure(q, g, uses), g);
          break;
        case GeneralConstraint::Piecewise:
          if (g.argument >= 0) piecewise(st, bounds, pressure(q, g, uses), g);
          break;
      }
    }
  }
  st.finish();
}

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

}  // namespace sorvo
