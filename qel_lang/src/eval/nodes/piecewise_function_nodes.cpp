/*
 * Turns the current values of evaluator nodes into modelling functions, piecewise-linear or step.
 * KivQelEvaluatePiecewiseFunction hands a data function straight back and sends any other
 * expression to its node's takeSubstitution. Nodes that build a function read their operands
 * first, then replace the one kept in built_; takeSubstitution empties built_ so that the caller
 * becomes the owner. Conditional and array element nodes hold no function themselves and pass the
 * call on to the branch or element selected. Operands must be bound when a function is asked for,
 * otherwise the call ends in an exception.
 */
#include "piecewise_function_nodes.h"

#include "../eval_nodes.h"

#include <cmath>
#include <ostream>
#include <utility>
#include <vector>

#include "kiv/adv_model_evaluator.h"
#include "kiv/array_handles.h"
#include "kiv/comprehension.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/map.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scope_guard.h"
#include "kivqel/eval/model_evaluator.h"
#include "kivqel/eval/normalizer.h"
#include "kivqel/eval/piecewise_function_value.h"
#include "node_operands.h"

// The second name is the parent in the evaluator's own type tree. For the sub-map expression it is
// the function node class, not the KivEvalSubMapNode template that stands between the two in C++.
KIV_RTTI_DEFINE(KivEvalAdvPiecewiseFunctionExprI, KivEvalExprI)
KIV_RTTI_DEFINE(KivEvalAdvPiecewiseFunctionI, KivEvalAdvPiecewiseFunctionExprI)
KIV_RTTI_DEFINE(KivEvalAdvPiecewiseExprFunctionI, KivEvalAdvPiecewiseFunctionI)
KIV_RTTI_DEFINE(KivEvalAggregateSegmentedFunctionI, KivEvalAdvPiecewiseFunctionExprI)
KIV_RTTI_DEFINE(KivEvalAggregatePiecewiseFunctionI, KivEvalAggregateSegmentedFunctionI)
KIV_RTTI_DEFINE(KivEvalAggregateStepFunctionI, KivEvalAggregateSegmentedFunctionI)
KIV_RTTI_DEFINE(KivEvalConditionalPiecewiseFunctionExprI, KivEvalAdvPiecewiseFunctionExprI)
KIV_RTTI_DEFINE(KivEvalAdvPiecewiseFunctionSubMapExprI, KivEvalAdvPiecewiseFunctionExprI)
KIV_RTTI_DEFINE(KivEvalAdvPiecewiseFunctionSubMapRootI, KivEvalAdvPiecewiseFunctionSubMapExprI)
KIV_RTTI_DEFINE(KivEvalAdvPiecewiseFunctionSubMapSubI, KivEvalAdvPiecewiseFunctionSubMapExprI)

namespace {

// The value of a bound node; KivModelEvaluator::Unbound naming its expression otherwise.
KivNum boundValue(KivEvalNumExprI* node) {
  // The node must not be null, as it is dereferenced at once. A bound node has a single value, so
  // its minimum is that value.
  if (!node->isBound()) throw KivModelEvaluator::Unbound(node->getSource());
  return node->getMin();
}

// A number array of the environment holding the values, deleted with the guard.
class NumbersOnEnv {
public:
  // The array starts empty and grows value by value, so the vector's order is kept.
  NumbersOnEnv(KivEnvI* env, const std::vector<KivNum>& values) : array_(KivEnv(env), 0) {
    for (KivNum v : values) array_.add(v);
  }
  // Ending the array here releases it on each way out of makeLinear and makeSteps, also when
  // building the function throws.
  ~NumbersOnEnv() { array_.end(); }
  // A copy would refer to the same array, and the two destructors would end it twice.
  NumbersOnEnv(const NumbersOnEnv&) = delete;
  NumbersOnEnv& operator=(const NumbersOnEnv&) = delete;
  const KivNumArray& get() const { return array_; }

private:
  KivNumArray array_;
};

// A null source gives a null name and is not dereferenced.
const char* sourceName(KivExtractableI* source) { return source != nullptr ? source->getName() : nullptr; }

// A new piecewise-linear function (points, slopes, through the origin) named after the source.
KivAdvPiecewiseFunctionI* makeLinear(KivEnvI* env, KivExtractableI* source, const std::vector<KivNum>& points,
                                     const std::vector<KivNum>& slopes, KivNum x0, KivNum y0) {
  // Both guards live until the function has been constructed and end their arrays on return, after
  // the return value is ready.
  const NumbersOnEnv p(env, points);
  const NumbersOnEnv s(env, slopes);
  return new (env) KivAdvPiecewiseFunctionI(env, p.get(), s.get(), x0, y0, sourceName(source));
}

// A new step function (x values, values) named after the source.
KivAdvPiecewiseFunctionI* makeSteps(KivEnvI* env, KivExtractableI* source, const std::vector<KivNum>& x,
                                    const std::vector<KivNum>& values) {
  // The constructor taking two arrays and no origin is the one for step functions.
  const NumbersOnEnv p(env, x);
  const NumbersOnEnv v(env, values);
  return new (env) KivAdvPiecewiseFunctionI(env, p.get(), v.get(), sourceName(source));
}

}  // namespace

// Default for nodes that keep no function of their own: made is false, so the caller must not
// delete the result. A node that builds its function has to override this, or its caller would be
// told it owns nothing while the node may delete the function later.
KivAdvPiecewiseFunctionI* KivEvalAdvPiecewiseFunctionExprI::takeSubstitution(bool& made) {
  made = false;
  return getSubstitutionAsQelPiecewiseFunction();
}

// The held function is deleted before the new one is stored, so the argument must not be the
// function already held. Null is allowed on both sides: deleting null does nothing, and
// reset(nullptr) leaves the holder empty.
KivAdvPiecewiseFunctionI* KivEvalBuiltFunction::reset(KivAdvPiecewiseFunctionI* function) {
  delete function_;
  function_ = function;
  return function;
}

// ---- functions given by data ----------------------------------------------------------------------

KivAdvPiecewiseFunctionI* KivEvalAdvPiecewiseFunctionI::getSubstitutionAsQelPiecewiseFunction() {
  // The cast is unchecked, so source_ must really be a KivAdvPiecewiseFunctionI. Nothing is built,
  // which is why the inherited takeSubstitution, reporting made as false, fits this class.
  return static_cast<KivAdvPiecewiseFunctionI*>(source_);
}

void KivEvalAdvPiecewiseFunctionI::accept(KivEvalExprVisitor* visitor) { visitor->visit(this); }

// ---- functions of expressions ---------------------------------------------------------------------

KivEvalAdvPiecewiseExprFunctionI::KivEvalAdvPiecewiseExprFunctionI(KivAdvModelEvaluatorI* evaluator,
                                                                   KivExtractableI* source,
                                                                   std::vector<KivEvalNumExprI*> points,
                                                                   std::vector<KivEvalNumExprI*> slopes,
                                                                   KivEvalNumExprI* originX, KivEvalNumExprI* originY)
    : KivEvalAdvPiecewiseFunctionI(evaluator, source),
      points_(std::move(points)),
      slopes_(std::move(slopes)),
      originX_(originX),
      originY_(originY) {
  // The operands are taken from the fields, since the vectors passed in have been moved from by
  // now.
  KivEvalRegisterWith(this, operands());
}

// Fixes one order for registering, normalising and visiting: points, slopes, origin x, origin y.
// The two origin entries may be null, so whoever walks the list must expect null.
std::vector<KivEvalExprI*> KivEvalAdvPiecewiseExprFunctionI::operands() const {
  std::vector<KivEvalExprI*> all(points_.begin(), points_.end());
  all.insert(all.end(), slopes_.begin(), slopes_.end());
  all.push_back(originX_);
  all.push_back(originY_);
  return all;
}

KivAdvPiecewiseFunctionI* KivEvalAdvPiecewiseExprFunctionI::getSubstitutionAsQelPiecewiseFunction() {
  std::vector<KivNum> points;
  std::vector<KivNum> slopes;
  // All operands are read before the held function is touched, so an unbound one throws and leaves
  // the former function in place.
  for (KivEvalNumExprI* node : points_) points.push_back(boundValue(node));
  for (KivEvalNumExprI* node : slopes_) slopes.push_back(boundValue(node));
  KivNum x0 = HUGE_VAL;
  KivNum y0 = HUGE_VAL;
  if (originX_ != nullptr) x0 = boundValue(originX_);
  if (originY_ != nullptr) y0 = boundValue(originY_);
  // The former function is deleted before the new one is built, so the two never exist side by
  // side; if building throws, built_ is left empty.
  built_.reset(nullptr);
  KivEnvI* env = evaluator_->getEnv();
  return built_.reset(originX_ != nullptr ? makeLinear(env, source_, points, slopes, x0, y0)
                                          : makeSteps(env, source_, points, slopes));
}

// Builds afresh, even when built_ already holds a function, then empties built_ so that neither
// the next computation nor the destructor deletes what the caller now owns.
KivAdvPiecewiseFunctionI* KivEvalAdvPiecewiseExprFunctionI::takeSubstitution(bool& made) {
  KivAdvPiecewiseFunctionI* function = getSubstitutionAsQelPiecewiseFunction();
  built_.forget();
  made = true;
  return function;
}

bool KivEvalAdvPiecewiseExprFunctionI::isDecisionExpr(bool flag) {
  // A false flag settles the answer without looking at the operands. Otherwise each non-null
  // operand must be bound, which is what reading the values for a build requires. The cast below
  // is valid because operands() gathers number nodes only.
  if (!flag) return false;
  for (KivEvalExprI* operand : operands())
    if (operand != nullptr && !static_cast<KivEvalNumExprI*>(operand)->isBound()) return false;
  return true;
}

void KivEvalAdvPiecewiseExprFunctionI::normalize(KivEvalNormalizer* normalizer) {
  KivEvalNormalizeOver(normalizer, operands());
}

void KivEvalAdvPiecewiseExprFunctionI::accept(KivEvalExprVisitor* visitor) {
  KivEvalAcceptOver(this, visitor, operands());
}

// ---- functions over generators --------------------------------------------------------------------

KivEvalAggregateSegmentedFunctionI::KivEvalAggregateSegmentedFunctionI(KivAdvModelEvaluatorI* evaluator,
                                                                       KivExtractableI* source,
                                                                       KivEvalComprehensionI* generators,
                                                                       KivEvalNumExprI* first, KivEvalNumExprI* second)
    : KivEvalAdvPiecewiseFunctionExprI(evaluator, source), generators_(generators), first_(first), second_(second) {
  // Only the bodies are registered here, and both must be non-null. ownOperands is pure virtual at
  // this level and cannot be called from this constructor, so each derived constructor registers
  // its own operands.
  first_->addDependent(this);
  second_->addDependent(this);
}

// Walks the combinations of the generators and reads both bodies anew at each, since their values
// may depend on the generators' indexes. The two lists stay equally long and are both empty when
// there is no combination. An unbound body ends the walk with an exception.
KivEvalAggregateSegmentedFunctionI::Points KivEvalAggregateSegmentedFunctionI::readPoints() {
  Points points;
  KivAdvModelEvaluator::Iterator it(evaluator_, static_cast<KivComprehensionI*>(generators_->getSource()));
  for (; it.ok(); ++it) {
    points.first.push_back(boundValue(first_));
    points.second.push_back(boundValue(second_));
  }
  return points;
}

// Null and unbound are treated alike here, whereas boundValue needs a node. The exception type
// also tells the cases apart: KivWrongUsage for an operand outside the generators, Unbound for a
// body.
KivNum KivEvalAggregateSegmentedFunctionI::ownValue(KivEvalNumExprI* node) {
  if (node == nullptr || !node->isBound()) throw KivWrongUsage("KivEvalAggregateSlopesPwlI::makeSegmentedFunction");
  return node->getMin();
}

// Serves both derived classes: the virtual call builds the linear or the step function, and either
// way the result sits in built_ until it is forgotten here.
KivAdvPiecewiseFunctionI* KivEvalAggregateSegmentedFunctionI::takeSubstitution(bool& made) {
  KivAdvPiecewiseFunctionI* function = getSubstitutionAsQelPiecewiseFunction();
  built_.forget();
  made = true;
  return function;
}

void KivEvalAggregateSegmentedFunctionI::normalize(KivEvalNormalizer* normalizer) {
  // The flags found on entry are saved because this may run inside another normalisation with
  // settings of its own. The guard puts them back on a throw too.
  const bool tolerant = normalizer->toleratesFreeIndexes();
  const bool allElements = normalizer->normalizesAllElements();
  normalizer->setToleratesFreeIndexes(true);
  normalizer->setNormalizesAllElements(true);
  KivAtScopeExit flags([normalizer, tolerant, allElements] {
    normalizer->setToleratesFreeIndexes(tolerant);
    normalizer->setNormalizesAllElements(allElements);
  });
  // The bodies are written over the generators' indexes.
  const KivEvalNormalizer::Marks marks = normalizer->pushGenerators(generators_);
  // Declared after the flags guard, so it runs first on the way out: the generators leave the
  // scope, then the flags are restored.
  KivAtScopeExit restore([normalizer, marks] { normalizer->restoreMarks(marks); });
  normalizeBody(normalizer);
}

void KivEvalAggregateSegmentedFunctionI::normalizeBody(KivEvalNormalizer* normalizer) {
  first_->normalize(normalizer);
  second_->normalize(normalizer);
  KivEvalNormalizeOver(normalizer, ownOperands());
}

void KivEvalAggregateSegmentedFunctionI::accept(KivEvalExprVisitor* visitor) {
  std::vector<KivEvalExprI*> operands{first_, second_};
  for (KivEvalExprI* own : ownOperands()) operands.push_back(own);
  KivEvalAcceptOver(this, visitor, operands);
}

namespace {

// The pieces of an aggregate as the display writes them: "v -> x" per combination.
void displayPieces(std::ostream& os, const KivEvalAggregateSegmentedFunctionI::Points& points) {
  // The second body is written before the first: breakpoints 10 and 20 with slopes 1 and 2 give "1
  // -> 10 2 -> 20".
  for (std::size_t i = 0; i < points.first.size(); ++i) {
    if (i > 0) os << ' ';
    os << points.second[i] << " -> " << points.first[i];
  }
}

}  // namespace

KivEvalAggregatePiecewiseFunctionI::KivEvalAggregatePiecewiseFunctionI(
    KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalComprehensionI* generators,
    KivEvalNumExprI* point, KivEvalNumExprI* slope, KivEvalNumExprI* lastSlope, KivEvalNumExprI* originX,
    KivEvalNumExprI* originY)
    : KivEvalAggregateSegmentedFunctionI(evaluator, source, generators, point, slope),
      lastSlope_(lastSlope),
      originX_(originX),
      originY_(originY) {
  KivEvalRegisterWith(this, ownOperands());
}

KivAdvPiecewiseFunctionI* KivEvalAggregatePiecewiseFunctionI::getSubstitutionAsQelPiecewiseFunction() {
  Points points = readPoints();
  // n breakpoints make n + 1 segments, so the last slope completes the list: breakpoints 10 and 20
  // with slopes 1 and 2 and last slope 0 give slopes 1, 2, 0. With no combination, the last slope
  // is the only one.
  points.second.push_back(ownValue(lastSlope_));
  const KivNum x0 = ownValue(originX_);
  const KivNum y0 = ownValue(originY_);
  built_.reset(nullptr);
  return built_.reset(makeLinear(evaluator_->getEnv(), source_, points.first, points.second, x0, y0));
}

void KivEvalAggregatePiecewiseFunctionI::display(std::ostream& os) const {
  // readPoints is not a const method, hence the cast. The values are read anew from the operands,
  // so built_ is neither used nor changed.
  auto* self = const_cast<KivEvalAggregatePiecewiseFunctionI*>(this);
  os << "pwlFunction { ";
  displayPieces(os, self->readPoints());
  os << "; " << ownValue(lastSlope_) << " }(" << ownValue(originX_) << "," << ownValue(originY_) << ");\n";
}

KivEvalAggregateStepFunctionI::KivEvalAggregateStepFunctionI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                             KivEvalComprehensionI* generators, KivEvalNumExprI* x,
                                                             KivEvalNumExprI* value, KivEvalNumExprI* lastValue)
    : KivEvalAggregateSegmentedFunctionI(evaluator, source, generators, x, value), lastValue_(lastValue) {
  KivEvalRegisterWith(this, ownOperands());
}

KivAdvPiecewiseFunctionI* KivEvalAggregateStepFunctionI::getSubstitutionAsQelPiecewiseFunction() {
  Points points = readPoints();
  // The list of values ends up one longer than the x values: x 3 and 7 with values 0 and 5 and
  // last value 2 give 0 before 3, 5 between 3 and 7, and 2 after 7.
  points.second.push_back(ownValue(lastValue_));
  built_.reset(nullptr);
  return built_.reset(makeSteps(evaluator_->getEnv(), source_, points.first, points.second));
}

void KivEvalAggregateStepFunctionI::display(std::ostream& os) const {
  // Unlike the piecewise-linear form, the text has no origin and no line end.
  auto* self = const_cast<KivEvalAggregateStepFunctionI*>(this);
  os << "stepFunction { ";
  displayPieces(os, self->readPoints());
  os << "; " << ownValue(lastValue_) << " };";
}

// ---- conditional functions ------------------------------------------------------------------------

KivEvalConditionalPiecewiseFunctionExprI::KivEvalConditionalPiecewiseFunctionExprI(
    KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* condition,
    KivEvalAdvPiecewiseFunctionExprI* thenNode, KivEvalAdvPiecewiseFunctionExprI* elseNode)
    : KivEvalAdvPiecewiseFunctionExprI(evaluator, source), condition_(condition), then_(thenNode), else_(elseNode) {
  KivEvalRegisterWith(this, std::vector<KivEvalExprI*>{condition_, then_, else_});
}

// The condition is read on each call, so the branch can change between evaluations. Callers must
// test for null before using the result.
KivEvalAdvPiecewiseFunctionExprI* KivEvalConditionalPiecewiseFunctionExprI::chosen() {
  if (!condition_->isBound()) return nullptr;
  return condition_->getIntMin() == 1 ? then_ : else_;
}

KivAdvPiecewiseFunctionI* KivEvalConditionalPiecewiseFunctionExprI::getSubstitutionAsQelPiecewiseFunction() {
  KivEvalAdvPiecewiseFunctionExprI* branch = chosen();
  if (branch == nullptr)
    throw KivWrongUsage("KivEvalConditionalPiecewiseFunctionExprI::getSubstitutionAsQelPiecewiseFunction");
  // The result belongs to the branch's node and is valid until that node computes again.
  return branch->getSubstitutionAsQelPiecewiseFunction();
}

KivAdvPiecewiseFunctionI* KivEvalConditionalPiecewiseFunctionExprI::takeSubstitution(bool& made) {
  KivEvalAdvPiecewiseFunctionExprI* branch = chosen();
  if (branch == nullptr)
    throw KivWrongUsage("KivEvalConditionalPiecewiseFunctionExprI::getSubstitutionAsQelPiecewiseFunction");
  // This has to go through the branch's own takeSubstitution: the inherited version would report
  // made as false and leave a built function with the branch.
  return branch->takeSubstitution(made);
}

bool KivEvalConditionalPiecewiseFunctionExprI::isDecisionExpr(bool flag) {
  KivEvalAdvPiecewiseFunctionExprI* branch = chosen();
  // An undecided condition gives false, so asking here first avoids the exception of the two
  // methods above.
  return branch != nullptr && branch->isDecisionExpr(flag);
}

void KivEvalConditionalPiecewiseFunctionExprI::normalize(KivEvalNormalizer* normalizer) {
  // Both branches are normalised whatever the condition's present value, as a later evaluation may
  // choose the other one.
  KivEvalNormalizeOver(normalizer, std::vector<KivEvalExprI*>{condition_, then_, else_});
}

void KivEvalConditionalPiecewiseFunctionExprI::accept(KivEvalExprVisitor* visitor) {
  KivEvalAcceptOver(this, visitor, std::vector<KivEvalExprI*>{condition_, then_, else_});
}

// ---- elements of arrays of functions --------------------------------------------------------------

KivEvalAdvPiecewiseFunctionExprI* KivEvalAdvPiecewiseFunctionSubMapExprI::elementNode() {
  // Short of the last dimension the indexes select a sub-array and not a function, so this counts
  // as unbound just like a missing index value.
  if (!isLastDimension() || !indicesBound()) throw KivModelEvaluator::Unbound(source_);
  auto* element = static_cast<KivExtractableI*>(getSubMap().getPointer());
  if (element == nullptr) throw KivModelEvaluator::Unbound(source_);
  // The dynamic_cast turns a node of another kind into null, so a missing node and a wrong one end
  // in the same exception.
  auto* node = dynamic_cast<KivEvalAdvPiecewiseFunctionExprI*>(evaluator_->getOrExtractEvalExpr(element));
  if (node == nullptr) throw KivAlgorithm::NotExtractedException(evaluator_, element);
  return node;
}

void KivEvalAdvPiecewiseFunctionSubMapExprI::normalizeBody(KivEvalNormalizer*) {
  throw KivWrongUsage("KivEvalAdvPiecewiseFunctionSubMapExprI::computeRange() should not be invoked");
}

void KivEvalAdvPiecewiseFunctionSubMapRootI::normalize(KivEvalNormalizer* normalizer) {
  // The index is handled in any case. The walk over the array follows only when all elements are
  // asked for, a flag that KivEvalAggregateSegmentedFunctionI::normalize sets for its bodies.
  KivEvalAdvPiecewiseFunctionSubMapExprI::normalize(normalizer);
  if (!normalizer->normalizesAllElements() || map_ == nullptr) return;
  // The maps still to walk, each with its next position: the functions of the array in its order,
  // dimension by dimension.
  auto* evaluator = static_cast<KivModelEvaluatorI*>(evaluator_);
  // A stack replaces recursion. For a 2 by 2 array the outer map goes in at position 0, its first
  // row is walked on top of it and popped, then the outer map goes on at position 1: (0,0), (0,1),
  // (1,0), (1,1).
  std::vector<std::pair<KivMapI*, KivInt>> open{{map_, 0}};
  while (!open.empty()) {
    KivMapI* map = open.back().first;
    // The stored position advances before anything is pushed, because emplace_back can move the
    // entries, and the map must resume after this item.
    const KivInt position = open.back().second++;
    if (position >= map->getSize()) {
      open.pop_back();
      continue;
    }
    void* item = map->getAtAbsoluteIndex(position).getPointer();
    if (item == nullptr) continue;
    // While more than one dimension is left an item is itself a map; in the last dimension it is a
    // function. The untyped pointer makes this test decide which cast is valid.
    if (map->getNbDim() > 1) {
      open.emplace_back(static_cast<KivMapI*>(item), 0);
      continue;
    }
    auto* element = static_cast<KivExtractableI*>(item);
    // Extraction comes first, as the lookup below skips an element that has no node.
    evaluator->extractOne(element);
    if (KivEvalExprI* node = evaluator_->getEvalExpr(element)) node->normalize(normalizer);
  }
}

KivAdvPiecewiseFunctionI* KivEvalAdvPiecewiseFunctionSubMapExprI::getSubstitutionAsQelPiecewiseFunction() {
  return elementNode()->getSubstitutionAsQelPiecewiseFunction();
}

KivAdvPiecewiseFunctionI* KivEvalAdvPiecewiseFunctionSubMapExprI::takeSubstitution(bool& made) {
  // Ownership and the made flag come straight from the element's node; this node keeps nothing.
  return elementNode()->takeSubstitution(made);
}

// ---- the value of a function expression -----------------------------------------------------------

KivAdvPiecewiseFunctionI* KivQelEvaluatePiecewiseFunction(KivAdvModelEvaluatorI* evaluator,
                                                          KivAdvPiecewiseFunctionExprI* expression, bool& made) {
  // Set first, so that the early return for a data function and the exceptions below leave it
  // false.
  made = false;
  if (expression == nullptr) throw KivWrongUsage("Using empty KivAdvPiecewiseFunctionExprI pointer.");
  if (auto* function = dynamic_cast<KivAdvPiecewiseFunctionI*>(expression)) return function;
  auto* node = dynamic_cast<KivEvalAdvPiecewiseFunctionExprI*>(evaluator->getOrExtractEvalExpr(expression));
  if (node == nullptr) throw KivAlgorithm::NotExtractedException(evaluator, expression);
  // When made comes back true, the caller has to delete the function.
  return node->takeSubstitution(made);
}
