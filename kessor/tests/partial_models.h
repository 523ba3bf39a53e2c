// Random small models with divisions, remainders and elements whose divisors and indexes are not
// kept in range, under disjunctions, implications and negations next to parts that rewrites decide:
// trees over three variables, evaluated on an assignment, built into the modelling layer and written
// as modelling-language text. A division or element makes its divisor differ from 0 and its index
// lie inside its array wherever it stands, so an assignment under which one has no value is no
// solution.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "kiv/array_functions.h"
#include "kiv/logical_constraints.h"
#include "kiv/modelling.h"
#include "kiv/numeric_functions.h"
#include "kiv/sos.h"
#include "kiv/value_array_expr.h"
#include "zovp/presolve/transformer.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/parameters.h"

namespace partial_models {

using Values = std::vector<KivInt>;

// A node of a random model: built into the modelling layer and evaluated on an assignment, where
// no value (nullopt) stands for a division by 0 or an index outside its array.
struct Node {
  enum Kind { Var, Const, Plus, Minus, Div, Mod, Element, Count, Eq, Ne, Le, Lt, Or, IfThen, Not, And } kind;
  KivInt value = 0;  // variable number, constant, counted value
  std::vector<KivInt> array;
  std::vector<std::shared_ptr<Node>> args;

  bool isConstraint() const { return kind >= Eq; }

  std::optional<KivInt> eval(const Values& x) const {
    std::vector<KivInt> v;
    for (const auto& a : args) {
      std::optional<KivInt> r = a->eval(x);
      if (!r) return std::nullopt;
      v.push_back(*r);
    }
    switch (kind) {
      case Var:
        return x[static_cast<std::size_t>(value)];
      case Const:
        return value;
      case Plus:
        return v[0] + v[1];
      case Minus:
        return v[0] - v[1];
      case Div:
        if (v[1] == 0) return std::nullopt;
        return v[0] / v[1];
      case Mod:
        if (v[1] == 0) return std::nullopt;
        return v[0] - (v[0] / v[1]) * v[1];
      case Element:
        if (v[0] < 0 || v[0] >= static_cast<KivInt>(array.size())) return std::nullopt;
        return array[static_cast<std::size_t>(v[0])];
      case Count: {
        KivInt n = 0;
        for (KivInt a : v) n += a == value;
        return n;
      }
      case Eq:
        return v[0] == v[1];
      case Ne:
        return v[0] != v[1];
      case Le:
        return v[0] <= v[1];
      case Lt:
        return v[0] < v[1];
      case Or:
        return v[0] || v[1];
      case IfThen:
        return !v[0] || v[1];
      case Not:
        return !v[0];
      case And:
        return v[0] && v[1];
    }
    return std::nullopt;
  }

  // The modelling-language text; element arrays are declared by `arrays` as a0, a1, ... indexed
  // from 0.
  std::string text(std::vector<std::vector<KivInt>>& arrays) const {
    auto t = [&](std::size_t i) { return args[i]->text(arrays); };
    auto binary = [&](const char* op) { return "(" + t(0) + " " + op + " " + t(1) + ")"; };
    switch (kind) {
      case Var:
        return "x[" + std::to_string(value + 1) + "]";
      case Const:
        return "(" + std::to_string(value) + ")";
      case Plus:
        return binary("+");
      case Minus:
        return binary("-");
      case Div:
        return binary("div");
      case Mod:
        return binary("%");
      case Element:
        arrays.push_back(array);
        return "a" + std::to_string(arrays.size() - 1) + "[" + t(0) + "]";
      case Count: {
        std::string sum = "(0";
        for (std::size_t i = 0; i < args.size(); ++i) sum += " + (" + t(i) + " == " + std::to_string(value) + ")";
        return sum + ")";
      }
      case Eq:
        return binary("==");
      case Ne:
        return binary("!=");
      case Le:
        return binary("<=");
      case Lt:
        return binary("<");
      case Or:
        return binary("||");
      case IfThen:
        return binary("=>");
      case Not:
        return "(!" + t(0) + ")";
      case And:
        return binary("&&");
    }
    return "";
  }

  KivIntExprArg expr(const KivEnv& env, const KivIntVarArray& x) const {
    auto a = [&](std::size_t i) { return args[i]->expr(env, x); };
    switch (kind) {
      case Var:
        return x[value];
      case Const:
        return x[0] - x[0] + value;
      case Plus:
        return a(0) + a(1);
      case Minus:
        return a(0) - a(1);
      case Div:
        return KivDiv(a(0), a(1));
      case Mod:
        return a(0) % a(1);
      case Element: {
        KivIntArray values(env, 0);
        for (KivInt k : array) values.add(k);
        return KivElement(values, a(0));
      }
      case Count: {
        KivIntExprArray items(env, 0);
        for (std::size_t i = 0; i < args.size(); ++i) items.add(a(i));
        return KivCount(items, value);
      }
      default:
        ADD_FAILURE() << "not an expression";
        return x[0];
    }
  }

  KivConstraint constraint(const KivEnv& env, const KivIntVarArray& x) const {
    auto e = [&](std::size_t i) { return args[i]->expr(env, x); };
    auto c = [&](std::size_t i) { return args[i]->constraint(env, x); };
    switch (kind) {
      case Eq:
        return e(0) == e(1);
      case Ne:
        return KivDiff(env, e(0), e(1));
      case Le:
        return e(0) <= e(1);
      case Lt:
        return e(0) < e(1);
      case Or:
        return c(0) || c(1);
      case IfThen:
        return KivIfThen(env, c(0), c(1));
      case Not:
        return !c(0);
      case And:
        return c(0) && c(1);
      default:
        ADD_FAILURE() << "not a constraint";
        return x[0] == x[0];
    }
  }
};
using Ptr = std::shared_ptr<Node>;

inline Ptr make(Node::Kind kind, std::vector<Ptr> args, KivInt value = 0) {
  auto n = std::make_shared<Node>();
  n->kind = kind;
  n->args = std::move(args);
  n->value = value;
  return n;
}

// Random trees over three variables.
struct Generator {
  std::mt19937 random;
  explicit Generator(unsigned seed) : random(seed) {}
  KivInt pick(KivInt lo, KivInt hi) { return std::uniform_int_distribution<KivInt>(lo, hi)(random); }

  Ptr var() { return make(Node::Var, {}, pick(0, 2)); }
  Ptr expr(int depth) {
    if (depth <= 0) return pick(0, 3) ? var() : make(Node::Const, {}, pick(-1, 2));
    switch (pick(0, 7)) {
      case 0:
        return make(Node::Plus, {expr(depth - 1), expr(depth - 1)});
      case 1:
        return make(Node::Minus, {var(), var()});
      case 2:
        return make(Node::Div, {expr(depth - 1), pick(0, 3) ? make(Node::Minus, {var(), var()}) : var()});
      case 3:
        return make(Node::Mod, {expr(depth - 1), pick(0, 3) ? make(Node::Minus, {var(), var()}) : var()});
      case 4:
      case 5: {
        // An array shorter than the index's range.
        Ptr e = make(Node::Element, {pick(0, 1) ? var() : make(Node::Minus, {var(), var()})});
        for (KivInt k = pick(1, 3); k > 0; --k) e->array.push_back(pick(-1, 3));
        return e;
      }
      case 6:
        return make(Node::Count, {var(), var(), expr(depth - 1)}, pick(-1, 1));
      default:
        return var();
    }
  }
  // A part that rewrites decide: it holds (or fails) whatever the values.
  Ptr decided(bool holds) {
    Ptr v = var();
    return make(holds ? Node::Eq : Node::Ne, {v, v});
  }
  Ptr condition(int depth) {
    auto relation = [&] {
      auto kind = static_cast<Node::Kind>(Node::Eq + pick(0, 3));
      return make(kind, {expr(depth), pick(0, 1) ? expr(depth) : make(Node::Const, {}, pick(-1, 2))});
    };
    if (depth <= 0) return relation();
    switch (pick(0, 6)) {
      case 0:
        return make(Node::Or, {condition(depth - 1), pick(0, 1) ? decided(true) : condition(depth - 1)});
      case 1:
        return make(Node::IfThen, {condition(depth - 1), pick(0, 1) ? decided(true) : condition(depth - 1)});
      case 2:
        return make(Node::IfThen, {pick(0, 1) ? decided(false) : condition(depth - 1), condition(depth - 1)});
      case 3:
        return make(Node::Not, {condition(depth - 1)});
      case 4:
        return make(Node::And, {condition(depth - 1), condition(depth - 1)});
      default:
        return relation();
    }
  }
};

// Enumeration over [lo, hi] for each of the three variables: the number of solutions and the
// largest value of the objective (a constraint-free expression, or null).
inline std::pair<long, std::optional<KivInt>> enumerate(const std::vector<Ptr>& constraints, const Ptr& objective,
                                                        KivInt lo, KivInt hi) {
  long count = 0;
  std::optional<KivInt> best;
  Values x(3);
  for (x[0] = lo; x[0] <= hi; ++x[0])
    for (x[1] = lo; x[1] <= hi; ++x[1])
      for (x[2] = lo; x[2] <= hi; ++x[2]) {
        bool ok = true;
        for (const Ptr& c : constraints) {
          std::optional<KivInt> v = c->eval(x);
          ok = ok && v && *v != 0;
        }
        std::optional<KivInt> o = objective ? objective->eval(x) : std::optional<KivInt>(0);
        if (!ok || !o) continue;
        ++count;
        if (!best || *o > *best) best = o;
      }
  return {count, best};
}

// The presolve settings a model is solved under.
struct Setting {
  const char* name;
  double presolve, level, iterations;
  void apply(const KivCP& cp) const {
    cp.setParameterValue(ZovParamPresolve, presolve);
    cp.setParameterValue(ZovParamPresolveLevel, level);
    cp.setParameterValue(ZovParamPresolveIterations, iterations);
  }
};
inline const Setting Settings[] = {
    {"presolve off", 0, ZovValueMedium, 1},     {"default", 1, ZovValueMedium, 1},
    {"level basic", 1, ZovValueBasic, 1},       {"level extended", 1, ZovValueExtended, 1},
    {"three iterations", 1, ZovValueMedium, 3},
};

}  // namespace partial_models
