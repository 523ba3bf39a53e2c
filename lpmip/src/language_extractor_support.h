// What the language-side extensions of the extractors share (language_extractors.cpp and the
// files of the forall, parser and column extensions): the model evaluator and the extensions
// behind the callbacks' untyped extractors, the recording pause of walks, and the data that an
// index, a map access, a decision expression or a conditional selects under the evaluator's
// current combination.
#pragma once

#include "kiv/language_extractors.h"

#include <limits>
#include <optional>
#include <vector>

#include "kiv/adv_model_evaluator.h"
#include "kiv/aggregate.h"
#include "kiv/aggregate_pwl.h"
#include "kiv/arith_expr.h"
#include "kiv/array_functions.h"
#include "kiv/collected_map_constraints.h"
#include "kiv/column_extractor.h"
#include "kiv/comparison.h"
#include "kiv/comprehension.h"
#include "kiv/conditional_expr.h"
#include "kiv/constraint.h"
#include "kiv/default_lp_extractor.h"
#include "kiv/env_id_table.h"
#include "kiv/evaluator_cast.h"
#include "kiv/expr_parser.h"
#include "kiv/extractable_visitor.h"
#include "kiv/forall.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/label_callback.h"
#include "kiv/linear_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/logical_extractor.h"
#include "kiv/lp_auxiliary.h"
#include "kiv/lp_extractor_manager.h"
#include "kiv/map.h"
#include "kiv/map_item_expr.h"
#include "kiv/numeric_functions.h"
#include "kiv/operators.h"
#include "kiv/piecewise_linear.h"
#include "kiv/range_constraint.h"
#include "kiv/range_with_expr_bounds.h"
#include "kiv/scope_guard.h"
#include "kiv/sorvo.h"
#include "kiv/sorvo_index_set.h"
#include "kiv/sub_map_expr.h"
#include "kiv/value_array_expr.h"
#include "kiv/variables.h"
#include "lp_expr_hold.h"

namespace KivLanguageExtractorSupport {

inline constexpr double Inf = std::numeric_limits<double>::infinity();

// The solver's model evaluator as an advanced one, or null (each instance of a forall reads its
// terms through here).
inline KivAdvModelEvaluatorI* evaluatorOf(KivSorvoI* solver) {
  thread_local KivEvaluatorCast<KivAdvModelEvaluatorI> cast;
  return cast(solver != nullptr ? solver->getModelEvaluator() : nullptr);
}

// The comprehension of a forall (held under the numeric-expression type); null when the forall
// holds something else.
inline KivComprehensionI* comprehensionOf(KivForAllI* forall) {
  KivExtractableI* source = forall->getComprehension();
  if (source == nullptr || !source->isComprehension()) return nullptr;
  return static_cast<KivComprehensionI*>(source);
}

inline KivAdvancedDefaultLPExtractor* lp(void* extractor) {
  return static_cast<KivAdvancedDefaultLPExtractor*>(extractor);
}
inline KivAdvancedExprParser* parserExt(void* extractor) { return static_cast<KivAdvancedExprParser*>(extractor); }
inline KivAdvancedColumnExtractor* columnExt(void* extractor) {
  return static_cast<KivAdvancedColumnExtractor*>(extractor);
}

// Clears the manager's recording flag for the duration of a walk, and sets it again afterwards
// when it was set.
class RecordingPause {
public:
  explicit RecordingPause(KivLPExtractorManager* manager) : manager_(manager), saved_(manager->getRecording()) {
    manager->setRecording(0);
  }
  ~RecordingPause() {
    if (saved_ != 0) manager_->setRecording(saved_);
  }
  RecordingPause(const RecordingPause&) = delete;
  RecordingPause& operator=(const RecordingPause&) = delete;

private:
  KivLPExtractorManager* manager_;
  KivBool saved_;
};

inline KivConstraintI* selectedBranch(KivSorvoI* solver, KivConditionalConstraintI* conditional) {
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(solver);
  if (evaluator == nullptr) return nullptr;
  return evaluator->getNumValueOf(conditional->getCondition()) != 0.0 ? conditional->getThen() : conditional->getElse();
}

// The position an array element's data index selects; false when the index is not known or not a
// position of an array of that size.
inline bool selectedPosition(KivSorvoI* solver, KivIntExprI* index, KivInt size, KivInt& position) {
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(solver);
  if (evaluator == nullptr || index->hasDecisionVar()) return false;
  position = evaluator->getIntValueOf(index);
  return position >= 0 && position < size;
}

// The element of an expression array selected by its data index; null when the index is not known.
inline KivNumExprI* selectedElement(KivSorvoI* solver, KivNumExprArrayElementI* element) {
  KivInt i = 0;
  return selectedPosition(solver, element->getIndex(), element->getSize(), i) ? element->getElement(i) : nullptr;
}

// The value of a constant array selected by its data index; false when the index is not known or
// not a position of the array.
template <class Element>
bool selectedValue(KivSorvoI* solver, Element* element, KivNum& value) {
  KivInt i = 0;
  if (!selectedPosition(solver, element->getExpr(), element->getValues().getSize(), i)) return false;
  value = static_cast<KivNum>(element->getValues()[i]);
  return true;
}

// Runs a read under the current combination; false when it meets an index or expression without a
// value yet. Always inline: a sum's learnt terms read their item through it at every term.
template <class Read>
[[gnu::always_inline]] inline bool readWhenBound(Read&& read) {
  try {
    read();
  } catch (const KivModelEvaluator::Unbound&) {
    return false;
  } catch (const KivIndex::NotSubstituted&) {
    return false;
  }
  return true;
}

// The value of a data expression under the current combination; false when it depends on a
// decision variable or has no value yet.
inline bool dataValue(KivSorvoI* solver, KivNumExprI* expression, KivNum& value) {
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(solver);
  if (evaluator == nullptr || expression->hasDecisionVar()) return false;
  return readWhenBound([&] { value = evaluator->getNumValueOf(expression); });
}

// Whether an access into a map has as many indexes as the map has dimensions (an access without a
// map has none).
template <class SubMap>
bool reachesItem(KivExtractableI* object) {
  KivMapI* map = static_cast<SubMap*>(object)->getMap();
  return map != nullptr && map->getNbDim() == static_cast<SubMap*>(object)->getLevel();
}

// The item a complete access into a map selects under the current combination; false when the
// access does not reach an item (fewer indexes than the map has dimensions) or a key has no value.
template <class SubMap>
bool selectedItem(KivAdvModelEvaluatorI* evaluator, KivExtractableI* object, KivQelObject& item) {
  auto* subMap = static_cast<SubMap*>(object);
  KivMapI* map = subMap->getMap();
  if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::getNbDim");
  if (evaluator == nullptr || map->getNbDim() != subMap->getLevel()) return false;
  return readWhenBound([&] { item = subMap->getSubMap(evaluator); });
}

// The value a complete access into a map of values selects under the current combination, read
// through the evaluator's node of the access (which keeps the slices it selected); false as for
// selectedItem.
template <class SubMap>
bool selectedValue(KivAdvModelEvaluatorI* evaluator, KivExtractableI* object, KivNum& value) {
  KivMapI* map = static_cast<SubMap*>(object)->getMap();
  if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::getNbDim");
  if (evaluator == nullptr || map->getNbDim() != static_cast<SubMap*>(object)->getLevel()) return false;
  return readWhenBound([&] { value = evaluator->getNumValueOf(object); });
}

// The evaluator's node through which selectedValue reads a complete access into a map of values
// again (getNodeNumValue), or null: selectedValue declines the access, or the evaluator cannot read
// the node directly.
template <class SubMap>
KivEvalNumExprI* selectedValueNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* object) {
  if (evaluator == nullptr || !reachesItem<SubMap>(object)) return nullptr;
  return evaluator->getNumNode(object);
}

template <class SubMap>
bool selectedItem(KivSorvoI* solver, KivExtractableI* object, KivQelObject& item) {
  return selectedItem<SubMap>(evaluatorOf(solver), object, item);
}

// The expression a complete access into a map of expressions selects, read through the evaluator's
// node of the access (made at the first read: the parser's substitution then reads the next
// combinations through it, as it reads a sum's terms); null where selectedExpression declines, and
// where the access has no node.
template <class SubMap>
KivNumExprI* selectedExpressionByNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* object) {
  if (evaluator == nullptr || !reachesItem<SubMap>(object)) return nullptr;
  KivExtractableI* item = nullptr;
  if (!readWhenBound([&] { item = evaluator->getSelectedExpression(object); })) return nullptr;
  return static_cast<KivNumExprI*>(item);
}

// The expression an expression sub-map selects, or null.
template <class SubMap>
KivNumExprI* selectedExpression(KivSorvoI* solver, KivExtractableI* object) {
  KivQelObject item;
  if (!selectedItem<SubMap>(solver, object, item) || !item.isExtractable()) return nullptr;
  return static_cast<KivNumExprI*>(item.getExtractable());
}

// The item a collected array of variables or expressions selects at its index under the current
// combination (the model evaluator's selected expression); null for an array of data, or when the
// index has no value yet.
inline KivNumExprI* selectedCollectedItem(KivSorvoI* solver, KivExtractableI* object) {
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(solver);
  if (evaluator == nullptr) return nullptr;
  KivExtractableI* item = nullptr;
  if (!readWhenBound([&] { item = evaluator->getSelectedExpression(object); })) return nullptr;
  return item != nullptr && item != object ? static_cast<KivNumExprI*>(item) : nullptr;
}

// The expression a decision expression stands for.
template <class DExpr>
KivNumExprI* dexprOf(KivExtractableI* object) {
  return static_cast<DExpr*>(object)->getExpr();
}

// The branch a conditional expression selects under the current combination; null when its
// condition has no value yet or depends on a decision variable.
template <class Conditional>
KivNumExprI* selectedBranch(KivSorvoI* solver, KivExtractableI* object) {
  auto* conditional = static_cast<Conditional*>(object);
  KivNum condition = 0.0;
  if (!dataValue(solver, conditional->getCondition(), condition)) return nullptr;
  return condition != 0.0 ? conditional->getThen() : conditional->getElse();
}

// The column of a new variable equal to a minimum or maximum over generators, as they are walked
// now; null for another expression (column_extensions.cpp).
int* walkedMinMaxColumn(KivLPExtractorManager* manager, KivSorvoI* solver, KivNumExprI* expression);

}  // namespace KivLanguageExtractorSupport
