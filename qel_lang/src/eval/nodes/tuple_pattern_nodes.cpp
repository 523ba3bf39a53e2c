/*
 * Builds a tuple from the cells its component nodes hold or, the other way round, spreads a
 * tuple's cells over those components. Going up, computeValue gathers the cells of a bound pattern
 * and finds their row in the indexer, or adds them to a set kept per pattern schema when there is
 * no indexer. Going down, bindTo has matchCell bind or compare the components column by column,
 * and unbind releases those it bound. normalize can link the pattern to the index of a generator
 * that walks the same set, whose row then saves the lookup. The rows found last also serve to
 * guess the next one.
 */
#include "tuple_pattern_nodes.h"

#include <memory>

#include "../eval_nodes.h"
#include "collection_nodes.h"
#include "generator_nodes.h"
#include "kiv/any_fixed_array.h"
#include "kiv/array.h"
#include "kiv/data_column.h"
#include "kiv/end_collection_callback.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/generator.h"
#include "kiv/scope_guard.h"
#include "kiv/sorted_tuple_set.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_pattern.h"
#include "kiv/tuple_schema.h"
#include "kivqel/eval/model_evaluator.h"
#include "kivqel/eval/normalizer.h"
#include "tuple_pattern_sets.h"

KIV_RTTI_DEFINE(KivEvalTuplePatternI, KivEvalTupleIndexI)
KIV_RTTI_DEFINE(KivEvalTuplePatternConstI, KivEvalTuplePatternI)

namespace {

struct CellsDeleter {
  void operator()(KivTupleCellArrayI* cells) const { delete cells; }
};
using OwnedCells = std::unique_ptr<KivTupleCellArrayI, CellsDeleter>;

// The array starts empty, as gatherCells appends to whatever it is given.
OwnedCells newCells(KivEnvI* env) {
  return OwnedCells(new (env->getAllocator()) KivTupleCellArrayI(env->getAllocator(), 0));
}

KivTupleI* tuplePatternTupleOf(void* value) { return static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(value)); }

// A generator index (a pattern is none).
bool isIndex(KivEvalExprI* node) { return node->isIndexNode(); }

// Value kind 0 is a pattern and 1 another tuple-valued node, as their constructors set it; object
// nodes of other kinds give one plain cell.
bool isSubPattern(KivEvalExprI* node) { return node->isAny() && node->getValueKind() == 0; }
bool isTupleValued(KivEvalExprI* node) { return node->isAny() && node->getValueKind() == 1; }

}  // namespace

// The arrays come from the evaluator's node memory, so the destructor does not free them. The
// extra entry keeps each request above zero bytes for an empty pattern.
KivEvalTuplePatternI::KivEvalTuplePatternI(KivAdvModelEvaluatorI* evaluator, KivTuplePatternI* source, KivInt count,
                                           KivEvalExprI** components)
    : KivEvalTupleIndexI(evaluator, source),
      count_(count),
      components_(components),
      owned_(static_cast<KivInt*>(evaluator->allocateNodeMemory(sizeof(KivInt) * (count + 1)))),
      indexes_(
          static_cast<KivEvalIndexExprI**>(evaluator->allocateNodeMemory(sizeof(KivEvalIndexExprI*) * (count + 1)))),
      cellSources_(static_cast<CellSource*>(evaluator->allocateNodeMemory(sizeof(CellSource) * (count + 1)))),
      guessValues_(
          static_cast<const KivArrayI**>(evaluator->allocateNodeMemory(sizeof(const KivArrayI*) * (count + 1)))) {
  // The base constructor has set kind 1. Kind 0 makes an enclosing pattern treat this node as a
  // sub-pattern, and the cleared index flag keeps that pattern from claiming it as an index to
  // bind.
  valueKind_ = 0;
  isIndexNode_ = 0;
  for (KivInt i = 0; i < count_; ++i) {
    owned_[i] = 0;
    KivEvalExprI* component = components_[i];
    // A constant component does not change, so it has nothing to tell the pattern.
    if (!component->isConstant()) component->addDependent(this);
    indexes_[i] = KivEvalAsIndex(component);
    cellSources_[i] = component->isSetNode() ? SetCell
                      : component->isInt()   ? IntCell
                      : component->isNum()   ? NumCell
                                             : ObjectCell;
    // A generator's integer index is read in place, as integer subscripts read it.
    if (cellSources_[i] == IntCell && component->getTypeInfo() == KivEvalIntIndexI::GetTypeInfo())
      cellSources_[i] = IntIndexCell;
    // flat_ means one cell per component, so that component i is cell i. An integer and a symbol
    // are flat; an integer and a sub-tuple are not, since the sub-tuple spreads into its own
    // cells.
    if (cellSources_[i] == ObjectCell && (isSubPattern(component) || isTupleValued(component))) flat_ = false;
    // An integer index beside another integer expression keeps intCells_ but clears indexCells_,
    // so guesses are still possible but go through guessedCellsMatch.
    if (cellSources_[i] != IntCell && cellSources_[i] != IntIndexCell) intCells_ = false;
    if (cellSources_[i] != IntIndexCell) indexCells_ = false;
  }
}

KivEvalTuplePatternI::~KivEvalTuplePatternI() { delete cells_; }

// The width after flattening: an integer beside a sub-pattern of two integers gives 1 + 2 = 3. A
// tuple-valued node outside KivEvalTupleExprI is measured by the value it holds and counts 1 until
// it has one, so the result can change with evaluation.
KivInt KivEvalTuplePatternI::getArity() const {
  KivInt arity = 0;
  for (KivInt i = 0; i < count_; ++i) {
    KivEvalExprI* component = components_[i];
    if (isSubPattern(component) || component->isType(KivEvalTupleExprI::GetTypeInfo())) {
      arity += component->getArity();
    } else if (isTupleValued(component) && static_cast<KivEvalAnyExprI*>(component)->getValueOrNull() != nullptr) {
      KivTupleI* tuple = tuplePatternTupleOf(static_cast<KivEvalAnyExprI*>(component)->getValueOrNull());
      arity += tuple->getCollection() != nullptr ? tuple->getCollection()->getFlatWidth() : 1;
    } else {
      ++arity;
    }
  }
  return arity;
}

KivInt KivEvalTuplePatternI::getLeafCount() const {
  KivInt leaves = 0;
  for (KivInt i = 0; i < count_; ++i) leaves += components_[i]->getLeafCount();
  return leaves;
}

// A nested pattern takes the numbers of its leaves and then one for itself. In (a, (b, c), d),
// with one leaf for each letter, 0 is a, 1 is b, 2 is c, 3 is the nested pattern and 4 is d:
// passing a leaves 3, and passing the nested pattern takes off 2 + 1 more. A number out of range
// gives null.
KivEvalExprI* KivEvalTuplePatternI::getLeafItem(KivEvalTuplePatternI* pattern, KivInt n) {
  if (n < 0) return nullptr;
  for (KivInt i = 0; i < pattern->count_; ++i) {
    KivEvalExprI* component = pattern->components_[i];
    if (!component->isType(KivEvalTuplePatternI::GetTypeInfo())) {
      if (n == 0) return component;
      --n;
      continue;
    }
    auto* nested = static_cast<KivEvalTuplePatternI*>(component);
    const KivInt leaves = nested->getLeafCount();
    if (n < leaves) return getLeafItem(nested, n);
    if (n == leaves) return nested;
    n -= leaves + 1;
  }
  return nullptr;
}

// The array is made at the first call and shared by later ones, which find it as it was left. The
// pattern owns it, so callers must not delete it.
KivTupleCellArrayI* KivEvalTuplePatternI::getTupleCellArray() {
  if (cells_ == nullptr) {
    KivEnvI* env = source_->getEnv();
    cells_ = new (env->getAllocator()) KivTupleCellArrayI(env->getAllocator(), getArity());
  }
  return cells_;
}

// A pattern without components is constant.
bool KivEvalTuplePatternI::isConstant() const {
  for (KivInt i = 0; i < count_; ++i)
    if (!components_[i]->isConstant()) return false;
  return true;
}

// A substituted tuple is enough, whatever the components say. Otherwise one component that
// KivEvalAsIndex gave no index view for, or that is unbound, makes the pattern unbound. A pattern
// without components is bound.
bool KivEvalTuplePatternI::isBound() {
  if (substitution_ != nullptr) return true;
  for (KivInt i = 0; i < count_; ++i) {
    if (cellSources_[i] == IntIndexCell) {
      if (!static_cast<KivEvalIntIndexI*>(components_[i])->isSubstituted()) return false;
      continue;
    }
    KivEvalIndexExprI* component = indexes_[i];
    if (component == nullptr || !component->isBound()) return false;
  }
  return true;
}

namespace {

// The cell of a component that gives one cell (not a sub-pattern nor a sub-tuple).
KivTupleCell singleCellOf(KivEvalExprI* component) {
  // For bound numbers the lower end of the range is the value, as both ends are then equal. An
  // unbound one would give a mere limit, which is why callers check isBound first.
  if (component->isSetNode()) return KivTupleCell::makeAny(KivEvalCollectionOf(component));
  if (component->isInt()) return KivTupleCell::makeInt(static_cast<KivEvalIntExprI*>(component)->getIntMin());
  if (component->isNum()) return KivTupleCell::makeNum(static_cast<KivEvalNumExprI*>(component)->getMin());
  return KivTupleCell::makeAny(static_cast<KivEvalAnyExprI*>(component)->getValue());
}

}  // namespace

bool KivEvalTuplePatternI::isFlat() const { return flat_; }

// Fits flat patterns only: a sub-pattern or sub-tuple would come out as one object cell in place
// of its flattened cells. The components must be bound.
KivTupleCell KivEvalTuplePatternI::flatCell(KivInt i) const {
  KivEvalExprI* component = components_[i];
  switch (cellSources_[i]) {
    case IntIndexCell:
      return KivTupleCell::makeInt(static_cast<KivEvalIntIndexI*>(component)->getSubstitutedValue());
    case IntCell:
      return KivTupleCell::makeInt(static_cast<KivEvalIntExprI*>(component)->getIntMin());
    case NumCell:
      return KivTupleCell::makeNum(static_cast<KivEvalNumExprI*>(component)->getMin());
    case SetCell:
      return KivTupleCell::makeAny(KivEvalCollectionOf(component));
    case ObjectCell:
      break;
  }
  return KivTupleCell::makeAny(static_cast<KivEvalAnyExprI*>(component)->getValue());
}

void KivEvalTuplePatternI::gatherCells(KivTupleCellArrayI* cells) {
  // A flat pattern (one cell per component) grows the array once.
  if (isFlat()) {
    // Cells already in the array stay in front, which lets an enclosing pattern gather its
    // components one after another into the same array.
    const KivInt start = cells->getSize();
    cells->resize(start + count_);
    KivTupleCell* out = cells->getCells() + start;
    for (KivInt i = 0; i < count_; ++i) out[i] = flatCell(i);
    return;
  }
  for (KivInt i = 0; i < count_; ++i) {
    KivEvalExprI* component = components_[i];
    if (component->isSetNode() || component->isInt() || component->isNum()) {
      cells->add(singleCellOf(component));
    } else if (isSubPattern(component)) {
      // The nested cells go straight into the same array: 7 beside a sub-pattern holding (1, 2)
      // gives the three cells 7, 1, 2.
      static_cast<KivEvalTuplePatternI*>(component)->gatherCells(cells);
    } else if (isTupleValued(component)) {
      // A sub-tuple column holds the sub-tuple's cells, flattened.
      OwnedCells row(tuplePatternTupleOf(static_cast<KivEvalAnyExprI*>(component)->getValue())->getCells());
      cells->append(*row);
    } else {
      cells->add(KivTupleCell::makeAny(static_cast<KivEvalAnyExprI*>(component)->getValue()));
    }
  }
}

// On return position stands just past the cells written, so the caller can go on with its next
// item from there.
void KivEvalTuplePatternI::exportSubstitutionAsTupleCellArray(KivInt& position, KivTupleCellArrayI* cells) {
  if (!isBound()) throw KivModelEvaluator::Unbound(source_);
  if (position == cells->getSize()) {
    // Appended: gathered in place.
    gatherCells(cells);
    position = cells->getSize();
    return;
  }
  // count_ is the number of cells only for a flat pattern, so the room can be checked this way for
  // no other.
  if (position + count_ <= cells->getSize() && isFlat()) {
    // Over cells already there: written in place.
    for (KivInt i = 0; i < count_; ++i, ++position) (*cells)[position] = flatCell(i);
    return;
  }
  // A pattern that is not flat, or that runs past the end, is gathered apart first. With 5 cells
  // in the array, position 3 and 3 cells to write, entries 3 and 4 are overwritten, the third cell
  // is added and position ends at 6.
  OwnedCells own = newCells(source_->getEnv());
  gatherCells(own.get());
  for (KivInt i = 0; i < own->getSize(); ++i, ++position) {
    if (position < cells->getSize())
      (*cells)[position] = (*own)[i];
    else
      cells->add((*own)[i]);
  }
}

// Decides whether rows of the set can be guessed by comparing plain integers, and keeps what
// guessedPositionIn needs for that: the value array of each column, the set and its serial.
bool KivEvalTuplePatternI::checkGuessShape(KivDiscreteDataCollectionI* indexer) {
  // Cleared first because a failure further down can leave guessValues_ partly refilled. With no
  // set kept, the next guess has to pass this check again.
  guessSet_ = nullptr;
  if (!flat_ || !intCells_ || indexer == nullptr || !indexer->isTupleSet()) return false;
  auto* set = static_cast<KivTupleSetI*>(indexer);
  // The set's leaf columns, one per component.
  const KivAnyFixedArrayI* columns = set->getFlatDataColumns();
  // Both the column count and the leaf column count must equal count_, so that leaf column i
  // belongs to component i and no column is a sub-tuple.
  if (columns == nullptr || set->hasReferenceColumns() || set->getColumnCount() != count_ ||
      columns->getSize() != count_)
    return false;
  for (KivInt i = 0; i < count_; ++i) {
    auto* column = static_cast<KivDiscreteDataCollectionI*>(columns->get(i));
    if (!column->isIntDataColumn()) return false;
    guessValues_[i] = static_cast<KivIntDataColumnI*>(column)->getValues().getImpl();
    if (guessValues_[i] == nullptr) return false;
  }
  guessSet_ = set;
  guessSerial_ = set->getSerial();
  guessRowsArePositions_ = !set->isType(KivSortedTupleSetI::GetTypeInfo());
  return true;
}

// Relies on checkGuessShape having accepted the set, as that is what makes guessValues_[i] an
// integer array. An unbound component or a row past the end of an array makes the guess fail,
// which is not an error: the caller just gets no position from it.
bool KivEvalTuplePatternI::guessedCellsMatch(KivInt guess) {
  for (KivInt i = 0; i < count_; ++i) {
    KivInt cell = 0;
    if (cellSources_[i] == IntIndexCell) {
      const auto* index = static_cast<const KivEvalIntIndexI*>(components_[i]);
      if (!index->isSubstituted()) return false;
      cell = index->getSubstitutedValue();
    } else {
      if (indexes_[i] == nullptr || !indexes_[i]->isBound()) return false;
      cell = static_cast<KivEvalIntExprI*>(components_[i])->getIntMin();
    }
    const KivArrayI* values = guessValues_[i];
    if (guess >= values->getSize() || values->get<KivInt>(guess) != cell) return false;
  }
  return true;
}

// Teaches the guess from a lookup made elsewhere. Finding row 4 and then row 7 gives a step of 3;
// the first find after a miss assumes a step of 1. A miss sets lastRow_ to -1, which turns
// guessing off until a row is found again.
void KivEvalTuplePatternI::noteFoundPosition(KivDiscreteDataCollectionI* indexer, KivInt position) {
  if (position < 0 || indexer == nullptr || !indexer->isTupleSet()) {
    lastRow_ = -1;
    return;
  }
  // Guesses compare column storage, which goes by row, so the position is converted before it is
  // kept.
  const KivInt row = static_cast<KivTupleSetI*>(indexer)->positionToRow(position);
  rowStep_ = lastRow_ < 0 ? 1 : row - lastRow_;
  lastRow_ = row;
}

// The schema is stored in the source pattern, so a later call gets the same object back.
// commitToPatternSet depends on that, as it finds its set by schema.
KivTupleSchemaI* KivEvalTuplePatternI::getPatternSchema() {
  auto* pattern = static_cast<KivTuplePatternI*>(source_);
  if (pattern->getSchema() != nullptr) return pattern->getSchema();
  KivTupleSchemaI* schema = static_cast<KivQelModelEvaluatorI*>(evaluator_)->makeTupleSchema(pattern);
  pattern->setSchema(schema);
  KivAddCollectionReference(schema->getEnv(), schema);
  return schema;
}

// Gives the pattern a row without an indexer: patterns with the same schema object share one set
// in the evaluator's hash. The components must be bound, as their cells are gathered without a
// check.
void* KivEvalTuplePatternI::commitToPatternSet() {
  KivTupleSchemaI* schema = getPatternSchema();
  KivTuplePatternHash* sets = static_cast<KivQelModelEvaluatorI*>(evaluator_)->getTuplePatternHash();
  KivEnvI* env = source_->getEnv();
  OwnedCells cells = newCells(env);
  gatherCells(cells.get());
  KivTupleSetI* set = sets->find(schema);
  KivInt row = 0;
  // A set-valued component's collection is its node's, replaced at its next evaluation: the set
  // keeps a copy.
  if (set != nullptr) {
    row = set->addCellsCopyingCollections(cells.get(), 1);
  } else {
    // The new set stays owned here until its first row is in. If adding the row throws, the set is
    // deleted and the hash has not seen it.
    std::unique_ptr<KivTupleSetI> created(new (env) KivTupleSetI(env, schema));
    row = created->addCellsCopyingCollections(cells.get(), 0);
    set = created.release();
    sets->add(schema, set);
  }
  // The evaluation tuple is indexed by position, not by row, hence the conversion.
  return makeTupleValue(set, set->rowToPosition(row));
}

// The sources are tried from the cheapest to the dearest: the substituted tuple, the row of a
// matched generator, the pattern's own set, and last a search in the indexer. An unbound pattern
// ends with a null value, not an exception.
void KivEvalTuplePatternI::computeValue() {
  value_ = substitution_;
  if (value_ != nullptr || !isBound()) return;
  if (boundTuple_ != nullptr && boundTuple_->isBound()) {
    // The tuple the matched generator walks.
    KivTupleI* tuple = tuplePatternTupleOf(boundTuple_->getValue());
    value_ = makeTupleValue(tuple->getCollection(), tuple->getIndex());
    return;
  }
  if (indexer_ == nullptr) {
    value_ = commitToPatternSet();
    return;
  }
  OwnedCells cells = newCells(indexer_->getEnv());
  gatherCells(cells.get());
  // find answers a row, negative when the set lacks the tuple. A miss throws in both modes; in
  // fast-fail mode the exception carries neither the cells nor the set.
  KivInt row = indexer_->find(cells.get());
  if (row < 0) {
    if (evaluator_->isTupleFastFail()) throw KivTupleLookupMiss();
    throw KivAdvModelEvaluator::NotFoundTuple(*cells, indexer_);
  }
  // Here the value is the set's own object for the row, not the tuple this node owns.
  value_ = indexer_->getValueAt(indexer_->rowToPosition(row)).getPointer();
}

// Compares component i with the tuple's column i, or binds it when bind is set and the component
// is owned by this pattern. An unbound component that is not to be bound here counts as a match,
// since nothing contradicts the tuple yet.
bool KivEvalTuplePatternI::matchCell(KivInt i, KivTupleI* tuple, bool bind) {
  KivEvalExprI* component = components_[i];
  if (isSubPattern(component)) {
    // A sub-pattern matches the sub-tuple of its column.
    auto* nested = static_cast<KivEvalTuplePatternI*>(component);
    std::unique_ptr<KivTupleI> sub(tuple->makeTupleValue(i));
    // bindTo keeps the pointer it is given, while sub is deleted on return. The nested pattern's
    // buffer outlives the call, so the row is moved there first.
    void* value = nested->makeBufferValue(sub->getCollection(), sub->getIndex());
    if (bind) return nested->bindTo(value);
    return !nested->isBound() || KivEvalSameTuple(nested->getValue(), value);
  }
  bool free = bind && owned_[i] != 0;
  if (component->isInt()) {
    KivInt cell = tuple->getIntValue(i);
    if (free) {
      static_cast<KivEvalIntIndexI*>(component)->substituteTo(cell);
      return true;
    }
    auto* node = static_cast<KivEvalIntExprI*>(component);
    // A component bound to 4 rejects a tuple whose cell is 5.
    return !node->isBound() || node->getIntMin() == cell;
  }
  if (component->isNum()) {
    KivNum cell = tuple->getNumValue(i);
    if (free) {
      static_cast<KivEvalNumIndexI*>(component)->substituteTo(cell);
      return true;
    }
    auto* node = static_cast<KivEvalNumExprI*>(component);
    return !node->isBound() || node->getMin() == cell;
  }
  if (isTupleValued(component) && component->isType(KivEvalTupleExprI::GetTypeInfo())) {
    // A tuple-valued name takes the sub-tuple of its column.
    std::unique_ptr<KivTupleI> sub(tuple->makeTupleValue(i));
    if (free) {
      auto* node = static_cast<KivEvalTupleExprI*>(component);
      // The node's buffer holds the row for the same reason as above: sub does not outlive this
      // block.
      KivEvalSubstituteObjectIndex(component, node->holdSubstitution(sub->getCollection(), sub->getIndex()));
      return true;
    }
    void* value = static_cast<KivEvalAnyExprI*>(component)->getValueOrNull();
    return value == nullptr || KivEvalSameTuple(value, sub.get());
  }
  void* cell = tuple->getAnyValue(i);
  if (free) {
    KivEvalSubstituteObjectIndex(component, cell);
    return true;
  }
  void* value = static_cast<KivEvalAnyExprI*>(component)->getValueOrNull();
  // Objects are compared by address here, not by content.
  return value == nullptr || value == cell;
}

// Takes a row as the pattern's value. Say i is free and j is already bound to 2: owned_ becomes 1,
// 0. The tuple (5, 2) then binds i to 5, while (6, 3) binds i to 6, fails on j, releases i and
// answers false.
bool KivEvalTuplePatternI::bindTo(void* value) {
  if (!ownershipKnown_) {
    // The index components that are still unbound are this pattern's to bind.
    for (KivInt i = 0; i < count_; ++i)
      owned_[i] = isIndex(components_[i]) && !static_cast<KivEvalIndexExprI*>(components_[i])->isBound() ? 1 : 0;
    // Worked out once and kept while further rows are bound. After the first row the owned indexes
    // are bound themselves, so asking again would take them for fixed values and compare where
    // they should be rebound.
    ownershipKnown_ = true;
  }
  KivTupleI* tuple = tuplePatternTupleOf(value);
  for (KivInt i = 0; i < count_; ++i) {
    if (!matchCell(i, tuple, true)) {
      // Components before the failing one may already hold cells of this tuple. unbind releases
      // them and forgets the ownership, but leaves owned_ as it is, so the flag can be set again
      // for the next row.
      unbind();
      ownershipKnown_ = true;
      return false;
    }
  }
  // Only the pointer is kept: the tuple must live until the next bindTo or unbind.
  substitution_ = value;
  // stamp_ goes back to 0 together with substitution_, the first thing computeValue reads.
  stamp_ = 0;
  return true;
}

// Undoes bindTo. Indexes bound from outside keep their values, as owned_ is 0 for them.
void KivEvalTuplePatternI::unbind() {
  substitution_ = nullptr;
  stamp_ = 0;
  for (KivInt i = 0; i < count_; ++i)
    if (isSubPattern(components_[i])) static_cast<KivEvalTuplePatternI*>(components_[i])->unbind();
  // Sub-patterns have been released by now even if this pattern never learned its ownership. A
  // second call in a row stops here, so it releases no index twice.
  if (!ownershipKnown_) return;
  for (KivInt i = 0; i < count_; ++i) {
    if (owned_[i] == 0) continue;
    KivEvalExprI* component = components_[i];
    if (component->isType(KivEvalIntIndexI::GetTypeInfo()))
      static_cast<KivEvalIntIndexI*>(component)->unsubstitute();
    else if (component->isType(KivEvalNumIndexI::GetTypeInfo()))
      static_cast<KivEvalNumIndexI*>(component)->unsubstitute();
    else
      KivEvalUnsubstituteObjectIndex(component);
  }
  // The next bindTo looks afresh at which indexes are free, since by then the surrounding scope
  // may have bound others.
  ownershipKnown_ = false;
}

// Passes a tuple imposed on the pattern down to its components: (3, 2.5) narrows an integer to [3,
// 3] and a float to [2.5, 2.5].
void KivEvalTuplePatternI::setValueInternal(void* value) {
  KivTupleI* tuple = tuplePatternTupleOf(value);
  for (KivInt i = 0; i < count_; ++i) {
    KivEvalExprI* component = components_[i];
    if (component->isSetNode()) continue;
    if (component->isInt()) {
      static_cast<KivEvalIntExprI*>(component)->setIntRange(tuple->getIntValue(i), tuple->getIntValue(i));
    } else if (component->isNum()) {
      KivNum cell = tuple->getNumValue(i);
      static_cast<KivEvalNumExprI*>(component)->setRange(cell, cell);
    } else if (isSubPattern(component) || isTupleValued(component)) {
      // The sub-tuple of the column; a tuple node that keeps no copy of its own only compares.
      std::unique_ptr<KivTupleI> sub(tuple->makeTupleValue(i));
      auto* node = static_cast<KivEvalAnyExprI*>(component);
      if (component->isType(KivEvalTupleExprI::GetTypeInfo()))
        node->setValue(static_cast<KivRttiEnvObjectI*>(sub.get()));
      else if (node->isBound() && !KivEvalSameTuple(node->getValue(), static_cast<KivRttiEnvObjectI*>(sub.get())))
        evaluator_->abortEvaluation();
    } else {
      static_cast<KivEvalAnyExprI*>(component)->setValue(tuple->getAnyValue(i));
    }
  }
}

void KivEvalTuplePatternI::useIndexer(KivTupleSetI* tupleSet) {
  // The base method ignores null, so an indexer can only be taken away here.
  if (tupleSet == nullptr) {
    indexer_ = nullptr;
    stamp_ = 0;
    return;
  }
  if (tupleSet == indexer_) return;
  // Called before this pattern changes anything, so a set with reference columns throws and leaves
  // the previous indexer in place.
  KivEvalTupleExprI::useIndexer(tupleSet);
  stamp_ = 0;
  // Sub-patterns and tuple components look their tuples up in the set of their sub-tuple column.
  KivTupleSchemaI* schema = tupleSet->getSchema();
  // With another column count the components cannot be paired with columns, so they keep the sets
  // they had. The pattern itself has already taken the new indexer.
  if (schema == nullptr || schema->getColumnCount() != count_) return;
  for (KivInt i = 0; i < count_; ++i) {
    KivEvalExprI* component = components_[i];
    // Kinds 0 and 1, patterns and other tuple-valued nodes, are the ones that look tuples up; a
    // plain object component needs no set.
    if (!component->isAny() || component->getValueKind() >= 2 || !schema->getColumn(i)->isTupleColumn()) continue;
    KivTupleCollectionI* column = tupleSet->getTupleColumn(i);
    if (column != nullptr && column->isTupleSet())
      static_cast<KivEvalAnyExprI*>(component)->useIndexer(static_cast<KivTupleSetI*>(column));
  }
}

namespace {

// The pattern index of a tuple generator that walks the set, when its items are those of the
// pattern one by one.
KivEvalTuplePatternI* matchingIndex(KivEvalExprI* generator, KivEvalTuplePatternI* pattern, KivTupleSetI* set) {
  // Items must be equal in the same order, so (i, j) does not match (j, i). Since the generator
  // also walks this very set, its current row holds the pattern's cells and can stand for a
  // lookup.
  if (generator == nullptr || !generator->isType(KivEvalTupleGeneratorI::GetTypeInfo())) return nullptr;
  auto* tuples = static_cast<KivEvalTupleGeneratorI*>(generator);
  KivEvalExprI* index = tuples->getIndexNode();
  if (index == pattern || !index->isType(KivEvalTuplePatternI::GetTypeInfo()) || !tuples->walks(set)) return nullptr;
  auto* mine = static_cast<KivTuplePatternI*>(pattern->getSource());
  auto* theirs = static_cast<KivTuplePatternI*>(index->getSource());
  if (mine == nullptr || theirs == nullptr || mine->getItemCount() != theirs->getItemCount()) return nullptr;
  for (KivInt i = 0; i < mine->getItemCount(); ++i)
    if (!(mine->getItem(i) == theirs->getItem(i))) return nullptr;
  return static_cast<KivEvalTuplePatternI*>(index);
}

}  // namespace

// Finds out what drives the pattern in the scope it is placed in: a generator walking the same
// set, a generator that binds the pattern as its index, or just its components.
void KivEvalTuplePatternI::normalize(KivEvalNormalizer* normalizer) {
  for (KivInt i = 0; i < count_; ++i) components_[i]->normalize(normalizer);
  // The link belongs to one scope, so one left from an earlier normalization must not survive.
  boundTuple_ = nullptr;
  KivEvalIndexStack& stack = normalizer->getIndexStack();
  if (stack.getTop() < 0) return;
  if (indexer_ != nullptr) {
    // The search runs from the innermost generator outwards, and the nearest match wins.
    for (KivInt level = stack.getTop(); level >= 0; --level) {
      KivEvalExprI* generator = stack.at(level).node;
      if (KivEvalTuplePatternI* index = matchingIndex(generator, this, indexer_)) {
        boundTuple_ = index;
        // The pattern now takes its value from the generator's row, so it must hear of each change
        // there. The test avoids a second entry when normalize runs again.
        if (!generator->hasDependent(this)) generator->addDependent(this);
        return;
      }
    }
  }
  // A pattern that a generator of the scope binds counts as that generator's index.
  const bool tolerant = normalizer->toleratesFreeIndexes();
  // Tolerance is switched off so that noteIndex throws for a pattern no generator binds, which is
  // what selects the handler below. The old setting comes back on both ways out.
  normalizer->setToleratesFreeIndexes(false);
  KivAtScopeExit restore([normalizer, tolerant] { normalizer->setToleratesFreeIndexes(tolerant); });
  try {
    normalizer->noteIndex(source_);
  } catch (const KivGenerator::OutOfScope&) {
    // No generator binds the pattern as a whole, so changes must reach it through its components.
    for (KivInt i = 0; i < count_; ++i)
      if (!components_[i]->isConstant() && !components_[i]->hasDependent(this)) components_[i]->addDependent(this);
  }
}

// Answers 1 when the checks cannot rule out that the comprehension gives the same tuple twice, and
// 0 otherwise. Dummy generators are left out, and with no other generator the answer is 0.
KivInt KivEvalTuplePatternI::checkGeneratorDependency(KivEvalComprehensionI* comprehension) {
  std::vector<KivEvalExprI*> generators;
  for (KivInt i = 0; i < comprehension->getCount(); ++i)
    if (!comprehension->getGenerator(i)->isDummyGenerator()) generators.push_back(comprehension->getGenerator(i));
  if (generators.empty()) return 0;
  const auto count = static_cast<KivInt>(generators.size());
  auto repeats = [](KivEvalExprI* generator) -> KivInt {
    KivExtractableI* source = generator->getSource();
    // Without a generator source nothing is known about repeats, so the cautious answer is 1.
    if (source == nullptr || !source->isType(KivGeneratorI::GetTypeInfo())) return 1;
    return static_cast<KivGeneratorI*>(source)->hasRepeatedValues() != 0 ? 1 : 0;
  };
  // The pattern index of the only generator.
  KivExtractableI* firstIndex = generators[0]->getIndexLink();
  // When the only generator binds this same pattern, each step gives one of its rows, so only the
  // generator itself can bring repeats.
  if (count == 1 && firstIndex != nullptr && firstIndex->isType(KivTuplePatternI::GetTypeInfo())) {
    auto* mine = static_cast<KivTuplePatternI*>(source_);
    auto* theirs = static_cast<KivTuplePatternI*>(firstIndex);
    bool same = mine == theirs || mine->getItemCount() == theirs->getItemCount();
    for (KivInt i = 0; same && mine != theirs && i < mine->getItemCount(); ++i)
      same = mine->getItem(i) == theirs->getItem(i);
    if (same) return repeats(generators[0]);
  }
  // Repeated components (d) and components off the key columns (c).
  KivInt repeated = 0;
  KivInt offKey = 0;
  KivTupleSchemaI* schema = indexer_ != nullptr ? indexer_->getSchema() : nullptr;
  // (A schema without keys lists every column as a key index and marks none as key.)
  const bool keyed = schema != nullptr && schema->hasKeys() && schema->getColumnCount() == count_;
  for (KivInt j = 0; j < count_; ++j) {
    if (keyed && !schema->isKeyColumn(j)) {
      ++offKey;
      continue;
    }
    for (KivInt k = j + 1; k < count_; ++k)
      if (components_[k] == components_[j]) ++repeated;
  }
  // Fewer useful components than generators cannot tell all the steps apart. For (i, i) under two
  // generators, one repeat leaves 2 - 0 - 1 = 1, which is below 2, so the answer is 1.
  if (count_ - offKey - repeated < count) return 1;
  // Here components and generators do not pair up one to one, so each component is asked about the
  // whole comprehension. A sub-pattern is not looked into and gives 1.
  if (count_ != count || repeated != 0 || offKey != 0) {
    for (KivInt i = 0; i < count_; ++i)
      if (components_[i]->getValueKind() == 0 || components_[i]->checkGeneratorDependency(comprehension) != 0) return 1;
    return 0;
  }
  // Each component the index of its generator, in order.
  for (KivInt i = 0; i < count_; ++i) {
    // An index node is identified by its own source, another node by its index link. Under
    // generators of i and then j, (i, j) passes while (j, i) answers 1, because the pairing goes
    // by place.
    KivEvalExprI* component = components_[i];
    KivExtractableI* owner = component->isIndexNode() ? component->getSource() : component->getIndexLink();
    if (owner == nullptr || owner != generators[static_cast<std::size_t>(i)]->getIndexLink() ||
        repeats(generators[static_cast<std::size_t>(i)]) != 0)
      return 1;
  }
  return 0;
}

// The visitor meets the pattern before its components, which follow in column order.
void KivEvalTuplePatternI::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  for (KivInt i = 0; i < count_; ++i) visitor->visitChild(this, components_[i]);
}

// ---- constant patterns --------------------------------------------------------------------------

KivEvalTuplePatternConstI::KivEvalTuplePatternConstI(KivAdvModelEvaluatorI* evaluator, KivTuplePatternI* source,
                                                     KivInt count, KivEvalExprI** components)
    : KivEvalTuplePatternI(evaluator, source, count, components), fixed_(commitToPatternSet()) {
  // The base part is complete when fixed_ is initialized, so the components can be gathered there.
  // The value is in place before any refresh.
  value_ = fixed_;
}

// The cells cannot change, so the tuple made at construction serves as long as there is no
// indexer. With one, the value has to be that set's row, and the base method finds it or throws on
// a miss.
void KivEvalTuplePatternConstI::computeValue() {
  if (indexer_ != nullptr)
    KivEvalTuplePatternI::computeValue();
  else
    value_ = fixed_;
}

// Unlike the base method, this one does not lead the visitor to the components, so the pattern
// appears to it as a leaf.
void KivEvalTuplePatternConstI::accept(KivEvalExprVisitor* visitor) { visitor->visit(this); }
