/*
 * Evaluates global constraints, a count and a standard deviation by copying operands into plain
 * integer vectors and testing those. Each node owns a KivEvalCollectedMapOperands that makes the
 * node a dependent of its scalar operands, its tuple set and, while reading, the map items that
 * are variables. A constraint node hands its source and operands to the check function given at
 * construction; computeRange turns the verdict into a 0/1 range and post turns a False into an
 * abort. A read that meets something unbound returns false or null, and the caller then leaves the
 * matter undecided.
 */
#include "global_constraint_nodes.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "kiv/collected_map_constraints.h"
#include "kiv/collected_map_iterators.h"
#include "kiv/exception.h"
#include "kiv/scope_guard.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"

KIV_RTTI_DEFINE(KivEvalCollectedMapCtI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalCountCollectedMapI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalStandardDeviationCollectedMapI, KivEvalFloatExprI)

// ---- operands ---------------------------------------------------------------------------------------

KivEvalCollectedMapOperands::KivEvalCollectedMapOperands(KivEvalExprI* owner, std::vector<KivEvalIntExprI*> scalars,
                                                         KivEvalExprI* tupleSet)
    : owner_(owner), scalars_(std::move(scalars)), tupleSet_(tupleSet) {
  // Null slots are kept, so an index still names the same operand when an optional one is absent.
  // The loop goes over the member because the parameter has been moved from.
  for (KivEvalIntExprI* scalar : scalars_)
    if (scalar != nullptr) scalar->addDependent(owner_);
  if (tupleSet_ != nullptr) tupleSet_->addDependent(owner_);
}

// The downcast is unchecked: the node constructors accept a KivAdvModelEvaluatorI, but reading a
// map needs the evaluator to be a KivQelModelEvaluatorI.
KivQelModelEvaluatorI* KivEvalCollectedMapOperands::getEvaluator() const {
  return static_cast<KivQelModelEvaluatorI*>(owner_->getEvaluator());
}

// Walks the map once and stops at the first unbound item, so later items are neither extracted nor
// registered until a later call gets past it. On false, values may hold the items read so far and
// must not be used.
template <class Value>
bool KivEvalCollectedMapOperands::read(KivNumCollectedMapI* map, std::vector<Value>& values) const {
  if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: Using empty KivNumCollectedMap handle");
  KivQelModelEvaluatorI* evaluator = getEvaluator();
  values.clear();
  const KivNumCollectedMap::Type kind = map->getType();
  KivNumCollectedMap::Iterator items(map, evaluator);
  // Closes the iterator on each way out, including the early return and the throws inside the
  // loop.
  KivAtScopeExit close([&items] { items.end(); });
  for (KivNumCollectedMapIteratorI* it = items.getImpl(); it->ok(); it->next()) {
    if (kind == KivNumCollectedMap::IntValues) {
      values.push_back(static_cast<Value>(it->getIntValue()));
      continue;
    }
    if (kind == KivNumCollectedMap::NumValues) {
      values.push_back(static_cast<Value>(it->getNumValue()));
      continue;
    }
    KivExtractableI* item = kind == KivNumCollectedMap::IntVars ? items.getIntVar() : items.getNumVar();
    evaluator->extractOne(item);
    KivEvalNumExprI* node = KivEvalAsNum(evaluator->getEvalExpr(item));
    if (node == nullptr) throw KivWrongUsage("ASSERT FAILED: collected map item is not numeric");
    // Registered before the bound test, since an unbound item that ends the read is one whose
    // change matters to the owner. The hasDependent test keeps repeated computations from adding
    // the owner again.
    if (!node->hasDependent(owner_)) node->addDependent(owner_);
    if (!node->isBound()) return false;
    values.push_back(static_cast<Value>(node->getMin()));
  }
  // Reached only when no item was unbound, so the size checked is the full item count.
  map->checkRange(evaluator, static_cast<KivInt>(values.size()));
  return true;
}

bool KivEvalCollectedMapOperands::readInts(KivNumCollectedMapI* map, std::vector<KivInt>& values) const {
  return read(map, values);
}

bool KivEvalCollectedMapOperands::readNums(KivNumCollectedMapI* map, std::vector<KivNum>& values) const {
  return read(map, values);
}

// Returns false for a null slot as well as for an unbound one, so a caller with an optional
// operand asks hasScalar first. An index past the end makes at() throw std::out_of_range.
bool KivEvalCollectedMapOperands::readScalar(std::size_t i, KivInt& value) const {
  KivEvalIntExprI* scalar = scalars_.at(i);
  if (scalar == nullptr || !scalar->isBound()) return false;
  value = scalar->getIntMin();
  return true;
}

KivInt KivEvalCollectedMapOperands::firstKey(KivNumCollectedMapI* map) const {
  return map->getFirstIndex(getEvaluator());
}

KivTupleSetI* KivEvalCollectedMapOperands::readTupleSet() const {
  if (tupleSet_ == nullptr || !tupleSet_->isCollectionBound()) return nullptr;
  return tupleSet_->getSubstitutionAsTupleSet();
}

// ---- the constraint node --------------------------------------------------------------------------

KivEvalCollectedMapCtI::KivEvalCollectedMapCtI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                               KivEvalCollectedMapCheck check, std::vector<KivEvalIntExprI*> scalars,
                                               KivEvalExprI* tupleSet)
    : KivEvalConstraintI(evaluator, source), check_(check), operands_(this, std::move(scalars), tupleSet) {}

void KivEvalCollectedMapCtI::computeRange() {
  // The reset matters on recomputation: without it an earlier True would leave min_ at 1. Unknown
  // then keeps [0, 1].
  min_ = 0;
  max_ = 1;
  const KivEvalVerdict verdict = check_(source_, operands_, false);
  if (verdict == KivEvalVerdict::True) min_ = 1;
  if (verdict == KivEvalVerdict::False) max_ = 0;
}

// Passes posted as true, which changes what the lex and strong checks answer. Only False acts, and
// the stored range is not touched.
void KivEvalCollectedMapCtI::post() {
  if (check_(source_, operands_, true) == KivEvalVerdict::False) evaluator_->abortEvaluation();
}

// Map items are not visited: the node reaches them through its source at each read and keeps no
// child for them.
void KivEvalCollectedMapCtI::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  for (KivEvalIntExprI* scalar : operands_.getScalars())
    if (scalar != nullptr) visitor->visitChild(this, scalar);
  if (KivEvalExprI* tuples = operands_.getTupleSetNode()) visitor->visitChild(this, tuples);
}

void KivEvalCollectedMapCtI::normalize(KivEvalNormalizer* normalizer) {
  for (KivEvalIntExprI* scalar : operands_.getScalars())
    if (scalar != nullptr) scalar->normalize(normalizer);
  if (KivEvalExprI* tuples = operands_.getTupleSetNode()) tuples->normalize(normalizer);
}

// ---- the checks ------------------------------------------------------------------------------------

namespace {

KivEvalVerdict verdictOf(bool holds) { return holds ? KivEvalVerdict::True : KivEvalVerdict::False; }

// Every pair of items at least `distance` apart (1: all different): sorted, neighbours suffice.
KivEvalVerdict pairsApart(std::vector<KivInt> v, KivInt distance) {
  if (distance <= 0) return KivEvalVerdict::True;
  std::sort(v.begin(), v.end());
  // Writing i + 1 < size keeps an empty vector from wrapping the unsigned size. With distance 3,
  // {7, 2, 5} sorts to 2, 5, 7; the gap of 2 at the end gives False.
  for (std::size_t i = 0; i + 1 < v.size(); ++i)
    if (v[i + 1] - v[i] < distance) return KivEvalVerdict::False;
  return KivEvalVerdict::True;
}

// Every value of f, shifted, points at an item of g that points back.
bool pointsBack(const std::vector<KivInt>& f, const std::vector<KivInt>& g) {
  const KivInt m = static_cast<KivInt>(g.size());
  for (std::size_t i = 0; i < f.size(); ++i) {
    const KivInt b = f[i];
    // The range test must come before the indexing. For f = {1, 2, 0} and g = {2, 0, 1}, f[0] = 1
    // and g[1] = 0, and so on for each i, so the result is true.
    if (b < 0 || b >= m || g[static_cast<std::size_t>(b)] != static_cast<KivInt>(i)) return false;
  }
  return true;
}

}  // namespace

// The cast of source is unchecked here and in the other checks, so a node must be built with the
// check that matches its source's class. Distance 1 on integers means that no two are equal.
KivEvalVerdict KivEvalAllDiffCheck(KivExtractableI* source, const KivEvalCollectedMapOperands& operands, bool) {
  std::vector<KivInt> v;
  if (!operands.readInts(static_cast<KivAllDiffCollectedMapI*>(source)->getCollectedMap(), v))
    return KivEvalVerdict::Unknown;
  return pairsApart(v, 1);
}

// Without distance operand nothing is required.
KivEvalVerdict KivEvalAllMinDistanceCheck(KivExtractableI* source, const KivEvalCollectedMapOperands& operands, bool) {
  KivInt distance = 0;
  // An absent operand leaves distance at 0, which pairsApart accepts at once; a present but
  // unbound one leaves the constraint undecided.
  if (operands.hasScalar(0) && !operands.readScalar(0, distance)) return KivEvalVerdict::Unknown;
  std::vector<KivInt> v;
  if (!operands.readInts(static_cast<KivAllMinDistanceCollectedMapI*>(source)->getCollectedMap(), v))
    return KivEvalVerdict::Unknown;
  return pairsApart(v, distance);
}

KivEvalVerdict KivEvalStrongCheck(KivExtractableI*, const KivEvalCollectedMapOperands&, bool posted) {
  // An inference hint: always true, and nothing to enforce.
  return posted ? KivEvalVerdict::Unknown : KivEvalVerdict::True;
}

KivEvalVerdict KivEvalInverseCheck(KivExtractableI* source, const KivEvalCollectedMapOperands& operands, bool) {
  auto* inverse = static_cast<KivInverseCollectedMapI*>(source);
  std::vector<KivInt> f, g;
  // The || stops at the first map that is not fully bound, so the second map's items are not
  // extracted before the first one is complete.
  if (!operands.readInts(inverse->getCollectedMap1(), f) || !operands.readInts(inverse->getCollectedMap2(), g))
    return KivEvalVerdict::Unknown;
  const KivInt firstOfG = operands.firstKey(inverse->getCollectedMap2());
  const KivInt firstOfF = operands.firstKey(inverse->getCollectedMap1());
  // Values are keys of the other map, so subtracting that map's first key makes them vector
  // positions. If the second map starts at key 10, the value 11 in f becomes 1, the second item of
  // g.
  for (KivInt& value : f) value -= firstOfG;
  for (KivInt& value : g) value -= firstOfF;
  // Both directions are needed: f = {0} and g = {0, 5} pass the first test, but g's 5 points
  // outside f.
  return verdictOf(pointsBack(f, g) && pointsBack(g, f));
}

// x <= y in lexicographic order. Decided, maps of different sizes are an error; posted, the walk
// stops at the end of the shorter one and a y that ends first fails.
KivEvalVerdict KivEvalLexCheck(KivExtractableI* source, const KivEvalCollectedMapOperands& operands, bool posted) {
  auto* lex = static_cast<KivLexCollectedMapI*>(source);
  std::vector<KivInt> x, y;
  if (!operands.readInts(lex->getCollectedMap1(), x) || !operands.readInts(lex->getCollectedMap2(), y))
    return KivEvalVerdict::Unknown;
  if (!posted && x.size() != y.size())
    throw KivNumCollectedMapMismatchSizeException(lex->getCollectedMap1(), static_cast<KivInt>(x.size()),
                                                  lex->getCollectedMap2(), static_cast<KivInt>(y.size()), source);
  // The first differing pair decides. When posted, x = {1, 2} against y = {1, 2, 0} runs out of x
  // and holds, while the two swapped run out of y and fail.
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (i == y.size()) return KivEvalVerdict::False;
    if (x[i] != y[i]) return verdictOf(x[i] < y[i]);
  }
  return KivEvalVerdict::True;
}

// Bin i (counted from the load map's first key) holds the weights of the items placed in it, and
// its load is their sum; items placed outside the bins count nowhere.
KivEvalVerdict KivEvalPackCheck(KivExtractableI* source, const KivEvalCollectedMapOperands& operands, bool) {
  auto* pack = static_cast<KivPackCollectedMapI*>(source);
  std::vector<KivInt> load, where, weight;
  if (!operands.readInts(pack->getLoad(), load) || !operands.readInts(pack->getWhere(), where) ||
      !operands.readInts(pack->getWeight(), weight))
    return KivEvalVerdict::Unknown;
  KivInt usedWanted = 0;
  if (operands.hasScalar(0) && !operands.readScalar(0, usedWanted)) return KivEvalVerdict::Unknown;
  if (where.size() != weight.size()) throw KivWrongUsage("pack: wrong argument sizes");
  const KivInt first = operands.firstKey(pack->getLoad());
  std::vector<KivInt> sums(load.size(), 0);
  std::vector<bool> used(load.size(), false);
  // With first key 1, loads {5, 0}, where {1, 1} and weight {2, 3}, both items fall in bin 0: sums
  // become {5, 0}, the loads match, and one bin is used.
  for (std::size_t j = 0; j < where.size(); ++j) {
    const KivInt bin = where[j] - first;
    if (bin < 0 || bin >= static_cast<KivInt>(load.size())) continue;
    sums[static_cast<std::size_t>(bin)] += weight[j];
    // Kept apart from the sums because an item of weight 0 still makes its bin used.
    used[static_cast<std::size_t>(bin)] = true;
  }
  KivInt usedCount = 0;
  for (std::size_t i = 0; i < load.size(); ++i) {
    if (sums[i] != load[i]) return KivEvalVerdict::False;
    if (used[i]) ++usedCount;
  }
  return verdictOf(!operands.hasScalar(0) || usedCount == usedWanted);
}

// Allowed (compatible) or forbidden combinations of the variables' values among the tuples; only a
// flat schema of integer columns is decided.
KivEvalVerdict KivEvalTableCheck(KivExtractableI* source, const KivEvalCollectedMapOperands& operands, bool) {
  const std::size_t count = operands.getScalars().size();
  std::vector<KivInt> values(count);
  for (std::size_t k = 0; k < count; ++k)
    if (!operands.readScalar(k, values[k])) return KivEvalVerdict::Unknown;
  KivTupleSetI* tuples = operands.readTupleSet();
  if (tuples == nullptr) return KivEvalVerdict::Unknown;
  KivTupleSchemaI* schema = tuples->getSchema();
  const KivInt columns = schema->getColumnCount();
  // A nested tuple column makes the flat size differ from the column count. Such a schema, or one
  // whose width is not the number of variables, stays Unknown, so posting it never fails.
  if (columns != schema->getFlatSize() || columns != static_cast<KivInt>(count)) return KivEvalVerdict::Unknown;
  for (KivInt k = 0; k < columns; ++k)
    if (!schema->isIntColumn(k)) return KivEvalVerdict::Unknown;
  const bool allowed = static_cast<KivTableConstraintMapI*>(source)->getCompatible() != 0;
  const KivInt size = tuples->getSize();
  // Handled before makeTuple(0), as there is no tuple at position 0. With no tuples, an allowed
  // list admits nothing and a forbidden list excludes nothing.
  if (size == 0) return verdictOf(!allowed);
  // One tuple object is owned here and moved from position to position by setIndex, instead of
  // making one for each row.
  std::unique_ptr<KivTupleI> tuple(tuples->makeTuple(0));
  for (KivInt position = 0; position < size; ++position) {
    KivTuple(tuple.get()).setIndex(position);
    bool match = true;
    for (KivInt k = 0; k < columns && match; ++k) match = tuple->getIntValue(k) == values[static_cast<std::size_t>(k)];
    // The first match settles it: True for an allowed list, False for a forbidden one. Only a full
    // scan without a match gives the opposite.
    if (match) return verdictOf(allowed);
  }
  return verdictOf(!allowed);
}

// ---- the expressions --------------------------------------------------------------------------------

KivEvalCountCollectedMapI::KivEvalCountCollectedMapI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                     KivEvalIntExprI* value)
    : KivEvalIntExprI(evaluator, source), operands_(this, {value}) {}

// Returns without touching min_ and max_ when an item or the value is unbound. Otherwise {3, 1, 3}
// with value 3 gives the range [2, 2].
void KivEvalCountCollectedMapI::computeRange() {
  std::vector<KivInt> v;
  KivInt value = 0;
  if (!operands_.readInts(static_cast<KivCountCollectedMapI*>(source_)->getCollectedMap(), v) ||
      !operands_.readScalar(0, value))
    return;
  KivInt count = 0;
  for (KivInt item : v)
    if (item == value) ++count;
  min_ = max_ = count;
}

void KivEvalCountCollectedMapI::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  // The value operand is used without a null test here and in normalize, so the node must be built
  // with a non-null value.
  visitor->visitChild(this, operands_.getScalars()[0]);
}

void KivEvalCountCollectedMapI::normalize(KivEvalNormalizer* normalizer) {
  operands_.getScalars()[0]->normalize(normalizer);
}

KivEvalStandardDeviationCollectedMapI::KivEvalStandardDeviationCollectedMapI(KivAdvModelEvaluatorI* evaluator,
                                                                             KivExtractableI* source)
    : KivEvalFloatExprI(evaluator, source), operands_(this, {}) {}

void KivEvalStandardDeviationCollectedMapI::computeRange() {
  std::vector<KivInt> v;
  if (!operands_.readInts(static_cast<KivStandardDeviationCollectedMapI*>(source_)->getCollectedMap(), v)) return;
  // Without items the division by n below would have no meaning, so the deviation is defined as 0.
  if (v.empty()) {
    lb_ = ub_ = 0.0;
    return;
  }
  const KivNum n = static_cast<KivNum>(v.size());
  KivNum sum = 0.0;
  for (KivInt item : v) sum += static_cast<KivNum>(item);
  const KivNum mean = sum / n;
  KivNum squares = 0.0;
  // A second pass, since the mean must be known first. Items {1, 3} have mean 2 and squares 1 + 1
  // = 2; divided by n = 2 this gives a deviation of 1.
  for (KivInt item : v) squares += (static_cast<KivNum>(item) - mean) * (static_cast<KivNum>(item) - mean);
  lb_ = ub_ = std::pow(squares / n, 0.5);
}
