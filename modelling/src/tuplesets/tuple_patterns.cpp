// Tuple patterns of the language as cells of a collection, and the operations that take a pattern:
// finding it, adding it and reading a slot index.
#include "kiv/adv_model_evaluator.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/linear_expr.h"
#include "kiv/owned.h"
#include "kiv/qel_object.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_pattern.h"

namespace {

// Turns tuple patterns into flat arrays of cells and uses them to find a tuple, add one or read
// its slot index. getOrMakeSharedTupleCells leads the work: appendPatternCells goes through the
// items, expanding nested patterns and tuples in place, and the result lands in currentCells_,
// which the next such call on the collection overwrites. Items that hold expressions are evaluated
// by the environment's default evaluator, and the call throws if that is not a
// KivAdvModelEvaluatorI. Finding and adding give rows, while getSlotIndex converts a pattern's row
// to a position.
KivAdvModelEvaluatorI* tuplePatternsEvaluatorOf(KivEnvI* env) {
  auto* evaluator = dynamic_cast<KivAdvModelEvaluatorI*>(env->getDefaultEvaluator());
  if (!evaluator) throw KivWrongUsage("KivTupleCollectionI: no model evaluator for the pattern's expressions");
  return evaluator;
}

// Tuple reference columns count as integer columns. A null column does not, so an integer
// expression without a column is stored as a number.
bool isIntColumn(const KivDiscreteDataCollectionI* column) {
  return column && (column->isIntDataColumn() || column->isTupleRefDataColumn());
}

// Appends the cells of a tuple object (read into a new array, so that no shared array of this
// collection is overwritten while it is being filled).
void appendTupleCells(KivTupleCellArrayI* out, KivTupleI* tuple) {
  if (!tuple || !tuple->getCollection()) throw KivWrongUsage("Unknown column type");
  KivOwned<KivTupleCellArrayI> cells(tuple->getCollection()->getTupleCells(tuple->getRow()));
  out->append(*cells);
}

}  // namespace

void KivTupleCollectionI::appendPatternCells(KivTuplePatternI* pattern, KivTupleCellArrayI* out) {
  KivInt n = pattern->getItemCount();
  for (KivInt i = 0; i < n; ++i) {
    KivQelObject v = pattern->getItem(i);
    std::int32_t tag = v.getTag();
    if (tag == KivTagTuplePattern || (tag & KivTagObject) != 0) {
      KivExtractableI* object = pattern->getItemExpr(i);
      // A nested pattern is built by the collection of its own column and copied at once, since
      // the array it returns is shared. This comes before the evaluator is fetched, so a pattern
      // nested out of constants needs no evaluator.
      if ((tag & KivTagTuplePattern) != 0) {
        KivTupleCellArrayI* sub = getTupleColumn(i)->getOrMakeSharedTupleCells(v.getTuplePattern());
        out->append(*sub);
        continue;
      }
      KivAdvModelEvaluatorI* evaluator = tuplePatternsEvaluatorOf(env_);
      KivDiscreteDataCollectionI* column = i < getColumnCount() ? getColumn(i) : nullptr;
      if ((tag & KivTagInt) != 0) {
        if (isIntColumn(column))
          out->add(KivTupleCell::makeInt(evaluator->getIntValueOf(object)));
        else
          out->add(KivTupleCell::makeNum(evaluator->getNumValueOf(object)));
      } else if ((tag & KivTagNum) != 0) {
        KivNum x = evaluator->getNumValueOf(object);
        if (isIntColumn(column)) {
          // 3.0 is stored as the integer 3, while 3.5 throws and is not cut down to 3.
          if (!KivIsExactInteger(x)) throw KivWrongUsage("Can not use float for tuple");
          out->add(KivTupleCell::makeInt(static_cast<KivInt>(x)));
        } else {
          out->add(KivTupleCell::makeNum(x));
        }
      } else if ((tag & KivTagSymbol) != 0) {
        out->add(KivTupleCell::makeAny(env_->makeSymbol(evaluator->getSymbolTextOf(object))));
      } else if ((tag & (KivTagIntCollection | KivTagNumCollection | KivTagAnyCollection)) != 0) {
        out->add(KivTupleCell::makeAny(evaluator->evaluateCollectionCopy(object)));
      } else {
        throw KivWrongUsage("Unknown column type");
      }
      continue;
    }
    if ((tag & KivTagInt) != 0) {
      // The bit test picks the branch; the test for equality then refuses an item whose tag
      // carries further bits beside this one.
      if (tag != KivTagInt) throw KivWrongUsage("ASSERT FAILED: Map Item is not an integer.");
      // The column decides the kind of the cell: the constant 3 becomes the number 3.0 in a number
      // column. A column that is neither integer nor number, or is missing, throws.
      KivDiscreteDataCollectionI* flat = i < getFlatWidth() ? getFlatDataColumn(i) : nullptr;
      if (isIntColumn(flat))
        out->add(KivTupleCell::makeInt(v.getInt()));
      else if (flat && flat->isNumDataColumn())
        out->add(KivTupleCell::makeNum(static_cast<KivNum>(v.getInt())));
      else
        throw KivWrongUsage("Try to get an Int to a non Int / Num Column");
    } else if ((tag & KivTagNum) != 0) {
      out->add(KivTupleCell::makeNum(v.getNum()));
    } else if (tag == KivTagString) {
      out->add(KivTupleCell::makeAny(env_->makeSymbol(v.getString())));
    } else if ((tag & KivTagSymbol) != 0) {
      if (tag != KivTagSymbol) throw KivWrongUsage("ASSERT FAILED: Map Item is not a symbol.");
      out->add(KivTupleCell::makeAny(v.getSymbol()));
    } else if ((tag & KivTagIntCollection) != 0) {
      if (tag != KivTagIntCollection) throw KivWrongUsage("ASSERT FAILED: Map Item is not a collection of int.");
      out->add(KivTupleCell::makeAny(v.getIntCollection()));
    } else if ((tag & KivTagNumCollection) != 0) {
      if (tag != KivTagNumCollection) throw KivWrongUsage("ASSERT FAILED: Map Item is not a collection of num.");
      out->add(KivTupleCell::makeAny(v.getNumCollection()));
    } else if ((tag & KivTagAnyCollection) != 0) {
      out->add(KivTupleCell::makeAny(v.getAnyCollection()));
    } else if ((tag & KivTagTuple) != 0) {
      // One item can add several cells here: a tuple with three cells fills three places of out.
      appendTupleCells(out, static_cast<KivTupleI*>(v.getPointer()));
    } else {
      throw KivWrongUsage("Unknown column type");
    }
  }
}

// The result stays owned by the collection, as currentCells_ or as the cached cells of a row.
// Callers use it at once and do not delete it.
KivTupleCellArrayI* KivTupleCollectionI::getOrMakeSharedTupleCells(KivTuplePatternI* pattern) {
  if (hasReferenceColumns_)
    throw KivWrongUsage("KivTupleCollectionI::getOrMakeSharedTupleCells with pattern not implemented with referecnes");
  if (currentCells_)
    currentCells_->clear();
  else
    currentCells_ = newCells(0);
  // A single tuple stands for the whole row, and one of this collection can answer with its cached
  // cells. With tuple columns in the schema the item could be the value of a column instead, so
  // the general way is taken.
  if (!schema_->hasTupleColumns() && pattern->getItemCount() == 1 && pattern->getItem(0).getTag() == KivTagTuple) {
    auto* tuple = static_cast<KivTupleI*>(pattern->getItem(0).getPointer());
    if (tuple && tuple->getCollection() == this) return getTupleCellsCached(tuple->getRow());
    appendTupleCells(currentCells_, tuple);
    return currentCells_;
  }
  // Built aside: a nested pattern or a tuple of this collection may read rows meanwhile.
  KivOwned<KivTupleCellArrayI> cells(newCells(0));
  appendPatternCells(pattern, cells.get());
  currentCells_->copyFrom(*cells);
  adaptCells(currentCells_);
  return currentCells_;
}

// Returns a row, unlike getIndexOfTuple, which returns a position; hence the conversion at the
// end. A constant pattern is searched by its cells, another one is evaluated to a tuple first, and
// an empty collection answers -1 without evaluating it.
KivInt KivTupleCollectionI::getIndexOfTupleExpr(KivTuplePatternI* pattern) {
  if (size_ == 0) return -1;
  if (pattern->getKind() == KivTuplePatternI::Constant) return find(getOrMakeSharedTupleCells(pattern));
  // The evaluated tuple belongs to the pattern's evaluation node: it is read, not destroyed.
  KivObjectBase value = tuplePatternsEvaluatorOf(env_)->getTupleValueOf(pattern);
  auto* tuple = static_cast<KivTupleI*>(value.getPointer());
  if (!tuple) return -1;
  KivInt position = tuple->getCollection() == this ? tuple->getIndex() : getIndexOfTuple(tuple);
  return position < 0 ? -1 : positionToRow(position);
}

KivInt KivTupleCollectionI::commitPattern(KivTuplePatternI* pattern) {
  // The qualified name keeps the call on this class's addCells, even for an object whose class
  // overrides it.
  return KivTupleCollectionI::addCells(getOrMakeSharedTupleCells(pattern));
}

KivInt KivTupleCollectionI::getSlotIndex(const KivQelObject&) { throw KivWrongUsage("not Implemented"); }

KivInt KivTupleSetI::commitPattern(KivTuplePatternI*) {
  throw KivWrongUsage("KivTupleSetI::commit(KivTuplePatternI*) : cannot be called on a tuple set");
}

KivInt KivTupleSetI::commitPatternCells(KivTuplePatternI* pattern, KivBool checkKeys) {
  if (hasReferenceColumns_) throw KivWrongUsage("KivTupleSetI::commit with pattern not implemented for TupleReferecne");
  return addCells(getOrMakeSharedTupleCells(pattern), checkKeys);
}

KivInt KivTupleSetI::getSlotIndex(const KivQelObject& value) {
  std::int32_t tag = value.getTag();
  if (tag == KivTagTuple) {
    auto* tuple = static_cast<KivTupleI*>(value.getPointer());
    return tuple ? getIndexOfTuple(tuple) : -1;
  }
  if (tag == KivTagTuplePattern) {
    // The search gives a row, but a slot index is a position, as in the tuple branch above.
    KivInt row = getIndexOfTupleExpr(value.getTuplePattern());
    return row < 0 ? -1 : rowToPosition(row);
  }
  if ((tag & KivTagTuplePattern) != 0) throw KivWrongUsage("ASSERT FAILED: KivMap::get/set Non const TuplePattern");
  // Integers and numbers are stored in the value itself, so they must be refused before the last
  // line reads it as an object pointer.
  if (tag == KivTagInt || tag == KivTagNum) throw KivWrongUsage("ASSERT FAILED: Map Item can not be used as an KivAny");
  return getIndex(static_cast<KivAny>(value.getPointer()));
}
