// The pieces the expander's tables are made of: a rule per modelling class (a plain function of
// the expander, the model evaluator and the object), its registration, the rule that keeps an
// object shared, and the rule of an access into a map through an index.
#pragma once

#include "kiv/adv_model_evaluator.h"
#include "kiv/env.h"
#include "kiv/eval_node.h"
#include "kiv/exception.h"
#include "kiv/index_expr.h"
#include "kiv/linear_expr.h"
#include "kiv/map.h"
#include "kiv/map_index.h"
#include "kiv/qel_object.h"
#include "kiv/symbol_const.h"
#include "kivqel/private/expander.h"

namespace kivqel_expander {

using Evaluator = KivAdvModelEvaluatorI;

// The node of x, extracted first when it has none.
inline KivEvalExprI* nodeOf(Evaluator* evaluator, KivExtractableI* x) { return evaluator->getOrExtractEvalExpr(x); }

template <class Rule>
class Inner : public KivExpanderInnerExtractor {
public:
  explicit Inner(Rule rule) : rule_(rule) {}
  KivExtractableI* extract(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) override {
    return rule_(expander, evaluator, object);
  }

private:
  Rule rule_;
};

template <class Class, class Rule>
void add(KivExpanderExtractor& table, Rule rule) {
  table.registerHandler(Class::GetTypeIndex(), new Inner<Rule>(rule));
}

// The object itself, shared by the copy.
inline KivExtractableI* keep(KivAdvExpanderI*, Evaluator*, KivExtractableI* object) { return object; }

// Whether the node of an unbound subscript expression is a generator index (tied to an iteration).
inline bool tiedToGenerator(KivEvalExprI* node) {
  return node != nullptr && node->getSource() != nullptr &&
         (node->getSource()->isType(KivIntIndexI::GetTypeInfo()) ||
          node->getSource()->isType(KivNumIndexI::GetTypeInfo()) ||
          node->getSource()->isType(KivSymbolIndexI::GetTypeInfo()) ||
          node->getSource()->isType(KivTupleIndexI::GetTypeInfo()));
}

// An expression the model holds (an item of an expression map, an element of an array of
// expressions), copied: sums and products change linear terms that nobody counts in place, and the
// item of a map is not counted by its map, so the model's own must not reach them. Variables stay
// shared.
inline KivExtractableI* heldExpression(KivAdvExpanderI* expander, KivExtractableI* expression) {
  if (expression == nullptr || expression->isDecisionVar()) return expression;
  return expander->getEnv()->getCopy(expression);
}

// The item kinds of maps: integers, floats, modelling objects, symbols, and the scheduling objects
// that the families of scheduling arrays give through their item accessor.
enum class ItemKind { Int, Num, Object, Symbol, Scheduling };

// An access into a map through all its dimensions, once every subscript is fixed: the item as a
// constant, or the item itself for maps of modelling objects. A partial access is copied; an
// access whose subscripts are all unbound generator indexes stays shared (unless a decision
// expression is being instantiated).
template <class Family, class Sub, ItemKind Kind>
KivExtractableI* subMap(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  auto* access = static_cast<Family*>(object);
  KivMapI* map = access->getMap();
  if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::getNbDim");
  if (map->getNbDim() != access->getLevel()) return nullptr;
  bool allFixed = true;
  bool anyFixed = false;
  bool anyLoose = false;
  for (Family* level = access; level != nullptr;
       level = level->isType(Sub::GetTypeInfo()) ? static_cast<Sub*>(level)->getParent() : nullptr) {
    auto* index = dynamic_cast<KivMapExtractableIndexI*>(level->getIndex());
    if (index == nullptr) {
      anyFixed = true;
      continue;
    }
    KivExtractableI* expression = index->getExpression();
    if (index->isType(KivMapNumExprIndexI::GetTypeInfo()))
      expression = static_cast<KivMapNumExprIndexI*>(index)->getSimplifiedExpr();
    KivEvalExprI* node = nodeOf(evaluator, expression);
    if (KivQelTryEvalAny(node)) {
      anyFixed = true;
    } else {
      allFixed = false;
      if (!tiedToGenerator(node)) anyLoose = true;
    }
  }
  if (!allFixed) return !anyFixed && !anyLoose && !expander->instantiatingDExpr ? object : nullptr;
  if constexpr (Kind == ItemKind::Scheduling) {
    KivQelObject item = access->getItem(evaluator);
    return item.isExtractable() ? item.getExtractable() : nullptr;
  }
  KivQelObject item = access->getSubMap(evaluator);
  KivEnvI* env = expander->getEnv();
  if constexpr (Kind == ItemKind::Int)
    return new (env) KivIntLinTermI(env, item.getInt());
  else if constexpr (Kind == ItemKind::Num)
    return new (env) KivNumLinTermI(env, item.toNum());
  else if constexpr (Kind == ItemKind::Symbol)
    return new (env) KivSymbolConstI(env, item.getSymbol());
  else
    return item.isExtractable() ? heldExpression(expander, item.getExtractable()) : nullptr;
}

template <class Family, class Root, class Sub, ItemKind Kind>
void addSubMaps(KivExpanderExtractor& table) {
  add<Family>(table, subMap<Family, Sub, Kind>);
  add<Root>(table, subMap<Family, Sub, Kind>);
  add<Sub>(table, subMap<Family, Sub, Kind>);
}

}  // namespace kivqel_expander
