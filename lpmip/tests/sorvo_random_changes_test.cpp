// Random small LPs and MIPs built through the modelling objects, extracted into the solver object,
// solved, then changed the way users change models (bounds, coefficients, rows added and removed,
// types converted, the objective replaced, logical constraints and nonlinear terms added) and solved
// after each change. Every result is checked three ways: the status and optimum against cbc on the
// same model written here in the LP format from the test's own description, the returned values
// against every row, bound and logical constraint of that description and against the reported
// objective, and the problem the solver object writes read back by cbc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "cbc_reference.h"
#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "lpmip_test_support.h"
#include "sorvo/sorvo.h"
#include "sweep_seeds.h"

namespace sorvo_random_changes_test {

const double Inf = std::numeric_limits<double>::infinity();

enum Kind { Float, Integer, Boolean, SemiContinuous };

struct Column {
  Kind kind = Float;
  double lb = 0, ub = 0;  // for a semi-continuous column: its threshold and upper bound
  bool semiInteger = false;
  bool mayBeInfinite = false;  // bounds may be drawn infinite (never for columns of logical terms)
  bool usedByLogic = false;    // strict comparisons over it need integrality: never converted
  int conversion = 0;          // the type a conversion in the model gives it (1 integer, 2 float, 3 0-1)
  KivNumVar var;
  KivConversion converter;
  bool integral() const {
    if (conversion != 0) return conversion != 2;
    return kind == Integer || kind == Boolean || (kind == SemiContinuous && semiInteger);
  }
};

struct Term {
  int column;
  double coef;
};

// A nonlinear term of a row: abs, max, min or a piecewise-linear function of columns.
struct Function {
  enum Shape { Abs, Max, Min, Pwl } shape = Abs;
  std::vector<int> args;
  std::vector<double> breaks, slopes;
  double anchorX = 0, anchorY = 0;
  double coef = 1;
};

struct Row {
  double lb = -Inf, ub = Inf, constant = 0;
  std::vector<Term> terms;
  std::vector<Function> functions;
  KivRange range;
  bool inModel = false;
};

// A one-sided comparison over integral columns with integer coefficients: sum <= rhs or sum >= rhs.
struct Comparison {
  std::vector<Term> terms;
  bool atMost = true;
  double rhs = 0;
};

// or (a, b), (a and b) or c, if a then b, not a.
struct Logical {
  enum Shape { Or, AndOr, IfThen, Not } shape = Or;
  std::vector<Comparison> parts;
  KivConstraint constraint;
  bool inModel = false;
};

struct Objective {
  int sense = 1;  // 1 minimise, -1 maximise
  double constant = 0;
  std::vector<Term> terms;
  KivObjective handle;
};

std::string number(double v) {
  std::ostringstream os;
  os.precision(17);
  os << v;
  return os.str();
}

// " + c name" or " - |c| name": the LP format takes one sign before a number.
std::string term(double coef, const std::string& name) {
  return (coef < 0 ? " - " : " + ") + number(std::fabs(coef)) + " " + name;
}

double slopeAt(const Function& f, double x) {
  size_t i = 0;
  while (i < f.breaks.size() && x >= f.breaks[i]) ++i;
  return f.slopes[i];
}

// The piecewise-linear function through the anchor, integrated segment by segment.
double pwlValue(const Function& f, double x) {
  double from = f.anchorX, value = f.anchorY;
  const double dir = x >= from ? 1.0 : -1.0;
  while (from != x) {
    double to = x;
    for (double b : f.breaks)
      if (dir > 0 ? (b > from && b < to) : (b < from && b > to)) to = b;
    value += slopeAt(f, (from + to) / 2) * (to - from);
    from = to;
  }
  return value;
}

double functionValue(const Function& f, const std::vector<double>& x) {
  switch (f.shape) {
    case Function::Abs:
      return std::fabs(x[static_cast<size_t>(f.args[0])]);
    case Function::Max:
    case Function::Min: {
      double best = x[static_cast<size_t>(f.args[0])];
      for (int a : f.args)
        best = f.shape == Function::Max ? std::max(best, x[static_cast<size_t>(a)])
                                        : std::min(best, x[static_cast<size_t>(a)]);
      return best;
    }
    case Function::Pwl:
      return pwlValue(f, x[static_cast<size_t>(f.args[0])]);
  }
  return 0;
}

class Sweep {
public:
  Sweep(KivEnv env, unsigned seed) : env_(env), rng_(seed) {}

  // The model of the seed, extracted; then its changes, each followed by a checked solve.
  void run(int steps) {
    build();
    check("extracted");
    for (int step = 0; step < steps; ++step) {
      const std::string what = change();
      if (what.find("logical") != std::string::npos || what.find("function") != std::string::npos)
        outcomes[what.substr(0, what.find(' ', what.find(' ') + 1))] += 1;
      check(what);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }

  std::map<std::string, int> outcomes;

private:
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(double p) { return uniform(0, 1) < p; }
  double coefficient() {
    static const double values[] = {-3, -2, -1, -0.5, 0, 0.5, 1, 1.5, 2, 3, 4};
    return values[pick(11)];
  }
  double point(int j) const { return point_[static_cast<size_t>(j)]; }

  void drawBounds(Column& c) {
    switch (c.kind) {
      case Float:
        c.lb = c.mayBeInfinite && chance(0.3) ? -Inf : std::round(uniform(-8, 4) * 2) / 2;
        c.ub = c.mayBeInfinite && chance(0.3) ? Inf : c.lb + std::round(uniform(0, 10) * 2) / 2;
        if (c.lb == -Inf && c.ub != Inf) c.ub = std::round(uniform(-4, 8));
        break;
      case Integer:
        c.lb = c.mayBeInfinite && chance(0.3) ? -Inf : std::round(uniform(-6, 3));
        c.ub = c.mayBeInfinite && chance(0.3) ? Inf : std::max(c.lb, 0.0) + std::round(uniform(0, 8));
        break;
      case Boolean:
        c.lb = chance(0.15) ? 1 : 0;
        c.ub = chance(0.15) ? c.lb : 1;
        break;
      case SemiContinuous:
        c.lb = std::round(uniform(1, 4));
        c.ub = c.lb + std::round(uniform(0, 6));
        break;
    }
  }

  void newColumn() {
    Column c;
    const int k = pick(10);
    c.kind = k < 4 ? Float : k < 7 ? Integer : k < 9 ? Boolean : SemiContinuous;
    c.mayBeInfinite = (c.kind == Float || c.kind == Integer) && chance(0.4);
    c.semiInteger = c.kind == SemiContinuous && chance(0.5);
    drawBounds(c);
    const std::string name = "c" + std::to_string(columns_.size());
    if (c.kind == SemiContinuous)
      c.var = KivSemiContVar(env_, c.lb, c.ub, c.semiInteger ? KivVarTypeInt : KivVarTypeFloat, name.c_str());
    else
      c.var = KivNumVar(env_, c.lb, c.ub,
                        c.kind == Float     ? KivVarTypeFloat
                        : c.kind == Integer ? KivVarTypeInt
                                            : KivVarTypeBool,
                        name.c_str());
    columns_.push_back(c);
    point_.push_back(0);
    drawPoint(static_cast<int>(columns_.size()) - 1);
  }

  // A point of the column's domain the rows are drawn around (so that most models are feasible).
  void drawPoint(int j) {
    const Column& c = columns_[static_cast<size_t>(j)];
    double lo = std::max(c.lb, -10.0), hi = std::min(c.ub, 10.0);
    if (lo > hi) lo = hi = c.lb == -Inf ? c.ub : c.lb;
    double v = uniform(lo, hi);
    if ((c.integral() || c.kind == Boolean) && std::ceil(lo) <= std::floor(hi))
      v = std::clamp(std::round(v), std::ceil(lo), std::floor(hi));
    if (c.kind == SemiContinuous && chance(0.3)) v = 0;
    point_[static_cast<size_t>(j)] = v;
  }

  std::vector<Term> drawTerms(int count) {
    std::vector<Term> terms;
    for (int i = 0; i < count; ++i) terms.push_back({pick(static_cast<int>(columns_.size())), coefficient()});
    if (chance(0.3) && !terms.empty()) terms.push_back({terms[0].column, coefficient()});  // repeated
    return terms;
  }

  double activity(const std::vector<Term>& terms, const std::vector<double>& x) const {
    double sum = 0;
    for (const Term& t : terms) sum += t.coef * x[static_cast<size_t>(t.column)];
    return sum;
  }

  double rowActivity(const Row& r, const std::vector<double>& x) const {
    double sum = activity(r.terms, x) + r.constant;
    for (const Function& f : r.functions) sum += f.coef * functionValue(f, x);
    return sum;
  }

  KivNumExprArg expression(const std::vector<Term>& terms, double constant,
                           const std::vector<Function>& functions = {}) {
    KivExpr e(KivNumExprArg(env_, constant));
    for (const Term& t : terms) e += t.coef * columns_[static_cast<size_t>(t.column)].var;
    for (const Function& f : functions) e += f.coef * functionExpr(f);
    return e;
  }

  KivNumExprArg functionExpr(const Function& f) {
    KivNumVar x = columns_[static_cast<size_t>(f.args[0])].var;
    switch (f.shape) {
      case Function::Abs:
        return KivAbs(x);
      case Function::Max:
      case Function::Min: {
        KivNumExprArray args(env_, 0);
        for (int a : f.args) args.add(columns_[static_cast<size_t>(a)].var);
        return f.shape == Function::Max ? KivMax(args) : KivMin(args);
      }
      case Function::Pwl: {
        KivNumArray breaks(env_, 0), slopes(env_, 0);
        for (double b : f.breaks) breaks.add(b);
        for (double s : f.slopes) slopes.add(s);
        return KivPiecewiseLinear(x, breaks, slopes, f.anchorX, f.anchorY);
      }
    }
    return KivNumExprArg(env_, 0.0);
  }

  // Bounds around the activity at the drawn point: a range, an equality or one side.
  void drawRowBounds(Row& r) {
    const double at = rowActivity(r, point_);
    const int k = pick(7);
    r.lb = k == 0 || k == 6 ? -Inf : std::floor(at - uniform(0, 4));
    r.ub = k == 1 || k == 6 ? Inf : std::ceil(at + uniform(0, 4));
    if (k == 2) r.lb = r.ub = at;
  }

  // A new range; like the range's constructor, the description moves the constant into the bounds
  // unless both are infinite.
  Row newRow(bool withFunction = false) {
    Row r;
    r.terms = drawTerms(1 + pick(4));
    r.constant = chance(0.4) ? std::round(uniform(-3, 3)) : 0;
    if (withFunction && finiteColumn(false) >= 0) r.functions.push_back(newFunction());
    drawRowBounds(r);
    r.range = KivRange(env_, r.lb, expression(r.terms, r.constant, r.functions), r.ub);
    if (r.lb != -Inf || r.ub != Inf) {
      r.lb -= r.constant;
      r.ub -= r.constant;
      r.constant = 0;
    }
    return r;
  }

  // A column with finite bounds (for nonlinear and logical terms), or -1.
  int finiteColumn(bool integral) {
    std::vector<int> found;
    for (size_t j = 0; j < columns_.size(); ++j) {
      const Column& c = columns_[j];
      if (c.mayBeInfinite || c.kind == SemiContinuous) continue;
      if (integral && !(c.integral() && (c.kind == Integer || c.kind == Boolean))) continue;
      found.push_back(static_cast<int>(j));
    }
    return found.empty() ? -1 : found[static_cast<size_t>(pick(static_cast<int>(found.size())))];
  }

  Function newFunction() {
    Function f;
    f.shape = static_cast<Function::Shape>(pick(4));
    f.coef = chance(0.5) ? 1 : -2;
    const int first = finiteColumn(false);
    f.args.push_back(first);
    if (f.shape == Function::Max || f.shape == Function::Min)
      for (int i = pick(3); i >= 0; --i) f.args.push_back(finiteColumn(false));
    if (f.shape == Function::Pwl) {
      const int n = 1 + pick(3);
      for (int i = 0; i < n; ++i) f.breaks.push_back(std::round(uniform(-6, 6)) + 0.5 * i);
      std::sort(f.breaks.begin(), f.breaks.end());
      f.breaks.erase(std::unique(f.breaks.begin(), f.breaks.end()), f.breaks.end());
      for (size_t i = 0; i <= f.breaks.size(); ++i) f.slopes.push_back(coefficient());
      f.anchorX = std::round(uniform(-3, 3));
      f.anchorY = std::round(uniform(-3, 3));
    }
    return f;
  }

  Comparison newComparison() {
    Comparison c;
    for (int i = 1 + pick(2); i > 0; --i) {
      const int j = finiteColumn(true);
      columns_[static_cast<size_t>(j)].usedByLogic = true;
      c.terms.push_back({j, static_cast<double>(pick(5) - 2)});
    }
    c.atMost = chance(0.5);
    c.rhs = std::round(activity(c.terms, point_) + uniform(-2, 2));
    return c;
  }

  KivConstraint comparisonConstraint(const Comparison& c) {
    KivNumExprArg e = expression(c.terms, 0);
    return c.atMost ? KivConstraint(e <= c.rhs) : KivConstraint(e >= c.rhs);
  }

  void addLogical() {
    if (finiteColumn(true) < 0) return;
    Logical l;
    l.shape = static_cast<Logical::Shape>(pick(4));
    const int parts = l.shape == Logical::Not ? 1 : l.shape == Logical::AndOr ? 3 : 2;
    for (int i = 0; i < parts; ++i) l.parts.push_back(newComparison());
    std::vector<KivConstraint> p;
    for (const Comparison& c : l.parts) p.push_back(comparisonConstraint(c));
    switch (l.shape) {
      case Logical::Or:
        l.constraint = p[0] || p[1];
        break;
      case Logical::AndOr:
        l.constraint = (p[0] && p[1]) || p[2];
        break;
      case Logical::IfThen:
        l.constraint = KivIfThen(env_, p[0], p[1]);
        break;
      case Logical::Not:
        l.constraint = !p[0];
        break;
    }
    model_.add(l.constraint);
    l.inModel = true;
    logicals_.push_back(l);
  }

  void build() {
    model_ = KivModel(env_);
    const int n = 5 + pick(8);
    for (int j = 0; j < n; ++j) newColumn();
    for (int i = 2 + pick(4); i > 0; --i) {
      rows_.push_back(newRow());
      model_.add(rows_.back().range);
      rows_.back().inModel = true;
    }
    if (chance(0.5)) addLogical();
    if (chance(0.5)) {
      rows_.push_back(newRow(true));
      model_.add(rows_.back().range);
      rows_.back().inModel = true;
    }
    objective_.sense = chance(0.5) ? 1 : -1;
    objective_.constant = std::round(uniform(-5, 5));
    objective_.terms = drawTerms(2 + pick(5));
    objective_.handle = makeObjective();
    model_.add(objective_.handle);
    sorvo_ = KivSorvo(env_);
    sorvo_.extract(model_);
  }

  KivObjective makeObjective() {
    KivNumExprArg e = expression(objective_.terms, objective_.constant);
    return objective_.sense == 1 ? KivMinimize(env_, e) : KivMaximize(env_, e);
  }

  // A row of the model, or with removed ones too any row made so far.
  Row& someRow(bool removedToo = false) {
    std::vector<size_t> in;
    for (size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i].inModel || removedToo) in.push_back(i);
    if (in.empty()) {
      rows_.push_back(newRow());
      model_.add(rows_.back().range);
      rows_.back().inModel = true;
      return rows_.back();
    }
    return rows_[in[static_cast<size_t>(pick(static_cast<int>(in.size())))]];
  }

  static void setCoefficient(std::vector<Term>& terms, int column, double coef) {
    terms.erase(std::remove_if(terms.begin(), terms.end(), [&](const Term& t) { return t.column == column; }),
                terms.end());
    if (coef != 0) terms.push_back({column, coef});
  }

  // One change of the model through its objects; what it was.
  std::string change() {
    // Logical constraints and rows with a function are drawn more often than the other changes.
    int k = pick(18);
    if (k >= 14) k = k < 16 ? 11 : 4;
    const int j = pick(static_cast<int>(columns_.size()));
    Column& c = columns_[static_cast<size_t>(j)];
    std::ostringstream what;
    switch (k) {
      case 0: {  // new bounds of a column
        if (c.kind == SemiContinuous) return change();
        drawBounds(c);
        if (c.conversion == 3) {  // a 0-1 column keeps bounds in [0, 1]
          c.lb = std::clamp(std::round(c.lb), 0.0, 1.0);
          c.ub = std::max(c.lb, std::clamp(std::round(c.ub), 0.0, 1.0));
        }
        c.var.setBounds(c.lb, c.ub);
        what << "bounds of c" << j << " [" << c.lb << ", " << c.ub << "]";
        break;
      }
      case 1: {  // a row coefficient
        Row& r = someRow(chance(0.2));
        if (!r.functions.empty()) return change();
        const double coef = coefficient();
        r.range.setLinearCoef(c.var, coef);
        setCoefficient(r.terms, j, coef);
        what << "row coefficient of c" << j << " " << coef;
        break;
      }
      case 2: {  // an objective coefficient
        const double coef = coefficient();
        objective_.handle.setCoef(c.var, coef);
        setCoefficient(objective_.terms, j, coef);
        what << "objective coefficient of c" << j << " " << coef;
        break;
      }
      case 3: {  // new bounds of a row, one side or both
        Row& r = someRow(chance(0.2));
        const double lb = r.lb, ub = r.ub;
        drawRowBounds(r);
        const int side = pick(3);
        if (side == 0) r.ub = ub;
        if (side == 1) r.lb = lb;
        if (r.lb > r.ub) std::swap(r.lb, r.ub);
        // Never cross the bounds on the way.
        if (r.lb > ub) {
          r.range.setUB(r.ub);
          r.range.setLB(r.lb);
        } else {
          r.range.setLB(r.lb);
          r.range.setUB(r.ub);
        }
        what << "row bounds [" << r.lb << ", " << r.ub << "]";
        break;
      }
      case 4: {  // a row added, sometimes with a nonlinear term
        Row r = newRow(chance(0.7));
        model_.add(r.range);
        r.inModel = true;
        rows_.push_back(r);
        what << "row added" << (r.functions.empty() ? "" : " with a function");
        break;
      }
      case 5: {  // a row removed, or a removed one added again
        Row& r = someRow(true);
        if (r.inModel) {
          model_.remove(r.range);
          what << "row removed";
        } else {
          model_.add(r.range);
          what << "removed row added again";
        }
        r.inModel = !r.inModel;
        break;
      }
      case 6: {  // a conversion added or removed
        if (c.kind == SemiContinuous || c.usedByLogic) return change();
        if (c.conversion != 0) {
          model_.remove(c.converter);
          c.conversion = 0;
          what << "conversion of c" << j << " removed";
        } else {
          c.conversion = c.integral() ? 2 : c.lb >= 0 && c.ub <= 1 && chance(0.5) ? 3 : 1;
          c.converter = KivConversion(env_, c.var, c.conversion);
          model_.add(c.converter);
          what << "c" << j << " converted to " << c.conversion;
        }
        break;
      }
      case 7: {  // the objective replaced: new sense, constant and terms
        model_.remove(objective_.handle);
        objective_.sense = -objective_.sense;
        objective_.constant = std::round(uniform(-5, 5));
        if (chance(0.5)) objective_.terms = drawTerms(2 + pick(4));
        objective_.handle = makeObjective();
        model_.add(objective_.handle);
        what << "objective replaced";
        break;
      }
      case 8: {  // a new objective expression, same sense
        objective_.constant = std::round(uniform(-5, 5));
        objective_.terms = drawTerms(1 + pick(5));
        objective_.handle.setExpr(expression(objective_.terms, objective_.constant));
        what << "objective expression";
        break;
      }
      case 9: {  // a new expression of a row
        Row& r = someRow(chance(0.2));
        if (!r.functions.empty()) return change();
        r.terms = drawTerms(1 + pick(4));
        r.constant = chance(0.4) ? std::round(uniform(-3, 3)) : 0;
        r.range.setExpr(expression(r.terms, r.constant));
        what << "row expression";
        break;
      }
      case 10: {  // new bounds of every row without a constant, by one array change
        KivRangeArray ranges(env_, 0);
        KivNumArray lbs(env_, 0), ubs(env_, 0);
        for (Row& r : rows_) {
          if (!r.inModel || r.constant != 0) continue;
          drawRowBounds(r);
          ranges.add(r.range);
          lbs.add(r.lb);
          ubs.add(r.ub);
        }
        if (ranges.getSize() > 0) ranges.setBounds(lbs, ubs);
        what << "bounds of " << ranges.getSize() << " rows";
        ranges.end();
        lbs.end();
        ubs.end();
        break;
      }
      case 11: {  // a logical constraint added, or one removed
        std::vector<size_t> in;
        for (size_t i = 0; i < logicals_.size(); ++i)
          if (logicals_[i].inModel) in.push_back(i);
        if (!in.empty() && chance(0.3)) {
          Logical& l = logicals_[in[static_cast<size_t>(pick(static_cast<int>(in.size())))]];
          model_.remove(l.constraint);
          l.inModel = false;
          what << "logical constraint removed";
        } else if (in.size() < logicals_.size() && chance(0.3)) {
          for (Logical& l : logicals_)
            if (!l.inModel) {
              model_.add(l.constraint);
              l.inModel = true;
              break;
            }
          what << "logical constraint added again";
        } else {
          addLogical();
          what << "logical constraint added";
        }
        break;
      }
      case 12: {  // a column of infinite bounds enters the objective (often unbounded then)
        if (!c.mayBeInfinite || c.conversion == 3) return change();
        c.lb = chance(0.5) ? -Inf : 0;
        c.ub = Inf;
        c.var.setBounds(c.lb, c.ub);
        const double coef = objective_.sense == 1 ? -1 : 1;
        objective_.handle.setCoef(c.var, coef);
        setCoefficient(objective_.terms, j, coef);
        what << "c" << j << " [" << c.lb << ", inf] into the objective";
        break;
      }
      default: {  // a new drawn point, so that later bounds move elsewhere
        for (size_t i = 0; i < columns_.size(); ++i) drawPoint(static_cast<int>(i));
        what << "nothing";
        break;
      }
    }
    return what.str();
  }

  // ---- the reference ------------------------------------------------------------------------

  static std::string col(int j) { return "c" + std::to_string(j); }

  static std::string sum(const std::vector<Term>& terms) {
    std::map<int, double> merged;
    for (const Term& t : terms) merged[t.column] += t.coef;
    std::ostringstream os;
    bool any = false;
    for (const auto& [j, v] : merged) {
      if (v == 0) continue;
      os << (v < 0 ? " - " : " + ") << number(std::fabs(v)) << " " << col(j);
      any = true;
    }
    return any ? os.str() : " 0 " + col(terms.empty() ? 0 : terms[0].column);
  }

  // The columns the model uses: those of its rows, logical constraints, functions and objective.
  std::vector<bool> usedColumns() const {
    std::vector<bool> used(columns_.size(), false);
    auto mark = [&](const std::vector<Term>& terms) {
      std::map<int, double> merged;
      for (const Term& t : terms) merged[t.column] += t.coef;
      for (const auto& [j, v] : merged)
        if (v != 0) used[static_cast<size_t>(j)] = true;
    };
    for (const Row& r : rows_) {
      if (!r.inModel) continue;
      mark(r.terms);
      for (const Function& f : r.functions)
        for (int a : f.args) used[static_cast<size_t>(a)] = true;
    }
    for (const Logical& l : logicals_)
      if (l.inModel)
        for (const Comparison& c : l.parts) mark(c.terms);
    mark(objective_.terms);
    for (size_t j = 0; j < columns_.size(); ++j)
      if (columns_[j].conversion != 0) used[j] = true;
    return used;
  }

  // The least (greatest) value of the sum over the columns' bounds.
  double extreme(const std::vector<Term>& terms, bool greatest) const {
    double v = 0;
    for (const Term& t : terms) {
      const Column& c = columns_[static_cast<size_t>(t.column)];
      v += t.coef * ((t.coef > 0) == greatest ? c.ub : c.lb);
    }
    return v;
  }
  double lowest(const std::vector<Term>& terms) const { return extreme(terms, false); }
  double highest(const std::vector<Term>& terms) const { return extreme(terms, true); }

  // Rows saying that 0-1 column z set forces the comparison (holds) or, unset, its violation.
  void forces(std::ostringstream& lp, const Comparison& c, const std::string& z, bool both, int& serial) const {
    const std::string s = sum(c.terms);
    if (c.atMost) {
      const double m = std::max(0.0, highest(c.terms) - c.rhs);
      lp << " l" << serial++ << ":" << s << " + " << number(m) << " " << z << " <= " << number(c.rhs + m) << "\n";
      if (both) {
        const double n = std::max(0.0, c.rhs + 1 - lowest(c.terms));
        lp << " l" << serial++ << ":" << s << " + " << number(n) << " " << z << " >= " << number(c.rhs + 1) << "\n";
      }
    } else {
      const double m = std::max(0.0, c.rhs - lowest(c.terms));
      lp << " l" << serial++ << ":" << s << " - " << number(m) << " " << z << " >= " << number(c.rhs - m) << "\n";
      if (both) {
        const double n = std::max(0.0, highest(c.terms) - (c.rhs - 1));
        lp << " l" << serial++ << ":" << s << " - " << number(n) << " " << z << " <= " << number(c.rhs - 1) << "\n";
      }
    }
  }

  // The function's value as column f<k>, defined by rows over 0-1 columns of its own.
  void defineFunction(std::ostringstream& lp, const Function& f, const std::string& t,
                      std::vector<std::string>& binaries, std::vector<std::string>& free, int& serial) const {
    free.push_back(t);
    auto bin = [&](int i) {
      std::string z = t + "z" + std::to_string(i);
      binaries.push_back(z);
      return z;
    };
    const Column& x0 = columns_[static_cast<size_t>(f.args[0])];
    const std::string x = col(f.args[0]);
    switch (f.shape) {
      case Function::Abs: {
        const std::string z = bin(0);
        const double lo = x0.lb, hi = x0.ub;
        lp << " l" << serial++ << ": " << t << " - " << x << " >= 0\n";
        lp << " l" << serial++ << ": " << t << " + " << x << " >= 0\n";
        lp << " l" << serial++ << ": " << x << term(lo, z) << " >= " << number(lo) << "\n";
        lp << " l" << serial++ << ": " << x << term(-hi, z) << " <= 0\n";
        lp << " l" << serial++ << ": " << t << " - " << x << term(-2 * lo, z) << " <= " << number(-2 * lo) << "\n";
        lp << " l" << serial++ << ": " << t << " + " << x << term(-2 * hi, z) << " <= 0\n";
        break;
      }
      case Function::Max:
      case Function::Min: {
        double hiAll = -Inf, loAll = Inf;
        for (int a : f.args) {
          hiAll = std::max(hiAll, columns_[static_cast<size_t>(a)].ub);
          loAll = std::min(loAll, columns_[static_cast<size_t>(a)].lb);
        }
        std::ostringstream one;
        for (size_t i = 0; i < f.args.size(); ++i) {
          const Column& a = columns_[static_cast<size_t>(f.args[i])];
          const std::string xa = col(f.args[i]), z = bin(static_cast<int>(i));
          one << " + " << z;
          if (f.shape == Function::Max) {
            const double m = hiAll - a.lb;
            lp << " l" << serial++ << ": " << t << " - " << xa << " >= 0\n";
            lp << " l" << serial++ << ": " << t << " - " << xa << " + " << number(m) << " " << z << " <= " << number(m)
               << "\n";
          } else {
            const double m = a.ub - loAll;
            lp << " l" << serial++ << ": " << t << " - " << xa << " <= 0\n";
            lp << " l" << serial++ << ": " << t << " - " << xa << " - " << number(m) << " " << z << " >= " << number(-m)
               << "\n";
          }
        }
        lp << " l" << serial++ << ":" << one.str() << " = 1\n";
        break;
      }
      case Function::Pwl: {
        // x and t as convex combinations of two neighbouring points of the function's graph.
        std::vector<double> points = {x0.lb};
        for (double b : f.breaks)
          if (b > x0.lb && b < x0.ub) points.push_back(b);
        if (x0.ub > x0.lb) points.push_back(x0.ub);
        std::ostringstream one;
        std::vector<std::string> lambda;
        for (size_t i = 0; i < points.size(); ++i) {
          lambda.push_back(t + "w" + std::to_string(i));
          one << " + " << lambda[i];
        }
        // - sum of coef * lambda, each term written with its own sign.
        auto signedSum = [&](const std::vector<double>& coefs) {
          std::ostringstream os;
          for (size_t i = 0; i < coefs.size(); ++i)
            os << (coefs[i] < 0 ? " + " : " - ") << number(std::fabs(coefs[i])) << " " << lambda[i];
          return os.str();
        };
        std::vector<double> vx, vt;
        for (double p : points) {
          vx.push_back(p);
          vt.push_back(pwlValue(f, p));
        }
        lp << " l" << serial++ << ": " << x << signedSum(vx) << " = 0\n";
        lp << " l" << serial++ << ": " << t << signedSum(vt) << " = 0\n";
        lp << " l" << serial++ << ":" << one.str() << " = 1\n";
        if (points.size() > 2) {
          std::vector<std::string> y;
          std::ostringstream ys;
          for (size_t s = 0; s + 1 < points.size(); ++s) {
            y.push_back(bin(static_cast<int>(s)));
            ys << " + " << y.back();
          }
          lp << " l" << serial++ << ":" << ys.str() << " = 1\n";
          for (size_t i = 0; i < points.size(); ++i) {
            lp << " l" << serial++ << ": " << lambda[i];
            if (i > 0) lp << " - " << y[i - 1];
            if (i + 1 < points.size()) lp << " - " << y[i];
            lp << " <= 0\n";
          }
        }
        break;
      }
    }
  }

  // The model in the LP format, from this description alone.
  // With feasibilityOnly the objective is 0; with a box, infinite bounds of columns are -box, box.
  std::string reference(bool feasibilityOnly = false, double box = Inf) const {
    const std::vector<bool> used = usedColumns();
    std::ostringstream lp;
    std::vector<std::string> binaries, free;
    int serial = 0;
    // The constant as the cost of a column fixed at 1: cbc forgets an objective constant when its
    // presolve removes every row and column.
    std::set<int> inObjective;
    if (feasibilityOnly) {
      lp << "Minimize\n obj: 0 one";
    } else {
      lp << (objective_.sense == 1 ? "Minimize" : "Maximize") << "\n obj:" << sum(objective_.terms);
      if (objective_.constant != 0)
        lp << (objective_.constant < 0 ? " - " : " + ") << number(std::fabs(objective_.constant)) << " one";
      std::map<int, double> merged;
      for (const Term& t : objective_.terms) merged[t.column] += t.coef;
      for (const auto& [j, v] : merged)
        if (v != 0) inObjective.insert(j);
      if (inObjective.empty()) inObjective.insert(objective_.terms.empty() ? 0 : objective_.terms[0].column);
    }
    // Every column named once in the objective: cbc's reader fails ("too many names") on columns
    // met first in the bounds where no row names them.
    for (size_t j = 0; j < used.size(); ++j)
      if (used[j] && inObjective.count(static_cast<int>(j)) == 0) lp << " + 0 " << col(static_cast<int>(j));
    lp << "\nSubject To\n";
    int functionSerial = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
      const Row& r = rows_[i];
      if (!r.inModel || (r.lb == -Inf && r.ub == Inf)) continue;
      std::ostringstream body;
      body << sum(r.terms);
      for (const Function& f : r.functions) {
        const std::string t = "f" + std::to_string(functionSerial++);
        defineFunction(lp, f, t, binaries, free, serial);
        body << (f.coef < 0 ? " - " : " + ") << number(std::fabs(f.coef)) << " " << t;
      }
      const double lo = r.lb - r.constant, hi = r.ub - r.constant;
      if (r.lb == r.ub) {
        lp << " r" << i << ":" << body.str() << " = " << number(lo) << "\n";
        continue;
      }
      if (r.lb != -Inf) lp << " r" << i << "l:" << body.str() << " >= " << number(lo) << "\n";
      if (r.ub != Inf) lp << " r" << i << "u:" << body.str() << " <= " << number(hi) << "\n";
    }
    for (size_t i = 0; i < logicals_.size(); ++i) {
      const Logical& l = logicals_[i];
      if (!l.inModel) continue;
      const std::string z = "g" + std::to_string(i) + "z";
      auto zz = [&](int k) {
        binaries.push_back(z + std::to_string(k));
        return z + std::to_string(k);
      };
      if (l.shape == Logical::Not) {
        Comparison negated = l.parts[0];
        negated.atMost = !negated.atMost;
        negated.rhs += negated.atMost ? -1 : 1;
        lp << " l" << serial++ << ":" << sum(negated.terms) << (negated.atMost ? " <= " : " >= ") << number(negated.rhs)
           << "\n";
        continue;
      }
      // The last part forces the second 0-1 column, the others the first; an implication's first
      // column also stands for its part's violation.
      const bool ifThen = l.shape == Logical::IfThen;
      const std::string a = zz(0), b = zz(1);
      for (size_t k = 0; k < l.parts.size(); ++k) {
        const bool last = k + 1 == l.parts.size();
        forces(lp, l.parts[k], last ? b : a, ifThen && !last, serial);
      }
      lp << " l" << serial++ << ": " << a << (ifThen ? " - " : " + ") << b << (ifThen ? " <= 0\n" : " >= 1\n");
    }
    // Semi-continuous columns: zero, or between threshold and upper bound by their 0-1 column.
    for (size_t j = 0; j < columns_.size(); ++j) {
      const Column& c = columns_[j];
      if (!used[j] || c.kind != SemiContinuous) continue;
      const std::string z = "s" + std::to_string(j);
      binaries.push_back(z);
      lp << " l" << serial++ << ": " << col(static_cast<int>(j)) << " - " << number(c.ub) << " " << z << " <= 0\n";
      lp << " l" << serial++ << ": " << col(static_cast<int>(j)) << " - " << number(c.lb) << " " << z << " >= 0\n";
    }
    lp << "Bounds\n one = 1\n";
    for (size_t j = 0; j < columns_.size(); ++j) {
      if (!used[j]) continue;
      const Column& c = columns_[j];
      const double lo = c.kind == SemiContinuous ? 0 : c.lb;
      const std::string n = col(static_cast<int>(j));
      // Integral columns get integral bounds (cbc fails on a fractional bound of an integer column).
      double l = c.integral() ? std::ceil(lo) : lo, u = c.integral() ? std::floor(c.ub) : c.ub;
      l = std::max(l, -box);
      u = std::min(u, box);
      if (l == -Inf && u == Inf)
        lp << " " << n << " free\n";
      else
        lp << " " << (l == -Inf ? "-inf" : number(l)) << " <= " << n << " <= " << (u == Inf ? "+inf" : number(u))
           << "\n";
    }
    for (const std::string& f : free) lp << " " << f << " free\n";
    for (const std::string& b : binaries) lp << " 0 <= " << b << " <= 1\n";
    lp << "Generals\n";
    for (size_t j = 0; j < columns_.size(); ++j)
      if (used[j] && columns_[j].integral()) lp << " " << col(static_cast<int>(j)) << "\n";
    for (const std::string& b : binaries) lp << " " << b << "\n";
    lp << "End\n";
    return lp.str();
  }

  // ---- the checks ---------------------------------------------------------------------------

  static bool near(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b)); }

  bool holds(const Comparison& c, const std::vector<double>& x) const {
    const double a = activity(c.terms, x);
    return c.atMost ? a <= c.rhs + 1e-6 : a >= c.rhs - 1e-6;
  }

  // The values of the solution, checked against every bound, type, row and logical constraint.
  std::vector<double> checkedValues() {
    const std::vector<bool> used = usedColumns();
    std::vector<double> x(columns_.size(), 0);
    std::ostringstream values;
    for (size_t j = 0; j < columns_.size(); ++j)
      if (used[j]) {
        x[j] = sorvo_.getValue(columns_[j].var);
        values << " c" << j << "=" << x[j];
      }
    SCOPED_TRACE(testing::Message() << "values" << values.str());
    for (size_t j = 0; j < columns_.size(); ++j) {
      if (!used[j]) continue;
      const Column& c = columns_[j];
      SCOPED_TRACE(testing::Message() << "c" << j << " = " << x[j]);
      if (c.kind == SemiContinuous)
        EXPECT_TRUE(std::fabs(x[j]) <= 1e-6 || (x[j] >= c.lb - 1e-6 && x[j] <= c.ub + 1e-6));
      else
        EXPECT_TRUE(x[j] >= c.lb - 1e-6 && x[j] <= c.ub + 1e-6);
      if (c.integral()) {
        EXPECT_TRUE(near(x[j], std::round(x[j])));  // relative: unbounded solves go far
      }
    }
    for (size_t i = 0; i < rows_.size(); ++i) {
      const Row& r = rows_[i];
      if (!r.inModel) continue;
      const double a = rowActivity(r, x);
      EXPECT_TRUE(a >= r.lb - 1e-5 && a <= r.ub + 1e-5) << "row " << i << ": " << r.lb << " <= " << a << " <= " << r.ub;
    }
    for (size_t i = 0; i < logicals_.size(); ++i) {
      const Logical& l = logicals_[i];
      if (!l.inModel) continue;
      bool ok = false;
      switch (l.shape) {
        case Logical::Or:
          ok = holds(l.parts[0], x) || holds(l.parts[1], x);
          break;
        case Logical::AndOr:
          ok = (holds(l.parts[0], x) && holds(l.parts[1], x)) || holds(l.parts[2], x);
          break;
        case Logical::IfThen:
          ok = !holds(l.parts[0], x) || holds(l.parts[1], x);
          break;
        case Logical::Not:
          ok = !holds(l.parts[0], x);
          break;
      }
      EXPECT_TRUE(ok) << "logical constraint " << i << " does not hold";
    }
    return x;
  }

  void check(const std::string& what) {
    SCOPED_TRACE(testing::Message() << "after: " << what);
    const std::string text = reference();
    SCOPED_TRACE(testing::Message() << "reference model:\n" << text);
    const CbcOutcome expected =
        noIntegerInBounds()
            ? CbcOutcome{CbcOutcome::Infeasible}
            : classifiedReference([this](bool feasibilityOnly, double box) { return reference(feasibilityOnly, box); });
    KivSorvoI* s = sorvo_.getImpl();
    const bool found = sorvo_.solve();
    const KivAlgorithm::Status status = static_cast<KivAlgorithm::Status>(s->getStatus());
    std::ostringstream name;
    name << status;
    outcomes[name.str()] += 1;
    ASSERT_NE(expected.kind, CbcOutcome::Failed) << "cbc could not solve the reference";
    if (expected.kind == CbcOutcome::Infeasible) {
      EXPECT_FALSE(found);
      EXPECT_TRUE(name.str() == "Infeasible" || name.str() == "Infeasible or Unbounded") << name.str();
      if (found) checkedValues();  // tells which side is wrong
      return;
    }
    if (expected.kind == CbcOutcome::Unbounded) {
      EXPECT_TRUE(name.str() == "Unbounded" || name.str() == "Infeasible or Unbounded") << name.str();
      if (found) checkedValues();
      return;
    }
    ASSERT_TRUE(found) << "status " << name.str() << ", cbc's optimum " << expected.objective;
    EXPECT_EQ(name.str(), "Optimal");
    const double objective = sorvo_.getObjValue();

    const std::vector<double> x = checkedValues();
    // Branch and bound ends within its relative gap (1e-4 by default): over integer columns the
    // objective may fall short of cbc's optimum by that much (45.999 for 46, seed 971935), never
    // beyond it and never past it.
    const bool integers = text.find("Generals\nEnd\n") == std::string::npos;
    const auto reaches = [&](double found) {
      const double shortBy = objective_.sense == 1 ? found - expected.objective : expected.objective - found;
      const double gap = 1e-4 * std::max(std::fabs(found), std::fabs(expected.objective)) + 1e-6;
      return near(found, expected.objective) || (integers && shortBy > 0 && shortBy <= gap);
    };
    EXPECT_TRUE(reaches(objective)) << objective << " against cbc's " << expected.objective;
    EXPECT_TRUE(near(activity(objective_.terms, x) + objective_.constant, objective)) << "objective of the values";

    // The problem as the solver object writes it, read back by the library and by cbc.
    const char* tmp = std::getenv("TMPDIR");
    const std::string file = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/sorvo_sweep_" +
                             std::to_string(::getpid()) + ".lp";
    s->exportModel(file.c_str());
    std::ifstream in(file);
    std::stringstream written;
    written << in.rdbuf();
    const double readBackOptimum = solvedReadBack(s->getSorvoEnv(), file);
    std::remove(file.c_str());
    SCOPED_TRACE(testing::Message() << "written model:\n" << written.str());
    // The library's own reader: the problem it reads back from the file has the same optimum.
    EXPECT_TRUE(reaches(readBackOptimum))
        << "read back by the library: " << readBackOptimum << " against " << expected.objective;
    // cbc's reader does not end on a section of semi-continuous columns.
    if (usesSemiContinuous()) return;
    // A row without a finite side is written with the side 1e+30, which cbc takes for one that
    // binds: it is left out of what cbc reads.
    const std::string readBack = cbcConstantAsColumn(withoutFreeRows(written.str()));
    CbcOutcome back = cbcReferenceSolve(readBack);
    ASSERT_EQ(back.kind, CbcOutcome::Optimal);
    // cbc misses some optima of the written problem (-21.25 for -21.67315175, seed 981736: it checks
    // its feasibility pump's point by a solve at the point's integers that Clp ends without its last
    // refactorisation, short of the optimum, beside free columns; glpsol and the library find the
    // optimum on the same text): glpsol decides where cbc's answer differs.
    if (!near(back.objective, expected.objective)) {
      const CbcOutcome second = glpsolSolve(readBack);
      if (second.kind == CbcOutcome::Optimal) back = second;
    }
    EXPECT_TRUE(near(back.objective, expected.objective)) << back.objective << " against " << expected.objective;
  }

  // The optimum of the problem the library reads from the file, solved under the environment's
  // settings; NaN when it reads no problem or finds no optimum.
  static double solvedReadBack(SVOENV env, const std::string& file) {
    int status = 0;
    const std::unique_ptr<std::remove_pointer_t<SVOPROB>, ProblemFree> back(SVOLcreateprob(env, &status, "back"),
                                                                            ProblemFree{env});
    double optimum = std::nan("");
    if (status != 0 || back == nullptr || SVOLreadcopyprob(env, back.get(), file.c_str(), "lp") != 0 ||
        SVOLmipopt(env, back.get()) != 0)
      return optimum;
    const int solved = SVOLgetstat(env, back.get());
    if (solved != SVO_STAT_OPTIMAL && solved != SVO_MIP_OPTIMAL && solved != SVO_MIP_OPTIMAL_TOL) return optimum;
    if (SVOLgetobjval(env, back.get(), &optimum) != 0) return std::nan("");
    return optimum;
  }
  struct ProblemFree {
    SVOENV env;
    void operator()(SVOPROB p) const { SVOLfreeprob(env, &p); }
  };

  // An integral column whose bounds hold no integer: infeasible without asking cbc.
  bool noIntegerInBounds() const {
    const std::vector<bool> used = usedColumns();
    for (size_t j = 0; j < columns_.size(); ++j) {
      const Column& c = columns_[j];
      if (used[j] && c.integral() && c.kind != SemiContinuous && std::ceil(c.lb) > std::floor(c.ub)) return true;
    }
    return false;
  }

  bool usesSemiContinuous() const {
    const std::vector<bool> used = usedColumns();
    for (size_t j = 0; j < columns_.size(); ++j)
      if (used[j] && columns_[j].kind == SemiContinuous) return true;
    return false;
  }

  KivEnv env_;
  std::mt19937 rng_;
  std::vector<Column> columns_;
  std::vector<double> point_;
  std::vector<Row> rows_;
  std::vector<Logical> logicals_;
  Objective objective_;
  KivModel model_;
  KivSorvo sorvo_;
};

// The sweep of this seed adds a row over a minimum of (c2, c2, c8) to a model with no point whose
// relaxation is unbounded; the solver object called it unbounded with a point that broke that row.
constexpr unsigned UnboundedPointSeed = 705;

class SorvoRandomChangesTest : public SorvoEnvTest, public ::testing::WithParamInterface<int> {};

// Each group sweeps six seeds of its own (100 g to 100 g + 5), or six of the range that
// KIV_SWEEP_SEEDS=first:count names; the outcomes are printed to show what was drawn.
constexpr unsigned SorvoRandomChangesPerGroup = 6;

TEST_P(SorvoRandomChangesTest, EveryChangeReachesCbcsOptimum) {
  const int group = GetParam();
  std::map<std::string, int> outcomes;
  const SweepBlock seeds = sweepBlock(group, static_cast<unsigned>(group) * 100, SorvoRandomChangesPerGroup);
  for (unsigned seed = seeds.begin; seed < seeds.end; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Sweep sweep(env_, seed);
    sweep.run(12);
    for (const auto& [name, count] : sweep.outcomes) outcomes[name] += count;
    if (HasFatalFailure()) return;
  }
  std::ostringstream os;
  for (const auto& [name, count] : outcomes) os << name << " " << count << "; ";
  RecordProperty("outcomes", os.str());
  std::cout << "group " << group << ": " << os.str() << "\n";
}

INSTANTIATE_TEST_SUITE_P(Groups, SorvoRandomChangesTest,
                         ::testing::Range(0, sweepBlockCount(8, SorvoRandomChangesPerGroup)));

}  // namespace sorvo_random_changes_test

namespace sorvo_random_changes_test {

class SorvoSweepFixturesTest : public SorvoEnvTest {};

// A range extracted with both bounds infinite binds nothing but keeps its terms: a bound given
// later, by the range or by an array of ranges, or a coefficient changed first, acts on them.
TEST_F(SorvoSweepFixturesTest, AFreeRangeKeepsItsTermsForLaterChanges) {
  enum Form { OneRange, ArrayOfRanges, CoefficientThenBound };
  for (Form form : {OneRange, ArrayOfRanges, CoefficientThenBound}) {
    SCOPED_TRACE(testing::Message() << "form " << form);
    KivNumVar x(env_, 0.0, 10.0, "x");
    KivRange r(env_, -KivInfinity, 2.0 * x, KivInfinity);
    KivModel model(env_);
    model.add(r);
    model.add(KivMaximize(env_, x));
    KivSorvo sorvo(env_);
    sorvo.extract(model);
    ASSERT_TRUE(sorvo.solve());
    EXPECT_NEAR(sorvo.getObjValue(), 10.0, 1e-9);
    KivSorvoI* s = sorvo.getImpl();
    char sense = ' ';
    ASSERT_EQ(SVOLgetsense(s->getSorvoEnv(), s->getSorvoProblem(), &sense, 0, 0), 0);
    EXPECT_EQ(sense, 'L');
    KivNum optimum = 4.0;  // 2x <= 8
    if (form == OneRange) {
      r.setUB(8.0);
    } else if (form == ArrayOfRanges) {
      KivRangeArray ranges(env_, 0);
      ranges.add(r);
      ranges.setBounds(numbers({-KivInfinity}), numbers({8.0}));
      ranges.end();
    } else {
      r.setLinearCoef(x, 4.0);  // still free: nothing binds x
      ASSERT_TRUE(sorvo.solve());
      EXPECT_NEAR(sorvo.getObjValue(), 10.0, 1e-9);
      r.setUB(8.0);
      optimum = 2.0;  // 4x <= 8
    }
    ASSERT_TRUE(sorvo.solve());
    EXPECT_NEAR(sorvo.getObjValue(), optimum, 1e-9);
  }
}

}  // namespace sorvo_random_changes_test

namespace sorvo_random_changes_test {

// max 4x + y + 3w over x >= -4.5 that no row holds, y integer in [0, 3], w in [-7, -2], with
// 2y <= 5 and the rows of each case: unbounded unless the rows leave no point.
TEST_F(SorvoSweepFixturesTest, AnUnboundedMipIsNotCalledInfeasible) {
  const struct {
    const char* name;
    bool fixW, freeRow, infeasible;
    KivAlgorithm::Status status;
  } cases[] = {
      {"x alone", false, false, false, KivAlgorithm::Unbounded},
      {"a row fixing w", true, false, false, KivAlgorithm::Unbounded},
      {"x in a free row", true, true, false, KivAlgorithm::Unbounded},
      {"no integer point", true, false, true, KivAlgorithm::Infeasible},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KivNumVar x(env_, -4.5, KivInfinity, KivVarTypeFloat, "x");
    KivNumVar y(env_, 0.0, 3.0, KivVarTypeInt, "y");
    KivNumVar w(env_, -7.0, -2.0, KivVarTypeFloat, "w");
    KivModel model(env_);
    model.add(2.0 * y <= 5.0);
    if (c.fixW) model.add(-3.0 * w >= 12.0);
    if (c.freeRow) model.add(KivRange(env_, -KivInfinity, 2.0 * x + y, KivInfinity));
    if (c.infeasible) model.add(2.0 * y >= 5.5);
    model.add(KivMaximize(env_, 4.0 * x + y + 3.0 * w));
    KivSorvo sorvo(env_);
    sorvo.extract(model);
    EXPECT_EQ(sorvo.solve(), !c.infeasible);
    EXPECT_EQ(sorvo.getImpl()->getStatus(), c.status);
  }
}

// An integer variable's bound at the largest integer is no bound, also for a variable made on
// [0, 1] (its domain keeps the binary type) whose upper bound was then lifted: extracted so, or
// changed so after extraction, its column took 2^53 - 1 as a finite bound, and the MIP solver
// refused the problem ("Integer values beyond 2^52", the sweep's seed 902188) where it is unbounded.
TEST_F(SorvoSweepFixturesTest, AnIntegerBoundLiftedToTheLargestIntegerIsNoBound) {
  for (bool extractedFirst : {false, true}) {
    SCOPED_TRACE(extractedFirst ? "lifted after extraction" : "lifted before extraction");
    KivNumVar x(env_, 0.0, 1.0, KivVarTypeInt, "x");
    KivNumVar y(env_, 0.0, 3.0, KivVarTypeInt, "y");
    KivModel model(env_);
    model.add(2.0 * y <= 5.0);
    model.add(KivMaximize(env_, x + y));
    if (!extractedFirst) x.setBounds(0.0, KivInfinity);
    KivSorvo sorvo(env_);
    sorvo.extract(model);
    if (extractedFirst) {
      ASSERT_TRUE(sorvo.solve());
      EXPECT_NEAR(sorvo.getObjValue(), 3.0, 1e-9);
      x.setBounds(0.0, KivInfinity);
    }
    sorvo.solve();
    EXPECT_EQ(sorvo.getImpl()->getStatus(), KivAlgorithm::Unbounded);
  }
}

// An integer variable on [0, 1] is extracted as a binary column, which the library keeps in [0, 1]
// whatever its bounds; given the bounds [-5, 5], its column turns general. Once the only row over it
// was removed (its column with it) and a row held it again, it was extracted as binary again, and
// y == 4 x + 2 gave y at most 6 where it reaches 10 at x = 2 (the sweep's seed 901960 answered
// "Infeasible").
TEST_F(SorvoSweepFixturesTest, AnIntegerVariableBoundedBeyondZeroOneIsExtractedAgainAsGeneral) {
  for (bool newRow : {true, false}) {
    SCOPED_TRACE(newRow ? "a new row" : "a row's new expression");
    KivNumVar x(env_, 0.0, 1.0, KivVarTypeInt, "x");
    KivNumVar y(env_, 0.0, 10.0, KivVarTypeInt, "y");
    KivRange over(env_, -KivInfinity, x + y, 5.0);
    KivRange other(env_, -KivInfinity, y, 10.0);
    KivModel model(env_);
    model.add(over);
    model.add(other);
    model.add(KivMaximize(env_, y));
    KivSorvo sorvo(env_);
    sorvo.extract(model);
    ASSERT_TRUE(sorvo.solve());
    EXPECT_NEAR(sorvo.getObjValue(), 5.0, 1e-9);
    x.setBounds(-5.0, 5.0);
    ASSERT_TRUE(sorvo.solve());
    EXPECT_NEAR(sorvo.getObjValue(), 10.0, 1e-9);
    model.remove(over);
    ASSERT_TRUE(sorvo.solve());
    if (newRow) {
      model.add(y - 4.0 * x == 2.0);
    } else {
      other.setExpr(y - 4.0 * x);
      other.setLB(2.0);
      other.setUB(2.0);
    }
    ASSERT_TRUE(sorvo.solve());
    EXPECT_EQ(sorvo.getImpl()->getStatus(), KivAlgorithm::Optimal);
    EXPECT_NEAR(sorvo.getObjValue(), 10.0, 1e-9);
    EXPECT_NEAR(sorvo.getValue(x), 2.0, 1e-9);
  }
}

// A range with both bounds infinite over s = 2 z, z binary, and a column y that no other row holds,
// next to rows with a point (a = 3, b = 7, e = -3, d = 1, w = -4.5346..., f = w, g = 0, s = z = 0):
// the range binds nothing, and branch and bound called the problem infeasible with it, under
// every setting of its cuts and heuristics but cuts off.
TEST_F(SorvoSweepFixturesTest, AFreeRangeLeavesAPointToBranchAndBound) {
  const struct {
    const char* name;
    bool freeColumn;  // maximise an integer column without bounds that no row holds
    KivAlgorithm::Status status;
  } cases[] = {
      {"an integer column without bounds", true, KivAlgorithm::Unbounded},
      {"no objective", false, KivAlgorithm::Optimal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KivNumVar w(env_, -7.0, -2.0, KivVarTypeFloat, "w");
    KivNumVar a(env_, -1.0, 6.0, KivVarTypeInt, "a");
    KivNumVar b(env_, -1.0, 7.0, KivVarTypeInt, "b");
    KivNumVar e(env_, -3.0, 10.0, KivVarTypeInt, "e");
    KivNumVar d(env_, 0.0, 1.0, KivVarTypeInt, "d");
    KivNumVar s(env_, 0.0, 2.0, KivVarTypeFloat, "s");
    KivNumVar y(env_, 0.0, KivInfinity, KivVarTypeFloat, "y");
    KivNumVar f(env_, -KivInfinity, KivInfinity, KivVarTypeFloat, "f");
    KivNumVar g(env_, 0.0, 1.0, KivVarTypeInt, "g");
    KivNumVar z(env_, 0.0, 1.0, KivVarTypeInt, "z");
    KivNumVar u(env_, -KivInfinity, KivInfinity, KivVarTypeInt, "u");
    KivModel model(env_);
    model.add(-w - 2.0 * a + 0.5 * b == 2.034616326636784);
    model.add(4.0 * w - 2.0 * a - 3.0 * e - 1.5 * d == -16.638465306547136);
    model.add(KivRange(env_, -KivInfinity, a + 2.0 * s + y, KivInfinity));
    model.add(f - w <= 0.0);
    model.add(f - b - 13.54327040829598 * g >= -13.54327040829598);
    model.add(s - 2.0 * z == 0.0);
    if (c.freeColumn) model.add(KivMaximize(env_, u));
    KivSorvo sorvo(env_);
    sorvo.extract(model);
    for (int cuts : {0, 1, -1})
      for (int heuristics : {0, -1}) {
        SCOPED_TRACE(testing::Message() << "cuts " << cuts << ", heuristics " << heuristics);
        sorvo.getImpl()->setIntParam(SVO_PARAM_CUTS, cuts);
        sorvo.getImpl()->setIntParam(SVO_PARAM_HEURISTICS, heuristics);
        EXPECT_TRUE(sorvo.solve());
        EXPECT_EQ(sorvo.getImpl()->getStatus(), c.status);
      }
  }
}

}  // namespace sorvo_random_changes_test

namespace sorvo_random_changes_test {

TEST_F(SorvoSweepFixturesTest, NoUnboundedVerdictOnAPointThatBreaksAFunction) {
  Sweep sweep(env_, UnboundedPointSeed);
  sweep.run(12);
}

}  // namespace sorvo_random_changes_test
