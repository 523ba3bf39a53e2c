// Every pass keeps the solution set: random small La models are presolved by each built pass alone
// and by the whole list, and the solutions of the original and of the presolved model are
// enumerated by a brute-force evaluator of La objects and compared on the variables they share.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "presolve_support.h"
#include "sweep_seeds.h"
#include "test_sizes.h"
#include "zovp/convert/converter.h"
#include "zovp/la/la_search.h"
#include "zovp/la/la_terms.h"
#include "zovp/search/search_goals.h"

namespace {

// Largest integer of the engine, 2^53 - 1. The evaluator uses it as the value of an extremum over
// an empty integer array.
constexpr double IntMax = 9007199254740991.0;
constexpr double Infinity = std::numeric_limits<double>::infinity();

// The value of an object under an assignment of the integer variables (by index); constraints
// give 1 or 0. Returns NaN for an undefined value (an element index outside its array).
class Evaluator {
public:
  // Keeps a reference, not a copy: the map must outlive the evaluator and hold every integer
  // variable the evaluated objects reach.
  explicit Evaluator(const std::map<std::int64_t, std::int64_t>& values) : values_(values) {}

  // An undefined value anywhere below makes the object undefined, as the engine's element keeps
  // its index within the array wherever the element is used.
  double value(const ZovLaObject* o) const {
    // The arguments are tested before the operator runs, so logic cannot hide an undefined part:
    // in `v == v or x div y == 1` with y = 0 the whole disjunction is NaN although its left side
    // holds. Each argument is evaluated here and again in compute, so the work grows quickly with
    // depth, which the small models allow.
    for (std::int64_t i = 0; i < o->getArgumentCount(); ++i)
      if (undefined(o->getArgument(i))) return std::nan("");
    return compute(o);
  }

private:
  bool undefined(const ZovLaObject* a) const {
    // Arrays have no value of their own, and compute has no case for them. Constant arrays and
    // tuple sets cannot be undefined, and an object array is undefined as soon as one of its
    // elements is.
    switch (a->getOpCode()) {
      case ZovLaOp_IntArray:
      case ZovLaOp_FloatArray:
      case ZovLaOp_TupleSet:
        return false;
      case ZovLaOp_ObjectArray:
        for (std::int64_t i = 0; i < a->getArgumentCount(); ++i)
          if (undefined(a->getArgument(i))) return true;
        return false;
      default:
        return std::isnan(value(a));
    }
  }
  double compute(const ZovLaObject* o) const {
    auto arg = [&](std::int64_t i) { return value(o->getArgument(i)); };
    auto truth = [](bool b) { return b ? 1.0 : 0.0; };
    switch (o->getOpCode()) {
      case ZovLaOp_IntVar:
        // at() throws if a variable is missing from the assignment, rather than quietly reading it
        // as 0.
        return static_cast<double>(values_.at(o->getIndex()));
      case ZovLaOp_Constant:
        return static_cast<const ZovLaConstant*>(o)->getValue();
      case ZovLaOp_True:
        return 1;
      case ZovLaOp_False:
        return 0;
      case ZovLaOp_Plus:
        return arg(0) + arg(1);
      case ZovLaOp_Minus:
        return arg(0) - arg(1);
      case ZovLaOp_UnaryMinus:
        return -arg(0);
      case ZovLaOp_Times:
        return arg(0) * arg(1);
      case ZovLaOp_Equal:
        return truth(arg(0) == arg(1));
      case ZovLaOp_Diff:
        return truth(arg(0) != arg(1));
      case ZovLaOp_GreaterOrEqual:
        return truth(arg(0) >= arg(1));
      case ZovLaOp_LessOrEqual:
        return truth(arg(0) <= arg(1));
      case ZovLaOp_Greater:
        return truth(arg(0) > arg(1));
      case ZovLaOp_Less:
        return truth(arg(0) < arg(1));
      case ZovLaOp_Or:
        return truth(arg(0) != 0 || arg(1) != 0);
      case ZovLaOp_And:
        return truth(arg(0) != 0 && arg(1) != 0);
      case ZovLaOp_Not:
        return truth(arg(0) == 0);
      case ZovLaOp_Range: {
        const auto* r = static_cast<const ZovLaRange*>(o);
        double v = arg(0);
        // Both bounds are inclusive and may be infinite: no finite value reaches a lower bound of
        // plus infinity, so [inf, inf] holds for nothing.
        return truth(v >= r->getLower() && v <= r->getUpper());
      }
      case ZovLaOp_Sum: {
        double s = 0;
        const ZovLaObject* a = o->getArgument(0);
        for (std::int64_t i = 0; i < a->getArgumentCount(); ++i) s += value(a->getArgument(i));
        return s;
      }
      case ZovLaOp_ScalProd: {
        double s = 0;
        const ZovLaObject* c = o->getArgument(0);
        const ZovLaObject* a = o->getArgument(1);
        for (std::int64_t i = 0; i < a->getArgumentCount(); ++i) s += number(c, i) * value(a->getArgument(i));
        return s;
      }
      case ZovLaOp_Min:
      case ZovLaOp_Max: {
        const ZovLaObject* a = o->getArgument(0);
        bool isMin = o->getOpCode() == ZovLaOp_Min;
        bool integers = a->getTypeCode() == ZovLaType_IntExprArray || a->getTypeCode() == ZovLaType_IntVarArray;
        // The start value is the result for an empty array, the neutral element of the extremum:
        // `max of nothing <= v` compares -IntMax with v and holds. Integer arrays use the engine's
        // limit instead of infinity.
        double r = isMin ? (integers ? IntMax : Infinity) : (integers ? -IntMax : -Infinity);
        for (std::int64_t i = 0; i < a->getArgumentCount(); ++i) {
          double v = value(a->getArgument(i));
          r = isMin ? std::min(r, v) : std::max(r, v);
        }
        return r;
      }
      case ZovLaOp_IntMember: {
        double v = arg(0);
        const ZovLaObject* a = o->getArgument(1);
        for (std::int64_t i = 0; i < count(a); ++i)
          if (number(a, i) == v) return 1;
        return 0;
      }
      case ZovLaOp_IntElement: {
        const ZovLaObject* a = o->getArgument(1);
        const ZovLaObject* i = o->getArgument(0);
        // The index and the array may come in either order; whichever argument is the integer
        // array is taken as the array.
        if (a->getOpCode() != ZovLaOp_IntArray) std::swap(a, i);
        double k = value(i);
        // Checked on the double before the cast, so a negative or too large index becomes NaN and
        // the assignment is dropped.
        if (k < 0 || k >= static_cast<double>(count(a))) return std::nan("");
        return number(a, static_cast<std::int64_t>(k));
      }
      // An annotation that restricts nothing, so it holds for each assignment at which its
      // expressions have a value.
      case ZovLaOp_Strong:
        return 1.0;
      case ZovLaOp_AllowedAssignments:
      case ZovLaOp_ForbiddenAssignments: {
        bool in = inTable(o->getArgument(0), o->getArgument(1));
        return truth(o->getOpCode() == ZovLaOp_AllowedAssignments ? in : !in);
      }
      case ZovLaOp_Abs:
        return std::fabs(arg(0));
      case ZovLaOp_Square:
        return arg(0) * arg(0);
      case ZovLaOp_Sgn:
        return arg(0) > 0 ? 1 : (arg(0) < 0 ? -1 : 0);
      case ZovLaOp_BinaryMin:
        return std::min(arg(0), arg(1));
      case ZovLaOp_BinaryMax:
        return std::max(arg(0), arg(1));
      case ZovLaOp_IntDiv: {
        // Division by zero has no value: the assignment is no solution.
        double d = arg(1);
        if (d == 0) return std::nan("");
        // Rounds toward zero, and the remainder follows the same rule and takes the sign of the
        // dividend: -7 div 2 is -3 and -7 mod 2 is -7 - (-3 * 2) = -1.
        return std::trunc(arg(0) / d);
      }
      case ZovLaOp_Mod: {
        double d = arg(1);
        if (d == 0) return std::nan("");
        return arg(0) - std::trunc(arg(0) / d) * d;
      }
      case ZovLaOp_Count: {
        const ZovLaObject* a = o->getArgument(0);
        double n = 0;
        for (std::int64_t i = 0; i < a->getArgumentCount(); ++i)
          n += value(a->getArgument(i)) == static_cast<double>(o->getPlainInt(0)) ? 1 : 0;
        return n;
      }
      case ZovLaOp_Distribute: {
        // (cards, values, variables), or (cards, variables) counting 0, 1, ...
        const ZovLaObject* cards = o->getArgument(0);
        // The variables are the last argument in both forms. A variable whose value is not among
        // those counted is not restricted: with cards for 0 and 1 only, a variable at 5 enters no
        // count.
        const ZovLaObject* values = o->getArgumentCount() == 3 ? o->getArgument(1) : nullptr;
        const ZovLaObject* vars = o->getArgument(o->getArgumentCount() - 1);
        for (std::int64_t k = 0; k < cards->getArgumentCount(); ++k) {
          double v = values ? number(values, k) : static_cast<double>(k);
          double n = 0;
          for (std::int64_t i = 0; i < vars->getArgumentCount(); ++i) n += value(vars->getArgument(i)) == v ? 1 : 0;
          if (value(cards->getArgument(k)) != n) return 0;
        }
        return 1;
      }
      case ZovLaOp_Distance:
        return std::fabs(arg(0) - arg(1));
      case ZovLaOp_MinDistance:
        return truth(std::fabs(arg(0) - arg(1)) >= static_cast<double>(o->getPlainInt(0)));
      case ZovLaOp_MaxDistance:
        return truth(std::fabs(arg(0) - arg(1)) <= static_cast<double>(o->getPlainInt(0)));
      // A false condition is enough, but the check in value() has already run: an undefined
      // conclusion still makes the implication undefined.
      case ZovLaOp_IfThen:
        return truth(arg(0) == 0 || arg(1) != 0);
      case ZovLaOp_NotMember: {
        double v = arg(0);
        const ZovLaObject* a = o->getArgument(1);
        for (std::int64_t i = 0; i < count(a); ++i)
          if (number(a, i) == v) return 0;
        return 1;
      }
      case ZovLaOp_NotRange: {
        const auto* r = static_cast<const ZovLaNotRange*>(o);
        double v = arg(0);
        return truth(v < r->getLower() || v > r->getUpper());
      }
      case ZovLaOp_Alldiff: {
        const ZovLaObject* a = o->getArgument(0);
        std::set<double> seen;
        // insert reports whether the value was new, so the first repeated one decides; an empty
        // array is all-different.
        for (std::int64_t i = 0; i < a->getArgumentCount(); ++i)
          if (!seen.insert(value(a->getArgument(i))).second) return 0;
        return 1;
      }
      case ZovLaOp_EqualOrEscape: {
        double x = arg(0), z = arg(1);
        return truth(z == x || z == static_cast<double>(o->getPlainInt(0)));
      }
      default:
        // An operator without a case fails the test by name, and the NaN then rejects the
        // assignment. Lexicographic constraints have no case, so the test that posts them compares
        // engine results only.
        ADD_FAILURE() << "no evaluation of " << ZovLaFunctionCodeNames[o->getOpCode()];
        return std::nan("");
    }
  }

  static std::int64_t count(const ZovLaObject* a) { return ZovLaElementCount(a); }
  static double number(const ZovLaObject* a, std::int64_t i) { return ZovLaNumberAt(a, i); }
  // A tuple matches when all its positions agree. An empty table matches nothing, so an allowed
  // table without rows rejects every assignment and a forbidden one accepts every assignment.
  bool inTable(const ZovLaObject* x, const ZovLaObject* t) const {
    for (std::int64_t k = 0; k < t->getArgumentCount(); ++k) {
      const ZovLaObject* tuple = t->getArgument(k);
      bool same = true;
      for (std::int64_t i = 0; i < x->getArgumentCount() && same; ++i)
        same = number(tuple, i) == value(x->getArgument(i));
      if (same) return true;
    }
    return false;
  }
  const std::map<std::int64_t, std::int64_t>& values_;
};

std::vector<std::int64_t> domainValues(const ZovLaIntVar* v) {
  std::vector<std::int64_t> out;
  // A domain is either an explicit list of values, possibly with holes, or, without a list, all
  // integers from the minimum to the maximum.
  if (v->getValues())
    out.assign(v->getValues(), v->getValues() + v->getValueCount());
  else
    for (std::int64_t k = v->getMin(); k <= v->getMax(); ++k) out.push_back(k);
  return out;
}

// The assignments of the named variables that extend to a solution of the model, each written as
// "name=value ..." over the given names, and the best value of the model's objective.
struct Solutions {
  std::set<std::string> found;
  // Stays NaN when there is no objective or no solution.
  double optimum = std::nan("");
};
// Tries each combination of domain values by recursion over the variables and keeps those where
// all added constraints are true. The cost is the product of the domain sizes, so this suits only
// a few variables with short domains.
Solutions solutions(ZovLaModel& model, const std::vector<std::string>& shared) {
  std::vector<const ZovLaIntVar*> vars;
  // Goes over all variables of the model, not just the added ones: a variable that only occurs
  // inside constraints needs a value as well.
  for (ZovLaModel::ObjectIterator it(model, ZovLaOp_IntVar); it.ok(); ++it)
    vars.push_back(static_cast<const ZovLaIntVar*>(*it));
  std::vector<const ZovLaObject*> constraints;
  const ZovLaObject* objective = nullptr;
  for (ZovLaModel::AddedObjectIterator it(model); it.ok(); ++it) {
    if ((*it)->getOpCode() == ZovLaOp_Objective)
      objective = *it;
    else if ((*it)->getOpCode() != ZovLaOp_IntVar)
      constraints.push_back(*it);
  }
  // The lowest bit of the objective's kind marks a minimisation.
  bool minimise = objective && (objective->getSubKind() & 1) != 0;
  std::vector<std::vector<std::int64_t>> domains;
  for (const ZovLaIntVar* v : vars) domains.push_back(domainValues(v));
  Solutions result;
  std::map<std::int64_t, std::int64_t> values;
  std::function<void(std::size_t)> assign = [&](std::size_t k) {
    if (k == vars.size()) {
      Evaluator e(values);
      for (const ZovLaObject* c : constraints) {
        double v = e.value(c);
        // NaN != 0 is true in C++, so an undefined constraint would pass the first test and needs
        // the second.
        if (!(v != 0) || std::isnan(v)) return;
      }
      // An objective without a value (a division by 0 in it) makes no solution either.
      if (objective && std::isnan(e.value(objective->getArgument(0)))) return;
      // The key follows the order of the given names, not that of the model, so keys of the
      // original and of the presolved model can be compared. Solutions that differ only in other
      // variables give the same key and merge in the set.
      std::string key;
      for (const std::string& name : shared)
        for (const ZovLaIntVar* var : vars)
          if (const char* n = model.getName(*var); n && name == n)
            key += name + "=" + std::to_string(values[var->getIndex()]) + " ";
      result.found.insert(key);
      if (objective) {
        double v = e.value(objective->getArgument(0));
        // The NaN test lets the first solution in, whatever its value; later ones have to improve
        // on it.
        if (std::isnan(result.optimum) || (minimise ? v < result.optimum : v > result.optimum)) result.optimum = v;
      }
      return;
    }
    for (std::int64_t v : domains[k]) {
      values[vars[k]->getIndex()] = v;
      assign(k + 1);
    }
  };
  assign(0);
  return result;
}

// The same assignments as the engine finds them: the model converted by the converter of a new
// solver object and its converted integer variables enumerated by the generate goal.
std::set<std::string> engineSolutions(KivEnv& env, ZovLaModel& model, const std::vector<std::string>& shared) {
  // An exception becomes a test failure and an empty set, so the caller goes on and still prints
  // its own mismatch with the model that caused it.
  try {
    return enumerateWithEngine(env, model, shared).found;
  } catch (const ZovKSRFailException&) {
    ADD_FAILURE() << "engine failure out of the conversion";
  } catch (const KivException& e) {
    ADD_FAILURE() << "exception: " << e.getMessage();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "exception: " << e.what();
  }
  return {};
}

bool hasObjective(ZovLaModel& model) { return model.getOpCodeCount(ZovLaOp_Objective) > 0; }

// What only presolve makes convertible: aggregates over empty arrays and table constraints used
// inside expressions.
bool isConvertible(ZovLaModel& model) {
  // Looks at all objects, since an offending one may sit deep inside a constraint. A table with
  // users is part of an expression; a table posted on its own has none and is fine.
  for (ZovLaModel::ObjectIterator it(model); it.ok(); ++it) {
    int op = (*it)->getOpCode();
    if ((op == ZovLaOp_Min || op == ZovLaOp_Max || op == ZovLaOp_Sum) && (*it)->getArgument(0)->getArgumentCount() == 0)
      return false;
    if ((op == ZovLaOp_AllowedAssignments || op == ZovLaOp_ForbiddenAssignments) && (*it)->getUserCount() > 0)
      return false;
  }
  return true;
}

// Unnamed variables are left out because only a name links a variable of the presolved model to
// one of the original.
std::vector<std::string> variableNames(ZovLaModel& model) {
  std::vector<std::string> names;
  for (ZovLaModel::ObjectIterator it(model, ZovLaOp_IntVar); it.ok(); ++it)
    if (const char* n = model.getName(**it)) names.push_back(n);
  return names;
}

// Random small models over a few named variables.
struct Generator : PresolveWorld {
  // The seed fixes the model only for one compiler and library: the standard does not prescribe
  // the algorithm of uniform_int_distribution, and the order in which two arguments of a call draw
  // their numbers is unspecified.
  std::mt19937 random;
  std::vector<ZovLaObject*> vars;

  explicit Generator(unsigned seed) : random(seed) {}
  // Both ends are included and lo must not exceed hi. anyVar() therefore needs at least one
  // variable, which is why each build() creates the variables before it adds constraints.
  std::int64_t pick(std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(random);
  }
  ZovLaObject* anyVar() { return vars[static_cast<std::size_t>(pick(0, static_cast<std::int64_t>(vars.size()) - 1))]; }
  // One to three terms joined from left to right. A coefficient of 0 is possible and a coefficient
  // of 1 gives the bare variable, so neutral elements turn up on their own.
  ZovLaObject* linear() {
    ZovLaObject* e = nullptr;
    for (std::int64_t k = pick(1, 3); k > 0; --k) {
      std::int64_t coefficient = pick(-3, 3);
      ZovLaObject* term =
          coefficient == 1 ? anyVar() : ZovLaTimes::make(&m, c(static_cast<double>(coefficient)), anyVar());
      e = e ? (pick(0, 1) ? static_cast<ZovLaObject*>(ZovLaPlus::make(&m, e, term))
                          : static_cast<ZovLaObject*>(ZovLaMinus::make(&m, e, term)))
            : term;
    }
    if (pick(0, 1)) e = ZovLaPlus::make(&m, e, c(static_cast<double>(pick(-3, 3))));
    return e;
  }
  // a and b under one of the six comparisons.
  ZovLaObject* compare(ZovLaObject* a, ZovLaObject* b) {
    switch (pick(0, 5)) {
      case 0:
        return ZovLaEqual::make(&m, a, b);
      case 1:
        return ZovLaDiff::make(&m, a, b);
      case 2:
        return ZovLaGreaterOrEqual::make(&m, a, b);
      case 3:
        return ZovLaLessOrEqual::make(&m, a, b);
      case 4:
        return ZovLaGreater::make(&m, a, b);
      default:
        return ZovLaLess::make(&m, a, b);
    }
  }
  ZovLaObject* comparison() {
    ZovLaObject* a = linear();
    ZovLaObject* b =
        pick(0, 1) ? static_cast<ZovLaObject*>(c(static_cast<double>(pick(-4, 4)) / (pick(0, 3) ? 1 : 2))) : linear();
    return compare(a, b);
  }
  ZovLaObject* table() {
    std::vector<std::vector<std::int64_t>> rows;
    // With 0 rows the table is empty, so an allowed one has no solution and a forbidden one
    // restricts nothing.
    for (std::int64_t k = pick(0, 3); k > 0; --k) rows.push_back({pick(-2, 3), pick(-2, 3)});
    ZovLaObject* x = array({anyVar(), anyVar()});
    ZovLaObject* set = tuples(rows);
    return pick(0, 1) ? static_cast<ZovLaObject*>(ZovLaAllowedAssignments::make(&m, x, set))
                      : static_cast<ZovLaObject*>(ZovLaForbiddenAssignments::make(&m, x, set));
  }
  ZovLaObject* constraint() {
    switch (pick(0, 9)) {
      case 0:
      case 1:
        return comparison();
      case 2: {
        double lo = pick(0, 3) ? static_cast<double>(pick(-4, 2)) : -Infinity;
        // The upper bound is built on the lower: with lo = -inf, lo plus a finite number is still
        // -inf, giving a range that holds for no value, or the upper bound is infinite too and the
        // range holds for all.
        double hi = pick(0, 3) ? lo + static_cast<double>(pick(0, 4)) : Infinity;
        return ZovLaRange::make(&m, linear(), lo, hi);
      }
      case 3:
        return ZovLaIntMember::make(&m, anyVar(), ints({pick(-2, 4), pick(-2, 4), pick(-2, 4)}));
      case 4:
        return ZovLaEqual::make(&m, anyVar(), anyVar());
      case 5:
        // The index is any variable and the array has three elements, so values such as -1 or 3
        // leave the element undefined and such assignments are no solutions.
        return ZovLaEqual::make(&m, ZovLaIntElement::make(&m, anyVar(), ints({pick(-2, 3), pick(-2, 3), pick(-2, 3)})),
                                anyVar());
      case 6:
        // The truth value of the table, 0 or 1, is added to a variable. isConvertible() rejects a
        // model with such a table, so the engine sees it only once presolve has removed it.
        return ZovLaLessOrEqual::make(&m, ZovLaPlus::make(&m, table(), anyVar()), c(static_cast<double>(pick(0, 3))));
      case 7:
        return table();
      case 8:
        return ZovLaOr::make(&m, comparison(), comparison());
      default: {
        // An empty sum is 0 and an empty maximum -IntMax. The converter does not take these
        // aggregates, so they too depend on presolve.
        ZovLaObject* empty = array({});
        ZovLaObject* aggregate = pick(0, 1) ? static_cast<ZovLaObject*>(ZovLaSum::make(&m, empty))
                                            : static_cast<ZovLaObject*>(ZovLaMax::make(&m, empty));
        return ZovLaLessOrEqual::make(&m, aggregate, anyVar());
      }
    }
  }
  void build() {
    for (int i = 0; i < 3; ++i) {
      std::string name = "v" + std::to_string(i);
      if (pick(0, 2) == 0) {
        // About a third of the variables get three separate values with holes, such as {-3, 0, 4};
        // the rest get a range of 2 to 4 values.
        vars.push_back(var(name.c_str(), {pick(-3, -1), pick(0, 1), pick(2, 4)}));
      } else {
        std::int64_t lo = pick(-2, 1);
        vars.push_back(var(name.c_str(), lo, lo + pick(1, 3)));
      }
    }
    // One variable that is neither added nor kept, for the equality concentration.
    vars.push_back(freeVar("f", pick(-1, 0), pick(1, 3)));
    for (std::int64_t k = pick(2, 4); k > 0; --k) add(constraint());
    if (pick(0, 1)) add(ZovLaObjective::makeSimple(&m, static_cast<int>(pick(0, 1)), linear()));
  }
};

// The built passes, each alone.
struct Pass {
  // A row of the pass tables. `add` is a plain function pointer, an instance of addPass below, so
  // passes of different types fit in one array.
  const char* name;
  void (*add)(ZovLaModelPresolver&);
  // A pass that converts the model runs alone only on what the converter takes as it is (the
  // pipeline's earlier passes make the rest convertible).
  bool converts = false;
};
template <class T>
void addPass(ZovLaModelPresolver& p) {
  p.add<T>();
}
const Pass PropertyPasses[] = {
    {"neutral", addPass<ZovLaNeutralElementTransformer>},
    {"table", addPass<ZovLaTableCtReifier>},
    {"bounds", addPass<ZovLaBoundReductionTransformer>},
    {"boolean", addPass<ZovLaBooleanTransformer>},
    {"normaliser", addPass<ZovLaLinearConstraintNormalizer>},
    {"equality", addPass<ZovLaEqualityConcentrator>},
    {"degrees", addPass<ZovLaDegreeCalculator>},
    {"simplifier", addPass<ZovLaSimplifier>},
    {"rewriter", addPass<ZovLaSimpleRewriter>},
    {"counts", addPass<ZovLaCountAggregator>},
    {"differences", addPass<ZovLaDiffAggregator>},
    {"common sub-expressions", addPass<ZovLaCommonSubExpressionFactorizer>, true},
    {"propagation", addPass<ZovLaPropagationBasedTransformer>, true},
    {"strong", addPass<ZovLaStrongTransformer>, true},
};

// Random small models over the operators the simplifier rewrites: arithmetic with constants,
// absolute values, extrema, sums, elements, logic, memberships, ranges and small all-different
// constraints; divisions only in top-level comparisons that fail on an undefined value.
struct RuleGenerator : Generator {
  using Generator::Generator;
  ZovLaObject* constant() { return c(static_cast<double>(pick(-2, 3))); }
  ZovLaObject* term(int depth) {
    // Depth 0 ends the recursion with a variable or, one time in four, a constant; the default
    // case below also stops early.
    if (depth <= 0) return pick(0, 3) ? anyVar() : constant();
    switch (pick(0, 11)) {
      case 0:
        return ZovLaAbs::make(&m, term(depth - 1));
      case 1:
        return ZovLaUnaryMinus::make(&m, term(depth - 1));
      case 2:
        return ZovLaPlus::make(&m, term(depth - 1), term(depth - 1));
      case 3:
        return ZovLaMinus::make(&m, term(depth - 1), term(depth - 1));
      case 4:
        return ZovLaTimes::make(&m, c(static_cast<double>(pick(-1, 2))), term(depth - 1));
      case 5:
        return pick(0, 1) ? static_cast<ZovLaObject*>(ZovLaBinaryMax::make(&m, term(depth - 1), term(depth - 1)))
                          : static_cast<ZovLaObject*>(ZovLaBinaryMin::make(&m, term(depth - 1), term(depth - 1)));
      case 6: {
        ZovLaObject* a = array({term(depth - 1), term(depth - 1), term(depth - 1)});
        return pick(0, 1) ? static_cast<ZovLaObject*>(ZovLaMax::make(&m, a))
                          : static_cast<ZovLaObject*>(ZovLaMin::make(&m, a));
      }
      case 7:
        return ZovLaSum::make(&m, array({term(depth - 1), constant(), term(depth - 1)}));
      case 8: {
        // The index stays within the array: an element keeps its index in range wherever it is
        // used, which a rewrite that drops the element no longer says.
        std::vector<std::int64_t> values(8, pick(-1, 2));
        if (pick(0, 1)) values[static_cast<std::size_t>(pick(0, 7))] = pick(-1, 2);
        ZovLaObject* index = pick(0, 1) ? static_cast<ZovLaObject*>(ZovLaPlus::make(&m, anyVar(), c(2)))
                                        : static_cast<ZovLaObject*>(ZovLaAbs::make(&m, anyVar()));
        return ZovLaIntElement::make(&m, index, ints(values));
      }
      case 9:
        return ZovLaSquare::make(&m, term(depth - 1));
      case 10:
        return ZovLaSgn::make(&m, term(depth - 1));
      default:
        return term(0);
    }
  }
  ZovLaObject* relation(int depth) {
    ZovLaObject* a = term(depth);
    ZovLaObject* b = pick(0, 1) ? term(depth) : constant();
    return compare(a, b);
  }
  ZovLaObject* set() {
    std::vector<std::int64_t> values;
    for (std::int64_t k = pick(0, 3); k > 0; --k) values.push_back(pick(-2, 3));
    return ints(values);
  }
  // Only the negation stops at depth 0. The other three connectives recurse with a smaller, even
  // negative, depth and rely on the draw to end: 3 of 12 picks open two conditions, on average
  // half a new one per call. Giving them a larger share would let the expressions grow without a
  // limit.
  ZovLaObject* condition(int depth) {
    constexpr double Inf = std::numeric_limits<double>::infinity();
    switch (pick(0, 11)) {
      case 0:
        return ZovLaNot::make(&m, depth > 0 ? condition(depth - 1) : relation(1));
      case 1:
        return ZovLaOr::make(&m, condition(depth - 1), condition(depth - 1));
      case 2:
        return ZovLaAnd::make(&m, condition(depth - 1), condition(depth - 1));
      case 3:
        return ZovLaIfThen::make(&m, condition(depth - 1), condition(depth - 1));
      case 4:
        return pick(0, 1) ? static_cast<ZovLaObject*>(ZovLaIntMember::make(&m, term(1), set()))
                          : static_cast<ZovLaObject*>(ZovLaNotMember::make(&m, term(1), set()));
      case 5: {
        double lo = pick(0, 2) ? static_cast<double>(pick(-3, 2)) : -Inf;
        // Starting from max(lo, -3) keeps the upper bound finite when the lower one is -inf, so
        // one-sided ranges such as [-inf, -2] occur, and hi is never below lo.
        double hi = pick(0, 2) ? std::max(lo, -3.0) + static_cast<double>(pick(0, 2)) : Inf;
        return pick(0, 1) ? static_cast<ZovLaObject*>(ZovLaRange::make(&m, term(1), lo, hi))
                          : static_cast<ZovLaObject*>(ZovLaNotRange::make(&m, term(1), lo, hi));
      }
      case 6: {
        // A Boolean compared with a constant.
        ZovLaObject* b = relation(1);
        // Depending on the constant the comparison is the Boolean itself (b >= 1, b > 0), its
        // negation (0 >= b), always true (b >= 0, 1 >= b) or never true (b > 1).
        ZovLaObject* k = c(static_cast<double>(pick(0, 1)));
        switch (pick(0, 3)) {
          case 0:
            return ZovLaGreaterOrEqual::make(&m, b, k);
          case 1:
            return ZovLaGreaterOrEqual::make(&m, k, b);
          case 2:
            return ZovLaGreater::make(&m, b, k);
          default:
            return ZovLaEqual::make(&m, b, k);
        }
      }
      default:
        return relation(depth);
    }
  }
  ZovLaObject* topLevel() {
    switch (pick(0, 6)) {
      case 0: {
        std::vector<ZovLaObject*> elements;
        for (std::int64_t k = pick(1, 3); k > 0; --k) elements.push_back(pick(0, 3) ? anyVar() : term(1));
        return ZovLaAlldiff::make(&m, array(elements));
      }
      case 1: {
        // The divisor may be 0. The comparison is a constraint of its own, so an undefined
        // quotient simply rejects the assignment, with no other condition around it.
        ZovLaObject* quotient = ZovLaIntDiv::make(&m, term(1), pick(0, 2) ? anyVar() : constant());
        ZovLaObject* other = term(0);
        return pick(0, 1) ? static_cast<ZovLaObject*>(ZovLaLessOrEqual::make(&m, quotient, other))
                          : static_cast<ZovLaObject*>(ZovLaGreaterOrEqual::make(&m, quotient, other));
      }
      case 2:
        return ZovLaLessOrEqual::make(&m, anyVar(), constant());
      default:
        return condition(2);
    }
  }
  // Hides the build() of the base and is not virtual: calling it through a Generator reference
  // would build the other kind of model. A range of lo to lo + 0 gives a fixed variable.
  void build() {
    for (int i = 0; i < 3; ++i) {
      std::string name = "v" + std::to_string(i);
      std::int64_t lo = pick(-2, 1);
      vars.push_back(var(name.c_str(), lo, lo + pick(0, 3)));
    }
    for (std::int64_t k = pick(1, 3); k > 0; --k) add(topLevel());
  }
};

// Random small models whose divisions, remainders and elements stand anywhere, with divisors that
// may be 0 and indexes that may leave their arrays, under disjunctions and implications next to
// parts the rewrites decide (a comparison of an expression with itself, a bound the domains prove).
struct PartialGenerator : RuleGenerator {
  using RuleGenerator::RuleGenerator;
  ZovLaObject* partial(int depth) {
    ZovLaObject* a = depth > 0 ? partial(depth - 1) : anyVar();
    switch (pick(0, 4)) {
      case 0:
        // The difference of two variables is 0 whenever they are equal, and for the whole domain
        // when the same variable is drawn twice.
        return ZovLaIntDiv::make(&m, a, pick(0, 1) ? anyVar() : ZovLaMinus::make(&m, anyVar(), anyVar()));
      case 1:
        return ZovLaMod::make(&m, a, pick(0, 1) ? anyVar() : ZovLaMinus::make(&m, anyVar(), anyVar()));
      case 2: {
        std::vector<std::int64_t> values;
        for (std::int64_t k = pick(1, 3); k > 0; --k) values.push_back(pick(-1, 3));
        return ZovLaIntElement::make(&m, a, ints(values));
      }
      case 3:
        // The product is 0 wherever `a` has a value, but replacing it by 0 would forget that a
        // division or element inside `a` may have none.
        return ZovLaTimes::make(&m, c(0), a);
      default:
        return ZovLaPlus::make(&m, a, term(0));
    }
  }
  // Each form holds for all values: one variable is drawn and used on both sides, and 9 lies above
  // the largest possible value, 0 + 3.
  ZovLaObject* decided() {
    ZovLaObject* v = anyVar();
    switch (pick(0, 2)) {
      case 0:
        return ZovLaEqual::make(&m, v, v);
      case 1:
        return ZovLaLessOrEqual::make(&m, v, c(9));
      default:
        return ZovLaEqual::make(&m, ZovLaMinus::make(&m, v, v), c(0));
    }
  }
  ZovLaObject* partialCondition() {
    ZovLaObject* e = partial(static_cast<int>(pick(0, 1)));
    ZovLaObject* k = compare(e, pick(0, 1) ? anyVar() : constant());
    switch (pick(0, 4)) {
      case 0:
        // The decided side is true, so the disjunction holds exactly where k has a value. A
        // rewrite to plain true would admit assignments such as a divisor of 0, which the
        // comparison of the solutions then shows. The next three forms put the same trap on the
        // other side and into implications.
        return ZovLaOr::make(&m, k, decided());
      case 1:
        return ZovLaOr::make(&m, decided(), k);
      case 2:
        return ZovLaIfThen::make(&m, k, decided());
      case 3:
        return ZovLaIfThen::make(&m, ZovLaNot::make(&m, decided()), k);
      default:
        return ZovLaOr::make(&m, k, condition(1));
    }
  }
  void build() {
    for (int i = 0; i < 3; ++i) {
      std::string name = "v" + std::to_string(i);
      std::int64_t lo = pick(-2, 0);
      vars.push_back(var(name.c_str(), lo, lo + pick(1, 3)));
    }
    for (std::int64_t k = pick(1, 3); k > 0; --k) add(pick(0, 3) ? partialCondition() : condition(1));
    if (pick(0, 2) == 0) {
      // An undefined element in the counted array makes the objective undefined, which also has to
      // survive presolve, since solutions() drops such assignments.
      ZovLaObject* counted = ZovLaCount::make(&m, array({anyVar(), anyVar(), partial(0)}), pick(-1, 1));
      add(ZovLaObjective::makeSimple(&m, static_cast<int>(pick(0, 1)), ZovLaPlus::make(&m, counted, anyVar())));
    }
    // Part of the models run at other presolve levels and iteration counts. The settings stay on
    // the solver of this generator, so its single passes and the whole list see the same ones.
    if (pick(0, 2) == 0) solver->setParameterValue(ZovParamPresolveLevel, static_cast<double>(pick(4, 6)));
    if (pick(0, 2) == 0) solver->setParameterValue(ZovParamPresolveIterations, static_cast<double>(pick(2, 3)));
  }
};

// Random small models of differences and counts over a few variables.
struct AggregateGenerator : Generator {
  using Generator::Generator;
  void build() {
    for (int i = 0; i < 4; ++i) {
      std::string name = "v" + std::to_string(i);
      std::int64_t lo = pick(0, 1);
      vars.push_back(var(name.c_str(), lo, lo + pick(1, 3)));
    }
    // One array object used by several counts gives the aggregator counts over the same variables;
    // the freshly drawn arrays mix in others.
    ZovLaObject* shared = array({vars[0], vars[1], vars[2]});
    for (std::int64_t k = pick(2, 7); k > 0; --k) {
      if (pick(0, 2)) {
        ZovLaObject* a = anyVar();
        ZovLaObject* b = anyVar();
        // A variable differing from itself has no solution and would empty the model, so such a
        // draw adds nothing and the model may end up with fewer constraints than k.
        if (a != b) add(ZovLaDiff::make(&m, a, b));
        continue;
      }
      ZovLaObject* over = pick(0, 1) ? shared : array({anyVar(), anyVar(), anyVar()});
      ZovLaObject* count = ZovLaCount::make(&m, over, pick(0, 3));
      add(compare(count, pick(0, 1) ? anyVar() : c(static_cast<double>(pick(0, 2)))));
    }
  }
};

// Random small models of comparisons, sums and tables over a few variables, with strong
// annotations over some of them, and at times the extended presolve level (tables as groups).
struct StrongGenerator : Generator {
  using Generator::Generator;
  void build() {
    for (int i = 0; i < 4; ++i) {
      std::string name = "v" + std::to_string(i);
      std::int64_t lo = pick(-1, 1);
      vars.push_back(var(name.c_str(), lo, lo + pick(1, 3)));
    }
    for (std::int64_t k = pick(2, 4); k > 0; --k) {
      switch (pick(0, 3)) {
        case 0:
          add(comparison());
          break;
        case 1: {
          std::vector<std::vector<std::int64_t>> rows;
          for (std::int64_t r = pick(1, 5); r > 0; --r) rows.push_back({pick(-1, 3), pick(-1, 3)});
          add(ZovLaAllowedAssignments::make(&m, array({anyVar(), anyVar()}), tuples(rows)));
          break;
        }
        case 2:
          add(compare(ZovLaAbs::make(&m, ZovLaMinus::make(&m, anyVar(), anyVar())), anyVar()));
          break;
        default:
          add(ZovLaDiff::make(&m, anyVar(), anyVar()));
          break;
      }
    }
    for (std::int64_t k = pick(1, 2); k > 0; --k) {
      std::vector<ZovLaObject*> group;
      // A group holds mostly variables and now and then a linear expression.
      for (std::int64_t n = pick(1, 3); n > 0; --n) group.push_back(pick(0, 3) ? anyVar() : linear());
      add(ZovLaStrong::make(&m, array(group)));
    }
    if (pick(0, 3) == 0) solver->setParameterValue(ZovParamPresolveLevel, 6);
  }
};

// Counts the presolved models handed to the engine. It is shared by all tests of the process and
// not reset; the first test reads it to make sure the engine was really used.
int engineChecks = 0;

// Makes up to three comparisons: engine against evaluator on the original, the same on the
// presolved model, and evaluator against evaluator across the two. Together they tell a conversion
// that disagrees with the evaluator from a pass that changes the solutions.
void expectSameSolutions(Generator& g, const char* what, ZovLaModel* presolved, bool engine) {
  // The variables of both models (presolve may add variables of its own).
  std::vector<std::string> shared;
  std::vector<std::string> original = variableNames(g.m);
  for (const std::string& name : variableNames(*presolved))
    if (std::find(original.begin(), original.end(), name) != original.end()) shared.push_back(name);
  // Both sets are built over the same names, so a variable that presolve removed, or one that it
  // introduced, does not make them differ.
  Solutions before = solutions(g.m, shared);
  Solutions after = solutions(*presolved, shared);
  if (!std::isnan(before.optimum) || !std::isnan(after.optimum)) {
    // NaN equals nothing, so a model that gains or loses all its solutions under an objective
    // fails here as well.
    EXPECT_EQ(before.optimum, after.optimum) << what;
  }
  // The engine agrees on each model that it can convert. A model with an objective is left to
  // the evaluator, the engine's search enumerating only improving solutions there.
  if (engine && !hasObjective(g.m)) {
    // The original may be beyond the converter while the presolved model is not, so each is tested
    // on its own.
    if (isConvertible(g.m)) {
      EXPECT_EQ(engineSolutions(g.env, g.m, shared), before.found)
          << what << ", original converted " << testing::PrintToString(g.constraints());
    }
    if (isConvertible(*presolved)) {
      ++engineChecks;
      EXPECT_EQ(engineSolutions(g.env, *presolved, shared), after.found)
          << what << ", presolved converted " << testing::PrintToString(g.constraintsOf(*presolved));
    }
  }
  EXPECT_EQ(before.found, after.found) << what << "\n"
                                       << testing::PrintToString(g.constraints()) << "\n"
                                       << testing::PrintToString(g.constraintsOf(*presolved));
}

}  // namespace

// Each pass starts from the same unpresolved g.m, so a failure names a single pass and a seed; the
// whole list then covers the passes working on each other's results.
TEST(PresolveProperty, EveryPassAloneAndTheWholeListKeepTheSolutions) {
  // 50 models, the engine checking every pass's result on the first 20; KIV_LARGE_TESTS=1: 150 and 60.
  const unsigned seeds = static_cast<unsigned>(sized(50, 150));
  const unsigned engineSeeds = static_cast<unsigned>(sized(20, 60));
  const auto [first, count] = sweepSeeds(1, seeds);
  for (unsigned seed = first; seed < first + count; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Generator g(seed);
    g.build();
    CountingAllocator allocator;
    for (const Pass& pass : PropertyPasses) {
      // The model may hold an empty aggregate or a table inside an expression; passes that convert
      // the model skip it, and the whole list still handles it below.
      if (pass.converts && !isConvertible(g.m)) continue;
      ZovLaModelPresolver presolver(g.solver, &g.stats);
      pass.add(presolver);
      ZovLaModel* presolved = presolver.presolve(g.m, allocator);
      expectSameSolutions(g, pass.name, presolved, seed - first < engineSeeds);
      ZovDeleteLaModel(allocator, presolved);
    }
    // Set only now, so that the passes above run with the solver's own number of iterations.
    g.solver->setParameterValue(ZovParamPresolveIterations, 2);
    ZovLaModel* presolved = ZovLaPresolve(*g.solver, g.stats, g.m, allocator);
    expectSameSolutions(g, "whole list", presolved, true);
    ZovDeleteLaModel(allocator, presolved);
    // Everything allocated for the presolved models has to be given back once they are deleted.
    EXPECT_EQ(allocator.live, 0);
    // Stops at the first failing seed, so the output stays with one small model.
    if (testing::Test::HasFailure()) break;
  }
  // Most presolved models reach the engine (the whole list's on every seed past the first ones).
  EXPECT_GT(engineChecks, static_cast<int>(std::min(count, seeds)));
}

namespace {
// Models of generator G for the seeds 1 to `seeds`, each presolved by every pass alone and by the
// whole list, the engine checking the first `engineSeeds`; `observe` sees each pass's result.
template <class G, class Observe>
void checkPasses(unsigned seeds, unsigned engineSeeds, const std::vector<Pass>& passes, Observe observe) {
  for (unsigned seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    G g(seed);
    // Called on the concrete type G, which picks the right build(), as the generators hide it
    // instead of overriding it.
    g.build();
    CountingAllocator allocator;
    for (const Pass& pass : passes) {
      if (pass.converts && !isConvertible(g.m)) continue;
      ZovLaModelPresolver presolver(g.solver, &g.stats);
      pass.add(presolver);
      ZovLaModel* presolved = presolver.presolve(g.m, allocator);
      // Called right after the pass, before the comparison and before the whole list runs, so that
      // `observe` looks at the model and the statistics of this pass.
      observe(g, *presolved);
      expectSameSolutions(g, pass.name, presolved, seed <= engineSeeds);
      ZovDeleteLaModel(allocator, presolved);
    }
    ZovLaModel* presolved = ZovLaPresolve(*g.solver, g.stats, g.m, allocator);
    expectSameSolutions(g, "whole list", presolved, seed <= engineSeeds);
    ZovDeleteLaModel(allocator, presolved);
    EXPECT_EQ(allocator.live, 0);
    if (testing::Test::HasFailure()) break;
  }
}
}  // namespace

TEST(PresolveProperty, RewritingPassesAloneAndTheWholeListKeepTheSolutions) {
  int changed = 0;
  // With 0 engine seeds the condition seed <= engineSeeds is false from the start, so these 400
  // models are compared by the evaluator alone.
  checkPasses<RuleGenerator>(400, 0,
                             {{"simplifier", addPass<ZovLaSimplifier>}, {"rewriter", addPass<ZovLaSimpleRewriter>}},
                             [&](Generator& g, ZovLaModel& presolved) {
                               if (g.constraintsOf(presolved) != g.constraints()) ++changed;
                             });
  // The models exercise the rules: most of them change.
  EXPECT_GT(changed, 400);
}

TEST(PresolveProperty, AggregatorsAloneAndTheWholeListKeepTheSolutions) {
  std::int64_t generated = 0;
  checkPasses<AggregateGenerator>(
      static_cast<unsigned>(sized(100, 300)), static_cast<unsigned>(sized(15, 40)),
      {{"counts", addPass<ZovLaCountAggregator>}, {"differences", addPass<ZovLaDiffAggregator>}},
      [&](Generator& g, ZovLaModel&) { generated += g.stats.getGenerated(); });
  // Asks for more than one generated constraint per seed on average, so the test cannot pass with
  // aggregators that find nothing to do.
  EXPECT_GT(generated, sized(100, 300));
}

// Whatever a pass rewrites away, what a division or element asks of its operands stays: the
// presolved model has the solutions of the original, every pass alone and the whole list.
TEST(PresolveProperty, ConditionsOfDivisionsAndElementsOutliveEveryRewrite) {
  // All passes run here, since a condition on a divisor or an index can be lost by any that
  // rewrites or drops an expression.
  std::vector<Pass> passes(std::begin(PropertyPasses), std::end(PropertyPasses));
  int changed = 0;
  checkPasses<PartialGenerator>(150, 40, passes, [&](Generator& g, ZovLaModel& presolved) {
    if (g.constraintsOf(presolved) != g.constraints()) ++changed;
  });
  // With 150 seeds this asks for more than two changed results per seed, summed over all passes.
  EXPECT_GT(changed, 300);
}

TEST(PresolveProperty, StrongTransformerAloneAndTheWholeListKeepTheSolutions) {
  int strengthened = 0;
  checkPasses<StrongGenerator>(200, 200, {{"strong", addPass<ZovLaStrongTransformer>, true}},
                               [&](Generator& g, ZovLaModel&) { strengthened += g.stats.fields[3] > 0; });
  EXPECT_GT(strengthened, 15);
}

TEST(PresolveProperty, BooleanMaximumKeepsTheSolutions) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    // Used only as a world here: build() is not called, and the seed serves to choose the case.
    Generator g(seed);
    std::vector<ZovLaObject*> terms;
    for (int i = 0; i < 10; ++i) terms.push_back(g.var(("b" + std::to_string(i)).c_str(), 0, 1));
    ZovLaIntVar* w = g.var("w", 0, 2);
    // Odd seeds take the maximum, even ones the minimum, and the right side is seed % 3. Seed 3
    // gives max + w == 0, which forces all variables to 0; seed 2 gives min + w == 2, met with w =
    // 2 or with w = 1 and all ten at 1.
    ZovLaObject* extremum = seed % 2 ? static_cast<ZovLaObject*>(ZovLaMax::make(&g.m, g.array(terms)))
                                     : static_cast<ZovLaObject*>(ZovLaMin::make(&g.m, g.array(terms)));
    g.add(ZovLaEqual::make(&g.m, ZovLaPlus::make(&g.m, extremum, w), g.c(static_cast<double>(seed % 3))));
    CountingAllocator allocator;
    ZovLaModelPresolver presolver(g.solver, &g.stats);
    presolver.add<ZovLaBooleanTransformer>();
    ZovLaModel* presolved = presolver.presolve(g.m, allocator);
    // The extremum was rewritten and collected.
    EXPECT_EQ(presolved->getOpCodeCount(extremum->getOpCode()), 0u);
    expectSameSolutions(g, "boolean", presolved, true);
    ZovDeleteLaModel(allocator, presolved);
  }
}

namespace {
// The factor 0.5 is what turns an expression over integer variables into a float-typed one.
ZovLaObject* halfOf(PresolveWorld& w, ZovLaObject* v) { return ZovLaTimes::make(&w.m, w.c(0.5), v); }
}  // namespace

// A strict comparison of a float-typed linear expression over integer variables: the expression
// reaches its bound at some assignment, so the comparison must stay strict, on top level and
// inside an expression, through presolve and through the conversion alone.
TEST(PresolveProperty, StrictFloatComparisonOverIntegersKeepsTheSolutions) {
  struct Case {
    const char* what;
    std::int64_t xMax, yMax;  // x over [0, xMax], y over [0, yMax]
    // A plain function pointer, so the lambdas below cannot capture and get the world as an
    // argument.
    ZovLaObject* (*make)(PresolveWorld& w, ZovLaObject* x, ZovLaObject* y);
    // Written in the key format of solutions(), including the space after the last value.
    std::set<std::string> expected;
  };
  const Case cases[] = {
      {"0.5x + 0.5y < 2",
       3,
       3,
       [](PresolveWorld& w, ZovLaObject* x, ZovLaObject* y) -> ZovLaObject* {
         // Equivalent to x + y < 4. The pairs with sum 4, such as x = 1 and y = 3, give exactly 2
         // and must be left out; a comparison relaxed to <= would let them in.
         return ZovLaLess::make(&w.m, ZovLaPlus::make(&w.m, halfOf(w, x), halfOf(w, y)), w.c(2));
       },
       {"x=0 y=0 ", "x=0 y=1 ", "x=0 y=2 ", "x=0 y=3 ", "x=1 y=0 ", "x=1 y=1 ", "x=1 y=2 ", "x=2 y=0 ", "x=2 y=1 ",
        "x=3 y=0 "}},
      {"0.5x < 1.5",
       5,
       0,
       [](PresolveWorld& w, ZovLaObject* x, ZovLaObject*) -> ZovLaObject* {
         return ZovLaLess::make(&w.m, halfOf(w, x), w.c(1.5));
       },
       {"x=0 y=0 ", "x=1 y=0 ", "x=2 y=0 "}},
      {"1.5 > 0.5x inside an or",
       5,
       0,
       [](PresolveWorld& w, ZovLaObject* x, ZovLaObject*) -> ZovLaObject* {
         // x = 3 gives exactly 1.5 and fails the strict side, while x = 5 comes in through the
         // other branch, so the expected set has a gap at 3 and 4.
         return ZovLaOr::make(&w.m, ZovLaGreater::make(&w.m, w.c(1.5), halfOf(w, x)),
                              ZovLaEqual::make(&w.m, x, w.c(5)));
       },
       {"x=0 y=0 ", "x=1 y=0 ", "x=2 y=0 ", "x=5 y=0 "}},
      {"0.5x > 1.5 inside an or",
       5,
       0,
       [](PresolveWorld& w, ZovLaObject* x, ZovLaObject*) -> ZovLaObject* {
         return ZovLaOr::make(&w.m, ZovLaGreater::make(&w.m, halfOf(w, x), w.c(1.5)),
                              ZovLaEqual::make(&w.m, x, w.c(0)));
       },
       {"x=0 y=0 ", "x=4 y=0 ", "x=5 y=0 "}},
      {"0.5y - 0.5x > 0.5",
       3,
       3,
       [](PresolveWorld& w, ZovLaObject* x, ZovLaObject* y) -> ZovLaObject* {
         // Equivalent to y - x > 1: x = 1 and y = 2 give exactly 0.5 and stay out.
         return ZovLaGreater::make(&w.m, ZovLaMinus::make(&w.m, halfOf(w, y), halfOf(w, x)), w.c(0.5));
       },
       {"x=0 y=2 ", "x=0 y=3 ", "x=1 y=3 "}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    PresolveWorld w;
    ZovLaIntVar* y = w.var("y", 0, test.yMax);
    ZovLaIntVar* x = w.var("x", 0, test.xMax);
    w.add(test.make(w, x, y));
    std::vector<std::string> names{"x", "y"};
    // The same expected set is checked at four stages: evaluated, converted, presolved, and both.
    // The label of the first failing one tells whether the conversion or presolve lost the
    // strictness.
    EXPECT_EQ(solutions(w.m, names).found, test.expected) << "evaluated";
    EXPECT_EQ(engineSolutions(w.env, w.m, names), test.expected) << "converted";
    CountingAllocator allocator;
    ZovLaModel* presolved = ZovLaPresolve(*w.solver, w.stats, w.m, allocator);
    EXPECT_EQ(solutions(*presolved, names).found, test.expected)
        << "presolved " << testing::PrintToString(w.constraintsOf(*presolved));
    EXPECT_EQ(engineSolutions(w.env, *presolved, names), test.expected) << "presolved and converted";
    ZovDeleteLaModel(allocator, presolved);
    EXPECT_EQ(allocator.live, 0);
  }
}

// A range whose bounds hold no engine integer (both infinite on one side), over x or -x, alone
// and inside an or: the range holds for no value, its negation for every one, through the
// conversion alone and after presolve, against the values of x enumerated.
TEST(PresolveProperty, RangesBeyondTheIntegersHoldForNoValue) {
  struct Case {
    const char* what;
    bool negated;   // a not-range
    bool minus;     // over -x
    bool orXIsTwo;  // inside an or with x == 2
    double lo, hi;
  };
  const Case cases[] = {
      {"x in [-inf, -inf]", false, false, false, -Infinity, -Infinity},
      {"x in [inf, inf]", false, false, false, Infinity, Infinity},
      {"-x in [-inf, -inf]", false, true, false, -Infinity, -Infinity},
      {"-x in [-inf, -inf] or x == 2", false, true, true, -Infinity, -Infinity},
      {"x in [inf, inf] or x == 2", false, false, true, Infinity, Infinity},
      {"x not in [-inf, -inf]", true, false, false, -Infinity, -Infinity},
      {"-x not in [inf, inf]", true, true, false, Infinity, Infinity},
      {"x in [-inf, 1]", false, false, false, -Infinity, 1},
      {"-x in [-2, inf]", false, true, false, -2, Infinity},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    std::set<std::string> expected;
    for (std::int64_t v = 0; v <= 3; ++v) {
      const double image = static_cast<double>(test.minus ? -v : v);
      // The range test is flipped for a not-range, and x = 2 is added for the or. For -x in [-2,
      // inf] the values 0, 1 and 2 have images down to -2 and are expected, while 3 maps to -3 and
      // is not.
      if ((test.lo <= image && image <= test.hi) != test.negated || (test.orXIsTwo && v == 2))
        expected.insert("x=" + std::to_string(v) + " ");
    }
    PresolveWorld w;
    ZovLaIntVar* x = w.var("x", 0, 3);
    ZovLaObject* e = test.minus ? static_cast<ZovLaObject*>(ZovLaTimes::make(&w.m, w.c(-1), x)) : x;
    ZovLaObject* range = test.negated ? static_cast<ZovLaObject*>(ZovLaNotRange::make(&w.m, e, test.lo, test.hi))
                                      : static_cast<ZovLaObject*>(ZovLaRange::make(&w.m, e, test.lo, test.hi));
    w.add(test.orXIsTwo ? ZovLaOr::make(&w.m, range, ZovLaEqual::make(&w.m, x, w.c(2))) : range);
    const std::vector<std::string> names{"x"};
    EXPECT_EQ(solutions(w.m, names).found, expected) << "evaluated";
    EXPECT_EQ(engineSolutions(w.env, w.m, names), expected) << "converted";
    CountingAllocator allocator;
    ZovLaModel* presolved = ZovLaPresolve(*w.solver, w.stats, w.m, allocator);
    EXPECT_EQ(engineSolutions(w.env, *presolved, names), expected)
        << "presolved and converted " << testing::PrintToString(w.constraintsOf(*presolved));
    ZovDeleteLaModel(allocator, presolved);
    EXPECT_EQ(allocator.live, 0);
  }
}

// A scalar product a x + b z compared with y whose term a x leaves the engine's integers while the
// product stays inside (-2 x + 1 = -L at x = 2^52, -2 x beyond), through the conversion alone,
// after each pass alone and after the whole list, against the assignments enumerated in exact
// 128-bit arithmetic.
TEST(PresolveProperty, ScalarProductsWithTermsBeyondTheIntegersKeepTheSolutions) {
  // Lex: [s, y] before or equal to [-y, u - 1] in lexicographic order.
  enum class Rel { Eq, Le, Ge, Ne, Lex };
  struct Case {
    const char* what;
    std::int64_t a, b;
    Rel rel;
    // u has a single value, which the expected set reads as u[0]; a second value would not be
    // enumerated there.
    std::vector<std::int64_t> x, z, y, u = {0};
  };
  using Exact = __int128;
  // With L = 2^53 - 1 the product -2 * 2^52 is -(L + 1), one step outside the engine's integers,
  // and adding z = 1 brings the sum back to -L.
  const std::int64_t L = 9007199254740991, half = std::int64_t{1} << 52;  // the engine's largest integer, 2^52
  // The y values stand around the sums that occur. For 2 x - z with z = L, x = L - 1 gives L - 2
  // and x = L gives L, so L - 1 must not be found. With x in {half - 1, half} and z = 1 the first
  // form gives 2 - L and -L.
  const Case cases[] = {
      {"-2 x + z == y", -2, 1, Rel::Eq, {0, half}, {1}, {-L, 1}},
      {"-2 x + z == y, z in {1, 3}", -2, 1, Rel::Eq, {half - 1, half}, {1, 3}, {-L, 2 - L, 3 - L, 5 - L}},
      {"2 x - z == y", 2, -1, Rel::Eq, {-1, half}, {1}, {-3, L}},
      {"2 x - z == y, x and z at the end", 2, -1, Rel::Eq, {L - 1, L}, {L}, {L - 2, L - 1, L}},
      {"-2 x + z <= y", -2, 1, Rel::Le, {half - 1, half}, {1}, {-L, 1 - L, 2 - L, 3 - L}},
      {"2 x - z >= y", 2, -1, Rel::Ge, {half - 1, half}, {1}, {L - 3, L - 2, L - 1, L}},
      {"-2 x + z != y", -2, 1, Rel::Ne, {half}, {1}, {-L, 1 - L}},
      {"lex([-2 x + z, y], [-y, u - 1])", -2, 1, Rel::Lex, {-2, 0, half}, {1}, {-2, -1, 0, 1, half - 1}, {half - 1}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    std::set<std::string> expected;
    for (std::int64_t x : test.x)
      for (std::int64_t z : test.z)
        for (std::int64_t y : test.y) {
          // Computed in 128 bits, so the expected sets do not rest on the arithmetic being tested.
          const Exact s = Exact{test.a} * x + Exact{test.b} * z, u = test.u[0];
          const bool holds = test.rel == Rel::Eq   ? s == y
                             : test.rel == Rel::Le ? s <= y
                             : test.rel == Rel::Ge ? s >= y
                             : test.rel == Rel::Ne ? s != y
                                                   : s < -Exact{y} || (s == -Exact{y} && y <= u - 1);
          if (holds)
            expected.insert("x=" + std::to_string(x) + " y=" + std::to_string(y) + " z=" + std::to_string(z) + " ");
        }
    PresolveWorld w;
    ZovLaIntVar* x = w.var("x", test.x);
    ZovLaIntVar* z = w.var("z", test.z);
    ZovLaIntVar* y = w.var("y", test.y);
    ZovLaIntVar* u = w.var("u", test.u);
    ZovLaObject* s = ZovLaScalProd::make(&w.m, w.ints({test.a, test.b}), w.array({x, z}));
    switch (test.rel) {
      case Rel::Eq:
        w.add(ZovLaEqual::make(&w.m, s, y));
        break;
      case Rel::Le:
        w.add(ZovLaLessOrEqual::make(&w.m, s, y));
        break;
      case Rel::Ge:
        w.add(ZovLaGreaterOrEqual::make(&w.m, s, y));
        break;
      case Rel::Ne:
        w.add(ZovLaDiff::make(&w.m, s, y));
        break;
      case Rel::Lex:
        w.add(ZovLaLexicographic::make(&w.m, w.array({s, y}),
                                       w.array({ZovLaUnaryMinus::make(&w.m, y), ZovLaMinus::make(&w.m, u, w.c(1))})));
        break;
    }
    const std::vector<std::string> names{"x", "y", "z"};
    EXPECT_EQ(engineSolutions(w.env, w.m, names), expected) << "converted";
    CountingAllocator allocator;
    // Takes over the model it is given: it compares first and then deletes, so the caller must not
    // use the pointer afterwards.
    auto expectPresolved = [&](const char* by, ZovLaModel* presolved) {
      EXPECT_EQ(engineSolutions(w.env, *presolved, names), expected)
          << "presolved by " << by << " and converted " << testing::PrintToString(w.constraintsOf(*presolved));
      ZovDeleteLaModel(allocator, presolved);
    };
    // The `converts` flag is not consulted: these models have no empty aggregates and no tables,
    // so the converting passes can take them as they are.
    for (const Pass& pass : PropertyPasses) {
      ZovLaModelPresolver presolver(w.solver, &w.stats);
      pass.add(presolver);
      expectPresolved(pass.name, presolver.presolve(w.m, allocator));
    }
    expectPresolved("the whole list", ZovLaPresolve(*w.solver, w.stats, w.m, allocator));
    EXPECT_EQ(allocator.live, 0);
  }
}
